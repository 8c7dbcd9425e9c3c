"""The bump test's averaged spectrum of hit blocks, computed with numpy from the rules alone.

usage: bump_spectrum.py BLOCKS_FILE RATE PRETRIGGER_PERCENT SHIFT_MS LENGTH_MS LINES
BLOCKS_FILE holds one block per line: the samples of one hit in the measurement's unit (as the
spectrum buffer keeps its time block). Prints LINES amplitudes, one per line.

Each block is weighted with the exponential window that starts SHIFT_MS before the trigger (the
trigger sits PRETRIGGER_PERCENT into the block) with weight 1 and falls to 5 % after LENGTH_MS;
the power spectra |FFT| / N of the weighted blocks are averaged linearly over the hits; the
amplitude of line k > 0 is sqrt(power) * sqrt(2) (an RMS), of line 0 sqrt(power)."""
import math
import sys

import numpy as np

path = sys.argv[1]
rate = float(sys.argv[2])
pretrigger, shift_ms, length_ms = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
lines = int(sys.argv[6])

blocks = np.loadtxt(path, ndmin=2)
n = blocks.shape[1]
period = 1.0 / rate
trigger = min(pretrigger * n // 100, n - 1)
# Milliseconds to samples truncate toward zero.
start = trigger + int(shift_ms / (1000.0 * period))
steps = int(length_ms / (1000.0 * period))
factor = math.exp(math.log(0.05) / max(steps, 1))

window = np.zeros(n)
if start < 0:
    window[0] = factor ** (-start)
    first = 1
else:
    window[start] = 1.0
    first = start + 1
for i in range(first, n):
    product = window[i - 1] * factor
    window[i] = product if product > 0.0 else window[i - 1]

power = np.zeros(n // 2 + 1)
for block in blocks:
    power += np.abs(np.fft.rfft(block * window) / n) ** 2
power /= len(blocks)
amplitude = np.sqrt(power)
amplitude[1:] *= math.sqrt(2.0)
for value in amplitude[:lines]:
    print(repr(float(value)))
