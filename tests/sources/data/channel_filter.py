#!/usr/bin/env python3
"""A channel's correction filter as a coefficient file, and its gain at given frequencies.

    channel_filter.py OUT RATE FREQUENCY...

Writes OUT: one block for the normalised frequency RATE (the block a channel filter of a module
at RATE Hz takes), a fourth-order Butterworth low-pass at 1000 Hz designed by scipy in five biquad
sections (the last three pass samples through), input scale 2 and output scale 0.75, every number
in fixed point as the file format wants. Then reads the numbers back from OUT as written and
prints, one line per FREQUENCY, the magnitude of that cascade (with both scales) at it.
"""
import re
import sys

import numpy as np
from scipy import signal

INPUT_SCALE = 2.0
OUTPUT_SCALE = 0.75


def fixed(x):
    text = "%.20f" % x
    return text.rstrip("0").rstrip(".") if "." in text else text


def main():
    out, rate = sys.argv[1], float(sys.argv[2])
    frequencies = [float(f) for f in sys.argv[3:]]
    sos = signal.butter(4, 1000.0, btype="low", fs=rate, output="sos")
    sections = [list(s) for s in sos] + [[1.0, 0.0, 0.0, 1.0, 0.0, 0.0]] * (5 - len(sos))
    with open(out, "w", newline="\n") as f:
        f.write("%s\n" % fixed(rate))
        for s in sections:
            f.write(" ".join(fixed(v) for v in s) + "\n")
        f.write("design: butterworth low-pass, 4th order, 1000 Hz\n")
        f.write("%s\n%s\n" % (fixed(INPUT_SCALE), fixed(OUTPUT_SCALE)))

    # Back from the file: lines 2 to 6 of the block, the scales on lines 8 and 9.
    lines = open(out).read().split("\n")
    numbers = [float(n) for line in lines[1:6] for n in re.findall(r"[-+]?[0-9.]+", line)]
    written = np.array(numbers).reshape(5, 6)
    scale = float(lines[7]) * float(lines[8])
    _, h = signal.sosfreqz(written, worN=frequencies, fs=rate)
    for value in np.abs(h) * scale:
        print("%.17g" % value)


if __name__ == "__main__":
    main()
