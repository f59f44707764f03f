#!/usr/bin/env bash
# check's summary on sets made by par2: it plans after the refresh that finds a damaged
# file's intact slices, so it says what repair --dry-run says, on a first run and from the
# cache.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v par2 >/dev/null || { echo "par2 is not installed: skipped"; exit 77; }

# One file with four bytes overwritten: one of its forty slices lost, four recovery blocks.
d=$work/damaged
mkdir "$d"
head -c 400000 /dev/urandom >"$d/a.bin"
(cd "$d" && par2 create -q -q -s10000 -c4 set a.bin >/dev/null)
printf XXXX | dd of="$d/a.bin" bs=1 seek=5000 conv=notrunc status=none
rebuildable="other files: 1 bad
  bad:         a.bin (md5 bad)
  the PAR set can rebuild it
to rebuild them, run \`fernhollow-cli repair $d\`"
run 1 check "$d"
expect_eq "$err" "$rebuildable" "check"
run 1 check "$d"
expect_eq "$err" "$rebuildable" "check with the results from the cache"
run 0 repair --dry-run "$d"
expect_eq "$err" "$rebuildable" "repair --dry-run"
case $out in *"1 recovery blocks needed, 4 usable"*) ;; *) fail "repair --dry-run: $out" ;; esac
run 0 repair "$d"
expect_eq "$err" "all 5 files good" "the summary after the repair"
run 0 check "$d"
expect_eq "$err" "all 5 files good" "check after the repair"

finish
