#!/usr/bin/env python3
"""Draws the rotor pictures and the weight symbols of the balancer into resources/Bmp/balancer.

Rotor frames: <kind>/<look>/base/<size>/00.png, and per plane
<kind>/<look>/planeN/{init,correction,trial/plane1,trial/plane2}/{movie,anim}/<size>/NN.png, each in
the sizes 120x120 and 200x200 (the player takes the largest that fits the height it is given).
The rotor is seen along its axis: a grey disc with spokes (their number tells the kind), a black
mark that turns through the "movie" frames, the measured plane's ring in blue and, in a trial or
correction run, the weight as a red (trial) or green (correction) dot.
Symbols: mass.png (correction weight) and mass-t.png (trial weight), 24x24 with transparency.
Run again after changing the drawing; the output is deterministic.
"""
import math
import os
import struct
import sys
import zlib

SIZES = (120, 200)
MOVIE_FRAMES = 8
ANIM_FRAMES = 2
KINDS = {"01": (True, 3), "02": (True, 4), "03": (False, 5), "04": (False, 6), "05": (True, 2)}


def png(width, height, rows, alpha=False):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    colour_type = 6 if alpha else 2
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rotor(size, spokes, turn, ring_plane, weight):
    """turn: angle of the mark in degrees; ring_plane: 0/1/None; weight: (angle, rgb) or None.
    The drawing is made for 120 pixels and scaled to `size`."""
    SIZE = size
    scale = size / 120.0
    c = (SIZE - 1) / 2.0
    r_out, r_in, r_hub = 54 * scale, 48 * scale, 9 * scale
    rows = []
    ring_colour = (40, 90, 200)
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx, dy = x - c, c - y
            d = math.hypot(dx, dy)
            a = math.degrees(math.atan2(dy, dx)) % 360
            px = (255, 255, 255)
            if d <= r_out:
                px = (200, 200, 200)
                if d > r_in:
                    px = ring_colour if ring_plane is not None else (120, 120, 120)
                else:
                    for k in range(spokes):
                        sa = math.radians(turn + k * 360.0 / spokes)
                        # distance of the pixel from the spoke's line through the centre
                        if abs(-dx * math.sin(sa) + dy * math.cos(sa)) < 2.5 * scale and (dx * math.cos(sa) + dy * math.sin(sa)) > 0:
                            px = (150, 150, 150)
                    ma = math.radians(turn)
                    mx, my = c + 40 * scale * math.cos(ma), c - 40 * scale * math.sin(ma)
                    if math.hypot(x - mx, y - my) <= 4 * scale:
                        px = (0, 0, 0)
                if d <= r_hub:
                    px = (90, 90, 90)
            if weight is not None:
                wa = math.radians(weight[0] + turn)
                wx, wy = c + 40 * scale * math.cos(wa), c - 40 * scale * math.sin(wa)
                if math.hypot(x - wx, y - wy) <= 7 * scale:
                    px = weight[1]
            row.extend(px)
        rows.append(row)
    return png(SIZE, SIZE, rows)


def symbol(fill):
    n = 24
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            d = math.hypot(x - 11.5, y - 11.5)
            if d <= 8:
                row.extend(fill + (255,))
            elif d <= 10:
                row.extend((0, 0, 0, 255))
            else:
                row.extend((0, 0, 0, 0))
        rows.append(row)
    return png(n, n, rows, alpha=True)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(out):
    write(os.path.join(out, "mass.png"), symbol((0, 160, 0)))
    write(os.path.join(out, "mass-t.png"), symbol((220, 0, 0)))
    cache = {}

    def frame(*key):
        if key not in cache:
            cache[key] = rotor(*key)
        return cache[key]

    for kind, (has_look, spokes) in KINDS.items():
        for look in (["right", "left"] if has_look else ["left"]):
            top = os.path.join(out, kind, look)
            for size in SIZES:
                write(os.path.join(top, "base", "%dx%d" % (size, size), "00.png"), frame(size, spokes, 90.0, None, None))
            planes = 1 if kind in ("01", "02") else 2
            for plane in range(planes):
                runs = {"init": None, "correction": (200.0, (0, 160, 0))}
                for t in range(planes):
                    runs[os.path.join("trial", "plane%d" % (t + 1))] = (0.0, (220, 0, 0)) if t == plane else None
                for run, weight in runs.items():
                    for motion, count in (("movie", MOVIE_FRAMES), ("anim", ANIM_FRAMES)):
                        for size in SIZES:
                            folder = os.path.join(top, "plane%d" % (plane + 1), run, motion, "%dx%d" % (size, size))
                            for i in range(count):
                                turn = 90.0 + i * 360.0 / count if motion == "movie" else 90.0
                                w = weight
                                if motion == "anim" and weight is not None and i % 2 == 1:
                                    w = None  # the weight blinks while the rotor stands
                                write(os.path.join(folder, "%02d.png" % i), frame(size, spokes, turn, plane, w))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "Bmp", "balancer"))
