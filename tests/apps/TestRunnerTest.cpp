#include "calibration/TestRunner.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "storage/FileTimes.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The runner's own arithmetic and log, on a clock the test moves, without a screen: durations,
// the delays it counts in ticks and the lines it writes.
namespace {

constexpr std::int64_t SECOND = k6120::TICKS_PER_SECOND;

class TestRunnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        appLog.ResetForTest();
        appLog.SetLevel(9);
        appLog.Open(km7test::WidePath(dir.Path() / "log" / "app.log"), 100000, 2);
        now.ticks = 133'000'000'000'000'000ull;
        TestRunner::SetClockForTest([this] { return now; });
        TestRunner::SetBatteryLevelForTest([] { return 87; });
    }
    void TearDown() override
    {
        TestRunner::SetClockForTest({});
        TestRunner::SetBatteryLevelForTest({});
        appLog.ResetForTest();
    }
    void Pass(std::int64_t seconds) { now.ticks += static_cast<std::uint64_t>(seconds * SECOND); }
    // The log's lines that tell of the test, without their time stamps.
    std::vector<std::string> TestLines() const
    {
        const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
        const std::string text(bytes.begin(), bytes.end());
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = text.substr(start, end - start);
            const std::size_t at = line.find("Test ");
            if (at != std::string::npos) {
                std::string tail = line.substr(at);
                if (!tail.empty() && tail.back() == '\r') {
                    tail.pop_back();
                }
                lines.push_back(tail);
            }
            start = end + 1;
        }
        return lines;
    }

    km7test::TempDir dir;
    platform::FileTime now;
};

TEST(FormatTestDurationTest, HoursAndMinutesFromTheFirstNonZeroPart)
{
    struct Case {
        std::int64_t seconds;
        const wchar_t* text;
    } const cases[] = {{65, L"1m5s"}, {5, L"5s"}, {0, L"0s"}, {3 * 3600 + 5, L"3h0m5s"}, {-65, L"-65s"},
                       {7200, L"2h0m0s"}, {3599, L"59m59s"}, {60, L"1m0s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatTestDuration(c.seconds * SECOND), c.text);
    }
    // Parts of a second are cut.
    EXPECT_EQ(FormatTestDuration(5 * SECOND + SECOND - 1), L"5s");
}

TEST_F(TestRunnerTest, DelaysCountTicksAndShowOnTheStatusLine)
{
    TestRunner runner(nullptr);
    EXPECT_EQ(runner.DelayAfterMeasSetting(), 5u);
    EXPECT_EQ(runner.DelayAfterPointSetting(), 60u);
    EXPECT_EQ(runner.DelayAfterMachineSetting(), 900u);
    EXPECT_EQ(runner.DelayAfterRouteSetting(), 2700u);
    EXPECT_EQ(runner.GetDelayText(), L"");
    struct Case {
        void (TestRunner::*set)();
        const wchar_t* text;
    } const cases[] = {{&TestRunner::DelayAfterPoint, L"test delay: 1m0s"},
                       {&TestRunner::DelayAfterMachine, L"test delay: 15m0s"},
                       {&TestRunner::DelayAfterRoute, L"test delay: 45m0s"}};
    for (const Case& c : cases) {
        (runner.*c.set)();
        EXPECT_EQ(runner.GetDelayText(), c.text);
    }
    runner.DelayAfterPoint();
    for (int i = 0; i < 45; ++i) {
        runner.OnTimer();
    }
    EXPECT_EQ(runner.GetDelayText(), L"test delay: 15s");
    for (int i = 0; i < 15; ++i) {
        runner.OnTimer();
    }
    EXPECT_EQ(runner.Delay(), 0u);
    EXPECT_EQ(runner.GetDelayText(), L"");
    // Without a screen a step does nothing and keeps the pending move.
    runner.MeasurementDone();
    EXPECT_TRUE(runner.IsNextPending());
    EXPECT_EQ(runner.Delay(), 5u);
}

TEST_F(TestRunnerTest, MeasurementsAreBookedAndTheTotalsLogged)
{
    TestRunner runner(nullptr);
    Pass(10);
    runner.MeasurementStarted();
    Pass(20);
    runner.MeasurementStarted();  // a restart keeps the first start
    Pass(45);
    runner.MeasurementDone();     // 65 s of measuring
    EXPECT_FALSE(runner.IsMeasuring());
    EXPECT_EQ(runner.TotalMeasTicks(), 65 * SECOND);
    Pass(3 * 3600 - 75 + 5);      // the test has run 3 h 0 m 5 s
    runner.MeasurementStarted();
    Pass(0);
    runner.Finish();
    // 65 s of 10805 s is 0 %; the interval still running at the end is booked first.
    const std::vector<std::string> expected = {
        "Test started",
        "Test meas duration: 1m5s",
        "Test total duration: 1m15s",
        "Test total meas duration: 1m5s 86%",
        "Test battery level: 87%",
        "Test meas duration: 0s",
        "Test total duration: 3h0m5s",
        "Test total meas duration: 1m5s 0%",
        "Test battery level: 87%",
        "Test finished",
        "Test total duration: 3h0m5s",
        "Test total meas duration: 1m5s 0%",
        "Test battery level: 87%",
    };
    EXPECT_EQ(TestLines(), expected);
}

TEST_F(TestRunnerTest, AFinishWithoutMeasurementsLogsZeroShares)
{
    TestRunner runner(nullptr);
    runner.MeasurementDone();  // nothing running: nothing booked, the wait still set
    EXPECT_EQ(runner.TotalMeasTicks(), 0);
    runner.Finish();  // within the same clock tick: no division by a zero duration
    const std::vector<std::string> expected = {"Test started", "Test finished", "Test total duration: 0s",
                                               "Test total meas duration: 0s 0%", "Test battery level: 87%"};
    EXPECT_EQ(TestLines(), expected);
}

}  // namespace
