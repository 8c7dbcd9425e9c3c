/*
 * Tests the spectrum graph from a stored block to the finished picture. The fixture fills a real
 * spectrum buffer, lets a test adjust its settings and view state, and then creates, shows and
 * refreshes a graph on it. The tests read back computed values, table cells, mark positions,
 * readout text or pixels. The functions for cursor kinds and readouts are also tested alone, with
 * hand-made axes. Expected numbers come from a reference file or are worked out beside the
 * assertion, and later fixtures build on the first one to add alarm limits.
 */
#include "graphs/CGraphSpectrum.hpp"

#include "GraphTestKind.hpp"
#include "graphs/GraphFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The spectrum graph over real spectrum buffers: the per-block values against a numpy reference,
// the tables, the cursor kinds and their readouts, the bearing marks, the time view's keys and the
// three views drawn.
namespace k6120::graphtest {
namespace {

// The synthetic machine spectrum of tests/graphs/data/machine_spectrum.py and its reference values.
struct MachineSpectrum {
    std::vector<double> values;
    double enbw = 0.0;
    double speed = 0.0;
    double tot = 0.0;
    // One reference case for the delta cursor: the cursor line, the delta in lines, and the band
    // value expected there.
    struct Band {
        int cursor;
        int delta;
        double b;
    };
    std::vector<Band> bands;
    // The peaks keep the order of the file, which has to be that of the table: peaks[0] is
    // compared with table row 1.
    std::vector<SpectrumPeak> peaks;
};

// Reads a text file of keyed lines followed by bare numbers. Blank lines and lines starting with #
// are skipped in both parts. A file that cannot be opened gives an empty result, which the size
// assertions in the reference and peak table tests catch.
MachineSpectrum LoadMachineSpectrum()
{
    MachineSpectrum m;
    std::ifstream in(std::filesystem::path(KM7_TEST_DATA_DIR) / "machine_spectrum.txt");
    std::string line;
    bool values = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream s(line);
        if (values) {
            double v = 0.0;
            s >> v;
            m.values.push_back(v);
            continue;
        }
        std::string key;
        s >> key;
        if (key == "values") {
            // From here on a line is read as one number and no longer as a key, so the keyed
            // entries have to stand before "values" in the file.
            values = true;
        } else if (key == "enbw") {
            s >> m.enbw;
        } else if (key == "speed") {
            s >> m.speed;
        } else if (key == "tot") {
            s >> m.tot;
        } else if (key == "band") {
            MachineSpectrum::Band b{};
            s >> b.cursor >> b.delta >> b.b;
            m.bands.push_back(b);
        } else if (key == "peak") {
            SpectrumPeak p;
            s >> p.line >> p.value;
            m.peaks.push_back(p);
        }
    }
    return m;
}

// Compares by relative error, because band values can differ by orders of magnitude. The lower
// bound on the scale prevents a division by zero when 0 is expected. A NaN fails too, since its
// comparison with the tolerance is false.
testing::AssertionResult Relative(double actual, double expected, double tolerance)
{
    const double scale = std::max(std::fabs(expected), 1e-300);
    if (std::fabs(actual - expected) / scale <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << actual << " differs from " << expected << " by more than " << tolerance
                                       << " relative";
}

// Base of the spectrum tests. The usual order is MakeSpectrum, then changes through Settings(),
// then Show, so that the first refresh already sees the settings. Later changes to settings, view
// state or block take effect with another Refresh.
class SpectrumGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // The whole structure is copied, since tests change such members as graphGrid, alignGraphs
        // and zeroEnvLines, and those would otherwise leak into the next test.
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetInstrumentForTest();
    }

    // A spectrum buffer of the kind holding the values as its current block.
    void MakeSpectrum(const std::vector<double>& values, double speed, double origin = 0.0,
                      DataType type = DATA_TYPE_SPEC, int samples = 0)
    {
        // The assignment destroys any earlier buffer, so references into it, such as those from
        // Settings(), end here and have to be fetched again.
        buffer = MakeBuffer(type, 0, 1, 1);
        spec = dynamic_cast<DataBufferSpec*>(buffer.get());
        // A failed assertion leaves this helper but not the calling test; the block is then not
        // written.
        ASSERT_NE(spec, nullptr);
        NewBlock(values, speed, origin, samples);
    }

    // Puts another block into the existing buffer, so a graph already showing that buffer can meet
    // new data. Settings and view state are not touched here. A negative origin, such as -200 for
    // 400 lines at 1 Hz, makes the spectrum two-sided.
    void NewBlock(const std::vector<double>& values, double speed, double origin = 0.0, int samples = 0)
    {
        const int n = static_cast<int>(values.size());
        spec->ResizeWith(n, samples);
        // The arrays are sized and filled before SetBlockHeader, so that the values are in place
        // when the header for them is set.
        std::copy(values.begin(), values.end(), spec->Arrays().values.begin());
        for (int i = 0; i < samples; ++i) {
            // The time samples are two sines of unrelated periods, enough to give the time view a
            // curve. With samples at 0 the loop does nothing.
            spec->Arrays().extra[static_cast<std::size_t>(i)] = std::sin(0.1 * i) + 0.25 * std::sin(0.73 * i);
        }
        BlockHeader header;
        header.lineCount = n;
        header.speed = speed;
        header.xOrigin = origin;
        header.averages = 1;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    }

    // Gives the settings stored in the current buffer, not a copy: assignments reach the graph on
    // that buffer, and what the graph writes back can be read here.
    GraphSettings& Settings() { return buffer->GetMeasSettings().extended; }

    // Brings the fixture's graph to the screen state the tests start from. Init comes before the
    // first refresh and turns the automatic cursor on, so the cursor goes to the maximum unless a
    // test stops it afterwards.
    void Show(int width = 640, int height = 400)
    {
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, width, height}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    InstrumentGlobals savedGlobals;
    // Declared before graph, so it is destroyed after it: the graph never outlives the buffer it
    // was created on.
    std::unique_ptr<DataBuffer> buffer;
    // Points into buffer and owns nothing; it gives access to the arrays of the spectrum type and
    // is set anew by MakeSpectrum.
    DataBufferSpec* spec = nullptr;
    CGraphSpectrum graph;
};

TEST(SpectrumFactoryTest, FactoryMakesTheSpectrumGraphForItsTypes)
{
    for (std::int32_t type : {5, 4, 13, 29, 48, 49, 54}) {
        SCOPED_TRACE(type);
        std::unique_ptr<CGraph> graph = GraphFactory::Create(type, 0, false);
        // The cast yields null for a graph of another class, so the assertion checks which class
        // the factory chose and not merely that it returned something.
        auto* spectrum = dynamic_cast<CGraphSpectrum*>(graph.get());
        ASSERT_NE(spectrum, nullptr);
        // Made and initialised: the automatic cursor is on.
        EXPECT_TRUE(spectrum->IsAutoCursor());
    }
}

// ---- per-block values ------------------------------------------------------------------------------

TEST_F(SpectrumGraphTest, OverallAndDeltaBandMatchTheNumpyReference)
{
    const MachineSpectrum m = LoadMachineSpectrum();
    ASSERT_EQ(m.values.size(), 1600u);
    ASSERT_EQ(m.bands.size(), 4u);
    MakeSpectrum(m.values, m.speed);
    // The comparison is exact on purpose: band and overall values depend on the window's bandwidth
    // factor, so buffer and reference must share it before their results can be compared.
    ASSERT_EQ(buffer->GetCurrentSettings().GetWindowBandwidthFactor(), m.enbw);
    Show();

    EXPECT_TRUE(Relative(graph.GetOverall(), m.tot, 1e-9));
    const double* curve = graph.GetAmplitudeCurve();
    ASSERT_NE(curve, nullptr);
    for (const MachineSpectrum::Band& band : m.bands) {
        SCOPED_TRACE(band.cursor);
        // DeltaBandValue takes cursor and delta from the view state at the time of the call, so no
        // refresh is needed between the bands.
        buffer->GetViewState().cursor = band.cursor;
        buffer->GetViewState().spacing = band.delta;
        EXPECT_TRUE(Relative(graph.DeltaBandValue(curve, 1600), band.b, 1e-9));
    }
}

TEST_F(SpectrumGraphTest, BlockValuesAreComputedOncePerBlock)
{
    const MachineSpectrum m = LoadMachineSpectrum();
    MakeSpectrum(m.values, m.speed);
    // Both tables are switched on so that the peak search and the synchronous split have a reason
    // to run and can be counted.
    Settings().peakList = 1;
    Settings().synchTable = 1;
    Show();
    // Neither repeated refreshes nor forced redraws may compute anything again while the block
    // stays the same; the counts below remain at 1 after Show and eight further calls.
    for (int i = 0; i < 4; ++i) {
        graph.Refresh();
        graph.RedrawUnderLock(true, false);
    }
    const SpectrumComputeCounts once = graph.computeCounts;
    EXPECT_EQ(once.amplitudeConversions, 1);
    EXPECT_EQ(once.overall, 1);
    EXPECT_EQ(once.maximumSearches, 1);
    EXPECT_EQ(once.peakSearches, 1);
    EXPECT_EQ(once.synchSplits, 1);

    // A new block computes each once more.
    NewBlock(m.values, m.speed);
    // The first refresh meets the new block and raises the counts to 2; the second finds the same
    // block and must leave them there.
    graph.Refresh();
    graph.Refresh();
    EXPECT_EQ(graph.computeCounts.amplitudeConversions, 2);
    EXPECT_EQ(graph.computeCounts.overall, 2);
    EXPECT_EQ(graph.computeCounts.peakSearches, 2);
    EXPECT_EQ(graph.computeCounts.synchSplits, 2);
}

TEST_F(SpectrumGraphTest, AutomaticCursorGoesToTheMaximumUntilStopped)
{
    // An envelope spectrum: its first "zero env lines" lines never win the search.
    std::vector<double> v(200, 0.1);
    v[0] = v[1] = v[2] = 50.0;
    v[120] = 3.0;
    globals.zeroEnvLines = 3;
    MakeSpectrum(v, 0.0, 0.0, DATA_TYPE_DEMOD_SPEC);
    Show();
    EXPECT_TRUE(graph.IsAutoCursor());
    EXPECT_EQ(buffer->GetViewState().cursor, 120);

    graph.StopAutoCursor(false);
    buffer->GetViewState().cursor = 10;
    v[60] = 9.0;
    NewBlock(v, 0.0);
    graph.Refresh();
    EXPECT_EQ(buffer->GetViewState().cursor, 10);
}

TEST_F(SpectrumGraphTest, StoppingTheAutomaticCursorStopsThatOfAlignedGraphs)
{
    MakeSpectrum(std::vector<double>(64, 1.0), 0.0);
    auto otherBuffer = MakeBuffer(DATA_TYPE_SPEC, 1, 2, 1);
    CGraphSpectrum other;
    Show();
    ASSERT_TRUE(other.Create(&graphWnd, otherBuffer.get()));
    other.Init();
    graph.LinkGraph(&other);
    for (bool align : {false, true}) {
        SCOPED_TRACE(align);
        globals.alignGraphs = align;
        // Init turns the automatic cursor on again in both graphs; without it the second pass
        // would start with the cursor already stopped by the first.
        graph.Init();
        other.Init();
        // The buffer's mutex is held around this call, which passes true; the calls elsewhere that
        // pass false are made without holding it.
        std::lock_guard lock(buffer->Mutex());
        graph.StopAutoCursor(true);
        EXPECT_FALSE(graph.IsAutoCursor());
        EXPECT_EQ(other.IsAutoCursor(), !align);
    }
}

// ---- tables ------------------------------------------------------------------------------------------

TEST_F(SpectrumGraphTest, PeakTableListsTheFiveLargestLines)
{
    const MachineSpectrum m = LoadMachineSpectrum();
    ASSERT_EQ(m.peaks.size(), 5u);
    MakeSpectrum(m.values, m.speed);
    Settings().peakList = 1;
    Show();
    const TextGrid& table = graph.GetPeakTable();
    // One header row and five peaks.
    ASSERT_EQ(table.rowCount, 6);
    EXPECT_EQ(table.GetCellText(0, 0), graph.xLabel);
    const double step = buffer->GetViewState().step;
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        const SpectrumPeak& p = m.peaks[static_cast<std::size_t>(r - 1)];
        // The first column shows the abscissa, not the line number: line times step, formatted by
        // the same function as the table, so that rounding cannot make the texts differ.
        EXPECT_EQ(table.GetCellText(r, 0), FormatValue(p.line * step));
        EXPECT_EQ(table.GetCellText(r, 1), FormatValue(p.value));
    }
    // With the plain cursor, leader lines run from the table to peaks left of it.
    EXPECT_FALSE(graph.GetLeaderLines().empty());
    for (const auto& leader : graph.GetLeaderLines()) {
        // A leader starts at the table's left edge and ends further left. A peak hidden behind or
        // right of the table gets none.
        EXPECT_EQ(leader[0].x, table.drawnRect.left);
        EXPECT_LT(leader[1].x, table.drawnRect.left);
    }

    // Another cursor kind: no leader lines.
    Settings().spectrumCursor = SPECTRUM_CURSOR_HARMONIC;
    graph.Refresh();
    EXPECT_TRUE(graph.GetLeaderLines().empty());
}

TEST_F(SpectrumGraphTest, PeakTableCountsTheLastLineAndShowsNothingForAFlatSpectrum)
{
    // The largest value, 9, sits on the last line, which has no right neighbour to be compared
    // with. It still has to head the table, at abscissa 7 × step.
    MakeSpectrum({0, 3, 0, 1, 0, 0, 0, 9}, 0.0);
    Settings().peakList = 1;
    Show();
    const TextGrid& table = graph.GetPeakTable();
    EXPECT_EQ(table.GetCellText(1, 0), FormatValue(7 * buffer->GetViewState().step));
    EXPECT_EQ(table.GetCellText(1, 1), FormatValue(9.0));

    NewBlock(std::vector<double>(8, 2.0), 0.0);
    graph.Refresh();
    // With all lines equal none stands out, so no peak is found. The cells of the earlier peaks
    // have to be emptied, while the header remains.
    EXPECT_TRUE(graph.GetPeaks().empty());
    EXPECT_EQ(table.GetCellText(1, 0), L"");
    EXPECT_EQ(table.GetCellText(0, 0), graph.xLabel);
}

TEST_F(SpectrumGraphTest, SynchTableShowsADashWhereTheShareCannotBeTold)
{
    // The electrical row depends on the mains frequency, so the test sets it itself.
    globals.utilityFreq = 50.0;
    struct Case {
        const char* name;
        double level;
        bool percents;
    };
    const Case cases[] = {{"all-zero spectrum", 0.0, false}, {"machine spectrum", 1.0, true}};
    const MachineSpectrum m = LoadMachineSpectrum();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v = m.values;
        for (double& x : v) {
            // Level 0 keeps the length and speed of the machine spectrum but makes the overall
            // value 0. A share would then be 0 / 0, and the table has to show a dash where a NaN
            // would appear.
            x *= c.level;
        }
        MakeSpectrum(v, m.speed);
        Settings().synchTable = 1;
        // A graph of its own for each pass: it is destroyed at the end of the pass, before
        // MakeSpectrum replaces the buffer it was created on.
        CGraphSpectrum g;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 640, 400}, 0);
        g.SetShown(true, true);
        g.Refresh();
        const TextGrid& table = g.GetSynchTable();
        EXPECT_EQ(table.GetCellText(0, 2), L"%");
        EXPECT_EQ(table.GetCellText(1, 0), L"SubSynch");
        EXPECT_EQ(table.GetCellText(4, 0), L"Elect");
        double sum = 0.0;
        for (int r = 1; r <= 4; ++r) {
            const std::wstring percent = table.GetCellText(r, 2);
            EXPECT_EQ(percent.find(L"nan"), std::wstring::npos) << r;
            if (c.percents) {
                // Sub-synchronous, synchronous and non-synchronous parts share tot²; the electrical
                // part overlaps them.
                sum += r < 4 ? std::stod(percent) : 0.0;
            } else {
                EXPECT_EQ(percent, L"-") << r;
            }
        }
        if (c.percents) {
            // The three percentages are read back from rounded cell texts, so their sum may miss
            // 100 slightly.
            EXPECT_NEAR(sum, 100.0, 0.05);
        }
    }
}

TEST_F(SpectrumGraphTest, TwoSidedSpectrumHasNoSynchTableNorBearingMarksAndALinearAxis)
{
    BearingSelection bearing;
    bearing.kind = 1;
    bearing.bearing.extra = 1;
    bearing.bearing.coefficients = {9.0, 7.94, 39.04, 0.0, 0.4, 2.4, 3.6, 5.4};
    GetInstrument().SetBearing(0, bearing);
    std::vector<double> v(400, 0.1);
    MakeSpectrum(v, 25.0, -200.0);
    Settings().synchTable = 1;
    Settings().bearingFaults = 1;
    Settings().axisX = 1;
    Show();
    EXPECT_TRUE(graph.IsTwoSided());
    EXPECT_EQ(graph.computeCounts.synchSplits, 0);
    EXPECT_TRUE(graph.GetBearingMarkLines().empty());
    // The axis stays linear even though axisX asks for 1: half of the frequencies are negative and
    // have no place on a logarithmic scale.
    EXPECT_EQ(graph.amplitudeRenderer.XAxis().ScaleKind(), AxeMetrics::lin);

    // The same spectrum one-sided has them all.
    NewBlock(v, 25.0, 0.0);
    graph.Refresh();
    EXPECT_FALSE(graph.IsTwoSided());
    EXPECT_EQ(graph.computeCounts.synchSplits, 1);
    // Only the origin has changed, and the stored settings take effect again without being set
    // anew: one split and five marks.
    EXPECT_EQ(graph.GetBearingMarkLines().size(), 5u);
}

// ---- bearing marks ------------------------------------------------------------------------------------

TEST_F(SpectrumGraphTest, BearingMarksSitAtTheFaultFrequenciesOfTheChannelBearing)
{
    BearingSelection bearing;
    bearing.kind = 1;
    bearing.bearing.extra = 1;  // coefficients 5 to 8 are the factors themselves
    bearing.bearing.coefficients = {9.0, 7.94, 39.04, 0.0, 0.4, 2.4, 3.6, 5.4};
    GetInstrument().SetBearing(0, bearing);
    const MachineSpectrum m = LoadMachineSpectrum();
    MakeSpectrum(m.values, m.speed);
    Settings().bearingFaults = 1;
    Show();
    const double step = buffer->GetViewState().step;
    ASSERT_GT(step, 0.0);
    // The order is that of the mark list. The second factor, 1, is the shaft itself, so entry 1 of
    // the list lies at the speed.
    const double factors[] = {bearing.GetFtf(), 1.0, 2.0 * bearing.GetBsf(), bearing.GetBpfo(), bearing.GetBpfi()};
    const std::vector<double>& lines = graph.GetBearingMarkLines();
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Marks are held as fractional line positions: frequency = speed × factor, divided by the
        // step. They are not rounded to whole lines.
        EXPECT_NEAR(lines[static_cast<std::size_t>(i)], m.speed * factors[i] / step, 1e-9);
    }

    // Without a measured speed the marks follow the cursor.
    NewBlock(m.values, 0.0);
    // The automatic cursor is stopped first, or the refresh could move the cursor from 40 back to
    // the maximum.
    graph.StopAutoCursor(false);
    buffer->GetViewState().cursor = 40;
    graph.Refresh();
    ASSERT_EQ(graph.GetBearingMarkLines().size(), 5u);
    // The cursor line now plays the part of the speed: the shaft mark lies at 40 itself and the
    // others at 40 times their factor. Moving the cursor to 50 moves them with the next refresh.
    EXPECT_NEAR(graph.GetBearingMarkLines()[1], 40.0, 1e-9);
    EXPECT_NEAR(graph.GetBearingMarkLines()[3], 40.0 * bearing.GetBpfo(), 1e-9);
    buffer->GetViewState().cursor = 50;
    graph.Refresh();
    EXPECT_NEAR(graph.GetBearingMarkLines()[1], 50.0, 1e-9);
}

// ---- order mode ---------------------------------------------------------------------------------------

TEST_F(SpectrumGraphTest, OrderModeWritesBackAnFftOutputOtherThanAmplitudeOrPower)
{
    MakeSpectrum(std::vector<double>(100, 1.0), 25.0, 0.0, DATA_TYPE_ORDER_SPECTRUM);
    Settings().fftOutput = 3;
    Show();
    EXPECT_TRUE(graph.IsOrderMode());
    EXPECT_EQ(graph.xLabel, L"ord");
    // Drawing changes the stored setting here: the 3 is replaced by 0 in the buffer's settings,
    // not just ignored for the picture.
    EXPECT_EQ(buffer->GetMeasSettings().extended.fftOutput, 0);
}

// ---- cursor kinds -------------------------------------------------------------------------------------

TEST(SpectrumCursorTest, MirrorHarmonicsAndSidebands)
{
    // The twin is the reflection about the centre line: 2 × 200 - 300 = 100. A one-sided spectrum
    // reports centre 0 and the cursor itself as its twin.
    EXPECT_EQ(MirrorSpectrumCursor(300, 400, true).centre, 200);
    EXPECT_EQ(MirrorSpectrumCursor(300, 400, true).mirrored, 100);
    EXPECT_EQ(MirrorSpectrumCursor(300, 400, false).mirrored, 300);
    EXPECT_EQ(MirrorSpectrumCursor(300, 400, false).centre, 0);

    Axe x;
    x.SetGain(0.5);
    EXPECT_EQ(SpectrumHarmonicLines(x, 10, 4, 1000), (std::vector<double>{20, 30, 40}));
    EXPECT_EQ(SpectrumHarmonicLines(x, 10, 1, 1000), std::vector<double>{});
    EXPECT_EQ(SpectrumHarmonicLines(x, 10, 8, 35), (std::vector<double>{20, 30}));
    // A shifted axis: harmonics of the frequency, not of the line (line 0 at 10 Hz, 1 Hz a line).
    Axe shifted;
    shifted.SetOffset(10.0);
    EXPECT_EQ(SpectrumHarmonicLines(shifted, 10, 3, 1000), (std::vector<double>{30, 50}));

    struct Case {
        const char* name;
        int centre, delta, count, low, high;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {"both sides", 50, 10, 2, 0, 100, {40, 30, 60, 70}},
        {"stops at the low edge", 15, 10, 3, 0, 100, {5, 25, 35, 45}},
        {"stops at the centre line", 190, 5, 3, 0, 200, {185, 180, 175, 195, 200}},
        {"delta 0 draws none", 50, 0, 3, 0, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpectrumSidebandLines(c.centre, c.delta, c.count, c.low, c.high), c.expected);
    }

    std::int32_t low = 0, high = 0;
    const SpectrumMirror mirror{200, 100};
    SpectrumSidebandHalf(300, mirror, true, 399, low, high);
    EXPECT_EQ(low, 200);
    EXPECT_EQ(high, 399);
    SpectrumSidebandHalf(100, mirror, true, 399, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 200);
    SpectrumSidebandHalf(100, {0, 100}, false, 399, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 399);

    // The step is the number of lines per pixel, at least 1, multiplied as the first argument
    // grows: 1600 / 400 = 4, and tripled at 10 to 12. A width of 0 counts as one line per pixel,
    // so that 7 gives 2.
    EXPECT_EQ(SpectrumDeltaStep(0, 1600, 400), 4);
    EXPECT_EQ(SpectrumDeltaStep(10, 1600, 400), 12);
    EXPECT_EQ(SpectrumDeltaStep(4, 100, 400), 1);
    EXPECT_EQ(SpectrumDeltaStep(7, 100, 0), 2);
}

TEST(SpectrumCursorTest, ReadoutTextsOfEachKind)
{
    // Lines at 0.5 Hz: the abscissa shows line × 0.5.
    Axe x;
    x.SetGain(0.5);
    Axe y;
    // The expected texts are put together with FormatValue, so these cases check the structure of
    // the readout and not the number format.
    const std::wstring v = FormatValue(2.5);
    const std::wstring w = FormatValue(1.5);
    const std::wstring t = FormatValue(7.0);
    struct Case {
        const char* name;
        int cursor, mirrored, delta;
        double speed;
        bool orderMode, showDelta, showMirrored, deltaKind;
        double overall;
        std::wstring expected;
    };
    const Case cases[] = {
        {"single with speed", 100, 100, 0, 25.0, false, false, true, false, 7.0, L"f=50; ord=2; Y=" + v + L"; tot=" + t},
        {"single at speed 0", 100, 100, 0, 0.0, false, false, true, false, 7.0, L"f=50; Y=" + v + L"; tot=" + t},
        {"single in order mode", 100, 100, 0, 25.0, true, false, true, false, 7.0, L"f=50; Y=" + v + L"; tot=" + t},
        {"no overall", 101, 101, 0, 0.0, false, false, true, false, 0.0, L"f=50.5; Y=" + v},
        {"two-sided twin", 200, -200, 0, 25.0, false, false, true, false, 7.0,
         L"f=100/-100; ord=4/-4; Y=" + v + L"/" + w + L"; tot=" + t},
        {"twin not shown", 200, -200, 0, 25.0, false, false, false, false, 7.0,
         L"f=100; ord=4; Y=" + v + L"; tot=" + t},
        {"sideband shows the delta", 100, 100, 6, 25.0, false, true, true, false, 7.0,
         L"f=50; d=3; Y=" + v + L"; tot=" + t},
        {"no frequency", 100, 100, 0, 0.0, false, false, true, false, 0.0, L"f=-; Y=" + v},
        {"delta kind", 100, 100, 6, 0.0, false, false, false, true, 7.0,
         L"f=50; d=3; b=" + w + L"; tot=" + t},
        {"delta kind with speed", 100, 100, 6, 25.0, false, false, false, true, 7.0,
         L"f=50; ord=2; d=3; b=" + w + L"; tot=" + t},
        {"delta kind in order mode", 100, 100, 6, 25.0, true, false, false, true, 7.0,
         L"f=50; d=3; b=" + w + L"; tot=" + t},
        {"phase", 200, -200, 0, 0.0, false, false, true, false, 0.0, L"f=100/-100; P=+2.5/+1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumReadoutInput in;
        in.xAxis = &x;
        in.yAxis = &y;
        in.xName = L"f";
        in.valueLabel = L"Y";
        in.cursor = c.cursor;
        in.mirrored = c.mirrored;
        in.value = 2.5;
        in.mirroredValue = 1.5;
        in.band = 1.5;
        in.delta = c.delta;
        in.overall = c.overall;
        in.speed = c.speed;
        in.orderMode = c.orderMode;
        in.showDelta = c.showDelta;
        in.showMirrored = c.showMirrored;
        // Converting to std::string compares the characters; comparing the two pointers would not.
        in.phase = c.name == std::string("phase");
        in.valueLabel = in.phase ? L"P" : L"Y";
        if (c.name == std::string("no frequency")) {
            x.SetGain(1e37);  // line 100 lies beyond the largest float
        }
        EXPECT_EQ(c.deltaKind ? BuildSpectrumDeltaReadout(in) : BuildSpectrumReadout(in), c.expected);
        // The axis is shared by all cases, so the extreme gain has to be undone before the next
        // one.
        x.SetGain(0.5);
    }
}

TEST_F(SpectrumGraphTest, TwoSidedCursorReadsBothFrequenciesAndItsSidebandsStayInItsHalf)
{
    // 400 lines at 1 Hz from -200 Hz: line 300 is +100 Hz, its twin line 100 is -100 Hz.
    std::vector<double> v(400, 0.5);
    MakeSpectrum(v, 0.0, -200.0);
    Settings().spectrumCursor = SPECTRUM_CURSOR_SIDEBAND;
    Show();
    ASSERT_EQ(buffer->GetViewState().step, 1.0);
    graph.StopAutoCursor(false);
    buffer->GetViewState().cursor = 300;
    buffer->GetViewState().spacing = 30;
    // Eight sidebands of 30 lines would reach far past the halves. The cursor at 300 keeps 210 to
    // 270 and 330 to 390, the twin at 100 keeps 10 to 70 and 130 to 190.
    graph.sidebandCount = 8;
    graph.Refresh();
    EXPECT_EQ(graph.mirrorCentre, 200);
    EXPECT_EQ(graph.mirroredCursor, 100);
    // rfind with position 0 tests whether the text begins with the prefix; what follows it is left
    // open.
    EXPECT_EQ(graph.readoutText.rfind(L"f=100/-100; d=30; ", 0), 0u) << graph.readoutText;
    ASSERT_FALSE(graph.GetCursorMarkLines().empty());
    for (double line : graph.GetCursorMarkLines()) {
        // The twin's marks stay in 0..200, the cursor's in 200..399: none crosses to the other side.
        const bool twinSide = line <= 200.0;
        // A line belongs to the twin if it lies a multiple of 30 from 100 and not above the
        // centre; the next condition is its counterpart for the cursor. A mark that meets neither
        // has crossed the centre.
        const bool fromTwin = std::fmod(std::fabs(line - 100.0), 30.0) == 0.0 && line <= 200.0;
        const bool fromCursor = std::fmod(std::fabs(line - 300.0), 30.0) == 0.0 && line >= 200.0;
        EXPECT_TRUE(fromTwin || fromCursor) << line;
        (void)twinSide;
    }

    Settings().spectrumCursor = SPECTRUM_CURSOR_SINGLE;
    graph.Refresh();
    EXPECT_EQ(graph.readoutText.rfind(L"f=100/-100; Y=", 0), 0u) << graph.readoutText;
}

TEST_F(SpectrumGraphTest, HarmonicLinesBelowTwoDrawOnlyTheCursor)
{
    MakeSpectrum(std::vector<double>(400, 0.5), 0.0);
    Settings().spectrumCursor = SPECTRUM_CURSOR_HARMONIC;
    Show();
    graph.StopAutoCursor(false);
    buffer->GetViewState().cursor = 50;
    // The cursor counts as the first harmonic, so a count of 1 leaves no further lines to mark.
    graph.harmonicCount = 1;
    graph.Refresh();
    EXPECT_TRUE(graph.GetCursorMarkLines().empty());
    graph.harmonicCount = 8;
    graph.Refresh();
    EXPECT_EQ(graph.GetCursorMarkLines(), (std::vector<double>{100, 150, 200, 250, 300, 350}));

    // Without a count of its own the graph follows the graph template as it is when drawn.
    graph.harmonicCount = -1;
    // The fixture restores globals but not this structure, so the test saves it and puts it back
    // itself. The checks in between are EXPECTs, which do not leave the test before the restoring
    // line.
    const InstrumentGlobalGraphProperties saved = globalGraphProperties;
    globalGraphProperties.harmonicLines = 3;
    graph.Refresh();
    EXPECT_EQ(graph.GetCursorMarkLines(), (std::vector<double>{100, 150}));
    globalGraphProperties.harmonicLines = 1;
    graph.Refresh();
    EXPECT_TRUE(graph.GetCursorMarkLines().empty());
    globalGraphProperties = saved;
}

TEST_F(SpectrumGraphTest, DeltaCommandsKeepTheDeltaInsideTheValidLines)
{
    // 101 lines make 100 the highest line, the bound that the delta is checked against below.
    MakeSpectrum(std::vector<double>(101, 0.5), 0.0);
    Settings().spectrumCursor = SPECTRUM_CURSOR_DELTA;
    Show();
    graph.StopAutoCursor(false);
    // A reference into the buffer's view state: the commands change what w shows, and assignments
    // to w act on the graph.
    LineWindow& w = buffer->GetViewState();
    w.cursor = 90;
    w.spacing = 0;
    graph.Refresh();
    // A stored delta of 0 starts with the buffer's default.
    EXPECT_EQ(w.spacing, std::max(buffer->DefaultLineCount(), 1));

    w.spacing = 9;
    EXPECT_TRUE(graph.CanIncreaseDelta());
    // The argument would allow a step larger than 1, but from 9 the delta is cut at 100 - 90 = 10.
    // At that value the command reports that it can do no more.
    graph.IncreaseDelta(60);
    EXPECT_EQ(w.spacing, 10);  // cursor + delta at the highest line
    EXPECT_FALSE(graph.CanIncreaseDelta());
    w.spacing = 1;
    EXPECT_FALSE(graph.CanDecreaseDelta());
    // 1 is the lower bound; a decrease leaves it there and does not reach 0, which would mean an
    // unset delta.
    graph.DecreaseDelta(0);
    EXPECT_EQ(w.spacing, 1);

    // The sideband kind bounds the delta alone; the single kind has no delta to change.
    Settings().spectrumCursor = SPECTRUM_CURSOR_SIDEBAND;
    w.spacing = 95;
    EXPECT_TRUE(graph.CanIncreaseDelta());
    graph.IncreaseDelta(100);
    // Here the cursor at 90 plays no part: 95 is already beyond the highest line when added to it,
    // and the delta still grows to 100, the highest line itself.
    EXPECT_EQ(w.spacing, 100);
    Settings().spectrumCursor = SPECTRUM_CURSOR_SINGLE;
    EXPECT_FALSE(graph.CanDecreaseDelta());
    EXPECT_FALSE(graph.CanIncreaseDelta());
}

// ---- time view ---------------------------------------------------------------------------------------

TEST_F(SpectrumGraphTest, TimeViewKeysWorkOnTheTimeWindow)
{
    // The 1024 samples are the data of the time view; the spectrum has just 100 lines, so the two
    // windows cannot be confused.
    MakeSpectrum(std::vector<double>(100, 0.5), 0.0, 0.0, DATA_TYPE_SPEC, 1024);
    Settings().spectrumView2 = 1;
    Show();
    ASSERT_TRUE(graph.IsTimeView());
    ASSERT_TRUE(graph.HasBand());
    // This window belongs to the time view and is separate from the view state of the spectrum,
    // which the cursor check further down relies on.
    LineWindow& t = *graph.GetBandWindow();
    ASSERT_EQ(t.count, 1024);
    EXPECT_FALSE(graph.CanZoomOutX());

    t.cursor = 100;
    graph.ZoomInX();
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(t.last, 355);  // a quarter of 1023 each side of the cursor, cut at line 0
    graph.MoveRightX(0);
    // The window is 355 wide and moves by a fifth of that, 71, keeping its width.
    EXPECT_EQ(t.first, 71);
    EXPECT_EQ(t.last, 426);
    graph.ZoomOutX();
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(t.last, 710);  // [cursor - 355, cursor + 355] moved up to start at line 0
    graph.ZoomOutX();
    EXPECT_EQ(t.first, 0);
    // The third width would exceed the samples, so the window is cut to the whole range 0 to 1023.
    EXPECT_EQ(t.last, 1023);

    // The time cursor leaves the spectrum cursor alone.
    const std::int32_t spectrumCursor = buffer->GetViewState().cursor;
    graph.CursorRight(0);
    EXPECT_GT(t.cursor, 100);
    EXPECT_EQ(buffer->GetViewState().cursor, spectrumCursor);
    // The phase view has no y zoom.
    Settings().spectrumView2 = 2;
    // These queries read the setting directly, so no refresh is needed after the change.
    EXPECT_FALSE(graph.CanZoomInY());
    EXPECT_FALSE(graph.CanMoveUpY());
}

TEST_F(SpectrumGraphTest, MouseMapsPointsToLinesAndDragsTheSpectrumWindow)
{
    MakeSpectrum(std::vector<double>(401, 1.0), 0.0);
    Show();
    ASSERT_NE(graph.view, nullptr);
    const SignalWindowProporcional& r = graph.amplitudeRenderer;
    const int y = r.PlotRect().top + 10;
    int line = -1;
    ASSERT_TRUE(graph.view->PointToCursor({r.XPixel(100), y}, line));
    EXPECT_NEAR(line, 100, 1);

    // Zoomed to 100..200, a drag to the left by 50 lines shows 150..250.
    LineWindow& w = buffer->GetViewState();
    w.first = 100;
    w.last = 200;
    graph.Refresh();
    // The button has to go down first: the drag works from the window as it was at that moment.
    graph.view->ButtonDown({r.XPixel(150), y});
    EXPECT_TRUE(graph.view->Drag({r.XPixel(150), y}, {r.XPixel(100), y}));
    EXPECT_NEAR(w.first, 150, 1);
    // Dragging shifts the window without changing its width, so this check is exact while the
    // position is subject to pixel rounding.
    EXPECT_EQ(w.last - w.first, 100);
    // A wheel step about the middle halves the window, never beyond the valid lines.
    EXPECT_TRUE(graph.view->Zoom({r.XPixel(w.first + 50), y}, 0.5, 1.0));
    EXPECT_NEAR(w.last - w.first, 50, 2);
    EXPECT_GE(w.first, w.min);
    EXPECT_LE(w.last, w.max);
}

// ---- drawing -----------------------------------------------------------------------------------------


int CountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    // Counts exact matches, so blended shades do not count. The right and bottom edges of the
    // rectangle are excluded, as the loops below show: {x, y, x + 1, y + 1} is a single pixel.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TEST_F(SpectrumGraphTest, DiscreteLinesAreDrawnFromTheAxisOnlyWithoutMinimumAndMaximum)
{
    // One tall line among lines at half its height: only lines from the axis reach the bottom.
    std::vector<double> v(64, 5.0);
    v[32] = 10.0;
    struct Case {
        const char* name;
        int graphLines;
        bool minMax;
        bool fromAxis;
    };
    const Case cases[] = {
        {"discrete", 1, false, true},
        {"continuous", 0, false, false},
        {"discrete with min-max averaging", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSpectrum(v, 0.0);
        if (c.minMax) {
            // Filling these two arrays is what gives the block a minimum and maximum per line.
            // They surround the values at 5 and stay well above the strip examined near the axis.
            spec->Arrays().optionalA.assign(v.size(), 4.0);
            spec->Arrays().optionalB.assign(v.size(), 6.0);
        }
        Settings().graphLines = c.graphLines;
        CGraphSpectrum g;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 640, 400}, 0);
        g.SetShown(true, true);
        g.Refresh();
        const gui::Rect plot = g.amplitudeRenderer.PlotRect();
        const int x = g.amplitudeRenderer.XPixel(32);
        const gui::Rect nearAxis{x - 1, plot.bottom - 6, x + 2, plot.bottom - 2};
        EXPECT_EQ(CountColour(g.Picture(), nearAxis, g.curveColours.front()->colour) > 0, c.fromAxis);
    }
}

TEST_F(SpectrumGraphTest, GalleryShowsTheThreeViews)
{
    const MachineSpectrum m = LoadMachineSpectrum();
    MakeSpectrum(m.values, m.speed, 0.0, DATA_TYPE_SPEC, 2048);
    std::vector<double>& phases = spec->Arrays().second;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        // Phases run through -180 up to just below 180 in steps of 7, so the phase view has a
        // curve over its full range.
        phases[i] = std::fmod(i * 7.0, 360.0) - 180.0;
    }
    Settings().peakList = 1;
    Settings().synchTable = 1;
    Show();
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    const char* names[] = {"spectrum_amplitude", "spectrum_time", "spectrum_phase"};
    for (int view = 0; view < 3; ++view) {
        SCOPED_TRACE(names[view]);
        Settings().spectrumView2 = view;
        graph.Refresh();
        const gui::Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng((dir / (std::string("gallery_") + names[view] + ".png")).string()));
        // The three views have renderers of their own with different plot areas, so the pixels
        // have to be counted in the area of the view just drawn.
        const gui::Rect plot = view == 0 ? graph.amplitudeRenderer.PlotRect()
                               : view == 1 ? graph.timeRenderer.PlotRect()
                                           : graph.phaseRenderer.PlotRect();
        ASSERT_FALSE(plot.IsEmpty());
        EXPECT_GT(CountColour(picture, plot, graph.curveColours.front()->colour), 50);
    }
}

}  // namespace
}  // namespace k6120::graphtest

namespace k6120::graphtest {
namespace {

// The grid pixels inside the plot, away from the curve along the bottom and the text lines on top.
int GridPixels(const CGraphSpectrum& g)
{
    const gui::Rect plot = g.amplitudeRenderer.PlotRect();
    return CountColour(g.Picture(), {plot.left + 2, plot.top + 30, plot.right - 2, plot.bottom - 4},
                       g.amplitudeRenderer.Theme().minorGridPen.colour);
}

// Linear axes have only plain ticks: the "graph grid" setting draws them, with the single cursor.
TEST_F(SpectrumGraphTest, GridFollowsTheGraphGridSettingWithTheSingleCursor)
{
    // A spectrum of zeros keeps the curve on the bottom line, out of the area in which GridPixels
    // counts.
    MakeSpectrum(std::vector<double>(400, 0.0), 0.0);
    Show();
    struct Case {
        const char* name;
        bool graphGrid;
        int cursor;
        bool drawn;
    };
    const Case cases[] = {
        {"grid, single cursor", true, SPECTRUM_CURSOR_SINGLE, true},
        {"no grid", false, SPECTRUM_CURSOR_SINGLE, false},
        {"grid, harmonic cursor", true, SPECTRUM_CURSOR_HARMONIC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.graphGrid = c.graphGrid;
        Settings().spectrumCursor = c.cursor;
        // A forced redraw is enough, because setting and cursor kind are evaluated when drawing
        // and the block has not changed.
        graph.RedrawUnderLock(true, false);
        // The limit of 100 pixels separates a drawn grid from a few stray pixels of the same
        // colour.
        EXPECT_EQ(GridPixels(graph) > 100, c.drawn) << GridPixels(graph);
    }
}

// The frequency axis of the whole spectrum ends at its last line, in every view over lines: not
// rounded up to a "nice" frequency past the data (12800 lines once showed an axis to 15 kHz).
TEST_F(SpectrumGraphTest, WholeSpectrumAxisEndsAtTheLastLine)
{
    for (const int lines : {12801, 401, 1601}) {
        SCOPED_TRACE(lines);
        MakeSpectrum(std::vector<double>(static_cast<std::size_t>(lines), 1.0), 0.0);
        CGraphSpectrum g;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 1000, 400}, 0);
        g.SetShown(true, true);
        // The amplitude and phase views share the line axis. View 1 is left out because its axis
        // runs over time samples.
        for (const int view : {0, 2}) {
            Settings().spectrumView2 = view;
            g.Refresh();
            SignalWindowProporcional& r = view == 0 ? g.amplitudeRenderer : g.phaseRenderer;
            const Axe& x = r.XAxis();
            ASSERT_EQ(buffer->GetViewState().last, lines - 1);
            // XPixel already includes the axis' pixel shift while HighEndPixel does not, so it is
            // added before the two are compared. Equality means the last line falls exactly on the
            // end of the axis.
            EXPECT_EQ(r.XPixel(lines - 1), x.HighEndPixel() + x.PixelShift())
                << "axis to " << x.FullHigh() << ", last line at " << buffer->GetLineStep() * (lines - 1);
        }
    }
}

}  // namespace
}  // namespace k6120::graphtest

namespace k6120::graphtest {
namespace {

// The amplitude view draws the buffer's marker lists: labelled lines at their frequencies and the
// level markers of the shown groups.
TEST_F(SpectrumGraphTest, AmplitudeViewDrawsTheBuffersMarkerLists)
{
    // Grid lines would count as ink in the column examined below.
    globals.graphGrid = false;
    MakeSpectrum(std::vector<double>(400, 1.0), 0.0);
    const double step = buffer->GetLineStep();
    ASSERT_GT(step, 0.0);
    buffer->MarkerLines(0).Add(MarkerLine(100 * step, 1.0, 0, L"own", 0));
    // Two groups at one level: drawn together the XOR lines would give neither colour.
    buffer->FrequencyMarks(0).Marks() = {FrequencyMark{0.5, 2}};
    buffer->FrequencyMarks(1).Marks() = {FrequencyMark{0.5, 0}};
    // The second group lies at the same level with another colour index. Hiding it leaves the
    // colour of the first group, which the last check looks for.
    buffer->FrequencyMarks(1).SetShown(false);
    Show();
    const SignalWindowProporcional& r = graph.amplitudeRenderer;
    const gui::Rect plot = r.PlotRect();
    const gui::COLORREF background = r.Theme().background;
    const int x = r.XPixel(100);
    // The column examined is plot height - 30 - 4 pixels high, hence the 34. Taking away the
    // background pixels leaves the ink of the labelled line, whatever its colour.
    const int lineInk = plot.Height() - 34 - CountColour(graph.Picture(), {x, plot.top + 30, x + 1, plot.bottom - 4}, background);
    EXPECT_GT(lineInk, 10) << "the labelled line";
    const int y = r.YPixel(0.5);
    // The level has to fall well inside the plot, or the pixel read below could belong to a text
    // line or the axis.
    ASSERT_GT(y, plot.top + 30);
    ASSERT_LT(y, plot.bottom - 2);
    // The pixel is read 20 to the right of the labelled line, where the level marker is alone.
    // Index 2 is the one given to the mark of the shown group.
    EXPECT_EQ(graph.Picture().Pixel(x + 20, y), widgets::GetGuiMetrics().colours.condition[2]);
}

}  // namespace
}  // namespace k6120::graphtest

namespace k6120::graphtest {
namespace {

// A velocity spectrum shown as displacement peak-to-peak in dB: the curve at the tone is drawn at
// 20·log10(shown µm p-p / 1e-6), worked out here in closed form from the stored mm/s RMS line, the
// cursor readout shows the µm p-p value itself, and the axis title names the reference.
TEST_F(SpectrumGraphTest, VelocityShownInDecibelsOfMicrometresPeakToPeak)
{
    // The other lines are small but not 0, since 0 has no level in dB, and far enough below the
    // tone for the automatic cursor to find it.
    std::vector<double> v(400, 1e-4);
    const int tone = 100;
    v[tone] = 1.0;  // mm/s RMS
    MakeSpectrum(v, 0.0);
    ASSERT_EQ(buffer->GetCurrentSettings().GetUnitOrNone(), UNIT_MM_S);
    Settings().graphUnit = UNIT_UM;
    Settings().detect = 2;  // P-P
    Settings().axisY = 2;   // dB
    Show();
    ASSERT_EQ(buffer->GetViewState().cursor, tone);
    const double f = tone * buffer->GetCurrentSettings().GetAxisStep();
    ASSERT_GT(f, 0.0);
    // Dividing a velocity by 2πf gives the displacement, 1000 turns mm into µm, and 2√2 turns RMS
    // into peak-to-peak. At f = 100 Hz, for example, 1 mm/s becomes about 4.5 µm, which is about
    // 133 dB.
    const double micrometresPeakToPeak = 2.0 * std::sqrt(2.0) * 1000.0 * v[tone] / (2.0 * M_PI * f);
    const double expectedDb = 20.0 * std::log10(micrometresPeakToPeak / 1e-6);

    const Axe& y = graph.amplitudeRenderer.YAxis();
    ASSERT_NE(y.ScaleTransform(), nullptr);
    const double* curve = graph.GetAmplitudeCurve();
    ASSERT_NE(curve, nullptr);
    // The curve still holds display values; the scale transform of the axis turns them into dB, so
    // both are checked together.
    EXPECT_NEAR(y.ScaleTransform()->Forward(curve[tone]), expectedDb, 0.1);

    const std::wstring& text = graph.readoutText;
    const std::size_t at = text.find(L"Y=");
    ASSERT_NE(at, std::wstring::npos) << std::string(text.begin(), text.end());
    // The readout is in the axis' dB too (display precision: three digits, 133).
    EXPECT_NEAR(std::wcstod(text.c_str() + at + 2, nullptr), expectedDb, 0.5);
    EXPECT_NE(graph.amplitudeLabel.find(L"/ 1e-06)"), std::wstring::npos);
    // The small reference has to appear in exponent form; with fixed decimals it would read as
    // zeros.
    EXPECT_EQ(graph.amplitudeLabel.find(L"0.000"), std::wstring::npos);

    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(graph.Picture().SavePng((dir / "spectrum_velocity_db_um_pp.png").string()));
}

}  // namespace
}  // namespace k6120::graphtest

#include "LimitsTestProject.hpp"
#include "expr/BufferAlarmLimits.hpp"
#include "expr/LimitsDocument.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"

#include <json/json.h>

namespace k6120::graphtest {
namespace {

// Adds alarm limits to the spectrum fixture. The limits live in a test project that also stands in
// for the file they are read from, so a test can change the file's content and have it loaded
// again.
class SpectrumLimitsTest : public SpectrumGraphTest {
protected:
    // A flat spectrum of 1 with a line of 8 at line 100.
    void MakeLimitedSpectrum(std::vector<double> limits)
    {
        globals.graphGrid = false;
        std::vector<double> values(400, 1.0);
        values[100] = 8.0;
        MakeSpectrum(values, 0.0);
        // The thresholds are given in the unit of the buffer, so the numbers a test passes compare
        // directly with the line values 1 and 8.
        project.limits = Thresholds(buffer->GetCurrentSettings().GetUnitOrNone(), std::move(limits));
        buffer->SetAnalyser(&project);
        // The definition does not hold the limits but a callback to read them again; the project
        // behind it counts these calls.
        buffer->SetAlarmLimitsDefinition(std::make_shared<BufferAlarmLimits>(
            L"/project/scriptex", 0, 0, [this](int& line) { return project.ReloadLimits(line); }));
    }
    gui::COLORREF ErrorColour() const { return widgets::GetGuiMetrics().Colour(SchemeColour::TextError); }
    // Pixels of the error colour on the row of the value, inside the plot.
    int ErrorPixelsOnRow(double value)
    {
        // Looks at a single row of pixels. A border at a constant level fills most of it, while a
        // curve in another colour adds nothing.
        const SignalWindowProporcional& r = graph.amplitudeRenderer;
        const gui::Rect plot = r.PlotRect();
        const int y = r.YPixel(value);
        return CountColour(graph.Picture(), {plot.left, y, plot.right, y + 1}, ErrorColour());
    }

    LimitsProject project;
};

TEST_F(SpectrumLimitsTest, ACrossedLimitIsDrawnAsABorderAndReportedInTheErrorColour)
{
    MakeLimitedSpectrum({5.0});
    Show();
    EXPECT_TRUE(graph.limitsUsable);
    EXPECT_EQ(graph.statusMessage, texts::Error.BordersCrossed);
    EXPECT_EQ(graph.statusColour, ErrorColour());
    // The row of the limit is the border across the plot.
    EXPECT_GT(ErrorPixelsOnRow(5.0), graph.amplitudeRenderer.PlotRect().Width() / 2);
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(graph.Picture().SavePng((dir / "spectrum_limits_crossed.png").string()));

    // Drawn again without a new block: the text is there once.
    graph.Redraw();
    EXPECT_EQ(graph.statusMessage, texts::Error.BordersCrossed);
}

TEST_F(SpectrumLimitsTest, ALimitAboveTheSpectrumReportsNothing)
{
    MakeLimitedSpectrum({10.0});
    Show();
    // 10 is above the tone at 8, so nothing is crossed: the flag stays false, and neither text nor
    // border appears.
    EXPECT_FALSE(graph.limitsUsable);
    EXPECT_TRUE(graph.statusMessage.empty());
    EXPECT_EQ(CountColour(graph.Picture(), graph.amplitudeRenderer.PlotRect(), ErrorColour()), 0);
}

TEST_F(SpectrumLimitsTest, Command26ReadsTheChangedLimitsFileAgain)
{
    MakeLimitedSpectrum({5.0});
    Show();
    ASSERT_TRUE(graph.limitsUsable);
    // Only the content of the file changes here. The graph goes on with the limit of 5 until the
    // command asks for a reload.
    project.fileLimits = Thresholds(buffer->GetCurrentSettings().GetUnitOrNone(), {10.0});
    // Commands are counted from 0, so index 25 is command 26. It has to reload the file, evaluate
    // the block already shown and clear the earlier message, all without a new block.
    graph.GetCommand(25).Invoke();
    EXPECT_EQ(project.reloads, 1);
    EXPECT_FALSE(graph.limitsUsable);
    EXPECT_TRUE(graph.statusMessage.empty());
    EXPECT_EQ(graph.noticeText, L"scriptex");
}

}  // namespace
}  // namespace k6120::graphtest

namespace k6120::graphtest {

// On a dB axis the readout gives the levels the axis shows, against the display unit's own
// reference of the unit table (0 dB = 1e-9 m/s, that is 1e-6 mm/s, and 1e-6 ips): a line of 1 mm/s
// RMS reads 120 dB in mm/s and 20·log10(0.0393700787 / 1e-6) = 91.90 dB in ips, the overall value
// the same way; a line of 0 has no level. A linear axis reads the values themselves.
TEST(SpectrumCursorTest, OnADecibelAxisTheReadoutIsInDecibels)
{
    DataCellTypeParam definition;
    definition.dataType = DATA_TYPE_SPEC;
    // The data type is set first because the defaults loaded here depend on it; the unit comes
    // last so that the defaults do not overwrite it.
    definition.LoadKindDefaults();
    definition.block.spectrum.unit = UNIT_MM_S;
    struct Case {
        const char* name;
        Unit display;
        AxeMetrics kind;
        double value;    // mm/s RMS
        double overall;  // mm/s RMS
        double shownValue;
        double shownOverall;
    };
    const double ipsPerMmS = 0.03937007874015748;
    const Case cases[] = {
        {"mm/s in dB", UNIT_MM_S, AxeMetrics::dB, 1.0, 10.0, 120.0, 140.0},
        {"ips in dB", UNIT_IPS, AxeMetrics::dB, 1.0, 10.0, 20.0 * std::log10(ipsPerMmS / 1e-6),
         20.0 * std::log10(10.0 * ipsPerMmS / 1e-6)},
        {"mm/s linear", UNIT_MM_S, AxeMetrics::lin, 1.0, 10.0, 1.0, 10.0},
        {"ips linear", UNIT_IPS, AxeMetrics::lin, 1.0, 10.0, ipsPerMmS, 10.0 * ipsPerMmS},
        {"a line of 0 in dB", UNIT_MM_S, AxeMetrics::dB, 0.0, 10.0, DBL_MAX, 140.0},
    };
    // Checks the conversion by a second route: the cases below take their expected ips level from
    // this same expression, and here it is held against a plain figure.
    EXPECT_NEAR(20.0 * std::log10(ipsPerMmS / 1e-6), 91.90, 0.005);
    Axe x;
    x.SetGain(0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Axe y;
        AxeSettings settings;
        settings.definition = &definition;
        settings.scaleKind = c.kind;
        settings.displayUnit = c.display;
        y.ConfigureAmplitude(settings);
        if (c.kind == AxeMetrics::dB) {
            // The same number serves both units although they differ in size, which is why 1 mm/s
            // reads 120 dB in one and 91.90 dB in the other.
            EXPECT_DOUBLE_EQ(y.DbReferenceSetting(), 1e-6);
        }
        SpectrumReadoutInput in;
        in.xAxis = &x;
        in.yAxis = &y;
        in.xName = L"f";
        in.valueLabel = L"Y";
        in.cursor = 100;
        in.mirrored = 100;
        in.value = c.value;
        in.overall = c.overall;
        // The band gets the same value as the line, so both readouts can be checked against the
        // same shown value. Speed keeps its default, and no order appears in the texts.
        in.band = c.value;
        in.delta = 6;
        // The inputs are in the stored unit, and the readout converts them to the display unit and
        // then to dB: 10 mm/s gives 20 × log10(10 / 1e-6) = 140. For a line of 0 the value passed
        // to FormatValue is DBL_MAX, the mark for a missing value, while the overall value keeps
        // its level.
        EXPECT_EQ(BuildSpectrumReadout(in), L"f=50; Y=" + FormatValue(c.shownValue) + L"; tot=" + FormatValue(c.shownOverall));
        EXPECT_EQ(BuildSpectrumDeltaReadout(in),
                  L"f=50; d=3; b=" + FormatValue(c.shownValue) + L"; tot=" + FormatValue(c.shownOverall));
    }
}

}  // namespace k6120::graphtest
