/*
 * Runs DataCellTypeParam::CheckSettings over default, broken and unusable records in its two
 * modes. MakeRecord builds a default record, a test changes settings in it, and Check runs it with
 * a fresh finding list, either reporting or repairing. Reporting must leave the record untouched
 * and list its findings in check order; repairing must change it so that a later report is empty.
 * FindingsAre compares the lists and SameBytes detects changes to the record. The later tests
 * cover the values a repair chooses, the limits and context a check needs, and kinds that cannot
 * be checked at all.
 */
#include "params/MeasLimits.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace k6120;

namespace {

// An expected finding. The second id stays 0 for rules about a single setting and is filled for
// rules that relate two, such as a reversed band.
struct Finding {
    std::int32_t code;
    std::int32_t id;
    std::int32_t id2 = 0;
};

std::string Describe(const std::vector<SettingsError>& findings)
{
    std::ostringstream text;
    for (const SettingsError& f : findings) {
        text << " (" << f.kind << ", " << f.paramId << ", " << f.secondParamId << ")";
    }
    return findings.empty() ? " none" : text.str();
}

// Order counts as well as content, since findings are compared index by index. The size is
// compared first, which also keeps the loop from running past the end of the expected list.
// Returning an AssertionResult lets a failure print both lists.
testing::AssertionResult FindingsAre(const std::vector<SettingsError>& actual, const std::vector<Finding>& expected)
{
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        same = actual[i].kind == expected[i].code && actual[i].paramId == expected[i].id &&
               actual[i].secondParamId == expected[i].id2;
    }
    if (same) {
        return testing::AssertionSuccess();
    }
    std::vector<SettingsError> wanted;
    for (const Finding& f : expected) {
        // The expected entries are converted only so that Describe can print both sides alike. The
        // null last member is not part of the comparison.
        wanted.push_back(SettingsError{f.code, f.id, f.id2, nullptr});
    }
    return testing::AssertionFailure() << "findings" << Describe(actual) << ", expected" << Describe(wanted);
}

// The default record of a kind; a density or min/max record over `base`.
DataCellTypeParam MakeRecord(std::int32_t kind, std::int32_t base = DATA_TYPE_WIDEBAND)
{
    DataCellTypeParam record;
    // A derived kind needs a base record first: the base's defaults are loaded, and SetKind then
    // turns the result into a density or min/max record. The base argument has no effect on other
    // kinds.
    if (IsDerivedKind(kind)) {
        record.dataType = static_cast<DataType>(base);
        record.LoadKindDefaults();
        record.SetKind(static_cast<DataType>(kind), 0, true);
        return record;
    }
    // The kind must be set before the defaults are loaded, because LoadKindDefaults fills the
    // record for the kind it finds there.
    record.dataType = static_cast<DataType>(kind);
    record.LoadKindDefaults();
    return record;
}

bool SameBytes(const DataCellTypeParam& a, const DataCellTypeParam& b)
{
    // Comparing memory catches a change in any setting, whether the kind uses it or not. It also
    // treats an unchanged NaN as unchanged, which a comparison by == would not, and the NaN rows
    // depend on that.
    return std::memcmp(&a, &b, sizeof(DataCellTypeParam)) == 0;
}

struct CheckRun {
    bool result;
    std::vector<SettingsError> findings;
};

// Changes the record in place when correct is set, so callers keep a copy if they need the state
// before. Each run starts with an empty finding list. Leaving out the sensors passes an empty unit
// list, and leaving out the limits selects default-constructed ones.
CheckRun Check(DataCellTypeParam& record, bool correct, const std::vector<const Unit*>& sensors = {},
          const MeasLimits* limits = nullptr)
{
    static const MeasLimits defaultLimits;
    CheckRun run;
    SettingsCheck check;
    check.findings = &run.findings;
    check.correct = correct;
    check.sensorUnits = sensors;
    run.result = record.CheckSettings(&check, limits != nullptr ? limits : &defaultLimits);
    return run;
}

// Gathers a named default record for each kind that can be checked, with the derived kinds added
// once per suitable base.
std::vector<std::pair<std::string, DataCellTypeParam>> EveryValidDefault()
{
    std::vector<std::pair<std::string, DataCellTypeParam>> records;
    for (std::int32_t kind = 1; kind <= 54; ++kind) {
        // 36 to 46 lie inside the range but are not usable kinds; a later test expects 36, 40 and
        // 46 to be reported as unknown. The derived kinds are left to the loops below because they
        // need a base.
        if (IsDerivedKind(kind) || (kind >= 36 && kind <= 46)) {
            continue;
        }
        records.emplace_back("kind " + std::to_string(kind), MakeRecord(kind));
    }
    // The two derived kinds accept different bases. Density works over the overall value, kind 1,
    // but not over the spectrum, kind 4, and for min/max it is the other way round.
    for (const std::int32_t base : {1, 6, 12, 15, 17, 20, 21, 26, 53}) {
        records.emplace_back("density over " + std::to_string(base), MakeRecord(DATA_TYPE_DENSITY, base));
    }
    for (const std::int32_t base : {4, 9, 13, 29, 54}) {
        records.emplace_back("min/max over " + std::to_string(base), MakeRecord(DATA_TYPE_MIN_MAX, base));
    }
    return records;
}

}  // namespace

// Every kind's default record is one the device measures: nothing to report, nothing to repair.
// The ir temperature and Tarvel point kinds are among them (they have no limits to break).
TEST(SettingsConsistencyTest, DefaultRecordOfEveryKindPassesAndRepairLeavesItUnchanged)
{
    for (const auto& [name, original] : EveryValidDefault()) {
        SCOPED_TRACE(name);
        DataCellTypeParam reported = original;
        const CheckRun report = Check(reported, false);
        EXPECT_TRUE(report.result);
        EXPECT_TRUE(FindingsAre(report.findings, {}));
        // Starts again from the original, so the repair is judged independently of the report run
        // before it.
        DataCellTypeParam repaired = original;
        const CheckRun repair = Check(repaired, true);
        EXPECT_TRUE(repair.result);
        EXPECT_TRUE(FindingsAre(repair.findings, {}));
        EXPECT_TRUE(SameBytes(repaired, original));
    }
}

// One row per rule: the default record of the kind with one setting broken. Reporting lists the
// findings in check order and fails; repairing passes and leaves a record that reports nothing.
// Rows with no findings are the passing sides of rules whose default does not show them.
TEST(SettingsConsistencyTest, EachRuleReportsAndRepairs)
{
    using Mutate = std::function<void(DataCellTypeParam&)>;
    // An empty finding list means that the record must pass and that a repair must not touch it. A
    // row that names no sensors is checked with an empty list of sensor units.
    struct Case {
        const char* name;
        std::int32_t kind;
        Mutate mutate;
        std::vector<Finding> findings;
        std::vector<const Unit*> sensors = {};
    };
    // In a finding, the first number is the rule that was broken and the others are the settings
    // involved. For example, 5 goes with a value under its minimum, 4 with one over its maximum, 6
    // with a reversed band and 7 with a channel used twice. So {6, 11, 15} reports the band formed
    // by settings 11 and 15.
    const std::vector<Case> cases = {
        // overall
        {"overall detect type", 1, [](auto& r) { r.block.wideband.detectType = 9; }, {{1, 5}}},
        {"overall fmin below minimum", 1, [](auto& r) { r.block.wideband.highpass = 0.5f; }, {{5, 11}}},
        {"overall fmin listed value", 1, [](auto& r) { r.block.wideband.highpass = 0.0f; }, {}},
        {"overall fmax below minimum", 1, [](auto& r) { r.block.wideband.lowpass = 20.0f; }, {{5, 15}}},
        {"overall fmax NaN", 1, [](auto& r) { r.block.wideband.lowpass = std::nanf(""); }, {{1, 15}, {6, 11, 15}}},
        {"overall fmax 0 without fs", 1, [](auto& r) { r.block.wideband.lowpass = 0.0f; }, {{5, 15}}},
        {"overall fmax 0 with fs", 1,
         [](auto& r) {
             r.block.wideband.lowpass = 0.0f;
             // A sampling rate makes an upper frequency of 0 acceptable. The row above has the
             // same 0 without a rate and is reported as below the minimum.
             r.block.wideband.fs = 2048.0f;
         },
         {}},
        {"overall extended fmax", 1, [](auto& r) { r.block.wideband.lowpass = 80000.0f; }, {}},
        {"overall fs with fmax", 1, [](auto& r) { r.block.wideband.fs = 2048.0f; }, {{1, 62}}},
        {"overall band reversed", 1,
         [](auto& r) {
             // Both frequencies are within their own limits, so the one finding comes from
             // comparing them: 1000 is not below 800.
             r.block.wideband.highpass = 1000.0f;
             r.block.wideband.lowpass = 800.0f;
         },
         {{6, 11, 15}}},
        {"overall channel", 1, [](auto& r) { r.block.wideband.channel = 4; }, {{1, 7}}},
        {"overall no samples", 1, [](auto& r) { r.block.wideband.numSamples = 0; }, {{1, 21}}},
        {"overall triggered block count", 1,
         [](auto& r) {
             // The trigger switches numSamples to a different rule. 20 is now too large, whereas
             // without the trigger a count of 0 is reported as a value that is not allowed.
             r.block.wideband.trigControl = true;
             r.block.wideband.numSamples = 20;
         },
         {{4, 21}}},
        {"overall unit the sensor cannot give", 1, [](auto& r) { r.block.wideband.unit = UNIT_RPM; }, {{1, 28}},
         {&UNIT_G}},
        {"overall unit reached by integration", 1, [](auto&) {}, {}, {&UNIT_G}},
        // time, orbit
        {"time samples not a block size", 2, [](auto& r) { r.block.time.numSamples = 1000; }, {{1, 21}}},
        {"time fmax 0 and fs 0", 2, [](auto& r) { r.block.time.lowpass = 0.0f; }, {{5, 15}}},
        {"time fmax 0 with fs", 2,
         [](auto& r) {
             r.block.time.lowpass = 0.0f;
             // Time signals follow the overall value here: 0 with a rate passes, 0 with no rate
             // fails.
             r.block.time.fs = 4096.0f;
         },
         {}},
        {"overall fs not a rate beside fmax 0", 1,
         [](auto& r) {
             r.block.wideband.lowpass = 0.0f;
             // The rate itself must also be one of the accepted ones. 2048 passed beside the same
             // 0, 3000 does not, and the finding names the rate, not the frequency.
             r.block.wideband.fs = 3000.0f;
         },
         {{1, 62}}},
        {"time fs not a rate", 2, [](auto& r) { r.block.time.fs = 1000.0f; }, {{1, 62}}},
        {"orbit same channel twice", 3, [](auto& r) { r.block.orbit.channel2 = 0; }, {{7, 7, 8}}},
        {"orbit second channel", 3, [](auto& r) { r.block.orbit.channel2 = 5; }, {{1, 8}}},
        // spectrum
        {"spectrum lines", 4, [](auto& r) { r.block.spectrum.lines = 1000; }, {{1, 22}}},
        {"spectrum overlap", 4, [](auto& r) { r.block.spectrum.overlap = 150; }, {{4, 27}}},
        {"spectrum fmax not offered", 4, [](auto& r) { r.block.spectrum.range = 1234.0f; }, {{1, 15}}},
        {"spectrum transient window without length", 4,
         [](auto& r) {
             // A transient window without a length gives two findings, first for the length and
             // then for the window itself. The next row selects another transient type with its
             // default length and passes.
             r.block.spectrum.window.SetType(2);
             *r.block.spectrum.window.GetLength() = 0.0f;
         },
         {{2, SETTINGS_ID_WINDOW_LENGTH}, {1, 34}}},
        {"spectrum transient window with length", 4, [](auto& r) { r.block.spectrum.window.SetType(3); }, {}},
        {"spectrum second window kind", 4,
         [](auto& r) {
             // The second window is checked only for a full spectrum. The following row sets the
             // same type 7 without this flag and passes.
             r.block.spectrum.fullSpectrum = true;
             r.block.spectrum.window2.SetType(7);
         },
         {{1, 37}}},
        {"spectrum second window unchecked without full", 4, [](auto& r) { r.block.spectrum.window2.SetType(7); },
         {}},
        {"zoom range not offered", 4,
         [](auto& r) {
             r.block.spectrum.zoomSpectrum = true;
             // Zoom limits which ranges are offered, and the finding uses the same id as an
             // ordinary upper frequency.
             r.block.spectrum.range = 25600.0f;
         },
         {{1, 15}}},
        {"zoom centre below minimum", 4,
         [](auto& r) {
             r.block.spectrum.zoomSpectrum = true;
             // The centre frequency has its own lower limit, reported under its own id and
             // separately from the range.
             r.block.spectrum.centerFreq = -5.0f;
         },
         {{5, 19}}},
        {"zoom skips the band limits", 4,
         [](auto& r) {
             // Zoom by itself turns off the check of the lower band limit, so 0.5 is accepted here
             // although the row with a full spectrum reports it.
             r.block.spectrum.zoomSpectrum = true;
             r.block.spectrum.highpass = 0.5f;
         },
         {}},
        {"zoom with full spectrum checks the band", 4,
         [](auto& r) {
             r.block.spectrum.zoomSpectrum = true;
             // A full spectrum brings the band check back even while zoom is on, so the same 0.5
             // is now below the minimum.
             r.block.spectrum.fullSpectrum = true;
             r.block.spectrum.highpass = 0.5f;
         },
         {{5, 11}}},
        {"vfd spectrum judged as spectrum", 54, [](auto& r) { r.block.spectrum.lines = 1000; }, {{1, 22}}},
        // cross channel spectrum
        {"kind 5 same channel twice", 5, [](auto& r) { r.block.kind5.channel2 = 0; }, {{7, 7, 8}}},
        {"kind 5 fmax not offered", 5, [](auto& r) { r.block.kind5.range = 90000.0f; }, {{1, 15}}},
        {"kind 5 overlap", 5, [](auto& r) { r.block.kind5.overlap = 101; }, {{4, 27}}},
        // speed
        {"speed unit", 6, [](auto& r) { r.block.speed.unit = UNIT_MM_S; }, {{1, 28}}, {&UNIT_RPM}},
        // Tolvek time
        {"tolvek fmin", 7, [](auto& r) { r.block.tolvekTime.highpass = -1.0f; }, {{5, 12}}},
        {"tolvek sampling", 7, [](auto& r) { r.block.tolvekTime.fs = 1000.0f; }, {{1, 20}}},
        {"tolvek samples", 7, [](auto& r) { r.block.tolvekTime.numSamples = 1000; }, {{1, 21}}},
        {"kind 8 same channel twice", 8, [](auto& r) { r.block.kind8.channel2 = 0; }, {{7, 7, 8}}},
        // orders, amplitude and phase
        {"orders resolution", 9, [](auto& r) { r.block.orders.resolution = 2; }, {{5, 32}}},
        {"aps order not above minimum", 10, [](auto& r) { r.block.aps.order = 0.0f; }, {{2, 31}}},
        {"aps order above maximum", 10, [](auto& r) { r.block.aps.order = 7000.0f; }, {{4, 31}}},
        {"aps fixed frequency", 10, [](auto& r) { r.block.aps.frequency = 5000.0; }, {{4, 47}}},
        // frequency response
        {"fresp result type", 11, [](auto& r) { r.block.fresp.frespResult = 5; }, {{1, 33}}},
        {"fresp second window", 11, [](auto& r) { r.block.fresp.window2.SetType(9); }, {{1, 37}}},
        {"fresp second window length", 11,
         [](auto& r) {
             // Only the length is reported for the second window. The first window of a spectrum,
             // broken in the same way, gives a finding for its type as well.
             r.block.fresp.window2.SetType(2);
             *r.block.fresp.window2.GetLength() = 0.0f;
         },
         {{2, SETTINGS_ID_WINDOW2_LENGTH}}},
        // g-demodulation
        {"demod detect type", 12, [](auto& r) { r.block.demodWideband.detectType = 8; }, {{1, 5}}},
        {"demod fmin", 12, [](auto& r) { r.block.demodWideband.highpass = 1.0f; }, {{5, 13}}},
        {"demod fmax", 12, [](auto& r) { r.block.demodWideband.lowpass = 100000.0f; }, {{4, 16}}},
        {"demod band reversed", 12,
         [](auto& r) {
             // The rule is the one for the overall value, but the band is made of settings 13 and
             // 16 here instead of 11 and 15.
             r.block.demodWideband.highpass = 1000.0f;
             r.block.demodWideband.lowpass = 800.0f;
         },
         {{6, 13, 16}}},
        {"demod unit", 12, [](auto& r) { r.block.demodWideband.unit = UNIT_MM_S; }, {{1, 28}}},
        {"demod spectrum fmin of the envelope", 13, [](auto& r) { r.block.demodSpec.fminEnv = 5.0f; }, {{4, 14}}},
        {"demod spectrum range", 13, [](auto& r) { r.block.demodSpec.range = 12800.0f; }, {{1, 17}}},
        {"demod spectrum envelope band reversed", 13,
         [](auto& r) {
             // One change breaks two rules. 6400 is over the maximum for setting 14, and it also
             // fails to lie below the range of 6400, so equal ends already count as reversed. The
             // limit is reported before the comparison.
             r.block.demodSpec.fminEnv = 6400.0f;
             r.block.demodSpec.range = 6400.0f;
         },
         {{4, 14}, {6, 14, 17}}},
        {"demod spectrum fmax below range", 13, [](auto& r) { r.block.demodSpec.lowpass = 800.0f; },
         {{11, 16, 17}}},
        {"demod spectrum lines", 13, [](auto& r) { r.block.demodSpec.lines = 1000; }, {{1, 22}}},
        {"demod time samples", 14, [](auto& r) { r.block.demodTime.numSamples = 100; }, {{1, 21}}},
        // dc, centre line, Smax, binary input, sound
        {"dc channel", 15, [](auto& r) { r.block.dc.channel = 4; }, {{1, 7}}},
        {"centre line same channel twice", 16, [](auto& r) { r.block.centerLine.channel2 = 0; }, {{7, 7, 8}}},
        {"smax samples", 17, [](auto& r) { r.block.smax.numSamples = 1000; }, {{1, 21}}},
        {"complex smax judged as smax", 33, [](auto& r) { r.block.smax.channel2 = 0; }, {{7, 7, 8}}},
        {"binary input channel", 18, [](auto& r) { r.block.binaryInput.channel = 8; }, {{1, 7}}},
        {"octave spectrum unit", 19, [](auto& r) { r.block.octaveSpectrum.unit = UNIT_G; }, {{1, 28}}, {&UNIT_PA}},
        {"sound level unit", 20, [](auto& r) { r.block.soundLevel.unit = UNIT_MM_S; }, {{1, 28}}},
        {"eq sound level unit", 21, [](auto& r) { r.block.eqSoundLevel.unit = UNIT_G; }, {{1, 28}}},
        // cepstrum, Verdix, phase shift
        {"cepstrum lines", 22, [](auto& r) { r.block.cepstrum.lines = 3; }, {{1, 22}}},
        {"cepstrum band reversed", 22, [](auto& r) { r.block.cepstrum.highpass = 1600.0f; }, {{6, 11, 15}}},
        {"verdix velocity fmin", 23, [](auto& r) { r.block.verdix.velFmin = 20.0f; }, {{4, 56}}},
        {"verdix velocity multiplier", 23, [](auto& r) { r.block.verdix.velLimitsMultiplier = 0.0f; }, {{8, 58}}},
        {"verdix acceleration fmin", 23, [](auto& r) { r.block.verdix.accFmin = 0.5f; }, {{5, 57}}},
        {"verdix acceleration multiplier", 23, [](auto& r) { r.block.verdix.accLimitsMultiplier = -1.0f; },
         {{8, 59}}},
        {"phase shift order used", 24, [](auto& r) { r.block.phaseShift.order = 0.0f; }, {{2, 31}}},
        {"phase shift order unused", 24,
         [](auto& r) {
             // An order of 0 is reported in the row above. With a fixed frequency of 100 the order
             // is not used, so the same 0 passes.
             r.block.phaseShift.order = 0.0f;
             r.block.phaseShift.frequency = 100.0;
         },
         {}},
        {"phase shift fixed frequency", 24, [](auto& r) { r.block.phaseShift.frequency = 0.01; }, {{5, 47}}},
        {"phase shift resolution", 24, [](auto& r) { r.block.phaseShift.resolution = 1; }, {{5, 32}}},
        // recording
        {"record sampling rate", 25, [](auto& r) { r.block.record.signalSource.sampleRate = 1000; }, {{1, 105}}},
        {"record slowest rate", 25, [](auto& r) { r.block.record.signalSource.sampleRate = 32; }, {}},
        {"record length", 25, [](auto& r) { r.block.record.recordSettings.recordLength = -1.0f; }, {{5, 111}}},
        {"record start mode", 25, [](auto& r) { r.block.record.recordSettings.startOfRec = 5; }, {{1, 112}}},
        {"record trigger channel", 25, [](auto& r) { r.block.record.recordSettings.trigChannel = 4; }, {{4, 114}}},
        {"record trigger level", 25,
         [](auto& r) {
             // The level matters once recording starts on amplitude. Zero is refused there.
             r.block.record.recordSettings.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
             r.block.record.recordSettings.trigLevel = 0.0f;
         },
         {{1, 113}}},
        {"record negative trigger level", 25,
         [](auto& r) {
             r.block.record.recordSettings.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
             // A negative level is valid, so the rule excludes zero and not everything up to zero.
             r.block.record.recordSettings.trigLevel = -0.5f;
         },
         {}},
        {"record pretrigger", 25, [](auto& r) { r.block.record.recordSettings.pretrig = 20.0f; }, {{4, 115}}},
        // filtered orbit
        {"filtered orbit second channel", 28, [](auto& r) { r.block.filteredOrbit.channel2 = 4; }, {{1, 7}}},
        {"filtered orbit same channel twice", 28, [](auto& r) { r.block.filteredOrbit.channel2 = 0; }, {}},
        // order spectrum
        {"order spectrum fmax", 29, [](auto& r) { r.block.orderSpectrum.lowpass = 1000.0f; }, {{1, 15}}},
        {"order spectrum lines", 29, [](auto& r) { r.block.orderSpectrum.lines = 1000; }, {{1, 22}}},
        {"order spectrum orders", 29, [](auto& r) { r.block.orderSpectrum.numOrders = 7.0f; }, {{1, 30}}},
        {"order spectrum lines per order", 29,
         [](auto& r) {
             // 100 lines over 50 orders leave 2 lines per order, which is too few. Each value is
             // accepted by itself, so the single finding names the orders and the lines together.
             r.block.orderSpectrum.lines = 100;
             r.block.orderSpectrum.numOrders = 50.0f;
         },
         {{12, 30, 22}}},
        {"order spectrum transient window", 29, [](auto& r) { r.block.orderSpectrum.window.SetType(2); },
         {{1, 34}}},
        // motor current
        {"mcsa three channels", 32, [](auto& r) { r.block.mcsa.channel2 = 0; }, {{7, 7, 8}}},
        {"mcsa one channel", 32,
         [](auto& r) {
             // With three phases off only the first channel is checked, and it gets the plain
             // channel finding instead of the one for repeated channels.
             r.block.mcsa.threePhase = false;
             r.block.mcsa.channel = 4;
         },
         {{1, 7}}},
        {"mcsa one channel ignores the others", 32,
         [](auto& r) {
             // The same second channel of 0 is a repeat when three phases are measured. With one
             // phase it is not looked at, and a repair leaves it alone.
             r.block.mcsa.threePhase = false;
             r.block.mcsa.channel2 = 0;
         },
         {}},
        {"mcsa pole pairs", 32, [](auto& r) { r.block.mcsa.polePairs = 0; }, {{5, 51}}},
        {"mcsa rotor bars", 32, [](auto& r) { r.block.mcsa.motorCount2 = 600; }, {{4, 52}}},
        {"mcsa line frequency", 32, [](auto& r) { r.block.mcsa.motorValue1 = 2000.0f; }, {{4, 53}}},
        {"mcsa speed frequency", 32, [](auto& r) { r.block.mcsa.motorValue2 = 2000.0f; }, {{4, 54}}},
        // vfd bearing: the overall value's limits
        {"vfd bearing fmin", 53, [](auto& r) { r.block.vfdBearing.highpass = 0.5f; }, {{5, 11}}},
        {"vfd bearing fmin of the overall value", 53, [](auto& r) { r.block.vfdBearing.highpass = 10.0f; }, {}},
        // no device limits: kept as they are
        {"tarvel point settings kept", 52,
         [](auto& r) {
             // Channel 9 and 1000 lines would be refused in other kinds. This kind has no such
             // checks, so both values must also survive a repair byte for byte.
             r.block.tarvelPoint.machineId = 7;
             r.block.tarvelPoint.channel = 9;
             r.block.tarvelPoint.velSpec.lines = 1000;
         },
         {}},
        {"ir temperature kept", 26, [](auto& r) { r.subtype = 3; }, {}},
        // density and min/max parts
        {"density bands per interval", 34, [](auto& r) { r.density.bandsPerInterval = 0; }, {{5, 61}}},
        {"density duration", 34, [](auto& r) { r.density.duration = 0; }, {{5, 3}}},
        {"density base kind settings", 34, [](auto& r) { r.block.wideband.channel = 7; }, {{1, 7}}},
        {"min/max duration", 35, [](auto& r) { r.density.duration = 4000000; }, {{4, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Min/max rows need a spectrum as their base and density rows the overall value. For the
        // remaining kinds this argument is ignored.
        DataCellTypeParam record = MakeRecord(c.kind, c.kind == DATA_TYPE_MIN_MAX ? DATA_TYPE_SPEC : 1);
        c.mutate(record);
        // This copy is the reference for both runs, since the second one repairs the record
        // itself.
        const DataCellTypeParam broken = record;
        const CheckRun report = Check(record, false, c.sensors);
        // The result and the list must agree: a report succeeds exactly when the row expects no
        // finding.
        EXPECT_EQ(report.result, c.findings.empty());
        EXPECT_TRUE(FindingsAre(report.findings, c.findings));
        EXPECT_TRUE(SameBytes(record, broken)) << "reporting changed the record";

        // Works on the record that was just reported, which is still in its broken state because
        // reporting must not change it.
        const CheckRun repair = Check(record, true, c.sensors);
        EXPECT_TRUE(repair.result);
        EXPECT_TRUE(FindingsAre(repair.findings, {}));
        if (c.findings.empty()) {
            EXPECT_TRUE(SameBytes(record, broken)) << "repair changed a valid record";
        }
        // A repair may change settings but not the kind, otherwise it could pass by turning the
        // record into something else.
        EXPECT_EQ(record.dataType, broken.dataType);
        // Reporting once more shows that the repaired values also fit each other. Repairing one
        // setting could otherwise break a rule that relates it to another.
        const CheckRun again = Check(record, false, c.sensors);
        EXPECT_TRUE(again.result);
        EXPECT_TRUE(FindingsAre(again.findings, {})) << "after repair";
    }
}

// Repairs write the kind's defaults, except where a check brings its own value.
TEST(SettingsConsistencyTest, RepairWritesTheRuleValues)
{
    {
        SCOPED_TRACE("fs beside an upper frequency becomes automatic");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
        // Fixed rate and upper frequency exclude each other here. The repair gives up the rate and
        // keeps the frequency of 1000.
        r.block.wideband.fs = 2048.0f;
        Check(r, true);
        EXPECT_EQ(r.block.wideband.fs, 0.0f);
        EXPECT_EQ(r.block.wideband.lowpass, 1000.0f);
    }
    {
        SCOPED_TRACE("unit from the sensors");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
        r.block.wideband.unit = UNIT_RPM;
        Check(r, true, {&UNIT_G});
        // The replacement has to be a unit the sensor can deliver. From g that is mm/s, which is
        // reached by integration.
        EXPECT_EQ(r.block.wideband.unit, UNIT_MM_S);
    }
    {
        SCOPED_TRACE("three channels become 0, 1, 2");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_MCSA);
        // Two channels are equal and the third is out of range. The repair does not search for
        // free channels but renumbers all three.
        r.block.mcsa.channel = 2;
        r.block.mcsa.channel2 = 2;
        r.block.mcsa.channel3 = 9;
        Check(r, true);
        EXPECT_EQ(r.block.mcsa.channel, 0);
        EXPECT_EQ(r.block.mcsa.channel2, 1);
        EXPECT_EQ(r.block.mcsa.channel3, 2);
    }
    {
        SCOPED_TRACE("window length half the block");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_SPEC);  // 1600 lines: 4096 samples at 4096 per second
        r.block.spectrum.window.SetType(2);
        *r.block.spectrum.window.GetLength() = 0.0f;
        Check(r, true);
        EXPECT_EQ(r.block.spectrum.window.GetType(), 2);
        // 4096 samples at 4096 per second last 1000 ms, so half the block is 500 ms, and the shift
        // of 250 ms is half of that. The window type is kept, since only the length was missing.
        EXPECT_FLOAT_EQ(*r.block.spectrum.window.GetLength(), 500.0f);
        EXPECT_FLOAT_EQ(*r.block.spectrum.window.GetShift(), 250.0f);
    }
    {
        SCOPED_TRACE("order spectrum window becomes plain");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_ORDER_SPECTRUM);
        // A transient window is not allowed for this kind, so here the type is replaced, whereas
        // the spectrum above keeps its type and gets a length.
        r.block.orderSpectrum.window.SetType(3);
        Check(r, true);
        EXPECT_EQ(r.block.orderSpectrum.window.GetType(), 0);
    }
    {
        SCOPED_TRACE("recorder rate from the default record");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_RECORD);
        r.block.record.signalSource.sampleRate = 7;
        r.block.record.recordSettings.pretrig = -1.0f;
        Check(r, true);
        EXPECT_EQ(r.block.record.signalSource.sampleRate, 65536);
        // Each broken setting gets its own default: the rate goes from 7 to 65536 and the
        // pretrigger from -1 to 0.
        EXPECT_EQ(r.block.record.recordSettings.pretrig, 0.0f);
    }
}

// An upper frequency that maps to no sampling rate leaves no block to size a window from: the
// repair makes the window plain instead of dividing by the missing rate.
TEST(SettingsConsistencyTest, WindowRepairWithoutSamplingRateKeepsNumbersFinite)
{
    // Zero and NaN both lead to no sampling rate. NaN needs its own pass because ordinary
    // comparisons with it are false.
    for (const float range : {0.0f, std::nanf("")}) {
        SCOPED_TRACE(range);
        DataCellTypeParam r = MakeRecord(DATA_TYPE_SPEC);
        r.block.spectrum.range = range;
        r.block.spectrum.window.SetType(2);
        *r.block.spectrum.window.GetLength() = 0.0f;
        const CheckRun report = Check(r, false);
        EXPECT_FALSE(report.result);
        // At least three, not exactly three, because NaN can break a further rule: in the overall
        // value it is reported both as a bad frequency and as a reversed band.
        ASSERT_GE(report.findings.size(), 3u);
        // The window is judged before the upper frequency. A repair in that order meets the window
        // while the range is still unusable, which is why the type falls back to 0 even though the
        // range is restored to 1600 afterwards.
        EXPECT_EQ(report.findings[0].paramId, SETTINGS_ID_WINDOW_LENGTH);
        EXPECT_EQ(report.findings[1].paramId, SETTINGS_ID_WINDOW);
        EXPECT_EQ(report.findings[2].paramId, SETTINGS_ID_FMAX);
        EXPECT_TRUE(Check(r, true).result);
        EXPECT_EQ(r.block.spectrum.window.GetType(), 0);
        EXPECT_EQ(r.block.spectrum.range, 1600.0f);
        EXPECT_TRUE(Check(r, false).result);
    }
}

TEST(SettingsConsistencyTest, ReportingCollectsEveryFindingInCheckOrderAfterEarlierOnes)
{
    DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
    r.block.wideband.detectType = 9;
    r.block.wideband.channel = 5;
    r.block.wideband.unit = UNIT_PA;
    // The list already holds an entry, which must stay in front. A check appends to the list and
    // does not clear it.
    std::vector<SettingsError> findings{SettingsError{99, 99, 0, nullptr}};
    SettingsCheck check;
    check.findings = &findings;
    // With g as the only sensor unit, UNIT_PA cannot be delivered, which gives the last finding.
    check.sensorUnits = {&UNIT_G};
    const MeasLimits limits;
    EXPECT_FALSE(r.CheckSettings(&check, &limits));
    EXPECT_TRUE(FindingsAre(findings, {{99, 99}, {1, 5}, {1, 7}, {1, 28}}));
}

TEST(SettingsConsistencyTest, ContextLimitsAndManualEntry)
{
    const MeasLimits limits;
    {
        SCOPED_TRACE("a value entered by hand is not checked");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
        // Manual entry is decided before anything else is needed, so even a null context and null
        // limits give true, and channel 99 stays in the record in both modes.
        r.subtype = SUBTYPE_MANUAL_ENTRY;
        r.block.wideband.channel = 99;
        const DataCellTypeParam before = r;
        EXPECT_TRUE(r.CheckSettings(nullptr, nullptr));
        const CheckRun report = Check(r, false);
        EXPECT_TRUE(report.result);
        EXPECT_TRUE(report.findings.empty());
        Check(r, true);
        EXPECT_TRUE(SameBytes(r, before));
    }
    {
        SCOPED_TRACE("no context");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
        EXPECT_FALSE(r.CheckSettings(nullptr, &limits));
    }
    {
        SCOPED_TRACE("no limits");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
        std::vector<SettingsError> findings;
        SettingsCheck check;
        check.findings = &findings;
        // Repair mode does not help without limits: the check fails and leaves one finding with
        // zeros in place of a rule and a setting.
        check.correct = true;
        EXPECT_FALSE(r.CheckSettings(&check, nullptr));
        EXPECT_TRUE(FindingsAre(findings, {{0, 0}}));
    }
    {
        SCOPED_TRACE("no finding list");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
        r.block.wideband.channel = 9;
        SettingsCheck check;
        // The finding list is optional. Without it the bad channel still shows in the result.
        EXPECT_FALSE(r.CheckSettings(&check, &limits));
    }
}

// The channel counts come from the limits the instrument publishes.
TEST(SettingsConsistencyTest, ChannelLimitFollowsTheDevice)
{
    MeasLimits limits;
    // The first of the three counts is the one that applies to the overall value. Channels are
    // numbered from 0, so a count of 8 allows up to 7, although the second count is only 4.
    limits.SetChannelCounts(8, 4, 2);
    DataCellTypeParam r = MakeRecord(DATA_TYPE_WIDEBAND);
    r.block.wideband.channel = 7;
    EXPECT_TRUE(Check(r, false, {}, &limits).result);
    limits.SetChannelCounts(2, 2, 1);
    r.block.wideband.channel = 1;
    EXPECT_TRUE(Check(r, false, {}, &limits).result);
    // With a count of 2, channel 1 is the last valid one and 2 is the first to be reported.
    r.block.wideband.channel = 2;
    EXPECT_TRUE(FindingsAre(Check(r, false, {}, &limits).findings, {{1, 7}}));
}

TEST(SettingsConsistencyTest, UnusableBaseKindIsReportedOrReplacedAndStillFails)
{
    // Pairs a base that the derived kind cannot use with the base that a repair puts in its place.
    struct Case {
        const char* name;
        std::int32_t kind;
        DataType badBase;
        DataType repairedBase;
    };
    const Case cases[] = {
        {"density over a spectrum", DATA_TYPE_DENSITY, DATA_TYPE_SPEC, DATA_TYPE_WIDEBAND},
        {"min/max over an overall value", DATA_TYPE_MIN_MAX, DATA_TYPE_WIDEBAND, DATA_TYPE_SPEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam r = MakeRecord(c.kind, c.repairedBase);
        r.baseDataType = c.badBase;
        // Loading the defaults again makes the settings block fit the bad base, so the base kind
        // is the thing that is wrong and not leftover settings.
        r.LoadKindDefaults();
        ASSERT_NE(r.GetChannel(), nullptr);
        *r.GetChannel() = 2;  // carried over by the kind change
        DataCellTypeParam reported = r;
        const CheckRun report = Check(reported, false);
        EXPECT_FALSE(report.result);
        // Only the first finding is fixed: rule 1 on setting 2, the base kind. Others may follow
        // it.
        ASSERT_FALSE(report.findings.empty());
        EXPECT_EQ(report.findings.front().kind, 1);
        EXPECT_EQ(report.findings.front().paramId, 2);
        EXPECT_EQ(reported.baseDataType, c.badBase);

        const CheckRun repair = Check(r, true);
        // Replacing the base counts as a failure even though the record is usable afterwards. A
        // caller has to check again to get true, as the end of this loop does.
        EXPECT_FALSE(repair.result);
        EXPECT_EQ(r.dataType, c.kind);
        EXPECT_EQ(r.baseDataType, c.repairedBase);
        const std::uint8_t* channel = r.GetChannelConst();
        ASSERT_NE(channel, nullptr);
        // The new base brings its own defaults, but the channel chosen before is carried over.
        EXPECT_EQ(*channel, 2);
        EXPECT_TRUE(Check(r, false).result);
    }
}

TEST(SettingsConsistencyTest, UnknownKindIsReportedOrReplacedByTheDefaultRecord)
{
    // The values lie on both sides of the valid range and in the gap from 36 to 46.
    for (const std::int32_t kind : {0, 36, 40, 46, 55, 1000, -3}) {
        SCOPED_TRACE(kind);
        DataCellTypeParam r = MakeRecord(DATA_TYPE_SPEC);
        r.dataType = static_cast<DataType>(kind);
        const CheckRun report = Check(r, false);
        EXPECT_FALSE(report.result);
        // An unknown kind gives this single finding, with no further ones about settings.
        EXPECT_TRUE(FindingsAre(report.findings, {{1, 1}}));
        const CheckRun repair = Check(r, true);
        // Unlike an unusable base, an unknown kind is repaired with success. The whole record is
        // replaced by the default one, so none of its earlier settings remain.
        EXPECT_TRUE(repair.result);
        EXPECT_TRUE(repair.findings.empty());
        EXPECT_TRUE(r.IsSameDefinition(DataCellTypeParam::Default()));
    }
    {
        SCOPED_TRACE("density over density");
        DataCellTypeParam r = MakeRecord(DATA_TYPE_DENSITY, DATA_TYPE_WIDEBAND);
        r.baseDataType = DATA_TYPE_DENSITY;
        // Density cannot be its own base. The base is reported first, and the kind follows as a
        // second finding.
        EXPECT_TRUE(FindingsAre(Check(r, false).findings, {{1, 2}, {1, 1}}));
    }
}
