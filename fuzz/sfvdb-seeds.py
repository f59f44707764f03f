#!/usr/bin/env python3
"""Writes the seed caches field by field from the .sfvdb layout (not by our writer):
count, then per entry key, name, modified (i64), size (u32), crc (u32), checkState (u8),
md5 (16 bytes), all little-endian. Run from anywhere: it (re)writes fuzz/corpus/sfvdb/."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'sfvdb')


def count(n):
    if n < 0xFFFF:
        return struct.pack('<H', n)
    if n < 0xFFFFFFFF:
        return struct.pack('<HI', 0xFFFF, n)
    return struct.pack('<HIQ', 0xFFFF, 0xFFFFFFFF, n)


def length(n):
    if n < 0xFF:
        return struct.pack('<B', n)
    if n < 0xFFFE:
        return struct.pack('<BH', 0xFF, n)
    if n < 0xFFFFFFFF:
        return struct.pack('<BHI', 0xFF, 0xFFFF, n)
    return struct.pack('<BHIQ', 0xFF, 0xFFFF, 0xFFFFFFFF, n)


def ansi(text):
    data = text.encode('utf-8')
    return length(len(data)) + data


def wide(text):
    data = text.encode('utf-16-le')
    return b'\xff\xfe\xff' + length(len(data) // 2) + data


def entry(key, name, modified, size, crc, state, md5):
    return key + name + struct.pack('<qIIB', modified, size, crc, state) + md5


def write(path, entries):
    with open(os.path.join(OUT, path), 'wb') as out:
        out.write(count(len(entries)) + b''.join(entries))


write('empty.sfvdb', [])
write('two-entries.sfvdb', [
    entry(ansi('movie.part01.rar'), ansi('Movie.part01.rar'), 1700000000, 15000000,
          0x1234ABCD, 2, bytes(range(16))),
    entry(wide('caf\u00e9.r00'), wide('Caf\u00e9.r00'), -5, 0, 0, 1, bytes(16)),
])
write('long-name.sfvdb', [
    entry(ansi('n' * 300), ansi('N' * 300), 0, 1, 2, 0, b'\xee' * 16),
])
