#!/usr/bin/env python3
"""Writes legacy_blocks.bin: the payloads of old-format blocks, one after another, as an old
project data file holds them after each header. Run from this folder."""
import struct

out = bytearray()
# Spec (type 13), 4 lines: plain doubles.
out += struct.pack('<4d', 1.5, 2.5, -3.0, 1e-3)
# Time (type 2), 3 lines: flag byte + double each, packed.
for flag, v in [(0, 0.25), (1, -7.0), (0, 1e6)]:
    out += struct.pack('<Bd', flag, v)
# Fresp (type 11), 2 lines: (re, im, coherence) triples.
out += struct.pack('<6d', 1.0, -1.0, 0.9, 2.0, 0.5, 0.8)
# Octave (type 19), 2 bands: three leading doubles, then the bands.
out += struct.pack('<5d', 10.0, 20.0, 30.0, 0.1, 0.2)
# Static (type 1): one double.
out += struct.pack('<d', 4.75)
# Orbit (type 3), 2 lines: signal 1 records, then signal 2 records.
out += struct.pack('<BdBd', 0, 1.0, 0, 2.0)
out += struct.pack('<BdBd', 1, -1.0, 0, -2.0)

with open('legacy_blocks.bin', 'wb') as f:
    f.write(out)
