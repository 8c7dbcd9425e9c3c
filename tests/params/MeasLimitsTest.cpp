/*
 * Checks the rules for measurement settings: frequencies, channels, line and sample counts,
 * windows, units and the predicates on kinds. A table pairs closures, each running one check on a
 * fresh value, with the findings expected from it; one test walks it in reporting mode, another
 * runs its failing rows with correction on. The other tests call the checks directly, where a
 * written-back value, a null pointer or a sequence of calls matters. Results come back two ways:
 * the bool says whether the value is acceptable or was repaired, and the findings list, if one is
 * attached, says what was wrong.
 */
#include "params/MeasLimits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace k6120;

namespace {

// The bound and value kind a finding carries, whatever its type.
struct Bound {
    int valueKind = 0;
    double value = 0.0;
};

// The value can be read only through the concrete template type, so each type needs its own cast.
// A pointer dynamic_cast gives null on a mismatch instead of throwing, which lets BoundOf try one
// type after another.
template <class T>
std::optional<Bound> BoundAs(const LimitValue& limit)
{
    if (const auto* typed = dynamic_cast<const LimitValueTempl<T>*>(&limit)) {
        return Bound{typed->GetValueKind(), static_cast<double>(typed->GetValue())};
    }
    return std::nullopt;
}

// Empty means either that no limit is attached or that its value type is none of the five tried. A
// check that records a bound of another type needs that type added here, or its finding looks as
// if it had no bound.
std::optional<Bound> BoundOf(const std::shared_ptr<const LimitValue>& limit)
{
    if (limit == nullptr) {
        return std::nullopt;
    }
    // LimitValueTempl<int> and LimitValueTempl<unsigned int> are unrelated classes, so a cast to
    // one does not find the other; that is why the similar integer types are listed separately.
    for (auto bound : {BoundAs<unsigned short>(*limit), BoundAs<int>(*limit), BoundAs<unsigned int>(*limit),
                       BoundAs<float>(*limit), BoundAs<double>(*limit)}) {
        if (bound) {
            return bound;
        }
    }
    return std::nullopt;
}

// An aggregate with defaults, so a row can stop early: {1, 15} is kind 1 on parameter 15 with no
// second parameter and no bound, while {4, 11, 0, Freq(12800)} has to write the 0 to reach the
// bound.
struct Expected {
    // In the tables below, 5 goes with a value under its lower bound, 4 with one over its upper
    // bound, 2 with one that is not strictly above its bound, and 1 with a value refused without a
    // bound. The rest belong to rules on pairs and multipliers.
    int kind;
    int id;
    // The other parameter of a rule on two settings: equal channels give {7, 7, 8}, which is kind
    // 7 on parameters 7 and 8.
    int second = 0;
    // Present when the finding must carry a bound.
    std::optional<Bound> bound = std::nullopt;
};

// The closure takes the check from its caller and copies its start value on each call. The same
// row can therefore run again with correction on and still begin with the bad value.
struct Case {
    const char* name;
    // Runs one check in reporting mode against fresh values.
    std::function<bool(const MeasLimits&, SettingsCheck&)> run;
    std::vector<Expected> findings;  // empty: the value passes
};

// Findings are compared by position, so the order in which a check reports is part of what is
// expected: the window test wants parameter 36 before 34.
void ExpectFindings(const std::vector<SettingsError>& actual, const std::vector<Expected>& expected)
{
    // Fatal on purpose: the loop runs to the expected size and would read past the end of a
    // shorter actual list. It leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].paramId, expected[i].id);
        EXPECT_EQ(actual[i].secondParamId, expected[i].second);
        const auto bound = BoundOf(actual[i].limit);
        // Once this holds, both bounds are set or both are empty, so testing one of them below is
        // enough to dereference both.
        ASSERT_EQ(bound.has_value(), expected[i].bound.has_value());
        if (bound) {
            EXPECT_EQ(bound->valueKind, expected[i].bound->valueKind);
            // The tolerance is a few units in the last place of a double. The 0.1 bound of the
            // frequency row must therefore be held as a double; a float 0.1 widened to double is
            // about 1.5e-9 off and would fail.
            EXPECT_DOUBLE_EQ(bound->value, expected[i].bound->value);
        }
    }
}

// A template so that rows can write 10, 0.5 or NaN as they are; the cast to float happens inside
// the closure.
template <class T>
std::function<bool(const MeasLimits&, SettingsCheck&)> Fmin(int kind, T value)
{
    return [kind, value](const MeasLimits& m, SettingsCheck& c) {
        float v = static_cast<float>(value);
        // Within the range of kind 4 but below the 500 at which kind 54 starts, so it is not a
        // valid replacement for each row. The correcting test accepts either outcome for that
        // reason.
        const float d = 10.0f;
        return m.CheckFmin(kind, &v, c, &d);
    };
}

// partner is optional because a missing partner and a partner of 0 are different inputs. With kind
// 1 and an upper frequency of 0, no partner passes, while a partner of 0 is reported against the
// lower bound of 25.
std::function<bool(const MeasLimits&, SettingsCheck&)> Fmax(int kind, float value, bool extended = false,
                                                            std::optional<float> partner = std::nullopt)
{
    return [=](const MeasLimits& m, SettingsCheck& c) {
        float v = value;
        const float d = 1000.0f;
        // A named local gives the check an address that stays valid for the call. When there is no
        // partner the 0 stored here goes unused, since null is passed instead.
        const float p = partner.value_or(0.0f);
        return m.CheckFrequency(kind, &v, c, &d, extended, partner ? &p : nullptr);
    };
}

std::function<bool(const MeasLimits&, SettingsCheck&)> Channels(int kind, std::uint8_t a, std::uint8_t b)
{
    return [=](const MeasLimits& m, SettingsCheck& c) {
        std::uint8_t x = a;
        std::uint8_t y = b;
        const std::uint8_t dx = 0;
        // Differs from the first default, so that writing both back cannot create a new pair of
        // equal channels.
        const std::uint8_t dy = 1;
        return m.CheckChannels(kind, &x, &y, c, &dx, &dy);
    };
}

std::function<bool(const MeasLimits&, SettingsCheck&)> Lines(int kind, std::int32_t value)
{
    return [=](const MeasLimits& m, SettingsCheck& c) {
        std::int32_t v = value;
        const std::int32_t d = 400;
        return m.CheckLines(kind, &v, c, &d);
    };
}

// trigger changes what the number means: with it, kind 2 accepts 1 to 16 and reports the bound
// that was broken; without it, a value such as 5000 is refused with no bound.
std::function<bool(const MeasLimits&, SettingsCheck&)> Samples(int kind, std::int32_t value, bool trigger)
{
    return [=](const MeasLimits& m, SettingsCheck& c) {
        std::int32_t v = value;
        const std::int32_t d = 4096;
        return m.CheckNumSamples(kind, &v, c, &d, trigger);
    };
}

// Fits the checks that take just a value, the check state and a default. T must match the pointer
// type of the check exactly, hence 3u, 1.0f or Value<std::uint16_t>(...) in the rows. Checks that
// need a kind or further arguments are written as lambdas.
template <class T, class Fn>
std::function<bool(const MeasLimits&, SettingsCheck&)> Value(T value, Fn fn)
{
    return [value, fn](const MeasLimits& m, SettingsCheck& c) {
        T v = value;
        // Zero is itself out of range for several of these checks, for example resolution with its
        // minimum of 4, so it cannot serve as a repair there.
        const T d{};
        return (m.*fn)(&v, c, &d);
    };
}

// These three give the expected bound its value kind. The kind is compared too, so a count
// reported as a frequency fails even when the number is right.
constexpr Bound Freq(double v) { return Bound{LIMIT_VALUE_FREQUENCY, v}; }
constexpr Bound Count(double v) { return Bound{LIMIT_VALUE_COUNT, v}; }
constexpr Bound Number(double v) { return Bound{LIMIT_VALUE_NUMBER, v}; }

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Neighbouring rows mark the two sides of an edge. For the lower frequency of kind 4, 1 and 12800
// pass while 0.5 and 12801 fail with those bounds, and 0 passes as a special value outside the
// range. One row can expect several findings: channels 5 and 5 are each beyond the count and also
// equal, which makes three.
const std::vector<Case>& Cases()
{
    // Built on the first call and shared by both tests that walk the table.
    static const std::vector<Case> cases = {
        // Lower band frequency: range widened by the special values.
        {"fmin spectrum 10", Fmin(4, 10), {}},
        {"fmin spectrum 1", Fmin(4, 1), {}},
        {"fmin spectrum 0 special", Fmin(4, 0), {}},
        {"fmin spectrum 12800", Fmin(4, 12800), {}},
        {"fmin spectrum 0.5", Fmin(4, 0.5), {{5, 11, 0, Freq(1)}}},
        {"fmin spectrum 12801", Fmin(4, 12801), {{4, 11, 0, Freq(12800)}}},
        {"fmin spectrum NaN", Fmin(4, NaN), {{1, 11}}},
        {"fmin vfd 500", Fmin(53, 500), {}},
        {"fmin vfd 0", Fmin(54, 0), {{5, 11, 0, Freq(500)}}},
        {"fmin vfd 25601", Fmin(53, 25601), {{4, 11, 0, Freq(25600)}}},
        {"fmin other kind passes", Fmin(9, -5), {}},
        // Upper frequency.
        {"fmax overall 0 with fs", Fmax(1, 0, false, 2048.0f), {}},
        {"fmax overall 0 without partner", Fmax(1, 0), {}},
        {"fmax overall 0 with fs 0", Fmax(1, 0, false, 0.0f), {{5, 15, 0, Freq(25)}}},
        {"fmax overall 1000 range", Fmax(1, 1000), {}},
        {"fmax overall 95000", Fmax(1, 95000), {{4, 15, 0, Freq(90000)}}},
        {"fmax spectrum 80000 extended", Fmax(4, 80000, true), {}},
        {"fmax spectrum 80000", Fmax(4, 80000), {{1, 15}}},
        {"fmax spectrum 1600", Fmax(4, 1600), {}},
        {"fmax spectrum 1000 not listed", Fmax(22, 1000), {{1, 15}}},
        {"fmax kind 5 90000 not in list A", Fmax(5, 90000), {{1, 15}}},
        {"fmax order spectrum 90000", Fmax(29, 90000), {}},
        {"fmax other kind passes", Fmax(6, 3), {}},
        // Channels.
        {"channels 0 1", Channels(4, 0, 1), {}},
        {"channels equal", Channels(11, 2, 2), {{7, 7, 8}}},
        {"channel beyond count", Channels(4, 4, 1), {{1, 7}}},
        {"both beyond and equal", Channels(11, 5, 5), {{1, 7}, {1, 8}, {7, 7, 8}}},
        {"dc kind uses dc count", Channels(15, 3, 0), {}},
        {"binary input count 8", Channels(18, 8, 0), {{1, 7}}},
        {"speed kind has no check", Channels(6, 9, 9), {}},
        // Lines and samples.
        {"lines spectrum 3276800", Lines(4, 3276800), {}},
        {"lines order spectrum 51200", Lines(29, 51200), {{1, 22}}},
        {"lines order spectrum 25600", Lines(29, 25600), {}},
        {"lines spectrum 1000", Lines(13, 1000), {{1, 22}}},
        {"lines other kind passes", Lines(1, 7), {}},
        {"samples time 8388608", Samples(2, 8388608, false), {}},
        {"samples time 5000", Samples(2, 5000, false), {{1, 21}}},
        {"samples other kind positive", Samples(4, 5000, false), {}},
        {"samples other kind 0", Samples(4, 0, false), {{1, 21}}},
        {"triggers 16", Samples(2, 16, true), {}},
        {"triggers 17", Samples(2, 17, true), {{4, 21, 0, Count(16)}}},
        {"triggers 0", Samples(2, 0, true), {{5, 21, 0, Count(1)}}},
        // Overlap.
        {"overlap 100", [](const MeasLimits& m, SettingsCheck& c) {
             std::uint8_t v = 100;
             return m.CheckOverlap(4, &v, c, nullptr);
         }, {}},
        {"overlap 101", [](const MeasLimits& m, SettingsCheck& c) {
             // A uint8_t holds up to 255, so the limit of 100 has to come from the check and not
             // from the type.
             std::uint8_t v = 101;
             return m.CheckOverlap(4, &v, c, nullptr);
         }, {{4, 27, 0, Count(100)}}},
        {"overlap other kind", [](const MeasLimits& m, SettingsCheck& c) {
             // 200 is over the limit used above, yet kind 1 is not held to it.
             std::uint8_t v = 200;
             return m.CheckOverlap(1, &v, c, nullptr);
         }, {}},
        // Order and orders.
        {"order 0", Value(0.0f, &MeasLimits::CheckOrder), {{2, 31, 0, Number(0)}}},
        {"order 6400", Value(6400.0f, &MeasLimits::CheckOrder), {}},
        {"order 6401", Value(6401.0f, &MeasLimits::CheckOrder), {{4, 31, 0, Number(6400)}}},
        {"orders 6.25", Value(6.25f, &MeasLimits::CheckOrders), {}},
        {"orders 7", Value(7.0f, &MeasLimits::CheckOrders), {{1, 30}}},
        // Plain ranges.
        {"resolution 3", Value(3u, &MeasLimits::CheckResolution), {{5, 32, 0, Count(4)}}},
        {"resolution 100001", Value(100001u, &MeasLimits::CheckResolution), {{4, 32, 0, Count(100000)}}},
        {"bands 10000", Value(10000u, &MeasLimits::CheckBandsPerInterval), {}},
        {"bands 10001", Value(10001u, &MeasLimits::CheckBandsPerInterval), {{4, 61, 0, Count(10000)}}},
        {"bands 0", Value(0u, &MeasLimits::CheckBandsPerInterval), {{5, 61, 0, Count(1)}}},
        {"frequency 0", Value(0.0, &MeasLimits::CheckFrequencyValue), {}},
        {"frequency 0.05", Value(0.05, &MeasLimits::CheckFrequencyValue), {{5, 47, 0, Freq(0.1)}}},
        {"frequency 2000", Value(2000.0, &MeasLimits::CheckFrequencyValue), {}},
        {"poles 0", Value<std::uint16_t>(0, &MeasLimits::CheckPoles), {{5, 51, 0, Count(1)}}},
        {"rotor bars 501", Value<std::uint16_t>(501, &MeasLimits::CheckRotorBars), {{4, 52, 0, Count(500)}}},
        {"line frequency 1001", Value(1001.0f, &MeasLimits::CheckLineFrequency), {{4, 53, 0, Freq(1000)}}},
        {"speed frequency -1 passes", Value(-1.0f, &MeasLimits::CheckSpeedFrequency), {}},
        {"vel fmin 11", Value(11.0f, &MeasLimits::CheckVelFmin), {{4, 56, 0, Freq(10)}}},
        {"acc fmin 0 special", Value(0.0f, &MeasLimits::CheckAccFmin), {}},
        {"acc fmin 0.5", Value(0.5f, &MeasLimits::CheckAccFmin), {{5, 57, 0, Freq(1)}}},
        {"center 90000", Value(90000.0f, &MeasLimits::CheckCenterFrequency), {}},
        {"center 90001", Value(90001.0f, &MeasLimits::CheckCenterFrequency), {{4, 19, 0, Freq(90000)}}},
        {"zoom fmax 25600", Value(25600.0f, &MeasLimits::CheckZoomFmax), {{1, 15}}},
        {"zoom fmax 12800", Value(12800.0f, &MeasLimits::CheckZoomFmax), {}},
        {"vel multiplier 0", Value(0.0f, &MeasLimits::CheckVelLimitsMultiplier), {{8, 58}}},
        {"acc multiplier 0.5", Value(0.5f, &MeasLimits::CheckAccLimitsMultiplier), {}},
        {"duration 0", [](const MeasLimits& m, SettingsCheck& c) {
             std::uint32_t v = 0;
             const std::uint32_t d = 60;
             return m.CheckDuration(&v, c, &d);
         }, {{5, 3, 0, Count(1)}}},
        {"duration 3600001 under another id", [](const MeasLimits& m, SettingsCheck& c) {
             std::uint32_t v = 3600001;
             const std::uint32_t d = 60;
             // The last argument replaces the parameter id in the finding: 44 here, against 3 in
             // the row before.
             return m.CheckDuration(&v, c, &d, 44);
         }, {{4, 44, 0, Count(3600000)}}},
        // Kind-bound frequency checks.
        {"demod band fmin 1", [](const MeasLimits& m, SettingsCheck& c) {
             // The upper bound for kind 13 is 0, so even 1 counts as too large.
             float v = 1.0f;
             return m.CheckDemodBandFmin(13, &v, c, nullptr);
         }, {{4, 14, 0, Freq(0)}}},
        {"demod fmin 4", [](const MeasLimits& m, SettingsCheck& c) {
             float v = 4.0f;
             return m.CheckDemodFmin(12, &v, c, nullptr);
         }, {{5, 13, 0, Freq(5)}}},
        {"demod fmax 90001", [](const MeasLimits& m, SettingsCheck& c) {
             float v = 90001.0f;
             return m.CheckDemodFmax(14, &v, c, nullptr);
         }, {{4, 16, 0, Freq(90000)}}},
        {"tolvek fmin 12801", [](const MeasLimits& m, SettingsCheck& c) {
             float v = 12801.0f;
             return m.CheckTolvekFmin(7, &v, c, nullptr);
         }, {{4, 12, 0, Freq(12800)}}},
        {"tolvek sampling 100", [](const MeasLimits& m, SettingsCheck& c) {
             float v = 100.0f;
             return m.CheckTolvekSampling(8, &v, c, nullptr);
         }, {{1, 20}}},
        {"range g-demod 12800", [](const MeasLimits& m, SettingsCheck& c) {
             // CheckZoomFmax accepts 12800, but the range check for kind 13 does not, so the two
             // cannot share one list of values.
             float v = 12800.0f;
             return m.CheckRange(13, &v, c, nullptr);
         }, {{1, 17}}},
        {"sampling overall both set", [](const MeasLimits& m, SettingsCheck& c) {
             // Kind 1 is not allowed both a sampling frequency and an upper frequency. With fs at
             // 0 and the same fmax, the row "sampling automatic" passes.
             float fs = 2048.0f;
             const float fmax = 1000.0f;
             return m.CheckSamplingFrequency(1, &fs, &fmax, c, nullptr);
         }, {{1, 62}}},
        {"sampling 3000", [](const MeasLimits& m, SettingsCheck& c) {
             // No upper frequency is given, so 3000 is refused for its own value and not for a
             // conflict.
             float fs = 3000.0f;
             return m.CheckSamplingFrequency(4, &fs, nullptr, c, nullptr);
         }, {{1, 62}}},
        {"sampling automatic", [](const MeasLimits& m, SettingsCheck& c) {
             float fs = 0.0f;
             const float fmax = 1000.0f;
             return m.CheckSamplingFrequency(1, &fs, &fmax, c, nullptr);
         }, {}},
        {"detect type 8", [](const MeasLimits& m, SettingsCheck& c) {
             std::int32_t v = 8;
             // The cast names the pointed-to type, which a bare nullptr cannot supply to template
             // deduction or overload choice.
             return m.CheckDetectType(&v, c, static_cast<const std::int32_t*>(nullptr));
         }, {{1, 5}}},
        {"result type 3", [](const MeasLimits& m, SettingsCheck& c) {
             std::int32_t v = 3;
             return m.CheckResultType(&v, c, static_cast<const std::int32_t*>(nullptr));
         }, {}},
        {"range order equal", [](const MeasLimits& m, SettingsCheck& c) {
             // Equal edges count as out of order: the lower one must be strictly below the upper.
             // The finding names both parameters.
             float lo = 100.0f;
             float hi = 100.0f;
             return m.CheckRangeOrder(&lo, &hi, c, nullptr, nullptr, 11, 15);
         }, {{6, 11, 15}}},
        {"range order upper off", [](const MeasLimits& m, SettingsCheck& c) {
             float lo = 100.0f;
             // An upper edge of 0 switches the comparison off, although 100 is greater than 0.
             float hi = 0.0f;
             return m.CheckRangeOrder(&lo, &hi, c, nullptr, nullptr, 11, 15);
         }, {}},
        {"lines below four times orders", [](const MeasLimits& m, SettingsCheck& c) {
             // Four times 100 is 400, so 200 lines are too few. The next row shows that exactly
             // 400 is enough.
             float orders = 100.0f;
             std::int32_t lines = 200;
             return m.CheckAtLeastFourTimes(29, &orders, &lines, c, nullptr, nullptr, 30, 22);
         }, {{12, 30, 22}}},
        {"lines four times orders", [](const MeasLimits& m, SettingsCheck& c) {
             float orders = 100.0f;
             std::int32_t lines = 400;
             return m.CheckAtLeastFourTimes(29, &orders, &lines, c, nullptr, nullptr, 30, 22);
         }, {}},
        {"three channels", [](const MeasLimits& m, SettingsCheck& c) {
             // The first and third channels are both 0 and the second differs, so just the pair of
             // parameters 7 and 9 is reported.
             std::uint8_t a = 0;
             std::uint8_t b = 1;
             std::uint8_t d = 0;
             return m.CheckThreeChannels(32, &a, &b, &d, c);
         }, {{7, 7, 9}}},
    };
    return cases;
}

}  // namespace

TEST(MeasLimitsTest, ChecksReportTheRightFinding)
{
    const MeasLimits limits;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new list for each row keeps the findings of one case out of the next.
        std::vector<SettingsError> findings;
        SettingsCheck check;
        check.findings = &findings;
        // A row expects true exactly when it lists no findings, so this ties the return value to
        // the list.
        EXPECT_EQ(c.run(limits, check), c.findings.empty());
        ExpectFindings(findings, c.findings);
    }
}

// Does not say which rows can be repaired. It demands that the result and the list agree: true
// leaves no finding behind, false leaves at least one.
TEST(MeasLimitsTest, CorrectingModeRepairsSilently)
{
    const MeasLimits limits;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Cases without a default or with a non-positive multiplier default cannot repair.
        const std::string name = c.name;
        // The skip goes by the text of the row's name, so renaming a row or adding a multiplier
        // row changes what is run here.
        if (c.findings.empty() || name.find("multiplier") != std::string::npos) {
            continue;
        }
        std::vector<SettingsError> findings;
        SettingsCheck check;
        check.findings = &findings;
        check.correct = true;
        const bool passed = c.run(limits, check);
        if (passed) {
            EXPECT_TRUE(findings.empty());
        } else {
            EXPECT_FALSE(findings.empty());
        }
    }
}

TEST(MeasLimitsTest, RepairWritesTheDefaults)
{
    const MeasLimits limits;
    // No findings list is attached; the repairs must work without one.
    SettingsCheck check;
    check.correct = true;

    float fmin = 0.5f;
    const float fminDefault = 10.0f;
    EXPECT_TRUE(limits.CheckFmin(4, &fmin, check, &fminDefault));
    EXPECT_EQ(fmin, 10.0f);

    // The fault lies in the pair being equal, and the repair resets both channels, each to its own
    // default, instead of moving just one.
    std::uint8_t a = 3;
    std::uint8_t b = 3;
    const std::uint8_t da = 0;
    const std::uint8_t db = 1;
    EXPECT_TRUE(limits.CheckChannels(11, &a, &b, check, &da, &db));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);

    // Triggers repair to the device's default, not the caller's.
    std::int32_t triggers = 40;
    // 4096 is above the trigger maximum of 16, so writing it back would replace one bad value with
    // another.
    const std::int32_t sampleDefault = 4096;
    EXPECT_TRUE(limits.CheckNumSamples(2, &triggers, check, &sampleDefault, true));
    EXPECT_EQ(triggers, 4);

    // Kind 1 with both frequencies set. The repair needs no default: it clears fs to 0 and lets
    // fmax decide.
    float fs = 2048.0f;
    const float fmax = 1000.0f;
    EXPECT_TRUE(limits.CheckSamplingFrequency(1, &fs, &fmax, check, nullptr));
    EXPECT_EQ(fs, 0.0f);

    // No defaults are passed in. Three equal channels become 0, 1 and 2, which settles each of the
    // three pairs at once.
    std::uint8_t c1 = 5;
    std::uint8_t c2 = 5;
    std::uint8_t c3 = 5;
    EXPECT_TRUE(limits.CheckThreeChannels(32, &c1, &c2, &c3, check));
    EXPECT_EQ(c1, 0);
    EXPECT_EQ(c2, 1);
    EXPECT_EQ(c3, 2);
}

// A repaired order was once reported as an error while being repaired.
TEST(MeasLimitsTest, RepairedOrderIsNotReported)
{
    const MeasLimits limits;
    std::vector<SettingsError> findings;
    SettingsCheck check;
    check.findings = &findings;
    check.correct = true;
    // The lower bound of 0 is strict for an order, so 0 itself needs the repair.
    float order = 0.0f;
    const float orderDefault = 1.0f;
    EXPECT_TRUE(limits.CheckOrder(&order, check, &orderDefault));
    EXPECT_EQ(order, 1.0f);
    EXPECT_TRUE(findings.empty());
}

// Correction helps only if the default obeys the rule too. 0 is not positive, so the check still
// fails and keeps its finding; with a default of 2 the same variable is repaired.
TEST(MeasLimitsTest, MultiplierWithoutPositiveDefaultStaysReported)
{
    const MeasLimits limits;
    std::vector<SettingsError> findings;
    SettingsCheck check;
    check.findings = &findings;
    check.correct = true;
    float value = -1.0f;
    const float zero = 0.0f;
    EXPECT_FALSE(limits.CheckVelLimitsMultiplier(&value, check, &zero));
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, 8);
    const float two = 2.0f;
    // Drops the finding of the first call, so that the empty list at the end speaks for the second
    // call alone.
    findings.clear();
    EXPECT_TRUE(limits.CheckAccLimitsMultiplier(&value, check, &two));
    EXPECT_EQ(value, 2.0f);
    EXPECT_TRUE(findings.empty());
}

// A null value pointer stands for a setting that is not there and passes. A bad value with no list
// attached still fails through the return value.
TEST(MeasLimitsTest, NullValuesPassAndNullFindingsStaySilent)
{
    const MeasLimits limits;
    SettingsCheck check;
    EXPECT_TRUE(limits.CheckFmin(4, nullptr, check, nullptr));
    EXPECT_TRUE(limits.CheckUnit(4, nullptr, check));
    float bad = 0.5f;
    EXPECT_FALSE(limits.CheckFmin(4, &bad, check, nullptr));
    // Correction is off here, so the bad value must stay as it was.
    EXPECT_EQ(bad, 0.5f);
}

TEST(MeasLimitsTest, WindowLengthIsRepairedFromTheBlock)
{
    const MeasLimits limits;
    SettingsCheck check;
    check.correct = true;
    std::int32_t kind = 2;
    float shift = 0.0f;
    float length = 0.0f;
    // 4096 samples at a rate of 2048 last 2 seconds, or 2000 ms. The repaired length of 1000 is
    // half of that, and the shift of 500 is half of the length.
    EXPECT_TRUE(limits.CheckWindow(&kind, &shift, &length, 4096.0, 2048.0, check));
    EXPECT_EQ(kind, 2);
    EXPECT_FLOAT_EQ(length, 1000.0f);
    EXPECT_FLOAT_EQ(shift, 500.0f);
}

// A rate of 0 ("by fmax") once gave an infinite or NaN length; now the window becomes plain.
TEST(MeasLimitsTest, WindowRepairWithZeroRateResetsTheKind)
{
    const MeasLimits limits;
    SettingsCheck check;
    check.correct = true;
    // Both window checks have to handle a zero rate alike, so they run through the same inputs.
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        std::int32_t kind = 3;
        float shift = 7.0f;
        float length = 0.0f;
        const bool passed = second ? limits.CheckWindow2(&kind, &shift, &length, 4096.0, 0.0, check)
                                   : limits.CheckWindow(&kind, &shift, &length, 4096.0, 0.0, check);
        EXPECT_TRUE(passed);
        // Dividing 4096 samples by a rate of 0 gives no usable length, so the kind falls back to
        // 0, which needs none.
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(length, 0.0f);
        // The shift keeps its starting value of 7, which shows that the reset changes the kind and
        // leaves the shift alone.
        EXPECT_EQ(shift, 7.0f);
    }
}

TEST(MeasLimitsTest, WindowFindingsInReportingMode)
{
    const MeasLimits limits;
    std::vector<SettingsError> findings;
    SettingsCheck check;
    check.findings = &findings;

    std::int32_t kind = 2;
    float shift = 0.0f;
    float length = 0.0f;
    EXPECT_FALSE(limits.CheckWindow(&kind, &shift, &length, 4096.0, 2048.0, check));
    // One length of 0 draws two findings: the first on the length, parameter 36, which must be
    // above 0, the second on the kind, parameter 34, which cannot work without a length.
    ExpectFindings(findings, {{2, 36, 0, Number(0)}, {1, 34}});

    findings.clear();
    // With a length of 50 the same kind passes, although the shift is still 0.
    length = 50.0f;
    EXPECT_TRUE(limits.CheckWindow(&kind, &shift, &length, 4096.0, 2048.0, check));
    // No samples: the kinds that need a length fail.
    EXPECT_FALSE(limits.CheckWindow(&kind, &shift, &length, 0.0, 2048.0, check));
    // The length is still 50, so the finding is on the kind and not on the length.
    ExpectFindings(findings, {{1, 34}});

    findings.clear();
    std::int32_t kind2 = 5;
    EXPECT_FALSE(limits.CheckWindow2(&kind2, &shift, &length, 4096.0, 2048.0, check));
    kind2 = 3;
    length = -1.0f;
    EXPECT_FALSE(limits.CheckWindow2(&kind2, &shift, &length, 4096.0, 2048.0, check));
    // The list was not cleared between the two calls, so it holds one finding from each: kind 5 is
    // refused, then a length of -1 is reported. Unlike CheckWindow above, the bad length brings no
    // second finding on the kind.
    ExpectFindings(findings, {{1, 37}, {2, 39, 0, Number(0)}});
}

TEST(MeasLimitsTest, UnitFitsKindAndSensors)
{
    const MeasLimits limits;
    const std::vector<const Unit*> accelerometer = {&UNIT_G};
    struct UnitCase {
        const char* name;
        int kind;
        Unit unit;
        std::vector<const Unit*> sensors;
        bool current;
        bool allowed;
    };
    // A unit must suit the kind and also be reachable from a sensor. Acceleration integrates to
    // velocity and displacement, so mm/s and um pass with a g sensor, while a temperature does
    // not. An empty sensor list lifts only the second condition: kind 20 refuses g even then. The
    // two mA rows differ in nothing but the current flag.
    const UnitCase cases[] = {
        {"velocity from g on overall", 1, UNIT_MM_S, accelerometer, false, true},
        {"displacement from g on orbit", 3, UNIT_UM, accelerometer, false, true},
        {"temperature from g", 1, UNIT_DEG_C, accelerometer, false, false},
        {"volts always for AC kinds", 1, UNIT_V, accelerometer, false, true},
        {"no volts for speed", 6, UNIT_V, accelerometer, false, false},
        {"g-demod needs acceleration or voltage", 12, UNIT_MM_S, accelerometer, false, false},
        {"g-demod g", 13, UNIT_G, accelerometer, false, true},
        {"sound level needs pressure", 20, UNIT_G, {}, false, false},
        {"sound level Pa", 21, UNIT_PA, {}, false, true},
        {"no sensors: anything", 4, UNIT_DEG_C, {}, false, true},
        {"mA on dc with current input", 15, UNIT_MA, accelerometer, true, true},
        {"mA on dc without current input", 15, UNIT_MA, accelerometer, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limits.IsUnitAllowed(c.kind, c.current, c.sensors, c.unit), c.allowed);
    }
}

TEST(MeasLimitsTest, UnitRepairTakesTheKindsDefault)
{
    const MeasLimits limits;
    struct RepairCase {
        const char* name;
        int kind;
        std::uint32_t system;
        std::vector<const Unit*> sensors;
        Unit expected;
    };
    // System 1 turns the metric default into the imperial one, as in mm/s against in/s for kind 1.
    // The kind's default still has to be reachable from the sensor: velocity cannot be derived
    // from a temperature, so the last row ends with the sensor's own unit.
    const RepairCase cases[] = {
        {"overall metric", 1, 0, {&UNIT_G}, UNIT_MM_S},
        {"overall imperial", 1, 1, {&UNIT_G}, UNIT_IPS},
        {"orbit imperial", 3, 1, {&UNIT_G}, UNIT_MIL},
        {"speed", 6, 0, {&UNIT_HZ}, UNIT_RPM},
        {"g-demod", 13, 0, {&UNIT_G}, UNIT_G},
        {"sound", 20, 0, {&UNIT_PA}, UNIT_PA},
        {"velocity does not fit a thermometer: its unit", 1, 0, {&UNIT_DEG_C}, UNIT_DEG_C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SettingsError> findings;
        SettingsCheck check;
        check.findings = &findings;
        check.unitSystem = c.system;
        check.sensorUnits = c.sensors;
        Unit unit = UNIT_N;
        // The start unit has to be one the kind refuses, or the reporting call would find nothing.
        // The table in the test above shows that kind 20 refuses g.
        if (c.kind == 20) {
            unit = UNIT_G;
        }
        // The reporting call must leave the unit alone, because the correcting call below starts
        // from the same wrong value.
        EXPECT_FALSE(limits.CheckUnit(c.kind, &unit, check));
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].kind, 1);
        EXPECT_EQ(findings[0].paramId, 28);
        check.correct = true;
        EXPECT_TRUE(limits.CheckUnit(c.kind, &unit, check));
        EXPECT_EQ(unit, c.expected);
        // Still the single finding from the reporting call, so the repair added none.
        EXPECT_EQ(findings.size(), 1u);
    }
}

TEST(MeasLimitsTest, FminIsClampedForIntegration)
{
    const MeasLimits limits;
    const std::vector<const Unit*> accelerometer = {&UNIT_G};
    float fmin = 0.0f;
    // Integration divides by frequency, so content near 0 would grow without limit. Going from g
    // to mm/s needs it, and a lower edge of 0 is raised to 1.
    limits.LimitFminForIntegration(1, &fmin, &UNIT_MM_S, accelerometer);
    EXPECT_EQ(fmin, 1.0f);
    fmin = 20000.0f;
    limits.LimitFminForIntegration(1, &fmin, &UNIT_UM, accelerometer);
    // The clamp works from above as well: 20000 comes down to 12800, the top of the range.
    EXPECT_EQ(fmin, 12800.0f);
    fmin = 0.0f;
    // The wanted unit is the sensor's own, so nothing is integrated and 0 may stay.
    limits.LimitFminForIntegration(1, &fmin, &UNIT_G, accelerometer);
    EXPECT_EQ(fmin, 0.0f);
    // mm/s from a g sensor would need integration, but kind 6 is left out of the clamp.
    limits.LimitFminForIntegration(6, &fmin, &UNIT_MM_S, accelerometer);
    EXPECT_EQ(fmin, 0.0f);
}

TEST(MeasLimitsTest, InstrumentCountsLimitTheChannels)
{
    MeasLimits limits;
    limits.SetChannelCounts(8, 2, 2);
    SettingsCheck check;
    // Channels count from 0, so 7 is the last of 8. With the default counts, channel 4 was already
    // refused for kind 4.
    std::uint8_t a = 7;
    std::uint8_t b = 6;
    EXPECT_TRUE(limits.CheckChannels(4, &a, &b, check, nullptr, nullptr));
    // Kind 16 goes by the second count. With 2 channels the valid numbers are 0 and 1, so 2 is one
    // too far.
    std::uint8_t dc = 2;
    EXPECT_FALSE(limits.CheckChannels(16, &dc, nullptr, check, nullptr, nullptr));
    // Counts outside 0 to 255 are clamped, not refused: 1000 becomes 255 and -1 becomes 0.
    limits.SetChannelCounts(1000, -1, 1);
    EXPECT_EQ(limits.acChannels.load(), 255);
    EXPECT_EQ(limits.dcChannels.load(), 0);
}

TEST(MeasLimitsTest, KindPredicates)
{
    struct PredicateCase {
        const char* name;
        bool (*predicate)(std::int32_t);
        std::vector<int> trueKinds;
    };
    const PredicateCase cases[] = {
        {"dc", IsDcKind, {15, 16}},
        {"speed", IsSpeedKind, {6}},
        {"single value", IsSingleValueKind, {1, 6, 12, 15, 17, 20, 21, 26, 53}},
        {"order", IsOrderKind, {9, 10, 28, 29}},
        {"spectrum", IsSpectrumKind, {4, 9, 13, 29, 54}},
        {"spectrum or order", IsSpectrumOrOrderKind, {4, 9, 10, 28, 29}},
        {"sensor unit", IsSensorUnitKind, {1, 2, 3, 4, 5, 9, 10, 11, 17, 19, 20, 21, 22, 28, 29, 33, 52}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scans the whole range instead of only the listed kinds, so a predicate that is true for
        // one kind too many fails as well. A kind above 55 would need a wider range here.
        for (int kind = 0; kind <= 55; ++kind) {
            const bool expected = std::find(c.trueKinds.begin(), c.trueKinds.end(), kind) != c.trueKinds.end();
            EXPECT_EQ(c.predicate(kind), expected) << kind;
        }
    }
    for (int kind = 0; kind <= 55; ++kind) {
        // Listed by its exceptions, since only these five of the scanned kinds are not AC.
        const bool notAc = kind == 6 || kind == 15 || kind == 16 || kind == 18 || kind == 26;
        EXPECT_EQ(IsAcKind(kind), !notAc) << kind;
        EXPECT_EQ(IsNotOverallKind(kind), kind != 1);
    }
}

TEST(MeasLimitsTest, DefaultListsMatchTheDevice)
{
    const MeasLimits limits;
    EXPECT_EQ(limits.sampleCounts.size(), 18u);
    EXPECT_EQ(limits.sampleCounts.back(), 8388608);
    EXPECT_EQ(limits.lineCounts.back(), 3276800);
    // Far below the 3276800 of the general list, which is why 51200 lines fail for kind 29 in the
    // table.
    EXPECT_EQ(limits.orderSpectrumLineCounts.back(), 25600);
    EXPECT_EQ(limits.samplingFrequenciesWithAuto.size(), 13u);
    // The 0 at the end is the automatic setting, so code that takes the last entry as the highest
    // frequency would go wrong with this list.
    EXPECT_EQ(limits.samplingFrequenciesWithAuto.back(), 0.0f);
    EXPECT_EQ(limits.fmaxListD.size(), 10u);
    EXPECT_EQ(limits.fmaxListD.front(), 12800.0f);
    EXPECT_EQ(limits.GetNumSamplesList(2).size(), 18u);
    // An empty list means that the kind has no fixed set of counts, not that it accepts none: 5000
    // samples pass for kind 4 in the table, and only 0 is refused there.
    EXPECT_TRUE(limits.GetNumSamplesList(4).empty());
}
