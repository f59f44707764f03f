#!/usr/bin/env bash
# Rebuilds the bundled sample folder with the peer tools, not with our own code:
# an old-scheme archive (sample.rar, sample.r00 ... sample.r04) listed in an SFV
# file made by cksfv and protected by a PAR1 set made by parchive; then one volume
# is removed and one damaged, so the folder shows a missing and a bad file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/folder
rm -rf "$out"
mkdir -p "$out"
cd "$out"
python3 - <<'PY'
import random
rng = random.Random(1321)
names = ["sample.rar"] + ["sample.r%02d" % i for i in range(5)]
for n, name in enumerate(names):
    size = 20000 if n < len(names) - 1 else 7321  # the last volume is shorter
    head = b"Rar!\x1a\x07\x00" if n == 0 else b""
    with open(name, "wb") as f:
        f.write(head + bytes(rng.getrandbits(8) for _ in range(size - len(head))))
PY
cksfv -b sample.rar sample.r0? > sample.sfv
parchive a -n 2 sample.par sample.rar sample.r0? > /dev/null 2>&1
rm sample.r02
# Damage sample.r03: overwrite 16 bytes in its middle.
printf 'DAMAGED-DAMAGED!' | dd of=sample.r03 bs=1 seek=10000 conv=notrunc status=none
ls -l
