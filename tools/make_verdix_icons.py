#!/usr/bin/env python3
"""Draws the seven fault pictures of the Verdix result graph as 24-bit BMP files.

Black line art on white, 48 x 48 pixels; the graph paints the lines in its text colour and the
white in its background. Run: python3 tools/make_verdix_icons.py resources/Bmp/verdix
"""
import math
import os
import struct
import sys

SIZE = 48


class Picture:
    def __init__(self):
        self.px = [[False] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, r=1.2):
        for yy in range(int(y - r - 1), int(y + r + 2)):
            for xx in range(int(x - r - 1), int(x + r + 2)):
                if 0 <= xx < SIZE and 0 <= yy < SIZE and (xx - x) ** 2 + (yy - y) ** 2 <= r * r:
                    self.px[yy][xx] = True

    def line(self, x0, y0, x1, y1, r=1.2):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r)

    def rect(self, x0, y0, x1, y1, r=1.2):
        self.line(x0, y0, x1, y0, r)
        self.line(x1, y0, x1, y1, r)
        self.line(x1, y1, x0, y1, r)
        self.line(x0, y1, x0, y0, r)

    def circle(self, cx, cy, radius, r=1.2, start=0.0, end=360.0):
        steps = int(radius * 8) + 8
        for i in range(steps + 1):
            a = math.radians(start + (end - start) * i / steps)
            self.dot(cx + radius * math.cos(a), cy + radius * math.sin(a), r)

    def disc(self, cx, cy, radius):
        self.dot(cx, cy, radius)

    def save(self, path):
        row = SIZE * 3
        pad = (4 - row % 4) % 4
        data = bytearray()
        for y in range(SIZE - 1, -1, -1):
            for x in range(SIZE):
                data += b"\x00\x00\x00" if self.px[y][x] else b"\xff\xff\xff"
            data += b"\x00" * pad
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


def motor():
    p = Picture()
    p.rect(8, 14, 34, 36)
    for x in (14, 20, 26):
        p.line(x, 14, x, 36, 0.8)
    p.line(34, 25, 44, 25, 2.0)
    p.line(10, 36, 8, 42)
    p.line(32, 36, 34, 42)
    p.line(5, 42, 37, 42)
    return p


def bearing():
    p = Picture()
    p.circle(24, 24, 19)
    p.circle(24, 24, 9)
    for i in range(8):
        a = math.radians(i * 45)
        p.circle(24 + 14 * math.cos(a), 24 + 14 * math.sin(a), 3.2, 1.0)
    return p


def iso():
    p = Picture()
    p.rect(6, 6, 42, 42)
    for i, y in enumerate((13, 21, 29, 37)):
        p.line(12, y, 12 + 6 * (i + 1), y, 2.2)
    return p


def unbalance():
    p = Picture()
    p.circle(24, 24, 17)
    p.disc(24, 24, 2.5)
    p.disc(33, 15, 5)
    p.circle(24, 24, 21, 1.0, 200, 250)
    return p


def looseness():
    p = Picture()
    p.line(6, 40, 42, 40, 1.6)
    p.rect(14, 26, 34, 34)
    p.line(19, 26, 19, 12, 2.0)
    p.line(29, 26, 29, 12, 2.0)
    p.rect(16, 8, 22, 12, 1.0)
    p.rect(26, 4, 32, 8, 1.0)
    p.line(36, 14, 42, 10, 1.0)
    p.line(36, 20, 43, 20, 1.0)
    return p


def misalignment():
    p = Picture()
    p.line(3, 20, 22, 20, 2.2)
    p.rect(20, 13, 24, 27, 1.2)
    p.rect(25, 19, 29, 33, 1.2)
    p.line(27, 26, 45, 26, 2.2)
    return p


def other():
    p = Picture()
    p.circle(24, 24, 19)
    p.circle(24, 18, 7, 2.0, 180, 405)
    p.line(29, 23, 24, 28, 2.0)
    p.line(24, 28, 24, 31, 2.0)
    p.disc(24, 37, 2.4)
    return p


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources/Bmp/verdix"
    os.makedirs(folder, exist_ok=True)
    for name, make in (("motor", motor), ("bearing", bearing), ("iso", iso), ("unbalance", unbalance),
                       ("looseness", looseness), ("misalignment", misalignment), ("other", other)):
        make().save(os.path.join(folder, name + ".bmp"))


if __name__ == "__main__":
    main()
