#!/usr/bin/env python3
"""Reference values of the derived sampling and timing values of overall, time, spectrum and
cepstrum definitions over a grid of upper frequencies, line or sample counts and sampling
frequencies. Writes derived_timing_reference.csv beside this script:
kind,fmax,count,fs,rate,block_duration,axis_step,point_count"""
import os

FREQS = [12.5 * 2 ** i for i in range(12)]
RATES = [32 * 2 ** i for i in range(12)]


def rate_for(f):
    if f == 0:
        return 0
    if f > 25600:
        return 196608
    for step, rate in zip(FREQS, RATES):
        if step >= f:
            return rate
    return 0


def samples_for_span(n):
    for k in range(18):
        if 25 * 2 ** k >= n:
            return 64 * 2 ** k
    return 8388608


def row(kind, fmax, count, fs):
    if kind in (1, 2, 4):
        rate = rate_for(fmax)
        if fs > rate:
            rate = int(fs)
    else:
        rate = rate_for(fmax)
    if kind == 1:
        return rate, count / rate, 1.0, 1
    if kind == 2:
        return rate, count / rate, 1.0 / rate, count
    if kind == 4:
        n = samples_for_span(count)
        step = rate / n
        m = fmax / step if fmax > 25600 else count
        return rate, n / rate, step, int(min(n / 2 - 1, m)) + 1
    # cepstrum
    return rate, count / fmax, 1.0 / rate, samples_for_span(count) // 2


def main():
    lines = ["kind,fmax,count,fs,rate,block_duration,axis_step,point_count"]
    for kind in (1, 2, 4, 22):
        for fmax in FREQS + [1000.0, 30000.0]:
            counts = [25 * 2 ** k for k in (0, 3, 6, 9, 12)] if kind in (4, 22) else [64, 1000, 4096, 65536]
            for count in counts:
                for fs in ([0.0] if kind == 22 else [0.0, 5000.5, 200000.0]):
                    rate, duration, step, points = row(kind, fmax, count, fs)
                    lines.append("%d,%r,%d,%r,%d,%.17g,%.17g,%d" % (kind, fmax, count, fs, rate, duration, step, points))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "derived_timing_reference.csv")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
