#!/usr/bin/python3
"""Writes orbit_reference.txt, the numpy reference of the orbit converter test: for several
probe angle pairs (degrees) and odd array lengths, the inputs x1, x2 and the components
u = (cos a x2 - cos b x1) / sin(a - b), v = (sin b x1 - sin a x2) / sin(a - b).
Each line: "case a b n", then lines "x1", "x2", "u", "v" with n round-trip decimals. Run:
    /usr/bin/python3 tests/analysis/data/make_orbit_reference.py
"""

from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
CASES = [(45.0, 135.0, 7), (30.0, 100.0, 1023), (-20.0, 75.5, 1), (0.0, 90.0, 13)]


def row(name, values):
    return name + " " + " ".join(repr(float(v)) for v in values)


def main():
    rng = np.random.default_rng(20261217)
    lines = []
    for a, b, n in CASES:
        x1 = rng.standard_normal(n) * 3.0
        x2 = rng.standard_normal(n) * 2.0 + 0.5
        ra, rb = np.deg2rad(a), np.deg2rad(b)
        d = np.sin(ra - rb)
        u = (np.cos(ra) * x2 - np.cos(rb) * x1) / d
        v = (np.sin(rb) * x1 - np.sin(ra) * x2) / d
        lines.append("case %r %r %d" % (a, b, n))
        lines += [row("x1", x1), row("x2", x2), row("u", u), row("v", v)]
    (HERE / "orbit_reference.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
