/*
 * Checks the balancing model with no window or instrument involved: how points are split into
 * batches by channel, how settings are fitted and compared, how runs, readings, trial weights and
 * results are stored and dropped, and how amplitudes are converted for display. Each test builds
 * its own model, mostly from settings passed to the constructor, changes it through the setters
 * and reads it back through the getters. Settings are usually normalized first, so that the
 * vectors kept per plane and per point match the counts. The tests share no state and can run in
 * any order.
 */
#include "balancing/AdvBalancerModel.hpp"

#include "settings/BalancingRecords.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;
using k6120::IsNoValue;
using k6120::NoValue;
using k6120::PointReading;
using k6120::PolarValue;

namespace {

AdvBalancerModel WithChannels(std::vector<std::int32_t> channels)
{
    AdvBalancerSettings s;
    // The count is read before the move below, since a moved-from vector has no dependable size.
    s.points = static_cast<std::uint32_t>(channels.size());
    s.channels = std::move(channels);
    return AdvBalancerModel(s);
}

// Collects the batches from the start. StepBatch uses both variables as its cursor, and 0, 0 makes
// the first call give the first batch. Each pair is a half-open range of points, so channels 0, 1,
// 0, 1 give {0, 2} and {2, 4}.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Batches(const AdvBalancerModel& m)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    std::uint32_t first = 0;
    std::uint32_t position = 0;
    while (m.StepBatch(first, position)) {
        out.emplace_back(first, position);
    }
    return out;
}

// The speed stays undefined unless given, so a test can have a reading with amplitude and phase
// alone.
PointReading ModelReading(double amplitude, double phase, double speed = NoValue())
{
    PointReading r;
    r.amplitude = amplitude;
    r.phase = phase;
    r.speed = speed;
    return r;
}

}  // namespace

TEST(AdvBalancerModelTest, NewModelHasTwoEmptyResultRunsButNoRuns)
{
    const AdvBalancerModel m;
    EXPECT_EQ(m.GetRunCount(), 0u);
    EXPECT_EQ(m.GetLastRun(), 0u);
    // The result lists already have two entries while no run exists, so their size must not be
    // taken for the run count.
    EXPECT_EQ(m.CorrectionWeights().size(), 2u);
    EXPECT_EQ(m.Residuals().size(), 2u);
    EXPECT_TRUE(m.Tolerances().empty());
    const PolarValue w = m.GetCorrectionWeight(0, 0, 0);
    EXPECT_TRUE(IsNoValue(w.magnitude));
    EXPECT_TRUE(IsNoValue(w.angle));
    EXPECT_EQ(m.GetSettings().vibrationUnit, k6120::UNIT_MM_S);
    EXPECT_EQ(m.GetSettings().massUnit, k6120::UNIT_GRAM);
    EXPECT_EQ(m.GetSettings().frequencyUnit, k6120::UNIT_HZ);
}

TEST(AdvBalancerModelTest, BatchesEndAtARepeatedNonNegativeChannel)
{
    using Batch = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        const char* name;
        std::vector<std::int32_t> channels;
        std::vector<Batch> batches;
    };
    // A batch ends just before a channel that already occurs in it. In 0, 1, 2, 1, 0 the second 1
    // is a repeat at point 3, which gives {0, 3}; the next batch starts afresh, so 1, 0 fit
    // together in {3, 5}. A channel of -1 is no repeat, so 0, -1, -1, 0 breaks only at the last 0.
    const Case cases[] = {
        {"two pairs", {0, 1, 0, 1}, {{0, 2}, {2, 4}}},
        {"negatives never repeat", {0, -1, -1, 0}, {{0, 3}, {3, 4}}},
        {"one channel", {2, 2, 2}, {{0, 1}, {1, 2}, {2, 3}}},
        {"all different", {0, 1, 2}, {{0, 3}}},
        {"repeat after a gap", {0, 1, 2, 1, 0}, {{0, 3}, {3, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AdvBalancerModel m = WithChannels(c.channels);
        EXPECT_EQ(Batches(m), c.batches);
        EXPECT_EQ(m.HasSeveralBatches(), c.batches.size() > 1);
        for (const Batch& b : c.batches) {
            for (std::uint32_t p = b.first; p < b.second; ++p) {
                // No case can yield 99, so a match below proves that both outputs were written.
                std::uint32_t first = 99;
                std::uint32_t end = 99;
                m.GetBatchOfPoint(p, first, end);
                EXPECT_EQ(Batch(first, end), b) << "point " << p;
            }
        }
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        m.GetBatchOfPoint(100, first, end);
        EXPECT_EQ(Batch(first, end), c.batches.back()) << "a point beyond the last";
    }
}

TEST(AdvBalancerModelTest, StepBatchWrappedStartsAgainAfterTheLast)
{
    const AdvBalancerModel m = WithChannels({0, 1, 0, 1});
    std::uint32_t first = 0;
    std::uint32_t position = 0;
    ASSERT_TRUE(m.FirstBatch(first, position));
    EXPECT_FALSE(m.StepBatchWrapped(first, position));  // the second batch, no wrap
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(position, 4u);
    // With nothing after {2, 4} the step goes back to {0, 2}. The result tells of the wrap and not
    // of success, which is why the ordinary step above returned false although it moved.
    EXPECT_TRUE(m.StepBatchWrapped(first, position));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(position, 2u);
}

TEST(AdvBalancerModelTest, ChannelsAndNormalize)
{
    AdvBalancerSettings s;
    s.planes = 3;
    s.points = 2;
    s.channels = {4, 5};
    s.removeTrial = {0, 0};
    s.keepTrialTemporarily = {1, 1, 1, 1};
    // There must be at least as many points as planes, so 2 points become 3. The vectors then fit
    // the counts: channels is filled up with 0, removeTrial with 1, and the surplus fourth entry
    // of keepTrialTemporarily is cut off.
    s.Normalize();
    EXPECT_EQ(s.points, 3u);
    EXPECT_EQ(s.channels, (std::vector<std::int32_t>{4, 5, 0}));
    EXPECT_EQ(s.removeTrial, (std::vector<std::uint8_t>{0, 0, 1}));
    EXPECT_EQ(s.keepTrialTemporarily, (std::vector<std::uint8_t>{1, 1, 1}));

    AdvBalancerModel m(s);
    EXPECT_EQ(m.GetChannel(2), 0);
    EXPECT_EQ(m.GetChannel(3), -1);  // equal to the length
    m.SetChannel(7, 3);              // no such point
    m.SetChannel(1, 3);
    EXPECT_EQ(m.GetSettings().channels, (std::vector<std::int32_t>{4, 3, 0}));
    m.SetRemoveTrial(0, 0);  // planes count from 1 here
    // Plane 3 writes entry 2, which turns 0, 0, 1 into 0, 0, 0; the plane 0 above was out of range
    // and changed nothing.
    m.SetRemoveTrial(3, 0);
    EXPECT_EQ(m.GetSettings().removeTrial, (std::vector<std::uint8_t>{0, 0, 0}));
    m.SetKeepTrialTemporarily(3, 0);  // and from 0 here
    // Index 0 writes the first entry, while the 3 above was one past the end and was ignored.
    m.SetKeepTrialTemporarily(0, 0);
    EXPECT_EQ(m.GetSettings().keepTrialTemporarily, (std::vector<std::uint8_t>{0, 1, 1}));
}

TEST(AdvBalancerModelTest, SettingsInequalityIgnoresOnlyReserved)
{
    AdvBalancerSettings a;
    AdvBalancerSettings b;
    b.reserved = 7;
    EXPECT_FALSE(a != b);
    // Vectors are compared with their lengths, so one extra entry is enough to make the settings
    // differ.
    b.keepTrialTemporarily.push_back(0);
    EXPECT_TRUE(a != b);
    b = a;
    b.massUnit = k6120::UNIT_KG;
    EXPECT_TRUE(a != b);
    b = a;
    b.sampling = 1;
    EXPECT_TRUE(a != b);
}

TEST(AdvBalancerModelTest, GlobalSettingsExchangeTheirSixFields)
{
    k6120::BalancerSettings global;
    global.vibrationUnit = k6120::UNIT_UM;
    global.speedUnit = k6120::UNIT_RPM;
    global.trialMassUnit = k6120::UNIT_OZ;
    global.optionE = 2;
    global.switchF = true;
    global.optionF = 1;
    AdvBalancerSettings s;
    s.planes = 4;
    // The fields have other names on the two sides: speedUnit fills frequencyUnit, trialMassUnit
    // fills massUnit and optionE fills amplitudeType. The planes take no part in the exchange and
    // keep their 4.
    s.TakeGlobalSettings(global);
    EXPECT_EQ(s.vibrationUnit, k6120::UNIT_UM);
    EXPECT_EQ(s.frequencyUnit, k6120::UNIT_RPM);
    EXPECT_EQ(s.massUnit, k6120::UNIT_OZ);
    EXPECT_EQ(s.amplitudeType, 2u);
    EXPECT_EQ(s.anglesCounting, 1);
    EXPECT_EQ(s.sampling, 1u);
    EXPECT_EQ(s.planes, 4u);

    k6120::BalancerSettings back;
    const k6120::BalancerSettings untouched;
    s.PutGlobalSettings(back);
    AdvBalancerSettings again;
    // The planes are set by hand because the round trip through the global object does not carry
    // them, and the comparison below would fail without them.
    again.planes = 4;
    again.TakeGlobalSettings(back);
    EXPECT_FALSE(again != s);
    // These two fields have no counterpart among the exchanged ones, so they must still equal
    // those of an object that was never written.
    EXPECT_EQ(back.balancingMode, untouched.balancingMode);
    EXPECT_EQ(back.rotorMassUnit, untouched.rotorMassUnit);
}

TEST(AdvBalancerModelTest, TruncateRunsKeepsTheTrialWeightsOfKeptRuns)
{
    AdvBalancerSettings s;
    s.planes = 3;
    s.Normalize();
    AdvBalancerModel m(s);
    for (std::uint32_t run = 0; run < 4; ++run) {
        m.SetReading(run, 0, ModelReading(1, 2, 3));
        m.StoreResults(run, {{PolarValue(1, 2)}}, {}, {});
    }
    for (std::uint32_t plane = 1; plane <= 3; ++plane) {
        m.SetTrialWeight(plane, 10.0 * plane, 0);
    }
    m.SetErrorFlags(4);

    AdvBalancerModel two = m;
    // Run n goes with the trial weight of plane n and run 0 has none, so keeping runs 0 and 1
    // keeps one trial weight. Dropping a run also resets the error flags.
    two.TruncateRuns(2);
    EXPECT_EQ(two.GetRunCount(), 2u);
    EXPECT_EQ(two.TrialWeights().size(), 1u);
    EXPECT_EQ(two.CorrectionWeights().size(), 2u);
    EXPECT_EQ(two.GetErrorFlags(), 0u);

    AdvBalancerModel none = m;
    // Truncating to 0 empties the results but keeps the three trial weights, unlike ClearRuns
    // below, which drops them too.
    none.TruncateRuns(0);
    EXPECT_EQ(none.GetRunCount(), 0u);
    EXPECT_TRUE(none.CorrectionWeights().empty());
    EXPECT_TRUE(none.Tolerances().empty());
    EXPECT_EQ(none.TrialWeights().size(), 3u);

    AdvBalancerModel all = m;
    all.TruncateRuns(4);  // drops nothing: the flags stay
    EXPECT_EQ(all.GetErrorFlags(), 4u);
    EXPECT_EQ(all.TrialWeights().size(), 3u);

    // Only the content of the entry goes, not the entry itself, so the results of runs 2 and 3
    // keep their indexes.
    m.ClearRunResults(1);
    EXPECT_EQ(m.GetSolutionCount(1), 0u);
    EXPECT_EQ(m.CorrectionWeights().size(), 4u);
    m.ClearRuns();
    EXPECT_FALSE(m.HasRuns());
    EXPECT_TRUE(m.TrialWeights().empty());
    EXPECT_EQ(m.GetPlanes(), 3u);
}

TEST(AdvBalancerModelTest, TrialWeightsByPlane)
{
    AdvBalancerSettings s;
    s.planes = 3;
    s.Normalize();
    AdvBalancerModel m(s);
    // Planes count from 1 here, so with three planes both 0 and 4 are out of range and leave the
    // list empty.
    m.SetTrialWeight(0, 5, 5);
    m.SetTrialWeight(4, 5, 5);
    EXPECT_TRUE(m.TrialWeights().empty());
    // Writing plane 3 first stretches the list to three entries. Those filled in for planes 1 and
    // 2 get an undefined magnitude but an angle of 0.
    m.SetTrialWeight(3, 7.5, NoValue());
    ASSERT_EQ(m.TrialWeights().size(), 3u);
    for (std::uint32_t plane = 0; plane < 2; ++plane) {
        EXPECT_TRUE(IsNoValue(m.TrialWeights()[plane].magnitude));
        EXPECT_EQ(m.TrialWeights()[plane].angle, 0.0);
    }
    const PolarValue third = m.GetTrialWeightOfRun(3);
    EXPECT_EQ(third.magnitude, 7.5);
    EXPECT_EQ(third.angle, 0.0);  // an undefined angle reads as 0
    // Index 3 lies past the three entries and gives an undefined weight, whereas the run number 3
    // above reached the third entry.
    EXPECT_TRUE(IsNoValue(m.GetTrialWeight(3).magnitude));
}

TEST(AdvBalancerModelTest, TrialHandlingByPlane)
{
    AdvBalancerSettings s;
    s.planes = 3;
    s.Normalize();
    // Planes count from 0 in these queries. Plane 0 is not to be removed and stays for good; plane
    // 1 is to be removed but kept for a time, so later runs still carry it; plane 2 is removed in
    // spite of its keep flag.
    s.removeTrial = {0, 1, 1};
    s.keepTrialTemporarily = {0, 1, 1};
    const AdvBalancerModel m(s);
    EXPECT_TRUE(m.IsTrialWeightKept(0));
    EXPECT_FALSE(m.IsTrialWeightKept(1));
    EXPECT_TRUE(m.IsTrialWeightInLaterRuns(0));
    EXPECT_TRUE(m.IsTrialWeightInLaterRuns(1));
    EXPECT_FALSE(m.IsTrialWeightInLaterRuns(2));  // the last plane ignores keepTrialTemporarily
    EXPECT_FALSE(m.IsTrialWeightRemoved(1));
    EXPECT_TRUE(m.IsTrialWeightRemoved(2));
    EXPECT_TRUE(m.IsTrialWeightRemoved(9));

    AdvBalancerSettings changed = s;
    EXPECT_EQ(m.FirstChangedTrialPlane(changed), -1);
    changed.keepTrialTemporarily[2] = 0;  // the last plane's flag means nothing
    EXPECT_EQ(m.FirstChangedTrialPlane(changed), -1);
    changed.keepTrialTemporarily[1] = 0;
    // The answer counts planes from 1, with -1 for no change: a change in entry 1 gives 2. Once
    // entry 0 has changed as well, the lower plane wins and gives 1.
    EXPECT_EQ(m.FirstChangedTrialPlane(changed), 2);
    changed.removeTrial[0] = 1;
    EXPECT_EQ(m.FirstChangedTrialPlane(changed), 1);
}

TEST(AdvBalancerModelTest, RunsClearOnlyWhenCountsChangeWithRuns)
{
    AdvBalancerModel m;
    AdvBalancerSettings more;
    more.planes = 2;
    more.points = 4;
    EXPECT_FALSE(m.SettingsChangeClearsRuns(more));
    m.SetAnglesCountingIfEmpty(1);
    EXPECT_EQ(m.GetSettings().anglesCounting, 1);
    m.SetReading(0, 0, ModelReading(1, 2));
    // The same settings cleared nothing above, when there was no run to lose; one stored reading
    // makes the changed counts matter.
    EXPECT_TRUE(m.SettingsChangeClearsRuns(more));
    EXPECT_FALSE(m.SettingsChangeClearsRuns(m.GetSettings()));
    m.SetAnglesCountingIfEmpty(0);
    EXPECT_EQ(m.GetSettings().anglesCounting, 1);
}

TEST(AdvBalancerModelTest, ReadingsAndTheirDefinedness)
{
    AdvBalancerSettings s;
    s.planes = 1;
    s.points = 3;
    s.Normalize();
    AdvBalancerModel m(s);
    // Writing into run 1 creates run 0 as an empty entry and gives run 1 all three points, with
    // the unwritten ones undefined. Reading a run that does not exist, such as 5, gives undefined
    // values as well.
    m.SetReading(1, 2, ModelReading(2, 30, 50));
    ASSERT_EQ(m.GetRunCount(), 2u);
    EXPECT_TRUE(m.Readings()[0].empty());
    EXPECT_EQ(m.Readings()[1].size(), 3u);
    EXPECT_TRUE(IsNoValue(m.GetReading(1, 0).amplitude));
    EXPECT_TRUE(IsNoValue(m.GetReading(5, 0).speed));
    EXPECT_FALSE(m.HasReadings(0));
    EXPECT_TRUE(m.HasReadings(1));
    EXPECT_FALSE(m.IsRunDefined(1));
    EXPECT_TRUE(m.AreReadingsDefined(1, 2, 3));
    EXPECT_TRUE(m.AreReadingsDefined(1, 1, 1));  // empty range
    EXPECT_TRUE(m.HasDefinedReading(1, 0, 3));
    EXPECT_FALSE(m.HasDefinedReading(1, 0, 2));
    EXPECT_EQ(m.GetReferenceSpeed(), 50.0);
    // This reading has an amplitude but no phase, so it later satisfies the check on amplitudes
    // and still keeps the run from being defined.
    m.SetReading(1, 0, ModelReading(1, NoValue(), 49));
    EXPECT_EQ(m.GetReferenceSpeed(), 49.0);
    m.SetReading(1, 1, ModelReading(1, 1));
    EXPECT_TRUE(m.AreAmplitudesDefined(1));
    EXPECT_FALSE(m.IsRunDefined(1));
    m.SetReading(1, 0, ModelReading(1, 0));
    // Point 1 still has no speed, so amplitude and phase alone decide whether a run is defined.
    EXPECT_TRUE(m.IsRunDefined(1));
    EXPECT_TRUE(m.IsRunSolved(1) == false) << "run 1 reaches the last trial run and has no weights";
    m.StoreResults(1, {{PolarValue(3, 4)}}, {}, {});
    EXPECT_TRUE(m.IsRunSolved(1));
}

TEST(AdvBalancerModelTest, DisplayAmplitudesFollowTheAmplitudeType)
{
    const double sqrt2 = 1.4142135623730951;
    struct Case {
        const char* name;
        std::uint32_t amplitudeType;
        int defaultType;
        double factor;
    };
    // A factor of 1 for RMS means that the stored values are RMS. Type 0 takes the default passed
    // in, here 2 for peak-peak, so a stored 2.0 is shown as 2.0 * 2 * 1.414, about 5.66. An own
    // type wins over the default, and an unknown type leaves the value as it is.
    const Case cases[] = {
        {"own type 0, default peak-peak", 0, 2, 2 * sqrt2},
        {"own type RMS", 3, 2, 1.0},
        {"own type peak", 1, 3, sqrt2},
        {"unknown type", 9, 2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvBalancerModel m;
        m.GetSettings().amplitudeType = c.amplitudeType;
        m.SetReading(0, 0, ModelReading(2.0, 40.0, 25.0));
        // An undefined amplitude has to come out of the conversion still undefined, not scaled
        // like a number.
        m.SetReading(0, 1, ModelReading(NoValue(), 40.0));
        k6120::SolutionTolerances tol;
        tol.entries.push_back({0, 5.0f, {1.0, NoValue()}});
        m.StoreResults(0, {}, {{PolarValue(3.0, 50.0)}}, {tol});
        const PointReading r = m.GetReadingForDisplay(0, 0, c.defaultType);
        EXPECT_DOUBLE_EQ(r.amplitude, 2.0 * c.factor);
        EXPECT_EQ(r.phase, 40.0);
        EXPECT_EQ(r.speed, 25.0);
        EXPECT_TRUE(IsNoValue(m.GetReadingForDisplay(0, 1, c.defaultType).amplitude));
        EXPECT_DOUBLE_EQ(m.GetResidualForDisplay(0, 0, 0, c.defaultType).magnitude, 3.0 * c.factor);
        EXPECT_TRUE(IsNoValue(m.GetResidualForDisplay(0, 0, 1, c.defaultType).magnitude));
        const k6120::SolutionTolerances shown = m.GetTolerancesForDisplay(0, 0, c.defaultType);
        ASSERT_EQ(shown.entries.size(), 1u);
        EXPECT_DOUBLE_EQ(shown.entries[0].values[0], c.factor);
        EXPECT_TRUE(IsNoValue(shown.entries[0].values[1]));
        EXPECT_TRUE(m.GetTolerancesForDisplay(0, 1, c.defaultType).entries.empty());
    }
}
