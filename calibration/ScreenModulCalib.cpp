/*
 * Runs calibration measurements from a screen, either started by hand or commanded by a station
 * over a link. An existing m_engine means that measuring is on, and the keys, the settings and the
 * ICP function go by it. StartMeasuring makes the engine and a timer polls it through EngineTick;
 * each run ends in Stopped, which takes the last readings, removes thread, link and engine, shows
 * errors and writes the report. TryConnect comes before this in a station run and adds a KpThread.
 * The thread refers to both link and engine, so it has to go first.
 */
#include "calibration/ScreenModulCalib.hpp"

#include "calibration/KpStatistics.hpp"
#include "dialogs/CalibDialog.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Ui.hpp"
#include "settings/SensorSettings.hpp"
#include "shell/AppScreens.hpp"
#include "shell/Screen.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

using widgets::BtnKeyboard;
using widgets::FnKeyBar;

namespace {

// How long the report's notice stands before the report is written.
constexpr std::uint32_t REPORT_NOTICE_MS = 1000;

// Texts made for keys may hold a line break, as "Stop\nConnect" does; in a title a space takes its
// place.
std::wstring SingleLine(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\n') {
            c = L' ';
        }
    }
    return text;
}

std::filesystem::path PathOf(const std::wstring& path) { return std::filesystem::path(platform::WideToUtf8(path)); }

}  // namespace

// ---- report -----------------------------------------------------------------------------------------

std::string KpReportLine(const KpReadings& readings, std::int32_t view)
{
    // View 1 lists the frequencies alone, as in "159.1;159.2;". Any other view puts the median
    // frequency first and the RMS values after it, as in "159.15;0.98;1.01;".
    std::string line;
    auto add = [&line](double value) {
        char text[64];
        // "%g" keeps six significant digits: 159.15494 is written as 159.155. That is always far
        // shorter than the 64 characters.
        std::snprintf(text, sizeof text, "%g;", value);
        line += text;
    };
    if (view == 1) {
        for (double f : readings.lists[KP_LIST_FREQUENCY]) {
            add(f);
        }
    } else {
        add(Median(readings.lists[KP_LIST_FREQUENCY]));
        for (double r : readings.lists[KP_LIST_RMS]) {
            add(r);
        }
    }
    return line;
}

bool KpAppendReport(const std::wstring& path, const KpReadings& readings, std::int32_t view)
{
    if (path.empty()) {
        return false;
    }
    // Binary mode writes the "\r\n" below unchanged, and append mode keeps the lines of earlier
    // measurements.
    std::ofstream file(PathOf(path), std::ios::binary | std::ios::app);
    if (!file) {
        return false;
    }
    file << KpReportLine(readings, view) << "\r\n";
    // Without the flush a failed write, such as on a full disk, could still sit in the buffer and
    // the result would say success.
    file.flush();
    return static_cast<bool>(file);
}

// ---- screen -----------------------------------------------------------------------------------------

utils::Hook<bool(KpMeasSettings&)>& ScreenModulCalib::SettingsDialogHook()
{
    // Made at the first call and shared by all screens of this type.
    static utils::Hook<bool(KpMeasSettings&)> hook;
    return hook;
}

ScreenModulCalib::ScreenModulCalib() = default;

ScreenModulCalib::~ScreenModulCalib()
{
    // The view holds a reference to m_settings, and the thread uses the link and the engine, so
    // users go before what they use. The thread's destructor waits for it to end.
    m_view.reset();
    m_thread.reset();
    m_link.reset();
    m_engine.reset();
}

std::wstring ScreenModulCalib::GetTitle() { return texts::Moduls.Calibration; }

void ScreenModulCalib::OnOpened()
{
    // The file must be loaded first: the report path that the next call looks at comes from it.
    KpLoadCalibFile(m_connection, m_settings);
    OfferReportReset();
    OpenSettings();
}

void ScreenModulCalib::OfferReportReset()
{
    const std::wstring& path = m_settings.km7.csvPath;
    std::error_code error;
    // A missing, empty or unreadable file leads to no question. The size is asked for only when
    // the file exists, and the last test is needed because a failed size query does not return 0.
    if (path.empty() || !std::filesystem::exists(PathOf(path), error) ||
        std::filesystem::file_size(PathOf(path), error) == 0 || error) {
        return;
    }
    if (!AskYesNo(GetTitle(), texts::CalibDlg.DeleteOldDataQuestion + L"\n" + path)) {
        return;
    }
    // Opening with trunc is what empties the file; the file itself stays.
    std::ofstream emptied(PathOf(path), std::ios::binary | std::ios::trunc);
    if (!emptied) {
        ShowOkBox(GetTitle(), texts::CalibDlg.DataCouldNotBeDeleted + L"\n" + path);
    }
}

void ScreenModulCalib::CreateContent()
{
    ScreenModul::CreateContent();
    GetInstrument().ClearModuleMaps();
    IcpOff();
    // The view is made here or in OpenSettings, whichever first finds the screen live; the other
    // call finds m_view set and returns.
    MakeView();
    UpdateKeyBar();
    UpdateHeaderItems();
}

void ScreenModulCalib::Leave(int reason)
{
    (void)reason;
    m_view.reset();
    KpSaveCalibFile(m_connection, m_settings);
    instrumentConfig.SaveAllAcChannels();
    SetHwChannels();
}

void ScreenModulCalib::OnDestroy()
{
    // The timers go first so that no tick meets half-removed objects. Engine and thread are both
    // told to stop before the thread is waited for, and the link is closed only when nothing reads
    // from it any more.
    KillTimer(CONNECT_TIMER);
    KillTimer(ENGINE_TIMER);
    if (m_engine) {
        m_engine->Stop();
    }
    if (m_thread) {
        m_thread->SignalStop();
    }
    m_view.reset();
    m_thread.reset();
    if (m_link) {
        m_link->Close();
    }
    m_link.reset();
    m_engine.reset();
    AcqCoreGuiUtils::Close();
    ScreenModul::OnDestroy();
}

void ScreenModulCalib::OnSize(int cx, int cy)
{
    ScreenModul::OnSize(cx, cy);
    if (m_view) {
        m_view->Move(GetWorkRect(), true);
    }
}

void ScreenModulCalib::MakeView()
{
    // Callers need not check for themselves: a second call, or one before the screen is live,
    // changes nothing.
    if (m_view || !IsLive()) {
        return;
    }
    auto view = std::make_unique<KpWnd>(m_settings);
    if (!view->Create(this, GetWorkRect(), gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS)) {
        appLog.WriteFormatted(0, L"ScreenModulCalib: the readings window could not be made");
        return;
    }
    // The window becomes m_view only after Create succeeded, so a non-null m_view is a usable
    // window.
    m_view = std::move(view);
    m_view->Update(m_readings);
}

void ScreenModulCalib::OpenSettings()
{
    widgets::CMyStatusBar::SetTitle(SingleLine(texts::Calib.Settings));
    widgets::CMyStatusBar::HideSubBar();
    // The dialog works on a copy, so a cancelled one leaves the settings in use untouched.
    KpMeasSettings edited = m_settings;
    bool ok = false;
    if (auto replacement = SettingsDialogHook().Get()) {
        ok = replacement(edited);
    } else {
        CalibDialog dialog;
        dialog.settings = m_settings;
        ok = dialog.DoModal();
        edited = dialog.settings;
    }
    if (ok) {
        // The view refers to m_settings and has built its buffers and units from the old values,
        // so it goes before they are replaced.
        m_view.reset();
        m_settings = edited;
        // The old readings belong to the old settings and must not appear under a new unit or
        // channel.
        for (auto& list : m_readings.lists) {
            list.clear();
        }
        KpSaveCalibFile(m_connection, m_settings);
    }
    // Also reached after a cancelled dialog, where it makes the view if there is none yet.
    MakeView();
    UpdateKeyBar();
    UpdateHeaderItems();
}

bool ScreenModulCalib::OpenMenu3()
{
    // Settings cannot be opened while an engine exists; the key counts as handled all the same.
    if (!m_engine) {
        OpenSettings();
    }
    return true;
}

// ---- keys -------------------------------------------------------------------------------------------

std::wstring ScreenModulCalib::ConnectLabel() const
{
    switch (m_connectState) {
    case IDLE: return L"Connect";
    case CONNECTING: return L"Stop\nConnect";
    default: return L"Disconnect";
    }
}

bool ScreenModulCalib::AnyIcpOn()
{
    for (const k6120::SensorSettings* channel : GetInstrument().GetAcChannelPtrs()) {
        if (channel != nullptr && channel->icp) {
            return true;
        }
    }
    return false;
}

void ScreenModulCalib::SetupKeys()
{
    // A notice, a menu or a list takes the keys over, in this order; the screen's own keys are set
    // only when none of them is open.
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListKeys(false);
        return;
    }
    // True for a station run from the moment it is connected, even before the station has asked
    // for a start.
    const bool measuring = m_engine != nullptr;
    FnKeyBar::ClearKeys();
    // One key both starts and stops, so text and handler must be chosen by the same test.
    FnKeyBar::SetKeyText(0, measuring ? texts::Buttons.Stop : texts::Buttons.Start, true, nullptr,
                         measuring ? &m_stopHandler : &m_startHandler);
    FnKeyBar::SetKeyText(1, L"ICP\noff", !measuring && AnyIcpOn(), nullptr, &Handlers().tab);
    FnKeyBar::SetKeyText(5, texts::Calib.Settings, !measuring, nullptr, &Handlers().menu3);
    FnKeyBar::SetKeyText(7, texts::Menu.MainScreen, !measuring, nullptr, &Handlers().back);
    FnKeyBar::SetKeyText(8, ConnectLabel(), true, nullptr, &Handlers().f10);
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &Handlers().enter);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &Handlers().escape);
    FnKeyBar::SetKey(FnKeyBar::TAB, nullptr, !measuring && AnyIcpOn(), nullptr, &Handlers().tab);
    FnKeyBar::SetKey(FnKeyBar::BACK, nullptr, !measuring, nullptr, &Handlers().back);
}

void ScreenModulCalib::SetupSoftKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListSoftKeys();
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Main();
    const bool measuring = m_engine != nullptr;
    bar.SetKeyLabel(BtnKeyboard::TAB_KEY, nullptr, L"ICP\noff", !measuring && AnyIcpOn(), 0);
    bar.SetKeyLabel(7, nullptr, texts::Calib.Settings, !measuring, 0);
    bar.SetKeyLabel(8, nullptr, ConnectLabel(), true, 0);
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, measuring ? &texts::Buttons.Stop : &texts::Buttons.Start, true, 0);
    if (measuring) {
        for (int key = 5; key <= 9; ++key) {
            bar.SetKeyState(key, false, 0);
        }
    }
}

bool ScreenModulCalib::OnAfterKey()
{
    UpdateHeaderItems();
    return true;
}

bool ScreenModulCalib::OnEnterKey()
{
    // While a notice is open, Enter only closes it and neither starts nor stops a measurement.
    if (CloseNotifyWnd()) {
        return true;
    }
    if (m_engine) {
        // This only asks for the stop. The engine timer later finds the run ended and calls
        // Stopped, which removes the engine. While a connection is being tried, Enter starts
        // nothing.
        RequestStop();
    } else if (m_connectState == IDLE) {
        StartMeasuring(false);
    }
    UpdateKeyBar();
    return true;
}

bool ScreenModulCalib::OnEscapeKey() { return CloseNotifyWnd(); }

bool ScreenModulCalib::OnTabKey()
{
    if (!m_engine) {
        IcpOff();
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulCalib::OnF10Key()
{
    switch (m_connectState) {
    case IDLE:
        appLog.WriteFormatted(0, L"shift kdown: start connecting");
        // Connecting is refused during a measurement started by hand, since a station run needs an
        // engine of its own.
        if (!m_engine) {
            m_connectState = CONNECTING;
            SetTimer(CONNECT_TIMER, CONNECT_PERIOD_MS);
        }
        break;
    case CONNECTING:
        appLog.WriteFormatted(0, L"shift kdown: stop connecting");
        KillTimer(CONNECT_TIMER);
        m_connectState = m_thread ? CONNECTED : IDLE;
        break;
    case CONNECTED:
        appLog.WriteFormatted(0, L"shift kdown: measuring");
        // The state stays CONNECTED for now; Stopped changes it when the thread has ended.
        RequestStop();
        break;
    }
    UpdateKeyBar();
    UpdateHeaderItems();
    return true;
}

void ScreenModulCalib::UpdateHeaderItems()
{
    UpdateHeader();
    widgets::CMyStatusBar* bar = GetMainBar();
    // An open menu or list keeps the bar to itself.
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    wchar_t item0[256];
    // Channels count from 0 in the settings and from 1 on the screen: channel 0 is shown as 1.
    std::swprintf(item0, 256, L"%ls (%ls %d)", GetTitle().c_str(), texts::MenuSensors.Ac.c_str(),
                  static_cast<int>(m_settings.meas.board.channel) + 1);
    bar->SetItemText(item0, 0, widgets::CMyStatusBar::TEXT_LEFT);
    const wchar_t* state = m_connectState == IDLE         ? L""
                           : m_connectState == CONNECTING ? L"Connecting"
                           : m_connectState == CONNECTED  ? L"Connected"
                                                          : L"???";
    bar->SetItemText(state, 1, widgets::CMyStatusBar::TEXT_LEFT);
}

// ---- ICP ----------------------------------------------------------------------------------------------

void ScreenModulCalib::IcpOff()
{
    // All AC channels get the complete default settings and not just a cleared icp flag, so their
    // other settings are reset as well.
    k6120::SensorSettings off = k6120::SensorSettings::Default();
    off.icp = false;
    GetInstrument().SetAllAcChannels(off);
    SetHwChannels();
}

// ---- connecting and measuring ------------------------------------------------------------------------

void ScreenModulCalib::OnTimer(gui::UINT id)
{
    if (id == CONNECT_TIMER) {
        if (!m_thread) {
            TryConnect();
        }
        return;
    }
    if (id == ENGINE_TIMER) {
        EngineTick();
        return;
    }
    if (id == SCREEN_PROGRESS_TIMER) {
        return;
    }
    ScreenModul::OnTimer(id);
}

void ScreenModulCalib::TryConnect()
{
    // Called on each connect tick. A failed attempt leaves the timer and the CONNECTING state
    // alone, so the next tick tries again with a new link.
    m_link = KpMakeLink(m_connection);
    bool opened = false;
    {
        // An engine for the thread that only collects the opening's errors.
        KpEngine none;
        // This thread is never started; it only lends its error record to KpOpenLink. The block
        // ends its life before the link is closed or passed to the real thread.
        KpThread errors(*m_link, none);
        KpOpenLink(*m_link, errors, m_connection, 500, 500);
        opened = errors.IsOk();
        if (!opened) {
            appLog.WriteFormatted(0, L"ScreenModulCalib: station link: %hs", errors.GetLastError());
        }
    }
    if (!opened) {
        m_link->Close();
        m_link.reset();
        return;
    }
    KillTimer(CONNECT_TIMER);
    m_connectState = CONNECTED;
    StartMeasuring(true);
    // StartMeasuring returns nothing, so whether an engine exists tells if it worked: a low
    // battery or a refused start leaves none.
    if (m_engine) {
        m_thread = std::make_unique<KpThread>(*m_link, *m_engine);
        if (!m_thread->Start()) {
            // A thread that did not start is marked as failed, and the next EngineTick then ends
            // the run the usual way, with the message.
            m_thread->SetError("Error start");
        }
    } else {
        // Measuring could not start: the link goes and the app is idle again.
        m_link->Close();
        m_link.reset();
        m_connectState = IDLE;
    }
    UpdateKeyBar();
    UpdateHeaderItems();
}

void ScreenModulCalib::StartMeasuring(bool station)
{
    // The engine is checked first, so a second start during a run does not even look at the
    // battery.
    if (m_engine || CheckBatteryLow(true)) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    UpdateHeaderItems();
    if (AcqCoreGuiUtils::CheckCanStart()) {
        m_engine = std::make_unique<KpEngine>();
        // The stamp is a settings sequence number: the station's settings get later numbers.
        m_settings.stamp = KpNextStamp();
        m_engine->ApplySettings(m_settings);
        ConfirmInstrumentMode(false);
        AcqCoreGuiUtils::Open({}, false, false);
        bool started = true;
        // In a station run the engine gets its settings but stays idle here; the station's "X"
        // request starts it.
        if (!station) {
            started = m_engine->Start();
            if (!started) {
                // Stopped shows this text, so it has to be set before the call below.
                m_engine->SetError(L"The measuring loop could not start");
            }
        }
        if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
            progress->StartTimer(false);
        }
        // Set before the failure branch, because Stopped kills this timer again.
        SetTimer(ENGINE_TIMER, POLL_PERIOD_MS);
        if (!started) {
            Stopped();
        }
    } else {
        Stopped();
    }
    UpdateKeyBar();
    UpdateHeaderItems();
}

void ScreenModulCalib::RequestStop()
{
    if (m_engine) {
        m_engine->Stop();
    }
    if (m_thread) {
        m_thread->SignalStop();
    }
}

bool ScreenModulCalib::PollEngine(bool& readingsNew)
{
    // The report options are the app's own: settings a station sent carry the defaults there.
    const bool exportCsv = m_settings.km7.exportCsv;
    const std::wstring csvPath = m_settings.km7.csvPath;
    bool settingsChanged = false;
    // Poll overwrites m_settings as a whole, so the two report options are saved before it and put
    // back after it.
    m_engine->Poll(m_settings, m_readings, settingsChanged, readingsNew);
    m_settings.km7.exportCsv = exportCsv;
    m_settings.km7.csvPath = csvPath;
    return settingsChanged;
}

void ScreenModulCalib::EngineTick()
{
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
    }
    if (m_engine) {
        bool readingsNew = false;
        const bool settingsChanged = PollEngine(readingsNew);
        if (settingsChanged) {
            // New settings can mean another unit, channel or length, which the window takes only
            // when it is made. MakeView then shows the present readings itself.
            m_view.reset();
            MakeView();
            UpdateHeaderItems();
        } else if (readingsNew && !m_readings.lists[KP_LIST_RMS].empty() && m_view) {
            m_view->Update(m_readings);
        }
    }
    // A broken link ends the measurement too, since no station is left to stop it.
    if (m_thread && !m_thread->IsOk()) {
        m_thread->SignalStop();
        if (m_engine) {
            m_engine->Stop();
        }
    }
    if (m_connectState == CONNECTED) {
        if (!m_thread || !m_engine) {
            Stopped();
        } else if (!m_thread->GetControl().IsRunning()) {
            // A station run lasts as long as its thread and not as long as the engine runs: the
            // engine is idle until "X" comes, and that must not end the connection.
            Stopped();
        }
        return;
    }
    if (m_connectState == CONNECTING) {
        return;
    }
    // A run started by hand has no thread, so the engine's own end finishes it.
    if (m_engine && !m_engine->IsRunning()) {
        Stopped();
    }
}

void ScreenModulCalib::DeleteThreadAndLink()
{
    if (m_thread) {
        m_thread->SignalStop();
    }
    // This waits for the thread to finish, so the link is closed with nobody using it.
    m_thread.reset();
    if (m_link) {
        m_link->Close();
    }
    m_link.reset();
}

void ScreenModulCalib::Stopped()
{
    // The message boxes and the report notice below let timers and keys run, which could lead back
    // here while the clean-up is half done.
    if (m_stopping) {
        return;
    }
    m_stopping = true;
    KillTimer(ENGINE_TIMER);
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->Finish();
    }
    AcqCoreGuiUtils::Close();
    // The last readings before the engine goes.
    if (m_engine) {
        bool readingsNew = false;
        PollEngine(readingsNew);
    }
    if (m_thread) {
        const bool ok = m_thread->IsOk();
        // State and text are copied out because the thread is gone when the box opens. Removing it
        // first also keeps it from using the engine, which is deleted next.
        const std::string error = m_thread->GetLastError();
        DeleteThreadAndLink();
        if (!ok) {
            ShowOkBox(L"KpThread error", platform::Utf8ToWide(error));
        }
    }
    if (m_engine) {
        m_engine->Stop();
        // As with the thread, the result is read before the engine is deleted and the box comes
        // after it.
        const bool errorFree = m_engine->IsErrorFree();
        const std::wstring error = m_engine->GetErrorText();
        m_engine.reset();
        if (!errorFree) {
            ShowOkBox(L"KpEngine error", error);
        }
    }
    if (m_view) {
        m_view->Update(m_readings);
    } else {
        MakeView();
    }
    KillTimer(CONNECT_TIMER);
    m_connectState = m_thread ? CONNECTED : IDLE;
    UpdateKeyBar();
    UpdateHeaderItems();
    // The report comes last, when the engine is gone and m_readings can no longer change.
    if (m_settings.km7.exportCsv) {
        WriteReport();
    }
    appLog.WriteFormatted(0, L"Meas stopped");
    m_stopping = false;
}

void ScreenModulCalib::WriteReport()
{
    appLog.WriteFormatted(0, L"%s", texts::Calib.ExportToCsv);
    // The inner block takes the notice away before an error box can open over it.
    bool written = false;
    {
        // The notice stands full for a moment so the user sees the report go out; the window
        // layer keeps painting and running its timers meanwhile, and the notice keeps the keys off
        // the main window.
        widgets::NotifyWndGuard notice(texts::Calib.ExportToCsv, false, true, 0, 100);
        notice.SetPercent(100);
        if (gui::Ui* ui = gui::Ui::Get()) {
            ui->SleepUi(REPORT_NOTICE_MS);
        }
        written = KpAppendReport(m_settings.km7.csvPath, m_readings, m_settings.km7.view);
    }
    if (!written) {
        ShowOkBox(GetTitle(), L"Error write report\n" + m_settings.km7.csvPath);
    }
}

utils::HookRegistration RegisterCalibrationApp()
{
    // Each opening of the app gets a new screen, so no readings or connection state carry over
    // from the last one.
    return RegisterAppScreen(APP_CALIBRATION, [] { return std::make_unique<ScreenModulCalib>(); });
}
