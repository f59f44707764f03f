#!/usr/bin/env bash
# fernhollow-cli duplicates and select on folders built here: the refusal without a
# terminal, the log text and the folder afterwards, and AutoSelect's pages and limits.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME=$work/config

# --- duplicates ------------------------------------------------------------------------
dup=$work/dup
mkdir "$dup"
head -c 3000 /dev/urandom >"$dup/x-0001.rar"
head -c 100 /dev/urandom >"$dup/y.txt"
head -c 200 /dev/urandom >"$dup/y-(0001).txt"
cp "$dup/y-(0001).txt" "$work/larger"

# Standard input is no terminal here: without --yes nothing may happen.
run 2 duplicates "$dup" </dev/null
[ -z "$out" ] || fail "a refused duplicates printed [$out]"
[ -f "$dup/x-0001.rar" ] || fail "a refused duplicates changed the folder"

run 0 duplicates --yes "$dup"
expect_eq "$out" "Examining DUPLICATE: x-0001.rar
ORIGINAL: x.rar
Renamed DUPLICATE to ORIGINAL because ORIGINAL doesn't exist.

Examining DUPLICATE: y-(0001).txt
ORIGINAL: y.txt
ORIGINAL exists but does not have an SFV parent. Check is based on file sizes.
Replaced ORIGINAL with DUPLICATE because DUPLICATE is larger.

Deleted 1 file(s)
Renamed 2 files(s)" "duplicates log"
expect_eq "$(cd "$dup" && ls | tr '\n' ' ')" "x.rar y.txt " "folder after duplicates"
cmp -s "$dup/y.txt" "$work/larger" || fail "y.txt is not the larger copy"

# The warning hidden for good: it runs without --yes.
mkdir -p "$XDG_CONFIG_HOME/orbelin"
printf '[ToolSettings]\nchk_hide_duplicates_confirmation=0\n' >"$XDG_CONFIG_HOME/orbelin/Fernhollow.conf"
run 0 duplicates "$dup" </dev/null
expect_eq "$out" "Deleted 0 file(s)
Renamed 0 files(s)" "hidden warning, nothing to do"
rm "$XDG_CONFIG_HOME/orbelin/Fernhollow.conf"

run 2 duplicates --yes "$work/no-such-folder"
run 2 duplicates --yes
run 2 duplicates --bogus "$dup"

# --- select ----------------------------------------------------------------------------
sel=$work/sel
mkdir "$sel"
old=$(date -d '5 days ago' +%Y%m%d%H%M)
for f in full.rar full.r00 full.r01 gap.rar gap.r00 gap.r02; do
  head -c 1000 /dev/urandom >"$sel/$f"
  touch -t "$old" "$sel/$f"
done
for f in new.rar new.r01; do head -c 1000 /dev/urandom >"$sel/$f"; done

run 0 select --for-request --parts 1 --format tsv "$sel"
expect_eq "$(tail -n +2 <<<"$out" | cut -f 1,2)" $'rar info\tfull' "request, parts 1"
run 0 select --for-delete --parts 0 --format tsv "$sel"
expect_eq "$(tail -n +2 <<<"$out" | cut -f 2)" "gap" "delete, parts 0"
run 0 select --for-delete --days 0 --parts 0 --format tsv "$sel"
expect_eq "$(tail -n +2 <<<"$out" | cut -f 2 | tr '\n' ' ')" "gap new " "delete, days 0"
# Defaults as in the dialog: For Copy / Request 1 day and 5 parts.
run 0 select --for-request --format tsv "$sel"
expect_eq "$(tail -n +2 <<<"$out" | cut -f 2 | tr '\n' ' ')" "full gap " "request defaults"
run 0 select --for-request --format json "$sel"
python3 -c 'import json,sys; json.loads(sys.argv[1])' "$out" || fail "select json is not JSON"

run 2 select --for-request --parts 0 "$sel"
run 2 select --for-delete --days 1001 "$sel"
run 2 select --for-delete --for-request "$sel"
run 2 select "$sel"
run 2 select --for-delete --days x "$sel"
finish
