#!/usr/bin/env bash
# A check whose disk another check is reading waits for it, and says so on a terminal, with
# -v naming the lock file; then it checks the folder as usual once the other process lets
# the lock go. The other check is a real second process holding the lock (flock(1) on the
# lock file, as a second fernhollow-cli would hold it); the terminal is script(1)'s.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
for tool in flock script; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

folder=$work/folder
mkdir "$folder"
printf 'one' >"$folder/data.bin"
(cd "$folder" && "$cli" hash --sfv data.bin >data.sfv)
lockdir=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}
lockdir=${lockdir%/}
lock="$lockdir/fernhollow&$(stat -c %d "$folder")"

# The other process: holds the lock until $work/release appears.
flock "$lock" bash -c 'echo held >"$1/held"; while [ ! -e "$1/release" ]; do sleep 0.05; done' \
  _ "$work" &
holder=$!
for _ in $(seq 600); do [ -e "$work/held" ] && break; sleep 0.05; done
[ -e "$work/held" ] || { fail "the lock holder never took the lock"; finish; }

# On the terminal, standard output and standard error come out together.
script -qec "$(printf '%q ' "$cli" check -e -v --no-cache "$folder")" /dev/null >"$work/err" &
pid=$!
said=0
for _ in $(seq 600); do
  grep -qF "waiting for another check of this disk" "$work/err" 2>/dev/null && { said=1; break; }
  sleep 0.05
done
[ "$said" = 1 ] || fail "no word of the wait: $(cat "$work/err")"
grep -qF "(lock $lock)" "$work/err" || fail "-v does not name the lock $lock: $(cat "$work/err")"
kill -0 "$pid" 2>/dev/null || fail "the check did not wait for the lock"
touch "$work/release"
wait "$holder"
set +e
wait "$pid"
status=$?
set -e
expect_eq "$status" 0 "status of the check after the wait"
grep -q 'data.bin.*crc ok' "$work/err" || fail "the file was not checked: $(cat "$work/err")"

# Not on a terminal, a wait is not told (the check still waits, and then checks).
flock "$lock" sleep 1 &
sleep 0.2
run 0 check -v --no-cache "$folder"
case $err in *waiting*) fail "a wait was told off a terminal: $err" ;; esac
wait
finish
