#pragma once

#include "platform/gui/Dc.hpp"

#include <string>
#include <vector>

// A small table of text cells drawn over a plot (peak tables, statistics, values at marked lines).
// A plain record: it keeps its texts and column widths and draws itself into a device context, right-
// aligned in the rectangle it is given. The font is not owned and must outlive the grid's use.
namespace k6120 {

class TextGrid {
public:
    // Width a column gets when the grid is made, pixels.
    static constexpr int DEFAULT_COLUMN_WIDTH = 40;
    // Room added to a measured text when a column widens to fit it, pixels.
    static constexpr int FIT_MARGIN = 5;

    TextGrid() = default;

    // Drops what was there: rows × columns empty cells, every column DEFAULT_COLUMN_WIDTH wide.
    void Create(int rows, int columns, const gui::Font* font);
    // Fewer rows (or as many as allocated) keep the texts; more than allocated empties every cell.
    void SetRowCount(int rows);
    void SetAllColumnWidths(int width);
    // Ignored for a column out of range.
    void SetColumnWidth(int column, int width);
    // Ignored out of range. With fit, the column widens (never narrows) to the text's width on the
    // screen in the grid's font plus FIT_MARGIN.
    void SetCellText(const std::wstring& text, int row, int column, bool fit);
    // Frees the cells and widths; the grid is empty.
    void Clear();
    // Draws the grid right-aligned at the rectangle's top with the DC's pen and brush and answers the
    // rows that fit. A grid showing at most one row (its heading) draws nothing.
    int Draw(gui::Dc& dc, const gui::Rect& rect);

    const std::wstring& GetCellText(int row, int column) const;
    int GetColumnWidth(int column) const;
    int GetTotalWidth() const;

    int capacity = 0;
    int rowCount = 0;
    int columnCount = 0;
    std::vector<int> columnWidths;
    int rowHeight = 0;
    // capacity × columnCount texts, row by row.
    std::vector<std::wstring> cells;
    gui::Rect drawnRect;
    bool enabled = true;
    const gui::Font* font = nullptr;

private:
    bool InRange(int row, int column) const;
};

}  // namespace k6120
