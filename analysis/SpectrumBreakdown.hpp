#pragma once

// How the power of an amplitude spectrum divides into parts tied to the running speed and to the
// mains frequency: band sums of squared lines around harmonics, divided by the window's
// noise-bandwidth factor so that a band sum is the power of the components inside it. Views and
// results refer to spectra owned by the caller.
namespace SignalAnalysis {

// The energy divisor of a spectral window kind: 1.5 hanning, 3.769369943247079 flat top, else 1.
double NoiseBandwidthDivisor(int windowKind);

class SpectrumView {
public:
    void Setup(const double* values, int count, double divisor, double origin, double step);
    // Σ over harmonics k·f0 (from max(1, ⌊origin / f0⌋) up to the end of the spectrum) of the
    // squared lines i − n … i + n, over the divisor; 0 for a bad origin, step, f0 or n.
    double HarmonicEnergy(double f0, int n) const;
    // Whole energy, the ±2-line energies at 1× and 2×, and the sum of those at 3× … 7×.
    void HarmonicProfile(double f1x, double& totalOut, double& oneXOut, double& twoXOut, double& higherOut) const;

private:
    double BandAround(double f, int n) const;

    const double* m_values = nullptr;
    int m_count = 0;
    double m_divisor = 1.0;
    double m_origin = 0.0;
    double m_step = 0.0;
};

struct BreakdownPart {
    double rms = 0.0;
    double percent = 0.0;  // of the total power
};

// DBL_MAX in a field marks a part that cannot be computed.
struct SpectrumBreakdown {
    int valid = 0;
    BreakdownPart subSynchronous;
    BreakdownPart synchronous;
    BreakdownPart nonSynchronous;
    BreakdownPart utility;

    // total: the overall RMS of the spectrum's measurement; n: half the band width in lines,
    // narrowed until the bands around 1× and 2× do not overlap.
    void Compute(const double* values, int count, double total, double origin, double step, double f1x,
                 double fUtility, double divisor, int n);
};

}  // namespace SignalAnalysis
