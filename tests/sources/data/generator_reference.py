#!/usr/bin/env python3
"""Reference samples of the signal generators, computed in plain Python from their formulas.

Writes generator_reference.json beside this script: a list of cases, each with the generator
object, the sample rate, the normal generator's seed (when the case needs one) and the first
samples. The C++ tests build each generator from its object and compare. Run it again after a
change of the formulas and commit the output.
"""

import json
import math
import os

TWO_PI = 6.283185307179586
DEG = 0.017453292519943295
DBL_MAX = 1.7976931348623157e308


class MT19937:
    """The published Mersenne Twister, 32-bit outputs."""

    def __init__(self, seed):
        self.mt = [0] * 624
        self.mt[0] = seed & 0xFFFFFFFF
        for i in range(1, 624):
            prev = self.mt[i - 1]
            self.mt[i] = (1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF
        self.index = 624

    def _twist(self):
        for i in range(624):
            y = (self.mt[i] & 0x80000000) | (self.mt[(i + 1) % 624] & 0x7FFFFFFF)
            v = self.mt[(i + 397) % 624] ^ (y >> 1)
            if y & 1:
                v ^= 0x9908B0DF
            self.mt[i] = v
        self.index = 0

    def next(self):
        if self.index >= 624:
            self._twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF

    def canonical(self):
        x1 = float(self.next())
        x2 = float(self.next())
        return (x1 + x2 * 4294967296.0) / 18446744073709551616.0


def phase_to_angle(p):
    if p < 0 or p >= 360:
        p = math.fmod(p, 360.0)
        if p < 0:
            p += 360.0
        elif p >= 360:
            p -= 360.0
    return p * DEG


def advance(angle, inc):
    angle += inc
    if angle > TWO_PI:
        return angle - TWO_PI, True
    return angle, False


def integrate(ampl, phase, omega, n):
    if n == 0:
        return ampl, phase
    if omega <= 2.2250738585072014e-308:
        return DBL_MAX, DBL_MAX
    shift = {-2: 180.0, -1: 90.0, 1: -90.0, 2: -180.0}.get(n, 0.0)
    phase += shift
    if phase <= -180 or phase > 180:
        phase = math.fmod(phase, 360.0)
        if phase <= -180:
            phase += 360
        elif phase > 180:
            phase -= 360
    if n == 1:
        ampl /= omega
    elif n == 2:
        ampl /= omega * omega
    elif n == -1:
        ampl *= omega
    elif n == -2:
        ampl *= omega * omega
    return ampl, phase


class Sine:
    def __init__(self, o, fs, parent_freq=0.0):
        self.ampl = o.get("ampl", 0.0)
        self.freq = o.get("freq", 0.0)
        phase = o.get("phase", 0.0)
        coef = o.get("coef", 1.0)
        self.offset = o.get("offset", 0.0)
        f = parent_freq if parent_freq != 0 else self.freq
        self.eff_ampl, self.eff_phase = integrate(coef * self.ampl, phase, TWO_PI * f, o.get("integrations", 0))
        self.inc = self.freq * TWO_PI / fs
        self.angle = phase_to_angle(self.eff_phase)

    def next(self):
        out = math.sin(self.angle) * self.eff_ampl + self.offset
        self.angle, _ = advance(self.angle, self.inc)
        return out


class Cosine:
    def __init__(self, o, fs):
        self.ampl = o.get("ampl", 0.0)
        self.angle = phase_to_angle(o.get("phase", 0.0))
        self.inc = o.get("freq", 0.0) * TWO_PI / fs

    def next(self):
        out = math.cos(self.angle) * self.ampl
        self.angle, _ = advance(self.angle, self.inc)
        return out


class Needle:
    def __init__(self, o, fs):
        self.ampl = o.get("ampl", 0.0)
        self.angle = phase_to_angle(o.get("phase", 0.0))
        self.inc = o.get("freq", 0.0) * TWO_PI / fs

    def next(self):
        self.angle, wrapped = advance(self.angle, self.inc)
        return self.ampl if wrapped else 0.0


class Square:
    def __init__(self, o, fs):
        self.ampl = o.get("ampl", 0.0)
        self.angle = phase_to_angle(o.get("phase", 0.0))
        self.inc = o.get("freq", 0.0) * TWO_PI / fs
        self.threshold = o.get("duty", 50.0) * TWO_PI / 100.0

    def next(self):
        out = self.ampl if self.angle < self.threshold else 0.0
        self.angle, _ = advance(self.angle, self.inc)
        return out


class Pulse:
    def __init__(self, o, fs):
        self.low = o.get("low", 0.0)
        self.high = o.get("high", 0.0)
        self.angle = 0.0
        self.inc = o.get("freq", 0.0) * TWO_PI / fs
        r0, r1 = o.get("rising", 0.0), o.get("rised", 0.0)
        f0, f1 = o.get("falling", 0.0), o.get("falled", 0.0)
        self.ra, self.rd = phase_to_angle(r0), phase_to_angle(r1)
        self.fa, self.fd = phase_to_angle(f0), phase_to_angle(f1)
        self.rise = self.line(self.ra, self.low, self.rd, self.high) if r0 < r1 else None
        self.fall = self.line(self.fa, self.high, self.fd, self.low) if f0 < f1 else None

    @staticmethod
    def line(x1, y1, x2, y2):
        slope = (y2 - y1) / (x2 - x1) if x2 != x1 else 0.0
        return slope, y1 - slope * x1

    def next(self):
        a = self.angle
        if a < self.ra:
            out = self.low
        elif a < self.rd and self.rise:
            out = self.rise[0] * a + self.rise[1]
        elif a < self.fa:
            out = self.high
        elif a < self.fd:
            out = self.fall[0] * a + self.fall[1] if self.fall else self.low
        else:
            out = self.low
        self.angle, _ = advance(self.angle, self.inc)
        return out


class Shocks:
    def __init__(self, o, fs):
        self.ampl = o.get("ampl", 0.0)
        self.angle = phase_to_angle(o.get("phase", 0.0))
        self.inc = o.get("freq", 0.0) * TWO_PI / fs
        tau = o.get("tau", 0.0047)
        self.decay = math.exp(-(1.0 / tau) * (1.0 / fs))
        k = self.angle / self.inc
        k = int(math.floor(k + 0.5)) if k >= 0 else -int(math.floor(-k + 0.5))
        self.env = self.ampl * self.decay ** k
        inner = o.get("inner freq", 0.0)
        self.fs = fs
        self.inner = Sine({"ampl": 1.0, "freq": inner}, fs) if inner > 0 else None

    def next(self):
        self.angle, wrapped = advance(self.angle, self.inc)
        if wrapped:
            self.env = self.ampl
            if self.inner:
                self.inner.angle = 0.0
        else:
            self.env *= self.decay
        return self.inner.next() * self.env if self.inner else self.env


class VariableSine:
    def __init__(self, o, fs):
        self.freq = o.get("freq", 0.0)
        self.eff_ampl, self.eff_phase = integrate(o.get("coef", 1.0) * o.get("ampl", 0.0), o.get("phase", 0.0),
                                                  TWO_PI * self.freq, o.get("integrations", 0))
        self.fs = fs
        self.angle = phase_to_angle(self.eff_phase)
        self.a = build(o.get("ampl variability generator"), fs, self.freq)
        self.b = build(o.get("freq variability generator"), fs, self.freq)

    def next(self):
        a = self.a.next()
        b = self.b.next()
        out = math.sin(self.angle) * (self.eff_ampl + a)
        self.angle, _ = advance(self.angle, (self.freq + b) * TWO_PI / self.fs)
        return out


class Uniform:
    def __init__(self, o, fs):
        self.ampl = o.get("ampl", 0.0)
        self.mt = MT19937(5489)

    def next(self):
        return (self.mt.canonical() * 2.0 - 1.0) * self.ampl


class Normal:
    seed = 0

    def __init__(self, o, fs):
        self.ampl = o.get("ampl", 0.0)
        self.mt = MT19937(Normal.seed)
        self.cache = None
        self.var = build(o.get("ampl variability generator"), fs)

    def standard(self):
        if self.cache is not None:
            z, self.cache = self.cache, None
            return z
        while True:
            b = 2.0 * self.mt.canonical() - 1.0
            a = 2.0 * self.mt.canonical() - 1.0
            s = a * a + b * b
            if s < 1.0 and a != 0.0 and b != 0.0:
                break
        r = math.sqrt(-2.0 * math.log(s) / s)
        self.cache = a * r
        return b * r

    def next(self):
        v = self.var.next()
        return self.standard() * (self.ampl + v)


class Steps:
    def __init__(self, o, fs):
        steps = o.get("steps") or []
        self.segments = []
        for s in steps:
            n = fs * s.get("length", 0.0)
            n = int(math.floor(n + 0.5)) if n >= 0 else 0
            self.segments.append([max(n, 0), s.get("end value", 0.0)])
        self.active = any(n > 0 for n, _ in self.segments)
        self.target = steps[-1].get("end value", 0.0) if steps else 0.0
        self.index = 0
        self.remaining = 0
        self.inc = 0.0
        if self.active:
            self.current = 0.0
            self.start()
        else:
            self.current = self.target

    def start(self):
        while self.segments[self.index][0] == 0:
            self.current = self.segments[self.index][1]
            self.index = (self.index + 1) % len(self.segments)
        n, self.target = self.segments[self.index]
        self.remaining = n
        self.inc = (self.target - self.current) / n

    def next(self):
        if not self.active:
            return self.current
        if self.remaining == 0:
            self.index = (self.index + 1) % len(self.segments)
            self.current = self.target
            self.start()
        out = self.current
        self.current += self.inc
        self.remaining -= 1
        return out


class Sum:
    def __init__(self, o, fs):
        self.children = [build(c, fs) for c in (o.get("generators") or [])]

    def next(self):
        total = 0.0
        for c in self.children:
            total += c.next()
        return total


class Mul(Sum):
    def next(self):
        if not self.children:
            return 0.0
        product = 1.0
        for c in self.children:
            product *= c.next()
        return product


class Cascade:
    def __init__(self, o, fs):
        self.children = [build(c, fs) for c in (o.get("generators") or [])]
        self.lengths = list(o.get("lengths") or [])
        while len(self.lengths) < len(self.children):
            self.lengths.append(1)
        self.fs = fs
        self.index = 0
        self.remaining = round_half_away(self.lengths[0] * fs) if self.lengths else 0

    def next(self):
        if not self.children:
            return 0.0
        self.remaining -= 1
        if self.remaining < 0:
            self.index = (self.index + 1) % len(self.children)
            self.remaining = round_half_away(self.lengths[self.index] * self.fs)
        return self.children[self.index].next()


class Nul:
    def next(self):
        return 0.0


class Dc:
    def __init__(self, o, fs):
        self.value = o.get("value", 0.0)

    def next(self):
        return self.value


def round_half_away(x):
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


KINDS = {
    "dc": Dc, "cosine": Cosine, "needle": Needle, "square": Square, "pulse": Pulse,
    "shocks": Shocks, "variable sine": VariableSine, "uniform": Uniform, "normal": Normal, "steps": Steps,
    "sum": Sum, "mul": Mul, "cascade": Cascade,
}


def build(o, fs, parent_freq=0.0):
    if not isinstance(o, dict):
        return Nul()
    t = o.get("type")
    if t == "sine":
        return Sine(o, fs, parent_freq)
    if t in KINDS:
        return KINDS[t](o, fs)
    return Nul()


SINE_1K = {"type": "sine", "ampl": 2.0, "freq": 1000.0, "phase": 90.0}
CASES = [
    ("sine quarter rate", SINE_1K, 4000.0, 12, None),
    ("sine integrated once", {"type": "sine", "ampl": 10.0, "freq": 100.0, "integrations": 1}, 1000.0, 25, None),
    ("sine derived twice", {"type": "sine", "ampl": 0.5, "freq": 30.0, "phase": 10.0, "integrations": -2,
                            "coef": 2.0, "offset": 1.0}, 1024.0, 40, None),
    ("sine phase -90", {"type": "sine", "ampl": 1.0, "freq": 50.0, "phase": -90.0}, 1000.0, 25, None),
    ("sine phase 720", {"type": "sine", "ampl": 1.0, "freq": 50.0, "phase": 720.0}, 1000.0, 25, None),
    ("sine three integrations", {"type": "sine", "ampl": 1.5, "freq": 70.0, "phase": 30.0, "integrations": 3},
     1000.0, 25, None),
    ("cosine", {"type": "cosine", "ampl": 3.0, "freq": 125.0, "phase": 400.0}, 1000.0, 25, None),
    ("needle", {"type": "needle", "ampl": 5.0, "freq": 250.0}, 1000.0, 21, None),
    ("square duty 25", {"type": "square", "ampl": 4.0, "freq": 100.0, "duty": 25.0}, 1000.0, 30, None),
    ("pulse ramps", {"type": "pulse", "low": 0.0, "high": 1.0, "freq": 50.0, "rising": 0.0, "rised": 90.0,
                     "falling": 180.0, "falled": 270.0}, 1000.0, 45, None),
    ("pulse vertical edges", {"type": "pulse", "low": -1.0, "high": 2.0, "freq": 100.0, "rising": 90.0,
                              "rised": 45.0, "falling": 270.0, "falled": 300.0}, 1000.0, 25, None),
    ("shocks", {"type": "shocks", "ampl": 2.0, "freq": 10.0, "tau": 0.01}, 1000.0, 250, None),
    ("shocks with inner sine", {"type": "shocks", "ampl": 1.0, "freq": 20.0, "phase": 45.0, "tau": 0.005,
                                "inner freq": 150.0}, 1000.0, 120, None),
    ("variable sine", {"type": "variable sine", "ampl": 1.0, "freq": 40.0, "coef": 2.0,
                       "ampl variability generator": {"type": "dc", "value": 1.0},
                       "freq variability generator": {"type": "sine", "ampl": 5.0, "freq": 3.0}}, 1000.0, 60, None),
    ("variable sine child integrates at parent frequency",
     {"type": "variable sine", "ampl": 1.0, "freq": 20.0,
      "ampl variability generator": {"type": "sine", "ampl": 100.0, "freq": 2.0, "integrations": 1}},
     1000.0, 40, None),
    ("uniform", {"type": "uniform", "ampl": 1.0}, 1000.0, 700, None),
    ("normal", {"type": "normal", "ampl": 0.5,
                "ampl variability generator": {"type": "sine", "ampl": 1.0, "freq": 1.0}}, 100.0, 300, 12345),
    ("steps ramp then hold", {"type": "steps", "steps": [{"length": 1.0, "end value": 10.0}]}, 4.0, 12, None),
    ("steps triangle", {"type": "steps", "steps": [{"length": 1.0, "end value": 10.0},
                                                   {"length": 1.0, "end value": 0.0}]}, 4.0, 20, None),
    ("steps jump first", {"type": "steps", "steps": [{"length": 0.0, "end value": 5.0},
                                                     {"length": 1.0, "end value": 5.0}]}, 2.0, 8, None),
    ("steps mixed", {"type": "steps", "steps": [{"length": 0.5, "end value": -3.0}, {"length": 0.0, "end value": 7.0},
                                                {"length": 0.25, "end value": 1.0}, {"length": -2.0, "end value": 4.0}]},
     8.0, 30, None),
    ("steps all jumps", {"type": "steps", "steps": [{"length": 0.0, "end value": 5.0},
                                                    {"length": 0.0, "end value": 6.0}]}, 8.0, 4, None),
    ("sum", {"type": "sum", "generators": [SINE_1K, {"type": "dc", "value": 0.25},
                                           {"type": "needle", "ampl": 1.0, "freq": 500.0}]}, 4000.0, 20, None),
    ("mul", {"type": "mul", "generators": [{"type": "sine", "ampl": 1.0, "freq": 100.0},
                                           {"type": "dc", "value": 0.5}]}, 1000.0, 20, None),
    ("cascade", {"type": "cascade", "generators": [{"type": "sine", "ampl": 1.0, "freq": 3.0},
                                                   {"type": "dc", "value": 2.0},
                                                   {"type": "square", "ampl": 1.0, "freq": 2.5}],
                 "lengths": [1, 2]}, 10.0, 80, None),
    ("cascade zero length", {"type": "cascade", "generators": [{"type": "dc", "value": 1.0},
                                                               {"type": "dc", "value": 2.0}],
                             "lengths": [0, 1]}, 4.0, 16, None),
]


def main():
    out = []
    for name, obj, fs, count, seed in CASES:
        Normal.seed = seed or 0
        g = build(obj, fs)
        case = {"name": name, "generator": obj, "rate": fs, "values": [g.next() for _ in range(count)]}
        if seed is not None:
            case["seed"] = seed
        out.append(case)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "generator_reference.json")
    with open(path, "w", encoding="utf-8") as f:
        f.write("// generated by tests/sources/data/generator_reference.py, do not edit\n")
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
