#!/usr/bin/env python3
"""Builds the byte fixtures of the unit tests from the record layouts, independently of our
writers, and the reference texts of the number formatter.

Run from this folder: python3 make_fixtures.py. The outputs are committed."""
import math
import random
import struct


def unit_chunk(uid, prefix, text=b"", code_page=0, length=36):
    body = struct.pack("<ii20si", uid, prefix, text.ljust(20, b"\0"), code_page)
    return struct.pack("<I", length) + body[: length - 4]


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# Unit chunks: mm/s; a UTF-8 user unit "°C/h"; a CP1252 user unit "µm/s" (0xB5).
write("unit_mm_s.bin", unit_chunk(5, 5))
write("unit_user_utf8.bin", unit_chunk(1, 4, "°C/h".encode("utf-8"), 65001))
write("unit_user_ansi.bin", unit_chunk(1, 4, "µm/s".encode("cp1252"), 0))
# A 12-byte chunk (id and prefix only) followed by a marker word.
write("unit_short12.bin", unit_chunk(2, 6, length=12) + struct.pack("<I", 0xA5A5A5A5))
# A 44-byte chunk from a later writer: 8 unknown bytes after the code page, then a marker.
write("unit_long44.bin", struct.pack("<I", 44) + struct.pack("<ii20si", 21, 3, b"", 0) + b"\x11" * 8
      + struct.pack("<I", 0x5A5A5A5A))
# ValueWithUnit: 9.80665 g.
write("value_with_unit.bin", struct.pack("<Id", 48, 9.80665) + unit_chunk(8, 4))
# MeasWindow: type 2, reserved 7, shift -15.5 ms, length 250 ms.
write("meas_window.bin", struct.pack("<Iiiff", 20, 2, 7, -15.5, 250.0))


def print_number(x, d, cut, eng, extra):
    """The significant-digit printer: plain for 1e-3..1e7, engineering (exponent a multiple of
    three) above, and below 1e-3 when eng is set."""
    if x == 0:
        return "%.*f" % (0 if cut else max(d - 1, 0), x)
    e = math.floor(math.log10(abs(x)))
    E, w, engf = 0, 0, False
    if 0 <= e <= 6:
        w = d - e - 1
    elif e > 6:
        r = e % 3
        E, w, engf = e - r, d - 1 - r, True
    elif e == -1:
        w = d
    elif e in (-2, -3):
        w = d + (-e - 1 if extra else 0)
    elif not eng:
        w = d
    else:
        r = -((-e) % 3)
        E, w = {0: (e, d - 1), -1: (e - 2, d - 3), -2: (e - 1, d - 2)}[r]
        engf = True
    w = max(w, 0)
    m = x / 10.0 ** E if engf else x
    s = "%.*f" % (w, m)
    if cut and w > 0:
        s = s.rstrip("0").rstrip(".")
    return s + ("e%+03d" % E if engf else "")


def print_significant(x, n):
    if x == 0:
        return "0"
    s = 10.0 ** (n - math.ceil(math.log10(abs(x))))
    a = abs(x * s)
    v = (math.floor(a) + (1 if a - math.floor(a) >= 0.5 else 0)) * (1 if x > 0 else -1)
    t = ("%f" % (v / s)).rstrip("0")
    t = t[:-1] if t.endswith(".") else t
    return "0" if t == "-0" else t


random.seed(8)
lines = []
for _ in range(5000):
    x = 10.0 ** random.uniform(-12, 12) * random.choice((1, -1))
    d = random.randint(1, 6)
    cut, eng, extra = (random.random() < 0.5 for _ in range(3))
    lines.append("N %r %d %d %d %d %s" % (x, d, cut, eng, extra, print_number(x, d, cut, eng, extra)))
for _ in range(1000):
    x = 10.0 ** random.uniform(-5, 9) * random.choice((1, -1))
    n = random.randint(1, 5)
    lines.append("S %r %d %s" % (x, n, print_significant(x, n)))
with open("number_texts.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
