/*
 * Fills a density buffer's histogram and checks the two half windows that the graph builds from
 * it, one for each sign. Fill bins the samples, Show creates and draws the graph, and the tests
 * then read the classes and percentages of the halves, the cursor held in densityView and the
 * pixels. With the fixture's settings class k covers magnitudes from 10^(0.2k) to 10^(0.2(k+1)),
 * so class numbers can be negative in either half, and larger numbers lie further from zero. End
 * settings must be written before Show.
 */
#include "graphs/CGraphDensity.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The amplitude density graph: its percentages against a numpy histogram (density_histogram.py),
// the halves by the data and the end settings, the cursor crossing from one half into the other,
// the label digits and a damaged histogram, and a picture of both halves.
namespace k6120::graphtest {
namespace {

// Cuts each wide character down to a char. That is enough for the failure messages, its only use
// here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The right and bottom edges are exclusive. Only exact matches count, so a blended pixel is not
// taken for a bar.
int CountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

struct Reference {
    std::vector<double> samples;
    // Percentages by class number. The map is ordered, so its first and last keys are the lowest
    // and highest occupied classes, which the test of the shown range relies on.
    std::map<int, double> positive;
    std::map<int, double> negative;
};

Reference LoadReference()
{
    Reference r;
    std::ifstream in(std::filesystem::path(KM7_TEST_DATA_DIR) / "density_histogram.txt");
    std::string line;
    // Each line starts with its kind: "sample 0.5" adds a sample, "class + -3 1.5" stores 1.5 %
    // for positive class -3. Other kinds are skipped. A file that can't be opened gives an empty
    // reference, which the sample count check reports.
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "sample") {
            double v = 0.0;
            s >> v;
            r.samples.push_back(v);
        } else if (kind == "class") {
            std::string sign;
            int k = 0;
            double p = 0.0;
            s >> sign >> k >> p;
            (sign == "+" ? r.positive : r.negative)[k] = p;
        }
    }
    return r;
}

class DensityGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        savedGlobals = globals;
        buffer = MakeBuffer(DATA_TYPE_DENSITY, 0, 1, 1);
        density = dynamic_cast<DataBufferDensity*>(buffer.get());
        ASSERT_NE(density, nullptr);
        // Base 10 with 5 bands per interval gives classes 1/5 = 0.2 decades wide. The class
        // numbers expected in the tests depend on these two values.
        density->Distribution().base = 10;
        density->Distribution().bandsPerInterval = 5;
    }
    void TearDown() override { globals = savedGlobals; }

    void Fill(const std::vector<double>& samples)
    {
        DensityHistogram& h = density->Distribution();
        // Clearing first makes a call replace the earlier samples instead of adding to them.
        h.Clear();
        for (double v : samples) {
            h.Add(v);
        }
        BlockHeader header;
        header.lineCount = 1;
        header.averages = 1;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        buffer->SetChanged(true);
    }

    void Show()
    {
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    GraphSettings& Settings() { return buffer->GetMeasSettings().extended; }

    InstrumentGlobals savedGlobals;
    std::unique_ptr<DataBuffer> buffer;
    DataBufferDensity* density = nullptr;
    CGraphDensity graph;
};

TEST(DensityFactoryTest, FactoryMakesTheDensityGraphNeverLinked)
{
    ASSERT_TRUE(GraphFactory::IsAvailable(GraphKind::Density));
    std::unique_ptr<CGraph> graph = GraphFactory::Create(DATA_TYPE_DENSITY, 0, false);
    auto* density = dynamic_cast<CGraphDensity*>(graph.get());
    ASSERT_NE(density, nullptr);
    // Even the graph itself is refused as a partner, the most compatible one there could be.
    EXPECT_FALSE(density->IsCompatibleWith(density));
}

TEST_F(DensityGraphTest, PercentagesMatchTheReferenceHistogram)
{
    const Reference reference = LoadReference();
    ASSERT_EQ(reference.samples.size(), 3000u);
    Fill(reference.samples);
    Show();
    ASSERT_FALSE(graph.positiveHalf.IsEmpty());
    ASSERT_FALSE(graph.negativeHalf.IsEmpty());
    const auto expect = [](const std::map<int, double>& expected, const WindowForDensity& half) {
        // Comparing the sizes catches classes that the half has but the reference lacks; the loop
        // alone would miss them.
        ASSERT_EQ(half.percent.size(), expected.size());
        for (const auto& [k, p] : expected) {
            SCOPED_TRACE(k);
            // The tolerance is relative to the percentage, so rare classes are checked as strictly
            // as frequent ones.
            EXPECT_NEAR(half.PercentOf(k), p, 1e-9 * p);
        }
    };
    expect(reference.positive, graph.positiveHalf);
    expect(reference.negative, graph.negativeHalf);
    // The total counts the samples of both signs, so a percentage is a share of all samples and
    // not of its own half.
    EXPECT_EQ(graph.positiveHalf.total, 3000);
    // Max mode: the shown classes run one beyond the extremes on each side.
    EXPECT_EQ(graph.positiveHalf.first, reference.positive.begin()->first - 1);
    EXPECT_EQ(graph.positiveHalf.last, reference.positive.rbegin()->first + 1);
    // Negative half on the left, positive on the right, bars in both.
    EXPECT_LT(graph.negativeHalf.PlotRect().right, graph.positiveHalf.PlotRect().left + 1);
    const gui::Bitmap& picture = graph.Picture();
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(picture.SavePng((dir / "gallery_density.png").string()));
    const gui::COLORREF bars = graph.curveColours.front()->colour;
    EXPECT_GT(CountColour(picture, graph.negativeHalf.PlotRect(), bars), 300);
    EXPECT_GT(CountColour(picture, graph.positiveHalf.PlotRect(), bars), 300);
    // The largest magnitudes of the negative half stand at the left edge: its axis descends.
    const Axe& x = graph.negativeHalf.XAxis();
    // The low end of the visible range is the larger number here, so code that uses this axis
    // can't assume that low is less than high.
    EXPECT_GT(x.VisibleLow(), x.VisibleHigh());
}

TEST_F(DensityGraphTest, PositiveOnlyDataFillsThePlotAndKeepsTheCursor)
{
    std::vector<double> samples;
    for (int i = 1; i <= 400; ++i) {
        // Samples run from 0.05 to 20. The smallest gives log10(0.05) / 0.2 = -6.5, class -7, so
        // the shown range starts one lower, at the empty class -8, where the cursor begins.
        samples.push_back(0.05 * i);
    }
    Fill(samples);
    Show();
    EXPECT_TRUE(graph.negativeHalf.IsEmpty());
    ASSERT_FALSE(graph.positiveHalf.IsEmpty());
    EXPECT_EQ(graph.positiveHalf.AreaRect(), graph.plotArea);
    EXPECT_TRUE(graph.densityView->InPositive());
    EXPECT_EQ(graph.densityView->cursor, graph.positiveHalf.first);
    EXPECT_FALSE(graph.CanCursorLeft());
    // Called although CanCursorLeft is false: with no negative half to cross into, the cursor must
    // stay where it is.
    graph.CursorLeft(0);
    EXPECT_TRUE(graph.densityView->InPositive());
    EXPECT_EQ(graph.densityView->cursor, graph.positiveHalf.first);
    EXPECT_GT(CountColour(graph.Picture(), graph.positiveHalf.PlotRect(), graph.curveColours.front()->colour), 1000);
    // An empty class at the lower end reads 0 % and n=0.
    graph.Refresh();
    EXPECT_NE(graph.readoutText.find(L"Y=0.0%; n=0; tot=400"), std::wstring::npos) << Narrow(graph.readoutText);
}

TEST_F(DensityGraphTest, LowerUserEndStartsAtItsClass)
{
    Fill(LoadReference().samples);
    Settings().xMinMode = DensityEndUser;
    Settings().xMinValue = 0.01;
    Show();
    // The reference data does hold negative samples, but a positive lower end leaves no room for
    // them, so the positive half takes the whole plot area.
    EXPECT_TRUE(graph.negativeHalf.IsEmpty());
    // 0.01 with classes of 0.2 decades: class -10.
    EXPECT_EQ(graph.positiveHalf.first, -10);
    EXPECT_EQ(graph.positiveHalf.AreaRect(), graph.plotArea);
}

TEST_F(DensityGraphTest, CursorCrossesFromThePositiveIntoTheNegativeHalf)
{
    Fill(LoadReference().samples);
    Show();
    ViewForDensity& v = *graph.densityView;
    // The cursor starts in the negative half at its first class, next to zero.
    EXPECT_FALSE(v.InPositive());
    v.current = &graph.positiveHalf;
    // One class above the first, so that the next step left stays in the positive half and only
    // the second one crosses over.
    v.cursor = graph.positiveHalf.first + 1;
    ASSERT_TRUE(graph.CanCursorLeft());
    graph.CursorLeft(0);
    EXPECT_TRUE(v.InPositive());
    EXPECT_EQ(v.cursor, graph.positiveHalf.first);
    graph.CursorLeft(0);
    EXPECT_FALSE(v.InPositive());
    // Each half's first class is the one nearest zero, so crossing leads from one first class to
    // the other.
    EXPECT_EQ(v.cursor, graph.negativeHalf.first);
    // Further left in the negative half: larger magnitudes.
    graph.CursorLeft(12);
    // The argument is not a number of classes: 0 moved the cursor by one class above, and 12 moves
    // it by three.
    EXPECT_EQ(v.cursor, graph.negativeHalf.first + 3);
    // Right past the negative half's first class: back into the positive half.
    graph.CursorRight(10);
    graph.CursorRight(0);
    EXPECT_TRUE(v.InPositive());
    EXPECT_EQ(v.cursor, graph.positiveHalf.first);
    // The readout of a negative class gives its bounds low first.
    v.current = &graph.negativeHalf;
    v.cursor = -5;
    graph.Refresh();
    // Class -5 covers magnitudes from 10^-1 = 0.1 to 10^-0.8, about 0.158. In the negative half
    // the bounds are therefore about -0.158 and -0.1, with the larger magnitude as the low one.
    const auto [low, high] = graph.negativeHalf.Bounds(-5);
    EXPECT_LT(low, high);
    EXPECT_LT(high, 0.0);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(graph.readoutText.rfind(L"A=(-", 0), 0u) << Narrow(graph.readoutText);
}

TEST_F(DensityGraphTest, PressOnABarSelectsItsClassInThatHalf)
{
    Fill(LoadReference().samples);
    Show();
    ViewForDensity& v = *graph.densityView;
    ASSERT_EQ(v.Renderers().size(), 2u);
    // The renderers are listed from left to right, so the negative half comes first.
    EXPECT_EQ(v.Renderers()[0], &graph.negativeHalf);
    struct Case {
        WindowForDensity* half;
        int c;
    };
    const Case cases[] = {{&graph.positiveHalf, -3}, {&graph.negativeHalf, -6}, {&graph.positiveHalf, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        const gui::Rect plot = c.half->PlotRect();
        // The middle between the pixels of a class's two boundaries. It falls inside the bar's
        // column whichever way the axis of the half runs.
        const gui::Point p{(c.half->XPixel(c.c) + c.half->XPixel(c.c + 1)) / 2, plot.top + plot.Height() / 2};
        v.ButtonDown(p);
        EXPECT_EQ(v.current, c.half);
        EXPECT_EQ(v.cursor, c.c);
    }
    // A press between the halves selects nothing.
    v.ButtonDown({graph.negativeHalf.PlotRect().right + 1, graph.plotArea.top + 50});
    // Still class 1 from the last case of the loop.
    EXPECT_EQ(v.cursor, 1);
}

TEST_F(DensityGraphTest, EqualLabelsPrintWithMoreDigits)
{
    struct Case {
        const char* name;
        double width;
        int digits;
    };
    // Classes 0 and 1 with boundaries 1, 10^w and 10^(2w).
    const Case cases[] = {
        {"a fifth of a decade: two digits tell them apart", 0.2, 2},
        {"a twelfth of an octave: 1.0, 1.1, 1.1 need three", std::log10(2.0) / 12.0, 3},
        {"equal even with five digits: kept at five", 1e-9, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DensityBinCounts counts{{0, 10}, {1, 5}};
        WindowForDensity half(true);
        half.SetArea({0, 0, 600, 200}, 1, true);
        half.XAxis().SetIndexRange(-1, 2);
        AxeValuesCreatorForDensity labels(c.width, &counts, true);
        std::vector<Tick> ticks;
        // A fixed 7 pixels per character keeps the labels independent of any font.
        const TextMeasure measure = [](std::wstring_view text) { return gui::Size{static_cast<int>(text.size()) * 7, 12}; };
        labels.Create(ticks, measure, half.XAxis());
        // For a twelfth of an octave the boundaries are 1, 1.0595 and 1.1225. Two digits print the
        // last two alike as 1.1, while three give 1.00, 1.06 and 1.12. At a width of 1e-9 no
        // allowed number of digits separates them, so the search has to end at five.
        EXPECT_EQ(labels.Digits(), c.digits);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_TRUE(ticks.front().major);  // amplitude 1 at boundary 0
    }
}

TEST_F(DensityGraphTest, NoSamplesAndDamagedHistogramsDrawNoClasses)
{
    // Counts without a total: 0 %, never not-a-number.
    DensityHistogram h;
    h.base = 10;
    h.bandsPerInterval = 5;
    const DensityBinCounts counts{{0, 4}, {2, 1}};
    WindowForDensity half(true);
    WindowForDensity other(false);
    half.SetArea({0, 0, 400, 200}, 1, true);
    double maxPercent = 0.0;
    // The histogram never had a sample added, so its total is 0 while the counts passed beside it
    // are not empty. A plain division by that total would give infinity.
    half.Build(h, counts, {}, 0, maxPercent, other);
    EXPECT_EQ(half.PercentOf(0), 0.0);
    EXPECT_EQ(maxPercent, 0.0);

    // A block whose histogram has no class width.
    Fill({0.5, 1.5, -2.0});
    // Set to zero only after Fill, so the samples were binned with five bands and it is the graph
    // that meets the zero width.
    density->Distribution().bandsPerInterval = 0;
    Show();
    EXPECT_TRUE(graph.positiveHalf.IsEmpty());
    EXPECT_TRUE(graph.negativeHalf.IsEmpty());
    EXPECT_TRUE(graph.damageLogged);
    // Looks at the whole plot area, since with both halves empty there is no half whose plot could
    // be searched.
    EXPECT_EQ(CountColour(graph.Picture(), graph.plotArea, graph.curveColours.front()->colour), 0);
}

}  // namespace
}  // namespace k6120::graphtest
