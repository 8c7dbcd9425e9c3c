/*
 * Arranges cells in a grid whose column widths and row heights follow from the sizes of the cells.
 * Adding a cell records its grid range and moves a cursor that the next cell starts from. Layout
 * then asks the cells for their sizes and turns the ranges into pixel boundaries, which GetSize
 * and CellRects read. Layout must therefore run again after cells are added or change size.
 */
#include "utils/Table.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace Tools {

namespace {

// Upper limit of columns and rows: a placement beyond it is a programming error that must not
// make the layout allocate without bound.
constexpr int MAX_CELLS_PER_AXIS = 10000;

int ClampIndex(int index)
{
    return std::clamp(index, 0, MAX_CELLS_PER_AXIS);
}

// Boundaries from the extents recorded under each end index: boundary[i] is the larger of
// boundary[i − 1] and boundary[start] + extent of every cell that ends at i.
std::vector<int> Boundaries(int count, const std::multimap<int, std::pair<int, int>>& ends)
{
    // One more entry than there are columns or rows, since entry 0 is the leading edge. Going
    // upwards means that the start boundary of a cell is final before a later end uses it. With
    // widths 30 and 20 in columns 0 and 1 and a cell of 70 across both, the result is 0, 30, 70:
    // the last column takes the extra width.
    std::vector<int> bounds(static_cast<std::size_t>(count) + 1, 0);
    for (int i = 1; i <= count; ++i) {
        int bound = bounds[static_cast<std::size_t>(i - 1)];
        const auto [first, last] = ends.equal_range(i);
        for (auto it = first; it != last; ++it) {
            const auto [start, extent] = it->second;
            bound = std::max(bound, bounds[static_cast<std::size_t>(start)] + extent);
        }
        bounds[static_cast<std::size_t>(i)] = bound;
    }
    return bounds;
}

}  // namespace

void Table::Place(std::shared_ptr<TableCell> cell, int firstColumn, int firstRow, int endColumn, int endRow)
{
    firstColumn = ClampIndex(firstColumn);
    firstRow = ClampIndex(firstRow);
    // An end before the start is raised to it, so a reversed range becomes an empty one.
    endColumn = std::max(ClampIndex(endColumn), firstColumn);
    endRow = std::max(ClampIndex(endRow), firstRow);
    // A null cell is not stored but still enlarges the grid and moves the cursor, which leaves a
    // gap at that place.
    if (cell) {
        m_cells.push_back(Placement{firstColumn, firstRow, endColumn, endRow, std::move(cell)});
    }
    m_columnCount = std::max(m_columnCount, endColumn);
    m_rowCount = std::max(m_rowCount, endRow);
    // The next cell goes to the right of this one in its first row, also after AddCellAt: a cell
    // put at column 4, row 2 moves the cursor to column 5, row 2.
    m_currentColumn = endColumn;
    m_currentRow = firstRow;
}

void Table::AddCellAt(std::shared_ptr<TableCell> cell, int column, int row)
{
    Place(std::move(cell), column, row, column + 1, row + 1);
}

void Table::AddCell(std::shared_ptr<TableCell> cell)
{
    AddCellSpan(std::move(cell), 1, 1);
}

void Table::AddCellSpan(std::shared_ptr<TableCell> cell, int columnSpan, int rowSpan)
{
    Place(std::move(cell), m_currentColumn, m_currentRow, m_currentColumn + columnSpan, m_currentRow + rowSpan);
}

void Table::PutCell(std::shared_ptr<TableCell> cell)
{
    // Place moves the cursor, so it is saved and put back; the next cell added lands on the same
    // spot.
    const int column = m_currentColumn;
    const int row = m_currentRow;
    AddCellAt(std::move(cell), column, row);
    m_currentColumn = column;
    m_currentRow = row;
}

void Table::NewRow()
{
    // Goes down one row whatever the row spans were, and column 0 is not checked for a cell
    // reaching down from above.
    ++m_currentRow;
    m_currentColumn = 0;
}

void Table::Clear()
{
    m_cells.clear();
    m_columnBounds.clear();
    m_rowBounds.clear();
    m_columnCount = 0;
    m_rowCount = 0;
    m_currentColumn = 0;
    m_currentRow = 0;
}

void Table::Layout()
{
    std::multimap<int, std::pair<int, int>> columnEnds;
    std::multimap<int, std::pair<int, int>> rowEnds;
    for (const Placement& placement : m_cells) {
        const utils::Size size = placement.cell->GetSize();
        columnEnds.emplace(placement.endColumn, std::make_pair(placement.firstColumn, size.cx));
        rowEnds.emplace(placement.endRow, std::make_pair(placement.firstRow, size.cy));
    }
    // The counts are at least as large as each recorded end, so no cell is missed.
    m_columnBounds = Boundaries(m_columnCount, columnEnds);
    m_rowBounds = Boundaries(m_rowCount, rowEnds);
}

utils::Size Table::GetSize() const
{
    // The last boundary is the full extent; before the first Layout and after Clear the size is 0
    // by 0.
    return utils::Size{m_columnBounds.empty() ? 0 : m_columnBounds.back(),
                       m_rowBounds.empty() ? 0 : m_rowBounds.back()};
}

std::vector<utils::Rect> Table::CellRects(int left, int top) const
{
    std::vector<utils::Rect> rects;
    const auto bound = [](const std::vector<int>& bounds, int index) {
        // Before Layout there are no boundaries, and the rectangles shrink to the point (left,
        // top).
        return index >= 0 && static_cast<std::size_t>(index) < bounds.size() ? bounds[static_cast<std::size_t>(index)]
                                                                             : 0;
    };
    for (const Placement& p : m_cells) {
        // The rectangles come in the order the cells were added, without entries for null cells.
        // With column boundaries 0, 30, 70 and left 10, a cell in column 1 reaches from 40 to 80.
        rects.push_back(utils::Rect{left + bound(m_columnBounds, p.firstColumn), top + bound(m_rowBounds, p.firstRow),
                                    left + bound(m_columnBounds, p.endColumn), top + bound(m_rowBounds, p.endRow)});
    }
    return rects;
}

}  // namespace Tools
