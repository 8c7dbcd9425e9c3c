#include "apps/ScreenModulBumpTest.hpp"

#include "dialogs/BumpTestDialog.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ShellBoxes.hpp"
#include "utils/Logger.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"

using widgets::FnKeyBar;

namespace {

constexpr int F9_SHORTCUT = 7;
constexpr gui::UINT MESSAGE_ID = 1;
constexpr gui::UINT VALUES_ID = 2;
constexpr gui::UINT PHASE_TIMER = 3;
constexpr gui::UINT FAST_TICK_MS = 25;

}  // namespace

ScreenModulBumpTest::ScreenModulBumpTest()
    : m_settingsKey(this, &ScreenModulBumpTest::SettingsKey), m_escKey(this, &ScreenModulBumpTest::EscKey),
      m_startKey(this, &ScreenModulBumpTest::StartKey)
{
}

ScreenModulBumpTest::~ScreenModulBumpTest()
{
    m_valueDevice.reset();
    DeleteViews();
}

std::wstring ScreenModulBumpTest::GetTitle() { return texts::Moduls.BumpTest; }

void ScreenModulBumpTest::CreateContent()
{
    ScreenModul::CreateContent();
    instrumentConfig.LoadBumpTest(true);
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulBumpTest::OnOpened() { OpenSettings(); }

void ScreenModulBumpTest::Leave(int reason)
{
    (void)reason;
    KillTimer(PHASE_TIMER);
    m_valueDevice.reset();
    instrumentConfig.SaveBumpTest();
    DeleteViews();
    DestroyRecPreview();
}

void ScreenModulBumpTest::DeleteViews()
{
    if (m_messageLine) {
        m_messageLine->DestroyWindow();
        m_messageLine.reset();
    }
    if (m_valuesWindow) {
        m_valuesWindow->DestroyWindow();
        m_valuesWindow.reset();
    }
    m_view = View::NONE;
}

void ScreenModulBumpTest::OpenSettings()
{
    BumpTestDialog dialog;
    dialog.SetSettings(instrumentConfig.bumpTest);
    if (dialog.DoModal()) {
        ApplySettings(dialog.GetSettings());
    }
    if (m_view == View::NONE) {
        ShowTriggerView();
    }
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulBumpTest::ApplySettings(const Tools::BumpTestSettings& settings)
{
    KillTimer(PHASE_TIMER);
    m_valueDevice.reset();
    DeleteViews();
    instrumentConfig.bumpTest = settings;
    ShowTriggerView();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulBumpTest::ShowTriggerView()
{
    DeleteViews();
    m_view = View::TRIGGER;
    m_messageLine = std::make_unique<k6120::CGraphDisplay>();
    m_messageLine->SetBackground(gui::COLORREF{0x00C0FFFF});
    m_messageLine->SetTextColour(gui::COLORREF{0});
    m_messageLine->Create(this, GetWorkRect(), MESSAGE_ID);
    m_valuesWindow = std::make_unique<k6120::CGraphValues>();
    m_valuesWindow->SetCellCount(1);
    m_valuesWindow->SetCellIndex(0, instrumentConfig.bumpTest.channel);
    m_valuesWindow->Create(this, GetWorkRect(), VALUES_ID);
    Relayout();
}

void ScreenModulBumpTest::Relayout()
{
    if (!m_messageLine) {
        return;
    }
    const gui::Rect work = GetWorkRect();
    gui::Rect top = work;
    top.bottom = top.top + m_messageLine->HeightForLines(1);
    PlaceGraphAndRedraw(m_messageLine.get(), top);
    if (m_valuesWindow) {
        gui::Rect rest = work;
        rest.top = top.bottom;
        PlaceGraphAndRedraw(m_valuesWindow.get(), rest);
    }
    SetMessage(m_message);
}

void ScreenModulBumpTest::SetMessage(const std::wstring& text)
{
    m_message = text;
    if (m_messageLine) {
        m_messageLine->SetText(text);
    }
}

void ScreenModulBumpTest::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    if (bar != nullptr && GetMenuList() == nullptr && GetTopSelectList() == nullptr) {
        bar->SetItemText(texts::Moduls.BumpTest, 0, widgets::CMyStatusBar::TEXT_LEFT);
        if (bar->LastItemIndex() >= 1) {
            bar->SetItemText(platform::FormatWide(L"%s %d", texts::MenuSensors.Ac, instrumentConfig.bumpTest.channel + 1),
                             1, widgets::CMyStatusBar::TEXT_LEFT);
        }
    }
    SetMessage(m_valueDevice ? texts::BumpTest.MakeHits : texts::BumpTest.PressStartForMeasuring);
}

// ---- the trigger-setting phase ------------------------------------------------------------------

void ScreenModulBumpTest::StartTriggerPhase()
{
    if (m_valueDevice || m_view != View::TRIGGER || CheckBatteryLow(false) || CheckInstrumentIdle() == 0) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    auto device = std::make_unique<AcqCoreValue>();
    KM7Device::ErrorList errors;
    if (!device->Init(instrumentConfig.bumpTest.channel, errors)) {
        std::wstring lines;
        for (const std::wstring& line : errors) {
            lines += (lines.empty() ? L"" : L"\n") + line;
        }
        ShowOkBox(texts::Messages.Error, lines);
        return;
    }
    ConfirmInstrumentMode(false);
    if (!device->Start()) {
        appLog.WriteFormatted(0, L"Peak device did not start");
        return;
    }
    m_valueDevice = std::move(device);
    m_peak.Reset();
    SetTimer(PHASE_TIMER, FAST_TICK_MS);
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulBumpTest::ShowPeak(const ChannelReading& reading)
{
    if (!m_valuesWindow) {
        return;
    }
    k6120::LevelMeterReading shown;
    shown.value = reading.value;
    shown.factor = reading.factor;
    shown.unit = reading.unit;
    shown.status1 = reading.icpError != 0;
    shown.status2 = reading.overload != 0;
    m_valuesWindow->SetValues(&shown, 1);
    m_valuesWindow->Redraw();
}

void ScreenModulBumpTest::OnTimer(gui::UINT id)
{
    if (id != PHASE_TIMER) {
        ScreenModul::OnTimer(id);
        return;
    }
    if (m_valueDevice) {
        m_peak = m_valueDevice->GetCurrent();
        ShowPeak(m_peak);
    }
}

void ScreenModulBumpTest::RequestStop()
{
    if (m_valueDevice) {
        EndPhase();
    }
}

void ScreenModulBumpTest::EndPhase()
{
    KillTimer(PHASE_TIMER);
    if (m_valueDevice) {
        m_valueDevice->GetOverallMax(m_peak);
        m_valueDevice->Stop();
        m_valueDevice.reset();
    }
    ShowPeak(m_peak);
    appLog.WriteFormatted(0, L"Meas stopped");
    UpdateKeyBar();
    UpdateTitle();
}

// ---- keys -----------------------------------------------------------------------------------------

void ScreenModulBumpTest::SetupSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    for (int i : {0, 1, 3, 4, 7, 10, 11, 13, 14}) {
        bar.SetKey(i, nullptr, nullptr, false, 0);
    }
    const bool measuring = IsMeasuring();
    bar.SetKey(2, nullptr, measuring ? &texts::Buttons.Stop : &texts::Buttons.NewTest, true, 0);
    bar.SetKey(5, nullptr, measuring ? nullptr : &texts::MenuProject.Export, false, 0);
    bar.SetKey(6, nullptr, measuring ? nullptr : &texts::Menu.Sensors, !measuring, 0);
    bar.SetKey(8, nullptr, measuring ? nullptr : &texts::Menu.Global, !measuring, 0);
    bar.SetKey(9, nullptr, measuring ? nullptr : &texts::Menu.MainScreen, !measuring, 0);
    bar.SetKey(12, nullptr, &texts::Buttons.Start, m_view != View::NONE && !measuring, 0);
}

void ScreenModulBumpTest::SetupKeys()
{
    FnKeyBar::ClearKeys();
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    if (m_view == View::NONE) {
        return;
    }
    const bool measuring = IsMeasuring();
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !measuring, nullptr, measuring ? nullptr : &m_startKey);
    FnKeyBar::SetKey(6, &texts::MenuProject.Export, false, nullptr, nullptr);
    const bool shortcut = IsShortcutActive(F9_SHORTCUT) && !measuring;
    FnKeyBar::SetKeyText(7, GetShortcutText(F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Buttons.NewTest, !measuring, nullptr, measuring ? nullptr : &m_settingsKey);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !measuring, nullptr, measuring ? nullptr : &Handlers().mainMenu);
}

void ScreenModulBumpTest::EscKey()
{
    if (IsMeasuring()) {
        RequestStop();
    } else if (m_view == View::NONE) {
        OpenSettings();
    } else {
        LeaveToHome();
    }
}

void ScreenModulBumpTest::StartKey()
{
    if (!CloseNotifyWnd() && !IsMeasuring()) {
        StartTriggerPhase();
    }
}

bool ScreenModulBumpTest::OnEnterKey()
{
    StartKey();
    return true;
}

bool ScreenModulBumpTest::OnEscapeKey()
{
    if (CloseNotifyAndStop()) {
        return true;
    }
    if (IsMeasuring()) {
        RequestStop();
    } else {
        OpenSettings();
    }
    return true;
}

utils::HookRegistration RegisterBumpTestApp()
{
    return RegisterAppScreen(APP_BUMP_TEST, [] { return std::make_unique<ScreenModulBumpTest>(); });
}

bool ScreenModulBumpTest::OnAfterKey()
{
    UpdateTitle();
    return true;
}
