#!/usr/bin/env python3
"""Writes the "data" and "preview" files of a recorder record, independently of the program, and
the overview columns a reader must show for given views, computed with numpy.

Usage:
  make_record_fixture.py FOLDER --channels 0,2 --groups G --blocks N [--status-first]
                         [--preview-records P] [--partial-bytes B] [--seed S]
                         [--view FIRST LAST SOURCE OUT]...

Blocks: G groups of 8 frames (one 3-byte little-endian code per AC channel) and a trigger byte
(bit i = mark of frame i), and the 16-byte device status ("KM7", counter, ..., XOR of bytes
0-14) at the end of the block, or at its start with --status-first. Values are code x 13800 /
8388607 mV. "preview" holds one record per block (min and max per AC channel as float32); with
--preview-records only the first P (a short file). --partial-bytes appends B bytes of a block
that is not whole to "data".

Each --view writes OUT: one line per column, per AC channel "min max" (repr of the doubles),
for the view of samples FIRST..LAST read from SOURCE ("data": every sample; "preview": the
preview records, one per block), with the column rules of the overview:
  data:    column = (sample - first) * C // (last - first + 1),   C = min(samples, 1000)
  preview: column = (block - first block) * 1000 // blocks in view
The first line of OUT is the column count; then per column the last non-zero mark (data views).
"""

import argparse

import numpy as np

FULL_SCALE = 13800.0
MAX_CODE = 8388607


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--channels", required=True)
    ap.add_argument("--groups", type=int, required=True)
    ap.add_argument("--blocks", type=int, required=True)
    ap.add_argument("--status-first", action="store_true")
    ap.add_argument("--preview-records", type=int, default=None)
    ap.add_argument("--partial-bytes", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--view", nargs=4, action="append", default=[])
    a = ap.parse_args()

    channels = [int(c) for c in a.channels.split(",") if c != ""]
    n = len(channels)
    groups, blocks = a.groups, a.blocks
    spb = groups * 8
    rng = np.random.default_rng(a.seed)
    # Codes: a slow sine per channel plus noise, each channel its own scale.
    t = np.arange(blocks * spb, dtype=np.float64)
    codes = np.empty((blocks * spb, n), dtype=np.int64)
    for k in range(n):
        wave = (k + 1) * 300000.0 * np.sin(2 * np.pi * t / (spb * 37.0 + k)) + rng.normal(0, 20000.0, t.size)
        codes[:, k] = np.clip(np.trunc(wave), -MAX_CODE, MAX_CODE).astype(np.int64)
    marks = np.zeros(blocks * spb, dtype=np.uint8)
    marks[rng.choice(blocks * spb, size=max(1, blocks // 3), replace=False)] = 1

    group_size = 24 * n + 1
    out = bytearray()
    for b in range(blocks):
        status = bytearray(16)
        status[0:3] = b"KM7"
        status[3] = b % 256
        x = 0
        for v in status[:15]:
            x ^= v
        status[15] = x
        body = bytearray(group_size * groups)
        c = codes[b * spb:(b + 1) * spb]
        u = (c & 0xFFFFFF).astype(np.uint32)
        trip = np.stack([(u & 0xFF), (u >> 8) & 0xFF, (u >> 16) & 0xFF], axis=-1).astype(np.uint8)  # spb, n, 3
        trip = trip.reshape(groups, 8 * n * 3)
        m = marks[b * spb:(b + 1) * spb].reshape(groups, 8)
        tb = np.zeros(groups, dtype=np.uint8)
        for i in range(8):
            tb |= (m[:, i] << i).astype(np.uint8)
        arr = np.concatenate([trip, tb[:, None]], axis=1)
        body[:] = arr.tobytes()
        out += (status + body) if a.status_first else (body + status)
    out += bytes(a.partial_bytes)
    with open(a.folder + "/data", "wb") as f:
        f.write(out)

    values = codes.astype(np.float64) * FULL_SCALE / MAX_CODE
    per_block = values.reshape(blocks, spb, n)
    lo = per_block.min(axis=1).astype(np.float32)
    hi = per_block.max(axis=1).astype(np.float32)
    prev = np.empty((blocks, 2 * n), dtype="<f4")
    prev[:, 0::2] = lo
    prev[:, 1::2] = hi
    count = blocks if a.preview_records is None else a.preview_records
    with open(a.folder + "/preview", "wb") as f:
        f.write(prev[:count].tobytes())

    for first, last, source, path in a.view:
        first, last = int(first), int(last)
        lines = []
        if source == "data":
            samples = last - first + 1
            cols = min(samples, 1000)
            col = (np.arange(first, last + 1) - first) * cols // samples
            lines.append(str(cols))
            for c in range(cols):
                sel = col == c
                parts = []
                for k in range(n):
                    v = values[first:last + 1, k][sel]
                    parts.append("%r %r" % (float(v.min()), float(v.max())))
                mk = marks[first:last + 1][sel]
                nz = mk[mk != 0]
                parts.append(str(int(nz[-1]) if nz.size else 0))
                lines.append(" ".join(parts))
        else:
            fb, lb = first // spb, last // spb
            nb = lb - fb + 1
            cols = 1000
            col = (np.arange(fb, lb + 1) - fb) * cols // nb
            lines.append(str(cols))
            for c in range(cols):
                sel = col == c
                parts = []
                for k in range(n):
                    parts.append("%r %r" % (float(lo[fb:lb + 1, k][sel].min()), float(hi[fb:lb + 1, k][sel].max())))
                parts.append("0")
                lines.append(" ".join(parts))
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
