"""Reads an analyser CSV export with python's csv module and compares its rows.

usage: csv_check.py FILE EXPECTED.json
The file must begin with the UTF-8 byte-order mark and every line end with ";" CR LF. EXPECTED is
{"rows": [[cell, ...], ...]}: row i of the file must hold these cells followed by the empty cell
after the last ";"; a cell ending with "*" matches any text that begins with the rest.
Exit status 0 on a match, 1 with the reason on stderr otherwise."""
import csv
import io
import json
import sys


def fail(reason):
    sys.stderr.write(reason + "\n")
    sys.exit(1)


def match(want, have):
    return have.startswith(want[:-1]) if want.endswith("*") else have == want


raw = open(sys.argv[1], "rb").read()
if not raw.startswith(b"\xef\xbb\xbf"):
    fail("no byte-order mark")
text = raw[3:].decode("utf-8")  # every cell is UTF-8
lines = text.split("\r\n")
if lines[-1] != "":
    fail("the last line has no CR LF")
for number, line in enumerate(lines[:-1], 1):
    if not line.endswith(";") or "\n" in line or "\r" in line:
        fail("line %d does not end with ';' CR LF: %r" % (number, line))
rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=";"))
expected = json.load(open(sys.argv[2]))["rows"]
i = 0
for k, want in enumerate(expected):
    if i >= len(rows):
        fail("row %d missing, wanted %r" % (i + 1, want))
    have = rows[i]
    if have[-1:] != [""]:
        fail("row %d: no cell after the last ';': %r" % (i + 1, have))
    have = have[:-1]
    if len(have) != len(want) or not all(match(w, h) for w, h in zip(want, have)):
        fail("row %d: %r, wanted %r" % (i + 1, have, want))
    i += 1
if i != len(rows):
    fail("%d rows more than wanted" % (len(rows) - i))
sys.exit(0)
