/*
 * Checks which label, state and handler the key bar gets on each key page, for a graph window, a
 * single graph, a record preview and a model view. GraphScreen passes its current key page to the
 * set-up methods under test, and the factory makes KeyGraph objects, whose permission answers hang
 * on one flag. A test builds its graphs, sets flags on the screen, refreshes the bar and compares
 * it with a table, or presses keys and reads the counters. Bar index 0 stands for F2 and index 9
 * for F11, and pair p covers the indexes 2p and 2p + 1. The GraphKeys tests use the new style; one
 * parameterised test runs in both.
 */
#include "shell/Screen.hpp"

#include "ScreenFixture.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphFactory.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "support/FakeRecPreviewReader.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/LayerWnd.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace screentest;
using widgets::FnKeyBar;

namespace {

// The function keys have consecutive codes, so each is an offset from F1; letter keys use the code
// of their capital, 66 for B.
constexpr int VK_F2 = gui::VK_F1 + 1, VK_F3 = gui::VK_F1 + 2, VK_F4 = gui::VK_F1 + 3, VK_B = 66;

// A graph whose tests all answer `allow` and which counts the operations the keys reach.
class KeyGraph : public k6120::CGraph {
public:
    // One switch for HasProperties and all the Can questions below: a test sees the bar with
    // everything possible or with nothing. Changing it does not tell the bar, so UpdateKeyBar or a
    // set-up call has to follow.
    bool allow = true;
    int extraCommands = 0;
    int cursorRight = 0;
    int zoomInX = 0;

    // Layout and drawing do nothing, as the tests read only the answers and the counters.
    void LayoutPlot(int, int, int, int, int) override {}
    void DrawCurves() override {}
    bool HasProperties() override { return allow; }
    bool CanZoom() override { return allow; }
    bool CanCursorLeft() override { return allow; }
    bool CanCursorRight() override { return allow; }
    bool CanZoomInX() override { return allow; }
    bool CanZoomOutX() override { return allow; }
    bool CanZoomInY() override { return allow; }
    bool CanZoomOutY() override { return allow; }
    bool CanMoveLeftX() override { return allow; }
    bool CanMoveRightX() override { return allow; }
    bool CanMoveUpY() override { return allow; }
    bool CanMoveDownY() override { return allow; }
    bool CanDecreaseDelta() override { return allow; }
    bool CanIncreaseDelta() override { return allow; }
    bool CanZoomInZ() override { return allow; }
    bool CanZoomOutZ() override { return allow; }
    bool CanMoveDownZ() override { return allow; }
    bool CanMoveUpZ() override { return allow; }
    bool CanShiftRangeDown(int) override { return allow; }
    bool CanShiftRangeUp(int) override { return allow; }
    bool CanShrinkRange(int) override { return allow; }
    bool CanGrowRange(int) override { return allow; }
    void RunExtraCommand() override { ++extraCommands; }
    void CursorRight(int) override { ++cursorRight; }
    void ZoomInX() override { ++zoomInX; }
};

// A screen with a graph window (or one graph) whose keys follow its key page, as the measuring
// apps set them up.
class GraphScreen : public TestScreen {
public:
    // The three pointers are not owned: the window belongs to the fixture, the other two point to
    // locals of a test. The screen outlives those locals, so a test sets the pointer back to null
    // before it ends.
    k6120::CGraphWnd* graphs = nullptr;
    k6120::CGraph* single = nullptr;
    widgets::LayerWndRecPreview* preview = nullptr;
    bool offersStartNext = false;
    bool startNextEnabled = false;
    bool startHidden = false;
    bool spectralOnF4 = false;
    bool noSpectral = false;

    widgets::LayerWndRecPreview* GetPreviewLayer() override { return preview; }
    bool OffersStartNext() override { return offersStartNext; }
    bool IsStartNextEnabled() override { return startNextEnabled; }
    bool IsStartHidden() override { return startHidden; }
    // Without a graph window this answers false, unlike the base class, which takes every arrow.
    bool OnArrowKey(int code) override
    {
        // The old style hands the arrows to the graph window's tools.
        return graphs && graphs->OnArrowKey(static_cast<gui::UINT>(code), 1);
    }
    void SetupKeys() override
    {
        widgets::FnKeyBar::ClearKeys();
        // The window wins over the single graph, and that over ownKeys; with none of them the bar
        // stays cleared. Menus and lists get no keys here, so a test that opens one needs the base
        // class's set-up.
        if (graphs) {
            SetGraphKeys(graphs, GetKeyPage());
        } else if (single) {
            SetSingleGraphKeys(single, preview, GetKeyPage(), spectralOnF4, noSpectral);
        } else if (ownKeys) {
            ownKeys(*this);
        }
    }
};

class GraphKeysFixture : public ScreenFixture {
protected:
    explicit GraphKeysFixture(int style = 2) : ScreenFixture(style) {}

    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The history state is shared by all graphs, so it is reset on both sides of a test: a
        // historyMode left on would change what Left and Right do in the next one.
        k6120::ResetGraphHistoryState();
        // Both graph kinds used here are made as KeyGraph, which is what lets Graph() cast the
        // window's graphs. The registrations are kept in a member so that they last as long as the
        // test.
        for (k6120::GraphKind kind : {k6120::GraphKind::StaticWideband, k6120::GraphKind::Spectrum}) {
            creators.push_back(k6120::GraphFactory::Register(kind, [] { return std::make_unique<KeyGraph>(); }));
        }
        ASSERT_TRUE(screen.Create(&main));
    }
    void TearDown() override
    {
        // The window was created over the screen and goes first, then the screen, and only then
        // the key bar in the base TearDown. The buffers are still alive, as the window was given
        // plain pointers to them.
        window.reset();
        screen.DestroyWindow();
        k6120::ResetGraphHistoryState();
        ScreenFixture::TearDown();
    }

    static std::unique_ptr<k6120::DataBuffer> MakeBuffer(k6120::DataType type)
    {
        k6120::DataCellTypeParam settings;
        settings.dataType = type;
        settings.baseDataType = type;
        // Takes no argument, so the types have to be in the settings before it is called.
        settings.LoadKindDefaults();
        auto buffer = k6120::DataBuffer::CreateByType(type, 1, settings);
        // Besides being passed to CreateByType, the settings are written to the live settings, so
        // both agree on the kind.
        buffer->GetLiveSettings() = settings;
        return buffer;
    }

    // A graph window over the screen with one graph per kind; the last one is active.
    k6120::CGraphWnd& MakeGraphs(std::initializer_list<k6120::DataType> kinds)
    {
        window = std::make_unique<k6120::CGraphWnd>(&screen, nullptr, nullptr, gui::Rect{0, 100, 600, 500});
        window->SetHeightClasses({100, 100, 100, 100, 100});
        for (k6120::DataType kind : kinds) {
            // The vector owns the buffer and the window gets a plain pointer. Growth of the vector
            // moves only the owning pointers, so the addresses given out earlier stay good.
            buffers.push_back(MakeBuffer(kind));
            window->AddBuffer(buffers.back().get());
        }
        // Set last, so the screen sees the window with its graphs in it. An empty list gives a
        // window without graphs, which is a case of its own below.
        screen.graphs = window.get();
        return *window;
    }
    // The cast to a reference throws if the graph is no KeyGraph, so a wrong factory registration
    // shows at once. The index counts the shown graphs from 0.
    KeyGraph& Graph(int index) { return dynamic_cast<KeyGraph&>(*window->ShownGraphs()[static_cast<std::size_t>(index)]); }

    static std::wstring Label(int index) { return FnKeyBar::GetKeyLabel(index); }
    static widgets::Ftion* Handler(int index) { return FnKeyBar::GetHandlerAt(index); }

    // Declared first and so destroyed last, after the screen, the window and the buffers that
    // depend on the graphs it makes.
    std::vector<k6120::GraphFactory::Registration> creators;
    std::vector<std::unique_ptr<k6120::DataBuffer>> buffers;
    std::unique_ptr<k6120::CGraphWnd> window;
    GraphScreen screen;
};

class GraphKeys : public GraphKeysFixture {};

// ---- graph window ------------------------------------------------------------------------------

TEST_F(GraphKeys, MainPageStartKeyFollowsTheScreenState)
{
    MakeGraphs({k6120::DATA_TYPE_WIDEBAND});
    previewtest::FakeReader reader(2, 100, 1024, 25600.0);
    widgets::LayerWndRecPreview layer;
    ASSERT_TRUE(layer.Create(&reader, &screen, {0, 40, 600, 100}, 9));

    // The table names the expected handler by a tag, and the loop turns the tag into the address
    // that belongs to this screen.
    enum Bound { NONE, ENTER, ESCAPE, PAGE1 };
    struct Case {
        const char* name;
        bool preview, recordOpen, busy, startNext, startNextEnabled, startHidden;
        // Null stands for a blank key and is compared as an empty string.
        const std::wstring* label;
        bool enabled;
        Bound bound;
    };
    // The rows with several flags set show which one wins: an open record beats busy and start
    // next, busy beats start next, and a hidden start key beats start next. "start next not yet"
    // keeps its label while the key is off and has no handler.
    const Case cases[] = {
        {"record to play", true, true, true, true, true, false, &texts::Graph.Record, true, PAGE1},
        {"preview without record", true, false, false, false, false, false, &texts::Buttons.Start, true, ENTER},
        {"busy", false, false, true, true, true, false, &texts::Buttons.Stop, true, ESCAPE},
        {"start next", false, false, false, true, true, false, &texts::Buttons.StartNext, true, ENTER},
        {"start next not yet", false, false, false, true, false, false, &texts::Buttons.StartNext, false, NONE},
        {"plain start", false, false, false, false, false, false, &texts::Buttons.Start, true, ENTER},
        {"start hidden", false, false, false, true, true, true, nullptr, false, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.preview = c.preview ? &layer : nullptr;
        // The layer was created on this reader, so changing the flag is enough to make the record
        // appear or vanish for the next refresh.
        reader.open = c.recordOpen;
        screen.busy = c.busy;
        screen.offersStartNext = c.startNext;
        screen.startNextEnabled = c.startNextEnabled;
        screen.startHidden = c.startHidden;
        screen.UpdateKeyBar();
        EXPECT_EQ(Label(0), c.label ? *c.label : std::wstring());
        EXPECT_EQ(FnKeyBar::IsKeyEnabledAt(0), c.enabled);
        widgets::Ftion* expected = c.bound == ENTER    ? &screen.Handlers().enter
                                   : c.bound == ESCAPE ? &screen.Handlers().escape
                                   : c.bound == PAGE1  ? screen.PageSelector(1)
                                                       : nullptr;
        EXPECT_EQ(Handler(0), expected);
    }
    // The layer is a local and the screen is used again in TearDown, so the pointer must not stay
    // behind.
    screen.preview = nullptr;
}

TEST_F(GraphKeys, MainPageOffersThePagesMaximiseAndPropertiesOfTheActiveGraph)
{
    // The last graph added is the active one, here the spectrum, so the spectral-window key is
    // expected to be on.
    k6120::CGraphWnd& wnd = MakeGraphs({k6120::DATA_TYPE_WIDEBAND, k6120::DATA_TYPE_SPEC});
    screen.UpdateKeyBar();
    EXPECT_EQ(Label(1), texts::Graph.Zoom);
    EXPECT_EQ(Handler(1), screen.PageSelector(2));
    EXPECT_EQ(Handler(2), screen.PageSelector(3));
    EXPECT_EQ(Label(3), texts::Graph.SpectralWindow);
    EXPECT_EQ(Handler(3), screen.PageSelector(4)) << "the active graph is a spectrum";
    EXPECT_EQ(Handler(4), wnd.GetKeyCallback(42)) << "two graphs can be maximised";
    EXPECT_EQ(Handler(5), wnd.GetKeyCallback(41));
    EXPECT_TRUE(screen.HasKeyPages());
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::TAB));

    // The overall value has no spectral window; a graph that allows nothing has no zoom and no
    // properties.
    wnd.SelectGraph(0);
    // Only the graph that has just become active refuses; the spectrum still allows everything.
    // The keys that go off thus show that the bar asks the active graph. Maximise stays on, as it
    // depends on there being two graphs.
    Graph(0).allow = false;
    screen.UpdateKeyBar();
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(1));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(3));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(5));
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(4));
}

TEST_F(GraphKeys, WithoutAGraphOnlyTheStartKeyIsLeft)
{
    MakeGraphs({});
    screen.UpdateKeyBar();
    EXPECT_EQ(Label(0), std::wstring());
    for (int index = 0; index <= 5; ++index) {
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(index)) << index;
    }
    for (int index : {FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT, FnKeyBar::RIGHT}) {
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(index)) << index;
    }
    Hold(VK_B, 0);  // no graph, nothing bound, nothing breaks
    // Enter keeps its state even though F2, where the start key sits, is blank and off.
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::ENTER));
}

TEST_F(GraphKeys, ArrowsAndBReachTheGraphWindowAndItsActiveGraph)
{
    k6120::CGraphWnd& wnd = MakeGraphs({k6120::DATA_TYPE_WIDEBAND, k6120::DATA_TYPE_WIDEBAND});
    screen.UpdateKeyBar();
    ASSERT_EQ(wnd.GetActiveIndex(), 1);
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::UP));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::DOWN)) << "the last graph is active";

    Hold(gui::VK_UP, 0);
    EXPECT_EQ(wnd.GetActiveIndex(), 0);
    // No UpdateKeyBar here: pressing the key must itself lead to a refresh. With graph 0 active,
    // Up has nowhere to go and Down has.
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::UP)) << "the keys follow after the key";
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::DOWN));

    // B and Right act on the graph that is active now.
    Hold(VK_B, 0);
    Hold(gui::VK_RIGHT, 0);
    EXPECT_EQ(Graph(0).extraCommands, 1);
    EXPECT_EQ(Graph(0).cursorRight, 1);
    // The counters only go up, so a sum of 0 means that neither operation reached the other graph.
    EXPECT_EQ(Graph(1).extraCommands + Graph(1).cursorRight, 0);

    Graph(0).allow = false;
    screen.UpdateKeyBar();
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::RIGHT));
    Hold(gui::VK_RIGHT, 0);
    // Still 1: a key that is off on the bar does not pass the press on to the graph.
    EXPECT_EQ(Graph(0).cursorRight, 1);
}

TEST_F(GraphKeys, HistoryViewPutsTheSideKeysOnTheTrendTime)
{
    k6120::CGraphWnd& wnd = MakeGraphs({k6120::DATA_TYPE_WIDEBAND});
    k6120::GraphHistoryState& trend = k6120::GetGraphHistoryState();
    trend.historyMode = true;
    trend.dataStart = 100;
    trend.dataEnd = 300;
    // The cursor stands on dataEnd, so there is no later time to go to, while 200 units remain
    // towards dataStart. The graph itself allows both directions, so Right being off shows that
    // the trend decides here.
    trend.cursorTime = 300;
    screen.UpdateKeyBar();
    EXPECT_EQ(Handler(FnKeyBar::LEFT), wnd.GetKeyCallback(23));
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::LEFT));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::RIGHT)) << "at the last stored time";
}

TEST_F(GraphKeys, ToolPagesPutTheGraphOperationsOnPairs)
{
    k6120::CGraphWnd& wnd = MakeGraphs({k6120::DATA_TYPE_WIDEBAND, k6120::DATA_TYPE_WIDEBAND});
    struct Case {
        int mode;
        bool allow;
        std::array<const std::wstring*, 5> labels;
        // The key callback on F2..F11; 0 for a disabled or empty key.
        std::array<int, 10> callbacks;
    };
    const std::wstring* none = nullptr;
    // Labels go by pair and callbacks by key. In mode 3 the second pair is Delta X and holds
    // callbacks 21 and 22, which are the indexes 2 and 3, or F4 and F5. A pair can also be half
    // on: Position has 19 on F2 and nothing on F3.
    const Case cases[] = {
        {2, true, {&texts::Graph.ZoomX, &texts::Graph.ZoomY, &texts::Graph.MoveY, &texts::Graph.MoveX, none},
         {5, 6, 7, 8, 11, 12, 9, 10, 0, 0}},
        {2, false, {none, none, none, none, none}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Position: the second of two graphs can only go up; no history: no trend.
        {3, true, {&texts::Graph.Position, &texts::Graph.DeltaX, none, &texts::Graph.ZoomZ, &texts::Graph.MoveZ},
         {19, 0, 21, 22, 0, 0, 25, 26, 27, 28}},
        {4, true,
         {&texts::Graph.Shift1, &texts::Graph.Length1, &texts::Graph.Shift2, &texts::Graph.Length2,
          &texts::Graph.Shift12},
         {29, 30, 31, 32, 33, 34, 35, 36, 37, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.allow ? "" : " nothing allowed"));
        // Graph 1 was added last and is the active one, so its answers decide.
        Graph(1).allow = c.allow;
        // Called directly, without clearing the bar first. The second row expects ten blank keys
        // right after the first has filled eight, so the method has to switch off what it does not
        // offer.
        screen.SetGraphKeys(&wnd, c.mode);
        for (int pair = 0; pair < FnKeyBar::PAIR_COUNT; ++pair) {
            EXPECT_EQ(FnKeyBar::GetPairLabel(pair), c.labels[pair] ? *c.labels[pair] : std::wstring()) << pair;
        }
        for (int key = 0; key < 10; ++key) {
            const int n = c.callbacks[static_cast<std::size_t>(key)];
            // The number 0 doubles as "off", so one table entry gives both the expected state and
            // the expected handler.
            EXPECT_EQ(FnKeyBar::IsKeyEnabledAt(key), n != 0) << key;
            EXPECT_EQ(Handler(key), n != 0 ? wnd.GetKeyCallback(n) : nullptr) << key;
        }
    }
}

TEST_F(GraphKeys, ZoomPageKeyZoomsTheActiveGraph)
{
    MakeGraphs({k6120::DATA_TYPE_WIDEBAND});
    screen.UpdateKeyBar();
    // On the main page F3 has bar index 1 and selects page 2.
    Hold(VK_F3, 0);  // to the zoom page
    ASSERT_EQ(screen.GetKeyPage(), 2);
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), texts::Graph.ZoomX);
    // The same F2 that starts a measurement on the main page is now the first half of the Zoom X
    // pair.
    Hold(VK_F2, 0);
    EXPECT_EQ(Graph(0).zoomInX, 1);
    // Backspace leads from a tool page back to page 0.
    Hold(gui::VK_BACK, 0);
    EXPECT_EQ(screen.GetKeyPage(), 0);
}

// ---- one graph ---------------------------------------------------------------------------------

TEST_F(GraphKeys, SingleGraphKeysUseTheGraphsOwnCommands)
{
    buffers.push_back(MakeBuffer(k6120::DATA_TYPE_SPEC));
    KeyGraph graph;
    // MakeGraphs is not called in this test, so graphs stays null and SetupKeys takes the branch
    // for the single graph.
    ASSERT_TRUE(graph.Create(&screen, buffers.back().get()));
    screen.single = &graph;

    struct Case {
        const char* name;
        int mode;
        bool spectralOnF4, noSpectral;
        // Labels of F2..F7 (null: empty) and whether each is enabled.
        std::array<const std::wstring*, 6> labels;
        // Separate from the labels because a key can keep its text while it is off, as the fourth
        // key does in "no spectral window".
        std::array<bool, 6> enabled;
    };
    const std::wstring* none = nullptr;
    // The layouts differ from the third key on. Normally F4 opens the control page and F5 the
    // spectral window; with spectralOnF4 the spectral window moves to F4, the control key is gone
    // and F5 is blank.
    const Case cases[] = {
        {"control on F4", 0, false, false,
         {&texts::Buttons.Start, &texts::Graph.Zoom, &texts::Graph.Control, &texts::Graph.SpectralWindow, none,
          &texts::Buttons.GraphProperties},
         {true, true, true, true, false, true}},
        {"no spectral window", 0, false, true,
         {&texts::Buttons.Start, &texts::Graph.Zoom, &texts::Graph.Control, &texts::Graph.SpectralWindow, none,
          &texts::Buttons.GraphProperties},
         {true, true, true, false, false, true}},
        {"spectral window on F4", 0, true, false,
         {&texts::Buttons.Start, &texts::Graph.Zoom, &texts::Graph.SpectralWindow, none, none,
          &texts::Buttons.GraphProperties},
         {true, true, true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.spectralOnF4 = c.spectralOnF4;
        screen.noSpectral = c.noSpectral;
        screen.UpdateKeyBar();
        for (int key = 0; key < 6; ++key) {
            EXPECT_EQ(Label(key), c.labels[key] ? *c.labels[key] : std::wstring()) << key;
            EXPECT_EQ(FnKeyBar::IsKeyEnabledAt(key), c.enabled[key]) << key;
        }
        EXPECT_EQ(Handler(5), &screen.Handlers().f3);
        // A single graph brings its own command objects, so the handler is compared with those and
        // not with the callbacks of a window.
        EXPECT_EQ(Handler(FnKeyBar::RIGHT), &graph.GetCommand(5));
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::DOWN));
    }

    // A graph that can neither change its delta cursor nor its band ranges: the two pages would
    // hold blank keys only, so their keys are off (drawn blank), in both layouts.
    graph.allow = false;
    for (const bool spectralOnF4 : {false, true}) {
        SCOPED_TRACE(spectralOnF4 ? "spectral window on F4" : "control on F4");
        screen.spectralOnF4 = spectralOnF4;
        screen.noSpectral = false;
        screen.UpdateKeyBar();
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(2));
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(3));
        EXPECT_EQ(Handler(2), nullptr);
        EXPECT_EQ(Handler(3), nullptr);
    }
    // Put back, as the pages checked next need a graph that allows its operations.
    graph.allow = true;
    screen.spectralOnF4 = false;

    // Delta X alone on the control page; zoom and move on the graph's own commands.
    screen.SetSingleGraphKeys(&graph, nullptr, 3, false, false);
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), texts::Graph.DeltaX);
    EXPECT_EQ(Handler(2), &graph.GetCommand(10));
    EXPECT_EQ(Handler(3), &graph.GetCommand(11));
    // The other eight keys must be off: of the control page only the second pair, F4 and F5, is
    // left for a single graph.
    for (int key : {0, 1, 4, 5, 6, 7, 8, 9}) {
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(key)) << key;
    }
    screen.SetSingleGraphKeys(&graph, nullptr, 2, false, false);
    EXPECT_EQ(Handler(0), &graph.GetCommand(1)) << "zoom in X";
    EXPECT_EQ(Handler(7), &graph.GetCommand(7)) << "move forward X";

    // The arrows stay with the graph on the zoom page too, so Right still moves its cursor.
    Hold(gui::VK_RIGHT, 0);
    EXPECT_EQ(graph.cursorRight, 1);
    // The graph is a local of this test, so the screen must not keep its address for TearDown.
    screen.single = nullptr;
}

// ---- record preview ----------------------------------------------------------------------------

TEST_F(GraphKeys, RecordPageHandsTheKeysToThePreviewAndTakesThemBack)
{
    MakeGraphs({k6120::DATA_TYPE_WIDEBAND});
    previewtest::FakeReader reader(3, 100, 1024, 25600.0);
    // Starts away from 0, so that the later comparison shows a move caused by Right.
    reader.position = 50;
    widgets::LayerWndRecPreview layer;
    ASSERT_TRUE(layer.Create(&reader, &screen, {0, 40, 600, 100}, 9));
    screen.preview = &layer;
    bool muted = true;
    // The two hooks keep the mute state in a local variable: the mute key writes it and the label
    // is read back from it. Both registrations are locals as well and end with the test.
    auto r1 = GetScreenAudio().isMuted.Register([&] { return muted; });
    auto r2 = GetScreenAudio().setMuted.Register([&](bool m) { muted = m; });

    screen.UpdateKeyBar();
    ASSERT_EQ(Label(0), texts::Graph.Record);
    // With an open record F2 is no start key but selects page 1, the page of the preview.
    Hold(VK_F2, 0);
    ASSERT_EQ(screen.GetKeyPage(), 1);
    EXPECT_TRUE(layer.IsShown());
    EXPECT_TRUE(layer.AreKeysOn());
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), texts::Graph.Cursor);
    // The handlers now belong to the layer, so it must exist for as long as this page is bound.
    EXPECT_EQ(Handler(0), &layer.stepBack);
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), texts::Graph.Channel);
    EXPECT_EQ(FnKeyBar::GetPairLabel(2), std::wstring()) << "no audio level: the volume keys are off";
    // The label names what a press will do, so it reads Unmute while the sound is off and changes
    // after the press below.
    EXPECT_EQ(Label(6), texts::Stethoscope.Unmute);
    for (int key = 7; key <= 9; ++key) {
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(key)) << key;
    }

    // The arrows play through the record and switch its channel.
    Hold(gui::VK_RIGHT, 0);
    EXPECT_GT(reader.position, 50);
    // The channel is noted first, so that Down is checked as exactly one step on from wherever the
    // reader stands.
    const int row = reader.current;
    Hold(gui::VK_DOWN, 0);
    EXPECT_EQ(reader.current, row + 1);
    // F9 is seven codes after F2 and has bar index 7, which was found off above; pressing it must
    // not disturb the keys that follow.
    Hold(VK_F2 + 7, 0);  // F9 is empty here
    Hold(gui::VK_F1 + 7, 0);  // F8: mute off
    EXPECT_FALSE(muted);
    EXPECT_EQ(Label(6), texts::Stethoscope.Mute);

    // Back to the main page: the preview stays on screen without the keys.
    Hold(gui::VK_BACK, 0);
    EXPECT_EQ(screen.GetKeyPage(), 0);
    EXPECT_FALSE(layer.IsShown());
    EXPECT_TRUE(layer.AreKeysOn());
    // Right is back on the graph window's own callback, so leaving the page has undone the binding
    // to the preview.
    EXPECT_EQ(Handler(FnKeyBar::RIGHT), window->GetKeyCallback(2));
    screen.preview = nullptr;
}

// ---- model views -------------------------------------------------------------------------------

class FakeModelView : public ModelViewCommands {
public:
    FakeModelView()
    {
        for (int i = 0; i < MODEL_VIEW_COMMAND_COUNT; ++i) {
            // One object per command, all calling the same Hit: the tests tell commands apart by
            // address, while hits only counts calls. The objects point back to this view, so it
            // must stay where it was constructed.
            commands.push_back(std::make_unique<widgets::FtionVoid<FakeModelView>>(this, &FakeModelView::Hit, true));
        }
    }
    // The enum value is the index, so the values have to run from 0 to MODEL_VIEW_COMMAND_COUNT -
    // 1.
    widgets::Ftion* GetCommand(ModelViewCommand c) override { return commands[static_cast<std::size_t>(c)].get(); }
    bool IsPlaying() const override { return playing; }
    void Hit() { ++hits; }

    std::vector<std::unique_ptr<widgets::Ftion>> commands;
    bool playing = false;
    int hits = 0;
};

TEST_F(GraphKeys, ModelViewKeysBindTheViewsCommandsByPage)
{
    FakeModelView view;
    auto command = [&](ModelViewCommand c) { return view.GetCommand(c); };
    struct Case {
        const char* name;
        int mode;
        bool playing;
        // Pair labels, and the command on each of F2..F11 (-1: empty).
        std::array<const std::wstring*, 5> pairs;
        // Empty is -1 and not 0 as in the graph tables, because 0 is a valid command index here.
        std::array<int, 10> bound;
    };
    const std::wstring* none = nullptr;
    // Move and Rotate appear twice, first for the sideways and then for the up and down commands.
    // The order within a pair is not uniform: F4 pans left and F5 right, but F6 turns right and F7
    // left.
    const Case cases[] = {
        {"zoom move rotate", 1, false, {&texts::ZDM.Zoom, &texts::ZDM.Move, &texts::ZDM.Rotate, &texts::ZDM.Move,
                                        &texts::ZDM.Rotate},
         {MODEL_VIEW_ZOOM_OUT, MODEL_VIEW_ZOOM_IN, MODEL_VIEW_PAN_LEFT, MODEL_VIEW_PAN_RIGHT, MODEL_VIEW_TURN_RIGHT,
          MODEL_VIEW_TURN_LEFT, MODEL_VIEW_PAN_UP, MODEL_VIEW_PAN_DOWN, MODEL_VIEW_TILT_UP, MODEL_VIEW_TILT_DOWN}},
        {"speed and scale", 2, false, {&texts::ZDM.Speed, &texts::ZDM.Scale, none, none, none},
         {MODEL_VIEW_SPEED_DOWN, MODEL_VIEW_SPEED_UP, MODEL_VIEW_SCALE_DOWN, MODEL_VIEW_SCALE_UP, -1, -1, -1, -1, -1,
          -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetModelViewKeys is called directly and not through SetupKeys, which would have cleared
        // the bar, so the test does it before each page.
        FnKeyBar::ClearKeys();
        view.playing = c.playing;
        screen.SetModelViewKeys(&view, c.mode);
        for (int pair = 0; pair < FnKeyBar::PAIR_COUNT; ++pair) {
            EXPECT_EQ(FnKeyBar::GetPairLabel(pair), c.pairs[pair] ? *c.pairs[pair] : std::wstring()) << pair;
        }
        for (int key = 0; key < 10; ++key) {
            const int b = c.bound[static_cast<std::size_t>(key)];
            EXPECT_EQ(Handler(key), b >= 0 ? command(static_cast<ModelViewCommand>(b)) : nullptr) << key;
        }
    }

    // The main page: fit, the two pages and the play key by the animation's state.
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "still");
        view.playing = playing;
        screen.SetModelViewKeys(&view, 0);
        EXPECT_EQ(Label(0), texts::ZDM.ButtonFit);
        EXPECT_EQ(Handler(0), command(MODEL_VIEW_FIT));
        EXPECT_EQ(Handler(1), screen.PageSelector(1));
        EXPECT_EQ(Handler(2), screen.PageSelector(2));
        EXPECT_EQ(Label(3), playing ? texts::ZDM.ButtonStopAnimation : texts::ZDM.ButtonStartAnimation);
        EXPECT_EQ(Handler(3), command(playing ? MODEL_VIEW_STOP : MODEL_VIEW_START));
        for (int index : {FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT, FnKeyBar::RIGHT, 4, 5}) {
            EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(index)) << index;
        }
    }
    // Busy is a state of the screen, not of the view, and it takes the Enter key away from the
    // main page.
    screen.busy = true;
    screen.SetModelViewKeys(&view, 0);
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::ENTER)) << "no start while busy";
    // A null view is accepted, and the keys for fit and play are then off.
    screen.SetModelViewKeys(nullptr, 0);
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(0));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(3));
    screen.busy = false;
}

// ---- both styles -------------------------------------------------------------------------------

class GraphKeysInBothStyles : public GraphKeysFixture, public testing::WithParamInterface<int> {
protected:
    // Passes the style on, so the same graphs and screen are built over either key bar.
    GraphKeysInBothStyles() : GraphKeysFixture(GetParam()) {}
};

TEST_P(GraphKeysInBothStyles, UpSelectsThePreviousGraphAndStopsAtTheFirst)
{
    k6120::CGraphWnd& wnd = MakeGraphs({k6120::DATA_TYPE_WIDEBAND, k6120::DATA_TYPE_WIDEBAND,
                                        k6120::DATA_TYPE_WIDEBAND});
    // Matters for the old style, where the arrows go to the current tool of the graph window: Up
    // selects a graph only while the select tool is chosen. In the new style the arrow keys are
    // bound on the bar.
    wnd.SetTool(k6120::GRAPH_TOOL_SELECT);
    screen.UpdateKeyBar();
    ASSERT_EQ(wnd.GetActiveIndex(), 2);
    // Starting from graph 2, two presses reach graph 0; the third finds no graph before it and
    // must stay there instead of wrapping to the last.
    const int expected[] = {1, 0, 0};
    for (int index : expected) {
        Hold(gui::VK_UP, 0);
        EXPECT_EQ(wnd.GetActiveIndex(), index);
    }
    // F4 changes nothing on the graphs in either style.
    Hold(VK_F4, 0);
    EXPECT_EQ(wnd.GetActiveIndex(), 0);
}

// Style 1 is the old and 2 the new one, split at 2 as in the fixture; the generator puts that word
// into the test name.
INSTANTIATE_TEST_SUITE_P(Styles, GraphKeysInBothStyles, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

TEST(SpectralWindowSetting, OnlyKindsWithAWindowInTheirSettings)
{
    struct Case {
        k6120::DataType kind;
        bool has;
    };
    // Being a spectrum is not enough: the octave spectrum has no window setting, while the
    // cepstrum has one.
    const Case cases[] = {{k6120::DATA_TYPE_SPEC, true},        {k6120::DATA_TYPE_VFD_BEARING_SPEC, true},
                          {k6120::DATA_TYPE_CEPSTRUM, true},    {k6120::DATA_TYPE_ORDER_SPECTRUM, true},
                          {k6120::DATA_TYPE_WIDEBAND, false},   {k6120::DATA_TYPE_TIME, false},
                          {k6120::DATA_TYPE_OCTAVE_SPECTRUM, false}, {k6120::DATA_TYPE_UNDEF, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(HasSpectralWindowSetting(c.kind), c.has) << c.kind;
    }
    // Plain integers are accepted as well as kinds, so a negative and a large number have to be
    // answered with false too.
    EXPECT_FALSE(HasSpectralWindowSetting(-1));
    EXPECT_FALSE(HasSpectralWindowSetting(1000));
}

}  // namespace
