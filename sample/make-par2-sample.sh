#!/usr/bin/env bash
# Rebuilds the bundled PAR2 sample folder with the peer tool par2 (par2cmdline), not with
# our own code: an old-scheme archive (movie.rar, movie.r00 ... movie.r05) protected by a
# PAR2 set with enough recovery blocks for two whole volumes; then one volume is removed
# and one damaged, so the folder shows a missing and a bad file that a repair can rebuild.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/par2
rm -rf "$out"
mkdir -p "$out"
cd "$out"
python3 - <<'PY'
import random
rng = random.Random(2015)
names = ["movie.rar"] + ["movie.r%02d" % i for i in range(6)]
for n, name in enumerate(names):
    size = 50000 if n < len(names) - 1 else 7321  # the last volume is shorter
    head = b"Rar!\x1a\x07\x00" if n == 0 else b""
    with open(name, "wb") as f:
        f.write(head + bytes(rng.getrandbits(8) for _ in range(size - len(head))))
PY
par2 c -q -q -s5000 -r40 -n3 movie.par2 movie.rar movie.r0? >/dev/null
rm movie.r01
# Damage movie.r03: overwrite 16 bytes in its middle.
printf 'DAMAGED-DAMAGED!' | dd of=movie.r03 bs=1 seek=25000 conv=notrunc status=none
ls -l
