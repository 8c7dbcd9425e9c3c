#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/Ftion.hpp"

#include <optional>
#include <string>

// One owner-drawn keypad key of a page built in code (the calculators' keypads): a label, edges
// in percent of the page's client size, the page's command for the key and a few drawing flags.
// The page owns its cells, lays them out on every resize, draws them, tests points against them
// and runs their commands. User-interface thread.
namespace widgets {

class KeyCell {
public:
    // Flags.
    static constexpr int LARGE_FONT = 1, NO_FRAME = 2, FILLED = 4;

    // Edges in percent; the command is the page's (not owned; may be null).
    KeyCell(std::wstring text, float left, float top, float right, float bottom, Ftion* command, int flags = 0);

    // The pixel rectangle for the page's client size.
    void Layout(int clientWidth, int clientHeight);
    // Draws into a context of `window`, which the cell remembers for its later repaints.
    void Draw(gui::Window& window, gui::Dc& dc, bool pressed);
    // Stores the state; a change repaints the cell's rectangle in the window it was drawn in.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    bool IsRepeating() const { return m_command && m_command->repeat; }
    bool UsesLargeFont() const { return (m_flags & LARGE_FONT) != 0; }
    const gui::Rect& GetRect() const { return m_rect; }
    const std::wstring& GetText() const { return m_text; }
    void SetText(std::wstring text) { m_text = std::move(text); }
    void SetFont(const gui::Font& font) { m_font = font; }
    // Only an enabled cell is hit.
    bool HitTest(gui::Point point) const { return m_enabled && m_rect.Contains(point); }
    // Runs the command of an enabled cell.
    void Press();

private:
    std::wstring m_text;
    std::optional<gui::Font> m_font;
    float m_left;
    float m_top;
    float m_right;
    float m_bottom;
    gui::Rect m_rect;
    Ftion* m_command;
    int m_flags;
    bool m_enabled = true;
    gui::Handle m_window = 0;
};

}  // namespace widgets
