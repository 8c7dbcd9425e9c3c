/*
 * Folds successive spectra into one stored spectrum and writes the current result back into the
 * caller's array. Add copies the first spectrum after a restart into the store and hands later
 * ones to the kind's Accumulate, with n already counting the new one. Setup has to precede Add,
 * because Add clips the length to the store's size.
 */
#include "analysis/AvgSpec.hpp"

#include <algorithm>

namespace SignalAnalysis {

void AvgSpec::Setup(std::uint32_t averages, int lines)
{
    count = averages;
    if (keepAveraging || count > 1) {
        average.resize(static_cast<std::size_t>(std::max(lines, 0)), 0.0);
    }
    Restart();
}

void AvgSpec::Restart()
{
    n = 0;
    minimum.clear();
    maximum.clear();
    std::fill(average.begin(), average.end(), 0.0);
}

void AvgSpec::Add(double* spectrum, int length)
{
    // Without averaging the spectrum passes through unchanged, and n = 1 already marks the reading
    // complete.
    if (!keepAveraging && count <= 1) {
        n = 1;
        return;
    }
    length = std::clamp(length, 0, static_cast<int>(average.size()));
    if (n == 0) {
        std::copy_n(spectrum, length, average.begin());
        n = 1;
    } else {
        ++n;
        Accumulate(spectrum, length);
    }
    if (minimum.size() > static_cast<std::size_t>(length)) {
        std::fill(minimum.begin() + length, minimum.end(), 0.0);
    }
}

void AvgSpec::AddToMean(double* x, int length)
{
    const double divisor = n;
    for (int i = 0; i < length; ++i) {
        average[i] += x[i];
        x[i] = average[i] / divisor;
    }
}

void AvgSpecLinear::Accumulate(double* x, int length) { AddToMean(x, length); }

void AvgSpecExponential::Accumulate(double* x, int length)
{
    // At n = count the store holds count × the mean, which is the form the weighting below
    // expects, so the switch causes no jump.
    if (n <= count) {
        AddToMean(x, length);
        return;
    }
    // The sum holds count × the average; a count of 0 weighs like 1 (the newest spectrum only).
    const double weight = count > 0 ? count : 1.0;
    const double keep = (weight - 1.0) / weight;
    for (int i = 0; i < length; ++i) {
        // With count 4, a stored 8 (average 2) and a new 6: 8 × 0.75 + 6 = 12, and 12 / 4 gives 3.
        average[i] = average[i] * keep + x[i];
        x[i] = average[i] / weight;
    }
}

void AvgSpecPeak::Accumulate(double* x, int length)
{
    if (minimum.empty()) {
        // The store still holds the first spectrum here, so the minimum covers that one too.
        minimum = average;
    }
    for (int i = 0; i < length; ++i) {
        minimum[i] = std::min(minimum[i], x[i]);
        average[i] = std::max(average[i], x[i]);
        x[i] = average[i];
    }
}

void AvgSpecMinMaxAvg::Accumulate(double* x, int length)
{
    if (minimum.empty()) {
        minimum = average;
    }
    if (maximum.empty()) {
        maximum = average;
    }
    const double divisor = n;
    for (int i = 0; i < length; ++i) {
        minimum[i] = std::min(minimum[i], x[i]);
        maximum[i] = std::max(maximum[i], x[i]);
        average[i] += x[i];
        x[i] = average[i] / divisor;
    }
}

std::unique_ptr<AvgSpec> CreateAvgSpec(std::int32_t averagingType)
{
    switch (averagingType) {
    case SPEC_AVERAGING_PEAK_HOLD: return std::make_unique<AvgSpecPeak>();
    case SPEC_AVERAGING_EXPONENTIAL: return std::make_unique<AvgSpecExponential>();
    default: return std::make_unique<AvgSpecLinear>();
    }
}

}  // namespace SignalAnalysis
