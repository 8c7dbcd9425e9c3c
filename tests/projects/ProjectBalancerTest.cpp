/*
 * Checks the balancing solver, the run list and the project file of ProjectBalancer against worked
 * textbook figures, hand-computed values and simulated linear rotors. A typical test sets the
 * settings, adds run 0, enters its vibration, enters trial weights, enters the trial runs and then
 * reads the correction. The order matters: completing a run stores its results and opens the next
 * run, so run 1 can only be filled once run 0 has values in each plane. Run and plane indexes
 * count from 0, while the report and the case names count planes from 1. File tests work in a
 * temporary folder of their own, and the other tests keep the project in memory.
 */
#include "projects/ProjectBalancer.hpp"

#include "storage/FileErrorCode.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace k6120;

namespace {

// One fixed time stamp for the entered runs, so that no result depends on the clock.
constexpr std::uint64_t TIME = 0x01DC000000000000ull;

// Base settings that the tests then adjust field by field. Modes 2 and 5 give two planes and mode
// 4 gives one, as the plane count checks below confirm. Speeds are entered in RPM, so 1500 means
// 25 Hz, and vibration is in mm/s. Tests that type masses in ounces pass another weight unit.
BalancerSettings Settings(std::uint32_t mode, Unit weight = UNIT_GRAM)
{
    BalancerSettings s;
    s.balancingMode = mode;
    s.trialMassUnit = weight;
    s.speedUnit = UNIT_RPM;
    s.vibrationUnit = Unit{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};
    s.optionE = 3;
    return s;
}

// Relative difference of masses within 1 %, angles within 0.5°.
::testing::AssertionResult NearWeight(double mass, double angle, double expectedMass, double expectedAngle)
{
    // Angles are compared on the circle, since the solver may report 324.46° as -35.54°: the
    // difference of 360 becomes 0 through fmod. The next line takes the short way round, so 359.9°
    // and 0.1° differ by 0.2° and not by 359.8°.
    double da = std::fmod(std::abs(angle - expectedAngle), 360.0);
    da = std::min(da, 360.0 - da);
    // The mass tolerance is relative, so an expected mass of 0 would accept nothing but exactly 0.
    if (std::abs(mass - expectedMass) <= 0.01 * std::abs(expectedMass) && da <= 0.5) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << mass << " at " << angle << "°, expected " << expectedMass << " at "
                                         << expectedAngle << "°";
}

// A one-plane project whose run 1 holds the given correction (mass in g, angle).
void WithCorrection(ProjectBalancer& p, BalancerSettings settings, double mass, double angle)
{
    p.SetSettings(settings);
    p.AddRun();
    // Completing run 0 is what creates run 1; without these values GetRecord(1, 0) below would
    // have no record to return.
    p.SetRunValue(0, 0, TIME, false, 5.0, 10.0, 1500.0);
    p.SetTrialWeight(0, 10.0, 0.0);
    BalancingRunRecord* r = p.GetRecord(1, 0);
    // The correction is written straight into the record, values[3] as mass and values[4] as
    // angle, so the placement code is tested with exact round numbers instead of solver output.
    // Calling SetRunValue for run 1 after this would compute the results anew.
    r->values[3] = mass;
    r->values[4] = angle;
}

}  // namespace

// Two-plane influence-coefficient example of S. S. Rao, "Mechanical Vibrations", example "two-plane
// balancing of turbine rotor" (chapter on vibration measurement and balancing): original
// unbalance 8.5 mil ∠60° (left) and 6.5 mil ∠205° (right); 10 oz at 270° in the left plane gives
// 6.0 ∠125° and 4.5 ∠230°; 12 oz at 180° in the right plane gives 6.0 ∠35° and 10.5 ∠160°. The
// book's balancing weights: 10.0561 oz ∠325.55° (left) and 5.8774 oz ∠68.26° (right).
TEST(BalancerComputationTest, TwoPlaneTextbookExample)
{
    // Run 0 is the initial state, run 1 has the trial weight in plane 1 and run 2 has the one in
    // plane 2. The solver needs all three runs for both planes before it can find the four
    // influences and the two corrections.
    ProjectBalancer p;
    p.SetSettings(Settings(2, UNIT_OZ));
    ASSERT_EQ(p.GetPlaneCount(), 2);
    ASSERT_TRUE(p.AddRun());
    p.SetRunValue(0, 0, TIME, true, 8.5, 60.0, 3000.0);
    p.SetRunValue(0, 1, TIME, true, 6.5, 205.0, 3000.0);
    // The second run appears only after both planes of run 0 have values, and before a trial
    // weight is known.
    ASSERT_EQ(p.GetRunCount(), 2);
    ASSERT_TRUE(p.SetTrialWeight(0, 10.0, 270.0));
    ASSERT_TRUE(p.SetTrialWeight(1, 12.0, 180.0));
    p.SetRunValue(1, 0, TIME, true, 6.0, 125.0, 3000.0);
    p.SetRunValue(1, 1, TIME, true, 4.5, 230.0, 3000.0);
    // Reaching three runs proves that run 1 passed its checks in both planes; the flags are
    // printed because a set flag is what would hold the next run back.
    ASSERT_EQ(p.GetRunCount(), 3) << "flags " << int(p.GetRunFlags(1, 0)) << " " << int(p.GetRunFlags(1, 1));
    p.SetRunValue(2, 0, TIME, true, 6.0, 35.0, 3000.0);
    p.SetRunValue(2, 1, TIME, true, 10.5, 160.0, 3000.0);
    ASSERT_EQ(p.GetRunFlags(2, 0), 0);
    ASSERT_EQ(p.GetRunFlags(2, 1), 0);

    double mass = 0.0;
    double angle = 0.0;
    // The correction belongs to the last trial run, index 2, because only there are all influences
    // known. The book's 325.55° may come back as -34.45°, which NearWeight accepts.
    ASSERT_TRUE(p.GetCorrectionWeight(2, 0, mass, angle));
    EXPECT_TRUE(NearWeight(mass, angle, 10.0561, 325.55));
    ASSERT_TRUE(p.GetCorrectionWeight(2, 1, mass, angle));
    EXPECT_TRUE(NearWeight(mass, angle, 5.8774, 68.26));
    EXPECT_TRUE(p.HasStoredInfluences());
    EXPECT_EQ(p.GetRunCount(), 4);  // the first correction run was added
}

// Single-plane example "A vector approach to single plane balancing" (ACOEM application note):
// original 7 mil ∠160°, trial weight 100 g (at 0°), original plus trial 5 mil ∠70°. The note solves
// it on polar paper (effect read as 9 mil, so 77.8 g, moved 35° from the trial weight); the
// vector solution of its data, which the 1 % check uses, is 81.37 g at −35.54° (324.46°).
TEST(BalancerComputationTest, OnePlaneExampleTrialWeightRemovedAndKept)
{
    // Worked through: V1 - V0 is 8.602 mil at 15.54°, caused by 100 g at 0°. Removing the trial
    // weight leaves V0 to cancel, 7 / 8.602 × 100 = 81.37 g at 160 + 180 - 15.54 = 324.46°.
    // Keeping it leaves V1, 5 / 8.602 × 100 = 58.12 g at 70 + 180 - 15.54 = 234.46°, which is
    // -125.54°.
    struct Case {
        const char* name;
        std::uint8_t keep;
        double mass;
        double angle;
    };
    // Kept: the correction cancels V1 instead of V0, −V1/H.
    const Case cases[] = {{"trial weight removed", 0, 81.3733, -35.5377}, {"trial weight kept", 1, 58.1238, -125.5377}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = Settings(4);
        // In a one-plane project 1 means the trial weight stays on the rotor, so the correction
        // comes on top of it.
        s.switchC = c.keep;
        ProjectBalancer p;
        p.SetSettings(s);
        ASSERT_EQ(p.GetPlaneCount(), 1);
        p.AddRun();
        p.SetRunValue(0, 0, TIME, false, 7.0, 160.0, 1500.0);
        p.SetTrialWeight(0, 100.0, 0.0);
        p.SetRunValue(1, 0, TIME, false, 5.0, 70.0, 1500.0);
        double mass = 0.0;
        double angle = 0.0;
        ASSERT_TRUE(p.GetCorrectionWeight(1, 0, mass, angle)) << int(p.GetRunFlags(1, 0));
        EXPECT_TRUE(NearWeight(mass, angle, c.mass, c.angle));
    }
}

// Pins the limits of the run checks. A status flag is an error that keeps the run from being
// complete, while a warning leaves it usable; the same BALANCER_SMALL_EFFECT bit can appear in
// either place, depending on how small the effect is.
TEST(BalancerComputationTest, RunChecksSetStatusAndWarnings)
{
    struct Case {
        const char* name;
        double speed;      // RPM of the trial run (balancing speed 1500 RPM = 25 Hz)
        double amplitude;  // trial run, initial 10 ∠0°
        double phase;
        std::uint8_t status;
        std::uint8_t warnings;
    };
    // The effect is the change of vibration relative to the initial 10: a trial amplitude of 10.05
    // changes it by 0.5 % and is an error, 11.0 by 10 % and is a warning, 12.5 by 25 % and passes.
    // The speed limits of 95 % and 105 % are themselves allowed, and 0.3 RPM (0.005 Hz) counts as
    // no speed at all rather than as a wrong one.
    const Case cases[] = {
        {"95 % speed passes", 1425.0, 20.0, 0.0, 0, 0},
        {"105 % speed passes", 1575.0, 20.0, 0.0, 0, 0},
        {"94.9 % speed", 1423.5, 20.0, 0.0, BALANCER_SPEED_TOLERANCE, 0},
        {"0.005 Hz", 0.3, 20.0, 0.0, BALANCER_SPEED_MISSING, 0},
        {"effect 0.5 %", 1500.0, 10.05, 0.0, BALANCER_SMALL_EFFECT, 0},
        {"effect 10 %", 1500.0, 11.0, 0.0, 0, BALANCER_SMALL_EFFECT},
        {"effect 25 %", 1500.0, 12.5, 0.0, 0, 0},
        {"no amplitude", 1500.0, 0.0, 0.0, BALANCER_AMPLITUDE_MISSING, 0},
        {"no phase", 1500.0, 12.5, NoValue(), BALANCER_PHASE_MISSING, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBalancer p;
        p.SetSettings(Settings(4));
        p.AddRun();
        p.SetRunValue(0, 0, TIME, false, 10.0, 0.0, 1500.0);
        p.SetTrialWeight(0, 50.0, 0.0);
        p.SetRunValue(1, 0, TIME, false, c.amplitude, c.phase, c.speed);
        // The flags are compared whole, so each case also proves that no second flag is raised. A
        // missing amplitude, for example, must not be reported as a small effect too.
        EXPECT_EQ(p.GetRunFlags(1, 0), c.status);
        EXPECT_EQ(p.GetRunWarnings(1, 0), c.warnings);
    }
}

// Without a trial weight the influence would be a vibration change divided by zero. The run must
// carry a flag and GetCorrectionWeight must return false, so that no infinite or NaN mass reaches
// the caller.
TEST(BalancerComputationTest, WithoutATrialWeightTheRunIsFlaggedNotDivided)
{
    ProjectBalancer p;
    p.SetSettings(Settings(4));
    p.AddRun();
    p.SetRunValue(0, 0, TIME, false, 10.0, 0.0, 1500.0);
    p.SetRunValue(1, 0, TIME, false, 14.0, 30.0, 1500.0);
    // Only this bit is tested, so other flags may be set beside it.
    EXPECT_EQ(p.GetRunFlags(1, 0) & BALANCER_NO_TRIAL_WEIGHT, BALANCER_NO_TRIAL_WEIGHT);
    double mass = 0.0;
    double angle = 0.0;
    EXPECT_FALSE(p.GetCorrectionWeight(1, 0, mass, angle));

    BalancingRunRecord r;
    // The solvers are called directly here to reach their own guard. A zero influence cannot be
    // divided by, so the call fails and the record's state says why.
    EXPECT_FALSE(p.SolveOnePlane(r, {3.0, 1.0}, {0.0, 0.0}));
    EXPECT_EQ(r.state, BALANCER_SINGULAR);
    BalancingRunRecord r2;
    // Taken as a 2×2 matrix, the last four numbers have the determinant (1+i)(2+2i) - (2+2i)(1+i)
    // = 0. The two planes then act alike and cannot be told apart, so no unique pair of weights
    // exists.
    EXPECT_FALSE(p.SolveTwoPlanes(r, r2, {1, 0}, {1, 0}, {1, 1}, {2, 2}, {1, 1}, {2, 2}));
    EXPECT_EQ(r2.state, BALANCER_SINGULAR);
}

// Covers how one correction vector is turned into something that can be mounted: two sliding
// blocks that move while the others stay at the correction angle, or two weights on neighbouring
// components.
TEST(BalancerComputationTest, CorrectionPlacement)
{
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint32_t blocks;
        std::uint8_t components;
        double mass;
        double angle;
        std::int32_t kind;
        std::vector<double> blockAngles;
        double remainder;
        std::int32_t component1;
        std::int32_t component2;
    };
    // For sliding blocks the mass counts in blocks. The expected angles follow from two free
    // blocks at angle ± acos((mass - fixed) / 2): with N=2 and mass 1 that is 30° ± 60°. With mass
    // 3 the cosine would be 1.5, so both blocks stay at 30° and 1 is left over. With N=6 and mass
    // 0 four blocks are fixed, the two free ones take off 2, and the remainder is 0 - 2 = -2.
    const Case cases[] = {
        // angle + 300 and angle + 60
        {"sliding N=2, one block", BALANCER_MODE_SLIDING, 2, 0, 1.0, 30.0, 3, {-30.0, 90.0}, 0.0, 0, 0},
        {"sliding N=2, three blocks", BALANCER_MODE_SLIDING, 2, 0, 3.0, 30.0, 3, {30.0, 30.0}, 1.0, 0, 0},
        {"sliding N=4, none", BALANCER_MODE_SLIDING, 4, 0, 0.0, 30.0, 3, {-150.0, -150.0, 30.0, 30.0}, 0.0, 0, 0},
        // Two free blocks cannot cancel the four fixed ones: the closest placement, never NaN.
        {"sliding N=6, none", BALANCER_MODE_SLIDING, 6, 0, 0.0, 30.0, 3, {-150.0, -150.0, 30.0, 30.0, 30.0, 30.0}, -2.0, 0, 0},
        {"components 6 at 75°", BALANCER_MODE_ADD, 0, 6, 10.0, 75.0, 2, {}, NoValue(), 2, 3},
        {"components 6 at -30°", BALANCER_MODE_ADD, 0, 6, 10.0, -30.0, 2, {}, NoValue(), 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = Settings(4);
        s.switchD = c.mode;
        s.optionG = c.blocks;
        // Six components sit 60° apart with number 1 at 0°. A correction at 75° falls between
        // number 2 (60°) and number 3 (120°); one at -30° is 330° and falls between number 6
        // (300°) and number 1, so the numbering has to wrap.
        s.bladesPlane1 = c.components;
        ProjectBalancer p;
        WithCorrection(p, s, c.mass, c.angle);
        BalancerCorrection result;
        ASSERT_TRUE(p.ComputeCorrection(1, 0, result));
        EXPECT_EQ(result.kind, c.kind);
        ASSERT_EQ(result.blockAngles.size(), c.blockAngles.size());
        for (std::size_t i = 0; i < c.blockAngles.size(); ++i) {
            EXPECT_NEAR(result.blockAngles[i], c.blockAngles[i], 1e-9) << "block " << i;
        }
        // The component rows hold NoValue() as remainder, so only sliding placements can be
        // compared here.
        if (c.kind == BalancerCorrection::KIND_SLIDING) {
            EXPECT_NEAR(result.remainder, c.remainder, 1e-9);
        }
        // The two masses are not listed in the table; it is enough that they sit on the right
        // components and add up to the wanted vector.
        if (c.kind == BalancerCorrection::KIND_COMPONENTS) {
            EXPECT_EQ(result.component1, c.component1);
            EXPECT_EQ(result.component2, c.component2);
            // The two parts add up to the correction vector.
            const double a1 = (c.component1 - 1) * 60.0 * 0.017453292519943295;
            const double a2 = (c.component2 - 1) * 60.0 * 0.017453292519943295;
            const double x = result.mass1 * std::cos(a1) + result.mass2 * std::cos(a2);
            const double y = result.mass1 * std::sin(a1) + result.mass2 * std::sin(a2);
            EXPECT_NEAR(x, c.mass * std::cos(c.angle * 0.017453292519943295), 1e-9);
            EXPECT_NEAR(y, c.mass * std::sin(c.angle * 0.017453292519943295), 1e-9);
        }
    }
}

TEST(BalancerComputationTest, SplitPositionsOnOneLineFallBackToThePlainWeight)
{
    ProjectBalancer p;
    WithCorrection(p, Settings(4), 10.0, 45.0);
    // 10 g at 45° split onto 0° and 90° gives 10 × cos 45° = 7.07 g on each position.
    p.SetSplitPositions(1, 0, 0.0, 90.0);
    BalancerCorrection result;
    ASSERT_TRUE(p.ComputeCorrection(1, 0, result));
    EXPECT_EQ(result.kind, BalancerCorrection::KIND_POSITIONS);
    EXPECT_NEAR(result.mass1, 10.0 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(result.mass2, 10.0 * std::sqrt(0.5), 1e-9);

    // Both positions now lie on one line through the centre, so they cannot produce a weight at
    // 45° and the split would divide by the sine of a multiple of 180°. In floating point that
    // sine need not be exactly 0, so the case has to be caught with a tolerance. The correction
    // then comes back undivided as 10 g.
    for (const double second : {180.0, -180.0, 360.0}) {
        SCOPED_TRACE(second);
        p.SetSplitPositions(1, 0, 0.0, second);
        ASSERT_TRUE(p.ComputeCorrection(1, 0, result));
        EXPECT_EQ(result.kind, BalancerCorrection::KIND_PLAIN);
        EXPECT_DOUBLE_EQ(result.mass, 10.0);
        EXPECT_FALSE(std::isinf(result.mass1) || std::isnan(result.mass1));
    }
}

// Removing material is reported as a negative mass on the opposite side: 5 g to add at 40° becomes
// -5 g at 40 - 180 = -140°. Both describe the same vector, so a caller must not drop the sign.
TEST(BalancerComputationTest, RemoveModeReportsTheOppositeWeight)
{
    BalancerSettings s = Settings(4);
    s.switchD = BALANCER_MODE_REMOVE;
    ProjectBalancer p;
    WithCorrection(p, s, 5.0, 40.0);
    double mass = 0.0;
    double angle = 0.0;
    ASSERT_TRUE(p.GetCorrectionWeight(1, 0, mass, angle));
    EXPECT_DOUBLE_EQ(mass, -5.0);
    EXPECT_DOUBLE_EQ(angle, -140.0);
}

TEST(BalancerComputationTest, SmithDivisionAndRunKinds)
{
    // By hand: (1+2i)(3+4i) / 25 = (-5+10i) / 25 = -0.2+0.4i. A zero or infinite divisor must give
    // NaN, which later checks can recognise, and not a number that looks usable.
    const std::complex<double> q = DivideComplex({1.0, 2.0}, {3.0, -4.0});
    EXPECT_NEAR(q.real(), -0.2, 1e-15);
    EXPECT_NEAR(q.imag(), 0.4, 1e-15);
    EXPECT_TRUE(std::isnan(DivideComplex({1.0, 0.0}, {0.0, 0.0}).real()));
    EXPECT_TRUE(std::isnan(DivideComplex({1.0, 0.0}, {INFINITY, 0.0}).imag()));

    ProjectBalancer p;
    p.SetSettings(Settings(5));
    EXPECT_EQ(p.GetPlaneCount(), 2);
    std::uint32_t runClass = 0;
    std::uint32_t trim = 0;
    // Each pair is run class and trim. With two planes there are two trial runs, so class 2 comes
    // twice before class 3 in run 3; in runs 4 and 5 the trim is 1 and the class starts again at
    // 1.
    const std::array<std::array<std::uint32_t, 2>, 6> expected{{{1, 0}, {2, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}}};
    for (int run = 0; run < 6; ++run) {
        p.GetRunKind(run, runClass, trim);
        EXPECT_EQ(runClass, expected[static_cast<std::size_t>(run)][0]) << run;
        EXPECT_EQ(trim, expected[static_cast<std::size_t>(run)][1]) << run;
    }
    BalancerSettings s = Settings(5);
    // The rotation of the second plane is not a copy of optionB: 0 gives 1, 1 gives 0, and 2 stays
    // 2.
    for (const auto& [rotation, plane2] : {std::pair{0u, 1}, std::pair{1u, 0}, std::pair{2u, 2}}) {
        s.optionB = rotation;
        p.SetSettings(s);
        EXPECT_EQ(p.GetRotationOfPlane(1), plane2);
    }
}

TEST(BalancerProjectTest, AddRunNeedsACompletePreviousRun)
{
    ProjectBalancer p;
    p.SetSettings(Settings(4));
    EXPECT_TRUE(p.AddRun());
    // Run 0 exists but has no values yet, so a second run is refused and the count stays at 1.
    EXPECT_FALSE(p.AddRun());
    EXPECT_EQ(p.GetRunCount(), 1);
    p.SetRunValue(0, 0, TIME, false, 7.0, 160.0, 1500.0);
    p.SetTrialWeight(0, 100.0, 0.0);
    p.SetRunValue(1, 0, TIME, false, 5.0, 70.0, 1500.0);
    // Each completed run opens the next one by itself, so four measured runs and one empty run
    // make 5.
    p.SetRunValue(2, 0, TIME, false, 1.0, 10.0, 1500.0);
    p.SetRunValue(3, 0, TIME, false, 0.5, 10.0, 1500.0);
    ASSERT_EQ(p.GetRunCount(), 5);
    // Changing the phase of the trial run changes the influence that runs 2 and 3 were solved
    // with. Those runs are dropped, and only a fresh empty run 2 follows.
    p.SetRunValue(1, 0, TIME, false, 5.0, 71.0, 1500.0);
    EXPECT_EQ(p.GetRunCount(), 3);  // run 1 and the next, empty one
}

TEST(BalancerProjectTest, FileRoundTripAndVersions)
{
    km7test::TempDir dir;
    BalancerSettings s = Settings(2, UNIT_OZ);
    ASSERT_EQ(CreateBalancerProject(dir.Wide(), L"Rotor", s), 0);
    // Creating a project under an existing name must report the clash and leave the first file to
    // be opened below.
    EXPECT_EQ(CreateBalancerProject(dir.Wide(), L"Rotor", s), FileErrorCode::ItemExists);
    ProjectBalancer p;
    ASSERT_EQ(p.Open(dir.Wide(), L"Rotor"), 0);
    EXPECT_EQ(p.GetRunCount(), 0);
    p.AddRun();
    p.SetRunValue(0, 0, TIME, true, 8.5, 60.0, 3000.0);
    p.SetRunValue(0, 1, TIME, true, 6.5, 205.0, 3000.0);
    p.SetTrialWeight(0, 10.0, 270.0);
    p.SetTrialWeight(1, 12.0, 180.0);
    p.SetRunValue(1, 0, TIME, true, 6.0, 125.0, 3000.0);
    p.SetRunValue(1, 1, TIME, true, 4.5, 230.0, 3000.0);
    ASSERT_EQ(p.Save(), 0);
    const auto saved = km7test::ReadAllBytes(dir / "Rotor");
    // The file starts with its version as a 32-bit number. It is copied out with memcpy because a
    // byte buffer may not be read through an integer pointer.
    std::int32_t version = 0;
    std::memcpy(&version, saved.data(), 4);
    EXPECT_EQ(version, 4);

    ProjectBalancer back;
    ASSERT_EQ(back.Open(dir.Wide(), L"Rotor"), 0);
    ASSERT_EQ(back.GetRunCount(), p.GetRunCount());
    // The loop includes the last run, which has no measurement yet, so an unfinished run must
    // survive saving as well.
    for (int run = 0; run < p.GetRunCount(); ++run) {
        for (int plane = 0; plane < 2; ++plane) {
            EXPECT_TRUE(back.GetRecord(run, plane)->Equals(*p.GetRecord(run, plane))) << run << "/" << plane;
        }
    }
    EXPECT_TRUE(BalancerProjectHasData(dir.Wide(), L"Rotor"));

    struct Case {
        const char* name;
        std::int32_t version;
        int code;
    };
    // Only the four version bytes differ from the good file, so the error must come from the
    // version check. Version 2 is reported as convertible and version 6 as unknown; neither leaves
    // runs behind or counts as open.
    const Case cases[] = {{"version 2", 2, FileErrorCode::BadVersionConvertable}, {"version 6", 6, FileErrorCode::BadVersion}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = saved;
        std::memcpy(bytes.data(), &c.version, 4);
        km7test::WriteAllBytes(dir / "Other", bytes);
        ProjectBalancer other;
        EXPECT_EQ(other.Open(dir.Wide(), L"Other"), c.code);
        EXPECT_EQ(other.GetRunCount(), 0);
        EXPECT_FALSE(other.IsOpen());
    }
    // Ends right after the plane blocks: opens with no runs.
    const std::size_t planesEnd = 4 + s.BlockSize() + 2 * 5;
    km7test::WriteAllBytes(dir / "Other", std::vector<unsigned char>(saved.begin(), saved.begin() + planesEnd));
    ProjectBalancer empty;
    EXPECT_EQ(empty.Open(dir.Wide(), L"Other"), 0);
    EXPECT_EQ(empty.GetRunCount(), 0);
    // Cut inside a record: an error, and nothing half-read is kept.
    km7test::WriteAllBytes(dir / "Other", std::vector<unsigned char>(saved.begin(), saved.begin() + planesEnd + 40));
    // The same object was opened successfully just before, so this also shows that a failed Open
    // does not leave a broken run list.
    EXPECT_NE(empty.Open(dir.Wide(), L"Other"), 0);
    EXPECT_EQ(empty.GetRunCount(), 0);
}

TEST(BalancerProjectTest, SaveReplacesTheFileAndKeepsTheOldOneAside)
{
    km7test::TempDir dir;
    BalancerSettings s = Settings(4);
    // Sliding blocks make the file version 5, while the project without them in the test above is
    // written as version 4. Readers therefore have to accept both.
    s.switchD = BALANCER_MODE_SLIDING;
    ASSERT_EQ(CreateBalancerProject(dir.Wide(), L"Fan", s), 0);
    const auto first = km7test::ReadAllBytes(dir / "Fan");
    std::int32_t version = 0;
    std::memcpy(&version, first.data(), 4);
    EXPECT_EQ(version, 5);
    ProjectBalancer p;
    ASSERT_EQ(p.Open(dir.Wide(), L"Fan"), 0);
    p.AddRun();
    p.SetRunValue(0, 0, TIME, false, 3.0, 20.0, 900.0);
    ASSERT_EQ(p.Save(), 0);
    EXPECT_NE(km7test::ReadAllBytes(dir / "Fan"), first);
    // Save leaves the previous contents byte for byte in the .backup file and no .tmp file behind,
    // so the last good state can be restored after a bad save.
    EXPECT_EQ(km7test::ReadAllBytes(dir / "Fan.backup"), first);
    EXPECT_FALSE(std::filesystem::exists(dir / "Fan.tmp"));

    // A project that was never opened or given a location has no file to write to, and Save must
    // say so.
    ProjectBalancer nowhere;
    EXPECT_EQ(nowhere.Save(), FileErrorCode::FileNotSpecified);
}

TEST(BalancerProjectTest, SettingsChangesDropWhatTheyInvalidate)
{
    ProjectBalancer p;
    p.SetSettings(Settings(4));
    p.AddRun();
    // The angle convention can be switched as long as no run holds data. Afterwards the stored
    // phases depend on it, so the call further down leaves it unchanged.
    p.SetAngleConvention(true);
    EXPECT_TRUE(ProjectBalancer::AngleConventionOf(p.GetSettings()));
    p.SetRunValue(0, 0, TIME, false, 7.0, 160.0, 1500.0);
    p.SetAngleConvention(false);
    EXPECT_TRUE(ProjectBalancer::AngleConventionOf(p.GetSettings())) << "ignored once a run has data";
    p.SetTrialWeight(0, 100.0, 0.0);
    p.SetRunValue(1, 0, TIME, false, 5.0, 70.0, 1500.0);
    ASSERT_EQ(p.GetRunCount(), 3);

    BalancerSettings same = p.GetSettings();
    same.bladesPlane1 = 6;
    // CompareSettings does not answer whether the settings are equal: true means the change makes
    // the measured runs useless. A new component count only alters how a correction is placed, so
    // it gives false and ApplySettings keeps all three runs.
    EXPECT_FALSE(p.CompareSettings(same));
    p.ApplySettings(same);
    EXPECT_EQ(p.GetRunCount(), 3);
    BalancerSettings twoPlanes = p.GetSettings();
    // Going from one plane to two leaves the runs without values for the second plane, so
    // ApplySettings empties the run list.
    twoPlanes.balancingMode = 5;
    EXPECT_TRUE(p.CompareSettings(twoPlanes));
    p.ApplySettings(twoPlanes);
    EXPECT_EQ(p.GetPlaneCount(), 2);
    EXPECT_EQ(p.GetRunCount(), 0);
}

TEST(BalancerComputationTest, QualityFigures)
{
    BalancerSettings s = Settings(4);
    s.qualityGrade = 2.5;  // G 2.5 mm/s
    s.rotorMass = 100.0;          // kg
    s.correctionRadius1 = 100.0;  // mm
    s.rotorMassUnit = UNIT_KG;
    s.lengthUnit = UNIT_MM;
    s.operatingSpeed = 50.0;  // kept in Hz although the speed unit is RPM
    ProjectBalancer p;
    p.SetSettings(s);
    p.AddRun();
    // Uper = G / ω × M = 2.5 / (2π·50) × 100 = 0.7958 g·m; trial weight 8 × Uper / r = 63.66 g.
    EXPECT_NEAR(p.GetPermissibleUnbalance(0, 0), 0.795775, 1e-6);
    // kg·mm equals g·m, so the permissible unbalance needs no factor, but the radius of 100 mm
    // enters as 0.1 m: 8 × 0.7958 / 0.1 = 63.66 g.
    EXPECT_NEAR(p.GetSuggestedTrialWeight(0), 63.662, 1e-3);
    // With default settings the figures cannot be computed, and the result is marked as having no
    // value instead of being 0.
    EXPECT_FALSE(HasValue(ProjectBalancer().GetPermissibleUnbalance(0, 0)));
}

// The record keeps the rotor in kg, mm and Hz whatever units show it. A rotor typed in imperial units
// is stored converted, saved and read back as the same physical rotor, and the figures come out of
// it as hand-computed (G 2.5; the one-plane example above: correction 81.3733 g, run speed
// 1500 RPM = 25 Hz; Uper = G / (2π·f) × M, trial weight 8 × Uper / r, U = m × r, G = U / M × 2π·f).
TEST(BalancerProjectTest, RotorIsKeptInKilogramsMillimetresAndHertz)
{
    struct Case {
        const char* name;
        Unit massUnit, lengthUnit, speedUnit;
        double typedMass, typedRadius, typedSpeed;  // in the units above
        double runSpeed;                            // measured, in the speed unit
        double kg, mm, hz;                          // as kept in the record
        double permissible;                         // g·m
        double trialGrams;
        double residual;  // g·m
        double grade;     // mm/s
        const char* csvLines;
    };
    // The first row uses the units of the record, so nothing is converted. The second checks the
    // conversions, for example 50 lb = 22.68 kg and 1800 RPM = 30 Hz. The third leaves the
    // operating speed at 0, so the figures fall back to the measured 25 Hz: 2.5 / (2π·25) × 22.68
    // = 0.361 g·m instead of 0.301.
    const Case cases[] = {
        {"metric kg, mm, Hz", UNIT_KG, UNIT_MM, UNIT_HZ, 100.0, 100.0, 50.0, 25.0, 100.0, 100.0, 50.0, 0.7957747,
         63.66198, 8.13733, 25.56418, "operating speed;50;Hz\r\nbalancing speed;25;Hz\r\nrotor mass;100;kg\r\n"
                                       "correction radius\r\nplane 1;100;mm\r\n"},
        {"imperial lb, in, RPM", UNIT_LB, UNIT_IN, UNIT_RPM, 50.0, 4.0, 1800.0, 1500.0, 22.6796185, 101.6, 30.0,
         0.3007978, 23.68486, 8.267527, 68.71333,
         "operating speed;1800;RPM\r\nbalancing speed;1500;RPM\r\nrotor mass;50;lb\r\n"
         "correction radius\r\nplane 1;4;in\r\n"},
        {"imperial, operating speed as balancing speed", UNIT_LB, UNIT_IN, UNIT_RPM, 50.0, 4.0, 0.0, 1500.0,
         22.6796185, 101.6, 0.0, 0.3609573, 28.42184, 8.267527, 57.26111,
         "operating speed;-;RPM\r\nbalancing speed;1500;RPM\r\nrotor mass;50;lb\r\n"},
    };
    // The report takes its texts from this list by position, so the order must stay as it is.
    const std::vector<std::string> labels = {"plane", "point", "name", "date and time", "planes", "balancing speed",
        "operating speed", "rotor mass", "correction radius", "quality grade", "permissible unbalance",
        "remove trial weight", "components", "df", "initial run", "trial weight", "trial run", "correction run",
        "correction weight", "initial unbalance and quality", "residual unbalance and quality", "in", "out"};
    // The tolerance is relative and would demand an exact match for an expected 0. That is why the
    // operating speed, 0 in the last case, is compared with EXPECT_NEAR instead.
    const auto near = [](double value, double expected) {
        return std::abs(value - expected) <= 1e-6 * std::abs(expected);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the rotor dialog does with typed values: back into kg, mm and Hz.
        BalancerSettings s = Settings(4);
        s.rotorMassUnit = c.massUnit;
        s.lengthUnit = c.lengthUnit;
        s.speedUnit = c.speedUnit;
        s.qualityGrade = 2.5;
        ASSERT_TRUE(ConvertValueTo(c.typedMass, &s.rotorMass, UNIT_KG, c.massUnit));
        ASSERT_TRUE(ConvertValueTo(c.typedRadius, &s.correctionRadius1, UNIT_MM, c.lengthUnit));
        ASSERT_TRUE(ConvertValueTo(c.typedSpeed, &s.operatingSpeed, UNIT_HZ, c.speedUnit));
        EXPECT_TRUE(near(s.rotorMass, c.kg)) << s.rotorMass;
        EXPECT_TRUE(near(s.correctionRadius1, c.mm)) << s.correctionRadius1;
        EXPECT_NEAR(s.operatingSpeed, c.hz, 1e-9);

        km7test::TempDir dir;
        ASSERT_EQ(CreateBalancerProject(dir.Wide(), L"Rotor", s), 0);
        {
            // The inner scope destroys this project before the file is opened again, so what
            // follows can only come from the disk.
            ProjectBalancer p;
            ASSERT_EQ(p.Open(dir.Wide(), L"Rotor"), 0);
            p.AddRun();
            p.SetRunValue(0, 0, TIME, false, 7.0, 160.0, c.runSpeed);
            p.SetTrialWeight(0, 100.0, 0.0);
            p.SetRunValue(1, 0, TIME, false, 5.0, 70.0, c.runSpeed);
            ASSERT_EQ(p.Save(), 0);
        }
        ProjectBalancer back;
        ASSERT_EQ(back.Open(dir.Wide(), L"Rotor"), 0);
        const BalancerSettings& read = back.GetSettings();
        EXPECT_DOUBLE_EQ(read.rotorMass, s.rotorMass);
        EXPECT_DOUBLE_EQ(read.correctionRadius1, s.correctionRadius1);
        EXPECT_DOUBLE_EQ(read.operatingSpeed, s.operatingSpeed);
        EXPECT_EQ(read.rotorMassUnit, c.massUnit);
        EXPECT_EQ(read.lengthUnit, c.lengthUnit);
        EXPECT_EQ(read.speedUnit, c.speedUnit);

        // An entered operating speed (50 or 30 Hz) wins over the speed measured in the run;
        // without one the measured 25 Hz is used. The report still prints the measured speed in
        // its balancing speed line.
        EXPECT_NEAR(back.GetBalancingSpeed(1, 0), c.hz > 0.0 ? c.hz : 25.0, 1e-9);
        EXPECT_TRUE(near(back.GetPermissibleUnbalance(0, 0), c.permissible)) << back.GetPermissibleUnbalance(0, 0);
        EXPECT_TRUE(near(back.GetSuggestedTrialWeight(0), c.trialGrams)) << back.GetSuggestedTrialWeight(0);
        double grade = 0.0;
        double unbalance = 0.0;
        // The correction still to be mounted is taken as the unbalance that remains: 81.3733 g ×
        // 0.1 m = 8.137 g·m, and 8.137 / 100 × 2π·50 = 25.56 mm/s in the first case.
        ASSERT_TRUE(back.GetPlaneResidualQuality(1, 0, grade, unbalance));
        // The correction mass is known to six figures.
        EXPECT_NEAR(unbalance, c.residual, 1e-5 * c.residual);
        EXPECT_NEAR(grade, c.grade, 1e-5 * c.grade);
        // With a single plane the figure for the whole rotor has to equal that of the plane.
        ASSERT_TRUE(back.GetResidualUnbalance(1, grade, unbalance));
        EXPECT_NEAR(unbalance, c.residual, 1e-5 * c.residual);
        EXPECT_NEAR(grade, c.grade, 1e-5 * c.grade);

        // The stream writes into this vector, which therefore has to outlive it.
        std::vector<std::uint8_t> bytes;
        StreamMem stream;
        stream.AttachVector(&bytes);
        ASSERT_TRUE(back.WriteCsvReport(stream, "2026-01-02 03:04", labels));
        const std::string text(bytes.begin(), bytes.end());
        // The report shows the rotor in the units it was typed in, so 22.68 kg has to come out as
        // 50 lb again without rounding residue.
        EXPECT_NE(text.find(c.csvLines), std::string::npos) << text;
    }
}

// Both calls return true although no unbalance can be given, so a caller has to test the two
// outputs with HasValue before using them. The outputs start at 0.0 here, which shows that the
// calls really overwrite them.
TEST(BalancerComputationTest, ResidualUnbalanceNeedsAnEnteredRadius)
{
    BalancerSettings s = Settings(4);
    s.qualityGrade = 2.5;
    s.rotorMass = 100.0;
    ProjectBalancer p;
    p.SetSettings(s);
    p.AddRun();
    p.SetRunValue(0, 0, TIME, false, 7.0, 160.0, 1500.0);
    p.SetTrialWeight(0, 100.0, 0.0);
    p.SetRunValue(1, 0, TIME, false, 5.0, 70.0, 1500.0);
    double grade = 0.0;
    double unbalance = 0.0;
    ASSERT_TRUE(p.GetPlaneResidualQuality(1, 0, grade, unbalance));
    EXPECT_FALSE(HasValue(unbalance)) << "a radius of 0 is not entered, not a perfect rotor";
    EXPECT_FALSE(HasValue(grade));
    ASSERT_TRUE(p.GetResidualUnbalance(1, grade, unbalance));
    EXPECT_FALSE(HasValue(unbalance));
    EXPECT_FALSE(HasValue(grade));
}

TEST(BalancerProjectTest, CsvReportLines)
{
    BalancerSettings s = Settings(2, UNIT_OZ);
    s.correctionRadius1 = 250.0;
    // A second radius of 0 means not entered, and the report then uses the 250 mm of plane 1.
    s.correctionRadius2 = 0.0;
    s.lengthUnit = UNIT_MM;
    ProjectBalancer p;
    p.SetSettings(s);
    // Only the name is needed for the report; no file is opened or written at this location.
    p.SetLocation(L"/nowhere", L"Turbine");
    p.AddRun();
    p.SetRunValue(0, 0, TIME, true, 8.5, 60.0, 3000.0);
    p.SetRunValue(0, 1, TIME, true, 6.5, 205.0, 3000.0);
    p.SetTrialWeight(0, 10.0, 270.0);
    p.SetTrialWeight(1, 12.0, 180.0);
    p.SetRunValue(1, 0, TIME, true, 6.0, 125.0, 3000.0);
    p.SetRunValue(1, 1, TIME, true, 4.5, 230.0, 3000.0);
    p.SetRunValue(2, 0, TIME, true, 6.0, 35.0, 3000.0);
    p.SetRunValue(2, 1, TIME, true, 10.5, 160.0, 3000.0);
    const std::vector<std::string> labels = {"plane", "point", "name", "date and time", "planes", "balancing speed",
        "operating speed", "rotor mass", "correction radius", "quality grade", "permissible unbalance",
        "remove trial weight", "components", "df", "initial run", "trial weight", "trial run", "correction run",
        "correction weight", "initial unbalance and quality", "residual unbalance and quality", "in", "out"};
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    ASSERT_TRUE(p.WriteCsvReport(stream, "2026-01-02 03:04", labels));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("name;Turbine\r\n"), std::string::npos);
    EXPECT_NE(text.find("plane 2;250;mm\r\n"), std::string::npos) << "plane 2 takes plane 1's radius";
    EXPECT_NE(text.find("quality grade;-\r\n"), std::string::npos);
    // UTF-8 after its byte-order mark: the degree sign is C2 B0.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFname;", 0), 0u);
    // The typed trial angle is printed as entered, 270 and not -90, whereas a computed angle
    // appears between -180 and 180.
    EXPECT_NE(text.find("trial weight 1;10;oz;270;\xC2\xB0wr\r\n"), std::string::npos) << text;
    // Computed values are printed with four significant digits: the textbook's 10.0561 oz at
    // 325.55° becomes 10.06 and -34.45.
    EXPECT_NE(text.find("correction weight 1\r\nplane 1;10.06;oz;-34.45;\xC2\xB0wr\r\nplane 2;5.877;oz;68.26;\xC2\xB0wr\r\n"),
              std::string::npos)
        << text;
}

TEST(BalancerComputationTest, EnteredInfluenceReplacesTheTrialRun)
{
    // The influence of the one-plane example above, typed in: 86.02 mm/s RMS per kg at 15.54°.
    ProjectBalancer p;
    p.SetSettings(Settings(4));
    p.AddRun();
    p.SetRunValue(0, 0, TIME, false, 7.0, 160.0, 1500.0);
    // The figure is the measured effect per kilogram: 8.6023 mm/s from 0.1 kg gives 86.023. With
    // it, run 1 is complete without a trial weight or a measurement.
    ASSERT_TRUE(p.EnterInfluence(0, 0, TIME, 86.02325, 15.53768));
    // A one-plane project has no index 1, so the entry is refused.
    EXPECT_FALSE(p.EnterInfluence(1, 0, TIME, 1.0, 0.0));
    ASSERT_TRUE(p.IsRunComplete(1)) << int(p.GetRunFlags(1, 0));
    double mass = 0.0;
    double angle = 0.0;
    ASSERT_TRUE(p.GetCorrectionWeight(1, 0, mass, angle));
    EXPECT_TRUE(NearWeight(mass, angle, 81.3733, -35.5377));
    EXPECT_EQ(p.GetRunCount(), 3);

    // A correction run measured afterwards is solved with the stored influence.
    p.SetRunValue(2, 0, TIME, false, 1.0, 160.0, 1500.0);
    // The vibration has dropped from 7 to 1 at the same phase, so the same influence asks for a
    // seventh of the weight, 11.62 g, at the same angle.
    ASSERT_TRUE(p.GetCorrectionWeight(2, 0, mass, angle));
    EXPECT_TRUE(NearWeight(mass, angle, 81.3733 / 7.0, -35.5377));
}

// A linear two-plane rotor: vibration = V0 + A·w (w in kg). Whatever trial weights stay on the
// rotor, the total weight per plane (corrections plus kept trial weights) must be −A⁻¹·V0.
TEST(BalancerComputationTest, KeptTrialWeightsGiveTheSameTotalCorrection)
{
    using C = std::complex<double>;
    const C a11 = std::polar(40.0, 0.3), a12 = std::polar(15.0, 1.9), a21 = std::polar(12.0, -2.2),
            a22 = std::polar(35.0, 0.8);  // a_ij: weight in plane j on point i
    const C v0a = std::polar(6.0, 0.7), v0b = std::polar(4.0, -1.2);
    const C t1 = std::polar(0.05, 0.0), t2 = std::polar(0.06, 1.5);  // kg
    // The reference weights come from solving A·w = -V0 with Cramer's rule, independently of the
    // project's own solver.
    const C det = a11 * a22 - a12 * a21;
    const C w1 = -(a22 * v0a - a12 * v0b) / det;
    const C w2 = -(a11 * v0b - a21 * v0a) / det;
    struct Case {
        const char* name;
        std::uint8_t kept;
        bool keepFirst;
    };
    // The first number is a bit mask: bit 0 keeps the weight of plane 1 and bit 1 that of plane 2.
    // The last case differs: the first weight stays on only while the second is tried, and is
    // taken off afterwards.
    const Case cases[] = {{"both removed", 0, false}, {"plane 1 kept", 1, false}, {"plane 2 kept", 2, false},
                          {"both kept", 3, false}, {"first kept during the second trial run", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = Settings(5);
        s.switchC = c.kept;
        s.switchG = c.keepFirst;
        ProjectBalancer p;
        p.SetSettings(s);
        p.AddRun();
        // Plays the part of the measurement: it computes the vibration at both points for the
        // weights now on the rotor and enters it as amplitude and phase in degrees.
        const auto measure = [&](int run, C w1on, C w2on) {
            const C va = v0a + a11 * w1on + a12 * w2on;
            const C vb = v0b + a21 * w1on + a22 * w2on;
            p.SetRunValue(run, 0, TIME, false, std::abs(va), std::arg(va) * 180.0 / M_PI, 1500.0);
            p.SetRunValue(run, 1, TIME, false, std::abs(vb), std::arg(vb) * 180.0 / M_PI, 1500.0);
        };
        measure(0, 0.0, 0.0);
        // The rotor model works in kg while the project was set to grams, hence the factor 1000.
        p.SetTrialWeight(0, std::abs(t1) * 1000.0, std::arg(t1) * 180.0 / M_PI);
        p.SetTrialWeight(1, std::abs(t2) * 1000.0, std::arg(t2) * 180.0 / M_PI);
        measure(1, t1, 0.0);
        // The second trial run must be simulated with the first weight still mounted whenever the
        // settings say so. Otherwise the solver would subtract an effect that was never measured
        // and find wrong influences for plane 2.
        const bool firstOn = (c.kept & 1) != 0 || c.keepFirst;
        measure(2, firstOn ? t1 : C{}, t2);
        ASSERT_TRUE(p.IsRunComplete(2)) << int(p.GetRunFlags(2, 0)) << " " << int(p.GetRunFlags(2, 1));
        BalancerCorrection total;
        // The correction alone differs from case to case, because kept trial weights already do
        // part of the work. Only the sum of both is the same in all cases, so that is what is
        // compared.
        ASSERT_TRUE(p.ComputeTotalWeight(0, total));
        EXPECT_TRUE(NearWeight(total.mass, total.angle, std::abs(w1) * 1000.0, std::arg(w1) * 180.0 / M_PI));
        ASSERT_TRUE(p.ComputeTotalWeight(1, total));
        EXPECT_TRUE(NearWeight(total.mass, total.angle, std::abs(w2) * 1000.0, std::arg(w2) * 180.0 / M_PI));
    }
}

TEST(BalancerProjectTest, RejectingAWarningMakesItAnError)
{
    ProjectBalancer p;
    p.SetSettings(Settings(4));
    p.AddRun();
    p.SetRunValue(0, 0, TIME, false, 10.0, 0.0, 1500.0);
    p.SetTrialWeight(0, 50.0, 0.0);
    p.SetRunValue(1, 0, TIME, false, 11.0, 0.0, 1500.0);  // 10 % effect: a warning
    ASSERT_EQ(p.GetRunWarnings(1, 0), BALANCER_SMALL_EFFECT);
    ASSERT_TRUE(p.IsRunComplete(1));
    EXPECT_FALSE(p.UsesEnteredInfluence(1, 0));
    ASSERT_EQ(p.GetRunCount(), 3);
    // Rejecting moves the small-effect bit from the warnings to the status flags. Run 1 is then no
    // longer complete, so the empty run that followed it is removed and the count goes from 3 to
    // 2.
    p.RejectRun(1);
    EXPECT_EQ(p.GetRunFlags(1, 0), BALANCER_SMALL_EFFECT);
    EXPECT_EQ(p.GetRunWarnings(1, 0), 0);
    EXPECT_FALSE(p.IsRunComplete(1));
    EXPECT_EQ(p.GetRunCount(), 2);
    EXPECT_TRUE(p.RunHasErrors(1));
    const auto invalid = p.GetInvalidFields(1, 0);
    // The first three fields of the rejected run are marked for correction, the fourth is not.
    EXPECT_TRUE(invalid[0] && invalid[1] && invalid[2]);
    EXPECT_FALSE(invalid[3]);
    // A run that does not exist reports 255, not 0, so it cannot be mistaken for a run without
    // errors.
    EXPECT_EQ(p.GetRunFlags(7, 0), 255);
    EXPECT_EQ(p.GetRecord(-1, 0), nullptr);
}

TEST(BalancerProjectTest, PolarGraphSeriesStopAtTheFirstRunWithoutValues)
{
    BalancerSettings s = Settings(4);
    s.bladesPlane1 = 8;
    ProjectBalancer p;
    p.SetSettings(s);
    p.AddRun();
    p.SetRunValue(0, 0, TIME, false, 2.0, 90.0, 1500.0);
    p.SetTrialWeight(0, 100.0, 0.0);
    p.SetRunValue(1, 0, TIME, false, 4.0, 180.0, 1500.0);
    PlaneValueLists graph;
    // Three runs exist, but the last one is empty, so the series ends after two points.
    EXPECT_EQ(p.FillPolarGraph(graph), 2);
    ASSERT_EQ(graph.lists.size(), 1u);
    ASSERT_EQ(graph.lists[0].size(), 2u);
    // Points are stored as x and y: 2 at 90° becomes (0, 2), and 4 at 180° has x = -4.
    EXPECT_NEAR(graph.lists[0][0][0], 0.0, 1e-12);
    EXPECT_NEAR(graph.lists[0][0][1], 2.0, 1e-12);
    EXPECT_NEAR(graph.lists[0][1][0], -4.0, 1e-12);

    const ExtremeList limits = p.GetComponentLimits(0);
    // The limits apply to a component number: 8 is the highest that passes, 9 is too large and 0
    // is too small.
    EXPECT_EQ(CheckExtremes(limits, 8.0).code, EXTREME_PASSES);
    EXPECT_EQ(CheckExtremes(limits, 9.0).code, EXTREME_MUST_BE_LESS_OR_EQ);
    EXPECT_EQ(CheckExtremes(limits, 0.0).code, EXTREME_MUST_BE_GREATER_OR_EQ);
}

// Sliding blocks of 1 g on a linear rotor: vibration = Vu + a·S with S the vector sum of the
// blocks (kg). The placement after the trial run must bring S to −Vu/a.
TEST(BalancerComputationTest, SlidingBlocksCancelTheUnbalance)
{
    using C = std::complex<double>;
    const C a = std::polar(5000.0, 0.4);          // mm/s per kg
    const C vu = -a * std::polar(0.0012, 1.0);    // needs 1.2 g at 57.3°
    // The sum runs over 1 g blocks given in degrees, so the same function serves both as the
    // simulated measurement and as the final check.
    const auto vibration = [&](const std::vector<double>& blocks) {
        C s;
        for (const double b : blocks) {
            s += std::polar(0.001, b * M_PI / 180.0);
        }
        return vu + a * s;
    };
    BalancerSettings settings = Settings(4);
    settings.switchD = BALANCER_MODE_SLIDING;
    settings.optionG = 2;
    ProjectBalancer p;
    p.SetSettings(settings);
    p.AddRun();
    // Two opposite blocks cancel each other, so run 0 measures the unbalance alone. The trial
    // positions add up to 2 × cos 15° = 1.93 g at 45°.
    const std::vector<double> initial = {0.0, 180.0};
    const std::vector<double> trial = {30.0, 60.0};
    ASSERT_TRUE(p.SetSlidingBlocks(0, 0, initial));
    C v = vibration(initial);
    p.SetRunValue(0, 0, TIME, false, std::abs(v), std::arg(v) * 180.0 / M_PI, 1500.0);
    // A new run takes over the block positions of the run before it, so the trial positions must
    // be set before run 1 is measured.
    ASSERT_EQ(p.GetSlidingBlocks(1, 0), initial);
    ASSERT_TRUE(p.SetSlidingBlocks(1, 0, trial));
    // Moving the blocks is itself the trial weight: the change of their vector sum takes the place
    // of a SetTrialWeight call.
    EXPECT_TRUE(p.IsTrialWeightDefined(0));
    v = vibration(trial);
    p.SetRunValue(1, 0, TIME, false, std::abs(v), std::arg(v) * 180.0 / M_PI, 1500.0);
    BalancerCorrection placement;
    ASSERT_TRUE(p.ComputeCorrection(1, 0, placement)) << int(p.GetRunFlags(1, 0));
    ASSERT_EQ(placement.kind, BalancerCorrection::KIND_SLIDING);
    // Two blocks can give up to 2 g, so 1.2 g is reached exactly, with the blocks at 57.3° ±
    // acos(0.6) = 57.3° ± 53.1°.
    EXPECT_NEAR(placement.remainder, 0.0, 1e-9);
    EXPECT_LT(std::abs(vibration(placement.blockAngles)), 1e-9 * std::abs(vu) + 1e-12);
    // The next run starts from that placement.
    EXPECT_EQ(p.GetSlidingBlocks(2, 0), placement.blockAngles);
}
