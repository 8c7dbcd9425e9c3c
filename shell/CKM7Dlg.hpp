#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Window.hpp"
#include "shell/PowerPoll.hpp"
#include "shell/Screen.hpp"
#include "storage/DiscCopyJobs.hpp"
#include "storage/InstrumentDisc.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/Picture.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class ScreenLauncher;
namespace k6120 {
class OnlineScript;
}
namespace platform {
class SleepWatcher;
class TerminationSignals;
}
class ScreenModul;
namespace widgets {
class BatteryChecker;
class BmpWnd;
class ClockBar;
}

// The main window of vibdesk: hosts the home screen or exactly one app screen, runs the start
// sequence (configuration imports from the instrument disc, language, geometry, skin, first
// app), hands every instrument key to the current screen and answers the private WM_APP
// messages that screens, engine threads and widgets post to it. User-interface thread only.
class CKM7Dlg : public gui::TopWindow {
public:
    // What the start sequence does beyond the window itself; the tests switch off the parts that
    // reach the machine.
    struct Options {
        // Keep-awake lock, the instrument disc, the wait after an early boot, the hardware probe.
        bool machineSteps = true;
        // The program's held termination requests (SIGTERM, SIGINT, SIGHUP): from the window's
        // start on, each one ends the session like the system's session end (WM_ENDSESSION with
        // 1): open dialogs close with their cancel answers, then clean-up, configuration saved,
        // the window's loop ends. Null: none are watched.
        platform::TerminationSignals* terminationSignals = nullptr;
        // Where the power poll reads the battery and the suspended time; unset: the machine's
        // when the machine steps are on, else no poll.
        // (The empty initialisers let callers name only the leading options.)
        std::function<PowerReading()> powerReader{};
        // The bus on which logind's suspend and resume signals are listened for (its address);
        // unset: the system bus when the machine steps are on, else none.
        std::optional<std::string> sleepBus{};
    };

    CKM7Dlg();
    explicit CKM7Dlg(Options options);
    ~CKM7Dlg() override;

    // Opens the window where the layout record says and runs the start sequence. False when the
    // window could not be opened.
    bool Open();
    // The start sequence (the window exists). Always true.
    bool OnInitDialog();
    // Runs once: leaves and destroys the screens, stores the window position and saves the
    // configuration.
    void Cleanup();
    bool CleanupDone() const { return m_cleanupDone; }
    // The start ran to its end (its first screen opened).
    bool StartDone() const { return m_started; }

    // Replaces the current screen by the app's (the home screen for 0 and numbers without a
    // registered screen).
    void OpenApp(int number, const std::wstring& argument);
    void ShowHome();

    // The newest live screen (a screen run modally over the app counts), else the app or home screen.
    Screen* CurrentScreen() const;
    // Who takes an end of measurement: the app screen, or for a device run without the engine
    // (lParam 1) the topmost screen running one.
    ScreenModul* MeasurementEndTarget(bool deviceLoop) const;
    ScreenLauncher* HomeScreen() const { return m_homeScreen.get(); }
    ScreenModul* AppScreen() const { return m_appScreen.get(); }
    // The title of the open app; null on the home screen.
    const std::wstring* CurrentAppTitle() const { return m_appTitle; }
    bool UsbPictureShown() const { return m_usbPictureShown; }
    // The USB picture window ("computer.bmp" left of the battery window); null before the start.
    widgets::BmpWnd* UsbPicture() const { return m_usbPicture.get(); }
    std::uint32_t PowerBroadcastCode() const { return m_powerBroadcastCode; }

    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    // ---- imports from the instrument disc (each shows its result; a disc file goes only after
    // its import succeeded) ----
    static void RunStartupFiles(const std::wstring& disc);
    static void ImportFile(const std::wstring& disc, const std::wstring& name, const std::wstring& target,
                           bool emptyDeletes);
    static void ImportFromDisc(const std::wstring& disc, const std::wstring& extension, const std::wstring& target,
                               bool emptyDeletes, bool clearTarget);
    static void ImportBearingDatabase(const std::wstring& disc);
    // A "SKIN*" entry of the disc becomes the data pictures folder: copied into a staging folder
    // first, swapped in only when complete.
    static void ImportSkin(const std::wstring& disc);

    // The online script's sets become analyser and run-up projects (after the user's Yes).
    // A script that exists but cannot be read is shown and changes no project.
    static void SyncOnlineProjects(const std::wstring& disc = {});
    // Offers the script's set as the project "Online_<set>" of the app folder. Only a Yes acts:
    // the new project is built beside the app folder and swapped in whole, so that a failure (or
    // a crash) leaves the old project as it was. `changed` is set when a project was replaced.
    // With a disc, the app folder and the project folder are made on it too.
    static void SyncOnlineSet(const k6120::OnlineScript& script, const std::wstring& appFolder,
                              const std::wstring& appFolderName, bool isAnalyser, bool& changed,
                              const std::wstring& disc = {});

    // The held instrument keys, one log line each.
    static void LogHeldKeys();

    // The start screen belongs to the borderless program of the new interface style in the
    // brand edition named here.
    static constexpr const char* SPLASH_BRAND_NAME = "Torvane";
    static bool WantsSplash(bool useWindow, bool newStyle, const std::string& brandName);
    // Loads "StartScreenTorvane.png" of the folder into the picture, logging the outcome; false
    // (the picture empty) when it cannot be read.
    static bool LoadSplash(widgets::Picture& picture, const std::wstring& folder);
    bool SplashShown() const { return !m_startScreen.IsEmpty(); }

protected:
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnTimer(gui::UINT id) override;
    void OnDestroy() override;

private:
    // A close or session end that came while a dialog, a screen's own loop or the start sequence
    // ran: done once the window's own loop handles messages again.
    enum class PendingEnd { None, Close, Session };
    // True when a message is handled by the window's own loop, with no dialog or other modal
    // loop open and the start done: the screens may be destroyed now.
    bool AtOwnLoop() const;
    // Closes the open dialogs with their cancel answers and keeps the request until AtOwnLoop.
    void DeferEnd(PendingEnd what);
    // A close while the app measures: the run is asked to stop, the close follows its end.
    void CloseAfterRun();
    void EndSessionNow();
    void CloseNow();
    void DestroyScreens(bool leave);
    void StartSignalWatcher();
    void StopSignalWatcher();
    void OnUsbKeyUp(int code);
    void OnPowerOffQuestion();
    void RunDiscSteps(const std::wstring& disc, bool& calibrationMode);
    void OpenFirstApp(bool calibrationMode);

    Options m_options;
    bool m_powerOffAsked = false;
    bool m_cleanupDone = false;
    bool m_started = false;
    PendingEnd m_pendingEnd = PendingEnd::None;
    std::uint32_t m_closeAfterRunMs = 0;
    std::unique_ptr<ScreenLauncher> m_homeScreen;
    const std::wstring* m_appTitle = nullptr;
    std::unique_ptr<ScreenModul> m_appScreen;
    bool m_usbPictureShown = false;
    widgets::Picture m_topPicture;
    // Shown while the start runs; freed at its end.
    widgets::Picture m_startScreen;
    std::uint32_t m_powerBroadcastCode = 10;
    std::unique_ptr<widgets::MessageBoxHooks> m_messageBoxes;
    std::unique_ptr<k6120::DiscEnvironmentRegistration> m_discEnvironment;
    std::unique_ptr<k6120::DiscJobViewRegistration> m_discJobView;
    utils::HookRegistration m_bearingCatalogue;
    // The speed-choice dialog's spectrum.
    utils::HookRegistration m_speedSpectrumView;
    utils::HookRegistration m_oldProjects;
    std::unique_ptr<widgets::ClockBar> m_clockBar;
    // Hidden until a screen shows it.
    std::unique_ptr<widgets::BatteryChecker> m_battery;
    // Shown while the instrument's USB link is up (or the key manager reports a PC).
    std::unique_ptr<widgets::BmpWnd> m_usbPicture;
    // The hardware sources' link changes, posted as WM_INSTRUMENT_LINK.
    utils::HookRegistration m_instrumentLink;
    void CreateUsbPicture(const std::wstring& picturesFolder);
    void ShowUsbPicture(bool show);
    // The engine thread's end reaches the screens as WM_APP+0x08 posted to this window.
    utils::HookRegistration m_engineEnded;
    // A module's new reading reaches the screens as WM_MEASUREMENT_DATA, one message waiting at a
    // time (set while one is posted and not yet handled).
    std::shared_ptr<std::atomic<bool>> m_readingPosted = std::make_shared<std::atomic<bool>>(false);
    utils::HookRegistration m_newReading;
    // The screens' battery check asks the indicator.
    utils::HookRegistration m_batteryLow;
    utils::HookRegistration m_deviceLoopEnded;
    // The engine's measuring progress shown in windows.
    utils::HookRegistration m_progressDisplay;
    // Waits for a termination request and posts the session end to this window.
    std::thread m_signalWatcher;
    // logind's suspend and resume, posted as WM_POWERBROADCAST; while it runs, the power poll's
    // resume is not posted a second time.
    std::unique_ptr<platform::SleepWatcher> m_sleepWatcher;
    void StartSleepWatcher();
    PowerPoll m_powerPoll;
};

// The remote-script flag: the instrument disc held "remote.sh" at start.
bool& RemoteScriptOnDisc();

// The main window's private messages besides those of the screens (Screen.hpp).
inline constexpr gui::UINT WM_MEASUREMENT_END = gui::WM_APP + 0x08;
// A module of the running engine has a new reading for the screen to draw.
inline constexpr gui::UINT WM_MEASUREMENT_DATA = gui::WM_APP + 0x09;
inline constexpr gui::UINT WM_POWER_OFF_QUESTION = gui::WM_APP + 0x14;
inline constexpr gui::UINT WM_INPUT_PROGRESS = gui::WM_APP + 0x15;
inline constexpr gui::UINT WM_USB_MANAGER = gui::WM_APP + 0x1D;
inline constexpr gui::UINT WM_PRINT_SCREEN = gui::WM_APP + 0x25;
// wParam 1: the instrument's USB link came up, 0: it went down.
inline constexpr gui::UINT WM_INSTRUMENT_LINK = gui::WM_APP + 0x30;

inline constexpr gui::UINT TIMER_USB_MANAGER = 6;
inline constexpr gui::UINT TIMER_EJECT_RETRY = 7;
// Reads the power state every PowerPoll::PERIOD_MS and posts its changes as WM_POWERBROADCAST.
inline constexpr gui::UINT TIMER_POWER_POLL = 8;
// Looks every TIMER_PENDING_END_MS whether a deferred close or session end can be done.
inline constexpr gui::UINT TIMER_PENDING_END = 9;
inline constexpr gui::UINT TIMER_PENDING_END_MS = 50;
// Looks every TIMER_PENDING_END_MS whether the run a close waits for has ended; gives up after
// CLOSE_AFTER_RUN_LIMIT_MS (the program goes on, a new close asks again).
inline constexpr gui::UINT TIMER_CLOSE_AFTER_RUN = 10;
inline constexpr std::uint32_t CLOSE_AFTER_RUN_LIMIT_MS = 20000;
