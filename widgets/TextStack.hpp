#pragma once

#include "platform/gui/Dc.hpp"

#include <string>
#include <string_view>
#include <vector>

// A few lines of text stacked one above the other in a rectangle, each line as high as the line
// height the owner sets and centred horizontally, the whole stack centred vertically: the value
// cells of the live panels (name, value, unit). Draws with the context's font and colours.
namespace widgets {

class TextStack {
public:
    explicit TextStack(int lines = 0) : m_lines(static_cast<std::size_t>(lines > 0 ? lines : 0)) {}

    int LineCount() const { return static_cast<int>(m_lines.size()); }
    // Lines beyond the count are ignored.
    void SetLine(int index, std::wstring_view text);
    const std::wstring& Line(int index) const;
    void SetRect(const gui::Rect& rect) { m_rect = rect; }
    const gui::Rect& Rect() const { return m_rect; }
    void SetLineHeight(int height) { m_lineHeight = height > 0 ? height : 0; }
    int LineHeight() const { return m_lineHeight; }

    // The rectangle of line i: the stack's lines are centred vertically in the rectangle.
    gui::Rect LineRect(int index) const;
    void Draw(gui::Dc& dc) const;

private:
    std::vector<std::wstring> m_lines;
    gui::Rect m_rect;
    int m_lineHeight = 0;
};

}  // namespace widgets
