#!/usr/bin/env python3
"""Writes the BMP files of the bitmap-canvas tests into bmp/ beside this script.

Made with struct only, independently of the program's reader. Pixel (x, y), y from the top, of the
good pictures has the colour R = 40 * x + 10, G = 50 * y + 20, B = 7 * (x + y) + 30.
"""
import os
import struct

W, H = 5, 3  # odd width: rows are padded
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bmp")


def rgb(x, y):
    return (40 * x + 10, 50 * y + 20, 7 * (x + y) + 30)


def rows(bits, top_down, width=W, height=H):
    out = b""
    order = range(height) if top_down else range(height - 1, -1, -1)
    for y in order:
        row = b""
        for x in range(width):
            r, g, b = rgb(x, y)
            row += bytes([b, g, r]) + (b"\xff" if bits == 32 else b"")
        row += b"\0" * ((4 - len(row) % 4) % 4)
        out += row
    return out


def bmp(pixels, width=W, height=H, bits=24, compression=0, planes=1, offset=54, size=None, header=40,
        magic=b"BM", palette=b"", pad_header=True):
    info = struct.pack("<IiiHHIIiiII", header, width, height, planes, bits, compression, len(pixels),
                       2835, 2835, 0, 0)
    if pad_header:
        info += b"\0" * (header - 40)
    body = info + palette
    gap = offset - 14 - len(body)
    total = 14 + len(body) + max(gap, 0) + len(pixels)
    head = magic + struct.pack("<IHHI", total if size is None else size, 0, 0, offset)
    return head + body + b"\0" * max(gap, 0) + pixels


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    good = rows(24, False)
    write("good_bottom_up.bmp", bmp(good))
    write("good_top_down.bmp", bmp(rows(24, True), height=-H))
    # The file-size field is not used: a wrong one does not matter when the pixels are all there.
    write("good_size_field_zero.bmp", bmp(good, size=0))
    write("good_v5_header.bmp", bmp(good, header=124, offset=14 + 124))
    write("bad_32_bits.bmp", bmp(rows(32, False), bits=32))
    rle = bytes([W, 1, 0, 0]) * H + bytes([0, 1])
    write("bad_rle8.bmp", bmp(rle, bits=8, compression=1, offset=54 + 1024, palette=b"\0" * 1024))
    write("bad_truncated_pixels.bmp", bmp(good)[:-5])
    write("bad_headers_only.bmp", bmp(good)[:40])
    write("bad_not_bm.bmp", bmp(good, magic=b"MB"))
    write("bad_two_planes.bmp", bmp(good, planes=2))
    write("bad_offset_inside_headers.bmp", bmp(good, offset=20)[:54] + good)
    write("bad_offset_past_end.bmp", bmp(good)[:10] + struct.pack("<I", 0xFFFFFFF0) + bmp(good)[14:])
    write("bad_huge_width.bmp", bmp(good, width=0x7FFFFFFF))
    write("bad_int_min_height.bmp", bmp(good, height=-0x80000000))
    write("bad_product_overflow.bmp", bmp(good, width=0x10000, height=0x10000))
    write("bad_zero_width.bmp", bmp(good, width=0))
    write("bad_header_past_end.bmp", bmp(good, header=0x7FFFFFF0, offset=54, pad_header=False))


if __name__ == "__main__":
    main()
