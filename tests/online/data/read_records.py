#!/usr/bin/python3
"""Decodes the online reading records that the online tests wrote and checks them.

Usage: read_records.py FOLDER. For every case<k>.queued the folder holds case<k>.actual (the
actual-values record of the same reading) and case<k>.expect: u32 A, u32 n, u32 B, u32 status,
then A×n float64 (the buffer's value arrays) and B×n bytes (its byte arrays). Exit 0 when all
records decode to the expected values.
"""
import pathlib
import struct
import sys

import numpy as np

NAME = 128
HEADER = 131


def check_queued(data, expect):
    a, n, b, status = struct.unpack_from("<4I", expect, 0)
    (length,) = struct.unpack_from("<I", data, 0)
    assert length == len(data) - 4, (length, len(data))
    name = data[4:4 + NAME]
    assert name[NAME - 1] == 0
    (header_length,) = struct.unpack_from("<I", data, 132)
    assert header_length == HEADER
    header = data[136:136 + HEADER]
    (d,) = struct.unpack_from("<I", data, 267)
    assert length == 267 + d
    (held_size,) = struct.unpack_from("<I", data, 193)
    assert held_size == d
    (held_status,) = struct.unpack_from("<I", data, 197)
    assert held_status == status & ~0x20000, (hex(held_status), hex(status))
    (lines,) = struct.unpack_from("<i", header, 53)
    if lines == 0:
        assert d == 0 and len(data) == 271, (d, len(data))
        return name, header
    doubles = np.frombuffer(expect, dtype="<f8", count=a * n, offset=16).reshape(a, n)
    floats = np.frombuffer(data, dtype="<f4", count=a * n, offset=271).reshape(a, n)
    assert np.array_equal(floats, doubles.astype(np.float32)), (floats, doubles)
    at = 271 + 4 * a * n
    wanted = expect[16 + 8 * a * n:16 + 8 * a * n + b * n]
    assert data[at:at + b * n] == wanted
    assert all(x == 0 for x in data[at + b * n:]), "bytes behind the data are not zero"
    return name, header


def check_actual(data, name, queued_header):
    assert data[:NAME] == name
    header = data[NAME:NAME + HEADER]
    # The held header, but for data size and status, which the queued record replaces.
    assert header[:57] == queued_header[:57] and header[65:] == queued_header[65:]
    (p,) = struct.unpack_from("<I", data, NAME + HEADER)
    (s,) = struct.unpack_from("<I", header, 57)
    assert len(data) == NAME + HEADER + p + s, (len(data), p, s)


def main(folder):
    folder = pathlib.Path(folder)
    cases = sorted(folder.glob("case*.queued"))
    assert cases, "no records"
    for queued in cases:
        stem = queued.with_suffix("")
        expect = stem.with_suffix(".expect").read_bytes()
        name, header = check_queued(queued.read_bytes(), expect)
        check_actual(stem.with_suffix(".actual").read_bytes(), name, header)
        print(f"{queued.name}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
