#!/usr/bin/env bash
# A watched folder receiving 1,000 new files in a burst: ARCHIVES (100) archives of nine
# volumes of SIZE (4096) bytes each and an SFV file of each, copied in at once, followed by
# `fernhollow-cli watch -v`. Prints how long after the last file was written the folder's
# rows held every file (the refresh that first counted them all) and every archive was
# judged good (checked; polled every 10 ms), and how many refreshes the burst took. The rows must be final
# within LIMIT (1) second, in at most MAXREFRESH (5) refreshes.
#
# usage: bench/watch-burst.sh [path to fernhollow-cli] [folder for the work]
set -euo pipefail
cli=${1:-build/release/fernhollow-cli}
[[ -x $cli ]] || { echo "no fernhollow-cli at $cli" >&2; exit 2; }
command -v cksfv >/dev/null || { echo "cksfv is not installed" >&2; exit 2; }
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/watch-burst.XXXXXX")
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
archives=${ARCHIVES:-100}
size=${SIZE:-4096}

# The files, made beforehand on the same file system, so that the burst is only copying.
src=$work/src
mkdir "$src" "$work/watched"
for ((a = 0; a < archives; a++)); do
    names=()
    for part in rar r00 r01 r02 r03 r04 r05 r06 r07; do
        head -c "$size" /dev/urandom >"$src/set$a.$part"
        names+=("set$a.$part")
    done
    (cd "$src" && cksfv -q "${names[@]}" >"set$a.sfv")
done
files=$(ls "$src" | wc -l)

"$cli" watch -v -f tsv "$work/watched" >"$work/out" 2>"$work/err" &
pid=$!
# The watch is up once it has told its first refresh.
for _ in $(seq 1000); do grep -q refreshed "$work/err" && break; sleep 0.01; done

cp "$src"/* "$work/watched/"
last=$(date +%s.%N)
good=0
for _ in $(seq 3000); do
    good=$(grep -c $'\tgood\t' "$work/out" || true)
    [ "$good" -ge "$archives" ] && break
    sleep 0.01
done
allgood=$(date +%s.%N)  # to the 10 ms of the poll
sleep 0.5
kill -TERM "$pid"
wait "$pid" || true
pid=

python3 - "$work/err" "$work/out" "$last" "$allgood" "$files" "$archives" "${LIMIT:-1}" "${MAXREFRESH:-5}" <<'PY'
import sys
err, out, last, allgood, files, archives, limit, most = sys.argv[1:]
allgood = float(allgood)
last, files, archives, limit, most = float(last), int(files), int(archives), float(limit), int(most)
refreshes = []
for line in open(err):
    parts = line.split()
    if len(parts) >= 5 and parts[3] == "refreshed:":
        refreshes.append((float(parts[2]), int(parts[4])))
burst = refreshes[1:]  # the first is the empty folder's
# The rows are final with the first refresh that counted every file.
final = next((t for t, n in burst if n >= files), None)
goods = sum(1 for line in open(out) if "\tgood\t" in line)
print(f"files copied      {files}")
print(f"refreshes         {len(burst)}  (files seen: {', '.join(str(n) for _, n in burst)})")
if final is None:
    print("the rows never held every file")
    sys.exit(1)
print(f"rows final after  {max(0.0, final - last) * 1000:.0f} ms after the last file")
print(f"archives good     {goods} of {archives}, {max(0.0, allgood - last) * 1000:.0f} ms after the last file")
sys.exit(0 if final - last <= limit and len(burst) <= most and goods >= archives else 1)
PY
