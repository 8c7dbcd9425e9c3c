#pragma once

#include <span>
#include <vector>

// Rows and columns of a code-built window as edges in percent of its client size, turned into
// the percent rectangles of its layout (PercentLayout). All arithmetic is single precision so
// that every form computes the same edges.
namespace widgets {

// count + 1 edges start + i * step, step = (end - (start + margin)) / count.
std::vector<float> MakeFloatSteps(float end, float start, float margin, int count);
// weights.size() + 1 edges from start, each next one wider by length * w / sum, with
// length = end - (start + margin) and sum the weights added in order; the last is end - margin
// up to rounding. No weights: only the start.
std::vector<float> MakeFloatStepsEx(float end, float start, float margin, std::span<const float> weights);

// Left, top, right, bottom in percent of the parent's client size.
struct PercentRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const PercentRect&) const = default;
};

class PercentGrid {
public:
    // The cell a request handed out last: first column and row, end column and row (exclusive).
    struct LastCell {
        int column = 0;
        int row = 0;
        int endColumn = 0;
        int endRow = 0;
        bool flag = false;
        bool operator==(const LastCell&) const = default;
    };

    PercentGrid(std::vector<float> columns, std::vector<float> rows);

    // An index beyond the edges throws std::out_of_range ("invalid vector subscript").
    PercentRect Cell(int column, int row);
    PercentRect CellSpan(int column, int row, int columnCount, int rowCount);
    PercentRect CellRange(int column, int row, int endColumn, int endRow);

    // The next cell of the last one's size: to its right, or at the start of the next band
    // (the same height) once the row is full; the first cell of a fresh grid. With the mark set,
    // the last cell once more.
    PercentRect Next();
    // One band down (the same height) from column to endColumn.
    PercentRect NextRow(int column, int endColumn);

    const LastCell& GetLastCell() const { return m_last; }
    // Marks the last cell; the next request clears the mark.
    void SetLastCellFlag(bool flag) { m_last.flag = flag; }
    const std::vector<float>& Columns() const { return m_columns; }
    const std::vector<float>& Rows() const { return m_rows; }

private:
    std::vector<float> m_columns;
    std::vector<float> m_rows;
    LastCell m_last;
};

}  // namespace widgets
