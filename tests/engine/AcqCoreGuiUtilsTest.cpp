#include "support/TempDir.hpp"

#include "engine/AcqCoreGuiUtils.hpp"
#include "buffers/BufferError.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "units/CodeTexts.hpp"
#include "units/UserUnits.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Module states the test sets one timer tick at a time.
class FakeState : public ModuleProgressSource {
public:
    ModuleProgressState Read() override
    {
        ModuleProgressState s = state;
        state.changed = false;
        return s;
    }
    void Set(ModuleProgressState next)
    {
        next.changed = true;
        state = std::move(next);
    }
    ModuleProgressState state;
};

// Records what the display was told.
struct DisplayLog {
    std::vector<std::uint32_t> timers;
    std::vector<std::vector<ModuleWindowText>> modules;
    std::vector<std::optional<std::uint32_t>> progress;
    std::vector<std::wstring> statusLines;
    std::vector<bool> icpNotices;
    std::vector<std::wstring> messages;
};

class RecordingDisplay : public ProgressDisplay {
public:
    explicit RecordingDisplay(DisplayLog& log) : m_log(log) {}
    void SetTimer(std::uint32_t ms) override { m_log.timers.push_back(ms); }
    void ShowModules(const std::vector<ModuleWindowText>& windows) override { m_log.modules.push_back(windows); }
    void SetProgress(std::optional<std::uint32_t> percent) override { m_log.progress.push_back(percent); }
    void SetStatusLine(const std::wstring& text) override { m_log.statusLines.push_back(text); }
    void SetIcpNotice(bool shown) override { m_log.icpNotices.push_back(shown); }
    void SetMessageNotice(std::optional<std::wstring>) override {}
    void SetMultiplexerNotice(bool) override {}
    void ShowMessage(const std::wstring& heading, const std::wstring& text) override
    {
        m_log.messages.push_back(heading + L"|" + text);
    }

private:
    DisplayLog& m_log;
};

class AcqCoreGuiUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registrations.push_back(GetAcqCoreGuiHooks().MakeDisplay.Register([this] { return std::make_unique<RecordingDisplay>(log); }));
        registrations.push_back(GetAcqCoreGuiHooks().FreeDiscSpace.Register([this] { return freeBytes; }));
        registrations.push_back(GetAcqCoreGuiHooks().IcpMessageSetting.Register([this] { return icpMessages; }));
    }
    void TearDown() override { AcqCoreGuiUtils::Close(); }

    AcqCoreGuiUtils& Open(std::size_t modules, bool discSpace = false, bool saving = false)
    {
        std::vector<std::shared_ptr<ModuleProgressSource>> sources;
        for (std::size_t i = 0; i < modules; ++i) {
            states.push_back(std::make_shared<FakeState>());
            sources.push_back(states.back());
        }
        AcqCoreGuiUtils::Open(sources, discSpace, saving);
        return *AcqCoreGuiUtils::Get();
    }

    DisplayLog log;
    std::optional<std::uint64_t> freeBytes;
    bool icpMessages = false;
    std::vector<std::shared_ptr<FakeState>> states;
    std::vector<utils::HookRegistration> registrations;
};

ModuleProgressState State(std::int32_t state)
{
    ModuleProgressState s;
    s.state = state;
    s.name = L"KM7 1";
    return s;
}

}  // namespace

TEST_F(AcqCoreGuiUtilsTest, EachModuleStateGetsItsWindow)
{
    struct Case {
        const char* name;
        ModuleProgressState state;
        bool shown;
        std::wstring top;
        std::wstring title;
        std::wstring text;
    };
    auto with = [](std::int32_t state, auto change) {
        ModuleProgressState s = State(state);
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"starting", State(0), true, L"", L"Device Initialisation", L""},
        {"settling", with(1, [](auto& s) { s.time = 37'000'000; }), true, L"", L"Device Initialisation", L"3s"},
        {"finishing", State(5), true, L"Finishing Averaging", L"", L""},
        {"stopping", State(4), true, L"", L"Stopping", L""},
        {"error", with(2, [](auto& s) { s.errorCode = 9; s.errorText = L"Signal source error"; }), true, L"",
         L"Signal source error", L""},
        {"wifi", State(7), true, L"", L"Wifi driver not found", L""},
        {"disconnected", State(10), true, L"", L"Disconnected", L""},
        {"negative averaging", with(2, [](auto& s) { s.negativeAveraging = true; s.runupWait = true; }), true, L"",
         L"Negative Averaging Initialization", L"Please don't hit"},
        {"run-up", with(2, [](auto& s) { s.runupWait = true; s.runupLow = 10.0f; s.speedUnit = L"Hz"; }), true, L"",
         L"Waiting for runup speed", L"<10;-> Hz"},
        {"time retrigger", with(3, [](auto& s) { s.retrigWait = true; s.retrigMode = 3; s.retrigElapsed = 4; s.retrigInterval = 60; }),
         true, L"", L"Waiting for time retrig", L"4 s / 60 s"},
        {"time or speed retrigger",
         with(2, [](auto& s) { s.retrigWait = true; s.retrigMode = 7; s.retrigElapsed = 1; s.retrigInterval = 5; s.retrigSpeedStep = 2.5; s.speedUnit = L"Hz"; }),
         true, L"", L"Waiting for time or speed retrig", L"1 s / 5 s or 2.5 Hz"},
        {"manual retrigger", with(2, [](auto& s) { s.retrigWait = true; s.retrigMode = 5; }), true, L"",
         L"Waiting for manual retrig", L"Press enter for retrig"},
        {"other retrigger", with(2, [](auto& s) { s.retrigWait = true; s.retrigMode = 9; }), true, L"", L"Waiting for retrig", L""},
        {"battery", with(2, [](auto& s) { s.battery = 57; }), true, L"", L"Battery: 57%", L""},
        {"running", State(2), false, L"", L"", L""},
    };
    AcqCoreGuiUtils& display = Open(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states[0]->Set(c.state);
        display.OnTimer();
        const ModuleWindowText& w = display.GetWindows()[0];
        EXPECT_EQ(w.shown, c.shown);
        EXPECT_EQ(w.top, c.top);
        EXPECT_EQ(w.title, c.title);
        EXPECT_EQ(w.text, c.text);
        EXPECT_EQ(w.caption, L"KM7 1");
    }
    // Only the battery reading hides itself again.
    states[0]->Set([&] { auto s = State(2); s.battery = 80; return s; }());
    display.OnTimer();
    EXPECT_EQ(display.GetWindows()[0].hideAfterMs, 3000u);
}

TEST_F(AcqCoreGuiUtilsTest, TheTriggerTextsOfTheFirstWaitStayForTheRun)
{
    AcqCoreGuiUtils& display = Open(1);
    ModuleProgressState s = State(2);
    s.trigWait = true;
    s.triggerKind = 3;
    s.triggerLevel = L"0.5";
    s.triggerUnit = L"g";
    s.triggerChannel = 1;
    states[0]->Set(s);
    display.OnTimer();
    EXPECT_EQ(display.GetWindows()[0].title, L"Waiting for amplitude trigger");
    EXPECT_EQ(display.GetWindows()[0].text, L"0.5 g / AC 2");
    s.triggerKind = 4;
    states[0]->Set(s);
    display.OnTimer();
    EXPECT_EQ(display.GetWindows()[0].title, L"Waiting for amplitude trigger");
}

TEST_F(AcqCoreGuiUtilsTest, ProgressReachesAHundredPercentAndNeverGoesDown)
{
    AcqCoreGuiUtils& display = Open(2);
    display.StartTimer(false);
    ModuleProgressState behind = State(3);
    behind.total = 8;
    // The smaller percent of the two counts; when module B falls behind again (fourth tick) the
    // shown percent stays where it was.
    const std::vector<std::pair<std::int32_t, std::int32_t>> remaining = {{8, 6}, {8, 4}, {6, 4}, {4, 8}, {2, 1}, {0, 0}};
    std::vector<std::uint32_t> shown;
    for (const auto& [a, b] : remaining) {
        behind.remaining = a;
        states[0]->Set(behind);
        behind.remaining = b;
        states[1]->Set(behind);
        display.OnTimer();
        ASSERT_TRUE(log.progress.back().has_value());
        shown.push_back(*log.progress.back());
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{0, 0, 25, 25, 75, 100}));
    EXPECT_EQ(display.GetBestPercent(), 100u);

    // Out of the progress state the window goes.
    states[0]->Set(State(2));
    states[1]->Set(State(2));
    display.OnTimer();
    EXPECT_FALSE(log.progress.back().has_value());
    EXPECT_EQ(log.timers, (std::vector<std::uint32_t>{125}));
}

TEST_F(AcqCoreGuiUtilsTest, AModuleBehindSlowsTheTimerOnceAndMarksTheStatusLine)
{
    AcqCoreGuiUtils& display = Open(1);
    display.StartTimer(true);
    ModuleProgressState s = State(2);
    s.behind = true;
    states[0]->Set(s);
    display.OnTimer();
    EXPECT_EQ(display.GetStatusLine(), L"Measuring;nonRT");
    display.OnTimer();
    s.behind = false;
    states[0]->Set(s);
    display.OnTimer();
    EXPECT_EQ(display.GetStatusLine(), L"Measuring;RT");
    s.behind = true;
    states[0]->Set(s);
    display.OnTimer();
    EXPECT_EQ(log.timers, (std::vector<std::uint32_t>{25, 1000}));
}

TEST_F(AcqCoreGuiUtilsTest, FreeDiscSpaceIsShownUntilTheDiscIsFull)
{
    AcqCoreGuiUtils& display = Open(1, true, true);
    freeBytes = static_cast<std::uint64_t>(12.3 * 1073741824.0);
    ModuleProgressState s = State(2);
    s.savedCount = 14;
    states[0]->Set(s);
    display.OnTimer();
    EXPECT_EQ(display.GetStatusLine(), L"Continual Saving;RT;14;12.3GB");
    EXPECT_FALSE(display.IsDiscFull());
    EXPECT_FALSE(display.IsStopRequested());

    freeBytes = static_cast<std::uint64_t>(0.999 * 1073741824.0);
    display.OnTimer();
    EXPECT_EQ(display.GetStatusLine(), L"Continual Saving;RT;14;");
    EXPECT_TRUE(display.IsDiscFull());
    // A full disc asks the screen to end the run.
    EXPECT_TRUE(display.IsStopRequested());
    EXPECT_TRUE(display.Finish());
    EXPECT_EQ(log.messages, (std::vector<std::wstring>{L"|Not enough space"}));
}

// A user's stop stays asked for through later updates; the next run starts without it.
TEST_F(AcqCoreGuiUtilsTest, AStopRequestLastsUntilTheNextRun)
{
    AcqCoreGuiUtils& display = Open(1);
    states[0]->Set(State(2));
    display.OnTimer();
    EXPECT_FALSE(display.IsStopRequested());
    display.RequestStop();
    states[0]->Set(State(2));
    display.OnTimer();
    EXPECT_TRUE(display.IsStopRequested());
    EXPECT_FALSE(display.Finish());
    EXPECT_TRUE(display.IsStopRequested());
    AcqCoreGuiUtils& next = Open(1);
    next.OnTimer();
    EXPECT_FALSE(next.IsStopRequested());
}

TEST_F(AcqCoreGuiUtilsTest, ADismissedIcpNoticeIsNotShownAgainDuringTheRun)
{
    AcqCoreGuiUtils& display = Open(1);
    ModuleProgressState s = State(2);
    s.icpError = true;
    states[0]->Set(s);
    display.OnTimer();
    EXPECT_TRUE(display.HasProgress());
    display.CloseNotify();
    EXPECT_FALSE(display.HasProgress());
    states[0]->Set(s);
    display.OnTimer();
    display.OnTimer();
    EXPECT_FALSE(display.HasProgress());
    EXPECT_EQ(log.icpNotices, (std::vector<bool>{true, false}));
    // Nothing at the end either: the notice was the way to report them.
    EXPECT_FALSE(display.Finish());
}

TEST_F(AcqCoreGuiUtilsTest, FinishReportsTheRunsFaultsModuleByModule)
{
    icpMessages = true;
    AcqCoreGuiUtils& display = Open(3);
    ModuleProgressState a = State(4);
    a.endOfRecord = true;
    a.icpError = true;
    ModuleProgressState b = State(4);
    b.errorCode = 19;
    b.name = L"KM7 2";
    ModuleProgressState c = State(4);
    c.errorCode = 9;
    c.errorText = L"Signal source error";
    c.name = L"KM7 3";
    states[0]->Set(a);
    states[1]->Set(b);
    states[2]->Set(c);
    display.OnTimer();
    EXPECT_FALSE(display.HasProgress());
    EXPECT_TRUE(display.Finish());
    EXPECT_EQ(log.messages,
              (std::vector<std::wstring>{
                  L"|End of Record",
                  L"KM7 2|B: Memory size required by measurements is higher then available memory. Decrease number of samples or lines.",
                  L"KM7 3|C: Signal source error", L"|ICP error"}));
    // Every window is hidden at the end.
    for (const ModuleWindowText& w : log.modules.back()) {
        EXPECT_FALSE(w.shown);
    }
    EXPECT_EQ(log.timers.back(), 0u);
}

TEST_F(AcqCoreGuiUtilsTest, TheHeadlessDisplayLogsEachStep)
{
    registrations.clear();
    km7test::TempDir temp;
    appLog.ResetForTest();
    appLog.SetLevel(9);
    appLog.Open(km7test::WidePath(temp.Path() / "log" / "app.log"), 100000, 2);

    auto status = std::make_shared<InstrumentStatus>();
    status->Init(0, 1, L"A", L"KM7 1");
    AcqCoreGuiUtils::Open({MakeStatusProgressSource(status)}, false, false);
    AcqCoreGuiUtils& display = *AcqCoreGuiUtils::Get();
    status->SetStateStarting();
    display.OnTimer();
    status->SetStateProgress(4);
    display.OnTimer();
    for (std::int32_t left = 3; left >= 0; --left) {
        status->SetStateProgress(left);
        display.OnTimer();
    }
    status->SetStateStopped();
    display.OnTimer();
    display.Finish();
    AcqCoreGuiUtils::Close();

    const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
    appLog.ResetForTest();
    const std::string text(bytes.begin(), bytes.end());
    std::size_t at = 0;
    for (const char* step : {"module A: Device Initialisation", "Reading from Input Buffer 0%", "Reading from Input Buffer 25%",
                             "Reading from Input Buffer 50%", "Reading from Input Buffer 75%", "Reading from Input Buffer 100%",
                             "module A: Stopping"}) {
        at = text.find(step, at);
        EXPECT_NE(at, std::string::npos) << step << " not in order in:\n" << text;
    }
}

// What the device status tells the display: the run-up speed window while the speed lies outside
// it (in the user's speed unit, no bound as the no-value marks) and the wait for a trigger with its
// kind; both end when the status says so.
TEST_F(AcqCoreGuiUtilsTest, TheDeviceStatusGivesTheRunUpAndTriggerWaits)
{
    auto status = std::make_shared<InstrumentStatus>();
    status->Init(0, 1, L"A", L"KM7 1");
    const auto source = MakeStatusProgressSource(status);
    ModuleProgressState s = source->Read();
    EXPECT_FALSE(s.runupWait);
    EXPECT_FALSE(s.trigWait);

    status->SetSpeedWindow(10.0, 3.4028234663852886e38);
    status->SetOutOfRange(true);
    status->SetTriggerWait(true, 5);
    s = source->Read();
    EXPECT_TRUE(s.changed);
    ASSERT_TRUE(s.runupWait);
    const double factor = k6120::GetSpeedUnitFactor();
    EXPECT_FLOAT_EQ(s.runupLow, static_cast<float>(10.0 * factor));
    EXPECT_EQ(s.runupHigh, FLT_MAX);
    EXPECT_EQ(s.speedUnit, k6120::GetSpeedUnitText());
    EXPECT_TRUE(s.trigWait);
    EXPECT_EQ(s.triggerKind, 5);

    status->SetOutOfRange(false);
    status->SetTriggerWait(false, 5);
    s = source->Read();
    EXPECT_FALSE(s.runupWait);
    EXPECT_FALSE(s.trigWait);
}

// What a device's status sets reaches the display as the user sees it: the module window while
// the module waits (for the next reading by its start mode, for a trigger it waited long for, for
// negative averaging's reference), a wireless sensor's battery once, the readings taken in the
// continual-saving status line, and at the end the faults the status asks to report.
namespace {

// Two channels whose correction filters could not be made.
ModuleNotice UnfilteredNotice()
{
    return {L"Error while initializing iir filter", L"AC 1, AC 3 unfiltered",
            L"AC 1: /c/f.txt: File not found\nAC 3: /c/g.txt: No filter for 65536 Hz"};
}

}  // namespace

TEST_F(AcqCoreGuiUtilsTest, TheDeviceStatusFieldsReachTheDisplay)
{
    constexpr std::int64_t SECOND = 10'000'000;
    const double factor = k6120::GetSpeedUnitFactor();
    const std::wstring unit = k6120::GetSpeedUnitText();
    struct Case {
        const char* name;
        std::function<void(InstrumentStatus&)> set;
        std::wstring title;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"period between readings",
         [](InstrumentStatus& s) {
             s.SetRetrigger(3, 60 * SECOND, 0.0);
             s.SetWaitingTime(true, 56 * SECOND - 1);
         },
         L"Waiting for time retrig", L"4 s / 60 s"},
        {"manual start of the next reading",
         [](InstrumentStatus& s) {
             s.SetRetrigger(5, 0, 0.0);
             s.SetWaitingTime(true, 0);
         },
         L"Waiting for manual retrig", L"Press enter for retrig"},
        {"start on either",
         [](InstrumentStatus& s) {
             s.SetRetrigger(6, 0, 0.0);
             s.SetWaitingTime(true, 0);
         },
         L"Waiting for retrig", L""},
        {"trigger waited for long",
         [](InstrumentStatus& s) {
             s.SetTriggerSettings(3, L"0.5", L"g", 1);
             s.SetWaiting(true);
         },
         L"Waiting for amplitude trigger", L"0.5 g / AC 2"},
        {"manual trigger",
         [](InstrumentStatus& s) { s.SetTriggerWait(true, 2); },
         L"Waiting for manual trigger", L"Press enter for trigger"},
        {"negative averaging before a wait",
         [](InstrumentStatus& s) {
             s.SetNegativeAveraging(true);
             s.SetTriggerWait(true, 2);
         },
         L"Negative Averaging Initialization", L"Please don't hit"},
        {"the speed window before the period",
         [](InstrumentStatus& s) {
             s.SetRetrigger(3, 60 * SECOND, 0.0);
             s.SetWaitingTime(true, SECOND);
             s.SetOutOfRange(true);
         },
         L"Waiting for runup speed", L"<-;-> " + k6120::GetSpeedUnitText()},
        {"battery", [](InstrumentStatus& s) { s.SetBatteryLevel(57); }, L"Battery: 57%", L""},
        {"channels left unfiltered",
         [](InstrumentStatus& s) { s.SetNotice(UnfilteredNotice()); },
         L"Error while initializing iir filter", L"AC 1, AC 3 unfiltered"},
        {"a trigger wait before the set-up's notice",
         [](InstrumentStatus& s) {
             s.SetNotice(UnfilteredNotice());
             s.SetTriggerWait(true, 2);
         },
         L"Waiting for manual trigger", L"Press enter for trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = std::make_shared<InstrumentStatus>();
        status->Init(0, 1, L"A", L"KM7 1");
        c.set(*status);
        AcqCoreGuiUtils::Open({MakeStatusProgressSource(status)}, false, false);
        AcqCoreGuiUtils& display = *AcqCoreGuiUtils::Get();
        display.OnTimer();
        const ModuleWindowText& w = display.GetWindows()[0];
        EXPECT_TRUE(w.shown);
        EXPECT_EQ(w.title, c.title);
        EXPECT_EQ(w.text, c.text);
    }

    // The speed change that starts a reading, in the user's speed unit.
    {
        auto status = std::make_shared<InstrumentStatus>();
        status->Init(0, 1, L"A", L"KM7 1");
        status->SetRetrigger(4, 0, 2.0);
        status->SetWaitingTime(true, 0);
        const ModuleProgressState s = MakeStatusProgressSource(status)->Read();
        EXPECT_TRUE(s.retrigWait);
        EXPECT_EQ(s.retrigMode, 4);
        EXPECT_DOUBLE_EQ(s.retrigSpeedStep, 2.0 * factor);
        EXPECT_EQ(s.speedUnit, unit);
    }

    // A battery level is shown once: a later change of the status does not bring it back, a new
    // level does.
    {
        auto status = std::make_shared<InstrumentStatus>();
        status->Init(0, 1, L"A", L"KM7 1");
        status->SetBatteryLevel(80);
        AcqCoreGuiUtils::Open({MakeStatusProgressSource(status)}, false, false);
        AcqCoreGuiUtils& display = *AcqCoreGuiUtils::Get();
        display.OnTimer();
        EXPECT_EQ(display.GetWindows()[0].title, L"Battery: 80%");
        EXPECT_EQ(display.GetWindows()[0].hideAfterMs, 3000u);
        EXPECT_EQ(status->GetBatteryLevel(), -1);
        status->SetCounter(1);
        display.OnTimer();
        EXPECT_FALSE(display.GetWindows()[0].shown);
        status->SetBatteryLevel(79);
        display.OnTimer();
        EXPECT_EQ(display.GetWindows()[0].title, L"Battery: 79%");
    }

    // The set-up's notice is shown once, for a while, after a trigger wait that came first; the
    // next set-up's notice is shown again.
    {
        auto status = std::make_shared<InstrumentStatus>();
        status->Init(0, 1, L"A", L"KM7 1");
        const ModuleNotice notice = UnfilteredNotice();
        status->SetNotice(notice);
        status->SetTriggerWait(true, 2);
        AcqCoreGuiUtils::Open({MakeStatusProgressSource(status)}, false, false);
        AcqCoreGuiUtils& display = *AcqCoreGuiUtils::Get();
        display.OnTimer();
        EXPECT_EQ(display.GetWindows()[0].title, L"Waiting for manual trigger");
        status->SetTriggerWait(false, 2);
        display.OnTimer();
        EXPECT_EQ(display.GetWindows()[0].title, L"Error while initializing iir filter");
        EXPECT_EQ(display.GetWindows()[0].text, L"AC 1, AC 3 unfiltered");
        EXPECT_EQ(display.GetWindows()[0].hideAfterMs, 8000u);
        status->SetCounter(1);
        display.OnTimer();
        EXPECT_FALSE(display.GetWindows()[0].shown);
        EXPECT_EQ(status->GetNotice(), notice);
        status->SetNotice(notice);
        status->SetCounter(2);
        display.OnTimer();
        EXPECT_EQ(display.GetWindows()[0].title, L"Error while initializing iir filter");
    }
}

// The end of a run tells each file a channel was left unfiltered for, and why.
TEST_F(AcqCoreGuiUtilsTest, TheEndOfTheRunNamesTheFilesOfTheChannelsLeftUnfiltered)
{
    auto status = std::make_shared<InstrumentStatus>();
    status->Init(1, 2, L"B", L"KM7 2");
    status->SetNotice(UnfilteredNotice());
    auto quiet = std::make_shared<InstrumentStatus>();
    quiet->Init(0, 1, L"A", L"KM7 1");
    AcqCoreGuiUtils::Open({MakeStatusProgressSource(quiet), MakeStatusProgressSource(status)}, false, false);
    AcqCoreGuiUtils& display = *AcqCoreGuiUtils::Get();
    display.OnTimer();
    EXPECT_TRUE(display.Finish());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], L"KM7 2|B: Error while initializing iir filter\nAC 1: /c/f.txt: File not found\n"
                           L"AC 3: /c/g.txt: No filter for 65536 Hz");
}

// Continual saving counts the readings the module took; the end of the run reports the errors
// the status marked for reporting (caught in the measuring cycle, or a source's own) but not a
// failed connection or a bad block head, and a measurement that ran out of memory.
TEST_F(AcqCoreGuiUtilsTest, TheDeviceStatusGivesTheSavingCountAndTheReportedFaults)
{
    freeBytes = static_cast<std::uint64_t>(12.3 * 1073741824.0);
    auto first = std::make_shared<InstrumentStatus>();
    first->Init(0, 1, L"A", L"KM7 1");
    auto second = std::make_shared<InstrumentStatus>();
    second->Init(1, 2, L"B", L"KM7 2");
    AcqCoreGuiUtils::Open({MakeStatusProgressSource(first), MakeStatusProgressSource(second)}, true, true);
    AcqCoreGuiUtils& display = *AcqCoreGuiUtils::Get();
    // The last module's count is the one shown.
    first->SetCounter(3);
    second->SetCounter(7);
    display.OnTimer();
    EXPECT_EQ(display.GetStatusLine(), L"Continual Saving;RT;7;12.3GB");

    // Each module's fault as the status holds it at the end.
    struct Case {
        const char* name;
        std::int32_t code;
        std::uint8_t report;
        bool outOfMemory;
        std::vector<std::wstring> messages;
    };
    std::int32_t exceptionCode = 20;
    const std::vector<Case> cases = {
        {"failed connection", 2, 0, false, {}},
        {"bad block head", 17, 0, false, {}},
        {"exception in the cycle", 20, 1, false, {L"KM7 2|B: " + k6120::BufferErrorText(&exceptionCode)}},
        {"out of memory", 0, 0, true, {L"|" + k6120::GetInterfaceErrorText(24)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        second->Init(1, 2, L"B", L"KM7 2");
        if (c.code != 0)
            second->SetError(c.code, c.report, L"");
        second->SetOutOfMemory(c.outOfMemory);
        AcqCoreGuiUtils::Open({MakeStatusProgressSource(first), MakeStatusProgressSource(second)}, false, false);
        log.messages.clear();
        AcqCoreGuiUtils::Get()->OnTimer();
        EXPECT_EQ(AcqCoreGuiUtils::Get()->Finish(), !c.messages.empty());
        EXPECT_EQ(log.messages, c.messages);
    }
}
