/*
 * Lays out, paints and runs one keypad key. Layout must come before Draw, which uses its pixel
 * rectangle and notes the window that SetEnabled later repaints.
 */
#include "widgets/KeyCell.hpp"

#include "widgets/GuiMetrics.hpp"
#include "widgets/PercentLayout.hpp"

namespace widgets {

KeyCell::KeyCell(std::wstring text, float left, float top, float right, float bottom, Ftion* command, int flags)
    : m_text(std::move(text)), m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_command(command),
      m_flags(flags)
{
}

void KeyCell::Layout(int clientWidth, int clientHeight)
{
    // Each edge is converted on its own from the full client size, so neighbouring cells with the
    // same edge percentage meet without a gap or overlap.
    m_rect = {PercentToPixels(clientWidth, m_left), PercentToPixels(clientHeight, m_top),
              PercentToPixels(clientWidth, m_right), PercentToPixels(clientHeight, m_bottom)};
}

void KeyCell::Draw(gui::Window& window, gui::Dc& dc, bool pressed)
{
    m_window = window.handle();
    const GuiColours& colours = GetGuiMetrics().colours;
    // The pressed highlight wins over the FILLED background.
    if (pressed) {
        dc.FillRect(m_rect, colours.cellHighlightBrushes[0]);
    } else if (m_flags & FILLED) {
        dc.FillRect(m_rect, colours.darkFaceBrush);
    }
    if (!(m_flags & NO_FRAME)) {
        dc.FrameRect(m_rect, gui::Brush::Solid(colours.calculatorFrame));
    }
    // Without a font of its own the cell draws in whatever font the caller selected, and there is
    // nothing to restore.
    std::optional<gui::Font> oldFont;
    if (m_font) {
        oldFont = dc.Select(*m_font);
    }
    const gui::COLORREF oldColour = dc.SetTextColor(m_enabled ? colours.defaultText : colours.disabledText[0]);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect rect = m_rect;
    dc.DrawText(m_text, rect, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    if (oldFont) {
        dc.Select(*oldFont);
    }
}

void KeyCell::SetEnabled(bool enabled)
{
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    // Looking up the handle skips the repaint when the window has gone since the last Draw.
    if (gui::Window* window = gui::Window::FromHandle(m_window)) {
        window->InvalidateRect(m_rect, true);
    }
}

void KeyCell::Press()
{
    if (m_enabled && m_command) {
        m_command->Invoke();
    }
}

}  // namespace widgets
