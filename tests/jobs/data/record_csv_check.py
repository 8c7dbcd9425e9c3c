#!/usr/bin/env python3
"""Checks a record CSV file against a numpy decode of the record's "data" file.

  record_csv_check.py DATA CSV RATE AC SENS DC TRIG
    AC   enabled AC places, 1-based, comma separated ("1,3"); SENS their sensitivities
    DC   enabled DC places ("2"); TRIG 1 when the trigger is on
The data file holds blocks of 1024 groups (8 frames of a 3-byte little-endian code per enabled
AC channel, then one trigger byte whose bit j marks frame j) and a 16-byte status whose bytes 7..14
are four big-endian DC words. Prints "ok" or what differs; exit 1 on a difference.
"""
import csv
import sys

import numpy as np


def main():
    data, path, rate = sys.argv[1], sys.argv[2], int(sys.argv[3])
    ac = [int(x) for x in sys.argv[4].split(",") if x]
    sens = [float(x) for x in sys.argv[5].split(",") if x]
    dc = [int(x) for x in sys.argv[6].split(",") if x]
    trig = sys.argv[7] == "1"
    n = len(ac)
    group = n * 24 + 1
    block = 1024 * group + 16
    raw = np.fromfile(data, dtype=np.uint8)
    if raw.size % block:
        sys.exit("data is not whole blocks")
    blocks = raw.reshape(-1, block)
    groups = blocks[:, :1024 * group].reshape(len(blocks), 1024, group)
    frames = groups[:, :, :n * 24].reshape(len(blocks), 1024, 8, n, 3).astype(np.int32)
    codes = frames[..., 0] | frames[..., 1] << 8 | frames[..., 2] << 16
    codes = np.where(codes >= 1 << 23, codes - (1 << 24), codes).reshape(-1, n)
    columns = [codes[:, k] * 13800.0 / 8388608.0 / sens[k] for k in range(n)]
    status = blocks[:, 1024 * group:]
    for c in dc:
        words = (status[:, 7 + 2 * (c - 1)].astype(np.int32) << 8 | status[:, 8 + 2 * (c - 1)]).astype(np.int16)
        columns.append(np.repeat(words * 6025.0 / 8192.0, 8192))
    if trig:
        bits = (groups[:, :, -1:] >> np.arange(8)) & 1
        columns.append(bits.reshape(-1).astype(float))
    expected = np.column_stack(columns)

    with open(path, newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    head = ["fs:%d" % rate, ""]
    if rows[0] != head:
        sys.exit("first line %r, expected %r" % (rows[0], head))
    names = rows[1]
    if names[-1] != "":
        sys.exit("second line does not end with ';'")
    print("names", ";".join(names))
    body = rows[2:]
    if len(body) != expected.shape[0]:
        sys.exit("%d rows, expected %d" % (len(body), expected.shape[0]))
    if any(len(r) != expected.shape[1] + 1 or r[-1] != "" for r in body):
        sys.exit("a row has another field count")
    values = np.array([[float(x) for x in r[:-1]] for r in body])
    if not np.allclose(values, expected, rtol=1e-5, atol=1e-12):
        i = int(np.argmax(np.abs(values - expected).max(axis=1)))
        sys.exit("row %d: %r, expected %r" % (i, values[i].tolist(), expected[i].tolist()))
    print("ok")


if __name__ == "__main__":
    main()
