/*
 * Checks what the plane columns show for a given run and view, and what typed values turn into in
 * the project. Most tests fill a project through a callback, save it, open it in the run set at a
 * chosen run and build a 1000 x 700 window on it. Rows are then judged by caption, text,
 * visibility and position, and colours by counting pixels in a snapshot. Typed values go into the
 * fields first and reach the project when one of the window's Apply methods is called. The live
 * tests write readings straight into the measurement buffers in place of the engine, and the unit
 * conversion is tested without a window.
 */
#include "../widgets/KeyBarFixture.hpp"
#include "TestPaths.hpp"
#include "balancing/BalancerInfluence.hpp"
#include "balancing/BalancerMeasWnd.hpp"
#include "buffers/BufferKinds.hpp"
#include "projects/ProjectBalancer.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

// The plane columns of the balancer run window: which rows a run shows and how they read, the
// result view's unbalance and quality against their limits, and the typed dynamic factors and
// sliding blocks going back into the project.

namespace {

using namespace k6120;
namespace fs = std::filesystem;

// One fixed time for all stored values, so that no test depends on the clock.
constexpr std::uint64_t BALANCER_PLANE_PANEL_TIME = 0x01DC000000000000ull;
// Ratio of the peak of a sine to its RMS value; peak to peak is twice that.
const double SQRT2 = std::sqrt(2.0);

// Pixels of the colour inside a rectangle of the screen.
int CountColour(const gui::Bitmap& bitmap, gui::COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            n += bitmap.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// Stored factors are mm/s RMS per kg; the window and the report show them in the settings'
// amplitude unit and detection, at the speed of the initial run.
TEST(BalancerInfluenceUnitsTest, StoredFactorsConvertToTheAmplitudeUnitAndBack)
{
    // Detection and unit are converted separately. A stored 2 mm/s RMS reads 2.83 as 0-P and 5.66
    // as P-P, and 25.4 mm/s is 1 in/s. Displacement also needs the speed: 1500 rpm is 25 Hz or
    // 157.08 rad/s, and 2 / 157.08 mm is about 12.73 µm.
    const Unit mmPerS{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};
    const Unit um{UNIT_ID_METER, PREFIX_MICRO};
    const Unit ips{UNIT_ID_IPS, PREFIX_NONE};
    const Unit rpm{UNIT_ID_RPM, PREFIX_NONE};
    struct Case {
        const char* name;
        Unit unit;
        std::uint32_t detection;  // 1 0-P, 2 P-P, 3 RMS
        double stored, shown;
    } cases[] = {
        {"mm/s RMS", mmPerS, 3, 2.0, 2.0},
        {"mm/s 0-P", mmPerS, 1, 2.0, 2.0 * SQRT2},
        {"mm/s P-P", mmPerS, 2, 2.0, 4.0 * SQRT2},
        {"in/s RMS", ips, 3, 25.4, 1.0},
        // Displacement at 1500 rpm (25 Hz): v / ω in mm, shown in µm.
        {"um RMS", um, 3, 2.0, 2.0 / (2.0 * std::acos(-1.0) * 25.0) * 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBalancer p;
        BalancerSettings s;
        s.balancingMode = 4;
        s.vibrationUnit = c.unit;
        s.speedUnit = rpm;
        s.optionE = c.detection;
        p.SetSettings(s);
        p.AddRun();
        // The initial run supplies the speed for the displacement case, so it has to be stored
        // before a factor is converted.
        ASSERT_TRUE(p.SetRunValue(0, 0, BALANCER_PLANE_PANEL_TIME, true, 3.0, 10.0, 1500.0));
        EXPECT_NEAR(BalancerInfluenceSpeed(p), 1500.0, 1e-9);
        ASSERT_TRUE(p.EnterInfluence(0, 0, BALANCER_PLANE_PANEL_TIME, c.stored, 40.0));
        double amplitude = 0.0, phase = 0.0;
        ASSERT_TRUE(BalancerInfluenceToUnits(p, 0, 0, amplitude, phase));
        EXPECT_NEAR(amplitude, c.shown, c.shown * 1e-9);
        double back = 0.0, backPhase = 0.0;
        ASSERT_TRUE(BalancerInfluenceFromUnits(p, amplitude, phase, back, backPhase));
        EXPECT_NEAR(back, c.stored, c.stored * 1e-9);
        // Phases are compared by their remainder to 360, so that 40° and -320° count as equal.
        EXPECT_NEAR(std::remainder(backPhase - 40.0, 360.0), 0.0, 1e-9);
    }
    ProjectBalancer none;
    double a = 0.0, b = 0.0;
    // A project without runs has no factor to convert: the call returns false and leaves the
    // no-value marker in the amplitude, so a caller cannot take an old number for a result. The
    // way back refuses a missing amplitude as well.
    EXPECT_FALSE(BalancerInfluenceToUnits(none, 0, 0, a, b));
    EXPECT_FALSE(HasValue(a));
    EXPECT_FALSE(BalancerInfluenceFromUnits(none, NoValue(), 10.0, a, b));
}

// Owns the folder, the run set and the window of one test. The window uses the run set by pointer,
// so both the teardown and the looping tests destroy it before closing the project.
class BalancerPlanePanelTest : public keytest::MainWindowFixture {
protected:
    BalancerPlanePanelTest() : MainWindowFixture(2) {}
    void TearDown() override
    {
        if (wnd) {
            wnd->DestroyWindow();
            wnd.reset();
        }
        state.Close();
        MainWindowFixture::TearDown();
    }
    // Mode 4 is used for the one-plane tests and mode 2 for those with two planes; tests change
    // further settings on the returned copy before the project is created.
    static BalancerSettings Settings(std::uint32_t mode)
    {
        BalancerSettings s;
        s.balancingMode = mode;
        s.optionB = 2;
        return s;
    }
    // Creates the project, fills it, opens it at `run` in `view`.
    void Open(const BalancerSettings& s, const std::function<void(ProjectBalancer&)>& fill, int run, int view = 0)
    {
        ASSERT_EQ(CreateBalancerProject(dir.Wide(), L"Rotor", s), 0);
        ProjectBalancer p;
        ASSERT_EQ(p.Open(dir.Wide(), L"Rotor"), 0);
        // The callback fills a separate project object, which is saved and closed before the run
        // set opens the folder. What the window shows has therefore been through the file.
        fill(p);
        ASSERT_EQ(p.Save(), 0);
        p.Close();
        bool oldFormat = false;
        ASSERT_TRUE(state.OpenProject(dir.Wide(), L"Rotor", oldFormat, nullptr));
        // Runs count from 0 and a project opens at or before the wanted one. The assertion also
        // ends the loop when a step fails, which would otherwise go on forever.
        while (state.GetCurrentRun() < run) {
            ASSERT_TRUE(state.NextRun());
        }
        wnd = std::make_unique<BalancerMeasWnd>(&state);
        ASSERT_TRUE(wnd->Create(&main, {0, 0, 1000, 700}, view));
        wnd->Refresh();
        driver.RunUntilIdle();
    }
    // One plane: initial run 4 mm/s at 30°, trial weight 10 g at 0°, trial run 2 mm/s at 80°,
    // then a correction run of 1 mm/s.
    static void OnePlaneRuns(ProjectBalancer& p)
    {
        // Each added run takes the next index, so the values below go to runs 0, 1 and 2. The
        // trial weight is given for plane index 0, and the factor comes from the change between
        // runs 0 and 1.
        p.AddRun();
        p.SetRunValue(0, 0, BALANCER_PLANE_PANEL_TIME, true, 4.0, 30.0, 1500.0);
        p.AddRun();
        p.SetTrialWeight(0, 10.0, 0.0);
        p.SetRunValue(1, 0, BALANCER_PLANE_PANEL_TIME, true, 2.0, 80.0, 1500.0);
        p.AddRun();
        p.SetRunValue(2, 0, BALANCER_PLANE_PANEL_TIME, true, 1.0, 60.0, 1500.0);
    }
    // The value field stands for the whole row.
    bool Shown(widgets::Display3& row) { return row.ValueField().IsVisible(); }
    // Only the value field is captured, so colours of the caption, the unit or neighbouring rows
    // do not enter the count.
    gui::Bitmap Pixels(widgets::Display3& row) { return driver.Snapshot(row.ValueField().NormalRect()); }

    km7test::TempDir dir;
    BalancerRunSet state;
    std::unique_ptr<BalancerMeasWnd> wnd;
};

// The value is good up to and including the limit, so 2.0 of 2.0 is good and 2.0001 is bad. If
// either the value or the limit is missing there is nothing to judge, and the colour passed in
// comes back unchanged.
TEST_F(BalancerPlanePanelTest, LimitColourEqualIsGoodLargerIsBadMissingIsPlain)
{
    const gui::COLORREF plain = gui::Rgb(1, 2, 3);
    struct Case {
        double value, permissible;
        gui::COLORREF colour;
    } cases[] = {{2.0, 2.0, BalancerMeasWnd::GoodColour()},  {1.0, 2.0, BalancerMeasWnd::GoodColour()},
                 {2.0001, 2.0, BalancerMeasWnd::BadColour()}, {NoValue(), 2.0, plain},
                 {2.0, NoValue(), plain}};
    for (const Case& c : cases) {
        EXPECT_EQ(BalancerMeasWnd::LimitColour(c.value, c.permissible, plain), c.colour) << c.value << " " << c.permissible;
    }
    // Were both colours the same, the cases above would pass without telling good from bad.
    EXPECT_NE(BalancerMeasWnd::GoodColour(), BalancerMeasWnd::BadColour());
}

TEST_F(BalancerPlanePanelTest, OnePlaneTrialRunShowsTheFactorsWithoutNumbersOrColon)
{
    // Run 1 is the trial run, the one that shows the dynamic factors. With a single plane there is
    // no point to name, so the column title stays empty and the factor captions carry no numbers.
    Open(Settings(4), OnePlaneRuns, 1);
    BalancerPlanePanel& panel = wnd->Plane(0);
    EXPECT_EQ(wnd->HeadingText(), texts::Balancer.TrialWeight);
    EXPECT_EQ(panel.runTitle.GetStoredText(), L"");
    EXPECT_EQ(panel.dfaRow.GetCaption(false), texts::Balancer.DFA);
    EXPECT_EQ(panel.dfpRow.GetCaption(false), texts::Balancer.DFP);
    EXPECT_EQ(panel.amplitudeRow.GetCaption(false), texts::Balancer.Ampl + L":");
    EXPECT_TRUE(Shown(panel.dfaRow));
    EXPECT_TRUE(Shown(panel.dfpRow));
    EXPECT_FALSE(Shown(panel.effectRow));
    EXPECT_FALSE(Shown(panel.initialRunRow));
    for (widgets::Display3& row : panel.slidingRows) {
        EXPECT_FALSE(Shown(row));
    }
    // The measured factor: (2∠80° − 4∠30°) / 10 g, per kg.
    const std::complex<double> h =
        (std::polar(2.0, 80.0 * std::acos(-1.0) / 180.0) - std::polar(4.0, 30.0 * std::acos(-1.0) / 180.0)) / 0.01;
    // The difference of the two vectors is about 3.117 mm/s, and divided by 0.01 kg the factor is
    // about 311.7. It is a difference of vectors; subtracting the amplitudes alone would give 200.
    // One percent is left for the rounding of the shown text.
    EXPECT_NEAR(std::stod(panel.dfaRow.ValueField().Text()), std::abs(h), std::abs(h) * 0.01);
    // The rows stand at the bottom, one line each, amplitude highest.
    EXPECT_LT(panel.amplitudeRow.Bottom(), panel.phaseRow.Bottom());
    EXPECT_LT(panel.speedRow.Bottom(), panel.dfaRow.Bottom());
    EXPECT_EQ(panel.dfpRow.Bottom(), 700 - 3);
    // The factor phase and the effect share one place at the bottom, so the two must not be
    // visible in the same run. The trial run shows the first and the correction run the second.
    EXPECT_EQ(panel.dfpRow.RowRect(), panel.effectRow.RowRect());
}

TEST_F(BalancerPlanePanelTest, CorrectionRunShowsTheInitialAmplitudeAndTheEffect)
{
    Open(Settings(4), OnePlaneRuns, 2);
    BalancerPlanePanel& panel = wnd->Plane(0);
    EXPECT_TRUE(wnd->HeadingText().empty() || !wnd->MassRow().ValueField().IsVisible());
    EXPECT_FALSE(Shown(panel.dfaRow));
    ASSERT_TRUE(Shown(panel.effectRow));
    ASSERT_TRUE(Shown(panel.initialRunRow));
    EXPECT_EQ(panel.initialRunRow.GetCaption(false), texts::Balancer.InitialRunx + L":");
    EXPECT_EQ(std::stod(panel.initialRunRow.ValueField().Text()), 4.0);
    // The effect is measured against the initial run's 4 mm/s, not against the trial run's 2 mm/s,
    // which would give 50. Only the sign and the whole number are compared, so the number of
    // decimals may change.
    EXPECT_EQ(panel.effectRow.ValueField().Text().substr(0, 3), L"+75") << "100 - 1 * 100 / 4";
    EXPECT_EQ(panel.effectRow.UnitLabel().GetStoredText(), L"[%]");
}

TEST_F(BalancerPlanePanelTest, TwoPlanesNumberTheFactorsByTrialAndPoint)
{
    // Run 1 gets a trial weight but no values. The factor rows are therefore already there but
    // still have nothing to show.
    Open(Settings(2), [](ProjectBalancer& p) {
        p.AddRun();
        p.SetRunValue(0, 0, BALANCER_PLANE_PANEL_TIME, true, 4.0, 30.0, 1500.0);
        p.SetRunValue(0, 1, BALANCER_PLANE_PANEL_TIME, true, 3.0, 50.0, 1500.0);
        p.AddRun();
        p.SetTrialWeight(0, 10.0, 0.0);
    }, 1);
    ASSERT_EQ(wnd->PlaneCount(), 2);
    EXPECT_EQ(wnd->HeadingText(), L"Trial Weight in Plane 1");
    EXPECT_EQ(wnd->Plane(0).runTitle.GetStoredText(), texts::Balancer.Point + L" A");
    EXPECT_EQ(wnd->Plane(1).runTitle.GetStoredText(), texts::Balancer.Point + L" B");
    EXPECT_EQ(wnd->Plane(0).dfaRow.GetCaption(false), texts::Balancer.DFA + L"11:");
    // The first digit is the plane that carries the trial weight, the second the measuring point:
    // weight in plane 1 read at point B gives 12. Plane indices in the code start at 0, the
    // numbers in the captions at 1.
    EXPECT_EQ(wnd->Plane(1).dfaRow.GetCaption(false), texts::Balancer.DFA + L"12:");
    EXPECT_EQ(wnd->Plane(1).dfpRow.GetCaption(false), texts::Balancer.DFP + L"12:");
    EXPECT_EQ(wnd->Plane(1).dfaRow.ValueField().Text(), L"-") << "no factor stored yet";
    EXPECT_LT(wnd->Plane(0).amplitudeRow.Right(), wnd->Plane(1).amplitudeRow.Left());
}

TEST_F(BalancerPlanePanelTest, TypedFactorsAreStoredInTheProjectsFormAndShownAsTyped)
{
    BalancerSettings s = Settings(4);
    s.optionE = 1;  // 0-P
    Open(s, OnePlaneRuns, 1);
    BalancerPlanePanel& panel = wnd->Plane(0);
    // Nothing readable typed: the measured trial run stays as it is.
    const int runs = state.Project().GetRunCount();
    panel.dfaRow.ValueField().SetText(L"");
    // An empty amplitude is refused before anything is touched. This matters because accepting a
    // factor drops later runs, so a refused one must leave both the measured trial run and the run
    // count alone.
    EXPECT_FALSE(wnd->ApplyInfluenceFactors());
    EXPECT_TRUE(state.Project().IsRunMeasured(1));
    EXPECT_EQ(state.Project().GetRunCount(), runs);
    panel.dfaRow.ValueField().SetText(L"200");
    panel.dfpRow.ValueField().SetText(L"270");
    ASSERT_TRUE(wnd->ApplyInfluenceFactors());
    double amplitude = 0.0, phase = 0.0;
    ASSERT_TRUE(state.Project().GetInfluence(0, 0, amplitude, phase));
    // 200 was typed as 0-P and is stored as 200 / 1.414 = 141.4 RMS. The row converts it back and
    // shows 200 again.
    EXPECT_NEAR(amplitude, 200.0 / SQRT2, 1e-6) << "kept as RMS";
    EXPECT_NEAR(std::remainder(phase + 90.0, 360.0), 0.0, 1e-6) << "270 typed is -90";
    EXPECT_NEAR(std::stod(panel.dfaRow.ValueField().Text()), 200.0, 0.01);
    EXPECT_TRUE(state.Project().UsesEnteredInfluence(1, 0)) << "the typed factor stands in for the trial run";
    // There were 3 runs before as well: run 2 goes, which leaves 2, and the new one makes 3. The
    // count alone does not show the change, which is why the entered factor is checked too.
    EXPECT_EQ(state.Project().GetRunCount(), 3) << "the runs after the trial run were dropped, a new one begun";

    // A factor that does not read changes nothing.
    panel.dfaRow.ValueField().SetText(L"abc");
    // The phase field still holds a readable value here, so one unreadable field is enough to
    // refuse the pair. The factor stored before stays in place.
    EXPECT_FALSE(wnd->ApplyInfluenceFactors());
    EXPECT_TRUE(state.Project().GetInfluence(0, 0, amplitude, phase));
    EXPECT_NEAR(amplitude, 200.0 / SQRT2, 1e-6);
}

TEST_F(BalancerPlanePanelTest, SlidingBlockRowsFollowTheBlockCountAndTakeTypedAngles)
{
    BalancerSettings s = Settings(4);
    // The sliding mode switches the block rows on and the count decides how many of them are
    // shown, here the first three of the four that are checked.
    s.switchD = BALANCER_MODE_SLIDING;
    s.optionG = 3;
    Open(s, [](ProjectBalancer& p) {
        p.AddRun();
        p.SetRunValue(0, 0, BALANCER_PLANE_PANEL_TIME, true, 4.0, 30.0, 1500.0);
    }, 0);
    BalancerPlanePanel& panel = wnd->Plane(0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Shown(panel.slidingRows[static_cast<std::size_t>(i)]), i < 3);
    }
    EXPECT_EQ(panel.slidingRows[1].GetCaption(false), texts::Balancer.SlidingBlock + L" 2:");
    EXPECT_EQ(panel.slidingRows[0].ValueField().Text(), L"-");
    panel.slidingRows[0].ValueField().SetText(L"10");
    panel.slidingRows[1].ValueField().SetText(L"190");
    panel.slidingRows[2].ValueField().SetText(L"-45");
    // Text can still be set in a hidden row, so the count and not the content of the fields has to
    // limit what is stored.
    panel.slidingRows[3].ValueField().SetText(L"99");  // beyond the count: not taken
    ASSERT_TRUE(wnd->ApplySlidingBlocks());
    const std::vector<double> angles = state.Project().GetSlidingBlocks(0, 0);
    ASSERT_EQ(angles.size(), 3u);
    EXPECT_NEAR(angles[0], 10.0, 1e-9);
    // Angles are kept within half a turn of zero: 190 - 360 = -170, while 10 and -45 stay as
    // typed.
    EXPECT_NEAR(angles[1], -170.0, 1e-9);
    EXPECT_NEAR(angles[2], -45.0, 1e-9);
    // Sliding blocks are placed by angle alone, so no mass is asked for.
    EXPECT_FALSE(wnd->MassRow().ValueField().IsVisible());
}

TEST_F(BalancerPlanePanelTest, ResultViewColoursUnbalanceAndQualityAgainstTheirLimits)
{
    struct Case {
        const char* name;
        // The same runs are judged against three grades. The tiny one is exceeded by far, the huge
        // one is never reached, and 0 means that no limit is set, so the value keeps its plain
        // colour and the maximum reads as a dash.
        double grade;
        bool red, green;
    } cases[] = {{"far beyond", 0.001, true, false}, {"well within", 100000.0, false, true}, {"no grade", 0.0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = Settings(4);
        s.rotorMass = 10.0;
        s.correctionRadius1 = 100.0;
        s.qualityGrade = c.grade;
        // The last two arguments are the run and the view: the trial run in the result view.
        Open(s, OnePlaneRuns, 1, 1);
        ASSERT_TRUE(wnd->UnbalanceRow().ValueField().IsVisible());
        EXPECT_EQ(wnd->UnbalanceRow().GetCaption(false), texts::Balancer.InitUnbalance + L":");
        EXPECT_EQ(wnd->QualityRow().GetCaption(false), texts::Balancer.InitQuality + L":");
        EXPECT_EQ(wnd->UnbalanceMaxRow().GetCaption(false), L"    max:");
        EXPECT_NE(wnd->UnbalanceRow().ValueField().Text(), L"-");
        for (widgets::Display3* row : {&wnd->UnbalanceRow(), &wnd->QualityRow()}) {
            const gui::Bitmap pixels = Pixels(*row);
            // Both colours are checked in every case, so a row drawn in the wrong colour fails as
            // well as one drawn in none.
            EXPECT_EQ(CountColour(pixels, BalancerMeasWnd::BadColour()) > 0, c.red);
            EXPECT_EQ(CountColour(pixels, BalancerMeasWnd::GoodColour()) > 0, c.green);
        }
        if (c.grade == 0.0) {
            EXPECT_EQ(wnd->QualityMaxRow().ValueField().Text(), L"-");
            EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_result_rows.png"));
        }
        // The window is removed before its run set is closed, and the emptied folder lets the next
        // round create the project under the same name.
        wnd->DestroyWindow();
        wnd.reset();
        state.Close();
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
    }
}

TEST_F(BalancerPlanePanelTest, ResultViewTellsWhetherTheTrialWeightStaysAndNumbersTheCorrection)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        BalancerSettings s = Settings(4);
        // The setting is a bit mask over the planes. It decides whether the note says that the
        // correction applies with the trial weight left on the rotor or with it taken off.
        s.switchC = keep ? 0x01 : 0x00;  // bit 1: plane 1 keeps its trial weight
        s.correctionRadius1 = 100.0;
        Open(s, OnePlaneRuns, 1, 1);
        BalancerPlanePanel& panel = wnd->Plane(0);
        EXPECT_EQ(panel.trialNote.GetStoredText(), keep ? texts::Balancer.WithTrial : texts::Balancer.WithoutTrial);
        EXPECT_EQ(panel.correctionTitle.GetStoredText(), texts::Balancer.CorrectionWeightx + L" 1");
        EXPECT_EQ(panel.resultRows[0].GetCaption(false), texts::Common.Mass + L":");
        EXPECT_EQ(panel.resultRows[1].GetCaption(false), texts::Balancer.Angle + L":");
        EXPECT_EQ(panel.resultRows[2].GetCaption(false), texts::Balancer.Arc + L":");
        // Three rows are enough here for mass, angle and arc. The fourth has no caption but keeps
        // its place, so it is still the one that ends 3 pixels above the window's lower edge.
        EXPECT_TRUE(panel.resultRows[3].GetCaption(false).empty());
        // Title, picture, correction title, note and rows from the top down.
        EXPECT_LE(panel.result.NormalRect().bottom, panel.correctionTitle.GetTop());
        EXPECT_LE(panel.correctionTitle.GetBottom(), panel.trialNote.GetTop());
        EXPECT_LE(panel.trialNote.GetBottom(), panel.resultRows[0].Top());
        EXPECT_EQ(panel.resultRows[3].Bottom(), 700 - 3);
        // The result view uses the same column, so the rows of the run view have to be hidden
        // there.
        EXPECT_FALSE(panel.amplitudeRow.ValueField().IsVisible());
        wnd->DestroyWindow();
        wnd.reset();
        state.Close();
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
    }
}

}  // namespace

namespace {

TEST_F(BalancerPlanePanelTest, FlaggedValuesAreHighlighted)
{
    // The trial run at twice the initial run's speed: its speed is out of tolerance.
    Open(Settings(4), [](ProjectBalancer& p) {
        p.AddRun();
        p.SetRunValue(0, 0, BALANCER_PLANE_PANEL_TIME, true, 4.0, 30.0, 1500.0);
        p.AddRun();
        p.SetTrialWeight(0, 10.0, 0.0);
        // 3000 rpm against the 1500 rpm of the initial run.
        p.SetRunValue(1, 0, BALANCER_PLANE_PANEL_TIME, true, 2.0, 80.0, 3000.0);
    }, 1);
    // The flags are in the order of the stored values: index 0 is the amplitude and index 2 the
    // speed.
    const std::array<bool, 4> flags = state.Project().GetInvalidFields(1, 0);
    ASSERT_TRUE(flags[2]) << "the speed is flagged";
    BalancerPlanePanel& panel = wnd->Plane(0);
    const gui::COLORREF highlight = BalancerMeasWnd::HighlightColour();
    EXPECT_GT(CountColour(Pixels(panel.speedRow), highlight), 0);
    // The amplitude row is compared with the project's own flag instead of a fixed answer, so this
    // test does not depend on the amplitude tolerance. What counts is that the window highlights
    // what the project flags.
    EXPECT_EQ(CountColour(Pixels(panel.amplitudeRow), highlight) > 0, flags[0]);
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_flagged_speed.png"));
}

}  // namespace

namespace {

// One reading written into a measurement as the engine does: RMS amplitude, phase, speed in Hz,
// the block's status word and the averages done.
void Feed(DataBuffer* buffer, double rms, double phase, double hz, std::uint32_t status, int averages)
{
    // Values are written only to a buffer of the amplitude and phase kind; any other kind fails
    // the assertion and leaves this function with nothing changed.
    auto* aps = dynamic_cast<DataBufferAps*>(buffer);
    ASSERT_NE(aps, nullptr);
    // The lock is held until the header is set, so a reader that takes the same mutex cannot see
    // new values with an old status or speed.
    std::lock_guard lock(buffer->Mutex());
    aps->Amplitude() = rms;
    aps->Phase() = phase;
    BlockHeader header;
    header.speed = hz;
    header.status = status;
    header.averages = averages;
    // A counted block has at least one average.
    buffer->SetBlockHeader(header, true, averages > 0);
}

// Pixels where red clearly outweighs green and blue.
int RedPixels(const gui::Bitmap& bitmap)
{
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            const gui::COLORREF c = bitmap.Pixel(x, y);
            const int r = platform::GetRValue(c), g = platform::GetGValue(c), b = platform::GetBValue(c);
            // The margin of 80 also counts the softened edges of drawn text, which an exact colour
            // comparison would miss. Grey, black and white have equal parts and never count.
            n += r > g + 80 && r > b + 80 ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

// The status line of the live readings: a reading's error (here an overload of plane 1) in the
// bad colour, also while the averages of plane 2 run; else the averages done of those to do in
// the text colour; else nothing.
TEST_F(BalancerPlanePanelTest, LiveStatusShowsAReadingsErrorInRedEvenWhileAveragesRun)
{
    // Four averages to do, which gives the 4 in the expected "2 / 4".
    BalancerSettings s = Settings(2);
    s.count = 4;
    Open(s, [](ProjectBalancer& p) { p.AddRun(); }, 0);
    // -1 means that no plane is measured on its own, so the run set hands out one buffer for each
    // of the two planes.
    ASSERT_EQ(state.GetSoloPlane(), -1);
    struct Case {
        const char* name;
        std::uint32_t statusA;
        int doneA, doneB;
        std::wstring text;
        bool bad;
    };
    // The first case has an error and finished averages at the same time, and the error must win.
    // In the last one neither plane has an average yet, so the line stays empty instead of reading
    // "0 / 4".
    const Case cases[] = {
        {"overload on plane 1 while plane 2 averages", 0x01, 0, 2, texts::Error.Overload, true},
        {"averages running", 0, 2, 2, L"2 / 4", false},
        {"no average done yet", 0, 0, 0, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DataBuffer*> buffers;
        state.PrepareMeasurements(buffers);
        ASSERT_EQ(buffers.size(), 2u);
        Feed(buffers[0], 1.0, 30.0, 25.0, c.statusA, c.doneA);
        Feed(buffers[1], 2.0, 60.0, 25.0, 0, c.doneB);
        wnd->UpdateLive();
        // The window has to finish its pending painting before the snapshot is taken, or the
        // pixels would still be those of the previous text.
        driver.RunUntilIdle();
        const widgets::MyStaticDisplay& status = wnd->StatusDisplay();
        EXPECT_EQ(status.GetStoredText(), c.text);
        const int red = RedPixels(driver.Snapshot(status.WindowRect()));
        if (c.bad) {
            EXPECT_EQ(status.GetTextColour(), BalancerMeasWnd::BadColour());
            EXPECT_GT(red, 5) << "drawn in red";
        } else {
            EXPECT_EQ(red, 0);
            if (!c.text.empty()) {
                EXPECT_EQ(status.GetTextColour(), widgets::GetGdiResourceSet().textColour);
            }
        }
        EXPECT_NE(wnd->Plane(1).amplitudeRow.ValueField().Text(), L"") << "plane 2 shows its reading";
        // The buffers are only borrowed from the run set. They are given up here, at the end of
        // each round, and the next round asks for new ones.
        state.DeleteMeasurements();
    }
}

// Two planes through one channel: only the plane measured now takes the live reading.
TEST_F(BalancerPlanePanelTest, LiveReadingsGoOnlyToThePlaneMeasuredNow)
{
    Open(Settings(2),
         [](ProjectBalancer& p) {
             // Both planes are given the same entry, so they share a channel and cannot be read at
             // the same time.
             p.SetPlaneTable({{1, 0}, {1, 0}});
             p.AddRun();
         },
         0);
    wnd->SelectSecondPlane();
    ASSERT_EQ(state.GetSoloPlane(), 1);
    // Neither plane has a reading yet, so this text serves for two checks: plane 1 must still show
    // it after the update, and plane 2 must not.
    const std::wstring before = wnd->Plane(0).amplitudeRow.ValueField().Text();
    std::vector<DataBuffer*> buffers;
    state.PrepareMeasurements(buffers);
    // Only the selected plane is measured, so there is a single buffer. Its index 0 belongs to
    // plane 2 here, which means that the position in this list is not the plane number.
    ASSERT_EQ(buffers.size(), 1u);
    Feed(buffers[0], 2.0, 60.0, 25.0, 0, 1);
    wnd->UpdateLive();
    EXPECT_EQ(wnd->Plane(0).amplitudeRow.ValueField().Text(), before);
    EXPECT_NE(wnd->Plane(1).amplitudeRow.ValueField().Text(), before);
    // The field of the plane that is not being measured is disabled as well, so the user can see
    // which column is live.
    EXPECT_FALSE(wnd->Plane(0).amplitudeRow.ValueField().IsEnabled());
    state.DeleteMeasurements();
}
