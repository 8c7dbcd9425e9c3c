/*
 * Checks the free helper functions behind the buffers: default line count, minimum and maximum
 * tracking, the force and acceleration pairing, and the numbering and counting of value series.
 * They work on plain arguments, so the tables below are enough to describe them and no buffer is
 * needed.
 */
#include "buffers/BufferHelpers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace k6120;

TEST(BufferHelpersTest, DefaultLineCountIsOneRevolution)
{
    struct Case {
        const char* name;
        bool filled;
        double speed;
        std::int32_t quantity;
        double step;
        std::int32_t min, max;
        std::int32_t expected;
    };
    // With speed and step, the count covers one revolution: 25 / 0.25 = 100 lines, (1 / 25) /
    // 0.0001 = 400 samples, and 10 / 4 = 2.5 becomes 3. Otherwise it is a twentieth of the window,
    // cut off and not rounded: (519 - 100) / 20 = 20.95 gives 20. An unfilled block gives 0 before
    // either rule applies.
    const Case cases[] = {
        {"spectrum 25 Hz, 0.25 Hz lines", true, 25.0, QUANTITY_FREQUENCY, 0.25, 0, 800, 100},
        {"waveform 25 Hz, 0.1 ms samples", true, 25.0, QUANTITY_TIME, 0.0001, 0, 1024, 400},
        {"half rounds away from zero", true, 10.0, QUANTITY_FREQUENCY, 4.0, 0, 800, 3},
        {"no block", false, 25.0, QUANTITY_FREQUENCY, 0.25, 0, 800, 0},
        {"no speed: a twentieth of the window", true, 0.0, QUANTITY_FREQUENCY, 0.25, 100, 519, 20},
        {"other abscissa", true, 25.0, QUANTITY_ANGLE, 1.0, 0, 360, 18},
        {"zero step falls back to the window", true, 25.0, QUANTITY_FREQUENCY, 0.0, 0, 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultLineCountFor(c.filled, c.speed, c.quantity, c.step, c.min, c.max), c.expected);
    }
}

TEST(BufferHelpersTest, TrackMinMaxWidensOnlyWhileAveraging)
{
    double minimum = 2.0;
    double maximum = 5.0;
    // A count of 1 starts afresh: both limits become 7 and the old 2 and 5 are dropped. At a count
    // of 3, the values 3 and 9 then widen the limits to 3 and 9.
    TrackMinMaxValues(7.0, 1, minimum, maximum);
    EXPECT_EQ(minimum, 7.0);
    EXPECT_EQ(maximum, 7.0);
    TrackMinMaxValues(3.0, 3, minimum, maximum);
    TrackMinMaxValues(9.0, 3, minimum, maximum);
    EXPECT_EQ(minimum, 3.0);
    EXPECT_EQ(maximum, 9.0);
}

TEST(BufferHelpersTest, ForceAccelerationPairInEitherOrder)
{
    SensorSettings accelerometer;  // g
    SensorSettings force;
    force.unit = Unit(UNIT_ID_NEWTON, PREFIX_NONE);
    SensorSettings velocity;
    velocity.unit = Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI);
    EXPECT_TRUE(IsForceAccelerationPair(&accelerometer, &force));
    EXPECT_TRUE(IsForceAccelerationPair(&force, &accelerometer));
    EXPECT_FALSE(IsForceAccelerationPair(&velocity, &force));
    EXPECT_FALSE(IsForceAccelerationPair(&accelerometer, &accelerometer));
    EXPECT_FALSE(IsForceAccelerationPair(&accelerometer, nullptr));
    EXPECT_FALSE(IsForceAccelerationPair(nullptr, &force));
}

TEST(BufferHelpersTest, ValueSeriesNumbering)
{
    using S = ValueSeriesRef::Source;
    struct Case {
        std::uint32_t i;
        bool extra;
        S source;
        std::uint32_t index;
    };
    // Two value arrays, a record of four series.
    const Case cases[] = {
        {0, false, S::Series, 0}, {1, false, S::Series, 1}, {3, false, S::Series, 3}, {4, false, S::None, 0},
        {1, true, S::Series, 1},  {2, true, S::Speeds, 0},  {3, true, S::Series, 2},  {4, true, S::Series, 3},
        {5, true, S::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.i) + (c.extra ? " with speeds" : ""));
        // The speed series, when present, comes right after the two value arrays and moves the
        // later series up by one, so position 3 is series 2. Without it, position and series
        // number are equal.
        const ValueSeriesRef ref = MapValueSeries(c.i, 2, c.extra, 4);
        EXPECT_EQ(ref.source, c.source);
        // The index has a meaning only for a series, so it is not compared for the other sources.
        if (c.source == S::Series) {
            EXPECT_EQ(ref.index, c.index);
        }
    }
    EXPECT_EQ(CountValues(true, 2, 1, false, 0, false), 3U);
    // With the fourth argument off, the four series do not count. With it on, they give 4, or 5
    // once the speeds are added.
    EXPECT_EQ(CountValues(false, 2, 1, false, 4, true), 0U);
    EXPECT_EQ(CountValues(false, 2, 1, true, 4, true), 5U);
    EXPECT_EQ(CountValues(false, 2, 1, true, 4, false), 4U);
}

TEST(BufferHelpersTest, RecordSignalsCountEnabledElements)
{
    // An element counts when its first byte is not zero, so 1 and 5 both count, while the 1 in the
    // second byte of element 1 does not.
    std::vector<std::uint8_t> channels(4 * RECORD_CHANNEL_SIZE, 0);
    channels[0] = 1;
    channels[2 * RECORD_CHANNEL_SIZE] = 5;
    channels[RECORD_CHANNEL_SIZE + 1] = 1;  // not a first byte
    std::vector<std::uint8_t> extra(4 * RECORD_EXTRA_SIZE, 0);
    extra[3 * RECORD_EXTRA_SIZE] = 1;
    const std::uint32_t c = CountEnabled(channels, RECORD_CHANNEL_SIZE, 4);
    const std::uint32_t e = CountEnabled(extra, RECORD_EXTRA_SIZE, 4);
    EXPECT_EQ(c, 2U);
    EXPECT_EQ(e, 1U);
    EXPECT_EQ(CountRecordSignals(c, e, true), 6U);
    // A table shorter than its elements counts only what it holds.
    EXPECT_EQ(CountEnabled(std::span<const std::uint8_t>(channels.data(), 71), RECORD_CHANNEL_SIZE, 4), 1U);
}
