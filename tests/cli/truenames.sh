#!/usr/bin/env bash
# fernhollow-cli on a folder whose names lie: a PAR2-protected archive whose volumes and
# .par2 files were all renamed to random hex names without extensions lists as its
# archive with true names and a verdict; check and repair work on it as on the named
# folder; rename restores every name, after which par2 finds the set intact; a split 7z
# with a missing part shows the gap and wanted names it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
for tool in par2 7zz python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done

# field NAME COLUMN: the COLUMN-th field of the TSV row named NAME in $out.
field() { awk -F'\t' -v name="$1" -v column="$2" '$2 == name { print $column }' <<<"$out"; }

folder=$work/show
mkdir "$folder"
(cd "$folder"
  for i in 1 2 3 4 5; do head -c $((i == 5 ? 41000 : 60000)) /dev/urandom >"show.part$i.rar"; done
  par2 c -q -q -s20000 -r30 -n3 show.par2 show.part*.rar
  sha1sum show.* >"$work/sums"
  # Every file to a hex name of its own, no extension.
  for f in show.*; do mv "$f" "$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"; done)
[ -z "$(ls "$folder" | grep show)" ] || fail "the names were not hidden"
disk_name() { awk -v sum="$(grep " $1\$" "$work/sums" | cut -d' ' -f1)" '$1 == sum { print $2 }' \
  <(cd "$folder" && sha1sum -- *); }
third=$(disk_name show.part3.rar)

run 0 list --existing --format tsv "$folder"
expect_eq "$(field show.part3.rar 9)" "$third" "name_on_disk of show.part3.rar"
expect_eq "$(field show.part3.rar 7)" "disk name: $third" "Info2 of show.part3.rar"
expect_eq "$(field show.par2 1)" "disk + par p" "the index file under its own name"
run 0 list --existing --format json "$folder"
python3 -c 'import json, sys
rows = {row["name"]: row for row in json.loads(sys.stdin.read())}
assert rows["show.part3.rar"]["name_on_disk"] == sys.argv[1], rows["show.part3.rar"]' \
  "$third" <<<"$out" || fail "name_on_disk in JSON"

run 0 check --format tsv "$folder"
expect_eq "$(field show 5)" "complete" "check of the obfuscated folder"
run 0 wanted "$folder" show.part3.rar
expect_eq "$out" $'show.part3.rar\tno' "a volume there under another name is not wanted"

# A volume gone, another damaged past its first 16 KiB: check says so, repair mends both.
rm "$folder/$third"
fourth=$(disk_name show.part4.rar)
printf 'xx' | dd of="$folder/$fourth" bs=1 seek=30000 conv=notrunc 2>/dev/null
run 1 check -q "$folder"
run 0 wanted "$folder" show.part3.rar
expect_eq "$out" $'show.part3.rar\tyes' "the missing volume is wanted by its true name"
# The dry run names the damaged volume as every other front end does: by its true name.
run 0 repair --dry-run "$folder"
case $out in *$'\n  show.part4.rar  '*) ;; *) fail "repair --dry-run: show.part4.rar not named: $out" ;; esac
case $out in *"$fourth"*) fail "repair --dry-run names the disk name: $out" ;; esac
run 0 repair -q "$folder"
# Old files, so that the results the check keeps in .sfvdb stand for them afterwards.
touch -d 2020-01-02 "$folder"/*
run 0 check -q --format tsv "$folder"
expect_eq "$(field show 5)" "complete" "check after the repair"
[ -f "$folder/show.part3.rar" ] || fail "the missing volume was not rebuilt under its true name"

# rename: a dry run changes nothing; then every name comes back and par2 agrees.
before=$(ls "$folder")
run 0 rename --dry-run "$folder"
has_line "Would rename $fourth to show.part4.rar" "rename --dry-run"
expect_eq "$(ls "$folder")" "$before" "a dry run renames nothing"
# While a repair holds the folder's lock (flock holds it over the command): status 2.
set +e
flock "$folder" "$cli" rename "$folder" >"$work/locked.out" 2>"$work/locked.err"
status=$?
set -e
[ "$status" -eq 2 ] || fail "rename under a repair's lock ended $status"
grep -q "a repair of $folder is running" "$work/locked.err" || fail "rename under a repair's lock: $(cat "$work/locked.err")"
expect_eq "$(ls "$folder")" "$before" "rename under a repair's lock renames nothing"
run 0 rename "$folder"
has_line "Renamed $fourth to show.part4.rar" "rename"
has_line "Renamed 8 file(s); 0 refused, 0 failed" "rename's count: 4 volumes and 4 PAR2 files"
(cd "$folder" && sha1sum -c --quiet "$work/sums") || fail "the files do not have their names back"
(cd "$folder" && par2 v -q -q show.par2 >/dev/null 2>&1) || fail "par2 does not find the set intact"
run 0 list --existing --format tsv "$folder"
expect_eq "$(field show.part4.rar 9)" "" "no name_on_disk once renamed"
expect_eq "$(field show 5)" "complete" "the check results went with the names"
run 0 rename "$folder"
has_line "Renamed 0 file(s); 0 refused, 0 failed" "a second rename has nothing to do"

# Two copies under hex names claim one name: refused, status 1, nothing renamed.
cp "$folder/show.part2.rar" "$folder/0123456789abcdef"
mv "$folder/show.part2.rar" "$folder/fedcba9876543210"
run 1 rename "$folder"
has_line "Not renamed: 0123456789abcdef, since 2 files claim the name show.part2.rar" "conflict"
[ -f "$folder/fedcba9876543210" ] || fail "a claimed name was given"

# A split 7z with a missing part.
split=$work/split
mkdir "$split"
(cd "$split" && head -c 250000 /dev/urandom >data.bin && 7zz a -bd -mx0 -v100k data.7z data.bin \
  >/dev/null && rm data.bin data.7z.002)
run 0 wanted "$split" data.7z.002 data.7z.003
expect_eq "$out" $'data.7z.002\tyes\ndata.7z.003\tno' "wanted names the gap of a split 7z"
run 0 list --missing --format tsv "$split"
expect_eq "$(field data.7z.002 1)" "gap" "the gap row"

finish
