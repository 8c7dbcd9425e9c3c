/*
 * Stores the texts of a stack and works out each line's rectangle when it is asked for, so the
 * rectangle and the line height may be set in any order before Draw.
 */
#include "widgets/TextStack.hpp"

namespace widgets {

void TextStack::SetLine(int index, std::wstring_view text)
{
    if (index >= 0 && index < LineCount()) {
        m_lines[static_cast<std::size_t>(index)].assign(text);
    }
}

const std::wstring& TextStack::Line(int index) const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const std::wstring none;
    return index >= 0 && index < LineCount() ? m_lines[static_cast<std::size_t>(index)] : none;
}

gui::Rect TextStack::LineRect(int index) const
{
    // Four lines of 20 in a height of 60 start 10 above the rectangle.
    const int top = m_rect.top + (m_rect.Height() - LineCount() * m_lineHeight) / 2 + index * m_lineHeight;
    return {m_rect.left, top, m_rect.right, top + m_lineHeight};
}

void TextStack::Draw(gui::Dc& dc) const
{
    for (int i = 0; i < LineCount(); ++i) {
        gui::Rect r = LineRect(i);
        dc.DrawText(m_lines[static_cast<std::size_t>(i)], r,
                    gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX | gui::DT_NOCLIP);
    }
}

}  // namespace widgets
