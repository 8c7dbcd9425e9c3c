#!/usr/bin/env python3
"""Writes references.bin: a project "references" file made without our writer. Records carry no
settings (byte 29 = 0), so the reader takes the buffer's. Point 9 has two index entries; the
later one (three lines) must win. Run from this folder."""
import struct

T = 133500000000000000  # FILETIME of the readings


def header(lines, speed):
    h = bytearray(131)
    struct.pack_into('<I', h, 0, 0)            # point id (unused in references)
    struct.pack_into('<Q', h, 4, T)            # time stamp
    struct.pack_into('<Q', h, 12, T)           # start time
    struct.pack_into('<d', h, 41, speed)       # speed
    struct.pack_into('<i', h, 53, lines)       # line count
    struct.pack_into('<i', h, 127, 1)          # linear values
    return bytes(h)


def record(values, speed=0.0):
    return header(len(values), speed) + struct.pack('<%df' % len(values), *values)


body = bytearray(8)
index = []
for point, values, speed in [(7, [0.1, 2.5, -1e-3], 24.5), (9, [1.0, 2.0], 0.0),
                             (9, [5.0, 6.0, 7.0], 0.0), (11, [], 0.0)]:
    index.append((point, len(body)))
    body += record(values, speed)
index_offset = len(body)
for point, offset in index:
    body += struct.pack('<IQ', point, offset)
struct.pack_into('<Q', body, 0, index_offset)
with open('references.bin', 'wb') as f:
    f.write(body)
