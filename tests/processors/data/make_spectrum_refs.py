#!/usr/bin/python3
"""Reference spectra for the spectrum processor tests, computed with scipy.

Writes spectrum_sine_ref.txt and spectrum_noise_ref.txt: one RMS amplitude per line
(sqrt of scipy.signal.welch with scaling='spectrum'), lines 0..400 of a 1024-sample block at
2560 Hz with the processor's Hanning window (1 - cos(2 pi i / (N - 1))), no overlap, mean of
the blocks' power spectra. The test generates the same signals:
  sine:  0.3 + 2.0 sin(2 pi 250 t) + 0.5 sin(2 pi 401.25 t + 0.7), one block;
  noise: uniform in [-1, 1) from the 64-bit LCG below (seed 12345), 16 blocks.
Run from this folder: /usr/bin/python3 make_spectrum_refs.py
"""
import numpy as np
from scipy import signal

FS = 2560.0
N = 1024
LINES = 401


def lcg_uniform(count, seed=12345):
    x = seed
    out = np.empty(count)
    for i in range(count):
        x = (x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out[i] = 2.0 * ((x >> 11) * (1.0 / (1 << 53))) - 1.0
    return out


def reference(x):
    w = 1.0 - np.cos(2.0 * np.pi * np.arange(N) / (N - 1))
    _, pxx = signal.welch(x, fs=FS, window=w, nperseg=N, noverlap=0, detrend=False,
                          scaling='spectrum', return_onesided=True, average='mean')
    return np.sqrt(pxx[:LINES])


def write(name, values):
    with open(name, 'w') as f:
        for v in values:
            f.write('%.12e\n' % v)


t = np.arange(N) / FS
sine = 0.3 + 2.0 * np.sin(2 * np.pi * 250.0 * t) + 0.5 * np.sin(2 * np.pi * 401.25 * t + 0.7)
write('spectrum_sine_ref.txt', reference(sine))
write('spectrum_noise_ref.txt', reference(lcg_uniform(16 * N)))


# Zoom spectrum: 1.5 + 2.0 sin(2 pi 1010.25 t + 0.3) at 8192 Hz, band 950 .. 1050 Hz in 401
# lines of 0.25 Hz (centre 1000 Hz at line 200), RMS per line: the DFT of one 4 s block
# (512 complex samples of the zoom band = 32768 samples) weighted by the Hanning window
# 1 - cos(2 pi i / (M - 1)), evaluated on the lines by scipy.signal.zoom_fft, divided by M, x sqrt 2.
ZFS = 8192.0
M = 32768
tz = np.arange(M) / ZFS
zoom_sine = 1.5 + 2.0 * np.sin(2 * np.pi * 1010.25 * tz + 0.3)
wz = 1.0 - np.cos(2.0 * np.pi * np.arange(M) / (M - 1))
zoom = signal.zoom_fft(zoom_sine * wz, [950.0, 1050.0], m=401, fs=ZFS, endpoint=True)
write('zoom_sine_ref.txt', np.abs(zoom) / M * np.sqrt(2.0))
