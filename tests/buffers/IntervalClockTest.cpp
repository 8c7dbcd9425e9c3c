/*
 * Drives the clock that decides when a cut is due, either by a period mark or by bytes written.
 * The first block time fires it and sets the next mark; after that Advance and AddWritten can fire
 * it again. A due cut blocks further marks and byte counting until Acknowledge is called, so the
 * order of the calls matters.
 */
#include "buffers/IntervalClock.hpp"

#include <gtest/gtest.h>

using namespace k6120;

namespace {

// Times count units of 100 ns, so a second is 10000000 and a minute 600000000.
constexpr std::uint64_t MINUTE = 600000000ULL;
constexpr std::uint64_t HOUR = 60 * MINUTE;
constexpr std::uint64_t DAY = 24 * HOUR;
// A midnight of the FILETIME count (FILETIME days start at midnight).
constexpr std::uint64_t MIDNIGHT = 154000 * DAY;
constexpr std::uint64_t INTERVAL_CLOCK_SECOND = 10000000ULL;

}  // namespace

TEST(IntervalClockTest, FirstBlockAlignsMarkAndFires)
{
    struct Case {
        const char* name;
        std::int64_t period;
        std::uint64_t expectedMark;
    } cases[] = {
        // 12:03:27 with 10 minutes: floor to the minute, then one period.
        {"ten minutes", static_cast<std::int64_t>(10 * MINUTE), MIDNIGHT + 12 * HOUR + 13 * MINUTE},
        {"two hours", static_cast<std::int64_t>(2 * HOUR), MIDNIGHT + 14 * HOUR},
        {"one day", static_cast<std::int64_t>(DAY), MIDNIGHT + DAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntervalClock clock;
        clock.Start(true, 1ULL << 40, c.period, true);
        const std::uint64_t t = MIDNIGHT + 12 * HOUR + 3 * MINUTE + 27 * INTERVAL_CLOCK_SECOND;
        clock.Update(t);
        // The start is floored to a whole minute, hour or day to suit the period, and then one
        // period is added: 12:03:27 with two hours gives 12:00 + 2 h = 14:00.
        EXPECT_EQ(clock.NextMark(), c.expectedMark);
        EXPECT_TRUE(clock.IsFired());
        EXPECT_EQ(clock.CutTime(), t);
    }
}

TEST(IntervalClockTest, AdvanceSkipsMarksPassedAndWaitsForAcknowledge)
{
    IntervalClock clock;
    clock.Start(true, 1ULL << 40, static_cast<std::int64_t>(10 * MINUTE), true);
    clock.Update(MIDNIGHT);
    const std::uint64_t mark = clock.NextMark();
    clock.Advance(mark + 25 * MINUTE);
    EXPECT_EQ(clock.NextMark(), mark) << "a pending cut blocks further marks";
    clock.Acknowledge();
    clock.Advance(mark - 1);
    EXPECT_FALSE(clock.IsFired());
    clock.Advance(mark + 25 * MINUTE);
    EXPECT_TRUE(clock.IsFired());
    // The marks at +0, +10 and +20 minutes have all passed. The cut takes the latest of them, and
    // the next mark is the first one still ahead.
    EXPECT_EQ(clock.CutTime(), mark + 20 * MINUTE);
    EXPECT_EQ(clock.NextMark(), mark + 30 * MINUTE);
}

TEST(IntervalClockTest, ByteLimitFiresOnReachingAndRestartsCount)
{
    IntervalClock clock;
    clock.Start(true, 1048576, 0, false);
    clock.Update(MIDNIGHT);
    clock.Acknowledge();
    clock.AddWritten(1048575);
    EXPECT_FALSE(clock.IsFired());
    clock.Advance(MIDNIGHT + DAY * 10);
    EXPECT_FALSE(clock.IsFired()) << "no period: time never cuts";
    // The limit fires on being reached, not only on being passed: 1048575 + 1 = 1048576.
    clock.AddWritten(1);
    EXPECT_TRUE(clock.IsFired());
    EXPECT_EQ(clock.Bytes(), 0U);
    EXPECT_EQ(clock.CutTime(), MIDNIGHT + DAY * 10);
    clock.AddWritten(5);
    EXPECT_EQ(clock.Bytes(), 0U) << "no counting while a cut is due";
}

TEST(IntervalClockTest, StoppedClockIgnoresBlockTimes)
{
    IntervalClock clock;
    clock.Start(false, 0, 0, false);
    clock.Update(MIDNIGHT);
    EXPECT_FALSE(clock.IsFired());
    // A stopped clock does not even remember the time it was given.
    EXPECT_EQ(clock.LastTime(), 0U);
}
