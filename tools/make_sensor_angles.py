#!/usr/bin/python3
"""Draws the picture that explains how sensor mounting angles are counted, shown beside the sensor
settings dialogs while the position is being chosen. The output is committed; the build does not
run this.

Needs python3 with the cairo bindings (Debian: python3-cairo) and the Carlito font.

Written file (relative to the output folder), 8-bit RGB PNG on a white background:
    SensorAngles.png   400 x 247  the shaft seen from its end: 0 deg at the top, counted clockwise,
                                   a sensor at +45 deg and one at -90 deg, and the direction arrow

Run: /usr/bin/python3 tools/make_sensor_angles.py [output folder, default resources/Bmp]
"""

import math
import os
import sys

import cairo

WIDTH, HEIGHT = 400, 247
INK = (0.15, 0.15, 0.15)
STEEL = (0.72, 0.75, 0.78)
DARK_STEEL = (0.45, 0.48, 0.52)
ACCENT = (72 / 255, 169 / 255, 197 / 255)
SENSOR = (0.85, 0.35, 0.15)
FONT = "Carlito"


def text(c, x, y, label, size=17, colour=INK, bold=False):
    c.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
    extents = c.text_extents(label)
    c.set_source_rgb(*colour)
    c.move_to(x - extents.width / 2 - extents.x_bearing, y - extents.height / 2 - extents.y_bearing)
    c.show_text(label)


def point(cx, cy, radius, degrees):
    """0 at the top, clockwise positive (screen y grows downwards)."""
    a = math.radians(degrees)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)


def sensor(c, cx, cy, radius, degrees, label):
    """A sensor body standing on the shaft's housing at the angle, pointing at the centre."""
    x, y = point(cx, cy, radius + 17, degrees)
    c.save()
    c.translate(x, y)
    c.rotate(math.radians(degrees))
    c.rectangle(-9, -15, 18, 30)
    c.set_source_rgb(*SENSOR)
    c.fill_preserve()
    c.set_source_rgb(*INK)
    c.set_line_width(1.5)
    c.stroke()
    c.restore()
    lx, ly = point(cx, cy, radius + 52, degrees)
    text(c, lx, ly, label, 16, INK, True)


def arrow_head(c, x, y, direction, size=9):
    c.save()
    c.translate(x, y)
    c.rotate(direction)
    c.move_to(0, 0)
    c.line_to(-size, -size / 2)
    c.line_to(-size, size / 2)
    c.close_path()
    c.fill()
    c.restore()


def draw(path):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, WIDTH, HEIGHT)
    c = cairo.Context(surface)
    c.set_source_rgb(1, 1, 1)
    c.paint()
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_line_cap(cairo.LINE_CAP_ROUND)

    cx, cy, radius = 150, 128, 62

    # Housing ring and shaft, seen from the shaft's end.
    c.arc(cx, cy, radius, 0, 2 * math.pi)
    c.set_source_rgb(*STEEL)
    c.fill_preserve()
    c.set_source_rgb(*DARK_STEEL)
    c.set_line_width(2)
    c.stroke()
    c.arc(cx, cy, radius * 0.45, 0, 2 * math.pi)
    c.set_source_rgb(*DARK_STEEL)
    c.fill()
    c.arc(cx, cy, 3, 0, 2 * math.pi)
    c.set_source_rgb(1, 1, 1)
    c.fill()

    # The four main angles around the ring.
    c.set_source_rgb(*INK)
    c.set_line_width(1)
    c.set_dash([4, 4])
    for degrees in (0, 90, 180, 270):
        x0, y0 = point(cx, cy, radius * 0.5, degrees)
        x1, y1 = point(cx, cy, radius + 4, degrees)
        c.move_to(x0, y0)
        c.line_to(x1, y1)
    c.stroke()
    c.set_dash([])
    for degrees, label in ((0, "0\u00b0"), (90, "90\u00b0"), (180, "180\u00b0")):
        x, y = point(cx, cy, radius + 17 if degrees != 90 else radius + 24, degrees)
        if degrees == 0:
            x += 24
        text(c, x, y, label, 15)

    # Two sensors: +45 and -90 degrees.
    sensor(c, cx, cy, radius, 45, "+45\u00b0")
    sensor(c, cx, cy, radius, -90, "-90\u00b0")

    # The counting direction: clockwise.
    c.set_source_rgb(*ACCENT)
    c.set_line_width(3)
    arc_radius = radius * 0.72
    start, end = -50, 25
    c.arc(cx, cy, arc_radius, math.radians(start - 90), math.radians(end - 90))
    c.stroke()
    hx, hy = point(cx, cy, arc_radius, end)
    arrow_head(c, hx, hy, math.radians(end), 11)

    # The legend on the right.
    x = 320
    text(c, x, 40, "Position [\u00b0]", 18, INK, True)
    text(c, x, 72, "0\u00b0 at the top", 15)
    text(c, x, 94, "clockwise +", 15, ACCENT, True)
    text(c, x, 140, "range", 15)
    text(c, x, 160, "-180\u00b0 \u2026 +180\u00b0", 15)

    c.rectangle(0.5, 0.5, WIDTH - 1, HEIGHT - 1)
    c.set_source_rgb(*DARK_STEEL)
    c.set_line_width(1)
    c.stroke()
    surface.write_to_png(path)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "Bmp")
    os.makedirs(folder, exist_ok=True)
    draw(os.path.join(folder, "SensorAngles.png"))


if __name__ == "__main__":
    main()
