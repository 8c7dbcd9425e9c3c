#!/usr/bin/env python3
"""Independent check of the multi-plane balancer's solver.

  solver_check.py write DIR   writes projects DIR/<case>/script with random readings and
                              DIR/cases.txt ("<case> <run>" per line)
  solver_check.py check DIR   reads every DIR/<case>/script and the solver's model copy saved as
                              DIR/out/<case>/script and checks the stored results: the influence
                              matrix and state vector built here, solution 0 against numpy's
                              least squares, the residuals, the refined solution's largest
                              residual and the tolerance tables replayed with an own MT19937
"""
import math
import os
import random
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from script_file import dump, f64, polar, reading, settings, u32  # noqa: E402

DEG = 0.017453292519943295
ITERATIONS = 10000
PERCENTS = (5.0, 10.0, 20.0)

# name, planes, points, removeTrial, keepTrialTemporarily, extra check runs, run given to the solver
CASES = [
    ('over2x3', 2, 3, [1, 1], [0, 0], 0, 2),
    ('square3', 3, 3, [1, 0, 1], [1, 0, 0], 0, 3),
    ('kept1x4_check', 1, 4, [0], [0], 1, 2),
    ('temp3x5_low', 3, 5, [1, 1, 1], [1, 1, 0], 0, 0),
    ('allkept2x4', 2, 4, [0, 0], [0, 0], 0, 2),
    # From 16 planes on the decomposition divides and conquers instead of Jacobi's sweeps.
    ('over18x24', 18, 24, [1] * 18, [0] * 18, 0, 18),
]


class MT19937:
    def __init__(self, seed=5489):
        self.mt = [0] * 624
        self.index = 624
        self.mt[0] = seed
        for i in range(1, 624):
            self.mt[i] = (1812433253 * (self.mt[i - 1] ^ (self.mt[i - 1] >> 30)) + i) & 0xFFFFFFFF

    def twist(self):
        mt = self.mt
        for i in range(624):
            y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7FFFFFFF)
            v = mt[(i + 397) % 624] ^ (y >> 1)
            if y & 1:
                v ^= 0x9908B0DF
            mt[i] = v
        self.index = 0

    def next(self):
        if self.index >= 624:
            self.twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y


class RandomAngle:
    def __init__(self):
        self.mt = MT19937()

    def next(self):
        while True:
            u1 = float(self.mt.next())
            u2 = float(self.mt.next())
            angle = (u1 + u2 * 4294967296.0) / 18446744073709551616.0 * 360.0 + 0.0
            if angle != 360.0:
                return angle


def polar_complex(m, a):
    return complex(m * math.cos(a * DEG), m * math.sin(a * DEG))


def smith(a, w):
    c, d = w.real, w.imag
    if not (math.isfinite(c) and math.isfinite(d)) or (c == 0.0 and d == 0.0):
        return complex(math.nan, math.nan)
    if abs(c) >= abs(d):
        r = d / c
        den = c + d * r
        return complex((a.real + a.imag * r) / den, (a.imag - a.real * r) / den)
    r = c / d
    den = c * r + d
    return complex((a.real * r + a.imag) / den, (a.imag * r - a.real) / den)


def dbl(hexbits):
    return struct.unpack('<d', struct.pack('<Q', int(hexbits, 16)))[0]


def write(folder):
    rng = random.Random(20261218)
    lines = []
    for name, planes, points, remove, keep, extra, run in CASES:
        out = u32(1) + settings(planes, points, list(range(points)), remove, 0, keep)
        out += u32(0) + u32(0)
        runs = planes + 1 + extra
        out += u32(runs)
        for _ in range(runs):
            out += u32(points)
            for _ in range(points):
                out += reading(f64(rng.uniform(0.5, 12.0)), f64(rng.uniform(0.0, 360.0)), f64(25.0))
        out += u32(planes)
        for _ in range(planes):
            out += polar(f64(rng.uniform(1.0, 6.0)), f64(rng.uniform(0.0, 360.0)))
        out += u32(0) + u32(0) + u32(0)
        os.makedirs(os.path.join(folder, name), exist_ok=True)
        with open(os.path.join(folder, name, 'script'), 'wb') as f:
            f.write(out)
        lines.append(f'{name} {run}\n')
    with open(os.path.join(folder, 'cases.txt'), 'w') as f:
        f.writelines(lines)


def build(model, planes, points, remove, keep, target):
    runs = [np.array([polar_complex(dbl(r[0]), dbl(r[1])) for r in run]) for run in model['readings']]
    trials = [(dbl(w[0]), dbl(w[1])) for w in model['trialWeights']]
    a = np.zeros((points, planes), dtype=complex)
    f = runs[0]
    b = -f
    for p in range(planes):
        w = polar_complex(trials[p][0], trials[p][1])
        for i in range(points):
            a[i, p] = smith(runs[p + 1][i] - f[i], w)
        kept = remove[p] == 0
        if kept or (keep[p] != 0 and p < planes - 1):
            f = runs[p + 1]
        if kept:
            b = -runs[p + 1]
    if target != planes:
        b = -runs[target]
    return a, b


def tolerance(a, b, x, percent):
    n = len(x)
    angles = RandomAngle()
    d = np.empty((ITERATIONS, n), dtype=complex)
    for k in range(ITERATIONS):
        for j in range(n):
            d[k, j] = polar_complex(1.0, angles.next())
    t = np.abs(x) * percent / 100.0
    c = x[None, :] + t[None, :] * d
    r = c @ a.T - b[None, :]
    return np.abs(r).max(axis=0)


def close(actual, expected, rel, what, failures):
    actual = np.asarray(actual, dtype=complex)
    expected = np.asarray(expected, dtype=complex)
    scale = max(np.abs(expected).max(), 1e-300)
    err = np.abs(actual - expected).max()
    if not err <= rel * scale:
        failures.append(f'{what}: off by {err:.3e} of {scale:.3e}\n  got {actual}\n  expected {expected}')


def check(folder):
    failures = []
    if MT19937().next() != 3499211612:
        failures.append('MT19937 replay: first output is not that of seed 5489')
    for name, planes, points, remove, keep, extra, run in CASES:
        with open(os.path.join(folder, name, 'script'), 'rb') as f:
            given = dump(f.read())
        with open(os.path.join(folder, 'out', name, 'script'), 'rb') as f:
            solved = dump(f.read())
        target = max(run, planes)
        a, b = build(given, planes, points, remove, keep, target)
        weights = solved['correctionWeights'][target]
        residuals = solved['residuals'][target]
        tolerances = solved['tolerances'][target]
        count = 2 if planes < points else 1
        if len(weights) != count or len(tolerances) != count:
            failures.append(f'{name}: {len(weights)} solutions, {len(tolerances)} tolerance sets, expected {count}')
            continue
        if len(residuals) != (count if planes < points else 0):
            failures.append(f'{name}: {len(residuals)} residual lists')
            continue
        xs = [np.array([polar_complex(dbl(w[0]), dbl(w[1])) for w in sol]) for sol in weights]
        expected0 = np.linalg.lstsq(a, b, rcond=None)[0]
        close(xs[0], expected0, 1e-9, f'{name} solution 0', failures)
        for s, x in enumerate(xs):
            r = a @ x - b
            if residuals:
                mags = np.array([dbl(p[1]) for p in residuals[s]])
                close(mags, np.abs(r), 1e-9, f'{name} residuals of solution {s}', failures)
            entries = tolerances[s]
            if [e[0] for e in entries] != list(PERCENTS):
                failures.append(f'{name}: tolerance percents {[e[0] for e in entries]}')
                continue
            for percent, values in entries:
                got = np.array([dbl(v) for v in values])
                close(got, tolerance(a, b, x, percent), 1e-12, f'{name} tolerance {percent} of solution {s}',
                      failures)
        if count == 2:
            m0 = np.abs(a @ xs[0] - b).max()
            m1 = np.abs(a @ xs[1] - b).max()
            if not m1 <= m0 * (1 + 1e-12):
                failures.append(f'{name}: refined largest residual {m1} above the least-squares one {m0}')
    for f in failures:
        print(f)
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'write':
        write(sys.argv[2])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == 'check':
        return check(sys.argv[2])
    raise SystemExit(__doc__)


if __name__ == '__main__':
    sys.exit(main())
