#!/usr/bin/env bash
# Application.Scan on a session bus of its own (ctest runs this under dbus-run-session),
# called with gdbus: the folders of a tree with the verdicts and summaries that
# fernhollow-cli gives, the introspected type, refusals of what is no absolute folder,
# and the program answering other calls while a scan runs.
set -euo pipefail
gui=$1
cli=$2
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

service=org.orbelin.Fernhollow
app_path=/org/orbelin/Fernhollow
app() {
  local method=$1
  shift
  gdbus call --session --dest $service --object-path $app_path \
    --method org.orbelin.Fernhollow.Application.$method "$@"
}

# A tree: a folder whose SFV file lists a volume that is gone, and a good one below a link
# (the root is named through it: the answer names the folders without it).
sfv_folder() {
  mkdir -p "$1"
  for i in 1 2; do head -c 5000 /dev/urandom >"$1/set.part$i.rar"; done
  (cd "$1" && python3 -c '
import sys, zlib
for name in sys.argv[1:]:
    print(name, "%08X" % zlib.crc32(open(name, "rb").read()))' set.part*.rar >set.sfv)
}
tree=$work/tree
sfv_folder "$tree/good"
sfv_folder "$tree/sub/incomplete"
rm "$tree/sub/incomplete/set.part1.rar"
find "$tree" -type f -exec touch -d '1 hour ago' {} +
"$cli" scan --check "$tree" >/dev/null || true
ln -s "$tree" "$work/link"

"$gui" 2>"$work/stderr" &
pid=$!
gdbus wait --session --timeout 30 $service || fail "the service never appeared"

out_type=$(gdbus introspect --session --dest $service --object-path $app_path | tr -s ' \n' ' ' |
  sed -n 's/.*Scan(in s root, out a(\([a-z]*\)) folders);.*/\1/p')
[ "$out_type" = sss ] || fail "introspected Scan type: [$out_type]"

answer=$(app Scan "$work/link/")
# The same verdicts and summaries as the command line's, folder by folder.
python3 - "$answer" "$tree" <<'PY' || fail "Scan answered: $answer"
import ast, sys
answer, tree = sys.argv[1], sys.argv[2]
(entries,) = ast.literal_eval(answer)
assert [e[0] for e in entries] == [f"{tree}/good", f"{tree}/sub/incomplete"], entries
assert entries[0][1] == "good" and entries[0][2] == "all 2 files good\n", entries[0]
assert entries[1][1] == "incomplete", entries[1]
assert entries[1][2].startswith("set: 1 missing\n  missing:     set.part1.rar\n"), entries[1]
PY
cli_verdicts=$("$cli" scan -f tsv "$tree" | tail -n +2 | cut -f1,2 | sort) || true
expect="$tree/good	good
$tree/sub/incomplete	incomplete"
[ "$cli_verdicts" = "$expect" ] || fail "fernhollow-cli scan says: $cli_verdicts"

# What is no absolute path to a folder is refused, with a reason.
for bad in "relative/tree" "$work/no such folder" "$tree/good/set.sfv" ""; do
  if message=$(app Scan "$bad" 2>&1); then fail "Scan of [$bad] answered: $message"; fi
  case $message in *InvalidArgs*) ;; *) fail "Scan of [$bad]: $message" ;; esac
done

# A scan runs off the GUI thread: the program answers while a large tree is judged.
# Made by one process: 300 starts of python take longer than the scan.
python3 - "$work/big" <<'PY'
import os, sys, zlib
for n in range(1, 301):
    folder = os.path.join(sys.argv[1], f"f{n}")
    os.makedirs(folder)
    lines = []
    for i in (1, 2):
        name, data = f"set.part{i}.rar", os.urandom(5000)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        lines.append(f"{name} {zlib.crc32(data):08X}\n")
    with open(os.path.join(folder, "set.sfv"), "w") as f:
        f.write("".join(lines))
PY
app Scan "$work/big" >"$work/big.out" 2>&1 &
scanner=$!
app Documents >/dev/null || fail "Documents during a scan"
wait $scanner || fail "the large scan: $(cat "$work/big.out")"
count=$(grep -o "'good'\|'not checked'" "$work/big.out" | wc -l)
[ "$count" -eq 300 ] || fail "the large scan gave $count folders"

kill -TERM $pid
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end on SIGTERM"
wait $pid || fail "the program ended with status $?"
pid=
echo "all checks passed"
