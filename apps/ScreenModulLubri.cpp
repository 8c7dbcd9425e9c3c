#include "apps/ScreenModulLubri.hpp"

#include "apps/WndLubri.hpp"
#include "dialogs/LubriDialog.hpp"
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

constexpr gui::UINT WINDOW_ID = 1;
// The overall value is an acceleration in g.
constexpr const wchar_t* OVERALL_UNIT = L"g";

}  // namespace

ScreenModulLubri::ScreenModulLubri()
    : m_settingsKey(this, &ScreenModulLubri::SettingsKey), m_escKey(this, &ScreenModulLubri::EscKey)
{
}

ScreenModulLubri::~ScreenModulLubri() { DestroyViews(); }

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
    DestroyViews();
    DestroyRecPreview();
    instrumentConfig.SaveLubri();
}

void ScreenModulLubri::CreateViews()
{
    DestroyViews();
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
    for (int key = 0; key <= 8; ++key) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
    FnKeyBar::SetKey(8, &texts::MenuGlobals.MENU, true, nullptr, &Handlers().mainMenu);
    FnKeyBar::SetKey(9, &texts::Menu.LubriSettings, true, nullptr, &m_settingsKey);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, false, nullptr, nullptr);
}

void ScreenModulLubri::EditSettings()
{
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
    LeaveToHome();
    return false;
}

void ScreenModulLubri::EscKey() { LeaveToHome(); }

utils::HookRegistration RegisterLubriApp()
{
    return RegisterAppScreen(APP_LUBRICATION, [] { return std::make_unique<ScreenModulLubri>(); });
}
