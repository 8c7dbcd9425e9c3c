/*
 * Checks how a trend record sizes itself, drops old samples, keeps a range per series and computes
 * display windows, and how polar readings become stored values. A sample goes in by steps:
 * AddSample opens it with its time and speed, then SetValue fills the values of that newest
 * sample. The fixture tests share the program-wide TrendOrigin, so the fixture resets it around
 * each test and sets it to BASE. The tests on value conversion use no fixture and look only at
 * stored values.
 */
#include "buffers/TrendOrigin.hpp"
#include "buffers/ValueTrend.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace k6120;

namespace {

constexpr std::uint64_t SECOND = 10'000'000ULL;
constexpr std::uint64_t BASE = 130'000'000'000'000'000ULL;

BlockHeader HeaderAt(std::uint64_t ticks, double speed = 25.0)
{
    BlockHeader header;
    header.timeStamp = ticks;
    header.speed = speed;
    return header;
}

// Adds samples 1..count, one second apart, value k of sample i being i.
void AddNumbered(ValueTrend& trend, std::uint32_t first, std::uint32_t count)
{
    // Numbers run from first to first + count - 1, so a later call can go on where an earlier one
    // stopped.
    for (std::uint32_t i = first; i < first + count; ++i) {
        trend.AddSample(HeaderAt(BASE + i * SECOND, static_cast<double>(i)));
        for (std::int32_t k = 0; k < trend.GetValueCount(); ++k) {
            trend.SetValue(k, static_cast<double>(i));
        }
    }
}

class ValueTrendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come first, because Set does not move an origin that is already in
        // place.
        TrendOrigin::Reset();
        TrendOrigin::Set(platform::FileTime{BASE});
    }
    void TearDown() override { TrendOrigin::Reset(); }
};

}  // namespace

TEST_F(ValueTrendTest, CreateSizesTheRecord)
{
    struct Case {
        std::uint32_t keep, capacity, values;
        std::int32_t expectedCapacity;
    } cases[] = {
        {256, 512, 1, 512},
        {5, 5, 1, 6},
        {10, 3, 4, 11},
        {0, 0, 2, 1},
        {10000, 25000, 88, 25000},
        {5, 10, 0, 0},  // no values: no arrays at all
    };
    // The record needs room for one sample beyond the kept ones: keep 10 with capacity 3 gives 11,
    // and 0 with 0 gives 1, while 256 with 512 stays 512. Without values the capacity is 0
    // although 10 was asked for.
    for (const Case& c : cases) {
        ValueTrend trend;
        trend.Create(c.keep, c.capacity, c.values);
        EXPECT_EQ(trend.GetCapacity(), c.expectedCapacity) << c.keep << "/" << c.capacity;
        EXPECT_EQ(trend.GetValueCount(), static_cast<std::int32_t>(c.values));
        EXPECT_TRUE(trend.IsOriginPending());
        EXPECT_EQ(trend.GetSampleCount(), 0U);
        EXPECT_TRUE(trend.GetUnit().Is(UNIT_ID_NONE, PREFIX_NONE));
    }
}

TEST_F(ValueTrendTest, RecordWithoutValuesIgnoresSamples)
{
    ValueTrend trend;
    trend.Create(5, 10, 0);
    trend.AddSample(HeaderAt(BASE));
    trend.SetValue(0, 1.0);
    EXPECT_EQ(trend.GetSampleCount(), 0U);
    EXPECT_TRUE(trend.GetValues(0).empty());
}

TEST_F(ValueTrendTest, FullRecordDropsDownToKeep)
{
    ValueTrend trend;
    trend.Create(256, 512, 1);
    // Samples 1 to 512 fill the record. Number 513 finds it full, so the record first falls back
    // to the 256 newest, 257 to 512, and then takes the new one, which makes 257.
    AddNumbered(trend, 1, 513);
    ASSERT_EQ(trend.GetSampleCount(), 257U);
    EXPECT_EQ(trend.GetValues(0).front(), 257.0);
    EXPECT_EQ(trend.GetValues(0).back(), 513.0);
    EXPECT_EQ(trend.GetTimes().front(), BASE + 257 * SECOND);
    // The ranges are recomputed from what is left, then widened by the new sample.
    EXPECT_EQ(trend.GetMinimum(0), 257.0);
    EXPECT_EQ(trend.GetMaximum(0), 513.0);
    EXPECT_EQ(trend.GetSpeedMinimum(), 257.0);
    EXPECT_EQ(trend.GetSpeedMaximum(), 513.0);
}

TEST_F(ValueTrendTest, GraphRecordDropsFifteenThousandAtOnce)
{
    ValueTrend trend;
    trend.Create(10000, 25000, 1);
    AddNumbered(trend, 1, 25000);
    EXPECT_EQ(trend.GetSampleCount(), 25000U);
    // The record holds exactly 25000 here. One more sample drops 25000 - 10000 = 15000, leaving
    // 15001 to 25000 plus the new one, 10001 in all.
    AddNumbered(trend, 25001, 1);
    EXPECT_EQ(trend.GetSampleCount(), 10001U);
    EXPECT_EQ(trend.GetValues(0).front(), 15001.0);
}

TEST_F(ValueTrendTest, SecondsCountFromTheProgramOriginOrTheGivenOne)
{
    ValueTrend live;
    live.Create(5, 10, 1);
    live.AddSample(HeaderAt(BASE + 3 * SECOND));
    EXPECT_FALSE(live.IsOriginPending());
    EXPECT_EQ(live.GetOrigin(), BASE);
    EXPECT_DOUBLE_EQ(live.GetSeconds()[0], 3.0);

    // A later Set does not move the origin until the next reset.
    TrendOrigin::Set(platform::FileTime{BASE + 100 * SECOND});
    EXPECT_EQ(TrendOrigin::Get().ticks, BASE);

    ValueTrend history;
    // The origin given here wins over the program's. Seconds are signed: a sample at 4 s against
    // an origin at 10 s gives -6, so the tick difference must not wrap as unsigned.
    history.CreateAt(1, 4, 1, BASE + 10 * SECOND);
    history.AddSample(HeaderAt(BASE + 4 * SECOND));
    EXPECT_DOUBLE_EQ(history.GetSeconds()[0], -6.0);
}

TEST_F(ValueTrendTest, InvalidValuesAreStoredButLeaveTheRanges)
{
    ValueTrend trend;
    trend.Create(5, 10, 2);
    trend.AddSample(HeaderAt(BASE, NoValue()));
    trend.SetValue(0, NoValue());
    trend.SetValue(1, 4.0);
    trend.AddSample(HeaderAt(BASE + SECOND, 30.0));
    trend.SetValue(0, 2.0);
    // FLT_MAX also counts as no value, so the range of value 1 stays at 4.0 for both ends.
    trend.SetValue(1, static_cast<double>(FLT_MAX));

    EXPECT_EQ(trend.GetValues(0)[0], NoValue());
    EXPECT_EQ(trend.FirstValid(0), 2.0);
    EXPECT_EQ(trend.FirstValid(1), 4.0);
    EXPECT_EQ(trend.GetSpeedMinimum(), 30.0);

    double low = -1.0;
    double high = -1.0;
    // Both ends are equal here: the call returns false yet still fills them, which the -1.0 set
    // before makes visible.
    EXPECT_FALSE(trend.GetRange(1, low, high));
    EXPECT_EQ(low, 4.0);
    EXPECT_EQ(high, 4.0);

    ValueTrend empty;
    empty.Create(5, 10, 1);
    empty.AddSample(HeaderAt(BASE));
    empty.SetValue(0, NoValue());
    // DBL_MAX tells that no valid value exists, so a caller must test for it or use the variant
    // that gives 0. The range falls back to 0.0 to 0.7 and returns true.
    EXPECT_EQ(empty.FirstValid(0), DBL_MAX);
    EXPECT_EQ(empty.FirstValidOrZero(0), 0.0);
    EXPECT_TRUE(empty.GetRange(0, low, high));
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.7);
}

TEST_F(ValueTrendTest, DropOldestMovesEverySeriesAndMarks)
{
    ValueTrend trend;
    trend.Create(5, 10, 2);
    trend.AllocMarks();
    AddNumbered(trend, 1, 6);
    // Marks are found by sample time. Sample 5 sits at index 4 and moves to index 2 once two
    // samples are dropped.
    trend.MarkSample(BASE + 5 * SECOND);
    trend.MarkSample(BASE + 99 * SECOND);  // no such sample
    trend.DropOldest(2);
    ASSERT_EQ(trend.GetSampleCount(), 4U);
    EXPECT_EQ(trend.GetValues(1)[0], 3.0);
    EXPECT_EQ(trend.GetSpeeds()[0], 3.0);
    EXPECT_DOUBLE_EQ(trend.GetSeconds()[0], 3.0);
    const std::uint8_t expectedMarks[] = {0, 0, 1, 0};
    EXPECT_TRUE(std::equal(trend.GetMarks().begin(), trend.GetMarks().end(), std::begin(expectedMarks)));
    EXPECT_EQ(trend.GetMinimum(1), 3.0);

    // Dropping all keeps the ranges as they were.
    trend.DropOldest(4);
    EXPECT_EQ(trend.GetSampleCount(), 0U);
    EXPECT_EQ(trend.GetMinimum(1), 3.0);
    EXPECT_EQ(trend.GetMaximum(1), 6.0);
}

TEST_F(ValueTrendTest, WholeTrendWindow)
{
    ValueTrend trend;
    trend.Create(5, 10, 1);
    std::uint64_t start = 1;
    std::uint64_t end = 2;
    double startSeconds = -1.0;
    double endSeconds = -1.0;
    trend.GetWindow(start, end, startSeconds, endSeconds, 0);  // nothing held: unchanged
    EXPECT_EQ(start, 1U);
    EXPECT_EQ(endSeconds, -1.0);

    AddNumbered(trend, 2, 1);
    // One sample would give a window of no width, so the end is put 10000 ticks, or 1 ms, after
    // the start: 2.0 becomes 2.001.
    trend.GetWindow(start, end, startSeconds, endSeconds, 0);
    EXPECT_EQ(start, BASE + 2 * SECOND);
    EXPECT_EQ(end, BASE + 2 * SECOND + 10000);
    EXPECT_DOUBLE_EQ(endSeconds, 2.001);

    AddNumbered(trend, 3, 3);
    // A negative length means the whole trend, just like 0, and drops no samples.
    trend.GetWindow(start, end, startSeconds, endSeconds, -5);
    EXPECT_EQ(end, BASE + 5 * SECOND);
    EXPECT_DOUBLE_EQ(startSeconds, 2.0);
    EXPECT_DOUBLE_EQ(endSeconds, 5.0);
    EXPECT_EQ(trend.GetSampleCount(), 4U);
}

TEST_F(ValueTrendTest, ScrollingWindowMovesByThirdsAndDropsWhatLeft)
{
    struct Case {
        const char* name;
        std::int64_t window;
        std::uint64_t endIn;     // ticks after BASE; 0 = no window shown yet
        std::uint64_t newest;    // ticks after BASE of the last sample
        std::uint64_t endOut;    // expected end, ticks after BASE
    } cases[] = {
        {"first window from the origin", static_cast<std::int64_t>(30 * SECOND), 0, 20 * SECOND, 30 * SECOND},
        {"first window then two thirds", static_cast<std::int64_t>(30 * SECOND), 0, 45 * SECOND, 50 * SECOND},
        {"shown window moves one third", static_cast<std::int64_t>(30 * SECOND), 30 * SECOND, 31 * SECOND,
         40 * SECOND},
        {"shown window holds newest", static_cast<std::int64_t>(30 * SECOND), 30 * SECOND, 30 * SECOND,
         30 * SECOND},
        // A window of 1 or 2 ticks has no third to move by: it moves by single ticks and ends.
        {"two ticks", 2, 5, 1000 * SECOND, 1000 * SECOND},
        {"one tick", 1, 0, 7 * SECOND, 7 * SECOND},
    };
    for (const Case& c : cases) {
        ValueTrend trend;
        trend.Create(100, 200, 1);
        // The samples lie at the origin, halfway and at the newest time. In the second case the
        // window ends up as 20 s to 50 s: the sample at 0 goes, those at 22.5 s and 45 s stay.
        for (std::uint64_t t : {std::uint64_t{0}, c.newest / 2, c.newest}) {
            trend.AddSample(HeaderAt(BASE + t));
            trend.SetValue(0, static_cast<double>(t));
        }
        std::uint64_t start = 0;
        std::uint64_t end = BASE + c.endIn;
        double startSeconds = 0.0;
        double endSeconds = static_cast<double>(c.endIn) / SECOND;
        // With a 30 s window and the newest sample at 45 s, the end steps by 10 s from 30 to 40 to
        // 50, the first end that covers it.
        trend.GetWindow(start, end, startSeconds, endSeconds, c.window);
        EXPECT_EQ(end, BASE + c.endOut) << c.name;
        if (c.endOut != c.endIn) {
            EXPECT_EQ(static_cast<std::int64_t>(end - start), c.window) << c.name;
            EXPECT_DOUBLE_EQ(endSeconds, static_cast<double>(c.endOut) / SECOND) << c.name;
            // Samples before the start are gone.
            for (std::uint64_t t : trend.GetTimes()) {
                EXPECT_GE(t, start) << c.name;
            }
        }
    }
}

TEST(ValueTrendValues, PolarPairsKeepTheKindsOrder)
{
    double first = 0.0;
    double second = 0.0;
    // Aps gives cosine then sine, Smax sine then cosine, so 2 at 90 degrees comes out as (0, 2)
    // and (2, 0). The zero parts need a tolerance because 90 degrees in radians is not exact.
    PolarToCartesianAps(2.0, 90.0, first, second);
    EXPECT_NEAR(first, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(second, 2.0);
    PolarToCartesianSmax(2.0, 90.0, first, second);
    EXPECT_DOUBLE_EQ(first, 2.0);
    EXPECT_NEAR(second, 0.0, 1e-12);
    PolarToCartesianAps(NoValue(), 90.0, first, second);
    EXPECT_EQ(first, NoValue());
    EXPECT_EQ(second, NoValue());
    PolarToCartesianSmax(1.0, NoValue(), first, second);
    EXPECT_EQ(second, NoValue());

    ValueTrend smax;
    smax.Create(1, 2, VALUE_RECORD_SMAX);
    smax.AddSample(HeaderAt(BASE));
    SetSmaxValues(smax, 3.0, 30.0);
    EXPECT_DOUBLE_EQ(smax.GetValues(2)[0], 1.5);                     // sine part first
    EXPECT_DOUBLE_EQ(smax.GetValues(3)[0], 3.0 * std::sqrt(3.0) / 2); // then cosine

    ValueTrend shift;
    shift.Create(1, 2, VALUE_RECORD_PHASE_SHIFT);
    shift.AddSample(HeaderAt(BASE));
    // The last argument lands in value 2, ahead of the two parts, which follow in cosine, sine
    // order: 2 * cos 60 = 1 and 2 * sin 60 = sqrt 3.
    SetPhaseShiftValues(shift, 2.0, 60.0, 7.0);
    EXPECT_EQ(shift.GetValues(2)[0], 7.0);
    EXPECT_DOUBLE_EQ(shift.GetValues(3)[0], 1.0);
    EXPECT_DOUBLE_EQ(shift.GetValues(4)[0], std::sqrt(3.0));
}

TEST(ValueTrendValues, ForbitOrdersTakeEightValuesEach)
{
    double amplitudes1[11] = {2.0, 5.0};
    double phases1[11] = {90.0, 0.0};
    double amplitudes2[11] = {1.0};
    double phases2[11] = {180.0};
    ValueTrend trend;
    trend.Create(1, 2, VALUE_RECORD_FORBIT);
    trend.AddSample(HeaderAt(BASE));
    // Each order takes amplitude, phase and the two parts from the first pair of arrays, then the
    // same from the second pair. Value 6 is therefore 1 * cos 180 = -1.
    SetFOrbitValues(trend, amplitudes1, phases1, amplitudes2, phases2);
    EXPECT_EQ(trend.GetValues(0)[0], 2.0);
    EXPECT_EQ(trend.GetValues(1)[0], 90.0);
    EXPECT_NEAR(trend.GetValues(2)[0], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(trend.GetValues(3)[0], 2.0);
    EXPECT_EQ(trend.GetValues(4)[0], 1.0);
    EXPECT_DOUBLE_EQ(trend.GetValues(6)[0], -1.0);
    EXPECT_EQ(trend.GetValues(8)[0], 5.0);  // order 1 starts at value 8
    EXPECT_DOUBLE_EQ(trend.GetValues(10)[0], 5.0);

    ValueTrend orda;
    orda.Create(1, 2, VALUE_RECORD_ORDA);
    orda.AddSample(HeaderAt(BASE));
    const double shortList[1] = {4.0};
    SetOrdaValues(orda, shortList, shortList);
    EXPECT_EQ(orda.GetValues(0)[0], 4.0);
    EXPECT_EQ(orda.GetValues(4)[0], NoValue());  // orders beyond the arrays have no value
    EXPECT_EQ(orda.GetValues(43)[0], NoValue());
}
