#!/usr/bin/env python3
"""Checks density reports independently: usage check_density_report.py (REPORT BASE BANDS)...

Parses the report with csv (delimiter ";"), checks the CR LF line ends, the head lines, the
total, and that every band line's edges equal -/+10^(d L) with L = log10(base^(1/bands)) to 6
significant digits. Prints "ok" and exits 0 when everything matches.
"""
import csv
import io
import math
import sys


def six(x):
    return float("%.6g" % x)


def check(path, base, bands):
    raw = open(path, "rb").read()
    lines = raw.split(b"\n")
    assert lines[-1] == b"", "the report must end with a line end"
    assert all(line.endswith(b"\r") for line in lines[:-1]), "every line must end with CR LF"
    rows = list(csv.reader(io.StringIO(raw.decode("ascii"), newline=""), delimiter=";"))
    width = math.log10((base if base else 2) ** (1.0 / bands))
    assert rows[0] == ["interval: %d" % base, ""], rows[0]
    assert rows[1] == ["bands per interval: %d" % bands, ""], rows[1]
    assert rows[2][0].startswith("done [seconds]: "), rows[2]
    total = int(rows[3][0][len("total: "):])
    counted = 0
    previous = {True: None, False: None}  # last band index of the negative and positive lines
    for row in rows[4:]:
        assert row[-1] == "", row  # every line ends with ";"
        if len(row) == 4:  # the zero line: 0;0;count;
            assert row[0] == "0" and row[1] == "0", row
            counted += int(row[2])
            continue
        assert len(row) == 5, row
        d, low, high, count = int(row[0]), float(row[1]), float(row[2]), int(row[3])
        if low < 0:
            expected_low, expected_high = -(10 ** ((d + 1) * width)), -(10 ** (d * width))
        else:
            expected_low, expected_high = 10 ** (d * width), 10 ** ((d + 1) * width)
        assert low == six(expected_low), (row, six(expected_low))
        assert high == six(expected_high), (row, six(expected_high))
        negative = low < 0
        assert previous[False] is None or negative is False, "negative bands come first"
        assert previous[negative] is None or d > previous[negative], "band indexes must ascend"
        previous[negative] = d
        counted += count
    assert counted == total, (counted, total)


def main():
    args = sys.argv[1:]
    assert args and len(args) % 3 == 0, "expected REPORT BASE BANDS triples"
    for i in range(0, len(args), 3):
        check(args[i], int(args[i + 1]), int(args[i + 2]))
    print("ok")


if __name__ == "__main__":
    main()
