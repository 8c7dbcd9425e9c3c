/*
 * Turns a click on a trace into a cursor line and, where the trace has a moment, into a shared
 * cursor time. Hit asks the renderers' trace mappers in order and the first match wins;
 * PointToCursor only reports the line, while ButtonDown also writes the line window and the shared
 * history state.
 */
#include "graphs/ViewCombined.hpp"

#include "buffers/LineWindow.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "graphs/SignalWindow.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

ViewCombined::ViewCombined(CGraph* graph, LineWindow& window, std::function<double(double)> keySeconds,
                           std::uint64_t baseMoment)
    : m_graph(graph), m_window(window), m_keySeconds(std::move(keySeconds)), m_baseMoment(baseMoment)
{
}

bool ViewCombined::Hit(gui::Point point, int& line, double& key) const
{
    if (point.x < 0 || point.y < 0) {
        return false;
    }
    for (const SignalWindow* renderer : m_renderers) {
        const Pt2Cursor2* mapper = renderer != nullptr ? renderer->TraceMapper() : nullptr;
        int index = -1;
        double hitKey = -1.0;
        if (mapper != nullptr && mapper->Map(point, index, hitKey)) {
            line = index;
            key = hitKey;
            return true;
        }
    }
    return false;
}

bool ViewCombined::PointToCursor(gui::Point point, int& line) const
{
    double key = -1.0;
    int index = 0;
    // An empty window has max below min, and std::clamp is undefined for such bounds.
    if (!Hit(point, index, key) || m_window.max < m_window.min) {
        return false;
    }
    line = std::clamp(index, m_window.min, m_window.max);
    return true;
}

void ViewCombined::ButtonDown(gui::Point point)
{
    double key = -1.0;
    int index = 0;
    if (!Hit(point, index, key) || m_window.max < m_window.min) {
        return;
    }
    m_window.cursor = std::clamp(index, m_window.min, m_window.max);
    m_window.FollowCursor();
    const double seconds = key >= 0.0 && m_keySeconds ? m_keySeconds(key) : -1.0;
    // The negated comparison refuses NaN as well, and llround has no defined result for infinity.
    // The line cursor has already moved by now.
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
        return;
    }
    // In file time ticks of 100 ns, 2.5 seconds add 25,000,000. The time is stored before the
    // message is posted, so that the handler finds it.
    GetGraphHistoryState().pendingTime =
        m_baseMoment + static_cast<std::uint64_t>(std::llround(seconds * FILETIME_TICKS_PER_SECOND));
    if (gui::Window* window = m_graph != nullptr ? m_graph->GetParentGraphWnd() : nullptr) {
        window->Post(WM_GRAPH_TREND_TIME, 0, 0);
    }
}

}  // namespace k6120
