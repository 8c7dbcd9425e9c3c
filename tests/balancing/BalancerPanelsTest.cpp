/*
 * Checks the drawing helpers of the balancer run window first on their own and then inside a real
 * window. The plain tests draw into a 300 x 300 memory bitmap and judge the result by single
 * pixels or by counting red ones. The fixture tests write a project to a temporary folder, close
 * it, reopen it through the run set and build the window on that run set. The window works on the
 * run set by pointer, so it has to go before the run set is closed. Tests that loop over several
 * projects repeat this teardown and empty the folder between rounds.
 */
#include "../widgets/KeyBarFixture.hpp"
#include "TestPaths.hpp"
#include "balancing/BalancerMeasWnd.hpp"
#include "balancing/BalancerPanels.hpp"
#include "projects/ProjectBalancer.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The pictures of the balancer run window: the polar scale and graph, the correction picture with
// its arc, and where a column puts its rotor picture and graph.

namespace {

using namespace k6120;
namespace fs = std::filesystem;

constexpr std::uint64_t BALANCER_PANELS_TIME = 0x01DC000000000000ull;

// Compares colours exactly, so blended edge pixels are not counted. A result of 0 therefore means
// that no pixel has the pure colour, not that nothing similar was drawn.
int CountPixels(const gui::Bitmap& bitmap, gui::COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            n += bitmap.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// The scale is the next step at or above the largest amplitude: 2.5 gives 3, 10.5 gives 12, and
// 1.0 is already a step and stays. Zero, negative and missing amplitudes give scale 0, which the
// graph treats as having no scale. The tolerance is relative, so the cases expecting 0 must match
// exactly.
TEST(BalancerPolarScaleTest, LargestAmplitudeRisesToTheNextFineStep)
{
    struct Case {
        double largest, scale;
    } cases[] = {{2.5, 3.0}, {0.013, 0.016}, {1.0, 1.0}, {10.5, 12.0}, {7.0, 8.0}, {0.0, 0.0}, {-1.0, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(BalancerPolarScale(c.largest), c.scale, c.scale * 1e-9) << c.largest;
    }
    EXPECT_EQ(BalancerPolarScale(NoValue()), 0.0);
}

// The vector has amplitude 3.0, so at scale 3 it reaches the rim, where the test looks for its
// disc one pixel inside the right edge. At scale 0 there is nothing to divide by, and the graph
// must leave out both the vector and the title although a unit and a vector are set.
TEST(BalancerPolarGraphTest, NoScaleDrawsNeitherTitleNorPoints)
{
    for (const double scale : {0.0, 3.0}) {
        SCOPED_TRACE(scale);
        BalancerPolarGraph graph;
        graph.SetScale(scale);
        graph.SetUnitText(L"mm/s");
        graph.SetCurrentVector(3.0, 0.0);
        gui::MemoryDc dc(gui::Bitmap::Create(300, 300));
        graph.Draw(dc, {0, 0, 300, 300});
        const gui::Bitmap& bitmap = dc.Target();
        const PolarPainter& dial = graph.Dial();
        // The vector at full scale and 0° is a red disc on the right end of the outer circle.
        const gui::COLORREF atTip = bitmap.Pixel(dial.CenterX() + dial.Radius() - 1, dial.CenterY());
        if (scale > 0) {
            EXPECT_EQ(atTip, gui::Rgb(255, 0, 0));
            EXPECT_EQ(graph.Title(), L"3.000 mm/s");
        } else {
            EXPECT_EQ(CountPixels(bitmap, gui::Rgb(255, 0, 0)), 0);
            EXPECT_TRUE(graph.Title().empty());
        }
    }
}

TEST(BalancerPolarGraphTest, ReadingsRaiseTheMaximumAndMissingValuesAreLeftOut)
{
    // Of the three readings only the first has both amplitude and phase; the others lack one of
    // the two and cannot be placed.
    BalancerTrace trace;
    trace.displayAmplitude = {1.0, NoValue(), 2.0};
    trace.displayPhase = {90.0, 10.0, NoValue()};
    trace.largestDisplayAmplitude = 4.5;
    BalancerPolarGraph graph;
    graph.SetCurrentVector(NoValue(), 0.0);
    EXPECT_EQ(graph.GetMaxAmplitude(), 0.0);
    graph.SetCurrentVector(2.0, 0.0);
    graph.SetRunData(&trace);
    // The maximum takes the larger of the current vector and the trace, here 4.5 over 2.0, and a
    // missing vector counts as 0. The scale then rises from 4.5 to 5, which puts the reading of
    // 1.0 at a fifth of the radius.
    EXPECT_EQ(graph.GetMaxAmplitude(), 4.5);
    graph.SetScale(BalancerPolarScale(graph.GetMaxAmplitude()));
    EXPECT_EQ(graph.Scale(), 5.0);
    gui::MemoryDc dc(gui::Bitmap::Create(300, 300));
    graph.Draw(dc, {0, 0, 300, 300});
    const PolarPainter& dial = graph.Dial();
    // The reading at 1 / 5 of the scale, 90°: a half-transparent green dot above the centre.
    const gui::COLORREF dot = dc.Target().Pixel(dial.CenterX(), dial.CenterY() - dial.Radius() / 5);
    EXPECT_GT(platform::GetGValue(dot), platform::GetRValue(dot)) << std::hex << dot;
}

TEST(BalancerResultTest, ArcIsDrawnFromTenDegrees)
{
    struct Case {
        double angle;
        bool arc;
    } cases[] = {{12.0, true}, {5.0, false}, {-12.0, true}};
    for (const Case& c : cases) {
        BalancerResult result;
        // The caller decides about the arc through the last argument. It is true from 10° in
        // either direction, so 12 and -12 get an arc while 5 does not. Red appears in the picture
        // only together with the arc, which is what the pixel count relies on.
        result.ShowSingleWeight(c.angle, 0, false, 0.0, std::fabs(c.angle) >= 10.0);
        EXPECT_EQ(result.ShowsArc(), c.arc);
        gui::MemoryDc dc(gui::Bitmap::Create(300, 300));
        result.Draw(dc, {0, 0, 300, 300});
        const int red = CountPixels(dc.Target(), gui::Rgb(255, 0, 0));
        if (c.arc) {
            EXPECT_GT(red, 20) << c.angle;
        } else {
            EXPECT_EQ(red, 0) << c.angle;
        }
    }
    EXPECT_NEAR(BalancerArcLength(12.0, 100.0), 12.0 * std::acos(-1.0) / 180.0 * 100.0, 1e-9);
    // The length follows the shorter way round: 350° is as long as 10°, about 17.45 at radius 100,
    // not the 610.9 of the long way.
    EXPECT_NEAR(BalancerArcLength(350.0, 100.0), BalancerArcLength(10.0, 100.0), 1e-9);
}

// Holds one project folder, the run set opened on it and the window showing that run set. The
// picture root is shared state outside the fixture, so it is set before a window is created and
// cleared again afterwards to keep it from reaching other tests.
class BalancerMeasWndPicturesTest : public keytest::MainWindowFixture {
protected:
    BalancerMeasWndPicturesTest() : MainWindowFixture(2) {}
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        BalancerRotorPicture::Root() =
            km7test::WidePath(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp" / "balancer");
    }
    void TearDown() override
    {
        // The window may already be gone, either because a looping test removed it or because
        // opening stopped at a failed assertion.
        if (wnd) {
            wnd->DestroyWindow();
            wnd.reset();
        }
        state.Close();
        BalancerRotorPicture::Root().clear();
        MainWindowFixture::TearDown();
    }
    // A project with a measured initial run, the trial weight and the trial run as current.
    void Open(std::uint32_t mode, std::uint8_t components, double trialAngle)
    {
        BalancerSettings s;
        s.balancingMode = mode;
        s.optionB = 0;
        s.bladesPlane1 = components;
        ASSERT_EQ(CreateBalancerProject(dir.Wide(), L"Rotor", s), 0);
        ProjectBalancer p;
        ASSERT_EQ(p.Open(dir.Wide(), L"Rotor"), 0);
        p.AddRun();
        p.SetRunValue(0, 0, BALANCER_PANELS_TIME, true, 2.5, 30.0, 1500.0);
        p.AddRun();
        p.SetTrialWeight(0, 10.0, trialAngle);
        ASSERT_EQ(p.Save(), 0);
        // The writing project is saved and closed before the run set opens the same folder, so the
        // window shows what was read back from disk.
        p.Close();
        bool oldFormat = false;
        ASSERT_TRUE(state.OpenProject(dir.Wide(), L"Rotor", oldFormat, nullptr));
        ASSERT_TRUE(state.NextRun());
        ASSERT_EQ(state.GetCurrentRun(), 1);
        wnd = std::make_unique<BalancerMeasWnd>(&state);
        ASSERT_TRUE(wnd->Create(&main, {0, 0, 1000, 700}, 0));
        wnd->Refresh();
        driver.RunUntilIdle();
    }

    km7test::TempDir dir;
    BalancerRunSet state;
    std::unique_ptr<BalancerMeasWnd> wnd;
};

// With 8 components each covers 45° and the first begins at 0°. 350 / 45 is 7.8, which falls into
// the eighth sector, so the row shows 8 and not the nearer component 1. -10° is the same position
// as 350°. With 0 components there is no number to show.
TEST_F(BalancerMeasWndPicturesTest, TrialPositionShowsTheComponentOfTheAngle)
{
    struct Case {
        std::uint8_t components;
        double angle;
        const wchar_t* shown;
    } cases[] = {{8, 350.0, L"8"}, {8, -10.0, L"8"}, {8, 0.0, L"1"}, {8, 45.0, L"2"}, {0, 350.0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Open(4, c.components, c.angle);
        if (c.shown != nullptr) {
            EXPECT_EQ(wnd->PositionRow().ValueField().Text(), c.shown);
        } else {
            EXPECT_NE(wnd->PositionRow().ValueField().Text(), L"8");
        }
        // The window goes before its run set, and the folder is emptied so that the next round can
        // create a project of the same name.
        wnd->DestroyWindow();
        wnd.reset();
        state.Close();
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
    }
}

TEST_F(BalancerMeasWndPicturesTest, ATypedComponentNumberStoresItsAngle)
{
    Open(4, 8, 30.0);
    ASSERT_EQ(wnd->TrialComponentCount(), 8);
    wnd->MassRow().ValueField().SetText(L"12");
    wnd->PositionRow().ValueField().SetText(L"8");
    ASSERT_TRUE(wnd->ApplyTrialWeight());
    double mass = 0.0, angle = 0.0;
    ASSERT_TRUE(state.Project().GetTrialWeight(0, mass, angle));
    EXPECT_DOUBLE_EQ(mass, 12.0);
    // Component 8 starts at (8 - 1) * 45 = 315°, which is stored as -45°. Reading that angle back
    // has to give 8 again, or the field would change under the user after typing.
    EXPECT_NEAR(angle, -45.0, 1e-9) << "component 8 of 8 sits at 315°";
    EXPECT_EQ(wnd->PositionRow().ValueField().Text(), L"8");
}

TEST_F(BalancerMeasWndPicturesTest, RotorPictureLeftOfTheCentreAndTheGraphAtItsSizeBesideIt)
{
    Open(0, 0, 30.0);  // one plane with pictures
    BalancerMeasWnd::PlaneRows& rows = wnd->Plane(0);
    ASSERT_NE(rows.activePicture, nullptr);
    EXPECT_EQ(rows.activePicture, rows.trialPictures[0].get()) << "the trial run plays its trial picture";
    EXPECT_TRUE(rows.activePicture->IsPlaying());
    const gui::Rect picture = rows.activePicture->NormalRect();
    const gui::Rect polar = rows.polar.NormalRect();
    EXPECT_EQ(picture.Width(), 200) << "the larger frames fit the height between the title and the rows";
    EXPECT_EQ(polar.Width(), picture.Width());
    EXPECT_EQ(polar.Height(), picture.Height());
    EXPECT_EQ(polar.top, picture.top);
    EXPECT_LT(picture.right, polar.left);
    EXPECT_LE(polar.left - picture.right, 3);
    // Between the column title and the amplitude row, which starts the rows at the bottom.
    EXPECT_GE(picture.top, rows.runTitle.GetBottom());
    EXPECT_LE(picture.bottom, rows.amplitudeRow.Top());
    // The added 1 lets the two rows touch but not overlap.
    EXPECT_LT(rows.amplitudeRow.Bottom(), rows.speedRow.Top() + 1);
    EXPECT_EQ(wnd->PolarScale(), 3.0) << "2.5 rises to 3";
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_run_view_pictures.png"));
}

TEST_F(BalancerMeasWndPicturesTest, WithoutPicturesTheGraphTakesACentredSquare)
{
    Open(4, 0, 30.0);
    BalancerMeasWnd::PlaneRows& rows = wnd->Plane(0);
    EXPECT_EQ(rows.activePicture, nullptr);
    const gui::Rect polar = rows.polar.NormalRect();
    EXPECT_EQ(polar.Width(), polar.Height());
    EXPECT_GT(polar.Width(), 200);
    // The window is 1000 wide, so its middle is at 500; a few pixels are left for margins and
    // rounding. The width check above uses 200, the size the graph has when it must match a rotor
    // picture.
    EXPECT_LE(std::abs((polar.left + polar.right) / 2 - 500), 8);
    EXPECT_TRUE(rows.polar.IsVisible());
}

}  // namespace
