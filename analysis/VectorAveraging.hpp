#pragma once

#include "analysis/FftComplex.hpp"
#include "units/MeasWindow.hpp"

#include <cstdint>
#include <functional>
#include <vector>

// Averagers that keep phase across blocks: complex line values (amplitude as RMS or peak of the
// magnitudes, phase of the vector sum when the vectors agree), the transfer between two channels
// from amplitude-and-phase pairs, and the frequency response of two channels from averaged auto
// and cross spectra (H1, H2, Hv, coherence). DBL_MAX marks a missing value in and out.
namespace SignalAnalysis {

// atan2(im, re) in degrees within (−180, 180].
double PhaseDegrees(double re, double im);

class SpectrumAccumulator {
public:
    using PhaseFunction = std::function<double(double, double)>;

    // averagingType: 1 peak hold, anything else (or none) linear.
    void Setup(std::uint32_t lines, int count, double threshold, const int* averagingType, bool withMinMax);
    // Once per block before its lines: the block number, 1 for the first block after Setup or
    // Restart and again after `count` blocks; 0 when restarting is switched off.
    int NextBlock();
    void AddLine(std::uint32_t index, double re, double im, double& amplitudeOut, double& phaseOut);
    void Restart();
    void SetRestart(bool restart) { m_restart = restart; }
    void SetPhaseFunction(PhaseFunction f) { m_phaseFunction = std::move(f); }
    void Free();

    std::uint32_t GetLines() const { return m_lines; }
    int GetBlock() const { return m_n; }
    const std::vector<double>& GetMinimum() const { return m_minimum; }
    const std::vector<double>& GetMaximum() const { return m_maximum; }

private:
    std::uint32_t m_lines = 0;
    std::vector<double> m_power;
    std::vector<double> m_magnitudeSum;
    std::vector<double> m_realSum;
    std::vector<double> m_imagSum;
    double m_threshold = 0.0;
    int m_mode = 0;
    PhaseFunction m_phaseFunction = PhaseDegrees;
    std::vector<double> m_minimum;
    std::vector<double> m_maximum;
    bool m_restart = true;
    bool m_counting = false;  // false until the first block after Setup or Restart was numbered
    int m_count = 1;
    int m_n = 1;
};

class PhaseShiftAverager {
public:
    void Setup(int count);
    void Reset();
    // Phases in degrees. Gain |S| / Σa1², phase of S = Σ conj(A1)·A2, coherence |S|² / (Σa1² Σa2²).
    void Add(double a1, double phi1, double a2, double phi2, double& gainOut, double& phaseOut, double& coherenceOut);

private:
    int m_count = 1;
    int m_n = 0;
    double m_sumA1 = 0.0;
    double m_sumA2 = 0.0;
    double m_sumRe = 0.0;
    double m_sumIm = 0.0;
};

class FrfEstimator {
public:
    // countField: the averaging count of the settings (0 taken as 1); false without it. Windows of
    // kinds other than rectangular are filled for N samples; the live settings are re-read by
    // UpdateWindows.
    bool Setup(const int* countField, std::uint32_t samples, std::uint32_t lines, const k6120::MeasWindow* window1,
               const k6120::MeasWindow* window2, double samplePeriod, std::int64_t startIndex);
    void UpdateWindows();
    // One block of N samples of the input x and the output y.
    void Process(const double* x, const double* y);
    void Restart() { m_n = 0; }

    // Each over the M lines: re, im, coherence, amplitude, phase (degrees); returns the block count.
    int GetH1(double* re, double* im, double* coherence, double* amplitude, double* phase) const;
    int GetH2(double* re, double* im, double* coherence, double* amplitude, double* phase) const;
    int GetHv(double* re, double* im, double* coherence, double* amplitude, double* phase) const;
    int GetResponse(double* re, double* im, double* coherence, double* amplitude, double* phase) const;
    int GetInputSpectrum(double* out) const;
    int GetOutputSpectrum(double* out) const;

    void SetFactor(double factor) { m_factor = factor; }
    int GetBlock() const { return m_n; }

private:
    enum class Form { H1, H2, Hv, Response };
    int Get(Form form, double* re, double* im, double* coherence, double* amplitude, double* phase) const;
    void FillChannelWindow(int channel);

    double m_factor = 1.4142135623730951;
    std::uint32_t m_samples = 0;
    std::uint32_t m_lines = 0;
    k6120::MeasWindow m_windowCopy[2];
    const k6120::MeasWindow* m_windowLive[2] = {nullptr, nullptr};
    std::vector<double> m_window[2];  // empty for rectangular
    double m_samplePeriod = 0.0;
    std::int64_t m_startIndex = 0;
    FftAnySize m_fft;
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_work;
    std::vector<double> m_g11;
    std::vector<double> m_g22;
    std::vector<double> m_g12Abs;
    std::vector<double> m_g12;  // interleaved re, im
    int m_count = 1;
    int m_n = 0;
};

}  // namespace SignalAnalysis
