"""Reader of universal-file-format dataset 58 files (function at nodal degree of freedom),
written from the dataset description: a delimiter line "    -1", the dataset line "    58",
records 1 to 11 in fixed columns, the data in E13.5 fields (six real values or three complex
pairs per line) and a closing delimiter. Every line holds at most 80 columns and ends CR LF.

usage: uff58_reader.py FILE EXPECTED.json
EXPECTED holds the fields to compare: function, ordinate, count, xmin, dx, id, date (record 3 as
written), when (record 3 read as the format's DD-MMM-YY HH:MM:SS, in ISO form),
abscissa/numerator/denominator ([data type, label, units]) and values (complex: re, im, re, ...).
Exit status 0 when the file parses and matches, 1 with the reason on stderr otherwise."""
import datetime
import json
import math
import sys


def fail(reason):
    sys.stderr.write(reason + "\n")
    sys.exit(1)


def read_lines(path):
    raw = open(path, "rb").read()
    if not raw.endswith(b"\r\n"):
        fail("the file does not end with CR LF")
    parts = raw.split(b"\r\n")[:-1]
    lines = []
    for number, part in enumerate(parts, 1):
        if b"\n" in part or b"\r" in part:
            fail("line %d: a bare CR or LF" % number)
        if len(part) > 80:
            fail("line %d: %d columns" % (number, len(part)))
        lines.append(part.decode("latin-1"))
    return lines


def integer(text, what):
    try:
        return int(text)
    except ValueError:
        fail("%s: not an integer: %r" % (what, text))


def real(text, what):
    text = text.strip()
    try:
        return float(text)
    except ValueError:
        fail("%s: not a real: %r" % (what, text))


def axis_record(line, what):
    # I10, 3I5, 1X, 20A1, 1X, 20A1
    padded = line.ljust(67)
    return [integer(padded[0:10], what + " data type"), padded[26:46].rstrip(), padded[47:67].rstrip()]


def parse(path):
    lines = read_lines(path)
    if len(lines) < 14:
        fail("only %d lines" % len(lines))
    if lines[0] != "    -1" or lines[1] != "    58":
        fail("no dataset 58 header: %r %r" % (lines[0], lines[1]))
    if lines[-1] != "    -1":
        fail("no closing delimiter: %r" % lines[-1])
    out = {}
    out["id"] = lines[2].rstrip()
    if len(lines[2]) != 80:
        fail("record 1 is %d columns, not 80" % len(lines[2]))
    out["date"] = lines[4]
    try:
        out["when"] = datetime.datetime.strptime(lines[4].strip(), "%d-%b-%y %H:%M:%S").isoformat()
    except ValueError:
        out["when"] = None
    r6 = lines[7].ljust(80)
    out["function"] = integer(r6[0:5], "record 6 function type")
    r7 = lines[8]
    out["ordinate"] = integer(r7[0:10], "record 7 ordinate type")
    out["count"] = integer(r7[10:20], "record 7 count")
    if integer(r7[20:30], "record 7 spacing") != 1:
        fail("record 7: uneven spacing")
    out["xmin"] = real(r7[30:43], "record 7 abscissa minimum")
    out["dx"] = real(r7[43:56], "record 7 increment")
    out["abscissa"] = axis_record(lines[9], "record 8")
    out["numerator"] = axis_record(lines[10], "record 9")
    out["denominator"] = axis_record(lines[11], "record 10")
    out["zaxis"] = axis_record(lines[12], "record 11")
    complex_data = out["ordinate"] in (5, 6)
    per_line = 6
    wanted = out["count"] * (2 if complex_data else 1)
    values = []
    data = lines[13:-1]
    for number, line in enumerate(data):
        if len(line) % 13 != 0:
            fail("data line %d: %d columns" % (number + 1, len(line)))
        fields = [line[i:i + 13] for i in range(0, len(line), 13)]
        if len(fields) > per_line:
            fail("data line %d: %d fields" % (number + 1, len(fields)))
        if number < len(data) - 1 and len(fields) != per_line:
            fail("data line %d is short" % (number + 1))
        values.extend(real(f, "data") for f in fields)
    if len(values) != wanted:
        fail("%d values, not %d" % (len(values), wanted))
    out["values"] = values
    return out


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-5, abs_tol=1e-30)


def main():
    got = parse(sys.argv[1])
    expected = json.load(open(sys.argv[2]))
    for key, want in expected.items():
        have = got.get(key)
        if key == "values":
            if len(have) != len(want):
                fail("values: %d, not %d" % (len(have), len(want)))
            for i, (h, w) in enumerate(zip(have, want)):
                if not close(h, w):
                    fail("value %d: %r, not %r" % (i, h, w))
        elif key in ("xmin", "dx"):
            if not close(have, want):
                fail("%s: %r, not %r" % (key, have, want))
        elif have != want:
            fail("%s: %r, not %r" % (key, have, want))
    sys.exit(0)


main()
