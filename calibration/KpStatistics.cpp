/*
 * Reduces lists of readings to single figures and gives a scale factor by frequency; the functions
 * keep no state and leave their input unchanged.
 */
#include "calibration/KpStatistics.hpp"

#include "analysis/BlockStatistics.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

double Median(std::span<const double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // For 9, 1, 4, 2 the copy is 1, 2, 4, 9, so the result is (2 + 4) / 2 = 3.
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

double MaxDeviation(double reference, std::span<const double> values)
{
    double largest = 0.0;
    for (double v : values) {
        largest = std::max(largest, std::fabs(v - reference));
    }
    return largest;
}

double RelativePercent(double whole, double part) { return whole == 0.0 ? 0.0 : std::fabs(part * 100.0 / whole); }

double Rms(std::span<const double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    return VectorRms(values.data(), static_cast<int>(values.size()));
}

double IntegrationFactor(int n, double f)
{
    const double w = 6.283185307179586 * f;
    double result = 1.0;
    // n = 2 gives 1 / w², n = -2 gives w², and n = 0 runs no round and leaves 1.
    if (n < 0) {
        for (int i = 0; i < -n; ++i) {
            result *= w;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            result /= w;
        }
    }
    return result;
}
