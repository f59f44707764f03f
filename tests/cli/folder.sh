#!/usr/bin/env bash
# fernhollow-cli list, check, wanted and requests on folders built here with cksfv and
# parchive: both naming schemes; complete, missing, damaged and PAR-credited archives;
# SFV-only, PAR-only and gap rows; descriptions; the formats and the exit statuses.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
for tool in cksfv parchive python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done

# random FILE SIZE: a file of SIZE random bytes.
random() { head -c "$2" /dev/urandom >"$1"; }
# row NAME: the TSV line of the row named NAME in $out, without the name (and without
# name_on_disk, which no file here has).
row() {
  awk -F'\t' -v name="$1" '$2 == name {
      line = $1; for (i = 3; i <= 8; i++) line = line "|" $i; print line; found = 1
    } END { exit !found }' <<<"$out" || echo "(no row $1)"
}
expect_row() { expect_eq "$(row "$1")" "$2" "row $1 of $3"; }

# --- First scheme: SFV and a PAR set; one volume missing, one damaged. -----------------
old=$work/old
mkdir "$old"
(cd "$old"
  for f in m.rar m.r00 m.r01 m.r02; do random "$f" 20000; done
  random m.r03 7000
  cksfv m.rar m.r0? >m.sfv 2>/dev/null
  parchive a -n 2 m.par m.rar m.r0? >/dev/null 2>&1
  rm m.r01
  printf 'xx' | dd of=m.r02 bs=1 seek=100 conv=notrunc 2>/dev/null
  printf '"m.rar" First volume\r\n"m.r00" Second volume\r\n' >descript.ion)

# Before any check the parts are pending; list succeeds whatever the folder holds.
run 0 list --existing --missing --format tsv "$old"
expect_eq "$(head -n 1 <<<"$out")" $'Type\tName\tDays\tSize\tStatus\tInfo1\tInfo2\tColour\tname_on_disk' "TSV header"
expect_row m.r00 'disk + par c|0|19.5 KB|pending|m.p01|Second volume|orange' "list"
expect_row m.r01 'par only||||m.p01||grey' "list"

run 1 check --existing --missing --format tsv "$old"
expect_row m 'rar info|0 - 0|105.3 KB / 86.6 KB|complete|5 / 5  (2 / 2)|First volume|blue' "check"
expect_row m.rar 'disk + par c|0|19.5 KB|md5 ok|m.p01|First volume|black' "check"
expect_row m.r02 'disk + par c|0|19.5 KB|md5 bad|m.p01||dark red' "check"
expect_row m.r01 'par only||||m.p01||grey' "check"
expect_row m.par 'disk + par p|0|426 Bytes|md5 ok|m.par||black' "check"
expect_row m.sfv 'disk only|0|400 Bytes||||green' "check"
[ -f "$old/.sfvdb" ] || fail "check wrote no .sfvdb"

# With no filter only the archive row shows, in its status colour; the damaged volume
# still makes the folder a problem.
run 1 check --format tsv "$old"
expect_eq "$(tail -n +2 <<<"$out" | cut -f 1,2,5,8)" $'rar info\tm\tcomplete\tblack' "check, no filter"

# --- Second scheme, SFV only: a listed volume missing, an unlisted file, descriptions. --
new=$work/new
mkdir "$new"
(cd "$new"
  for f in Show.part1.rar Show.part2.rar Show.part3.rar; do random "$f" 20000; done
  random Show.part4.rar 5000
  cksfv Show.part*.rar >show.sfv 2>/dev/null
  rm Show.part3.rar
  random extra.nfo 300
  printf '"Show.part1.rar" The show\r\n"extra.nfo" Info file\r\n' >descript.ion)
# Before any check, with no filter: the archive's row with its listed volumes pending; a
# folder full of files never lists nothing.
run 0 list --format tsv "$new"
expect_eq "$(tail -n +2 <<<"$out" | cut -f 1,2,5,6,8)" $'rar info\tShow\tpending: 3\t0 / 4 \torange' \
  "unchecked volumes are pending"
run 1 check --no-cache --existing --missing --format tsv "$new"
expect_row Show 'rar info|0 - 0|43.9 KB / 63.5 KB|crc ok|3 / 4 |The show|blue' "second scheme"
expect_row Show.part1.rar 'disk + sfv|0|19.5 KB|crc ok|show.sfv|The show|black' "second scheme"
expect_row Show.part3.rar 'sfv only||||show.sfv||grey' "second scheme"
expect_row extra.nfo 'disk only|0|300 Bytes|||Info file|green' "second scheme"
[ ! -e "$new/.sfvdb" ] || fail "check --no-cache wrote .sfvdb"
run 0 requests "$new"
expect_eq "$out" "Show 3" "requests names the part number of a partN.rar volume"
run 0 wanted "$new" Show.part3.rar
expect_eq "$out" $'Show.part3.rar\tno' "a volume an SFV file lists is no gap"

# --- Complete archive, checked good: status 0. -----------------------------------------
good=$work/good
mkdir "$good"
(cd "$good"
  for f in g.part01.rar g.part02.rar; do random "$f" 4000; done
  random g.part03.rar 100
  cksfv g.part0?.rar >g.sfv 2>/dev/null)
run 0 check "$good"
run 0 check --format json --existing "$good"
# The cache file the first check wrote is a file on disk like any other.
names=$(python3 -c 'import json, sys; print(" ".join(r["name"] + ":" + r["status"] for r in json.load(sys.stdin)))' <<<"$out") \
  || fail "check --format json is no JSON: $out"
expect_eq "$names" ".sfvdb: g:complete g.part01.rar:crc ok g.part02.rar:crc ok g.part03.rar:crc ok g.sfv:" "JSON rows"

# --- PAR credit: a missing volume that a recovery volume replaces. ---------------------
credit=$work/credit
mkdir "$credit"
(cd "$credit"
  for f in c.rar c.r00 c.r01; do random "$f" 3000; done
  parchive a -n 1 c.par c.rar c.r00 c.r01 >/dev/null 2>&1
  rm c.r00)
# The archive is complete with the credit; the missing file is still a problem of the
# folder, which the summary says the set can rebuild.
run 1 check --format tsv "$credit"
expect_row c 'rar info|0 - 0|9.1 KB / 9.4 KB|complete|3 / 3  (1 / 1)||black' "PAR credit"
case $err in *"the PAR set can rebuild it"*) ;; *) fail "PAR credit: summary: $err" ;; esac

# --- Gaps: volumes that no list names; PAR-only volumes. -------------------------------
gap=$work/gap
mkdir "$gap"
(cd "$gap"
  random G.part1.rar 1000
  random G.part2.rar 1000
  random G.part4.rar 500
  random lone.txt 10)
run 1 check --existing --missing --format tsv "$gap"
expect_row G.part3.rar 'gap||||||grey' "gaps"
expect_row G.part4.rar 'disk only|0|500 Bytes|last part|||green' "gaps"
expect_row lone.txt 'disk only|0|10 Bytes||||green' "gaps"
run 0 wanted "$gap" G.part3.rar g.part3.rar G.part4.rar
expect_eq "$out" $'G.part3.rar\tyes\ng.part3.rar\tno\nG.part4.rar\tno' "wanted"
run 0 requests "$gap"
expect_eq "$out" "G 3" "requests"
run 0 requests --format tsv "$gap"
expect_eq "$out" $'Name\tArchive\tPart\nG.part3.rar\tG\t3' "requests as TSV"
run 0 requests --format json "$gap"
expect_eq "$(python3 -c 'import json, sys; print(json.load(sys.stdin))' <<<"$out")" \
  "[{'name': 'G.part3.rar', 'archive': 'G', 'part': 3}]" "requests as JSON"
run 0 wanted --format json "$gap" G.part3.rar $'x\xff'
expect_eq "$(python3 -c 'import json, sys; print(json.load(sys.stdin))' <<<"$out")" \
  "[{'name': 'G.part3.rar', 'wanted': True}, {'name': 'xÿ', 'name_bytes': '78ff', 'wanted': False}]" "wanted as JSON"
run 0 wanted --format tsv "$gap" $'a\tb'
expect_eq "$out" $'Name\tWanted\na\\tb\tno' "wanted as TSV"

# Nothing missing: the information text on standard error.
run 1 requests "$good"
expect_eq "$out" "" "requests with nothing missing prints nothing"
# The dialog's words are the desktop's; the command line says it in its own.
case $err in *"nothing is missing in $good"*) ;; *) fail "requests with nothing missing: $err" ;; esac
case $err in *"You have selected"*) fail "requests speaks a dialog's words: $err" ;; esac

# The progress line: on a terminal only, files done of files queued while check hashes.
run 1 check --no-cache --quiet "$old"
expect_eq "$err" "" "no progress line when standard error is no terminal"
if command -v script >/dev/null; then
  shown=$( (script -qec "$(printf '%q ' "$cli" check --no-cache "$old") >/dev/null" /dev/null || true) | tr '\r' '\n')
  case $shown in *"Checking 0 of 7 files, 0 Bytes of "*) ;; *) fail "progress line on a terminal: $shown" ;; esac

  # A question asked during the refresh starts a line of its own, not the progress line's
  # end; the answer "n" leaves descript.ion as it was.
  asked=$work/asked
  mkdir "$asked"
  : >"$asked/a.txt"
  printf '"a.txt" A\r\n"b.txt" B\r\n"c.txt" C\r\n"d.txt" D\r\n' >"$asked/descript.ion"
  shown=$( (echo n | script -qec "$(printf '%q ' "$cli" list "$asked")" /dev/null || true) | cat -v)
  before=${shown%%Fernhollow - Descript.ion Spring Cleaning*}
  [ "$before" != "$shown" ] || fail "no cleaning question on a terminal: $shown"
  case $before in "" | *"^[[K" | *$'\n') ;; *) fail "question glued to the progress line: $before" ;; esac
  expect_eq "$(grep -c . "$asked/descript.ion")" 4 "descript.ion after answering n"
fi

# Output that cannot be written is a failure, reported on one line, never status 0.
if [ -w /dev/full ]; then
  for args in "list --existing $gap" "requests $gap" "wanted $gap G.part3.rar"; do
    set +e
    # shellcheck disable=SC2086
    "$cli" $args >/dev/full 2>"$work/stderr"
    status=$?
    set -e
    expect_eq "$status" 1 "status of $args into a full disk"
    case $(cat "$work/stderr") in *"cannot write standard output"*) ;;
      *) fail "no message for $args into a full disk" ;; esac
  done
fi

# --- JSON keeps every name: two that read alike in UTF-8, and control characters. -----
names=$work/names
mkdir "$names"
(cd "$names"
  printf 12345 >$'caf\xc3\xa9'
  printf 1 >$'caf\xe9'
  printf 1 >$'tab\there\x1b[31m\x7f')
run 0 list --existing --format json "$names"
got=$(python3 -c '
import json, sys
for row in json.load(sys.stdin):
    print(ascii(row["name"]), row.get("name_bytes"), row["size_bytes"], row["age_days"])' <<<"$out") \
  || fail "list --format json is no JSON: $out"
expect_eq "$got" "'caf\\xe9' None 5 0
'caf\\xe9' 636166e9 1 0
'tab\\there\\x1b[31m\\x7f' None 1 0" "JSON of names that collide in UTF-8"
python3 -m json.tool <<<"$out" >/dev/null || fail "python3 -m json.tool refuses: $out"
run 1 check --format json "$old"
python3 -c '
import json, sys
(row,) = json.load(sys.stdin)
assert "%.1f KB / %.1f KB" % (row["size_bytes"] / 1024, row["estimated_size_bytes"] / 1024) == row["size"], row
assert row["age_days"] == 0 and row["newest_age_days"] == 0, row' <<<"$out" || fail "numbers of an archive row: $out"

# --- Colour: on a terminal only, and never with NO_COLOR or --color=never. -------------
esc=$'\033['
run 1 check --existing "$old"
case $out in *"$esc"*) fail "colour into a pipe: $out" ;; esac
run 1 check --existing --color=always "$old"
case $out in *"${esc}31m"*) ;; *) fail "no colour with --color=always: $out" ;; esac
run 2 check --color=sometimes "$old"
if command -v script >/dev/null; then
  shown=$(script -qec "$(printf '%q ' "$cli" check --existing "$old")" /dev/null </dev/null || true)
  case $shown in *"${esc}31m"*) ;; *) fail "no colour on a terminal: $shown" ;; esac
  shown=$(NO_COLOR=1 script -qec "$(printf '%q ' "$cli" check --existing "$old")" /dev/null </dev/null || true)
  case $shown in *"${esc}3"*) fail "colour with NO_COLOR set: $shown" ;; esac
  shown=$(script -qec "$(printf '%q ' "$cli" check --existing --color=never "$old")" /dev/null </dev/null || true)
  case $shown in *"${esc}3"*) fail "colour with --color=never: $shown" ;; esac
fi

# --- The table for people, and the usage errors. ---------------------------------------
run 0 list "$gap"
expect_eq "$(head -n 1 <<<"$out" | tr -s ' ')" "Type Name Days Size Status Info1 Info2" "table header"
run 2 list
run 2 list "$gap" "$good"
run 2 list --format xml "$gap"
run 2 list --bogus "$gap"
run 2 check "$work/no-such-folder"
case $err in *"cannot list folder"*) ;; *) fail "message for a folder that is not there: $err" ;; esac
run 2 wanted "$gap"
run 2 requests
: >"$work/plain-file"
run 2 list "$work/plain-file"
finish
