/*
 * Keeps a table of texts in one flat vector and paints as many whole rows as fit into a rectangle.
 * Create sets the column count and the allocated rows; SetRowCount then moves the visible row
 * count within that allocation or enlarges it. Cell reads and writes go through the same check
 * against the visible rows, and the column widths decide where Draw puts the left edge.
 */
#include "graphs/TextGrid.hpp"

#include "platform/gui/Window.hpp"

#include <algorithm>
#include <numeric>

namespace k6120 {

namespace {
// Out-of-range reads return a reference too, so they need an object that outlives the call.
const std::wstring EMPTY_TEXT;
}

void TextGrid::Create(int rows, int columns, const gui::Font* gridFont)
{
    Clear();
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    capacity = rows;
    rowCount = rows;
    columnCount = columns;
    font = gridFont;
    cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), std::wstring());
    columnWidths.assign(static_cast<std::size_t>(columns), DEFAULT_COLUMN_WIDTH);
}

void TextGrid::SetRowCount(int rows)
{
    rows = std::max(rows, 0);
    // Hidden rows keep their texts: with 10 allocated rows, going to 3 and back to 10 brings rows
    // 3 to 9 back as they were. Going to 11 empties all of them.
    if (rows > capacity) {
        cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columnCount), std::wstring());
        capacity = rows;
    }
    rowCount = rows;
}

void TextGrid::SetAllColumnWidths(int width)
{
    std::fill(columnWidths.begin(), columnWidths.end(), width);
}

void TextGrid::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount) {
        return;
    }
    columnWidths[static_cast<std::size_t>(column)] = width;
}

bool TextGrid::InRange(int row, int column) const
{
    return row >= 0 && row < rowCount && column >= 0 && column < columnCount;
}

void TextGrid::SetCellText(const std::wstring& text, int row, int column, bool fit)
{
    if (!InRange(row, column)) {
        return;
    }
    // Row by row: with 4 columns, row 2 column 1 is cell 2 * 4 + 1 = 9.
    cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount) + static_cast<std::size_t>(column)] =
        text;
    if (fit) {
        auto screen = gui::ScreenDc();
        if (font) {
            screen->Select(*font);
        }
        const int wanted = screen->TextExtent(text).cx + FIT_MARGIN;
        int& width = columnWidths[static_cast<std::size_t>(column)];
        width = std::max(width, wanted);
    }
}

void TextGrid::Clear()
{
    cells.clear();
    columnWidths.clear();
    capacity = 0;
    rowCount = 0;
    columnCount = 0;
}

const std::wstring& TextGrid::GetCellText(int row, int column) const
{
    if (!InRange(row, column)) {
        return EMPTY_TEXT;
    }
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount) +
                 static_cast<std::size_t>(column)];
}

int TextGrid::GetColumnWidth(int column) const
{
    return column >= 0 && column < columnCount ? columnWidths[static_cast<std::size_t>(column)] : 0;
}

int TextGrid::GetTotalWidth() const
{
    return std::accumulate(columnWidths.begin(), columnWidths.end(), 0);
}

int TextGrid::Draw(gui::Dc& dc, const gui::Rect& rect)
{
    const gui::Font previousFont = font ? dc.Select(*font) : dc.GetFont();
    const int previousMode = dc.SetBkMode(gui::TRANSPARENT);
    rowHeight = dc.GetTextMetrics().tmHeight;

    const int left = rect.right - GetTotalWidth();
    const int top = rect.top;
    int shown = rowCount;
    if (rowHeight > 0) {
        // The integer division drops a partly visible row: height 70 with 16-pixel rows gives 4.
        shown = std::min(shown, rect.Height() / rowHeight);
    }
    shown = std::max(shown, 0);

    if (shown > 1) {
        // The frame comes before the texts because Rectangle also fills its inside and would cover
        // them.
        dc.Rectangle(gui::Rect{left, top, rect.right, top + shown * rowHeight});
        for (int row = 0; row < shown; ++row) {
            int x = left;
            for (int column = 0; column < columnCount; ++column) {
                const int width = columnWidths[static_cast<std::size_t>(column)];
                gui::Rect cell{x, top + row * rowHeight, x + width, top + (row + 1) * rowHeight};
                dc.DrawText(GetCellText(row, column), cell, gui::DT_CENTER | gui::DT_NOPREFIX);
                x += width;
            }
        }
    }

    dc.Select(previousFont);
    dc.SetBkMode(previousMode);
    // Recorded even when nothing was painted, so it describes the layout of the latest call.
    drawnRect = gui::Rect{left, top, rect.right, top + shown * rowHeight};
    return shown;
}

}  // namespace k6120
