#pragma once

#include "utils/Hook.hpp"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InstrumentStatus;

// The measuring progress of the current screen's engine: per module a small window with what the
// module is doing (initialising, settling seconds, waiting for a trigger, errors, battery), the
// progress of blocks it fell behind on, the ICP and multiplexer notices, the status line, and the
// end-of-run messages. It polls the modules' states on the screen's timer; nothing calls it from
// the engine's threads. The windows belong to the widget layer, which registers its display; with
// none registered (the headless server) every step goes to the log.

// What the display reads of one module's state; reading takes the state's changed flag.
struct ModuleProgressState {
    bool changed = false;
    std::int32_t state = 2;        // loop state 0-10 (InstrumentLoopState, 6-10 wireless link states)
    std::int32_t remaining = 0;    // blocks still to work off (state 3)
    std::int32_t total = 0;        // blocks to work off when it fell behind
    std::int64_t time = 0;         // settling time left, 100 ns units (state 1)
    std::int32_t errorCode = 0;
    std::wstring errorText;        // the status's text of its error; empty: the code's text
    bool behind = false;           // blocks are not taken in real time
    std::int32_t savedCount = -1;  // continual saving: readings taken (-1: none)
    bool negativeAveraging = false;
    bool runupWait = false;
    float runupLow = 0.0f;         // speed range awaited; 0 and FLT_MAX mark no bound
    float runupHigh = FLT_MAX;
    bool retrigWait = false;
    std::int32_t retrigMode = 0;   // 3 time, 4 speed, 5 manual, 7 time or speed
    std::int64_t retrigElapsed = 0;  // s
    std::int64_t retrigInterval = 0;  // s
    double retrigSpeedStep = 0.0;
    bool trigWait = false;
    std::int32_t triggerKind = 0;  // 1 external, 2 and 5 manual, 3 amplitude, 4 tacho
    std::wstring triggerLevel;     // formatted in the sensor's unit
    std::wstring triggerUnit;
    std::int32_t triggerChannel = 0;  // counted from 0
    std::wstring speedUnit;
    bool endOfRecord = false;
    bool outOfMemory = false;
    bool reportError = true;
    std::int32_t battery = -1;     // percent; -1 none
    // What the module measures without since its set-up; its window is still to be shown once
    // (noticePending).
    std::wstring noticeTitle;
    std::wstring noticeText;
    std::wstring noticeDetails;
    bool noticePending = false;
    bool icpError = false;
    bool noCaption = false;
    std::wstring name;
};

class ModuleProgressSource {
public:
    virtual ~ModuleProgressSource() = default;
    virtual ModuleProgressState Read() = 0;
    // The display showed the battery level it read; the level is shown once.
    virtual void BatteryShown() {}
    // The display showed the module's notice; it is shown once a set-up.
    virtual void NoticeShown() {}
};

// A module's device status as a progress source (the fields the status keeps).
std::shared_ptr<ModuleProgressSource> MakeStatusProgressSource(std::shared_ptr<InstrumentStatus> status);

// One module window as the display shows it: hidden, or shown with its caption, title, text and
// the top line; a battery reading hides itself after hideAfterMs.
struct ModuleWindowText {
    bool shown = false;
    std::wstring caption;
    std::wstring title;
    std::wstring text;
    std::wstring top;
    std::uint32_t hideAfterMs = 0;

    bool operator==(const ModuleWindowText&) const = default;
};

// The windows of the display (the widget layer's information windows and notices).
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // The screen's progress timer; 0 stops it.
    virtual void SetTimer(std::uint32_t ms) = 0;
    // All module windows, first module first; the display stacks the shown ones from the bottom.
    virtual void ShowModules(const std::vector<ModuleWindowText>& windows) = 0;
    // The "Reading from Input Buffer" window with its percentage; none removes it.
    virtual void SetProgress(std::optional<std::uint32_t> percent) = 0;
    virtual void SetStatusLine(const std::wstring& text) = 0;
    // The "ICP error" notice with its two soft keys ("Continue", "Stop\nMeas").
    virtual void SetIcpNotice(bool shown) = 0;
    virtual void SetMessageNotice(std::optional<std::wstring> text) = 0;
    virtual void SetMultiplexerNotice(bool shown) = 0;
    // A modal message box; returns when the user closed it.
    virtual void ShowMessage(const std::wstring& heading, const std::wstring& text) = 0;
};

// What the display asks of the program around it.
struct AcqCoreGuiHooks {
    utils::Hook<std::unique_ptr<ProgressDisplay>()> MakeDisplay;
    // Free bytes on the data folder's volume; none when unknown.
    utils::Hook<std::optional<std::uint64_t>()> FreeDiscSpace;
    // Keep the system and display awake while measuring (true), or let them sleep again.
    utils::Hook<void(bool)> KeepAwake;
    // The measuring-card driver library is loaded (measuring needs no further check then).
    utils::Hook<bool()> IsDriverLoaded;
    // Some hardware module slot has no AC sensor of the card's source type.
    utils::Hook<bool()> AnySlotWithoutCardSensor;
    // The global setting that reports ICP errors at the end of the run instead of as a notice.
    utils::Hook<bool()> IcpMessageSetting;
    // A playlist of records is being measured one after the other.
    utils::Hook<bool()> RecordPlaylistActive;
};
AcqCoreGuiHooks& GetAcqCoreGuiHooks();

// The display that writes every step to the log: the headless program's progress.
std::unique_ptr<ProgressDisplay> MakeLogProgressDisplay();

class AcqCoreGuiUtils {
public:
    // Replaces the current display object by a new one over the module states.
    static void Open(std::vector<std::shared_ptr<ModuleProgressSource>> states, bool showDiscSpace, bool continualSaving);
    static void Close();
    // The open display object; null when none is open.
    static AcqCoreGuiUtils* Get();
    static bool CheckCanStart();

    ~AcqCoreGuiUtils();
    AcqCoreGuiUtils(const AcqCoreGuiUtils&) = delete;
    AcqCoreGuiUtils& operator=(const AcqCoreGuiUtils&) = delete;

    // The screen's timer: 25 ms when fast, else 125 ms.
    void StartTimer(bool fast);
    void OnTimer();
    // Ends the display and shows the end-of-run messages; true when any was shown.
    bool Finish();
    void ShowNotice(const std::wstring& text);
    void SetProgress(std::uint32_t percent);
    void CloseProgress();
    void CloseNotify();
    bool HasProgress() const { return m_messageNotice || m_icpNotice; }
    // The run must end: the user asked to stop it (RequestStop), or OnTimer found the disc the run
    // saves to full. The screen stops its engine when its timer sees the request; the request
    // stays set until the display object is closed.
    bool IsStopRequested() const { return m_stopRequested; }
    void RequestStop() { m_stopRequested = true; }
    void SetIcpErrorsIgnored(bool on) { m_icpIgnored = on; }

    // State for the screens and tests.
    const std::vector<ModuleWindowText>& GetWindows() const { return m_windows; }
    std::uint32_t GetBestPercent() const { return m_bestPercent; }
    bool IsProgressShown() const { return m_progressShown; }
    bool IsDiscFull() const { return m_discFull; }
    const std::wstring& GetStatusLine() const { return m_statusLine; }

private:
    AcqCoreGuiUtils(std::vector<std::shared_ptr<ModuleProgressSource>> states, bool showDiscSpace, bool continualSaving);
    void ComposeWindow(std::size_t i, const ModuleProgressState& s);
    void ComposeWaiting(ModuleWindowText& w, const ModuleProgressState& s);
    void UpdateStatusLine(bool behind, std::int32_t savedCount);

    std::unique_ptr<ProgressDisplay> m_display;
    std::vector<std::shared_ptr<ModuleProgressSource>> m_states;
    std::vector<ModuleProgressState> m_last;
    std::vector<ModuleWindowText> m_windows;
    bool m_showDiscSpace;
    bool m_continualSaving;
    bool m_icpIgnored = false;
    bool m_icpErrorSeen = false;
    bool m_discFull = false;
    bool m_stopRequested = false;
    bool m_icpNoticeWanted = false;
    bool m_icpNoticeDismissed = false;
    bool m_icpNotice = false;
    bool m_messageNotice = false;
    bool m_multiplexerNotice = false;
    bool m_progressShown = false;
    bool m_timerStarted = false;
    bool m_slowTimerSet = false;
    std::uint32_t m_bestPercent = 0;
    std::wstring m_statusLine;
    std::wstring m_triggerTitle;
    std::wstring m_triggerText;
};
