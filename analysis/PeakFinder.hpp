#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// Peak search over one spectrum vector: windows of a few lines tested for a peak shape, their
// energy, and the two-line interpolation of the peak position for hanning-windowed spectra;
// the mapping between line positions and abscissas (Hz, orders) comes with the spectrum.
namespace SignalAnalysis {

class AbscissaForPeak {
public:
    virtual ~AbscissaForPeak() = default;
    virtual double GetStep() const = 0;
    virtual double ToPosition(double abscissa) const = 0;
    virtual double ToAbscissa(double position) const = 0;
    virtual double IndexToAbscissa(int index) const = 0;
};

class AbscissaForPeakByParams : public AbscissaForPeak {
public:
    AbscissaForPeakByParams(double offset, double step) : m_offset(offset), m_step(step) {}
    double GetStep() const override { return m_step; }
    double ToPosition(double x) const override { return (x - m_offset) / m_step; }
    double ToAbscissa(double p) const override { return m_step * p + m_offset; }
    double IndexToAbscissa(int i) const override { return i * m_step + m_offset; }

private:
    double m_offset;  // abscissa of line 0
    double m_step;    // abscissa per line
};

// A view of `width` lines of a spectrum starting at `start` (-1: no window).
struct PeakWindow {
    const double* values = nullptr;
    int start = -1;
    int width = 0;
    double energy = std::numeric_limits<double>::quiet_NaN();
    double abscissa = std::numeric_limits<double>::quiet_NaN();
    double lower = 0.0;
    double upper = 0.0;
    int peakState = -1;  // -1 unknown, 0 no, 1 yes

    // The values rise (never fall) up to the middle line and fall (never rise) after it; cached.
    bool IsPeak();
    // Sum of squares over the window when it is a peak, else 0; cached.
    double Energy();
};

class PeakFinder {
public:
    PeakFinder(const double* values, int count, std::shared_ptr<const AbscissaForPeak> abscissa);

    // The interpolated abscissa of the window's peak; cached in the window.
    double PeakAbscissa(PeakWindow& window) const;
    // The interpolated abscissa of the largest line within [lower, upper] when its 3-line window is
    // a peak above minimumEnergy and the abscissa stays within the band; otherwise 0.
    double FindPeak(double lower, double upper, double minimumEnergy) const;
    // The strongest peak window of `width` lines whose abscissa lies within [lower, upper];
    // windowOut.start is -1 when there is none.
    void FindBestPeak(PeakWindow& windowOut, int width, double minimumEnergy, double lower, double upper) const;
    void FindBestPeakAround(PeakWindow& windowOut, int width, double minimumEnergy, double centre, double span) const;
    // Every peak window of `width` lines between the lines with energy above threshold; toLine
    // beyond the vector or negative means the last line.
    std::vector<PeakWindow> FindPeaks(int width, double threshold, int fromLine, int toLine) const;
    int GetCount() const { return m_count; }

private:
    PeakWindow MakeWindow(int start, int width) const;
    void ClampBand(double& lower, double& upper) const;

    const double* m_values;
    int m_count;
    std::shared_ptr<const AbscissaForPeak> m_abscissa;
};

// Significant peaks of a spectrum, strongest first: (abscissa, energy) of every peak window of
// `width` lines above 5 % of the spectrum's whole energy; abscissa = position × lineStep.
std::vector<std::pair<double, double>> ListSpectrumPeaks(const double* values, int count, double lineStep, int width);
// As above with the width of the configuration's "peak schema".
std::vector<std::pair<double, double>> ListSpectrumPeaks(const double* values, int count, double lineStep);
// The frequencies (Hz) of those peaks, strongest first, for a spectrum from 0 Hz.
std::vector<double> PeakCandidates(const double* values, int count, double resolution);

}  // namespace SignalAnalysis
