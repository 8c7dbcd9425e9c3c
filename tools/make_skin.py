#!/usr/bin/python3
"""Draws the program's default skin, the "Bmp" folder: skin.cfg and every picture of the old
(style 1) and the new (style 2) interface. The output is committed; the build does not run this.

Needs python3 with the cairo bindings (Debian: python3-cairo) and the Carlito and DejaVu fonts.

Written files (relative to the output folder):
    skin.cfg                              colours and switches; the icon grid is left to the layout
    main_online.png, mainf2.png           home-screen backgrounds (800 x 600, 1125 x 800)
    logo.bmp                              160 x 48, a dark badge without colour-keyed pixels
    StartScreenTorvane.png                the start picture of the brand edition, 640 x 400, opaque
    icon_sel.bmp, icon_nsel.bmp           old-style button frames, 196 x 65
    icon_sel2.bmp, icon_nsel2.bmp         new-style button frames, 200 x 163
    icons/<app>.png, icons/<app>Sel.png   old-style app pictures, 60 x 60, with alpha
    icons2/<app>.png, icons2/<app>Sel.png new-style app pictures, 100 x 100, with alpha
    keys/<key>.png                        key faces, key icons, navigation keys and arrows, with alpha
    battery/<level>.bmp                   old-style battery pictures, 40 x 20: 10!, 10, 25!, 25, 50, 75, 100
    battery2/<level>.bmp                  new-style battery pictures, 56 x 28, the same names
    computer.bmp                          the PC link picture left of the battery, 36 x 28
    README.md                             says that the folder is generated

The key pictures are drawn at the size of the keys of the standard 1225 x 864 new-style window, so
that the key bar shows them unscaled (a picture smaller than its key is centred on the key colour);
the old style stretches them to its keys.

BMP files are 24-bit bottom-up; their surround is the transparent colour 150;123;21, which the
program leaves out when it draws a ".bmp"; their soft edges are mixed with the colour they are
shown on. PNG files are 8-bit RGB or RGBA.

Run: /usr/bin/python3 tools/make_skin.py [output folder, default resources/Bmp]
     /usr/bin/python3 tools/make_skin.py --start-screen [output folder]   (that picture only)
     /usr/bin/python3 tools/make_skin.py --computer [output folder]       (that picture only)
"""

import math
import os
import struct
import sys

import cairo

KEY = (150, 123, 21)
ACCENT = (72, 169, 197)          # the new style's text and focus colour
NEW_BACK = (40, 40, 40)          # new-style main screen and key colour
OLD_BACK = (25, 55, 118)         # old-style main screen colour
FONT = "Carlito"
RED = (226, 62, 52)
AMBER = (247, 181, 41)

# App base names in skin order, with the tile colour of each.
APPS = [
    ("analyzer", (38, 128, 196)),
    ("route", (40, 150, 120)),
    ("runup", (206, 110, 38)),
    ("recorder", (190, 52, 60)),
    ("balancer", (92, 154, 48)),
    ("advbalancer", (60, 128, 58)),
    ("verdix", (128, 82, 178)),
    ("stethoscope", (34, 140, 158)),
    ("lubri", (182, 140, 24)),
    ("octave", (56, 96, 190)),
    ("bumptest", (168, 72, 128)),
    ("zdm", (86, 100, 124)),
    ("ultrasound", (32, 120, 176)),
    ("thermo", (204, 76, 40)),
    ("camera", (88, 88, 96)),
    ("galery", (150, 100, 60)),
    ("mcsa", (46, 110, 150)),
    ("wavanimation", (110, 78, 164)),
]


# ---- output ---------------------------------------------------------------------------------

def rgb(c, a=1.0):
    return (c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, a)


def new_surface(w, h):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)


def save_png(surface, path, opaque=False):
    if opaque:
        flat = cairo.ImageSurface(cairo.FORMAT_RGB24, surface.get_width(), surface.get_height())
        cr = cairo.Context(flat)
        cr.set_source_surface(surface, 0, 0)
        cr.paint()
        surface = flat
    surface.flush()
    surface.write_to_png(path)


def save_bmp(surface, path, matte):
    """24-bit bottom-up BMP: clear pixels become the key colour, the others are laid on matte."""
    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = bytes(surface.get_data())
    row_bytes = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            b, g, r, a = data[y * stride + 4 * x: y * stride + 4 * x + 4]
            if a < 24:
                out = KEY
            else:
                # Premultiplied: colour + (1 - alpha) * matte.
                out = tuple(min(255, int(round(v + (255 - a) * m / 255.0))) for v, m in ((r, matte[0]), (g, matte[1]),
                                                                                         (b, matte[2])))
                if out == KEY:
                    out = (KEY[0], KEY[1], KEY[2] + 1)
            row += bytes((out[2], out[1], out[0]))
        row += b"\0" * (row_bytes - w * 3)
        rows.append(bytes(row))
    body = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


# ---- drawing helpers ------------------------------------------------------------------------

def round_rect(cr, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vgradient(y0, y1, top, bottom):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgba(0, *rgb(top))
    g.add_color_stop_rgba(1, *rgb(bottom))
    return g


def stroke(cr, colour, width, alpha=1.0):
    cr.set_source_rgba(*rgb(colour, alpha))
    cr.set_line_width(width)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.stroke()


def fill(cr, colour, alpha=1.0):
    cr.set_source_rgba(*rgb(colour, alpha))
    cr.fill()


def polyline(cr, points):
    cr.move_to(*points[0])
    for p in points[1:]:
        cr.line_to(*p)


def text(cr, s, cx, cy, size, colour, bold=True, family=FONT):
    cr.select_font_face(family, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    ext = cr.text_extents(s)
    cr.move_to(cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing)
    cr.set_source_rgba(*rgb(colour))
    cr.show_text(s)


def arrow_path(cr, cx, cy, size, direction):
    """A solid arrow (shaft and head) pointing "U", "D", "L" or "R", size = its length."""
    s = size / 2.0
    # Pointing up, centred on the origin.
    pts = [(0, -s), (s * 0.78, -s * 0.05), (s * 0.3, -s * 0.05), (s * 0.3, s), (-s * 0.3, s), (-s * 0.3, -s * 0.05),
           (-s * 0.78, -s * 0.05)]
    angle = {"U": 0, "R": math.pi / 2, "D": math.pi, "L": -math.pi / 2}[direction]
    ca, sa = math.cos(angle), math.sin(angle)
    moved = [(cx + x * ca - y * sa, cy + x * sa + y * ca) for x, y in pts]
    polyline(cr, moved)
    cr.close_path()


# ---- app glyphs, drawn in a 100 x 100 box ---------------------------------------------------

INK = (255, 255, 255)


def g_analyzer(cr, a):
    polyline(cr, [(20, 20), (20, 80), (84, 80)])
    stroke(cr, INK, 4)
    pts = []
    for i in range(121):
        x = 24 + i * 0.5
        y = 3.0
        for f0, h in ((31, 42), (42, 30), (58, 20), (72, 12)):
            y += h / (1 + ((x - f0) / 1.3) ** 2)
        y += 2.5 * math.sin(i * 1.7) ** 2
        pts.append((x, 76 - y))
    polyline(cr, pts)
    stroke(cr, a, 3.2)


def g_route(cr, a):
    cr.move_to(22, 78)
    cr.curve_to(50, 82, 24, 50, 48, 50)
    cr.curve_to(72, 50, 50, 22, 76, 24)
    stroke(cr, INK, 3.5)
    for x, y in ((22, 78), (48, 50)):
        cr.arc(x, y, 7, 0, 2 * math.pi)
        fill(cr, INK)
        cr.arc(x, y, 3, 0, 2 * math.pi)
        fill(cr, a)
    # The flag at the end of the route.
    polyline(cr, [(76, 44), (76, 14)])
    stroke(cr, INK, 3.5)
    polyline(cr, [(77, 14), (92, 19), (77, 25)])
    cr.close_path()
    fill(cr, a)


def g_runup(cr, a):
    cx, cy, r = 50, 60, 32
    cr.arc(cx, cy, r, math.radians(150), math.radians(390))
    stroke(cr, INK, 5)
    for k in range(7):
        t = math.radians(150 + k * 40)
        polyline(cr, [(cx + (r - 9) * math.cos(t), cy + (r - 9) * math.sin(t)),
                      (cx + (r - 4) * math.cos(t), cy + (r - 4) * math.sin(t))])
        stroke(cr, INK, 3)
    t = math.radians(320)
    polyline(cr, [(cx, cy), (cx + (r - 6) * math.cos(t), cy + (r - 6) * math.sin(t))])
    stroke(cr, a, 5)
    cr.arc(cx, cy, 6, 0, 2 * math.pi)
    fill(cr, INK)
    # Rising: an up arrow under the dial.
    arrow_path(cr, 50, 84, 14, "U")
    fill(cr, a)


def g_recorder(cr, a):
    pts = []
    for i in range(121):
        x = 14 + i * 0.6
        env = math.exp(-((x - 50) / 26) ** 2)
        y = 58 - 20 * env * math.sin(x * 0.9) * (0.7 + 0.3 * math.sin(x * 0.23))
        pts.append((x, y))
    polyline(cr, pts)
    stroke(cr, INK, 3)
    cr.arc(76, 26, 12, 0, 2 * math.pi)
    fill(cr, INK)
    cr.arc(76, 26, 9, 0, 2 * math.pi)
    fill(cr, RED)
    polyline(cr, [(14, 84), (86, 84)])
    stroke(cr, INK, 3, 0.6)


def rotor(cr, cx, cy, r, a, weight_angle):
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    stroke(cr, INK, 4.5)
    cr.arc(cx, cy, r * 0.22, 0, 2 * math.pi)
    fill(cr, INK)
    t = math.radians(weight_angle)
    cr.arc(cx + r * 0.68 * math.cos(t), cy + r * 0.68 * math.sin(t), r * 0.2, 0, 2 * math.pi)
    fill(cr, a)


def g_balancer(cr, a):
    rotor(cr, 50, 54, 28, a, -40)
    # The direction of turning.
    cr.arc(50, 54, 38, math.radians(160), math.radians(250))
    stroke(cr, INK, 3.5)
    t = math.radians(252)
    tip = (50 + 38 * math.cos(t), 54 + 38 * math.sin(t))
    polyline(cr, [(tip[0] - 9, tip[1] - 4), tip, (tip[0] - 4, tip[1] + 8)])
    stroke(cr, INK, 3.5)


def g_advbalancer(cr, a):
    polyline(cr, [(10, 52), (90, 52)])
    stroke(cr, INK, 4)
    for x, wy in ((34, 30), (66, 72)):
        round_rect(cr, x - 7, 22, 14, 60, 5)
        fill(cr, INK)
        cr.arc(x, wy, 5.5, 0, 2 * math.pi)
        fill(cr, a)
    for x in (14, 86):
        polyline(cr, [(x, 54), (x - 7, 66), (x + 7, 66)])
        cr.close_path()
        fill(cr, INK, 0.8)


def g_verdix(cr, a):
    cr.arc(44, 44, 24, 0, 2 * math.pi)
    stroke(cr, INK, 5)
    polyline(cr, [(62, 62), (82, 82)])
    stroke(cr, INK, 9)
    polyline(cr, [(32, 45), (41, 54), (57, 35)])
    stroke(cr, a, 6)


def g_stethoscope(cr, a):
    # Ear pieces, the two tubes and the chest piece.
    cr.move_to(30, 14)
    cr.curve_to(22, 22, 22, 50, 40, 56)
    cr.move_to(58, 14)
    cr.curve_to(66, 22, 66, 50, 48, 56)
    stroke(cr, INK, 4)
    for x in (30, 58):
        cr.arc(x, 14, 4, 0, 2 * math.pi)
        fill(cr, INK)
    cr.move_to(44, 57)
    cr.curve_to(44, 86, 76, 88, 76, 66)
    stroke(cr, INK, 4)
    cr.arc(76, 58, 10, 0, 2 * math.pi)
    fill(cr, INK)
    cr.arc(76, 58, 5, 0, 2 * math.pi)
    fill(cr, a)


def g_lubri(cr, a):
    cr.move_to(50, 12)
    cr.curve_to(58, 30, 76, 44, 76, 62)
    cr.curve_to(76, 78, 64, 88, 50, 88)
    cr.curve_to(36, 88, 24, 78, 24, 62)
    cr.curve_to(24, 44, 42, 30, 50, 12)
    cr.close_path()
    fill(cr, INK)
    cr.move_to(36, 62)
    cr.curve_to(36, 72, 42, 78, 50, 79)
    stroke(cr, a, 4.5)


def g_octave(cr, a):
    heights = [18, 30, 44, 36, 54, 42, 28, 20]
    for i, h in enumerate(heights):
        x = 16 + i * 8.8
        cr.rectangle(x, 80 - h, 7.6, h)
        fill(cr, INK if i != 4 else a)
    polyline(cr, [(14, 82), (88, 82)])
    stroke(cr, INK, 3)


def g_bumptest(cr, a):
    # The hammer.
    cr.save()
    cr.translate(30, 28)
    cr.rotate(math.radians(-35))
    round_rect(cr, -12, -7, 24, 14, 3)
    fill(cr, a)
    cr.rectangle(-2.5, 6, 5, 24)
    fill(cr, a)
    cr.restore()
    pts = []
    for i in range(141):
        x = 40 + i * 0.35
        y = 60 - 22 * math.exp(-(x - 40) / 14) * math.sin((x - 40) * 0.75)
        pts.append((x, y))
    polyline(cr, [(12, 60)] + [(40, 60)] + pts)
    stroke(cr, INK, 3.5)


def g_zdm(cr, a):
    # A box in perspective and its moved copy.
    def box(dx, dy):
        f = [(24 + dx, 40 + dy), (60 + dx, 40 + dy), (60 + dx, 78 + dy), (24 + dx, 78 + dy)]
        b = [(x + 18, y - 18) for x, y in f]
        return f, b
    f, b = box(0, 0)
    polyline(cr, f + [f[0]])
    polyline(cr, [f[0], b[0], b[1], b[2], f[2]])
    polyline(cr, [f[1], b[1]])
    stroke(cr, INK, 4)
    f2, b2 = box(7, -6)
    cr.set_dash([4, 4])
    polyline(cr, f2 + [f2[0]])
    polyline(cr, [f2[0], b2[0], b2[1], b2[2], f2[2]])
    polyline(cr, [f2[1], b2[1]])
    stroke(cr, a, 2.5)
    cr.set_dash([])


def g_ultrasound(cr, a):
    round_rect(cr, 14, 40, 18, 20, 4)
    fill(cr, INK)
    for k, r in enumerate((16, 28, 40)):
        cr.arc(28, 50, r, math.radians(-42), math.radians(42))
        stroke(cr, a if k == 1 else INK, 4.5)


def g_thermo(cr, a):
    round_rect(cr, 40, 10, 20, 60, 10)
    cr.arc(50, 74, 15, 0, 2 * math.pi)
    fill(cr, INK)
    cr.rectangle(46, 30, 8, 40)
    fill(cr, RED)
    cr.arc(50, 74, 10, 0, 2 * math.pi)
    fill(cr, RED)
    for k in range(4):
        polyline(cr, [(64, 22 + k * 11), (72, 22 + k * 11)])
        stroke(cr, INK, 3)


def g_camera(cr, a):
    round_rect(cr, 12, 30, 76, 50, 8)
    fill(cr, INK)
    round_rect(cr, 34, 22, 28, 12, 3)
    fill(cr, INK)
    cr.arc(50, 55, 17, 0, 2 * math.pi)
    fill(cr, a)
    cr.arc(50, 55, 10, 0, 2 * math.pi)
    fill(cr, INK)
    cr.arc(50, 55, 6, 0, 2 * math.pi)
    fill(cr, (40, 40, 40))
    cr.arc(78, 39, 3, 0, 2 * math.pi)
    fill(cr, (40, 40, 40))


def g_galery(cr, a):
    round_rect(cr, 24, 14, 62, 48, 4)
    stroke(cr, INK, 3.5, 0.7)
    round_rect(cr, 14, 30, 62, 50, 4)
    fill(cr, INK)
    polyline(cr, [(20, 74), (38, 50), (50, 64), (58, 56), (70, 74)])
    cr.close_path()
    fill(cr, a)
    cr.arc(60, 42, 5, 0, 2 * math.pi)
    fill(cr, AMBER)


def g_mcsa(cr, a):
    # A motor: body with fins, shaft, feet; the current as a sine above.
    round_rect(cr, 16, 44, 50, 34, 5)
    fill(cr, INK)
    for k in range(4):
        polyline(cr, [(22 + k * 12, 50), (22 + k * 12, 72)])
        stroke(cr, a, 3)
    cr.rectangle(66, 57, 20, 8)
    fill(cr, INK)
    cr.rectangle(20, 78, 42, 6)
    fill(cr, INK)
    pts = [(16 + i * 0.6, 26 - 10 * math.sin((i * 0.6) / 70 * 4 * math.pi)) for i in range(118)]
    polyline(cr, pts)
    stroke(cr, INK, 3.5)


def g_wavanimation(cr, a):
    for k, alpha in ((2, 0.35), (1, 0.6), (0, 1.0)):
        pts = [(12 + i * 0.6, 44 - (20 - 7 * k) * math.sin(i * 0.6 / 76 * 2 * math.pi)) for i in range(127)]
        polyline(cr, pts)
        stroke(cr, INK, 3.5, alpha)
    polyline(cr, [(60, 66), (60, 88), (80, 77)])
    cr.close_path()
    fill(cr, a)


GLYPHS = {name: globals()["g_" + name] for name, _ in APPS}


def app_picture(size, name, colour, selected, old_style):
    """A rounded tile of the app's colour with the app's white drawing; the focused picture is
    lighter and ringed."""
    s = new_surface(size, size)
    cr = cairo.Context(s)
    cr.scale(size / 100.0, size / 100.0)
    tile = mix(colour, (255, 255, 255), 0.18) if selected else colour
    round_rect(cr, 3, 3, 94, 94, 18)
    cr.set_source(vgradient(3, 97, mix(tile, (255, 255, 255), 0.12), mix(tile, (0, 0, 0), 0.25)))
    cr.fill()
    if selected:
        round_rect(cr, 4.5, 4.5, 91, 91, 17)
        stroke(cr, (255, 255, 255), 3)
    elif not old_style:
        round_rect(cr, 3.5, 3.5, 93, 93, 18)
        stroke(cr, (0, 0, 0), 1, 0.4)
    # The drawing in a slightly smaller box, its second colour a light tint.
    cr.translate(11, 11)
    cr.scale(0.78, 0.78)
    accent = mix(colour, (255, 230, 140), 0.75)
    GLYPHS[name](cr, accent)
    return s


# ---- keys -----------------------------------------------------------------------------------

def key_face(cr, w, h, selected=False, colours=None):
    top, bottom, edge = colours or ((74, 74, 74), (46, 46, 46), (96, 96, 96))
    round_rect(cr, 1, 1, w - 2, h - 2, min(12, h / 5))
    cr.set_source(vgradient(0, h, top, bottom))
    cr.fill_preserve()
    if selected:
        cr.set_source_rgba(*rgb(ACCENT))
        cr.set_line_width(3)
    else:
        cr.set_source_rgba(*rgb(edge))
        cr.set_line_width(1.2)
    cr.stroke()
    # A thin light line along the top edge.
    round_rect(cr, 3, 2.5, w - 6, h - 5, min(10, h / 5))
    g = cairo.LinearGradient(0, 0, 0, h * 0.5)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.18)
    g.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    cr.set_source(g)
    cr.set_line_width(1)
    cr.stroke()


def key_picture(w, h, glyph=None, selected=False, colours=None):
    s = new_surface(w, h)
    cr = cairo.Context(s)
    key_face(cr, w, h, selected, colours)
    if glyph:
        glyph(cr, w, h)
    return s


def arrow_glyph(direction, colour, fraction=0.5):
    def draw(cr, w, h):
        arrow_path(cr, w / 2, h / 2, min(w, h) * fraction, direction)
        fill(cr, colour)
    return draw


def start_glyph(cr, w, h):
    u = min(w, h) * 0.22
    polyline(cr, [(w / 2 - u * 0.8, h / 2 - u), (w / 2 + u * 1.1, h / 2), (w / 2 - u * 0.8, h / 2 + u)])
    cr.close_path()
    fill(cr, (120, 210, 90))


def stop_glyph(cr, w, h):
    u = min(w, h) * 0.18
    round_rect(cr, w / 2 - u, h / 2 - u, 2 * u, 2 * u, 3)
    fill(cr, RED)


def power_glyph(cr, w, h):
    r = min(w, h) * 0.22
    cr.arc(w / 2, h / 2 + r * 0.1, r, math.radians(-60), math.radians(240))
    stroke(cr, (255, 255, 255), max(3, r * 0.28))
    polyline(cr, [(w / 2, h / 2 - r * 1.15), (w / 2, h / 2 - r * 0.1)])
    stroke(cr, (255, 255, 255), max(3, r * 0.28))


def top_band(cr, w, h):
    """The box of a key's own drawing when a label of up to two lines may be written over the
    key's middle: a band along the top."""
    size = min(w * 0.3, h * 0.24)
    return w / 2, 4 + size / 2, size


def escape_glyph(cr, w, h):
    cx, cy, u = top_band(cr, w, h)
    # A door with an arrow leaving it.
    round_rect(cr, cx - u * 0.65, cy - u * 0.5, u * 0.6, u, 2)
    stroke(cr, (255, 255, 255), 2.5)
    polyline(cr, [(cx - u * 0.25, cy), (cx + u * 0.6, cy)])
    stroke(cr, ACCENT, 3)
    polyline(cr, [(cx + u * 0.3, cy - u * 0.3), (cx + u * 0.62, cy), (cx + u * 0.3, cy + u * 0.3)])
    stroke(cr, ACCENT, 3)


def return_glyph(cr, w, h):
    cx, cy, u = top_band(cr, w, h)
    # The return arrow: down on the right, then left.
    polyline(cr, [(cx + u * 0.55, cy - u * 0.45), (cx + u * 0.55, cy + u * 0.2), (cx - u * 0.4, cy + u * 0.2)])
    stroke(cr, (255, 255, 255), 3)
    polyline(cr, [(cx - u * 0.1, cy - u * 0.12), (cx - u * 0.5, cy + u * 0.2), (cx - u * 0.1, cy + u * 0.52)])
    stroke(cr, (255, 255, 255), 3)


def backspace_glyph(cr, w, h):
    u = min(w, h) * 0.32
    cx, cy = w / 2, h / 2
    polyline(cr, [(cx - u, cy), (cx - u * 0.45, cy - u * 0.55), (cx + u, cy - u * 0.55), (cx + u, cy + u * 0.55),
                  (cx - u * 0.45, cy + u * 0.55)])
    cr.close_path()
    stroke(cr, (255, 255, 255), 3)
    for sx in (-1, 1):
        polyline(cr, [(cx - u * 0.05, cy - u * 0.28 * sx), (cx + u * 0.6, cy + u * 0.28 * sx)])
        stroke(cr, ACCENT, 3)


def tab_glyph(cr, w, h):
    u = min(w, h) * 0.3
    cx, cy = w / 2, h / 2
    polyline(cr, [(cx - u, cy), (cx + u * 0.7, cy)])
    stroke(cr, (255, 255, 255), 3)
    polyline(cr, [(cx + u * 0.25, cy - u * 0.45), (cx + u * 0.72, cy), (cx + u * 0.25, cy + u * 0.45)])
    stroke(cr, (255, 255, 255), 3)
    polyline(cr, [(cx + u, cy - u * 0.55), (cx + u, cy + u * 0.55)])
    stroke(cr, ACCENT, 3)


def home_glyph(cr, w, h):
    u = min(w, h) * 0.3
    cx, cy = w / 2, h / 2 + u * 0.1
    polyline(cr, [(cx - u * 1.05, cy - u * 0.05), (cx, cy - u * 0.95), (cx + u * 1.05, cy - u * 0.05)])
    stroke(cr, ACCENT, 3.5)
    polyline(cr, [(cx - u * 0.7, cy - u * 0.3), (cx - u * 0.7, cy + u * 0.8), (cx + u * 0.7, cy + u * 0.8),
                  (cx + u * 0.7, cy - u * 0.3)])
    stroke(cr, (255, 255, 255), 3)
    cr.rectangle(cx - u * 0.2, cy + u * 0.25, u * 0.4, u * 0.55)
    fill(cr, (255, 255, 255))


# Key sizes of the standard new-style window (1225 x 864): left column keys 90 x 118 and more,
# bottom row keys 176 x 59, right column keys 90 x 107, the arrow cluster 94 x 74 (up, down) and
# 47 x 75 (left, right).
LEFT_KEY = (84, 110)
RIGHT_KEY = (84, 100)
BOTTOM_KEY = (168, 52)
UP_KEY = (88, 68)
SIDE_KEY = (42, 68)
OLD_KEY = (80, 80)


def key_pictures(out):
    keys = os.path.join(out, "keys")
    white = (255, 255, 255)
    pictures = {
        "empty-l": key_picture(*LEFT_KEY),
        "empty-r": key_picture(*RIGHT_KEY),
        "empty-b": key_picture(*BOTTOM_KEY),
        "empty-sel-l": key_picture(*LEFT_KEY, selected=True),
        "up": key_picture(*OLD_KEY, glyph=arrow_glyph("U", white)),
        "down": key_picture(*OLD_KEY, glyph=arrow_glyph("D", white)),
        "left": key_picture(*OLD_KEY, glyph=arrow_glyph("L", white)),
        "right": key_picture(*OLD_KEY, glyph=arrow_glyph("R", white)),
        "start": key_picture(*OLD_KEY, glyph=start_glyph),
        "stop": key_picture(*OLD_KEY, glyph=stop_glyph),
        "poweroff": key_picture(*OLD_KEY, glyph=power_glyph),
        "butReturn": key_picture(*RIGHT_KEY, glyph=return_glyph),
        "butUp": key_picture(*UP_KEY, glyph=arrow_glyph("U", white, 0.6)),
        "butDown": key_picture(*UP_KEY, glyph=arrow_glyph("D", white, 0.6)),
        "butLeft": key_picture(*SIDE_KEY, glyph=arrow_glyph("L", white, 0.75)),
        "butRight": key_picture(*SIDE_KEY, glyph=arrow_glyph("R", white, 0.75)),
        "butEscape": key_picture(*RIGHT_KEY, glyph=escape_glyph),
        "butHome": key_picture(*RIGHT_KEY, glyph=home_glyph),
        "butTab": key_picture(*RIGHT_KEY, glyph=tab_glyph),
        "butBackspace": key_picture(*RIGHT_KEY, glyph=backspace_glyph),
    }
    for d in "UDLR":
        pictures["Arrow_L" + d] = key_picture(*LEFT_KEY, glyph=arrow_glyph(d, ACCENT, 0.5))
        pictures["Arrow_B" + d] = key_picture(*BOTTOM_KEY, glyph=arrow_glyph(d, white, 0.7))
    for name, surface in pictures.items():
        save_png(surface, os.path.join(keys, name + ".png"))


# ---- frames, logo, backgrounds, batteries ---------------------------------------------------

def frame_picture(w, h, radius, border, fill_colour, width):
    s = new_surface(w, h)
    cr = cairo.Context(s)
    round_rect(cr, width / 2 + 0.5, width / 2 + 0.5, w - width - 1, h - width - 1, radius)
    if fill_colour:
        cr.set_source_rgba(*rgb(fill_colour))
        cr.fill_preserve()
    cr.set_source_rgba(*rgb(border))
    cr.set_line_width(width)
    cr.stroke()
    return s


def logo_picture():
    w, h = 160, 48
    s = new_surface(w, h)
    cr = cairo.Context(s)
    # A whole rectangle: the picture looks the same whether it is drawn with its colour key or not.
    cr.rectangle(0, 0, w, h)
    cr.set_source(vgradient(0, h, (56, 56, 56), (30, 30, 30)))
    cr.fill()
    cr.rectangle(0.5, 0.5, w - 1, h - 1)
    stroke(cr, (90, 90, 90), 1)
    # A waveform that grows into a peak, then the name.
    pts = [(10 + i * 0.5, 24 - 13 * math.exp(-((i * 0.5 - 22) / 9) ** 2) * math.sin(i * 0.5 * 0.9)) for i in range(90)]
    polyline(cr, pts)
    stroke(cr, ACCENT, 2.5)
    text(cr, "KM7", 104, 24, 32, (255, 255, 255))
    return s


def start_screen_picture():
    """The start picture: the background of the new style, a large waveform and the names."""
    w, h = 640, 400
    s = background_picture(w, h, (50, 50, 50), (22, 22, 22), ACCENT)
    cr = cairo.Context(s)
    round_rect(cr, 1.5, 1.5, w - 3, h - 3, 18)
    stroke(cr, (84, 84, 84), 3)
    pts = [(80 + i * 2.0, 170 - 70 * math.exp(-((i * 2.0 - 240) / 90) ** 2) * math.sin(i * 2.0 * 0.09))
           for i in range(241)]
    polyline(cr, pts)
    stroke(cr, ACCENT, 5)
    text(cr, "KM7", w / 2, 285, 64, (255, 255, 255))
    text(cr, "Torvane", w / 2, 345, 30, ACCENT, bold=False)
    return s


def background_picture(w, h, top, bottom, light):
    """A dark gradient with a soft light from above the middle."""
    s = new_surface(w, h)
    cr = cairo.Context(s)
    cr.set_source(vgradient(0, h, top, bottom))
    cr.paint()
    g = cairo.RadialGradient(w / 2, -h * 0.1, 0, w / 2, -h * 0.1, h * 0.9)
    g.add_color_stop_rgba(0, *rgb(light, 0.10))
    g.add_color_stop_rgba(1, *rgb(light, 0.0))
    cr.set_source(g)
    cr.paint()
    return s


BATTERY_LEVELS = [("10!", 0.10, True), ("10", 0.10, False), ("25!", 0.25, True), ("25", 0.25, False),
                  ("50", 0.50, False), ("75", 0.75, False), ("100", 1.0, False)]


def battery_picture(w, h, level, warning):
    """A battery lying on its side, the pole on the right, filled from the left to the level; the
    warning pictures are red, the others green above a quarter and yellow below."""
    s = new_surface(w, h)
    cr = cairo.Context(s)
    pole = max(w // 12, 2)
    body = w - pole
    outline = RED if warning else (220, 220, 220)
    cr.rectangle(body - 0.5, h / 3, pole, h / 3)
    fill(cr, outline)
    round_rect(cr, 1, 1, body - 2, h - 2, 3)
    fill(cr, (30, 30, 30))
    round_rect(cr, 1, 1, body - 2, h - 2, 3)
    stroke(cr, outline, 2)
    colour = RED if warning else (129, 181, 40) if level > 0.25 else (230, 200, 0)
    inner = body - 8
    cr.rectangle(4, 4, max(2, round(inner * level)), h - 8)
    fill(cr, colour)
    if warning:
        text(cr, "!", body / 2, h / 2, h * 0.7, (255, 255, 255))
    return s


def computer_picture():
    """A monitor on its stand with the USB sign on its screen: the instrument's USB link is up.
    Drawn without anti-aliasing, so that no edge depends on the colour it is shown on."""
    w, h = 36, 28
    s = new_surface(w, h)
    cr = cairo.Context(s)
    cr.set_antialias(cairo.ANTIALIAS_NONE)
    light = (220, 220, 220)
    # Housing and screen.
    cr.rectangle(2, 1, 32, 20)
    fill(cr, light)
    cr.rectangle(4, 3, 28, 16)
    fill(cr, (30, 30, 30))
    # Stand and foot.
    cr.rectangle(15, 21, 6, 3)
    fill(cr, light)
    cr.rectangle(9, 24, 18, 3)
    fill(cr, light)
    # The USB trident: a shaft with a circle, a square and an arrow head.
    cr.set_line_width(1.5)
    cr.move_to(8, 11)
    cr.line_to(27, 11)
    stroke(cr, ACCENT, 1.5)
    cr.move_to(27, 8)
    cr.line_to(30, 11)
    cr.line_to(27, 14)
    cr.close_path()
    fill(cr, ACCENT)
    cr.arc(8, 11, 2, 0, 2 * math.pi)
    fill(cr, ACCENT)
    cr.move_to(13, 11)
    cr.line_to(16, 6)
    cr.line_to(21, 6)
    stroke(cr, ACCENT, 1.5)
    cr.rectangle(21, 5, 3, 3)
    fill(cr, ACCENT)
    cr.move_to(16, 11)
    cr.line_to(19, 16)
    cr.line_to(22, 16)
    stroke(cr, ACCENT, 1.5)
    cr.arc(23, 16, 1.5, 0, 2 * math.pi)
    fill(cr, ACCENT)
    return s


def main():
    args = sys.argv[1:]
    start_only = "--start-screen" in args
    computer_only = "--computer" in args
    args = [a for a in args if a not in ("--start-screen", "--computer")]
    out = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "resources", "Bmp")
    if start_only:
        save_png(start_screen_picture(), os.path.join(out, "StartScreenTorvane.png"), opaque=True)
        return
    if computer_only:
        save_bmp(computer_picture(), os.path.join(out, "computer.bmp"), NEW_BACK)
        return
    for sub in ("icons", "icons2", "keys", "battery", "battery2"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)

    with open(os.path.join(out, "README.md"), "w") as f:
        f.write("# Default skin\n\nGenerated by tools/make_skin.py, do not edit: change the script and run\n"
                "`/usr/bin/python3 tools/make_skin.py` from the repository root (needs python3-cairo).\n")
    with open(os.path.join(out, "skin.cfg"), "w", newline="\r\n") as f:
        f.write("; generated by tools/make_skin.py, do not edit\n"
                "[MAIN]\ntransparent color=150;123;21\n"
                "[MAIN SCREEN]\nkeyboard border color=217;217;214\n"
                "[OTHER]\nroute modification enabled=true\nstructured analyzer enabled=true\n")

    for folder, w, h, matte in (("battery", 40, 20, OLD_BACK), ("battery2", 56, 28, NEW_BACK)):
        for name, level, warning in BATTERY_LEVELS:
            save_bmp(battery_picture(w, h, level, warning), os.path.join(out, folder, name + ".bmp"), matte)

    save_png(background_picture(800, 600, (30, 64, 132), (10, 26, 62), (160, 200, 255)),
             os.path.join(out, "main_online.png"), opaque=True)
    save_png(background_picture(1125, 800, (50, 50, 50), (28, 28, 28), ACCENT), os.path.join(out, "mainf2.png"),
             opaque=True)
    save_bmp(logo_picture(), os.path.join(out, "logo.bmp"), NEW_BACK)
    save_bmp(computer_picture(), os.path.join(out, "computer.bmp"), NEW_BACK)
    save_png(start_screen_picture(), os.path.join(out, "StartScreenTorvane.png"), opaque=True)
    save_bmp(frame_picture(196, 65, 10, (255, 255, 255), (50, 86, 160), 3), os.path.join(out, "icon_sel.bmp"), OLD_BACK)
    save_bmp(frame_picture(196, 65, 10, (110, 134, 190), None, 1.5), os.path.join(out, "icon_nsel.bmp"), OLD_BACK)
    save_bmp(frame_picture(200, 163, 14, ACCENT, (58, 58, 58), 3), os.path.join(out, "icon_sel2.bmp"), NEW_BACK)
    save_bmp(frame_picture(200, 163, 14, (84, 84, 84), None, 1.5), os.path.join(out, "icon_nsel2.bmp"), NEW_BACK)

    for name, colour in APPS:
        for folder, size, old in (("icons", 60, True), ("icons2", 100, False)):
            save_png(app_picture(size, name, colour, False, old), os.path.join(out, folder, name + ".png"))
            save_png(app_picture(size, name, colour, True, old), os.path.join(out, folder, name + "Sel.png"))

    key_pictures(out)


if __name__ == "__main__":
    main()
