/*
 * Shows which keys are held down. PreTranslateMessage keeps m_pressedKeys in the order of first
 * press and asks for a repaint after each key message it takes; OnPaint then gets its text from
 * TakeText, which first drops keys that are no longer down. With nothing to list, the prompt is
 * drawn instead. RegisterKeyboardTest ties the box to a hook that opens it.
 */
#include "calibration/KeyboardTest.hpp"

#include "platform/gui/Ui.hpp"
#include "shell/AboutDlg.hpp"
#include "utils/TextHelpers.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>

const wchar_t* const KEYBOARD_TEST_PROMPT = L"Keyboard Test\nPress a button";

namespace {

// The USB key manager's keys.
bool IsManagerKey(int vk) { return vk >= 124 && vk <= 135; }

const gui::Font& TestFont(int size) { return widgets::GetFontClamped(widgets::GetGdiResourceSet().guiFontSet, size); }

}  // namespace

KeyboardTest::KeyboardTest() = default;
KeyboardTest::~KeyboardTest() = default;

bool KeyboardTest::OnInitDialog()
{
    // The prompt has two lines, so three times its height leaves room for the five key lines in
    // the large font.
    const gui::Size prompt = widgets::DrawTextMeasureWithFont(TestFont(LARGE_FONT), KEYBOARD_TEST_PROMPT);
    const gui::Size size{prompt.cx, 3 * prompt.cy};
    gui::Rect area = Parent() != nullptr ? Parent()->ClientRect() : gui::Rect{0, 0, size.cx, size.cy};
    const int left = area.left + (area.Width() - size.cx) / 2;
    const int top = area.top + (area.Height() - size.cy) / 2;
    Move({left, top, left + size.cx, top + size.cy}, true);
    return true;
}

bool KeyboardTest::PreTranslateMessage(gui::Msg& msg)
{
    // Keys pressed together with Alt, and F10, arrive as the SYS messages, so both kinds count.
    const bool down = msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN;
    const bool up = msg.id == gui::WM_KEYUP || msg.id == gui::WM_SYSKEYUP;
    if (!down && !up) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (IsManagerKey(vk)) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const auto code = static_cast<std::uint32_t>(vk);
    if (down) {
        // Esc acts on the way down and so never enters the list.
        if (vk == gui::VK_ESCAPE) {
            EndDialog(2);
            return true;
        }
        // A held key repeats its down message; the search keeps it to one entry at its first
        // place.
        if (std::find(m_pressedKeys.begin(), m_pressedKeys.end(), code) == m_pressedKeys.end()) {
            m_pressedKeys.push_back(code);
        }
    } else {
        std::erase(m_pressedKeys, code);
    }
    Invalidate(true);
    return true;
}

std::wstring KeyboardTest::TakeText()
{
    // A key released while the box had no focus is gone from the system's held keys.
    if (gui::Ui* ui = gui::Ui::Get()) {
        // Going backwards, an erase moves only entries that were already checked.
        for (std::size_t i = m_pressedKeys.size(); i-- > 0;) {
            if (!ui->IsKeyDown(static_cast<int>(m_pressedKeys[i]))) {
                m_pressedKeys.erase(m_pressedKeys.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    const bool names = widgets::keylook::IsNewStyle();
    // With seven keys held, first is 2 and entries 2 to 6 are shown, the newest last.
    const std::size_t first = m_pressedKeys.size() > SHOWN_KEYS ? m_pressedKeys.size() - SHOWN_KEYS : 0;
    std::wstring text;
    for (std::size_t i = first; i < m_pressedKeys.size(); ++i) {
        const int code = static_cast<int>(m_pressedKeys[i]);
        const int index = names ? widgets::FnKeyBar::KeyIndex(code) : -1;
        utils::AppendLine(text, index >= 0 ? std::wstring(widgets::KeyNames[index]) : std::to_wstring(code));
    }
    return text;
}

void KeyboardTest::OnPaint(gui::PaintDc& dc)
{
    const std::wstring text = TakeText();
    const gui::Rect client = ClientRect();
    dc.FillRect(client, widgets::GetGuiMetrics().colours.faceBrush);
    DrawFrame(dc, client);
    dc.SetBkMode(gui::TRANSPARENT);
    const bool prompt = text.empty();
    const gui::Font& font = TestFont(prompt ? SMALL_FONT : LARGE_FONT);
    dc.SetTextColor(prompt ? gui::Rgb(130, 130, 130) : gui::Rgb(0, 0, 0));
    // The font is selected before measuring because the text's size depends on it; the old one
    // goes back at the end.
    const gui::Font old = dc.Select(font);
    const std::wstring shown = prompt ? std::wstring(KEYBOARD_TEST_PROMPT) : text;
    const gui::Size size = widgets::DrawTextMeasure(dc, shown);
    const int left = client.left + (client.Width() - size.cx) / 2;
    const int top = client.top + (client.Height() - size.cy) / 2;
    gui::Rect r{left, top, left + size.cx, top + size.cy};
    dc.DrawText(shown, r, gui::DT_CENTER | gui::DT_WORDBREAK);
    dc.Select(old);
}

utils::HookRegistration RegisterKeyboardTest()
{
    return KeyboardTestHook().Register([] {
        // Each run makes a new box, so it starts with an empty key list.
        KeyboardTest test;
        test.DoModal();
    });
}
