#!/usr/bin/env python3
"""Writes a large PAR version 2 file of tiny packets that a hostile source could send: a
sound set (main, description and checksums of one file) followed by a flood of packets,
every one with a valid packet MD5, until the file has the size asked for.

Kinds of flood:
  unknown   header-only packets (64 bytes) of a type no reader knows, all alike
  creator   header-only creator packets, all alike
  main      the set's main packet again and again
  desc      the file's description again and again
  mixed     the four above in turn (the default)
  distinct  header-only unknown packets, each of another recovery set
  files     descriptions of ever new files of the set (each its own file ID)
  recovery  tiny recovery packets, all at one exponent, each with other data

`fernhollow-cli list FOLDER` on a folder with such a file must stay linear in its size and
hold no more than the set needs (bench: /usr/bin/time -v).

usage: make-packet-flood-par2.py OUT.par2 [MIB] [KIND]
"""

import importlib.util
import os
import struct
import sys

# The packet writers of the fuzz seeds, each packet with a valid MD5.
_spec = importlib.util.spec_from_file_location(
    "hostile", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz",
                            "make-hostile-par2.py"))
hostile = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hostile)
md5, packet = hostile.md5, hostile.packet
MAIN, DESC, IFSC = hostile.MAIN, hostile.DESC, hostile.IFSC
RECV, CREATOR = hostile.RECV, hostile.CREATOR
UNKNOWN = b"OTHER 9.9\0Thing\0"


def main():
    if not 2 <= len(sys.argv) <= 4:
        sys.exit(__doc__)
    out_path = sys.argv[1]
    size = int(sys.argv[2] if len(sys.argv) > 2 else 1024) << 20
    kind = sys.argv[3] if len(sys.argv) > 3 else "mixed"

    data, name = b"flood" * 100, b"flood.rar"
    file_id = hostile.file_id(data, name)
    main_body = hostile.main_body(64, [file_id])
    set_id = md5(main_body)
    desc_body = hostile.desc_body(data, name)
    head = (packet(set_id, MAIN, main_body) + packet(set_id, DESC, desc_body) +
            packet(set_id, IFSC, hostile.ifsc_body(data, name, 64)))

    alike = {
        "unknown": [packet(set_id, UNKNOWN, b"")],
        "creator": [packet(set_id, CREATOR, b"")],
        "main": [packet(set_id, MAIN, main_body)],
        "desc": [packet(set_id, DESC, desc_body)],
    }
    alike["mixed"] = [p for k in ("unknown", "creator", "main", "desc") for p in alike[k]]

    with open(out_path, "wb") as out:
        out.write(head)
        written = len(head)
        if kind in alike:
            run = b"".join(alike[kind])
            chunk = run * max(1, (1 << 20) // len(run))
            while written + len(chunk) <= size:
                out.write(chunk)
                written += len(chunk)
            while written + len(run) <= size:
                out.write(run)
                written += len(run)
            return
        n = 0
        pieces = []
        while written < size:
            if kind == "distinct":
                p = packet(md5(struct.pack("<Q", n)), UNKNOWN, b"")
            elif kind == "files":
                p = packet(set_id, DESC, hostile.desc_body(struct.pack("<Q", n), b"f%d" % n))
            elif kind == "recovery":
                p = packet(set_id, RECV, struct.pack("<I", 7) + struct.pack("<Q", n))
            else:
                sys.exit("unknown kind: " + kind)
            if written + len(p) > size:
                break
            pieces.append(p)
            written += len(p)
            n += 1
            if len(pieces) == 4096:
                out.write(b"".join(pieces))
                pieces = []
        out.write(b"".join(pieces))


if __name__ == "__main__":
    main()
