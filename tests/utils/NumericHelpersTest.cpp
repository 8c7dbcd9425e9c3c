/*
 * Pins down small numeric, trigger, run-up and timing helpers with fixed inputs and worked
 * results. The pure functions run through tables of cases, under a trace that names the failing
 * input. The stateful objects are driven by calls in a set order, because their answers depend on
 * the flags, limits or ticks given before. For the timing helpers a fixture replaces the tick
 * source with its own counter, so time passes by assignment and nothing sleeps.
 */
#include "utils/NumericHelpers.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(NumericHelpersTest, RoundClamped)
{
    // Halves round away from zero, and results stay within -10000 to 10000, infinities included.
    // NaN cannot be ordered against the limits, so it has its own result, 0.
    const struct {
        double x;
        int result;
    } cases[] = {
        {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {10000.4, 10000}, {1e9, 10000}, {-1e9, -10000},
        {-10000.6, -10000}, {HUGE_VAL, 10000}, {-HUGE_VAL, -10000}, {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(utils::RoundClamped(c.x), c.result);
    }
}

TEST(NumericHelpersTest, PercentOfLength)
{
    // The quotient is cut toward zero: 33% of 7 is 2.31 and gives 2. A full 100% stops at length -
    // 1, still a valid index. A negative percent gives 0 unsigned and the mirrored offset signed;
    // INT_MIN, whose negation does not fit an int, gives 0 in both.
    const struct {
        int percent;
        std::uint32_t length;
        std::uint32_t result;
        int signedResult;
    } cases[] = {
        {50, 10, 5, 5},
        {100, 10, 9, 9},  // never the length itself
        {0, 10, 0, 0},
        {50, 0, 0, 0},
        {-20, 10, 0, -2},
        {-100, 10, 0, -9},
        {INT_MIN, 10, 0, 0},
        {33, 7, 2, 2},
        // percent × length above 2^32: the product no longer wraps.
        {100, 50'000'000, 49'999'999, 49'999'999},
        {50, 0xFFFFFFFFu, 2'147'483'647, INT_MAX},
        {-50, 100'000'000, 0, -50'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "% of " << c.length);
        EXPECT_EQ(utils::PercentOfLength(c.percent, c.length), c.result);
        EXPECT_EQ(utils::SignedPercentOfLength(c.percent, c.length), c.signedResult);
    }
}

// Steps until ready; the number of steps after the trigger block, or -1.
int StepsUntilReady(TriggerDelay& delay, const std::vector<std::uint8_t>& flags)
{
    // The index counts from the first flag in the list: a trigger at index 1 with a delay of 2
    // gives 4. With no delay the trigger's own index is returned.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (delay.Step(flags[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(TriggerDelayTest, CompletesAfterThePostTriggerDelay)
{
    TriggerDelay delay;
    delay.Setup(false, -20, 10);
    EXPECT_TRUE(delay.hasDelay);
    EXPECT_EQ(delay.delay, 2u);
    EXPECT_FALSE(delay.IsReady());
    // Trigger at block 1; ready on the third following step.
    EXPECT_EQ(StepsUntilReady(delay, {0, 1, 0, 0, 0, 0}), 4);

    TriggerDelay atTrigger;
    atTrigger.Setup(false, 0, 10);
    EXPECT_FALSE(atTrigger.hasDelay);
    EXPECT_EQ(StepsUntilReady(atTrigger, {0, 0, 1, 0}), 2);

    TriggerDelay otherFlag;
    otherFlag.Setup(false, -20, 10);
    EXPECT_EQ(StepsUntilReady(otherFlag, {2, 2, 2, 2, 2}), -1);
}

TEST(TriggerDelayTest, ImmediateRestartAndTakeReady)
{
    TriggerDelay delay;
    delay.Setup(true, -50, 100);
    EXPECT_TRUE(delay.IsReady());
    EXPECT_TRUE(delay.IsImmediate());
    EXPECT_TRUE(delay.Restart());

    TriggerDelay waiting;
    waiting.Setup(false, -50, 100);
    waiting.Step(1);
    EXPECT_TRUE(waiting.counting);
    // False means the object is not ready at once after the restart; the count begun by Step(1) is
    // dropped as well.
    EXPECT_FALSE(waiting.Restart());
    EXPECT_FALSE(waiting.counting);
    EXPECT_EQ(waiting.count, 0u);
    waiting.TakeReady(0);
    EXPECT_FALSE(waiting.IsReady());
    waiting.TakeReady(3);
    EXPECT_TRUE(waiting.IsReady());

    waiting.Setup(true, -50, 100);
    waiting.SetReady();
    EXPECT_TRUE(waiting.IsReady());
    EXPECT_FALSE(waiting.IsImmediate());
    EXPECT_FALSE(waiting.hasDelay);
}

TEST(RunupGlobalsTest, LimitsAndLengths)
{
    RunupGlobals globals;
    EXPECT_EQ(globals.maxMemoryMb, 1000);
    EXPECT_EQ(globals.maxReadings, -1);
    // The limit is held between 1 and 10000 MB on use: 0 gives 1 × 1'048'576 bytes, and 20000
    // gives 10000 × 1'048'576.
    globals.maxMemoryMb = 0;
    EXPECT_EQ(globals.MaxMemoryBytes(), 1'048'576);
    globals.maxMemoryMb = 20000;
    EXPECT_EQ(globals.MaxMemoryBytes(), 10'485'760'000);
    // A tick is 100 ns here: 2 minutes are 120 s, and 120 × 10'000'000 is 1'200'000'000.
    globals.length = 2;
    globals.timeUnit = RunupGlobals::MINUTES;
    EXPECT_EQ(globals.LengthTicks(), 1'200'000'000);
    globals.timeUnit = RunupGlobals::HOURS;
    EXPECT_EQ(globals.LengthTicks(), 72'000'000'000);
    globals.timeUnit = 7;  // unknown: days
    EXPECT_EQ(globals.LengthTicks(), 1'728'000'000'000);

    globals.maxReadings = 5;
    globals.trendAxis = 4;
    globals.Reset();
    EXPECT_EQ(globals.maxMemoryMb, 1000);
    EXPECT_EQ(globals.timeUnit, RunupGlobals::DAYS);
    EXPECT_EQ(globals.trendAxis, 0);
    EXPECT_EQ(globals.maxReadings, 5);
}

TEST(RunupGlobalsTest, MaxReadingsOnlyInTheRunupApp)
{
    RunupGlobals globals;
    globals.maxReadings = 10;
    EXPECT_FALSE(globals.ExceedsMaxReadings(11));  // no app registered
    int openApp = RUNUP_APP_NUMBER;
    {
        // The query reads openApp by reference, so later assignments count without a new
        // registration. The variable is declared outside the block because it must outlive the
        // registration, which ends with the block.
        const utils::HookRegistration registration = OpenAppNumberQuery().Register([&] { return openApp; });
        EXPECT_TRUE(globals.ExceedsMaxReadings(11));
        EXPECT_FALSE(globals.ExceedsMaxReadings(10));
        openApp = 1;
        EXPECT_FALSE(globals.ExceedsMaxReadings(11));
        openApp = RUNUP_APP_NUMBER;
        globals.maxReadings = 0;
        EXPECT_FALSE(globals.ExceedsMaxReadings(1000));
        // A limit of 0 means no limit, so a real one is put back; otherwise the final check could
        // not show the effect of the ended registration.
        globals.maxReadings = 10;
    }
    EXPECT_FALSE(OpenAppNumberQuery().IsSet());
    EXPECT_FALSE(globals.ExceedsMaxReadings(11));
}

class TimingHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetTickSourceForTest([this] { return m_now; });
    }
    // The source holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { platform::SetTickSourceForTest({}); }

    // This is 256 below 2^32, so a 32-bit tick wraps between the dot cases at 0 and 499.
    platform::Tick m_now = 0xFFFFFF00u;  // near the wrap
};

TEST_F(TimingHelpersTest, LoadingDotsCycleEveryHalfSecond)
{
    LoadingDots dots;
    dots.Start();
    // The number of dots is elapsed / 500 modulo 4: 1999 gives 3, and 2000 starts again at 0.
    const struct {
        platform::Tick elapsed;
        const wchar_t* text;
    } cases[] = {{0, L""}, {499, L""}, {500, L"."}, {1000, L".."}, {1500, L"..."}, {1999, L"..."}, {2000, L""}};
    const platform::Tick start = m_now;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        m_now = start + c.elapsed;
        EXPECT_EQ(dots.Dots(), c.text);
    }
    EXPECT_EQ(LoadingDots::LoadingText(), L"Loading");
}

TEST_F(TimingHelpersTest, ResetStampsTouchStoresTheTick)
{
    ResetStamps stamps;
    EXPECT_FALSE(stamps.Find(7).has_value());
    m_now = 1234;
    EXPECT_EQ(stamps.Touch(7), 1234u);
    m_now = 5678;
    stamps.Touch(8);
    EXPECT_EQ(stamps.Find(7), 1234u);
    EXPECT_EQ(stamps.Find(8), 5678u);
    stamps.Store(7, 99);
    EXPECT_EQ(stamps.Find(7), 99u);
    stamps.Clear();
    EXPECT_FALSE(stamps.Find(8).has_value());
}

TEST_F(TimingHelpersTest, ResetStampsFromSeveralThreads)
{
    ResetStamps stamps;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stamps, t] {
            for (int i = 0; i < 1000; ++i) {
                // Each thread writes its own 1000 addresses, while all of them look up those of
                // thread 0, so reads and writes overlap.
                stamps.Touch(t * 1000 + i);
                stamps.Find(i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int address = 0; address < 4000; ++address) {
        ASSERT_TRUE(stamps.Find(address).has_value()) << address;
    }
}

}  // namespace
