#!/usr/bin/env python3
"""Draws the pictures of the lubrication and stethoscope panels.

Oilers (PNG, 120 x 90): an oil can whose body tells the lubrication state by colour, with a drop
that falls from the spout over the frames: oiler_green1, oiler_yellow1..5, oiler_red1..5.
Meter face (24-bit BMP, 180 x 110): the dial over which the stethoscope panel draws each needle.
Run from the repository root: python3 tools/make_panel_pictures.py resources/Bmp
"""
import math
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill_rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def fill_poly(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            xs = []
            n = len(pts)
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya <= y + 0.5 < yb) or (yb <= y + 0.5 < ya):
                    xs.append(xa + (y + 0.5 - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[i] - 0.5)), int(math.floor(xs[i + 1] - 0.5)) + 1):
                    self.put(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, r=1.0):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r, c)

    def png(self, path):
        raw = b"".join(b"\0" + bytes(v for c in row for v in c) for row in self.px)
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)

    def bmp(self, path):
        stride = (self.w * 3 + 3) & ~3
        rows = b""
        for row in reversed(self.px):
            line = b"".join(bytes((c[2], c[1], c[0])) for c in row)
            rows += line + b"\0" * (stride - len(line))
        header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + rows)


BACKGROUND = (0, 0, 0)
COLOURS = {"green": (40, 180, 60), "yellow": (235, 200, 30), "red": (215, 40, 30)}
OIL = (120, 80, 10)


def oiler(colour, frame):
    c = Canvas(120, 90, BACKGROUND)
    body = COLOURS[colour]
    dark = tuple(v * 3 // 5 for v in body)
    # Body, cap, handle and the spout reaching up to the left.
    c.fill_poly([(40, 82), (100, 82), (96, 46), (44, 46)], body)
    c.fill_rect(62, 36, 78, 46, dark)
    c.fill_rect(66, 30, 74, 36, dark)
    c.line(100, 52, 112, 56, dark, 3)
    c.line(112, 56, 110, 74, dark, 3)
    c.line(110, 74, 98, 76, dark, 3)
    c.fill_poly([(44, 58), (44, 50), (8, 20), (6, 24)], dark)
    # The drop falls from the spout tip; the first frame shows it hanging there.
    y = 26 + (frame - 1) * 12
    c.disc(7, y, 3.5, OIL)
    c.fill_poly([(7, y - 8), (4, y - 1), (10, y - 1)], OIL)
    return c


def meter_face():
    w, h = 180, 110
    c = Canvas(w, h, (235, 235, 225))
    cx, cy = w / 2, h + 9
    radius = h * 9 / 10 + 10
    for k in range(0, 101, 5):
        a = math.radians(90 - (k - 50) * 40 / 50)
        inner = radius - (14 if k % 25 == 0 else 8)
        colour = (200, 40, 30) if k > 75 else (30, 30, 30)
        c.line(cx + math.cos(a) * inner, cy - math.sin(a) * inner, cx + math.cos(a) * (radius - 3),
               cy - math.sin(a) * (radius - 3), colour, 0.8)
    for k in range(0, 401):
        a = math.radians(50 + k * 80 / 400)
        c.disc(cx + math.cos(a) * (radius - 3), cy - math.sin(a) * (radius - 3), 0.8, (30, 30, 30))
    c.fill_rect(0, 0, w, 3, (90, 90, 90))
    c.fill_rect(0, h - 3, w, h, (90, 90, 90))
    c.fill_rect(0, 0, 3, h, (90, 90, 90))
    c.fill_rect(w - 3, 0, w, h, (90, 90, 90))
    return c


def main(root):
    lubri = os.path.join(root, "lubri")
    os.makedirs(lubri, exist_ok=True)
    oiler("green", 1).png(os.path.join(lubri, "oiler_green1.png"))
    for colour in ("yellow", "red"):
        for frame in range(1, 6):
            oiler(colour, frame).png(os.path.join(lubri, "oiler_%s%d.png" % (colour, frame)))
    stethoscope = os.path.join(root, "stethoscope")
    os.makedirs(stethoscope, exist_ok=True)
    meter_face().bmp(os.path.join(stethoscope, "stethoscope.bmp"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/Bmp")
