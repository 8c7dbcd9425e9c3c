/*
 * Turns stored rows of text into positioned cells packed against the right edge of a rectangle.
 * The setters and AddRow fill the state; Layout measures it afresh on each call, so it has to run
 * after them. The minimum widths also fix the number of columns: until they are set, Layout
 * returns no cells.
 */
#include "utils/TextColumnTable.hpp"

#include <algorithm>

void TextColumnTable::SetAlignments(std::int32_t a, std::int32_t b, std::int32_t c)
{
    m_alignments = {a, b, c};
}

void TextColumnTable::SetMinWidths(std::int32_t a, std::int32_t b, std::int32_t c)
{
    m_minWidths = {a, b, c};
}

void TextColumnTable::AddRow(const std::wstring& a, const std::wstring& b, const std::wstring& c)
{
    m_rows.push_back({a, b, c});
}

std::vector<TextColumnTable::Cell> TextColumnTable::Layout(const utils::Rect& rect, const utils::MeasureText& measure) const
{
    const utils::Size m = measure(L"M");
    const std::size_t columns = m_minWidths.size();
    std::vector<int> widths(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        widths[i] = m_minWidths[i] * m.cx;
        for (const auto& row : m_rows) {
            if (i < row.size()) {
                widths[i] = std::max(widths[i], measure(row[i]).cx);
            }
        }
    }
    std::vector<Cell> cells;
    int top = rect.top;
    for (const auto& row : m_rows) {
        int right = rect.right;
        // Walks from the last column to the first, so a row's cells come out right to left. With
        // right = 200 and widths 30, 20 and 40 the left edges are 160, 140 and 110.
        for (std::size_t i = std::min(columns, row.size()); i-- > 0;) {
            const int left = right - widths[i];
            const std::int32_t alignment = i < m_alignments.size() ? m_alignments[i] : LEFT;
            cells.push_back(Cell{utils::Rect{left, top, right, top + m.cy}, row[i], alignment});
            right = left;
        }
        top += m.cy;
    }
    return cells;
}

namespace utils {

Rect SuffixRect(const Rect& rect, int textWidth)
{
    // A 40 pixel text centred in 0..100 ends at 70, so its suffix starts at 71.
    return Rect{(rect.left + rect.right) / 2 + 1 + textWidth / 2, rect.top, rect.right, rect.bottom};
}

}  // namespace utils
