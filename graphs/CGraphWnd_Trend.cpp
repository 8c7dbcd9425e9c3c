#include "graphs/CGraphWnd.hpp"

#include "buffers/DataBuffer.hpp"
#include "settings/DataType.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <limits>

// The trend (history) view of the graph window: every graph shows its stored block at one common
// trend time that the arrows step through.
namespace k6120 {

std::uint64_t TrendStepTarget(std::uint64_t current, std::uint64_t first, std::uint64_t last, int count, bool forward)
{
    if (count <= 15) {
        return current;
    }
    const std::uint64_t divisor = count < 25 ? 1600 : count < 35 ? 800 : count < 40 ? 400 : count < 45 ? 200
                                  : count < 50 ? 100 : count < 55 ? 50 : 25;
    const std::uint64_t step = last > first ? (last - first) / divisor : 0;
    if (forward) {
        // Past the end of the time range stays at its end.
        return current > std::numeric_limits<std::uint64_t>::max() - step ? std::numeric_limits<std::uint64_t>::max()
                                                                           : current + step;
    }
    return current > step ? current - step : 0;
}

bool CGraphWnd::RefreshGraphTrendTime(CGraph& graph, bool force)
{
    if (!graph.buffer) {
        return false;
    }
    const bool wasHidden = graph.emptyAtHistoryTime;
    bool hidden = false;
    {
        std::lock_guard lock(graph.buffer->Mutex());
        graph.buffer->SelectTime(GetGraphTrendState().current);
        hidden = graph.buffer->GetLiveSettings().dataType == DATA_TYPE_RECORD || (!force && !graph.buffer->IsFilled());
    }
    graph.emptyAtHistoryTime = hidden;
    if (!hidden) {
        graph.Refresh();
    }
    return wasHidden != hidden;
}

void CGraphWnd::UpdateTrendTime(bool force)
{
    bool changed = false;
    if (GetGraphTrendState().on) {
        for (auto& graph : m_graphs) {
            changed = RefreshGraphTrendTime(*graph, true) || changed;
        }
    }
    if (changed || force) {
        RebuildShownList();
    }
    UpdateTrendText();
}

void CGraphWnd::SetTrendTime(std::uint64_t time)
{
    GraphTrendState& trend = GetGraphTrendState();
    if (time != trend.current) {
        trend.current = time;
        UpdateTrendTime(false);
    }
}

void CGraphWnd::BuildTrendGraphs(std::uint32_t activeId, bool maximised)
{
    if (!m_data) {
        return;
    }
    ClearGraphs();
    GraphTrendState& trend = GetGraphTrendState();
    trend.on = true;
    m_maximised = maximised ? 1 : 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    m_data->GetHistoryRange(first, last);
    trend.first = trend.firstCopy = first;
    trend.last = trend.lastCopy = last;
    trend.current = last;
    if (const std::vector<DataBuffer*>* set = m_data->GetHistorySet()) {
        for (DataBuffer* buffer : *set) {
            AddGraph(buffer && buffer->GetPointId() == activeId, buffer, true, 0);
        }
    }
    UpdateTrendTime(true);
    if (m_tool != GRAPH_TOOL_TREND) {
        const bool canMove = trend.current > trend.first || trend.current < trend.last;
        if (m_toolsUnlocked || (HasValidActiveGraph() && canMove)) {
            m_tool = GRAPH_TOOL_TREND;
            CheckToolOption();
        }
    }
}

void CGraphWnd::RebuildTrendGraphs() { BuildTrendGraphs(GetActiveId(), m_maximised != 0); }

void CGraphWnd::TrendStep(int count, bool forward)
{
    GraphTrendState& trend = GetGraphTrendState();
    const std::uint64_t target = TrendStepTarget(trend.current, trend.first, trend.last, count, forward);
    std::uint64_t result = forward ? trend.last : trend.first;
    if (CGraph* graph = ValidActiveGraph(); graph && graph->buffer) {
        // count / 10 + 1 stored entries beyond the target in the active graph's own history.
        const std::int32_t stride = std::max(0, count) / 10;
        std::lock_guard lock(graph->buffer->Mutex());
        if (forward) {
            graph->buffer->GetHistory().NextTime(target, result, stride);
        } else {
            graph->buffer->GetHistory().PrevTime(target, result, stride);
        }
    } else if (forward) {
        if (target < trend.first) {
            result = trend.first;
        } else if (target < trend.last && m_data) {
            std::uint64_t next = trend.last;
            if (m_data->GetNextHistoryTime(target, next)) {
                result = std::min(next, trend.last);
            }
        }
    } else {
        if (target > trend.last) {
            result = trend.last;
        } else if (target > trend.first && m_data) {
            std::uint64_t previous = trend.first;
            if (m_data->GetPreviousHistoryTime(target, previous)) {
                result = std::max(previous, trend.first);
            }
        }
    }
    if (result != trend.current) {
        trend.current = result;
        UpdateTrendTime(false);
    }
}

void CGraphWnd::TrendBack(int count) { TrendStep(count, false); }
void CGraphWnd::TrendForward(int count) { TrendStep(count, true); }

}  // namespace k6120
