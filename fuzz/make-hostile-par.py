#!/usr/bin/env python3
"""Writes hostile PAR version 1 volumes into a folder (the seed corpus of fuzz_parfile).

Every volume keeps a valid control hash (the MD5 of the file from byte 32 on), so a
reader that checks it still reaches the file list; the damage is all in the header's
numbers and the list's entries.

usage: make-hostile-par.py FOLDER
"""

import hashlib
import os
import struct
import sys

SET_HASH = bytes(range(16))


def entry(name, size=1000, status=1, md5=None, entry_size=None, raw_name=None):
    name_bytes = raw_name if raw_name is not None else name.encode("utf-16-le")
    md5 = md5 or hashlib.md5(name.encode("utf-8")).digest()
    if entry_size is None:
        entry_size = 56 + len(name_bytes)
    return struct.pack("<QQQ", entry_size, status, size) + md5 + md5 + name_bytes


def volume(entries, count=None, list_offset=96, list_length=None, volume_number=0,
           data=b"", data_offset=None, data_length=None, version=0x00010000, magic=b"PAR\0\0\0\0\0",
           tail=b""):
    file_list = b"".join(entries)
    count = len(entries) if count is None else count
    list_length = len(file_list) if list_length is None else list_length
    data_offset = 96 + len(file_list) if data_offset is None else data_offset
    data_length = len(data) if data_length is None else data_length
    body = SET_HASH + struct.pack("<QQQQQQ", volume_number, count, list_offset, list_length,
                                  data_offset, data_length)
    rest = body + file_list + data + tail
    control = hashlib.md5(rest).digest()
    return magic + struct.pack("<Q", version) + control + rest


def rehash(data):
    """The control hash of a volume cut or changed after it was built."""
    return data[:16] + hashlib.md5(data[32:]).digest() + data[32:]


def cases():
    good = [entry("movie.rar"), entry("movie.r00"), entry("movie.r01", status=0)]
    yield "good-three-entries.par", volume(good)
    yield "good-recovery.p01", volume(good, volume_number=1, data=b"\x5a" * 64)
    yield "count-above-entries.par", volume(good, count=7)
    yield "count-huge.par", volume(good, count=0xFFFFFFFFFFFFFFFF)
    yield "count-zero.par", volume(good, count=0)
    for size in (0, 8, 55):
        yield f"entry-size-{size}.par", volume([good[0], entry("x.r02", entry_size=size)])
    yield "entry-size-odd.par", volume([entry("odd.rar", entry_size=56 + 2 * 7 + 1,
                                              raw_name="odd.rar".encode("utf-16-le") + b"\0")])
    yield "entry-past-list.par", volume([good[0], entry("movie.r00", entry_size=4096)])
    yield "entry-size-high-bits.par", volume(
        [entry("hi.rar", entry_size=(1 << 40) | (56 + 12))])
    yield "name-260.par", volume([entry("n" * 256 + ".rar")])
    yield "name-261.par", volume([good[0], entry("n" * 257 + ".rar")])
    yield "list-offset-past-end.par", volume(good, list_offset=1 << 20)
    yield "list-offset-max.par", volume(good, list_offset=0xFFFFFFFF)
    yield "list-offset-high-bits.par", volume(good, list_offset=(1 << 32) | 96)
    yield "list-length-past-end.par", volume(good, list_length=0xFFFFFFFF)
    yield "list-length-short.par", volume(good, list_length=len(good[0]) + 10)
    yield "list-length-and-count-huge.par", volume(good, count=(1 << 62) + 3,
                                                   list_length=0xFFFFFFFF, tail=b"\0" * 64)
    yield "list-overlaps-header.par", volume(good, list_offset=0)
    yield "list-offset-at-end.par", volume([], count=3, list_offset=96, list_length=0)
    yield "same-md5-two-names.par", volume(
        [entry("a.rar", md5=b"\x11" * 16), entry("b.rar", md5=b"\x11" * 16)])
    yield "names-hostile.par", volume([
        entry("../escape.rar"),
        entry("dir/inner.r00"),
        entry("", raw_name=b""),
        entry("nul", raw_name="a\0b.rar".encode("utf-16-le")),
        entry("lone-surrogate", raw_name=b"\x00\xd8" + "x.rar".encode("utf-16-le")),
        entry("pair", raw_name="\U0001F600.rar".encode("utf-16-le")),
        entry("latin", raw_name="\u0100\u00ff.rar".encode("utf-16-le")),
    ])
    yield "data-5gib.p02", volume(good, volume_number=(1 << 32) | 2, data_offset=1 << 33,
                                  data_length=5 << 30)
    yield "version-not-one.par", volume(good, version=0x00020001)
    yield "magic-par2.par", volume(good, magic=b"PAR2\0PKT")
    header_only = volume([], count=0, list_length=0)
    yield "header-only.par", header_only
    yield "header-95-bytes.par", header_only[:95]
    yield "truncated-in-list.par", rehash(volume(good)[:96 + len(good[0]) + 20])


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
