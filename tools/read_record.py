#!/usr/bin/env python3
"""Reads a recorder record folder ("header", "data", "preview", "tail") and prints it as JSON.

Written from the byte layout alone, without the program's code, so that tests can check the
C++ writer against a second reader.

header file:  i32 version (5), then the header block
  header block: u32 length, settings block (34), info block, trigger block (29), start trigger (29)
  settings block: u32 length 34, i32 rate, u8 flag, u32 v1, u32 v2, u32 v3, u8[4] AC on,
                  u8[4] DC on, u8 tacho on, u32 v4
  info block:   u32 length, settings block, u32 format value, u32 groups per block,
                u32 trailer size, u32 format value 2, u64 start time, u32[4] inputs,
                9 nested blocks (4 sensors, 4 DC channels, tacho), f32[4] factors, f32 A, f32 B,
                i32 bias
data file:    blocks of groups (8 frames of 3-byte LE PCM per AC channel on, then a tacho
              byte) followed by the trailer ("KM7", counter, ..., xor of bytes 0..14)
preview file: per block f32: tacho value (tacho on), DC values, min and max per AC channel
tail file:    u32 length 29, u8 flag, u8[6][4] groups

Usage: read_record.py FOLDER [--samples N]   (N samples per channel in the output, default all)
"""

import json
import struct
import sys

FULL_SCALE = 13800.0
MAX_CODE = (1 << 23) - 1


def read_settings(buf, at):
    length = struct.unpack_from("<I", buf, at)[0]
    rate, flag = struct.unpack_from("<iB", buf, at + 4)
    ac = list(buf[at + 21:at + 25])
    dc = list(buf[at + 25:at + 29])
    tacho = buf[at + 29]
    return {"length": length, "rate": rate, "flag": flag, "ac": ac, "dc": dc, "tacho": tacho}


def read_header(path):
    with open(path, "rb") as f:
        buf = f.read()
    version = struct.unpack_from("<i", buf, 0)[0]
    if version != 5:
        raise ValueError("header version %d" % version)
    at = 4
    header_length = struct.unpack_from("<I", buf, at)[0]
    settings = read_settings(buf, at + 4)
    info_at = at + 4 + settings["length"]
    info_length = struct.unpack_from("<I", buf, info_at)[0]
    fmt = read_settings(buf, info_at + 4)
    p = info_at + 4 + fmt["length"]
    format_value, groups, trailer, format_value2, start = struct.unpack_from("<IIIIQ", buf, p)
    p += 24
    inputs = list(struct.unpack_from("<4I", buf, p))
    p += 16
    for _ in range(9):
        p += struct.unpack_from("<I", buf, p)[0]
    factors = list(struct.unpack_from("<4f", buf, p))
    factor_a, factor_b, bias = struct.unpack_from("<ffi", buf, p + 16)
    if p + 28 != info_at + info_length:
        raise ValueError("info block length does not match its fields")
    if header_length != 96 + info_length:
        raise ValueError("header block length does not match the info block")
    return {
        "settings": settings, "format": fmt, "format_value": format_value, "groups_per_block": groups,
        "trailer_size": trailer, "format_value2": format_value2, "start_time": start, "inputs": inputs,
        "factors": factors, "factor_a": factor_a, "factor_b": factor_b, "bias": bias,
    }


def decode24(b0, b1, b2):
    code = b0 | (b1 << 8) | (b2 << 16)
    if code & 0x800000:
        code -= 1 << 24
    return code * FULL_SCALE / MAX_CODE


def trailer_valid(t):
    x = 0
    for b in t[:15]:
        x ^= b
    return t[:3] == b"KM7" and x == t[15]


def main():
    folder = sys.argv[1]
    limit = None
    if len(sys.argv) > 3 and sys.argv[2] == "--samples":
        limit = int(sys.argv[3])
    header = read_header(folder + "/header")
    fmt = header["format"]
    channels = [i for i in range(4) if fmt["ac"][i]]
    dc = [i for i in range(4) if fmt["dc"][i]]
    groups = header["groups_per_block"]
    trailer = header["trailer_size"]
    group_size = len(channels) * 24 + 1
    block_size = group_size * groups + trailer
    with open(folder + "/data", "rb") as f:
        data = f.read()
    if len(data) % block_size:
        raise ValueError("data is not whole blocks")
    samples = {str(c): [] for c in channels}
    tacho = []
    counters = []
    valid = []
    for b in range(len(data) // block_size):
        block = data[b * block_size:(b + 1) * block_size]
        tail = block[len(block) - trailer:]
        front = not trailer_valid(tail[-16:]) and trailer_valid(block[:16])
        groups_at = trailer if front else 0
        t = block[:16] if front else tail[-16:] if trailer >= 16 else b""
        valid.append(bool(t) and trailer_valid(t))
        counters.append(t[3] if t else None)
        for g in range(groups):
            gat = groups_at + g * group_size
            for frame in range(8):
                for k, c in enumerate(channels):
                    s = gat + (frame * len(channels) + k) * 3
                    samples[str(c)].append(decode24(block[s], block[s + 1], block[s + 2]))
            tacho.append(block[gat + group_size - 1])
    if limit is not None:
        samples = {k: v[:limit] for k, v in samples.items()}
    floats = (1 if fmt["tacho"] else 0) + len(dc) + 2 * len(channels)
    with open(folder + "/preview", "rb") as f:
        raw = f.read()
    preview = [list(struct.unpack_from("<%df" % floats, raw, i * 4 * floats)) for i in range(len(raw) // (4 * floats))]
    with open(folder + "/tail", "rb") as f:
        tb = f.read()
    tail = {"flag": tb[4], "groups": [list(tb[5 + 4 * i:9 + 4 * i]) for i in range(6)]}
    json.dump({
        "rate": fmt["rate"], "channels": channels, "dc_channels": dc, "tacho_on": fmt["tacho"],
        "groups_per_block": groups, "trailer_size": trailer, "inputs": header["inputs"],
        "start_time": header["start_time"], "bias": header["bias"], "blocks": len(data) // block_size,
        "samples": samples, "tacho": tacho, "counters": counters, "trailers_valid": valid,
        "preview": preview, "tail": tail,
    }, sys.stdout)


if __name__ == "__main__":
    main()
