#!/usr/bin/env bash
# PAR sets that one plan must get right, made by par2, parchive and by hand: protected files
# that are no RAR volumes, repeated exponents, a name that is not UTF-8, a file split into
# pieces, a renamed PAR1 file, a set with no recovery set, recovery packets that lie, a
# file list naming the set's own index file, and writes that fail.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
for tool in par2 parchive python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done
packets=$(dirname "$0")/par2-packets.py

# old DIR: every file older than a check by more than a coarse time step.
old() { touch -d '2 hours ago' "$1"/*; }
same() { cmp -s "$1" "$2" || fail "$3: $1 is not the original"; }

# --- Protected files that are no RAR volumes: missing ones are a problem. ---------------
d=$work/data
mkdir "$d"
for i in 0 1 2 3 4; do head -c $((20000 + i * 1000)) /dev/urandom >"$d/test-$i.data"; done
(cd "$d" && par2 c -q -q -s4096 -r40 testdata.par2 test-*.data >/dev/null)
cp "$d/test-1.data" "$work/t1" && cp "$d/test-3.data" "$work/t3"
rm "$d/test-1.data" "$d/test-3.data"
old "$d"
run 1 check "$d"
case $err in *"missing:"*"test-1.data"*"test-3.data"*"can rebuild both"*) ;;
  *) fail "data files: summary: $err" ;; esac
run 0 repair "$d"
same "$d/test-1.data" "$work/t1" "data files"
same "$d/test-3.data" "$work/t3" "data files"
# The repair kept what it verified: the next list says so without a check.
run 0 list --existing --format tsv "$d"
case $out in *$'\ttest-1.data\t'*$'\tmd5 ok\t'*) ;; *) fail "data files: after the repair: $out" ;; esac

# --- The same for PAR1. ------------------------------------------------------------------
d=$work/data1
mkdir "$d"
for i in 0 1 2 3; do head -c $((9000 + i * 100)) /dev/urandom >"$d/test-$i.data"; done
(cd "$d" && parchive a -n 2 testdata.par test-*.data >/dev/null 2>&1)
rm "$d/test-1.data" "$d/test-3.data"
old "$d"
run 1 check "$d"
run 0 repair "$d"
[ -f "$d/test-1.data" ] && [ -f "$d/test-3.data" ] || fail "PAR1 data files not rebuilt: $out"

# --- Repeated exponents: two runs of par2 over the same files give one set whose files
# repeat exponents; each counts once. --------------------------------------------------
d=$work/twice
mkdir "$d"
head -c 60000 /dev/urandom >"$d/big.bin"
(cd "$d" && par2 c -q -q -s4096 -c4 -n1 a.par2 big.bin >/dev/null &&
  par2 c -q -q -s4096 -c4 -n1 b.par2 big.bin >/dev/null)
python3 - "$d/big.bin" <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
for at in range(0, 6 * 4096, 4096):  # six slices damaged
    data[at + 7] ^= 0xFF
open(path, "wb").write(data)
EOF
old "$d"
run 1 repair --dry-run --format json "$d"
case $out in *'"blocks_needed": 6, "blocks_available": 4'*) ;;
  *) fail "repeated exponents: plan: $out" ;; esac
run 1 repair "$d"
case $out in *"6 needed, 4 found"*) ;; *) fail "repeated exponents: repair: $out" ;; esac

# --- A name that is not UTF-8 is matched to the disk by its bytes. ----------------------
d=$work/latin1
mkdir "$d"
name=$(printf 'caf\351.bin')
head -c 30000 /dev/urandom >"$d/$name"
cp "$d/$name" "$work/latin1-original"
(cd "$d" && par2 c -q -q -s4096 -r30 set.par2 "$name" >/dev/null)
old "$d"
run 0 check --existing --missing --format tsv "$d"
case $out in *"par only"*) fail "latin1: a virtual row: $out" ;; esac
printf 'x' | dd of="$d/$name" bs=1 seek=100 conv=notrunc 2>/dev/null
run 0 repair "$d"
same "$d/$name" "$work/latin1-original" "latin1"
[ "$(ls "$d" | grep -c '^caf')" = 1 ] || fail "latin1: a second file was written: $(ls "$d")"

# --- A file split into pieces at a slice boundary, no recovery blocks at all: every slice
# is in the pieces. -----------------------------------------------------------------------
d=$work/split
mkdir "$d"
head -c 70000 /dev/urandom >"$d/myfile.dat"
cp "$d/myfile.dat" "$work/myfile"
(cd "$d" && par2 c -q -q -s4096 -r10 myfile.par2 myfile.dat >/dev/null && rm myfile.vol*.par2 &&
  head -c 32768 myfile.dat >myfile.dat.001 && tail -c +32769 myfile.dat >myfile.dat.002 &&
  rm myfile.dat)
old "$d"
run 0 repair --dry-run "$d"
run 0 repair "$d"
same "$d/myfile.dat" "$work/myfile" "split"

# --- PAR1: one file renamed, two deleted, two recovery volumes. Under a name no rule
# claims, the renamed file is known by its content (its true name f1): the repair reads it
# where it is, and rename gives it its name back. Under a name of another archive, which no
# true name replaces, the repair finds it by content and writes f1 from it. ----------------
for renamed in download.bin other.r07; do
  d=$work/renamed1-$renamed
  mkdir "$d"
  for f in f1 f2 f3 f4; do head -c 8000 /dev/urandom >"$d/$f"; done
  (cd "$d" && parchive a -n 2 set.par f1 f2 f3 f4 >/dev/null 2>&1)
  cp "$d/f1" "$work/f1" && cp "$d/f2" "$work/f2"
  mv "$d/f1" "$d/$renamed"
  rm "$d/f2" "$d/f3"
  old "$d"
  run 0 repair "$d"
  same "$d/f2" "$work/f2" "PAR1 rename to $renamed"
  if [ "$renamed" = download.bin ]; then
    run 0 rename "$d"
    has_line "Renamed download.bin to f1" "PAR1 rename: the true name"
  else
    case $out in *"Found f1 under the name $renamed"*) ;; *) fail "PAR1 rename: $out" ;; esac
  fi
  same "$d/f1" "$work/f1" "PAR1 rename to $renamed"
done

# --- Every file in the non-recovery set: nothing can rebuild them. ----------------------
d=$work/nonrecovery
mkdir "$d"
head -c 5000 /dev/urandom >"$d/a.txt"
head -c 6000 /dev/urandom >"$d/b.txt"
python3 "$packets" nonrecovery "$d" a.txt b.txt
rm "$d/a.txt"
printf 'x' | dd of="$d/b.txt" bs=1 seek=100 conv=notrunc 2>/dev/null
old "$d"
run 1 check "$d"
case $err in *"no PAR set here can rebuild them"*) ;; *) fail "non-recovery: summary: $err" ;; esac
run 1 repair "$d"
case $out in *"Can't rebuild a.txt: the set holds no recovery data for it"*) ;;
  *) fail "non-recovery: repair: $out" ;; esac
case $out in *"No errors found in set"*) fail "non-recovery: no errors: $out" ;; esac

# --- Recovery packets that lie, with valid packet MD5s: none is usable, and a slice of
# 1 GiB in a set of a few KB allocates nothing of its size. ------------------------------
d=$work/lies
mkdir "$d"
head -c 40000 /dev/urandom >"$d/victim.bin"
python3 "$packets" lies "$d" victim.bin
for at in 100 5000; do printf 'x' | dd of="$d/victim.bin" bs=1 seek=$at conv=notrunc 2>/dev/null; done
old "$d"
run 1 repair --dry-run --format json "$d"
case $out in *'"blocks_available": 1'*) ;; *) fail "lying packets: plan: $out" ;; esac
d=$work/huge
mkdir "$d"
head -c 40000 /dev/urandom >"$d/victim.bin"
python3 "$packets" hugeslice "$d" victim.bin
printf 'x' | dd of="$d/victim.bin" bs=1 seek=100 conv=notrunc 2>/dev/null
set +e
(ulimit -v 600000; "$cli" check "$d" >/dev/null 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "1 GiB slices: check under a 600 MB limit gave status $status"

# --- A description naming the set's own index file: left alone, never written. -----------
d=$work/own
mkdir "$d"
head -c 20000 /dev/urandom >"$d/data.bin"
head -c 3000 /dev/urandom >"$d/set.par2"
(cd "$d" && par2 c -q -q -s4096 -r50 tmp.par2 data.bin set.par2 >/dev/null && rm set.par2 &&
  mv tmp.par2 set.par2 && for f in tmp.vol*; do mv "$f" "set${f#tmp}"; done)
cp "$d/set.par2" "$work/index"
old "$d"
run 1 repair "$d"
case $out in *"Left set.par2 alone: it is a recovery file of the set itself"*) ;;
  *) fail "own index: $out" ;; esac
same "$d/set.par2" "$work/index" "own index"

# --- A write that fails names the file and the cause. ------------------------------------
d=$work/full
mkdir "$d"
for f in m.rar m.r00; do head -c 300000 /dev/urandom >"$d/$f"; done
(cd "$d" && par2 c -q -q -s16384 -r60 m.par2 m.rar m.r00 >/dev/null)
cp "$d/m.r00" "$work/m.r00"
rm "$d/m.r00"
old "$d"
set +e
out=$(trap '' XFSZ; ulimit -f 100; "$cli" repair "$d" 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "write limit: status $status: $out"
case $out in *"WRITE ERROR"*"Couldn't write m.r00. Cause: File too large"*) ;;
  *) fail "write limit: $out" ;; esac
[ ! -e "$d/m.r00" ] && no_temporaries "$d" || fail "write limit: a file was left: $(ls -a "$d")"

finish
