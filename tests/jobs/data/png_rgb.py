#!/usr/bin/python3
"""Checks a PNG against raw pixels, with a reader of its own (zlib and struct only).

Usage: png_rgb.py PNG RAW. RAW holds the width and the height (two little-endian 32-bit numbers)
and then the rows of 8-bit R, G, B triples. Exit 0 when the PNG is an 8-bit RGB image (colour
type 2, not interlaced) of that size whose pixels are those bytes; otherwise it says why.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at, header, idat = 8, None, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, f"bad CRC of {kind}"
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour == 2, f"not 8-bit RGB: depth {depth}, colour type {colour}"
    assert interlace == 0, "interlaced"
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = previous[x]
            c = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            else:
                assert kind == 0, f"filter {kind}"
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows)


def main(png, raw):
    width, height, pixels = read_png(png)
    expected = open(raw, "rb").read()
    ew, eh = struct.unpack("<II", expected[:8])
    if (width, height) != (ew, eh):
        print(f"size {width}x{height}, expected {ew}x{eh}")
        return 1
    if pixels != expected[8:]:
        first = next(i for i in range(len(pixels)) if pixels[i] != expected[8 + i])
        print(f"pixel {first // 3 % width},{first // 3 // width} differs")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
