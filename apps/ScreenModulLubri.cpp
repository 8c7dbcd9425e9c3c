#include "apps/ScreenModulLubri.hpp"

#include "apps/WndLubri.hpp"
#include "dialogs/LubriDialog.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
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

using widgets::FnKeyBar;

namespace {

constexpr gui::UINT WINDOW_ID = 1;
// The overall value is an acceleration in g.
constexpr const wchar_t* OVERALL_UNIT = L"g";
constexpr gui::UINT POLL_MS = 125;
constexpr std::uint32_t ENGINE_END_WAIT_MS = 20'000;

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

ScreenModulLubri::ScreenModulLubri()
    : m_settingsKey(this, &ScreenModulLubri::SettingsKey), m_escKey(this, &ScreenModulLubri::EscKey),
      m_startKey(this, &ScreenModulLubri::StartKey), m_stopKey(this, &ScreenModulLubri::StopKey)
{
}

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
    CreateViews();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulLubri::Leave(int reason)
{
    (void)reason;
    if (GetEngine() != nullptr) {
        OnMeasEnd();
    }
    DestroyViews();
    DestroyRecPreview();
    instrumentConfig.SaveLubri();
}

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
    m_window->CreateChildren(OVERALL_UNIT, instrumentConfig.lubri.channel);
    m_window->Layout(m_window->Width(), m_window->Height());
    PlaceViews();
}

void ScreenModulLubri::DestroyViews()
{
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
    m_meas.reset();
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
        bar->SetItemText(platform::FormatWide(L"%s %d", texts::MenuSensors.Ac.c_str(), instrumentConfig.lubri.channel + 1), 1,
                         widgets::CMyStatusBar::TEXT_LEFT);
    }
}

void ScreenModulLubri::SetupSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    for (int i = 0; i < 7; ++i) {
        bar.SetKey(i, nullptr, nullptr, false, 0);
    }
    bar.SetKey(7, nullptr, &texts::Menu.LubriSettings, true, 0);
    bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
    bar.SetKey(9, nullptr, &texts::Menu.MainScreen, true, 0);
}

void ScreenModulLubri::SetupKeys()
{
    FnKeyBar::ClearKeys();
    const bool measuring = IsMeasuring();
    for (int key = 1; key <= 7; ++key) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
    FnKeyBar::SetKey(0, measuring ? &texts::Buttons.Stop : &texts::Buttons.Start, m_window != nullptr, nullptr,
                     measuring ? &m_stopKey : &m_startKey);
    FnKeyBar::SetKey(8, &texts::MenuGlobals.MENU, !measuring, nullptr, measuring ? nullptr : &Handlers().mainMenu);
    FnKeyBar::SetKey(9, &texts::Menu.LubriSettings, !measuring, nullptr, measuring ? nullptr : &m_settingsKey);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !measuring && m_window != nullptr, nullptr,
                     measuring ? nullptr : &m_startKey);
}

void ScreenModulLubri::EditSettings()
{
    if (IsMeasuring()) {
        return;
    }
    ++m_settingsRuns;
    const Tools::LubriSettings before = instrumentConfig.lubri;
    LubriDialog dialog;
    dialog.SetChannel(before.channel);
    m_openDialog = &dialog;
    const bool confirmed = dialog.DoModal();
    m_openDialog = nullptr;
    if (confirmed) {
        instrumentConfig.lubri.channel = dialog.GetChannel();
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

bool ScreenModulLubri::OnF10Key()
{
    EditSettings();
    return true;
}

bool ScreenModulLubri::OnEscapeKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    EscKey();
    return false;
}

void ScreenModulLubri::EscKey()
{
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

void ScreenModulLubri::StartLubrication()
{
    if (IsMeasuring() || !m_window || !m_meas) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    UpdateTitle();
    AcqCore::ErrorList errors;
    AcqCore::ErrorList extra;
    auto engine = std::make_unique<AcqCore>();
    bool started = engine->Init(errors, L"", nullptr);
    PrepareModuleModes();
    std::vector<k6120::DataBuffer*> buffers;
    m_meas->ListBuffers(buffers);
    for (k6120::DataBuffer* buffer : buffers) {
        int code = 0;
        started = started && buffer != nullptr && engine->AddMeas(buffer, nullptr, code, errors, extra);
    }
    started = started && engine->EndInitialisation(errors, false);
    if (started) {
        ConfirmInstrumentMode(false);
        m_meas->Restart();
        m_window->SetReading(false, 0.0, 0.0, true);
        started = engine->Start(errors);
    }
    SetEngine(std::move(engine));
    if (!started) {
        ShowErrors(errors);
        OnMeasEnd();
        return;
    }
    SetTimer(ENGINE_TIMER, POLL_MS);
    UpdateKeyBar();
}

void ScreenModulLubri::RequestStop()
{
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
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
    if (m_window && m_meas->Poll()) {
        m_window->SetReading(m_meas->HasValue(), m_meas->GetLatestValue(), m_meas->GetFirstValue(), false);
    }
    if (!engine->IsRunning()) {
        OnMeasEnd();
    }
}

void ScreenModulLubri::OnMeasEnd()
{
    RunEndScope scope(*this);
    if (!scope.IsFirst()) {
        return;
    }
    KillTimer(ENGINE_TIMER);
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
        engine->WaitEnded(ENGINE_END_WAIT_MS);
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
    return RegisterAppScreen(APP_LUBRICATION, [] { return std::make_unique<ScreenModulLubri>(); });
}
