/*
 * Lets a graph's legend be drawn and measured as a value table: Draw lays the legend out, asks for
 * its cell rectangles at the given corner, and draws the cells.
 */
#pragma once

#include "graphs/CGraph.hpp"
#include "graphs/SignalWindow.hpp"

#include <algorithm>
#include <vector>

namespace k6120 {

// A graph's legend as the table beside a value display: its cells drawn from the given corner.
class GraphLegendTable : public ValueTable {
public:
    // Keeps a reference only, so the legend must outlive this object.
    explicit GraphLegendTable(Tools::Table& legend) : m_legend(legend) {}
    bool HasRows() const override { return !m_legend.IsEmpty(); }
    gui::Size Draw(gui::Dc& dc, gui::Point topLeft) override
    {
        // The layout must come before the rectangles and placements are read, as both are matched
        // by index below.
        m_legend.Layout();
        const std::vector<utils::Rect> rects = m_legend.CellRects(topLeft.x, topLeft.y);
        const auto& placements = m_legend.Placements();
        int right = topLeft.x;
        int bottom = topLeft.y;
        for (std::size_t i = 0; i < placements.size() && i < rects.size(); ++i) {
            if (const auto* cell = dynamic_cast<const GraphLegendCell*>(placements[i].cell.get())) {
                cell->Draw(dc, rects[i]);
            }
            // Cells of another type are not drawn but still count towards the size. From corner
            // (10, 20), cells reaching to (110, 50) give 100 by 30.
            right = std::max(right, rects[i].right);
            bottom = std::max(bottom, rects[i].bottom);
        }
        return {right - topLeft.x, bottom - topLeft.y};
    }

private:
    Tools::Table& m_legend;
};

}  // namespace k6120
