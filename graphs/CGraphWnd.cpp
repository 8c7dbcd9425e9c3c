/*
 * Keeps a list of measurement graphs, arranges them in pages inside one window and holds the list
 * in step with a data source. m_graphs owns the graphs, while m_shown holds plain pointers to
 * those that take part in the layout, and the active, first and last indices count in m_shown; a
 * graph must therefore leave m_shown before it is destroyed. After a graph is added or deleted,
 * RebuildShownList refills m_shown and runs Layout, which plans the page, places the graphs and
 * refreshes them. RefreshVisible later redraws the graphs on the page whose data has changed.
 */
#include "graphs/CGraphWnd.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/GraphFactory.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "platform/Format.hpp"
#include "settings/DataType.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "utils/DurationMs.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <algorithm>
#include <limits>

namespace k6120 {

using gui::Rect;

namespace {

// A translated word becomes part of a format: its own "%" must stay a plain character.
std::wstring EscapePercent(const std::wstring& text)
{
    // A word "50%" becomes "50%%", which the formatting turns back into one sign.
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out += c;
        if (c == L'%') {
            out += L'%';
        }
    }
    return out;
}

}  // namespace

// ---- page plan ----------------------------------------------------------------------------------

GraphPagePlan PlanGraphPage(std::span<const int> classes, const std::array<int, 5>& classHeights, int available,
                            int storedFirst, int active)
{
    // Fills a page with whole graphs, forwards from the stored first one or, if that does not
    // reach the active graph, backwards from the active one; the space left over is then shared
    // out. An empty list or an active index out of range returns the plan untouched.
    GraphPagePlan plan;
    const int count = static_cast<int>(classes.size());
    if (count == 0 || active < 0 || active >= count) {
        return plan;
    }
    auto classOf = [&](int index) {
        const int c = classes[static_cast<std::size_t>(index)];
        // An unknown class counts as 0, so it can be used as an index into the five heights.
        return c >= 0 && c <= 4 ? c : 0;
    };
    auto heightOf = [&](int index) { return std::max(0, classHeights[static_cast<std::size_t>(classOf(index))]); };

    int counts[3] = {0, 0, 0};  // class 0, classes 1 to 3, class 4
    auto countClass = [&](int index) {
        const int c = classOf(index);
        ++counts[c == 0 ? 0 : (c == 4 ? 2 : 1)];
    };
    const int first = storedFirst >= 0 && storedFirst < count ? storedFirst : 0;
    // An active graph above the stored page becomes the new top: stored first 3 and active 1 start
    // at 1. Otherwise the page stays where it was.
    int start = std::min(first, active);
    int remaining = available;
    int last = start - 1;
    // Stops at the first graph that does not fit; a smaller one further down is not pulled
    // forward, since a page is an unbroken run.
    for (int i = start; i < count && remaining >= heightOf(i); ++i) {
        remaining -= heightOf(i);
        countClass(i);
        last = i;
    }
    // Example with six graphs of height 150, 500 pixels, stored first 0 and active 4: forwards
    // takes 0 to 2 and misses the active one, backwards takes 4, 3 and 2, so the page becomes 2 to
    // 4 with 50 pixels left.
    if (last < active) {
        // The active graph would be off the page: fill backwards from it so that it is the last.
        std::fill(std::begin(counts), std::end(counts), 0);
        remaining = available;
        // One past the active graph means that nothing has been taken yet; the test after the loop
        // relies on it.
        start = active + 1;
        for (int i = active; i >= 0 && remaining >= heightOf(i); --i) {
            remaining -= heightOf(i);
            countClass(i);
            start = i;
        }
        if (start > active) {
            return plan;  // not even the active graph fits
        }
        last = active;
    }
    // A copy is enlarged, so the caller's heights stay the base for the next plan.
    std::array<int, 5> heights = classHeights;
    int remainder = 0;
    // Each class in the list grows by the whole-number share, and the pixels that do not divide
    // evenly are kept for the loop below. 50 pixels over 3 graphs give 16 each and a remainder of
    // 2.
    auto share = [&](int taken, std::initializer_list<int> grown) {
        for (int c : grown) {
            heights[static_cast<std::size_t>(c)] += remaining / taken;
        }
        remainder = remaining % taken;
    };
    // One group takes all the spare height: classes 1 to 3 when one of them is on the page, else
    // class 0, else class 4. The other graphs keep their base height, apart from a possible
    // remainder pixel.
    if (counts[1] > 0) {
        share(counts[1], {1, 2, 3});
    } else if (counts[0] > 0) {
        share(counts[0], {0});
    } else if (counts[2] > 0) {
        share(counts[2], {4});
    }
    plan.first = start;
    plan.last = last;
    for (int i = start; i <= last; ++i) {
        int h = std::max(0, heights[static_cast<std::size_t>(classOf(i))]);
        // The remainder is handed out one pixel at a time from the top. It is smaller than the
        // number of graphs that grew, so it is used up on this page: 166, 166 and 166 become 167,
        // 167 and 166, which is 500 again.
        if (remainder > 0) {
            ++h;
            --remainder;
        }
        plan.heights.push_back(h);
    }
    return plan;
}

// ---- construction -------------------------------------------------------------------------------

CGraphWnd::CGraphWnd(gui::Window* parent, widgets::CMyStatusBar* statusBar, GraphDataSource* data, const Rect& rect)
    : m_data(data), m_statusBar(statusBar)
{
    // Until the screen gives its own heights: one graph class fits a quarter of a 600-pixel page.
    m_classHeights = {150, 150, 150, 150, 150};
    // The formats must exist before the window does, because a size message runs Layout, which
    // writes the page text from them.
    BuildPageFormats();
    BindKeyCallbacks();
    // A failure is only logged and the object lives on without a window, which is why CreateLayer
    // asks IsLive first.
    if (!Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS, GRAPH_WND_ID)) {
        appLog.WriteFormatted(0, L"CGraphWnd::CGraphWnd: the window could not be created");
    }
}

CGraphWnd::~CGraphWnd()
{
    // A key map may still hold the callbacks; a key pressed later must not reach them.
    for (const auto& callback : m_keyCallbacks) {
        widgets::FnKeyBar::ForgetHandler(callback.get());
    }
    // The layer and the graphs were created with this window as their parent, so they are taken
    // down before it.
    DestroyLayer();
    DeleteAllGraphs();
    DestroyWindow();
}

void CGraphWnd::SetHeightClasses(const std::array<int, 5>& heights)
{
    m_classHeights = heights;
    Layout();
}

void CGraphWnd::BuildPageFormats()
{
    // Both formats take the same two numbers, index and count, so UpdatePageText can pass the same
    // arguments to either. A word "Graph" gives "Graph 2 / 5". RefreshAll builds them again, which
    // picks up changed words.
    m_pageFormat = EscapePercent(texts::Analyzer.Graph) + L" %d / %d";
    m_maximisedFormat = m_pageFormat + L" " + EscapePercent(texts::Analyzer.Maximalized);
}

CGraph* CGraphWnd::GraphAt(int index) const
{
    return index >= 0 && index < GraphCount() ? m_graphs[static_cast<std::size_t>(index)].get() : nullptr;
}

// ---- the graph list -----------------------------------------------------------------------------

void CGraphWnd::MarkGraph(CGraph& graph, bool active) { graph.SetShown(active, active && ShowsFocusFrame()); }

CGraph* CGraphWnd::AddGraph(bool active, DataBuffer* buffer, bool views, std::uint32_t insertAfterId)
{
    // The new graph goes into m_graphs but not into m_shown, so the caller must rebuild the shown
    // list afterwards. Null means that there was no buffer, no graph for its type or no window;
    // the list and the active graph are then unchanged.
    if (!buffer) {
        return nullptr;
    }
    const DataCellTypeParam& settings = buffer->GetLiveSettings();
    std::unique_ptr<CGraph> graph = GraphFactory::Create(settings.dataType, settings.baseDataType, views);
    if (!graph) {
        return nullptr;
    }
    if (!graph->Create(this, buffer)) {
        appLog.WriteFormatted(0, L"CGraphWnd::AddGraph: the graph of measurement %u could not be created",
                              static_cast<unsigned>(buffer->GetPointId()));
        return nullptr;
    }
    if (active) {
        // The old graph loses its mark only now that the new one exists, so a failed creation
        // leaves the selection alone.
        if (CGraph* old = ValidActiveGraph()) {
            m_remembered = old;
            old->SetShown(false, old->highlighted);
        } else {
            m_remembered = nullptr;
        }
    }
    graph->SetShown(active, active && ShowsFocusFrame());
    CGraph* raw = graph.get();
    auto where = m_graphs.end();
    if (insertAfterId != 0 && !m_graphs.empty()) {
        // Searches from the back. The base() of a reverse iterator points one element behind the
        // one found, which is just the place to insert. With id 0 or an unknown id the graph goes
        // to the end.
        auto found = std::find_if(m_graphs.rbegin(), m_graphs.rend(), [insertAfterId](const auto& g) {
            return g->buffer && g->buffer->GetPointId() == insertAfterId;
        });
        if (found != m_graphs.rend()) {
            where = found.base();
        }
    }
    m_graphs.insert(where, std::move(graph));
    return raw;
}

void CGraphWnd::DeleteAllGraphs()
{
    // These pointers lead to graphs that m_graphs owns, so they go before their targets do.
    m_shown.clear();
    m_remembered = nullptr;
    m_graphs.clear();
}

void CGraphWnd::ClearGraphs()
{
    DeleteAllGraphs();
    m_active = 0;
    // -1 stands for no page; PlanGraphPage takes a negative stored index as 0.
    m_firstShown = -1;
    m_lastShown = -1;
    m_maximised = 0;
    SetStatusItem(0, L"");
    SetStatusItem(1, L"");
    m_pageText.clear();
    m_trendText.clear();
    widgets::ShowStaticDisplay1Text(L"");
    widgets::ShowStaticDisplay4Text(L"");
}

void CGraphWnd::BuildGraphs(std::uint32_t activeId, bool maximised)
{
    ClearGraphs();
    // Leaving history mode has to come before CreateLayer, which makes no layer in that mode.
    GetGraphHistoryState().historyMode = false;
    // Set after ClearGraphs, which resets it to 0.
    m_maximised = maximised ? 1 : 0;
    if (m_data) {
        if (const std::vector<DataBuffer*>* set = m_data->GetActualSet()) {
            for (DataBuffer* buffer : *set) {
                // A null entry in the set is passed on, and AddGraph ignores it.
                AddGraph(buffer && buffer->GetPointId() == activeId, buffer, false, 0);
            }
        }
    }
    // The layer comes first, because Layout places the graphs below it.
    CreateLayer();
    RebuildShownList();
    SetStatusItem(1, L"");
}

// The active id is read before BuildGraphs runs, which throws away the graphs it comes from.
void CGraphWnd::RebuildGraphs() { BuildGraphs(GetActiveId(), m_maximised != 0); }

CGraph* CGraphWnd::AddBuffer(DataBuffer* buffer)
{
    CGraph* graph = AddGraph(true, buffer, false, 0);
    // While the layer tool is selected the page text names the record and no graph shows a focus
    // frame, so a new graph moves on to the next tool.
    if (m_tool == GRAPH_TOOL_LAYER) {
        SelectNextTool();
    }
    CreateLayer();
    RebuildShownList();
    return graph;
}

bool CGraphWnd::AddMeasurement(const MeasDefinition& definition, int option1, int option2)
{
    if (!m_data) {
        return false;
    }
    // Read before the new graph takes over the active mark. The source gets this id as the
    // reference, and the graph is inserted behind the one that carries it.
    const std::uint32_t activeId = GetActiveId();
    DataBuffer* buffer = m_data->AddMeasurement(definition, activeId, option1, option2);
    if (buffer) {
        AddGraph(true, buffer, false, activeId);
    }
    if (m_tool == GRAPH_TOOL_LAYER) {
        SelectNextTool();
    }
    // If the source placed the buffer elsewhere, the orders differ and this call rebuilds the
    // list. Without a new buffer the former graph stays active.
    SyncWithData(buffer ? buffer->GetPointId() : activeId);
    return buffer != nullptr;
}

void CGraphWnd::DeleteActiveMeasurement()
{
    CGraph* active = ValidActiveGraph();
    if (!active) {
        return;
    }
    const int count = static_cast<int>(m_shown.size());
    // The following graph takes over, or the previous one if the last is deleted: of three graphs,
    // deleting index 0 selects 1 and deleting index 2 selects 1. A single graph has no successor.
    CGraph* next = count > 1 ? m_shown[static_cast<std::size_t>(m_active + 1 < count ? m_active + 1 : m_active - 1)]
                             : nullptr;
    const std::uint32_t nextId = next && next->buffer ? next->buffer->GetPointId() : 0;
    // Both ids are read while the graphs still exist, since the calls below need them after the
    // active graph is gone.
    const std::uint32_t deletedId = active->buffer ? active->buffer->GetPointId() : 0;
    if (next) {
        MarkGraph(*next, true);
    }
    // The order is fixed: first the pointer leaves m_shown, then the graph is destroyed, and then
    // the source deletes the measurement, whose buffer the graph was pointing to.
    std::erase(m_shown, active);
    m_remembered = nullptr;
    std::erase_if(m_graphs, [active](const auto& g) { return g.get() == active; });
    if (m_data) {
        m_data->DeleteMeasurement(deletedId);
    }
    SyncWithData(nextId);
}

void CGraphWnd::ReplaceMeasurement(std::uint32_t oldId, const MeasDefinition& definition, int option)
{
    auto it = std::find_if(m_graphs.begin(), m_graphs.end(),
                           [oldId](const auto& g) { return g->buffer && g->buffer->GetPointId() == oldId; });
    if (it == m_graphs.end()) {
        return;
    }
    // The buffer pointer is saved because its graph is destroyed before the source is asked to
    // replace the measurement.
    DataBuffer* old = (*it)->buffer;
    m_shown.clear();
    m_remembered = nullptr;
    // Kept as a number, because erasing makes the iterator invalid. The new graph goes back to
    // this place, in step with the source's order.
    const std::size_t place = static_cast<std::size_t>(it - m_graphs.begin());
    m_graphs.erase(it);
    DataBuffer* replacement = m_data ? m_data->ReplaceMeasurement(definition, old, option) : nullptr;
    std::uint32_t activeId = GetActiveId();
    if (replacement) {
        const DataCellTypeParam& settings = replacement->GetLiveSettings();
        std::unique_ptr<CGraph> graph = GraphFactory::Create(settings.dataType, settings.baseDataType, false);
        if (graph && graph->Create(this, replacement)) {
            // The new graph becomes the active one, so the mark is taken from the others first.
            for (auto& other : m_graphs) {
                if (other->active) {
                    other->SetShown(false, other->highlighted);
                }
            }
            graph->SetShown(true, ShowsFocusFrame());
            m_graphs.insert(m_graphs.begin() + static_cast<std::ptrdiff_t>(std::min(place, m_graphs.size())),
                            std::move(graph));
            activeId = replacement->GetPointId();
        }
    }
    SyncWithData(activeId);
}

void CGraphWnd::SyncWithData(std::uint32_t activeId)
{
    m_shown.clear();
    const std::vector<DataBuffer*>* set = m_data ? m_data->GetActualSet() : nullptr;
    // The lists agree only if the same buffers stand in the same order. Then the graphs are kept
    // and just the active mark moves; otherwise all graphs are built anew. With no set to compare,
    // the graphs are kept too.
    bool same = set && set->size() == m_graphs.size();
    for (std::size_t i = 0; same && i < m_graphs.size(); ++i) {
        same = (*set)[i] == m_graphs[i]->buffer;
    }
    if (!set || same) {
        // Mark the wanted graph active when it is there.
        for (auto& graph : m_graphs) {
            const bool wanted = graph->buffer && graph->buffer->GetPointId() == activeId;
            // A graph whose mark is already right is not touched.
            if (graph->active != wanted) {
                graph->SetShown(wanted, wanted && ShowsFocusFrame());
            }
        }
        RebuildShownList();
    } else {
        BuildGraphs(activeId, m_maximised != 0);
    }
}

void CGraphWnd::RebuildShownList()
{
    m_shown.clear();
    for (auto& owned : m_graphs) {
        CGraph& graph = *owned;
        // A graph flagged as empty at the history time is hidden and left out of m_shown, but
        // m_graphs keeps it for a later rebuild.
        if (graph.emptyAtHistoryTime) {
            graph.HideGraph(0);
            graph.solo = false;
            if (graph.active) {
                // The selection falls back to the graph shown just before: if two are already in
                // the list, the index becomes 1. With none before it the result is -1, which the
                // clamp below turns into 0.
                m_active = static_cast<int>(m_shown.size()) - 1;
                graph.SetShown(false, false);
            }
            continue;
        }
        if (graph.active) {
            m_active = static_cast<int>(m_shown.size());
        }
        m_shown.push_back(&graph);
    }
    const int count = static_cast<int>(m_shown.size());
    m_active = count == 0 ? 0 : std::clamp(m_active, 0, count - 1);
    for (CGraph* graph : m_shown) {
        // The links are made anew from the current list, so a shown graph keeps no link to one
        // that has been taken out.
        graph->ClearLinks();
        for (CGraph* other : m_shown) {
            graph->LinkGraph(other);
        }
    }
    Layout();
}

void CGraphWnd::MoveActiveTo(int index)
{
    const int count = static_cast<int>(m_shown.size());
    if (index < 0 || index >= count || m_active < 0 || m_active >= count || index == m_active) {
        return;
    }
    CGraph* a = m_shown[static_cast<std::size_t>(m_active)];
    CGraph* b = m_shown[static_cast<std::size_t>(index)];
    // The two graphs change places and those between stay: moving A to index 2 in A B C gives C B
    // A. The shown list, the owning list and the source are swapped alike, or the next
    // SyncWithData would find different orders and rebuild everything.
    std::swap(m_shown[static_cast<std::size_t>(m_active)], m_shown[static_cast<std::size_t>(index)]);
    auto ia = std::find_if(m_graphs.begin(), m_graphs.end(), [a](const auto& g) { return g.get() == a; });
    auto ib = std::find_if(m_graphs.begin(), m_graphs.end(), [b](const auto& g) { return g.get() == b; });
    if (ia != m_graphs.end() && ib != m_graphs.end()) {
        std::iter_swap(ia, ib);
    }
    if (m_data && a->buffer && b->buffer) {
        m_data->SwapMeasurements(a->buffer->GetPointId(), b->buffer->GetPointId());
    }
    // The active graph has moved, so the index follows it.
    m_active = index;
    Layout();
}

// ---- selection ----------------------------------------------------------------------------------

bool CGraphWnd::HasValidActiveGraph() const { return ValidActiveGraph() != nullptr; }

CGraph* CGraphWnd::ValidActiveGraph() const
{
    if (m_active < 0 || m_active >= static_cast<int>(m_shown.size())) {
        return nullptr;
    }
    CGraph* graph = m_shown[static_cast<std::size_t>(m_active)];
    // The index alone is not enough: while the lists are being changed it may point to a graph
    // without the active mark, and the answer is then null.
    return graph->active ? graph : nullptr;
}

CGraph* CGraphWnd::GetActiveGraph()
{
    m_remembered = ValidActiveGraph();
    return m_remembered;
}

int CGraphWnd::GetActiveIndex() { return HasValidActiveGraph() ? m_active : -1; }

std::uint32_t CGraphWnd::GetActiveId()
{
    CGraph* graph = ValidActiveGraph();
    return graph ? graph->Id() : 0;
}

DataBuffer* CGraphWnd::GetActiveBuffer()
{
    CGraph* graph = ValidActiveGraph();
    return graph ? graph->buffer : nullptr;
}

bool CGraphWnd::SelectGraph(int index)
{
    if (m_shown.empty()) {
        return false;
    }
    // An index outside the list selects the nearest end: of four graphs, -3 gives 0 and 10 gives
    // 3.
    index = std::clamp(index, 0, static_cast<int>(m_shown.size()) - 1);
    if (CGraph* old = ValidActiveGraph(); old && index != m_active) {
        old->SetShown(false, false);
    }
    m_active = index;
    CGraph* graph = m_shown[static_cast<std::size_t>(index)];
    MarkGraph(*graph, true);
    m_remembered = graph;
    // A new layout is needed when the graph is off the current page or fills the window alone.
    // Within the page the graphs stay where they are, and the tool and the page text are enough.
    if (!graph->shown || m_maximised != 0 || index < m_firstShown || index > m_lastShown) {
        Layout();
    } else {
        CheckTool();
        UpdatePageText();
    }
    UpdateTrendText();
    return true;
}

bool CGraphWnd::SelectGraphById(gui::UINT id)
{
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        if (m_shown[i]->Id() == id) {
            return SelectGraph(static_cast<int>(i));
        }
    }
    return false;
}

void CGraphWnd::GetGraphsWithData(std::vector<CGraph*>& graphs) const
{
    // The graphs are appended; what the caller's list already holds stays in it. Graphs left out
    // of m_shown are included as well.
    for (const auto& graph : m_graphs) {
        if (graph->buffer && graph->buffer->IsFilled()) {
            graphs.push_back(graph.get());
        }
    }
}

bool CGraphWnd::IsGraphActiveWithoutPreview() { return HasValidActiveGraph() && !IsPreviewShown(); }

bool CGraphWnd::ActiveGraphHasLimits()
{
    CGraph* graph = ValidActiveGraph();
    return !IsPreviewShown() && graph && graph->SupportsLimits();
}

bool CGraphWnd::HasGraphProperties()
{
    CGraph* graph = ValidActiveGraph();
    return m_tool != GRAPH_TOOL_LAYER && graph && graph->HasProperties();
}

bool CGraphWnd::ShowsFocusFrame() const { return m_focus && m_tool != GRAPH_TOOL_LAYER; }

void CGraphWnd::SetArrowFocus(bool on)
{
    if (m_focus == on) {
        return;
    }
    // Stored before the marking, because MarkGraph asks ShowsFocusFrame, which reads it.
    m_focus = on;
    for (CGraph* graph : m_shown) {
        if (graph->active) {
            MarkGraph(*graph, true);
            graph->Invalidate(false);
        }
    }
    if (m_tool == GRAPH_TOOL_LAYER && m_layer) {
        m_layer->SetMode(true, m_focus);
    }
}

// ---- record preview layer -----------------------------------------------------------------------

bool CGraphWnd::IsPreviewShown() const { return m_layer && m_layer->IsShown(); }

void CGraphWnd::DestroyLayer()
{
    if (m_layer) {
        m_layer->DestroyWindow();
        m_layer.reset();
    }
}

void CGraphWnd::SetLayerMode()
{
    if (m_layer) {
        const bool on = m_tool == GRAPH_TOOL_LAYER;
        // The layer shows the focus only while its own tool is selected.
        m_layer->SetMode(on, on && m_focus);
    }
}

void CGraphWnd::CreateLayer()
{
    // The old layer goes in any case, so each early return below leaves the window without one.
    DestroyLayer();
    if (GetGraphHistoryState().historyMode || !IsLive()) {
        return;
    }
    widgets::RecPreviewReader* reader = nullptr;
    // The hook may be unset and the function behind it may return null; both mean that there is no
    // preview.
    if (auto find = widgets::FindPlayedRecordHook().Get()) {
        reader = find();
    }
    if (reader == nullptr) {
        return;
    }
    // The layer is never higher than the window. std::clamp needs an upper bound not below the
    // lower one, hence the max with 0.
    const int height = std::clamp(widgets::GetUiScaledValue(), 0, std::max(m_height, 0));
    auto layer = std::make_unique<widgets::LayerWndRecPreview>();
    if (!layer->Create(reader, this, {0, 0, std::max(m_width, 0), height}, 0)) {
        appLog.WriteFormatted(0, L"CGraphWnd::CreateLayer: the record preview could not be created");
        return;
    }
    // Stored only after Create has succeeded, and before SetLayerMode, which works on m_layer.
    m_layer = std::move(layer);
    SetLayerMode();
}

// ---- layout and texts ---------------------------------------------------------------------------

void CGraphWnd::Layout()
{
    if (m_shown.empty()) {
        m_firstShown = -1;
        m_lastShown = -1;
        UpdatePageText();
        CheckTool();
        return;
    }
    // Below the record preview layer, when there is one.
    const int top = m_layer ? std::clamp(m_layer->ClientRect().Height(), 0, std::max(m_height, 0)) : 0;
    const int bottom = m_height;
    const int count = static_cast<int>(m_shown.size());
    // The list may have become shorter since the index was set.
    m_active = std::clamp(m_active, 0, count - 1);
    // A single graph is laid out like a maximised one, but m_maximised is left alone, so the page
    // text keeps its normal form.
    if (m_maximised != 0 || count == 1) {
        for (int i = 0; i < count; ++i) {
            CGraph& graph = *m_shown[static_cast<std::size_t>(i)];
            if (i == m_active) {
                graph.solo = true;
                graph.ShowAt({0, top, m_width, bottom}, i);
                MarkGraph(graph, true);
            } else {
                graph.solo = false;
                graph.HideGraph(i);
                // Clearing the mark here leaves the graph at m_active as the one active graph.
                graph.SetShown(false, false);
            }
        }
        m_firstShown = m_active;
        m_lastShown = m_active;
        UpdatePageText();
    } else {
        UpdatePageText();
        std::vector<int> classes;
        classes.reserve(m_shown.size());
        for (CGraph* graph : m_shown) {
            classes.push_back(graph->GetHeightClass());
        }
        // The previous first index goes in, so the page does not scroll while the active graph is
        // still on it.
        const GraphPagePlan plan = PlanGraphPage(classes, m_classHeights, bottom - top, m_firstShown, m_active);
        int y = top;
        for (int i = 0; i < count; ++i) {
            CGraph& graph = *m_shown[static_cast<std::size_t>(i)];
            graph.solo = false;
            // A negative first index means that not even the active graph fits; all graphs are
            // then hidden.
            if (plan.first < 0 || i < plan.first || i > plan.last) {
                graph.HideGraph(i);
                continue;
            }
            const int h = plan.heights[static_cast<std::size_t>(i - plan.first)];
            // The last graph runs to the bottom edge, so no strip is left uncovered.
            const int end = i == plan.last ? bottom : y + h;
            graph.ShowAt({0, y, m_width, end}, i);
            MarkGraph(graph, i == m_active);
            y = end;
        }
        m_firstShown = plan.first;
        m_lastShown = plan.last;
    }
    CheckTool();
    RefreshAll(false);
}

void CGraphWnd::SetStatusItem(int item, const std::wstring& text)
{
    // A missing or closed status bar is skipped; the callers keep the page and trend texts in
    // their members.
    if (m_statusBar && m_statusBar->IsLive()) {
        m_statusBar->SetItemText(text, item, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

void CGraphWnd::UpdatePageText()
{
    // The layer tool comes before the other cases, even when there are no graphs.
    if (m_tool == GRAPH_TOOL_LAYER) {
        m_pageText = texts::SignalSource.Record;
    } else if (!m_shown.empty()) {
        // Indices start at 0 and the text at 1, so active index 1 of five graphs reads "2 / 5".
        m_pageText = platform::FormatWide(m_maximised != 0 ? m_maximisedFormat : m_pageFormat, m_active + 1,
                                          static_cast<int>(m_shown.size()));
    } else {
        m_pageText = texts::Analyzer.NoMeasurement;
    }
    SetStatusItem(0, m_pageText);
}

void CGraphWnd::UpdateTrendText()
{
    const GraphHistoryState& trend = GetGraphHistoryState();
    if (!trend.historyMode) {
        return;
    }
    // An empty time range has no position to show, so the text is cleared; the position in
    // brackets is then left out too.
    if (trend.dataStart >= trend.dataEnd) {
        m_trendText.clear();
    } else if (RelativeTimeFlag() != 0) {
        // 100 ns ticks to ms; a history longer than the 32-bit count shows its largest value.
        const std::uint64_t elapsedMs = (trend.cursorTime - std::min(trend.cursorTime, trend.dataStart)) / 10000;
        // 25,000,000 ticks after the start are 2500 ms. A cursor before the start gives 0, as the
        // min above keeps the unsigned difference from wrapping round.
        m_trendText = utils::FormatDuration(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsedMs, std::numeric_limits<std::uint32_t>::max())));
    } else {
        m_trendText = FormatFileTime(platform::FileTime{trend.cursorTime});
    }
    if (!m_trendText.empty()) {
        if (DataBuffer* buffer = GetActiveBuffer()) {
            std::int32_t index = 0, lower = 0, upper = 0;
            // The position is added only for a stored block: index 2 of 20 blocks reads " (3/20)".
            // The live block has no such position.
            if (!buffer->ShowsLiveBlock() && buffer->GetHistoryPosition(index, lower, upper)) {
                m_trendText += platform::FormatWide(L" (%d/%d)", index + 1,
                                                    static_cast<int>(buffer->GetHistory().Count()));
            }
        }
    }
    SetStatusItem(1, m_trendText);
}

// ---- refresh ------------------------------------------------------------------------------------

void CGraphWnd::RefreshAll(bool clearNotes)
{
    m_toolsUnlocked = false;
    BuildPageFormats();
    UpdatePageText();
    UpdateTrendText();
    for (CGraph* graph : m_shown) {
        if (clearNotes) {
            graph->noticeText.clear();
        }
        graph->Refresh();
    }
    // The buffer may not be filled yet, so the check of the tools is left to RefreshVisible.
    m_toolsRecheckPending = true;
    if (m_layer) {
        m_layer->Reload();
    }
}

void CGraphWnd::RefreshVisible()
{
    if (!m_shown.empty() && m_firstShown >= 0) {
        const int count = static_cast<int>(m_shown.size());
        // The stored page may be older than the list, so both ends are brought into its range.
        int from = std::clamp(m_firstShown, 0, count - 1);
        int to = std::clamp(m_lastShown, 0, count - 1);
        if (m_maximised != 0 || count == 1) {
            from = to = std::clamp(m_active, 0, count - 1);
        }
        for (int i = from; i <= to; ++i) {
            CGraph& graph = *m_shown[static_cast<std::size_t>(i)];
            if (!graph.buffer) {
                continue;
            }
            // The lock spans both the question and the drawing, so the data cannot change in
            // between; RedrawUnderLock counts on the caller to hold it.
            std::lock_guard lock(graph.buffer->Mutex());
            // Unchanged or hidden graphs are skipped, which keeps frequent calls cheap.
            if (graph.buffer->IsChanged() && graph.shown) {
                graph.ResetViewState();
                graph.RedrawUnderLock(false, false);
            }
        }
        if (m_toolsRecheckPending) {
            // The check is done once, at the first call that finds the active buffer filled. Until
            // then the flag stays set and each call asks again.
            DataBuffer* buffer = GetActiveBuffer();
            if (buffer && buffer->IsFilled()) {
                m_toolsRecheckPending = false;
                m_toolsUnlocked = false;
                CheckTool();
            }
        }
    }
    if (m_layer) {
        m_layer->Refresh();
    }
}

void CGraphWnd::RebuildLayout()
{
    // Layout reads the height of the layer, so the layer must be made first.
    CreateLayer();
    Layout();
}

// ---- messages -----------------------------------------------------------------------------------

gui::LRESULT CGraphWnd::WindowProc(const gui::Msg& msg)
{
    switch (msg.id) {
    case WM_GRAPH_SELECT:
        // The index comes from the message unchecked; SelectGraph brings it into range.
        SelectGraph(static_cast<int>(msg.lParam));
        return 0;
    case WM_GRAPH_TOGGLE_MAXIMISED:
        ToggleMaximised();
        return 0;
    case WM_GRAPH_TREND_TIME:
        // The time is read from the shared state and not from the message. When several such
        // messages are queued, the first takes the newest time and the rest find both times equal
        // and do nothing.
        if (GraphHistoryState& trend = GetGraphHistoryState(); trend.pendingTime != trend.cursorTime) {
            trend.cursorTime = trend.pendingTime;
            UpdateTrendTime(false);
        }
        return 0;
    default:
        return Window::WindowProc(msg);
    }
}

void CGraphWnd::OnPaint(gui::PaintDc& dc)
{
    widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    // The graph background is used only when there are graphs; an empty window takes the colour of
    // a dialog face.
    dc.FillRect(ClientRect(), m_shown.empty() ? metrics.colours.faceBrush : metrics.graphBrushes.background);
    if (m_shown.empty() && !m_emptyText.empty()) {
        const gui::Font old = dc.Select(metrics.Font(widgets::GUI_FONT_DIALOG));
        dc.SetTextColor(metrics.colours.defaultText);
        dc.SetBkMode(gui::TRANSPARENT);
        gui::Rect box = ClientRect();
        box.left += 10;
        box.right -= 10;
        // The text starts a third of the way down: in a window 300 high, at 100.
        box.top += box.Height() / 3;
        dc.DrawText(m_emptyText, box, gui::DT_CENTER | gui::DT_WORDBREAK | gui::DT_NOPREFIX);
        dc.Select(old);
    }
}

void CGraphWnd::SetEmptyText(std::wstring text)
{
    // An unchanged text causes no repaint, so the caller may set it as often as it likes.
    if (text != m_emptyText) {
        m_emptyText = std::move(text);
        Invalidate();
    }
}

void CGraphWnd::OnSize(int cx, int cy)
{
    m_width = cx;
    m_height = cy;
    // A window shrunk to nothing keeps its last layout; the next real size arranges it again.
    if (cx > 0 && cy > 0) {
        CreateLayer();
        Layout();
    }
}

bool CGraphWnd::OnArrowKey(gui::UINT vk, int repeatCount)
{
    // Up and down work the selected tool, left and right move the cursor. The result tells the
    // caller whether the key was used.
    switch (vk) {
    case gui::VK_UP:
        ApplyToolBack(repeatCount);
        return true;
    case gui::VK_DOWN:
        ApplyToolForward(repeatCount);
        return true;
    case gui::VK_LEFT:
        CursorLeft(repeatCount);
        return true;
    case gui::VK_RIGHT:
        CursorRight(repeatCount);
        return true;
    default:
        return false;
    }
}

}  // namespace k6120
