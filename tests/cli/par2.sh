#!/usr/bin/env bash
# fernhollow-cli on the bundled PAR2 sample and on sets made by par2: check lists the
# archive complete with its credit, repair rebuilds byte for byte what par2 v then finds
# intact, and the folder checks clean afterwards.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v par2 >/dev/null || { echo "par2 is not installed: skipped"; exit 77; }
sample=$(cd "$(dirname "$0")/../../sample/par2" && pwd)
has_row() { grep -Eq "$1" <<<"$out" || fail "$2: no row matching [$1] in: $out"; }

# The sample: a missing and a damaged volume, made up for by the recovery blocks.
d=$work/sample
cp -a "$sample" "$d"
run 1 check --no-cache --existing --missing "$d"
has_row '^rar info +movie .* complete +7 / 7  \(2 / 25\)' "sample check"
has_row '^par only +movie\.r01 ' "sample check"
has_row '^disk \+ par c +movie\.r03 .* md5 bad ' "sample check"
has_row '^disk \+ par p +movie\.vol04\+08\.par2 .* md5 ok ' "sample check"
run 0 repair "$d"
has_line "Checking set movie" "sample repair"
has_line "Restoring child movie.r03: 1 of 10 blocks to rebuild" "sample repair"
has_line "Restored set" "sample repair"
(cd "$d" && par2 v -q -q movie.par2 >/dev/null 2>&1) || fail "sample: par2 v does not find the set intact"
run 0 check "$d"
run 0 repair "$d"
has_line "No errors found in set" "sample second run"

# Several files of a set made by par2 with another block size: a file missing, one cut
# short, one with bytes inserted; par2 v agrees with check on every file first.
d=$work/mixed
mkdir "$d"
for i in 1 2 3 4 5; do head -c $((i * 61111)) /dev/urandom >"$d/part$i.bin"; done
(cd "$d" && md5sum part?.bin >"$d.md5" && par2 c -q -q -s8192 -r60 -n4 data.par2 part?.bin >/dev/null)
rm "$d/part2.bin"
head -c 100000 "$d/part4.bin" >"$d/cut" && mv "$d/cut" "$d/part4.bin"
{ head -c 5000 "$d/part5.bin"; printf 'inserted'; tail -c +5001 "$d/part5.bin"; } >"$d/ins" && mv "$d/ins" "$d/part5.bin"
run 1 check --no-cache --existing --missing "$d"
for f in part1 part3; do has_row "^disk \+ par c +$f\.bin .* md5 ok " "mixed check"; done
for f in part4 part5; do has_row "^disk \+ par c +$f\.bin .* md5 bad " "mixed check"; done
has_row '^par only +part2\.bin ' "mixed check"
verdicts=$(cd "$d" && par2 v data.par2 2>&1 | tr '\r' '\n' || true)
for f in part4 part5; do
  grep -q "Target: \"$f.bin\" - damaged" <<<"$verdicts" || fail "mixed: par2 v does not call $f.bin damaged"
done
run 0 repair --no-cache "$d"
has_line "Restored set" "mixed repair"
(cd "$d" && md5sum --quiet -c "$d.md5" >/dev/null 2>&1) || fail "mixed: the rebuilt files differ from the originals"
(cd "$d" && par2 v -q -q data.par2 >/dev/null 2>&1) || fail "mixed: par2 v does not find the set intact"
no_temporaries "$d" || fail "mixed: temporary files left"

finish
