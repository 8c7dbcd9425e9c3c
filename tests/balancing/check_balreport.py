"""Checks a balancing report against its template: without its replacements the report equals the
template without its placeholders, byte for byte; the escapes decode; every picture is a PNG of
384 x 384 whose chunk CRCs check."""
import re
import struct
import sys
import zlib

templ = open(sys.argv[1], "rb").read()
report = open(sys.argv[2], "rb").read()

pictures = re.findall(rb"\{\\pict\\pngblip\\picwgoal5760\\pichgoal5760\r\n([0-9a-f]*)\r\n\}", report)
assert pictures, "no picture"
for hexed in pictures:
    png = bytes.fromhex(hexed.decode())
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos = 8
    first = True
    while pos < len(png):
        length, = struct.unpack(">I", png[pos:pos + 4])
        kind = png[pos + 4:pos + 8]
        data = png[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", png[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + data) & 0xFFFFFFFF == crc, "bad CRC in " + kind.decode()
        if first:
            assert kind == b"IHDR"
            w, h = struct.unpack(">II", data[:8])
            assert (w, h) == (384, 384), (w, h)
            first = False
        pos += 12 + length
        if kind == b"IEND":
            break
    assert pos == len(png)

stripped = re.sub(rb"\{\\pict\\pngblip[^}]*\}", b"", report)
stripped = re.sub(rb"(\\u-?[0-9]+\?)+", b"", stripped)
bare = re.sub(rb"\$&[^$&]*&&", b"", templ)
assert stripped == bare, "report and template differ outside the placeholders"

texts = []
for run in re.findall(rb"((?:\\u-?[0-9]+\?)+)", report):
    codes = [int(c) for c in re.findall(rb"-?[0-9]+", run)]
    units = [c + 65536 if c < 0 else c for c in codes]
    texts.append(struct.pack("<%dH" % len(units), *units).decode("utf-16-le"))
assert "Fan" in texts, texts[:5]
print("ok", len(texts), "texts,", len(pictures), "pictures")
