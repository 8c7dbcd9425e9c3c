#pragma once

#include "platform/gui/Dc.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

#include <optional>
#include <string>
#include <string_view>

// A small double-buffered panel showing one text (a value, a label or a unit) in its font, colour,
// alignment and background, optionally framed and optionally shrinking its font until the text
// fits; and three of them side by side as label, value and unit. The panels belong to the window
// that creates them. User-interface thread only.
namespace k6120 {

class CGraphDisplay : public CWndDoubleBuffer {
public:
    // The timer that shows a hidden text again.
    static constexpr gui::UINT SHOW_TIMER = 1;
    static constexpr int FRAME_WIDTH = 3;
    static constexpr int TEXT_INSET = 6;

    CGraphDisplay();

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

    void SetText(std::wstring_view text);
    // Redraws only when the text differs from the shown one.
    void SetTextIfChanged(std::wstring_view text);
    // Without redrawing.
    void StoreText(std::wstring_view text) { m_text.assign(text); }
    const std::wstring& Text() const { return m_text; }

    void SetFitFont(bool on) { m_fitFont = on; }
    void SetFramed(bool on) { m_framed = on; }
    void SetTextColour(gui::COLORREF colour) { m_textColour = colour; }
    void SetFont(const gui::Font& font) { m_font = font; }
    const gui::Font& Font() const { return m_font; }
    // None: the default panel background.
    void SetBackground(std::optional<gui::COLORREF> colour) { m_background = colour; }
    // DrawText flags.
    void SetFormat(gui::UINT format) { m_format = format; }
    // While hidden the text is not drawn; the show timer clears the flag.
    void SetHidden(bool on) { m_hidden = on; }
    bool IsHidden() const { return m_hidden; }

    // n lines of the font and the frame's room.
    int HeightForLines(int n) const;
    // How many times the picture was drawn (for the owner's checks of needless redraws).
    int DrawCount() const { return m_drawCount; }

protected:
    void OnTimer(gui::UINT id) override;

private:
    std::wstring m_text;
    bool m_fitFont = false;
    bool m_framed = true;
    gui::COLORREF m_textColour = 0;
    gui::Font m_font;
    std::optional<gui::COLORREF> m_background;
    gui::UINT m_format = gui::DT_VCENTER;
    bool m_hidden = false;
    int m_drawCount = 0;
};

class LabeledValueDisplay {
public:
    // The three panels as children of the parent, with empty rectangles.
    bool Create(gui::Window* parent, std::wstring_view label, std::wstring_view unit);
    // Label from x0 to x1, value from x1 to x2, unit from x2 to x3.
    void Place(int x0, int x1, int x2, int x3, int top, int bottom);

    gui::Size LabelExtent(gui::Dc& dc) const;
    gui::Size UnitExtent(gui::Dc& dc) const;
    // n zero digits and a decimal point: the room kept for the value.
    gui::Size ValueExtent(gui::Dc& dc, int n) const;

    void SetValue(std::wstring_view text);
    void SetColour(gui::COLORREF colour);
    void SetFont(const gui::Font& font);

    CGraphDisplay& Label() { return m_label; }
    CGraphDisplay& Value() { return m_value; }
    CGraphDisplay& Unit() { return m_unit; }

private:
    CGraphDisplay m_label;
    CGraphDisplay m_value;
    CGraphDisplay m_unit;
};

}  // namespace k6120
