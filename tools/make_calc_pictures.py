#!/usr/bin/python3
"""Draws the pictures of the bearing, belt and gearbox calculator pages into the "Bmp" folder.
The output is committed; the build does not run this.

Needs python3 with the cairo bindings (Debian: python3-cairo) and the Carlito font.

Written files (relative to the output folder), 8-bit RGB PNG on the pages' white background:
    bearing.png    300 x 600  a ball bearing: front view and section with Bd, Pd and the angle
    belt.png       500 x 440  a belt drive: driving and driven sheave, D1, D2 and the centres C
    gearbox.png    640 x 300  a two-stage gearbox: input, stage gears, output

Run: /usr/bin/python3 tools/make_calc_pictures.py [output folder, default resources/Bmp]
"""

import math
import os
import sys

import cairo

INK = (0.15, 0.15, 0.15)
STEEL = (0.72, 0.75, 0.78)
DARK_STEEL = (0.45, 0.48, 0.52)
ACCENT = (72 / 255, 169 / 255, 197 / 255)
BELT = (0.25, 0.25, 0.25)
FONT = "Carlito"


def surface(width, height):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    c = cairo.Context(s)
    c.set_source_rgb(1, 1, 1)
    c.paint()
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    return s, c


def text(c, x, y, label, size=26, colour=INK, anchor="c"):
    c.select_font_face(FONT, cairo.FONT_SLANT_ITALIC, cairo.FONT_WEIGHT_BOLD)
    c.set_font_size(size)
    ext = c.text_extents(label)
    dx = {"l": 0, "c": -ext.width / 2 - ext.x_bearing, "r": -ext.width - ext.x_bearing}[anchor]
    c.set_source_rgb(*colour)
    c.move_to(x + dx, y - ext.height / 2 - ext.y_bearing)
    c.show_text(label)
    c.new_path()


def arrow_head(c, x, y, angle, size=10):
    c.move_to(x, y)
    c.line_to(x - size * math.cos(angle - 0.4), y - size * math.sin(angle - 0.4))
    c.line_to(x - size * math.cos(angle + 0.4), y - size * math.sin(angle + 0.4))
    c.close_path()
    c.fill()


def dimension(c, x1, y1, x2, y2, colour=ACCENT):
    """A dimension line with arrow heads at both ends."""
    c.new_path()
    c.set_source_rgb(*colour)
    c.set_line_width(2)
    c.move_to(x1, y1)
    c.line_to(x2, y2)
    c.stroke()
    a = math.atan2(y2 - y1, x2 - x1)
    arrow_head(c, x2, y2, a)
    arrow_head(c, x1, y1, a + math.pi)


def disc(c, x, y, r, fill, line=INK, width=2):
    c.new_path()
    c.arc(x, y, r, 0, 2 * math.pi)
    c.set_source_rgb(*fill)
    c.fill_preserve()
    c.set_source_rgb(*line)
    c.set_line_width(width)
    c.stroke()


def ring(c, x, y, r1, r2, fill):
    c.new_path()
    c.arc(x, y, r2, 0, 2 * math.pi)
    c.arc_negative(x, y, r1, 2 * math.pi, 0)
    c.set_source_rgb(*fill)
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    c.fill()
    c.set_source_rgb(*INK)
    c.set_line_width(2)
    for r in (r1, r2):
        c.arc(x, y, r, 0, 2 * math.pi)
        c.stroke()


def bearing(path):
    s, c = surface(300, 600)
    # Front view: outer ring, inner ring, nine balls on the pitch circle.
    cx, cy = 150, 160
    ring(c, cx, cy, 108, 135, STEEL)
    ring(c, cx, cy, 45, 72, STEEL)
    c.arc(cx, cy, 45, 0, 2 * math.pi)
    c.set_source_rgb(1, 1, 1)
    c.fill()
    pitch = 90
    for i in range(9):
        a = 2 * math.pi * i / 9 - math.pi / 2
        disc(c, cx + pitch * math.cos(a), cy + pitch * math.sin(a), 17, DARK_STEEL)
    c.set_source_rgb(*ACCENT)
    c.set_dash([6, 5])
    c.set_line_width(1.5)
    c.arc(cx, cy, pitch, 0, 2 * math.pi)
    c.stroke()
    c.set_dash([])
    # Section: the two rings cut, one ball, the contact line at the angle.
    sx, top, bottom = 150, 340, 560
    half_width = 60
    ball_r = 34
    ball_y = (top + bottom) / 2
    for y0, y1 in ((top, ball_y - ball_r + 8), (ball_y + ball_r - 8, bottom)):
        c.rectangle(sx - half_width, y0, 2 * half_width, y1 - y0)
        c.set_source_rgb(*STEEL)
        c.fill_preserve()
        c.set_source_rgb(*INK)
        c.set_line_width(2)
        c.stroke()
    c.arc(sx, ball_y, ball_r + 2, 0, 2 * math.pi)
    c.set_source_rgb(1, 1, 1)
    c.fill()
    disc(c, sx, ball_y, ball_r, DARK_STEEL)
    # Bd across the ball.
    dimension(c, sx - ball_r, ball_y, sx + ball_r, ball_y)
    text(c, sx + ball_r + 28, ball_y, "Bd", anchor="c")
    # Contact angle φ.
    phi = math.radians(20)
    c.set_source_rgb(*ACCENT)
    c.set_line_width(2)
    c.move_to(sx - (ball_r + 45) * math.sin(phi), ball_y - (ball_r + 45) * math.cos(phi))
    c.line_to(sx + (ball_r + 45) * math.sin(phi), ball_y + (ball_r + 45) * math.cos(phi))
    c.stroke()
    c.set_dash([5, 4])
    c.move_to(sx, top - 10)
    c.line_to(sx, ball_y - ball_r - 10)
    c.stroke()
    c.set_dash([])
    text(c, sx - 24, top + 4, "\u03c6", size=28)
    # Pd: from the axis line at the bottom to the ball centre.
    axis_y = bottom + 25
    c.set_source_rgb(*INK)
    c.set_dash([10, 4, 2, 4])
    c.set_line_width(1.5)
    c.move_to(20, axis_y)
    c.line_to(280, axis_y)
    c.stroke()
    c.set_dash([])
    dimension(c, 50, axis_y, 50, ball_y)
    c.set_source_rgb(*ACCENT)
    c.set_line_width(1.5)
    c.move_to(45, ball_y)
    c.line_to(sx - ball_r, ball_y)
    c.stroke()
    text(c, 30, (axis_y + ball_y) / 2 + 30, "Pd/2", size=22, anchor="l")
    s.write_to_png(path)


def belt(path):
    s, c = surface(500, 440)
    x1, y1, r1 = 120, 250, 70     # driving sheave
    x2, y2, r2 = 370, 250, 110    # driven sheave
    # The belt: the outer tangents and the arcs round both sheaves.
    d = x2 - x1
    phi = math.asin((r2 - r1) / d)
    c.set_source_rgb(*BELT)
    c.set_line_width(12)
    a_top = -math.pi / 2 - phi
    a_bottom = math.pi / 2 + phi
    c.new_path()
    c.arc(x2, y2, r2 + 6, a_top, a_bottom)
    c.arc(x1, y1, r1 + 6, a_bottom, a_top + 2 * math.pi)
    c.close_path()
    c.stroke()
    for x, y, r, label in ((x1, y1, r1, "D1"), (x2, y2, r2, "D2")):
        disc(c, x, y, r, STEEL)
        disc(c, x, y, r * 0.3, DARK_STEEL)
        disc(c, x, y, 8, (1, 1, 1))
        dimension(c, x - r, y - r - 40, x + r, y - r - 40)
        c.set_source_rgb(*ACCENT)
        c.set_line_width(1)
        for ex in (x - r, x + r):
            c.move_to(ex, y - r - 50)
            c.line_to(ex, y)
            c.stroke()
        text(c, x, y - r - 62, label)
    # Rotation arrows.
    c.set_source_rgb(*INK)
    c.set_line_width(2.5)
    c.arc(x1, y1, r1 * 0.6, -2.2, -0.6)
    c.stroke()
    arrow_head(c, x1 + r1 * 0.6 * math.cos(-0.6), y1 + r1 * 0.6 * math.sin(-0.6), -0.6 + math.pi / 2)
    # Centres distance C.
    dimension(c, x1, y2 + r2 + 45, x2, y2 + r2 + 45)
    c.set_source_rgb(*ACCENT)
    c.set_line_width(1)
    for ex in (x1, x2):
        c.move_to(ex, y1 + 10)
        c.line_to(ex, y2 + r2 + 55)
        c.stroke()
    text(c, (x1 + x2) / 2, y2 + r2 + 28, "C")
    s.write_to_png(path)


def gear(c, x, y, r, teeth, fill):
    """A spur gear of outer radius r."""
    depth = max(6.0, r * 0.12)
    c.new_path()
    for i in range(teeth):
        a0 = 2 * math.pi * i / teeth
        step = 2 * math.pi / teeth
        for f, rr in ((0.0, r - depth), (0.2, r), (0.5, r), (0.7, r - depth)):
            a = a0 + f * step
            c.line_to(x + rr * math.cos(a), y + rr * math.sin(a))
    c.close_path()
    c.set_source_rgb(*fill)
    c.fill_preserve()
    c.set_source_rgb(*INK)
    c.set_line_width(1.5)
    c.stroke()
    disc(c, x, y, r * 0.25, DARK_STEEL)
    disc(c, x, y, 5, (1, 1, 1))


def gearbox(path):
    s, c = surface(640, 300)
    # Housing.
    c.rectangle(90, 20, 460, 260)
    c.set_source_rgb(0.93, 0.94, 0.95)
    c.fill_preserve()
    c.set_source_rgb(*INK)
    c.set_line_width(3)
    c.stroke()
    # Stage 1: small driving gear on the input shaft, large driven gear; stage 2 on its shaft.
    g1 = (190, 110, 45, 16)
    g2 = (190 + 45 + 75 - 8, 110, 75, 28)
    g3 = (g2[0], 190, 32, 12)
    g4 = (g2[0] + 32 + 92 - 8, 190, 92, 34)
    # Shafts.
    c.set_source_rgb(*DARK_STEEL)
    c.set_line_width(10)
    for x0, x1, y in ((20, g1[0], g1[1]), (g4[0], 620, g4[1])):
        c.move_to(x0, y)
        c.line_to(x1, y)
        c.stroke()
    c.move_to(g2[0], g2[1])
    c.line_to(g3[0], g3[1])
    c.stroke()
    gear(c, g2[0], g2[1], g2[2], g2[3], STEEL)
    gear(c, g1[0], g1[1], g1[2], g1[3], DARK_STEEL)
    gear(c, g4[0], g4[1], g4[2], g4[3], STEEL)
    gear(c, g3[0], g3[1], g3[2], g3[3], DARK_STEEL)
    text(c, 45, g1[1] - 30, "in", size=26)
    text(c, 600, g4[1] - 30, "out", size=26)
    text(c, g1[0], g1[1] + g1[2] + 22, "1", size=24, colour=ACCENT)
    text(c, g3[0] - 50, g3[1] + 40, "2", size=24, colour=ACCENT)
    # Rotation arrows on the input and the output.
    c.set_source_rgb(*ACCENT)
    c.set_line_width(2.5)
    for x, y in ((55, g1[1]), (585, g4[1])):
        c.save()
        c.translate(x, y)
        c.scale(0.35, 1)
        c.arc(0, 0, 22, -2.5, 2.5)
        c.restore()
        c.stroke()
    s.write_to_png(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "Bmp")
    os.makedirs(out, exist_ok=True)
    bearing(os.path.join(out, "bearing.png"))
    belt(os.path.join(out, "belt.png"))
    gearbox(os.path.join(out, "gearbox.png"))


if __name__ == "__main__":
    main()
