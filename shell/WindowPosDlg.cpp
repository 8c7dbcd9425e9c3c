/*
 * Edits the main window's rectangle from the keyboard and shows it beside the defaults of the
 * interface style. OnInitDialog labels the keys and takes the starting rectangle;
 * PreTranslateMessage then turns each handled key press into a new m_rect and calls Apply, which
 * stores it, moves the main window and lets the dialog follow. Since changes take effect at once,
 * ending the dialog has nothing left to save.
 */
#include "shell/WindowPosDlg.hpp"

#include "platform/Format.hpp"
#include "shell/WindowGeometry.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

namespace {

// Key codes 124 to 135, both ends included, get false from PreTranslateMessage on press and
// release, so the dialog does not consume them.
constexpr int FIRST_MANAGER_KEY = 124;
constexpr int LAST_MANAGER_KEY = 135;

gui::Rect MainWindowRect()
{
    const gui::Window* main = MainWindow();
    return main ? main->NormalRect() : gui::Rect{};
}

}  // namespace

bool WindowPosDlg::OnInitDialog()
{
    if (layoutGlobals.IsNewStyle()) {
        using widgets::FnKeyBar;
        for (int index : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::LEFT, FnKeyBar::RIGHT, FnKeyBar::UP, FnKeyBar::DOWN}) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
        }
        FnKeyBar::SetKey(0, &texts::Buttons.Shift, true, nullptr, nullptr);
        FnKeyBar::SetKeyText(5, L"Factory", true, nullptr, nullptr);
        // Key i of this bar answers to VK_F1 + 1 + i: index 0 is the shift key and index 5 the
        // factory key at VK_F1 + 6. Label and code must change together.
        m_shiftKey = gui::VK_F1 + 1;
        m_factoryKey = gui::VK_F1 + 6;
    } else {
        using widgets::BtnKeyboard;
        BtnKeyboard& bar = BtnKeyboard::Dialog();
        const widgets::KeyImages& images = widgets::GetKeyImages();
        bar.SetKeyLabel(BtnKeyboard::OK_KEY, nullptr, texts::Buttons.Ok, true, 0);
        bar.SetKeyLabel(BtnKeyboard::CANCEL_KEY, nullptr, L"Close", true, 0);
        bar.SetKey(BtnKeyboard::UP_KEY, &images.up, nullptr, true, 0);
        bar.SetKey(BtnKeyboard::DOWN_KEY, &images.down, nullptr, true, 0);
        bar.SetKey(BtnKeyboard::LEFT_KEY, &images.left, nullptr, true, 0);
        bar.SetKey(BtnKeyboard::RIGHT_KEY, &images.right, nullptr, true, 0);
        bar.SetKey(BtnKeyboard::SHIFT_KEY, nullptr, &texts::Buttons.Shift, true, 0);
        bar.SetKeyLabel(BtnKeyboard::F3_KEY, nullptr, L"Factory", true, 0);
        m_shiftKey = gui::VK_F10;
        m_factoryKey = gui::VK_F1 + 2;
    }
    // Both start equal: m_rect is edited from here on, while m_startRect stays as it is for
    // Restore. Without a main window both are empty.
    m_rect = m_startRect = MainWindowRect();
    MoveToMainWindow();
    return true;
}

void WindowPosDlg::MoveToMainWindow()
{
    const gui::Window* main = MainWindow();
    if (!main || !IsLive()) {
        return;
    }
    // For a content area 400 high starting at y = 40, the dialog is 200 high and reaches from 90
    // to 290.
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    const int height = area.Height() / 2;
    const int top = area.top + height / 4;
    Move({0, top, main->ClientRect().Width(), top + height});
}

std::wstring WindowPosDlg::Description() const
{
    const gui::Rect d = GetDefaultWindowRect(layoutGlobals.interfaceStyle);
    return platform::FormatWide(L"x = %d (%d)\ny = %d (%d)\nw = %d (%d)\nh = %d (%d)\nshift = %d", m_rect.left, d.left,
                             m_rect.top, d.top, m_rect.Width(), d.Width(), m_rect.Height(), d.Height(),
                             m_shift ? 1 : 0);
}

void WindowPosDlg::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect client = ClientRect();
    dc.FillRect(client, widgets::GetGdiResourceSet().fillBrushes[0]);
    DrawFrame(dc, client);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(widgets::GetGdiResourceSet().textColour);
    widgets::DrawTextInRect(dc, Description(), client, 1 | 4);
}

void WindowPosDlg::Apply()
{
    // The order matters: the layout record must hold the new rectangle before it is applied to the
    // main window, and the dialog can take its width only from the resized window.
    SetWindowGeometry(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
    ApplyWindowGeometry(layoutGlobals, MainWindow());
    MoveToMainWindow();
    Invalidate();
}

void WindowPosDlg::Restore()
{
    m_rect = m_startRect;
    Apply();
}

bool WindowPosDlg::PreTranslateMessage(gui::Msg& msg)
{
    const int vk = static_cast<int>(msg.wParam);
    const bool managerKey = vk >= FIRST_MANAGER_KEY && vk <= LAST_MANAGER_KEY;
    if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) {
        if (managerKey) {
            return false;
        }
        // The shift key is a toggle, not held down: one press switches the arrows to resizing, the
        // next one back to moving.
        if (vk == m_shiftKey) {
            m_shift = !m_shift;
            Invalidate();
            return true;
        }
        gui::Rect r = m_rect;
        if (vk == m_factoryKey) {
            r = GetDefaultWindowRect(layoutGlobals.interfaceStyle);
        } else if (vk == gui::VK_LEFT) {
            // Without shift only the left edge changes here; the right edge is brought along
            // below.
            --(m_shift ? r.right : r.left);
        } else if (vk == gui::VK_UP) {
            --(m_shift ? r.bottom : r.top);
        } else if (vk == gui::VK_RIGHT) {
            ++(m_shift ? r.right : r.left);
        } else if (vk == gui::VK_DOWN) {
            ++(m_shift ? r.bottom : r.top);
        } else {
            // Other keys are swallowed without a change, among them the presses of Enter and Esc,
            // which act on release.
            return true;
        }
        // Left on a rectangle from 85 to 1225 gives 84 to 1224. The factory rectangle is left out
        // because it brings its own size, which the old one would overwrite.
        if (!m_shift && vk != m_factoryKey) {
            // A move keeps the size.
            r.right = r.left + m_rect.Width();
            r.bottom = r.top + m_rect.Height();
        }
        m_rect = r;
        Apply();
        return true;
    }
    if (msg.id == gui::WM_KEYUP || msg.id == gui::WM_SYSKEYUP) {
        if (managerKey) {
            return false;
        }
        // The two keys differ in the dialog's result alone; neither calls Restore, so the last
        // applied rectangle stays.
        if (vk == gui::VK_RETURN) {
            EndDialog(1);
        } else if (vk == gui::VK_ESCAPE) {
            EndDialog(2);
        }
        return true;
    }
    return MyDialog::PreTranslateMessage(msg);
}
