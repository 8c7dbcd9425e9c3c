/*
 * Measures one channel continuously and shows its overall value beside a spectrum, from the
 * settings dialog to the end of the run. The dialog settles the channel, CreateViews makes the
 * measurement pair and the window for it, and StartLubrication hands the pair's buffers to a new
 * engine. The engine timer then carries new values from the pair to the window until the engine
 * has stopped running. The timer, the end message, leaving and a failed start come together in
 * OnMeasEnd, which takes the engine down. An existing engine is what counts as measuring, and the
 * keys and the settings dialog depend on that.
 */
#include "apps/ScreenModulLubri.hpp"

#include "apps/WndLubri.hpp"
#include "dialogs/LubriDialog.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/LubriPair.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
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

constexpr gui::UINT WINDOW_ID = 1;
// An index into the shared shortcut handlers. It equals slot 7 of the key bar, where the shortcut
// is placed, but the two numbers are independent.
constexpr int LUBRI_F9_SHORTCUT = 7;
// The overall value is an acceleration in g.
constexpr const wchar_t* OVERALL_UNIT = L"g";
// Eight polls a second at most.
constexpr gui::UINT POLL_MS = 125;
// The longest time OnMeasEnd gives the engine to end, 20 seconds; the wait takes place on the
// user-interface thread.
constexpr std::uint32_t LUBRI_ENGINE_END_WAIT_MS = 20'000;

// Joins the lines with line breaks between them, so "A" and "B" become one text of two lines. A
// set message box hook takes the place of the real box.
void ShowErrors(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += (text.empty() ? L"" : L"\n") + line;
    }
    if (const auto box = ShellMessageBoxHook().Get()) {
        box(texts::Messages.Error, text, BOX_OK);
    } else {
        widgets::ShowMessageBox(texts::Messages.Error, text);
    }
}

}  // namespace

// The key bar is given the addresses of these key objects, so they have to live as long as their
// keys are set.
ScreenModulLubri::ScreenModulLubri()
    : m_settingsKey(this, &ScreenModulLubri::SettingsKey), m_escKey(this, &ScreenModulLubri::EscKey),
      m_startKey(this, &ScreenModulLubri::StartKey), m_stopKey(this, &ScreenModulLubri::StopKey),
      m_recordKey(this, &ScreenModulLubri::RecordKey), m_recordBackKey(this, &ScreenModulLubri::RecordBackKey)
{
}

// The run ends first because the engine was given plain pointers to the buffers of m_meas, which
// DestroyViews frees.
ScreenModulLubri::~ScreenModulLubri()
{
    if (GetEngine() != nullptr) {
        OnMeasEnd();
    }
    DestroyViews();
}

std::wstring ScreenModulLubri::GetTitle() { return texts::Moduls.Lubri; }

void ScreenModulLubri::CreateContent()
{
    ScreenModul::CreateContent();
    UpdateKeyBar();
    UpdateTitle();
}

// The app opens with its settings; the window follows the dialog.
void ScreenModulLubri::OnOpened() { EditSettings(); }

void ScreenModulLubri::Leave(int reason)
{
    (void)reason;
    DeleteProgressBar();
    if (GetEngine() != nullptr) {
        OnMeasEnd();
    }
    // OnMeasEnd closes the progress display too, but it runs here only with an engine; this call
    // covers the other case.
    AcqCoreGuiUtils::Close();
    DestroyViews();
    // EditSettings changes the channel in memory; the record is stored here, on leaving.
    instrumentConfig.SaveLubri();
}

// Each call makes a fresh pair, so earlier readings are gone. If the window cannot be created,
// m_window stays null: a start then does nothing, the keys offer little more than the way out, and
// the next EditSettings tries again.
void ScreenModulLubri::CreateViews()
{
    DestroyViews();
    m_meas = std::make_unique<LubriPair>();
    m_meas->SetUp(instrumentConfig.lubri.channel);
    m_window = std::make_unique<WndLubri>();
    if (!m_window->Create(this, GetWorkRect(), WINDOW_ID)) {
        m_window.reset();
        return;
    }
    m_window->CreateChildren(OVERALL_UNIT, instrumentConfig.lubri.channel, m_meas->GetSpectrumBuffer());
    m_window->Layout(m_window->Width(), m_window->Height());
    PlaceViews();
}

// The window goes before m_meas, whose spectrum buffer it was given in CreateViews.
void ScreenModulLubri::DestroyViews()
{
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
    m_meas.reset();
    m_recordKeys = false;
    DestroyRecPreview();
}

void ScreenModulLubri::PlaceViews()
{
    if (m_window) {
        PlaceGraphAndRedraw(m_window.get(), GetWorkRect());
    }
}

void ScreenModulLubri::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    bar->SetItemText(texts::Moduls.Lubri, 0, widgets::CMyStatusBar::TEXT_LEFT);
    if (bar->LastItemIndex() >= 1) {
        // Channels count from 0 in the settings and from 1 on screen: channel 0 is shown as 1.
        bar->SetItemText(platform::FormatWide(L"%s %d", texts::MenuSensors.Ac.c_str(), instrumentConfig.lubri.channel + 1), 1,
                         widgets::CMyStatusBar::TEXT_LEFT);
    }
}

// The first owner in this order sets the keys and ends the method: a notification, an open menu,
// an open selection list, then the app itself. Changing the order would put the app's keys under
// an open list.
void ScreenModulLubri::SetupSoftKeys()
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
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const bool measuring = IsMeasuring();
    // Keys 6 to 9 lead to the sensors, the settings, the globals and the main screen; a run
    // switches them off together with key 5.
    if (measuring) {
        for (int i = 5; i <= 9; ++i) {
            bar.SetKeyState(i, false, 0);
        }
    } else {
        bar.SetKeyState(5, false, 0);
        bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
        bar.SetKey(7, nullptr, &texts::Menu.LubriSettings, true, 0);
        bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
        bar.SetKey(9, nullptr, &texts::Menu.MainScreen, true, 0);
    }
    widgets::BtnKeyboard::RefreshArrowIcons();
    // Without a window there is nothing to start, stop or scroll, so what stays usable is keys 6
    // to 9.
    if (!m_window) {
        widgets::ShowSharedDisplaysText(false);
        for (int i : {0, 1, 2, 3, 4, 10, 11, 12, 13, 14}) {
            bar.SetKey(i, nullptr, nullptr, false, 0);
        }
        return;
    }
    bar.SetKey(12, nullptr, &texts::Buttons.Start, !measuring, 0);
    bar.SetKey(2, nullptr, measuring ? &texts::Buttons.Stop : &texts::Menu.MainScreen, true, 0);
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    if (preview != nullptr && preview->IsShown()) {
        preview->UpdateKeys();
    } else {
        widgets::ShowSharedDisplaysText(false);
        for (int i : {10, 11, 13, 14}) {
            bar.SetKey(i, nullptr, nullptr, false, 0);
        }
    }
    const bool records = GetInstrument().FindRecord() != nullptr;
    // Text and state follow different conditions: the word needs a record in the instrument, the
    // enabled state needs a preview, even a hidden one.
    bar.SetKey(4, nullptr, records ? &texts::SignalSource.Record : nullptr, preview != nullptr, 0);
    for (int i : {0, 1, 3}) {
        bar.SetKey(i, nullptr, nullptr, false, 0);
    }
}

void ScreenModulLubri::SetupKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListKeys(true);
        return;
    }
    FnKeyBar::ClearKeys();
    const bool measuring = IsMeasuring();
    // Esc is set before the window check, so the screen can be left even when no window could be
    // made.
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    if (!m_window) {
        return;
    }
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    // The preview fills the bar first and Esc is replaced afterwards; the other way round the way
    // back to the app's keys could be overwritten.
    if (m_recordKeys && preview != nullptr) {
        SetPreviewKeys(preview);
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_recordBackKey);
        return;
    }
    // The flag can still be set after the preview has gone. Clearing it keeps a later preview from
    // taking over the keys unasked.
    m_recordKeys = false;
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !measuring, nullptr, measuring ? nullptr : &m_startKey);
    for (int key : {FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT, FnKeyBar::RIGHT}) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
    // F8 to F11.
    FnKeyBar::SetKey(6, nullptr, false, nullptr, nullptr);
    const bool shortcut = IsShortcutActive(LUBRI_F9_SHORTCUT) && !measuring;
    FnKeyBar::SetKeyText(7, GetShortcutText(LUBRI_F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[LUBRI_F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Menu.LubriSettings, !measuring, nullptr, measuring ? nullptr : &m_settingsKey);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !measuring, nullptr, measuring ? nullptr : &Handlers().mainMenu);
    // F2: the record preview's keys while a record plays, else Start or Stop.
    if (preview != nullptr && GetInstrument().FindRecord() != nullptr) {
        FnKeyBar::SetKey(0, &texts::SignalSource.Record, true, nullptr, &m_recordKey);
    } else {
        FnKeyBar::SetKey(0, measuring ? &texts::Buttons.Stop : &texts::Buttons.Start, true, nullptr,
                         measuring ? &m_stopKey : &m_startKey);
    }
    // A slot is two behind its F key: slot 0 is F2 and slot 6 is F8, so 1 to 5 are F3 to F7.
    for (int key = 1; key <= 5; ++key) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
}

void ScreenModulLubri::OnGlobalsChanged()
{
    // The reading is handed over without asking Poll, so the window gets it again even when no new
    // value has come in.
    if (m_window && m_meas) {
        m_window->SetReading(m_meas->HasValue(), m_meas->GetLatestValue(), m_meas->GetFirstValue(), true);
    }
    PlaceViews();
    UpdateKeyBar();
}

void ScreenModulLubri::OnSensorsChanged()
{
    OnGlobalsChanged();
    ReloadRecPreview();
}

void ScreenModulLubri::OnSourceChanged()
{
    // Another signal source may bring or take the record preview above the window.
    PlaceViews();
    ReloadRecPreview();
    UpdateKeyBar();
}

gui::LRESULT ScreenModulLubri::OnMenuNotify(int code, int listId)
{
    // The base class goes first, because only after it has handled the notice is it known whether
    // the menu is still open.
    const gui::LRESULT result = ScreenModul::OnMenuNotify(code, listId);
    if (GetMenuList() == nullptr) {
        // The closed menu leaves its place (and the title line) to the window again.
        widgets::CMyStatusBar::HideSubBar();
        PlaceViews();
    }
    return result;
}

void ScreenModulLubri::RecordKey()
{
    m_recordKeys = GetRecPreview() != nullptr;
    UpdateKeyBar();
}

void ScreenModulLubri::RecordBackKey()
{
    m_recordKeys = false;
    UpdateKeyBar();
}

bool ScreenModulLubri::OnF3Key()
{
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->SetMode(!preview->IsShown(), true);
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulLubri::OnArrowKey(int code)
{
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    if (preview == nullptr || !preview->IsShown()) {
        return false;
    }
    // A repeat count of 0 still moves one step; a held key that reports 3 scrolls by 3.
    const int repeat = std::max(1, widgets::KeyRepeatCount());
    switch (code) {
    case gui::VK_LEFT: preview->ScrollBack(repeat); break;
    case gui::VK_RIGHT: preview->ScrollForward(repeat); break;
    case gui::VK_UP: preview->PreviousChannel(); break;
    case gui::VK_DOWN: preview->NextChannel(); break;
    default: break;
    }
    UpdateKeyBar();
    return false;
}

void ScreenModulLubri::EditSettings()
{
    if (IsMeasuring()) {
        return;
    }
    ++m_settingsRuns;
    widgets::CMyStatusBar::SetTitle(texts::Lubri.Settings);
    const Tools::LubriSettings before = instrumentConfig.lubri;
    LubriDialog dialog;
    dialog.SetChannel(before.channel);
    // The dialog is a local object, so this pointer is valid only while DoModal runs and is
    // cleared straight after it.
    m_openDialog = &dialog;
    const bool confirmed = dialog.DoModal();
    m_openDialog = nullptr;
    if (confirmed) {
        instrumentConfig.lubri.channel = dialog.GetChannel();
        // A new channel drops the window with its readings, while confirming the same channel
        // keeps them. The window check below stands outside this block, so a cancelled first
        // dialog still gets a window, on the stored channel.
        if (instrumentConfig.lubri.channel != before.channel) {
            DestroyViews();
        }
    }
    if (!m_window) {
        CreateViews();
    }
    UpdateKeyBar();
    UpdateTitle();
    widgets::CMyStatusBar::HideSubBar();
}

bool ScreenModulLubri::OnAfterKey()
{
    UpdateTitle();
    return true;
}

bool ScreenModulLubri::OpenMenu3()
{
    EditSettings();
    return true;
}

bool ScreenModulLubri::OnF10Key() { return false; }

bool ScreenModulLubri::OnEscapeKey()
{
    // An open notification takes the key: the first Esc closes it, and the next one stops the run
    // or leaves.
    if (CloseNotifyWnd()) {
        return true;
    }
    EscKey();
    return false;
}

void ScreenModulLubri::EscKey()
{
    // During a run Esc asks for a stop and the screen stays; it takes another Esc after the end to
    // leave.
    if (IsMeasuring()) {
        RequestStop();
    } else {
        LeaveToHome();
    }
}

bool ScreenModulLubri::OnEnterKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    if (!m_window) {
        return false;
    }
    StartLubrication();
    return true;
}

// The reset comes before the three modes so that it cannot undo them.
void ScreenModulLubri::PrepareModuleModes()
{
    Instrument& instrument = GetInstrument();
    instrument.ResetModulesRunState();
    instrument.SetModulesStartMode(1);
    instrument.SetModulesSpeedMode(0);
    instrument.SetModulesPretrigger(0);
}

void ScreenModulLubri::StartLubrication()
{
    if (IsMeasuring() || !m_window || !m_meas) {
        return;
    }
    if (CheckBatteryLow(true)) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    UpdateTitle();
    bool started = false;
    // The steps sit in a lambda so that each failure can simply return, and a single check of
    // started afterwards does the cleaning up.
    [&] {
        if (!AcqCoreGuiUtils::CheckCanStart()) {
            return;
        }
        AcqCore::ErrorList errors;
        AcqCore::ErrorList extra;
        auto engine = std::make_unique<AcqCore>();
        if (!engine->Init(errors, L"", nullptr)) {
            ShowErrors(errors);
            PrepareModuleModes();
            return;
        }
        // From here the screen owns the engine, and a failure further down leaves it to OnMeasEnd.
        // Before this point the local pointer deletes it.
        SetEngine(std::move(engine));
        PrepareModuleModes();
        std::vector<k6120::DataBuffer*> buffers;
        m_meas->ListBuffers(buffers);
        for (k6120::DataBuffer* buffer : buffers) {
            int code = 0;
            if (buffer == nullptr || !GetEngine()->AddMeas(buffer, nullptr, code, errors, extra)) {
                ShowErrors(errors);
                return;
            }
        }
        if (!GetEngine()->EndInitialisation(errors, false)) {
            ShowErrors(errors);
            return;
        }
        ConfirmInstrumentMode(false);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (const auto& status : GetEngine()->GetProcessorStates()) {
            states.push_back(MakeStatusProgressSource(status));
        }
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        // The pair and the display are emptied before Start, so no value of the new run can be
        // lost to the restart and no old one stays on screen.
        m_meas->Restart();
        m_window->SetReading(false, 0.0, 0.0, true);
        if (!GetEngine()->Start(errors)) {
            ShowErrors(errors);
            return;
        }
        if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
            progress->StartTimer(false);
        }
        // Set after a successful start, because OnTimer ends the run as soon as it finds an engine
        // that is not running.
        SetTimer(ENGINE_TIMER, POLL_MS);
        started = true;
    }();
    if (!started) {
        OnMeasEnd();
        return;
    }
    UpdateKeyBar();
}

// This is a request and the engine object stays. OnTimer or OnMeasurementEnd does the rest once
// IsRunning turns false.
void ScreenModulLubri::RequestStop()
{
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
    }
}

void ScreenModulLubri::OnMeasurementEnd()
{
    // The timer may have ended the run before this message comes; then there is no engine left and
    // nothing to do.
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        OnMeasEnd();
    }
}

void ScreenModulLubri::OnTimer(gui::UINT id)
{
    if (id != ENGINE_TIMER) {
        ScreenModul::OnTimer(id);
        return;
    }
    AcqCore* engine = GetEngine();
    if (engine == nullptr || !m_meas) {
        return;
    }
    // Poll decides whether the reading is passed on, while the spectrum below is refreshed on each
    // tick.
    if (m_window && m_meas->Poll()) {
        m_window->SetReading(m_meas->HasValue(), m_meas->GetLatestValue(), m_meas->GetFirstValue(), false);
    }
    if (m_window) {
        m_window->RefreshSpectrum(false);
    }
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->Refresh();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        if (progress->IsStopRequested() && GetEngine() != nullptr) {
            GetEngine()->StopModules(false, false);
        }
    }
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        OnMeasEnd();
    }
}

void ScreenModulLubri::OnMeasEnd()
{
    // Ending a run can lead back into this method; a call that is not the first returns at once,
    // so the engine is taken down once.
    RunEndScope scope(*this);
    if (!scope.IsFirst()) {
        return;
    }
    KillTimer(ENGINE_TIMER);
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->Refresh();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    // The engine is stopped, waited for and closed before it is deleted. A failed start also comes
    // this way, with an engine that did not run or with none.
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
        engine->WaitEnded(LUBRI_ENGINE_END_WAIT_MS);
        engine->Close();
    }
    DeleteEngine();
    if (m_window && m_meas) {
        m_window->SetReading(m_meas->HasValue(), m_meas->GetLatestValue(), m_meas->GetFirstValue(), true);
    }
    UpdateKeyBar();
    UpdateTitle();
    appLog.WriteFormatted(0, L"Meas stopped");
}

utils::HookRegistration RegisterLubriApp()
{
    // The screen is made when the app is opened through this factory, not at registration.
    return RegisterAppScreen(APP_LUBRICATION, [] { return std::make_unique<ScreenModulLubri>(); });
}
