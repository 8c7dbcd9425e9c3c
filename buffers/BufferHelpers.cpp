/*
 * Computes cursor spacing, running extremes, unit pairings and series counts from plain values.
 * MapValueSeries and CountValues share one numbering, with the speeds placed right after the value
 * arrays, so a change to one needs the other checked.
 */
#include "buffers/BufferHelpers.hpp"

#include <cmath>

namespace k6120 {

std::int32_t DefaultLineCountFor(bool filled, double speed, std::int32_t abscissaQuantity, double step,
                                 std::int32_t windowMin, std::int32_t windowMax)
{
    if (!filled) {
        return 0;
    }
    // With speed 25, a frequency step of 0.5 gives 50 lines and a time step of 0.001 gives 0.04 /
    // 0.001 = 40. A NaN speed fails the first test and falls through to the window rule.
    if (speed > 0.0 && step != 0.0 && std::isfinite(step)) {
        double lines = 0.0;
        bool known = true;
        if (abscissaQuantity == QUANTITY_FREQUENCY) {
            lines = speed / step;
        } else if (abscissaQuantity == QUANTITY_TIME) {
            lines = (1.0 / speed) / step;
        } else {
            known = false;
        }
        // std::round rounds halves away from zero; a result beyond 32 bits has no sensible spacing.
        if (known && std::isfinite(lines) && std::fabs(lines) < 2147483647.0) {
            return static_cast<std::int32_t>(std::round(lines));
        }
        // An out-of-range quotient ends as 0 and does not use the window rule.
        if (known) {
            return 0;
        }
    }
    return (windowMax - windowMin) / 20;
}

void TrackMinMaxValues(double x, std::int32_t averages, double& minimum, double& maximum)
{
    // A count of 1 or less starts a new range. While averaging, a NaN x fails both comparisons and
    // changes nothing.
    if (averages > 1) {
        minimum = x < minimum ? x : minimum;
        maximum = x > maximum ? x : maximum;
    } else {
        minimum = x;
        maximum = x;
    }
}

bool IsForceAccelerationUnits(const Unit& a, const Unit& b)
{
    const auto isAcceleration = [](const Unit& u) { return AreConvertible(&u, &UNIT_G, false, false); };
    const auto isForce = [](const Unit& u) { return u.GetQuantity() == QUANTITY_FORCE; };
    return (isAcceleration(a) && isForce(b)) || (isAcceleration(b) && isForce(a));
}

bool IsForceAccelerationPair(const SensorSettings* a, const SensorSettings* b)
{
    return a != nullptr && b != nullptr && IsForceAccelerationUnits(a->GetUnit(), b->GetUnit());
}

ValueSeriesRef MapValueSeries(std::uint32_t i, std::uint32_t valueArrays, bool hasExtraSeries,
                              std::uint32_t recordSize)
{
    if (i < valueArrays) {
        return {ValueSeriesRef::Source::Series, i};
    }
    if (hasExtraSeries) {
        if (i == valueArrays) {
            return {ValueSeriesRef::Source::Speeds, 0};
        }
        // Skips the slot of the speeds; i is at least 1 here, so it cannot wrap. With 3 value
        // arrays and 5 series, index 3 is the speeds, 4 and 5 become series 3 and 4, and 6 gives
        // none.
        --i;
    }
    if (i < recordSize) {
        return {ValueSeriesRef::Source::Series, i};
    }
    return {};
}

std::uint32_t CountValues(bool all, std::uint32_t valueArrays, std::uint32_t secondValueArrays, bool hasRecord,
                          std::uint32_t recordSize, bool hasExtraSeries)
{
    if (all) {
        return valueArrays + secondValueArrays;
    }
    if (!hasRecord) {
        return 0;
    }
    return recordSize + (hasExtraSeries ? 1U : 0U);
}

std::uint32_t CountEnabled(std::span<const std::uint8_t> table, std::uint32_t elementSize, std::uint32_t count)
{
    std::uint32_t enabled = 0;
    // Stops at the end of a short table: 200 bytes of 70-byte elements are tested at 0, 70 and 140
    // only. The product is taken in size_t to avoid 32-bit wrapping where size_t is wider.
    for (std::uint32_t i = 0; i < count && std::size_t(i) * elementSize < table.size(); ++i) {
        enabled += table[std::size_t(i) * elementSize] != 0 ? 1U : 0U;
    }
    return enabled;
}

std::uint32_t CountRecordSignals(std::uint32_t channels, std::uint32_t extraChannels, bool speedChannel)
{
    // A full recording gives 2 * 4 + 4 + 1 = 13 signals.
    return 2 * channels + extraChannels + (speedChannel ? 1U : 0U);
}

}  // namespace k6120
