#!/usr/bin/env python3
"""Expected values of the axis nice-number helpers, computed in exact decimal arithmetic.

Writes nice_numbers.txt (one case a line: function, arguments, result), which the graphs
tests read. Run: python3 nice_numbers.py > nice_numbers.txt
"""
from decimal import Decimal as D, ROUND_FLOOR, ROUND_CEILING
import math

NICE = [D(x) for x in "1 1.5 2 2.5 3 4 5 6 8 10".split()]
R80 = [D(x) for x in """
1.00 1.03 1.06 1.09 1.12 1.15 1.18 1.22 1.25 1.28 1.32 1.36 1.40 1.45 1.50 1.55
1.60 1.65 1.70 1.75 1.80 1.85 1.90 1.95 2.00 2.06 2.12 2.18 2.24 2.30 2.36 2.43
2.50 2.58 2.65 2.72 2.80 2.90 3.00 3.07 3.15 3.25 3.35 3.45 3.55 3.65 3.75 3.87
4.00 4.12 4.25 4.37 4.50 4.62 4.75 4.87 5.00 5.15 5.30 5.45 5.60 5.80 6.00 6.15
6.30 6.50 6.70 6.90 7.10 7.30 7.50 7.75 8.00 8.25 8.50 8.75 9.00 9.25 9.50 9.75""".split()]
assert len(R80) == 80


def decade(x):
    # x = m * 10^e with 1 <= m < 10, exactly
    e = x.adjusted()
    return D(10) ** e


def nice_ceil(x):
    if x == 0:
        return D(0)
    if x < 0:
        return -nice_floor(-x)
    p = decade(x)
    return p * next((t for t in NICE if x / p <= t), D(10))


def nice_floor(x):
    if x == 0:
        return D(0)
    if x < 0:
        return -nice_ceil(-x)
    p = decade(x)
    return p * next((t for t in reversed(NICE) if x / p >= t), D(10))


def nice_range(lo, hi):
    if lo == 0 and hi == 0:
        return D(0), D(1)
    lo = lo - abs(lo) * D("0.1")
    hi = hi + abs(hi) * D("0.1")
    return nice_floor(lo), nice_ceil(hi)


def step_ceil(x, n):
    step = min(max(int(n) // 2, 1), 20)
    v = int(x)  # truncation towards zero
    # smallest multiple of step strictly above v
    return (v // step + 1) * step


def round_up15(x):
    p = decade(x)
    m = x / p
    return p * (D(1) if m < 1 else D("1.5") if m < D("1.5") else m.to_integral_value(ROUND_CEILING))


def nice_r80(x, n):
    p = decade(x)
    m = x / p
    stride = 8 if n < 3 else 24 // n
    brackets = [(R80[i], R80[i + stride]) for i in range(0, 80, stride) if i + stride < 80]
    brackets.append((R80[80 - stride], D(10)))
    for lo, hi in brackets:
        if lo <= m <= hi:
            return p * (lo if m - lo < hi - m else hi)
    raise ValueError(x)


def effective_decimals(x, mx):
    s = ("%.*f" % (mx, float(x))).rstrip("0")
    return 0 if "." not in s else min(max(len(s) - s.rfind(".") - 1, 0), mx)


def fmt(x):
    return format(x.normalize(), "f") if isinstance(x, D) else str(x)


rows = []
for x in "7.2 8.1 -7.2 0 1 0.3 12 99 101 0.00123 4.5e6 -0.7".split():
    rows.append(("NiceCeil", x, "", fmt(nice_ceil(D(x)))))
    rows.append(("NiceFloor", x, "", fmt(nice_floor(D(x)))))
for lo, hi in [("0", "0"), ("-7", "7"), ("0", "7"), ("0", "0.9"), ("-2", "-1"), ("1", "130"), ("0", "1e-4")]:
    a, b = nice_range(D(lo), D(hi))
    rows.append(("NiceRange", lo, hi, fmt(a) + " " + fmt(b)))
for x, n in [("12.7", 40), ("-5", 40), ("0", 40), ("-25.5", 40), ("-40", 40), ("3", 0), ("7.9", 7), ("-0.5", 60), ("123", 20)]:
    rows.append(("StepCeil", x, str(n), str(step_ceil(D(x), n))))
for x in "0.9 1 1.2 1.5 1.51 7.2 93 0.042".split():
    rows.append(("RoundUp15", x, "", fmt(round_up15(D(x)))))
for x, n in [("3.3", 3), ("3.32", 24), ("1000", 3), ("9.9", 3), ("9.8", 24), ("31.5", 1), ("63", 6), ("127", 12), ("1.01", 24)]:
    rows.append(("NiceR80", x, str(n), fmt(nice_r80(D(x), n))))
for x, mx in [("0.25", 6), ("2", 6), ("0.1", 6), ("1.0000001", 6), ("2.5", 2), ("0.125", 2), ("50", 2)]:
    rows.append(("EffectiveDecimals", x, str(mx), str(effective_decimals(D(x), mx))))

for r in rows:
    print("\t".join(r))
