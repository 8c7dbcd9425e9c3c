/*
 * Feeds a synthetic block into a cepstrum buffer and checks what the graph derives from it: mark
 * lines, readout text, ordinate range and curve pixels. MakeCepstrum has to come first, because it
 * creates the buffer that Settings and Show dereference. Show then attaches, places and draws the
 * graph. Cursor and spacing live in the buffer's view state, so the tests write them there after
 * Show and call RedrawUnderLock to bring marks and readout up to date.
 */
#include "graphs/CGraphCepstrum.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/CGraphDynamicTimeOrbit.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NumberText.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The cepstrum graph over a cepstrum buffer: the cursor types' marks and readouts, the user scale,
// the ordinate zoom about 0 and the picture.
namespace k6120::graphtest {
namespace {

class CepstrumGraphTest : public GraphFixture {
protected:
    // The globals are copied after the base SetUp, so TearDown returns them to the state the base
    // left, not to an earlier one.
    void SetUp() override
    {
        GraphFixture::SetUp();
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetInstrumentForTest();
    }

    void MakeCepstrum(int n)
    {
        buffer = MakeBuffer(DATA_TYPE_CEPSTRUM, 0, 1, 1);
        // A second, non-owning pointer to the same object. The cast gives null if MakeBuffer
        // returned another kind of buffer, which the assertion below catches.
        ceps = dynamic_cast<DataBufferCeps*>(buffer.get());
        ASSERT_NE(ceps, nullptr);
        ceps->Resize(n);
        std::vector<double>& values = ceps->Arrays().arrays[0];
        for (int i = 0; i < n; ++i) {
            // Rahmonics every 25 lines over a decaying floor.
            values[static_cast<std::size_t>(i)] = 0.05 * std::exp(-0.02 * i) + (i > 0 && i % 25 == 0 ? 0.3 : 0.0);
        }
        BlockHeader header;
        header.lineCount = n;
        header.averages = 1;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        buffer->Recompute();
    }

    GraphSettings& Settings() { return buffer->GetMeasSettings().extended; }

    void Show()
    {
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 400}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    InstrumentGlobals savedGlobals;
    std::unique_ptr<DataBuffer> buffer;
    DataBufferCeps* ceps = nullptr;
    // Declared after the buffer, so it is destroyed first: Create hands it only a raw pointer to
    // that buffer.
    CGraphCepstrum graph;
};

TEST(CepstrumFactoryTest, FactoryMakesTheCepstrumGraph)
{
    std::unique_ptr<CGraph> graph = GraphFactory::Create(22, 0, false);
    // A null result from the factory fails here as well, since the cast of a null pointer is null.
    EXPECT_NE(dynamic_cast<CGraphCepstrum*>(graph.get()), nullptr);
}

TEST_F(CepstrumGraphTest, PeriodicMarksOfTheExample)
{
    MakeCepstrum(101);
    Settings().timeCursor = TIME_CURSOR_PERIODIC;
    Show();
    LineWindow& w = buffer->GetViewState();
    ASSERT_EQ(w.first, 0);
    ASSERT_EQ(w.last, 100);
    w.cursor = 15;
    w.spacing = 10;
    graph.RedrawUnderLock(true, false);
    EXPECT_EQ(graph.GetMarkLines(), (std::vector<int>{25, 35, 45, 55, 65, 75, 85, 95, 5}));
}

TEST_F(CepstrumGraphTest, ReadoutPerCursorType)
{
    MakeCepstrum(200);
    Show();
    LineWindow& w = buffer->GetViewState();
    const double step = w.step;
    ASSERT_GT(step, 0.0);
    const Axe& x = graph.renderer.XAxis();
    // Turns a line number into the displayed quefrency. The frequencies below use the view's step
    // instead, as 1 / (lines * step).
    const double factor = x.Gain() * x.UnitFactor();
    const int digits = ReadDisplaySettings().precisionStatus;
    const std::wstring hz = GetFrequencyUnitText();
    const std::wstring a = FormatValue(0.3 + 0.05 * std::exp(-0.02 * 50));
    struct Case {
        const char* name;
        int type;
        int cursor;
        int delta;
        std::wstring expected;
    };
    const std::wstring q50 = FormatFourDecimalsText(50 * factor);
    const std::wstring d25 = FormatFourDecimalsText(25 * factor);
    const std::wstring f25 = FormatSpeed(1.0 / (25 * step), digits, true) + hz;
    const Case cases[] = {
        {"single", TIME_CURSOR_SINGLE, 50, 25,
         L"q=" + q50 + L" (f=" + FormatSpeed(1.0 / (50 * step), digits, true) + hz + L");A=" + a},
        {"single at line 0", TIME_CURSOR_SINGLE, 0, 25,
         L"q=0 (f=-" + hz + L");A=" + FormatValue(0.05)},
        {"periodic", TIME_CURSOR_PERIODIC, 50, 25, L"q=" + q50 + L";d=" + d25 + L";f=" + f25 + L";A=" + a},
        {"delta", TIME_CURSOR_DELTA, 50, 25, L"q=" + q50 + L";A=" + a + L";d=" + d25 + L";f=" + f25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().timeCursor = c.type;
        w.cursor = c.cursor;
        w.spacing = c.delta;
        graph.RedrawUnderLock(true, false);
        EXPECT_EQ(graph.readoutText, c.expected);
    }
    // Single: no marks at all; delta: the one line after the cursor.
    Settings().timeCursor = TIME_CURSOR_DELTA;
    graph.RedrawUnderLock(true, false);
    // Cursor 50 and spacing 25 are left over from the last case, so the single mark is 50 + 25 =
    // 75.
    EXPECT_EQ(graph.GetMarkLines(), std::vector<int>{75});
}

TEST_F(CepstrumGraphTest, ShortBlockWithoutDefaultDeltaDrawsNoPeriodMarks)
{
    MakeCepstrum(20);
    Settings().timeCursor = TIME_CURSOR_PERIODIC;
    Show();
    // Overwrites whatever Show chose, so that the redraw meets a spacing that gives no period: no
    // marks, and a dash in place of the frequency.
    buffer->GetViewState().spacing = -1;
    buffer->GetViewState().cursor = 5;
    graph.RedrawUnderLock(true, false);
    EXPECT_TRUE(graph.GetMarkLines().empty());
    EXPECT_NE(graph.readoutText.find(L";f=-"), std::wstring::npos);
}

TEST_F(CepstrumGraphTest, UserScaleKeepsZeroToMaximumAndZoomsAboutZero)
{
    MakeCepstrum(200);
    Settings().scaleMode = 2;
    // Becomes the upper end of the ordinate in this scale mode; the lower end stays at 0. Both
    // settings are made before Show, which builds the scale.
    Settings().value7 = 2.0;
    Show();
    const Axe& y = graph.renderer.YAxis();
    EXPECT_DOUBLE_EQ(y.VisibleLow(), 0.0);
    EXPECT_DOUBLE_EQ(y.VisibleHigh(), 2.0);
    ASSERT_TRUE(graph.CanZoomInY());
    graph.ZoomInY();
    EXPECT_DOUBLE_EQ(y.VisibleLow(), 0.0);
    EXPECT_LT(y.VisibleHigh(), 2.0);
    EXPECT_TRUE(graph.CanZoomOutY());
}

TEST_F(CepstrumGraphTest, GalleryShowsTheCepstrum)
{
    MakeCepstrum(400);
    Settings().timeCursor = TIME_CURSOR_PERIODIC;
    Show();
    buffer->GetViewState().cursor = 50;
    // Puts the cursor on the second rahmonic and the periodic marks on the others.
    buffer->GetViewState().spacing = 25;
    graph.RedrawUnderLock(true, false);
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng((dir / "gallery_cepstrum.png").string()));
    const gui::Rect plot = graph.renderer.PlotRect();
    int n = 0;
    for (int yy = plot.top; yy < plot.bottom; ++yy) {
        for (int xx = plot.left; xx < plot.right; ++xx) {
            n += picture.Pixel(xx, yy) == graph.curveColours.front()->colour ? 1 : 0;
        }
    }
    // A low threshold that proves the curve was drawn without tying the test to its exact shape.
    // Only exact matches of the curve colour count.
    EXPECT_GT(n, 50);
}

}  // namespace
}  // namespace k6120::graphtest
