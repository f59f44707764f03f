#!/usr/bin/env bash
# Verdicts that must never say good when they are not, and outputs no name can bend: PAR
# lists that end early, two repairs of one folder, a reader that goes away, hostile names
# in requests, and the leftovers of a killed run.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v parchive >/dev/null || { echo "parchive is not installed: skipped"; exit 77; }

# fit_control_hash FILE: the MD5 of the volume from byte 32 on, written at byte 16.
fit_control_hash() {
  perl -0777 -MDigest::MD5=md5 -i -pe 'substr($_, 16, 16) = md5(substr($_, 32))' "$1"
}

# set_entry_size FILE INDEX SIZE: the size field of the file list's entry INDEX (from 0).
set_entry_size() {
  INDEX=$2 SIZE=$3 perl -0777 -i -pe '
    my $at = unpack("Q<", substr($_, 64, 8));
    $at += unpack("Q<", substr($_, $at, 8)) for 1 .. $ENV{INDEX};
    substr($_, $at, 8) = pack("Q<", $ENV{SIZE});' "$1"
}

# A list that ends early, with valid control hashes on every volume: the set is not
# judged from it, and neither check nor repair passes the folder for good.
for size in 0 55 4294967296000; do
  d=$work/cut-$size
  mkdir -p "$d"
  head -c 3000 /dev/urandom >"$d/a.bin"
  head -c 4000 /dev/urandom >"$d/b.bin"
  (cd "$d" && parchive a -n 1 set.par a.bin b.bin >/dev/null 2>&1)
  rm "$d/b.bin"
  for v in set.par set.p01; do
    set_entry_size "$d/$v" 1 "$size"
    fit_control_hash "$d/$v"
  done
  run 1 check "$d"
  run 1 repair "$d"
  has_line "The file list of set.p01 ends before its count; the volume does not give the set's list" "cut $size"
  has_line "No volume of the set holds a whole file list" "cut $size"
  has_line "Restore not attempted" "cut $size"
done

# A volume number that does not fit 32 bits is a damaged volume, not volume 1.
d=$work/volume-number
mkdir -p "$d"
head -c 3000 /dev/urandom >"$d/a.bin"
(cd "$d" && parchive a -n 1 set.par a.bin >/dev/null 2>&1)
perl -0777 -i -pe 'substr($_, 48, 8) = pack("Q<", 2**32 + 1)' "$d/set.p01"
fit_control_hash "$d/set.p01"
rm "$d/a.bin"
run 1 repair "$d"
has_line "Need more parents to fix this set." "volume 2^32+1"
[ ! -e "$d/a.bin" ] || fail "volume 2^32+1: a.bin was rebuilt from it"

# make_big_set DIR: files large enough that a repair takes a while, one of them missing.
make_big_set() {
  mkdir -p "$1"
  head -c 40000000 /dev/urandom >"$1/a.bin"
  head -c 40000000 /dev/urandom >"$1/b.bin"
  (cd "$1" && md5sum a.bin b.bin >"$1.md5" && parchive a -n 1 set.par a.bin b.bin >/dev/null 2>&1)
  rm "$1/b.bin"
}

# Two repairs at once: the second waits for the first instead of removing its files. The
# first is held still while its rebuilt file is being written, long enough for the second to do
# all it would do.
d=$work/two
make_big_set "$d"
"$cli" repair "$d" >"$work/first.out" 2>"$work/first.err" &
first=$!
for _ in $(seq 500); do
  [ -n "$(find "$d" -maxdepth 1 -name '.fernhollow-tmp-*' -size +1M)" ] && break
  sleep 0.01
done
kill -STOP $first
"$cli" repair "$d" >"$work/second.out" 2>"$work/second.err" &
second=$!
sleep 2
kill -CONT $first
set +e
wait $first
first_status=$?
wait $second
second_status=$?
set -e
[ $first_status -eq 0 ] || fail "two repairs: the first ended $first_status: $(cat "$work/first.out" "$work/first.err")"
[ $second_status -eq 0 ] || fail "two repairs: the second ended $second_status: $(cat "$work/second.out" "$work/second.err")"
grep -q "left by an interrupted run" "$work/first.out" "$work/second.out" &&
  fail "two repairs: one removed the other's files"
(cd "$d" && md5sum --quiet -c "$d.md5" >/dev/null 2>&1) || fail "two repairs: b.bin not rebuilt"
no_temporaries "$d" || fail "two repairs: temporary files left"

# While another repair holds the folder: --no-wait ends at once with status 2.
flock "$d" sleep 3 &
holder=$!
sleep 0.5
run 2 repair --no-wait "$d"
case $err in *"another repair of $d is running"*) ;; *) fail "--no-wait: message: $err" ;; esac
# Without --no-wait it waits for the holder, then does its work.
start=$(date +%s%N)
run 0 repair "$d"
[ $(( ($(date +%s%N) - start) / 1000000 )) -ge 2000 ] || fail "wait: the repair did not wait for the lock"
has_line "No errors found in set" "wait"
wait $holder 2>/dev/null || true

# A reader that goes away: the repair is not killed half way, leaves no temporary file
# behind, and ends in 1 as for any output that cannot be written.
d=$work/pipe
make_big_set "$d"
set +e
"$cli" repair "$d" 2>"$work/pipe.err" | head -c 1 >/dev/null
statuses=("${PIPESTATUS[@]}")
set -e
[ "${statuses[0]}" -eq 1 ] || fail "closed pipe: status ${statuses[0]}, expected 1: $(cat "$work/pipe.err")"
no_temporaries "$d" || fail "closed pipe: temporary files left"
(cd "$d" && md5sum --quiet -c "$d.md5" >/dev/null 2>&1) || fail "closed pipe: b.bin not rebuilt"

# Names from a PAR list in requests: escaped, one request line each.
d=$work/names
mkdir -p "$d"
for name in abcde fghij; do head -c 100 /dev/urandom >"$d/$name"; done
(cd "$d" && parchive a -n 1 set.par abcde fghij >/dev/null 2>&1)
rm "$d/abcde" "$d/fghij"
# UTF-16LE in the list: "ab", a line end, "cd"; "fg", ESC, "[2J".
perl -0777 -i -pe 's/a\0b\0c\0d\0e\0/a\0b\0\n\0c\0d\0/; s/f\0g\0h\0i\0j\0/f\0g\0\x1b\0[\0J\0/' "$d/set.par" "$d/set.p01"
run 0 requests "$d"
expect_eq "$out" 'ab\ncd
fg\x1b[J' "requests"

# hash: "--" ends the options, as for every other command.
printf 'abc' >"$work/-x"
run 0 hash -- "$work/-x"
case $out in "352441C2  900150983cd24fb0d6963f7d28e17f72  $work/-x") ;; *) fail "hash --: $out" ;; esac
run 2 hash --bogus "$work/-x"

# A killed run's temporary files: list and check remove them while the folder is free;
# one named by a list, or one still being written, stays.
d=$work/leftovers
mkdir -p "$d"
head -c 100 /dev/urandom >"$d/.fernhollow-tmp-Listed0000"
(cd "$d" && parchive a -n 1 set.par .fernhollow-tmp-Listed0000 >/dev/null 2>&1)
: >"$d/.fernhollow-tmp-Ab12Cd34Ef"
: >"$d/.fernhollow-tmp-Gh56Ij78Kl"
: >"$d/.fernhollow-tmp-short"
flock "$d/.fernhollow-tmp-Gh56Ij78Kl" sleep 5 &
holder=$!
sleep 0.5
run 0 list --existing --format tsv "$d"
case $out in *"Ab12Cd34Ef"*) fail "list: the abandoned temporary is shown: $out" ;; esac
[ ! -e "$d/.fernhollow-tmp-Ab12Cd34Ef" ] || fail "list: the abandoned temporary stays"
for kept in Listed0000 Gh56Ij78Kl short; do
  [ -e "$d/.fernhollow-tmp-$kept" ] || fail "list: .fernhollow-tmp-$kept was removed"
done
kill $holder 2>/dev/null || true
wait $holder 2>/dev/null || true
# The tools open a folder alike: a leftover would be a file of the folder to them too.
for command in "select --for-delete" "duplicates --yes"; do
  : >"$d/.fernhollow-tmp-Mn90Op12Qr"
  run 0 $command "$d"
  [ ! -e "$d/.fernhollow-tmp-Mn90Op12Qr" ] || fail "$command: the abandoned temporary stays"
done

finish
