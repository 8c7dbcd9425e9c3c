/*
 * Moves the graph window through stored readings by one trend time held in the shared
 * GraphHistoryState. BuildTrendGraphs switches history mode on, reads the time range and starts at
 * its newest reading. TrendStep and SetTrendTime then change the cursor time, and UpdateTrendTime
 * hands the change to the graphs and the text. ClearLastData removes the newest reading and relies
 * on ReloadHistory to bring range and cursor back into agreement with what is left.
 */
#include "graphs/CGraphWnd.hpp"

#include "buffers/DataBuffer.hpp"

#include <algorithm>
#include <limits>

// The trend (history) view of the graph window: every graph shows its stored block at one common
// trend time that the arrows step through.
namespace k6120 {

// Speeds up a held key. Up to a count of 15 the time is returned unchanged, and TrendStep goes on
// by stored entries alone. Above that a part of the range is jumped: from 1000 to 161000 a count
// of 20 gives 160000 / 1600 = 100, and a count of 60 gives 160000 / 25 = 6400.
std::uint64_t TrendStepTarget(std::uint64_t current, std::uint64_t first, std::uint64_t last, int count, bool forward)
{
    if (count <= 15) {
        return current;
    }
    const std::uint64_t divisor = count < 25 ? 1600 : count < 35 ? 800 : count < 40 ? 400 : count < 45 ? 200
                                  : count < 50 ? 100 : count < 55 ? 50 : 25;
    // An empty or inverted range gives no jump; without the comparison the unsigned difference
    // would wrap.
    const std::uint64_t step = last > first ? (last - first) / divisor : 0;
    if (forward) {
        // Past the end of the time range stays at its end.
        return current > std::numeric_limits<std::uint64_t>::max() - step ? std::numeric_limits<std::uint64_t>::max()
                                                                           : current + step;
    }
    // Stops at 0 instead of wrapping: a time of 50 less a step of 100 gives 0.
    return current > step ? current - step : 0;
}

void CGraphWnd::UpdateTrendTime(bool force)
{
    bool changed = false;
    if (GetGraphHistoryState().historyMode) {
        // Forced: only the record graphs are hidden in the history view.
        for (auto& graph : m_graphs) {
            // The refresh stands left of the || so that it runs for each graph, even after one has
            // already reported a change.
            changed = graph->RefreshAtHistoryTime(true) || changed;
        }
    }
    // The list of shown graphs is rebuilt only if a graph reports a change or the caller insists,
    // as after building the graphs anew.
    if (changed || force) {
        RebuildShownList();
    }
    UpdateTrendText();
}

// Takes the time as given, without fitting it to the data range; setting the present time again
// costs nothing.
void CGraphWnd::SetTrendTime(std::uint64_t time)
{
    GraphHistoryState& trend = GetGraphHistoryState();
    if (time != trend.cursorTime) {
        trend.cursorTime = time;
        UpdateTrendTime(false);
    }
}

void CGraphWnd::BuildTrendGraphs(std::uint32_t activeId, bool maximised)
{
    if (!m_data) {
        return;
    }
    ClearGraphs();
    GraphHistoryState& trend = GetGraphHistoryState();
    // Must be set before UpdateTrendTime below, which skips refreshing the graphs outside history
    // mode.
    trend.historyMode = true;
    m_maximised = maximised ? 1 : 0;
    DestroyLayer();  // the trend view shows no record preview
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    m_data->GetHistoryRange(first, last);
    trend.dataStart = trend.visibleStart = first;
    trend.dataEnd = trend.visibleEnd = last;
    trend.cursorTime = last;
    if (const std::vector<DataBuffer*>* set = m_data->GetHistorySet()) {
        for (DataBuffer* buffer : *set) {
            const bool active = buffer && buffer->GetPointId() == activeId;
            // A kind whose multi-view graph this build lacks shows its stored block in its
            // plain graph rather than not at all.
            if (AddGraph(active, buffer, true, 0) == nullptr && buffer != nullptr) {
                AddGraph(active, buffer, false, 0);
            }
        }
    }
    UpdateTrendTime(true);
    // The trend tool is taken only if there is somewhere to go. The cursor stands at the end here,
    // so a history with a single reading, where start equals end, keeps the old tool.
    if (m_tool != GRAPH_TOOL_TREND) {
        const bool canMove = trend.cursorTime > trend.dataStart || trend.cursorTime < trend.dataEnd;
        if (m_toolsUnlocked || (HasValidActiveGraph() && canMove)) {
            m_tool = GRAPH_TOOL_TREND;
            CheckToolOption();
        }
    }
}

// The active id and the maximised state are read as arguments, before BuildTrendGraphs clears the
// graphs they come from.
void CGraphWnd::RebuildTrendGraphs() { BuildTrendGraphs(GetActiveId(), m_maximised != 0); }

// Finds a stored time beyond the target. The result starts as the end of the range in the
// direction of travel, so a search that finds nothing lands there.
void CGraphWnd::TrendStep(int count, bool forward)
{
    GraphHistoryState& trend = GetGraphHistoryState();
    const std::uint64_t target = TrendStepTarget(trend.cursorTime, trend.dataStart, trend.dataEnd, count, forward);
    std::uint64_t result = forward ? trend.dataEnd : trend.dataStart;
    if (CGraph* graph = ValidActiveGraph(); graph && graph->buffer) {
        // count / 10 + 1 stored entries beyond the target in the active graph's own history.
        const std::int32_t stride = std::max(0, count) / 10;
        // Here the active graph's own history decides. Counts from 0 to 9 give a stride of 0, and
        // 25 gives 2.
        std::lock_guard lock(graph->buffer->Mutex());
        if (forward) {
            graph->buffer->GetHistory().NextTime(target, result, stride);
        } else {
            graph->buffer->GetHistory().PrevTime(target, result, stride);
        }
    } else if (forward) {
        // Without a usable active graph the times come from the data as a whole, and the result is
        // kept inside the range. A target at or past dataEnd needs no search, as the result
        // already is dataEnd.
        if (target < trend.dataStart) {
            result = trend.dataStart;
        } else if (target < trend.dataEnd && m_data) {
            std::uint64_t next = trend.dataEnd;
            if (m_data->GetNextHistoryTime(target, next)) {
                result = std::min(next, trend.dataEnd);
            }
        }
    } else {
        if (target > trend.dataEnd) {
            result = trend.dataEnd;
        } else if (target > trend.dataStart && m_data) {
            std::uint64_t previous = trend.dataStart;
            if (m_data->GetPreviousHistoryTime(target, previous)) {
                result = std::max(previous, trend.dataStart);
            }
        }
    }
    // At the end of the history the result equals the cursor time, and the graphs are not
    // refreshed for nothing.
    if (result != trend.cursorTime) {
        trend.cursorTime = result;
        UpdateTrendTime(false);
    }
}

// Call this after the newest reading has been deleted: a cursor at the old end is moved back to
// the reading before it. With data from 100 to 500, the cursor at 500 and a reading at 400, it
// goes to 400. A cursor elsewhere stays.
void CGraphWnd::ReloadHistory()
{
    if (!m_data) {
        return;
    }
    GraphHistoryState& trend = GetGraphHistoryState();
    if (trend.cursorTime == trend.dataEnd) {
        if (trend.cursorTime > trend.dataStart) {
            std::uint64_t previous = trend.dataStart;
            if (m_data->GetPreviousHistoryTime(trend.cursorTime, previous)) {
                trend.cursorTime = std::max(previous, trend.dataStart);
            } else {
                trend.cursorTime = trend.dataStart;
            }
        } else {
            // Nothing left: an empty range.
            trend.cursorTime = 0;
            trend.dataEnd = 0;
            trend.dataStart = std::numeric_limits<std::uint64_t>::max();
        }
    }
    // Receives the old end, or 0 if nothing was left. The bounds are then read afresh, while the
    // cursor time keeps the value chosen above.
    m_data->SetHistoryEnd(trend.dataEnd);
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    m_data->GetHistoryRange(first, last);
    trend.dataStart = trend.visibleStart = first;
    trend.dataEnd = trend.visibleEnd = last;
    UpdateTrendTime(true);
}

bool CGraphWnd::ClearLastData(const std::wstring& projectFolder, const std::function<void(int percent)>& progress)
{
    if (!m_data) {
        return true;
    }
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    // The newest time is read once, before anything is deleted, so all buffers are asked to drop
    // the same reading.
    m_data->GetHistoryRange(first, last);
    if (last == 0) {
        return true;  // nothing stored
    }
    bool ok = true;
    const std::size_t count = m_graphs.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A buffer whose newest block is older keeps it: only the last reading goes.
        if (DataBuffer* buffer = m_graphs[i]->GetBuffer()) {
            std::lock_guard lock(buffer->Mutex());
            // The deletion stands left of the && so that a failure in one buffer does not keep the
            // rest from being cleared.
            ok = buffer->DeleteLastBlock(last, projectFolder) && ok;
        }
        if (progress) {
            // Reported after the lock is released, and also for graphs without a buffer, so it
            // ends at 100: three graphs give 33, 66 and 100.
            progress(static_cast<int>((i + 1) * 100 / count));
        }
    }
    // Runs after a partial failure too, because some buffers may have lost their block.
    ReloadHistory();
    return ok;
}

void CGraphWnd::InitTrendStores(int trendMinutes)
{
    CGraph::SetTrendSpan(trendMinutes);
    for (CGraph* graph : m_shown) {
        graph->CreateValueRecord(10000, 25000);
    }
}

void CGraphWnd::TrendBack(int count) { TrendStep(count, false); }
void CGraphWnd::TrendForward(int count) { TrendStep(count, true); }

}  // namespace k6120
