/*
 * Turns the state of a run's modules into what the user sees: one text window per module, a
 * progress percentage, a status line, notices and closing messages. Each OnTimer call reads every
 * source, keeps the copy in m_last, recomposes the windows whose module changed and hands the
 * outcome to the display. Finish builds the closing messages from those copies without reading the
 * sources again. The display comes from a hook, with log lines as the fallback. A single current
 * object is held here between Open and Close, and the machine is asked to stay awake for as long
 * as it lives.
 */
#include "engine/AcqCoreGuiUtils.hpp"

#include "buffers/BufferError.hpp"
#include "engine/AcqCore.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "units/TextEncodings.hpp"
#include "units/UserUnits.hpp"
#include "utils/Logger.hpp"
#include "utils/TextHelpers.hpp"

#include <algorithm>

namespace {

constexpr std::uint32_t FAST_TIMER_MS = 25;
constexpr std::uint32_t NORMAL_TIMER_MS = 125;
// Replaces the period chosen in StartTimer once a module falls behind; OnTimer makes this switch a
// single time and does not go back.
constexpr std::uint32_t BEHIND_TIMER_MS = 1000;
constexpr std::uint32_t BATTERY_SHOWN_MS = 3000;
constexpr std::uint32_t NOTICE_SHOWN_MS = 8000;
// Module times count in units of 100 ns, so a time of 35,000,000 is 3 whole seconds after the
// integer division.
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
// Below this many GiB free the disc counts as full.
constexpr double DISC_FULL_GIB = 0.9995;
// Finish gives this module error a text of its own, ahead of the module's error text and the
// general table.
constexpr std::int32_t ERROR_MEMORY_SIZE = 19;
// Looked up in the interface error texts when a module's outOfMemory flag is set; it is not
// compared with a module's errorCode.
constexpr int INTERFACE_ERROR_OUT_OF_MEMORY = 24;

// Owns the current object, so a pointer obtained from Get dangles after the next Open or Close.
std::unique_ptr<AcqCoreGuiUtils> g_current;

// Presents an InstrumentStatus as a plain snapshot. It shares ownership of the status, which
// therefore stays readable even after other holders have released it.
class StatusProgressSource : public ModuleProgressSource {
public:
    explicit StatusProgressSource(std::shared_ptr<InstrumentStatus> status) : m_status(std::move(status)) {}

    ModuleProgressState Read() override
    {
        ModuleProgressState s;
        // OnTimer recomposes the module's window only when this is set; the other values are
        // copied on every read.
        s.changed = m_status->TakeChanged();
        std::int32_t progress = 0;
        std::int32_t start = 0;
        m_status->GetState(s.state, progress, start, s.time);
        // Despite the local's name this is the part still to do: OnTimer turns 50 remaining of 200
        // into 75 percent.
        s.remaining = progress;
        s.total = start;
        s.errorCode = m_status->GetErrorCode();
        s.errorText = m_status->GetErrorText();
        s.behind = m_status->GetStatusBlock().notRealTime != 0;
        // The file sources mark the end of their record in the mode flag.
        s.endOfRecord = m_status->GetModeFlag() != 0;
        s.icpError = m_status->AnyIcpError();
        s.trigWait = m_status->IsWaitingForTrigger(s.triggerKind);
        m_status->GetTriggerSettings(s.triggerLevel, s.triggerUnit, s.triggerChannel);
        // The run-up app's speed window, in the user's speed unit, while the speed lies outside.
        s.runupWait = m_status->IsOutOfRange();
        if (s.runupWait) {
            double low = 0.0;
            double high = 0.0;
            m_status->GetSpeedWindow(low, high);
            const double factor = k6120::GetSpeedUnitFactor();
            // 0 and FLT_MAX mean an open end of the window and are passed on unscaled, because
            // ComposeWaiting tests for exactly these two values to print a dash. Scaling FLT_MAX
            // would lose the mark.
            s.runupLow = low > 0.0 ? static_cast<float>(low * factor) : 0.0f;
            s.runupHigh = high < FLT_MAX ? static_cast<float>(high * factor) : FLT_MAX;
            s.speedUnit = k6120::GetSpeedUnitText();
        }
        // While the module waits for the start of its next reading: what starts it and how long
        // it waited, the period and the speed change in the user's speed unit.
        s.retrigWait = !s.runupWait && m_status->IsWaiting();
        if (s.retrigWait) {
            std::int64_t period = 0;
            double speedStep = 0.0;
            m_status->GetRetrigger(s.retrigMode, period, speedStep);
            // The period is raised to at least 0 first, since std::clamp needs its lower bound not
            // above the upper one. With the remaining time inside 0 to period, the elapsed time
            // below cannot be negative. A period of 50,000,000 with 20,000,000 to wait gives an
            // interval of 5 s and 3 s elapsed.
            const std::int64_t remaining = std::clamp<std::int64_t>(m_status->GetWaitingTime(), 0, std::max<std::int64_t>(period, 0));
            s.retrigInterval = std::max<std::int64_t>(period, 0) / TICKS_PER_SECOND;
            s.retrigElapsed = (std::max<std::int64_t>(period, 0) - remaining) / TICKS_PER_SECOND;
            s.retrigSpeedStep = speedStep * k6120::GetSpeedUnitFactor();
            s.speedUnit = k6120::GetSpeedUnitText();
        }
        s.negativeAveraging = m_status->IsNegativeAveraging();
        // The readings taken so far: continual saving shows their count.
        s.savedCount = m_status->GetCounter();
        s.outOfMemory = m_status->IsOutOfMemory();
        // Errors of a failed connection or a bad block head end the run without a message of
        // their own (the run's end tells); errors caught from the measuring cycle are reported.
        s.reportError = m_status->IsErrorReported();
        s.battery = m_status->GetBatteryLevel();
        const ModuleNotice notice = m_status->GetNotice();
        s.noticeTitle = notice.title;
        s.noticeText = notice.text;
        s.noticeDetails = notice.details;
        s.noticePending = m_status->IsNoticePending();
        s.name = m_status->GetDeviceName();
        return s;
    }

    // ComposeWindow calls this after putting the battery level into a window, and NoticeShown
    // after putting the set-up notice there.
    void BatteryShown() override { m_status->TakeBatteryShown(); }
    void NoticeShown() override { m_status->TakeNoticeShown(); }

private:
    std::shared_ptr<InstrumentStatus> m_status;
};

// The headless program's display: each change of a window, the progress and the notices is one
// log line, so the log tells the run's course step by step.
class LogProgressDisplay : public ProgressDisplay {
public:
    // Log lines need no refresh period, so the request is ignored.
    void SetTimer(std::uint32_t) override {}
    void ShowModules(const std::vector<ModuleWindowText>& windows) override
    {
        // Entries added here start as default windows, so a module's first shown text differs from
        // them and gets logged.
        m_shown.resize(windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i] == m_shown[i]) {
                continue;
            }
            // Hidden windows are remembered too; a text that vanishes and comes back is therefore
            // logged a second time.
            m_shown[i] = windows[i];
            const ModuleWindowText& w = windows[i];
            if (w.shown) {
                appLog.WriteFormatted(-1, L"AcqCoreGuiUtils: module %s: %s%s%s%s%s", k6120::ModuleLetterText(static_cast<int>(i)),
                                      w.top, w.top.empty() || w.title.empty() ? L"" : L"; ", w.title,
                                      w.text.empty() ? L"" : L"; ", w.text);
            }
        }
    }
    void SetProgress(std::optional<std::uint32_t> percent) override
    {
        // An empty value writes nothing but is still stored below, so the same percentage is
        // logged again when the progress reappears.
        if (percent != m_percent && percent) {
            appLog.WriteFormatted(-1, L"AcqCoreGuiUtils: %s %u%%", texts::DeviceMsg.ReadingFromInput, *percent);
        }
        m_percent = percent;
    }
    void SetStatusLine(const std::wstring& text) override
    {
        if (text != m_status && !text.empty()) {
            appLog.WriteFormatted(-1, L"AcqCoreGuiUtils: %s", text);
        }
        m_status = text;
    }
    // Unlike the progress and the status line, the notices are not compared with an earlier value:
    // each call that shows one writes a line, so callers must call on changes only.
    void SetIcpNotice(bool shown) override
    {
        if (shown) {
            appLog.WriteFormatted(-1, L"AcqCoreGuiUtils: %s", texts::Error.Icp);
        }
    }
    void SetMessageNotice(std::optional<std::wstring> text) override
    {
        if (text) {
            appLog.WriteFormatted(-1, L"AcqCoreGuiUtils: %s", *text);
        }
    }
    void SetMultiplexerNotice(bool shown) override
    {
        if (shown) {
            appLog.WriteFormatted(-1, L"AcqCoreGuiUtils: Opening mpx");
        }
    }
    void ShowMessage(const std::wstring& heading, const std::wstring& text) override
    {
        appLog.WriteFormatted(-1, L"AcqCoreGuiUtils: %s%s%s", heading, heading.empty() ? L"" : L": ", text);
    }

private:
    std::vector<ModuleWindowText> m_shown;
    std::optional<std::uint32_t> m_percent;
    std::wstring m_status;
};

// Calls the hook's function, or returns the fallback when none is set. The function is copied out
// before the test, so the one tested is the one called. The fallback is taken by value and moved
// out on return, which lets R be a move-only type such as unique_ptr.
template <class R>
R CallOr(const utils::Hook<R()>& hook, R fallback)
{
    auto function = hook.Get();
    if (function) {
        return function();
    }
    return fallback;
}

// Uses up to six significant digits without trailing zeros: 1500.0 becomes "1500", 12.5 stays
// "12.5" and 1500000 becomes "1.5e+06".
std::wstring Number(double value)
{
    return platform::FormatWide(L"%g", value);
}

}  // namespace

// The hooks are created at the first call and handed out by reference, so a function set through
// it is seen by all later callers.
AcqCoreGuiHooks& GetAcqCoreGuiHooks()
{
    static AcqCoreGuiHooks hooks;
    return hooks;
}

std::shared_ptr<ModuleProgressSource> MakeStatusProgressSource(std::shared_ptr<InstrumentStatus> status)
{
    return std::make_shared<StatusProgressSource>(std::move(status));
}

std::unique_ptr<ProgressDisplay> MakeLogProgressDisplay()
{
    return std::make_unique<LogProgressDisplay>();
}

void AcqCoreGuiUtils::Open(std::vector<std::shared_ptr<ModuleProgressSource>> states, bool showDiscSpace, bool continualSaving)
{
    // The old object must go before the new one is built: its destructor switches KeepAwake off.
    // In a single reset the new constructor would run first, and the old destructor would then
    // cancel its KeepAwake.
    g_current.reset();
    g_current.reset(new AcqCoreGuiUtils(std::move(states), showDiscSpace, continualSaving));
}

void AcqCoreGuiUtils::Close()
{
    g_current.reset();
}

// Null before the first Open and after Close.
AcqCoreGuiUtils* AcqCoreGuiUtils::Get()
{
    return g_current.get();
}

// A start is refused only when the driver is not loaded and some slot is reported without a card
// sensor. With neither hook set the fallbacks let the run start.
bool AcqCoreGuiUtils::CheckCanStart()
{
    const AcqCoreGuiHooks& hooks = GetAcqCoreGuiHooks();
    if (CallOr(hooks.IsDriverLoaded, false) || !CallOr(hooks.AnySlotWithoutCardSensor, false)) {
        return true;
    }
    // The check needs no current object, so it makes a display for this one message and drops it
    // on return.
    auto display = CallOr(hooks.MakeDisplay, std::unique_ptr<ProgressDisplay>());
    if (!display) {
        display = MakeLogProgressDisplay();
    }
    display->ShowMessage(L"", L"Signal board is not connected. Only measurements from record are available. Use Global/Signal source.");
    return false;
}

AcqCoreGuiUtils::AcqCoreGuiUtils(std::vector<std::shared_ptr<ModuleProgressSource>> states, bool showDiscSpace,
                                 bool continualSaving)
    : m_states(std::move(states)), m_showDiscSpace(showDiscSpace), m_continualSaving(continualSaving)
{
    m_display = CallOr(GetAcqCoreGuiHooks().MakeDisplay, std::unique_ptr<ProgressDisplay>());
    if (!m_display) {
        m_display = MakeLogProgressDisplay();
    }
    GetAcqCoreGuiHooks().KeepAwake.Call(true);
    // m_last and m_windows run parallel to m_states; OnTimer and ComposeWindow index all of them
    // by module number without a check.
    m_last.resize(m_states.size());
    m_windows.resize(m_states.size());
}

AcqCoreGuiUtils::~AcqCoreGuiUtils()
{
    // Default windows are hidden ones, so this blanks each module's window. The clean-up repeats
    // what Finish does, because the object may be closed without Finish having run.
    m_display->ShowModules(std::vector<ModuleWindowText>(m_windows.size()));
    m_display->SetProgress(std::nullopt);
    m_display->SetIcpNotice(false);
    m_display->SetMessageNotice(std::nullopt);
    m_display->SetMultiplexerNotice(false);
    m_display->SetStatusLine(L"");
    GetAcqCoreGuiHooks().KeepAwake.Call(false);
}

void AcqCoreGuiUtils::StartTimer(bool fast)
{
    m_timerStarted = true;
    m_display->SetTimer(fast ? FAST_TIMER_MS : NORMAL_TIMER_MS);
}

void AcqCoreGuiUtils::OnTimer()
{
    bool changed = false;
    bool behind = false;
    bool progressShown = false;
    // The slowest module decides the shown percentage, so the search for the minimum begins at the
    // top value.
    std::uint32_t smallest = 100;
    std::int32_t savedCount = -1;
    const bool icpMessages = CallOr(GetAcqCoreGuiHooks().IcpMessageSetting, false);
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        const ModuleProgressState s = m_states[i]->Read();
        // Kept at every tick, changed or not, since Finish relies on these copies.
        m_last[i] = s;
        if (s.savedCount >= 0) {
            // With several modules that report a count, the last one in module order wins; -1
            // remains when none does.
            savedCount = s.savedCount;
        }
        if (s.behind) {
            behind = true;
            if (!m_slowTimerSet) {
                m_slowTimerSet = true;
                m_display->SetTimer(BEHIND_TIMER_MS);
            }
        }
        if (s.changed) {
            changed = true;
            ComposeWindow(i, s);
        }
        if (s.state == LOOP_STATE_PROGRESS) {
            // Clamping keeps the percentage within 0 to 100, and a total of 0 or less counts as
            // done, which also avoids dividing by zero. The 64-bit type keeps left * 100 from
            // overflowing. The division truncates: 1 left of 300 already gives 100.
            const std::int64_t left = std::clamp<std::int64_t>(s.remaining, 0, std::max(s.total, 0));
            const auto percent = s.total <= 0 ? 100u : static_cast<std::uint32_t>(100 - left * 100 / s.total);
            smallest = std::min(smallest, percent);
            progressShown = true;
        }
        if (s.icpError && !m_icpIgnored) {
            // With messages enabled the error is just remembered for Finish to tell; otherwise a
            // notice is requested during the run, unless the user's notice was closed before.
            if (icpMessages) {
                m_icpErrorSeen = true;
            } else if (!m_icpNoticeDismissed) {
                m_icpNoticeWanted = true;
            }
        }
    }
    if (changed) {
        if (progressShown) {
            // The shown value does not run backwards: after 60, a tick that yields 40 still shows
            // 60.
            m_bestPercent = std::max(m_bestPercent, smallest);
            m_progressShown = true;
            m_display->SetProgress(m_bestPercent);
        } else {
            m_progressShown = false;
            m_display->SetProgress(std::nullopt);
        }
        m_display->ShowModules(m_windows);
    }
    UpdateStatusLine(behind, savedCount);
    // One notice is open at a time. While a message notice is up the wish stays set, and a later
    // tick shows the ICP notice once the other is closed.
    if (m_icpNoticeWanted && !m_icpNotice && !m_messageNotice) {
        m_icpNotice = true;
        m_display->SetIcpNotice(true);
    }
    const bool waiting = AcqCore::IsMultiplexerWaiting();
    // The flag is process-wide and polled here; passing on just its changes keeps the display from
    // reopening the notice at each tick.
    if (waiting != m_multiplexerNotice) {
        m_multiplexerNotice = waiting;
        m_display->SetMultiplexerNotice(waiting);
    }
}

// Picks the one thing to tell about a module, in falling priority: finishing, stopped, error,
// starting, settling, the connection states 6 to 10, then waiting, notice or battery. The window
// is reset first, so every return before shown is set leaves it hidden.
void AcqCoreGuiUtils::ComposeWindow(std::size_t i, const ModuleProgressState& s)
{
    ModuleWindowText& w = m_windows[i];
    w = ModuleWindowText{};
    // The caption is left out only when a single module asks for none; with several, the names are
    // needed to tell them apart.
    if (m_states.size() > 1 || !s.noCaption) {
        w.caption = s.name;
    }
    if (s.state == LOOP_STATE_FINISHING) {
        w.top = texts::DeviceMsg.FinishingAveraging;
        w.shown = true;
        return;
    }
    if (s.state == LOOP_STATE_STOPPED) {
        // During multiplexing a stopped module gets no window. Otherwise this case hides a
        // module's error as well, since it is tested first.
        if (AcqCore::IsMultiplexing()) {
            return;
        }
        w.title = texts::DeviceMsg.Stopping;
    } else if (s.errorCode != 0) {
        w.title = !s.errorText.empty() ? s.errorText : k6120::BufferErrorText(&s.errorCode);
    } else if (s.state == LOOP_STATE_STARTING) {
        w.title = texts::DeviceMsg.Init;
    } else if (s.state == LOOP_STATE_SETTLING) {
        w.title = texts::DeviceMsg.Init;
        w.text = platform::FormatWide(L"%llds", static_cast<long long>(s.time / TICKS_PER_SECOND));
    } else if (s.state >= 6 && s.state <= 10) {
        // The order must follow the state numbers, as the index is the state minus 6: state 8
        // picks the third title.
        const std::wstring* titles[] = {&texts::DeviceMsg.WifiNotFound, &texts::DeviceMsg.DriverNotFound,
                                        &texts::DeviceMsg.HotspotNotCreated, &texts::DeviceMsg.DeviceNotFound,
                                        &texts::DeviceMsg.Disconnected};
        w.title = *titles[s.state - 6];
    } else {
        ComposeWaiting(w, s);
        if (w.title.empty() && s.noticePending && !s.noticeTitle.empty()) {
            // Nothing else to tell: what the set-up left out, for a while (the end of the run
            // tells the details).
            w.title = s.noticeTitle;
            w.text = s.noticeText;
            w.hideAfterMs = NOTICE_SHOWN_MS;
            m_states[i]->NoticeShown();
        } else if (w.hideAfterMs != 0) {
            // In this branch a non-zero hiding time can come only from the battery case of
            // ComposeWaiting, so the battery level is what the window tells.
            m_states[i]->BatteryShown();
        }
        if (w.title.empty()) {
            return;
        }
    }
    w.shown = true;
}

// Expects a freshly reset window and fills in the first case that applies. An empty title on
// return tells ComposeWindow that there is nothing to wait for.
void AcqCoreGuiUtils::ComposeWaiting(ModuleWindowText& w, const ModuleProgressState& s)
{
    const texts::DeviceMsgSection& m = texts::DeviceMsg;
    if (s.negativeAveraging) {
        w.title = m.NegativeAveragingInitialization;
        w.text = m.DontHit;
    } else if (s.runupWait) {
        w.title = m.WaitingRunupSpeed;
        // The exact comparisons work because Read stores these marks unscaled. A low end of 0 and
        // a high end of 1500 give "<-;1500>" followed by the unit.
        w.text = platform::FormatWide(L"<%s;%s> %s", s.runupLow == 0.0f ? std::wstring(L"-") : Number(s.runupLow),
                                      s.runupHigh == FLT_MAX ? std::wstring(L"-") : Number(s.runupHigh), s.speedUnit);
    } else if (s.retrigWait) {
        const std::wstring elapsed = platform::FormatWide(L"%lld", static_cast<long long>(s.retrigElapsed));
        const std::wstring interval = platform::FormatWide(L"%lld", static_cast<long long>(s.retrigInterval));
        switch (s.retrigMode) {
        case 3:
            w.title = m.WaitingTimeRetrig;
            w.text = platform::FormatWide(L"%s s / %s s", elapsed, interval);
            break;
        case 4:
            w.title = m.WaitingSpeedRetrig;
            w.text = platform::FormatWide(L"%s %s", Number(s.retrigSpeedStep), s.speedUnit);
            break;
        case 5:
            w.title = m.WaitingManualRetrig;
            w.text = m.PressEnterForRetrig;
            break;
        case 7:
            w.title = m.WaitingTimeOrSpeedRetrig;
            w.text = platform::FormatWide(L"%s s / %s s %s %s %s", elapsed, interval, texts::Common.Or,
                                          Number(s.retrigSpeedStep), s.speedUnit);
            break;
        // Modes without a case of their own get the general title and no text.
        default:
            w.title = m.WaitingRetrig;
            break;
        }
    } else if (s.trigWait) {
        // Composed once and kept for the rest of the run.
        if (m_triggerTitle.empty()) {
            switch (s.triggerKind) {
            case 1:
                m_triggerTitle = m.WaitingExternalTrig;
                break;
            case 2:
            case 5:
                m_triggerTitle = m.WaitingManualTrig;
                m_triggerText = m.PressEnterForTrig;
                break;
            case 3:
                m_triggerTitle = m.WaitingAmplitudeTrig;
                // Channels count from 0 inside and from 1 for the user, so channel 0 is shown as
                // 1.
                m_triggerText = platform::FormatWide(L"%s %s / %s %d", s.triggerLevel, s.triggerUnit, texts::MenuSensors.Ac,
                                                     s.triggerChannel + 1);
                break;
            case 4:
                m_triggerTitle = m.WaitingTachoTrig;
                break;
            default:
                m_triggerTitle = m.WaitingTrig;
                break;
            }
        }
        w.title = m_triggerTitle;
        w.text = m_triggerText;
    } else if (s.battery >= 0) {
        // A negative level means none is known, whereas 0 is a real level and is shown. It comes
        // last, so any kind of waiting hides it.
        w.title = platform::FormatWide(L"%s %d%%", utils::AppendColon(texts::AboutDlg.Battery), s.battery);
        w.hideAfterMs = BATTERY_SHOWN_MS;
    }
}

void AcqCoreGuiUtils::UpdateStatusLine(bool behind, std::int32_t savedCount)
{
    std::wstring space;
    if (m_showDiscSpace) {
        // Without a hook or a value the space stays blank and the disc does not count as full.
        if (const auto bytes = CallOr(GetAcqCoreGuiHooks().FreeDiscSpace, std::optional<std::uint64_t>())) {
            const double gib = static_cast<double>(*bytes) / 1073741824.0;
            if (gib < DISC_FULL_GIB) {
                // Two separate marks: m_discFull makes Finish tell the reason, m_stopRequested
                // asks for the run to end. Neither is taken back here when space becomes free
                // again.
                m_discFull = true;
                m_stopRequested = true;
            } else {
                // The bytes were divided by 2^30, so 2,684,354,560 free bytes read "2.5GB".
                space = platform::FormatWide(L"%.1fGB", gib);
            }
        }
    }
    const std::wstring realTime = behind ? std::wstring(L"nonRT") : std::wstring(L"RT");
    std::wstring line;
    if (m_showDiscSpace && m_continualSaving) {
        // A count of -1, meaning no module reported one, is shown as 0.
        line = platform::FormatWide(L"%s;%s;%d;%s", texts::DeviceMsg.ContinualSaving, realTime, std::max(savedCount, 0), space);
    } else if (m_showDiscSpace) {
        line = platform::FormatWide(L"%s;%s;%s", texts::DeviceMsg.Measuring, realTime, space);
    } else {
        line = platform::FormatWide(L"%s;%s", texts::DeviceMsg.Measuring, realTime);
    }
    // Sent on a change only, which spares the display an identical line at every tick.
    if (line != m_statusLine) {
        m_statusLine = line;
        m_display->SetStatusLine(line);
    }
}

// Ends the display of the run, then shows the closing messages; the result tells whether there was
// at least one. The messages reflect what the last OnTimer read.
bool AcqCoreGuiUtils::Finish()
{
    // The timer goes first, before the windows and notices it feeds are cleared.
    m_display->SetTimer(0);
    m_display->SetProgress(std::nullopt);
    m_progressShown = false;
    CloseNotify();
    m_windows.assign(m_windows.size(), ModuleWindowText{});
    m_display->ShowModules(m_windows);
    m_statusLine.clear();
    m_display->SetStatusLine(L"");

    bool shown = false;
    // Every closing message goes through here, so the return value cannot miss one.
    auto message = [&](const std::wstring& heading, const std::wstring& text) {
        m_display->ShowMessage(heading, text);
        shown = true;
    };
    if (m_discFull) {
        message(L"", texts::Error.NoSpace);
    }
    const bool playlist = CallOr(GetAcqCoreGuiHooks().RecordPlaylistActive, false);
    bool endOfRecord = false;
    bool outOfMemory = false;
    // End of record and lack of memory are gathered over all modules first, so each gives one
    // message however many modules report it.
    for (const ModuleProgressState& s : m_last) {
        endOfRecord = endOfRecord || s.endOfRecord;
        outOfMemory = outOfMemory || s.outOfMemory;
        if (s.icpError && !m_icpIgnored && CallOr(GetAcqCoreGuiHooks().IcpMessageSetting, false)) {
            m_icpErrorSeen = true;
        }
    }
    // While a record playlist is active, the end of one record is not announced.
    if (endOfRecord && !playlist) {
        message(L"", texts::Error.EndOfRec);
    }
    if (outOfMemory) {
        message(L"", k6120::GetInterfaceErrorText(INTERFACE_ERROR_OUT_OF_MEMORY));
    }
    for (std::size_t i = 0; i < m_last.size(); ++i) {
        const ModuleProgressState& s = m_last[i];
        if (s.errorCode == 0 || !s.reportError) {
            continue;
        }
        // The memory error keeps its fixed text even when the module supplied one; for other codes
        // the module's own text goes before the general one.
        const std::wstring text = s.errorCode == ERROR_MEMORY_SIZE ? texts::Messages.MemNotAvail
                                  : !s.errorText.empty()         ? s.errorText
                                                                 : k6120::BufferErrorText(&s.errorCode);
        message(s.name, k6120::ModuleLetterText(static_cast<int>(i)) + L": " + text);
    }
    for (std::size_t i = 0; i < m_last.size(); ++i) {
        const ModuleProgressState& s = m_last[i];
        // Told here with its details, whether or not the short notice appeared in a window during
        // the run.
        if (!s.noticeTitle.empty()) {
            message(s.name, k6120::ModuleLetterText(static_cast<int>(i)) + L": " + s.noticeTitle + L"\n" + s.noticeDetails);
        }
    }
    // The setting is asked again, so an error remembered earlier stays untold if messages have
    // been switched off since.
    if (m_icpErrorSeen && CallOr(GetAcqCoreGuiHooks().IcpMessageSetting, false)) {
        message(L"", texts::Error.Icp);
    }
    return shown;
}

void AcqCoreGuiUtils::ShowNotice(const std::wstring& text)
{
    // A text that arrives while another notice is open is dropped, not queued.
    if (m_messageNotice || m_icpNotice) {
        return;
    }
    m_messageNotice = true;
    m_display->SetMessageNotice(text);
}

// Shows the value as given, without the lower limit that OnTimer takes from m_bestPercent.
void AcqCoreGuiUtils::SetProgress(std::uint32_t percent)
{
    m_progressShown = true;
    m_display->SetProgress(percent);
}

void AcqCoreGuiUtils::CloseProgress()
{
    m_progressShown = false;
    m_display->SetProgress(std::nullopt);
}

void AcqCoreGuiUtils::CloseNotify()
{
    if (m_icpNotice) {
        m_icpNotice = false;
        // Closing the ICP notice is final for this object: OnTimer does not request it again. A
        // message notice leaves no such mark, so ShowNotice can open another.
        m_icpNoticeDismissed = true;
        m_icpNoticeWanted = false;
        m_display->SetIcpNotice(false);
    }
    if (m_messageNotice) {
        m_messageNotice = false;
        m_display->SetMessageNotice(std::nullopt);
    }
}
