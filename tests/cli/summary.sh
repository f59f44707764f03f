#!/usr/bin/env bash
# The summary that check ends with on standard error: on the bundled sample folder it names
# the missing and the bad volume and says that repair can rebuild both; one line on a clean
# folder; nothing with --quiet; what no PAR set can rebuild is said so; and what cannot be
# read is never good.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v cksfv >/dev/null || { echo "SKIP: cksfv not installed"; exit 77; }

sample=$work/sample
cp -r "$(dirname "$0")/../../sample/folder" "$sample"
run 1 check "$sample"
expect_eq "$(tail -n +2 <<<"$out" | cut -c1-8)" "rar info" "the rows stay on standard output"
expect_eq "$err" "sample: 1 missing, 1 bad
  missing:     sample.r02
  bad:         sample.r03 (md5 bad)
  the PAR set can rebuild both
to rebuild them, run \`fernhollow-cli repair $sample\`" "summary of the sample folder"
run 1 check --quiet "$sample"
expect_eq "$err" "" "check --quiet"

# A clean folder: one line.
clean=$work/clean
mkdir "$clean"
(cd "$clean"
  head -c 3000 /dev/urandom >c.part1.rar
  head -c 1000 /dev/urandom >c.part2.rar
  cksfv c.part1.rar c.part2.rar >c.sfv 2>/dev/null)
run 0 check "$clean"
expect_eq "$err" "all 2 files good" "summary of a clean folder"
run 0 check --verbose "$clean"
expect_eq "$err" $'c: good\nall 2 files good' "check --verbose"

# No PAR set: the missing, the bad and the wrong-sized volumes are named, and no repair is
# offered; a folder name that a shell would split is quoted in the hint.
bare="$work/no par"
mkdir "$bare"
(cd "$bare"
  for f in b.rar b.r00 b.r01 b.r02; do head -c 2000 /dev/urandom >"$f"; done
  head -c 500 /dev/urandom >b.r03
  cksfv b.rar b.r00 b.r01 >b.sfv 2>/dev/null
  rm b.r00
  printf 'xx' | dd of=b.r01 bs=1 seek=10 conv=notrunc status=none
  head -c 1500 /dev/urandom >b.r02)
run 1 check "$bare"
expect_eq "$err" "b: 1 missing, 1 bad, 1 wrong size
  missing:     b.r00
  bad:         b.r01 (crc bad)
  wrong size:  b.r02
  no PAR set here can rebuild them" "summary without a PAR set"

# What cannot be read is never good: a FIFO under a volume's name is no present volume,
# and a list file that is not text, or larger than any folder needs, is damaged and
# its entries are ignored.
odd=$work/odd
mkdir "$odd"
mkfifo "$odd/w.rar"
run 1 check "$odd"
expect_eq "$err" "w: 1 unreadable
  unreadable:  w.rar
  no PAR set here can rebuild it" "summary of a FIFO as a volume"
run 0 list --existing --format tsv "$odd"
has_line "$(printf 'disk only\tw.rar\t0\t0 Bytes\topen error\t\t\tdark red\t')" "row of a FIFO (its name_on_disk empty)"
junk=$work/junk
cp -r "$clean" "$junk"
(cd "$junk"
  { echo "c.part1.rar 00000000"; head -c 3000 /dev/urandom; } >random.sfv
  { echo "c.part2.rar 00000000"; } >huge.sfv
  truncate -s 1G huge.sfv)
run 1 check "$junk"
expect_eq "$err" "other files: 2 bad
  bad:         huge.sfv (damaged), random.sfv (damaged)
  no PAR set here can rebuild them" "summary of damaged lists"
run 0 list --existing --format tsv "$junk"
has_line "$(printf 'disk only\thuge.sfv\t0\t1.0 GB\tdamaged\t\t\tdark red\t')" "row of a damaged list"

d=$work/"it's here"
cp -r "$sample" "$d"
run 1 check "$d"
case $err in *"run \`fernhollow-cli repair '$work/it'\\''s here'\`"*) ;; *) fail "the folder is not quoted for a shell: $err" ;; esac
finish
