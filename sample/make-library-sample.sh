#!/usr/bin/env bash
# Makes a small download tree for the library window (docs/library.png) in the folder
# given (default /tmp/fernhollow-library), with peer tools only (par2, cksfv): a folder
# that checks good, one whose PAR2 set can rebuild a lost volume, one whose missing
# volume nothing can, one with a damaged volume and no PAR set, and two good ones a level
# down; the files are given ages of a few days, as downloads would have.
set -euo pipefail
out=${1:-/tmp/fernhollow-library}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# volumes NAME COUNT SEED: NAME.part1.rar ... of 8000 bytes each, the last shorter.
volumes() {
  python3 - "$1" "$2" "$3" <<'PY'
import random, sys
name, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
for n in range(1, count + 1):
    size = 8000 if n < count else 3170
    head = b"Rar!\x1a\x07\x00" if n == 1 else b""
    with open("%s.part%d.rar" % (name, n), "wb") as f:
        f.write(head + bytes(rng.getrandbits(8) for _ in range(size - len(head))))
PY
}
# age DAYS FILES...: the files' last write that many days ago.
age() {
  local days=$1
  shift
  touch -d "@$(($(date +%s) - days * 86400 - 3600))" "$@"
}

mkdir Holiday.Pictures.2019 && cd Holiday.Pictures.2019
volumes Holiday.Pictures.2019 4 1
cksfv -q Holiday.Pictures.2019.part*.rar >Holiday.Pictures.2019.sfv
age 12 ./*
cd ..

mkdir Concert.Live.1998 && cd Concert.Live.1998
volumes Concert.Live.1998 6 2
par2 c -q -q -s2000 -r40 Concert.Live.1998.par2 Concert.Live.1998.part*.rar >/dev/null
rm Concert.Live.1998.part3.rar
age 3 ./*
cd ..

mkdir Old.Backup && cd Old.Backup
volumes Old.Backup 5 3
cksfv -q Old.Backup.part*.rar >Old.Backup.sfv
rm Old.Backup.part4.rar
age 40 ./*
cd ..

mkdir -p Series/Episode.01 Series/Episode.02
for episode in 01 02; do
  cd Series/Episode.$episode
  volumes Episode.$episode 3 $((10 + 10#$episode))
  cksfv -q Episode.$episode.part*.rar >Episode.$episode.sfv
  age $((8 - 10#$episode)) ./*
  cd ../..
done
# Episode 02: one volume damaged after its list was made.
printf 'DAMAGED-DAMAGED!' | dd of=Series/Episode.02/Episode.02.part2.rar bs=1 seek=4000 \
  conv=notrunc status=none
age 6 Series/Episode.02/Episode.02.part2.rar

mkdir Notes && echo "nothing to judge here" >Notes/readme.txt
find "$out" -type f | sort
