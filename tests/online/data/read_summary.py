"""Reads an online regulator summary file with the csv module and checks its columns.

Usage: read_summary.py <file> <band counters> <lines>
The header names the columns; every line has one value per column (and the empty field after
the closing ";"). Exit status 0 when all checks pass.
"""
import csv
import sys


def main():
    path, bands, expected_lines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter=";"))
    header = rows[0]
    names = ["date/time", "checked", "saved", "start", "system time change", "head status change",
             "significant change", "spectrum significant change"]
    names += ["nA%d" % (1600 << i) for i in range(bands)]
    names += ["nC", "last", "time interval", "all readings", "one reading"]
    if header != names:
        print("header", header, "expected", names)
        return 1
    body = rows[1:]
    if len(body) != expected_lines:
        print("lines", len(body))
        return 1
    for row in body:
        if len(row) != len(header) + 1 or row[-1] != "":
            print("row", row)
            return 1
        values = dict(zip(header, row))
        counts = {k: int(v) for k, v in values.items() if k not in ("date/time", "nC")}
        nc = values["nC"]
        if "COUNT ERROR" in nc:
            print("count error", row)
            return 1
        band_sum = int(nc) + sum(counts["nA%d" % (1600 << i)] for i in range(bands))
        if band_sum != counts["spectrum significant change"]:
            print("sum", row)
            return 1
        if counts["checked"] < counts["saved"]:
            print("checked", row)
            return 1
    print("ok", len(body), "lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
