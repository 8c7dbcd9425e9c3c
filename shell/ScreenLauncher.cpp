/*
 * Builds and runs a paged grid of app buttons. On creation the offered apps are filtered by a JSON
 * settings file and turned into icon children whose control id is the app number; the layout step
 * then derives columns, rows and pages from the skin's sizes. After that the keyboard focus is the
 * selection: arrows, page keys, dots and swipes pick a button index, show its page and focus it,
 * and opening an app reads the focused id back and posts it to the parent. Page arithmetic relies
 * on m_pageStart being a multiple of m_buttonsPerPage, so layout has to precede any navigation.
 */
#include "shell/ScreenLauncher.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/gui/Graphics.hpp"
#include "platform/gui/Ui.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DiscMaintenance.hpp"
#include "storage/FileSteps.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/FileUtils.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/Skin.hpp"

#include <json/json.h>

#include <algorithm>
#include <map>

namespace {

// The app number's pair of skin pictures ("analyzer" for every number not listed).
const wchar_t* AppPictureName(int app)
{
    static const std::map<int, const wchar_t*> names{
        {2, L"route"},     {3, L"runup"},     {4, L"balancer"},     {5, L"recorder"}, {6, L"stethoscope"},
        {7, L"lubri"},     {8, L"verdix"},    {9, L"octave"},       {11, L"bumptest"}, {12, L"zdm"},
        {14, L"ultrasound"}, {15, L"thermo"}, {16, L"camera"},      {17, L"galery"},  {18, L"mcsa"},
        {19, L"advbalancer"}, {20, L"wavanimation"}};
    const auto it = names.find(app);
    return it == names.end() ? L"analyzer" : it->second;
}

// Goes from app number to name to position: APP_NAMES and skin.apps run in parallel, so the index
// where the name matches also picks the pictures. A name missing from APP_NAMES yields an empty
// pair.
widgets::AppPicturePair AppPictures(int app)
{
    const widgets::Skin& skin = widgets::GetSkin();
    // Held as a std::wstring so that the == in the loop compares the text and not two pointers.
    const std::wstring name = AppPictureName(app);
    for (int i = 0; i < widgets::Skin::APP_COUNT; ++i) {
        if (name == widgets::Skin::APP_NAMES[i]) {
            return skin.apps[static_cast<std::size_t>(i)];
        }
    }
    return {};
}

bool LauncherNewStyle() { return layoutGlobals.IsNewStyle(); }

// Without a Ui object no key counts as held, so the service combinations are off then.
bool KeyHeld(int vk)
{
    const gui::Ui* ui = gui::Ui::Get();
    return ui && ui->IsKeyDown(vk);
}

}  // namespace

// Keeps the order of the offered apps and drops those switched off. With
// {"hidden":{"a":true,"b":1}} the app whose internal name is "a" disappears, while "b" stays
// because 1 is no boolean. Text that is empty, fails to parse or has no "hidden" object leaves the
// list as it was.
std::vector<int> VisibleApps(const std::vector<int>& offered, const std::string& iconsJson)
{
    // Starts as a JSON null, which is no object, so the loop below hides nothing unless a valid
    // "hidden" object replaces it.
    Json::Value hidden;
    if (!iconsJson.empty()) {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        try {
            // The order matters: root is tested for being an object before it is indexed by name,
            // since jsoncpp throws when a string key is used on an array or a plain value.
            if (reader->parse(iconsJson.data(), iconsJson.data() + iconsJson.size(), &root, &errors) &&
                root.isObject() && root["hidden"].isObject()) {
                hidden = root["hidden"];
            }
        } catch (const Json::Exception&) {
            hidden = Json::Value();
        }
    }
    std::vector<int> apps;
    for (int app : offered) {
        bool isHidden = false;
        const std::string key = k6120::GetAppInternalName(app);
        // An app without an internal name can't be listed in the file and therefore stays visible.
        if (hidden.isObject() && !key.empty() && hidden.isMember(key)) {
            // A value that is no boolean counts as not hidden.
            const Json::Value& value = hidden[key];
            isHidden = value.isBool() && value.asBool();
        }
        if (!isHidden) {
            apps.push_back(app);
        }
    }
    return apps;
}

int& ScreenLauncher::LastLauncherApp()
{
    // A static, so the value outlives the screen object: OnDestroy writes it and the next OnCreate
    // reads it. It starts at 0, which stands for no app in FocusedAppNumber as well.
    static int app = 0;
    return app;
}

ScreenLauncher::ScreenLauncher() = default;

ScreenLauncher::~ScreenLauncher()
{
    // The window goes first so that the focused app is remembered; the buttons and pictures go
    // before the screen part.
    if (IsLive()) {
        DestroyWindow();
    }
    m_buttons.clear();
}

// The steps build on each other: buttons must exist before they are laid out, and the layout must
// have set the page size before a page can be chosen. Returns -1 when the base class fails, before
// anything is loaded.
int ScreenLauncher::OnCreate()
{
    if (Screen::OnCreate() != 0) {
        return -1;
    }
    const widgets::Skin& skin = widgets::GetSkin();
    m_backgroundPicture.Load(skin.background);
    m_normalFrame.Load(skin.iconNotSelected);
    m_focusedFrame.Load(skin.iconSelected);
    CreateButtons();
    LayoutButtons();
    // Matches what LayoutButtons has just shown, the first page. ShowPageOf returns early when the
    // start is unchanged, so for a button on page 0 it relies on that page being visible already.
    m_pageStart = 0;
    if (!m_buttons.empty()) {
        // Falls back to the first button when the remembered app is no longer on offer or has been
        // hidden.
        std::size_t index = 0;
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            if (static_cast<int>(m_buttons[i]->Id()) == LastLauncherApp()) {
                index = i;
                break;
            }
        }
        ShowPageOf(index);
        m_buttons[index]->SetFocus();
    }
    if (!LauncherNewStyle()) {
        widgets::BtnKeyboard::Main().SetKey(5, nullptr, nullptr, false, 0);
    }
    if (widgets::CMyStatusBar* bar = GetMainBar()) {
        bar->SetFirstItemFont(false);
    }
    UpdateKeyBar();
    OnAfterKey();
    return 0;
}

void ScreenLauncher::OnDestroy()
{
    // The window lets go of the focus before it is destroyed: the button that had it last counts.
    const int focused = FocusedAppNumber();
    // By now the focus may be gone, making FocusedAppNumber return 0; m_focusedApp, kept by the
    // icons' focus handler, fills in.
    LastLauncherApp() = focused != 0 ? focused : m_focusedApp;
}

void ScreenLauncher::CreateButtons()
{
    std::string json;
    std::vector<std::uint8_t> bytes;
    const std::wstring iconsPath = utils::JoinPath(GetPaths().dataFolder, L"icons.json");
    // A settings file of a few lines; anything huge is not one.
    if (!GetPaths().dataFolder.empty() && utils::ReadWholeFile(iconsPath, bytes, 1 << 20)) {
        json.assign(bytes.begin(), bytes.end());
    }
    for (int app : VisibleApps(GetInstrument().GetAvailableApps(), json)) {
        auto icon = std::make_unique<widgets::Icon>();
        icon->SetClickHandler([this](widgets::Icon&) { OnButtonClick(); });
        // Records the app on each focus change, for OnDestroy to use once no button has the focus
        // any more.
        icon->SetFocusHandler([this](widgets::Icon& focused) { m_focusedApp = static_cast<int>(focused.Id()); });
        icon->SetLabel(&k6120::GetAppDisplayName(app));
        icon->SetLook(&m_canvas, &m_focusedFrame, &m_normalFrame);
        icon->SetPictures(AppPictures(app));
        // The icon is created with an empty rectangle and without WS_VISIBLE; LayoutButtons places
        // and shows it. One that can't be created is dropped, so positions in m_buttons have no
        // gaps but need not match positions in the app list.
        if (!icon->Create(this, {}, gui::WS_CHILD | gui::WS_CLIPSIBLINGS, static_cast<gui::UINT>(app))) {
            continue;
        }
        m_buttons.push_back(std::move(icon));
    }
}

// Works out the grid, places each button and prepares the page dots. With no buttons it still
// leaves one column and one row, so m_buttonsPerPage is at least 1 and can be divided by, while
// m_pages becomes 0.
void ScreenLauncher::LayoutButtons()
{
    const widgets::Skin& skin = widgets::GetSkin();
    const gui::Rect work = GetWorkRect();
    const int n = static_cast<int>(m_buttons.size());
    // A skin without icon sizes would divide by zero: one pixel stands in.
    const int px = skin.iconWidth, py = std::max(skin.iconHeight, 1);
    const int stepX = std::max(px + skin.iconSpacingX, 1);
    const int top = skin.iconTop;
    // Example: 20 buttons of 120 x 100 with spacing 40 and 20, work area 800 wide with its bottom
    // at 400, top 40. The step is 160, giving 5 columns; 4 rows are needed but (400 - 20 - 40) /
    // 100 allows 3. That makes 15 per page and (20 + 14) / 15 = 2 pages.
    m_columns = std::max(1, std::min(n, work.Width() / stepX));
    m_rows = std::max(1, std::min((n + m_columns - 1) / m_columns, (work.bottom - skin.iconSpacingY - top) / py));
    m_buttonsPerPage = m_columns * m_rows;
    m_pages = (n + m_buttonsPerPage - 1) / m_buttonsPerPage;
    // Centres the columns in the work area. Half a gap is added because each step includes a full
    // gap, which would otherwise sit entirely on the right.
    const int x0 = work.left + (work.right - m_columns * stepX - work.left) / 2 + skin.iconSpacingX / 2;
    for (int i = 0; i < n; ++i) {
        // The slot within the page: pages lie on top of each other and visibility decides which
        // one is seen. With 15 per page and 5 columns, button 17 gets slot 2, the third place in
        // the top row.
        const int k = i % m_buttonsPerPage;
        const int x = x0 + (k % m_columns) * stepX;
        const int y = top + (k / m_columns) * (py + skin.iconSpacingY);
        m_buttons[static_cast<std::size_t>(i)]->Move({x, y, x + px, y + py});
        m_buttons[static_cast<std::size_t>(i)]->Show(i < m_buttonsPerPage);
    }
    m_severalRows = m_columns < n;
    m_pageDots.clear();
    m_dotTargets.clear();
    // Leaving here for a single page also avoids the division by m_pages - 1 in the dot loop.
    if (m_pages <= 1) {
        return;
    }
    const gui::Rect client = ClientRect();
    const int h = widgets::GetFontHeight(widgets::GetGdiResourceSet().fonts[12]);
    m_pageStrip = client;
    // The strip takes the bottom two font heights of the client area, or less if the rows'
    // computed end lies lower than that.
    m_pageStrip.top = std::max(m_rows * py + top, client.bottom - 2 * h);
    const int s = client.bottom - m_pageStrip.top;
    const int width = 3 * (m_pages - 1) * s;
    const int centre = (client.left + client.right) / 2;
    m_pageStrip.left = centre - width / 2;
    m_pageStrip.right = m_pageStrip.left + width;
    // The dot is three quarters of the font height but stays below the strip's height, with a
    // minimum of one pixel.
    const int d = std::max(1, std::min(3 * h / 4, s - 1));
    for (int i = 0; i < m_pages; ++i) {
        // Spreads the dots so that the first touches the strip's left edge and the last its right
        // edge. A strip from 280 to 520 with three dots of 15 puts them at 280, 392 and 505.
        const int left = m_pageStrip.left + (width - d) * i / (m_pages - 1);
        const gui::Rect dot{left, m_pageStrip.top, left + d, m_pageStrip.top + d};
        m_pageDots.push_back(dot);
        // The touch area is larger than the drawn dot: one diameter to each side and two above and
        // below. The outer dots get one more diameter on their free side.
        gui::Rect target{dot.left - d, dot.top - 2 * d, dot.right + d, dot.bottom + 2 * d};
        if (i == 0) {
            target.left -= d;
        }
        if (i == m_pages - 1) {
            target.right += d;
        }
        m_dotTargets.push_back(target);
    }
}

// Rounds the index down to its page's first button: with 12 per page, index 17 gives 17 / 12 * 12
// = 12. Moves no focus; FocusButton and OnCreate do that afterwards, when the button is visible.
void ScreenLauncher::ShowPageOf(std::size_t index)
{
    if (m_buttonsPerPage <= 0) {
        return;
    }
    const std::size_t per = static_cast<std::size_t>(m_buttonsPerPage);
    const std::size_t start = index / per * per;
    if (start == m_pageStart) {
        return;
    }
    m_pageStart = start;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->Show(i >= start && i < start + per);
    }
    // The strip stays empty while there is one page; otherwise it is repainted so that the filled
    // dot follows the page.
    if (!m_pageStrip.IsEmpty()) {
        InvalidateRect(m_pageStrip, false);
    }
}

// Derived from the first button with the visible style bit: if that is button 12 with 12 per page,
// the page is 1. Returns 0 when no button is visible.
int ScreenLauncher::CurrentPage() const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->Style() & gui::WS_VISIBLE) {
            return static_cast<int>(i) / std::max(m_buttonsPerPage, 1);
        }
    }
    return 0;
}

int ScreenLauncher::FocusedIndex() const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->HasFocus()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ScreenLauncher::FocusedAppNumber() const
{
    const int index = FocusedIndex();
    return index < 0 ? 0 : static_cast<int>(m_buttons[static_cast<std::size_t>(index)]->Id());
}

bool ScreenLauncher::HasFocus() const { return Window::HasFocus() || FocusedIndex() >= 0; }

// The common way to change the selection. The page is shown before the focus is set, so the focus
// doesn't go to a hidden button; an index past the end is ignored.
void ScreenLauncher::FocusButton(std::size_t index)
{
    if (index >= m_buttons.size()) {
        return;
    }
    ShowPageOf(index);
    m_buttons[index]->SetFocus();
}

bool ScreenLauncher::OnArrowKey(int vk)
{
    const int n = static_cast<int>(m_buttons.size());
    if (n == 0) {
        return false;
    }
    // With no button focused the walk starts from the first one, so Left then goes to the last
    // button.
    int index = std::max(FocusedIndex(), 0);
    const int per = m_buttonsPerPage;
    int page = index / per, row = index % per / m_columns, column = index % per % m_columns;
    switch (vk) {
    case gui::VK_LEFT: index = index == 0 ? n - 1 : index - 1; break;
    case gui::VK_RIGHT: index = index + 1 >= n ? 0 : index + 1; break;
    case gui::VK_DOWN:
        // Steps down the column, then to the next column, then to the next page, skipping empty
        // slots of the last page. With 14 buttons, 5 columns and 2 rows, Down from 13 tries 18, 14
        // and 19, all past the end, and lands on 0. Slot 0 is filled whenever n > 0, so the loop
        // ends.
        do {
            if (++row >= m_rows) {
                row = 0;
                if (++column >= m_columns) {
                    column = 0;
                    if (++page >= m_pages) {
                        page = 0;
                    }
                }
            }
            index = page * per + row * m_columns + column;
        } while (index >= n);
        break;
    case gui::VK_UP:
        // The mirror of the Down walk: with the same 14 buttons, Up from 0 tries 19, 14 and 18
        // before it stops at 13.
        do {
            if (--row < 0) {
                row = m_rows - 1;
                if (--column < 0) {
                    column = m_columns - 1;
                    if (--page < 0) {
                        page = m_pages - 1;
                    }
                }
            }
            index = page * per + row * m_columns + column;
        } while (index >= n);
        break;
    default: return true;
    }
    FocusButton(static_cast<std::size_t>(index));
    return true;
}

// Shared by Enter and the icons' click handler. It opens the focused app, not the icon passed to
// the handler. With no button focused it takes the focus, which OnSetFocus hands on to the page's
// first button, and opens nothing.
void ScreenLauncher::OnButtonClick()
{
    const int app = FocusedAppNumber();
    if (app != 0) {
        if (Parent()) {
            Parent()->Post(WM_OPEN_APP, 0, app);
        }
        return;
    }
    SetFocus();
}

bool ScreenLauncher::OnEnterKey()
{
    OnButtonClick();
    return true;
}

bool ScreenLauncher::OnTabKey()
{
    const std::size_t next = m_pageStart + static_cast<std::size_t>(m_buttonsPerPage);
    // No wrap-around: with 20 buttons and 12 per page, the first press goes to button 12 and the
    // next finds 24 past the end and does nothing.
    if (next < m_buttons.size()) {
        FocusButton(next);
    }
    return true;
}

bool ScreenLauncher::OnF10Key()
{
    const std::size_t per = static_cast<std::size_t>(m_buttonsPerPage);
    // Tested before subtracting because the values are unsigned: on the first page the difference
    // would wrap to a huge index.
    if (m_pageStart >= per) {
        FocusButton(m_pageStart - per);
    }
    return true;
}

bool ScreenLauncher::OnF3Key()
{
    // Checked again at the press, as the disc may have changed since the soft key was last set up.
    if (RemoteScriptOnDisc()) {
        RunRemoteControl();
    }
    return true;
}

bool ScreenLauncher::OnBack()
{
    // The combination changes just the log text; both cases continue to the base class.
    appLog.WriteFormatted(0, IsServiceComboHeld(2) ? L"terminating shortcut pressed" : L"exit button pressed");
    return Screen::OnBack();
}

bool ScreenLauncher::OpenMenu1()
{
    if (IsServiceComboHeld(1)) {
        CopyConfigToDisc();
    }
    return true;
}

bool ScreenLauncher::OpenSensorsMenu()
{
    if (IsServiceComboHeld(2)) {
        ToggleMouseCursor();
        return true;
    }
    return Screen::OpenSensorsMenu();
}

bool ScreenLauncher::OpenMainMenu()
{
    if (IsServiceComboHeld(2)) {
        appLog.WriteFormatted(0, L"Execute cmd on button");
        k6120::ExecuteFlashCommands(k6120::BUTTON_COMMAND_PATTERN);
        return true;
    }
    return Screen::OpenMainMenu();
}

void ToggleMouseCursor()
{
    // Starts as shown, so the first call hides the cursor. The state is shared by the whole
    // program, not kept per screen.
    static bool shown = true;
    shown = !shown;
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->GetBackend().ShowCursor(shown);
    }
}

void ScreenLauncher::RunShortcut0()
{
    if (IsServiceComboHeld(2)) {
        appLog.WriteFormatted(0, L"terminating shortcut pressed");
        // Calls the base directly; this class's own OnBack would write a second log line.
        Screen::OnBack();
        return;
    }
    Screen::RunShortcut0();
}

void ScreenLauncher::RunShortcut6()
{
    if (IsServiceComboHeld(1)) {
        CopyConfigToDisc();
        return;
    }
    Screen::RunShortcut6();
}

void ScreenLauncher::RunShortcut7()
{
    if (IsServiceComboHeld(2)) {
        ToggleMouseCursor();
        return;
    }
    Screen::RunShortcut7();
}

void ScreenLauncher::RunShortcut8()
{
    if (IsServiceComboHeld(2)) {
        return;
    }
    Screen::RunShortcut8();
}

// An open menu list or selection list brings its own keys; without either, the first six keys are
// shortcuts and the arrows and Enter drive the grid.
void ScreenLauncher::SetupKeys()
{
    using widgets::FnKeyBar;
    if (GetMenuList()) {
        SetMenuListKeys();
    } else if (GetTopSelectList()) {
        SetSelectListKeys(false);
    } else {
        FnKeyBar::ClearKeys();
        // Every shortcut key is live: an unassigned one (".") opens the shortcuts dialog for itself.
        for (int i = 0; i < 6; ++i) {
            FnKeyBar::SetKeyText(i, GetShortcutText(i), true, nullptr, &Handlers().shortcuts[static_cast<std::size_t>(i)]);
        }
    }
    for (int i = 6; i < 9; ++i) {
        // With a selection list open, key 6 is left as SetSelectListKeys set it.
        if (i == 6 && GetTopSelectList()) {
            continue;
        }
        FnKeyBar::SetKeyText(i, GetShortcutText(i), true, nullptr, &Handlers().shortcuts[static_cast<std::size_t>(i)]);
    }
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, true, nullptr, &Handlers().mainMenu);
    if (!GetMenuList() && !GetTopSelectList()) {
        FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &Handlers().enter);
        FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, nullptr, &Handlers().up);
        FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, true, nullptr, &Handlers().left);
        FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, true, nullptr, &Handlers().right);
        FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, true, nullptr, &Handlers().down);
        // Disabled because OnEscapeKey does nothing on this screen.
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, false, nullptr, nullptr);
    }
}

void ScreenLauncher::SetupSoftKeys()
{
    using widgets::BtnKeyboard;
    if (GetMenuList()) {
        SetMenuListSoftKeys();
        return;
    }
    if (GetTopSelectList()) {
        SetSelectListSoftKeys();
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Main();
    const widgets::KeyImages& images = widgets::GetKeyImages();
    const std::size_t per = static_cast<std::size_t>(std::max(m_buttonsPerPage, 1));
    // The two page keys are enabled by the same tests that OnF10Key and OnTabKey make, so a live
    // key has a page to go to.
    bar.SetKey(BtnKeyboard::SHIFT_KEY, nullptr, &texts::Buttons.PreviousModes, m_pageStart >= per, 0);
    bar.SetKey(BtnKeyboard::TAB_KEY, nullptr, &texts::Buttons.NextModes, m_pageStart + per < m_buttons.size(), 0);
    bar.SetKeyLabel(BtnKeyboard::F3_KEY, nullptr, L"Remote", RemoteScriptOnDisc(), 0);
    bar.SetKey(BtnKeyboard::UP_KEY, &images.up, nullptr, m_severalRows, 0);
    bar.SetKey(BtnKeyboard::DOWN_KEY, &images.down, nullptr, m_severalRows, 0);
    bar.SetKey(BtnKeyboard::LEFT_KEY, &images.left, nullptr, true, 0);
    bar.SetKey(BtnKeyboard::RIGHT_KEY, &images.right, nullptr, true, 0);
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Ok, true, 0);
    bar.SetKey(BtnKeyboard::CANCEL_KEY, nullptr, nullptr, false, 0);
    bar.SetKey(5, nullptr, nullptr, false, 0);
    bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
    bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
    bar.SetKey(7, nullptr, CanUpdate() ? &texts::Menu.Update : nullptr, CanUpdate(), 0);
    bar.SetKey(9, nullptr, &texts::Menu.Exit, true, 0);
}

bool ScreenLauncher::OnAfterKey()
{
    UpdateHeader();
    widgets::CMyStatusBar* bar = GetMainBar();
    const widgets::MySelectDlg* list = GetTopSelectList();
    // A selection list with a title keeps the status bar's text; the mode prompt would overwrite
    // it.
    if (!LauncherNewStyle() && bar && !(list && !list->title.empty())) {
        bar->SetItemText(texts::Launcher.SelectMode, 0, widgets::CMyStatusBar::TEXT_LEFT);
    }
    return true;
}

// Form 2 is form 1 plus a second key, so whenever form 2 is held form 1 is true as well. Any form
// other than 1 is treated as form 2.
bool ScreenLauncher::IsServiceComboHeld(int form)
{
    if (LauncherNewStyle()) {
        const bool first = KeyHeld(gui::VK_ESCAPE) || KeyHeld(gui::VK_DELETE);
        return form == 1 ? first : first && KeyHeld(gui::VK_TAB);
    }
    const bool first = KeyHeld(gui::VK_F10);
    return form == 1 ? first : first && KeyHeld(gui::VK_ESCAPE);
}

void ScreenLauncher::CopyConfigToDisc()
{
    if (!AskYesNo(texts::Messages.ExportConfigQuestion)) {
        return;
    }
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        return;
    }
    // Saved first because the copy is made from the file, which would otherwise lack changes still
    // held in memory.
    instrumentConfig.Save();
    const std::wstring source = utils::JoinPath(GetPaths().dataFolder, L"KM7.cfg");
    const std::wstring target = utils::JoinPath(disc, L"KM7.cfg.cpy");
    // A copy left by an earlier export is replaced, and the user sees how it went.
    const int result = k6120::ReplaceFileSafe(source, target, nullptr);
    if (result == 0) {
        ShowOkBox(L"Export OK", target);
    } else {
        ShowOkBox(L"Error", L"Could not copy file\n" + source + L"\nto\n" + target);
    }
}

// Composes the background once per size, so OnPaint just copies it. Without a background picture
// the canvas keeps the plain fill; if the bitmap can't be created, OnPaint skips the copy.
void ScreenLauncher::OnSize(int cx, int cy)
{
    if (cx < 1 || cy < 1) {
        return;
    }
    m_canvas = gui::Bitmap::Create(cx, cy);
    if (m_canvas.IsNull()) {
        return;
    }
    gui::MemoryDc dc(m_canvas);
    const gui::Rect client{0, 0, cx, cy};
    dc.FillRect(client, widgets::GetGdiResourceSet().fillBrushes[0]);
    if (m_backgroundPicture.IsEmpty()) {
        return;
    }
    const int w = m_backgroundPicture.Width(), h = m_backgroundPicture.Height();
    // The new style accepts a picture up to 15 pixels short on each side: 790 x 470 in an 800 x
    // 480 window is drawn unscaled, 640 x 400 is stretched. The old style draws any picture that
    // fits at its own size and shrinks larger ones.
    const bool ownSize = LauncherNewStyle() ? (w >= cx - 15 && h >= cy - 15) : (w > 0 && h > 0 && cx >= w && cy >= h);
    if (ownSize) {
        m_backgroundPicture.DrawAt(dc, 0, 0);
    } else {
        m_backgroundPicture.DrawStretched(dc, client);
    }
}

// Reports the background as handled without drawing, since OnPaint covers the area from the canvas
// and an extra fill would flicker.
bool ScreenLauncher::OnEraseBkgnd(gui::Dc&) { return true; }

void ScreenLauncher::OnPaint(gui::PaintDc& dc)
{
    if (!m_canvas.IsNull()) {
        dc.BitBlt({0, 0, m_canvas.Width(), m_canvas.Height()}, m_canvas, {0, 0});
    }
    if (m_pages <= 1) {
        return;
    }
    const gui::COLORREF colour = widgets::GetGdiResourceSet().pageDotColour;
    gui::Graphics g(dc);
    const int current = CurrentPage();
    for (std::size_t i = 0; i < m_pageDots.size(); ++i) {
        const gui::Rect& r = m_pageDots[i];
        const gui::RectF box{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                             static_cast<float>(r.Height())};
        if (static_cast<int>(i) == current) {
            g.FillEllipse(gui::ToArgb(colour), box);
        }
        // Each dot gets an outline; the current page's is filled first, so its outline lies on
        // top.
        g.DrawEllipse(gui::GPen{gui::ToArgb(colour), 1.0f, {}, 0, 0}, box);
    }
}

// Passes the focus to the first button of the shown page, so the keys act on a button and not on
// the bare screen.
void ScreenLauncher::OnSetFocus(gui::Window*)
{
    if (m_pageStart < m_buttons.size() && m_buttons[m_pageStart]->IsLive()) {
        m_buttons[m_pageStart]->SetFocus();
    }
}

void ScreenLauncher::TurnPage(int page)
{
    FocusButton(static_cast<std::size_t>(page * m_buttonsPerPage));
}

void ScreenLauncher::OnLButtonDown(gui::Point p)
{
    for (std::size_t i = 0; i < m_dotTargets.size(); ++i) {
        if (m_dotTargets[i].Contains(p)) {
            const std::size_t index = i * static_cast<std::size_t>(m_buttonsPerPage);
            // Touching the current page's dot leaves the focus where it is.
            if (index != m_pageStart && index < m_buttons.size()) {
                FocusButton(index);
            }
            break;
        }
    }
    // A press on a dot also starts a drag. The capture keeps the moves and the release coming here
    // when the pointer leaves the window.
    m_dragging = true;
    m_lastPoint = p;
    SetCapture();
}

void ScreenLauncher::OnMouseMove(gui::Point p)
{
    if (!m_dragging || m_pages <= 0) {
        return;
    }
    const int strip = m_pageStrip.Width();
    const int page = CurrentPage();
    // Moving left by more than the strip's width goes forward, moving right goes back. With a
    // strip of 240 and a press at x = 600, the page turns at x = 359.
    if (p.x < m_lastPoint.x - strip && page < m_pages - 1) {
        TurnPage(page + 1);
    } else if (p.x > m_lastPoint.x + strip && page > 0) {
        TurnPage(page - 1);
    } else {
        return;
    }
    // Reset only after a turn, so slow movement adds up, and the next page takes another full
    // strip width.
    m_lastPoint = p;
}

void ScreenLauncher::OnLButtonUp(gui::Point)
{
    m_dragging = false;
    // Released only if this window still holds the capture; another window may have taken it
    // during the drag.
    if (GetCapture() == this) {
        ReleaseCapture();
    }
}
