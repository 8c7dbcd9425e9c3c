#pragma once

#include "analysis/BandEnergy.hpp"
#include "analysis/FftComplex.hpp"
#include "analysis/WindowVector.hpp"

#include <complex>
#include <cstdint>
#include <vector>

// Order analysis of one channel: whole shaft revolutions, delimited by tacho pulses or by a phase
// accumulator at a fixed speed, are resampled to the same number of points per revolution; the
// record of R revolutions gives an order spectrum (one transform, RMS per line) and single order
// lines (Goertzel, RMS). Used on the owning module's measuring thread only.
namespace SignalAnalysis {

// The lowest speed (Hz) at which R revolutions stay within 2^22 samples.
double MinimumOrderSpeed(double minimumSpeed, std::uint32_t revolutions, double rate);

class OrderResampler {
public:
    enum Result : int { COLLECTING = 0, COMPLETE = 1, TOO_FAST = 2, TOO_SLOW = 3 };

    // windowKind: only hanning (0) windows the record. fixedSpeed > 0 (Hz) marks turns by the
    // phase accumulator instead of pulses.
    bool Setup(double rate, double maxFrequency, std::uint32_t revolutions, double gain, double fixedSpeed,
               double minimumSpeed, bool withSpectrum, int windowKind);
    // count samples following a pulse (pulseFlag) or not; before the first pulse startFlag starts.
    // markOffset: where the pulse lies against the first sample, in samples (-1 to 1), when the
    // samples are down-sampled from the rate the pulses were taken at.
    int Feed(const double* samples, int count, bool pulseFlag, bool startFlag, double markOffset = 0.0);
    // Line k (order k / R) as an RMS complex value; (DBL_MAX, DBL_MAX) beyond the last line.
    std::complex<double> GetLine(int k) const;
    double GetMeanFrequency() const { return m_meanFrequency; }
    void Restart();
    void Reset();
    // A speed value (Hz) read at every Feed; replaces the fixed speed when it changes.
    void SetSpeedInput(const double* speed) { m_speedInput = speed; }

    // The order spectrum: lines 0 … L − 1 as interleaved (re, im), RMS.
    const std::vector<double>& GetSpectrum() const { return m_spectrum; }
    const std::vector<double>& GetRecord() const { return m_record; }
    int GetFftSize() const { return m_fftSize; }
    int GetPointsPerRev() const { return m_pointsPerRev; }
    int GetLines() const { return m_lines; }
    int GetLastLine() const { return m_lastLine; }
    int GetMaxRevSamples() const { return m_maxRevSamples; }
    int GetMinRevSamples() const { return m_minRevSamples; }

private:
    struct Slot {
        std::vector<double> samples;
        double frequency = 0.0;
        double offset = 0.0;  // the revolution's start against its first sample (samples)
    };
    // Slot j's signal at position t from its first sample, its neighbours' samples just outside.
    double ValueAround(std::size_t j, double t) const;
    // Samples from slot j's start to slot j + 1's.
    double RevolutionLength(std::size_t j) const;
    void RestartCollection();
    int Compute();
    bool ChooseSize(double linesNeeded);
    void Resample();

    double m_rate = 0.0;
    double m_maxFrequency = 0.0;
    std::uint32_t m_revolutions = 1;
    bool m_withSpectrum = false;
    double m_gain = 1.0;
    int m_windowKind = SPEC_WINDOW_HANNING;
    double m_fixedSpeed = 0.0;
    const double* m_speedInput = nullptr;
    double m_lastSpeed = 0.0;
    bool m_useAccumulator = false;
    PhaseAccumulator m_accumulator;
    int m_maxRevSamples = 0;
    int m_minRevSamples = 0;
    int m_halfSecond = 0;
    std::vector<Slot> m_slots;
    int m_current = -1;
    std::int64_t m_sinceMark = 0;
    std::int64_t m_rejected = 0;
    int m_fftSize = 0;
    int m_pointsPerRev = 0;
    int m_lines = 0;
    int m_lastLine = -1;
    double m_lastLinesAsked = -1.0;
    std::vector<double> m_record;
    std::vector<double> m_spectrum;
    FftAnySize m_fft;
    WindowVector m_window;
    double m_meanFrequency = 0.0;
};

// The DFT value of x at relative frequency f (cycles per sample): Σ x[n]·e^(−2πi·f·n).
std::complex<double> Goertzel(const double* x, int n, double relativeFrequency);

}  // namespace SignalAnalysis
