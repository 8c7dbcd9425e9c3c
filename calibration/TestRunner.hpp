#pragma once

#include "platform/Clock.hpp"

#include <cstdint>
#include <functional>
#include <string>

class ScreenModulAnalyser;

// Whether the automatic test sequence is offered at all (a service switch of the instrument).
inline bool& TestFunctionFlag()
{
    static bool flag = false;
    return flag;
}

// A duration in 100-ns ticks as "%dh%dm%ds" (hours and minutes only from the first non-zero
// part on; a negative duration gives negative seconds alone).
std::wstring FormatTestDuration(std::int64_t ticks);

// The automatic test sequence of the analyser screen: once a second (the screen's timer 1111) it
// lets the screen take the next step through the project tree, waits the configured seconds after
// each measurement and each move, and logs the durations of the test and of its measurements, the
// share of time spent measuring and the battery level. The screen owns it; user-interface thread.
class TestRunner {
public:
    static constexpr unsigned TIMER_ID = 1111;
    static constexpr unsigned TIMER_MS = 1000;

    // The clock of the durations (local wall time); tests put their own.
    using Clock = std::function<platform::FileTime()>;
    static void SetClockForTest(Clock clock);
    // The battery level the totals report (0..100, -1 unknown); by default the main window's
    // battery indicator.
    using BatteryLevel = std::function<int()>;
    static void SetBatteryLevelForTest(BatteryLevel level);

    // Logs "Test started" and reads the four delays of [TEST] from the configuration file.
    explicit TestRunner(ScreenModulAnalyser* screen);
    TestRunner(const TestRunner&) = delete;
    TestRunner& operator=(const TestRunner&) = delete;

    // Starts the screen's timer and goes one level up.
    void Start();
    // One tick of the timer.
    void OnTimer();
    void MeasurementStarted();
    void MeasurementDone();
    void DelayAfterPoint() { m_delay = m_delayAfterPoint; }
    void DelayAfterMachine() { m_delay = m_delayAfterMachine; }
    void DelayAfterRoute() { m_delay = m_delayAfterRoute; }
    void EndMeasurement();
    void Finish();
    void LogTotals();
    // "test delay: 1m15s" while a delay runs, else empty.
    std::wstring GetDelayText() const;

    std::uint32_t Delay() const { return m_delay; }
    bool IsNextPending() const { return m_nextPending; }
    bool IsMeasuring() const { return m_measStart.ticks != 0; }
    std::int64_t TotalMeasTicks() const { return m_totalMeas; }
    std::uint32_t DelayAfterMeasSetting() const { return m_delayAfterMeas; }
    std::uint32_t DelayAfterPointSetting() const { return m_delayAfterPoint; }
    std::uint32_t DelayAfterMachineSetting() const { return m_delayAfterMachine; }
    std::uint32_t DelayAfterRouteSetting() const { return m_delayAfterRoute; }
    ScreenModulAnalyser* GetScreen() const { return m_analyser; }

private:
    platform::FileTime Now() const;
    void ReadDelays();

    ScreenModulAnalyser* m_analyser = nullptr;
    std::uint32_t m_delay = 0;
    platform::FileTime m_testStart{};
    platform::FileTime m_testEnd{};
    platform::FileTime m_measStart{};
    platform::FileTime m_measEnd{};
    std::int64_t m_totalMeas = 0;
    bool m_nextPending = false;
    std::uint32_t m_delayAfterMeas = 5;
    std::uint32_t m_delayAfterPoint = 60;
    std::uint32_t m_delayAfterMachine = 900;
    std::uint32_t m_delayAfterRoute = 2700;
};
