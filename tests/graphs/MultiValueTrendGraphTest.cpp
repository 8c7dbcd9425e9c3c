/*
 * Shows the graphs in two ways. ShowLive gives a graph one reading in memory, while ShowHistory
 * runs it over forty blocks that Stored has written to a temporary folder and read back through a
 * second buffer. The history state is global and must be set before the graph is constructed, and
 * the fixture resets it around each test together with the trend origin and the instrument.
 * Expected cursor values follow from the formulas that filled the blocks, and drawing is proven by
 * counting pixels of the expected colour.
 */
#include "graphs/CGraphStaticGaps.hpp"
#include "graphs/CGraphStaticPhaseShift.hpp"
#include "graphs/CGraphStaticUltrasound.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/Reference.hpp"
#include "buffers/TrendOrigin.hpp"
#include "buffers/ValueTrend.hpp"
#include "graphs/GraphFactory.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The gap, phase-shift and ultrasound graphs: their value texts, the views over stored readings in
// history mode (ranges, readouts, what each draws) and pictures of every view.
namespace k6120::graphtest {
namespace {

constexpr std::uint32_t POINT = 41;
constexpr std::uint64_t T0 = 133500000000000000ULL;
// File times count in steps of 100 ns, so one second is ten million steps.
constexpr std::uint64_t SECOND = 10000000ULL;
constexpr int BLOCKS = 40;

// Cuts each character down to a single char, which garbles letters such as Φ. That is good enough
// for the trace and failure messages it serves, but not for comparing texts.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Counts exact matches only, so a pixel blended with the background at the edge of a line is left
// out. The right and bottom edges do not belong to the area.
int MultiValueCountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

std::string PicturePath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    // Done on each call, so that a single test can run alone in a fresh build folder; an existing
    // folder is no error.
    std::filesystem::create_directories(dir);
    return (dir / ("gallery_" + name + ".png")).string();
}

// A plain window that reports the class name CGraphWnd, without any of that window's own
// behaviour.
class FakeGraphWnd : public gui::Window {
public:
    std::wstring ClassName() const override { return L"CGraphWnd"; }
};

class MultiValueGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // Saved before the instrument is set up for the test, so that TearDown puts back the state
        // from before.
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
        ResetGraphHistoryState();
        TrendOrigin::Reset();
        // The origin is the time of the first stored block. It is set after the reset, so nothing
        // of an earlier origin remains.
        TrendOrigin::Set(platform::FileTime{T0});
        ASSERT_TRUE(graphWindow.Create(&main, {0, 0, 800, 600}, gui::WS_CHILD | gui::WS_VISIBLE));
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetGraphHistoryState();
        TrendOrigin::Reset();
        ResetInstrumentForTest();
    }

    static DataCellTypeParam SettingsOf(std::int32_t type)
    {
        DataCellTypeParam settings;
        settings.dataType = static_cast<DataType>(type);
        settings.baseDataType = static_cast<DataType>(type);
        settings.LoadKindDefaults();
        return settings;
    }

    // BLOCKS readings one second apart, each filled by `fill` (its index and the buffer), stored
    // and read back.
    std::unique_ptr<DataBuffer> Stored(std::int32_t type, const std::function<void(int, DataBuffer&)>& fill)
    {
        const DataCellTypeParam settings = SettingsOf(type);
        {
            // The writer has its own scope and is gone before the reader opens the same folder, so
            // the readings checked later come from storage and not from the writer's memory.
            auto writer = MakeDataBuffer(settings, POINT);
            EXPECT_TRUE(writer->OpenDataFile(dir.Wide(), dir.Wide()));
            EXPECT_TRUE(writer->BeginDataFile(dir.Wide()));
            // The probes' mounting angles go with every block (the shaft position needs them).
            ChannelSetup& probes = writer->GetLiveChannels();
            // Set once before the loop, as they belong to the live channel setup and not to a
            // single reading. The two probes stand at right angles, 45 and 135 degrees.
            probes.dcChannels.resize(2);
            probes.dcChannels[0].angle = 45.0f;
            probes.dcChannels[1].angle = 135.0f;
            for (int i = 0; i < BLOCKS; ++i) {
                // The values have to be in the buffer before SetBlockHeader, which is the last
                // call for each block and so the one that stores it.
                fill(i, *writer);
                BlockHeader header;
                header.Init();
                header.pointId = POINT;
                header.timeStamp = T0 + static_cast<std::uint64_t>(i) * SECOND;
                header.lineCount = 1;
                header.averages = 1;
                EXPECT_TRUE(writer->SetBlockHeader(header, true, true));
            }
        }
        auto reader = MakeDataBuffer(settings, POINT);
        EXPECT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
        // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns a buffer.
        EXPECT_EQ(reader->GetHistory().Count(), static_cast<std::size_t>(BLOCKS));
        return reader;
    }

    static void EnterHistory(double cursorSeconds)
    {
        GraphHistoryState& state = GetGraphHistoryState();
        state.historyMode = true;
        state.dataStart = T0;
        // Forty blocks span 39 seconds, since the first one lies at T0 itself. The visible range
        // below takes in all of them.
        state.dataEnd = T0 + static_cast<std::uint64_t>(BLOCKS - 1) * SECOND;
        state.visibleStart = state.dataStart;
        state.visibleEnd = state.dataEnd;
        // Rounded to a whole time step: 10.0 seconds become exactly 100000000 steps, which is the
        // time stamp of block 10.
        state.cursorTime = T0 + static_cast<std::uint64_t>(std::llround(cursorSeconds * SECOND));
    }

    // A graph made after the program entered history mode, the cursor on the reading at 10 s.
    template <class G>
    G& ShowHistory(DataBuffer& b)
    {
        EnterHistory(10.0);
        auto owned = std::make_unique<G>();
        G& graph = *owned;
        // The fixture keeps the graph, so the returned reference holds until the next ShowHistory
        // or the end of the test.
        shown = std::move(owned);
        // Checked before Create, which shows that the constructor itself has taken the mode from
        // the global state.
        EXPECT_TRUE(graph.historyMode);
        EXPECT_TRUE(graph.Create(&graphWindow, &b));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        // Comes last, because the graph needs its window, its size and its shown state before it
        // can draw the reading under the cursor.
        graph.RefreshAtHistoryTime(true);
        return graph;
    }

    // A live buffer with one reading in the value view.
    void ShowLive(CGraph& graph, DataBuffer& b, std::uint32_t status)
    {
        // The caller fills in the values first and owns both objects. It has to declare the buffer
        // before the graph, so that the graph is destroyed first.
        BlockHeader header;
        header.lineCount = 1;
        header.averages = 1;
        header.status = status;
        ASSERT_TRUE(b.SetBlockHeader(header, false, false));
        b.SetChanged(true);
        ASSERT_TRUE(graph.Create(&graphWindow, &b));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    std::unique_ptr<DataBuffer> StoredGaps()
    {
        return Stored(DATA_TYPE_CENTER_LINE, [](int i, DataBuffer& b) {
            auto& v = dynamic_cast<DataBufferGaps&>(b).Values();
            // Only the two probe gaps are written, swinging by half a unit around −8 and −9. The
            // shaft position in X and Y rests on these two and the mounting angles set in Stored.
            v[0] = -8.0 + 0.5 * std::sin(0.3 * i);
            v[1] = -9.0 + 0.5 * std::cos(0.3 * i);
        });
    }
    std::unique_ptr<DataBuffer> StoredPhaseShift()
    {
        return Stored(DATA_TYPE_PHASE_SHIFT, [](int i, DataBuffer& b) {
            auto& v = dynamic_cast<DataBufferPhaseShift&>(b).Values();
            v[0] = 1.0 + 0.4 * std::sin(0.2 * i);
            // Three degrees per reading lead from −60 to 57, so the reading under the cursor at 10
            // s has −60 + 30 = −30.
            v[1] = -60.0 + 3.0 * i;
            // Far beyond 1 for a damaged reading: the plot keeps its range.
            v[2] = i == 7 ? 5.0 : 0.5 + 0.01 * i;
        });
    }
    std::unique_ptr<DataBuffer> StoredUltrasound()
    {
        return Stored(DATA_TYPE_ULTRASOUND, [](int i, DataBuffer& b) {
            auto& v = dynamic_cast<DataBufferUltrasound&>(b).Values();
            // The level climbs from 20 to 29.75 and the shock factor from 3 to 6.9; at 10 s they
            // are 22.5 and 4.0.
            v[0] = 20.0 + 0.25 * i;
            v[1] = 3.0 + 0.1 * i;
        });
    }

    km7test::TempDir dir;
    InstrumentGlobals savedGlobals;
    Recorder<FakeGraphWnd> graphWindow;
    // Declared last and therefore destroyed first, while its parent window still exists.
    std::unique_ptr<CGraph> shown;
};

TEST(MultiValueFactoryTest, FactoryMakesTheThreeKinds)
{
    for (GraphKind kind : {GraphKind::StaticGaps, GraphKind::StaticPhaseShift, GraphKind::StaticUltrasound}) {
        EXPECT_TRUE(GraphFactory::IsAvailable(kind));
    }
    // The graph is a temporary that lives to the end of the whole statement, so the raw pointer is
    // still valid while the cast looks at it.
    EXPECT_NE(dynamic_cast<CGraphStaticGaps*>(GraphFactory::Create(DATA_TYPE_CENTER_LINE, 0, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<CGraphStaticPhaseShift*>(GraphFactory::Create(DATA_TYPE_PHASE_SHIFT, 0, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<CGraphStaticUltrasound*>(GraphFactory::Create(DATA_TYPE_ULTRASOUND, 0, false).get()), nullptr);
}

// ---- value texts ------------------------------------------------------------------------------------------

TEST(GapTextTest, InvalidProbesReadAsDashes)
{
    const double values[4] = {-8.25, -9.5, 1.25, -0.75};
    // The expected numbers go through FormatValue, so this test covers the order, the dashes and
    // the separators and not the number format.
    const std::wstring a = FormatValue(-8.25) + L" mm";
    const std::wstring b = FormatValue(-9.5) + L" mm";
    const std::wstring x = FormatValue(1.25) + L" mm";
    const std::wstring y = FormatValue(-0.75) + L" mm";
    struct Case {
        const char* name;
        bool invalidA;
        bool invalidB;
        std::wstring text;
    };
    // X and Y need both probes, so one invalid probe turns both into dashes while the other probe
    // keeps its value. A dashed A, X or Y is followed by an extra semicolon and two blanks, a
    // dashed B is not, and the comparison is exact to the blank.
    const Case cases[] = {
        {"both valid", false, false, L"A: " + a + L"; B: " + b + L"; X: " + x + L"; Y: " + y},
        {"A invalid", true, false, L"A: - mm;  ; B: " + b + L"; X: - mm;  ; Y: - mm;  "},
        {"B invalid", false, true, L"A: " + a + L"; B: - mm; X: - mm;  ; Y: - mm;  "},
        {"both invalid", true, true, L"A: - mm;  ; B: - mm; X: - mm;  ; Y: - mm;  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GapValueText(values, L"mm", c.invalidA, c.invalidB), c.text);
    }
}

TEST(UltrasoundTextTest, ShockFactorDecimalsAndMissingValues)
{
    struct Case {
        double level;
        double shock;
        const wchar_t* text;
    };
    // The level is rounded to whole dB, 42.4 to 42 and 42.6 to 43. The shock factor has one
    // decimal as long as it rounds to less than 10: 9.94 gives 9.9, but 9.95 gives 10 and 123.4
    // gives 123. Both DBL_MAX and FLT_MAX count as a missing value and become a dash.
    const Case cases[] = {
        {42.4, 9.94, L"Level: 42 dB, Shock Factor: 9.9"},
        {42.6, 9.95, L"Level: 43 dB, Shock Factor: 10"},
        {-3.0, 0.04, L"Level: -3 dB, Shock Factor: 0.0"},
        {30.0, 123.4, L"Level: 30 dB, Shock Factor: 123"},
        {DBL_MAX, 2.0, L"Level: - dB, Shock Factor: 2.0"},
        {10.0, FLT_MAX, L"Level: 10 dB, Shock Factor: -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(UltrasoundValueText(L"Level", c.level, L"Shock Factor", c.shock), c.text);
    }
}

TEST_F(MultiValueGraphTest, GapValueViewTestsTheProbesStatusBits)
{
    struct Case {
        std::uint32_t status;
        bool invalidA;
        bool invalidB;
    };
    // Bit 0 marks probe A as invalid and bit 1 probe B. Bit 2 is set in the last case to show that
    // it leaves the text alone.
    const Case cases[] = {{0, false, false}, {0x1, true, false}, {0x2, false, true}, {0x3, true, true}, {0x4, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto b = MakeBuffer(DATA_TYPE_CENTER_LINE, 0, 1, 1);
        auto& v = dynamic_cast<DataBufferGaps&>(*b).Values();
        v = {-8.0, -9.0, 0.5, -0.25};
        CGraphStaticGaps graph;
        ShowLive(graph, *b, c.status);
        // Read through the reference after the graph has been shown, so the expected text uses the
        // values the buffer holds by then.
        const double values[4] = {v[0], v[1], v[2], v[3]};
        EXPECT_EQ(graph.valueText, GapValueText(values, graph.unitText, c.invalidA, c.invalidB)) << Narrow(graph.valueText);
        EXPECT_FALSE(graph.trendDrawn);
        if (c.status == 0) {
            ASSERT_TRUE(graph.Picture().SavePng(PicturePath("gaps_value")));
            // The text is drawn in the first curve colour, so enough pixels of it in the text area
            // show that the value reached the picture and not just the string.
            EXPECT_GT(MultiValueCountColour(graph.Picture(), graph.polarRenderer.TextRect(), graph.curveColours.front()->colour), 50);
        }
    }
}

TEST_F(MultiValueGraphTest, UltrasoundValueViewReadsLevelAndShockFactor)
{
    // Unlike a probe bit of the gap graph, status 0x10 takes away the whole text: a single dash
    // with the unit replaces both level and shock factor.
    for (std::uint32_t status : {0u, 0x10u}) {
        SCOPED_TRACE(status);
        auto b = MakeBuffer(DATA_TYPE_ULTRASOUND, 0, 1, 1);
        auto& v = dynamic_cast<DataBufferUltrasound&>(*b).Values();
        v[0] = 35.2;
        v[1] = 9.94;
        CGraphStaticUltrasound graph;
        ShowLive(graph, *b, status);
        if (status == 0) {
            EXPECT_EQ(graph.valueText, texts::Ultrasound.Level + L": 35 dB, " + texts::Ultrasound.ShockFactor + L": 9.9");
            ASSERT_TRUE(graph.Picture().SavePng(PicturePath("ultrasound_value")));
            EXPECT_GT(MultiValueCountColour(graph.Picture(), graph.valueRenderer.TextRect(), graph.curveColours.front()->colour), 50);
        } else {
            EXPECT_EQ(graph.valueText, L"- " + graph.unitText);
        }
    }
}

TEST_F(MultiValueGraphTest, PhaseShiftValueViewShowsPhaseRatioAndCoherence)
{
    auto b = MakeBuffer(DATA_TYPE_PHASE_SHIFT, 0, 1, 1);
    auto& v = dynamic_cast<DataBufferPhaseShift&>(*b).Values();
    v[0] = 1.25;
    v[1] = -42.0;
    v[2] = 0.875;
    CGraphStaticPhaseShift graph;
    ShowLive(graph, *b, 0);
    EXPECT_FALSE(graph.trendDrawn);
    // The coherence stands in the state text with two decimals, so 0.875 reads 0.88.
    EXPECT_NE(graph.stateText.find(L"coh: 0.88"), std::wstring::npos) << Narrow(graph.stateText);
    ASSERT_TRUE(graph.Picture().SavePng(PicturePath("phaseshift_value")));
    EXPECT_GT(MultiValueCountColour(graph.Picture(), graph.polarRenderer.TextRect(), graph.curveColours.front()->colour), 50);
}

// ---- the trend views --------------------------------------------------------------------------------------

TEST_F(MultiValueGraphTest, GapViewsDrawTimeLabelsOnlyOverTime)
{
    auto b = StoredGaps();
    b->GetMeasSettings().extended.orbitView = GapsViewAB;
    auto& graph = ShowHistory<CGraphStaticGaps>(*b);
    const char* names[] = {"gaps_centerline", "gaps_ab", "gaps_xy"};
    for (int view : {GapsViewCenterLine, GapsViewAB, GapsViewXY}) {
        SCOPED_TRACE(view);
        // The same graph is switched by changing the buffer's setting and refreshing, so each pass
        // also checks that nothing is left over from the view before.
        b->GetMeasSettings().extended.orbitView = view;
        graph.RefreshAtHistoryTime(true);
        ASSERT_TRUE(graph.trendDrawn);
        EXPECT_EQ(graph.centerLineShown, view == GapsViewCenterLine);
        // The centre line plots Y against X and has no time axis to label.
        EXPECT_EQ(graph.timeLabelsDrawn, view != GapsViewCenterLine);
        const gui::Bitmap& picture = graph.Picture();
        // The view constant is also the index into names, so the names have to stand in the order
        // of the constants.
        ASSERT_TRUE(picture.SavePng(PicturePath(names[view])));
        const gui::COLORREF general = widgets::GetGuiMetrics().signalGeneral.colour;
        switch (view) {
        case GapsViewCenterLine:
            EXPECT_GT(MultiValueCountColour(picture, graph.polarRenderer.PlotRect(), general), 30);
            EXPECT_EQ(graph.readoutText.rfind(L"X=", 0), 0u) << Narrow(graph.readoutText);
            break;
        case GapsViewAB:
            EXPECT_GT(MultiValueCountColour(picture, graph.rendererA.PlotRect(), graph.curveColours[0]->colour), 30);
            EXPECT_GT(MultiValueCountColour(picture, graph.rendererB.PlotRect(), graph.curveColours[1]->colour), 30);
            // In this view readoutText is left with the text of probe B and not of A.
            EXPECT_EQ(graph.readoutText.rfind(L"B=", 0), 0u) << Narrow(graph.readoutText);
            break;
        default:
            EXPECT_GT(MultiValueCountColour(picture, graph.rendererX.PlotRect(), general), 30);
            EXPECT_GT(MultiValueCountColour(picture, graph.rendererY.PlotRect(), general), 30);
            break;
        }
        // The y commands act on the view's ordinates.
        ASSERT_TRUE(graph.CanZoomInY());
        graph.ZoomInY();
        // One axis per view is enough here; in the views with two plots it is the axis of the
        // first.
        const Axe& y = view == GapsViewCenterLine ? graph.polarRenderer.YAxis()
                       : view == GapsViewAB       ? graph.rendererA.YAxis()
                                                  : graph.rendererX.YAxis();
        EXPECT_LT(y.VisibleHigh() - y.VisibleLow(), y.FullHigh() - y.FullLow());
    }
    // The cursor values of the stored reading at 10 s.
    auto* gaps = dynamic_cast<DataBufferGaps*>(b.get());
    ASSERT_NE(gaps, nullptr);
    // Reading 10 was filled with sin(0.3 × 10), so the cursor must give the stored value itself
    // and not one rounded for display.
    EXPECT_NEAR(graph.cursorA.exact, -8.0 + 0.5 * std::sin(3.0), 1e-9);
    EXPECT_NEAR(graph.cursorB.exact, -9.0 + 0.5 * std::cos(3.0), 1e-9);
}

TEST_F(MultiValueGraphTest, CoherencePlotKeepsItsRange)
{
    auto b = StoredPhaseShift();
    b->GetMeasSettings().extended.phaseShiftView = PhaseShiftViewLinear;
    auto& graph = ShowHistory<CGraphStaticPhaseShift>(*b);
    ASSERT_TRUE(graph.trendDrawn);
    EXPECT_EQ(graph.viewMode, 3);
    // A reference and not a copy, so the checks after the later refresh see the axis as it is
    // then.
    const Axe& c = graph.coherenceRenderer.YAxis();
    // Reading 7 has a coherence of 5.0. An axis fitted to the data would have to stretch to it,
    // but this one stays between 0 and COHERENCE_TOP.
    EXPECT_EQ(c.VisibleLow(), 0.0);
    EXPECT_EQ(c.VisibleHigh(), COHERENCE_TOP);
    EXPECT_TRUE(graph.timeLabelsDrawn);
    ASSERT_EQ(graph.plotReadouts.size(), 3u);
    EXPECT_EQ(graph.plotReadouts[0], L"\u03A6B-\u03A6A=" + FormatPhase(-30.0)) << Narrow(graph.plotReadouts[0]);
    EXPECT_EQ(graph.plotReadouts[1].rfind(L"B/A=", 0), 0u);
    // At 10 s the coherence is 0.5 + 0.01 × 10 = 0.6. The expected value goes through AxisValue
    // before it is formatted, as the readout does not print the raw number.
    EXPECT_EQ(graph.plotReadouts[2], L"Coh=" + FormatValue(CGraph::AxisValue(c, 0.6))) << Narrow(graph.plotReadouts[2]);
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng(PicturePath("phaseshift_linear")));
    const gui::COLORREF general = widgets::GetGuiMetrics().signalGeneral.colour;
    for (const SignalWindowProporcional* r : {&graph.phaseRenderer, &graph.ratioRenderer, &graph.coherenceRenderer}) {
        EXPECT_GT(MultiValueCountColour(picture, r->PlotRect(), general), 30);
    }
    // The user scale does not reach the coherence either.
    b->GetMeasSettings().extended.scaleMode = 2;
    // This becomes the top of the ratio axis. The check on 50 below proves that the user scale
    // took effect, so the unchanged coherence axis is not just the result of a refresh that did
    // nothing.
    b->GetMeasSettings().extended.value7 = 50.0;
    graph.RefreshAtHistoryTime(true);
    EXPECT_EQ(c.VisibleLow(), 0.0);
    EXPECT_EQ(c.VisibleHigh(), COHERENCE_TOP);
    EXPECT_EQ(graph.ratioRenderer.YAxis().VisibleHigh(), 50.0);
}

TEST_F(MultiValueGraphTest, PhaseShiftPolarReadoutFollowsTheCursorSetting)
{
    auto b = StoredPhaseShift();
    b->GetMeasSettings().extended.phaseShiftView = PhaseShiftViewPolar;
    auto& graph = ShowHistory<CGraphStaticPhaseShift>(*b);
    ASSERT_TRUE(graph.trendDrawn);
    EXPECT_TRUE(graph.polarShown);
    EXPECT_EQ(graph.viewMode, 2);
    EXPECT_FALSE(graph.timeLabelsDrawn);
    // The polar view has a single plot, so phase, ratio and coherence are joined by semicolons in
    // one readout, where the linear view has three.
    ASSERT_EQ(graph.plotReadouts.size(), 1u);
    const std::wstring& text = graph.plotReadouts[0];
    EXPECT_EQ(text.rfind(L"Re=", 0), 0u) << Narrow(text);
    EXPECT_NE(text.find(L";\u03A6B-\u03A6A=" + FormatPhase(-30.0) + L";B/A="), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(L";Coh=0.60"), std::wstring::npos) << Narrow(text);
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng(PicturePath("phaseshift_polar")));
    EXPECT_GT(MultiValueCountColour(picture, graph.polarRenderer.PlotRect(), widgets::GetGuiMetrics().signalGeneral.colour), 30);
    // The readout line sits on text line 0 at the right; with the readout off nothing is drawn there.
    const gui::Rect line{graph.polarRenderer.TextRect().right - 200, graph.polarRenderer.TextRect().top,
                         graph.polarRenderer.TextRect().right, graph.polarRenderer.TextRect().top + graph.polarRenderer.LineHeight()};
    // Counted now, because the refresh below draws the picture anew.
    const int withReadout = MultiValueCountColour(picture, line, graph.headerTextColour);
    graph.cursorShown = false;
    graph.RefreshAtHistoryTime(true);
    EXPECT_TRUE(graph.plotReadouts.empty());
    EXPECT_TRUE(graph.readoutText.empty());
    EXPECT_LT(MultiValueCountColour(graph.Picture(), line, graph.headerTextColour), withReadout);
}

TEST_F(MultiValueGraphTest, PhasorViewLabelsTheAbscissaAtTheBottomRight)
{
    auto b = StoredPhaseShift();
    b->GetMeasSettings().extended.phaseShiftView = PhaseShiftViewPolar;
    auto& graph = ShowHistory<CGraphStaticPhaseShift>(*b);
    const gui::Rect plot = graph.polarRenderer.PlotRect();
    const gui::Brush black = gui::Brush::Solid(platform::Rgb(0, 0, 0));
    // Painting the plot black wipes out what ShowHistory has drawn, so each pixel that is not
    // black afterwards comes from the call under test.
    graph.MemoryDc().FillRect(plot, black);
    const gui::COLORREF white = platform::Rgb(255, 255, 255);
    graph.MemoryDc().SetTextColor(white);
    // A long abscissa label and no ordinate label: text at the bottom right only.
    graph.DrawPhasorView(graph.polarRenderer, nullptr, nullptr, widgets::GetGuiMetrics().signalGeneral, L"WWWWWWWW",
                         DBL_MAX, L"", DBL_MAX);
    const gui::Bitmap& picture = graph.Picture();
    const int corner = 80;
    const gui::COLORREF background = platform::Rgb(0, 0, 0);
    const auto inked = [&](const gui::Rect& r) {
        // Everything that is not background counts, so blended edge pixels of the letters are
        // included.
        return r.Width() * r.Height() - MultiValueCountColour(picture, r, background);
    };
    EXPECT_GT(inked({plot.right - corner, plot.bottom - 30, plot.right, plot.bottom}), 40);
    // The ordinate label is empty, so the top left corner must stay entirely black.
    EXPECT_EQ(inked({plot.left, plot.top, plot.left + corner, plot.top + 30}), 0);
}

TEST_F(MultiValueGraphTest, UltrasoundTrendCoversTheReference)
{
    auto b = StoredUltrasound();
    ReferenceValue written;
    written.GetHeader().Init();
    written.GetHeader().timeStamp = T0;
    written.GetSettings() = b->GetLiveSettings();
    // 60 lies far above the highest stored level of 29.75, so the level axis can reach it only by
    // taking in the reference.
    written.SetValue(60.0);
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    // The vector is declared before the stream that writes into it, so it outlives the stream.
    ASSERT_TRUE(stream.AttachVector(&bytes));
    ASSERT_TRUE(written.Write(stream));
    // Writing leaves the position at the end; without going back, CreateReference would find
    // nothing to read.
    ASSERT_TRUE(stream.Rewind());
    // The reference must be in the buffer before ShowHistory, which computes the axes and the
    // legend.
    ASSERT_TRUE(b->CreateReference(stream, false));
    auto& graph = ShowHistory<CGraphStaticUltrasound>(*b);
    ASSERT_TRUE(graph.trendDrawn);
    EXPECT_EQ(graph.referenceValue, 60.0);
    EXPECT_FALSE(graph.legend.IsEmpty());
    EXPECT_GE(graph.levelRenderer.YAxis().VisibleHigh(), 60.0);
    EXPECT_LE(graph.levelRenderer.YAxis().VisibleLow(), 20.0);
    // The reference belongs to the level alone. The shock factors reach 6.9 at most, and their
    // axis must not be stretched to 60.
    EXPECT_LT(graph.shockRenderer.YAxis().VisibleHigh(), 60.0);
    EXPECT_TRUE(graph.timeLabelsDrawn);
    ASSERT_EQ(graph.plotReadouts.size(), 2u);
    EXPECT_EQ(graph.plotReadouts[0].rfind(texts::Ultrasound.Level + L"=", 0), 0u) << Narrow(graph.plotReadouts[0]);
    EXPECT_EQ(graph.plotReadouts[1].rfind(texts::Ultrasound.ShockFactor + L"=", 0), 0u);
    EXPECT_NEAR(graph.cursorLevel.exact, 22.5, 1e-9);
    EXPECT_NEAR(graph.cursorShock.exact, 4.0, 1e-9);
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng(PicturePath("ultrasound_trend")));
    const gui::COLORREF curve = graph.curveColours.front()->colour;
    // Both curves use the first curve colour, so each is counted inside its own plot area.
    EXPECT_GT(MultiValueCountColour(picture, graph.levelRenderer.PlotRect(), curve), 30);
    EXPECT_GT(MultiValueCountColour(picture, graph.shockRenderer.PlotRect(), curve), 30);
}

}  // namespace
}  // namespace k6120::graphtest
