#!/usr/bin/env bash
# fernhollow-cli repair on sets made by parchive: rebuilt files byte for byte, the log, the
# exit status, and nothing lost or written outside the folder when a repair cannot be done.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v parchive >/dev/null || { echo "parchive is not installed: skipped"; exit 77; }

# make_set DIR VOLUMES: four files whose sizes straddle the 512 KiB stripe, their MD5s in
# DIR.md5, and a set of VOLUMES recovery volumes.
make_set() {
  mkdir -p "$1"
  head -c 70000 /dev/urandom >"$1/a.bin"
  head -c 1300000 /dev/urandom >"$1/b.bin"
  head -c 524288 /dev/urandom >"$1/c.bin"
  head -c 9 /dev/urandom >"$1/d.bin"
  (cd "$1" && md5sum a.bin b.bin c.bin d.bin >"$1.md5" && parchive a -n "$2" set.par a.bin b.bin c.bin d.bin >/dev/null 2>&1)
}
damage() { printf 'damage' | dd of="$1" bs=1 seek=1000 conv=notrunc status=none; }
same_as_made() { (cd "$1" && md5sum --quiet -c "$1.md5" >/dev/null 2>&1); }

# One file missing, one damaged: a dry run names both and changes nothing; then both are
# rebuilt, and a second run finds nothing to do.
d=$work/mixed
make_set "$d" 4
rm "$d/b.bin"
damage "$d/c.bin"
listing() { (cd "$1" && find . -type f ! -name .sfvdb -exec md5sum {} + | sort); }
before=$(listing "$d")
run 0 repair --dry-run --no-cache "$d"
has_line "Set set: would rebuild" "dry run"
case $out in *"  b.bin  from set.p0"[1-4]*"  c.bin  from set.p0"[1-4]* | *"  c.bin  from set.p0"[1-4]*"  b.bin  from set.p0"[1-4]*) ;;
  *) fail "dry run: the files and their volumes: $out" ;; esac
expect_eq "$(listing "$d")" "$before" "files after a dry run"
[ ! -e "$d/.sfvdb" ] || fail "dry run --no-cache wrote .sfvdb"
run 0 repair --dry-run --format json "$d"
python3 -c '
import json, sys
(plan,) = json.load(sys.stdin)
assert plan["set"] == "set" and plan["can_rebuild"], plan
assert sorted(f["name"] for f in plan["rebuild"]) == ["b.bin", "c.bin"], plan
assert all(f["volume"].startswith("set.p0") for f in plan["rebuild"]), plan' <<<"$out" \
  || fail "dry run as JSON: $out"
expect_eq "$(listing "$d")" "$before" "files after a dry run as JSON"
run 0 repair "$d"
has_line "Checking set set" "mixed"
has_line "Restored set" "mixed"
case $out in *"Restoring child b.bin using set.p0"[1-4]*) ;; *) fail "mixed: b.bin not restored: $out" ;; esac
case $out in *"Restoring child c.bin using set.p0"[1-4]*) ;; *) fail "mixed: c.bin not restored: $out" ;; esac
case $out in *"0%"* | *"100%"* | *$'\n.'*) fail "mixed: progress ticks in the log: $out" ;; esac
case $err in *"Rebuilding"* | *"%"*) fail "mixed: progress on standard error that is no terminal: $err" ;; esac
same_as_made "$d" || fail "mixed: the rebuilt files differ from the originals"
no_temporaries "$d" || fail "mixed: temporary files left"
[ -f "$d/.sfvdb" ] || fail "mixed: no .sfvdb written"
run 0 repair "$d"
has_line "No errors found in set" "second run"
expect_eq "$err" "all 9 files good" "summary of a repaired folder"
run 0 repair --quiet --format json "$d"
expect_eq "$err" "" "repair --quiet"
expect_eq "$(python3 -c 'import json, sys; print(json.load(sys.stdin))' <<<"$out")" \
  "[{'set': 'set', 'result': 'no errors', 'rebuilt': [], 'checked_good': True, 'left_alone': []}]" "repair as JSON"

# As JSON: the set, its verdict and the files it rebuilt; the log goes to standard error.
d=$work/json
make_set "$d" 1
rm "$d/d.bin"
run 0 repair --format json "$d"
expect_eq "$(python3 -c 'import json, sys; print(json.load(sys.stdin))' <<<"$out")" \
  "[{'set': 'set', 'result': 'restored', 'rebuilt': [{'name': 'd.bin'}], 'checked_good': True, 'left_alone': []}]" "repair as JSON"
case $err in *"Restoring child d.bin using set.p01"*) ;; *) fail "JSON repair: no log on standard error: $err" ;; esac
same_as_made "$d" || fail "JSON repair: d.bin not rebuilt"

# PAR2 (the bundled sample): the dry run counts recovery blocks, and says what the restore
# then does: with every recovery file both files are rebuilt; with 4 blocks for 11, none.
d=$work/par2
cp -r "$(dirname "$0")/../../sample/par2" "$d"
run 0 repair --dry-run "$d"
has_line "Set movie: would rebuild" "PAR2 dry run"
has_line "  11 recovery blocks needed, 25 usable" "PAR2 dry run"
run 0 repair --dry-run --format json "$d"
python3 -c '
import json, sys
(plan,) = json.load(sys.stdin)
assert plan["can_rebuild"] and plan["blocks_needed"] == 11 and plan["blocks_available"] == 25, plan
assert sorted(f["name"] for f in plan["rebuild"]) == ["movie.r01", "movie.r03"], plan' <<<"$out" \
  || fail "PAR2 dry run as JSON: $out"
d2=$work/par2-short
cp -r "$d" "$d2"
rm "$d2/movie.vol04+08.par2" "$d2/movie.vol12+13.par2"
run 1 repair --dry-run "$d2"
has_line "Set movie: cannot rebuild everything" "PAR2 dry run, too few blocks"
has_line "  11 recovery blocks needed, 4 usable" "PAR2 dry run, too few blocks"
run 1 repair "$d2"
has_line "Restore not attempted" "PAR2 repair, too few blocks"
run 0 repair "$d"
has_line "Restored set" "PAR2 repair"

# Only the main PAR file: nothing can be done, and the damaged file stays as it was.
d=$work/main-only
make_set "$d" 2
rm "$d"/set.p0?
damage "$d/a.bin"
before=$(md5sum <"$d/a.bin")
run 1 repair --no-cache "$d"
has_line "Need more parents to fix this set." "main only"
has_line "Restore not attempted" "main only"
case $err in *"a.bin"*"no PAR set here can rebuild it"*) ;; *) fail "main only: summary: $err" ;; esac
[ "$(md5sum <"$d/a.bin")" = "$before" ] || fail "main only: the damaged file was changed"
[ ! -e "$d/.sfvdb" ] || fail "main only: --no-cache wrote .sfvdb"

# A write failure (a file size limit, as on a full file system): nothing replaced or left.
d=$work/write-error
make_set "$d" 1
damage "$d/b.bin"
before=$(md5sum <"$d/b.bin")
set +e
out=$(trap '' XFSZ; ulimit -f 256; "$cli" repair "$d" 2>"$work/stderr")
status=$?
set -e
[ "$status" -eq 1 ] || fail "write error: status $status, expected 1: $(cat "$work/stderr")"
case $out in *$'\nWRITE ERROR\nCouldn\'t write b.bin. Cause: File too large\nRestore of set FAILED\n'*) ;; *) fail "write error: log: $out" ;; esac
[ "$(md5sum <"$d/b.bin")" = "$before" ] || fail "write error: the damaged file was changed"
no_temporaries "$d" || fail "write error: temporary files left"

# File list names that lead out of the folder, written over names of the same length.
d=$work/hostile
mkdir -p "$d"
outside=$work/outside-x
plain=$(printf 'n%.0s' $(seq ${#outside}))
head -c 3000 /dev/urandom >"$d/$plain"
head -c 3000 /dev/urandom >"$d/abcd"
head -c 3000 /dev/urandom >"$d/ctlname"
(cd "$d" && parchive a -n 1 set.par abcd "$plain" ctlname >/dev/null 2>&1)
rm "$d/abcd" "$d/$plain" "$d/ctlname"
# The names are UTF-16LE in the file list: each ASCII character followed by a zero byte.
for v in set.par set.p01; do
  F1=abcd T1=../x F2=$plain T2=$outside perl -0777 -pi -e '
    for my $pair ([$ENV{F1}, $ENV{T1}], [$ENV{F2}, $ENV{T2}]) {
      my ($from, $to) = map { join "", map { "$_\0" } split //, $_ } @$pair;
      s/\Q$from\E/$to/g;
    }
    # A NUL and a terminal escape: "a", NUL, "b", ESC, "[2J".
    s/c\0t\0l\0n\0a\0m\0e\0/a\0\0\0b\0\x1b\0\x5b\0\x32\0J\0/g;' "$d/$v"
done
: >"$d/.fernhollow-tmp-Xy12Ab34Cd"
run 1 repair "$d"
has_line "Left ../x alone: its name is not a plain file name" "hostile"
has_line "Left $outside alone: its name is not a plain file name" "hostile"
has_line 'Left a\x00b\x1b[2J alone: its name is not a plain file name' "hostile"
has_line "Removed .fernhollow-tmp-Xy12Ab34Cd, left by an interrupted run" "hostile"
[ ! -e "$work/x" ] || fail "hostile: ../x was created"
[ ! -e "$outside" ] || fail "hostile: $outside was created"
no_temporaries "$d" || fail "hostile: temporary files left"

run 2 repair
run 2 repair "$work/no-such-folder"
run 2 repair --bogus "$work"
finish
