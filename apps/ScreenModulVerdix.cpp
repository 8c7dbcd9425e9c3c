/*
 * Runs the Verdix diagnosis: it edits the settings, finds the machine speed, measures and shows
 * the result window. Opening the screen brings up the settings dialog, after which
 * CreateVerdixWindow builds the window on m_setup, whose buffers the engine fills. A start takes
 * two passes through StartMeas, the first launching speed detection and the second, entered
 * through StartMeasurement, running the engine with the speed found. A timer then polls the
 * engine, and OnMeasEnd takes the run down. The engine must always go before the window and the
 * setup it works on.
 */
#include "apps/ScreenModulVerdix.hpp"

#include "apps/WndVerdix.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "settings/MeasSettings.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/LayerWnd.hpp"

#include <algorithm>

using widgets::FnKeyBar;

namespace {

constexpr gui::UINT VERDIX_WINDOW_ID = 1;
constexpr int VERDIX_F9_SHORTCUT = 7;
// Eight polls a second while an engine runs.
constexpr gui::UINT VERDIX_POLL_MS = 125;
// Upper bound on how long the user interface waits for a stopped engine, 20 seconds.
constexpr std::uint32_t VERDIX_ENGINE_END_WAIT_MS = 20'000;

// Shows the lines through the shell's message box if one is hooked in, joined by line breaks into
// one text, and otherwise through the widget's own box, which takes the lines as they are.
void VerdixShowErrors(const std::vector<std::wstring>& lines)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        std::wstring text;
        for (const std::wstring& line : lines) {
            text += (text.empty() ? L"" : L"\n") + line;
        }
        box(texts::Messages.Error, text, BOX_OK);
    } else {
        widgets::ShowMessageLines(texts::Messages.Error, lines);
    }
}

k6120::Unit VelocityUnit() { return globals.GetVelocityUnit(); }

}  // namespace

ScreenModulVerdix::ScreenModulVerdix()
    : m_settingsKey(this, &ScreenModulVerdix::SettingsKey), m_escKey(this, &ScreenModulVerdix::EscKey),
      m_startKey(this, &ScreenModulVerdix::StartKey), m_recordKey(this, &ScreenModulVerdix::RecordKey),
      m_recordBackKey(this, &ScreenModulVerdix::RecordBackKey)
{
}

ScreenModulVerdix::~ScreenModulVerdix()
{
    // The engine fills the setup's buffer: it goes before the buffer does.
    DeleteEngine();
    // The window holds a pointer to m_setup, so it is released here while that member still
    // exists.
    m_window.reset();
}

std::wstring ScreenModulVerdix::GetTitle() { return texts::Moduls.VERDIX; }

// Makes no result window yet. That waits for the settings dialog opened by OnOpened, and until
// then SetupKeys offers nothing but Esc.
void ScreenModulVerdix::CreateContent()
{
    ScreenModul::CreateContent();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulVerdix::OnOpened() { EditSettings(); }

void ScreenModulVerdix::Leave(int reason)
{
    (void)reason;
    // The timer goes first, so no tick can handle the engine while it is being taken down.
    KillTimer(ENGINE_TIMER);
    DeleteProgressBar();
    AcqCoreGuiUtils::Close();
    if (AcqCore* engine = GetEngine()) {
        // Stopping only asks the modules to end. The wait lets them finish before the engine is
        // closed and deleted, and only then may the window go.
        engine->StopModules(false, false);
        engine->WaitEnded(VERDIX_ENGINE_END_WAIT_MS);
        engine->Close();
    }
    DeleteEngine();
    DestroyWindow();
    DestroyRecPreview();
}

// ---- window ---------------------------------------------------------------------------------------

void ScreenModulVerdix::DestroyWindow()
{
    // The record key page belongs to the window's keys, so a new window starts on the app's own
    // page.
    m_recordKeys = false;
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
}

// Replaces the window and reloads the setup from the configuration. It reports failure only by
// leaving m_window null, so callers test that pointer afterwards.
void ScreenModulVerdix::CreateVerdixWindow()
{
    DestroyWindow();
    if (!m_setup.SetSettings(instrumentConfig.verdix)) {
        return;
    }
    m_setup.SetUnit(VelocityUnit());
    // Held locally until the window and its children exist, so m_window never points to a
    // half-built one.
    auto window = std::make_unique<WndVerdix>(&m_setup);
    if (!window->Create(this, GetWorkRect(), VERDIX_WINDOW_ID) || !window->CreateChildren()) {
        appLog.WriteFormatted(0, L"ScreenModulVerdix: the result window could not be made");
        // Creation can fail after the window itself came up, when only its children are missing.
        // It is then destroyed before its object is freed.
        if (window->IsLive()) {
            window->DestroyWindow();
        }
        return;
    }
    m_window = std::move(window);
    PlaceGraphAndRedraw(m_window.get(), gui::Rect{});
    m_window->Refresh();
}

void ScreenModulVerdix::ApplyGlobalSettings()
{
    // The unit is set before the refresh, which would otherwise draw the values in the old one.
    m_setup.SetUnit(VelocityUnit());
    if (m_window) {
        m_window->Refresh();
    }
    PlaceGraphAndRedraw(m_window.get(), gui::Rect{});
}

void ScreenModulVerdix::OnGlobalsChanged() { ApplyGlobalSettings(); }

void ScreenModulVerdix::RelayoutViews()
{
    // Without a window this only takes the strip away (it lives above the window).
    PlaceGraphAndRedraw(m_window.get(), gui::Rect{});
}

void ScreenModulVerdix::RefreshViews() { ReloadRecPreview(); }

void ScreenModulVerdix::OnSensorsChanged()
{
    if (m_window) {
        m_window->Refresh();
    }
    RefreshViews();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulVerdix::OnSourceChanged()
{
    RelayoutViews();
    RefreshViews();
    UpdateKeyBar();
    UpdateTitle();
}

// ---- settings ---------------------------------------------------------------------------------------

void ScreenModulVerdix::EditSettings()
{
    if (IsBusy()) {
        return;
    }
    ++m_settingsRuns;
    widgets::CMyStatusBar::SetTitle(texts::Verdix.Settings);
    k6120::MeasSettings settings;
    settings.definition = VerdixDefinition(instrumentConfig.verdix);
    PrepareModuleModes();
    MeasParamsDlg dialog;
    dialog.SetKindFixed(true);
    SettingsSnapshot::Store(dialog, settings, false, false, false, true);
    // The dialog lives on the stack, so this pointer is valid only while DoModal runs and is
    // cleared right after it.
    m_openDialog = &dialog;
    const bool confirmed = dialog.DoModal();
    m_openDialog = nullptr;
    if (confirmed) {
        SettingsSnapshot::Get(dialog, settings, nullptr);
        const Tools::VerdixSettings edited = VerdixRecordOf(settings.definition);
        // Confirming without a change keeps the window and its results. A real change is stored,
        // and the window and record preview are dropped so that they are rebuilt from the new
        // settings.
        if (!(edited == instrumentConfig.verdix)) {
            instrumentConfig.verdix = edited;
            // If saving fails the new settings still hold in memory, and the window below is built
            // from them.
            if (!instrumentConfig.SaveVerdix()) {
                appLog.WriteFormatted(0, L"ScreenModulVerdix: the Verdix settings were not saved");
            }
            DestroyWindow();
            DestroyRecPreview();
        }
    }
    // Also reached after a cancel: on first opening there is no window yet, and one is made from
    // the settings already stored.
    if (!m_window) {
        CreateVerdixWindow();
    }
    UpdateKeyBar();
    UpdateTitle();
    widgets::CMyStatusBar::HideSubBar();
}

// ---- measuring ------------------------------------------------------------------------------------

void ScreenModulVerdix::PrepareModuleModes()
{
    Instrument& instrument = GetInstrument();
    // The reset comes first, so that the modes set below are not undone by it.
    instrument.ResetModulesRunState();
    // Free run: the run ends by itself once the diagnosis is complete.
    instrument.SetModulesStartMode(0);
    instrument.SetModulesSpeedMode(0);
    instrument.SetModulesPretrigger(0);
}

void ScreenModulVerdix::OnDetectedValues(bool finished)
{
    (void)finished;
    // A speed the detection read from the block (a tacho) is a phase reference for the order
    // strip; one chosen among the spectrum's peaks or typed in is not.
    const DetectedValue& speed = GetDetectedSpeed();
    // A typed speed of 1500 rpm gives speedHz 25 with useTacho false. The same speed read from a
    // tacho gives 25 with useTacho true.
    m_setup.useTacho = speed.valid && speed.detected;
    // Zero stands for no speed. It stays when nothing valid was found or the conversion to Hz
    // throws, and StartMeas then passes the speed to the modules as not set.
    m_setup.speedHz = 0.0;
    if (speed.valid) {
        try {
            m_setup.speedHz = speed.value.ConvertTo(k6120::UNIT_HZ).GetValue();
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"ScreenModulVerdix: speed not in Hz: %hs", std::string(e.what()));
            m_setup.speedHz = 0.0;
        }
    }
}

void ScreenModulVerdix::StartMeasurement(bool afterDetection)
{
    // Detection calls back here once the speed is known, and that starts the second pass. A call
    // with false starts nothing.
    if (afterDetection) {
        StartMeas(true);
    }
}

// With restart false this checks the instrument and launches speed detection, then returns. With
// restart true, after detection, it skips both and measures. Every failure past the first test
// ends in OnMeasEnd, which puts the keys and header back, except where detection has taken over or
// no window came up.
void ScreenModulVerdix::StartMeas(bool restart)
{
    if (IsBusy() || CheckBatteryLow(true)) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    UpdateTitle();
    if (!restart && (!AcqCoreGuiUtils::CheckCanStart() || CheckInstrumentIdle() == 0)) {
        OnMeasEnd();
        return;
    }
    if (!restart) {
        // A fresh buffer for the speed run; it asks for the speed first and comes back with 1.
        CreateVerdixWindow();
        std::vector<k6120::DataBuffer*> buffers;
        m_setup.GetBuffers(buffers);
        // True means detection has taken over, and the measurement follows later through
        // StartMeasurement. False means there is nothing to wait for, so the run goes on below in
        // this same call.
        if (!m_window || StartDetection(buffers, false, false, false, k6120::ValueWithUnit{})) {
            UpdateKeyBar();
            UpdateTitle();
            return;
        }
    }
    // Built anew even after the first pass, so the measurement does not begin on a buffer the
    // speed run has filled.
    CreateVerdixWindow();
    if (!m_window) {
        OnMeasEnd();
        return;
    }
    Instrument& instrument = GetInstrument();
    // The found speed is the default speed of the run: without it the diagnosis has no limits.
    instrument.SetModulesSpeed(m_setup.speedHz, m_setup.speedHz > 0.0);
    AcqCore::ErrorList errors;
    auto engine = std::make_unique<AcqCore>();
    if (!engine->Init(errors, L"", nullptr)) {
        VerdixShowErrors(errors);
        PrepareModuleModes();
        OnMeasEnd();
        return;
    }
    PrepareModuleModes();
    std::vector<k6120::DataBuffer*> buffers;
    m_setup.GetBuffers(buffers);
    for (k6120::DataBuffer* buffer : buffers) {
        int code = 0;
        AcqCore::ErrorList addErrors;
        AcqCore::ErrorList warnings;
        if (buffer != nullptr && engine->AddMeas(buffer, nullptr, code, addErrors, warnings)) {
            continue;
        }
        // Some buffers may be refused without ending the run, and the unit decides which. Any
        // other refusal shows its errors and gives up the start.
        if (buffer != nullptr && VerdixIgnoresAddFailure(buffer->GetLiveSettings().GetUnitOrNone())) {
            continue;
        }
        VerdixShowErrors(addErrors);
        engine.reset();
        OnMeasEnd();
        return;
    }
    bool started = engine->EndInitialisation(errors, false);
    if (started) {
        // From here the screen owns the engine and the local pointer is empty, so the code below
        // uses GetEngine. If initialisation failed instead, the local pointer still owns it and
        // frees it on return.
        SetEngine(std::move(engine));
        ConfirmInstrumentMode(restart);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (const auto& status : GetEngine()->GetProcessorStates()) {
            states.push_back(MakeStatusProgressSource(status));
        }
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        // Emptied and redrawn before the start, because the engine begins to fill the buffer from
        // then on.
        m_setup.ResetBuffer();
        m_window->Refresh();
        started = GetEngine()->Start(errors);
        if (started) {
            if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
                progress->StartTimer(false);
            }
            // Set only after a successful start, since a tick that finds the engine not running
            // takes the measurement for finished.
            SetTimer(ENGINE_TIMER, VERDIX_POLL_MS);
            UpdateKeyBar();
            UpdateTitle();
            return;
        }
    }
    VerdixShowErrors(errors);
    OnMeasEnd();
}

// Only asks the modules to stop and returns at once. The timer sees the engine come to rest and
// then ends the run.
void ScreenModulVerdix::RequestStop()
{
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
    }
}

void ScreenModulVerdix::OnTimer(gui::UINT id)
{
    if (id != ENGINE_TIMER) {
        ScreenModul::OnTimer(id);
        return;
    }
    // The speed run shares this timer and the engine slot but ends through EndDetection. The
    // result window is not refreshed meanwhile.
    if (IsDetecting()) {
        if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
            KillTimer(ENGINE_TIMER);
            EndDetection();
        }
        return;
    }
    if (m_window) {
        m_window->OnTimerRefresh();
    }
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->Refresh();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        // A stop asked for in the progress display takes the same path as RequestStop: the modules
        // are told to end, and the check below closes the run once they have.
        if (progress->IsStopRequested() && GetEngine() != nullptr) {
            GetEngine()->StopModules(false, false);
        }
    }
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        // Stopped before the end is handled, so that no further tick can start the same work
        // again.
        KillTimer(ENGINE_TIMER);
        OnMeasEnd();
    }
}

void ScreenModulVerdix::OnMeasurementEnd()
{
    if (IsDetecting()) {
        KillTimer(ENGINE_TIMER);
        EndDetection();
        return;
    }
    // Without an engine the run has already been ended, by the timer for instance, and there is
    // nothing left to do.
    if (GetEngine() != nullptr) {
        OnMeasEnd();
    }
}

// The common end of a run, also used when a start fails before an engine exists, hence the null
// tests. The engine is stopped and waited for before the last refresh, so the window shows the
// final data, and it is closed and deleted only after the progress display has gone.
void ScreenModulVerdix::OnMeasEnd()
{
    // A call that arrives while an end is already being handled is not the first and returns, so
    // the engine is taken down once.
    RunEndScope scope(*this);
    if (!scope.IsFirst()) {
        return;
    }
    KillTimer(ENGINE_TIMER);
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
        engine->WaitEnded(VERDIX_ENGINE_END_WAIT_MS);
    }
    if (m_window) {
        m_window->Refresh();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    if (AcqCore* engine = GetEngine()) {
        engine->Close();
    }
    DeleteEngine();
    UpdateKeyBar();
    UpdateTitle();
    appLog.WriteFormatted(0, L"Meas stopped");
}

// ---- keys and header ------------------------------------------------------------------------------

void ScreenModulVerdix::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    bar->SetItemTextMarked(texts::Moduls.VERDIX, 0, widgets::CMyStatusBar::TEXT_LEFT);
    if (bar->LastItemIndex() >= 1) {
        // Channels count from 0 in the settings and from 1 on screen, so channel 0 is shown with
        // the number 1.
        bar->SetItemText(platform::FormatWide(L"%s %d", texts::MenuSensors.Ac.c_str(), instrumentConfig.verdix.channel + 1),
                         1, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

bool ScreenModulVerdix::OnAfterKey()
{
    UpdateTitle();
    return true;
}

void ScreenModulVerdix::SetMenuKeys()
{
    const bool busy = IsBusy();
    FnKeyBar::SetKey(6, nullptr, false, nullptr, nullptr);
    const bool shortcut = IsShortcutActive(VERDIX_F9_SHORTCUT) && !busy;
    FnKeyBar::SetKeyText(7, GetShortcutText(VERDIX_F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[VERDIX_F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Menu.VerdixSettings, !busy, nullptr, busy ? nullptr : &m_settingsKey);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !busy, nullptr, busy ? nullptr : &Handlers().mainMenu);
}

void ScreenModulVerdix::SetupKeys()
{
    FnKeyBar::ClearKeys();
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    // With no result window there is nothing to start, and only Esc stays active.
    if (!m_window) {
        return;
    }
    const bool busy = IsBusy();
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    if (m_recordKeys && preview != nullptr) {
        // The record preview's page: Esc comes back to the app's keys.
        SetPreviewKeys(preview);
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_recordBackKey);
        return;
    }
    // Reached with the flag still set if the preview has gone in the meantime. Clearing it keeps
    // the record page from coming back by itself with a later preview.
    m_recordKeys = false;
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !busy, nullptr, busy ? nullptr : &m_startKey);
    for (int arrow : {FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT, FnKeyBar::RIGHT}) {
        FnKeyBar::SetKey(arrow, nullptr, false, nullptr, nullptr);
    }
    SetMenuKeys();
    // With a record present its key takes the place of Start and Stop. Starting is then still
    // possible with Enter, and stopping with Esc.
    if (preview != nullptr && GetInstrument().FindRecord() != nullptr) {
        FnKeyBar::SetKey(0, &texts::SignalSource.Record, true, nullptr, &m_recordKey);
    } else if (busy) {
        FnKeyBar::SetKey(0, &texts::Buttons.Stop, true, nullptr, &m_escKey);
    } else {
        FnKeyBar::SetKey(0, &texts::Buttons.Start, true, nullptr, &m_startKey);
    }
    for (int key = 1; key <= 5; ++key) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
}

void ScreenModulVerdix::SetupSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const bool busy = IsBusy();
    if (busy) {
        for (int i = 5; i <= 9; ++i) {
            bar.SetKey(i, nullptr, nullptr, false, 0);
        }
    } else {
        bar.SetKey(5, nullptr, nullptr, false, 0);
        bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
        bar.SetKey(7, nullptr, &texts::Menu.VerdixSettings, true, 0);
        bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
        bar.SetKey(9, nullptr, &texts::Menu.MainScreen, true, 0);
    }
    widgets::BtnKeyboard::RefreshArrowIcons();
    // Key 4 is among those blanked here and gets its record text further down, so this loop has to
    // run before that.
    for (int i : {0, 1, 3, 4, 10, 11, 13, 14}) {
        bar.SetKey(i, nullptr, nullptr, false, 0);
    }
    if (m_window) {
        bar.SetKey(12, nullptr, &texts::Buttons.Start, !busy, 0);
        bar.SetKey(2, nullptr, busy ? &texts::Buttons.Stop : &texts::Menu.MainScreen, true, 0);
        widgets::LayerWndRecPreview* preview = GetRecPreview();
        if (preview != nullptr && preview->IsShown()) {
            preview->UpdateKeys();
        } else {
            widgets::ShowSharedDisplaysText(false);
        }
        const bool records = GetInstrument().FindRecord() != nullptr;
        // The text depends on a record being there, the enabled state on the preview.
        bar.SetKey(4, nullptr, records ? &texts::SignalSource.Record : nullptr, preview != nullptr, 0);
    } else {
        widgets::ShowSharedDisplaysText(false);
        bar.SetKey(2, nullptr, &texts::Menu.MainScreen, true, 0);
        bar.SetKey(12, nullptr, nullptr, false, 0);
    }
}

void ScreenModulVerdix::RecordKey()
{
    // Without a preview there is no record page to switch to, so the flag stays false.
    m_recordKeys = GetRecPreview() != nullptr;
    UpdateKeyBar();
}

void ScreenModulVerdix::RecordBackKey()
{
    m_recordKeys = false;
    UpdateKeyBar();
}

void ScreenModulVerdix::StartKey()
{
    // A press that closes a notice does no more than that. Without a window there is no setup to
    // measure with.
    if (!CloseNotifyWnd() && m_window) {
        StartMeas(false);
    }
}

void ScreenModulVerdix::EscKey()
{
    if (IsBusy()) {
        RequestStop();
    } else {
        LeaveToHome();
    }
}

bool ScreenModulVerdix::OnEnterKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    // Without a window the key is reported as not handled, unlike in the other cases.
    if (!m_window) {
        return false;
    }
    StartMeas(false);
    return true;
}

bool ScreenModulVerdix::OnEscapeKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    if (IsBusy()) {
        RequestStop();
        return true;
    }
    LeaveToHome();
    // Leaving is the one path that returns false. Closing a notice or asking for a stop counts as
    // handled.
    return false;
}

bool ScreenModulVerdix::OnF3Key()
{
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->SetMode(!preview->IsShown(), true);
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulVerdix::OnArrowKey(int code)
{
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    if (preview == nullptr || !preview->IsShown()) {
        return true;
    }
    // At least one step per press: an acceleration of 0 scrolls by 1, one of 5 by 5. Only
    // scrolling uses it, channels change one at a time.
    const int repeat = std::max(1, GetArrowAcceleration());
    switch (code) {
    case gui::VK_LEFT: preview->ScrollBack(repeat); break;
    case gui::VK_RIGHT: preview->ScrollForward(repeat); break;
    case gui::VK_UP: preview->PreviousChannel(); break;
    case gui::VK_DOWN: preview->NextChannel(); break;
    default: break;
    }
    UpdateKeyBar();
    return true;
}

bool ScreenModulVerdix::OpenMenu3()
{
    // EditSettings itself refuses during a run, so the key needs no test of its own and always
    // counts as handled.
    EditSettings();
    return true;
}

utils::HookRegistration RegisterVerdixApp()
{
    // Each call of the factory yields a new screen, which opens with the settings dialog again.
    // The settings carry over through instrumentConfig.
    return RegisterAppScreen(APP_VERDIX, [] { return std::make_unique<ScreenModulVerdix>(); });
}
