#!/usr/bin/python3
"""Draws the default skin of the program's "Bmp" folder: skin.cfg and every picture of the old
(style 1) and the new (style 2) interface, with the standard library only.

Written files (relative to the output folder):
    skin.cfg                              colours and switches; the icon grid is left to the layout
    main_online.png, mainf2.png           home-screen backgrounds (800 x 600, 1125 x 800)
    logo.bmp                              160 x 48, key-coloured surround
    icon_sel.bmp, icon_nsel.bmp           old-style button frames, 196 x 65
    icon_sel2.bmp, icon_nsel2.bmp         new-style button frames, 200 x 163
    icons/<app>.png, icons/<app>Sel.png   old-style app pictures, 60 x 60, with alpha
    icons2/<app>.png, icons2/<app>Sel.png new-style app pictures, 100 x 100, with alpha
    keys/<key>.png                        key, button and arrow pictures, with alpha
    battery/<level>.bmp                   old-style battery pictures, 40 x 20: 10!, 10, 25!, 25, 50, 75, 100
    battery2/<level>.bmp                  new-style battery pictures, 56 x 28, the same names

BMP files are 24-bit bottom-up; their surround is the transparent colour 150;123;21, which the
program leaves out when it draws a ".bmp". PNG files are 8-bit RGB or RGBA, filter 0 per row.

Run: /usr/bin/python3 tools/make_skin.py [output folder, default resources/Bmp]
"""

import math
import os
import struct
import sys
import zlib

KEY = (150, 123, 21)

APPS = ["analyzer", "route", "runup", "recorder", "balancer", "advbalancer", "verdix", "stethoscope",
        "lubri", "octave", "bumptest", "zdm", "ultrasound", "thermo", "camera", "galery", "mcsa",
        "wavanimation"]
KEYS = ["empty-b", "empty-l", "empty-r", "empty-sel-l", "up", "down", "left", "right", "start", "stop",
        "poweroff"]
BUTTONS = ["butReturn", "butUp", "butDown", "butLeft", "butRight", "butEscape", "butHome", "butTab",
           "butBackspace"]
ARROWS = ["Arrow_LU", "Arrow_LD", "Arrow_LL", "Arrow_LR", "Arrow_BU", "Arrow_BD", "Arrow_BL", "Arrow_BR"]


def write_bmp(path, w, h, pixel):
    """pixel(x, y) -> (r, g, b); rows are stored bottom-up, padded to 4 bytes."""
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - w * 3)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_png(path, w, h, pixel, alpha):
    """pixel(x, y) -> (r, g, b) or (r, g, b, a) when alpha."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def inside_round_rect(x, y, w, h, r):
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def frame(w, h, radius, border, fill, width):
    def pixel(x, y):
        if not inside_round_rect(x, y, w, h, radius):
            return KEY
        if not inside_round_rect(x - width, y - width, w - 2 * width, h - 2 * width, max(radius - width, 1)):
            return border
        return fill if fill else KEY
    return pixel


def app_colour(i):
    # Hues around the circle, one per app.
    hue = i / len(APPS)
    r = 0.5 + 0.5 * math.cos(2 * math.pi * hue)
    g = 0.5 + 0.5 * math.cos(2 * math.pi * (hue - 1 / 3))
    b = 0.5 + 0.5 * math.cos(2 * math.pi * (hue - 2 / 3))
    return (int(40 + 180 * r), int(40 + 180 * g), int(40 + 180 * b))


def app_picture(i, size, selected):
    """A rounded tile of the app's colour with a white mark: a ring of i + 3 dots."""
    colour = app_colour(i)
    light = mix(colour, (255, 255, 255), 0.35) if selected else colour
    dots = [(size / 2 + size * 0.28 * math.cos(2 * math.pi * k / (i + 3)),
             size / 2 + size * 0.28 * math.sin(2 * math.pi * k / (i + 3))) for k in range(i + 3)]
    dot = size * 0.06

    def pixel(x, y):
        if not inside_round_rect(x, y, size, size, size // 6):
            return (0, 0, 0, 0)
        for dx, dy in dots:
            if (x - dx) ** 2 + (y - dy) ** 2 <= dot * dot:
                return (255, 255, 255, 255)
        t = y / size
        return mix(light, mix(light, (0, 0, 0), 0.3), t) + (255,)
    return pixel


def arrow_picture(size, direction, colour):
    """A filled triangle pointing up, down, left or right."""
    def pixel(x, y):
        u, v = {"U": (x, y), "D": (x, size - 1 - y), "L": (y, x), "R": (y, size - 1 - x)}[direction]
        half = (v - size * 0.2) * 0.6
        if size * 0.2 <= v <= size * 0.8 and abs(u - size / 2) <= half:
            return colour + (255,)
        return (0, 0, 0, 0)
    return pixel


def key_picture(size, mark, selected):
    base = (70, 70, 70) if not selected else (72, 169, 197)

    def pixel(x, y):
        if not inside_round_rect(x, y, size, size, size // 5):
            return (0, 0, 0, 0)
        if mark and mark(x, y):
            return (255, 255, 255, 255)
        return mix(base, (20, 20, 20), y / size) + (255,)
    return pixel


BATTERY_LEVELS = [("10!", 0.10, True), ("10", 0.10, False), ("25!", 0.25, True), ("25", 0.25, False),
                  ("50", 0.50, False), ("75", 0.75, False), ("100", 1.0, False)]


def battery_picture(w, h, level, warning):
    """A battery lying on its side, the pole on the right, filled from the left to the level; the
    warning variants are red, the others green above a quarter and yellow below."""
    pole = max(w // 12, 2)
    body = w - pole
    fill = (230, 0, 0) if warning else (129, 181, 40) if level > 0.25 else (230, 230, 0)
    outline = (230, 0, 0) if warning else (40, 40, 40)

    def pixel(x, y):
        if x >= body:
            return outline if h // 3 <= y < h - h // 3 else KEY
        if x < 2 or y < 2 or x >= body - 2 or y >= h - 2:
            return outline
        inner = body - 6
        if 3 <= y < h - 3 and 3 <= x < 3 + int(round(inner * level)):
            return fill
        return (236, 233, 216)
    return pixel


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "Bmp")
    for sub in ("icons", "icons2", "keys", "battery", "battery2"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)

    with open(os.path.join(out, "skin.cfg"), "w", newline="\r\n") as f:
        f.write("[MAIN]\ntransparent color=150;123;21\n"
                "[MAIN SCREEN]\nkeyboard border color=217;217;214\n"
                "[OTHER]\nroute modification enabled=true\nstructured analyzer enabled=true\n")

    for folder, w, h in (("battery", 40, 20), ("battery2", 56, 28)):
        for name, level, warning in BATTERY_LEVELS:
            write_bmp(os.path.join(out, folder, name + ".bmp"), w, h, battery_picture(w, h, level, warning))

    write_png(os.path.join(out, "main_online.png"), 800, 600,
              lambda x, y: mix((25, 55, 118), (8, 20, 50), y / 600), False)
    write_png(os.path.join(out, "mainf2.png"), 1125, 800,
              lambda x, y: mix((48, 48, 48), (28, 28, 28), y / 800), False)
    write_bmp(os.path.join(out, "logo.bmp"), 160, 48,
              lambda x, y: (255, 255, 255) if inside_round_rect(x, y, 160, 48, 12) and (x // 8 + y // 8) % 2
              else ((72, 169, 197) if inside_round_rect(x, y, 160, 48, 12) else KEY))
    write_bmp(os.path.join(out, "icon_sel.bmp"), 196, 65, frame(196, 65, 10, (255, 255, 255), (60, 90, 160), 3))
    write_bmp(os.path.join(out, "icon_nsel.bmp"), 196, 65, frame(196, 65, 10, (120, 140, 190), None, 1))
    write_bmp(os.path.join(out, "icon_sel2.bmp"), 200, 163, frame(200, 163, 14, (72, 169, 197), (60, 60, 60), 3))
    write_bmp(os.path.join(out, "icon_nsel2.bmp"), 200, 163, frame(200, 163, 14, (80, 80, 80), None, 1))

    for i, name in enumerate(APPS):
        for folder, size in (("icons", 60), ("icons2", 100)):
            write_png(os.path.join(out, folder, name + ".png"), size, size, app_picture(i, size, False), True)
            write_png(os.path.join(out, folder, name + "Sel.png"), size, size, app_picture(i, size, True), True)

    s = 64
    marks = {
        "empty-b": None, "empty-l": None, "empty-r": None, "empty-sel-l": None,
        "up": lambda x, y: abs(x - s / 2) <= (y - 16) * 0.6 and 16 <= y <= 46,
        "down": lambda x, y: abs(x - s / 2) <= (46 - y) * 0.6 and 16 <= y <= 46,
        "left": lambda x, y: abs(y - s / 2) <= (x - 16) * 0.6 and 16 <= x <= 46,
        "right": lambda x, y: abs(y - s / 2) <= (46 - x) * 0.6 and 16 <= x <= 46,
        "start": lambda x, y: abs(y - s / 2) <= (46 - x) * 0.6 and 20 <= x <= 46,
        "stop": lambda x, y: 20 <= x <= 44 and 20 <= y <= 44,
        "poweroff": lambda x, y: 12 <= math.hypot(x - s / 2, y - s / 2) <= 18 and not (abs(x - s / 2) < 4 and y < s / 2),
    }
    for name in KEYS:
        write_png(os.path.join(out, "keys", name + ".png"), s, s, key_picture(s, marks[name], name == "empty-sel-l"),
                  True)
    b = 48
    for i, name in enumerate(BUTTONS):
        band = 8 + 3 * i
        write_png(os.path.join(out, "keys", name + ".png"), b, b,
                  key_picture(b, lambda x, y, band=band: abs(y - b / 2) <= 2 and band <= x <= b - band, False), True)
    for name in ARROWS:
        colour = (72, 169, 197) if name[6] == "L" else (255, 255, 255)
        write_png(os.path.join(out, "keys", name + ".png"), 32, 32, arrow_picture(32, name[7], colour), True)


if __name__ == "__main__":
    main()
