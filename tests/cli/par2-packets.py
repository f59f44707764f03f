#!/usr/bin/env python3
"""Hand-made PAR2 sets for par2-cases.sh, every packet with a valid packet MD5:

  nonrecovery DIR FILE...  a main packet whose files are all in the non-recovery set
  lies DIR FILE            recovery packets that lie: data short of the slice, or all at
                           exponent 0
  hugeslice DIR FILE       a main packet claiming slices of 1 GiB for a file of a few KB

The set is written to DIR/set.par2.
"""

import hashlib
import os
import struct
import sys
import zlib

MAGIC = b"PAR2\0PKT"


def md5(data):
    return hashlib.md5(data).digest()


def packet(set_id, kind, body):
    body += b"\0" * (-len(body) % 4)
    hashed = set_id + kind + body
    return MAGIC + struct.pack("<Q", 64 + len(body)) + md5(hashed) + hashed


def file_id(data, name):
    return md5(md5(data[:16384]) + struct.pack("<Q", len(data)) + name)


def describe(folder, names, slice_size):
    files = []
    for name in names:
        data = open(os.path.join(folder, name), "rb").read()
        files.append((name.encode(), data, file_id(data, name.encode())))
    return files


def file_packets(set_id, files, slice_size, checksums=True):
    out = b""
    for name, data, fid in files:
        desc = fid + md5(data) + md5(data[:16384]) + struct.pack("<Q", len(data)) + name
        out += packet(set_id, b"PAR 2.0\0FileDesc", desc)
        if checksums:
            body = fid
            for at in range(0, len(data), slice_size):
                piece = data[at:at + slice_size].ljust(slice_size, b"\0")
                body += md5(piece) + struct.pack("<I", zlib.crc32(piece))
            out += packet(set_id, b"PAR 2.0\0IFSC\0\0\0\0", body)
    return out


def main_packet(slice_size, recovery, others):
    body = struct.pack("<QI", slice_size, len(recovery)) + b"".join(recovery + others)
    return md5(body), body


def main():
    kind, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    slice_size = 1 << 30 if kind == "hugeslice" else 4096
    files = describe(folder, names, slice_size)
    ids = [fid for _, _, fid in files]
    if kind == "nonrecovery":
        set_id, body = main_packet(slice_size, [], ids)
    else:
        set_id, body = main_packet(slice_size, ids, [])
    out = packet(set_id, b"PAR 2.0\0Main\0\0\0\0", body)
    out += file_packets(set_id, files, slice_size, checksums=kind != "hugeslice")
    if kind == "hugeslice":
        # One checksum that no padded slice of the file has; a reader sizing anything by
        # the slice would want 1 GiB.
        out += packet(set_id, b"PAR 2.0\0IFSC\0\0\0\0", ids[0] + md5(b"x") + b"\0\0\0\0")
    if kind == "lies":
        for exponent in range(3):  # data four bytes short of the slice
            out += packet(set_id, b"PAR 2.0\0RecvSlic",
                          struct.pack("<I", exponent + 1) + os.urandom(slice_size - 4))
        for _ in range(4):  # all at exponent 0: one equation, however many
            out += packet(set_id, b"PAR 2.0\0RecvSlic", struct.pack("<I", 0) + os.urandom(slice_size))
    open(os.path.join(folder, "set.par2"), "wb").write(out)


if __name__ == "__main__":
    main()
