/*
 * Drives a ZdmWindow of 800 by 480 through its setters and through simulated mouse, time and
 * paint, then reads back its numbers, its selection and its pixels. Each test of the fixture
 * starts from the same small model, whose edges decide which vertices are neighbours and whose
 * direction ids decide the stepping order. Pixel checks first let the driver draw, then look up a
 * vertex in the last drawn points and compare the colour there with the dark scheme. That scheme
 * is a global setting, put in place before the window exists and put back after it is gone.
 */
#include "zdm/ZdmWindow.hpp"

#include "TestPaths.hpp"
#include "instrument/ColourScheme.hpp"
#include "support/GuiDriver.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

// The 3D model view: its transform against an independent computation, the wheel and resize
// anchors, the animation and amplitude rules, the drawn scene, and the selection and navigation
// of the measuring workflow.

namespace {

namespace fs = std::filesystem;
using zdm::Direction;
using zdm::Model;
using zdm::Vertex;
using zdm::ZdmWindow;

// A python that has numpy: the one on the path, else the system's; empty without one.
std::string PythonWithNumpy()
{
    // An empty candidate would leave a command that starts with the option, so it is passed over.
    // The import itself is the test: exit status 0 means that this python has numpy.
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' 2>/dev/null").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

// A pump on a base: vertices a..f, edges of a frame, directions at a (3, 5, 9), b (1) and e (7).
Model SampleModel()
{
    Model m;
    m.vertices = {{"a", 0.0, 0.0, 0.0}, {"b", 1.0, 0.0, 0.0}, {"c", 1.0, 0.5, 0.0},
                  {"d", 0.0, 0.5, 0.0}, {"e", 0.5, 0.25, 0.6}, {"f", 2.0, 2.0, 2.0}};
    // The frame a-b-c-d with its apex e makes b, d and e the neighbours of a. Vertex f has no edge
    // and no direction, so it counts for the extent of the model but not for the navigation.
    m.edges = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}, {"a", "e"}, {"b", "e"}, {"c", "e"}, {"d", "e"}};
    // Angles are in radians: an elevation of 1.5707963 points straight up. Vertices c, d and f
    // stay without directions, which lets the tests see that such vertices are passed over.
    m.dirs = {{3, "a", 0.0, 0.0}, {5, "a", 1.5707963, 0.0}, {9, "a", 0.0, 1.5707963},
              {1, "b", 0.0, 0.0}, {7, "e", 0.0, 1.5707963}};
    return m;
}

class ModelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scheme is shared by the whole process, so it is kept for TearDown; otherwise later
        // tests would draw in the dark colours.
        savedScheme = widgets::GetGuiMetrics().scheme;
        widgets::GetGuiMetrics().scheme = ColourScheme::Dark();
        ASSERT_TRUE(top.CreateTop({0, 0, 800, 480}, gui::WS_VISIBLE | gui::WS_CLIPCHILDREN, L"zdm"));
        view = std::make_unique<ZdmWindow>(&top, gui::Rect{0, 0, 800, 480});
        view->SetModelData(SampleModel());
    }
    void TearDown() override
    {
        // The view goes while its parent window and the dark scheme are still there.
        view.reset();
        widgets::GetGuiMetrics().scheme = savedScheme;
    }

    // Members are built in this order and destroyed in reverse, so the driver is there before the
    // windows and outlives them.
    gui::test::Driver driver{{800, 480}};
    gui::TopWindow top;
    std::unique_ptr<ZdmWindow> view;
    ColourScheme savedScheme;
};

TEST_F(ModelViewTest, ProjectPointMatchesAnIndependentComputation)
{
    const std::string python = PythonWithNumpy();
    if (python.empty()) {
        GTEST_SKIP() << "no python with numpy";
    }
    km7test::TempDir dir;
    // A fixed seed gives the same views and points on each run, so a failure can be repeated.
    // Angles up to 7 radians go past a full turn of about 6.28.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> angle(-7.0, 7.0), zoom(0.1, 500.0), shift(-300.0, 300.0), coordinate(-3.0, 3.0);
    std::ostringstream rows;
    // 17 digits carry a double through text unchanged. With fewer, the rounding of the file could
    // exceed the 1e-12 allowed by the script.
    rows.precision(17);
    int count = 0;
    for (int view_i = 0; view_i < 20; ++view_i) {
        const double a = angle(random), e = angle(random), s = zoom(random), sx = shift(random), sy = shift(random);
        view->SetView(a, e, s, sx, sy);
        for (int p_i = 0; p_i < 5; ++p_i) {
            const zdm::Point3 p{coordinate(random), coordinate(random), coordinate(random)};
            const zdm::ViewPoint q = view->ProjectPoint(p);
            // Ten columns: five for the view, three for the model point and two for the window's
            // answer. The script cuts its rows by these positions, so both have to change
            // together.
            rows << a << ' ' << e << ' ' << s << ' ' << sx << ' ' << sy << ' ' << p[0] << ' ' << p[1] << ' ' << p[2]
                 << ' ' << q.x << ' ' << q.y << '\n';
            ++count;
        }
    }
    std::ofstream(dir / "views.txt") << rows.str();
    const zdm::Point3 c = view->GetCentroid();
    std::ofstream check(dir / "check.py");
    check.precision(17);
    // Points are row vectors: centred on the centroid, scaled, turned about z and then about x,
    // then moved to the window centre plus the shift. With both angles 0, scale 100 and a point 1
    // to the right of the centroid, x is 100 + 400 = 500 and y is 240. W and H repeat the size
    // given in SetUp. The error is relative, but absolute for expected values below 1.
    check << "import numpy as np, sys\n"
                                       "c = np.array([" << c[0] << ", " << c[1] << ", " << c[2] << "])\n"
                                       "W, H = 800, 480\n"
                                       "worst = 0.0\n"
                                       "for row in np.loadtxt(sys.argv[1], ndmin=2):\n"
                                       "    A, E, s, sx, sy = row[:5]; p = row[5:8]; q = row[8:10]\n"
                                       "    Rz = np.array([[np.cos(A), -np.sin(A), 0], [np.sin(A), np.cos(A), 0], [0, 0, 1]])\n"
                                       "    Rx = np.array([[1, 0, 0], [0, np.cos(E), np.sin(E)], [0, -np.sin(E), np.cos(E)]])\n"
                                       "    r = (s * (p - c)) @ Rz @ Rx\n"
                                       "    expect = np.array([r[0] + W / 2 + sx, r[1] + H / 2 + sy])\n"
                                       "    worst = max(worst, np.max(np.abs(expect - q)) / max(1.0, np.max(np.abs(expect))))\n"
                                       "print('ok' if worst < 1e-12 else 'worst %g' % worst)\n";
    // This stream has a name and would stay open until the end of the test, so it is closed by
    // hand to have the script complete on disk before python runs.
    check.close();
    std::string out;
    const std::string command = python + " '" + (dir / "check.py").string() + "' '" + (dir / "views.txt").string() + "' 2>&1";
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    EXPECT_EQ(out, "ok\n");
    // Shows that the loops did write their 20 * 5 rows, since the script also prints ok for fewer.
    EXPECT_EQ(count, 100);
}

TEST_F(ModelViewTest, WheelStepKeepsTheModelPointUnderTheMouse)
{
    view->FitToWindow();
    const gui::Point mouse{610, 130};
    // The model point under the mouse: the inverse of the view for z = 0 of the view's frame is
    // not needed; a window point that a model point projects to is tracked instead.
    const zdm::Point3 p{1.0, 0.5, 0.0};
    // The shift is added in window pixels, so adding the gap between the mouse and the projected
    // point puts p exactly under the mouse. The arguments are worked out before the call, from the
    // old view.
    view->SetView(view->GetAzimuth(), view->GetElevation(), view->GetScale(),
                  view->GetShiftX() + (mouse.x - view->ProjectPoint(p).x),
                  view->GetShiftY() + (mouse.y - view->ProjectPoint(p).y));
    ASSERT_NEAR(view->ProjectPoint(p).x, mouse.x, 1e-9);
    const double scale = view->GetScale();
    // The wheel goes to the window with the focus.
    view->SetFocus();
    // The mouse point is relative to the drawing surface, while the driver wants the position with
    // the surface's corner added.
    const gui::Rect surface = view->SurfaceRect();
    const gui::Point at{surface.left + mouse.x, surface.top + mouse.y};
    driver.Wheel(at, 1);
    // One step multiplies the scale by 1.2. With the shift left alone, a point 100 pixels from the
    // shifted centre would move to 120, so the view has to take back those 20 pixels to hold the
    // point.
    EXPECT_DOUBLE_EQ(view->GetScale(), scale * 1.2);
    EXPECT_NEAR(view->ProjectPoint(p).x, mouse.x, 1e-6);
    EXPECT_NEAR(view->ProjectPoint(p).y, mouse.y, 1e-6);
    driver.Wheel(at, -1);
    EXPECT_NEAR(view->GetScale(), scale, 1e-9);
    EXPECT_NEAR(view->ProjectPoint(p).x, mouse.x, 1e-6);
}

TEST_F(ModelViewTest, ResizeKeepsTheSelectedVertexWhereItWasAsAFraction)
{
    view->FitToWindow();
    // The selected vertex is the anchor of a resize, so the vertex tracked below has to be the one
    // that carries the selection.
    ASSERT_TRUE(view->SelectDirection(7));  // at vertex e
    const zdm::Point3 e{0.5, 0.25, 0.6};
    struct Case {
        const char* name;
        int cx;
        int cy;
    };
    // The cases build on each other: 800 by 480 becomes 600 by 480, then 600 by 300, then 900 by
    // 400. A point at x 400 of 800 has to land at 300 of 600.
    for (const Case& c : {Case{"width only", 600, 480}, Case{"height only", 600, 300}, Case{"both", 900, 400}}) {
        SCOPED_TRACE(c.name);
        const gui::Size before = view->GetStoredSize();
        const zdm::ViewPoint q = view->ProjectPoint(e);
        view->Move({0, 0, c.cx, c.cy});
        EXPECT_EQ(view->GetStoredSize(), (gui::Size{c.cx, c.cy}));
        const zdm::ViewPoint moved = view->ProjectPoint(e);
        EXPECT_NEAR(moved.x / c.cx, q.x / before.cx, 1e-12);
        EXPECT_NEAR(moved.y / c.cy, q.y / before.cy, 1e-12);
    }
}

TEST_F(ModelViewTest, AnimationStepsAndAmplitudeScale)
{
    // The setting is limited to 0..1 and stored as a fifth of itself: 3.0 counts as 1 and gives
    // 0.2, -1.0 gives 0, and 0.5 gives 0.1, which the amplitude check at the end relies on.
    view->SetVibrationScale(3.0);
    EXPECT_DOUBLE_EQ(view->GetVibrationScale(), 0.2);
    view->SetVibrationScale(-1.0);
    EXPECT_DOUBLE_EQ(view->GetVibrationScale(), 0.0);
    view->SetVibrationScale(0.5);
    EXPECT_DOUBLE_EQ(view->GetVibrationScale(), 0.1);

    struct Case {
        const char* name;
        // The mean is geometric: 4 and 16 give the root of 64, which is 8, where the arithmetic
        // mean would be 10. One animation step is then 1 / (2.5 * 8) / 20 = 0.0025.
        std::vector<double> frequencies;
        double period;
    };
    // A frequency of 0 or less takes no part in the mean; none left: steps of 1/20.
    for (const Case& c : {Case{"4 and 16 Hz", {4.0, 16.0}, 1.0 / (2.5 * 8.0)}, Case{"with 0 and -3 Hz", {0.0, 8.0, -3.0}, 1.0 / 20.0},
                          Case{"only 0 Hz", {0.0}, 1.0}}) {
        SCOPED_TRACE(c.name);
        zdm::ZdmProject::ShapeTable shapes;
        for (double f : c.frequencies) {
            shapes[3].push_back({0.01, 0.5, f});
        }
        view->SetShapes(shapes);
        // New shapes start the time again at 0; without that the second case would begin at the
        // first one's step.
        EXPECT_EQ(view->GetTime(), 0.0);
        // At time 0 nothing moves, whatever the phase.
        const zdm::Point3 rest = view->GetDisplacement(SampleModel().vertices[0]);
        EXPECT_EQ(rest, (zdm::Point3{0.0, 0.0, 0.0}));
        view->AnimationStep();
        // The two cases with special names bring their own values here, so the period of the table
        // counts for the first case alone. The names are compared as strings because comparing the
        // char pointers would compare addresses.
        const double expected = c.name == std::string("with 0 and -3 Hz") ? 1.0 / (2.5 * 8.0) / 20.0
                                : c.name == std::string("only 0 Hz")       ? 1.0 / 20.0
                                                                            : c.period / 20.0;
        EXPECT_TRUE(std::isfinite(view->GetTime()));
        EXPECT_NEAR(view->GetTime(), expected, 1e-15);
    }
    // The largest amplitude swings by the vibration scale times the model radius.
    zdm::ZdmProject::ShapeTable shapes;
    shapes[3] = {{0.002, 0.0, 10.0}};
    shapes[7] = {{0.004, 0.0, 10.0}};
    shapes[42] = {{1.0, 0.0, 10.0}};  // no direction of the model: not looked at
    view->SetShapes(shapes);
    const double r = view->GetModelRadius(view->GetCentroid());
    // 0.1 is the vibration scale left from above and 0.004 the largest amplitude among the model's
    // directions. Had direction 42 counted, the divisor would be 1.0 and the scale 250 times
    // smaller.
    EXPECT_DOUBLE_EQ(view->GetAmplitudeScale(), 0.1 * r / 0.004);
    view->SetShapes({});
    // With no shapes there is no largest amplitude to divide by, and the scale is 0 instead of an
    // infinite value.
    EXPECT_EQ(view->GetAmplitudeScale(), 0.0);
}

TEST_F(ModelViewTest, SceneShowsVerticesArrowsAndSkipsPlacesThatAreNotFinite)
{
    Model m = SampleModel();
    // An infinite coordinate taken into the centroid would spoil the projection of every other
    // point, so the centroid is checked to be finite below.
    m.vertices.push_back({"far", std::numeric_limits<double>::infinity(), 0.0, 0.0});
    m.edges.push_back({"a", "far"});
    // An edge end counts as a place of its own even when no vertex has that id, which is why
    // "nowhere" turns up among the drawn points.
    m.edges.push_back({"a", "nowhere"});
    view->SetModelData(m);
    view->ShowDirectionLabels(true);
    view->SetReferenceDirection(7);
    view->SetMeasuredDirections({1});
    view->FitToWindow();
    // Pending work runs first, so the points and pixels read below come from the scene with these
    // settings.
    driver.RunUntilIdle();
    const auto& points = view->LastVertexPoints();
    EXPECT_EQ(points.count("far"), 0u);
    ASSERT_EQ(points.count("b"), 1u);
    EXPECT_TRUE(std::isfinite(view->GetCentroid()[0]));
    // An id that names no vertex stands at the top-left corner.
    ASSERT_EQ(points.count("nowhere"), 1u);
    EXPECT_EQ(points.at("nowhere").x, 0.0);
    const gui::Bitmap shot = driver.Snapshot({0, 0, 800, 480});
    const ColourScheme dark = ColourScheme::Dark();
    const zdm::ViewPoint b = points.at("b");
    EXPECT_EQ(shot.Pixel(static_cast<int>(b.x), static_cast<int>(b.y)), dark.Get(SchemeColour::ZdmVertices));
    EXPECT_EQ(shot.Pixel(5, 470), dark.Get(SchemeColour::Background));
    // The selected vertex (a) carries the big dot of the selected vertices.
    const zdm::ViewPoint a = points.at("a");
    // Three pixels beside the centre still lie within the big dot. Direction 3 is selected from
    // the start, which makes a the selected vertex.
    EXPECT_EQ(shot.Pixel(static_cast<int>(a.x) + 3, static_cast<int>(a.y)), dark.Get(SchemeColour::ZdmSelectedVertices));
    EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / "zdm_model_view.png").string()));
}

TEST_F(ModelViewTest, SelectionFollowsTheWorkflowRules)
{
    // Directions 3, 5 and 9 at vertex a; 5 measured and hidden: 3 → 9 → 3.
    view->SetMeasuredDirections({5});
    view->SetHideMeasured(true);
    ASSERT_TRUE(view->SelectDirection(3));
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(view->SelectNextDirection());
        order.push_back(view->GetSelectedDirection());
    }
    // Stepping stays at the vertex: 7 lies between 3 and 9 but belongs to e, so it does not come
    // up. Direction 5 is left out while hidden, and after the largest id the order starts over.
    EXPECT_EQ(order, (std::vector<int>{9, 3, 9}));
    // A refused selection leaves the old one in place.
    EXPECT_FALSE(view->SelectDirection(5));
    EXPECT_EQ(view->GetSelectedDirection(), 9);
    // From an id that is not selectable, previous selects the largest selectable one.
    view->SetHideMeasured(false);
    // A hidden direction cannot be selected directly, so it is selected first and hidden
    // afterwards.
    ASSERT_TRUE(view->SelectDirection(5));
    view->SetHideMeasured(true);
    ASSERT_TRUE(view->SelectPreviousDirection());
    EXPECT_EQ(view->GetSelectedDirection(), 9);

    // The current vertex cycles through a and its neighbours that have a selectable direction.
    view->SetHideMeasured(false);
    ASSERT_TRUE(view->SelectDirection(3));
    // d is a neighbour of a as well but has no direction, so it is not a candidate.
    EXPECT_EQ(view->CandidateVertices("a"), (std::set<std::string>{"a", "b", "e"}));
    std::vector<std::string> vertices;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(view->NextVertex());
        vertices.push_back(view->GetCurrentVertex());
    }
    // The candidates are taken in id order and wrap around. Since a, b and e are joined to one
    // another, the set is the same from whichever of them the cycle is looked at.
    EXPECT_EQ(vertices, (std::vector<std::string>{"b", "e", "a", "b"}));
    EXPECT_TRUE(view->IsVertexChanged());
    // Moving through the vertices has marked a change; this call then selects a direction at the
    // current vertex b, which has direction 1 alone.
    ASSERT_TRUE(view->SelectDirectionAtVertex());
    EXPECT_EQ(view->GetSelectedDirection(), 1);

    // After a measurement the selection moves to an unmeasured direction at the vertex, else a
    // neighbour's, else any.
    struct Case {
        const char* name;
        std::set<std::int32_t> measured;
        std::int32_t from;
        bool result;
        std::int32_t selected;
    };
    for (const Case& c : {Case{"still unmeasured", {}, 3, true, 3}, Case{"next at the vertex", {3}, 3, true, 5},
                          Case{"a neighbour's", {3, 5, 9}, 3, true, 1}, Case{"any other", {1, 3, 5, 9}, 1, true, 7},
                          Case{"all measured", {1, 3, 5, 7, 9}, 7, false, 7}}) {
        SCOPED_TRACE(c.name);
        // The measured set goes in after the selection, as it does when the selected direction has
        // just been measured. Clearing it first keeps one case from affecting the next.
        view->SetMeasuredDirections({});
        ASSERT_TRUE(view->SelectDirection(c.from));
        view->SetMeasuredDirections(c.measured);
        EXPECT_EQ(view->SelectNextUnmeasured(), c.result);
        EXPECT_EQ(view->GetSelectedDirection(), c.selected);
    }

    // Without directions shown nothing can be selected.
    view->ShowDirections(false);
    EXPECT_FALSE(view->SelectDirection(3));
    EXPECT_FALSE(view->SelectNextDirection());
    EXPECT_TRUE(view->CandidateVertices("a").empty());
    EXPECT_FALSE(view->NextVertex());
}

TEST_F(ModelViewTest, ModelWithoutDirectionsOrFileHasNoSelection)
{
    // Values unlike a fresh view's make it visible if loading or fitting were to reset them.
    view->SetView(1.0, 1.0, 3.0, 0.0, 0.0);
    view->SetModel(L"/nonexistent/mesh");
    EXPECT_EQ(view->GetSelectedDirection(), 0);
    EXPECT_TRUE(view->GetSelectedVertex().empty());
    EXPECT_FALSE(view->SelectNextDirection());
    // A model without camera leaves the view as it was.
    EXPECT_EQ(view->GetAzimuth(), 1.0);
    EXPECT_EQ(view->GetScale(), 3.0);
    view->FitToWindow();
    // An empty model has no extent to fit, so the scale stays as it was.
    EXPECT_EQ(view->GetScale(), 3.0);
    driver.RunUntilIdle();
}

TEST_F(ModelViewTest, BlinkTimerHidesUnmeasuredArrowsEvery250Milliseconds)
{
    view->FitToWindow();
    view->SetMeasuredDirections({1});
    view->SetBlinkUnmeasured(true);
    // The selected direction (3) blinks as well while unmeasured; direction 1 is measured.
    std::vector<bool> phases;
    // Each pass moves the time on by exactly one blink period, so the phase has to flip every
    // time, starting from on.
    for (int i = 0; i < 4; ++i) {
        driver.Advance(250);
        phases.push_back(view->GetBlinkOn());
    }
    EXPECT_EQ(phases, (std::vector<bool>{false, true, false, true}));
    const ColourScheme dark = ColourScheme::Dark();
    // Direction 9 at a points up (+z): its arrow runs straight up from a's point.
    auto arrowPixel = [&] {
        const zdm::ViewPoint a = view->LastVertexPoints().at("a");
        const gui::Bitmap shot = driver.Snapshot({0, 0, 800, 480});
        int hits = 0;
        for (int dy = 10; dy <= 20; ++dy) {
            hits += shot.Pixel(static_cast<int>(a.x), static_cast<int>(a.y) - dy) == dark.Get(SchemeColour::ZdmDirs);
        }
        return hits;
    };
    // The on phase is the one in which unmeasured arrows are hidden, so no hit is expected here
    // and some are after one more period.
    ASSERT_TRUE(view->GetBlinkOn());
    EXPECT_EQ(arrowPixel(), 0);
    driver.Advance(250);
    ASSERT_FALSE(view->GetBlinkOn());
    EXPECT_GT(arrowPixel(), 0);
}

TEST_F(ModelViewTest, LeftButtonDragPansByTheMovement)
{
    view->FitToWindow();
    const double x = view->GetShiftX();
    const double y = view->GetShiftY();
    const gui::Rect surface = view->SurfaceRect();
    driver.Drag({surface.left + 200, surface.top + 200}, {surface.left + 260, surface.top + 170});
    // The pan is pixel for pixel and does not depend on the scale: from (200, 200) to (260, 170)
    // is 60 right and 30 up, and up is negative.
    EXPECT_DOUBLE_EQ(view->GetShiftX(), x + 60);
    EXPECT_DOUBLE_EQ(view->GetShiftY(), y - 30);
    // A capture kept after the button is released would go on sending mouse input to the view.
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);
}

}  // namespace
