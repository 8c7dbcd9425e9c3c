/*
 * Slides a window of a few lines over a spectrum, keeps the positions where the values form a peak
 * and interpolates the peak between lines. PeakFinder makes the windows and owns the search
 * limits; a PeakWindow holds a pointer into the caller's spectrum and caches its own shape test,
 * energy and abscissa. The spectrum must therefore outlive both and stay unchanged. The list
 * functions at the end build a finder for a spectrum starting at 0 and sort what it finds.
 */
#include "analysis/PeakFinder.hpp"

#include "instrument/InstrumentGlobals.hpp"

#include <algorithm>

namespace SignalAnalysis {

// Equal neighbours pass, so a flat window counts as a peak and its energy has to rule it out. The
// end of the spectrum is not checked here; whoever makes the window must keep start + width within
// it.
bool PeakWindow::IsPeak()
{
    if (peakState >= 0)
        return peakState == 1;
    bool peak = values != nullptr && start >= 0 && width > 0;
    const int middle = width / 2;
    for (int i = 1; peak && i <= middle; ++i)
        peak = values[start + i] >= values[start + i - 1];
    for (int i = middle + 1; peak && i < width; ++i)
        peak = values[start + i] <= values[start + i - 1];
    peakState = peak ? 1 : 0;
    return peak;
}

double PeakWindow::Energy()
{
    if (!std::isnan(energy))
        return energy;
    double sum = 0.0;
    if (IsPeak())
        for (int i = 0; i < width; ++i)
            sum += values[start + i] * values[start + i];
    energy = sum;
    return energy;
}

// A null spectrum or negative count becomes count 0, so the searches need to test the count alone.
PeakFinder::PeakFinder(const double* values, int count, std::shared_ptr<const AbscissaForPeak> abscissa)
    : m_values(values), m_count(values != nullptr ? std::max(count, 0) : 0), m_abscissa(std::move(abscissa))
{
}

PeakWindow PeakFinder::MakeWindow(int start, int width) const
{
    PeakWindow window;
    window.values = m_values;
    window.start = start;
    window.width = width;
    return window;
}

// Needs a window inside the spectrum and a mapping; a window with start -1 must not be passed.
double PeakFinder::PeakAbscissa(PeakWindow& window) const
{
    if (!std::isnan(window.abscissa))
        return window.abscissa;
    const int m = window.width / 2;
    const double* v = window.values + window.start;
    const double b = v[m];
    const double c = window.width >= 2 && m >= 1 ? v[m - 1] : 0.0;
    const double d = m + 1 < window.width ? v[m + 1] : 0.0;
    int left = m;
    double lowerValue = b, upperValue = d;
    if (c > d) {
        left = m - 1;
        lowerValue = c;
        upperValue = b;
    }
    const double sum = upperValue + lowerValue;
    // Hanning main lobe over two lines: offset from the left line = (2U - L) / (U + L).
    const double offset = sum != 0.0 ? (2.0 * upperValue - lowerValue) / sum : 0.0;
    window.abscissa = m_abscissa->ToAbscissa(window.start + left + offset);
    return window.abscissa;
}

// Needs at least one line. Taking min and max of the end abscissas keeps the clamp limits in order
// for a negative step too.
void PeakFinder::ClampBand(double& lower, double& upper) const
{
    const double first = m_abscissa->IndexToAbscissa(0);
    const double last = m_abscissa->IndexToAbscissa(m_count - 1);
    lower = std::clamp(lower, std::min(first, last), std::max(first, last));
    upper = std::clamp(upper, std::min(first, last), std::max(first, last));
}

double PeakFinder::FindPeak(double lower, double upper, double minimumEnergy) const
{
    if (m_count < 3 || !m_abscissa)
        return 0.0;
    ClampBand(lower, upper);
    const double from = std::ceil(m_abscissa->ToPosition(lower));
    const double to = std::floor(m_abscissa->ToPosition(upper));
    if (from < 0.0 || to > m_count - 1 || from > to)
        return 0.0;
    int best = static_cast<int>(from);
    for (int i = best + 1; i <= static_cast<int>(to); ++i)
        if (m_values[i] > m_values[best])
            best = i;
    // An edge line lacks one neighbour, so no 3-line window can be centred on it.
    if (best == 0 || best == m_count - 1)
        return 0.0;
    PeakWindow window = MakeWindow(best - 1, 3);
    if (!window.IsPeak() || !(window.Energy() > minimumEnergy))
        return 0.0;
    const double x = PeakAbscissa(window);
    // Interpolation can move the peak out of the band although its line lies inside.
    if (x < lower || x > upper)
        return 0.0;
    return x;
}

void PeakFinder::FindBestPeak(PeakWindow& windowOut, int width, double minimumEnergy, double lower,
                              double upper) const
{
    windowOut = MakeWindow(-1, width);
    if (m_count < 1 || width < 1 || width > m_count || !m_abscissa)
        return;
    ClampBand(lower, upper);
    const int first = static_cast<int>(std::floor(m_abscissa->ToPosition(lower)));
    const int end = std::min(static_cast<int>(std::ceil(m_abscissa->ToPosition(upper))), m_count - 1);
    const int from = std::max(0, first - width / 2);
    const int lastStart = std::min(m_count - 1, end + width / 2) - width + 1;
    double bestEnergy = 0.0;
    for (int s = from; s <= lastStart; ++s) {
        PeakWindow window = MakeWindow(s, width);
        if (!window.IsPeak())
            continue;
        const double energy = window.Energy();
        // Starting from 0, windows without energy cannot win; at equal energy the earlier one
        // stays.
        if (!(energy > minimumEnergy) || !(energy > bestEnergy))
            continue;
        const double x = PeakAbscissa(window);
        if (x < lower || x > upper)
            continue;
        window.lower = lower;
        window.upper = upper;
        bestEnergy = energy;
        windowOut = window;
    }
}

void PeakFinder::FindBestPeakAround(PeakWindow& windowOut, int width, double minimumEnergy, double centre,
                                    double span) const
{
    FindBestPeak(windowOut, width, minimumEnergy, centre - span, centre + span);
}

// Windows may overlap, so a plateau can be returned more than once. The mapping is not used.
std::vector<PeakWindow> PeakFinder::FindPeaks(int width, double threshold, int fromLine, int toLine) const
{
    std::vector<PeakWindow> peaks;
    if (m_count < 1 || width < 1 || width > m_count)
        return peaks;
    if (toLine < 0 || toLine > m_count - 1)
        toLine = m_count - 1;
    const int from = std::max(0, fromLine - width / 2);
    const int lastStart = std::min(m_count - 1, toLine + width / 2) - width + 1;
    for (int s = from; s <= lastStart; ++s) {
        PeakWindow window = MakeWindow(s, width);
        if (window.IsPeak() && window.Energy() > threshold)
            peaks.push_back(window);
    }
    return peaks;
}

// Values 0, 1, 5, 4, 0, 0, 0 have a total of 42 and a threshold of 2.1. With width 3, the window
// 1, 5, 4 passes with energy 42, while the flat zeros fail. An all-zero spectrum gives an empty
// list, as 0 is not above 0.
std::vector<std::pair<double, double>> ListSpectrumPeaks(const double* values, int count, double lineStep, int width)
{
    std::vector<std::pair<double, double>> list;
    if (values == nullptr || count < 1)
        return list;
    double total = 0.0;
    for (int i = 0; i < count; ++i)
        total += values[i] * values[i];
    PeakFinder finder(values, count, std::make_shared<AbscissaForPeakByParams>(0.0, lineStep));
    for (PeakWindow& window : finder.FindPeaks(width, 0.05 * total, 0, count - 1))
        list.emplace_back(finder.PeakAbscissa(window), window.Energy());
    // The stable sort leaves peaks of equal energy in line order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return list;
}

std::vector<std::pair<double, double>> ListSpectrumPeaks(const double* values, int count, double lineStep)
{
    return ListSpectrumPeaks(values, count, lineStep, globals.peakSchema);
}

std::vector<double> PeakCandidates(const double* values, int count, double resolution)
{
    std::vector<double> frequencies;
    for (const auto& [frequency, energy] : ListSpectrumPeaks(values, count, resolution))
        frequencies.push_back(frequency);
    return frequencies;
}

}  // namespace SignalAnalysis
