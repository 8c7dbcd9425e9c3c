/*
 * Values pass one by one through AddToAvgStat, which counts them in taken, resets a finished
 * statistic and lets Add replace the value by the running result. The cumulative classes keep a
 * sum, an extreme or a list until Reset, while the AvgStatFloat family keeps a window and has
 * Compute work over it afresh. CreateAvgStat picks the class; the process-wide floating flag is
 * merely stored here, and callers pass their choice as windowed.
 */
#include "processors/AvgStat.hpp"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <numeric>

namespace SignalAnalysis {

double MedianOf(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1) {
        return values[n / 2];
    }
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void AvgStatLin::Add(double& value)
{
    m_sum += value;
    // The caller has already counted this value in taken; with taken still 0 this would divide by
    // zero.
    value = m_sum / taken;
}

void AvgStatSqr::Add(double& value)
{
    m_sum += value * value;
    value = std::sqrt(m_sum / taken);
}

void AvgStatMax::Reset()
{
    // The lowest finite double lets the first value win, even a negative one; starting at 0 would
    // hide it.
    m_extreme = -DBL_MAX;
}

void AvgStatMax::Add(double& value)
{
    if (value > m_extreme) {
        m_extreme = value;
    }
    value = m_extreme;
}

void AvgStatMin::Reset()
{
    m_extreme = DBL_MAX;
}

void AvgStatMin::Add(double& value)
{
    if (value < m_extreme) {
        m_extreme = value;
    }
    value = m_extreme;
}

void AvgStatMed::Add(double& value)
{
    m_values.push_back(value);
    value = MedianOf(m_values);
}

void AvgStatFloat::Add(double& value)
{
    // Dropping the oldest value first keeps the window within size. Size 0 means no limit.
    if (size > 0 && m_window.size() >= size) {
        m_window.pop_front();
    }
    m_window.push_back(value);
    taken = static_cast<std::uint32_t>(m_window.size());
    value = Compute();
}

double AvgStatFloatLin::Compute() const
{
    if (taken == 0) {
        return 0.0;
    }
    return std::accumulate(m_window.begin(), m_window.end(), 0.0) / taken;
}

double AvgStatFloatSqr::Compute() const
{
    if (taken == 0) {
        return 0.0;
    }
    double sum = 0.0;
    for (double v : m_window) {
        sum += v * v;
    }
    return std::sqrt(sum / taken);
}

double AvgStatFloatMax::Compute() const
{
    // max_element keeps the earliest of equal values.
    return m_window.empty() ? 0.0 : *std::max_element(m_window.begin(), m_window.end());
}

double AvgStatFloatMin::Compute() const
{
    return m_window.empty() ? 0.0 : *std::min_element(m_window.begin(), m_window.end());
}

double AvgStatFloatMed::Compute() const
{
    // MedianOf sorts its own copy, so the window keeps its order of arrival, which pop_front
    // relies on.
    return MedianOf(std::vector<double>(m_window.begin(), m_window.end()));
}

namespace {

enum class StatKind { Max, Min, Med, Sqr, Lin };

// Averaging 1 to 3 decides alone; otherwise detection chooses, so averaging 0 with detection 6
// gives Sqr.
StatKind KindOf(std::int32_t averaging, std::int32_t detection)
{
    switch (averaging) {
    case 1: return StatKind::Max;
    case 2: return StatKind::Min;
    case 3: return StatKind::Med;
    default: break;
    }
    // RMS and the peak values scaled from RMS average in the square.
    return detection == 0 || detection == 6 || detection == 7 ? StatKind::Sqr : StatKind::Lin;
}

}  // namespace

std::unique_ptr<AvgStat<double>> CreateAvgStat(std::uint32_t n, std::int32_t averaging, std::int32_t detection,
                                               bool windowed)
{
    std::unique_ptr<AvgStat<double>> stat;
    switch (KindOf(averaging, detection)) {
    case StatKind::Max: stat = windowed ? std::unique_ptr<AvgStat<double>>(new AvgStatFloatMax) : std::make_unique<AvgStatMax>(); break;
    case StatKind::Min: stat = windowed ? std::unique_ptr<AvgStat<double>>(new AvgStatFloatMin) : std::make_unique<AvgStatMin>(); break;
    case StatKind::Med: stat = windowed ? std::unique_ptr<AvgStat<double>>(new AvgStatFloatMed) : std::make_unique<AvgStatMed>(); break;
    case StatKind::Sqr: stat = windowed ? std::unique_ptr<AvgStat<double>>(new AvgStatFloatSqr) : std::make_unique<AvgStatSqr>(); break;
    case StatKind::Lin: stat = windowed ? std::unique_ptr<AvgStat<double>>(new AvgStatFloatLin) : std::make_unique<AvgStatLin>(); break;
    }
    stat->size = n;
    // For n of 0 or 1 taken equals size, so the reading counts as complete from the start.
    stat->taken = n;
    if (n > 1) {
        stat->taken = 0;
        stat->Reset();
    }
    return stat;
}

std::unique_ptr<AvgStat<double>> CreateAvgStatFromSettings(const std::uint32_t* count, const std::int32_t* averaging,
                                                           const std::int32_t* detection, bool windowed)
{
    return CreateAvgStat(count != nullptr ? *count : 1U, averaging != nullptr ? *averaging : 0,
                         detection != nullptr ? *detection : 1, windowed);
}

namespace {
// Atomic, so that it can be set and read from different threads without a lock.
std::atomic<bool> g_floatingAverages{false};
}

void SetFloatingAverages(bool on)
{
    g_floatingAverages = on;
}

bool GetFloatingAverages()
{
    return g_floatingAverages;
}

// With size 3 the values 2, 4, 9 become 2, 3, 5 and the third returns true. If 6 follows, a
// cumulative mean starts again at 6 and returns false, while a windowed one gives (4 + 9 + 6) / 3
// = 6.33 and returns true.
bool AddToAvgStat(AvgStat<double>& stat, double& value)
{
    if (stat.size <= 1) {
        return true;
    }
    if (stat.taken >= stat.size) {
        stat.taken = 0;
        stat.Reset();
    }
    ++stat.taken;
    stat.Add(value);
    return stat.taken >= stat.size;
}

void RestartAvgStat(AvgStat<double>& stat)
{
    if (stat.size > 1) {
        stat.taken = 0;
        // Reset must follow the zeroing: a windowed statistic sets taken back to its window's size
        // there.
        stat.Reset();
    }
}

}  // namespace SignalAnalysis
