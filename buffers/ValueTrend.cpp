/*
 * Stores samples in parallel arrays that share one index: times, seconds since an origin, speeds,
 * one array per value and optional marks. Create sizes the arrays; after that AddSample claims the
 * next slot and SetValue fills the values of that newest slot, so they have to be called in this
 * order. A full record makes room by dropping its oldest samples. The getters give views of the
 * filled part, and GetWindow works out the span to show and discards what lies before it. The free
 * functions at the end turn amplitudes and phases into the value layouts.
 */
#include "buffers/ValueTrend.hpp"

#include "buffers/TrendOrigin.hpp"
#include "units/NoValue.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace k6120 {

namespace {

constexpr double VALUE_TREND_TICKS_PER_SECOND = 10'000'000.0;
// The end of a one-sample trend: 1 ms after its only sample.
constexpr std::int64_t SINGLE_SAMPLE_TICKS = 10'000;

// Differences are taken on signed ticks, so a sample stamped before the origin gives negative
// seconds instead of a huge unsigned count.
std::int64_t Signed(std::uint64_t time) { return static_cast<std::int64_t>(time); }

std::uint64_t FromSigned(std::int64_t ticks) { return static_cast<std::uint64_t>(ticks); }

}  // namespace

// Empties the record first, then allocates. A valueCount of 0 leaves it without arrays and with
// capacity 0, which AddSample and SetValue take as the sign to do nothing. Marks are dropped too,
// so AllocMarks has to follow Create.
void ValueTrend::Create(std::uint32_t keep, std::uint32_t capacity, std::uint32_t valueCount)
{
    m_originPending = true;
    m_times.clear();
    m_seconds.clear();
    m_speeds.clear();
    m_values.clear();
    m_minima.clear();
    m_maxima.clear();
    m_marks.clear();
    m_sampleCount = 0;
    m_lastIndex = 0;
    m_keep = 0;
    m_capacity = 0;

    m_valueCount = static_cast<std::int32_t>(valueCount);
    if (valueCount == 0) {
        return;
    }
    m_keep = static_cast<std::int32_t>(keep);
    // Capacity has to exceed keep, since AddSample frees capacity - keep slots when full: keep 100
    // with capacity 100 gives 101, so one slot comes free each time.
    m_capacity = static_cast<std::int32_t>(keep >= capacity ? keep + 1 : capacity);

    const auto size = static_cast<std::size_t>(m_capacity);
    m_times.assign(size, 0);
    m_seconds.assign(size, 0.0);
    m_speeds.assign(size, 0.0);
    // The limits start inverted, so the first valid value replaces both ends.
    m_speedMinimum = DBL_MAX;
    m_speedMaximum = -DBL_MAX;

    m_values.assign(valueCount, std::vector<double>(size, 0.0));
    m_minima.assign(valueCount, DBL_MAX);
    m_maxima.assign(valueCount, -DBL_MAX);
    m_unit = Unit{};
}

void ValueTrend::CreateAt(std::uint32_t keep, std::uint32_t capacity, std::uint32_t valueCount,
                          std::uint64_t origin)
{
    // Create marks the origin as pending, so the given one must be stored after it.
    Create(keep, capacity, valueCount);
    m_origin = origin;
    m_originPending = false;
}

double ValueTrend::SecondsFromOrigin(std::uint64_t time) const
{
    // The subtraction runs on whole ticks before the conversion: present-day stamps lie beyond
    // 2^53, where a double cannot hold every tick. 25,000,000 ticks after the origin give 2.5.
    return static_cast<double>(Signed(time) - Signed(m_origin)) / VALUE_TREND_TICKS_PER_SECOND;
}

void ValueTrend::AddSample(const BlockHeader& header)
{
    // A record made for no values holds no arrays to write into.
    if (m_capacity <= 0) {
        return;
    }
    // With keep 100 and capacity 150, the 151st sample drops the oldest 50 and lands at index 100,
    // so the shift is needed once in 50 samples.
    if (m_sampleCount >= static_cast<std::uint32_t>(m_capacity)) {
        DropOldest(static_cast<std::uint32_t>(m_capacity - m_keep));
    }
    // The shared origin is read once, at the first sample after Create; a later change of
    // TrendOrigin does not move this trend.
    if (m_originPending) {
        m_origin = TrendOrigin::Get().ticks;
        m_originPending = false;
    }
    const std::uint32_t i = m_sampleCount;
    m_times[i] = header.timeStamp;
    m_seconds[i] = SecondsFromOrigin(m_times[i]);
    m_speeds[i] = header.speed;
    // The slot may still carry the mark of a sample that was dropped or cleared.
    if (!m_marks.empty()) {
        m_marks[i] = 0;
    }
    if (HasValue(header.speed)) {
        m_speedMinimum = std::min(m_speedMinimum, header.speed);
        m_speedMaximum = std::max(m_speedMaximum, header.speed);
    }
    m_lastIndex = static_cast<std::int32_t>(i);
    m_sampleCount = i + 1;
}

void ValueTrend::SetValue(std::int32_t index, double value)
{
    if (!ValidIndex(index) || m_capacity <= 0) {
        return;
    }
    const auto k = static_cast<std::size_t>(index);
    m_values[k][static_cast<std::size_t>(m_lastIndex)] = value;
    if (HasValue(value)) {
        m_minima[k] = std::min(m_minima[k], value);
        m_maxima[k] = std::max(m_maxima[k], value);
    }
}

// Moves the remaining samples to the front of each array. The ranges are then worked out again,
// since a dropped sample may have held a minimum or maximum.
void ValueTrend::DropOldest(std::uint32_t count)
{
    if (count >= m_sampleCount) {
        m_sampleCount = 0;
        return;
    }
    const auto first = static_cast<std::ptrdiff_t>(count);
    const auto end = static_cast<std::ptrdiff_t>(m_sampleCount);
    auto shift = [first, end](auto& array) {
        // Source and target may overlap; the forward move is right for that because the target
        // begins before the source when count is above 0.
        std::move(array.begin() + first, array.begin() + end, array.begin());
    };
    shift(m_times);
    shift(m_seconds);
    shift(m_speeds);
    if (!m_marks.empty()) {
        shift(m_marks);
    }
    for (auto& values : m_values) {
        shift(values);
    }
    m_sampleCount -= count;
    m_lastIndex = static_cast<std::int32_t>(m_sampleCount) - 1;
    RecomputeRanges();
}

void ValueTrend::RecomputeRanges()
{
    m_speedMinimum = DBL_MAX;
    m_speedMaximum = -DBL_MAX;
    for (std::uint32_t i = 0; i < m_sampleCount; ++i) {
        if (HasValue(m_speeds[i])) {
            m_speedMinimum = std::min(m_speedMinimum, m_speeds[i]);
            m_speedMaximum = std::max(m_speedMaximum, m_speeds[i]);
        }
    }
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        m_minima[k] = DBL_MAX;
        m_maxima[k] = -DBL_MAX;
        for (std::uint32_t i = 0; i < m_sampleCount; ++i) {
            const double v = m_values[k][i];
            if (HasValue(v)) {
                m_minima[k] = std::min(m_minima[k], v);
                m_maxima[k] = std::max(m_maxima[k], v);
            }
        }
    }
}

double ValueTrend::FirstValid(std::int32_t index) const
{
    // An index outside the values gives an empty span, so the loop is skipped and DBL_MAX comes
    // back.
    for (double v : GetValues(index)) {
        if (HasValue(v)) {
            return v;
        }
    }
    return DBL_MAX;
}

double ValueTrend::FirstValidOrZero(std::int32_t index) const
{
    const double v = FirstValid(index);
    return HasValue(v) ? v : 0.0;
}

// The return value is true for the fixed fallback range, not for success.
bool ValueTrend::GetRange(std::int32_t index, double& minimum, double& maximum) const
{
    const double low = GetMinimum(index);
    const double high = GetMaximum(index);
    if (!HasValue(low) || !HasValue(high)) {
        minimum = 0.0;
        maximum = 0.7;
        return true;
    }
    minimum = low;
    maximum = high;
    return false;
}

void ValueTrend::AllocMarks()
{
    // One byte per slot up to capacity, because AddSample clears the mark of whichever slot it
    // fills.
    m_marks.assign(static_cast<std::size_t>(std::max(m_capacity, 0)), 0);
}

void ValueTrend::MarkSample(std::uint64_t time)
{
    if (m_marks.empty()) {
        return;
    }
    // Runs from the newest sample back, so of several with the same stamp the latest is marked.
    // Testing before the decrement lets the unsigned index end at 0.
    for (std::uint32_t i = m_sampleCount; i-- > 0;) {
        if (m_times[i] == time) {
            m_marks[i] = 1;
            return;
        }
    }
}

// start, end and endSeconds are read as well as written: the caller passes back the window of the
// last call, and one whose end is not before the newest sample stays as it is. Without samples
// nothing is written.
void ValueTrend::GetWindow(std::uint64_t& start, std::uint64_t& end, double& startSeconds,
                           double& endSeconds, std::int64_t window)
{
    if (m_sampleCount == 0) {
        return;
    }
    if (window <= 0) {
        start = m_times[0];
        startSeconds = m_seconds[0];
        if (m_sampleCount == 1) {
            end = FromSigned(Signed(start) + SINGLE_SAMPLE_TICKS);
            endSeconds = SecondsFromOrigin(end);
        } else {
            end = m_times[m_sampleCount - 1];
            endSeconds = m_seconds[m_sampleCount - 1];
        }
    } else {
        const std::int64_t newest = Signed(m_times[m_sampleCount - 1]);
        std::int64_t endTicks = Signed(end);
        if (endTicks < newest) {
            if (endSeconds == 0.0) {
                // No window shown yet: the first one starts at the origin.
                endTicks = Signed(m_origin) + window;
            }
            if (endTicks < newest) {
                // The window moves on by thirds until it holds the newest sample. The step count
                // is computed at once; a window under 3 ticks moves by single ticks.
                const std::int64_t step = std::max<std::int64_t>(window / 3, 1);
                // Rounded up, so the end never falls short: with window 300, end 1000 and newest
                // 1250, the step is 100, three steps are taken, and the window becomes 1000 to
                // 1300.
                const std::int64_t steps = (newest - endTicks + step - 1) / step;
                endTicks += steps * step;
            }
            end = FromSigned(endTicks);
            start = FromSigned(endTicks - window);
            startSeconds = SecondsFromOrigin(start);
            endSeconds = SecondsFromOrigin(end);
        }
    }
    if (start > m_times[0]) {
        std::uint32_t before = 0;
        // Stops at the first sample inside the window, so it counts on ascending stamps; a sample
        // exactly at start stays.
        while (before < m_sampleCount && m_times[before] < start) {
            ++before;
        }
        DropOldest(before);
    }
}

// Cuts the array, which has full capacity, to its filled part. The view points into the record:
// AddSample and DropOldest can change what it shows, and Create ends it.
std::span<const std::uint64_t> ValueTrend::GetTimes() const
{
    return std::span<const std::uint64_t>(m_times.data(), m_sampleCount);
}

std::span<const double> ValueTrend::GetSeconds() const
{
    return std::span<const double>(m_seconds.data(), m_sampleCount);
}

std::span<const double> ValueTrend::GetSpeeds() const
{
    return std::span<const double>(m_speeds.data(), m_sampleCount);
}

std::span<const double> ValueTrend::GetValues(std::int32_t index) const
{
    if (!ValidIndex(index)) {
        return {};
    }
    return std::span<const double>(m_values[static_cast<std::size_t>(index)].data(), m_sampleCount);
}

std::span<const std::uint8_t> ValueTrend::GetMarks() const
{
    if (m_marks.empty()) {
        return {};
    }
    return std::span<const std::uint8_t>(m_marks.data(), m_sampleCount);
}

double ValueTrend::GetMinimum(std::int32_t index) const
{
    return ValidIndex(index) ? m_minima[static_cast<std::size_t>(index)] : DBL_MAX;
}

double ValueTrend::GetMaximum(std::int32_t index) const
{
    return ValidIndex(index) ? m_maxima[static_cast<std::size_t>(index)] : -DBL_MAX;
}

// ---- sample values ----

void PolarToCartesianAps(double amplitude, double phase, double& first, double& second)
{
    if (!HasValue(amplitude) || !HasValue(phase)) {
        first = NoValue();
        second = NoValue();
        return;
    }
    const double radians = phase * TREND_DEGREES_TO_RADIANS;
    // Amplitude 2 at 60 degrees gives 1.0 and about 1.732.
    first = amplitude * std::cos(radians);
    second = amplitude * std::sin(radians);
}

void PolarToCartesianSmax(double amplitude, double phase, double& first, double& second)
{
    if (!HasValue(amplitude) || !HasValue(phase)) {
        first = NoValue();
        second = NoValue();
        return;
    }
    const double radians = phase * TREND_DEGREES_TO_RADIANS;
    // The pair is swapped against the Aps form: amplitude 2 at 60 degrees gives about 1.732 first,
    // then 1.0.
    first = amplitude * std::sin(radians);
    second = amplitude * std::cos(radians);
}

// Fills four consecutive values of the newest sample, so AddSample comes first; SetValue ignores
// positions outside the trend.
void SetPolarValues(ValueTrend& trend, std::int32_t index, double amplitude, double phase)
{
    double x = 0.0;
    double y = 0.0;
    PolarToCartesianAps(amplitude, phase, x, y);
    trend.SetValue(index, amplitude);
    trend.SetValue(index + 1, phase);
    trend.SetValue(index + 2, x);
    trend.SetValue(index + 3, y);
}

void SetSmaxValues(ValueTrend& trend, double amplitude, double phase)
{
    double sinPart = 0.0;
    double cosPart = 0.0;
    PolarToCartesianSmax(amplitude, phase, sinPart, cosPart);
    trend.SetValue(0, amplitude);
    trend.SetValue(1, phase);
    trend.SetValue(2, sinPart);
    trend.SetValue(3, cosPart);
}

void SetPhaseShiftValues(ValueTrend& trend, double value1, double value2, double value3)
{
    double x = 0.0;
    double y = 0.0;
    PolarToCartesianAps(value1, value2, x, y);
    trend.SetValue(0, value1);
    trend.SetValue(1, value2);
    // The third value takes no part in the conversion; it only moves the cos/sin pair to 3 and 4.
    trend.SetValue(2, value3);
    trend.SetValue(3, x);
    trend.SetValue(4, y);
}

namespace {

// A negative i becomes a huge unsigned index and so also ends as no value.
double At(std::span<const double> values, std::int32_t i)
{
    return static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : NoValue();
}

}  // namespace

void SetOrdaValues(ValueTrend& trend, std::span<const double> amplitudes, std::span<const double> phases)
{
    for (std::int32_t i = 0; i < VALUE_RECORD_ORDER_COUNT; ++i) {
        // Order 2 fills values 8 to 11.
        SetPolarValues(trend, 4 * i, At(amplitudes, i), At(phases, i));
    }
}

void SetFOrbitValues(ValueTrend& trend, std::span<const double> amplitudes1, std::span<const double> phases1,
                     std::span<const double> amplitudes2, std::span<const double> phases2)
{
    for (std::int32_t i = 0; i < VALUE_RECORD_ORDER_COUNT; ++i) {
        // Order 2 fills 16 to 19 from the first pair of lists and 20 to 23 from the second; all 11
        // orders need 88 values.
        SetPolarValues(trend, 8 * i, At(amplitudes1, i), At(phases1, i));
        SetPolarValues(trend, 8 * i + 4, At(amplitudes2, i), At(phases2, i));
    }
}

}  // namespace k6120
