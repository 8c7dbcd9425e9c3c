/*
 * Lays text lines out as a centred block and draws them; after Resize the entries are new, so
 * texts and Layout have to follow before Draw.
 */
#include "widgets/TextLines.hpp"

namespace widgets {

void TextLines::Resize(int n)
{
    m_entries.clear();
    m_entries.resize(static_cast<std::size_t>(std::max(n, 0)));
}

void TextLines::Layout(const gui::Rect& rect, int lineHeight)
{
    const int n = Count();
    // Three lines of 20 between 0 and 100 start at 50 - 30 = 20.
    int top = (rect.top + rect.bottom) / 2 - lineHeight * n / 2;
    for (Entry& e : m_entries) {
        e.rect = {rect.left, top, rect.right, top + lineHeight};
        top += lineHeight;
    }
}

void TextLines::Draw(gui::Dc& dc) const
{
    for (const Entry& e : m_entries) {
        gui::Rect r = e.rect;
        dc.DrawText(e.text, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
}

}  // namespace widgets
