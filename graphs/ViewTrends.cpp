/*
 * Turns a click on a trend point into the shared cursor time. PointToTime asks the renderers'
 * mappers in order for a point index and looks it up in the record's times; ButtonDown stores the
 * result and then notifies the graph window.
 */
#include "graphs/ViewTrends.hpp"

#include "buffers/ValueTrend.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "graphs/SignalWindow.hpp"

namespace k6120 {

ViewTrends::ViewTrends(CGraph* graph, std::shared_ptr<const ValueTrend> record)
    : m_graph(graph), m_record(std::move(record))
{
}

bool ViewTrends::PointToTime(gui::Point point, std::uint64_t& time) const
{
    if (!m_record || point.x < 0 || point.y < 0) {
        return false;
    }
    const std::span<const std::uint64_t> times = m_record->GetTimes();
    for (const SignalWindow* renderer : m_renderers) {
        const Pt2Cursor* mapper = renderer != nullptr ? renderer->PointMapper() : nullptr;
        int index = -1;
        // An index outside the record's times counts as no hit, and the next renderer is tried.
        if (mapper != nullptr && mapper->Map(point, index) && index >= 0 &&
            static_cast<std::size_t>(index) < times.size()) {
            time = times[static_cast<std::size_t>(index)];
            return true;
        }
    }
    return false;
}

void ViewTrends::ButtonDown(gui::Point point)
{
    std::uint64_t time = 0;
    if (!PointToTime(point, time)) {
        return;
    }
    // Stored before posting, since the message itself carries no time.
    GetGraphHistoryState().pendingTime = time;
    if (gui::Window* window = m_graph != nullptr ? m_graph->GetParentGraphWnd() : nullptr) {
        window->Post(WM_GRAPH_TREND_TIME, 0, 0);
    }
}

}  // namespace k6120
