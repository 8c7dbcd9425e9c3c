/*
 * Tests the octave spectrum graph in two layers. The layout tests call free functions for bar
 * positions, nearest band, label text and cursor steps with plain numbers. The fixture tests fill
 * a real octave buffer through Make, attach the graph through Show, then move the cursor or change
 * levels and call Refresh before reading results. Results are read both from the graph and from
 * the buffer, where the cursor place, mode and frequency are written back.
 */
#include "GraphTestKind.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/CGraphOctave.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "settings/DerivedTiming.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestPaths.hpp"

namespace k6120::graphtest {
namespace {

// Creates the directory on the way, so the returned path can be written to at once;
// create_directories accepts one that already exists.
std::string OctavePicturePath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / ("gallery_" + name + ".png")).string();
}

TEST(OctaveGraphLayoutTest, BarsAreAThirtyFifthOfTheWindowAndAtLeastTenPixels)
{
    struct Case {
        const char* name;
        int width;
        bool weighted;
        int bar;
    };
    // 700 / 35 gives 20, while 300 / 35 is about 8.6 and is raised to the minimum of 10.
    for (const Case& c : {Case{"narrow", 300, false, 10}, Case{"narrow weighted", 349, true, 10},
                          Case{"wide", 700, false, 20}, Case{"wide weighted", 700, true, 20}}) {
        SCOPED_TRACE(c.name);
        const int right = c.width - 3;
        const OctaveBarLayout l = LayOutOctaveBars(c.width, 3, right, 20, 200, 14, c.weighted);
        EXPECT_EQ(l.barWidth, c.bar);
        EXPECT_EQ(l.overallRight - l.overallLeft, c.bar);
        // The header begins at 20 and is 14 high, so it ends at 34, where the band area begins.
        EXPECT_EQ(l.header.bottom, 34);
        EXPECT_EQ(l.bandArea.top, 34);
        if (c.weighted) {
            EXPECT_EQ(l.weightedRight - l.weightedLeft, c.bar);
            EXPECT_EQ(l.weightedRight, right - 3);
            // Two bars now stand to the right of the bands. For width 700, right is 697, the
            // weighted bar spans 674 to 694 and the bands end at 697 - 11 - 40 = 646; with one bar
            // they end at 671.
            EXPECT_EQ(l.bandArea.right, right - 11 - 2 * c.bar);
        } else {
            EXPECT_EQ(l.weightedLeft, 0);
            EXPECT_EQ(l.weightedRight, 0);
            EXPECT_EQ(l.bandArea.right, right - 6 - c.bar);
        }
    }
}

TEST(OctaveGraphLayoutTest, CursorFrequencyPicksTheNearestBandTheLowerMidway)
{
    const double centres[] = {100, 200, 400, 800};
    struct Case {
        double f;
        int band;
    };
    // The midpoint is arithmetic: 150 lies equally far from 100 and 200 and takes the lower band,
    // though it is above their geometric mean of about 141. Values beyond either end, such as 50
    // and 5000, take the end band.
    for (const Case& c : {Case{150, 0}, Case{150.0001, 1}, Case{200, 1}, Case{50, 0}, Case{5000, 3}, Case{600, 2},
                          Case{700, 3}}) {
        EXPECT_EQ(NearestOctaveBand(centres, 4, c.f), c.band) << c.f;
    }
    // With no bands the result is still 0, so a caller must check the count before using it as an
    // index.
    EXPECT_EQ(NearestOctaveBand(nullptr, 0, 1000), 0);
}

TEST(OctaveGraphLayoutTest, BandLabelTexts)
{
    struct Case {
        double centre;
        int bandsPerOctave;
        const wchar_t* text;
    };
    // The digit rule looks at the leading digits, not the size: 5040 starts with 5.04 and rounds
    // to 5000, while 4490 starts with 4.49 and keeps three digits. R10 is the preferred number
    // series, which turns 1258.93 into 1250.
    const Case cases[] = {
        {5040.0, 12, L"5000"},   // from 5 on: 2 significant digits
        {4490.0, 12, L"4490"},   // below: 3
        {5040.0, 24, L"5000"},
        {1258.93, 3, L"1250"},   // thirds: R10
        {3162.28, 3, L"3150"},
        {6309.57, 3, L"6300"},
        {31.6228, 1, L"31.5"},   // whole octaves: R10 too
        {16000.0, 1, L"16000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OctaveLabelText(c.centre, c.bandsPerOctave), c.text) << c.centre << " " << c.bandsPerOctave;
    }
}

TEST(OctaveGraphLayoutTest, CursorStepsAndWeightedBar)
{
    EXPECT_EQ(OctaveCursorStep(1), 1);
    EXPECT_EQ(OctaveCursorStep(12), 3);
    // The first argument is the weighting and the second the range. At range 0 the weightings 1
    // and 4 get a bar, while 0 and 5 do not.
    EXPECT_TRUE(OctaveHasWeightedBar(1, 0));
    EXPECT_TRUE(OctaveHasWeightedBar(4, 0));
    EXPECT_FALSE(OctaveHasWeightedBar(1, 4));  // "A" at 8 kHz
    EXPECT_FALSE(OctaveHasWeightedBar(0, 0));
    EXPECT_FALSE(OctaveHasWeightedBar(5, 0));
}

// Holds one buffer and one graph per test. The graph is declared after the buffer and is therefore
// destroyed first, while the buffer it was given still exists.
class OctaveGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // Copied before InitCnt and the test body run, so TearDown can undo whatever they change
        // in the globals.
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetInstrumentForTest();
    }

    // A block of the definition's bands: levels rising to the middle; the totals from them.
    void Make(std::int32_t resolution, std::int32_t range, std::int32_t weighting)
    {
        buffer = MakeBuffer(DATA_TYPE_OCTAVE_SPECTRUM, 0, 0, 1);
        DataCellTypeParam& s = buffer->GetLiveSettings();
        s.block.octaveSpectrum.octResolution = resolution;
        s.block.octaveSpectrum.octRange = range;
        s.block.octaveSpectrum.octWeighting = weighting;
        octave = dynamic_cast<DataBufferOctave*>(buffer.get());
        ASSERT_NE(octave, nullptr);
        // The count comes from the same two settings the buffer carries, so the store size agrees
        // with them.
        bands = GetResolutionDivisor(resolution) * OctaveBlockExponent(range);
        OctaveStore& store = octave->Arrays();
        ASSERT_TRUE(store.Resize(bands));
        double sum = 0;
        for (int i = 0; i < bands; ++i) {
            // Half a sine wave sampled at band centres, raised by 0.2 so that no band is zero.
            // Three bands would give about 0.7, 1.2 and 0.7, and a total of sqrt(2.42), about
            // 1.56.
            const double v = 0.2 + std::sin(3.14159 * (i + 0.5) / bands);
            store.Bands()[i] = v;
            sum += v * v;
        }
        store.block[0] = std::sqrt(sum);
        // Depends on the weighting alone, so a graph that hides the weighted bar because of its
        // range still has a nonzero value here.
        store.block[1] = weighting != 0 ? 0.8 * std::sqrt(sum) : 0.0;
        store.block[2] = std::sqrt(sum);
        BlockHeader header;
        header.lineCount = bands;
        header.averages = 1;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        buffer->SetChanged(true);
    }

    // Needs Make first, since the graph is handed the current buffer.
    void Show()
    {
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    InstrumentGlobals savedGlobals;
    std::unique_ptr<DataBuffer> buffer;
    // Points into the object that buffer owns; Make replaces both together.
    DataBufferOctave* octave = nullptr;
    CGraphOctave graph;
    int bands = 0;
};

TEST_F(OctaveGraphTest, WeightingAAtEightKilohertzHasNoWeightedBarAndTheCursorStopsOnL)
{
    Make(1, 4, 1);
    Show();
    EXPECT_FALSE(graph.HasWeightedBar());
    EXPECT_EQ(graph.BandCount(), bands);
    EXPECT_EQ(graph.GetCursorMax(), bands);
    // At three bands a call this asks for 60 steps, and the cursor must stop at its maximum
    // instead of running on or wrapping round.
    for (int i = 0; i < 20; ++i) {
        graph.CursorRight(12);
    }
    graph.Refresh();
    EXPECT_EQ(buffer->GetViewState().cursor, bands);
    // The mode tells what the cursor stands on: 0 a band, 1 the overall bar at position bands, 2
    // the weighted bar at bands + 1.
    EXPECT_EQ(octave->cursorMode, 1);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // number after it open.
    EXPECT_EQ(graph.readoutText.rfind(L"L=", 0), 0u) << platform::WideToUtf8(graph.readoutText);
}

TEST_F(OctaveGraphTest, FullRangeWeightingAddsTheWeightedBarAndTheCursorWritesBack)
{
    Make(1, 0, 1);
    // Must be set before Show, because the starting cursor position is derived from it.
    octave->cursorFrequency = 1000.0;
    Show();
    ASSERT_TRUE(graph.HasWeightedBar());
    EXPECT_EQ(graph.GetCursorMax(), bands + 1);
    // The cursor starts on the band nearest 1 kHz and a step of 12 moves it 3 bands.
    const int start = buffer->GetViewState().cursor;
    EXPECT_EQ(graph.LabelTexts()[static_cast<std::size_t>(start)], L"1000");
    graph.CursorRight(12);
    graph.Refresh();
    EXPECT_EQ(buffer->GetViewState().cursor, start + 3);
    EXPECT_EQ(octave->cursorMode, 0);
    // Compared with the band's own centre, not with 2000, as the readout shows a rounded
    // frequency. Three thirds above 1000 make one octave, hence 2000.
    EXPECT_DOUBLE_EQ(octave->cursorFrequency, graph.bandCentres[static_cast<std::size_t>(start + 3)]);
    EXPECT_EQ(graph.readoutText.rfind(L"f=2000;Y=", 0), 0u) << platform::WideToUtf8(graph.readoutText);
    ASSERT_TRUE(graph.Picture().SavePng(OctavePicturePath("octave_thirds_weighted")));
    // To the end: the weighted bar.
    for (int i = 0; i < 30; ++i) {
        graph.CursorRight(12);
    }
    graph.Refresh();
    EXPECT_EQ(buffer->GetViewState().cursor, bands + 1);
    EXPECT_EQ(octave->cursorMode, 2);
    EXPECT_EQ(graph.readoutText.rfind(L"A=", 0), 0u);
    // A new reading keeps the place on the weighted bar.
    buffer->SetChanged(true);
    graph.Refresh();
    EXPECT_EQ(buffer->GetViewState().cursor, bands + 1);
}

TEST_F(OctaveGraphTest, MaximumHoldKeepsTheHighestLevelUntilTheBufferEmpties)
{
    Make(0, 4, 0);
    Show();
    const double first = octave->Arrays().Bands()[2];
    octave->Arrays().Bands()[2] = first / 2;
    buffer->SetChanged(true);
    graph.Refresh();
    // Stops the test before index 2 is read from a shorter vector.
    ASSERT_GE(graph.holdBands.size(), 3u);
    EXPECT_DOUBLE_EQ(graph.holdBands[2], first);
    buffer->Clear();
    graph.Refresh();
    EXPECT_TRUE(graph.readoutText.empty());
    Make(0, 4, 0);
    // Make has destroyed the buffer the graph was attached to, so the graph must get the new one
    // before the next Refresh.
    graph.Create(&graphWnd, buffer.get());
    graph.ShowAt({0, 0, 640, 480}, 0);
    graph.SetShown(true, true);
    // Make restores this band to the first level. A quarter of it lies below the old maximum, so a
    // hold that survived the clearing would still show the first value.
    octave->Arrays().Bands()[2] = first / 4;
    buffer->SetChanged(true);
    graph.Refresh();
    EXPECT_DOUBLE_EQ(graph.holdBands[2], first / 4);
    ASSERT_TRUE(graph.Picture().SavePng(OctavePicturePath("octave_whole")));
}

TEST_F(OctaveGraphTest, TwelfthOctaveLabelsDoNotOverlap)
{
    Make(2, 4, 0);
    Show();
    const auto& labels = graph.Labels();
    // With fewer than two labels the loop below would compare nothing and the test would pass.
    ASSERT_GE(labels.size(), 2u);
    for (std::size_t i = 1; i < labels.size(); ++i) {
        EXPECT_GT(labels[i].x, labels[i - 1].x);
    }
    ASSERT_TRUE(graph.Picture().SavePng(OctavePicturePath("octave_twelfths")));
}

TEST(OctaveGraphFactoryTest, TypeNineteenMakesTheOctaveGraph)
{
    // The temporary returned by Create lives to the end of the full expression, so the graph still
    // exists while the cast pointer is compared; another graph type would give null.
    EXPECT_NE(dynamic_cast<CGraphOctave*>(GraphFactory::Create(19, 0, false).get()), nullptr);
}

}  // namespace
}  // namespace k6120::graphtest
