#include "apps/ScreenModulBumpTest.hpp"

#include "dialogs/BumpTestDialog.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "shell/AppScreens.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"

using widgets::FnKeyBar;

namespace {

constexpr int F9_SHORTCUT = 7;
constexpr gui::UINT MESSAGE_ID = 1;
constexpr gui::UINT VALUES_ID = 2;

}  // namespace

ScreenModulBumpTest::ScreenModulBumpTest()
    : m_settingsKey(this, &ScreenModulBumpTest::SettingsKey), m_escKey(this, &ScreenModulBumpTest::EscKey)
{
}

ScreenModulBumpTest::~ScreenModulBumpTest() { DeleteViews(); }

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
    SetMessage(texts::BumpTest.PressStartForMeasuring);
}

// ---- keys -----------------------------------------------------------------------------------------

void ScreenModulBumpTest::SetupSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    for (int i : {0, 1, 3, 4, 7, 10, 11, 13, 14}) {
        bar.SetKey(i, nullptr, nullptr, false, 0);
    }
    bar.SetKey(2, nullptr, &texts::Buttons.NewTest, true, 0);
    bar.SetKey(5, nullptr, &texts::MenuProject.Export, false, 0);
    bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
    bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
    bar.SetKey(9, nullptr, &texts::Menu.MainScreen, true, 0);
    bar.SetKey(12, nullptr, &texts::Buttons.Start, m_view != View::NONE, 0);
}

void ScreenModulBumpTest::SetupKeys()
{
    FnKeyBar::ClearKeys();
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    if (m_view == View::NONE) {
        return;
    }
    FnKeyBar::SetKey(6, &texts::MenuProject.Export, false, nullptr, nullptr);
    const bool shortcut = IsShortcutActive(F9_SHORTCUT);
    FnKeyBar::SetKeyText(7, GetShortcutText(F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Buttons.NewTest, true, nullptr, &m_settingsKey);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, true, nullptr, &Handlers().mainMenu);
}

void ScreenModulBumpTest::EscKey()
{
    if (m_view == View::NONE) {
        OpenSettings();
    } else {
        LeaveToHome();
    }
}

bool ScreenModulBumpTest::OnEnterKey()
{
    CloseNotifyWnd();
    return true;
}

bool ScreenModulBumpTest::OnEscapeKey()
{
    if (CloseNotifyAndStop()) {
        return true;
    }
    OpenSettings();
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
