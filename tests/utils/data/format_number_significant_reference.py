#!/usr/bin/env python3
"""Reference texts for FormatNumberSignificant, written from the rules alone with python's own
"%.*f" formatting, so that the C++ formatter can be checked against it byte for byte.

Usage: format_number_significant_reference.py OUTPUT [COUNT] [SEED]

Each output line: the value's IEEE-754 bits as 16 hex digits, digits, trim, smallExponent,
smallDigits (0/1) and the expected text, separated by tabs.
"""
import math
import random
import struct
import sys

DBL_MAX = sys.float_info.max
FLT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]


def pow10(n):
    # The double nearest to the decimal literal 1eN.
    return float("1e%d" % n)


def round_half_away(x):
    a = abs(x)
    r = math.floor(a)
    if a - r >= 0.5:
        r += 1
    return math.copysign(float(r), x)


def floor_log10(a):
    return int(math.floor(math.log10(a)))


def c_mod(a, b):
    # Remainder of a division truncated toward zero, as in C.
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return a - q * b


def shown_exponent(h, s, small_exponent, small_digits):
    """(exponent, decimals) for the magnitude h of the rounded value."""
    if 0 <= h <= 7:
        return 0, s - h - 1
    if h >= 8:
        m = h % 3
        return {0: (h, s - 1), 1: (h - 1, s - 2), 2: (h - 2, s - 3)}[m]
    if h == -1:
        return 0, s
    if h in (-2, -3):
        extra = (1 if h == -2 else 2) if small_digits else 0
        return 0, s + extra
    if not small_exponent:
        return 0, s
    m = c_mod(h, 3)
    if m == 0:
        return h, s - 1
    if m == -1:
        return h - 2, s - 3
    return h - 1, s - 2


def reference(value, n, trim, small_exponent, small_digits):
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "%f" % value
    if value >= DBL_MAX or value == FLT_MAX:
        return "-"
    n = max(1, min(17, n))  # the digit counts a double can hold
    e = 0
    if value == 0.0:
        p = n - 1
        m = value
    else:
        d = floor_log10(abs(value))
        s = n
        if 0 <= d <= 7:
            s = max(s, d + 1)
        f = s - d - 1
        k = 0
        if f > 307 - n:
            k = 307 - n
        elif f < n - 306:
            k = n - 306
        w = value
        if k:
            w = value * pow10(k)
            d = floor_log10(abs(w))
            f = s - d - 1
        r = round_half_away(w * pow10(f)) / pow10(f)
        h = floor_log10(abs(r)) - k
        e, p = shown_exponent(h, s, small_exponent, small_digits)
        if e:
            m = r / pow10(e + k)
        elif k:
            m = r / pow10(k)
        else:
            m = r
    text = "%.*f" % (p if p >= 0 else 6, m)
    if trim and p != 0:
        text = text.rstrip("0")
        if text.endswith("."):
            text = text[:-1]
    if e:
        text += "e%+d" % e
    return text


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def sample_values(rng, count):
    specials = [0.0, -0.0, 1.5, -1.5, 12.3456, 1234.5678, 12345678.9, 99999.7, 9.99996, 123456789.0,
                1e8, 1.23456e10, 0.25, 0.0123456, 0.00123456, 0.000123456, 1.23456e-5, 1e300, 3e-310,
                99999999.7, DBL_MAX, -DBL_MAX, FLT_MAX, -FLT_MAX, float("inf"), float("-inf"),
                float("nan"), 5e-324, 2.2250738585072014e-308, 0.5, 0.05, 0.005, 0.0005, 999.5,
                0.0009999, 0.099995, 0.0099995, 1e-4, 1e-3, 1e-2, 0.1, 1.0, 10.0, 1e7, 1e9, 1e307]
    values = list(specials)
    while len(values) < count:
        kind = rng.random()
        if kind < 0.35:
            # Any magnitude of the double range.
            v = 10.0 ** rng.uniform(-320.0, 308.2)
        elif kind < 0.7:
            # Where the display rules change.
            v = 10.0 ** rng.uniform(-8.0, 11.0)
        else:
            # Short decimals that sit on or near a rounding tie, and runs of nines.
            digits = rng.randint(1, 9)
            mant = rng.randint(10 ** (digits - 1), 10 ** digits - 1)
            if rng.random() < 0.5:
                mant = mant * 10 + 5
            elif rng.random() < 0.5:
                mant = 10 ** digits - 1
            v = float("%de%d" % (mant, rng.randint(-12, 12)))
        if v == 0.0 or math.isinf(v):
            continue
        values.append(-v if rng.random() < 0.3 else v)
    return values[:count]


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20240305
    rng = random.Random(seed)
    with open(out, "w", encoding="ascii", newline="\n") as f:
        for value in sample_values(rng, count):
            n = rng.randint(1, 8)
            flags = rng.randrange(8)
            trim, small_exponent, small_digits = bool(flags & 1), bool(flags & 2), bool(flags & 4)
            text = reference(value, n, trim, small_exponent, small_digits)
            f.write("%016x\t%d\t%d\t%d\t%d\t%s\n" % (bits(value), n, trim, small_exponent, small_digits, text))


if __name__ == "__main__":
    main()
