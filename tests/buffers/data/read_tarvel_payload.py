#!/usr/bin/env python3
"""Decodes a Tarvel value-tree payload with struct alone and prints one line per frame:
id, speed value, overall status, machine live, machine severity warning, bearing severity
warning. Exits non-zero on any mark or size field out of place.

    read_tarvel_payload.py PAYLOAD [--same-as OTHER]

With --same-as, OTHER (the same tree in the other form) must hold exactly the same bytes."""
import struct
import sys

FRAME = 2256
RECORD = 2244


def check(cond, what):
    if not cond:
        sys.exit("bad payload: " + what)


def main(path):
    data = open(path, "rb").read()
    check(len(data) % FRAME == 0, "length %d" % len(data))
    print(len(data) // FRAME)
    for k in range(len(data) // FRAME):
        f = k * FRAME
        check(data[f:f + 4] == b"kvlo", "start mark of frame %d" % k)
        check(data[f + 2252:f + 2256] == b"olvk", "end mark of frame %d" % k)
        (node_id,) = struct.unpack_from("<i", data, f + 4)
        r = f + 8
        check(struct.unpack_from("<I", data, r)[0] == RECORD, "record size")
        for o in (4, 32, 60, 88):
            check(struct.unpack_from("<I", data, r + o)[0] == 28, "overall value size at %d" % o)
        (speed,) = struct.unpack_from("<d", data, r + 8)
        blocks = []
        for b in range(6):
            at = r + 116 + b * 354
            check(struct.unpack_from("<I", data, at)[0] == 354, "block size")
            for i in range(4):
                check(struct.unpack_from("<I", data, at + 5 + i * 57)[0] == 57, "item size")
            check(struct.unpack_from("<I", data, at + 233)[0] == 45, "live size")
            check(struct.unpack_from("<I", data, at + 278)[0] == 32, "fast change size")
            check(struct.unpack_from("<I", data, at + 314)[0] == 40, "severity size")
            (live,) = struct.unpack_from("<d", data, at + 233 + 16)
            (warning,) = struct.unpack_from("<d", data, at + 314 + 8)
            blocks.append((live, warning))
        (status,) = struct.unpack_from("<i", data, r + 2240)
        print(node_id, repr(speed), status, repr(blocks[0][0]), repr(blocks[0][1]), repr(blocks[1][1]))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[2] == "--same-as":
        first = open(sys.argv[1], "rb").read()
        other = open(sys.argv[3], "rb").read()
        differs = next((i for i in range(min(len(first), len(other))) if first[i] != other[i]), None)
        check(len(first) == len(other), "lengths %d and %d" % (len(first), len(other)))
        check(differs is None, "the forms differ first at byte %s" % differs)
    main(sys.argv[1])
