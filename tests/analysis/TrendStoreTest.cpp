/*
 * Checks how TrendStore turns timed readings into interval results and passes them on through
 * three sliding windows. The fixture gives each test its own directory, value block and neutral
 * settings; the store writes its results into the block, where the tests read them after AddValue.
 * Entry 0 of the block holds the last closed interval, the following entries the windows. The
 * tests set the configuration before they build a store and destroy the store before they read its
 * log. Random readings are checked against a plain sum over each window's samples.
 */
#include "analysis/TrendStore.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "storage/FileTimes.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace {

using k6120::LongTermAverage;
using platform::FileTime;
using SignalAnalysis::TrendStore;
using SignalAnalysis::TrendWindow;

// A FileTime counts steps of 100 ns, so this is one second. The store takes its lengths in these
// ticks.
constexpr std::uint64_t TREND_SEC = 10'000'000ULL;
constexpr double INF = std::numeric_limits<double>::infinity();

FileTime At(int hour, int minute, int second)
{
    FileTime t;
    EXPECT_TRUE(k6120::FieldsToFileTime({2026, 3, 2, hour, minute, second}, t));
    return t;
}

// A negative count works too: the product becomes a huge unsigned number and the addition wraps,
// so seconds = -1 gives ticks - 10000000.
FileTime TrendStorePlus(FileTime t, std::int64_t seconds) { return FileTime{t.ticks + static_cast<std::uint64_t>(seconds * 10'000'000LL)}; }

// The store's settings of [LONG TERM AVG], restored after each test.
class TrendStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // instrumentConfig is global, so the settings are kept before they change; otherwise one
        // test's values would reach the next.
        m_saved = instrumentConfig.longTermAvg;
        instrumentConfig.longTermAvg.report = 0;
        instrumentConfig.longTermAvg.createTrend = false;
    }
    void TearDown() override { instrumentConfig.longTermAvg = m_saved; }

    std::wstring FileName(const char* name) const { return km7test::WidePath(m_dir / name); }

    // Lengths are in seconds: s1 for the running interval, s2 to s4 for the windows. The store
    // writes to m_block, so it must be destroyed before the fixture.
    std::unique_ptr<TrendStore> MakeStore(const char* name, std::uint64_t s1, std::uint64_t s2, std::uint64_t s3,
                                          std::uint64_t s4, std::uint32_t savePeriod = UINT32_MAX)
    {
        return std::make_unique<TrendStore>(&m_block, FileName(name), true, savePeriod, s1 * TREND_SEC, s2 * TREND_SEC, s3 * TREND_SEC,
                                            s4 * TREND_SEC);
    }

    km7test::TempDir m_dir;
    k6120::TarvelValueBlock m_block;
    Tools::LongTermAvgSettings m_saved;
};

// The window's result computed the plain way, over its samples in order.
LongTermAverage ReferenceCompute(const TrendWindow& w)
{
    LongTermAverage out;
    out.begin = w.Begin();
    out.end = w.End();
    out.completed = w.Full();
    double avg = k6120::NoValue();
    std::uint64_t cnt = 0, n = 0;
    for (const auto& s : w.Samples()) {
        // The first sample with a value turns the sum from NoValue into 0, whatever its cnt: an
        // interval of only zero or negative readings has average 0.0 and cnt 0, and a window of
        // such intervals must give 0.0, not NoValue.
        if (k6120::HasValue(s.avg) && k6120::IsNoValue(avg)) {
            avg = 0.0;
        }
        if (k6120::HasValue(s.avg)) {
            // Weighting by cnt averages over readings, not intervals: 2.0 from 3 readings and 5.0
            // from 1 give (6 + 5) / 4 = 2.75, not 3.5.
            avg += s.cnt * s.avg;
        }
        out.minimum = std::min(out.minimum, s.minimum);
        out.maximum = std::max(out.maximum, s.maximum);
        cnt += s.cnt;
        n += s.numSamples;
    }
    // With cnt 0 there is nothing to divide by, so avg stays 0.0 or NoValue as the loop left it.
    if (cnt != 0 && !k6120::IsNoValue(avg)) {
        avg /= static_cast<double>(cnt);
    }
    out.avg = avg;
    out.cnt = static_cast<std::uint32_t>(cnt);
    out.numSamples = static_cast<std::uint32_t>(n);
    return out;
}

::testing::AssertionResult SameResult(const LongTermAverage& a, const LongTermAverage& b)
{
    // Only the average may differ by rounding, relative to b above 1 and by 1e-12 below. Times,
    // counts and extremes must match exactly.
    const bool avgClose = (k6120::IsNoValue(a.avg) && k6120::IsNoValue(b.avg)) ||
                          std::fabs(a.avg - b.avg) <= 1e-12 * std::max(1.0, std::fabs(b.avg));
    if (a.begin == b.begin && a.end == b.end && a.completed == b.completed && a.cnt == b.cnt &&
        a.numSamples == b.numSamples && avgClose && a.minimum == b.minimum && a.maximum == b.maximum) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream text;
    a.WriteText(text);
    text << "\n vs\n";
    b.WriteText(text);
    return ::testing::AssertionFailure() << text.str();
}

TEST_F(TrendStoreTest, IntervalAlignsToItsGridAndTheReadingAtItsEndClosesIt)
{
    // With a length of 60 s, 10:00:30 falls into [10:00:00, 10:01:00): the interval starts on the
    // grid, not at the first reading.
    auto store = MakeStore("a.bck", 60, 600, 3600, 86400);
    store->AddValue(At(10, 0, 30), At(10, 0, 30), 2.0, 0, true);
    EXPECT_EQ(store->Interval().begin, At(10, 0, 0));
    EXPECT_EQ(store->Interval().end, At(10, 1, 0));
    EXPECT_FALSE(m_block.avg[0].completed);

    // The end is exclusive: this reading closes the interval with average 2.0, and its own 4.0
    // goes into the next one.
    store->AddValue(At(10, 1, 0), At(10, 1, 0), 4.0, 0, true);
    const LongTermAverage& avg1 = m_block.avg[0];
    EXPECT_TRUE(avg1.completed);
    EXPECT_EQ(avg1.begin, At(10, 0, 0));
    EXPECT_EQ(avg1.end, At(10, 1, 0));
    EXPECT_EQ(avg1.avg, 2.0);
    EXPECT_EQ(store->Interval().begin, At(10, 1, 0));
    EXPECT_EQ(store->Interval().end, At(10, 2, 0));

    // An hour later: the running interval closes and the next one is on the grid again.
    store->AddValue(At(11, 1, 42), At(11, 1, 43), 1.0, 0, true);
    // The hour without readings leaves no empty results: the newest closed interval is the one
    // that was running before the gap.
    EXPECT_EQ(m_block.avg[0].begin, At(10, 1, 0));
    EXPECT_EQ(store->Interval().begin, At(11, 1, 0));
    EXPECT_EQ(store->Interval().end, At(11, 2, 0));

    // A reading before the running interval also closes it first.
    store->AddValue(At(9, 0, 10), At(9, 0, 10), 1.0, 0, true);
    EXPECT_EQ(m_block.avg[0].begin, At(11, 1, 0));
    EXPECT_EQ(store->Interval().begin, At(9, 0, 0));
}

TEST_F(TrendStoreTest, IntervalResultCountsOnlyPositiveValues)
{
    const double noValue = k6120::NoValue();
    // Only positive readings enter cnt and the sum, while numSamples takes in each one: "mixed"
    // gives cnt 1 and average 6.0 from three samples. Zero or negative readings still make the
    // average 0.0 instead of NoValue, and FLT_MAX widened to double is treated as no value.
    struct Case {
        const char* name;
        std::vector<double> values;
        double avg, minimum, maximum;
        std::uint32_t cnt;
    } cases[] = {
        {"positive", {5.0, 3.0, 4.0}, 4.0, 3.0, 5.0, 3},
        {"zero and negative only", {0.0, -1.0}, 0.0, INF, -INF, 0},
        {"mixed", {-2.0, 6.0, noValue}, 6.0, 6.0, 6.0, 1},
        {"no value only", {noValue, static_cast<double>(FLT_MAX)}, noValue, INF, -INF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k6120::TarvelValueBlock block;
        TrendStore store(&block, FileName(c.name), false, 0, 60 * TREND_SEC, 600 * TREND_SEC, 3600 * TREND_SEC, 86400 * TREND_SEC);
        int second = 0;
        for (double v : c.values) {
            store.AddValue(TrendStorePlus(At(10, 0, 0), second), TrendStorePlus(At(10, 0, 0), second), v, 0, true);
            ++second;
        }
        store.AddValue(At(10, 1, 0), At(10, 1, 0), 1.0, 0, true);
        const LongTermAverage& avg1 = block.avg[0];
        EXPECT_EQ(avg1.avg, c.avg);
        EXPECT_EQ(avg1.minimum, c.minimum);
        EXPECT_EQ(avg1.maximum, c.maximum);
        EXPECT_EQ(avg1.cnt, c.cnt);
        EXPECT_EQ(avg1.numSamples, c.values.size());
    }
}

TEST_F(TrendStoreTest, ResultsMoveThroughTheWindowsOneLevelAtATime)
{
    auto store = MakeStore("w.bck", 60, 600, 3600, 86400);
    const auto& windows = store->Windows();
    for (int minute = 0; minute <= 2; ++minute) {
        store->AddValue(At(10, minute, 0), At(10, minute, 0), 1.0 + minute, 0, true);
    }
    // [10:00, 10:01) entered the first window when [10:01, 10:02) closed; "avg1" holds the newest.
    ASSERT_EQ(windows[0].Samples().size(), 1u);
    EXPECT_EQ(windows[0].Samples()[0].begin, At(10, 0, 0));
    EXPECT_EQ(m_block.avg[1].avg, 1.0);
    EXPECT_EQ(m_block.avg[0].avg, 2.0);

    // After the reading at 10:10 the first window spans [10:00, 10:10), so the oldest result still
    // fits and nothing moves on.
    for (int minute = 3; minute <= 10; ++minute) {
        store->AddValue(At(10, minute, 0), At(10, minute, 0), 1.0 + minute, 0, true);
    }
    EXPECT_TRUE(windows[1].Samples().empty());
    // The start of [10:11, 10:12) slides the first window to [10:01, 10:11); the oldest result
    // goes on to the second window.
    store->AddValue(At(10, 11, 0), At(10, 11, 0), 12.0, 0, true);
    EXPECT_EQ(windows[0].Begin(), At(10, 1, 0));
    EXPECT_EQ(windows[0].End(), At(10, 11, 0));
    EXPECT_TRUE(windows[0].Full());
    ASSERT_EQ(windows[1].Samples().size(), 1u);
    EXPECT_EQ(windows[1].Samples()[0].begin, At(10, 0, 0));
    EXPECT_EQ(windows[0].Samples().front().begin, At(10, 1, 0));
}

TEST_F(TrendStoreTest, LiveValueFollowsReadingsAndKeepsStatusOfReadingsWithoutValue)
{
    auto store = MakeStore("l.bck", 60, 600, 3600, 86400);
    store->AddValue(At(10, 0, 5), At(10, 0, 6), 3.0, 0x40, true);
    store->AddValue(At(10, 0, 7), At(10, 0, 8), 5.0, 0x41, true);
    const auto& live = m_block.live;
    EXPECT_EQ(live.time, At(10, 0, 7));
    EXPECT_EQ(live.live, 5.0);
    EXPECT_EQ(live.minimum, 3.0);
    EXPECT_EQ(live.maximum, 5.0);
    EXPECT_EQ(live.flags, 0x41u);
    EXPECT_TRUE(live.valid);

    // The last value stays, but the status is that of this reading: the flags are replaced, not
    // combined (0x80, not 0xC1), and valid goes off.
    store->AddValue(At(10, 0, 9), At(10, 0, 9), k6120::NoValue(), 0x80, true);
    EXPECT_EQ(live.live, 5.0);
    EXPECT_EQ(live.flags, 0x80u);
    EXPECT_FALSE(live.valid);

    // A reading that ends the interval closes it: the live extremes are those of the empty one.
    store->AddValue(At(10, 0, 59), At(10, 1, 0), 4.0, 0, true);
    EXPECT_EQ(live.live, 4.0);
    EXPECT_EQ(live.minimum, INF);
    EXPECT_EQ(live.maximum, -INF);
    // The closing reading began inside the interval, so it counts there: 3.0, 5.0 and 4.0 make cnt
    // 3, and the reading without value brings numSamples to 4.
    EXPECT_EQ(m_block.avg[0].cnt, 3u);
    EXPECT_EQ(m_block.avg[0].numSamples, 4u);
}

// Readings with gaps, time jumps back, no values and non-positive values: after every reading
// each window's result equals the plain sum over its samples.
TEST_F(TrendStoreTest, WindowResultsEqualThePlainSumOverTheirSamples)
{
    auto store = MakeStore("r.bck", 10, 60, 300, 1800);
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> value(-1.0, 10.0);
    FileTime t = At(8, 0, 0);
    std::size_t maxSamples = 0;
    for (int i = 0; i < 20000; ++i) {
        // About one reading in 1000 steps back by up to 899 s and one jumps ahead by up to 3999 s,
        // which can pass the longest window of 1800 s; the rest advance 0 to 6 s.
        const int kind = static_cast<int>(rng() % 1000);
        if (kind == 0) {
            // The cast comes before the minus sign because rng() is unsigned and negating it would
            // wrap.
            t = TrendStorePlus(t, -static_cast<int>(rng() % 900));
        } else if (kind == 1) {
            t = TrendStorePlus(t, static_cast<int>(rng() % 4000));
        } else {
            t = TrendStorePlus(t, static_cast<int>(rng() % 7));
        }
        const double v = kind < 50 ? k6120::NoValue() : value(rng);
        store->AddValue(t, TrendStorePlus(t, 1), v, 0, true);
        for (std::size_t w = 0; w < 3; ++w) {
            maxSamples = std::max(maxSamples, store->Windows()[w].Samples().size());
            LongTermAverage computed;
            store->Windows()[w].Compute(computed);
            ASSERT_TRUE(SameResult(computed, ReferenceCompute(store->Windows()[w]))) << "reading " << i << ", window " << w;
        }
    }
    // Guards the test itself: 1800 s hold about 180 results of 10 s, and the comparison means
    // little unless a window gets well filled.
    EXPECT_GT(maxSamples, 100u);
}

TEST_F(TrendStoreTest, CreateTrendFillsTheHistoryOnceFromThePositiveFirstValue)
{
    instrumentConfig.longTermAvg.createTrend = true;
    instrumentConfig.longTermAvg.report = 1;
    auto store = MakeStore("fill.bck", 60, 600, 3600, 86400);
    EXPECT_TRUE(store->CreateTrend());
    const FileTime first = At(12, 0, 0);
    store->AddValue(first, first, 10.0, 0, true);
    // The first reading uses up the request for a history.
    EXPECT_FALSE(store->CreateTrend());

    // 15110 values, one every 6 s from 90660 s before the reading, rising from 7.0 by 3.0 / 15110.
    std::uint64_t values = store->Interval().numSamples + m_block.avg[0].numSamples;
    // The fill spans 60 + 600 + 3600 + 86400 = 90660 s, but the windows cover only 90600 s of it,
    // or 15100 values. The reading itself is in the running interval.
    for (const auto& w : store->Windows()) {
        for (const auto& s : w.Samples()) {
            values += s.numSamples;
        }
    }
    // The windows reach back over the four lengths from the running interval's begin, and
    // "avg1" lies inside the first window's span: the oldest interval of the fill (10 values)
    // has left the last window.
    EXPECT_EQ(values, 15110u + 1u - 10u);
    const LongTermAverage& last = m_block.avg[0];
    EXPECT_EQ(last.end, first);
    EXPECT_EQ(last.numSamples, 10u);
    const double slope = 3.0 / 15110;
    // Value i of the fill is 7.0 + i * slope. The last interval holds i = 15100 to 15109, hence
    // 10.0 - 10 * slope up to 10.0 - slope.
    EXPECT_NEAR(last.maximum, 10.0 - slope, 1e-9);
    EXPECT_NEAR(last.minimum, 10.0 - 10 * slope, 1e-9);
    double lowest = INF;
    for (const auto& w : store->Windows()) {
        for (const auto& s : w.Samples()) {
            lowest = std::min(lowest, s.minimum);
        }
    }
    // Values 0 to 9 left with the oldest interval, so the lowest one remaining is i = 10.
    EXPECT_NEAR(lowest, 7.0 + 10 * slope, 1e-9);

    // The fill wrote no log: the log holds the initial state and the one close of the reading.
    store.reset();
    const auto log = km7test::ReadAllBytes(m_dir / "fill.bck_(1).log");
    const std::string text(log.begin(), log.end());
    // Counting "used: " counts the logged states. A fill that logged its closes would give far
    // more than 2, as it spans 90660 / 60 = 1511 intervals.
    std::size_t blocks = 0;
    for (std::size_t at = text.find("used: "); at != std::string::npos; at = text.find("used: ", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 2u);
}

TEST_F(TrendStoreTest, CreateTrendMakesNoHistoryFromAFirstReadingWithoutPositiveValue)
{
    for (double first : {k6120::NoValue(), 0.0, -4.0, static_cast<double>(FLT_MAX)}) {
        SCOPED_TRACE(first);
        instrumentConfig.longTermAvg.createTrend = true;
        k6120::TarvelValueBlock block;
        TrendStore store(&block, FileName(std::to_string(first).c_str()), false, UINT32_MAX, 60 * TREND_SEC, 600 * TREND_SEC, 3600 * TREND_SEC, 86400 * TREND_SEC);
        store.AddValue(At(12, 0, 0), At(12, 0, 0), first, 0, true);
        // The request is used up although nothing was filled, and the reading still counts in the
        // running interval.
        EXPECT_FALSE(store.CreateTrend());
        EXPECT_EQ(store.Interval().numSamples, 1u);
        EXPECT_EQ(block.avg[0].numSamples, 0u);
        for (const auto& w : store.Windows()) {
            EXPECT_TRUE(w.Samples().empty());
        }
    }
}

TEST_F(TrendStoreTest, LengthBelowOneSecondIsTakenAsOneSecond)
{
    k6120::TarvelValueBlock block;
    // The constructor takes ticks, so the first three lengths are 0, 0 and 5 ticks (half a
    // microsecond); each must be raised to 10000000.
    TrendStore store(&block, FileName("zero.bck"), false, 0, 0, 0, 5, 30 * TREND_SEC);
    store.AddValue(At(10, 0, 0), At(10, 0, 0), 1.0, 0, true);
    store.AddValue(At(10, 0, 1), At(10, 0, 1), 2.0, 0, true);
    EXPECT_EQ(store.Interval().end.ticks - store.Interval().begin.ticks, TREND_SEC);
    EXPECT_EQ(store.Windows()[0].Length(), TREND_SEC);
    EXPECT_EQ(store.Windows()[1].Length(), TREND_SEC);
    EXPECT_EQ(block.avg[0].avg, 1.0);
}

TEST_F(TrendStoreTest, CoarserResultWithValuesMarksTheFinerOnesCompleted)
{
    auto store = MakeStore("c.bck", 1, 2, 3, 4);
    FileTime t = At(10, 0, 0);
    // Twenty readings one second apart give results time to pass through the interval and the 2 s
    // window into the 3 s window, whose result is avg[2].
    for (int i = 0; i < 20; ++i) {
        store->AddValue(t, t, 1.0, 0, true);
        t = TrendStorePlus(t, 1);
    }
    ASSERT_GT(m_block.avg[2].numSamples, 0u);
    EXPECT_TRUE(m_block.avg[1].completed);
    EXPECT_TRUE(m_block.avg[0].completed);
}

TEST_F(TrendStoreTest, LogMarksAnIntervalWithOneValue)
{
    instrumentConfig.longTermAvg.report = 2;
    {
        auto store = MakeStore("log.bck", 60, 600, 3600, 86400);
        store->AddValue(At(10, 0, 10), At(10, 0, 10), 1.5, 0, true);
        store->AddValue(At(10, 1, 10), At(10, 1, 10), 2.5, 0, true);
    }
    const auto log = km7test::ReadAllBytes(m_dir / "log.bck_(1).log");
    std::string text(log.begin(), log.end());
    // Without carriage returns the expected text can use plain newlines, whatever line ends the
    // log has.
    std::erase(text, '\r');
    EXPECT_EQ(text.rfind("-----------------------------------------------------------------------\nINIT STATE:\nused: 1\n", 0), 0u);
    // The reading at 10:01:10 closes an interval that held a single one; its own line comes before
    // the marked state.
    EXPECT_NE(text.find("2026-03-02 10:00:10 - 2026-03-02 10:00:10: 1.5\n2026-03-02 10:01:10 - 2026-03-02 10:01:10: 2.5\n!!!\nused: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  completed, 2026-03-02 10:00:00, 2026-03-02 10:01:00,    1,        1.5,        1.5,"),
              std::string::npos)
        << text;
}

}  // namespace
