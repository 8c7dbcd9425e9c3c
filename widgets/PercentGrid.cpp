/*
 * Computes edge positions along an axis and turns pairs of them into rectangles, so a form can be
 * laid out cell by cell. The two step functions produce edge lists, and n edges bound n - 1 cells.
 * The lookups end in CellRange, which remembers the range that Next and NextRow continue from.
 */
#include "widgets/PercentGrid.hpp"

#include <stdexcept>

namespace widgets {

namespace {

float Edge(const std::vector<float>& edges, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= edges.size()) {
        throw std::out_of_range("invalid vector subscript");
    }
    return edges[static_cast<std::size_t>(index)];
}

}  // namespace

// Every intermediate result is stored in a float variable of its own, so that no step is kept
// wider or fused with the next one.
std::vector<float> MakeFloatSteps(float end, float start, float margin, int count)
{
    std::vector<float> edges;
    if (count < 0) {
        return edges;
    }
    // The margin shortens the length, but the edges still begin at start, so the gap falls at the
    // far end. End 100, start 0, margin 10 and count 3 give 0, 30, 60, 90. A count of 0 gives
    // start alone.
    const float inner = start + margin;
    const float length = end - inner;
    const float step = count > 0 ? length / static_cast<float>(count) : 0.0f;
    edges.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        const volatile float offset = static_cast<float>(i) * step;
        edges.push_back(start + offset);
    }
    return edges;
}

std::vector<float> MakeFloatStepsEx(float end, float start, float margin, std::span<const float> weights)
{
    float sum = 0.0f;
    for (const float w : weights) {
        sum += w;
    }
    const float inner = start + margin;
    const float length = end - inner;
    std::vector<float> edges;
    edges.reserve(weights.size() + 1);
    float edge = start;
    edges.push_back(edge);
    for (const float w : weights) {
        // Each weight takes its share of the length: 90 with weights 1 and 2 gives widths 30 and
        // 60.
        const volatile float scaled = length * w;
        const float width = scaled / sum;
        edge += width;
        edges.push_back(edge);
    }
    return edges;
}

PercentGrid::PercentGrid(std::vector<float> columns, std::vector<float> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

PercentRect PercentGrid::CellRange(int column, int row, int endColumn, int endRow)
{
    // The edges are read before the range is stored, so an index that throws leaves the remembered
    // range unchanged.
    const PercentRect r{Edge(m_columns, column), Edge(m_rows, row), Edge(m_columns, endColumn), Edge(m_rows, endRow)};
    m_last = LastCell{column, row, endColumn, endRow, false};
    return r;
}

PercentRect PercentGrid::Next()
{
    LastCell c = m_last;
    if (!c.flag) {
        // An all-zero range means no cell was taken yet, so the walk starts at the first one.
        if (c.column == 0 && c.row == 0 && c.endColumn == 0 && c.endRow == 0) {
            c = LastCell{0, 0, 1, 1, false};
        } else {
            const int width = c.endColumn - c.column;
            c.column = c.endColumn;
            c.endColumn += width;
            // The end is an edge index. With 4 column edges, 2..3 steps to 3..4, which is past the
            // last edge 3, so it wraps to 0..1 one range height lower.
            if (c.endColumn >= static_cast<int>(m_columns.size())) {
                const int height = c.endRow - c.row;
                c.column = 0;
                c.endColumn = width;
                c.row = c.endRow;
                c.endRow += height;
            }
        }
    }
    return CellRange(c.column, c.row, c.endColumn, c.endRow);
}

PercentRect PercentGrid::NextRow(int column, int endColumn)
{
    // Keeps the previous height: rows 1..3 are followed by 3..5.
    const int height = m_last.endRow - m_last.row;
    return CellRange(column, m_last.endRow, endColumn, m_last.endRow + height);
}

PercentRect PercentGrid::Cell(int column, int row) { return CellRange(column, row, column + 1, row + 1); }

PercentRect PercentGrid::CellSpan(int column, int row, int columnCount, int rowCount)
{
    return CellRange(column, row, column + columnCount, row + rowCount);
}

}  // namespace widgets
