/*
 * Drives an unattended measuring sequence from a one-second timer and logs how the time was spent.
 * Each tick either counts down the current delay, moves the screen on to the next point after a
 * finished measurement, or lets the screen take its next action. The measurement calls mark start
 * and end times, from which the total measuring time and its share of the whole test are summed
 * and logged. Delay and pending move are shared between the timer and those calls, so all of them
 * belong on one thread.
 */
#include "calibration/TestRunner.hpp"

#include "apps/ScreenModulAnalyser.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "storage/FileTimes.hpp"
#include "utils/Logger.hpp"
#include "widgets/BatteryChecker.hpp"

#include <algorithm>

namespace {

constexpr std::int64_t TICKS_PER_HOUR = 36'000'000'000;
constexpr std::int64_t TICKS_PER_MINUTE = 600'000'000;

// An empty function means that no clock was set; Now then falls back to the local file time.
TestRunner::Clock& TestClock()
{
    static TestRunner::Clock clock;
    return clock;
}

TestRunner::BatteryLevel& TestBatteryLevel()
{
    static TestRunner::BatteryLevel level;
    return level;
}

// The charge the main window's battery indicator read last; -1 before its first reading.
int IndicatorLevel(const gui::Window* window)
{
    // Climbs to the topmost window first, since only that window's direct children are searched
    // for the indicator.
    while (window != nullptr && window->Parent() != nullptr) {
        window = window->Parent();
    }
    if (window == nullptr) {
        return -1;
    }
    for (const gui::Window* child : window->Children()) {
        if (const auto* battery = dynamic_cast<const widgets::BatteryChecker*>(child)) {
            return battery->Values().percent;
        }
    }
    return -1;
}

std::uint32_t ReadDelay(const Tools::Config& config, const wchar_t* key, std::uint32_t fallback)
{
    const int value = config.ReadInt(L"TEST", key, static_cast<int>(fallback));
    // Zero and negative settings both become 0, which means no pause; without this a negative
    // number would turn into a huge unsigned delay.
    return value > 0 ? static_cast<std::uint32_t>(value) : 0;
}

}  // namespace

// Divides off hours, then minutes, and prints the rest as seconds. Once hours are printed the
// minutes follow even when zero: 108,050,000,000 ticks give "3h0m5s", while 90 seconds give
// "1m30s".
std::wstring FormatTestDuration(std::int64_t ticks)
{
    std::wstring text;
    const std::int64_t hours = ticks / TICKS_PER_HOUR;
    if (hours > 0) {
        text += platform::FormatWide(L"%dh", static_cast<int>(hours));
        ticks -= hours * TICKS_PER_HOUR;
    }
    const std::int64_t minutes = ticks / TICKS_PER_MINUTE;
    if (minutes > 0 || !text.empty()) {
        text += platform::FormatWide(L"%dm", static_cast<int>(minutes));
        ticks -= minutes * TICKS_PER_MINUTE;
    }
    text += platform::FormatWide(L"%ds", static_cast<int>(ticks / k6120::TICKS_PER_SECOND));
    return text;
}

void TestRunner::SetClockForTest(Clock clock) { TestClock() = std::move(clock); }

void TestRunner::SetBatteryLevelForTest(BatteryLevel level) { TestBatteryLevel() = std::move(level); }

TestRunner::TestRunner(ScreenModulAnalyser* screen) : m_analyser(screen)
{
    appLog.WriteFormatted(0, L"Test started");
    m_testStart = Now();
    ReadDelays();
}

platform::FileTime TestRunner::Now() const { return TestClock() ? TestClock()() : k6120::GetLocalFileTime(); }

void TestRunner::ReadDelays()
{
    // The file on disc wins: the delays may have been edited for this run.
    instrumentConfig.Reload();
    const std::shared_ptr<Tools::Config> config = instrumentConfig.GetCurrentFile();
    if (!config) {
        // Without a configuration the defaults from the class definition stay in force.
        return;
    }
    m_delayAfterMeas = ReadDelay(*config, L"delay after meas", m_delayAfterMeas);
    m_delayAfterPoint = ReadDelay(*config, L"delay after point", m_delayAfterPoint);
    m_delayAfterMachine = ReadDelay(*config, L"delay after machine", m_delayAfterMachine);
    m_delayAfterRoute = ReadDelay(*config, L"delay after route", m_delayAfterRoute);
}

void TestRunner::Start()
{
    if (m_analyser == nullptr) {
        return;
    }
    m_analyser->SetTimer(TIMER_ID, TIMER_MS);
    m_analyser->LeaveLevel();
}

void TestRunner::OnTimer()
{
    // A delay of 5 uses up five ticks, and the sixth one acts.
    if (m_delay > 0) {
        --m_delay;
        return;
    }
    if (m_analyser == nullptr) {
        return;
    }
    if (m_nextPending) {
        // Cleared before the call, so that a flag set again while NextPoint runs is not lost.
        m_nextPending = false;
        m_analyser->NextPoint();
        return;
    }
    m_analyser->TestAction();
}

void TestRunner::MeasurementStarted()
{
    // A start time of zero ticks means that no measurement is running; repeated calls keep the
    // first start time.
    if (m_measStart.ticks == 0) {
        m_measStart = Now();
    }
}

void TestRunner::MeasurementDone()
{
    // The move is requested even when no start was recorded; only the timing is skipped then.
    // OnTimer carries it out once the delay set below has run down.
    m_nextPending = true;
    if (m_measStart.ticks != 0) {
        EndMeasurement();
    }
    m_delay = m_delayAfterMeas;
}

// Expects a recorded start, which both callers in this class check; with a start of zero the
// interval would be counted from tick 0 and spoil the total.
void TestRunner::EndMeasurement()
{
    m_measEnd = Now();
    const std::int64_t interval = k6120::FileTimeDiff(m_measEnd, m_measStart);
    m_totalMeas += interval;
    appLog.WriteFormatted(0, L"Test meas duration: %s", FormatTestDuration(interval));
    LogTotals();
    // Resetting the start lets the next MeasurementStarted record a new time and keeps Finish from
    // counting this measurement twice.
    m_measStart = {};
    m_measEnd = {};
}

void TestRunner::Finish()
{
    // A measurement still running is closed first, so its time is part of the final totals.
    if (m_measStart.ticks != 0) {
        EndMeasurement();
    }
    appLog.WriteFormatted(0, L"Test finished");
    LogTotals();
}

void TestRunner::LogTotals()
{
    m_testEnd = Now();
    const std::int64_t total = k6120::FileTimeDiff(m_testEnd, m_testStart);
    appLog.WriteFormatted(0, L"Test total duration: %s", FormatTestDuration(total));
    // A test of no measurable length has measured for none of it.
    const std::int64_t percent = total > 0 ? m_totalMeas * 100 / total : 0;
    appLog.WriteFormatted(0, L"Test total meas duration: %s %d%%", FormatTestDuration(m_totalMeas),
                          static_cast<int>(percent));
    const int battery = TestBatteryLevel() ? TestBatteryLevel()() : IndicatorLevel(m_analyser);
    appLog.WriteFormatted(0, L"Test battery level: %d%%", battery);
}

std::wstring TestRunner::GetDelayText() const
{
    if (m_delay == 0) {
        return {};
    }
    // The delay is held in timer ticks of one second, so 60 reads "1m0s" and 59 reads "59s".
    const unsigned minutes = m_delay / 60;
    const unsigned seconds = m_delay % 60;
    return L"test delay: " + (minutes > 0 ? platform::FormatWide(L"%dm%ds", static_cast<int>(minutes),
                                                                 static_cast<int>(seconds))
                                          : platform::FormatWide(L"%ds", static_cast<int>(seconds)));
}
