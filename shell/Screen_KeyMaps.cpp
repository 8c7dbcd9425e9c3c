/*
 * Gives the instrument keys their label, enabled state and handler for graph windows, single
 * graphs, the record preview and model views. The mode is the key page: page 0 carries keys whose
 * handlers come from PageSelector, and these lead to the pages for playback, zoom, control and
 * band ranges. A graph operation is a constant joining a window callback, a graph command and a
 * test, and GraphKeyBinder decides which of the two handlers is bound. SetPreviewKeys also notes
 * the preview in the screen, which UpdateKeyBar reads once the keys are set.
 */
#include "shell/Screen.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "settings/DataType.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/RecPreviewReader.hpp"

// The instrument-key maps of the graph screens, the record preview and the model views (new
// interface style).

namespace {

using k6120::CGraph;
using widgets::FnKeyBar;

constexpr int VK_B = 66;
// The B key runs the graph's own extra command (index in the graph's command list).
constexpr int GRAPH_EXTRA_COMMAND = 24;

// Takes label, image and handler off a key and disables it. The bar is shared by all maps, so a
// key that a page does not use has to be cleared by hand.
void EmptyKey(int index) { FnKeyBar::SetKey(index, nullptr, false, nullptr, nullptr); }

// Pair p covers keys 2p and 2p + 1. Key 0 is F2, so pair 0 is F2 and F3, and pair 4 is F10 and
// F11.
void EmptyPair(int pair)
{
    EmptyKey(2 * pair);
    EmptyKey(2 * pair + 1);
}

// One half of an F-key pair on a graph: the graph window's key callback number, the index of the
// graph's own command doing the same (-1: the graph has none) and the graph's test.
struct GraphHalf {
    int callback;
    int command;
    // A plain function pointer: the lambdas below capture nothing, so they convert to it and the
    // constants can be constexpr. It takes a reference, so the caller must have a graph.
    bool (*allowed)(CGraph& graph);
};

// Reads as: callback 5 of the window, or command 1 of the graph. The two numberings run in
// different orders, so one cannot be computed from the other.
constexpr GraphHalf ZOOM_IN_X{5, 1, [](CGraph& g) { return g.CanZoomInX(); }};
constexpr GraphHalf ZOOM_OUT_X{6, 0, [](CGraph& g) { return g.CanZoomOutX(); }};
constexpr GraphHalf ZOOM_OUT_Y{7, 3, [](CGraph& g) { return g.CanZoomOutY(); }};
constexpr GraphHalf ZOOM_IN_Y{8, 2, [](CGraph& g) { return g.CanZoomInY(); }};
constexpr GraphHalf MOVE_BACK_X{9, 6, [](CGraph& g) { return g.CanMoveLeftX(); }};
constexpr GraphHalf MOVE_FORWARD_X{10, 7, [](CGraph& g) { return g.CanMoveRightX(); }};
// Back on the Y axis means up, while MOVE_BACK_Z below means down; the test in the constant
// settles the direction.
constexpr GraphHalf MOVE_BACK_Y{11, 8, [](CGraph& g) { return g.CanMoveUpY(); }};
constexpr GraphHalf MOVE_FORWARD_Y{12, 9, [](CGraph& g) { return g.CanMoveDownY(); }};
constexpr GraphHalf DELTA_BACK{21, 10, [](CGraph& g) { return g.CanDecreaseDelta(); }};
constexpr GraphHalf DELTA_FORWARD{22, 11, [](CGraph& g) { return g.CanIncreaseDelta(); }};
// The Z operations have no graph command. Without a window, Handler therefore returns null for
// them and Allowed is false.
constexpr GraphHalf ZOOM_IN_Z{25, -1, [](CGraph& g) { return g.CanZoomInZ(); }};
constexpr GraphHalf ZOOM_OUT_Z{26, -1, [](CGraph& g) { return g.CanZoomOutZ(); }};
constexpr GraphHalf MOVE_BACK_Z{27, -1, [](CGraph& g) { return g.CanMoveDownZ(); }};
constexpr GraphHalf MOVE_FORWARD_Z{28, -1, [](CGraph& g) { return g.CanMoveUpZ(); }};
constexpr GraphHalf CURSOR_LEFT{1, 4, [](CGraph& g) { return g.CanCursorLeft(); }};
constexpr GraphHalf CURSOR_RIGHT{2, 5, [](CGraph& g) { return g.CanCursorRight(); }};

// The four band-range operations of range r (0 channel 1, 1 channel 2, 2 both): callbacks and
// commands come in fours per range in the same order.
template <int R>
constexpr GraphHalf RANGE_START_DOWN{29 + 4 * R, 12 + 4 * R, [](CGraph& g) { return g.CanShiftRangeDown(R); }};
// Worked numbers: for R = 1 this is callback 30 + 4 = 34 and command 13 + 4 = 17. The three ranges
// together fill callbacks 29 to 40 and commands 12 to 23, just below callback 41 and command 24,
// which are used for other things, so a fourth range would collide with them.
template <int R>
constexpr GraphHalf RANGE_START_UP{30 + 4 * R, 13 + 4 * R, [](CGraph& g) { return g.CanShiftRangeUp(R); }};
template <int R>
constexpr GraphHalf RANGE_SHRINK{31 + 4 * R, 14 + 4 * R, [](CGraph& g) { return g.CanShrinkRange(R); }};
template <int R>
constexpr GraphHalf RANGE_GROW{32 + 4 * R, 15 + 4 * R, [](CGraph& g) { return g.CanGrowRange(R); }};

// Binds graph operations either to the graph window's key callbacks (which act on its active
// graph) or, without a window, to the graph's own commands.
class GraphKeyBinder {
public:
    // Both pointers are borrowed and either may be null. When both are given, the graph must be
    // the window's active one, because the tests ask the graph while the callbacks act on the
    // window.
    GraphKeyBinder(k6120::CGraphWnd* window, CGraph* graph) : m_window(window), m_graph(graph) {}

    // The window takes precedence over the graph's own command. The result is null when there is
    // neither, or when the graph has no command for the operation.
    widgets::Ftion* Handler(const GraphHalf& half) const
    {
        if (m_window) {
            return m_window->GetKeyCallback(half.callback);
        }
        return m_graph && half.command >= 0 ? &m_graph->GetCommand(half.command) : nullptr;
    }
    // The order matters: the graph is checked first, so the test never dereferences null, and a
    // key without a handler counts as not allowed.
    bool Allowed(const GraphHalf& half) const { return m_graph && Handler(half) && half.allowed(*m_graph); }

    // A pair with the left and right arrows (horizontal) or the up and down arrows.
    void Pair(int pair, const std::wstring& label, const GraphHalf& a, const GraphHalf& b, bool vertical) const
    {
        // Handlers are passed for disabled halves too; the flag in front of each one decides
        // whether the key can be used.
        if (vertical) {
            FnKeyBar::SetFnKeyWithIcon(pair, label, Allowed(a), Handler(a), Allowed(b), Handler(b));
        } else {
            FnKeyBar::SetFnKeyWithIconText(pair, label, Allowed(a), Handler(a), Allowed(b), Handler(b));
        }
    }
    // Zoom and move (mode 2): F2..F9, the last pair empty.
    void ZoomAndMove() const
    {
        Pair(0, texts::Graph.ZoomX, ZOOM_IN_X, ZOOM_OUT_X, false);
        // The first half goes on the lower key of the pair: here F4 zooms out and F5 zooms in,
        // whereas on the X axis F2 zooms in and F3 zooms out.
        Pair(1, texts::Graph.ZoomY, ZOOM_OUT_Y, ZOOM_IN_Y, true);
        Pair(2, texts::Graph.MoveY, MOVE_BACK_Y, MOVE_FORWARD_Y, true);
        Pair(3, texts::Graph.MoveX, MOVE_BACK_X, MOVE_FORWARD_X, false);
        EmptyPair(4);
    }
    // Some band-range operation of the page of mode 4 can act.
    bool AnyRange() const
    {
        // Lists exactly the ten halves that Ranges binds. Shrink and grow of range 2 are left out
        // because the page has no keys for them; a pair added there must be added here too, or the
        // page may not be offered when only that pair can act.
        return Allowed(RANGE_START_DOWN<0>) || Allowed(RANGE_START_UP<0>) || Allowed(RANGE_SHRINK<0>) ||
               Allowed(RANGE_GROW<0>) || Allowed(RANGE_START_DOWN<1>) || Allowed(RANGE_START_UP<1>) ||
               Allowed(RANGE_SHRINK<1>) || Allowed(RANGE_GROW<1>) || Allowed(RANGE_START_DOWN<2>) ||
               Allowed(RANGE_START_UP<2>);
    }
    // The band ranges (mode 4): start and span of channel 1, of channel 2, the start of both.
    void Ranges() const
    {
        Pair(0, texts::Graph.Shift1, RANGE_START_DOWN<0>, RANGE_START_UP<0>, false);
        Pair(1, texts::Graph.Length1, RANGE_SHRINK<0>, RANGE_GROW<0>, false);
        Pair(2, texts::Graph.Shift2, RANGE_START_DOWN<1>, RANGE_START_UP<1>, false);
        Pair(3, texts::Graph.Length2, RANGE_SHRINK<1>, RANGE_GROW<1>, false);
        // Uses the fifth pair as well, so this page has no pair of its own to clear.
        Pair(4, texts::Graph.Shift12, RANGE_START_DOWN<2>, RANGE_START_UP<2>, false);
    }

private:
    // Null selects the graph's own commands, as SetSingleGraphKeys does.
    k6120::CGraphWnd* m_window;
    CGraph* m_graph;
};

// A record is open in the preview's reader: the preview has something to play.
bool PreviewHasRecord(const widgets::LayerWndRecPreview* preview)
{
    const widgets::RecPreviewReader* reader = preview ? preview->GetReader() : nullptr;
    return reader && reader->IsRecordOpen();
}

// The answer depends on the effective kind in the buffer's live settings; a missing graph or a
// graph without a buffer counts as having no spectral window.
bool GraphHasSpectralWindow(CGraph* graph)
{
    const k6120::DataBuffer* buffer = graph ? graph->GetBuffer() : nullptr;
    return buffer && HasSpectralWindowSetting(buffer->GetLiveSettings().GetEffectiveKind());
}

// The history view shows the stored record at a time that can still step back / forward.
bool TrendCanStepBack()
{
    const k6120::GraphHistoryState& trend = k6120::GetGraphHistoryState();
    // The comparison is strict, so the ends are closed. With data from 100 to 200 and the cursor
    // at 100, stepping back is off and stepping forward is on; at 200 it is the other way round.
    // Outside history mode both are off.
    return trend.historyMode && trend.cursorTime > trend.dataStart;
}

bool TrendCanStepForward()
{
    const k6120::GraphHistoryState& trend = k6120::GetGraphHistoryState();
    return trend.historyMode && trend.cursorTime < trend.dataEnd;
}

}  // namespace

// Works as a list of admitted kinds: one that is not named here gets false, and its graphs then
// show the spectral window key disabled. A new kind with such a setting has to be added.
bool HasSpectralWindowSetting(std::int32_t effectiveKind)
{
    using namespace k6120;
    switch (effectiveKind) {
    case DATA_TYPE_SPEC:
    case DATA_TYPE_KIND5:
    case DATA_TYPE_FRESP:
    case DATA_TYPE_DEMOD_SPEC:
    case DATA_TYPE_CEPSTRUM:
    case DATA_TYPE_ORDER_SPECTRUM:
    case DATA_TYPE_TOLVEK_SPEC:
    case DATA_TYPE_TOLVEK_DEMOD_SPEC:
    case DATA_TYPE_TARVEL_POINT:
    case DATA_TYPE_VFD_BEARING_SPEC:
        return true;
    default:
        return false;
    }
}

// ---- graph window --------------------------------------------------------------------------------

void Screen::SetGraphKeys(k6120::CGraphWnd* graphWnd, int mode)
{
    // Looking the active graph up also makes it the one the window's key callbacks act on.
    CGraph* graph = graphWnd ? graphWnd->GetActiveGraph() : nullptr;
    // Stays -1 without an active graph. Since -1 + 1 is less than any positive count, the tests
    // for a next graph below must also check the graph pointer.
    const int index = graph ? graphWnd->GetActiveIndex() : -1;
    const int shown = graphWnd ? static_cast<int>(graphWnd->ShownGraphs().size()) : 0;
    // With a window the keys get its callbacks; the graph is used only to test what is possible.
    const GraphKeyBinder keys(graphWnd, graph);
    // The record preview: the screen's strip, else the one the graph window shows above its graphs.
    widgets::LayerWndRecPreview* preview = GetPreviewLayer();
    if (preview == nullptr && graphWnd != nullptr) {
        preview = graphWnd->GetLayer();
    }

    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &m_handlers.enter);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_handlers.escape);
    const widgets::KeyImages& images = widgets::GetKeyImages();
    // With three graphs shown, index 0 gives Up off and Down on, since 1 < 3; index 2 gives Up on
    // and Down off, since 3 < 3 fails.
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, graph && index > 0, &images.up,
                     graphWnd ? graphWnd->GetKeyCallback(3) : nullptr);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, graph && index + 1 < shown, &images.down,
                     graphWnd ? graphWnd->GetKeyCallback(4) : nullptr);
    // B has no place for a label, so just its handler is set. The command is fetched only when
    // there is a graph.
    FnKeyBar::SetHandler(VK_B, graph != nullptr, graph ? &graph->GetCommand(GRAPH_EXTRA_COMMAND) : nullptr);
    // A non-null graph came from the window, so the window needs no null test of its own in this
    // branch.
    if (graph && k6120::GetGraphHistoryState().historyMode) {
        // The shown record is the stored one: the side keys step through its time.
        FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, TrendCanStepBack(), &images.left, graphWnd->GetKeyCallback(23));
        FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, TrendCanStepForward(), &images.right, graphWnd->GetKeyCallback(24));
    } else {
        FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, keys.Allowed(CURSOR_LEFT), &images.left, keys.Handler(CURSOR_LEFT));
        FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, keys.Allowed(CURSOR_RIGHT), &images.right,
                         keys.Handler(CURSOR_RIGHT));
    }

    // The numbers are those passed to PageSelector on page 0: 1 preview, 2 zoom and move, 3
    // control, 4 band ranges.
    switch (mode) {
    case 0: {
        // The order of the tests is the priority of F2: an open record hides Stop and Start, and a
        // running measurement hides both kinds of Start. Stop shares its handler with Esc, and the
        // Start keys share theirs with Enter, so the F key and the panel key act alike.
        if (preview && PreviewHasRecord(preview)) {
            FnKeyBar::SetKey(0, &texts::Graph.Record, true, nullptr, PageSelector(1));
        } else if (IsBusy()) {
            FnKeyBar::SetKey(0, &texts::Buttons.Stop, true, nullptr, &m_handlers.escape);
        } else if (OffersStartNext() && !IsStartHidden()) {
            FnKeyBar::SetKey(0, &texts::Buttons.StartNext, IsStartNextEnabled(), nullptr, &m_handlers.enter);
        } else if (graph && !IsStartHidden()) {
            FnKeyBar::SetKey(0, &texts::Buttons.Start, true, nullptr, &m_handlers.enter);
        } else {
            EmptyKey(0);
        }
        // Must leave the case here, because the keys below dereference the graph and the window.
        if (!graph) {
            for (int key = 1; key <= 5; ++key) {
                EmptyKey(key);
            }
            break;
        }
        FnKeyBar::SetKey(1, &texts::Graph.Zoom, graph->CanZoom(), nullptr, PageSelector(2));
        FnKeyBar::SetKey(2, &texts::Graph.Control, true, nullptr, PageSelector(3));
        FnKeyBar::SetKey(3, &texts::Graph.SpectralWindow, GraphHasSpectralWindow(graph), nullptr, PageSelector(4));
        // Switching between one large graph and several makes sense only from two shown graphs on.
        FnKeyBar::SetKey(4, &texts::Buttons.MinMaxGraph, shown >= 2, nullptr, graphWnd->GetKeyCallback(42));
        FnKeyBar::SetKey(5, &texts::Buttons.GraphProperties, graphWnd->HasGraphProperties(), nullptr,
                         graphWnd->GetKeyCallback(41));
        break;
    }
    case 1:
        SetPreviewKeys(preview);
        break;
    case 2:
        keys.ZoomAndMove();
        break;
    case 3:
        // Same conditions as the Up and Down keys, but with callbacks 19 and 20 instead of 3 and
        // 4.
        FnKeyBar::SetFnKeyWithIcon(0, texts::Graph.Position, graph && index > 0,
                                   graphWnd ? graphWnd->GetKeyCallback(19) : nullptr, graph && index + 1 < shown,
                                   graphWnd ? graphWnd->GetKeyCallback(20) : nullptr);
        keys.Pair(1, texts::Graph.DeltaX, DELTA_BACK, DELTA_FORWARD, false);
        // Uses the callbacks that the side keys get in history mode. Outside history mode both
        // tests are false, so the pair is disabled.
        FnKeyBar::SetFnKeyWithIconText(2, texts::Graph.Trend, graph && TrendCanStepBack(),
                                       graphWnd ? graphWnd->GetKeyCallback(23) : nullptr,
                                       graph && TrendCanStepForward(),
                                       graphWnd ? graphWnd->GetKeyCallback(24) : nullptr);
        keys.Pair(3, texts::Graph.ZoomZ, ZOOM_IN_Z, ZOOM_OUT_Z, true);
        keys.Pair(4, texts::Graph.MoveZ, MOVE_BACK_Z, MOVE_FORWARD_Z, true);
        break;
    case 4:
        keys.Ranges();
        break;
    default:
        break;
    }
}

// ---- one graph -----------------------------------------------------------------------------------

void Screen::SetSingleGraphKeys(k6120::CGraph* graph, widgets::LayerWndRecPreview* preview, int mode,
                                bool spectralOnF4, bool noSpectral)
{
    // A null window makes the binder use the graph's own commands throughout.
    const GraphKeyBinder keys(nullptr, graph);
    const widgets::KeyImages& images = widgets::GetKeyImages();
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, keys.Allowed(CURSOR_LEFT), &images.left, keys.Handler(CURSOR_LEFT));
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, keys.Allowed(CURSOR_RIGHT), &images.right, keys.Handler(CURSOR_RIGHT));
    // One graph has no next one to go to. This must come before the switch, because page 1 binds
    // Down, Left and Right again for the preview.
    EmptyKey(FnKeyBar::DOWN);

    switch (mode) {
    case 0:
        // Same priority of F2 as in SetGraphKeys, but without the start-next case; Start does not
        // require a graph here.
        if (preview && PreviewHasRecord(preview)) {
            FnKeyBar::SetKey(0, &texts::Graph.Record, true, nullptr, PageSelector(1));
        } else if (IsBusy()) {
            FnKeyBar::SetKey(0, &texts::Buttons.Stop, true, nullptr, &m_handlers.escape);
        } else if (IsStartHidden()) {
            EmptyKey(0);
        } else {
            FnKeyBar::SetKey(0, &texts::Buttons.Start, true, nullptr, &m_handlers.enter);
        }
        FnKeyBar::SetKey(1, &texts::Graph.Zoom, graph && graph->CanZoom(), nullptr, PageSelector(2));
        // A page is offered only when one of its keys can act: a page of blank keys is a dead end.
        if (spectralOnF4) {
            FnKeyBar::SetKey(2, &texts::Graph.SpectralWindow, GraphHasSpectralWindow(graph) && keys.AnyRange(), nullptr,
                             PageSelector(4));
            // In the other layout this key carries the spectral window, so it must be cleared when
            // that key moves to F4.
            EmptyKey(3);
        } else {
            // The control page of a single graph holds nothing but the delta pair, so its two
            // halves decide whether the page is worth opening.
            FnKeyBar::SetKey(2, &texts::Graph.Control, keys.Allowed(DELTA_BACK) || keys.Allowed(DELTA_FORWARD), nullptr,
                             PageSelector(3));
            // The noSpectral flag counts only in this layout; with spectralOnF4 set it is not
            // consulted.
            FnKeyBar::SetKey(3, &texts::Graph.SpectralWindow,
                             !noSpectral && GraphHasSpectralWindow(graph) && keys.AnyRange(), nullptr, PageSelector(4));
        }
        EmptyKey(4);
        FnKeyBar::SetKey(5, &texts::Buttons.GraphProperties, graph && graph->HasProperties(), nullptr, &m_handlers.f3);
        break;
    case 1:
        if (preview) {
            SetPreviewKeys(preview);
        }
        break;
    case 2:
        keys.ZoomAndMove();
        break;
    case 3:
        // Takes the place of the position pair of the graph window's page, which keeps the delta
        // pair on the same keys, F4 and F5, in both maps.
        EmptyPair(0);
        keys.Pair(1, texts::Graph.DeltaX, DELTA_BACK, DELTA_FORWARD, false);
        for (int pair = 2; pair < FnKeyBar::PAIR_COUNT; ++pair) {
            EmptyPair(pair);
        }
        break;
    case 4:
        keys.Ranges();
        break;
    default:
        break;
    }
}

// ---- record preview ------------------------------------------------------------------------------

void Screen::SetPreviewKeys(widgets::LayerWndRecPreview* preview)
{
    if (!preview) {
        return;
    }
    // Both members are for UpdateKeyBar. It clears the flag before the keys are set up, and if
    // this method has not set it again by then, it takes the keys away from the remembered
    // preview.
    m_previewLayer = preview;
    m_previewKeys = true;
    preview->SetMode(true, true);

    // While the preview has the keys the arrows play through it: Left and Right move the playing
    // position, Up and Down change the shown channel.
    const widgets::KeyImages& images = widgets::GetKeyImages();
    // The bar receives addresses of handlers inside the preview object, so the preview has to
    // outlive these bindings.
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, preview->CanScrollBack(), &images.left, &preview->stepBack);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, preview->CanScrollForward(), &images.right, &preview->stepForward);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, preview->HasPreviousChannel(), &images.up, &preview->previousChannel);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, preview->HasNextChannel(), &images.down, &preview->nextChannel);

    // F2 and F3 repeat Left and Right, F4 and F5 repeat Up and Down, and F6 and F7 change the
    // volume.
    FnKeyBar::SetFnKeyWithIconText(0, texts::Graph.Cursor, preview->CanScrollBack(), &preview->stepBack,
                                   preview->CanScrollForward(), &preview->stepForward);
    FnKeyBar::SetFnKeyWithIcon(1, texts::Graph.Channel, preview->HasPreviousChannel(), &preview->previousChannel,
                               preview->HasNextChannel(), &preview->nextChannel);
    FnKeyBar::SetFnKeyWithIconText(2, GetVolumeLabel(), IsVolumeAboveMin(), &m_handlers.volumeDown,
                                   IsVolumeBelowMax(), &m_handlers.volumeUp);
    const auto isMuted = GetScreenAudio().isMuted.Get();
    // The callback may be unset, so it is tested before it is called. Without it the F8 key reads
    // as Mute and is disabled.
    const bool muted = isMuted && isMuted();
    FnKeyBar::SetKey(6, muted ? &texts::Stethoscope.Unmute : &texts::Stethoscope.Mute, static_cast<bool>(isMuted),
                     nullptr, &m_handlers.mute);
    for (int key = 7; key <= 9; ++key) {
        EmptyKey(key);
    }
}

// ---- model views ---------------------------------------------------------------------------------

void Screen::SetModelViewKeys(ModelViewCommands* view, int mode)
{
    // Null when there is no view, or when the view returns no command for the operation. The keys
    // below take their enabled state from that pointer.
    auto command = [view](ModelViewCommand c) { return view ? view->GetCommand(c) : nullptr; };
    auto pair = [&](int p, const std::wstring& label, ModelViewCommand down, ModelViewCommand up, bool vertical) {
        widgets::Ftion* a = command(down);
        widgets::Ftion* b = command(up);
        if (vertical) {
            FnKeyBar::SetFnKeyWithIcon(p, label, a != nullptr, a, b != nullptr, b);
        } else {
            FnKeyBar::SetFnKeyWithIconText(p, label, a != nullptr, a, b != nullptr, b);
        }
    };

    // Enter is off while the screen is busy, whereas Esc stays on.
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !IsBusy(), nullptr, &m_handlers.enter);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_handlers.escape);
    // The arrows are cleared because movement is on the F-key pairs of page 1.
    for (int key : {FnKeyBar::UP, FnKeyBar::LEFT, FnKeyBar::RIGHT, FnKeyBar::DOWN}) {
        EmptyKey(key);
    }
    switch (mode) {
    case 0: {
        widgets::Ftion* fit = command(MODEL_VIEW_FIT);
        FnKeyBar::SetKey(0, &texts::ZDM.ButtonFit, fit != nullptr, nullptr, fit);
        FnKeyBar::SetKey(1, &texts::ZDM.Zoom, view != nullptr, nullptr, PageSelector(1));
        FnKeyBar::SetKey(2, &texts::Graph.Control, view != nullptr, nullptr, PageSelector(2));
        // Label and command are chosen from the same answer, so one key starts and stops the
        // animation. The label follows because OnKey sets the keys up again after a key press.
        const bool playing = view && view->IsPlaying();
        widgets::Ftion* play = command(playing ? MODEL_VIEW_STOP : MODEL_VIEW_START);
        FnKeyBar::SetKey(3, playing ? &texts::ZDM.ButtonStopAnimation : &texts::ZDM.ButtonStartAnimation,
                         play != nullptr, nullptr, play);
        EmptyKey(4);
        EmptyKey(5);
        break;
    }
    case 1:
        // Decrease on the first key of each pair, increase on the second.
        pair(0, texts::ZDM.Zoom, MODEL_VIEW_ZOOM_OUT, MODEL_VIEW_ZOOM_IN, false);
        pair(1, texts::ZDM.Move, MODEL_VIEW_PAN_LEFT, MODEL_VIEW_PAN_RIGHT, false);
        pair(2, texts::ZDM.Rotate, MODEL_VIEW_TURN_RIGHT, MODEL_VIEW_TURN_LEFT, false);
        pair(3, texts::ZDM.Move, MODEL_VIEW_PAN_UP, MODEL_VIEW_PAN_DOWN, true);
        pair(4, texts::ZDM.Rotate, MODEL_VIEW_TILT_UP, MODEL_VIEW_TILT_DOWN, true);
        break;
    case 2:
        pair(0, texts::ZDM.Speed, MODEL_VIEW_SPEED_DOWN, MODEL_VIEW_SPEED_UP, false);
        pair(1, texts::ZDM.Scale, MODEL_VIEW_SCALE_DOWN, MODEL_VIEW_SCALE_UP, false);
        break;
    default:
        break;
    }
}
