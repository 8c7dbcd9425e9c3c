#!/usr/bin/python3
"""Designs the integration, high-pass and low-pass filters and writes the coefficient files
"HP.txt", "IHP.txt", "IIHP.txt" and "LP.txt" of resources/KM7coef.

Every design is made for 65536 Hz; the program picks the block nearest to 65536 x fc / fs and
scales integrations by 65536 / fs per integration. A block is nine lines:
    normalised cut-off in Hz
    five lines "b0 b1 b2 a0 a1 a2" (unused sections pass the signal: 1 0 0 1 0 0)
    a description line (not read by the program)
    input scale
    output scale
Numbers are written in plain decimal form (no exponent: the reader treats "e" as a separator).
Lines starting with white space are comments to the reader.

Designs:
    HP    Butterworth high-pass, order 6 (bilinear, cut-off prewarped)
    IHP   one integration with the high-pass of the lower limit: see INTEGRATIONS below
    IIHP  two integrations, the same way
    LP    Butterworth low-pass, order 8

An integration is made of
  - the high-pass of the lower limit fc: an inverse Chebyshev of order 3 (flat above the limit, at
    most 0.05 from half the limit down, so the limit keeps what lies below it out of overall
    values), times s / (s + 0.1 fc) once per integration: the zeros at DC that the integrators
    cancel, and one more that keeps a DC offset of the input out. Of the high-passes that keep
    the band edge this sharp it has little phase lead: about 50, 19 and 10 degrees at 2, 5 and 10
    times the limit (the Butterworth of order 6 had 115, 45 and 22) and under 2.5 from 40 times on;
  - rectangle integrators T / (1 - z^-1), one per integration; the pole of each cancels a zero of
    the high-pass at z = 1. Each leads the ideal integral by exactly half a sample and its
    magnitude is 1 / (2 sin(w/2)) against 1 / w;
  - a symmetric FIR that restores the magnitude: sin(w/2) / (w/2) per integration, fitted
    (minimax of the relative error) up to the span, 0.39 of the rate. Being symmetric, it only
    delays, by a whole number of samples;
  - one integration only: an all-pass of order 3 whose phase is a delay of 2.5 samples within 1.3
    degrees up to the span, so that the half sample of the integrator becomes a whole one.
The gain is set so that the amplitude deviates equally up and down from twice the limit to the
span (within 0.75 %). So the integrations follow 1/(jw) and 1/(jw)^2 in amplitude and phase,
delayed by a whole number of samples (INTEGRATION_DELAY), which the program takes off where it
lines up marks with the signal. The description line of each block gives the amplitude against
the ideal integral and the phase lead (delay taken off) at 2, 5 and 10 times its frequency.

Run: /usr/bin/python3 tools/design_km7coef.py [output folder]
"""

import sys
from decimal import Decimal
from pathlib import Path

import numpy as np
from scipy import signal

FS = 65536.0
SECTIONS = 5
HP_ORDER = 6
LP_ORDER = 8
STEPS_PER_OCTAVE = 12


def plain(x):
    """Shortest round-trip decimal form of x without an exponent."""
    x = float(x)
    if x == 0.0:
        return "0"
    text = format(Decimal(repr(x)), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    assert "e" not in text.lower() and float(text) == x
    return text


def grid(low, high):
    """1/12-octave frequencies from low to high, four significant digits."""
    values = []
    k = 0
    while True:
        f = low * 2.0 ** (k / STEPS_PER_OCTAVE)
        if f > high * 1.0000001:
            break
        values.append(float(f"{f:.4g}"))
        k += 1
    return sorted(set(values))


def normalised_sections(z, p, k, ref_z):
    """Second-order sections with each section scaled to unit magnitude at ref_z (a point on the
    unit circle in the pass band); the scale taken out goes to the output scale."""
    if not np.all(np.abs(p) < 1.0):
        raise ValueError("unstable design")
    sos = signal.zpk2sos(z, p, k, pairing="nearest")
    scale = 1.0
    rows = []
    for b0, b1, b2, a0, a1, a2 in sos:
        num = b0 + b1 / ref_z + b2 / ref_z**2
        den = a0 + a1 / ref_z + a2 / ref_z**2
        g = abs(num / den)
        rows.append([b0 / g, b1 / g, b2 / g, a0, a1, a2])
        scale *= g
    while len(rows) < SECTIONS:
        rows.append([1.0, 0.0, 0.0, 1.0, 0.0, 0.0])
    if len(rows) > SECTIONS:
        raise ValueError("design needs more than five sections")
    return rows, scale


def high_pass_zpk(fc):
    return signal.butter(HP_ORDER, fc, btype="highpass", fs=FS, output="zpk")


SPAN = 1.0 / 2.56           # share of the rate the spectra use
HIGH_PASS_ORDER = 3
STOP_DB = 26.0        # at most 0.05 ...
STOP_EDGE = 0.5       # ... from half the lower limit down
EXTRA_POLE = 0.1      # pole of the DC zeros added per integration, in lower limits
INTEGRATION_FIR = {1: 5, 2: 7}   # taps of the magnitude-restoring FIR
ALL_PASS_ORDER = 3
ALL_PASS_DELAY = 2.5
INTEGRATION_DELAY = {1: 4, 2: 2}   # samples; also in analysis/IirFilterStage.cpp


def band(n=1500):
    return np.linspace(1e-3, 2.0 * np.pi * SPAN, n)


def restoring_fir(integrations):
    """Odd symmetric FIR whose zero-phase amplitude is (sin(w/2)/(w/2))^integrations within the span
    (minimax of the relative error by reweighted least squares)."""
    taps = INTEGRATION_FIR[integrations]
    w = band()
    target = np.sinc(w / (2.0 * np.pi)) ** integrations
    half = taps // 2
    columns = [2.0 * np.cos(w * (half - i)) for i in range(half)] + [np.ones_like(w)]
    a = np.array(columns).T
    weight = 1.0 / target
    for _ in range(200):
        x, *_ = np.linalg.lstsq(a * weight[:, None], target * weight, rcond=None)
        error = (a @ x - target) / target
        weight = weight * (1.0 + 5.0 * np.abs(error) / np.abs(error).max())
        weight /= weight.mean()
    h = np.zeros(taps)
    h[:half] = x[:half]
    h[half + 1 :] = x[:half][::-1]
    h[half] = x[half]
    return h


def half_sample_all_pass():
    """Denominator 1 + a1 z^-1 + ... + aN z^-N of an all-pass of order N whose phase is
    -ALL_PASS_DELAY w within the span (minimax by reweighted least squares on arg of the
    denominator: phase = -N w - 2 arg D)."""
    n, tau = ALL_PASS_ORDER, ALL_PASS_DELAY
    w = band()
    theta = (tau - n) * w / 2.0
    a = np.array([np.sin(k * w + theta) for k in range(1, n + 1)]).T
    b = -np.sin(theta)
    weight = np.ones_like(w)
    for _ in range(60):
        x, *_ = np.linalg.lstsq(a * weight[:, None], b * weight, rcond=None)
        den = np.concatenate([[1.0], x])
        d = np.polyval(den[::-1], np.exp(-1j * w))
        error = np.angle(np.exp(1j * (tau * w - n * w - 2.0 * np.angle(d))))
        weight = weight * (1.0 + 2.0 * np.abs(error) / np.abs(error).max())
        weight /= weight.mean()
    if not np.all(np.abs(np.roots(den)) < 1.0):
        raise ValueError("unstable all-pass")
    return den


def integrated_zpk(fc, integrations):
    # The high-pass, analog, cut-off fc: inverse Chebyshev of order 3 (flat above, at most
    # STOP_LEVEL from half the limit down), times s / (s + EXTRA_POLE fc) once per integration, so
    # that zeros at DC remain for the integrators to cancel and one more rejects a DC offset.
    z, p, k = signal.cheby2(HIGH_PASS_ORDER, STOP_DB, STOP_EDGE, btype="highpass", analog=True, output="zpk")
    z = list(z) + [0.0] * integrations
    p = list(p) + [-EXTRA_POLE] * integrations
    # Prewarped so that the digital design has the analog one's shape around fc.
    warped = 2.0 * FS * np.tan(np.pi * fc / FS)
    z = [v * warped for v in z]
    p = [v * warped for v in p]
    z, p, k = signal.bilinear_zpk(np.array(z, dtype=complex), np.array(p, dtype=complex), k, fs=FS)
    zeros = list(z)
    poles = list(p)
    # Each integrator T z / (z - 1): its pole cancels a zero of the high-pass at z = 1, its zero
    # at 0 stays.
    for _ in range(integrations):
        index = int(np.argmin(np.abs(np.array(zeros) - 1.0)))
        zeros.pop(index)
        zeros.append(0.0)
        k = k / FS
    fir = restoring_fir(integrations)
    zeros += list(np.roots(fir))
    poles += [0.0] * (len(fir) - 1)
    k *= fir[0]
    if integrations == 1:
        den = half_sample_all_pass()
        zeros += list(np.roots(den[::-1]))
        poles += list(np.roots(den))
        k *= den[-1]
    # Centred on the ideal integral: the high-pass stays at or below 1 above twice the limit and
    # the FIR ripples both ways, so the gain is set for equal deviations up and down there.
    f = np.geomspace(2.0 * fc / 2.0 ** (1.0 / 24.0), SPAN * FS, 400)
    f = f[f < 0.45 * FS]
    if len(f):
        _, h = signal.freqz_zpk(zeros, poles, k, worN=f, fs=FS)
        r = np.abs(h) * (2.0 * np.pi * f) ** integrations
        k *= 2.0 / (r.min() + r.max())
    # Zeros and poles at the origin cancel.
    at_zero = lambda v: abs(v) < 1e-12
    while any(at_zero(v) for v in zeros) and any(at_zero(v) for v in poles):
        zeros.pop(next(i for i, v in enumerate(zeros) if at_zero(v)))
        poles.pop(next(i for i, v in enumerate(poles) if at_zero(v)))
    return np.array(zeros, dtype=complex), np.array(poles, dtype=complex), np.real(k)


def integration_report(fc, integrations, rows, input_scale, output_scale):
    """Amplitude against the ideal integral and phase lead (degrees, delay taken off) at
    2, 5 and 10 times fc, from the sections as written."""
    sos = np.array(rows)
    parts = []
    for m in (2, 5, 10):
        f = m * fc
        if f > SPAN * FS:
            parts.append(f"{m}x beyond the span")
            continue
        _, h = signal.sosfreqz(sos, worN=np.array([f]), fs=FS)
        h = h[0] * input_scale * output_scale
        w = 2.0 * np.pi * f
        ideal = (1.0 / (1j * w)) ** integrations
        r = h / ideal * np.exp(1j * 2.0 * np.pi * f / FS * INTEGRATION_DELAY[integrations])
        parts.append(f"{m}x {abs(r):.4f} {np.degrees(np.angle(r)):+.2f} deg")
    return ", ".join(parts)


def design(kind, fc):
    if kind == "HP":
        z, p, k = high_pass_zpk(fc)
        ref = -1.0
        text = f"butterworth high-pass order {HP_ORDER}"
    elif kind in ("IHP", "IIHP"):
        integrations = 1 if kind == "IHP" else 2
        z, p, k = integrated_zpk(fc, integrations)
        rows, scale = normalised_sections(z, p, k, 1j)
        text = (f"{integrations} integration(s), inverse Chebyshev high-pass order {HIGH_PASS_ORDER} with "
                f"{integrations} more zero(s) at DC, delay "
                f"{INTEGRATION_DELAY[integrations]} samples; amplitude, phase lead: "
                + integration_report(fc, integrations, rows, 1.0, scale))
        return rows, 1.0, scale, text
    elif kind == "LP":
        z, p, k = signal.butter(LP_ORDER, fc, btype="lowpass", fs=FS, output="zpk")
        ref = 1.0
        text = f"butterworth low-pass order {LP_ORDER}"
    else:
        raise ValueError(kind)
    rows, scale = normalised_sections(z, p, k, ref)
    return rows, 1.0, scale, text


FILES = {
    "HP": grid(0.5, 16384.0),
    "IHP": grid(0.5, 16384.0),
    "IIHP": grid(0.5, 16384.0),
    "LP": grid(1.0, 26000.0),
}


def block_lines(kind, fc):
    rows, input_scale, output_scale, text = design(kind, fc)
    lines = [plain(fc)]
    lines += [" ".join(plain(v) for v in row) for row in rows]
    lines.append(f"{text} at {plain(fc)} Hz for {int(FS)} Hz")
    lines.append(plain(input_scale))
    lines.append(plain(output_scale))
    return lines


def write_file(folder, kind):
    out = [
        " generated by tools/design_km7coef.py, do not edit",
        " blocks of nine lines: cut-off at 65536 Hz, five sections b0 b1 b2 a0 a1 a2,",
        " a description, input scale, output scale",
        "",
    ]
    for fc in FILES[kind]:
        out += block_lines(kind, fc)
    text = "\n".join(out) + "\n"
    (folder / f"{kind}.txt").write_text(text, encoding="ascii", newline="\n")


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "KM7coef"
    folder.mkdir(parents=True, exist_ok=True)
    for kind in FILES:
        write_file(folder, kind)


if __name__ == "__main__":
    main()
