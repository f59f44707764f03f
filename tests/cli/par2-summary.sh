#!/usr/bin/env bash
# check's summary on sets made by par2: it plans after the refresh that finds a damaged
# file's intact slices, so it says what repair --dry-run says, on a first run and from the
# cache; and it names a set whose file list no volume holds whole, so it never says all is
# good where check exits 1.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
for tool in par2 python3; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

# One file with four bytes overwritten: one of its forty slices lost, four recovery blocks.
d=$work/damaged
mkdir "$d"
head -c 400000 /dev/urandom >"$d/a.bin"
(cd "$d" && par2 create -q -q -s10000 -c4 set a.bin >/dev/null)
printf XXXX | dd of="$d/a.bin" bs=1 seek=5000 conv=notrunc status=none
rebuildable="other files: 1 bad
  bad:         a.bin (md5 bad)
  the PAR set can rebuild it
to rebuild them, run \`fernhollow-cli repair $d\`"
run 1 check "$d"
expect_eq "$err" "$rebuildable" "check"
run 1 check "$d"
expect_eq "$err" "$rebuildable" "check with the results from the cache"
run 0 repair --dry-run "$d"
expect_eq "$err" "$rebuildable" "repair --dry-run"
case $out in *"1 recovery blocks needed, 4 usable"*) ;; *) fail "repair --dry-run: $out" ;; esac
run 0 repair "$d"
expect_eq "$err" "all 5 files good" "the summary after the repair"
run 0 check "$d"
expect_eq "$err" "all 5 files good" "check after the repair"

# A set of two files whose second file description was cut out of every .par2: which files
# the set protects is not known, and nothing of it can be rebuilt.
d=$work/list
mkdir "$d"
head -c 30000 /dev/urandom >"$d/a.bin"
head -c 20000 /dev/urandom >"$d/b.bin"
(cd "$d" && par2 create -q -q -s4096 -c4 set a.bin b.bin >/dev/null)
python3 - "$d"/*.par2 <<'PY'
import struct, sys
# Packets: magic, length, MD5, set ID, type, body; a file description's name from byte 120.
for path in sys.argv[1:]:
    data, kept, at = open(path, 'rb').read(), b'', 0
    while at < len(data):
        length = struct.unpack_from('<Q', data, at + 8)[0]
        packet = data[at:at + length]
        if not (packet[48:64] == b'PAR 2.0\0FileDesc' and packet[120:].rstrip(b'\0') == b'b.bin'):
            kept += packet
        at += length
    open(path, 'wb').write(kept)
PY
run 1 check --no-cache "$d"
expect_eq "$err" "PAR set set: no volume holds the whole file list" "check of a set without a whole file list"
run 1 repair --dry-run --no-cache "$d"
expect_eq "$err" "PAR set set: no volume holds the whole file list" "repair --dry-run of that set"

finish
