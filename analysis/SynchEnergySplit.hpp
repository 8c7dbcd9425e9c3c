#pragma once

// How the energy of an amplitude spectrum divides between the running speed and the mains: the
// energy in bands around every harmonic of a frequency, and the split of a spectrum's overall
// value into sub-synchronous, synchronous, non-synchronous and electrical parts that the spectrum
// graph's synch table shows. Energies are sums of squared amplitudes divided by the spectral
// window's noise-bandwidth factor, so that tot² of the same spectrum is their whole.
namespace SignalAnalysis {

// Line of frequency x on a spectrum whose line 0 lies at origin: round((x − origin) / step).
int SpectrumLineOf(double x, double origin, double step);

// Σ over the harmonics k·f (k from max(1, ⌊origin / f⌋)) whose line lies in 0 … count − 1 of the
// squares of lines line(k·f) − n … line(k·f) + n (clamped to the curve), / windowFactor.
double HarmonicBandEnergy(const double* values, int count, double origin, double step, double windowFactor, double f,
                          int n);

// The half band n reduced until the bands around f and 2·f no longer overlap (never below 0).
int NonOverlappingHalfBand(double f, double origin, double step, int n);

class SynchEnergySplit {
public:
    // A part of the energy: its square root (in amplitude units) and its share of tot² in
    // percent. DBL_MAX for what cannot be told.
    struct Part {
        double root;
        double percent;
    };

    // speed and mains in Hz. The speed parts hold DBL_MAX when speed ≤ 4·step, the electrical part
    // when mains ≤ 4·step; the shares hold DBL_MAX when tot is 0 (nothing to share).
    void Compute(const double* values, int count, double tot, double origin, double step, double speed, double mains,
                 double windowFactor, int n);
    void Reset();

    bool computed = false;
    Part subSynch{};
    Part synch{};
    Part nonSynch{};
    Part electrical{};
};

}  // namespace SignalAnalysis
