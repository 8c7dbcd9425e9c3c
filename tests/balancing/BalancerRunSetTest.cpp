/*
 * Exercises balancing run sets on real project files in temporary folders, together with the
 * functions that convert and copy traces. A measured run follows one path: PrepareMeasurements
 * hands out buffers, RunSetFeed writes a block into them in place of the engine, TakeReading turns
 * it into display units, and StoreRunReadings saves it to the project and lets the buffers go.
 * Other tests skip the measurement and put values in with StoreRunValue. NextRun moves on only
 * once the current run has its values, so the tests must store before they step.
 */
#include "balancing/BalancerRunSet.hpp"

#include "buffers/BufferKinds.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// The largest finite double marks a missing value. It is passed through unchanged and not computed
// with, so the tests may compare it for equality.
constexpr double NONE = 1.7976931348623157e308;

// The amplitude type goes into optionE. For an RMS reading of 1.0, type 3 shows 1.0, type 1 the
// peak 1.414 and type 2 the peak-peak 2.828.
BalancerSettings Settings(std::uint32_t mode, std::uint32_t amplitudeType = 3)
{
    BalancerSettings s;
    s.balancingMode = mode;  // 4: one plane, 2: two planes
    s.speedUnit = UNIT_RPM;
    s.vibrationUnit = UNIT_MM_S;
    s.trialMassUnit = UNIT_GRAM;
    s.optionE = amplitudeType;
    return s;
}

// A project file in a fresh folder, opened by a run set and set to its first run.
struct RunSetFixture {
    // Declared before the run set, so it is destroyed after it and the folder outlasts the project
    // opened from it.
    km7test::TempDir dir;
    BalancerRunSet set;

    // The order matters: the file must exist before it is opened, and a given plane table is saved
    // before the first run is made. An empty table keeps the planes the project was created with.
    // The checks are the non-fatal kind because a constructor cannot use the fatal ones.
    explicit RunSetFixture(std::uint32_t mode, std::uint32_t amplitudeType = 3,
                           std::vector<BalancerPlane> planes = {})
    {
        EXPECT_EQ(CreateBalancerProject(dir.Wide(), L"Rotor", Settings(mode, amplitudeType)), 0);
        bool old = false;
        EXPECT_TRUE(set.OpenProject(dir.Wide(), L"Rotor", old, nullptr));
        if (!planes.empty()) {
            set.Project().SetPlaneTable(planes);
            EXPECT_EQ(set.Project().Save(), 0);
        }
        set.GoToFirstRun();
    }
};

// Writes one reading into a run set's measurement as the engine would: RMS amplitude, phase,
// speed in Hz, status word.
void RunSetFeed(DataBuffer* buffer, double rms, double phase, double hz, std::uint32_t status = 0, int averages = 4)
{
    // The fatal check below leaves just this helper; the calling test carries on after it.
    auto* aps = dynamic_cast<DataBufferAps*>(buffer);
    ASSERT_NE(aps, nullptr);
    // Held over amplitude, phase and header together, so that a reader taking the same lock cannot
    // see a half-written block.
    std::lock_guard lock(buffer->Mutex());
    aps->Amplitude() = rms;
    aps->Phase() = phase;
    BlockHeader header;
    header.speed = hz;
    header.status = status;
    header.averages = averages;
    buffer->SetBlockHeader(header, true, true);
}

// Sets the measured series only; the display series stay empty until ConvertTrace fills them.
BalancerTrace Trace(Unit unit, std::vector<double> amplitude, std::vector<double> phase, std::vector<double> hz)
{
    BalancerTrace t;
    t.unit = unit;
    t.amplitude = std::move(amplitude);
    t.phase = std::move(phase);
    t.speedFrequency = std::move(hz);
    return t;
}

// Returns the plain unit factor and checks the order that goes with it: 1 stands for one
// integration, -2 for two derivations. The frequency part of the conversion is left to the
// expected values in the table.
double UnitFactor(Unit from, Unit to, int expectedOrder)
{
    double factor = 1.0, offset = 0.0;
    int order = 0;
    EXPECT_TRUE(GetConversionEx(from, to, factor, offset, order));
    EXPECT_EQ(order, expectedOrder);
    return factor;
}

}  // namespace

// ---- trace conversion ---------------------------------------------------------------------------

TEST(BalancerTraceTest, ConvertsIntoTheDisplayUnitAndType)
{
    const double gToVelocity = UnitFactor(UNIT_G, UNIT_MM_S, 1);
    const double umToAcceleration = UnitFactor(UNIT_UM, UNIT_M_S2, -2);
    struct Case {
        const char* name;
        BalancerTrace trace;
        Unit target;
        int type;
        std::vector<double> amplitude;
        std::vector<double> phase;
        double largest;
    };
    // Each integration divides by 2*pi*f and turns the phase by -90: at 50 Hz the divisor is
    // 314.16 and 30 becomes -60. Two derivations multiply by its square, 3947.84 at 10 Hz, and add
    // 180, so 170 becomes 350 and wraps to -10. With the order 0 of an unchanged unit the phase is
    // left as given, even at 270 or -200.
    const Case cases[] = {
        {"same unit and RMS: unchanged, phase not wrapped", Trace(UNIT_MM_S, {1.0, 3.0, 2.0}, {10, 270, -200}, {50, 50, 50}),
         UNIT_MM_S, 3, {1.0, 3.0, 2.0}, {10, 270, -200}, 3.0},
        {"peak-peak", Trace(UNIT_MM_S, {1.0}, {270}, {50}), UNIT_MM_S, 2, {2.8284271247461903}, {270},
         2.8284271247461903},
        {"integration at 50 Hz", Trace(UNIT_G, {2.0}, {30}, {50}), UNIT_MM_S, 3,
         {2.0 * gToVelocity / (6.283185307179586 * 50.0)}, {-60}, 2.0 * gToVelocity / (6.283185307179586 * 50.0)},
        {"double derivation wraps 350 to -10", Trace(UNIT_UM, {1.0}, {170}, {10}), UNIT_M_S2, 3,
         {umToAcceleration * 39.47841760435743 * 100.0}, {-10}, umToAcceleration * 39.47841760435743 * 100.0},
        {"no-value entry stays and is never largest", Trace(UNIT_MM_S, {NONE, 0.5}, {10, 20}, {50, 50}), UNIT_MM_S, 1,
         {NONE, 0.5 * 1.4142135623730951}, {10, 20}, 0.5 * 1.4142135623730951},
        // An integration at 0 Hz would divide by zero: that reading has no display value.
        {"integration at 0 Hz", Trace(UNIT_G, {1.0, 1.0}, {0, 0}, {0.0, 25.0}), UNIT_MM_S, 3,
         {NONE, gToVelocity / (6.283185307179586 * 25.0)}, {NONE, -90}, gToVelocity / (6.283185307179586 * 25.0)},
        {"speed series shorter than the readings", Trace(UNIT_G, {1.0, 1.0}, {0, 0}, {25.0}), UNIT_MM_S, 3,
         {gToVelocity / (6.283185307179586 * 25.0), NONE}, {-90, NONE}, gToVelocity / (6.283185307179586 * 25.0)},
        {"empty", Trace(UNIT_G, {}, {}, {}), UNIT_MM_S, 3, {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Converts a copy, so that the untouched series of the row can be compared with it
        // afterwards.
        BalancerTrace t = c.trace;
        ConvertTrace(&t, c.target, c.type);
        ASSERT_EQ(t.displayAmplitude.size(), c.amplitude.size());
        ASSERT_EQ(t.displayPhase.size(), c.phase.size());
        for (std::size_t i = 0; i < c.amplitude.size(); ++i) {
            SCOPED_TRACE(i);
            // The tolerance is relative above 1 and absolute below. For a NONE entry it grows to
            // about 1.8e299, which still rejects any ordinary reading.
            EXPECT_NEAR(t.displayAmplitude[i], c.amplitude[i], 1e-9 * std::max(1.0, std::abs(c.amplitude[i])));
            EXPECT_NEAR(t.displayPhase[i], c.phase[i], 1e-9 * std::max(1.0, std::abs(c.phase[i])));
        }
        EXPECT_NEAR(t.largestDisplayAmplitude, c.largest, 1e-12 * std::max(1.0, c.largest));
        EXPECT_EQ(t.amplitude, c.trace.amplitude);  // the measured series stay as they were
    }
    ConvertTrace(nullptr, UNIT_MM_S, 3);  // no trace: nothing happens
}

TEST(BalancerTraceTest, CopySeriesReusesItsStorage)
{
    const double source[] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<double> out;
    // The third argument sets the capacity to reserve, the fourth the length of the result.
    CopySeries(source, out, 512, 7);
    EXPECT_EQ(out, std::vector<double>(std::begin(source), std::end(source)));
    EXPECT_EQ(out.capacity(), 512u);
    const double* storage = out.data();
    CopySeries(std::span(source, 3), out, 512, 5);  // more asked than given: the rest is 0
    EXPECT_EQ(out, (std::vector<double>{1, 2, 3, 0, 0}));
    // The same address shows that the shorter copy reused the reserved storage and did not
    // allocate again.
    EXPECT_EQ(out.data(), storage);
    CopySeries({}, out, 512, 0);
    EXPECT_TRUE(out.empty());
}

TEST(BalancerTraceTest, PolarGraphScaleValue)
{
    // The scale is the larger of the value and the trace's largest amplitude: 3 against 4 gives 4,
    // and 5 against 4 gives 5. A missing or negative value without a trace gives 0.
    BalancerTrace t;
    t.largestDisplayAmplitude = 4.0;
    EXPECT_EQ(BalancerPolarGraphScaleValue(NONE, nullptr), 0.0);
    EXPECT_EQ(BalancerPolarGraphScaleValue(-2.0, nullptr), 0.0);
    EXPECT_EQ(BalancerPolarGraphScaleValue(3.0, &t), 4.0);
    EXPECT_EQ(BalancerPolarGraphScaleValue(5.0, &t), 5.0);
}

// ---- runs -----------------------------------------------------------------------------------------

TEST(BalancerRunSetTest, RunNavigation)
{
    RunSetFixture f(4);
    BalancerRunSet& set = f.set;
    EXPECT_EQ(set.Project().GetRunCount(), 1);  // the initial run made by the first-run step
    EXPECT_FALSE(set.PreviousRun());
    EXPECT_FALSE(set.NextRun());  // the initial run has no values yet
    EXPECT_EQ(set.GetCurrentRun(), 0);
    // Neither making the initial run nor the refused steps count as a change to the project.
    EXPECT_FALSE(set.IsModified());

    // A stored value completes run 0; the project appends the next run itself.
    EXPECT_EQ(set.StoreRunValue(0, 1, true, 5.0, 10.0, 1500.0), 0);
    EXPECT_TRUE(set.IsModified());
    // Counted after the store, which has already appended the next run; the equal count further
    // down shows that NextRun just moves to it.
    const int runs = set.Project().GetRunCount();
    EXPECT_TRUE(set.NextRun());
    EXPECT_EQ(set.GetCurrentRun(), 1);
    EXPECT_EQ(set.Project().GetRunCount(), runs);
    EXPECT_TRUE(set.PreviousRun());
    EXPECT_EQ(set.GetCurrentRun(), 0);
    // Values stored directly bring no trace with them, so there is no amplitude to find.
    EXPECT_EQ(set.GetLargestTraceAmplitude(), 0.0);
}

TEST(BalancerRunSetTest, SoloPlaneAndMeasurements)
{
    // Planes that share a channel are measured one at a time, and solo holds the index of the one
    // in turn. With a channel for each plane solo is -1 and all are measured together. The ids are
    // the plane indexes expected on the buffers.
    struct Case {
        const char* name;
        std::vector<BalancerPlane> planes;
        int soloBefore;
        int solo;
        std::vector<std::uint32_t> ids;
    };
    const Case cases[] = {
        {"two planes on one channel", {{1, 0}, {1, 0}}, -1, 0, {0}},
        {"the measuring window switched to plane 1", {{1, 0}, {1, 0}}, 1, 1, {1}},
        {"a solo plane out of range starts again at 0", {{1, 0}, {1, 0}}, 5, 0, {0}},
        {"two planes on two channels", {{1, 0}, {1, 1}}, 0, -1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetFixture f(2, 3, c.planes);
        // The earlier choice is set first because UpdateSoloPlane starts from it: 1 is kept, 5 is
        // out of range and becomes 0, and 0 becomes -1 once the channels differ.
        f.set.SetSoloPlane(c.soloBefore);
        f.set.UpdateSoloPlane();
        EXPECT_EQ(f.set.GetSoloPlane(), c.solo);
        std::vector<DataBuffer*> buffers;
        f.set.PrepareMeasurements(buffers);
        ASSERT_EQ(buffers.size(), c.ids.size());
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            EXPECT_EQ(buffers[i]->GetPointId(), c.ids[i]);
            // Looked up by buffer position, not by plane index. This holds for the solo rows
            // because both of their planes are on channel 0.
            EXPECT_EQ(buffers[i]->GetLiveSettings().block.aps.channel, c.planes[i].point);
            EXPECT_NE(buffers[i]->GetLiveValueRecord(), nullptr);
        }
    }
}

TEST(BalancerRunSetTest, TakesReadingsOfThePlaneMeasuredNow)
{
    // Both planes use channel 0, so only plane 0 is measured and one buffer is expected. Amplitude
    // type 2 makes the readings peak-peak.
    RunSetFixture f(2, 2, {{1, 0}, {1, 0}});
    BalancerRunSet& set = f.set;
    set.UpdateSoloPlane();
    std::vector<DataBuffer*> buffers;
    set.PrepareMeasurements(buffers);
    ASSERT_EQ(buffers.size(), 1u);
    double a = -1, p = -1, s = -1;
    std::int32_t done = -1, wanted = -1;
    // Either result is accepted before the first block; if a reading is reported, it must be
    // without a value and with no averages done.
    if (set.TakeReading(0, a, p, s, nullptr, done, wanted)) {  // no block yet: no values
        EXPECT_EQ(a, NONE);
        EXPECT_EQ(done, 0);
    }
    // Put back to -1 so that the refused call for plane 1 can be seen to leave the output
    // untouched.
    a = -1;
    RunSetFeed(buffers[0], 1.0, 45.0, 25.0);
    EXPECT_FALSE(set.TakeReading(1, a, p, s, nullptr, done, wanted));  // not the plane measured now
    EXPECT_EQ(a, -1);
    BlockStatusCollector collector;
    ASSERT_TRUE(set.TakeReading(0, a, p, s, &collector, done, wanted));
    EXPECT_DOUBLE_EQ(a, 2.8284271247461903);  // RMS 1.0 as peak-peak
    EXPECT_EQ(p, 45.0);
    EXPECT_NEAR(s, 1500.0, 1e-9);  // 25 Hz in RPM
    EXPECT_EQ(done, 4);
    EXPECT_EQ(collector.Entries().size(), 1u);
    const BalancerTrace* trace = set.GetReadingTrace(0);
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->amplitude.size(), 1u);
    EXPECT_NEAR(trace->largestDisplayAmplitude, 2.8284271247461903, 1e-12);
    EXPECT_NEAR(set.GetLargestTraceAmplitude(), 2.8284271247461903, 1e-12);

    // Storing empties the set's buffers, so the pointers collected above are not used from here
    // on.
    EXPECT_EQ(set.StoreRunReadings(), 0);
    EXPECT_TRUE(set.Buffers().empty());
    double stored = 0, phase = 0, speed = 0;
    ASSERT_TRUE(set.GetRunValue(0, stored, phase, speed));
    // The project holds the amplitude in the display type, 2.83 peak-peak, and not the RMS value
    // of 1.0 that was fed.
    EXPECT_NEAR(stored, 2.8284271247461903, 1e-9);
    // The trace of the run stays after the readings were stored.
    EXPECT_NE(set.GetReadingTrace(0), nullptr);
    EXPECT_EQ(set.GetReadingTrace(0)->amplitude.size(), 1u);
}

TEST(BalancerRunSetTest, AReadingWithAStatusHasNoValues)
{
    RunSetFixture f(4);
    BalancerRunSet& set = f.set;
    EXPECT_EQ(set.GetStatusText(), L"");
    std::vector<DataBuffer*> buffers;
    set.PrepareMeasurements(buffers);
    ASSERT_EQ(buffers.size(), 1u);
    // Amplitude, phase and speed are all good here; the non-zero status alone makes the reading
    // worthless.
    RunSetFeed(buffers[0], 1.0, 45.0, 25.0, 0x100);
    double a = 0, p = 0, s = 0;
    std::int32_t done = -1, wanted = -1;
    // The call still succeeds: a block was read, but it yields no values, and its 4 averages are
    // reported as 0.
    ASSERT_TRUE(set.TakeReading(0, a, p, s, nullptr, done, wanted));
    EXPECT_EQ(a, NONE);
    EXPECT_EQ(p, NONE);
    EXPECT_EQ(s, NONE);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(wanted, 0);
    EXPECT_TRUE(set.HasStatusError());
    EXPECT_EQ(set.GetStatusText(), L"High speed");
    // A run without a value can be stored without an error; the project then returns the no-value
    // mark for it.
    EXPECT_EQ(set.StoreRunReadings(), 0);
    double stored = 0, phase = 0, speed = 0;
    set.GetRunValue(0, stored, phase, speed);
    EXPECT_EQ(stored, NONE);
}

// A save that fails must not throw the run's readings away: they stay for another try.
TEST(BalancerRunSetTest, FailedSaveKeepsTheReadings)
{
    RunSetFixture f(4);
    BalancerRunSet& set = f.set;
    std::vector<DataBuffer*> buffers;
    set.PrepareMeasurements(buffers);
    RunSetFeed(buffers[0], 1.0, 45.0, 25.0);
    const std::filesystem::path file = f.dir / "Rotor";
    // Putting a folder in place of the project file makes the save fail in a way the test can
    // undo.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);  // the project's file name is now taken by a folder
    EXPECT_NE(set.StoreRunReadings(), 0);
    EXPECT_TRUE(set.IsModified());
    // The buffer must still be there, since the second StoreRunReadings call takes the reading
    // from it.
    ASSERT_EQ(set.Buffers().size(), 1u);
    // Removes the folder, which works only while it is empty, and so frees the name for the next
    // save.
    std::filesystem::remove(file);
    EXPECT_EQ(set.StoreRunReadings(), 0);
    EXPECT_TRUE(set.Buffers().empty());
    // A second run set reads the file from disk, which proves that the value was written and not
    // merely kept in memory.
    BalancerRunSet reread;
    bool old = false;
    ASSERT_TRUE(reread.OpenProject(f.dir.Wide(), L"Rotor", old, nullptr));
    double a = 0, p = 0, s = 0;
    ASSERT_TRUE(reread.GetRunValue(0, a, p, s));
    EXPECT_NEAR(a, 1.0, 1e-9);
}

TEST(BalancerRunSetTest, ApplySettings)
{
    RunSetFixture f(2, 3, {{1, 0}, {1, 1}});
    BalancerRunSet& set = f.set;
    const BalancerSettings same = set.Project().GetSettings();
    const std::vector<BalancerPlane> channels = set.Project().GetPlaneTable();
    EXPECT_TRUE(set.ApplySettings(same, &channels));
    EXPECT_FALSE(set.IsModified());  // nothing changed: nothing saved

    // A trace follows a new amplitude type.
    BalancerTrace* trace = set.GetReadingTrace(0);
    ASSERT_NE(trace, nullptr);
    *trace = Trace(UNIT_MM_S, {1.0}, {0}, {25});
    ConvertTrace(trace, UNIT_MM_S, 3);
    // Only the amplitude type differs from the current settings. The null table passed with it
    // leaves the channels alone.
    BalancerSettings peak = same;
    peak.optionE = 1;
    EXPECT_TRUE(set.ApplySettings(peak, nullptr));
    EXPECT_TRUE(set.IsModified());
    // Asked for again after the settings changed, instead of relying on the earlier pointer.
    ASSERT_NE(set.GetReadingTrace(0), nullptr);
    EXPECT_NEAR(set.GetReadingTrace(0)->largestDisplayAmplitude, 1.4142135623730951, 1e-12);

    // A channel table without an entry for every plane is refused and changes nothing.
    set.SetModified(false);
    const std::vector<BalancerPlane> shortTable{{1, 1}};
    EXPECT_FALSE(set.ApplySettings(same, &shortTable));
    EXPECT_FALSE(set.IsModified());
    // Plane B still has channel 1 from the table the fixture saved.
    EXPECT_EQ(set.Project().GetPlaneTable()[1].point, 1);
}

TEST(BalancerRunSetTest, OpenFailureAndTrialWeightRefusal)
{
    km7test::TempDir dir;
    BalancerRunSet set;
    // Starts as true so that the failed open has to clear it.
    bool old = true;
    std::vector<std::wstring> errors;
    EXPECT_FALSE(set.OpenProject(dir.Wide(), L"Missing", old, &errors));
    EXPECT_FALSE(old);
    EXPECT_EQ(errors.size(), 1u);

    RunSetFixture f(4);
    // Run 0 carries no trial weight: the refusal is an error, not a success.
    EXPECT_EQ(f.set.SetTrialWeight(0, 1, 10.0, 0.0), FileErrorCode::BadArg);
    // With no measured run to work from there is no recommendation, just the no-value mark.
    EXPECT_EQ(f.set.GetRecommendedTrialWeight(), NONE);
    // The trial run carries the weight of its plane.
    ASSERT_EQ(f.set.StoreRunValue(0, 1, true, 5.0, 10.0, 1500.0), 0);
    // The initial run needs its value first, or this step to the trial run would be refused.
    ASSERT_TRUE(f.set.NextRun());
    EXPECT_EQ(f.set.SetTrialWeight(0, 1, 10.0, 45.0), 0);
    int trial = -1, plane = -1;
    double mass = 0, angle = 0;
    EXPECT_TRUE(f.set.GetTrialWeight(0, trial, plane, mass, angle));
    EXPECT_EQ(trial, 0);
    EXPECT_NEAR(mass, 10.0, 1e-9);
    EXPECT_NEAR(angle, 45.0, 1e-9);
    // The weight set on the trial run also shows up as the planned angle of its plane.
    EXPECT_NEAR(f.set.GetPlannedTrialAngle(0), 45.0, 1e-9);
}

TEST(BalancerRunSetTest, RunsPlotDataEndsAtTheFirstRunWithoutAVector)
{
    RunSetFixture f(4);
    EXPECT_EQ(f.set.StoreRunValue(0, 1, true, 2.0, 90.0, 1500.0), 0);
    const std::vector<BalancingPlaneData> planes = f.set.GetRunsPlotData();
    ASSERT_EQ(planes.size(), 1u);
    // The project already has a second run, but it holds no value, so the series stops after one
    // entry.
    ASSERT_EQ(planes[0].runs.size(), 1u);
    EXPECT_NEAR(planes[0].runs[0].real(), 0.0, 1e-12);
    // Amplitude and phase become a complex number: 2 at 90 degrees is 0 + 2i.
    EXPECT_NEAR(planes[0].runs[0].imag(), 2.0, 1e-12);
    EXPECT_EQ(f.set.GetRunsPlotSettings().trialRuns, 1);
}

// The runs of a two-plane job drawn through the runs plot: initial run, both trial runs.
TEST(BalancerRunSetTest, DrawsItsRunsThroughTheRunsPlot)
{
    RunSetFixture f(2, 3, {{1, 0}, {1, 1}});
    BalancerRunSet& set = f.set;
    // Indexed by run, then plane, then amplitude and phase in degrees.
    const double values[][2][2] = {{{4.0, 0.0}, {2.0, 90.0}}, {{3.0, 90.0}, {1.0, 180.0}}, {{2.0, 180.0}, {3.0, 270.0}}};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Holds on each pass because the loop ends with NextRun, which needs both planes stored.
        ASSERT_EQ(set.GetCurrentRun(), run);
        for (int plane = 0; plane < 2; ++plane) {
            ASSERT_EQ(set.StoreRunValue(plane, 1, true, values[run][plane][0], values[run][plane][1], 1500.0), 0);
        }
        // Both trial weights are planned while the initial run is current, before the loop steps
        // on to the trial runs.
        if (run == 0) {
            ASSERT_EQ(set.SetPlannedTrialWeight(0, 10.0, 0.0), 0);
            ASSERT_EQ(set.SetPlannedTrialWeight(1, 10.0, 0.0), 0);
        }
        ASSERT_TRUE(set.NextRun());
    }
    const std::vector<BalancingPlaneData> planes = set.GetRunsPlotData();
    ASSERT_EQ(planes.size(), 2u);
    // At least three, since this test does not fix what follows the third stored run.
    ASSERT_GE(planes[1].runs.size(), 3u);
    EXPECT_NEAR(planes[1].runs[2].real(), 0.0, 1e-9);  // 3 at 270°
    EXPECT_NEAR(planes[1].runs[2].imag(), -3.0, 1e-9);

    gui::Bitmap picture = gui::Bitmap::Create(640, 360);
    // Draws straight into the bitmap, so the picture has to outlive it.
    gui::MemoryDc dc(picture);
    BalancingRunsPlot plot(dc, planes, set.GetRunsPlotSettings());
    plot.DrawAllPlanes({0, 0, 640, 360});
    EXPECT_EQ(plot.Titles(), (std::vector<std::wstring>{L"Plane A", L"Plane B"}));
    ASSERT_GE(plot.RunLabels().size(), 3u);
    EXPECT_EQ(plot.RunLabels()[0], L"IR");
    EXPECT_EQ(plot.RunLabels()[1], L"TR1");
    EXPECT_EQ(plot.RunLabels()[2], L"TR2");
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "balancing" / "pictures";
    std::filesystem::create_directories(dir);
    // Only the saving is checked; the image itself is left in the build folder to be looked at.
    EXPECT_TRUE(picture.SavePng((dir / "run_set_runs_plot.png").string()));
}
