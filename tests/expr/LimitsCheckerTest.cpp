/*
 * Checks how a JSON limits document and a measurement are turned into a checker, and how that
 * checker maps a measured value to an alarm range. The small helpers build the document, the
 * measurement and the checker, so that a test states only the settings it is about. Settings that
 * are absent or unusable give a LimitsCheckerNone instead of an error, and many cases test just
 * for that. The others evaluate values around the thresholds, which come from the user, from a
 * curve over the speed or from the ISO zone table. Wherever units or detection differ, the
 * expected thresholds are the converted ones.
 */
#include "expr/LimitsChecker.hpp"
#include "expr/LimitsDocument.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cfloat>
#include <cmath>
#include <sstream>

namespace {

// A syntax error is reported with the message of the JSON reader but does not stop the test, which
// goes on with whatever value was read.
Json::Value CheckerParse(const std::string& text)
{
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
    return value;
}

// A limits document with the four default alarms and one limit entry "0".
Json::Value Document(const std::string& entry)
{
    // The entry is pasted in as text, so it has to be a complete JSON value by itself.
    Json::Value doc = CheckerParse(R"({"limits": {"0": )" + entry + "}}");
    // Indexing a non-const Json::Value creates the missing "alarms" member, which is then filled
    // in place. As the cases below show, ids 1 to 4 carry the names Ok, Warning, Alert and Danger.
    DefaultAlarmDefinitions(doc["limits"]["alarms"]);
    return doc;
}

// The last two numbers matter for whether limits apply at all: below, the kelvo type refuses 10
// and 2000, and the ISO zones refuse 2 and 1000.
LimitsMeasurement Velocity(const k6120::Unit& unit = k6120::UNIT_MM_S, int detection = 0)
{
    return LimitsMeasurement::ForOverallValue(unit, detection, 10.0, 1000.0);
}

std::unique_ptr<LimitsChecker> Make(const Json::Value& doc, const LimitsMeasurement& m, AlarmDefinitionCache& cache,
                                    const LimitsIsoSelection* iso = nullptr)
{
    return LimitsChecker::Create(&doc, 0, m, iso, cache);
}

// The pointer form of dynamic_cast yields null for another type, where the reference form used
// further down would throw.
bool IsNone(const LimitsChecker& c) { return dynamic_cast<const LimitsCheckerNone*>(&c) != nullptr; }

// Two thresholds separate three ranges, hence three alarm ids. On a measurement in mm/s the
// thresholds come out unchanged, so this lim_unit acts as mm/s.
const std::string USER = R"({"type": "user", "lim_vals": [2.8, 7.1], "alarm_ids": [1, 2, 3],
                            "lim_unit": {"id": 5, "prefix": 5}})";

}  // namespace

TEST(LimitsCheckerTest, NoDocumentOrNoEntryGivesNoLimits)
{
    AlarmDefinitionCache cache;
    EXPECT_TRUE(IsNone(*LimitsChecker::Create(nullptr, 0, Velocity(), nullptr, cache)));
    const Json::Value noLimits = CheckerParse(R"({"borders": {}})");
    const auto none = LimitsChecker::Create(&noLimits, 0, Velocity(), nullptr, cache);
    EXPECT_TRUE(IsNone(*none));
    const AlarmRange r = none->Evaluate(5.0, 10.0);
    EXPECT_EQ(r.definition, nullptr);
    EXPECT_EQ(r.text, L"");
    EXPECT_EQ(r.letter, L' ');
    const Json::Value doc = Document(USER);
    // The document has an entry "0" only, so asking for index 1 finds nothing.
    EXPECT_TRUE(IsNone(*LimitsChecker::Create(&doc, 1, Velocity(), nullptr, cache)));
    // Covers the explicit "none", a name in the wrong case (the accepted spelling is "kelvo"), a
    // type that is not a string, and no type at all.
    for (const char* type : {R"({"type": "none"})", R"({"type": "Kelvo"})", R"({"type": 3})", R"({})"}) {
        EXPECT_TRUE(IsNone(*Make(Document(type), Velocity(), cache))) << type;
    }
}

TEST(LimitsCheckerTest, UserThresholdsClassifyAndConvert)
{
    AlarmDefinitionCache cache;
    const Json::Value doc = Document(USER);
    const auto checker = Make(doc, Velocity(), cache);
    ASSERT_FALSE(IsNone(*checker));
    struct Case {
        double value;
        const wchar_t* name;
        const wchar_t* text;
    };
    // A threshold belongs to the range above it: 2.8 is already a Warning, although its text reads
    // "> 2.8", while 7.0999 is not yet an Alert. The lowest range has no lower end, so -1e300 is
    // still Ok.
    const Case cases[] = {
        {1.0, L"Ok", L"< 2.8"},
        {2.8, L"Warning", L"> 2.8, < 7.1"},
        {7.0999, L"Warning", L"> 2.8, < 7.1"},
        {9.0, L"Alert", L"> 7.1"},
        {-1e300, L"Ok", L"< 2.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const AlarmRange r = checker->Evaluate(c.value, 0.0);
        ASSERT_NE(r.definition, nullptr);
        EXPECT_EQ(r.definition->name, c.name);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.label, L"");
        EXPECT_EQ(r.letter, L' ');
    }

    // The same settings on a measurement in in/s: the thresholds are converted first.
    const auto ips = Make(doc, Velocity(k6120::UNIT_IPS), cache);
    // The cast to a reference throws if the checker has another type, so this line also verifies
    // which class was created.
    const auto& thresholds = dynamic_cast<const LimitsCheckerUser&>(*ips).GetThresholds();
    ASSERT_EQ(thresholds.size(), 2u);
    EXPECT_NEAR(thresholds[0], 2.8 / 25.4, 1e-12);
    EXPECT_NEAR(thresholds[1], 7.1 / 25.4, 1e-12);
    // The converted thresholds are about 0.110 and 0.280, so 0.2 lies between them. Against the
    // unconverted 2.8 it would be Ok.
    EXPECT_EQ(ips->Evaluate(0.2, 0).definition->name, L"Warning");
}

// A point with no reading has no alarm level: the marker and NaN give the empty range.
TEST(LimitsCheckerTest, AMissingValueHasNoRange)
{
    AlarmDefinitionCache cache;
    // The document is a temporary that is gone after this statement, while the checker is used
    // further down. The test therefore relies on a checker that no longer needs its document once
    // it is created.
    const auto user = Make(Document(USER), Velocity(), cache);
    const auto kelvo = Make(Document(R"({"type": "kelvo"})"), Velocity(), cache);
    const auto iso = Make(Document(R"({"type": "iso10816", "mach_grp": 1, "mach_fnd": "rigid"})"), Velocity(), cache);
    for (const LimitsChecker* c : {user.get(), kelvo.get(), iso.get()}) {
        ASSERT_FALSE(IsNone(*c));
        // FLT_MAX widened to double is about 3.4e38 and not equal to DBL_MAX, so the two are
        // separate cases. The speed of 50 is an ordinary one, which leaves the value as the only
        // reason for an empty range.
        for (double missing : {DBL_MAX, static_cast<double>(FLT_MAX), std::nan("")}) {
            const AlarmRange r = c->Evaluate(missing, 50.0);
            EXPECT_EQ(r.definition, nullptr);
            EXPECT_EQ(r.text, L"");
        }
    }
}

TEST(LimitsCheckerTest, BadUserSettingsGiveNoLimits)
{
    AlarmDefinitionCache cache;
    // A list of n thresholds needs n+1 alarm ids. The rows break this with two of each, then try
    // empty thresholds, missing thresholds, a negative id, a lim_unit with another id and prefix,
    // and no lim_unit.
    const char* bad[] = {
        R"({"type": "user", "lim_vals": [2.8, 7.1], "alarm_ids": [1, 2], "lim_unit": {"id": 5, "prefix": 5}})",
        R"({"type": "user", "lim_vals": [], "alarm_ids": [1], "lim_unit": {"id": 5, "prefix": 5}})",
        R"({"type": "user", "alarm_ids": [1], "lim_unit": {"id": 5, "prefix": 5}})",
        R"({"type": "user", "lim_vals": [1], "alarm_ids": [1, -2], "lim_unit": {"id": 5, "prefix": 5}})",
        R"({"type": "user", "lim_vals": [1], "alarm_ids": [1, 2], "lim_unit": {"id": 8, "prefix": 4}})",
        R"({"type": "user", "lim_vals": [1], "alarm_ids": [1, 2]})",
    };
    for (const char* entry : bad) {
        EXPECT_TRUE(IsNone(*Make(Document(entry), Velocity(), cache))) << entry;
    }
    // An id the list does not define: a range without a definition that keeps its text.
    const auto c = Make(Document(R"({"type": "user", "lim_vals": [1], "alarm_ids": [1, 99],
                                      "lim_unit": {"id": 5, "prefix": 5}})"),
                        Velocity(), cache);
    // Unlike the negative id above, 99 does not make the whole entry unusable. The value 5 lies
    // above the only threshold and so falls into the range that carries this id.
    const AlarmRange r = c->Evaluate(5.0, 0);
    EXPECT_EQ(r.definition, nullptr);
    EXPECT_EQ(r.text, L"> 1");
}

TEST(LimitsCheckerTest, LimitLinesTakeTheMoreSevereNeighbour)
{
    AlarmDefinitionCache cache;
    Json::Value doc = CheckerParse(R"({"limits": {"alarms": [{"id": 1, "severity": 5, "name": "a"},
                                                      {"id": 2, "severity": 1, "name": "b"},
                                                      {"id": 3, "severity": 1, "name": "c"}],
                               "0": {"type": "user", "lim_vals": [1, 2, 3], "alarm_ids": [1, 2, 3, 9],
                                     "lim_unit": {"id": 5, "prefix": 5}}}})");
    // The checker itself is a temporary here, so the definitions that the lines point to have to
    // outlive it. Three thresholds give three lines, each lying between two neighbouring ranges.
    const auto lines = Make(doc, Velocity(), cache)->GetLimits();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].value, 1.0);
    EXPECT_EQ(lines[0].definition->name, L"a");  // 5 beats 1
    EXPECT_EQ(lines[1].definition->name, L"c");  // equal: the upper range
    EXPECT_EQ(lines[2].definition->name, L"c");  // the other has none
}

TEST(LimitsCheckerTest, MakersLimitFollowsTheSpeedCurve)
{
    AlarmDefinitionCache cache;
    const auto checker = Make(Document(R"({"type": "kelvo", "coef": 1})"), Velocity(), cache);
    const auto& kelvo = dynamic_cast<const LimitsCheckerKelvo&>(*checker);
    EXPECT_EQ(kelvo.GetCurve(), 0);
    // The argument is a speed in revolutions per second, and the curve works in rpm. 10 is 600
    // rpm, which gives 0.001227*600 - 0.34 = 0.3962; 50 is 3000 rpm, on the flat part at 2.5.
    EXPECT_NEAR(kelvo.Limit(50.0), 2.5, 1e-12);
    EXPECT_NEAR(kelvo.Limit(10.0), 0.3962, 1e-12);
    EXPECT_NEAR(kelvo.Limit(0.0), 0.15, 1e-12);
    EXPECT_NEAR(kelvo.Limit(1000.0), 2.5, 1e-12);  // beyond every segment: the fourth
    EXPECT_EQ(checker->Evaluate(2.0, 50.0).definition->name, L"Ok");
    EXPECT_EQ(checker->Evaluate(3.0, 50.0).definition->name, L"Warning");
    // The middle range runs from the limit to twice the limit, here 2.5 to 5, so 6.0 below falls
    // into the last one.
    EXPECT_EQ(checker->Evaluate(3.0, 50.0).text, L"> 2.5, < 5");
    EXPECT_EQ(checker->Evaluate(6.0, 50.0).definition->name, L"Danger");  // first, middle, last by severity
    // The limit moves with the speed and GetLimits takes no speed, so there are no fixed lines to
    // return.
    EXPECT_TRUE(checker->GetLimits().empty());

    // Detection 6 scales the limit by the square root of 2, which turns 2.5 into about 3.54. The
    // coefficient, tested next, is a plain factor, and the text "Infinity" is accepted for it and
    // gives an infinite limit.
    const auto peak = Make(Document(R"({"type": "kelvo"})"), Velocity(k6120::UNIT_MM_S, 6), cache);
    EXPECT_NEAR(dynamic_cast<const LimitsCheckerKelvo&>(*peak).Limit(50.0), 2.5 * std::sqrt(2.0), 1e-12);
    const auto doubled = Make(Document(R"({"type": "kelvo", "coef": 2})"), Velocity(), cache);
    EXPECT_NEAR(dynamic_cast<const LimitsCheckerKelvo&>(*doubled).Limit(10.0), 2 * 0.3962, 1e-12);
    const auto infinite = Make(Document(R"({"type": "kelvo", "coef": "Infinity"})"), Velocity(), cache);
    EXPECT_TRUE(std::isinf(dynamic_cast<const LimitsCheckerKelvo&>(*infinite).Limit(10.0)));

    // An acceleration unit selects the second curve, with its own limit values, and goes with
    // another pair of numbers at the end of the call.
    const auto acc = Make(Document(R"({"type": "kelvo"})"),
                          LimitsMeasurement::ForOverallValue(k6120::UNIT_G, 0, 500.0, 16000.0), cache);
    ASSERT_FALSE(IsNone(*acc));
    EXPECT_EQ(dynamic_cast<const LimitsCheckerKelvo&>(*acc).GetCurve(), 1);
    EXPECT_NEAR(dynamic_cast<const LimitsCheckerKelvo&>(*acc).Limit(50.0), 0.68, 1e-12);

    // These three have no curve: a displacement unit, detection 3, and an upper number of 2000
    // where velocity is accepted with 1000.
    EXPECT_TRUE(IsNone(*Make(Document(R"({"type": "kelvo"})"),
                             LimitsMeasurement::ForOverallValue(k6120::UNIT_UM, 0, 10.0, 1000.0), cache)));
    EXPECT_TRUE(IsNone(*Make(Document(R"({"type": "kelvo"})"), Velocity(k6120::UNIT_MM_S, 3), cache)));
    EXPECT_TRUE(IsNone(*Make(Document(R"({"type": "kelvo"})"),
                             LimitsMeasurement::ForOverallValue(k6120::UNIT_MM_S, 0, 10.0, 2000.0), cache)));
}

// The maker's limit against an independent piecewise function of the speed.
TEST(LimitsCheckerTest, MakersLimitOverAnRpmGrid)
{
    // The segments do not quite meet: at 400 rpm the line gives 0.1508 against 0.15, and at 2300
    // rpm 2.4821 against 2.5.
    auto reference = [](double rpm) {
        if (rpm <= 400) return 0.15;
        if (rpm <= 2300) return 0.001227 * rpm - 0.34;
        return 2.5;
    };
    AlarmDefinitionCache cache;
    const auto checker = Make(Document(R"({"type": "kelvo"})"), Velocity(), cache);
    const auto& kelvo = dynamic_cast<const LimitsCheckerKelvo&>(*checker);
    // Neither 400 nor 2300 is a multiple of 37.5, so no grid point falls on a jump of the curve,
    // where rounding in rpm / 60 could choose the other segment.
    for (double rpm = 0; rpm <= 40000; rpm += 37.5) {
        EXPECT_NEAR(kelvo.Limit(rpm / 60.0), reference(rpm), 1e-12) << rpm;
    }
}

TEST(LimitsCheckerTest, MakersLimitWithFewIdsUsesTheSeverityOrder)
{
    AlarmDefinitionCache cache;
    // Three ranges need three ids, and only two are given, so the alarms are taken by rising
    // severity: 1, 3, 5. The severities are deliberately out of step with the ids, which would
    // otherwise hide the difference. At speed 50 the limits are 2.5 and 5.
    Json::Value doc = CheckerParse(R"({"limits": {"alarms": [{"id": 1, "severity": 5, "name": "five"},
                                                      {"id": 2, "severity": 1, "name": "one"},
                                                      {"id": 3, "severity": 3, "name": "three"}],
                               "0": {"type": "kelvo", "alarm_ids": [3, 3]}}})");
    const auto c = Make(doc, Velocity(), cache);
    EXPECT_EQ(c->Evaluate(0.1, 50.0).definition->name, L"one");
    EXPECT_EQ(c->Evaluate(3.0, 50.0).definition->name, L"three");
    EXPECT_EQ(c->Evaluate(9.0, 50.0).definition->name, L"five");
    // With three ids the list is used as it stands, even with repeats, so the highest range also
    // gets the alarm "one".
    doc["limits"]["0"]["alarm_ids"] = CheckerParse("[2, 2, 2]");
    AlarmDefinitionCache other;
    EXPECT_EQ(Make(doc, Velocity(), other)->Evaluate(9.0, 50.0).definition->name, L"one");
    // With neither ids nor definitions there is nothing left to choose the alarms from, and no
    // checker with limits results.
    doc["limits"]["alarms"] = Json::Value(Json::arrayValue);
    doc["limits"]["0"].removeMember("alarm_ids");
    EXPECT_TRUE(IsNone(*Make(doc, Velocity(), other)));
}

// Zone boundaries A/B, B/C, C/D in mm/s RMS of ISO 10816-3 (ISO 20816-3), by machine group and foundation.
TEST(LimitsCheckerTest, IsoZoneBoundariesAreThoseOfTheStandard)
{
    struct Case {
        int group;
        int foundation;
        std::array<double, 3> mmS;
    };
    // Foundation 0 is rigid and 1 is flexible, as the labels in the next test show. Several rows
    // share their numbers, so equal thresholds do not identify a group.
    const Case table[] = {
        {1, 0, {2.3, 4.5, 7.1}}, {1, 1, {3.5, 7.1, 11.0}},  // large machines above 300 kW
        {2, 0, {1.4, 2.8, 4.5}}, {2, 1, {2.3, 4.5, 7.1}},   // medium machines 15 kW to 300 kW
        {3, 0, {2.3, 4.5, 7.1}}, {3, 1, {3.5, 7.1, 11.0}},  // pumps, separate driver
        {4, 0, {1.4, 2.8, 4.5}}, {4, 1, {2.3, 4.5, 7.1}},   // pumps, integrated driver
    };
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " foundation " << c.foundation);
        EXPECT_EQ(IsoZoneBoundariesMmS(c.group, c.foundation), c.mmS);
        const LimitsIsoSelection iso{static_cast<std::uint8_t>(c.group), static_cast<std::uint8_t>(c.foundation)};
        // In in/s the boundaries are the mm/s values / 25.4, and × √2 for peak detection.
        const auto ips = IsoZoneBoundaries(iso, Velocity(k6120::UNIT_IPS, 6));
        // Has to be fatal, because the loop dereferences the optional. For the first row the
        // lowest boundary becomes 2.3 / 25.4 * 1.4142, about 0.128.
        ASSERT_TRUE(ips.has_value());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((*ips)[i], c.mmS[i] / 25.4 * std::sqrt(2.0), 1e-12);
        }
    }
    // Groups run from 1 to 4, and the values on either side yield no boundaries. The other two
    // checks refuse a valid group because of the measurement: a lower number of 2 instead of 10,
    // and an acceleration unit.
    EXPECT_FALSE(IsoZoneBoundariesMmS(0, 0));
    EXPECT_FALSE(IsoZoneBoundariesMmS(5, 0));
    EXPECT_FALSE(IsoZoneBoundaries({2, 0}, LimitsMeasurement::ForOverallValue(k6120::UNIT_MM_S, 0, 2.0, 1000.0)));
    EXPECT_FALSE(IsoZoneBoundaries({2, 0}, LimitsMeasurement::ForOverallValue(k6120::UNIT_G, 0, 10.0, 1000.0)));
}

TEST(LimitsCheckerTest, IsoZonesFromTheSettingsOrTheChannel)
{
    AlarmDefinitionCache cache;
    const Json::Value doc = Document(R"({"type": "iso10816", "mach_grp": 2, "mach_fnd": "flexible"})");
    const auto c = Make(doc, Velocity(), cache);
    ASSERT_FALSE(IsNone(*c));
    EXPECT_EQ(dynamic_cast<const LimitsCheckerUser&>(*c).GetThresholds(), (std::vector<double>{2.3, 4.5, 7.1}));
    const wchar_t* names[] = {L"Ok", L"Warning", L"Alert", L"Danger"};
    // One value for each zone, split by the thresholds 2.3, 4.5 and 7.1, so the letters run from A
    // to D along with the alarms by severity.
    const double values[] = {1.0, 3.0, 5.0, 8.0};
    for (int zone = 0; zone < 4; ++zone) {
        const AlarmRange r = c->Evaluate(values[zone], 0.0);
        EXPECT_EQ(r.letter, L'A' + zone);
        EXPECT_EQ(r.label, L"ISO 20816: Group2, flexible");
        EXPECT_EQ(r.definition->name, names[zone]);
    }
    const auto lines = c->GetLimits();
    ASSERT_EQ(lines.size(), 3u);
    // Each line takes the more severe of its two neighbours, which is the upper zone here: Warning
    // for A/B and Danger for C/D.
    EXPECT_EQ(lines[0].definition->name, L"Warning");
    EXPECT_EQ(lines[2].definition->name, L"Danger");

    // The channel's own ISO record wins over the settings.
    const LimitsIsoSelection channel{1, 0};
    const auto fromChannel = Make(doc, Velocity(), cache, &channel);
    // Group 1 rigid and group 2 flexible have the same thresholds, so this comparison would pass
    // with either source. Only the label in the next check shows that the channel's record was
    // used.
    EXPECT_EQ(dynamic_cast<const LimitsCheckerUser&>(*fromChannel).GetThresholds(), (std::vector<double>{2.3, 4.5, 7.1}));
    EXPECT_EQ(fromChannel->Evaluate(1.0, 0).label, L"ISO 20816: Group1, rigid");

    EXPECT_TRUE(IsNone(*Make(Document(R"({"type": "iso10816", "mach_grp": 5, "mach_fnd": "rigid"})"), Velocity(), cache)));
    EXPECT_TRUE(IsNone(*Make(Document(R"({"type": "iso10816", "mach_grp": 2})"), Velocity(), cache)));
    // A channel record with an undefined group does not fall back to the settings, although those
    // are valid; the result is no limits.
    const LimitsIsoSelection undefined{0, 0};
    EXPECT_TRUE(IsNone(*Make(doc, Velocity(), cache, &undefined)));
}

TEST(LimitsCheckerTest, IsoWithThresholdsOfItsOwnAndFewAlarms)
{
    AlarmDefinitionCache cache;
    const auto own = Make(Document(R"({"type": "iso10816", "lim_vals": [1, 2], "alarm_ids": [1, 2, 4],
                                       "lim_unit": {"id": 5, "prefix": 5}, "mach_grp": 3, "mach_fnd": "rigid"})"),
                          Velocity(), cache);
    // The entry's own thresholds replace the table: 1.5 lies between 1 and 2 and is zone B,
    // whereas the table for this group would put it in zone A, below 2.3. Group and foundation
    // then serve only the label.
    EXPECT_EQ(own->Evaluate(1.5, 0).letter, L'B');
    EXPECT_EQ(own->Evaluate(1.5, 0).label, L"ISO 20816: Group3, rigid");
    const auto unlabelled = Make(Document(R"({"type": "iso10816", "lim_vals": [1, 2], "alarm_ids": [1, 2, 4],
                                              "lim_unit": {"id": 5, "prefix": 5}})"),
                                 Velocity(), cache);
    // Without a group and a foundation there is neither a zone letter nor a label, but the
    // thresholds and alarms still work.
    EXPECT_EQ(unlabelled->Evaluate(1.5, 0).letter, L' ');
    EXPECT_EQ(unlabelled->Evaluate(2.5, 0).definition->name, L"Danger");

    // Two alarm levels for four zones: the last zones share the most severe.
    AlarmDefinitionCache two;
    const Json::Value doc = CheckerParse(R"({"limits": {"alarms": [{"id": 1, "severity": 1, "name": "low"},
                                                             {"id": 2, "severity": 2, "name": "high"}],
                                     "0": {"type": "iso10816", "mach_grp": 1, "mach_fnd": "rigid"}}})");
    const auto c = Make(doc, Velocity(), two);
    EXPECT_EQ(c->Evaluate(1.0, 0).definition->name, L"low");
    // 5.0 lies in the third zone and 9.0 in the fourth, but only two definitions exist, so both
    // get the last one by severity.
    EXPECT_EQ(c->Evaluate(5.0, 0).definition->name, L"high");
    EXPECT_EQ(c->Evaluate(9.0, 0).definition->name, L"high");
}

TEST(LimitsCheckerTest, IntervalTexts)
{
    // The two extreme values stand for an open end, and each of them drops its half of the text.
    EXPECT_EQ(AlarmIntervalText(-DBL_MAX, DBL_MAX), L"");
    // Small numbers are written with three significant digits and an exponent: 0.0001234 is
    // 123.4e-06, shortened to 123e-06.
    EXPECT_EQ(AlarmIntervalText(-DBL_MAX, 0.0001234), L"< 123e-06");
    EXPECT_EQ(AlarmIntervalText(2.5, DBL_MAX), L"> 2.5");
    EXPECT_EQ(AlarmIntervalText(2.0, 4.5), L"> 2, < 4.5");
}
