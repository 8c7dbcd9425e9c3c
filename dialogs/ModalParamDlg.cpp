/*
 * Runs a modal settings dialog of rows and the choice list that opens beside the selected row, and
 * reports whether the user saved. DoModal sets up the soft keys, creates the window, puts the
 * neighbouring windows to rest, fills the rows through Rebuild and then loops until EndWith
 * supplies 1 (saved) or 2 (cancelled). Right or Enter on a row leads to OpenChoices. The list
 * sends its keys back as codes to OnChoiceNotify, where ApplyChoice lets the subclass store the
 * item, and Rebuild then shows the new values. m_editedRowIndex ties these steps together, so it
 * must be set before OpenChoices. Subclass hooks and nested dialogs may close windows, hence the
 * repeated checks by handle and IsLive.
 */
#include "dialogs/ModalParamDlg.hpp"

#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Ui.hpp"
#include "text/TextCatalogue.hpp"
#include "units/Unit.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/MyDialog.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

using widgets::BtnKeyboard;
using widgets::FnKeyBar;

namespace {

// Accepts null, so a handle that belongs to no known window simply counts as not being an edit
// control.
bool IsEditControl(const gui::Window* window) { return window && window->ClassName() == L"Edit"; }

// F2 and F3 by their codes (F1 + 1, F1 + 2).
constexpr int VK_F2 = gui::VK_F1 + 1;
constexpr int VK_F3 = gui::VK_F1 + 2;

bool IsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

bool IsKeyMessage(const gui::Msg& msg) { return msg.id >= gui::WM_KEYFIRST && msg.id <= gui::WM_KEYLAST; }

bool IsKeyDown(const gui::Msg& msg) { return msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The choice list.

ModalParamSubmenu::ModalParamSubmenu(ModalParamDlg* owner) : m_owner(owner)
{
    // List kind 2: the choice-list fonts and colours.
    SetBackgroundIndex(2);
    SetDoubleClickNeeded(false);
}

// Key messages are answered true here whether or not they cause an action, except those for an
// edit control or in the F13 to F24 range, which the base class gets. Arrows, Enter and Escape use
// the list's own operations; the other keys become codes that the dialog handles in
// OnChoiceNotify.
bool ModalParamSubmenu::PreTranslateMessage(gui::Msg& msg)
{
    if (!IsKeyMessage(msg)) {
        return MyListBox::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (IsEditControl(gui::Window::FromHandle(msg.target)) || IsKeyManagerKey(vk)) {
        return MyListBox::PreTranslateMessage(msg);
    }
    // Key-up and character messages are swallowed, so one key press acts once, on its key-down.
    if (!IsKeyDown(msg)) {
        return true;
    }
    // Handle and selection are taken before the key acts, because the action may destroy this list
    // or move its selection.
    const gui::Handle self = handle();
    const int before = GetSelectedIndex();
    const bool newStyle = widgets::keylook::IsNewStyle();
    switch (vk) {
    case gui::VK_UP:
        MyListBox::OnKeyUp();
        break;
    case gui::VK_DOWN:
        MyListBox::OnKeyDown();
        break;
    case gui::VK_RETURN:
        MyListBox::OnKeyEnter();
        break;
    case gui::VK_ESCAPE:
        // Clears marks when there are some, else tells the dialog.
        MyListBox::OnKeyEscape();
        break;
    case gui::VK_LEFT:
        Notify(ModalParamDlg::CHOICE_LEFT);
        break;
    case gui::VK_RIGHT:
        Notify(ModalParamDlg::CHOICE_RIGHT);
        break;
    case VK_F3:
        Notify(ModalParamDlg::CHOICE_DELETE);
        break;
    case VK_F2:
        if (newStyle) {
            Notify(ModalParamDlg::CHOICE_SAVE);
        }
        break;
    case gui::VK_HOME:
        if (newStyle) {
            Notify(ModalParamDlg::CHOICE_HOME);
        }
        break;
    default:
        break;
    }
    // The handle test comes first: if the key's action destroyed the list, no member may be read
    // any more. The owner is told only when the selected index really differs, so Up on the first
    // row causes no call if the selection stays there.
    if (gui::Window::FromHandle(self) == this && GetSelectedIndex() != before && m_owner) {
        m_owner->OnChoiceSelChanged();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The dialog.

ModalParamDlg::ModalParamDlg()
{
    // List kind 1: the dialog's fonts and colours.
    SetBackgroundIndex(1);
    SetDoubleClickNeeded(false);
}

// The list goes before the dialog's own window, because it was created with this dialog as its
// owner and holds a pointer to it.
ModalParamDlg::~ModalParamDlg()
{
    DestroyChoiceList();
    if (IsLive()) {
        DestroyWindow();
    }
}

ModalParamSubmenu* ModalParamDlg::GetChoiceList() const
{
    // A list that exists but is hidden counts as closed. CloseChoices(true) relies on this: it
    // keeps the object for reuse, while IsChoiceListOpen already answers false.
    if (m_choiceList && m_choiceList->IsLive() && (m_choiceList->Style() & gui::WS_VISIBLE) != 0) {
        return m_choiceList.get();
    }
    return nullptr;
}

// Whatever is changed on the way in (keys, hidden and disabled windows, close command, parent
// state) is put back after the loop. The answer is true only for result 1.
bool ModalParamDlg::DoModal(bool anchorRight)
{
    if (!gui::Ui::HasSession()) {
        appLog.WriteLine("ModalParamDlg::DoModal: no user session, the dialog is cancelled");
        return false;
    }
    m_editedRowIndex = 0;
    // Read once, so that the setup here and the undo at the end take the same branch and PushKeys
    // is matched by PopKeys.
    const bool newStyle = widgets::keylook::IsNewStyle();
    // Old style: the dialogs' soft-key bar is active for the dialog's life.
    widgets::BtnKeyboardSwitcher oldStyleKeys;
    if (newStyle) {
        FnKeyBar::PushKeys();
    } else {
        widgets::ShowSharedDisplaysText(false);
        oldStyleKeys.Activate();
    }
    SetDialogKeys();

    gui::Window* parent = widgets::GetModalParent();
    // The handle is kept beside the pointer because the parent may be gone when the loop ends;
    // later steps look it up again.
    const gui::Handle parentHandle = parent ? parent->handle() : 0;
    gui::Rect area = widgets::GetGuiMetrics().contentArea;
    // The second header bar names what the dialog edits: the dialog stands below it.
    if (const widgets::CMyStatusBar* second = widgets::CMyStatusBar::CurrentSecondBar();
        parent && second && second->IsVisible()) {
        const int below = parent->ScreenToClient(second->ClientToScreen(gui::Point{0, second->ClientRect().bottom})).y;
        // The clamp keeps the top inside the content area. With an area from 40 to 400, a header
        // ending at 70 gives 70, one ending at 10 gives 40, and one ending at 500 gives 400.
        area.top = std::clamp(below, area.top, area.bottom);
    }
    // Starts as cancelled, so a failed Create, or a dialog that is gone before the loop starts,
    // makes DoModal answer false.
    int result = 2;
    if (parent && Create(area.left, area.right, area.top, area.bottom, anchorRight ? area.right : area.left,
                         area.right, area.top, area.bottom, parent, parent, DIALOG_ID) > 0) {
        UpdateLayout(false);
        Show(true);

        // The other windows of the main window rest while the dialog runs: in the new style a list
        // beside a left-anchored dialog is hidden, every other enabled window is disabled.
        std::vector<gui::Handle> hidden;
        std::vector<gui::Handle> disabled;
        const std::vector<gui::Window*> children = parent->Children();
        const auto self = std::find(children.begin(), children.end(), this);
        // The walk starts at the sibling after the dialog and wraps round. For children A, dialog,
        // B the start is 2, so B and A are visited and the dialog itself ends the walk. If the
        // dialog is not found, the start is 0 and all children are visited.
        const std::size_t start = self == children.end() ? 0 : static_cast<std::size_t>(self - children.begin()) + 1;
        for (std::size_t n = 0; n < children.size(); ++n) {
            gui::Window* item = children[(start + n) % children.size()];
            if (item == this) {
                break;
            }
            if ((item->Style() & gui::WS_TABSTOP) == 0) {
                continue;
            }
            if (newStyle && !anchorRight && dynamic_cast<widgets::MyListBox*>(item) && item->IsVisible()) {
                // Only windows whose state will really change are recorded. A window that was
                // already disabled is in neither vector and so is not enabled by mistake
                // afterwards.
                hidden.push_back(item->handle());
            } else if (item->IsEnabled()) {
                disabled.push_back(item->handle());
            }
        }
        for (gui::Handle h : hidden) {
            gui::Window::FromHandle(h)->Show(false);
        }
        for (gui::Handle h : disabled) {
            gui::Window::FromHandle(h)->Enable(false);
        }
        // The dialog is a child of this window and would get no input under a disabled parent. The
        // answer is kept to disable the parent again at the end.
        const bool parentWasDisabled = parent->Enable(true);

        gui::Ui* ui = gui::Ui::Get();
        auto* top = dynamic_cast<gui::TopWindow*>(ui ? ui->Top() : nullptr);
        const gui::Handle topHandle = top ? top->handle() : 0;
        const bool closeWasEnabled = top ? top->EnableCloseCommand(false) : true;
        // Must come after the windows were put to rest: with a single row, Rebuild(true) opens
        // that row's choices at once, which can already run a text entry.
        Rebuild(true);
        // A subclass hook or nested dialog during Rebuild may have closed the window, so the loop
        // starts only on a live one. An open choice list already has the focus and keeps it.
        if (IsLive()) {
            if (!IsChoiceListOpen()) {
                SetFocus();
            }
            result = static_cast<int>(RunModalLoop());
        }
        // From here on windows are found again through their handles, since any of them may have
        // been destroyed while the loop ran.
        if (auto* t = dynamic_cast<gui::TopWindow*>(gui::Window::FromHandle(topHandle))) {
            t->EnableCloseCommand(closeWasEnabled);
        }

        for (gui::Handle h : disabled) {
            if (gui::Window* w = gui::Window::FromHandle(h)) {
                w->Enable(true);
            }
        }
        for (gui::Handle h : hidden) {
            if (gui::Window* w = gui::Window::FromHandle(h)) {
                w->Show(true);
            }
        }
        if (gui::Window* p = gui::Window::FromHandle(parentHandle); p && parentWasDisabled) {
            p->Enable(false);
        }
        DestroyChoiceList();
        if (IsLive()) {
            DestroyWindow();
        }
        // The focus goes to the parent last, when the dialog and its list no longer exist to take
        // it.
        if (gui::Window* p = gui::Window::FromHandle(parentHandle)) {
            p->SetFocus();
        }
    }

    if (newStyle) {
        FnKeyBar::PopKeys();
    } else {
        oldStyleKeys.Restore();
    }
    if (gui::Window* p = gui::Window::FromHandle(parentHandle)) {
        p->Update();
    }
    return result == 1;
}

// The keys enabled here decide what the dialog reacts to, because PreTranslateMessage drops a
// key-down that IsKeyShownEnabled refuses. In view mode the new style therefore leaves out the
// arrows and F2.
void ModalParamDlg::SetDialogKeys()
{
    if (widgets::keylook::IsNewStyle()) {
        FnKeyBar::ClearKeys();
        const int always[] = {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::HOME};
        for (int index : always) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
        }
        if (!m_viewMode) {
            const int arrows[] = {FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT, FnKeyBar::RIGHT};
            for (int index : arrows) {
                FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
            }
            FnKeyBar::SetKey(FnKeyBar::KeyIndex(VK_F2), &texts::Buttons.Save, true, nullptr, nullptr);
        }
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    if (m_viewMode) {
        bar.Reset(1);
        const widgets::KeyImages& images = widgets::GetKeyImages();
        bar.SetKey(BtnKeyboard::OK_KEY, &images.start, &texts::Buttons.Ok, true, 0);
        bar.SetKey(BtnKeyboard::CANCEL_KEY, &images.stop, &texts::Buttons.Cancel, true, 0);
    } else {
        bar.SetNavigationKeys(true, true, true, true);
        // The left key is labelled Save because OnKeyLeft closes the dialog with result 1.
        bar.SetKey(BtnKeyboard::LEFT_KEY, nullptr, &texts::Buttons.Save, true, 0);
    }
}

// Undoes the key changes made for an open choice list: OpenChoices replaces the Save label of the
// old-style left key with an image, and a subclass may have enabled F3 through ShowDeleteKey.
void ModalParamDlg::RestoreSaveKey()
{
    if (widgets::keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::KeyIndex(VK_F2), &texts::Buttons.Save, true, nullptr, nullptr);
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.SetKey(BtnKeyboard::LEFT_KEY, nullptr, &texts::Buttons.Save, true, 0);
    bar.SetKeyState(BtnKeyboard::F3_KEY, false, 0);
}

// A state other than 1 still shows the delete label, but with the key disabled.
void ModalParamDlg::ShowDeleteKey(std::int32_t state)
{
    if (widgets::keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::KeyIndex(VK_F3), &texts::Buttons.Delete, state == 1, nullptr, nullptr);
        return;
    }
    BtnKeyboard::Dialog().SetKey(BtnKeyboard::F3_KEY, nullptr, &texts::Buttons.Delete, state == 1, 0);
}

// Rows are thrown away and built anew from the subclass's data, then the edited row is found again
// by its id, since its index may have shifted. If row id 7 was at index 2 and BuildRows now adds a
// row above it, the search moves m_editedRowIndex to 3.
void ModalParamDlg::Rebuild(bool initial)
{
    // Must be read before RemoveAll, while the index still refers to the old rows.
    const int rememberedId = GetRowId(m_editedRowIndex);
    RemoveAll();
    BuildRows();
    // Counted before the Save row is added, so 1 means a single row from the subclass.
    // Rebuild(false) clears the mode.
    m_singleRowMode = initial && !m_viewMode && GetCellCount() == 1;
    if (m_viewMode) {
        ClearSelection();
    } else {
        AddRow(texts::Buttons.Save, {}, SAVE_ROW_ID, 0, {}, 0, {}, {}, ROW_ACTION, true);
        const int count = GetCellCount();
        // The new list may be shorter than the old one; an index outside it falls back to the
        // first row.
        if (m_editedRowIndex < 0 || m_editedRowIndex >= count) {
            m_editedRowIndex = 0;
        }
        if (rememberedId != SAVE_ROW_ID && GetRowId(m_editedRowIndex) != rememberedId) {
            // Row 0 stands if the remembered id no longer exists.
            m_editedRowIndex = 0;
            for (int i = 0; i < count; ++i) {
                if (GetRowId(i) == rememberedId) {
                    m_editedRowIndex = i;
                    break;
                }
            }
        }
        if (IsCellEnabled(m_editedRowIndex)) {
            Select(m_editedRowIndex, true);
        } else {
            SelectFirstEnabled();
            // Without any enabled row the selection may be negative; the index is kept at 0 or
            // above.
            m_editedRowIndex = std::max(0, GetSelectedIndex());
        }
    }
    if (IsLive()) {
        UpdateLayout(false);
        Invalidate(true);
    }
    // OnKeyRight works on the selected row, so this has to follow the selection above. A nested
    // Rebuild(false) has cleared the mode and cannot come back here.
    if (m_singleRowMode) {
        OnKeyRight();
    }
}

// Saves and closes if the subclass agrees. CanClose may have shown a message box, so after a
// refusal the focus is fetched back.
void ModalParamDlg::OnKeyLeft()
{
    if (m_viewMode) {
        return;
    }
    if (CanClose()) {
        EndWith(1);
    } else {
        TakeFocusBack();
    }
}

// Depending on the state this closes a view-only dialog, saves on the Save row, closes the list if
// it is open for the selected row, or opens the choices of that row.
void ModalParamDlg::OnKeyRight()
{
    if (m_viewMode) {
        EndWith(2);
        return;
    }
    const int selected = GetSelectedIndex();
    if (selected < 0 || !IsCellEnabled(selected)) {
        return;
    }
    if (GetRowId(selected) == SAVE_ROW_ID) {
        if (CanClose()) {
            EndWith(1);
        } else {
            TakeFocusBack();
        }
        return;
    }
    if (IsChoiceListOpen() && m_editedRowIndex == selected) {
        CloseChoices(false);
        return;
    }
    // The old list is closed before the index moves, so OnChoicesClosed still sees the row it
    // belonged to through GetEditedRowIndex.
    CloseChoices(false);
    m_editedRowIndex = selected;
    OpenChoices();
}

void ModalParamDlg::OnKeyEnter() { OnKeyRight(); }

void ModalParamDlg::OnKeyEscape() { EndWith(2); }

// Does nothing outside the modal loop, so a key operation called too early or after the window is
// gone has no effect.
void ModalParamDlg::EndWith(int result)
{
    if (IsLive() && InModalLoop()) {
        EndModalLoop(result);
    }
}

// Takes one of three ways for the edited row: a row without choices is just rebuilt, an empty list
// leads to the text entry for a text row, and a filled list is preselected, shown and focused.
void ModalParamDlg::OpenChoices()
{
    // An editable dialog hides and empties the open list so that its window can be reused below;
    // view mode destroys it.
    CloseChoices(!m_viewMode);
    if (m_viewMode) {
        return;
    }
    const int rowId = GetRowId(m_editedRowIndex);
    if (!HasChoices(rowId)) {
        // The row's own action may have run a dialog of its own.
        Rebuild(false);
        TakeFocusBack();
        return;
    }
    if (!m_choiceList) {
        m_choiceList = std::make_unique<ModalParamSubmenu>(this);
    }
    m_choiceList->RemoveAll();
    PlaceChoiceList(rowId);
    FillChoices(rowId);
    // A failed Create in PlaceChoiceList ends here too, because the object then has no live
    // window.
    if (!m_choiceList || !m_choiceList->IsLive()) {
        // The subclass closed the list while filling it.
        return;
    }
    if (m_choiceList->GetCellCount() == 0) {
        CloseChoices(false);
        // CloseChoices does nothing for a list that is not visible, so the unseen empty list must
        // be destroyed separately.
        DestroyChoiceList();
        if (IsTextRow(rowId)) {
            EditAsText();
        } else {
            Rebuild(false);
            TakeFocusBack();
        }
        return;
    }
    PreselectCurrent(rowId);
    // Told once by hand, so that the subclass can adapt to the preselected item before the list
    // appears.
    OnChoiceSelChanged();
    m_choiceList->UpdateLayout(false);
    m_choiceList->Show(true);
    m_choiceList->BringToTop();
    m_choiceList->SetFocus();
    OnChoicesShown();
    if (!widgets::keylook::IsNewStyle()) {
        // While the list is open, Left only closes it, so the key must not read Save.
        BtnKeyboard::Dialog().SetKey(BtnKeyboard::LEFT_KEY, &widgets::GetKeyImages().left, nullptr, true, 0);
    }
}

// The list fills the space between the dialog's right edge and that of the content area. In the
// new style it prefers the dialog's top, in the old style the row's: with the dialog at 50 and the
// row at 40 to 60 inside it, the old style gives a preferred top of 90 and a bottom anchor of 110.
void ModalParamDlg::PlaceChoiceList(int rowId)
{
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    const gui::Rect self = NormalRect();
    const bool newStyle = widgets::keylook::IsNewStyle();
    const gui::Rect row = GetCellRect(m_editedRowIndex);
    // Keeps the list at least one unit high even if a subclass returns a bottom above the dialog:
    // top 50 and bottom 30 give 51.
    const int bottom = std::max(self.top + 1, GetChoiceListBottom(rowId));
    const int preferredTop = newStyle ? self.top : self.top + row.top;
    const int bottomAnchor = self.top + row.bottom;
    if (!m_choiceList->IsLive()) {
        gui::Window* parent = Parent();
        if (!parent || m_choiceList->Create(area.left, area.right, self.top, bottom, self.right, area.right,
                                            preferredTop, bottomAnchor, parent, this, CHOICE_LIST_ID) <= 0) {
            appLog.WriteLine("ModalParamDlg::OpenChoices: the choice list could not be made");
            return;
        }
    }
    m_choiceList->SetBounds(area.left, area.right, self.top, bottom, self.right, area.right, preferredTop,
                            bottomAnchor);
}

void ModalParamDlg::TakeFocusBack()
{
    // A message box or a dialog run by a subclass hands the focus to the main window when it ends;
    // the keys belong to this dialog (or its open list) while it runs.
    if (!IsLive()) {
        return;
    }
    if (ModalParamSubmenu* list = GetChoiceList()) {
        list->SetFocus();
    } else {
        SetFocus();
    }
}

void ModalParamDlg::DestroyChoiceList()
{
    if (m_choiceList) {
        if (m_choiceList->IsLive()) {
            m_choiceList->DestroyWindow();
        }
        m_choiceList.reset();
    }
}

// Without a visible list nothing happens, so OnChoicesClosed is not called twice for one closing.
// With keep the window stays, hidden and empty, for the next OpenChoices.
void ModalParamDlg::CloseChoices(bool keep)
{
    if (!IsChoiceListOpen()) {
        return;
    }
    if (keep) {
        m_choiceList->Show(false);
        m_choiceList->RemoveAll();
    } else {
        DestroyChoiceList();
    }
    RestoreSaveKey();
    OnChoicesClosed();
    // Checked after the hook, which may have closed the dialog. The list is hidden or gone by now;
    // otherwise OnSetFocus would pass the focus straight back to it.
    if (IsLive()) {
        SetFocus();
    }
}

// For a change that affects the rows while the list is open: Rebuild finds the edited row by id,
// so the list opens again for the same row if it still exists.
void ModalParamDlg::ReopenChoices()
{
    CloseChoices(false);
    Rebuild(false);
    OpenChoices();
}

int ModalParamDlg::GetChoiceListBottom(int rowId)
{
    (void)rowId;
    return GetBounds().maxBottom;
}

// Leading blanks, such as an indent, are cut: "  Range" gives "Range", and a label of blanks gives
// an empty text. EditAsText hands the result to the text entry.
std::wstring ModalParamDlg::GetRowLabel()
{
    const widgets::MyListBoxCell* row = GetRow(GetSelectedIndex());
    if (!row) {
        return {};
    }
    const std::wstring& label = row->Label();
    const std::size_t first = label.find_first_not_of(L' ');
    return first == std::wstring::npos ? std::wstring() : label.substr(first);
}

std::wstring ModalParamDlg::GetInitialEditText()
{
    std::wstring text = GetSelectedValueText();
    // Only a value that starts with a digit is offered for editing: "12.5" is returned whole,
    // while "Auto" or the four blanks from MarkedValueText start with an empty field.
    if (!text.empty() && text[0] >= L'0' && text[0] <= L'9') {
        return text;
    }
    return {};
}

void ModalParamDlg::OnChoiceNotify(gui::WPARAM code)
{
    switch (code) {
    case CHOICE_ENTER:
    case CHOICE_RIGHT:
        // The list may have been closed between the sending of the code and its arrival here.
        if (IsChoiceListOpen()) {
            ApplyChoice();
        }
        break;
    case CHOICE_ESCAPE:
        CloseChoices(false);
        // With a single row the list is all the user works with, so Escape there cancels the whole
        // dialog. Left closes just the list.
        if (m_singleRowMode) {
            OnKeyEscape();
        }
        break;
    case CHOICE_LEFT:
        CloseChoices(false);
        break;
    case CHOICE_DELETE:
        OnChoiceDelete();
        break;
    case CHOICE_SAVE:
        // The type-a-value item has nothing to store yet, so Save is ignored on it. For other
        // items the choice is applied first and the dialog is then saved as by its own Save key.
        if (IsChoiceListOpen() && m_choiceList->GetSelectedId() != TYPE_VALUE_ITEM_ID) {
            ApplyChoice();
            OnKeyLeft();
        }
        break;
    case CHOICE_HOME:
        CloseChoices(false);
        OnKeyEscape();
        widgets::PostGoHome();
        break;
    default:
        break;
    }
}

// The message box has been closed when this returns, and the caller goes on with its next step
// after a failure too.
template <class Fn>
void ModalParamDlg::Guarded(const char* operation, Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        appLog.WriteLine(std::string("ModalParamDlg::") + operation + ": " + e.what());
        widgets::ShowMessageBox(texts::Messages.Error, platform::Utf8ToWide(e.what()));
    } catch (...) {
        appLog.WriteLine(std::string("ModalParamDlg::") + operation + ": unknown exception");
        widgets::ShowMessageBox(texts::Messages.Error, {});
    }
}

// The subclass stores the item first, then the row is marked and the rows are rebuilt to show the
// stored value. The row id is read before Rebuild, which may move the index.
void ModalParamDlg::ApplyChoice()
{
    if (!IsChoiceListOpen()) {
        return;
    }
    if (m_choiceList->GetSelectedId() == TYPE_VALUE_ITEM_ID) {
        EditAsText();
        return;
    }
    // Reset before the hook, so that ApplyChoiceItem can call SetSuppressChangeMark(true) and
    // leave the row unmarked for this one choice.
    m_suppressChangeMark = false;
    Guarded("ApplyChoiceItem", [this] { ApplyChoiceItem(); });
    if (!m_suppressChangeMark) {
        MarkChanged(GetRowId(m_editedRowIndex));
    }
    CloseChoices(false);
    Rebuild(false);
}

void ModalParamDlg::EditAsText()
{
    // Kept for the whole method, since the index may point to another row after Rebuild.
    const int rowId = GetRowId(m_editedRowIndex);
    widgets::CTextEditDlg entry(GetRowLabel(), GetInitialEditText(), 0, std::nullopt, GetKeypadKind(), {});
    entry.SetLimitText(std::max(0, GetMaxTextLength(rowId)));
    const gui::Handle self = handle();
    const int result = entry.DoModal();
    // The dialog may have been destroyed while the entry ran. The test only compares the pointer,
    // and no member may be touched if it fails.
    if (gui::Window::FromHandle(self) != this) {
        return;
    }
    if (result == 1) {
        Guarded("ApplyText", [&] { ApplyText(entry.GetText(), rowId); });
        MarkChanged(rowId);
        CloseChoices(false);
        Rebuild(false);
        if (!IsChoiceListOpen()) {
            SetFocus();
        }
        return;
    }
    // After a cancelled entry the list may still be open underneath, and then it gets the focus
    // back.
    if (ModalParamSubmenu* list = GetChoiceList()) {
        list->SetFocus();
    } else {
        SetFocus();
    }
}

void ModalParamDlg::MarkChanged(int rowId)
{
    // A negative id would turn into a huge index in the cast, so it is skipped.
    if (m_changeMarks && rowId >= 0) {
        m_changeMarks->MarkChanged(static_cast<std::size_t>(rowId));
    }
}

std::wstring ModalParamDlg::MarkedValueText(int rowId, const std::wstring& text) const
{
    if (!m_changeMarks) {
        return text;
    }
    // The sign is tested before the cast to an unsigned index; a negative id is shown as blanks.
    if (rowId < 0 || m_changeMarks->IsMixed(static_cast<std::size_t>(rowId))) {
        return L"    ";
    }
    return text;
}

void ModalParamDlg::TakeChoiceKey()
{
    ModalParamSubmenu* list = GetChoiceList();
    const widgets::MyListBoxCell* row = GetRow(m_editedRowIndex);
    if (!list || !row) {
        return;
    }
    const std::vector<std::uint8_t>* key = list->GetSelectedRowKey();
    // The address AddValueRow took from the bound field, so that field must outlive the rows.
    const std::intptr_t address = row->UserValue();
    const int rowSize = row->KeyLength();
    if (address == 0 || rowSize <= 0 || !key || key->empty()) {
        return;
    }
    const std::size_t keySize = std::min(key->size(), static_cast<std::size_t>(std::max(0, list->GetSelectedKeyLength())));
    // A key longer than the field is refused, as it would write past its end. A shorter one is
    // copied as it is: one byte into a 4-byte field changes the first byte and leaves the other
    // three.
    if (keySize == 0 || static_cast<std::size_t>(rowSize) < keySize) {
        return;
    }
    std::memcpy(reinterpret_cast<void*>(address), key->data(), keySize);
}

// Selects the first item whose key equals the current bytes of the variable, read live and not
// from the row's snapshot. A 4-byte field holding 3 is 03 00 00 00 and matches the item added with
// the same 4-byte value. Without a match the first item stays selected, or the first enabled one,
// unless the last item is the type-a-value item.
void ModalParamDlg::PreselectCurrent(int rowId)
{
    (void)rowId;
    ModalParamSubmenu* list = m_choiceList.get();
    const widgets::MyListBoxCell* row = GetRow(m_editedRowIndex);
    if (!list || list->GetCellCount() == 0) {
        return;
    }
    if (!list->Select(0, true)) {
        list->SelectFirstEnabled();
    }
    const int count = list->GetCellCount();
    for (int i = 0; i < count; ++i) {
        const widgets::MyListBoxCell* item = list->GetRow(i);
        const std::vector<std::uint8_t>* key = list->GetRowKey(i);
        if (!item || !key || key->empty()) {
            continue;
        }
        // An item compares with its own variable (as long as its key), else with the row's.
        std::intptr_t address = item->UserValue();
        std::size_t n = key->size();
        if (address == 0) {
            if (!row || row->UserValue() == 0 || row->KeyLength() <= 0) {
                continue;
            }
            address = row->UserValue();
            // Limits the comparison to the field's size: an 8-byte key against a 4-byte field
            // compares 4 bytes and reads nothing beyond the field.
            n = std::min(n, static_cast<std::size_t>(row->KeyLength()));
        }
        if (std::memcmp(reinterpret_cast<const void*>(address), key->data(), n) == 0) {
            list->Select(i, true);
            return;
        }
    }
    if (list->GetRowId(count - 1) == TYPE_VALUE_ITEM_ID) {
        list->Select(count - 1, true);
    }
}

// The list is searched from the top and the first hit wins, so for a user unit a matching record
// above the type-a-value item is taken before that item.
void ModalParamDlg::PreselectUnit(const k6120::Unit& unit)
{
    ModalParamSubmenu* list = m_choiceList.get();
    if (!list || list->GetCellCount() == 0) {
        return;
    }
    const int count = list->GetCellCount();
    for (int i = 0; i < count; ++i) {
        if (list->GetRowId(i) == TYPE_VALUE_ITEM_ID && unit.IsUser()) {
            list->Select(i, true);
            return;
        }
        const std::vector<std::uint8_t>* key = list->GetRowKey(i);
        // The size is tested first because the fixed-size span below takes the pointer on trust
        // and would otherwise read past a shorter key.
        if (key && key->size() == static_cast<std::size_t>(k6120::UNIT_RECORD_SIZE)) {
            const auto candidate =
                k6120::Unit::FromRecordBytes(std::span<const std::uint8_t, k6120::UNIT_RECORD_SIZE>(key->data(), k6120::UNIT_RECORD_SIZE));
            if (candidate == unit) {
                list->Select(i, true);
                return;
            }
        }
    }
    list->Select(0, true);
}

// The item gets an empty key, so PreselectCurrent passes over it and TakeChoiceKey leaves the
// field as it was.
void ModalParamDlg::AddChoiceItemWithoutValue(const std::wstring& text, int id, bool enabled)
{
    if (m_choiceList) {
        m_choiceList->AddRow({}, text, id, 0, {}, 0, {}, {}, ROW_VALUE, enabled);
    }
}

// "12.5 mm" gives 12.5, while "mm" throws. Thrown inside ApplyText or ApplyChoiceItem, the
// exception ends up in Guarded, which shows it to the user.
double ModalParamDlg::ParseNumberText(const std::wstring& text)
{
    std::size_t consumed = 0;
    const std::optional<double> value = platform::ParseDoublePrefix(text, &consumed);
    // A stream extraction reads no infinity, no NaN and nothing out of range.
    if (!value || consumed == 0 || !std::isfinite(*value)) {
        throw std::invalid_argument("no number at the start of the text");
    }
    return *value;
}

std::wstring ModalParamDlg::UIntToText(std::uint32_t value) { return std::to_wstring(value); }

bool ModalParamDlg::IsKeyShownEnabled(int vk) const
{
    if (widgets::keylook::IsNewStyle()) {
        return FnKeyBar::IsKeyEnabled(vk);
    }
    return BtnKeyboard::IsKeyEnabled(BtnKeyboard::Active(), vk);
}

// Works like the list's version, but also asks the key bar: a key-down for a key that is not
// enabled there is swallowed without action.
bool ModalParamDlg::PreTranslateMessage(gui::Msg& msg)
{
    if (!IsKeyMessage(msg)) {
        return MyListBox::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (IsEditControl(gui::Window::FromHandle(msg.target)) || IsKeyManagerKey(vk)) {
        return MyListBox::PreTranslateMessage(msg);
    }
    if (IsKeyDown(msg) && IsKeyShownEnabled(vk)) {
        HandleKey(vk);
    }
    return true;
}

// Up and Down go directly to the base list and are ignored in view mode. F2 and Home act in the
// new style only, where F2 saves just like Left.
void ModalParamDlg::HandleKey(int vk)
{
    const bool newStyle = widgets::keylook::IsNewStyle();
    switch (vk) {
    case gui::VK_UP:
        if (!m_viewMode) {
            MyListBox::OnKeyUp();
        }
        break;
    case gui::VK_DOWN:
        if (!m_viewMode) {
            MyListBox::OnKeyDown();
        }
        break;
    case gui::VK_LEFT:
        OnKeyLeft();
        break;
    case VK_F2:
        if (newStyle) {
            OnKeyLeft();
        }
        break;
    case gui::VK_RIGHT:
        OnKeyRight();
        break;
    case gui::VK_RETURN:
        OnKeyEnter();
        break;
    case gui::VK_ESCAPE:
        OnKeyEscape();
        break;
    case gui::VK_HOME:
        if (newStyle) {
            // Home leaves without saving: the loop is ended with 2 before the request to go home
            // is posted.
            OnKeyEscape();
            widgets::PostGoHome();
        }
        break;
    default:
        break;
    }
}

gui::LRESULT ModalParamDlg::WindowProc(const gui::Msg& msg)
{
    // Choice list notifications are told apart from others by the control id in lParam; wParam
    // carries the code.
    if (msg.id == widgets::MyCellBox::DEFAULT_NOTIFICATION && msg.lParam == static_cast<gui::LPARAM>(CHOICE_LIST_ID)) {
        OnChoiceNotify(msg.wParam);
        return 0;
    }
    return MyListBox::WindowProc(msg);
}

void ModalParamDlg::OnSetFocus(gui::Window* old)
{
    // While the list is open it must receive the keys, so focus given to the dialog is passed on
    // to it.
    if (ModalParamSubmenu* list = GetChoiceList()) {
        list->SetFocus();
        return;
    }
    MyListBox::OnSetFocus(old);
}

void ModalParamDlg::OnLButtonDown(gui::Point p)
{
    if (!m_viewMode) {
        // A click on the rows gives up the open list unapplied before the base class handles the
        // click.
        CloseChoices(false);
    }
    MyListBox::OnLButtonDown(p);
}
