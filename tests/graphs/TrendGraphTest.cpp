/*
 * Checks the static-value graphs from bare number functions up to drawn pixels. The number tests
 * feed free functions from tables of cases. The fixture tests mostly write blocks to a temporary
 * folder or fill a live buffer, then construct, show and query a graph over it. History state,
 * trend origin and globals are shared by the whole process, so the fixture resets them for each
 * test, and history mode must be switched on before a graph is constructed. Drawing is checked by
 * counting pixels of a known colour in the graph's picture.
 */
#include "graphs/CGraphStaticWideband.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/ProjectAnalyserLink.hpp"
#include "buffers/Reference.hpp"
#include "buffers/TrendOrigin.hpp"
#include "buffers/ValueTrend.hpp"
#include "expr/LimitsDocument.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphFactory.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"
#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueTexts.hpp"

#include <json/json.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The trend graphs over real static buffers: the numbers of the trend view (visible range, value
// and index under the cursor time, axis ranges, percent and statistics texts) as tables, the
// shared time window and its commands in history and live mode, the limits and the reference, and
// each view drawn into the graph's picture.
namespace k6120::graphtest {
namespace {

constexpr std::uint32_t TREND_POINT = 23;
constexpr std::uint64_t TREND_T0 = 133500000000000000ULL;
// Times are counts of 100 ns ticks, as in a Windows file time, so one second is 10,000,000 of
// them. Seconds in the tests are multiplied by this and added to TREND_T0.
constexpr std::uint64_t TREND_SECOND = 10000000ULL;

// Pixels of the colour inside the rectangle.
int TrendCountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    int n = 0;
    // Right and bottom are exclusive, so {x, top, x + 1, bottom} counts exactly one pixel column
    // and an empty rectangle gives 0.
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

std::string GalleryPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    // The folder has to exist before a picture is saved into it; creating it again when it is
    // already there is no error.
    std::filesystem::create_directories(dir);
    return (dir / ("gallery_" + name + ".png")).string();
}

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a parse error the test is marked failed and goes on with whatever was parsed.
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
    return value;
}

// A limits document with one user limit at `limit` mm/s for measurement 0.
Json::Value UserLimits(double limit)
{
    Json::Value doc = ParseJson(R"({"limits": {"0": {"type": "user", "lim_vals": [)" + std::to_string(limit) +
                                R"(], "alarm_ids": [1, 3], "lim_unit": {"id": 5, "prefix": 5}}}})");
    // Indexing with "alarms" creates that member in the document, and the call fills it in place,
    // so the user limit above travels together with a set of alarm definitions.
    DefaultAlarmDefinitions(doc["limits"]["alarms"]);
    return doc;
}

// The project side as the graphs see it: the point's limits.
class FakeAnalyser : public ProjectAnalyserLink {
public:
    Json::Value limits;
    std::int32_t UpdateRecord(const MeasDefinition&, std::int32_t) override { return 0; }
    std::int32_t ClearPointData(MeasDefinition&, bool, bool) override { return 0; }
    // The point id is ignored, so every point gets the same document. Left unset, `limits` is a
    // JSON null, which stands for a point without limits.
    Json::Value GetPointLimits(std::uint32_t) const override { return limits; }
};

// A parent that the graphs take for their graph window.
class TrendFakeGraphWnd : public gui::Window {
public:
    std::wstring ClassName() const override { return L"CGraphWnd"; }
};

DataCellTypeParam SettingsOf(std::int32_t type)
{
    DataCellTypeParam settings;
    settings.dataType = static_cast<DataType>(type);
    settings.baseDataType = DATA_TYPE_WIDEBAND;
    // Called after the data type is set, since it takes no argument and can learn the kind only
    // from the object itself. The base type stays wideband whichever type is asked for.
    settings.LoadKindDefaults();
    return settings;
}

// Builds the header of a one-line, one-average block for the test point. Init runs first so that
// the fields not named here have defined values; callers then change single fields, such as the
// status for an invalid block.
BlockHeader HeaderAt(std::uint64_t time)
{
    BlockHeader header;
    header.Init();
    header.pointId = TREND_POINT;
    header.timeStamp = time;
    header.lineCount = 1;
    header.averages = 1;
    return header;
}

// A test kind over the base that draws its value-over-axis or phasor view from fixed arrays.
class ProbeStatic : public CGraphStatic {
public:
    SignalWindowProporcional renderer;
    std::vector<double> xs;
    std::vector<double> ys;
    bool phasor = false;
    double cursorX = DBL_MAX;
    double cursorY = DBL_MAX;

    void LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels) override
    {
        CGraphStatic::LayoutPlot(left, right, top, bottom, lineHeightPixels);
        // The base layout has to run first: the renderer's area ends at plotBottom, which is read
        // here after that call, and not at the `bottom` passed in.
        renderer.SetArea({left, top, right, plotBottom}, 1, true);
    }
    void DrawCurves() override
    {
        CGraphStatic::DrawCurves();
        firstIndex = 0;
        // Empty arrays give 0 to -1, the same empty index range that VisibleIndexRange returns for
        // no points.
        lastIndex = static_cast<int>(xs.size()) - 1;
        const ColourStyle& style = widgets::GetGuiMetrics().signalGeneral;
        if (phasor) {
            // Both axes get the fixed range -4 to 4, so a test can work out where a data point
            // lies without depending on automatic scaling. The other branch fixes 0 to 100 and 0
            // to 10 for the same reason.
            FitSquareRanges(renderer, -4.0, 4.0, -4.0, 4.0);
            DrawPhasorView(renderer, xs.data(), ys.data(), style, L"X", cursorX, L"Y", cursorY);
        } else {
            SetAbscissaRange(renderer, 0.0, 100.0);
            SetValueAxisRange(renderer, 0.0, 10.0, false, 0.0);
            DrawValueOverAxis(renderer, xs.data(), ys.data(), style, L"rpm", cursorX, L"mm/s", cursorY);
        }
    }
    SignalWindow* GetTrendRenderer() override { return &renderer; }
};

// Fixture for the tests that need a window, stored blocks or shared state. A test usually calls
// StoredBuffer, then EnterHistory, then constructs its graph and hands it to Show; live tests
// leave out EnterHistory and fill a buffer directly.
class TrendGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // The globals are copied before the test can change them, for example showCursorValues,
        // and TearDown puts the copy back. History state and trend origin have no copy; they are
        // reset on both sides, so a test neither inherits nor leaves a cursor time or an origin.
        savedGlobals = globals;
        ResetGraphHistoryState();
        TrendOrigin::Reset();
        TrendOrigin::Set(platform::FileTime{TREND_T0});
        ASSERT_TRUE(graphWindow.Create(&main, {0, 0, 800, 600}, gui::WS_CHILD | gui::WS_VISIBLE));
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetGraphHistoryState();
        TrendOrigin::Reset();
    }

    // Stored blocks of the type at the times (seconds after T0) with the values, read back.
    std::unique_ptr<DataBuffer> StoredBuffer(std::int32_t type, const std::vector<double>& seconds,
                                             const std::vector<double>& values)
    {
        const DataCellTypeParam settings = SettingsOf(type);
        {
            // The writer lives only in this inner block. It is destroyed before the reader opens
            // the same folder, so the reader sees finished files and gets its values from storage,
            // not from the writer's memory.
            auto writer = MakeDataBuffer(settings, TREND_POINT);
            EXPECT_TRUE(writer->OpenDataFile(dir.Wide(), dir.Wide()));
            EXPECT_TRUE(writer->BeginDataFile(dir.Wide()));
            auto& level = dynamic_cast<DataBufferStatic&>(*writer);
            for (std::size_t i = 0; i < values.size(); ++i) {
                level.Value() = values[i];
                // The value is set before the header because SetBlockHeader is the call that
                // stores the block with the current value. Rounding keeps fractional seconds on
                // the nearest tick: 0.5 s becomes T0 + 5,000,000.
                BlockHeader header = HeaderAt(TREND_T0 + static_cast<std::uint64_t>(std::llround(seconds[i] * TREND_SECOND)));
                EXPECT_TRUE(writer->SetBlockHeader(header, true, true));
            }
        }
        auto reader = MakeDataBuffer(settings, TREND_POINT);
        EXPECT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
        // One history entry per value is expected, which catches a block lost in writing before a
        // graph test fails for a less obvious reason.
        EXPECT_EQ(reader->GetHistory().Count(), values.size());
        return reader;
    }

    // History mode over the stored range, the cursor at `cursorSeconds` after T0.
    static void EnterHistory(const std::vector<double>& seconds, double cursorSeconds)
    {
        // Writes the process-wide state that graphs pick up, so it has to run before the graph is
        // constructed. The data range ends at seconds.back(): the list must not be empty and its
        // last entry must be the latest. The visible window starts out as the whole data range.
        GraphHistoryState& state = GetGraphHistoryState();
        state.historyMode = true;
        state.dataStart = TREND_T0;
        state.dataEnd = TREND_T0 + static_cast<std::uint64_t>(std::llround(seconds.back() * TREND_SECOND));
        state.visibleStart = state.dataStart;
        state.visibleEnd = state.dataEnd;
        state.cursorTime = TREND_T0 + static_cast<std::uint64_t>(std::llround(cursorSeconds * TREND_SECOND));
    }

    void Show(CGraphStatic& graph, DataBuffer& buffer, gui::Window& parent)
    {
        // A failing ASSERT leaves only this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(graph.Create(&parent, &buffer));
        graph.Init();
        graph.ShowAt({0, 0, 640, 400}, 0);
        graph.SetShown(true, true);
        // The mode belongs to the graph and was settled before this call. In history mode the
        // values come from the shared cursor time, otherwise from the buffer's current block, so
        // each mode has its own refresh.
        if (graph.historyMode) {
            graph.RefreshAtHistoryTime(true);
        } else {
            graph.Refresh();
        }
    }

    // Shared by writer and reader in StoredBuffer. Each test has its own fixture object and so its
    // own folder.
    km7test::TempDir dir;
    InstrumentGlobals savedGlobals;
    // The recorder counts the messages that reach the window, which lets a test check that a click
    // was reported to it.
    Recorder<TrendFakeGraphWnd> graphWindow;
};

// ---- numbers ----------------------------------------------------------------------------------------

TEST(TrendNumbersTest, VisibleIndexRangeWidensByOnePointEachSide)
{
    // `first` and `last` are inclusive indices. For the window 2.5 to 4.5 the points inside are 3
    // and 4, and one more on each side gives 2 to 5. A window holding no point still gets the two
    // nearest ones, so points at 0 and 10 with the window 3 to 7 give 0 to 1. With a single point
    // the window is not looked at.
    struct Case {
        const char* name;
        std::vector<double> seconds;
        double start, end;
        int first, last;
    } cases[] = {
        {"empty", {}, 0.0, 10.0, 0, -1},
        {"one point is not scanned", {5.0}, 100.0, 200.0, 0, 0},
        {"all inside", {0, 1, 2, 3}, -1.0, 10.0, 0, 3},
        {"middle", {0, 1, 2, 3, 4, 5, 6}, 2.5, 4.5, 2, 5},
        {"exact ends", {0, 1, 2, 3, 4, 5, 6}, 2.0, 4.0, 1, 5},
        {"between two points", {0, 10}, 3.0, 7.0, 0, 1},
        {"after the last", {0, 1, 2}, 5.0, 9.0, 1, 2},
        {"before the first", {5, 6, 7}, 0.0, 1.0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrendIndexRange r = VisibleIndexRange(c.seconds, c.start, c.end);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
}

TEST(TrendNumbersTest, ValueAndIndexUnderTheCursorTime)
{
    const std::vector<double> seconds = {0.0, 2.0, 4.0, 6.0};
    const std::vector<double> values = {1.0, 2.0, DBL_MAX, 4.0};
    const double none = DBL_MAX;
    // The cursor's fields are: on a block or not, that block's index, then the neighbours below
    // and above. `exact` has a value only on a block or live, while `shown` also takes the nearer
    // neighbour: between 0 s and 2 s, 0.5 s picks index 0, and the tie at 1.0 s picks index 1.
    struct Case {
        const char* name;
        bool live;
        HistoryCursor cursor;
        double at;
        double exact, shown;
        int index;
    } cases[] = {
        {"live: the newest", true, {}, 0.0, 4.0, 4.0, 3},
        {"on a block", false, {true, 1, -1, -1}, 2.0, 2.0, 2.0, 1},
        {"on a block out of range", false, {true, 7, -1, -1}, 2.0, none, none, 7},
        {"halfway: the later", false, {false, -1, 0, 1}, 1.0, none, 2.0, 1},
        {"nearer the lower", false, {false, -1, 0, 1}, 0.5, none, 1.0, 0},
        {"nearer the upper", false, {false, -1, 0, 1}, 1.5, none, 2.0, 1},
        {"neighbour without value", false, {false, -1, 1, 2}, 3.5, none, none, 2},
        {"before the first", false, {false, -1, -1, 0}, -1.0, none, none, 0},
        {"after the last", false, {false, -1, 3, 4}, 7.0, none, none, 3},
        {"out of order", false, {false, -1, 2, 1}, 3.0, none, none, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CursorValue v = ValueAtCursor(values.data(), seconds.data(), 4, c.live, c.cursor, c.at);
        EXPECT_EQ(v.exact, c.exact);
        EXPECT_EQ(v.shown, c.shown);
        // The index is found without looking at the values, so it can be set where the value is
        // missing: at 3.5 s the nearer block is index 2, whose value is DBL_MAX. Past either end
        // it is the one neighbour that exists, and neighbours in the wrong order give -1. A block
        // index of 7 comes back as it is, although only 4 points exist.
        EXPECT_EQ(IndexAtCursor(seconds.data(), 4, c.live, c.cursor, c.at), c.index);
    }
    // A null value array or a count of 0 gives no value even in live mode, where the newest entry
    // would otherwise be read.
    const CursorValue missing = ValueAtCursor(nullptr, seconds.data(), 4, true, {}, 0.0);
    EXPECT_TRUE(IsNoValue(missing.exact) && IsNoValue(missing.shown));
    EXPECT_TRUE(IsNoValue(ValueAtCursor(values.data(), seconds.data(), 0, true, {}, 0.0).shown));
}

TEST(TrendNumbersTest, OrdinateRangeCoversTheReferenceAndTheUserScale)
{
    struct Case {
        const char* name;
        double min, max;
        bool include;
        double extra;
        bool applied;
        double outMin, outMax;
    } cases[] = {
        {"reference above", 1.0, 2.0, true, 5.0, true, 1.0, 5.0},
        {"reference below", 1.0, 2.0, true, -3.0, true, -3.0, 2.0},
        {"reference inside", 1.0, 4.0, true, 2.0, true, 1.0, 4.0},
        {"not included", 1.0, 2.0, false, 5.0, true, 1.0, 2.0},
        {"no values", DBL_MAX, -DBL_MAX, true, 5.0, false, DBL_MAX, -DBL_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function changes both ends in place, so each case works on copies. The result says
        // whether a range exists, not whether it grew: with the extra value left out it is still
        // true. The inverted pair DBL_MAX, -DBL_MAX means no values; it returns false and stays as
        // it was, so a reference alone does not make a range.
        double min = c.min, max = c.max;
        EXPECT_EQ(CoverExtraValue(min, max, c.include, c.extra), c.applied);
        EXPECT_EQ(min, c.outMin);
        EXPECT_EQ(max, c.outMax);
    }
    struct UserCase {
        const char* name;
        double min, max, low, high;
    } users[] = {
        {"all negative", -5.0, -1.0, -8.0, 0.0},
        {"all positive", 1.0, 5.0, 0.0, 8.0},
        {"both signs", -1.0, 5.0, -8.0, 8.0},
    };
    for (const UserCase& c : users) {
        SCOPED_TRACE(c.name);
        double low = 0.0, high = 0.0;
        // The user's maximum 8 is a magnitude, and the signs of the data choose the side: -5 to -1
        // gives -8 to 0, 1 to 5 gives 0 to 8, and mixed signs give -8 to 8.
        UserScaleRange(c.min, c.max, 8.0, low, high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
    // The span covers the farther end and is rounded up to a nice step. About 10, the end 6.5 is
    // 3.5 away and gives 4, while 7.0 is exactly 3 away and stays 3. In the same way 2.2 becomes
    // 2.5 in the square case below.
    EXPECT_EQ(NiceSpanAbout(10.0, 6.5, 12.1), 4.0);
    EXPECT_EQ(NiceSpanAbout(10.0, 7.0, 12.1), 3.0);
    EXPECT_EQ(NiceSquareSpan(0.0, 2.2, -1.0, 1.0), 2.5);
    const double values[] = {DBL_MAX, FLT_MAX, -2.0, 3.0};
    // Both DBL_MAX and FLT_MAX count as missing, so the first usable entry is the third. With a
    // count of 1 only DBL_MAX is looked at, and the fallback is 0 rather than a no-value mark.
    EXPECT_EQ(FirstValidValue(values, 3), -2.0);
    EXPECT_EQ(FirstValidValue(values, 1), 0.0);
}

TEST(TrendNumbersTest, PercentTextOfLimitAndReference)
{
    // Expected numbers go through the same formatter as the tested text, so the table does not
    // depend on the number of decimals. The percentage is the deviation from the base: 110 against
    // 100 is 10, and 5 against 10 is -50.
    const std::wstring ten = FormatValue(10.0);
    const std::wstring minusHalf = FormatValue(-50.0);
    struct Case {
        const char* name;
        double v, limit, reference;
        std::wstring text;
    } cases[] = {
        {"10 % above a limit of 100", 110.0, 100.0, DBL_MAX, L" [L" + ten + L"%]"},
        {"a limit of 0 is left out", 110.0, 0.0, DBL_MAX, L""},
        {"neither", 110.0, DBL_MAX, DBL_MAX, L""},
        {"reference only", 5.0, DBL_MAX, 10.0, L" [R" + minusHalf + L"%]"},
        {"both", 110.0, 100.0, 220.0, L" [L" + ten + L"%, R" + minusHalf + L"%]"},
        {"no value", DBL_MAX, 100.0, 220.0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildPercentText(c.v, c.limit, c.reference), c.text);
    }
    // The detector's text is added to a linear unit only when the flag asks for it. On a decibel
    // axis "dB" replaces the whole text, unit and detector alike.
    const int rms = 3;
    EXPECT_EQ(OverallUnitText(L"Pa", true, rms, AxeMetrics::lin), L"Pa " + GetDetectTypeText(&rms));
    EXPECT_EQ(OverallUnitText(L"Pa", true, rms, AxeMetrics::dB), L"dB");
    EXPECT_EQ(OverallUnitText(L"mm/s", false, rms, AxeMetrics::log), L"mm/s");
    // 94 dB over 2e-5 is 10^4.7 · 2e-5, about 1.0024. A level of 0 dB is the reference itself, as
    // the next line checks.
    EXPECT_NEAR(LinearFromDecibels(94.0, 2e-5), std::pow(10.0, 94.0 / 20.0) * 2e-5, 1e-15);
    EXPECT_EQ(LinearFromDecibels(0.0, 1.0), 1.0);
}

TEST(TrendNumbersTest, StatisticsMatchAnIndependentReference)
{
    // Reference values computed with Python (math.fsum) from the same data.
    const std::vector<double> values = {2.5, 3.1, 4.7, DBL_MAX, 1.9, 3.3, 5.2, 2.8};
    const TrendStatistics s = ComputeTrendStatistics(values);
    // DBL_MAX is skipped and not counted, so eight entries give 7. The sum 23.5 divided by 7 is
    // the mean 3.357.
    EXPECT_EQ(s.n, 7);
    EXPECT_NEAR(s.mean, 3.357142857142857, 1e-12);
    EXPECT_NEAR(s.meanAbsoluteDeviation, 0.9102040816326531, 1e-12);
    EXPECT_EQ(s.maximum, 5.2);
    EXPECT_EQ(s.minimum, 1.9);

    TextGrid grid;
    // The function passed in converts values for display, here doubling them. Column 1 goes
    // through it and column 2 does not, so a mix-up of raw and converted numbers shows up in the
    // checks below.
    FillStatisticsTable(grid, s, nullptr, [](double v) { return v * 2.0; });
    EXPECT_EQ(grid.GetCellText(0, 0), L"n");
    EXPECT_EQ(grid.GetCellText(0, 1), L"7");
    EXPECT_EQ(grid.GetCellText(2, 0), L"\u03C3");
    EXPECT_EQ(grid.GetCellText(1, 1), FormatValue(2.0 * s.mean));
    // Percentages of the raw values.
    EXPECT_EQ(grid.GetCellText(3, 2), FormatValue(154.8936170212766) + L"%");
    // Each ratio is taken to the mean 3.357: the maximum 5.2 gives 154.9 %, the minimum 1.9 gives
    // 56.6 %, and the span 5.2 - 1.9 = 3.3 gives 98.3 %.
    EXPECT_EQ(grid.GetCellText(4, 2), FormatValue(56.595744680851055) + L"%");
    EXPECT_EQ(grid.GetCellText(5, 2), FormatValue(98.29787234042554) + L"%");
    EXPECT_EQ(grid.GetCellText(5, 0), L"Xmax-Xmin");

    // A mean of 0 has no ratio: "-", never inf or nan; the span stays positive.
    const std::vector<double> balanced = {-1.0, 1.0, -3.0, 3.0};
    const TrendStatistics z = ComputeTrendStatistics(balanced);
    EXPECT_EQ(z.mean, 0.0);
    EXPECT_EQ(z.meanAbsoluteDeviation, 2.0);
    FillStatisticsTable(grid, z, nullptr, [](double v) { return v; });
    for (int row = 3; row < 6; ++row) {
        EXPECT_EQ(grid.GetCellText(row, 2), L"-");
    }
    // The span is 3 - (-3) = 6. It needs no division by the mean, so its value is still shown
    // while its percentage is "-".
    EXPECT_EQ(grid.GetCellText(5, 1), FormatValue(6.0));
    EXPECT_EQ(ComputeTrendStatistics(std::vector<double>{DBL_MAX}).n, 0);
}

TEST(TrendNumbersTest, ReadoutTexts)
{
    EXPECT_EQ(CursorReadoutText(L"1 ", L"Y", L"2.5"), L"1 Y=2.5");
    // The optional last argument is put in front of the symbol. The first argument is a prefix
    // that brings its own spacing, as "1 " does above.
    EXPECT_EQ(CursorReadoutText(L"", L"Y", L"2.5", L"A: "), L"A: Y=2.5");
    EXPECT_EQ(CursorReadoutTextXY(L"", L"f", L"3", L"Y", L"4"), L"f=3;Y=4");
    const std::wstring labels[4] = {L"a", L"b", L"c", L"d"};
    const std::wstring values[4] = {L"1", L"2", L"3", L"+4.0"};
    EXPECT_EQ(CursorReadoutText4(L"P ", labels, values), L"P a=1;b=2;c=3;d=+4.0");
}

TEST(TrendFactoryTest, FactoryMakesTheOverallValueGraphForItsTypes)
{
    for (std::int32_t type : {1, 6, 12, 15, 17, 20, 21, 26, 50, 51, 53}) {
        SCOPED_TRACE(type);
        std::unique_ptr<CGraph> graph = GraphFactory::Create(type, 0, false);
        // The cast gives null both for a graph of another class and for no graph at all, so this
        // one check covers both failures.
        EXPECT_NE(dynamic_cast<CGraphStaticWideband*>(graph.get()), nullptr);
    }
}

// ---- history mode over stored blocks ---------------------------------------------------------------

TEST_F(TrendGraphTest, CursorHalfwayBetweenBlocksShowsTheLaterValue)
{
    const std::vector<double> seconds = {0.0, 2.0, 4.0, 6.0};
    auto buffer = StoredBuffer(DATA_TYPE_WIDEBAND, seconds, {1.0, 2.0, 3.0, 4.0});
    // 3 s lies halfway between the blocks at 2 s and 4 s. The tie goes to the later one, so index
    // 2 with the value 3.0 is shown, while the exact value stays missing because no block lies at
    // that time.
    EnterHistory(seconds, 3.0);
    CGraphStaticWideband graph;
    ASSERT_TRUE(graph.historyMode);
    Show(graph, *buffer, graphWindow);
    ASSERT_TRUE(buffer->GetHistoryValueRecord());
    EXPECT_TRUE(graph.trendView);
    EXPECT_TRUE(graph.trendDrawn);
    EXPECT_EQ(graph.shownCursorValue, 3.0);
    EXPECT_TRUE(IsNoValue(graph.exactCursorValue));
    const ValueTrend& record = *buffer->GetHistoryValueRecord();
    EXPECT_EQ(graph.GetIndexAtCursor(record.GetSeconds().data(), 4), 2);

    // On a block both values are that block's.
    GetGraphHistoryState().cursorTime = TREND_T0 + 2 * TREND_SECOND;
    // Changing the shared cursor time alone does not touch the graph's stored values; the refresh
    // makes it read the new time.
    graph.RefreshAtHistoryTime(true);
    EXPECT_EQ(graph.exactCursorValue, 2.0);
    EXPECT_EQ(graph.shownCursorValue, 2.0);
    EXPECT_EQ(graph.readoutText, L"Y=" + FormatValue(2.0));
}

TEST_F(TrendGraphTest, ZoomInStopsAtOneSecondAndItsTestTurnsFalse)
{
    const std::vector<double> seconds = {0.0, 10.0, 20.0, 30.0, 40.0};
    auto buffer = StoredBuffer(DATA_TYPE_WIDEBAND, seconds, {1.0, 2.0, 3.0, 4.0, 5.0});
    EnterHistory(seconds, 20.0);
    CGraphStaticWideband graph;
    Show(graph, *buffer, graphWindow);
    // The window still equals the whole data range, so there is nothing to zoom out to and no room
    // on either side.
    EXPECT_FALSE(graph.CanZoomOutX());
    EXPECT_FALSE(graph.CanMoveLeftX());
    EXPECT_FALSE(graph.CanMoveRightX());
    int steps = 0;
    // The limit of 20 steps ends the test with a failure instead of an endless loop if the zoom
    // test never turns false.
    while (graph.CanZoomInX() && steps < 20) {
        graph.ZoomInX();
        graph.RedrawUnderLock(true, false);
        ++steps;
    }
    EXPECT_FALSE(graph.CanZoomInX());
    EXPECT_EQ(graph.windowEnd - graph.windowStart, TREND_SECOND);
    // The window stays about the cursor time, and can now zoom out and move both ways.
    EXPECT_LE(graph.windowStart, TREND_T0 + 20 * TREND_SECOND);
    EXPECT_GE(graph.windowEnd, TREND_T0 + 20 * TREND_SECOND);
    EXPECT_TRUE(graph.CanZoomOutX());
    EXPECT_TRUE(graph.CanMoveLeftX());
    EXPECT_TRUE(graph.CanMoveRightX());
    // The visible range keeps one point on each side.
    EXPECT_EQ(graph.firstIndex, 1);
    EXPECT_EQ(graph.lastIndex, 3);
    const std::uint64_t start = graph.windowStart;
    graph.MoveLeftX(1);
    EXPECT_LT(graph.windowStart, start);

    // The time axis's drag sets the window in seconds after the data start; an unusable range
    // (reversed, not finite) changes nothing.
    graph.SetTimeRange(5.0, 25.0);
    EXPECT_EQ(graph.windowStart, TREND_T0 + 5 * TREND_SECOND);
    EXPECT_EQ(graph.windowEnd, TREND_T0 + 25 * TREND_SECOND);
    for (const auto& [from, to] : {std::pair{30.0, 10.0}, std::pair{0.0, HUGE_VAL}, std::pair{std::nan(""), 3.0}}) {
        graph.SetTimeRange(from, to);
        EXPECT_EQ(graph.windowStart, TREND_T0 + 5 * TREND_SECOND);
        EXPECT_EQ(graph.windowEnd, TREND_T0 + 25 * TREND_SECOND);
    }
}

TEST_F(TrendGraphTest, OneStoredPointGivesTheIndexRangeZeroToZero)
{
    auto buffer = StoredBuffer(DATA_TYPE_WIDEBAND, {0.0}, {7.0});
    // The list here only sets the data end. With 5 s the window has a length even though the one
    // block lies at 0 s; passing the block's own time would make start and end equal.
    EnterHistory({5.0}, 0.0);
    CGraphStaticWideband graph;
    Show(graph, *buffer, graphWindow);
    ASSERT_TRUE(buffer->GetHistoryValueRecord());
    EXPECT_TRUE(graph.UpdateVisibleRange(buffer->GetHistoryValueRecord().get()));
    EXPECT_EQ(graph.firstIndex, 0);
    EXPECT_EQ(graph.lastIndex, 0);
    EXPECT_EQ(graph.shownCursorValue, 7.0);
    // Without a record there is no range to work out, and the result says so.
    EXPECT_FALSE(graph.UpdateVisibleRange(nullptr));
}

TEST_F(TrendGraphTest, LiveModeAnswersEveryNavigationTestFalseAndReadsTheNewest)
{
    auto buffer = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), TREND_POINT);
    buffer->CreateValueRecord(100, 200, 0);
    auto& level = dynamic_cast<DataBufferStatic&>(*buffer);
    for (int i = 0; i < 5; ++i) {
        level.Value() = 1.5 + i;
        ASSERT_TRUE(buffer->SetBlockHeader(HeaderAt(TREND_T0 + static_cast<std::uint64_t>(i) * TREND_SECOND), true, true));
    }
    buffer->GetMeasSettings().extended.display = 1;
    // The registration object must stay alive as long as the hook is needed, so it is kept in a
    // named variable. The hook answers true for every window, which lets a live graph offer its
    // trend.
    const utils::HookRegistration trends = GraphWindowShowsTrends().Register([](gui::Window*) { return true; });
    CGraphStaticWideband graph;
    ASSERT_FALSE(graph.historyMode);
    Show(graph, *buffer, graphWindow);
    EXPECT_TRUE(graph.trendAvailable);
    EXPECT_TRUE(graph.trendView);
    EXPECT_TRUE(graph.trendDrawn);
    // The five values run from 1.5 to 5.5. Live mode reads the newest, index 4, and there the
    // exact and the shown value are the same.
    EXPECT_EQ(graph.shownCursorValue, 5.5);
    EXPECT_EQ(graph.exactCursorValue, 5.5);
    EXPECT_EQ(graph.lastIndex, 4);
    for (bool can : {graph.CanZoomInX(), graph.CanZoomOutX(), graph.CanMoveLeftX(), graph.CanMoveRightX(),
                     graph.CanCursorLeft(), graph.CanCursorRight(), graph.HasExtraProperty()}) {
        EXPECT_FALSE(can);
    }
    // Without the hook, outside history mode, no trend is offered: the value view.
    CGraphStaticWideband plain;
    {
        const utils::HookRegistration none = GraphWindowShowsTrends().Register(nullptr);
        Show(plain, *buffer, graphWindow);
    }
    EXPECT_FALSE(plain.trendAvailable);
    EXPECT_FALSE(plain.trendView);
    EXPECT_FALSE(plain.trendDrawn);
}

TEST_F(TrendGraphTest, UserScaleWithAllValuesNegativeShowsMinusMToZero)
{
    const std::vector<double> seconds = {0.0, 1.0, 2.0};
    auto buffer = StoredBuffer(DATA_TYPE_DC, seconds, {-3.0, -1.0, -2.0});
    GraphSettings& graphSettings = buffer->GetMeasSettings().extended;
    graphSettings.scaleMode = 2;
    // Together with scale mode 2 this is the user's maximum. All values are negative, so
    // UserScaleRange turns 6 into the range -6 to 0. Both settings are made before Show, whose
    // first drawing already uses them.
    graphSettings.value7 = 6.0;
    EnterHistory(seconds, 1.0);
    CGraphStaticWideband graph;
    Show(graph, *buffer, graphWindow);
    EXPECT_FALSE(graph.hasUnitAxis);
    const Axe& y = graph.renderer.YAxis();
    EXPECT_EQ(y.VisibleLow(), -6.0);
    EXPECT_EQ(y.VisibleHigh(), 0.0);
}

// ---- limits and reference -------------------------------------------------------------------------

TEST_F(TrendGraphTest, ValueViewShowsLimitPercentAndAlarmRange)
{
    FakeAnalyser analyser;
    analyser.limits = UserLimits(100.0);
    auto buffer = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), TREND_POINT);
    buffer->SetAnalyser(&analyser);
    BufferLimitValue limit;
    limit.valid = limit.validForBlock = true;
    limit.value = 100.0;
    limit.name = L"alert";
    buffer->SetLimitValue(limit);
    dynamic_cast<DataBufferStatic&>(*buffer).Value() = 110.0;
    // The value is set first and the header then completes the block. Nothing is stored as history
    // here, so the graph has only a current value and shows the value view.
    ASSERT_TRUE(buffer->SetBlockHeader(HeaderAt(TREND_T0), false, false));

    CGraphStaticWideband graph;
    graph.routeApp = true;
    Show(graph, *buffer, graphWindow);
    EXPECT_FALSE(graph.trendView);
    EXPECT_EQ(graph.limitShown, 100.0);
    EXPECT_EQ(graph.percentText, L" [L" + FormatValue(10.0) + L"%]");
    EXPECT_EQ(graph.valueText, FormatValue(110.0) + L" " + graph.unitText);
    ASSERT_NE(dynamic_cast<LimitsCheckerUser*>(graph.limitsChecker.get()), nullptr);
    ASSERT_NE(graph.alarmRange.definition, nullptr);
    // Definitions are compared by address. 110 and 150 both exceed the limit of 100 and must lead
    // to the same definition object, while 50 lies below it and must lead to another.
    EXPECT_EQ(graph.alarmRange.definition, graph.limitsChecker->Evaluate(150.0, 0.0).definition);
    EXPECT_NE(graph.alarmRange.definition, graph.limitsChecker->Evaluate(50.0, 0.0).definition);
    EXPECT_FALSE(graph.legend.IsEmpty());
    // The value's text colour and the alarm's colour are drawn.
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng(GalleryPath("overall_value")));
    // A lower bound and not an exact count, because the number of text pixels depends on how the
    // font is drawn.
    EXPECT_GT(TrendCountColour(picture, {0, 0, 640, 400}, graph.curveColours.front()->colour), 50);
    EXPECT_GT(TrendCountColour(picture, {0, 0, 640, 400}, graph.alarmRange.definition->colour), 5);

    // An invalid block shows "- unit" and no percentages.
    BlockHeader invalid = HeaderAt(TREND_T0 + TREND_SECOND);
    // This status marks the block as invalid, although the buffer still holds 110. The texts have
    // to follow the status and not the value left over.
    invalid.status = 0x2;
    ASSERT_TRUE(buffer->SetBlockHeader(invalid, false, false));
    graph.Refresh();
    graph.UpdateValueTexts();
    EXPECT_EQ(graph.valueText, L"- " + graph.unitText);
    EXPECT_TRUE(graph.percentText.empty());
}

TEST_F(TrendGraphTest, WithoutDataTextsAndRangeAreClearedAndPropertiesFollowTheType)
{
    struct Case {
        const char* name;
        std::int32_t type;
        bool unitAxis, soundLevel, properties;
    } cases[] = {
        {"overall", DATA_TYPE_WIDEBAND, true, false, true},
        {"sound level", DATA_TYPE_SOUND_LEVEL, true, true, true},
        {"speed: linear, factor 1", DATA_TYPE_SPEED, false, false, false},
        {"dc: linear, factor 1", DATA_TYPE_DC, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeDataBuffer(SettingsOf(c.type), TREND_POINT);
        CGraphStaticWideband graph;
        // The texts are filled in beforehand so that the checks prove Show clears them. Without
        // this they would pass on texts that were empty from the start.
        graph.valueText = L"stale";
        graph.alarmRange.text = L"stale";
        Show(graph, *buffer, graphWindow);
        EXPECT_EQ(graph.hasUnitAxis, c.unitAxis);
        EXPECT_EQ(graph.isSoundLevel, c.soundLevel);
        EXPECT_EQ(graph.HasProperties(), c.properties);
        EXPECT_TRUE(graph.valueText.empty());
        EXPECT_TRUE(graph.alarmRange.text.empty());
        EXPECT_EQ(graph.alarmRange.definition, nullptr);
        if (!c.unitAxis) {
            EXPECT_EQ(graph.renderer.YAxis().UnitFactor(), 1.0);
            EXPECT_EQ(graph.renderer.YAxis().ScaleKind(), AxeMetrics::lin);
        }
        // Without a limits document the point has no limits.
        EXPECT_NE(dynamic_cast<LimitsCheckerNone*>(graph.limitsChecker.get()), nullptr);
    }
}

TEST_F(TrendGraphTest, SoundLevelDecibelReferenceIsMadeLinearFirst)
{
    struct Case {
        const char* name;
        std::int32_t type;
        std::int32_t linearValues;
        double stored;
    } cases[] = {
        {"sound level in dB", DATA_TYPE_SOUND_LEVEL, 0, 94.0},
        {"equivalent level in dB", DATA_TYPE_EQ_SOUND_LEVEL, 0, 80.0},
        {"sound level, linear", DATA_TYPE_SOUND_LEVEL, 1, 0.5},
        {"overall, linear", DATA_TYPE_WIDEBAND, 1, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeDataBuffer(SettingsOf(c.type), TREND_POINT);
        ReferenceValue written;
        written.GetHeader() = HeaderAt(TREND_T0);
        written.GetHeader().linearValues = c.linearValues;
        written.GetSettings() = buffer->GetLiveSettings();
        written.SetValue(c.stored);
        std::vector<std::uint8_t> bytes;
        StreamMem stream;
        // The vector is declared before the stream attached to it and so outlives it.
        ASSERT_TRUE(stream.AttachVector(&bytes));
        ASSERT_TRUE(written.Write(stream));
        // Writing leaves the position at the end of the data, so reading the reference back needs
        // a rewind first.
        ASSERT_TRUE(stream.Rewind());
        ASSERT_TRUE(buffer->CreateReference(stream, false));
        dynamic_cast<DataBufferStatic&>(*buffer).Value() = 1.0;
        ASSERT_TRUE(buffer->SetBlockHeader(HeaderAt(TREND_T0), false, false));

        CGraphStaticWideband graph;
        Show(graph, *buffer, graphWindow);
        const Unit unit = buffer->GetLiveSettings().GetUnitOrNone();
        // A stored reference counts as decibels when linearValues is 0: 80 dB becomes 10^4, or
        // 10000, times the unit's reference. A linear one, such as 0.5, has to arrive unchanged.
        const double expected =
            c.linearValues == 0 ? std::pow(10.0, c.stored / 20.0) * GetDbReference(unit) : c.stored;
        // The tolerance is relative for results above 1 and a fixed 1e-12 below, so large linear
        // values are not held to more digits than a double carries.
        EXPECT_NEAR(graph.referenceValue, expected, 1e-12 * std::max(1.0, expected));
        EXPECT_NE(graph.percentText.find(L"R"), std::wstring::npos);
    }
}

TEST_F(TrendGraphTest, ReferenceAboveTheValuesWidensTheOrdinate)
{
    const std::vector<double> seconds = {0.0, 1.0, 2.0};
    auto buffer = StoredBuffer(DATA_TYPE_SPEED, seconds, {10.0, 12.0, 11.0});
    ReferenceValue written;
    written.GetHeader() = HeaderAt(TREND_T0);
    written.GetSettings() = buffer->GetLiveSettings();
    written.SetValue(40.0);
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    ASSERT_TRUE(stream.AttachVector(&bytes));
    ASSERT_TRUE(written.Write(stream));
    ASSERT_TRUE(stream.Rewind());
    ASSERT_TRUE(buffer->CreateReference(stream, false));
    EnterHistory(seconds, 1.0);
    CGraphStaticWideband graph;
    Show(graph, *buffer, graphWindow);
    EXPECT_EQ(graph.referenceValue, 40.0);
    // The values alone reach only from 10 to 12. The axis has to go up to the reference 40 and
    // still keep the lowest value in view.
    EXPECT_GE(graph.renderer.YAxis().VisibleHigh(), 40.0);
    EXPECT_LE(graph.renderer.YAxis().VisibleLow(), 10.0);
}

// ---- drawing ----------------------------------------------------------------------------------------

TEST_F(TrendGraphTest, TrendViewDrawsCurveLimitLineAndCursor)
{
    const std::vector<double> seconds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto buffer = StoredBuffer(DATA_TYPE_WIDEBAND, seconds, {2, 3, 5, 4, 6, 8, 7, 9, 6, 5});
    FakeAnalyser analyser;
    analyser.limits = UserLimits(7.0);
    buffer->SetAnalyser(&analyser);
    // The table is switched on in the settings before Show, so it is filled by the time its count
    // is checked below.
    buffer->GetMeasSettings().extended.statisticsTable = 1;
    EnterHistory(seconds, 4.0);
    globals.showCursorValues = true;
    CGraphStaticWideband graph;
    Show(graph, *buffer, graphWindow);
    ASSERT_TRUE(graph.trendDrawn);
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng(GalleryPath("overall_trend_limits")));

    const gui::Rect plot = graph.renderer.PlotRect();
    const std::vector<LimitLine> lines = graph.limitsChecker->GetLimits();
    ASSERT_EQ(lines.size(), 1u);
    // The limit line runs across the plot in its alarm colour.
    const int limitY = graph.renderer.YPixel(7.0);
    const gui::COLORREF limitColour = lines[0].definition->colour;
    // The strip is one pixel high, at the row of the value 7. More than half of its width is
    // enough, since the curve and the cursor may cover parts of the line.
    EXPECT_GT(TrendCountColour(picture, {plot.left, limitY, plot.right, limitY + 1}, limitColour), plot.Width() / 2);
    // The curve in the channel's colour.
    EXPECT_GT(TrendCountColour(picture, plot, graph.curveColours.front()->colour), 40);
    // The cursor's vertical line at 4 s.
    const gui::COLORREF cursor = widgets::GetGuiMetrics().graphPens.cursor.colour;
    const int cursorX = graph.renderer.XPixel(4.0);
    EXPECT_GT(TrendCountColour(picture, {cursorX, plot.top, cursorX + 1, plot.bottom}, cursor), plot.Height() / 2);
    // The statistics table of the history, and the trend renderer for the graph window.
    EXPECT_EQ(graph.statisticsTable.GetCellText(0, 1), L"10");
    EXPECT_EQ(graph.GetTrendRenderer(), &graph.renderer);
    // A click on a point makes its time the pending cursor time.
    ASSERT_NE(graph.view, nullptr);
    // The stored value at 7 s is 9, so these two coordinates hit the curve point itself.
    const gui::Point seventh{graph.renderer.XPixel(7.0), graph.renderer.YPixel(9.0)};
    graph.view->ButtonDown(seventh);
    EXPECT_EQ(GetGraphHistoryState().pendingTime, TREND_T0 + 7 * TREND_SECOND);
    // The pending time is set during the click, but the window is told by a message. The queue has
    // to run before that message can be counted.
    driver.RunUntilIdle();
    EXPECT_EQ(graphWindow.Count(WM_GRAPH_TREND_TIME), 1);
}

TEST_F(TrendGraphTest, ValueOverAxisAndPhasorViewsDrawCursorLines)
{
    // Set before either probe graph is constructed, because the graph takes its mode from the
    // shared state and cursor lines are drawn only in history mode.
    GetGraphHistoryState().historyMode = true;
    auto buffer = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), TREND_POINT);
    ASSERT_TRUE(buffer->SetBlockHeader(HeaderAt(TREND_T0), false, false));
    const gui::COLORREF cursor = widgets::GetGuiMetrics().graphPens.cursor.colour;
    {
        ProbeStatic graph;
        graph.xs = {10, 30, 50, 70, 90};
        graph.ys = {1, 3, 2, 5, 4};
        graph.cursorX = 50;
        graph.cursorY = 2;
        Show(graph, *buffer, graphWindow);
        const gui::Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng(GalleryPath("static_value_over_axis")));
        const gui::Rect plot = graph.renderer.PlotRect();
        // The cursor stands on the third point, (50, 2), so its horizontal line lies in the pixel
        // row of the value 2.
        const int y = graph.renderer.YPixel(2.0);
        EXPECT_GT(TrendCountColour(picture, {plot.left, y, plot.right, y + 1}, cursor), plot.Width() / 2);
        EXPECT_GT(TrendCountColour(picture, plot, widgets::GetGuiMetrics().signalGeneral.colour), 40);
    }
    {
        ProbeStatic graph;
        graph.phasor = true;
        graph.xs = {1, 2, 3, 2};
        graph.ys = {0, 1, 1, 3};
        graph.cursorX = 3;
        graph.cursorY = 3;
        Show(graph, *buffer, graphWindow);
        const gui::Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng(GalleryPath("static_phasor")));
        // The line from the origin to the cursor point passes its middle.
        const gui::Point middle{graph.renderer.XPixel(1.5), graph.renderer.YPixel(1.5)};
        EXPECT_GT(TrendCountColour(picture, {middle.x - 1, middle.y - 1, middle.x + 2, middle.y + 2}, cursor), 0);
        // Without history mode no cursor line is drawn.
        graph.historyMode = false;
        graph.RedrawUnderLock(true, false);
        EXPECT_EQ(TrendCountColour(graph.Picture(), {middle.x - 1, middle.y - 1, middle.x + 2, middle.y + 2}, cursor), 0);
    }
}

}  // namespace
}  // namespace k6120::graphtest
