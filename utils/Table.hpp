#pragma once

#include "utils/Geometry.hpp"

#include <memory>
#include <vector>

// A grid of cells (texts, text pairs, spacers or nested tables) for the value blocks of graph
// readouts and previews. Layout computes the column and row boundaries from the cells' sizes;
// a cell spanning several columns widens only its last one. There is no spacing: it comes from
// the cells. The drawing layer draws each placed cell into its CellRects area.
namespace Tools {

class TableCell {
public:
    virtual ~TableCell() = default;
    // Width and height in pixels.
    virtual utils::Size GetSize() const = 0;
};

class Table : public TableCell {
public:
    struct Placement {
        int firstColumn = 0;
        int firstRow = 0;
        int endColumn = 0;  // exclusive
        int endRow = 0;     // exclusive
        std::shared_ptr<TableCell> cell;
    };

    // Places a cell over [firstColumn, endColumn) × [firstRow, endRow); a null cell leaves an
    // empty area. The next cell follows to the right in the same row.
    void Place(std::shared_ptr<TableCell> cell, int firstColumn, int firstRow, int endColumn, int endRow);
    void AddCellAt(std::shared_ptr<TableCell> cell, int column, int row);
    void AddCell(std::shared_ptr<TableCell> cell);
    void AddCellSpan(std::shared_ptr<TableCell> cell, int columnSpan, int rowSpan);
    // At the current position, which stays where it is.
    void PutCell(std::shared_ptr<TableCell> cell);
    void NewRow();
    void Clear();
    bool IsEmpty() const { return m_cells.empty(); }
    int GetColumnCount() const { return m_columnCount; }
    int GetRowCount() const { return m_rowCount; }

    // Computes both boundary vectors from the cells' sizes; again after every change.
    void Layout();
    // (last column boundary, last row boundary) of the last layout.
    utils::Size GetSize() const override;
    const std::vector<int>& ColumnBoundaries() const { return m_columnBounds; }
    const std::vector<int>& RowBoundaries() const { return m_rowBounds; }
    const std::vector<Placement>& Placements() const { return m_cells; }
    // The area of every placement, in placement order, for a table drawn at (left, top).
    std::vector<utils::Rect> CellRects(int left, int top) const;

private:
    std::vector<Placement> m_cells;
    std::vector<int> m_columnBounds;
    std::vector<int> m_rowBounds;
    int m_columnCount = 0;
    int m_rowCount = 0;
    int m_currentColumn = 0;
    int m_currentRow = 0;
};

}  // namespace Tools
