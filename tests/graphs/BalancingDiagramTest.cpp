/*
 * Checks the balancing pictures in two ways: tables for the free functions that choose labels,
 * line starts, modes and directions, and drawings made into memory bitmaps. A drawing test creates
 * a bitmap, wraps it in a MemoryDc, lets a diagram, plot or panel draw, and then reads the
 * geometry that object kept. AnyNear looks for dark or reddish pixels at those places, so that the
 * reported geometry and the painted picture have to agree. Some tests also save their picture as a
 * PNG for viewing.
 */
#include "graphs/BalancingPolarDiagram.hpp"

#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;
using namespace gui;

namespace {

constexpr COLORREF kWhite = Rgb(255, 255, 255);
constexpr COLORREF kRed = Rgb(255, 0, 0);

void SavePicture(const Bitmap& b, const std::string& name)
{
    // The pictures go below the build directory; create_directories accepts folders that already
    // exist, so repeated runs simply write the files again.
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    b.SavePng((dir / name).string());
}

using platform::GetBValue;
using platform::GetGValue;
using platform::GetRValue;

// All three channels must be low, so pure red or blue does not count as dark, while black and dark
// grey line edges do.
bool IsDark(COLORREF c) { return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128; }
// Green and blue must be low as well, otherwise the white background with its red channel of 255
// would pass.
bool IsReddish(COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 120 && GetBValue(c) < 120; }

// Any pixel of the colour class within the square of the half size around the point.
template <class Pred> bool AnyNear(const Bitmap& b, Point p, int half, Pred pred)
{
    for (int y = p.y - half; y <= p.y + half; ++y) {
        for (int x = p.x - half; x <= p.x + half; ++x) {
            // The bounds are tested before Pixel is called, so a point close to the edge may be
            // probed with a square that sticks out of the bitmap.
            if (x >= 0 && y >= 0 && x < b.Width() && y < b.Height() && pred(b.Pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// The trial planes are counted from 0, one entry for each trial run: {0, 1} puts the first run in
// plane 1 and the second in plane 2.
BalancingSettings Settings(int trialRuns, std::vector<int> trialPlanes)
{
    BalancingSettings s;
    s.trialRuns = trialRuns;
    s.trialPlanes = std::move(trialPlanes);
    s.amplitudeUnit = L"mm/s";
    s.massUnit = L"g";
    return s;
}

}  // namespace

// Run 0 is the initial run, the next trialRuns runs are trial runs, and what follows are
// corrections numbered from 1. A trial label carries its plane number, not its own number, and a
// single trial run carries none. With two trial runs in planes {1, 1}, runs 1 and 2 are therefore
// both "TR2" and run 3 is "CR1". A trial run lacking an entry in the plane list is labelled as
// plane 1.
TEST(BalancingDiagramTest, RunLabelsFollowTrialRunsAndPlanes)
{
    struct Case {
        const char* name;
        int trialRuns;
        std::vector<int> planes;
        std::vector<std::wstring> labels;
    };
    const Case cases[] = {
        {"one trial run", 1, {0}, {L"IR", L"TR", L"CR1", L"CR2"}},
        {"trial runs in planes 1 and 2", 2, {0, 1}, {L"IR", L"TR1", L"TR2", L"CR1"}},
        {"both trial runs in plane 2", 2, {1, 1}, {L"IR", L"TR2", L"TR2", L"CR1", L"CR2"}},
        {"plane list too short", 2, {}, {L"IR", L"TR1", L"TR1", L"CR1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t m = 0; m < c.labels.size(); ++m) {
            EXPECT_EQ(BalancingRunLabel(static_cast<int>(m), c.trialRuns, c.planes), c.labels[m]) << m;
        }
    }
}

TEST(BalancingDiagramTest, TrialAndFirstCorrectionRunsStartAtTheInitialRun)
{
    // The initial run has no predecessor, which is reported as an empty optional, not as run 0.
    EXPECT_FALSE(BalancingRunLineStart(0, 1).has_value());
    const int expected1[] = {0, 0, 2, 3};  // runs 1..4 with one trial run
    for (int m = 1; m <= 4; ++m) {
        // An empty optional never equals an int, so this comparison also fails when a start run is
        // missing.
        EXPECT_EQ(BalancingRunLineStart(m, 1), expected1[m - 1]) << m;
    }
    // Runs 1 and 2 are trials and run 3 is the first correction, so all three start at run 0. Only
    // run 4 continues from the run before it. With a single trial run that chaining already begins
    // at run 3.
    const int expected2[] = {0, 0, 0, 3};  // runs 1..4 with two trial runs
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(BalancingRunLineStart(m, 2), expected2[m - 1]) << m;
    }
}

TEST(BalancingDiagramTest, ComponentCountDecidesSpokesAndTickStep)
{
    struct Case {
        int count;
        bool spokes;
        int step;
    };
    // The counts sit on both sides of each limit: the tick step goes from 1 to 2 between 19 and
    // 20, and the spokes vanish between 60 and 61 while the step stays 4.
    for (const Case& c : {Case{12, true, 1}, Case{19, true, 1}, Case{20, true, 2}, Case{60, true, 4},
                          Case{61, false, 4}}) {
        EXPECT_EQ(BalancingShowsSpokes(c.count), c.spokes) << c.count;
        EXPECT_EQ(BalancingComponentTickStep(c.count), c.step) << c.count;
    }
}

TEST(BalancingDiagramTest, SecondPlaneModeReadsItsOwnSetting)
{
    struct Case {
        int plane, job, own, mode;
    };
    // Plane 0 takes the job's mode and ignores the own setting. For plane 1 an own setting of 0
    // means the job's mode, 1 means mode 0, and 2 and 12 stand for themselves. So job 2 with own 0
    // gives 2, but job 2 with own 1 gives 0.
    for (const Case& c : {Case{0, 2, 5, 2}, Case{1, 2, 0, 2}, Case{1, 2, 1, 0}, Case{1, 0, 12, 12}, Case{1, 3, 2, 2}}) {
        EXPECT_EQ(BalancingPlaneMode(c.plane, c.job, c.own), c.mode) << c.plane << " " << c.job << " " << c.own;
    }
}

TEST(BalancingDiagramTest, ZeroIsAtTheTopAndTheDirectionFollowsTheJob)
{
    struct Case {
        int direction;
        bool look;
        bool clockwise;
    };
    Bitmap b = Bitmap::Create(300, 300);
    MemoryDc dc(b);
    // The look flag reverses directions 0 and 1: 0 is clockwise without it, 1 only with it.
    // Direction 2 is counterclockwise either way.
    for (const Case& c : {Case{0, false, true}, Case{0, true, false}, Case{1, true, true}, Case{1, false, false},
                          Case{2, true, false}, Case{2, false, false}}) {
        SCOPED_TRACE(std::to_string(c.direction) + (c.look ? " look" : ""));
        EXPECT_EQ(BalancingOrientation(c.direction, c.look).clockwise, c.clockwise);
        BalancingPolarDiagram d(dc);
        // The dial is read after Begin, which is given the area, the direction and the look flag
        // that its centre and sense depend on.
        d.Begin({0, 0, 300, 300}, c.direction, c.look);
        const PolarPainter& dial = d.Dial();
        const Point top = dial.PointAtDegrees(100, 0);
        EXPECT_EQ(top.x, dial.CenterX());
        // Pixel rows grow downwards, so the top of the dial has the smaller y.
        EXPECT_EQ(top.y, dial.CenterY() - 100);
        const Point quarter = dial.PointAtDegrees(100, 90);
        // A quarter turn separates the two senses: 90 degrees lies right of the centre when
        // clockwise and left of it otherwise, while 0 degrees would look the same in both.
        EXPECT_EQ(quarter.x, dial.CenterX() + (c.clockwise ? 100 : -100));
    }
}

TEST(BalancingDiagramTest, RadiiDeriveFromTheDial)
{
    Bitmap b = Bitmap::Create(320, 360);
    MemoryDc dc(b);
    BalancingPolarDiagram d(dc);
    // An empty vector list still lays out and paints the frame, so the radii can be checked on
    // their own.
    d.DrawVectors({0, 0, 320, 360}, {}, 0, false);
    const int r = d.Dial().Radius();
    // A dial too small would make the tenth and the differences below vanish in rounding, so the
    // test stops here in that case.
    ASSERT_GT(r, 50);
    EXPECT_EQ(d.InnerRadius(), r / 10);
    EXPECT_EQ(d.TickRadius(), r);
    EXPECT_GT(d.LabelRadius(), r);
    // The vectors stop short of the circle and the labels stand outside it, which keeps the rim
    // itself free for the ticks.
    EXPECT_LT(d.VectorRadius(), r);
    // The frame: a 2-pixel circle at the radius, the inner circle at a tenth of it.
    const Point c{d.Dial().CenterX(), d.Dial().CenterY()};
    EXPECT_TRUE(AnyNear(b, {c.x - r, c.y}, 1, IsDark));
    EXPECT_TRUE(AnyNear(b, {c.x, c.y + d.InnerRadius()}, 1, IsDark));
}

TEST(BalancingDiagramTest, VectorsEndScaledAtTheWeightSymbol)
{
    Bitmap b = Bitmap::Create(300, 340);
    MemoryDc dc(b);
    BalancingPolarDiagram d(dc);
    std::vector<Rect> played;
    // The callback paints nothing and only records the rectangle it is given. The end of each
    // vector can then be read from the centre of its symbol.
    d.SetSymbols([&](Dc&, const Rect& r) { played.push_back(r); return true; }, {});
    // The longest valid amplitude sets the scale: 100 reaches the full vector radius and 50 ends
    // at half of it. DBL_MAX marks a missing value and must not enter the maximum, or the other
    // two would shrink to the centre.
    const std::vector<std::complex<double>> vectors = {std::polar(100.0, 0.0), std::polar(50.0, M_PI / 2),
                                                       {DBL_MAX, 0.0}};
    d.DrawVectors({0, 0, 300, 340}, vectors, 0, false);
    ASSERT_EQ(played.size(), 2u);  // the vector without a value is left out
    const auto centreOf = [](const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    EXPECT_EQ(centreOf(played[0]), d.Dial().PointAtDegrees(d.VectorRadius(), 0));
    EXPECT_EQ(centreOf(played[1]), d.Dial().PointAtDegrees(std::lround(d.VectorRadius() * 0.5), 90));
    // The full-scale vector runs straight up from the centre.
    EXPECT_TRUE(AnyNear(b, {d.Dial().CenterX(), d.Dial().CenterY() - d.VectorRadius() / 2}, 1, IsDark));
}

TEST(BalancingDiagramTest, ComponentDialShowsSpokesUpToSixty)
{
    struct Case {
        int count;
        int spokes;
        int step;
    };
    for (const Case& c : {Case{12, 12, 1}, Case{61, 0, 4}}) {
        SCOPED_TRACE(c.count);
        Bitmap b = Bitmap::Create(320, 360);
        MemoryDc dc(b);
        BalancingPolarDiagram d(dc);
        // The same area is used for both counts, so only the number of components decides whether
        // spokes appear.
        d.DrawComponents({0, 0, 320, 360}, c.count, 1, 4, 0, false, 45);
        EXPECT_EQ(d.SpokeCount(), c.spokes);
        EXPECT_EQ(d.TickStep(), c.step);
        // Between the inner and the outer circle, on the spoke of component 2.
        const Point onSpoke = d.Dial().PointAtDegrees(d.Dial().Radius() * 0.6, 360.0 / c.count);
        // Component 1 is at 0 degrees, so component 2 is one division further: 360 / 12 = 30
        // degrees. At 0.6 of the radius the point is clear of both circles, so a dark pixel there
        // can only come from the spoke. With 61 components the place must stay empty.
        EXPECT_EQ(AnyNear(b, onSpoke, 1, IsDark), c.spokes > 0);
        SavePicture(b, "balancing_components_" + std::to_string(c.count) + ".png");
    }
}

TEST(BalancingDiagramTest, ArcLabelMovesInFiveDegreeStepsAtMostTenTimes)
{
    struct Case {
        const char* name;
        double arc;
        // The label overlaps the symbol while its angle is on this side of the limit.
        double clearBelow;
        // A label is clear below clearBelow or above clearAbove. Limits of 1000 below or -1000
        // above are met by all angles tried here, while -1000 below together with 1000 above are
        // met by none.
        double clearAbove;
        double expected;
    };
    // The search starts at half the arc. A positive or zero arc moves the label down, a negative
    // one up. With arc 80 and limit 31 it tries 40, 35 and 30, and 30 is the first angle below 31.
    // If nothing is clear it stops after ten steps, 50 degrees from the start: 40 - 50 = -10.
    const Case cases[] = {
        {"clear at once", 80, 1000, -1000, 40},
        {"two steps down", 80, 31, 1000, 30},
        {"never clears, positive", 80, -1000, 1000, 40 - 50},
        {"negative arc moves up", -80, -1000, -31, -30},
        {"never clears, negative", -80, -1000, 1000, -40 + 50},
        {"zero arc moves down", 0, -1000, 1000, -50},
    };
    const Rect symbol{0, 0, 10, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const auto rectAt = [&](double degrees) {
            ++calls;
            const bool clear = degrees < c.clearBelow || degrees > c.clearAbove;
            // Compared with the symbol at 0 to 10, the first rectangle lies well apart and the
            // second overlaps its corner.
            return clear ? Rect{100, 100, 110, 110} : Rect{5, 5, 15, 15};
        };
        EXPECT_DOUBLE_EQ(BalancingArcLabelAngle(c.arc, symbol, rectAt), c.expected);
        // Eleven is the first angle plus ten moves; more calls would mean the search had passed
        // its limit.
        EXPECT_LE(calls, 11);
    }
}

TEST(BalancingDiagramTest, SlidingBlockArcIsRedAndItsLabelAvoidsTheSymbol)
{
    Bitmap b = Bitmap::Create(320, 360);
    MemoryDc dc(b);
    BalancingPolarDiagram d(dc);
    // The symbol is filled blue, which IsReddish rejects, so it cannot be taken for the arc.
    d.SetSymbols([](Dc& dc, const Rect& r) { dc.FillRect(r, Brush::Solid(Rgb(0, 0, 255))); return true; }, {});
    // A short arc: the label at half the angle starts on the symbol and is moved off it.
    const std::complex<double> v = std::polar(100.0, 20 * M_PI / 180);
    d.DrawVectorWithArc({0, 0, 320, 360}, v, 0, false, 200, true);
    // Half of the 20 degree arc is 10, so a smaller angle shows that the label was moved, and
    // moved downwards.
    EXPECT_LT(d.ArcLabelAngle(), 10.0);
    // The remainder is 0 when the distance from 10 is a whole number of 5 degree steps.
    EXPECT_NEAR(std::remainder(10.0 - d.ArcLabelAngle(), 5.0), 0.0, 1e-9);
    // Two endings are valid: the label is clear of the symbol, or all ten steps were used and it
    // stays at -40 degrees even if it overlaps.
    EXPECT_TRUE(Intersect(d.ArcLabelRect(), d.SymbolRect()).IsEmpty() || d.ArcLabelAngle() == 10.0 - 50);
    // The arc runs on the dial circle between 0 and the angle.
    EXPECT_TRUE(AnyNear(b, d.Dial().PointAtDegrees(d.Dial().Radius(), 10), 1, IsReddish));
    // The arc covers only 0 to 20 degrees, so the circle at 90 degrees keeps its own colour.
    EXPECT_FALSE(AnyNear(b, d.Dial().PointAtDegrees(d.Dial().Radius(), 90), 1, IsReddish));
    SavePicture(b, "balancing_arc.png");

    // Without the arc nothing red is drawn.
    BalancingPolarDiagram plain(dc);
    // The same bitmap is drawn again, so the red arc of the first drawing has to be painted over
    // before the check below can hold.
    plain.DrawVectorWithArc({0, 0, 320, 360}, v, 0, false, 200, false);
    EXPECT_FALSE(AnyNear(b, plain.Dial().PointAtDegrees(plain.Dial().Radius(), 10), 1, IsReddish));
}

TEST(BalancingDiagramTest, RunsPlotLinesAndLabelsOfOnePlane)
{
    Bitmap b = Bitmap::Create(400, 400);
    MemoryDc dc(b);
    std::vector<BalancingPlaneData> planes(1);
    planes[0].runs = {{4, 0}, {0, 3}, {-2, -2}, {1, 1}, {DBL_MAX, 0}};
    BalancingRunsPlot plot(dc, planes, Settings(1, {0}));
    plot.DrawAllPlanes({0, 0, 400, 400});
    // A single plane needs no heading to tell it from another, so no title is drawn.
    EXPECT_TRUE(plot.Titles().empty());
    // The fifth run has no value but still has its label in the list. Labels go by run number, so
    // leaving one out would shift those after it.
    ASSERT_EQ(plot.RunLabels(), (std::vector<std::wstring>{L"IR", L"TR", L"CR1", L"CR2", L"CR3"}));
    const std::vector<Point>& p = plot.RunPoints();
    // Four valid runs give three lines, as the initial run starts none and the run without a value
    // gets none.
    ASSERT_EQ(plot.RunLines().size(), 3u);
    EXPECT_EQ(plot.RunLines()[0], std::make_pair(p[0], p[1]));
    EXPECT_EQ(plot.RunLines()[1], std::make_pair(p[0], p[2]));
    EXPECT_EQ(plot.RunLines()[2], std::make_pair(p[2], p[3]));
    // Only the first four runs have a place in the picture, so the loop leaves out the fifth.
    for (int m = 0; m < 4; ++m) {
        EXPECT_TRUE(AnyNear(b, p[static_cast<std::size_t>(m)], 1, IsReddish)) << m;
    }
    SavePicture(b, "balancing_runs_one_plane.png");
}

TEST(BalancingDiagramTest, TwoPlanesSplitBothPicturesIntoHalves)
{
    Bitmap b = Bitmap::Create(640, 360);
    MemoryDc dc(b);
    std::vector<BalancingPlaneData> planes(2);
    planes[0].runs = {{4, 0}, {0, 3}, {1, 1}, {2, 2}};
    planes[1].runs = {{1, 4}, {2, 1}, {-3, 0}, {0, -1}};
    BalancingRunsPlot plot(dc, planes, Settings(2, {0, 1}));
    plot.DrawAllPlanes({0, 0, 640, 360});
    ASSERT_EQ(plot.Titles(), (std::vector<std::wstring>{L"Plane A", L"Plane B"}));
    // The 640 pixel width is halved at 320, and neither heading may cross into the other plane's
    // half.
    EXPECT_LE(plot.TitleRects()[0].right, 320);
    EXPECT_GE(plot.TitleRects()[1].left, 320);
    EXPECT_EQ(plot.RunLabels(), (std::vector<std::wstring>{L"IR", L"TR1", L"TR2", L"CR1"}));
    for (const Point& p : plot.RunPoints()) {
        EXPECT_GE(p.x, 320);  // the last plane drawn is the right one
    }
    for (const auto& [from, to] : plot.RunLines()) {
        // The middle of a line is away from the symbols at its ends, so red found there belongs to
        // the line. Halving integers may be a pixel off, which AnyNear allows for.
        const Point mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
        EXPECT_TRUE(AnyNear(b, mid, 1, IsReddish)) << mid.x << "," << mid.y;
    }
    SavePicture(b, "balancing_runs_two_planes.png");

    Bitmap panelBitmap = Bitmap::Create(640, 420);
    MemoryDc panelDc(panelBitmap);
    BalancingSettings s = Settings(2, {0, 1});
    s.jobMode = 0;
    // The first plane follows the job's mode 0 and the second its own mode 12, so one panel shows
    // an angle dial beside a component dial.
    s.plane2Mode = 12;
    BalancingResultPanel panel(panelDc, s);
    BalancingPlaneResult first;
    first.angle = 35;
    first.mass = 12.5;
    first.correction = std::polar(80.0, 35 * M_PI / 180);
    first.slidingArc = true;
    BalancingPlaneResult second;
    // Only one mass is set. The row of the other must still appear, with a dash in place of the
    // value.
    second.mass1 = 3.2;
    second.component1 = 2;
    second.component2 = 3;  // mass 2 missing
    const BalancingPlaneResult results[] = {first, second};
    panel.Draw({0, 0, 640, 420}, results);
    ASSERT_EQ(panel.Titles(), (std::vector<std::wstring>{L"Plane 1", L"Plane 2"}));
    EXPECT_EQ(panel.PlaneAreas()[0], (Rect{0, 0, 320, 420}));
    EXPECT_EQ(panel.PlaneAreas()[1], (Rect{320, 0, 640, 420}));
    const auto& rows = panel.Rows();
    // Mode 0 lists an angle and a mass, whereas mode 12 lists a mass and a component for each of
    // two weights. The sizes are asserted first because the lines below index into the rows.
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][0].label, L"Angle:");
    EXPECT_EQ(rows[0][0].unit, L"[\u00b0]");
    EXPECT_EQ(rows[0][1].label, L"Mass:");
    EXPECT_EQ(rows[0][1].unit, L"[g]");
    ASSERT_EQ(rows[1].size(), 4u);
    EXPECT_EQ(rows[1][0].label, L"Mass 1:");
    EXPECT_EQ(rows[1][1].label, L"Component 1:");
    EXPECT_EQ(rows[1][1].value, L"2");
    EXPECT_EQ(rows[1][2].value, L"-");  // no value
    // A component is a plain number, so its unit stays empty rather than showing empty brackets.
    EXPECT_EQ(rows[1][3].unit, L"");
    // Rows count up from the bottom: the first row shown is the fifth from the bottom.
    const int h = rows[1][0].rect.Height();
    EXPECT_EQ(rows[1][0].rect.bottom, 420 - 4 * h);
    // The last of the four rows ends one row height above the lower edge, which leaves the bottom
    // row empty.
    EXPECT_EQ(rows[1][3].rect.bottom, 420 - h);
    // The angle dial has no spokes; the component dial has one for each of its 12 components.
    EXPECT_EQ(panel.SpokeCounts(), (std::vector<int>{0, 12}));
    SavePicture(panelBitmap, "balancing_result_two_planes.png");
}

TEST(BalancingDiagramTest, DrawersPutTheContextBack)
{
    Bitmap b = Bitmap::Create(200, 200);
    MemoryDc dc(b);
    // An uncommon colour and a width of 3 make a pen left behind by the drawer easy to tell from
    // the one selected here.
    const Pen pen = Pen::Solid(Rgb(1, 2, 3), 3);
    dc.Select(pen);
    dc.Select(Brush::Solid(Rgb(4, 5, 6)));
    dc.SetBkMode(OPAQUE);
    {
        // The inner block ends the diagram's life before the checks, so the context counts as
        // restored whether that happens after drawing or in the destructor.
        BalancingPolarDiagram d(dc);
        d.DrawComponents({0, 0, 200, 200}, 8, 1, 2, 1, true, 0);
    }
    EXPECT_EQ(dc.GetPen(), pen);
    EXPECT_EQ(dc.GetBrush().colour, Rgb(4, 5, 6));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
}
