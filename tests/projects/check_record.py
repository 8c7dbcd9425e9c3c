#!/usr/bin/env python3
"""Checks a recorder record folder made by the program against its byte layout, read with
tools/read_record.py (header, block status) and numpy (samples, preview).

Usage: check_record.py READ_RECORD_PY FOLDER AC_CHANNELS   (AC_CHANNELS e.g. "0,2")

Checks: the header's AC channels are AC_CHANNELS; "data" is k whole blocks of
(24 * AC + 1) * groups + 16 bytes; each block's status begins "KM7", byte 3 counts on by one
modulo 256 and byte 15 is the XOR of bytes 0-14; "preview" holds per block the speed, the DC
values and, per AC channel, the minimum and maximum of the block's decoded samples as float32.
Prints "blocks=<k> start=<start time> first_counter=<c> first_mark_block=<b> groups=<g> rate=<r>"
(b: the first block with a trigger bit, -1 for none) and exits 0, or names the failure and
exits 1.
"""

import importlib.util
import sys

import numpy as np


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def main():
    spec = importlib.util.spec_from_file_location("read_record", sys.argv[1])
    rr = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(rr)
    folder = sys.argv[2]
    expected = [int(c) for c in sys.argv[3].split(",") if c != ""]

    header = rr.read_header(folder + "/header")
    fmt = header["format"]
    channels = [i for i in range(4) if fmt["ac"][i]]
    if channels != expected:
        fail("AC channels %s, expected %s" % (channels, expected))
    dc = [i for i in range(4) if fmt["dc"][i]]
    groups = header["groups_per_block"]
    if header["trailer_size"] != 16:
        fail("status size %d" % header["trailer_size"])
    group_size = 24 * len(channels) + 1
    block_size = group_size * groups + 16
    data = np.fromfile(folder + "/data", dtype=np.uint8)
    if data.size % block_size != 0:
        fail("data of %d bytes is not whole blocks of %d" % (data.size, block_size))
    k = data.size // block_size
    if k == 0:
        fail("no blocks")
    blocks = data.reshape(k, block_size)

    status = blocks[:, block_size - 16:]
    for b in range(k):
        t = bytes(status[b])
        if t[:3] != b"KM7":
            fail("block %d status begins %r" % (b, t[:3]))
        if not rr.trailer_valid(t):
            fail("block %d status XOR" % b)
    counters = status[:, 3].astype(np.int64)
    if np.any((np.diff(counters) % 256) != 1):
        fail("block counters do not count on by one: %s" % counters[:20].tolist())

    # Samples: groups of 8 frames of 3-byte codes per channel, then the trigger byte.
    groups_bytes = blocks[:, :group_size * groups].reshape(k, groups, group_size)
    frames = groups_bytes[:, :, :24 * len(channels)].reshape(k, groups, 8, len(channels), 3).astype(np.int32)
    codes = frames[..., 0] | (frames[..., 1] << 8) | (frames[..., 2] << 16)
    codes = np.where(codes & 0x800000, codes - (1 << 24), codes)
    values = codes.astype(np.float64) * rr.FULL_SCALE / rr.MAX_CODE  # k, groups, 8, channels

    floats = (1 if fmt["tacho"] else 0) + len(dc) + 2 * len(channels)
    preview = np.fromfile(folder + "/preview", dtype="<f4")
    if preview.size != k * floats:
        fail("preview of %d floats for %d blocks of %d" % (preview.size, k, floats))
    preview = preview.reshape(k, floats)
    first_ac = floats - 2 * len(channels)
    for n, c in enumerate(channels):
        per_block = values[..., n].reshape(k, groups * 8)
        low = per_block.min(axis=1).astype(np.float32)
        high = per_block.max(axis=1).astype(np.float32)
        if not np.array_equal(preview[:, first_ac + 2 * n], low):
            fail("channel %d preview minima differ from the data" % c)
        if not np.array_equal(preview[:, first_ac + 2 * n + 1], high):
            fail("channel %d preview maxima differ from the data" % c)
    trigger_bits = groups_bytes[:, :, group_size - 1]
    marked = np.nonzero(np.any(trigger_bits != 0, axis=1))[0]
    first_mark = int(marked[0]) if marked.size else -1
    print("blocks=%d start=%d first_counter=%d first_mark_block=%d groups=%d rate=%d" % (
        k, header["start_time"], int(counters[0]), first_mark, groups, fmt["rate"]))


if __name__ == "__main__":
    main()
