#!/usr/bin/env bash
# Ctrl+C and SIGTERM during check and repair: the current step stops at a safe point, the
# rows of what was finished are printed, the status is 130 (143 for SIGTERM), and the
# folder holds every file as it was or rebuilt whole, no temporary file, and a ".sfvdb"
# that reads back. A second Ctrl+C ends at once and still leaves no temporary file.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
# Job control: background runs get SIGINT as a terminal would send it, not ignored.
set -m

# start ARGS...: runs the CLI in the background, its output in $work/out and $work/err.
start() {
  "$cli" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
}
# wait_for FILE TEXT: until FILE holds TEXT (at most 30 s).
wait_for() {
  for _ in $(seq 3000); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}
# wait_open PATH: until the run has PATH open (at most 30 s): the check has reached it.
wait_open() {
  for _ in $(seq 3000); do
    for fd in /proc/"$pid"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "$1" ] && return 0
    done
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}
# finish_with EXPECTED: waits for the background run and checks its status.
finish_with() {
  set +e
  wait "$pid"
  status=$?
  set -e
  [ "$status" -eq "$1" ] || fail "status $status, expected $1: $(cat "$work/err")"
}

# A folder whose check takes seconds: small volumes first, then a 4 GiB sparse one (read
# for real: zeros, hashed at the speed of MD5), all listed in an SFV file.
d=$work/check
mkdir "$d"
for i in 0 1 2; do head -c 5000 /dev/urandom >"$d/a.r0$i"; done
truncate -s 4G "$d/z.r03"
(cd "$d" && cksfv -q a.r00 a.r01 a.r02 >list.sfv 2>/dev/null && echo "z.r03 00000000" >>list.sfv) ||
  { echo "cksfv is not installed: skipped"; exit 77; }
# Written well before the check: a result taken within a second of its file's last write
# goes to the cache as pending.
touch -d '1 hour ago' "$d"/*

for signal in INT TERM; do
  rm -f "$d/.sfvdb"
  expected=$([ "$signal" = INT ] && echo 130 || echo 143)
  # The queue is in name order: the small volumes are done when the large one is opened.
  start check --existing --format tsv "$d"
  wait_open "$d/z.r03" || fail "$signal: the check never reached z.r03"
  kill -"$signal" "$pid"
  finish_with "$expected"
  grep -q $'^Type\tName' "$work/out" || fail "$signal: no rows printed: $(cat "$work/out")"
  no_temporaries "$d" || fail "$signal: temporary files left in the checked folder"
  # The results that were finished read back from ".sfvdb": list reads, never checks.
  run 0 list --existing --format tsv "$d"
  for i in 0 1 2; do
    case $out in *$'a.r0'$i$'\t'*$'\tcrc ok\t'*) ;; *) fail "$signal: a.r0$i not cached as good: $out" ;; esac
  done
  case $out in *$'z.r03\t'*$'\tpending\t'*) ;; *) fail "$signal: the stopped file is not pending: $out" ;; esac
done

# A second Ctrl+C ends at once.
start check "$d"
wait_open "$d/z.r03" || fail "second Ctrl+C: the check never reached z.r03"
kill -INT "$pid"
kill -INT "$pid"
finish_with 130
no_temporaries "$d" || fail "second Ctrl+C: temporary files left"

# repair: stopped while the set is being rebuilt, once and twice, the file it rebuilds is
# either as it was or whole, and nothing else is touched.
if command -v parchive >/dev/null; then
  for presses in 1 2; do
    r=$work/repair$presses
    mkdir "$r"
    head -c 3000 /dev/urandom >"$r/f1"
    head -c 150000000 /dev/urandom >"$r/f2"
    (cd "$r" && parchive a -n 1 set.par f1 f2 >/dev/null 2>&1)
    original=$(md5sum <"$r/f2")
    printf 'damage' | dd of="$r/f2" bs=1 seek=1000 conv=notrunc status=none
    damaged=$(md5sum <"$r/f2")
    start repair --no-cache "$r"
    wait_for "$work/out" "Restoring child f2" || fail "repair $presses: never began restoring: $(cat "$work/out")"
    for _ in $(seq "$presses"); do kill -INT "$pid" 2>/dev/null || true; done
    finish_with 130
    now=$(md5sum <"$r/f2")
    [ "$now" = "$damaged" ] || [ "$now" = "$original" ] || fail "repair $presses: f2 is neither as it was nor rebuilt"
    no_temporaries "$r" || fail "repair $presses: temporary files left"
  done
fi

finish
