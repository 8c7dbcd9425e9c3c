/*
 * Runs the program's main window, from creating it through the long start to saving the settings
 * at the end. Once started it holds either an app screen or the home screen and passes keys,
 * readings and measurement ends on to them. Callbacks from the engine, the device loop, the signal
 * thread and the sleep watcher only post messages, and the work is done in the window's own
 * message and timer handling. A close or session end that comes during the start or over a dialog
 * is kept in m_pendingEnd until the window's own loop runs again. Both endings pass through
 * Cleanup, which acts only once.
 */
#include "shell/CKM7Dlg.hpp"

#include "apps/ScreenModulAnalyser.hpp"
#include "calculators/BearingCatalogueAdapter.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/LoopEndWatcher.hpp"
#include "instrument/CalibrationChecker.hpp"
#include "instrument/DeviceInfo.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "graphs/SpeedSpectrumView.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/DiscVolumes.hpp"
#include "platform/Event.hpp"
#include "platform/ProcessControl.hpp"
#include "platform/SleepWatcher.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Ui.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ChannelProbe.hpp"
#include "shell/Language.hpp"
#include "shell/PrintScreen.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ScreenModul.hpp"
#include "shell/ShellBoxes.hpp"
#include "shell/WindowGeometry.hpp"
#include "sources/SignalSourceHw.hpp"
#include "storage/DiscMaintenance.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SystemPowerManagement.hpp"
#include "utils/SystemServices.hpp"
#include "utils/UsbManager.hpp"
#include "widgets/BatteryChecker.hpp"
#include "widgets/BmpCanvas.hpp"
#include "widgets/BlockingWnd.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/ClockBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/Skin.hpp"
#include "widgets/WindowHelpers.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

namespace fs = std::filesystem;

constexpr gui::UINT FIRST_MANAGER_KEY = 124;  // VK_F13
constexpr gui::UINT LAST_MANAGER_KEY = 135;   // VK_F24
constexpr int KEY_USB_CONNECTED = 131;        // VK_F20, manager code 8
constexpr int KEY_USB_DISCONNECTED = 132;     // VK_F21, manager code 9
constexpr std::uint32_t POWER_SETTING_CHANGE = 32787;
// This and the two codes below travel as the wParam of WM_POWERBROADCAST. The sleep watcher and
// the power poll post them, and the window procedure tells them apart.
constexpr std::uint32_t POWER_STATUS_CHANGE = 10;
constexpr gui::WPARAM POWER_RESUME = 7;
constexpr gui::WPARAM POWER_SUSPEND = 4;
constexpr std::uint64_t EARLY_BOOT_MS = 30000;
constexpr std::uint32_t EARLY_BOOT_WAIT_MS = 3000;
constexpr std::uint32_t SPLASH_MS = 2000;

bool IsManagerKey(gui::WPARAM key) { return key >= FIRST_MANAGER_KEY && key <= LAST_MANAGER_KEY; }

// One value shared through a reference. It is zero after the start's uptime check and holds the
// boot uptime again from the first resume on.
std::uint64_t& UptimeAtCheck()
{
    static std::uint64_t uptime = 0;
    return uptime;
}

// Unmounts and powers off the disc's device through udisks; true when both went through.
bool EjectDisc(const platform::LabelledVolume& volume)
{
    // The commands below name the disc by its device, so without one there is nothing to run.
    if (volume.device.empty()) {
        return false;
    }
    // The order matters: power-off is tried only after the unmount has exited with code 0, because
    // any failure returns from inside the loop.
    for (const char* verb : {"unmount", "power-off"}) {
        const std::vector<std::string> argv{"udisksctl", verb, "--no-user-interaction", "-b", volume.device};
        platform::ChildProcess child;
        if (child.Spawn(argv) != 0) {
            return false;
        }
        // Each command has its own time limit, and the caller stands still while it waits. As this
        // is called from the window's key handling, the window does not react meanwhile.
        const auto result = child.Wait(30000);
        if (result.status != platform::ChildProcess::Status::Exited || result.code != 0) {
            // A child that ran out of time is still running and has to be ended here. One that
            // exited with an error code needs no kill.
            if (result.status == platform::ChildProcess::Status::TimedOut) {
                child.Kill();
            }
            return false;
        }
    }
    return true;
}

}  // namespace

// Callers read and write the same flag through the reference; it is false until one of them sets
// it.
bool& RemoteScriptOnDisc()
{
    static bool onDisc = false;
    return onDisc;
}

CKM7Dlg::CKM7Dlg() : CKM7Dlg(Options{}) {}

CKM7Dlg::CKM7Dlg(Options options) : m_options(options)
{
    appLog.WriteFormatted(0, L"CKM7Dlg::Ctor");
}

CKM7Dlg::~CKM7Dlg()
{
    appLog.WriteFormatted(0, L"CKM7Dlg::Dtor");
    // The signal thread and the sleep watcher post to this window's handle, so both are stopped
    // before the window is destroyed below.
    StopSignalWatcher();
    m_sleepWatcher.reset();
    DestroyScreens(false);
    // Cleared only if it still names this window, so that the entry of another window is not
    // wiped.
    if (MainWindow() == this) {
        MainWindow() = nullptr;
    }
    if (IsLive()) {
        DestroyWindow();
    }
    // An ending that this window started ends with it.
    widgets::MyDialog::SetSessionEnding(false);
}

// Gives false when there is no Ui or the window cannot be created. Otherwise it returns only after
// OnInitDialog has run the whole start, boxes and waits included.
bool CKM7Dlg::Open()
{
    gui::Ui* ui = gui::Ui::Get();
    if (!ui) {
        return false;
    }
    const std::wstring title = globals.virtualTitle.empty() ? L"Vibdesk" : globals.virtualTitle;
    const gui::Size screen = ui->ScreenSize();
    const LayoutGlobals& g = layoutGlobals;
    // A size below 1 means the full screen, and a larger one is cut to it: on a screen 1280 wide,
    // 0 gives 1280, 800 gives 800 and 2000 gives 1280.
    const int width = g.windowWidth < 1 ? screen.cx : std::min(g.windowWidth, screen.cx);
    const int height = g.windowHeight < 1 ? screen.cy : std::min(g.windowHeight, screen.cy);
    // A framed window captioned with the title on a desktop, else a borderless one.
    if (!CreateTop({0, 0, width, height}, gui::WS_VISIBLE, title, globals.virtualUseWindow)) {
        return false;
    }
    MainWindow() = this;
    // The callback holds the window's handle and not the object, and it only posts. The
    // measurement's end is then handled in the window's message loop, not inside the engine's
    // call.
    m_engineEnded = AcqCore::EngineEndedHook().Register([target = handle()] {
        if (gui::Ui* current = gui::Ui::Get()) {
            current->PostMessage(target, WM_MEASUREMENT_END, 0, 0);
        }
    });
    // Joins readings into one message: the first sets the flag and posts, and later ones are
    // dropped until WM_MEASUREMENT_DATA clears it. Three readings before the screen draws thus
    // cause one redraw. The Ui is tested before the flag is set, and a failed post takes the flag
    // back; otherwise no later reading would be announced.
    m_newReading = AcqCore::NewReadingHook().Register([target = handle(), posted = m_readingPosted] {
        gui::Ui* current = gui::Ui::Get();
        if (current != nullptr && !posted->exchange(true) && !current->PostMessage(target, WM_MEASUREMENT_DATA, 0, 0)) {
            posted->store(false);
        }
    });
    // The listening and value devices end without the engine.
    m_deviceLoopEnded = DeviceLoopEndedHook().Register([target = handle()](std::uintptr_t wParam, std::intptr_t lParam) {
        if (gui::Ui* current = gui::Ui::Get()) {
            current->PostMessage(target, WM_MEASUREMENT_END, wParam, lParam);
        }
    });
    m_progressDisplay = RegisterProgressDisplay();
    return OnInitDialog();
}

// Does nothing without a working signal holder or when the thread already runs, so there is at
// most one watcher. The holder belongs to the options and must outlive the thread.
void CKM7Dlg::StartSignalWatcher()
{
    platform::TerminationSignals* signals = m_options.terminationSignals;
    if (!signals || !signals->Ok() || m_signalWatcher.joinable()) {
        return;
    }
    // One request is enough: later ones stay held and die with their holder.
    m_signalWatcher = std::thread([signals, target = handle()] {
        // Waits without a limit, so only a signal or the Interrupt in StopSignalWatcher brings it
        // back. A result of zero or less ends the thread without a message.
        const int sig = signals->Wait(platform::INFINITE_WAIT);
        if (sig <= 0) {
            return;
        }
        appLog.WriteFormatted(0, L"Termination signal %d: ending the session", sig);
        if (gui::Ui* ui = gui::Ui::Get()) {
            // The wParam must be 1: the window procedure ends the session for that value only.
            ui->PostMessage(target, gui::WM_ENDSESSION, 1, 0);
        }
    });
}

// Runs when a bus is configured or the machine steps are on. Its signals are posted as the same
// message and codes that the power poll uses, so the window handles both sources alike.
void CKM7Dlg::StartSleepWatcher()
{
    if (!m_options.sleepBus && !m_options.machineSteps) {
        return;
    }
    auto watcher = std::make_unique<platform::SleepWatcher>();
    const bool started = watcher->Start(m_options.sleepBus.value_or(std::string()), [target = handle()](bool sleeping) {
        if (gui::Ui* ui = gui::Ui::Get()) {
            ui->PostMessage(target, gui::WM_POWERBROADCAST, sleeping ? POWER_SUSPEND : POWER_RESUME, 0);
        }
    });
    if (!started) {
        // Without the bus the power poll still tells of a resume by the time spent suspended.
        appLog.WriteFormatted(0, L"Sleep signals not watched: %hs", watcher->Error());
        return;
    }
    // Set only after a successful start. OnTimer relies on this: while the pointer is set it drops
    // the resume events of the power poll, so an idle watcher kept here would lose every resume.
    m_sleepWatcher = std::move(watcher);
}

// The interrupt has to come before the join, because the thread waits without a time limit. A
// second call finds the thread no longer joinable and does nothing, which matters as both
// OnDestroy and the destructor call this.
void CKM7Dlg::StopSignalWatcher()
{
    if (m_signalWatcher.joinable()) {
        m_options.terminationSignals->Interrupt();
        m_signalWatcher.join();
    }
}

void CKM7Dlg::LogHeldKeys()
{
    const gui::Ui* ui = gui::Ui::Get();
    if (!ui) {
        return;
    }
    // Function key codes follow one another, so F2 is F1 + 1 and F11 is F1 + 10.
    static const std::pair<int, const wchar_t*> keys[] = {
        {gui::VK_F1, L"F1 pressed"},         {gui::VK_F1 + 1, L"F2 pressed"},   {gui::VK_F1 + 2, L"F3 pressed"},
        {gui::VK_F1 + 3, L"F4 pressed"},     {gui::VK_F1 + 4, L"F5 pressed"},   {gui::VK_F1 + 5, L"F6 pressed"},
        {gui::VK_F1 + 6, L"F7 pressed"},     {gui::VK_F1 + 7, L"F8 pressed"},   {gui::VK_F1 + 8, L"F9 pressed"},
        {gui::VK_F10, L"F10 pressed"},       {gui::VK_F1 + 10, L"F11 pressed"}, {gui::VK_UP, L"Up pressed"},
        {gui::VK_DOWN, L"Down pressed"},     {gui::VK_LEFT, L"Left pressed"},   {gui::VK_RIGHT, L"Right pressed"},
        {gui::VK_RETURN, L"Enter pressed"},  {gui::VK_ESCAPE, L"Escape pressed"}, {gui::VK_TAB, L"Tab pressed"},
        {gui::VK_HOME, L"Home pressed"},     {gui::VK_BACK, L"Backspace pressed"}};
    for (const auto& [vk, line] : keys) {
        if (ui->IsKeyDown(vk)) {
            // The text itself is passed as the format, so a new line in the table must not hold a
            // bare percent sign.
            appLog.WriteFormatted(0, line);
        }
    }
}

// Carries out the start in a fixed order: look and language, bars and indicators, hooks for the
// lower layers, notices to the user, disc and hardware steps, and last the first app. Several
// steps run loops of their own, so messages can arrive while members further down are still null.
bool CKM7Dlg::OnInitDialog()
{
    appLog.WriteFormatted(0, L"CKM7Dlg::OnInitDialog");
    // The Log Off command is cleared at every start and offered only where a log-off ends this
    // program's own login session (logind's session of the program, or a configured command).
    LogOffEnabled() = utils::CanLogOffSession();
    // From now on: a request that comes during the start closes its boxes at once and waits for
    // the start to finish (AtOwnLoop), so the session never ends on a window whose start is half
    // done.
    StartSignalWatcher();
    StoreLayoutKeys(instrumentConfig.layout);
    if (m_options.machineSteps) {
        // Keeps the machine from sleeping while the program runs (a logind inhibitor).
        utils::GetSystemPowerManagement().KeepDisplayOn();
    }
    SetText(globals.virtualTitle.empty() ? L"Vibdesk" : globals.virtualTitle);
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->GetBackend().SetTitle(Text());
    }
    LogHeldKeys();
    Update();

    LoadLanguage(true);

    ApplyWindowGeometry(layoutGlobals, this);
    // Comes before the skin is loaded below, so that what the import brings can take effect at
    // this start.
    if (m_options.machineSteps) {
        ImportSkin(k6120::FindFlashPath());
    }
    const ProgramPaths& paths = GetPaths();
    widgets::Skin& skin = widgets::GetSkin();
    skin.Load(paths.dataPicturesFolder, paths.programPicturesFolder);
    skin.LoadAppIcons();
    m_topPicture.Load(skin.logo);

    // Taken from the client area, so it must follow ApplyWindowGeometry; the widgets created below
    // come after it.
    widgets::GetGuiMetrics().Init(layoutGlobals, {ClientRect().Width(), ClientRect().Height()});
    widgets::LoadKeyImages();
    // OnDestroy makes the same choice to take the bar or the buttons down again, so the two
    // branches have to change together.
    if (layoutGlobals.IsNewStyle()) {
        widgets::FnKeyBar::Create(this);
    } else {
        widgets::GetBtnWindows().Create(this);
        widgets::BtnKeyboard::Main().Attach(&widgets::GetBtnWindows());
        widgets::BtnKeyboard::Main().Reset(1);
    }
    widgets::CreateSharedLabels();
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->GetBackend().Raise();
    }

    // The picture is loaded only when a splash is wanted. It outlasts the wait: OnPaint draws it
    // as long as m_startScreen is not empty, and that is cleared only after the first app has been
    // opened.
    if (WantsSplash(globals.virtualUseWindow, layoutGlobals.IsNewStyle(), GetInstrument().GetBrandName()) &&
        LoadSplash(m_startScreen, paths.programPicturesFolder)) {
        Invalidate();
        Update();
        if (gui::Ui* ui = gui::Ui::Get()) {
            ui->SleepUi(SPLASH_MS);
        }
    }

    m_clockBar = std::make_unique<widgets::ClockBar>();
    m_clockBar->Create(this);
    m_battery = std::make_unique<widgets::BatteryChecker>();
    // The indicator reads the battery where the power poll reads it, so both tell the same.
    m_battery->SetPowerSource([this] {
        return m_options.powerReader ? widgets::PowerStatusFromBattery(m_options.powerReader().battery)
                                     : widgets::ReadPowerStatus();
    });
    // A double click on the indicator prints the screen when the setting asks for it.
    m_battery->SetPrintScreenSetting(globals.screenshotOnBattery);
    if (m_battery->Create(this, m_clockBar->NormalRect())) {
        m_battery->Show(false);
    }
    // Needs the battery window to exist already, since the picture is placed against its
    // rectangle.
    CreateUsbPicture(paths.programPicturesFolder);
    // This callback holds the object itself, unlike the posting hooks, so the registration has to
    // be reset before the window goes. It tells "not low" while there is no indicator.
    m_batteryLow = BatteryLowCheck().Register(
        [this](bool ask) { return m_battery != nullptr && m_battery->CheckLow(ask); });
    // The program's message box serves the lower layers and the disc operations from now on.
    m_messageBoxes = std::make_unique<widgets::MessageBoxHooks>();
    // The bearing search reads the calculators' catalogue.
    m_bearingCatalogue = k6120::RegisterBearingCatalogue();
    m_speedSpectrumView = k6120::RegisterSpeedSpectrumView();
    // The analyser converts old projects with the project converter.
    m_oldProjects = RegisterOldProjectConversion();
    if (m_options.machineSteps) {
        k6120::DiscEnvironment environment;
        widgets::SetDiscDialogs(environment.dialogs);
        // The settings are read from the globals at each call and not copied once here, so a
        // change made while the program runs counts at the next disc operation.
        environment.settings = [] {
            k6120::DiscSettings settings;
            settings.useFlash = globals.useFlash;
            settings.updatePath = globals.updatePath;
            settings.maxUpdateFiles = globals.maxUpdateFiles;
            // At least 5 days whatever is configured: 0 or 3 gives 5, while 30 stays 30.
            settings.obsoleteProjectDays = std::max(globals.obsoleteProjectDays, 5);
            settings.obsoleteProjectSpace = globals.obsoleteProjectSpace;
            return settings;
        };
        // The environment is moved away here, so the dialogs and the settings must be filled in
        // before this line.
        m_discEnvironment = std::make_unique<k6120::DiscEnvironmentRegistration>(std::move(environment));
        m_discJobView = std::make_unique<k6120::DiscJobViewRegistration>(widgets::MakeDiscJobView());
    }

    utils::GetSystemPowerManagement().Init();
    // No power-setting notifications here: power changes come as the status-change code.
    appLog.WriteFormatted(0, L"RegisterPowerNotify no module");
    m_powerBroadcastCode = POWER_STATUS_CHANGE;
    // A reader given in the options wins. The machine's own is taken only when there is none and
    // the machine steps are on; with neither, no power poll runs.
    if (!m_options.powerReader && m_options.machineSteps) {
        m_options.powerReader = ReadMachinePower;
    }
    if (m_options.powerReader) {
        // What this first reading reports is dropped. Only the events of the later readings, taken
        // by the timer, are posted.
        m_powerPoll.Next(m_options.powerReader());
        SetTimer(TIMER_POWER_POLL, PowerPoll::PERIOD_MS);
    }
    StartSleepWatcher();

    // A "KM7.cfg" that did not read was replaced at the start: the user hears what became of it.
    for (const ConfigNotice& notice : instrumentConfig.TakeNotices()) {
        ShowOkBox(notice.heading, notice.message);
    }
    // A read-only work root works for looking, but nothing measured can be kept: the user hears it
    // now, not at the first save that fails.
    if (const std::wstring problem = DataFolderWriteProblem(paths); !problem.empty()) {
        appLog.WriteFormatted(0, L"Readings cannot be saved: %s", problem);
        std::fprintf(stderr, "vibdesk: readings cannot be saved: %s\n", platform::WideToUtf8(problem).c_str());
        ShowOkBox(L"Readings cannot be saved",
                  problem + L"\n\nNothing can be written into the work folder: readings, settings and logs are not "
                            L"saved. Start the program with another work folder (/workdir:) to keep them.");
    }

    if (!paths.dataFolder.empty()) {
        const fs::path first = fs::path(platform::WideToUtf8(paths.dataFolder)) / "first";
        std::error_code ec;
        // The empty file marks that a start has already been made with this data folder. It is
        // written in the old style too, where no box is shown, so a later change of style does not
        // bring the box up. If it cannot be written, the next start finds it absent again.
        if (!fs::exists(first, ec)) {
            std::ofstream(first).flush();
            if (layoutGlobals.IsNewStyle()) {
                ShowOkBox(L"This version of Vibdesk program initially runs in new user interface (identical with KM9 Pro "
                          L"vibration analyzer). Whenever you would like to work with an old interface, go to Menu / "
                          L"Appearance and select Interface Style.",
                          L"");
            }
        }
    }

    bool calibrationMode = false;
    std::wstring disc;
    if (m_options.machineSteps) {
        // Stays empty when no disc is found or the machine steps are off. The disc steps and the
        // device information are then skipped, while SyncOnlineProjects is called all the same.
        disc = k6120::WaitForFlashPath();
        if (!disc.empty()) {
            RunDiscSteps(disc, calibrationMode);
        }
        UptimeAtCheck() = platform::BootUptimeMs();
        // A machine that has just booted gets an extra pause before its hardware is probed: an
        // uptime of 12000 waits 3000 more, one of 45000 goes straight on.
        if (UptimeAtCheck() < EARLY_BOOT_MS) {
            appLog.WriteFormatted(0, L"uptime = %u miliseconds - sleep %u miliseconds",
                                  static_cast<unsigned>(UptimeAtCheck()), EARLY_BOOT_WAIT_MS);
            if (gui::Ui* ui = gui::Ui::Get()) {
                ui->SleepUi(EARLY_BOOT_WAIT_MS);
            }
        } else {
            appLog.WriteFormatted(0, L"uptime = %u miliseconds - no sleep", static_cast<unsigned>(UptimeAtCheck()));
        }
        UptimeAtCheck() = 0;
    }

    // Comes after the disc steps, so a configuration they have changed is the one used from here
    // on. Without a current file the settings in memory stay.
    if (instrumentConfig.GetCurrentFile()) {
        instrumentConfig.Load(false);
    }
    if (!disc.empty()) {
        WriteDeviceInfo(disc);
    }
    // In calibration mode the hardware is not probed and the channel counts stay as they are.
    if (m_options.machineSteps && !calibrationMode) {
        if (const std::optional<int> channels = channelprobe::ProbeHardware(GetInstrument())) {
            appLog.WriteFormatted(0, L"Hardware channels: %d", *channels);
            GetInstrument().InitChannelsCnt(*channels, *channels);
        } else {
            appLog.WriteFormatted(0, L"Hardware channels: no module answered; the counts stay");
        }
    }

    {
        // The guard lives for this block only, so the loading notice does not stand over the
        // calibration box below.
        widgets::NotifyWndGuard notice(texts::Messages.Loading);
        SyncOnlineProjects(disc);
    }
    instrumentConfig.Save();

    if (m_options.machineSteps) {
        const std::wstring calibration = CalibrationChecker().Check();
        if (!calibration.empty()) {
            ShowOkBox(calibration, L"");
        }
    }

    OpenFirstApp(calibrationMode);
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->GetBackend().Raise();
    }
    m_startScreen.Clear();
    Invalidate();
    // Until this is set AtOwnLoop answers no, and any close or session end is put off. It must
    // therefore stay behind the opening of the first app and ahead of the check for a pending end.
    m_started = true;
    if (m_pendingEnd != PendingEnd::None) {
        // A close or session end that came during the start (a box or the loading notice let it
        // in) is served as soon as the window's own loop runs, not a timer period later.
        Post(gui::WM_TIMER, TIMER_PENDING_END, 0);
    }
    return true;
}

// All three must hold: a borderless window, the new style and exactly the expected brand name. In
// a framed window there is no splash whatever the brand.
bool CKM7Dlg::WantsSplash(bool useWindow, bool newStyle, const std::string& brandName)
{
    return !useWindow && newStyle && brandName == SPLASH_BRAND_NAME;
}

bool CKM7Dlg::LoadSplash(widgets::Picture& picture, const std::wstring& folder)
{
    appLog.WriteFormatted(0, L"KM7Dlg: Loading splash...");
    widgets::PictureFile file;
    file.kind = 2;  // ".png"
    file.path = utils::JoinPath(folder, L"StartScreenTorvane.png");
    // An empty folder is refused before any loading is tried. On failure the picture is cleared,
    // because OnPaint draws whatever m_startScreen holds.
    if (folder.empty() || !picture.Load(file)) {
        picture.Clear();
        appLog.WriteFormatted(0, L"KM7Dlg: Splash not loaded.");
        return false;
    }
    appLog.WriteFormatted(0, L"KM7Dlg: Showing splash...");
    return true;
}

// Called only with a disc path that is not empty. None of the steps reports a failure to the
// caller, so the start goes on even with a disc that cannot be written.
void CKM7Dlg::RunDiscSteps(const std::wstring& disc, bool& calibrationMode)
{
    appLog.WriteFormatted(0, L"Writing version...");
    WriteVersionFile(disc);
    appLog.WriteFormatted(0, L"Creating KM7_DISC dirs...");
    for (const wchar_t* folder : {L"KM7analyser", L"KM7balancer", L"KM7route", L"KM7runup"}) {
        std::error_code ec;
        // Folders that exist are left as they are. The error code is ignored, so one that cannot
        // be made does not keep the others from being tried.
        fs::create_directories(fs::path(platform::WideToUtf8(utils::JoinPath(disc, folder))), ec);
    }
    appLog.WriteFormatted(0, L"Clearing KM7_DISC...");
    k6120::ClearFlashUpdates();
    appLog.WriteFormatted(0, L"Imports from KM7_DISC...");
    RunStartupFiles(disc);
    std::error_code ec;
    // The mere presence of the file switches the mode on; its content is not read. It is looked
    // for after the imports and overwrites the caller's value either way, with false when the
    // check fails.
    calibrationMode = fs::exists(fs::path(platform::WideToUtf8(utils::JoinPath(disc, L"km7calibrationon"))), ec);
}

void CKM7Dlg::OpenFirstApp(bool calibrationMode)
{
    // Calibration goes before the configured opening setting, which is then not even parsed.
    if (calibrationMode) {
        appLog.WriteFormatted(0, L"Timer Shutdown killed");
        OpenApp(10, L"");
        return;
    }
    const OpenRequest request = ParseOpenSetting(globals.open);
    OpenApp(request.app, request.argument);
}

// Chooses who hears that a measurement has ended. The result can be null, when no app screen is
// open, so the caller has to test it.
ScreenModul* CKM7Dlg::MeasurementEndTarget(bool deviceLoop) const
{
    if (deviceLoop) {
        // A listening device may run in a screen opened over the others (the stethoscope of
        // the global menu): the end goes to the topmost screen that runs one.
        const std::deque<Screen*>& stack = GetScreenStack();
        // Searched from the top down. Screens that are no ScreenModul or that are idle are passed
        // over, so with an idle screen on top of a busy one the busy one is told. If none is busy,
        // the app screen below is the answer.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            auto* screen = dynamic_cast<ScreenModul*>(*it);
            if (screen != nullptr && screen->IsBusy()) {
                return screen;
            }
        }
    }
    return m_appScreen.get();
}

// The screen registered as current comes first, then the app screen, then the home screen. It is
// null while none exists, as during most of the start, so callers test it.
Screen* CKM7Dlg::CurrentScreen() const
{
    if (Screen* current = GetCurrentScreen()) {
        return current;
    }
    if (m_appScreen) {
        return m_appScreen.get();
    }
    return m_homeScreen.get();
}

// Each window is destroyed before its object is freed, and a second call finds nothing left to do.
// With leave set, the app screen first gets Leave(0); Cleanup passes false because it has already
// made that call itself.
void CKM7Dlg::DestroyScreens(bool leave)
{
    if (m_homeScreen) {
        if (m_homeScreen->IsLive()) {
            m_homeScreen->DestroyWindow();
        }
        m_homeScreen.reset();
    }
    if (m_appScreen) {
        if (leave) {
            m_appScreen->Leave(0);
        }
        if (m_appScreen->IsLive()) {
            m_appScreen->DestroyWindow();
        }
        m_appScreen.reset();
    }
}

// The old screens go before the new one is made, so two app screens never exist side by side. A
// number without a table entry, or one for which no screen can be created, ends at the home
// screen, and ShowHome then sets the current number back to 0.
void CKM7Dlg::OpenApp(int number, const std::wstring& argument)
{
    appLog.WriteFormatted(0, L"Timer Shutdown killed");
    DestroyScreens(true);
    CurrentAppNumber() = number;
    GetInstrument().SetCurrentApp(number);
    const AppEntry* entry = FindAppEntry(number);
    std::unique_ptr<ScreenModul> screen = entry ? CreateAppScreen(number) : nullptr;
    if (!screen) {
        if (entry) {
            appLog.WriteFormatted(0, L"No screen for app %d: the home screen instead", number);
        }
        m_appTitle = nullptr;
        ShowHome();
        return;
    }
    appLog.WriteFormatted(0, entry->logLine);
    m_appScreen = std::move(screen);
    // The argument is handed over before Create, so the screen has it while it builds its window.
    // OnOpened follows only after the window exists and the title is set.
    if (entry->takesArgument) {
        m_appScreen->SetArgument(argument);
    }
    m_appScreen->Create(this);
    m_appTitle = entry->title;
    Invalidate();
    m_appScreen->OnOpened();
    Invalidate();
}

// Removes an app screen without its Leave call. OpenApp has made that call before it comes here;
// another caller would have to make it first.
void CKM7Dlg::ShowHome()
{
    DestroyScreens(false);
    CurrentAppNumber() = 0;
    GetInstrument().SetCurrentApp(0);
    m_appTitle = nullptr;
    m_homeScreen = std::make_unique<ScreenLauncher>();
    m_homeScreen->Create(this);
    m_homeScreen->OnOpened();
}

void CKM7Dlg::Cleanup()
{
    if (m_cleanupDone) {
        return;
    }
    // Set before the work begins, so a second request that comes in while a screen is leaving or a
    // box is open returns at once.
    m_cleanupDone = true;
    appLog.WriteFormatted(0, L"Cleanup");
    if (m_appScreen) {
        // Leave gets 1 when the program ends and 0 when another app takes over.
        m_appScreen->Leave(1);
    }
    DestroyScreens(false);
    // The position can be read only while the window lives. It is put into the layout before the
    // final save below.
    if (IsLive()) {
        const gui::Rect placed = NormalRect();
        instrumentConfig.layout.screenX = std::to_wstring(placed.left);
        instrumentConfig.layout.screenY = std::to_wstring(placed.top);
        if (instrumentConfig.GetCurrentFile()) {
            instrumentConfig.SaveLayout();
        }
    }
    appLog.WriteFormatted(0, L"Saving cfg");
    instrumentConfig.Save();
    appLog.WriteFormatted(0, L"Cleanup done");
}

// True swallows the message, false lets it go on to its window. Key presses thus go to the current
// screen and not to the control that has the focus, apart from typing in edit controls.
bool CKM7Dlg::PreTranslateMessage(gui::Msg& msg)
{
    switch (msg.id) {
    case gui::WM_KEYDOWN:
    case gui::WM_SYSKEYDOWN: {
        // Only logged here: the USB keys act on key-up. The key's number is its code less 111, so
        // 131 is F20.
        if (IsManagerKey(msg.wParam)) {
            appLog.WriteFormatted(0, L"USB Manager: received keydown F%d (code = %d)", static_cast<int>(msg.wParam) - 111,
                                  static_cast<int>(msg.wParam));
        }
        // Enter and Escape reach the screen even from an edit control. Other keys pressed there
        // are let through, as otherwise no text could be typed.
        const bool enterOrEsc = msg.wParam == gui::VK_RETURN || msg.wParam == gui::VK_ESCAPE;
        if (!enterOrEsc && widgets::IsEditControl(msg.target)) {
            return false;
        }
        if (Screen* screen = CurrentScreen()) {
            screen->OnKey(static_cast<int>(msg.wParam), msg.lParam);
        }
        return true;
    }
    case gui::WM_KEYUP:
    case gui::WM_SYSKEYUP:
        if (IsManagerKey(msg.wParam)) {
            OnUsbKeyUp(static_cast<int>(msg.wParam));
        }
        // No key-up reaches a window.
        return true;
    case gui::WM_MOUSEWHEEL: {
        // The window's rectangle is moved to the origin to match the client coordinates of the
        // pointer. A wheel turn outside it is swallowed.
        const gui::Rect placed{0, 0, NormalRect().Width(), NormalRect().Height()};
        return !placed.Contains(ScreenToClient(msg.pt));
    }
    default: return false;
    }
}

void CKM7Dlg::CreateUsbPicture(const std::wstring& picturesFolder)
{
    m_usbPicture = std::make_unique<widgets::BmpWnd>();
    const std::wstring file = JoinFolder(picturesFolder, L"computer.bmp");
    if (!m_usbPicture->Canvas().LoadBmp(file)) {
        appLog.WriteFormatted(0, L"CKM7Dlg: no USB picture %s", file);
    }
    // Immediately left of the battery window, bottom-aligned with it; hidden until a link is up.
    const gui::Size size = m_usbPicture->Canvas().Size();
    const gui::Rect battery = m_battery ? m_battery->NormalRect() : gui::Rect{};
    // For a battery window from 700 to 740 with its bottom at 30, a picture of 24 by 20 lies from
    // 676 to 700 across and from 10 to 30 down.
    const gui::Rect rect{battery.left - size.cx, battery.bottom - size.cy, battery.left, battery.bottom};
    // Without the window there is nothing to show, so the link hook is not registered either.
    // ShowUsbPicture tests the pointer and still records the state.
    if (!m_usbPicture->Create(this, rect, gui::WS_CHILD)) {
        m_usbPicture.reset();
        return;
    }
    m_instrumentLink = SignalSourceHw::LinkChangedHook().Register([target = handle()](bool up) {
        if (gui::Ui* ui = gui::Ui::Get()) {
            ui->PostMessage(target, WM_INSTRUMENT_LINK, up ? 1 : 0, 0);
        }
    });
    // The hook tells only of changes, so the present state is asked for once. Asking after the
    // registration means that a change in between is not missed.
    ShowUsbPicture(SignalSourceHw::IsLinkUp() || utils::GetUsbManager().connected);
}

void CKM7Dlg::ShowUsbPicture(bool show)
{
    m_usbPictureShown = show;
    if (m_usbPicture) {
        m_usbPicture->Show(show);
        if (show) {
            m_usbPicture->BringToTop();
        }
    }
    Invalidate();
}

// Turns the F-keys of the USB manager into its codes by taking off 123: F13 (124) is 1 and F19
// (130) is 7, and these go straight through. F20 and F21, codes 8 and 9, also change the connected
// state and the picture. F22 to F24 are only logged.
void CKM7Dlg::OnUsbKeyUp(int key)
{
    const int code = key - 123;
    appLog.WriteFormatted(0, L"USB Manager: received keyup F%d (code = %d)", key - 111, key);
    utils::UsbManager& manager = utils::GetUsbManager();
    if (code >= 1 && code <= 7) {
        manager.OnKeyUp(code);
        return;
    }
    if (key == KEY_USB_CONNECTED) {
        manager.connected = true;
        ShowUsbPicture(true);
        appLog.WriteFormatted(0, L"USB Manager: usb connected");
        manager.OnKeyUp(code);
        const auto volume = k6120::FindFlashVolume();
        if (!volume) {
            appLog.WriteFormatted(0, L"KM7_DISC not found");
            return;
        }
        // The disc is ejected only while the home screen has the focus, so it is not taken away
        // under an open app.
        if (!m_homeScreen || !m_homeScreen->HasFocus()) {
            return;
        }
        if (EjectDisc(*volume)) {
            appLog.WriteFormatted(0, L"KM7_DISC ejected");
            // The manager gets the code a second time once the eject has gone through, after the
            // first report of the connection above.
            manager.OnKeyUp(code);
            // Looked for again because the box is to stand only while the disc is really gone.
            if (!k6120::FindFlashVolume()) {
                // Held until the disc is back (or the user presses OK).
                widgets::BlockingWnd box(texts::Messages.ConnectedToPC, false);
                box.DoModal();
            }
        } else {
            appLog.WriteFormatted(0, L"KM7_DISC not ejected");
            SetTimer(TIMER_EJECT_RETRY, 2000);
        }
        return;
    }
    if (key == KEY_USB_DISCONNECTED) {
        manager.connected = false;
        ShowUsbPicture(false);
        appLog.WriteFormatted(0, L"USB Manager: usb disconnected");
        manager.OnKeyUp(code);
    }
}

// Cases that return 0 are finished here; those that break go on to the base class. That is why a
// plain WM_CLOSE breaks after the clean-up: the base class does the actual closing.
gui::LRESULT CKM7Dlg::WindowProc(const gui::Msg& msg)
{
    switch (msg.id) {
    case gui::WM_SYSCOMMAND:
        // The window's close button while a dialog holds the close command: not lost, the
        // dialog closes as declined and the program closes after it.
        if ((msg.wParam & 0xFFF0) == gui::SC_CLOSE && !CloseCommandEnabled()) {
            appLog.WriteFormatted(0, L"Close requested while a dialog is open");
            DeferEnd(PendingEnd::Close);
            return 0;
        }
        break;
    case gui::WM_CLOSE:
        appLog.WriteFormatted(0, L"WM_CLOSE");
        // Tested before the busy check, so a close during the start or over a dialog is put off
        // first and looks at a running measurement only when it is served.
        if (!AtOwnLoop()) {
            DeferEnd(PendingEnd::Close);
            return 0;
        }
        if (m_appScreen && m_appScreen->IsBusy()) {
            CloseAfterRun();
            return 0;
        }
        Cleanup();
        break;
    case gui::WM_POWERBROADCAST:
        if (msg.wParam == m_powerBroadcastCode) {
            if (m_battery) {
                m_battery->Update();
            }
            Invalidate();
        }
        if (msg.wParam == POWER_RESUME) {
            UptimeAtCheck() = platform::BootUptimeMs();
            appLog.WriteFormatted(0, L"waking from stand by...");
        } else if (msg.wParam == POWER_SUSPEND) {
            appLog.WriteFormatted(0, L"going to stand by...");
        }
        break;
    case gui::WM_ENDSESSION:
        appLog.WriteFormatted(0, L"WM_ENDSESSION wParam=%d lParam=%x ", static_cast<int>(msg.wParam),
                              static_cast<unsigned>(msg.lParam));
        if (msg.wParam == 1) {
            if (!AtOwnLoop()) {
                DeferEnd(PendingEnd::Session);
                return 0;
            }
            EndSessionNow();
            return 0;
        }
        break;
    case WM_MEASUREMENT_END:
        // The engine's end is posted with lParam 0 and goes to the app screen. Only a device loop
        // that passes 1 starts the search through the open screens.
        if (ScreenModul* screen = MeasurementEndTarget(msg.lParam == 1)) {
            screen->OnMeasurementEnd();
        }
        return 0;
    case WM_MEASUREMENT_DATA:
        // Cleared first: a reading that comes while the screen draws posts again.
        m_readingPosted->store(false);
        if (ScreenModul* screen = m_appScreen.get()) {
            screen->OnNewReading();
        }
        return 0;
    case WM_OPEN_APP: {
        const int app = static_cast<int>(msg.lParam);
        // A number opens that app. Zero leads from an app back to the home screen, but closes the
        // program when the home screen is already up or wParam is 1.
        if (app != 0) {
            OpenApp(app, L"");
        } else if (!m_homeScreen && msg.wParam != 1) {
            OpenApp(0, L"");
        } else {
            Post(gui::WM_CLOSE);
        }
        return 0;
    }
    case WM_POWER_OFF_QUESTION: OnPowerOffQuestion(); return 0;
    case WM_INSTRUMENT_LINK:
        // A later change may be posted before this one is taken: the link's state decides.
        ShowUsbPicture(SignalSourceHw::IsLinkUp());
        return 0;
    case WM_INPUT_PROGRESS:
        // The wParam holds the part still to be read, so 30 is logged as 70 %.
        appLog.WriteFormatted(3, L"Reading from Input Buffer %d %%", 100 - static_cast<int>(msg.wParam));
        return 0;
    case WM_USB_MANAGER:
        // 0 starts the manager's timer and 1 stops it; other values change nothing.
        if (msg.wParam == 0) {
            if (SetTimer(TIMER_USB_MANAGER, 50) == 0) {
                appLog.WriteFormatted(0, L"WM_USB_MANAGER settimer error");
            }
        } else if (msg.wParam == 1) {
            KillTimer(TIMER_USB_MANAGER);
        }
        break;
    case WM_REFRESH_KEYS:
        if (Screen* screen = CurrentScreen()) {
            screen->UpdateKeyBar();
        }
        break;
    case WM_KEY_PAGE:
        if (Screen* screen = CurrentScreen()) {
            screen->OnSelectKeyPage(static_cast<int>(msg.wParam));
        }
        break;
    case WM_GO_HOME:
        if (Screen* screen = CurrentScreen(); screen && screen->CanGoHome()) {
            screen->GoHome();
        }
        break;
    case WM_PRINT_SCREEN:
        // The target follows the print-screen setting: 1 the current screen, 2 the whole main
        // window, anything else no capture. The saver asks for the file name.
        if (const int mode = globals.screenshotOnBattery; mode == 1 || mode == 2) {
            Screen* screen = CurrentScreen();
            if (screen) {
                screen->BeforePrintScreen();
            }
            gui::Window* target = mode == 1 ? static_cast<gui::Window*>(screen) : this;
            PrintScreen::Start(target, L"");
        }
        break;
    default: break;
    }
    return TopWindow::WindowProc(msg);
}

void CKM7Dlg::OnPowerOffQuestion()
{
    // While a measurement runs the question is not asked at all. Clearing the flag allows it to
    // come again later.
    if (m_appScreen && m_appScreen->IsBusy()) {
        m_powerOffAsked = false;
        return;
    }
    appLog.WriteFormatted(0, L"Power Off Question");
    if (AskYesNo(L"Power off the instrument?")) {
        appLog.WriteFormatted(0, L"Power Off Question: answered yes");
        // Posted, so the close takes the same way as any other, with its checks and clean-up. The
        // flag stays set after a yes, while a no clears it.
        Post(gui::WM_CLOSE);
    } else {
        appLog.WriteFormatted(0, L"Power Off Question: answered no");
        m_powerOffAsked = false;
    }
}

// True only when the start is done, no more than one message pump is running and no modal window
// other than this one is open. An empty list passes too. Ending the program from inside a dialog's
// loop would pull the window away from under the code waiting there.
bool CKM7Dlg::AtOwnLoop() const
{
    const gui::Ui* ui = gui::Ui::Get();
    if (!m_started || !ui || ui->PumpDepth() > 1) {
        return false;
    }
    const std::vector<gui::Handle> open = ui->OpenModalWindows();
    return std::all_of(open.begin(), open.end(), [this](gui::Handle h) { return h == handle(); });
}

void CKM7Dlg::DeferEnd(PendingEnd what)
{
    // A session end outranks a close: a close followed by a session end becomes a session end, and
    // a close that comes after one does not weaken it.
    if (m_pendingEnd != PendingEnd::Session) {
        m_pendingEnd = what;
    }
    // Nothing shown from now on waits for the user: the program is about to end.
    widgets::MyDialog::SetSessionEnding(true);
    widgets::EndModalLoopsExcept(handle());
    // The loops just told to end must still return to their callers, so the ending cannot happen
    // here. The timer tries again until AtOwnLoop agrees.
    SetTimer(TIMER_PENDING_END, TIMER_PENDING_END_MS);
}

// Unlike a close, this does not wait for a running measurement to stop.
void CKM7Dlg::EndSessionNow()
{
    // No one answers a box any more: one the clean-up shows (a save that failed) is logged and
    // answered as declined, so the session ends in time.
    widgets::MyDialog::SetSessionEnding(true);
    Cleanup();
    // The session ends with the program: nothing runs on after this answer, so the window's loop
    // ends here (a busy app screen has had its leave call in the clean-up).
    OnClose();
}

// Serves a close that was put off, with the same busy check as WM_CLOSE. DeferEnd has switched the
// dialogs to declining, which has to be undone if the program is to run on until the measurement
// ends.
void CKM7Dlg::CloseNow()
{
    appLog.WriteFormatted(0, L"WM_CLOSE");
    if (m_appScreen && m_appScreen->IsBusy()) {
        // As any close while measuring: the run ends first; later dialogs are shown again.
        widgets::MyDialog::SetSessionEnding(false);
        CloseAfterRun();
        return;
    }
    Cleanup();
    OnClose();
}

// The caller must have made sure that an app screen exists and is busy, since it is used here
// without a test.
void CKM7Dlg::CloseAfterRun()
{
    // A close while measuring is not lost: the app stops its run the way its stop key does and
    // the close comes again once the run has ended (the app's own questions at leaving, such as
    // saving the reading, are asked as at any close).
    appLog.WriteFormatted(0, L"Close while measuring: the run is stopped first");
    // Starts again at zero with each request, so a repeated close gives the run the full time
    // limit once more.
    m_closeAfterRunMs = 0;
    m_appScreen->RequestStop();
    SetTimer(TIMER_CLOSE_AFTER_RUN, TIMER_PENDING_END_MS);
}

void CKM7Dlg::OnTimer(gui::UINT id)
{
    if (id == TIMER_PENDING_END) {
        // The timer is left running here, so the test is repeated at each period until the loops
        // have unwound.
        if (!AtOwnLoop()) {
            // A loop opened after the first ones closed (a screen's own loop, say) goes the same way.
            widgets::EndModalLoopsExcept(handle());
            return;
        }
        KillTimer(TIMER_PENDING_END);
        // Taken and cleared before acting. The message posted at the end of the start and a real
        // timer tick can both arrive, and the second then finds None and does nothing.
        const PendingEnd what = std::exchange(m_pendingEnd, PendingEnd::None);
        if (what == PendingEnd::Session) {
            EndSessionNow();
        } else if (what == PendingEnd::Close) {
            CloseNow();
        }
        return;
    }
    if (id == TIMER_CLOSE_AFTER_RUN) {
        if (m_appScreen && m_appScreen->IsBusy()) {
            // Time is counted in timer periods, not read from a clock, so late ticks make the real
            // wait longer than the limit.
            m_closeAfterRunMs += TIMER_PENDING_END_MS;
            if (m_closeAfterRunMs >= CLOSE_AFTER_RUN_LIMIT_MS) {
                KillTimer(TIMER_CLOSE_AFTER_RUN);
                appLog.WriteFormatted(0, L"Close while measuring: the run did not end, the program goes on");
            }
            return;
        }
        KillTimer(TIMER_CLOSE_AFTER_RUN);
        // The close is posted anew and goes through all its checks again, so a run started in the
        // meantime is not cut off.
        Post(gui::WM_CLOSE);
        return;
    }
    if (id == TIMER_USB_MANAGER) {
        utils::GetUsbManager().OnTimer();
    } else if (id == TIMER_POWER_POLL && m_options.powerReader) {
        for (const gui::WPARAM event : m_powerPoll.Next(m_options.powerReader())) {
            if (event == POWER_RESUME && m_sleepWatcher) {
                continue;  // logind told of it already
            }
            Post(gui::WM_POWERBROADCAST, event, 0);
        }
    } else if (id == TIMER_EJECT_RETRY) {
        // Fires once after a failed eject. It does not try the eject again but hands code 8 to the
        // manager, then stops itself.
        appLog.WriteFormatted(0, L"Timer Eject Flash");
        utils::GetUsbManager().OnKeyUp(KEY_USB_CONNECTED - 123);
        KillTimer(TIMER_EJECT_RETRY);
    }
}

// Reports the background as done, because OnPaint fills the whole client area. Erasing first would
// only add flicker.
bool CKM7Dlg::OnEraseBkgnd(gui::Dc&) { return true; }

// Paints from back to front: background, header picture, then the start picture over both while
// there is one. Pictures are centred by halving the space left: 300 in a width of 800 starts at
// 250.
void CKM7Dlg::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect client = ClientRect();
    dc.FillRect(client, widgets::GetGdiResourceSet().fillBrushes[0]);
    if (layoutGlobals.IsNewStyle() && layoutGlobals.headerHeight > 0 && !m_topPicture.IsEmpty()) {
        m_topPicture.DrawAt(dc, (client.Width() - m_topPicture.Width()) / 2, 0);
    }
    if (!m_startScreen.IsEmpty()) {
        m_startScreen.DrawAt(dc, (client.Width() - m_startScreen.Width()) / 2,
                             (client.Height() - m_startScreen.Height()) / 2);
    }
}

// Takes apart what the start built, beginning with the watchers that post to this window. Nothing
// is saved here: that is left to Cleanup, which must run while the window still lives, or its
// position is lost.
void CKM7Dlg::OnDestroy()
{
    appLog.WriteFormatted(0, L"OnDestroy");
    StopSignalWatcher();
    m_sleepWatcher.reset();
    DestroyScreens(false);
    // The progress windows are children of this window: they go with it, not at the program's exit.
    AcqCoreGuiUtils::Close();
    widgets::DestroySharedLabels();
    // The same choice as at the start, so the style must still be the one the bar or the buttons
    // were created for.
    if (layoutGlobals.IsNewStyle()) {
        widgets::FnKeyBar::Destroy();
    } else {
        widgets::GetBtnWindows().DestroyButtons();
    }
    // The registrations are given back while the object still exists, since the battery callback
    // uses its members. The disc job view goes before the disc environment, the reverse of the
    // order in which they were made.
    m_batteryLow.Reset();
    m_instrumentLink.Reset();
    m_discJobView.reset();
    m_bearingCatalogue.Reset();
    m_speedSpectrumView.Reset();
    m_oldProjects.Reset();
    m_discEnvironment.reset();
    m_messageBoxes.reset();
}
