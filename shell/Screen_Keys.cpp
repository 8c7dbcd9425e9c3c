/*
 * Routes a pressed key to the open menu list, the top select list or the screen itself, then sets
 * the keys up again for the state the key left behind. In the new style FnKeyBar dispatches to the
 * handler bound to the key; in the classic style OnKeyClassic switches on the code, while
 * BtnKeyboard supplies labels and enabled states. UpdateKeyBar lets the screen bind its keys
 * first, then works out the reachable key pages and fills in Home, Tab, Back and Space. List
 * handlers look their list up when pressed, and the volume methods go through audio callbacks that
 * may be unset.
 */
#include "shell/Screen.hpp"

#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/DlgFind.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/LayerWnd.hpp"

namespace {

using widgets::BtnKeyboard;
using widgets::FnKeyBar;

bool KeysNewStyle() { return widgets::GetGuiMetrics().IsNewStyle(); }

// Bit 30 of a key message's flags: set when the key was already down, which means auto-repeat.
constexpr gui::LPARAM REPEAT_FLAG = 0x40000000;
constexpr int KEYS_VK_B = 66;
// Codes beyond the 19 instrument keys that key maps bind.
constexpr int EXTRA_CODES[] = {gui::VK_SPACE, gui::VK_PRIOR, gui::VK_NEXT, KEYS_VK_B};

void KeysEmptyKey(int index) { FnKeyBar::SetKey(index, nullptr, false, nullptr, nullptr); }

}  // namespace

// ---- routing -------------------------------------------------------------------------------------

bool Screen::OnKey(int code, gui::LPARAM flags)
{
    // The results of both routes are dropped; the caller gets the answer of OnAfterKey. Members
    // are used after the handler has returned, so a handler must not destroy the screen directly.
    if (KeysNewStyle()) {
        FnKeyBar::DispatchKey(code, flags);
    } else {
        OnKeyClassic(code, flags);
    }
    UpdateKeyBar();
    return OnAfterKey();
}

bool Screen::IsSoftKeyDisabled(int code) const
{
    if (KeysNewStyle()) {
        return !FnKeyBar::IsKeyEnabled(code);
    }
    // The classic style asks the same bar that the soft-key methods fill, so an enabled state set
    // there also governs the key itself.
    return !BtnKeyboard::IsKeyEnabled(BtnKeyboard::Main(), code);
}

bool Screen::ClassicArrow(int code, gui::LPARAM flags)
{
    if ((flags & REPEAT_FLAG) != 0) {
        // A held arrow acts only on every fourth auto-repeat.
        if (m_arrowRepeat < 3) {
            ++m_arrowRepeat;
            return true;
        }
        // Grows by one for each repeat that acts: 1 on the press, 2 on the fourth repeat, 3 on the
        // eighth. A new press starts again at 1.
        ++m_arrowAcceleration;
    } else {
        m_arrowAcceleration = 1;
    }
    m_arrowRepeat = 0;

    // An open menu list comes before the select lists, and those come before the screen's own
    // arrow handling.
    if (m_menuList) {
        switch (code) {
        case gui::VK_UP: m_menuList->OnKeyUp(); break;
        case gui::VK_DOWN: m_menuList->OnKeyDown(); break;
        case gui::VK_LEFT: m_menuList->OnKeyLeft(); break;
        // The default can stand for Right because OnKeyClassic passes only the four arrow codes.
        default: m_menuList->OnKeyRight(); break;
        }
        return true;
    }
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        switch (code) {
        case gui::VK_UP: list->OnKeyUp(); break;
        case gui::VK_DOWN: list->OnKeyDown(); break;
        case gui::VK_LEFT: list->OnKeyLeft(); break;
        default:
            // In the classic style the Right key carries the Properties label, see
            // SetSelectListSoftKeys, so it opens the properties of the list on top instead of
            // moving right.
            if (list->offersProperties && !KeysNewStyle()) {
                if (list == m_overlayList.get()) {
                    OnOverlayListProperties();
                } else {
                    OnBaseListProperties();
                }
            } else {
                list->OnKeyRight();
            }
            break;
        }
        return true;
    }
    OnArrowKey(code);
    return true;
}

bool Screen::OnKeyClassic(int code, gui::LPARAM flags)
{
    // A key whose soft key is off is dropped before anything else, for arrows and other keys
    // alike.
    if (IsSoftKeyDisabled(code)) {
        return false;
    }
    // Arrows branch off before the repeat filter because they have their own slower repeat.
    if (code == gui::VK_LEFT || code == gui::VK_UP || code == gui::VK_RIGHT || code == gui::VK_DOWN) {
        return ClassicArrow(code, flags);
    }
    // Other keys act once per press; their repeats are swallowed and reported as handled.
    if ((flags & REPEAT_FLAG) != 0) {
        return true;
    }
    widgets::MySelectDlg* list = GetTopSelectList();
    // Tells which of the two lists is on top, so that its custom keys reach the right set of
    // handlers.
    const bool overlay = list && list == m_overlayList.get();
    switch (code) {
    case gui::VK_TAB:
        if (m_menuList) {
            return true;
        }
        if (list) {
            // Without pages the key is still consumed, so it does not reach the screen behind the
            // list.
            if (list->hasPages) {
                list->PageDown();
            }
            return true;
        }
        return OnTabKey();
    case gui::VK_RETURN:
        if (m_menuList) {
            m_menuList->OnKeyEnter();
        } else if (list) {
            list->OnKeyEnter();
        } else {
            return OnEnterKey();
        }
        return true;
    case gui::VK_ESCAPE:
        if (m_menuList) {
            m_menuList->Cancel();
        } else if (list) {
            list->OnKeyEscape();
        } else {
            return OnEscapeKey();
        }
        return true;
    // Space and B go to the screen without asking whether a menu or list is open.
    case gui::VK_SPACE: OnSpaceKey(); return true;
    case KEYS_VK_B: OnBKey(); return true;
    case gui::VK_F1 + 1:  // F2
        if (m_menuList) {
            return true;
        }
        if (list) {
            // A custom label takes the key away from Find. SetSelectListSoftKeys labels the key by
            // the same order of tests, so the two must be changed together.
            if (!list->customKey1Label.empty()) {
                overlay ? OnOverlayListKey1() : OnBaseListKey1();
            } else if (list->findAllowed) {
                FindInList();
            }
            return true;
        }
        return OnF2Key();
    case gui::VK_F1 + 2:  // F3
        if (m_menuList) {
            return true;
        }
        if (list) {
            // Same rule as for F2: the custom key comes before the marking toggle.
            if (!list->customKey2Label.empty()) {
                overlay ? OnOverlayListKey2() : OnBaseListKey2();
            } else if (list->IsMultiSelect()) {
                list->ToggleMarking();
            }
            return true;
        }
        return OnF3Key();
    // F4 to F9 are likewise passed on without a check for an open list.
    case gui::VK_F1 + 3: ToggleLanguage(); return true;  // F4
    case gui::VK_F1 + 4: OpenMenu1(); return true;
    case gui::VK_F1 + 5: OpenSensorsMenu(); return true;
    case gui::VK_F1 + 6: OpenMenu3(); return true;
    case gui::VK_F1 + 7: OpenMainMenu(); return true;
    case gui::VK_F1 + 8: OnBack(); return true;  // F9
    case gui::VK_F10:
        if (m_menuList) {
            return true;
        }
        if (list) {
            // Pages up in a list; Tab is the counterpart that pages down.
            if (list->hasPages) {
                list->PageUp();
            }
            return true;
        }
        return OnF10Key();
    default: return false;
    }
}

// ---- key pages -----------------------------------------------------------------------------------

void Screen::SetKeyPage(KeyPage page)
{
    // A number out of range is ignored and the current page stays. This only stores the page; the
    // keys follow at the next UpdateKeyBar.
    if (page >= 0 && page < KEY_PAGE_COUNT) {
        m_keyPage = page;
    }
}

widgets::Ftion* Screen::PageSelector(KeyPage page)
{
    // The address also identifies the page: RecomputeKeyPages recognises a page key by comparing
    // it with this array. A page out of range gives null.
    return page >= 0 && page < KEY_PAGE_COUNT ? &m_pageHandlers[static_cast<std::size_t>(page)] : nullptr;
}

void Screen::NextKeyPage()
{
    const KeyPage start = m_keyPage;
    KeyPage page = start;
    // Steps forward with wrap-around until a page is available. With pages 0, 2 and 4 available,
    // page 2 leads past 3 to 4, and from 4 the search wraps to 0. If no other page is available it
    // ends where it began.
    do {
        page = page + 1 < KEY_PAGE_COUNT ? page + 1 : 0;
    } while (page != start && !IsKeyPageAvailable(page));
    m_keyPage = page;
}

void Screen::RecomputeKeyPages()
{
    // Built anew from the keys now on the bar, so a page whose key has disappeared or is disabled
    // can no longer be reached with Tab. Page 0 needs no key.
    m_pageAvailable.fill(false);
    m_pageAvailable[0] = true;
    m_hasPages = false;
    for (int index = 0; index <= 5; ++index) {  // F2..F7
        if (!FnKeyBar::IsKeyEnabledAt(index)) {
            continue;
        }
        const widgets::Ftion* handler = FnKeyBar::GetHandlerAt(index);
        for (int page = 1; page < KEY_PAGE_COUNT; ++page) {
            // Compares addresses, not contents. An enabled F3 bound to PageSelector(2), for
            // instance, makes page 2 available.
            if (handler == &m_pageHandlers[static_cast<std::size_t>(page)]) {
                m_pageAvailable[static_cast<std::size_t>(page)] = true;
                m_hasPages = true;
            }
        }
    }
}

void Screen::UpdateKeyBar()
{
    auto usable = [](const gui::Window* w) { return w && w->IsLive() && w->IsEnabled(); };
    // One usable window is enough, because an open list may have the input while the screen itself
    // is disabled.
    if (!usable(this) && !usable(m_menuList.get()) && !usable(m_baseList.get()) && !usable(m_overlayList.get())) {
        // A dialog is open over the screen and owns the keys.
        return;
    }
    if (!KeysNewStyle()) {
        SetupSoftKeys();
        return;
    }
    // Cleared before the screen binds its keys, so a code that the new map does not name is dead
    // instead of keeping an earlier handler.
    for (int code : EXTRA_CODES) {
        FnKeyBar::SetHandler(code, false, nullptr);
    }
    // Must precede SetupKeys: SetPreviewKeys sets the flag again if the preview keeps the keys.
    m_previewKeys = false;
    SetupKeys();
    if (!m_previewKeys && m_previewLayer) {
        // The keys went elsewhere: the preview stays on screen but no longer has them.
        m_previewLayer->SetMode(false, true);
        // Forgotten at once, so the preview is told a single time that it lost the keys.
        m_previewLayer = nullptr;
    }
    // The keys that open other pages stand on page 0. On another page the scan would find none of
    // them, so the earlier result is kept there; Tab and Back below rely on it.
    if (m_keyPage == 0) {
        RecomputeKeyPages();
    }
    // A key the screen bound itself keeps its binding; ours are refreshed every time.
    auto unset = [](int index, const widgets::Ftion* ours) {
        const widgets::Ftion* h = FnKeyBar::GetHandlerAt(index);
        return h == nullptr || h == ours;
    };
    if (unset(FnKeyBar::HOME, &m_handlers.goHome)) {
        FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, CanGoHome(), nullptr, &m_handlers.goHome);
    }
    if (unset(FnKeyBar::TAB, &m_nextPageHandler)) {
        FnKeyBar::SetKey(FnKeyBar::TAB, nullptr, m_hasPages, nullptr, &m_nextPageHandler);
    }
    // Back returns to page 0 and is therefore off while that page is shown.
    if (unset(FnKeyBar::BACK, &m_pageHandlers[0])) {
        FnKeyBar::SetKey(FnKeyBar::BACK, nullptr, m_hasPages && m_keyPage != 0, nullptr, &m_pageHandlers[0]);
    }
    // Set last and without a test, so Space runs the screen's handler whatever SetupKeys bound to
    // it.
    FnKeyBar::SetHandler(gui::VK_SPACE, true, &m_handlers.space);
}

// ---- old-style soft keys -------------------------------------------------------------------------

void Screen::SetMenuListSoftKeys()
{
    widgets::ShowSharedDisplaysText(false);
    BtnKeyboard::RefreshArrowIcons();
    BtnKeyboard& bar = BtnKeyboard::Main();
    bar.SetKeyState(BtnKeyboard::UP_KEY, true, 0);
    bar.SetKeyState(BtnKeyboard::DOWN_KEY, true, 0);
    // Off means dead, not just greyed: OnKeyClassic drops keys whose soft key is disabled.
    bar.SetKeyState(BtnKeyboard::LEFT_KEY, false, 0);
    bar.SetKeyState(BtnKeyboard::RIGHT_KEY, false, 0);
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Ok, true, 0);
    bar.SetKey(BtnKeyboard::CANCEL_KEY, nullptr, &texts::Buttons.Cancel, true, 0);
    for (int key : {BtnKeyboard::SHIFT_KEY, BtnKeyboard::F2_KEY, BtnKeyboard::F3_KEY, BtnKeyboard::TAB_KEY}) {
        bar.SetKey(key, nullptr, nullptr, false, 0);
    }
}

void Screen::SetSelectListSoftKeys()
{
    widgets::MySelectDlg* list = GetTopSelectList();
    if (!list) {
        return;
    }
    const int rows = list->RowCount();
    widgets::ShowSharedDisplaysText(false);
    BtnKeyboard::RefreshArrowIcons();
    BtnKeyboard& bar = BtnKeyboard::Main();
    const widgets::KeyImages& images = widgets::GetKeyImages();
    // With fewer than two rows there is nowhere to move.
    bar.SetKey(BtnKeyboard::UP_KEY, &images.up, nullptr, rows >= 2, 0);
    bar.SetKey(BtnKeyboard::DOWN_KEY, &images.down, nullptr, rows >= 2, 0);
    bar.SetKeyState(BtnKeyboard::LEFT_KEY, list->leftAllowed, 0);
    if (list->offersProperties) {
        bar.SetKey(BtnKeyboard::RIGHT_KEY, nullptr, &texts::Buttons.Properties,
                   rows >= 1 && list->SelectionHasProperties(), 0);
    } else {
        bar.SetKey(BtnKeyboard::RIGHT_KEY, &images.right, nullptr, rows >= 1 && list->rightAllowed, 0);
    }
    bar.SetKeyLabel(BtnKeyboard::OK_KEY, nullptr, list->enterLabel, rows >= 1 && list->enterAllowed, 0);
    // While rows are being marked, Esc reads Cancel and is enabled even if the list does not
    // otherwise allow leaving; its own label returns afterwards.
    if (list->IsMarking()) {
        bar.SetKey(BtnKeyboard::CANCEL_KEY, nullptr, &texts::Buttons.Cancel, true, 0);
    } else {
        bar.SetKeyLabel(BtnKeyboard::CANCEL_KEY, nullptr, list->escLabel, list->escAllowed, 0);
    }
    if (list->hasPages) {
        bar.SetKey(BtnKeyboard::SHIFT_KEY, nullptr, &texts::Buttons.PageUp, rows >= 2, 0);
        bar.SetKey(BtnKeyboard::TAB_KEY, nullptr, &texts::Buttons.PageDown, rows >= 2, 0);
    } else {
        bar.SetKey(BtnKeyboard::SHIFT_KEY, nullptr, nullptr, false, 0);
        bar.SetKey(BtnKeyboard::TAB_KEY, nullptr, nullptr, false, 0);
    }
    if (!list->customKey1Label.empty()) {
        // A custom key needs one row to act on, while searching is offered from two rows on.
        bar.SetKeyLabel(BtnKeyboard::F2_KEY, nullptr, list->customKey1Label, rows >= 1, 0);
    } else if (list->findAllowed) {
        bar.SetKey(BtnKeyboard::F2_KEY, nullptr, &texts::Buttons.Find, rows >= 2, 0);
    } else {
        bar.SetKey(BtnKeyboard::F2_KEY, nullptr, nullptr, false, 0);
    }
    if (!list->customKey2Label.empty()) {
        bar.SetKeyLabel(BtnKeyboard::F3_KEY, nullptr, list->customKey2Label, rows >= 1 && list->CustomKey2Applies(), 0);
    } else if (list->IsMultiSelect()) {
        // The label shows the present state of marking, not what the key will do.
        bar.SetKey(BtnKeyboard::F3_KEY, nullptr, list->IsMarking() ? &texts::Buttons.MultiOn : &texts::Buttons.MultiOff,
                   rows >= 2, 0);
    } else {
        bar.SetKey(BtnKeyboard::F3_KEY, nullptr, nullptr, false, 0);
    }
}

// ---- new-style key maps --------------------------------------------------------------------------

void Screen::SetMenuListKeys()
{
    for (int index = 0; index <= 5; ++index) {
        KeysEmptyKey(index);
    }
    // Enter chooses the marked row, Esc closes the menu without a choice.
    FnKeyBar::SetKey(FnKeyBar::ENTER, &texts::Buttons.Ok, true, nullptr, &m_menuEnter);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, nullptr, &m_menuUp);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, true, nullptr, &m_menuDown);
    FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Buttons.Cancel, true, nullptr, &m_menuCancel);
    KeysEmptyKey(FnKeyBar::LEFT);
    KeysEmptyKey(FnKeyBar::RIGHT);
    // Home closes the menu like Esc. Because this is not the goHome handler, UpdateKeyBar leaves
    // the binding alone.
    FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, true, nullptr, &m_menuCancel);
}

void Screen::SetSelectListKeys(bool clearRest)
{
    widgets::MySelectDlg* list = GetTopSelectList();
    if (!list) {
        return;
    }
    // Settles at binding time whether the keys below call the overlay list's handlers or the base
    // list's.
    const bool overlay = list == m_overlayList.get();
    const int rows = list->RowCount();

    // The list's own label wins over Properties. In this style Properties sits on F2, so the Right
    // arrow below stays free for moving.
    if (!list->f2Label.empty()) {
        FnKeyBar::SetKeyText(0, list->f2Label, rows >= 1, nullptr, &m_handlers.listKey0);
    } else if (list->offersProperties) {
        FnKeyBar::SetKey(0, &texts::Buttons.Properties, rows >= 1 && list->SelectionHasProperties(), nullptr,
                         overlay ? &m_handlers.overlayListProperties : &m_handlers.baseListProperties);
    } else {
        KeysEmptyKey(0);
    }
    if (!list->customKey1Label.empty()) {
        FnKeyBar::SetKeyText(1, list->customKey1Label, rows >= 1, nullptr,
                             overlay ? &m_handlers.overlayListKey1 : &m_handlers.baseListKey1);
    } else if (list->findAllowed) {
        FnKeyBar::SetKey(1, &texts::Buttons.Find, rows >= 2, nullptr, &m_handlers.find);
    } else {
        KeysEmptyKey(1);
    }
    if (!list->customKey2Label.empty()) {
        FnKeyBar::SetKeyText(2, list->customKey2Label, rows >= 1 && list->CustomKey2Applies(), nullptr,
                             overlay ? &m_handlers.overlayListKey2 : &m_handlers.baseListKey2);
    } else if (list->IsMultiSelect()) {
        FnKeyBar::SetKey(2, list->IsMarking() ? &texts::Buttons.MultiOn : &texts::Buttons.MultiOff, rows >= 2,
                         nullptr, &m_listMarking);
    } else {
        KeysEmptyKey(2);
    }
    if (!list->f5Label.empty()) {
        // The list's menu key works on an empty list too (it may offer to make or import a row).
        FnKeyBar::SetKeyText(3, list->f5Label, true, nullptr, &m_handlers.listKey3);
    } else if (list->sortAllowed) {
        FnKeyBar::SetKey(3, list->IsSorted() ? &texts::Buttons.SortOn : &texts::Buttons.SortOff, rows >= 2, nullptr,
                         &m_listSort);
    } else {
        KeysEmptyKey(3);
    }
    FnKeyBar::SetKey(4, &texts::Buttons.PageUp, list->hasPages, nullptr, &m_listPageUp);
    FnKeyBar::SetKey(5, &texts::Buttons.PageDown, list->hasPages, nullptr, &m_listPageDown);
    // The page keys outside the F-key row share the handlers of F6 and F7.
    FnKeyBar::SetHandler(gui::VK_PRIOR, list->hasPages, &m_listPageUp);
    FnKeyBar::SetHandler(gui::VK_NEXT, list->hasPages, &m_listPageDown);
    // An empty label means that the list has no use for F8, so the key is off.
    FnKeyBar::SetKeyText(6, list->f8Label, !list->f8Label.empty(), nullptr, &m_handlers.menu1);

    const widgets::KeyImages& images = widgets::GetKeyImages();
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, rows >= 2, &images.up, &m_listUp);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, rows >= 2, &images.down, &m_listDown);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, list->leftAllowed, &images.left, &m_listLeft);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, rows >= 1 && list->rightAllowed, &images.right, &m_listRight);
    FnKeyBar::SetKeyText(FnKeyBar::ENTER, list->enterLabel, rows >= 1 && list->enterAllowed, nullptr, &m_listEnter);
    if (list->IsMarking()) {
        FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Buttons.Cancel, true, nullptr, &m_listEscape);
    } else {
        FnKeyBar::SetKeyText(FnKeyBar::ESC, list->escLabel, list->escAllowed, nullptr, &m_listEscape);
    }
    // Home is allowed only where Esc is, but it calls the list's Cancel, while Esc goes through
    // OnKeyEscape.
    FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, list->escAllowed, nullptr, &m_listCancel);
    // When false, F9 to F11 keep what the caller has bound to them.
    if (clearRest) {
        for (int index = 7; index <= 9; ++index) {
            KeysEmptyKey(index);
        }
    }
}

// ---- list key handlers ---------------------------------------------------------------------------

void Screen::MenuUp()
{
    // The list is checked when the key is pressed, not when it is bound, because it may have
    // closed in between. The handlers below do the same.
    if (m_menuList) {
        m_menuList->OnKeyUp();
    }
}

void Screen::MenuDown()
{
    if (m_menuList) {
        m_menuList->OnKeyDown();
    }
}

void Screen::MenuEnter()
{
    if (m_menuList) {
        m_menuList->OnKeyEnter();
    }
}

void Screen::MenuCancel()
{
    if (m_menuList) {
        m_menuList->Cancel();
    }
}

void Screen::ListUp()
{
    // Asks for the top list at the press, so one handler serves the base list and the overlay
    // list.
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        list->OnKeyUp();
    }
}

void Screen::ListDown()
{
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        list->OnKeyDown();
    }
}

void Screen::ListLeft()
{
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        list->OnKeyLeft();
    }
}

void Screen::ListRight()
{
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        list->OnKeyRight();
    }
}

void Screen::ListEnter()
{
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        list->OnKeyEnter();
    }
}

void Screen::ListEscape()
{
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        list->OnKeyEscape();
    }
}

void Screen::ListCancel()
{
    if (widgets::MySelectDlg* list = GetTopSelectList()) {
        list->Cancel();
    }
}

bool Screen::ToggleMarkingOfTop()
{
    widgets::MySelectDlg* list = GetTopSelectList();
    // False tells the caller that there was no list to act on; the three methods below follow the
    // same rule.
    if (!list) {
        return false;
    }
    list->ToggleMarking();
    return true;
}

bool Screen::ToggleSortOfTop()
{
    widgets::MySelectDlg* list = GetTopSelectList();
    if (!list) {
        return false;
    }
    list->ToggleSort();
    return true;
}

bool Screen::PageUpOfTop()
{
    widgets::MySelectDlg* list = GetTopSelectList();
    if (!list) {
        return false;
    }
    list->PageUp();
    return true;
}

bool Screen::PageDownOfTop()
{
    widgets::MySelectDlg* list = GetTopSelectList();
    if (!list) {
        return false;
    }
    list->PageDown();
    return true;
}

// ---- audio ---------------------------------------------------------------------------------------

namespace {

bool KeysAudioLevel(int& level)
{
    // False when no callback is set or when it reports failure. The level is not to be used then,
    // so callers test the result first.
    const auto get = GetScreenAudio().getLevel.Get();
    return get && get(level);
}
}  // namespace

bool Screen::IsVolumeAboveMin() const
{
    int level = 0;
    // The lowest level that can still go down is -49. One more step gives -50, which
    // GetVolumeLabel shows as 0, and the key goes off.
    return KeysAudioLevel(level) && level >= -49;
}

bool Screen::IsVolumeBelowMax() const
{
    int level = 0;
    // At 99 one step is left; it gives 100, shown as 150, and the key goes off.
    return KeysAudioLevel(level) && level < 100;
}

void Screen::VolumeUp()
{
    int level = 0;
    if (KeysAudioLevel(level)) {
        // Adds one step without testing the range; the limits take effect through the enabled
        // state of the volume keys, set from IsVolumeAboveMin and IsVolumeBelowMax.
        GetScreenAudio().setLevel.Call(level + 1);
    }
}

void Screen::VolumeDown()
{
    int level = 0;
    if (KeysAudioLevel(level)) {
        GetScreenAudio().setLevel.Call(level - 1);
    }
}

void Screen::ToggleSpeakersMute()
{
    const auto isMuted = GetScreenAudio().isMuted.Get();
    // The new state is the reverse of the one read, so without a way to read it nothing is sent.
    if (isMuted) {
        GetScreenAudio().setMuted.Call(!isMuted());
    }
}

std::wstring Screen::GetVolumeLabel() const
{
    std::wstring label = L"\U0001F508 ";
    const auto overloaded = GetScreenAudio().isOverloaded.Get();
    int level = 0;
    // An overload replaces the number. Otherwise the level is shifted by 50, so level 0 reads 50;
    // if it cannot be read, the symbol stands alone.
    if (overloaded && overloaded()) {
        label += texts::Error.Overload;
    } else if (KeysAudioLevel(level)) {
        label += std::to_wstring(level + 50);
    }
    return label;
}

bool Screen::FindInList()
{
    widgets::MySelectDlg* list = m_overlayList ? m_overlayList.get() : m_baseList.get();
    if (!list || !list->IsLive()) {
        return false;
    }
    // Kept from before the dialog, because the list pointer may no longer be valid afterwards.
    const gui::Handle listHandle = list->handle();
    widgets::DlgFindFromSelect dialog(*list);
    if (dialog.DoModal() != 1) {
        return false;
    }
    // The list may have gone while the dialog ran.
    if (gui::Window::FromHandle(listHandle) != list) {
        return false;
    }
    list->SelectByText(dialog.GetResult());
    return true;
}
