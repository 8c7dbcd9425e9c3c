/*
 * Runs the life of a full-window screen: its place on the stack of open screens, its header bars,
 * and the menu and lists that open over it. Creation builds the bars first, derives the shared
 * work area and row heights from them, and then lets the content be made. At most one menu, one
 * overlay list and one base list exist at a time, and ActivateTopChild decides which of them takes
 * the input. Their notifications come back through WindowProc and end in a handler for the chosen
 * row. When a window goes, the screen below becomes current again.
 */
#include "shell/Screen.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/FnKeyBar.hpp"

#include <algorithm>

namespace {

// Holds plain pointers in opening order and owns none of the screens. OnCreate appends and
// OnNcDestroy removes, so the last entry is the screen that becomes current when another one
// closes.
std::deque<Screen*> screenStack;
Screen* currentScreen = nullptr;
// Entry 0 is the top of the area under the main bar, entry 1 under the second bar. Both include
// the top of the content area, so they fit windows placed in the main window and not the screen's
// own client coordinates.
std::array<int, 2> workAreaTop{};

bool ScreenNewStyle() { return widgets::GetGuiMetrics().IsNewStyle(); }

}  // namespace

Screen* GetCurrentScreen() { return currentScreen; }
const std::deque<Screen*>& GetScreenStack() { return screenStack; }
int GetWorkAreaTop(int which) { return workAreaTop[which == 0 ? 0 : 1]; }

ScreenAudio& GetScreenAudio()
{
    static ScreenAudio audio;
    return audio;
}

utils::Hook<bool(bool ask)>& BatteryLowCheck()
{
    static utils::Hook<bool(bool ask)> hook;
    return hook;
}

bool Screen::CheckBatteryLow(bool ask)
{
    // Without an installed check the battery counts as not low.
    const auto check = BatteryLowCheck().Get();
    return check && check(ask);
}

widgets::ScreenListMetrics ComputeScreenListMetrics(int a, int b, int d, int m, int minStatic, int minDynamic, int limit)
{
    // Example with a=16, b=30, d=14, m=5, minimums 40 and 60, limit 400: s = max(30, 48) + 2 = 50
    // and t = 5 + 56 = 61. A static row is 22 + 50 = 72 high and a dynamic row 5 + 70 = 75. The
    // dynamic boxes are 22 + 75 - 1 = 96, 22 + 122 - 1 = 143 and 22 + 183 - 1 = 204, the static
    // box 22 + 216 = 238. The limit cuts the static row and the boxes, but not the dynamic row
    // height.
    const int s = std::max(std::max(b, 3 * a) + 2, minStatic);
    const int t = std::max(m + 4 * d, minDynamic);
    widgets::ScreenListMetrics out;
    out.staticRowHeight = std::min(a + 6 + s, limit);
    out.dynamicRowHeight = std::max(m + 5 * d, minDynamic);
    out.oneRowDynamicBoxHeight = std::min(a + 6 + out.dynamicRowHeight, limit) - 1;
    out.twoRowDynamicBoxHeight = std::min(a + 6 + 2 * t, limit) - 1;
    out.threeRowDynamicBoxHeight = std::min(a + 6 + 3 * t, limit) - 1;
    out.threeRowStaticBoxHeight = std::min(a + 6 + 3 * out.staticRowHeight, limit);
    return out;
}

// ---- construction --------------------------------------------------------------------------------

Screen::KeyHandlers::KeyHandlers(Screen* s)
    : menu1(s, &Screen::OpenMenu1), sensorsMenu(s, &Screen::OpenSensorsMenu), menu3(s, &Screen::OpenMenu3),
      mainMenu(s, &Screen::OpenMainMenu), back(s, &Screen::OnBack), enter(s, &Screen::OnEnterKey),
      escape(s, &Screen::OnEscapeKey), tab(s, &Screen::OnTabKey), f2(s, &Screen::OnF2Key), f3(s, &Screen::OnF3Key),
      f10(s, &Screen::OnF10Key), listKey0(s, &Screen::OnListKey0), listKeyReserved(s, &Screen::OnListKeyReserved),
      listKey3(s, &Screen::OnListKey3), baseListKey1(s, &Screen::OnBaseListKey1),
      baseListKey2(s, &Screen::OnBaseListKey2), overlayListKey1(s, &Screen::OnOverlayListKey1),
      overlayListKey2(s, &Screen::OnOverlayListKey2), baseListProperties(s, &Screen::OnBaseListProperties),
      overlayListProperties(s, &Screen::OnOverlayListProperties), space(s, &Screen::OnSpaceKey),
      left(s, &Screen::OnLeftKey, true), right(s, &Screen::OnRightKey, true), up(s, &Screen::OnUpKey, true),
      down(s, &Screen::OnDownKey, true), leaveToHome(s, &Screen::LeaveToHome), goHome(s, &Screen::GoHome),
      find(s, &Screen::FindInList), volumeUp(s, &Screen::VolumeUp, true), volumeDown(s, &Screen::VolumeDown, true),
      mute(s, &Screen::ToggleSpeakersMute),
      shortcuts{widgets::FtionVoid<Screen>(s, &Screen::RunShortcut0), widgets::FtionVoid<Screen>(s, &Screen::RunShortcut1),
                widgets::FtionVoid<Screen>(s, &Screen::RunShortcut2), widgets::FtionVoid<Screen>(s, &Screen::RunShortcut3),
                widgets::FtionVoid<Screen>(s, &Screen::RunShortcut4), widgets::FtionVoid<Screen>(s, &Screen::RunShortcut5),
                widgets::FtionVoid<Screen>(s, &Screen::RunShortcut6), widgets::FtionVoid<Screen>(s, &Screen::RunShortcut7),
                widgets::FtionVoid<Screen>(s, &Screen::RunShortcut8)}
{
}

Screen::Screen()
    : m_handlers(this),
      m_pageHandlers{widgets::FtionVoid<Screen>(this, &Screen::SetKeyPage0), widgets::FtionVoid<Screen>(this, &Screen::SetKeyPage1),
                     widgets::FtionVoid<Screen>(this, &Screen::SetKeyPage2), widgets::FtionVoid<Screen>(this, &Screen::SetKeyPage3),
                     widgets::FtionVoid<Screen>(this, &Screen::SetKeyPage4), widgets::FtionVoid<Screen>(this, &Screen::SetKeyPage5),
                     widgets::FtionVoid<Screen>(this, &Screen::SetKeyPage6)},
      m_nextPageHandler(this, &Screen::NextKeyPage), m_noPageHandler(this, &Screen::NoKeyPage),
      m_menuUp(this, &Screen::MenuUp, true), m_menuDown(this, &Screen::MenuDown, true),
      m_menuEnter(this, &Screen::MenuEnter), m_menuCancel(this, &Screen::MenuCancel),
      m_listUp(this, &Screen::ListUp, true), m_listDown(this, &Screen::ListDown, true),
      m_listLeft(this, &Screen::ListLeft, true), m_listRight(this, &Screen::ListRight, true),
      m_listEnter(this, &Screen::ListEnter), m_listEscape(this, &Screen::ListEscape),
      m_listCancel(this, &Screen::ListCancel), m_listMarking(this, &Screen::ToggleMarkingOfTop),
      m_listSort(this, &Screen::ToggleSortOfTop), m_listPageUp(this, &Screen::PageUpOfTop),
      m_listPageDown(this, &Screen::PageDownOfTop)
{
}

Screen::~Screen()
{
    // The window goes first so that the stack and the current screen never point at a half
    // destroyed object.
    if (IsLive()) {
        DestroyWindow();
    }
    // The menu and the lists are children of the main window, not of this screen, so they need to
    // be destroyed here explicitly.
    DestroyList(m_menuList);
    DestroySelectList(m_overlayList);
    DestroySelectList(m_baseList);
    // Clears the registered bars just when they are this screen's own; by now OnNcDestroy may have
    // registered those of the screen below, and they have to stay.
    if (widgets::CMyStatusBar::CurrentMainBar() == m_mainBar.get()) {
        widgets::CMyStatusBar::SetCurrentBars(nullptr, nullptr);
    }
    // The key map keeps bare pointers to the handlers; none may survive this screen.
    for (const widgets::Ftion* h : AllHandlers()) {
        widgets::FnKeyBar::ForgetHandler(h);
    }
}

// The destructor uses this list to take the handlers out of the key map. A handler added to the
// class has to be added here too, or the map could keep a pointer to it after the screen is gone.
std::vector<const widgets::Ftion*> Screen::AllHandlers() const
{
    const KeyHandlers& k = m_handlers;
    std::vector<const widgets::Ftion*> all = {
        &k.menu1, &k.sensorsMenu, &k.menu3, &k.mainMenu, &k.back, &k.enter, &k.escape, &k.tab, &k.f2, &k.f3,
        &k.f10, &k.listKey0, &k.listKeyReserved, &k.listKey3, &k.baseListKey1, &k.baseListKey2,
        &k.overlayListKey1, &k.overlayListKey2, &k.baseListProperties, &k.overlayListProperties, &k.space,
        &k.left, &k.right, &k.up, &k.down, &k.leaveToHome, &k.goHome, &k.find, &k.volumeUp, &k.volumeDown,
        &k.mute, &m_nextPageHandler, &m_noPageHandler, &m_menuUp, &m_menuDown, &m_menuEnter, &m_menuCancel,
        &m_listUp, &m_listDown, &m_listLeft, &m_listRight, &m_listEnter, &m_listEscape, &m_listCancel,
        &m_listMarking, &m_listSort, &m_listPageUp, &m_listPageDown};
    for (const auto& h : k.shortcuts) {
        all.push_back(&h);
    }
    for (const auto& h : m_pageHandlers) {
        all.push_back(&h);
    }
    return all;
}

// ---- life cycle ----------------------------------------------------------------------------------

bool Screen::Create(gui::Window* parent)
{
    widgets::ShowSharedDisplaysText(false);
    // Starts the arrow keys afresh, so that a key held down in the previous screen does not carry
    // its speed over.
    m_arrowAcceleration = 1;
    m_arrowRepeat = 0;
    if (ScreenNewStyle()) {
        widgets::FnKeyBar::Reset();
    } else {
        widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
        const widgets::KeyImages& images = widgets::GetKeyImages();
        using B = widgets::BtnKeyboard;
        bar.SetKey(B::UP_KEY, &images.up, nullptr, false, 0);
        bar.SetKey(B::DOWN_KEY, &images.down, nullptr, false, 0);
        bar.SetKey(B::LEFT_KEY, &images.left, nullptr, false, 0);
        bar.SetKey(B::RIGHT_KEY, &images.right, nullptr, false, 0);
        bar.SetKey(B::OK_KEY, nullptr, nullptr, false, 0);
        bar.SetKey(B::CANCEL_KEY, nullptr, nullptr, false, 0);
        for (int key : {B::SHIFT_KEY, B::F2_KEY, B::F3_KEY, B::TAB_KEY}) {
            bar.SetKey(key, nullptr, nullptr, false, 0);
        }
        bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
        bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
    }
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    return gui::Window::Create(parent, area, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | gui::WS_TABSTOP, 1);
}

int Screen::OnCreate()
{
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const int displayTop = metrics.contentArea.top;
    const int mainBarBottom = CreateHeaderBars();
    // The bars must exist before this point, because the work area is measured from their bottoms.
    // In the old style there is no second bar to clear, so both entries are equal.
    workAreaTop[0] = mainBarBottom + displayTop;
    workAreaTop[1] = ScreenNewStyle() ? SecondBarBottom() + displayTop : workAreaTop[0];

    // One and a half times the height left under the main bar: a client height of 480 with a bar
    // ending at 30 gives 450 * 3 / 2 = 675. The metrics are shared and are set before
    // CreateContent, so the content can already use them.
    const int limit = static_cast<int>((static_cast<long long>(ClientRect().Height()) - mainBarBottom) * 3 / 2);
    widgets::GetGuiMetrics().screenList =
        ComputeScreenListMetrics(metrics.smallFontHeight, metrics.largeValueFontHeight, metrics.graphText.textHeight,
                                 5, globals.minimumStaticHeight, globals.minimumDynamicHeight, limit);

    CreateContent();
    SetFocus();
    currentScreen = this;
    screenStack.push_back(this);
    return 0;
}

void Screen::OnNcDestroy()
{
    // Erases by value and not from the end, so a screen that closes below the top leaves the
    // others in order and the top one current.
    std::erase(screenStack, this);
    if (screenStack.empty()) {
        currentScreen = nullptr;
        RegisterHeaderBars(nullptr);
        return;
    }
    currentScreen = screenStack.back();
    RegisterHeaderBars(currentScreen);
    if (ScreenNewStyle()) {
        if (gui::Window* main = Parent()) {
            // The keys still show the closed screen's labels, so the main window is asked to set
            // them up again for the screen that is now current.
            main->Send(WM_REFRESH_KEYS);
        }
    }
}

gui::LRESULT Screen::RunModal(gui::Window* mainWindow)
{
    // Set before anything can ask to leave, since LeaveChecked uses it to choose between ending
    // the modal loop and telling the main window.
    m_modal = true;
    if (!Create(mainWindow)) {
        // The same value that LeaveChecked gives to EndModalLoop, so a caller cannot tell a failed
        // creation from an ordinary leave by it.
        return 2;
    }
    // Over the screen below: a new child starts at the bottom of its siblings.
    BringToTop();
    Invalidate();
    OnOpened();
    const gui::LRESULT result = RunModalLoop();
    if (IsLive()) {
        DestroyWindow();
    }
    // What this screen covered is drawn at once, the main window before the screens on it: a
    // screen below that paints itself first (its keys come back) would be painted over later.
    if (mainWindow != nullptr && mainWindow->IsLive()) {
        mainWindow->Update();
    }
    return result;
}

gui::LRESULT Screen::WindowProc(const gui::Msg& msg)
{
    if (msg.id == WM_MENU_NOTIFY) {
        return OnMenuNotify(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
    }
    if (msg.id == WM_LIST_NOTIFY) {
        return OnListNotify(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
    }
    return gui::Window::WindowProc(msg);
}

void Screen::OnSelectKeyPage(int page)
{
    // Key pages exist in the new style only; a page request in the old style changes nothing.
    if (!ScreenNewStyle()) {
        return;
    }
    SetKeyPage(page);
    if (gui::Window* main = Parent()) {
        main->Send(WM_REFRESH_KEYS);
    }
}

// ---- leaving -------------------------------------------------------------------------------------

bool Screen::LeaveChecked(bool resetPage)
{
    // A busy screen or one that refuses stays exactly as it was: the key page is reset and Leave
    // is called after both tests have passed.
    if (IsBusy() || !CanLeave()) {
        return false;
    }
    if (resetPage) {
        m_keyPage = 0;
    }
    Leave(0);
    // A modal screen just ends its loop, and RunModal destroys the window afterwards. Otherwise
    // the main window gets a posted message, which it handles after this call has returned and not
    // in the middle of the screen's own key handler.
    if (m_modal) {
        EndModalLoop(2);
    } else if (gui::Window* main = Parent()) {
        main->Post(WM_OPEN_APP, 0, 0);
    }
    return true;
}

bool Screen::OnBack()
{
    // The result is dropped: Back reports true even when the screen refuses to leave, while
    // LeaveToHome passes the refusal on.
    LeaveChecked(false);
    return true;
}

bool Screen::LeaveToHome() { return LeaveChecked(true); }

bool Screen::GoHome()
{
    const bool left = LeaveToHome();
    if (left && m_modal) {
        if (gui::Window* main = Parent()) {
            // The screen below goes home as well.
            main->Post(WM_GO_HOME);
        }
    }
    return left;
}

// ---- child lists ---------------------------------------------------------------------------------

widgets::MySelectDlg* Screen::GetTopSelectList() const
{
    // The overlay list lies over the base list, so it wins while both exist. Null when neither is
    // open; an open menu is not considered.
    return m_overlayList ? m_overlayList.get() : m_baseList.get();
}

void Screen::DestroyList(std::unique_ptr<widgets::MyListBox>& list)
{
    if (list) {
        list->DestroyWindow();
        list.reset();
    }
}

void Screen::DestroySelectList(std::unique_ptr<widgets::MySelectDlg>& list)
{
    if (list) {
        list->DestroyWindow();
        list.reset();
    }
}

void Screen::ActivateTopChild()
{
    // Ordered from top to bottom. The first live window is shown, enabled and given the focus;
    // those below it are disabled in the old style and hidden in the new one. The screen itself is
    // disabled in both styles but not hidden, as it is the background. With a menu over a base
    // list in the new style, the menu takes the focus, the list disappears and the screen ignores
    // input.
    gui::Window* order[] = {m_menuList.get(), m_overlayList.get(), m_baseList.get(), this};
    bool first = true;
    for (gui::Window* w : order) {
        if (!w || !w->IsLive()) {
            continue;
        }
        if (first) {
            first = false;
            w->Show(true);
            w->Enable(true);
            gui::Window* parent = w->Parent();
            if (parent && !parent->IsEnabled()) {
                // A window under a disabled parent cannot take the focus.
                parent->Enable(true);
                w->SetFocus();
                parent->Enable(false);
            } else {
                w->SetFocus();
            }
        } else if (!ScreenNewStyle() || w == this) {
            w->Enable(false);
        } else {
            w->Show(false);
        }
    }
    // The old style leaves covered lists visible in the loop above, so the base list is hidden
    // here to keep it from showing around the overlay.
    if (m_overlayList && m_baseList && m_baseList->IsLive()) {
        m_baseList->Show(false);
    }
    if (IsLive()) {
        Invalidate(true);
        Update();
    }
}

// Pass false when the caller goes on to choose the active window itself, as OpenFilledMenu does
// after OpenMenu; otherwise the focus would move twice. The two list closers follow the same rule.
void Screen::CloseMenu(bool activate)
{
    m_title.clear();
    DestroyList(m_menuList);
    if (activate) {
        ActivateTopChild();
    }
}

void Screen::CloseBaseList(bool activate)
{
    DestroySelectList(m_baseList);
    if (activate) {
        ActivateTopChild();
    }
}

void Screen::CloseOverlayList(bool activate)
{
    DestroySelectList(m_overlayList);
    if (activate) {
        ActivateTopChild();
    }
}

// Removes everything first and activates once at the end, so the focus goes straight to the screen
// and not to a list that is about to close.
void Screen::CloseAll()
{
    m_title.clear();
    DestroyList(m_menuList);
    DestroySelectList(m_overlayList);
    CloseBaseList(false);
    ActivateTopChild();
}

std::unique_ptr<widgets::MySelectDlg> Screen::NewSelectList(int id)
{
    auto list = std::make_unique<widgets::MySelectDlg>();
    const gui::Rect placed = NormalRect();
    // The list starts below the second bar even when the screen's window begins higher, so that
    // the bar with the list's title stays visible.
    const gui::Rect rect{placed.left, std::max(placed.top, GetWorkAreaTop(1)), placed.right, placed.bottom};
    if (!list->Create(rect, Parent(), this, static_cast<gui::UINT>(id))) {
        appLog.WriteFormatted(0, L"Screen::NewSelectList: list %d not created", id);
    } else {
        // Over the screen (a new child goes to the bottom): the home screen paints its whole area.
        list->BringToTop();
    }
    // The object is returned even when its window was not created, so a list pointer that is not
    // null does not prove a live window. ActivateTopChild tests IsLive for that reason.
    return list;
}

bool Screen::ShowOverlayList(int id)
{
    m_title.clear();
    DestroyList(m_menuList);
    DestroySelectList(m_overlayList);
    // A base list stays in place underneath and comes back when the overlay closes. The new list
    // is neither laid out nor given the focus here; RefreshTopList does both.
    m_overlayList = NewSelectList(id);
    return true;
}

bool Screen::ShowBaseList(int id)
{
    m_title.clear();
    DestroyList(m_menuList);
    // An overlay belongs to the base list it was opened over, so it goes together with the old
    // one.
    DestroySelectList(m_overlayList);
    CloseBaseList(false);
    m_baseList = NewSelectList(id);
    return true;
}

void Screen::RefreshTopList()
{
    if (widgets::MySelectDlg* top = GetTopSelectList()) {
        top->Relayout();
        top->UpdateLayout(false);
        UpdateHeader();
    }
    ActivateTopChild();
}

gui::Rect Screen::GetWorkRect() const
{
    gui::Rect r = ClientRect();
    r.top = MainBarBottom();
    return r;
}

// ---- menus ---------------------------------------------------------------------------------------

bool Screen::OpenMenu(int id)
{
    // False from this method means that no menu is open, either because the key closed it or
    // because its window could not be made. The caller then has nothing to fill but still has to
    // activate a window.
    if (m_menuList && static_cast<int>(m_menuList->Id()) == id) {
        // A second press of the menu key closes the menu.
        CloseMenu(false);
        return false;
    }
    m_title.clear();
    DestroyList(m_menuList);
    const gui::Rect placed = NormalRect();
    const int top = std::max(placed.top, GetWorkAreaTop(0));
    const gui::Rect rect{placed.left, top, placed.left + placed.Width() / 2, placed.bottom};
    auto menu = std::make_unique<widgets::MyListBox>();
    if (!menu->Create(rect, Parent(), this, static_cast<gui::UINT>(id))) {
        return false;
    }
    // The menu opens over the screen above its key: from the key's left edge, or ending at its
    // right edge where it would not fit.
    const gui::Rect key = MenuKeySpan(id);
    // The key's span is cut to the screen's width: with the screen at 0 to 800, a key from 780 to
    // 860 gives 780 to 800. Without a known key the whole width is used.
    const int left = key.IsEmpty() ? placed.left : std::clamp(key.left, placed.left, placed.right);
    const int right = key.IsEmpty() ? placed.right : std::clamp(key.right, placed.left, placed.right);
    menu->SetBounds(placed.left, placed.right, top, placed.bottom, left, right, top, placed.bottom);
    // Over the screen and its lists (all are children of the main window).
    menu->BringToTop();
    m_menuList = std::move(menu);
    if (ScreenNewStyle()) {
        // The label of the menu's key heads the menu (on one line).
        std::wstring label = widgets::FnKeyBar::GetKeyLabel(5 + id);
        std::replace(label.begin(), label.end(), L'\n', L' ');
        // Kept as well as shown, because UpdateHeader writes it to the second bar again while the
        // menu is open.
        m_title = label;
        if (m_secondBar) {
            m_secondBar->SetBarTitle(m_title);
        }
    }
    widgets::ShowSharedDisplaysText(false);
    if (!ScreenNewStyle()) {
        SetMenuListSoftKeys();
    }
    return true;
}

gui::Rect Screen::MenuKeySpan(int id) const
{
    // The keys whose labels carry the menus: old style F5..F8 of the soft-key bar, new style the
    // label key F8, F9, F10, F11.
    const gui::Window* main = Parent();
    if (!main || id < 1 || id > 4) {
        return {};
    }
    const gui::Window* button = nullptr;
    if (ScreenNewStyle()) {
        button = widgets::FnKeyBar::Button(5 + id);
    } else {
        button = widgets::GetBtnWindows().Button(4 + id);
    }
    if (!button || !button->IsLive()) {
        return {};
    }
    const gui::Rect onScreen = button->WindowRect();
    // Moves the button from screen coordinates to those of the main window, in which the menus are
    // placed: a button at 340 with the window's client area starting at 40 gives 300. An empty
    // result tells OpenMenu that there is no key to align with.
    const gui::Point origin = main->ClientToScreen(gui::Point{0, 0});
    return onScreen.Offset(-origin.x, -origin.y);
}

namespace {

// Shared path of the menus: open, fill, lay out, then select, since the layout and the selection
// need the rows. The steps after the block also run when OpenMenu returned false, so a second key
// press gives the focus back to the list or screen below and restores its keys.
template <class Fill>
bool OpenFilledMenu(Screen& screen, int id, Fill fill)
{
    if (screen.OpenMenu(id)) {
        widgets::MyListBox& menu = *screen.GetMenuList();
        fill(menu);
        menu.Relayout();
        menu.UpdateLayout(false);
        menu.SelectFirstEnabled();
    }
    screen.ActivateTopChild();
    // The menu's keys (Esc closes the menu): a first row that was already selected sends no
    // selection change that would set them.
    screen.UpdateKeyBar();
    return true;
}

}  // namespace

bool Screen::OpenMenu1()
{
    return OpenFilledMenu(*this, 1, [this](widgets::MyListBox& m) { FillMenu1(m); });
}

bool Screen::OpenSensorsMenu()
{
    return OpenFilledMenu(*this, 2, [this](widgets::MyListBox& m) { FillSensorsMenu(m); });
}

bool Screen::OpenMenu3()
{
    return OpenFilledMenu(*this, 3, [this](widgets::MyListBox& m) { FillMenu3(m); });
}

bool Screen::OpenMainMenu()
{
    // The new style shows the main menu as a grid, so menu 4 opens as a list in the old style
    // only.
    if (ScreenNewStyle()) {
        RunMainMenuGrid();
        return true;
    }
    return OpenFilledMenu(*this, 4, [this](widgets::MyListBox& m) { FillMainMenu(m); });
}

gui::LRESULT Screen::OnMenuNotify(int code, int listId)
{
    (void)listId;
    // A notification can arrive when the menu is already closed; there is no row left to read
    // then.
    if (!m_menuList) {
        return 0;
    }
    if (code == widgets::MyCellBox::CODE_ACTIVATE) {
        // The menu number, row and text are read first because CloseMenu destroys the list that
        // holds them. Closing comes before the handler, so a list or screen opened by the handler
        // keeps the focus.
        const int menuId = static_cast<int>(m_menuList->Id());
        const int rowId = m_menuList->GetSelectedId();
        const std::wstring text = m_menuList->GetSelectedTextCopy();
        CloseMenu(true);
        switch (menuId) {
        case 1: OnMenu1Chosen(menuId, rowId, text); break;
        case 2: OnSensorsMenuChosen(menuId, rowId, text); break;
        case 3: OnMenu3Chosen(menuId, rowId, text); break;
        case 4: RunMenuCommand(menuId, rowId, text); break;
        default: break;
        }
    } else if (code == widgets::MyCellBox::CODE_CANCEL) {
        CloseMenu(true);
    }
    // Runs for other codes too, such as a moved selection, so the keys follow the selected row.
    UpdateKeyBar();
    OnAfterKey();
    return 0;
}

gui::LRESULT Screen::OnListNotify(int code, int listId)
{
    // The overlay list gets the notification whenever it exists, whatever the list number says.
    // The selected row and text are read before the handler runs, which may close the list.
    if (m_overlayList) {
        OnOverlayListChosen(code, listId, m_overlayList->GetSelectedId(), m_overlayList->GetSelectedTextCopy());
    } else if (m_baseList) {
        OnBaseListChosen(code, listId, m_baseList->GetSelectedId(), m_baseList->GetSelectedTextCopy());
    }
    UpdateKeyBar();
    OnAfterKey();
    return 0;
}

// ---- header --------------------------------------------------------------------------------------

int Screen::CreateHeaderBars()
{
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const gui::Font* labelFont = &metrics.Font(widgets::GUI_FONT_PANEL);
    const gui::Font* valueFont = &metrics.Font(widgets::GUI_FONT_SMALL);
    const int n = GetHeaderItemCount();
    const int width = ClientRect().Width();
    // The main bar heads the screen; the second bar (new style only) lies under it.
    m_mainBar = std::make_unique<widgets::CMyStatusBar>();
    m_mainBar->SetBottomLine(true);
    // At least one item is made even when the screen asks for none, and at least two in the second
    // bar.
    m_mainBar->Create(this, labelFont, valueFont, std::max(n, 1), 0, 0, width);
    m_secondBar = std::make_unique<widgets::CMyStatusBar>();
    m_secondBar->SetBottomLine(false);
    m_secondBar->SetNewStyleOnly(true);
    // Placed from the bottom of the main bar, so the main bar has to be created first.
    m_secondBar->Create(this, labelFont, valueFont, std::max(n, 2), 0, MainBarBottom(), width);
    RegisterHeaderBars(this);
    return MainBarBottom();
}

int Screen::MainBarBottom() const { return m_mainBar && m_mainBar->IsLive() ? m_mainBar->NormalRect().bottom : 0; }

int Screen::SecondBarBottom() const
{
    // Falls back to the main bar, and through it to 0, so the work area has a valid top without
    // any bar.
    return m_secondBar && m_secondBar->IsLive() ? m_secondBar->NormalRect().bottom : MainBarBottom();
}

void Screen::RegisterHeaderBars(Screen* screen)
{
    widgets::CMyStatusBar::SetCurrentBars(screen ? screen->m_mainBar.get() : nullptr,
                                          screen ? screen->m_secondBar.get() : nullptr);
}

void Screen::UpdateHeader()
{
    const bool newStyle = ScreenNewStyle();
    // An open menu has priority over a list's title, and its heading stays until the menu closes.
    if (newStyle && m_menuList) {
        if (m_secondBar) {
            m_secondBar->SetBarTitle(m_title);
        }
        return;
    }
    const widgets::MySelectDlg* list = GetTopSelectList();
    if (!list) {
        if (m_secondBar) {
            m_secondBar->Show(false);
        }
        m_title.clear();
        return;
    }
    // A list without a title leaves the header as it stands.
    if (list->title.empty()) {
        return;
    }
    // Where the second bar cannot carry the title, it replaces the text of the last item of the
    // main bar, and the second bar is hidden.
    if (!newStyle || !list->hasTitlePlace) {
        if (m_mainBar) {
            m_mainBar->SetItemText(list->title, m_mainBar->LastItemIndex(), widgets::CMyStatusBar::TEXT_LEFT);
        }
        if (m_secondBar) {
            m_secondBar->Show(false);
        }
    } else if (m_secondBar) {
        m_secondBar->SetBarTitle(list->title);
    }
}
