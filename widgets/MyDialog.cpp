/*
 * Runs a dialog as a child window inside a nested message loop and returns its integer answer.
 * DoModal swaps the key bars and creates the window, then RunCreated shows it, disables its
 * surroundings, loops, and undoes those changes once EndDialog has ended the loop. Calls out of
 * this code can destroy windows, so handles rather than pointers are kept across them. One flag
 * shared by all dialogs makes DoModal answer unseen while the program ends, and
 * EndModalLoopsExcept ends the loops already open.
 */
#include "widgets/MyDialog.hpp"

#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/WindowHelpers.hpp"

#include <algorithm>
#include <vector>

namespace widgets {

namespace {

bool IsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

// A static inside a function is initialised on first use, so the flag is valid even if it is
// reached during static initialisation.
bool& SessionEndingFlag()
{
    static bool ending = false;
    return ending;
}

}  // namespace

void MyDialog::SetSessionEnding(bool ending) { SessionEndingFlag() = ending; }

bool MyDialog::SessionEnding() { return SessionEndingFlag(); }

int EndModalLoopsExcept(gui::Handle keep)
{
    gui::Ui* ui = gui::Ui::Get();
    if (!ui) {
        return 0;
    }
    const std::vector<gui::Handle> open = ui->OpenModalWindows();
    int ended = 0;
    // Works from the last entry of a copied list to the first. Each handle is resolved just before
    // use, so an entry whose window has gone is skipped and not counted.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        gui::Window* window = *it == keep ? nullptr : gui::Window::FromHandle(*it);
        if (!window) {
            continue;
        }
        const auto* dialog = dynamic_cast<const MyDialog*>(window);
        // A modal window that is not a MyDialog gets 2, the same answer DoModal gives when it
        // cannot run.
        const int answer = dialog ? dialog->CancelAnswer() : 2;
        if (const auto* box = dynamic_cast<const CMsgDlg*>(window)) {
            appLog.WriteFormatted(0, L"Message box \"%s\" closed with %d: the program ends", box->HeadingText(), answer);
        } else {
            appLog.WriteFormatted(0, L"%s \"%s\" closed with %d: the program ends", window->ClassName(), window->Text(),
                                  answer);
        }
        window->EndModalLoop(answer);
        ++ended;
    }
    return ended;
}

// Null when there is neither a parent for the button windows nor a Ui; DoModal then creates
// nothing and answers 2.
gui::Window* GetModalParent()
{
    if (gui::Window* parent = GetBtnWindows().Parent()) {
        return parent;
    }
    gui::Ui* ui = gui::Ui::Get();
    return ui ? ui->Top() : nullptr;
}

namespace {

void InvalidateAll(gui::Window& window)
{
    window.Invalidate(true);
    for (gui::Window* child : window.Children()) {
        InvalidateAll(*child);
    }
}

}  // namespace

// The brush, pen and font are borrowed from the shared metrics, not owned, so the metrics must
// outlive the dialog.
MyDialog::MyDialog()
{
    GuiMetrics& metrics = GetGuiMetrics();
    m_backgroundBrush = &metrics.colours.faceBrush;
    m_framePen = &metrics.colours.dialogFramePen;
    m_textColour = metrics.colours.dialogFrame;
    m_font = &metrics.Font(GUI_FONT_DIALOG);
}

// Virtual calls made during this DestroyWindow reach MyDialog's own versions, because the derived
// part of the object is already gone.
MyDialog::~MyDialog()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

int MyDialog::DoModal()
{
    if (!gui::Ui::HasSession()) {
        appLog.WriteLine("MyDialog::DoModal: no user session, the dialog answers 2");
        return 2;
    }
    if (SessionEnding()) {
        const int answer = CancelAnswer();
        appLog.WriteFormatted(0, L"MyDialog::DoModal: the program ends, the dialog answers %d unseen", answer);
        return answer;
    }
    ShowSharedDisplaysText(false);
    BtnKeyboardSwitcher switcher;
    switcher.Activate();
    // Read once, so that PushKeys and PopKeys stay paired even if the style changes while the
    // dialog runs.
    const bool newStyle = keylook::IsNewStyle();
    if (newStyle) {
        FnKeyBar::PushKeys();
    }
    gui::Window* parent = GetModalParent();
    const gui::Handle parentHandle = parent ? parent->handle() : 0;
    int result = 2;
    // Created without WS_VISIBLE, so OnInitDialog can prepare it before RunCreated shows it.
    // WS_TABSTOP lets a dialog opened later under the same parent find this one among its siblings
    // and disable it.
    if (parent &&
        Create(parent, {20, 20, 100, 100}, gui::WS_CHILD | gui::WS_CLIPSIBLINGS | gui::WS_TABSTOP, 1)) {
        result = RunCreated(*parent);
    }
    switcher.Restore();
    if (gui::Window* p = gui::Window::FromHandle(parentHandle)) {
        // Everything the dialog covered is drawn again, also the children of windows that clip
        // theirs (a page's picture under the dialog).
        InvalidateAll(*p);
        p->Update();
    }
    if (newStyle) {
        FnKeyBar::PopKeys();
    }
    return result;
}

int MyDialog::RunCreated(gui::Window& parent)
{
    // Every call out may destroy windows: they are looked up by handle afterwards.
    const gui::Handle parentHandle = parent.handle();
    // Set before OnInitDialog, because EndDialog does nothing while this is false.
    m_inLoop = true;
    const bool parentWasDisabled = parent.Enable(true);
    if (OnInitDialog() && IsLive()) {
        SetFocus();
    }
    if (IsLive()) {
        SetPos(gui::ZPos::Top, {}, gui::SWP_NOMOVE | gui::SWP_NOSIZE | gui::SWP_SHOWWINDOW);
        Show(true);
    }
    // Blinking needs both times. The dialog has just been shown, so the first period is the on
    // time.
    if (IsLive() && m_blinkOnTime != 0 && m_blinkOffTime != 0) {
        SetTimer(0, static_cast<gui::UINT>(m_blinkOnTime));
    }

    // The dialog's siblings in the tab order are disabled while it runs: the visible, enabled tab
    // stops of the parent from the one after the dialog round to the one before it.
    std::vector<gui::Handle> disabled;
    if (gui::Window* p = gui::Window::FromHandle(parentHandle); p && IsLive()) {
        const std::vector<gui::Window*> children = p->Children();
        const auto self = std::find(children.begin(), children.end(), this);
        // With children A, dialog, B, C the start is 2, and the walk visits B, C, A and stops at
        // the dialog.
        const std::size_t start = self == children.end() ? 0 : static_cast<std::size_t>(self - children.begin()) + 1;
        for (std::size_t n = 0; n < children.size(); ++n) {
            gui::Window* item = children[(start + n) % children.size()];
            if (item == this) {
                break;
            }
            if ((item->Style() & gui::WS_TABSTOP) != 0 && (item->Style() & gui::WS_VISIBLE) != 0 &&
                item->IsEnabled()) {
                // Only windows enabled now are recorded, so those already disabled stay so
                // afterwards. Disabling waits for a second pass by handle, since it may destroy
                // windows that the child list still points to.
                disabled.push_back(item->handle());
            }
        }
        for (gui::Handle h : disabled) {
            if (gui::Window* item = gui::Window::FromHandle(h)) {
                item->Enable(false);
            }
        }
    }

    gui::Ui* ui = gui::Ui::Get();
    auto* top = dynamic_cast<gui::TopWindow*>(ui ? ui->Top() : nullptr);
    const gui::Handle topHandle = top ? top->handle() : 0;
    // The former state is put back later, so a nested dialog leaves the command disabled for the
    // outer one.
    const bool closeWasEnabled = top ? top->EnableCloseCommand(false) : true;
    int result = 2;
    if (IsLive()) {
        result = static_cast<int>(RunModalLoop());
    }
    if (auto* t = dynamic_cast<gui::TopWindow*>(gui::Window::FromHandle(topHandle))) {
        t->EnableCloseCommand(closeWasEnabled);
    }

    m_inLoop = false;
    // Must come before the focus search below, which skips an outer dialog that is still disabled.
    for (gui::Handle h : disabled) {
        if (gui::Window* w = gui::Window::FromHandle(h)) {
            w->Enable(true);
        }
    }
    gui::Window* p = gui::Window::FromHandle(parentHandle);
    if (p && parentWasDisabled) {
        p->Enable(false);
    }
    if (IsLive()) {
        DestroyWindow();
    }
    // Looked up again because DestroyWindow may have taken the parent with it.
    if ((p = gui::Window::FromHandle(parentHandle)) != nullptr) {
        p->SetFocus();
        // As the dialog manager does for a dialog window that gets the focus, a dialog still running
        // under the parent (the one this dialog was opened from) takes it on, so its keys work again.
        for (gui::Window* child : p->Children()) {
            auto* outer = dynamic_cast<MyDialog*>(child);
            if (outer && outer != this && outer->IsInLoop() && outer->IsVisible() && outer->IsEnabled()) {
                outer->SetFocus();
                break;
            }
        }
    }
    return result;
}

// Only ends the loop; RunCreated destroys the window after the loop has returned.
void MyDialog::EndDialog(int result)
{
    if (m_inLoop) {
        EndModalLoop(result);
    }
}

void MyDialog::DrawFrame(gui::Dc& dc, const gui::Rect& rect) const
{
    if (!m_framePen) {
        return;
    }
    const gui::Pen oldPen = dc.Select(*m_framePen);
    // The hollow brush keeps Rectangle from filling over the background already painted.
    const gui::Brush oldBrush = dc.Select(gui::Brush::Hollow());
    dc.Rectangle(rect);
    dc.Select(oldBrush);
    dc.Select(oldPen);
}

int MyDialog::OnCreate()
{
    // Touch input arrives as mouse input on this platform: nothing to register.
    return 0;
}

bool MyDialog::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    // Reports the background as erased, leaving the fill to OnPaint and avoiding flicker. With
    // m_paintBackground off, neither handler draws anything.
    return true;
}

void MyDialog::OnPaint(gui::PaintDc& dc)
{
    if (!m_paintBackground) {
        return;
    }
    if (m_backgroundBrush) {
        dc.FillRect(ClientRect(), *m_backgroundBrush);
    }
    DrawFrame(dc, ClientRect());
}

void MyDialog::OnSetFocus(gui::Window* old)
{
    gui::Window::OnSetFocus(old);
    OnFocus();
}

// Each tick flips the visibility and re-arms the timer with the length of the new phase: with
// times 500 and 200, the dialog shows for 500 ms and hides for 200.
void MyDialog::OnTimer(gui::UINT id)
{
    (void)id;
    if ((Style() & gui::WS_VISIBLE) != 0) {
        Show(false);
        SetTimer(0, m_blinkOffTime);
    } else {
        Show(true);
        SetTimer(0, static_cast<gui::UINT>(m_blinkOnTime));
    }
}

bool MyDialog::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id < gui::WM_KEYFIRST || msg.id > gui::WM_KEYLAST) {
        return gui::Window::PreTranslateMessage(msg);
    }
    if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) {
        const int vk = static_cast<int>(msg.wParam);
        if (IsKeyManagerKey(vk)) {
            return gui::Window::PreTranslateMessage(msg);
        }
        if (keylook::IsNewStyle()) {
            // A disabled key is swallowed, as is one the bar handles. Only an enabled key the bar
            // leaves alone reaches the defaults below.
            if (!FnKeyBar::IsKeyEnabled(vk) || FnKeyBar::DispatchKey(vk, msg.lParam)) {
                return true;
            }
            if (vk == gui::VK_RETURN) {
                // OnOK runs while the dialog is still live and in its loop; the Escape path skips
                // it.
                OnOK();
                EndDialog(1);
                return true;
            }
            if (vk == gui::VK_ESCAPE || vk == gui::VK_HOME) {
                EndDialog(2);
                return true;
            }
        } else {
            switch (vk) {
            case gui::VK_RETURN:
                OnOK();
                EndDialog(1);
                return true;
            case gui::VK_ESCAPE:
                EndDialog(2);
                return true;
            case gui::VK_F10:
                BtnKeyboard::NextActivePage();
                return true;
            default:
                break;
            }
        }
    }
    // Key messages for an edit control keep their default handling so that typing reaches it.
    if (IsEditControl(msg.target)) {
        return gui::Window::PreTranslateMessage(msg);
    }
    // Other keys stop here, so a letter typed outside an edit control gets no further handling.
    return true;
}

}  // namespace widgets
