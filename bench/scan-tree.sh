#!/usr/bin/env bash
# fernhollow-cli scan of a tree of FOLDERS (10,000) download folders of 20 small files each
# against `find ROOT -printf '%s %T@\n'` over the same tree, warm caches, with hyperfine;
# and the scan's peak memory at a tenth of the folders and at all of them, which stays
# close when the scan holds only the folders it works on. Every folder has an SFV file of
# its 19 volumes, one in PARS (50) a PAR2 set instead (made by par2). The scan may take at
# most LIMIT (2) times as long as find.
#
# usage: bench/scan-tree.sh [path to fernhollow-cli] [tree to build or reuse]
set -euo pipefail
cli=${1:-build/release/fernhollow-cli}
root=${2:-}
folders=${FOLDERS:-10000}
if [[ ! -x $cli ]]; then
    echo "no fernhollow-cli at $cli (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
for tool in hyperfine par2 python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
if [[ -z $root ]]; then
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
fi

# tree FOLDER-COUNT DIR: builds it once (a file .complete says it is whole).
tree() {
    local count=$1 dir=$2
    [[ -f $dir/.complete ]] && return
    mkdir -p "$dir"
    python3 - "$dir" "$count" "${PARS:-50}" <<'PY'
import os, sys, zlib, random
root, count, pars = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
every = max(1, count // max(1, pars))
rng = random.Random(25)
for n in range(count):
    folder = os.path.join(root, f"group{n // 100:03}", f"release{n:05}")
    os.makedirs(folder, exist_ok=True)
    par = n % every == 0
    volumes = 16 if par else 19
    lines = []
    for v in range(1, volumes + 1):
        name = f"release{n:05}.part{v:02}.rar"
        data = rng.randbytes(1024)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        lines.append(f"{name} {zlib.crc32(data):08X}\n")
    if par:
        open(os.path.join(folder, ".par"), "w").close()
    else:
        with open(os.path.join(folder, f"release{n:05}.sfv"), "w") as f:
            f.writelines(lines)
PY
    # The PAR2 sets: an index and three recovery files beside 16 volumes.
    find "$dir" -name .par -print0 | while IFS= read -r -d '' mark; do
        folder=${mark%/.par}
        (cd "$folder" && par2 c -q -q -n3 -r20 set.par2 ./*.rar >/dev/null && rm .par)
    done
    # Files older than the check, so that its results stand (a result taken within a
    # second of a file's last write proves nothing); then the checks, into each .sfvdb.
    find "$dir" -type f -exec touch -d '1 hour ago' {} +
    "$cli" scan --check "$dir" >/dev/null || true
    touch "$dir/.complete"
}

small=$((folders / 10))
tree "$folders" "$root/all"
tree "$small" "$root/tenth"

echo "== warm scan vs find, $folders folders"
out=$(mktemp)
hyperfine --warmup 2 --runs ${RUNS:-10} --export-json "$out" -N \
    "find $root/all -printf '%s %T@\n'" \
    "$cli scan $root/all" 2>&1 | grep -v '^ *$' || true
python3 - "$out" "${LIMIT:-2}" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
find, scan = r[0]["median"], r[1]["median"]
print(f"find {find * 1000:.1f} ms, scan {scan * 1000:.1f} ms: scan / find = {scan / find:.2f} (limit {sys.argv[2]})")
open(sys.argv[1] + ".ratio", "w").write(f"{scan / find}")
PY
ratio=$(cat "$out.ratio")
rm -f "$out" "$out.ratio"

echo "== peak memory (max RSS)"
for tree in tenth all; do
    kb=$(/usr/bin/time -f '%M' "$cli" scan "$root/$tree" 2>&1 >/dev/null | tail -1)
    kbc=$(/usr/bin/time -f '%M' "$cli" scan --check "$root/$tree" 2>&1 >/dev/null | tail -1)
    echo "$tree ($(find "$root/$tree" -name '*.sfv' -o -name 'set.par2' | wc -l) folders): scan $kb KiB, scan --check $kbc KiB"
done
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)" "$ratio" "${LIMIT:-2}"
