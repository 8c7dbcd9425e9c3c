#!/usr/bin/env python3
"""Reader and writer of the bearing catalogue ("BEAR", version 2), independent of the program.

  bear_catalogue.py write PATH   writes the reference records below (in this order)
  bear_catalogue.py dump PATH    prints one line per record: type|name|8 doubles (repr)|flags

File: b"BEAR", <I version 2, <II header chunk (length 8, count), then per record
<IiI (length 80 + 2n, type, name bytes 2n), the UTF-16LE name, <8d, <I flags.
"""
import struct
import sys

REFERENCE = [
    (7, "zeta 6204", [8.0, 7.938, 33.5, 0.0, 0.0, 0.0, 0.0, 0.0], 0),
    (-3, "Alpha-\u0160\u010d", [9.0, 6.35, 28.5, 15.0, 0.39, 2.2, 3.58, 5.42], 1),
    (0, "", [1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0], 0),
    (2, "NU 2212 ECP", [14.0, 15.0, 85.0, 0.0, float("nan"), 1e-300, -2.5, 1e300], 0xFFFFFFFF),
]


def write(path, records):
    out = bytearray(b"BEAR")
    out += struct.pack("<III", 2, 8, len(records))
    for type_code, name, values, flags in records:
        encoded = name.encode("utf-16-le")
        out += struct.pack("<IiI", 80 + len(encoded), type_code, len(encoded))
        out += encoded
        out += struct.pack("<8d", *values)
        out += struct.pack("<I", flags)
    with open(path, "wb") as f:
        f.write(out)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"BEAR":
        raise ValueError("magic")
    version, header_length, count = struct.unpack_from("<III", data, 4)
    if version != 2 or header_length != 8:
        raise ValueError("header")
    pos = 16
    records = []
    while pos < len(data):
        length, type_code, name_bytes = struct.unpack_from("<IiI", data, pos)
        if length != 80 + name_bytes:
            raise ValueError("chunk length at %d" % pos)
        name = data[pos + 12:pos + 12 + name_bytes].decode("utf-16-le")
        values = struct.unpack_from("<8d", data, pos + 12 + name_bytes)
        (flags,) = struct.unpack_from("<I", data, pos + 76 + name_bytes)
        records.append((type_code, name, list(values), flags))
        pos += length
    if pos != len(data) or len(records) != count:
        raise ValueError("count")
    return records


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("write", "dump"):
        sys.stderr.write(__doc__)
        return 2
    if sys.argv[1] == "write":
        write(sys.argv[2], REFERENCE)
        return 0
    for type_code, name, values, flags in read(sys.argv[2]):
        sys.stdout.buffer.write(("%d|%s|%s|%d\n" % (type_code, name, ",".join(repr(v) for v in values), flags)).encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
