#!/usr/bin/env python3
"""Reads a measuring script "script.k20" from its byte layout alone and prints, one per line:
the version, the channel group count, the measurement definition count, the script's name and
the name of each measurement definition. Exits non-zero when the blocks do not tile the file.

Layout (little-endian; every block starts with a u32 length that counts itself):
  0  u32 version (1)
  4  header block: +4 u32 group count, +8 u32 definition count, +12 u32 word, +16 u8[4] options,
     +20 u8[32] reserved, +52 settings record (223 bytes), +275 three lists (u32 count, blocks),
     u8 flag, u32 name byte count, UTF-16LE name, u8 flag
  then group count group blocks, then definition count definition blocks; a definition block
  holds the measurement definition block: +4 u32 length, +8 u32 id, +12 u8[50] name.
"""
import struct
import sys


def block_end(data, at):
    (length,) = struct.unpack_from("<I", data, at)
    if length < 4 or at + length > len(data):
        raise ValueError("block at %d of length %d leaves the file" % (at, length))
    return at + length


def main(path):
    data = open(path, "rb").read()
    (version,) = struct.unpack_from("<I", data, 0)
    header = 4
    header_end = block_end(data, header)
    groups, definitions = struct.unpack_from("<II", data, header + 4)
    at = header + 275
    for _ in range(3):
        (count,) = struct.unpack_from("<I", data, at)
        at += 4
        for _ in range(count):
            at = block_end(data, at)
    at += 1
    (name_bytes,) = struct.unpack_from("<I", data, at)
    at += 4
    name = data[at:at + name_bytes].decode("utf-16-le")
    at += name_bytes + 1
    if at != header_end:
        raise ValueError("header fields end at %d, its block at %d" % (at, header_end))
    at = header_end
    for _ in range(groups):
        at = block_end(data, at)
    names = []
    for _ in range(definitions):
        end = block_end(data, at)
        raw = data[at + 12:at + 62]
        names.append(raw.split(b"\0", 1)[0].decode("utf-8"))
        at = end
    if at != len(data):
        raise ValueError("%d bytes after the last block" % (len(data) - at))
    print(version)
    print(groups)
    print(definitions)
    print(name)
    for item in names:
        print(item)


if __name__ == "__main__":
    main(sys.argv[1])
