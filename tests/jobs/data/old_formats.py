"""Writes records and balancer projects in the old single-file formats, and checks what the
converters made of them.

usage:
  old_formats.py record VERSION PATH [--ac 1,0,1,0] [--blocks N] [--period P] [--ppr X]
                 [--junk N] [--cut] [--bad-block K] [--sens a,b,c,d] [--gain a,b,c,d]
      writes an old record and PATH.json with what a conversion must give
  old_formats.py check-record FOLDER EXPECT.json
      compares the converted folder's "data" and "preview" with the expectation (numpy)
  old_formats.py balancer VERSION PATH [--kind K] [--runs N] [--cut]
      writes an old balancer project

Old record: a header (version 2: 262 bytes, 3: 1024, 4: 2048), then blocks of a 16-byte device
status ("KM7", a counter, four big-endian DC words at 7-14, the XOR of bytes 0-14 at 15)
followed by 1024 groups of 8 frames of 3-byte little-endian codes per AC channel on and one
trigger byte."""
import json
import math
import struct
import sys

FS = 65536
GROUPS = 1024
SAMPLES = GROUPS * 8
HEADER_SIZE = {2: 262, 3: 1024, 4: 2048}
START_TIME = 133500000000000000  # a FILETIME in 2024


def options(args):
    out = {}
    i = 0
    while i < len(args):
        key = args[i][2:]
        if i + 1 < len(args) and not args[i + 1].startswith("--"):
            out[key] = args[i + 1]
            i += 2
        else:
            out[key] = True
            i += 1
    return out


def floats(text, default):
    return [float(x) for x in text.split(",")] if text else default


def old_header(version, ac, tacho, sens, gain, ppr):
    h = bytearray(HEADER_SIZE[version])
    struct.pack_into("<II", h, 0, version, 7)
    h[8:12] = bytes(ac)
    h[12] = tacho
    for c in range(4):
        # kind, icp, output, unit id (m/s), prefix (milli), 4 unused bytes
        struct.pack_into("<IBIii", h, 13 + 21 * c, 0, 1, 0, 5, 5)
    struct.pack_into("<4f", h, 97, *sens)
    struct.pack_into("<4f", h, 113, *gain)
    struct.pack_into("<ff", h, 129, 1.0, 1.0)
    struct.pack_into("<fff", h, 137, 0.5, ppr, 0.5)
    struct.pack_into("<fifBf", h, 149, 0.0, 0, 1.0, 0, 10.0)
    if version >= 3:
        struct.pack_into("<Q", h, 166, START_TIME)
    return h


def code_of(channel, n):
    amplitude = 1000000 * (channel + 1)
    return int(round(amplitude * math.sin(2 * math.pi * (channel + 1) * 64 * n / FS)))


def block(index, ac, period):
    status = bytearray(16)
    status[0:3] = b"KM7"
    status[3] = index & 0xFF
    for c in range(4):
        struct.pack_into(">H", status, 7 + 2 * c, 1000 * (c + 1) + index)
    x = 0
    for b in status[:15]:
        x ^= b
    status[15] = x
    on = [c for c in range(4) if ac[c]]
    out = bytearray(status)
    first = index * SAMPLES
    for g in range(GROUPS):
        trigger = 0
        for s in range(8):
            n = first + g * 8 + s
            for c in on:
                out += struct.pack("<i", code_of(c, n))[:3]
            if period and n % period == 0:
                trigger |= 1 << s
        out.append(trigger)
    return out


def write_record(version, path, opts):
    ac = [int(x) for x in opts.get("ac", "1,0,1,0").split(",")]
    blocks = int(opts.get("blocks", 3))
    period = int(opts.get("period", 512))
    ppr = float(opts.get("ppr", 1.0))
    sens = floats(opts.get("sens"), [2.0, 1.0, 0.5, 1.0])
    gain = floats(opts.get("gain"), [1.0, 1.0, 2.0, 1.0])
    junk = int(opts.get("junk", 0))
    bad = int(opts.get("bad-block", -1))
    data = [block(i, ac, period) for i in range(blocks)]
    whole = blocks
    if bad >= 0:
        data[bad][0] = ord("X")
        whole = bad
    body = b"".join(data)
    if opts.get("cut"):
        body = body[:-100]
        whole = min(whole, blocks - 1)
    with open(path, "wb") as f:
        f.write(old_header(version, ac, 1, sens, gain, ppr))
        f.write(bytes((i * 37 + 11) & 0x7F for i in range(junk)))
        f.write(body)
    expect = {"ac": ac, "blocks": whole, "block_size": len(data[0]), "period": period, "ppr": ppr,
              "sens": sens, "gain": gain, "blocks_hex_start": None}
    with open(path + ".json", "w") as f:
        json.dump(expect, f)
    with open(path + ".data", "wb") as f:
        f.write(b"".join(data[:whole]))


def check_record(folder, expect_path):
    import numpy as np
    expect = json.load(open(expect_path))
    base = expect_path[:-len(".json")]
    data = open(folder + "/data", "rb").read()
    want = open(base + ".data", "rb").read()
    if data != want:
        sys.exit("data: %d bytes, %d expected, equal prefix %s" % (len(data), len(want), data[:len(want)] == want[:len(data)]))
    ac = expect["ac"]
    on = [c for c in range(4) if ac[c]]
    k = len(on)
    size = expect["block_size"]
    blocks = expect["blocks"]
    preview = np.frombuffer(open(folder + "/preview", "rb").read(), dtype="<f4")
    floats_per = 1 + 2 * k
    if preview.size != blocks * floats_per:
        sys.exit("preview: %d floats, %d expected" % (preview.size, blocks * floats_per))
    preview = preview.reshape(blocks, floats_per)
    for b in range(blocks):
        raw = np.frombuffer(data[b * size + 16:(b + 1) * size], dtype=np.uint8).reshape(GROUPS, 24 * k + 1)
        samples = raw[:, :24 * k].reshape(GROUPS * 8, k, 3).astype(np.int32)
        codes = samples[:, :, 0] | (samples[:, :, 1] << 8) | (samples[:, :, 2] << 16)
        codes = np.where(codes & 0x800000, codes - 0x1000000, codes)
        for i, c in enumerate(on):
            values = codes[:, i] * expect["gain"][c] * 13800.0 / 8388608.0 / (expect["sens"][c] or 1.0)
            got = preview[b, 1 + 2 * i:3 + 2 * i]
            if not np.allclose(got, [values.min(), values.max()], rtol=1e-5):
                sys.exit("block %d channel %d: preview %s, decoded %s" % (b, c, got, [values.min(), values.max()]))
        if b >= 1 and expect["period"]:
            speed = FS / expect["period"] / expect["ppr"]
            if not np.isclose(preview[b, 0], speed, rtol=1e-5):
                sys.exit("block %d: tacho %g, %g expected" % (b, preview[b, 0], speed))


def old_unit(buf, offset, unit_id, prefix, code):
    struct.pack_into("<iii", buf, offset, unit_id, prefix, code)


def write_balancer(version, path, opts):
    kind = int(opts.get("kind", 2))
    runs = int(opts.get("runs", 4))
    s = bytearray(155)
    s[0:10] = b"old rotor\0"
    struct.pack_into("<III", s, 50, kind, 1, 1)
    old_unit(s, 62, 5, 5, 2)    # mm/s, code 2
    old_unit(s, 74, 14, 4, 1)   # rpm
    old_unit(s, 86, 18, 4, 1)   # g
    struct.pack_into("<I", s, 98, 1)
    s[110] = 6
    struct.pack_into("<f", s, 119, 1500.0)
    s[123] = 9
    out = struct.pack("<I", version & 0xFFFFFFFF) + bytes(s)
    for r in range(runs):
        rec = bytearray(128)
        rec[0] = 0
        rec[1] = 1
        struct.pack_into("<QII", rec, 2, START_TIME + r, r, 2 * r)
        rec[18] = 3
        rec[19] = 4
        old_unit(rec, 20, 5, 5, 3)
        old_unit(rec, 32, 14, 4, 1)
        old_unit(rec, 44, 18, 4, 1)
        struct.pack_into("<5d", rec, 56, 1.5 + r, 30.0 * r, 1500.0, 10.0 * r, 0.25 * r)
        out += bytes(rec)
    if opts.get("cut"):
        out = out[:-50]
    with open(path, "wb") as f:
        f.write(out)


def main():
    cmd = sys.argv[1]
    if cmd == "record":
        write_record(int(sys.argv[2]), sys.argv[3], options(sys.argv[4:]))
    elif cmd == "check-record":
        check_record(sys.argv[2], sys.argv[3])
    elif cmd == "balancer":
        write_balancer(int(sys.argv[2]), sys.argv[3], options(sys.argv[4:]))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
