#!/usr/bin/env python3
"""Independent reader and writer of the multi-plane balancer's "script" file.

  script_file.py dump FILE         prints the file as JSON (doubles as hex bit patterns) and
                                   fails when a chunk length disagrees with its contents
  script_file.py write KIND FILE   writes a fixture: full, cut_after_revolutions,
                                   cut_in_readings, version2, huge_count
"""
import json
import struct
import sys

MARKER = struct.unpack('<d', struct.pack('<Q', 0x7FEFFFFFFFFFFFFF))[0]


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise EOFError(f'needs {n} bytes at {self.pos} of {len(self.data)}')
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u32(self):
        return struct.unpack('<I', self.take(4))[0]

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def u8(self):
        return self.take(1)[0]

    def f64hex(self):
        return '%016x' % struct.unpack('<Q', self.take(8))[0]

    def f32(self):
        return struct.unpack('<f', self.take(4))[0]


def check(cond, what):
    if not cond:
        raise ValueError(what)


def read_unit(r):
    start = r.pos
    length = r.u32()
    check(length == 36, f'unit chunk length {length}')
    unit = {'id': r.i32(), 'prefix': r.i32(), 'text': r.take(20).rstrip(b'\0').decode('latin-1'),
            'codepage': r.i32()}
    check(r.pos - start == 36, 'unit size')
    return unit


def read_settings(r):
    start = r.pos
    length = r.u32()
    s = {'chunk': length, 'planes': r.u32(), 'points': r.u32()}
    c = r.u32()
    s['channels'] = [r.i32() for _ in range(c)]
    s['vibrationUnit'] = read_unit(r)
    s['amplitudeType'] = r.u32()
    s['massUnit'] = read_unit(r)
    s['frequencyUnit'] = read_unit(r)
    s['measMode'] = r.u32()
    s['averages'] = r.u32()
    s['revolutions'] = r.i32()
    n = r.u32()
    s['removeTrial'] = list(r.take(n))
    s['anglesCounting'] = r.u8()
    n = r.u32()
    s['keepTrialTemporarily'] = list(r.take(n))
    s['sampling'] = r.u32()
    expected = 153 + 4 * len(s['channels']) + len(s['removeTrial']) + len(s['keepTrialTemporarily'])
    check(length == expected, f'settings chunk {length}, contents need {expected}')
    check(r.pos - start == length, 'settings chunk end')
    return s


def read_polar(r):
    start = r.pos
    length = r.u32()
    check(length == 20, f'weight chunk length {length}')
    v = [r.f64hex(), r.f64hex()]
    check(r.pos - start == 20, 'weight chunk end')
    return v


def dump(data):
    r = Reader(data)
    out = {'size': len(data), 'version': r.u32()}
    out['settings'] = read_settings(r)
    out['errorFlags'] = r.u32()
    out['warningFlags'] = r.u32()
    runs = []
    for _ in range(r.u32()):
        run = []
        for _ in range(r.u32()):
            check(r.u32() == 28, 'reading chunk length')
            run.append([r.f64hex(), r.f64hex(), r.f64hex()])
        runs.append(run)
    out['readings'] = runs
    out['trialWeights'] = [read_polar(r) for _ in range(r.u32())]
    out['correctionWeights'] = [[[read_polar(r) for _ in range(r.u32())] for _ in range(r.u32())]
                                for _ in range(r.u32())]
    residuals = []
    for _ in range(r.u32()):
        sols = []
        for _ in range(r.u32()):
            pts = []
            for _ in range(r.u32()):
                tag = r.u32()
                r.take(4)
                pts.append([tag, r.f64hex(), r.f64hex()])
            sols.append(pts)
        residuals.append(sols)
    out['residuals'] = residuals
    tolerances = []
    for _ in range(r.u32()):
        sols = []
        for _ in range(r.u32()):
            start = r.pos
            length = r.u32()
            entries = []
            for _ in range(r.u32()):
                es = r.pos
                el = r.u32()
                percent = r.f32()
                n = r.u32()
                check(el == 12 + 8 * n, 'tolerance entry length')
                entries.append([percent, [r.f64hex() for _ in range(n)]])
                check(r.pos - es == el, 'tolerance entry end')
            check(r.pos - start == length, 'tolerances chunk end')
            sols.append(entries)
        tolerances.append(sols)
    out['tolerances'] = tolerances
    check(r.pos == len(data), f'{len(data) - r.pos} bytes after the tolerances')
    return out


# ---- writer ----

def u32(v):
    return struct.pack('<I', v)


def f64(v):
    return struct.pack('<d', v)


def f64bits(bits):
    return struct.pack('<Q', bits)


def unit(uid, prefix):
    return u32(36) + struct.pack('<ii', uid, prefix) + b'\0' * 20 + struct.pack('<i', 0)


def settings(planes, points, channels, remove, angles, keep, cut_after_revolutions=False):
    body = u32(planes) + u32(points) + u32(len(channels)) + b''.join(struct.pack('<i', c) for c in channels)
    body += unit(5, 5) + u32(3) + unit(18, 3) + unit(14, 4) + u32(0) + u32(4) + struct.pack('<i', 12)
    if not cut_after_revolutions:
        body += u32(len(remove)) + bytes(remove) + bytes([angles]) + u32(len(keep)) + bytes(keep) + u32(1)
    return u32(4 + len(body)) + body


def reading(a, p, s):
    return u32(28) + a + p + s


def polar(m, a):
    return u32(20) + m + a


# Doubles that must come back bit for bit: a NaN with payload, -0.0, the marker, a subnormal,
# the largest float (also read as "no value"), an awkward fraction.
SPECIAL = [f64bits(0x7FF8DEADBEEF0001), f64(-0.0), f64(MARKER), f64bits(1), f64(3.4028234663852886e38),
           f64(0.1 + 0.2)]


def full():
    out = u32(1) + settings(2, 3, [0, 1, 0], [1, 0], 1, [1, 0])
    out += u32(0x81) + u32(0x08)
    out += u32(3)  # runs
    for r in range(3):
        out += u32(3)
        for p in range(3):
            out += reading(SPECIAL[(r + p) % 6], f64(10.0 * r + p), SPECIAL[(r + 2 * p + 1) % 6])
    out += u32(2) + polar(f64(5.5), f64(12.25)) + polar(SPECIAL[0], SPECIAL[2])
    out += u32(3) + u32(0) + u32(0) + u32(2)
    out += u32(2) + polar(f64(1.0), f64(2.0)) + polar(SPECIAL[3], SPECIAL[1])
    out += u32(1) + polar(SPECIAL[5], f64(359.9))
    out += u32(3) + u32(0) + u32(0) + u32(1) + u32(3)
    for p in range(3):
        out += u32(0) + u32(0) + SPECIAL[p] + SPECIAL[p + 3]
    out += u32(3) + u32(0) + u32(0) + u32(1)
    entries = [(5.0, [SPECIAL[0], f64(0.5), f64(1.5)]), (10.0, []), (20.0, [SPECIAL[4]])]
    body = u32(len(entries))
    for percent, values in entries:
        body += u32(12 + 8 * len(values)) + struct.pack('<f', percent) + u32(len(values)) + b''.join(values)
    out += u32(4 + len(body)) + body
    return out


def write(kind):
    if kind == 'full':
        return full()
    if kind == 'cut_after_revolutions':
        return u32(1) + settings(1, 2, [0, 1], [], 0, [], cut_after_revolutions=True)
    if kind == 'cut_in_readings':
        out = u32(1) + settings(1, 1, [0], [1], 0, [0]) + u32(0) + u32(0)
        out += u32(2) + u32(1) + reading(f64(1.0), f64(2.0), f64(3.0)) + u32(1)
        return out + reading(f64(4.0), f64(5.0), f64(6.0))[:13]
    if kind == 'version2':
        return u32(2) + full()[4:]
    if kind == 'huge_count':
        # A run count and a trial-weight count of 0xFFFFFFFF with only a few records behind them.
        out = u32(1) + settings(1, 1, [0], [1], 0, [0]) + u32(0) + u32(0)
        out += u32(0xFFFFFFFF) + u32(1) + reading(f64(1.0), f64(2.0), f64(3.0))
        return out
    raise SystemExit(f'unknown kind {kind}')


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'dump':
        with open(sys.argv[2], 'rb') as f:
            print(json.dumps(dump(f.read()), sort_keys=True))
    elif len(sys.argv) == 4 and sys.argv[1] == 'write':
        with open(sys.argv[3], 'wb') as f:
            f.write(write(sys.argv[2]))
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main()
