#pragma once

#include "graphs/View.hpp"

#include <memory>

// The click view of a trend plot: a click on a drawn point of a registered renderer makes that
// point's time the cursor time of every graph (the graph window takes the pending time and
// refreshes its graphs). The graph is not owned; the record is shared with the buffer so that a
// rebuilt history cannot leave the view pointing at freed times.
namespace k6120 {

class CGraph;
class ValueTrend;

class ViewTrends : public View {
public:
    ViewTrends(CGraph* graph, std::shared_ptr<const ValueTrend> record);

    void ButtonDown(gui::Point point) override;
    // The record's time of the point a renderer maps the press to; false when none.
    bool PointToTime(gui::Point point, std::uint64_t& time) const;

private:
    CGraph* m_graph = nullptr;
    std::shared_ptr<const ValueTrend> m_record;
};

}  // namespace k6120
