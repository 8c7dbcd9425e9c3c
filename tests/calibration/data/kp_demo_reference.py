"""The calibration engine's readings on the demo source, computed here from the demo's own files.

Usage: kp_demo_reference.py DEMO_FOLDER INPUT_FILE RATE SETTLING N M

INPUT_FILE holds the blocks the engine's processing took: per block an int32 sample count and that
many float64 samples (mV). The script
1. makes the demo's channel-1 signal from the profile files (three tones whose frequency and RMS
   ramp linearly from point to point, the first ramp from standstill; s = sum sin(phi) * A * 1000
   * sqrt(2) mV) and checks that the blocks are that signal;
2. runs the engine's processing on the blocks: SETTLING samples settle (the crossing level is 0.7
   times the largest sample of the last settling block, re-armed below 0), then M measurements of
   at least N samples, each giving its RMS and the crossing frequency k * RATE / samples;
and prints the RMS values and the frequencies, one "rms f" pair a line.
"""
import struct
import sys

import numpy as np


def profile(path, rate, count):
    points = []
    with open(path) as f:
        for line in f:
            if line.strip():
                d, v1, v2 = line.split()
                points.append((int(d), float(v1), float(v2)))
    out1 = np.empty(count)
    out2 = np.empty(count)
    cur = 0
    ramp = int(points[0][0] / 1000.0 * rate)
    step = 0
    o1 = o2 = 0.0
    s1 = s2 = 0.0
    k1 = (points[0][1] - 0.0) / ramp if ramp > 0 else 0.0
    k2 = (points[0][2] - 0.0) / ramp if ramp > 0 else 0.0
    for i in range(count):
        while step >= ramp:
            o1, o2 = points[cur][1], points[cur][2]
            cur = (cur + 1) % len(points)
            step = 0
            ramp = int(points[cur][0] / 1000.0 * rate)
            if ramp > 0:
                s1, s2 = o1, o2
                k1 = (points[cur][1] - o1) / ramp
                k2 = (points[cur][2] - o2) / ramp
        out1[i] = s1 + step * k1
        out2[i] = s2 + step * k2
        step += 1
    return out1, out2


def demo_signal(folder, rate, count):
    s = np.zeros(count)
    for name in ("machine.txt", "demo1.txt", "demo2.txt"):
        f, a = profile(folder + "/" + name, rate, count)
        phase = 0.0
        out = np.empty(count)
        for i in range(count):
            out[i] = np.sin(phase) * a[i] * 1414.213562373095
            phase += 2 * np.pi * f[i] / rate
            if phase > 2 * np.pi:
                phase -= 2 * np.pi
        s += out
    return s


def main():
    folder, path = sys.argv[1], sys.argv[2]
    rate, settling, n_len, m_cnt = float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    blocks = []
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    while pos < len(data):
        (n,) = struct.unpack_from("<i", data, pos)
        pos += 4
        blocks.append(np.frombuffer(data, dtype="<f8", count=n, offset=pos).copy())
        pos += 8 * n
    taken = np.concatenate(blocks)
    expected = demo_signal(folder, rate, len(taken))
    worst = np.max(np.abs(taken - expected))
    if worst > 0.01:
        print("the blocks are not the demo's signal: %g mV apart" % worst)
        sys.exit(1)

    level = 0.1
    armed, last = True, level
    rms, freq = [], []
    period = []
    crossings, since, frequency = 0, 0, 0.0
    for block in blocks:
        if len(rms) == m_cnt:
            break
        if settling > 0:
            settling -= len(block)
            level = 0.7 * block.max()
            armed, last = True, level
            continue
        period.append(block)
        for x in block:
            crossed = False
            if armed:
                crossed = x >= level and last < level
                if crossed:
                    armed = False
            else:
                armed = x < 0.0
            last = x
            if crossed:
                if crossings == 0:
                    crossings, since = 1, 0
                else:
                    frequency = crossings * rate / since
                    crossings += 1
            since += 1
        samples = np.concatenate(period)
        if len(samples) >= n_len:
            rms.append(np.sqrt(np.mean(samples ** 2)))
            freq.append(frequency)
            period = []
            crossings = 0
    for r, f in zip(rms, freq):
        print("%.12g %.12g" % (r, f))


main()
