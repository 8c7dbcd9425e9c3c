#!/usr/bin/env python3
"""Worked examples of the motor-current evaluation, computed independently of the C++ code.

Writes mca_reference.csv (";" separated, one case per line). The main spectrum's line step is
taken as span / lines with origin 0 for the window lines.
"""
import math
import os

SPANS = [25, 50, 100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 90000]
LINES = [25 * 2 ** k for k in range(18)]
LIMIT = 1000.0

# fL, n, pole pairs, rotor bars, span before, lines before
CASES = [
    (50.0, 24.5, 2, 28, 400.0, 400),
    (50.0, 24.5, 2, 0, 400.0, 400),
    (0.5, 24.5, 2, 28, 400.0, 400),
    (1000.0, 480.0, 1, 0, 400.0, 400),
    (1000.5, 480.0, 1, 0, 400.0, 400),
    (50.0, 25.0, 2, 28, 400.0, 400),
    (50.0, 24.975, 2, 28, 400.0, 400),
    (60.0, 29.3, 2, 40, 400.0, 400),
    (60.0, 0.0, 2, 40, 400.0, 400),
    (50.0, 24.5, 0, 28, 400.0, 400),
    (400.0, 130.0, 3, 0, 400.0, 400),
    (50.0, 12.4, 4, 50, 400.0, 400),
]


def round_half_away(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def evaluate(fl, n, p, b, span0, lines0):
    if fl < 1.0 or fl > LIMIT or p == 0:
        invalid, nospeed, noslip = 1, 0, 0
        fs = fl / p if p else 0.0
    else:
        fs = fl / p
        invalid = 0
        nospeed = 1 if n <= 0 else 0
        noslip = 1 if n >= fs else 0
    slip = fs - n
    fpp = slip * 2 * p
    r = 1.0
    if not invalid and not nospeed and not noslip:
        r = fpp / 16.0
        if r < 1.0 / 128.0:
            noslip = 1
            r = 1.0
    if invalid:
        y = 100.0
    else:
        u = 0.0 if (nospeed or noslip) else 1.1 * fpp + fl
        y = max(u, 2 * fl)
    span = next((s for s in SPANS if s >= y), span0)
    lines = next((l for l in LINES if span / l <= r), lines0)
    sidebands = not invalid and not nospeed and not noslip
    view_from, view_to = 0.0, float(span)
    first, last = 0, lines - 1
    if sidebands:
        view_from, view_to = fl - 5 * fpp, fl + 5 * fpp
        step = span / lines
        first = round_half_away(view_from / step)
        last = round_half_away(view_to / step)
    main_lines = 0 if invalid else (3 if sidebands else 1)
    rotor_lines = 5 if (not invalid and n > 0 and b > 0) else 0
    harmonic_lines = 0 if invalid else 15
    rbpf = b * n if b > 0 else 0.0
    return [invalid, nospeed, noslip, fs, slip, fpp, r, span, lines, view_from, view_to, first, last,
            main_lines, rotor_lines, harmonic_lines, rbpf]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "mca_reference.csv"), "w", newline="\n") as out:
        out.write("fL;n;p;b;span0;lines0;invalid;noSpeed;noSlip;fS;slip;fPP;r;span;lines;viewFrom;viewTo;"
                  "first;last;mainLines;rotorLines;harmonicLines;fRBPF\n")
        for case in CASES:
            fields = list(case) + evaluate(*case)
            out.write(";".join(repr(f) if isinstance(f, float) else str(f) for f in fields) + "\n")


if __name__ == "__main__":
    main()
