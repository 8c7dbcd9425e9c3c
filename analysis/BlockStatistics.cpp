/*
 * Gathers extremes and power sums of a signal, from which peak, RMS and kurtosis are derived on
 * request without storing the samples. Setup or Reset starts a collection for AddSample, while
 * ComputeBlock resets by itself and handles a whole block. The free functions measure index ranges
 * and vectors directly and share no state with the class.
 */
#include "analysis/BlockStatistics.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

void BlockStatistics::Setup(double sampleRate, double frequency, std::int32_t periods)
{
    m_neededSamples = 4096;
    if (periods > 0 && frequency > 0.0) {
        // Whole samples per period, with the fraction dropped: 10000 / 60 gives 166, so 10 periods
        // need 1660 samples. Without a usable frequency or period count the 4096 above stays.
        m_samplesPerPeriod = static_cast<std::int32_t>(sampleRate / frequency);
        m_neededSamples = m_samplesPerPeriod * periods;
    }
    Reset();
}

void BlockStatistics::Reset()
{
    // Opposite extremes make the first sample replace both limits.
    m_minimum = DBL_MAX;
    m_maximum = -DBL_MAX;
    m_sumSquares = 0.0;
    m_sumFourth = 0.0;
    m_sumAbs = 0.0;
    m_sum = 0.0;
    m_count = 0;
}

void BlockStatistics::ComputeBlock(double* x, std::uint32_t n)
{
    Reset();
    m_count = n;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double v = x[i];
        m_minimum = std::min(m_minimum, v);
        m_maximum = std::max(m_maximum, v);
        m_sum += v;
        m_sumAbs += std::fabs(v);
        const double square = v * v;
        m_sumSquares += square;
        // The caller's block is overwritten with fourth powers, so anyone who still needs the
        // waveform must copy it beforehand.
        x[i] = square * square;
        m_sumFourth += x[i];
    }
}

void BlockStatistics::AddSample(double x)
{
    m_minimum = std::min(m_minimum, x);
    m_maximum = std::max(m_maximum, x);
    const double square = x * x;
    m_sumSquares += square;
    m_sumFourth += square * square;
    m_sumAbs += std::fabs(x);
    m_sum += x;
    ++m_count;
}

double BlockStatistics::Peak() const { return std::max(std::fabs(m_maximum), std::fabs(m_minimum)); }
// Divides by the sample count, so at least one sample must have been added; the same holds for
// Kurtosis.
double BlockStatistics::Rms() const { return std::sqrt(m_sumSquares / m_count); }

double BlockStatistics::Kurtosis() const
{
    const double meanSquare = m_sumSquares / m_count;
    // The mean is not subtracted, so an offset in the signal changes the result. A pure sine over
    // whole periods gives 1.5.
    return (m_sumFourth / m_count) / (meanSquare * meanSquare);
}

double PeakOfRange(const double* values, int from, int to, int n, double offset)
{
    if (n <= 0) {
        return 0.0;
    }
    // Both ends are pulled into the array, so a range beyond it yields the nearest end value: with
    // n = 10, 20 to 30 becomes 9 to 9.
    from = std::min(std::max(from, 0), n - 1);
    to = std::min(std::max(to, 0), n - 1);
    if (to < from) {
        return 0.0;
    }
    const auto [low, high] = std::minmax_element(values + from, values + to + 1);
    return std::max(std::fabs(*low + offset), std::fabs(*high + offset));
}

double RmsOfRange(const double* values, int from, int to, int n, double offset)
{
    // Only the outer side of each end is limited, so a range wholly outside turns empty and gives
    // 0, unlike in PeakOfRange.
    to = std::min(to, n - 1);
    from = std::max(from, 0);
    if (to < from) {
        return 0.0;
    }
    double sum = 0.0;
    for (int i = from; i <= to; ++i) {
        const double v = values[i] + offset;
        sum += v * v;
    }
    return std::sqrt(sum / (to - from + 1));
}

double SumSquaresOfRange(const double* values, int n, int& from, int& to)
{
    if (n <= 0) {
        from = 0;
        to = 0;
        return 0.0;
    }
    // The corrected ends go back to the caller through the references, so they name the values
    // actually summed. A reversed range shrinks to the single value at from.
    from = std::min(std::max(from, 0), n - 1);
    to = std::min(std::max(to, 0), n - 1);
    to = std::max(to, from);
    double sum = 0.0;
    for (int i = from; i <= to; ++i) {
        sum += values[i] * values[i];
    }
    return sum;
}

double OrderStatistic(const double* values, int n, int k)
{
    if (n <= 0) {
        return 0.0;
    }
    std::vector<double> copy(values, values + n);
    std::sort(copy.begin(), copy.end());
    // k counts from 0 in ascending order and is clamped, so 0 gives the smallest value and n − 1
    // or more the largest.
    return copy[static_cast<std::size_t>(std::min(std::max(k, 0), n - 1))];
}

double SumSquares(const double* values, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += values[i] * values[i];
    }
    return sum;
}

double VectorNorm(const double* values, int n) { return std::sqrt(SumSquares(values, n)); }
double VectorRms(const double* values, int n) { return std::sqrt(SumSquares(values, n) / n); }
double RootMeanOf(double x, double n) { return std::sqrt(x / n); }

int AxisIndex(double x, double origin, double step) { return static_cast<int>(std::lround((x - origin) / step)); }

int PointCount(double step, int minimum, double span)
{
    // Adding 0.5 rounds the number of steps, and the + 1 counts both end points: a span of 10 at
    // step 2.5 gives 4 steps and 5 points.
    return std::max(minimum, static_cast<int>(span / step + 0.5) + 1);
}
