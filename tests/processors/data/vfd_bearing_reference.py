#!/usr/bin/env python3
"""Reference of the VFD bearing value for DataProcessorTarvelTest.VfdBearingValueIsTheFloorOfTheBand.

The signal: a comb of cosines on every whole Hz from 2000 to 20000 Hz, amplitude A, signs
alternating with the frequency, plus one cosine of amplitude P at 7000 Hz, sampled at 65536 Hz.
One second is one whole period, so every 65536-sample block of it is the same.

The VFD spectrum: 25600 lines of 1 Hz, Hanning window, amplitude in RMS (a cosine of amplitude a
on a line reads a / sqrt(2) there). The median spectrum: a running median over 2h + 1 lines
(h = 500 lines for 500 Hz), the ends repeating the first and last line. The value is the smaller
of sqrt(sum(line^2) / 1.5) over the spectrum and over the median spectrum.
"""
import numpy as np

FS = 65536
N = 65536
LINES = 25600
A = 0.01
P = 5.0
HALF = 500

n = np.arange(N)
x = np.zeros(N)
for k in range(2000, 20001):
    x += (-1) ** k * A * np.cos(2 * np.pi * k * n / FS)
x += P * np.cos(2 * np.pi * 7000 * n / FS)

w = 0.5 - 0.5 * np.cos(2 * np.pi * n / N)
spec = np.abs(np.fft.rfft(x * w))[:LINES] * 2 / w.sum() / np.sqrt(2)

padded = np.concatenate([np.full(HALF, spec[0]), spec, np.full(HALF, spec[-1])])
windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * HALF + 1)
median = np.median(windows, axis=1)

a = np.sqrt(np.sum(spec ** 2) / 1.5)
b = np.sqrt(np.sum(median ** 2) / 1.5)
print(f"spectrum {a:.9g} median {b:.9g} value {min(a, b):.9g}")
