#pragma once

#include "platform/gui/Controls.hpp"

#include <optional>
#include <string>

// The program's text label: a static control with its own text colour, an optional background
// brush (none: transparent, the parent's drawing shows through and is repainted around every
// text change) and its own copy of the text, which can be blanked and shown again.
namespace widgets {

// Static style: a single line centred vertically.
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x200;

class MyStaticDisplay : public gui::StaticControl {
public:
    MyStaticDisplay() = default;

    // Creates the label with id 1 at (x, y) of the given size; the window shows `text`, the
    // stored text stays as it was. extraStyle carries the static alignment. A null font keeps
    // the window's.
    bool Create(const std::wstring& text, gui::Window* parent, const gui::Font* font, gui::COLORREF textColour,
                const gui::Brush* backgroundBrush, int x, int y, int width, int height, std::uint32_t extraStyle,
                bool visible);
    // Stores the text and shows it when the text is shown; the same text again does nothing.
    void SetText(const std::wstring& text);
    // Blanks the window (false) or shows the stored text again (true); returns the previous state.
    bool ShowText(bool show);
    // Moves the label to (left, bottom - height), right - left wide; returns the new top.
    int PlaceAbove(int left, int right, int bottom, int height);
    // Moves the label to (left, top), right - left wide; returns top + height.
    int PlaceBelow(int left, int right, int top, int height);
    // New text colour and background; a null brush makes the label transparent. Repainted.
    void SetColours(gui::COLORREF textColour, const gui::Brush* backgroundBrush);
    int GetTop() const;
    int GetBottom() const;

    const std::wstring& GetStoredText() const { return m_text; }
    bool IsTextShown() const { return m_textShown; }
    bool IsTransparent() const { return m_transparent; }
    gui::COLORREF GetTextColour() const { return m_textColour; }

    std::optional<gui::Brush> CtlColor(gui::Dc& dc) override;

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    void RepaintParentArea();

    bool m_transparent = true;
    gui::COLORREF m_textColour = 0;
    std::optional<gui::Brush> m_brush;
    bool m_textShown = true;
    std::wstring m_text;
};

}  // namespace widgets
