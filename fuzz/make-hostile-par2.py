#!/usr/bin/env python3
"""Writes hostile PAR version 2 files into a folder (the seed corpus of fuzz_par2file).

Every packet keeps a valid packet MD5 (of the packet from byte 32 on), and every main
packet a recovery set ID that is the MD5 of its body, so a reader that checks them still
reaches the fields; the damage is all in the lengths, counts and names.

usage: make-hostile-par2.py FOLDER
"""

import hashlib
import os
import struct
import sys
import zlib

MAGIC = b"PAR2\0PKT"
MAIN = b"PAR 2.0\0Main\0\0\0\0"
DESC = b"PAR 2.0\0FileDesc"
IFSC = b"PAR 2.0\0IFSC\0\0\0\0"
RECV = b"PAR 2.0\0RecvSlic"
CREATOR = b"PAR 2.0\0Creator\0"


def md5(data):
    return hashlib.md5(data).digest()


def pad(body):
    return body + b"\0" * (-len(body) % 4)


def packet(set_id, kind, body, length=None):
    body = pad(body)
    hashed = set_id + kind + body
    length = 64 + len(body) if length is None else length
    return MAGIC + struct.pack("<Q", length) + md5(hashed) + hashed


def main_body(slice_size, ids, count=None):
    count = len(ids) if count is None else count
    return struct.pack("<QI", slice_size, count) + b"".join(ids)


def file_id(data, name):
    return md5(md5(data[:16384]) + struct.pack("<Q", len(data)) + name)


def desc_body(data, name, size=None):
    size = len(data) if size is None else size
    return file_id(data, name) + md5(data) + md5(data[:16384]) + struct.pack("<Q", size) + name


def ifsc_body(data, name, slice_size):
    body = file_id(data, name)
    for i in range(0, len(data), max(slice_size, 4)):
        piece = data[i:i + slice_size].ljust(slice_size, b"\0")
        body += md5(piece) + struct.pack("<I", crc32(piece))
    return body


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def a_set(files, slice_size=64, extra_ids=(), count=None):
    """Main, descriptions and checksums of a set of (name, data) pairs."""
    ids = sorted(file_id(data, name) for name, data in files)
    body = main_body(slice_size, ids + list(extra_ids), count)
    set_id = md5(body)
    out = packet(set_id, MAIN, body)
    for name, data in files:
        out += packet(set_id, DESC, desc_body(data, name))
        out += packet(set_id, IFSC, ifsc_body(data, name, slice_size))
    return set_id, out


def cases():
    files = [(b"movie.rar", b"R" * 150), (b"movie.r00", b"0" * 64)]
    set_id, good = a_set(files)
    recovery = packet(set_id, RECV, struct.pack("<I", 1) + b"\x5a" * 64)
    creator = packet(set_id, CREATOR, b"make-hostile-par2")
    yield "good.par2", good + creator
    yield "good.vol0+1.par2", good + recovery
    yield "unknown-type.par2", packet(set_id, b"OTHER 9.9\0Thing\0", b"x" * 40) + good
    _, huge_count = a_set(files, count=0xFFFFFFFF)
    yield "main-count-huge.par2", huge_count
    _, zero_slice = a_set(files, slice_size=0)
    yield "main-slice-zero.par2", zero_slice
    _, odd_slice = a_set(files, slice_size=63)
    yield "main-slice-odd.par2", odd_slice
    _, non_recovery = a_set(files, extra_ids=[md5(b"elsewhere")], count=2)
    yield "main-non-recovery.par2", non_recovery
    yield "length-huge.par2", MAGIC + struct.pack("<Q", 1 << 62) + good[16:] + good
    yield "length-short.par2", MAGIC + struct.pack("<Q", 32) + good[16:] + good
    yield "length-odd.par2", packet(set_id, CREATOR, b"abcd", length=70) + good
    yield "truncated.par2", (good + recovery)[:-10]
    yield "garbage-between.par2", good[:200] + b"garbage" + good[200:] + recovery
    yield "magic-inside-data.par2", good + packet(set_id, RECV, struct.pack("<I", 2) + MAGIC * 8)
    yield "recovery-empty.par2", good + packet(set_id, RECV, b"")
    yield "recovery-short.par2", good + packet(set_id, RECV, struct.pack("<I", 3) + b"xy")
    yield "desc-short.par2", packet(set_id, DESC, b"n" * 20) + good
    yield "ifsc-ragged.par2", packet(set_id, IFSC, b"i" * 16 + b"c" * 19) + good
    names = [b"../escape.rar", b"dir/inner.r00", b"", b"a\0b.rar", b"\xff\xfe.rar",
             b"caf\xc3\xa9.rar", b"n" * 300 + b".rar"]
    hostile = b""
    for name in names:
        hostile += packet(set_id, DESC, desc_body(b"x", name))
    yield "names-hostile.par2", good + hostile
    yield "size-huge.par2", good + packet(set_id, DESC, desc_body(b"y", b"y.r01", size=1 << 63))
    # A file of the recovery set (one the folder holds damaged) said to be 2^62 bytes,
    # with checksums for one slice: nothing may be sized by that.
    data = b"9" * 64
    big_main = main_body(64, [file_id(data, b"movie.r00")])
    big_set = md5(big_main)
    yield "size-huge-listed.par2", (packet(big_set, MAIN, big_main) +
                                    packet(big_set, DESC, desc_body(data, b"movie.r00", 1 << 62)) +
                                    packet(big_set, IFSC, ifsc_body(data, b"movie.r00", 64)))
    # Recovery packets that lie with valid MD5s: data short of the slice, and many at one
    # exponent; none may count twice, a short one not at all.
    lies = b"".join(packet(set_id, RECV, struct.pack("<I", e) + b"\x11" * 60) for e in (1, 2, 3))
    lies += b"".join(packet(set_id, RECV, struct.pack("<I", 0) + bytes([k]) * 64) for k in range(6))
    lies += packet(set_id, RECV, struct.pack("<I", 65535) + b"\x22" * 64)  # exponent 0 again
    yield "recovery-lies.par2", good + lies
    # Slices of 1 GiB for files of a few bytes: nothing may be sized by the slice.
    _, slice_huge = a_set(files, slice_size=1 << 30)
    yield "slice-huge.par2", slice_huge + packet(set_id, RECV, struct.pack("<I", 1) + b"z" * 64)
    # Names a set must not write: its own file, the cache, a temporary of ours.
    own = [(b"hostile-names-own.par2", b"o" * 80), (b".sfvdb", b"c" * 40),
           (b".fernhollow-tmp-abcdefghij", b"t" * 30)]
    own_id, own_set = a_set(own)
    yield "names-own.par2", own_set + packet(own_id, RECV, struct.pack("<I", 1) + b"q" * 64)
    # Every file in the non-recovery set.
    _, only_listed = a_set(files, count=0)
    yield "main-only-non-recovery.par2", only_listed
    yield "header-only.par2", MAGIC + struct.pack("<Q", 64) + b"\0" * 48
    yield "two-sets.par2", good + a_set([(b"other.bin", b"o" * 10)])[1]
    # A flood of copies, which must cost no memory, and of new sets, which stop at a bound.
    unknown = packet(set_id, b"OTHER 9.9\0Thing\0", b"")
    copies = b"".join(good + creator + unknown +
                      packet(set_id, RECV, struct.pack("<I", 1 + 65535 * (k % 2)) + bytes([k]) * 8)
                      for k in range(40))
    yield "flood-copies.par2", copies
    mains = [main_body(64 * (k + 1), []) for k in range(24)]
    yield "flood-sets.par2", b"".join(packet(md5(body), MAIN, body) for body in mains)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in cases():
        with open(os.path.join(folder, "hostile-" + name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
