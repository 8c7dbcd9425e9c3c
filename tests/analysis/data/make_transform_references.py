#!/usr/bin/python3
"""Writes the numpy/scipy reference tables of the transform, window, averaging, cepstrum and
coefficient-file filter tests into this folder. The tables are committed so the tests need no
Python. Each line: a record name, then numbers (round-trip decimal). Run:
    /usr/bin/python3 tests/analysis/data/make_transform_references.py
"""

from pathlib import Path

import numpy as np
from scipy import signal

HERE = Path(__file__).resolve().parent
COEF = HERE.parent.parent.parent / "resources" / "KM7coef"


def row(name, values):
    return name + " " + " ".join(repr(float(v)) for v in np.ravel(values))


def signal_of(n, seed):
    rng = np.random.default_rng(seed)
    return rng.standard_normal(n)


def hanning(n):
    i = np.arange(n)
    return 1.0 - np.cos(2.0 * np.pi * i / (n - 1))


def flat_top(n):
    x = 2.0 * np.pi * np.arange(n) / (n - 1)
    return 1 - 1.93 * np.cos(x) + 1.29 * np.cos(2 * x) - 0.388 * np.cos(3 * x) + 0.0322 * np.cos(4 * x)


def transforms():
    out = []
    for n in (7, 1000, 1024):
        x = signal_of(n, n)
        X = np.fft.rfft(x) / n
        out.append(row(f"real_in_{n}", x))
        out.append(row(f"real_out_{n}", np.column_stack([X.real, X.imag])))
    for n in (12, 16):
        re, im = signal_of(n, 100 + n), signal_of(n, 200 + n)
        X = np.fft.fft(re + 1j * im) / n
        back = n * np.fft.ifft(re + 1j * im)
        out += [row(f"complex_re_{n}", re), row(f"complex_im_{n}", im)]
        out += [row(f"complex_fwd_re_{n}", X.real), row(f"complex_fwd_im_{n}", X.imag)]
        out += [row(f"complex_inv_re_{n}", back.real), row(f"complex_inv_im_{n}", back.imag)]
    return out


def windows():
    out = []
    for n in (5, 7, 1024):
        out.append(row(f"hanning_{n}", hanning(n)))
        out.append(row(f"flattop_{n}", flat_top(n)))
    # Amplitude of a sine of amplitude 3 in each window: 2 |rfft(x w) / N| at the peak line.
    n = 4096
    t = np.arange(n)
    for name, w in (("hanning", hanning(n)), ("flattop", flat_top(n)), ("rectangular", np.ones(n))):
        for bins in (100.0, 100.25, 100.5):
            x = 3.0 * np.sin(2 * np.pi * bins * t / n + 0.3)
            spectrum = 2.0 * np.abs(np.fft.rfft(x * w) / n)
            out.append(row(f"sine_peak_{name}_{bins}", [spectrum.max()]))
    return out


def cepstrum():
    n = 1024
    x = signal_of(n, 7) + np.sin(2 * np.pi * 37 * np.arange(n) / n)
    w = hanning(n) * 2.0  # window gain 2
    magnitude = np.abs(np.fft.fft(x * w) / n)
    logs = np.log10(magnitude)
    c = n * np.fft.ifft(logs)
    c[0] = c[1]
    return [row("cepstrum_in", x), row("cepstrum_out", np.abs(c))]


def averages():
    """Definitions: linear = mean since the restart; exponential = mean up to count, then
    new = old (count-1)/count + x/count; peak = running max (min beside it); minmax = mean with
    running min and max. Blocks: energy mean (RMS) over the last count blocks, restarting, or
    exponential power average; amplitude plain mean; peak hold."""
    rng = np.random.default_rng(11)
    blocks = rng.uniform(0.5, 4.0, size=(7, 5))
    out = [row("avg_blocks", blocks)]
    count = 3
    lin, exp, peak, minimum, maximum = [], [], [], [], []
    e = None
    for k in range(len(blocks)):
        lin.append(blocks[: k + 1].mean(axis=0))
        if k < count:
            e = blocks[: k + 1].mean(axis=0)
        else:
            e = e * (count - 1) / count + blocks[k] / count
        exp.append(e)
        peak.append(blocks[: k + 1].max(axis=0))
        minimum.append(blocks[: k + 1].min(axis=0))
        maximum.append(blocks[: k + 1].max(axis=0))
    out += [row("avg_linear", lin), row("avg_exponential", exp), row("avg_peak", peak)]
    out += [row("avg_min", minimum), row("avg_max", maximum)]
    # BlockAverager, count 3: blocks restart at 1, 4, 7 (index 0, 3, 6).
    energy, amplitude, hold, energy_exp = [], [], [], []
    p = None
    for k in range(len(blocks)):
        start = (k // count) * count
        group = blocks[start : k + 1]
        energy.append(np.sqrt((group**2).mean(axis=0)) if k > start else blocks[k])
        amplitude.append(group.mean(axis=0))
        hold.append(group.max(axis=0))
        if k == 0:
            p = blocks[0] ** 2
            energy_exp.append(blocks[0])
        else:
            weight = min(k + 1, count)
            p = p * (weight - 1) / weight + blocks[k] ** 2 / weight
            energy_exp.append(np.sqrt(p))
    out += [row("block_energy", energy), row("block_amplitude", amplitude), row("block_hold", hold)]
    out += [row("block_energy_exp", energy_exp)]
    return out


def read_blocks(path):
    lines = [l for l in path.read_text().split("\n") if l and not l[0].isspace()]
    blocks = {}
    for at in range(0, len(lines) - 8, 9):
        f = float(lines[at])
        numbers = []
        for l in lines[at + 1 : at + 6]:
            numbers += [float(v) for v in l.split()]
        sos = np.array(numbers).reshape(5, 6)
        blocks[f] = (sos, float(lines[at + 7]), float(lines[at + 8]))
    return blocks


def filters():
    """Responses of the shipped designs (the file contents as read) at test frequencies,
    including the rate scaling: kind 1 × 65536/fs, kind 2 × (65536/fs)^2."""
    out = []
    cases = [
        ("HP", 0, 65536.0, 10.0, [3.0, 10.0, 100.0, 1000.0]),
        ("IHP", 1, 65536.0, 10.0, [5.0, 50.0, 500.0, 5000.0]),
        ("IHP", 1, 16384.0, 2.0, [2.0, 80.0, 800.0]),
        ("IIHP", 2, 32768.0, 5.0, [20.0, 160.0, 1000.0]),
        ("LP", 0, 8192.0, 200.0, [50.0, 200.0, 400.0]),
    ]
    for name, kind, fs, fc, freqs in cases:
        blocks = read_blocks(COEF / f"{name}.txt")
        wanted = 65536.0 * fc / fs
        f_design = min(blocks, key=lambda f: (abs(f - wanted), -f))
        sos, si, so = blocks[f_design]
        _, h = signal.sosfreqz(sos, worN=np.array(freqs), fs=fs)
        h = h * si * so * (65536.0 / fs) ** kind
        for f, v in zip(freqs, h):
            out.append(row(f"filter_{name}_{int(fs)}_{fc}_{f}", [kind, fs, fc, f, abs(v), np.angle(v)]))
    # DC blocker at 65536 Hz against lfilter.
    a = 0.9999904126660344
    x = signal_of(500, 3) + 2.0
    out.append(row("dc_in", x))
    out.append(row("dc_out", signal.lfilter([1.0, -1.0], [1.0, -a], x)))
    return out


def main():
    lines = transforms() + windows() + cepstrum() + averages() + filters()
    header = "# generated by tests/analysis/data/make_transform_references.py, do not edit"
    (HERE / "transform_references.txt").write_text(header + "\n" + "\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
