/*
 * Checks how alarm definitions and limit values are read out of parsed JSON: a cache that finds a
 * definition by alarm id, functions that turn a JSON value into a number, an id or a machine
 * property, and the default and sorted alarm lists. Most inputs are written as JSON text and
 * parsed by one helper. Cache lookups depend on what earlier ones loaded, so each test that needs
 * a cache builds its own and the order of its calls matters. Failures come in two kinds:
 * Json::LogicError and, for the machine group and foundation, LimitsDocumentError.
 */
#include "expr/AlarmDefinition.hpp"
#include "expr/LimitsDocument.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

// A parse error marks the test as failed but does not stop it, so the caller goes on with whatever
// value is left. The default reader settings accept a bare scalar as the whole text, which inputs
// such as "7" and "true" rely on.
Json::Value LimitsDocumentParse(const std::string& text)
{
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
    return value;
}

}  // namespace

TEST(AlarmDefinitionCacheTest, LoadsTheListOnceAndRemembersUnknownIds)
{
    const Json::Value alarms = LimitsDocumentParse(R"([{"id": 1, "name": "Warning", "severity": 1, "color": "#00F0FF"},
                                         {"id": 2, "name": "Danger", "severity": 2, "color": "#0000FF"}])");
    AlarmDefinitionCache cache;
    const AlarmDefinition* danger = cache.Get(2, alarms);
    ASSERT_NE(danger, nullptr);
    EXPECT_EQ(danger->name, L"Danger");
    EXPECT_EQ(danger->severity, 2u);
    EXPECT_EQ(danger->colour, 0x0000FFu);  // red in the lowest byte
    EXPECT_EQ(cache.Get(3, alarms), nullptr);
    // Once absent, an id stays absent without loading again, even from another list.
    EXPECT_EQ(cache.Get(3, LimitsDocumentParse(R"([{"id": 3}])")), nullptr);
    // Each load of the list defines its ids anew; the earlier definition stays alive until Clear.
    EXPECT_EQ(cache.Get(2, Json::Value())->name, L"Danger");
    EXPECT_EQ(danger->name, L"Danger");
    // Pointers handed out earlier, danger among them, must not be used after Clear. The next
    // lookup gets a null list, so it can only succeed if something was still cached.
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.Get(2, Json::Value()), nullptr);
}

TEST(AlarmDefinitionCacheTest, ReadsEachMemberByTheDocumentsRules)
{
    std::uint32_t reference = 0x123456;
    // The callback reads reference by reference, so reference is declared first: locals are
    // destroyed in reverse order, and registration goes before the variable it reads.
    auto registration = AlarmDefinitionCache::ReferenceColour.Register([&] { return reference; });
    const Json::Value alarms = LimitsDocumentParse(R"([
        {"id": -1, "name": "negative id"}, {"id": "5", "name": "text id"}, "not an object",
        {"id": 10, "color": "0000FF", "severity": 2.0},
        {"id": 11, "color": 255, "severity": 2.5},
        {"id": 12, "color": "#00f0ff", "name": "\u017dlut\u00e1 \u00fa\u0159ad"},
        {"id": 13, "color": "#", "severity": -1},
        {"id": 14.0, "name": "first"}, {"id": 14, "name": "second"}])");
    AlarmDefinitionCache cache;
    const AlarmDefinition* d10 = cache.Get(10, alarms);
    ASSERT_NE(d10, nullptr);
    // Without the leading '#' the digits are no colour, and the registered reference colour stands
    // in.
    EXPECT_EQ(d10->colour, reference);
    EXPECT_EQ(d10->severity, 2u);
    const AlarmDefinition* d11 = cache.Get(11, alarms);
    EXPECT_EQ(d11->colour, reference);
    // A severity must be a whole number: 2.0 above counts as 2, while 2.5 is not rounded but gives
    // 0.
    EXPECT_EQ(d11->severity, 0u);
    EXPECT_EQ(cache.Get(12, alarms)->colour, 0x00F0FFu);
    EXPECT_EQ(cache.Get(12, alarms)->name, L"\u017dlut\u00e1 \u00fa\u0159ad");
    EXPECT_EQ(cache.Get(13, alarms)->colour, reference);
    EXPECT_EQ(cache.Get(13, alarms)->severity, 0u);
    EXPECT_EQ(cache.Get(14, alarms)->name, L"second");  // defined twice: the later element
    EXPECT_EQ(cache.Get(5, alarms), nullptr);
    // The id -1 would turn into this value if it were cast to unsigned; its element is left out
    // instead.
    EXPECT_EQ(cache.Get(0xFFFFFFFFu, alarms), nullptr);
}

TEST(AlarmDefinitionCacheTest, AnObjectInPlaceOfTheListFailsTheLoad)
{
    AlarmDefinitionCache cache;
    EXPECT_THROW(cache.Get(1, LimitsDocumentParse(R"({"a": {"id": 1}})")), Json::LogicError);
    // jsoncpp reports size 0 for an empty object and for a number, so these act as empty lists.
    // The object above has a member and throws.
    EXPECT_EQ(cache.Get(1, LimitsDocumentParse("{}")), nullptr);
    EXPECT_EQ(cache.Get(2, LimitsDocumentParse("7")), nullptr);
}

TEST(LimitsDocumentTest, ReadingRules)
{
    // JSON has no literal for infinity, so these two texts stand for it. Other text is refused,
    // even when it spells a number such as "3".
    EXPECT_EQ(ReadLimitsNumber(LimitsDocumentParse(R"("Infinity")")), INFINITY);
    EXPECT_EQ(ReadLimitsNumber(LimitsDocumentParse(R"("-Infinity")")), -INFINITY);
    EXPECT_EQ(ReadLimitsNumber(LimitsDocumentParse("-3")), -3.0);
    EXPECT_EQ(ReadLimitsNumber(LimitsDocumentParse(R"("3")")), std::nullopt);
    EXPECT_EQ(ReadLimitsNumber(LimitsDocumentParse("true")), std::nullopt);
    EXPECT_EQ(ReadLimitsUnsigned(LimitsDocumentParse("4294967295")), 4294967295u);
    // One past the largest 32-bit value gives no result rather than wrapping to 0.
    EXPECT_EQ(ReadLimitsUnsigned(LimitsDocumentParse("4294967296")), std::nullopt);
    EXPECT_EQ(ReadLimitsUnsigned(LimitsDocumentParse("3.0")), 3u);
    EXPECT_EQ(ReadLimitsUnsigned(LimitsDocumentParse("-0.0")), 0u);
    // Unreadable elements become 0 instead of being dropped, so the others keep their positions.
    EXPECT_EQ(ReadLimitsNumberArray(LimitsDocumentParse(R"([1, "x", 2.5, null])")), (std::vector<double>{1, 0, 2.5, 0}));
    EXPECT_TRUE(ReadLimitsNumberArray(LimitsDocumentParse("5")).empty());
    EXPECT_EQ(LimitsMember(LimitsDocumentParse("[1]"), "0"), nullptr);
    // Ids are converted more loosely than ReadLimitsUnsigned does it: null is 0, true is 1 and 2.9
    // is cut to 2. Negative numbers and text throw.
    EXPECT_EQ(LimitsIdOf(Json::Value()), 0u);
    EXPECT_EQ(LimitsIdOf(LimitsDocumentParse("true")), 1u);
    EXPECT_EQ(LimitsIdOf(LimitsDocumentParse("2.9")), 2u);
    EXPECT_THROW(LimitsIdOf(LimitsDocumentParse("-1")), Json::LogicError);
    EXPECT_THROW(LimitsIdOf(LimitsDocumentParse(R"("1")")), Json::LogicError);

    EXPECT_EQ(ReadMachineGroup(LimitsDocumentParse(R"({"mach_grp": 3})")), 3);
    EXPECT_EQ(ReadMachineGroup(LimitsDocumentParse(R"({"mach_grp": 5})")), 5);  // the zones check 1..4
    EXPECT_THROW(ReadMachineGroup(LimitsDocumentParse(R"({"mach_grp": null})")), LimitsDocumentError);
    EXPECT_THROW(ReadMachineGroup(LimitsDocumentParse(R"({"mach_grp": "2"})")), LimitsDocumentError);
    EXPECT_THROW(ReadMachineGroup(LimitsDocumentParse(R"({"mach_grp": 257})")), LimitsDocumentError);  // would wrap to 1
    EXPECT_EQ(ReadMachineFoundation(LimitsDocumentParse(R"({"mach_fnd": "flexible"})")), 1);
    EXPECT_THROW(ReadMachineFoundation(LimitsDocumentParse(R"({})")), LimitsDocumentError);
    EXPECT_THROW(ReadMachineFoundation(LimitsDocumentParse(R"({"mach_fnd": "Rigid"})")), LimitsDocumentError);
}

TEST(LimitsDocumentTest, DefaultAlarmsAndTheirSeverityOrder)
{
    Json::Value alarms;
    DefaultAlarmDefinitions(alarms);
    ASSERT_EQ(alarms.size(), 4u);
    AlarmDefinitionCache cache;
    EXPECT_EQ(cache.Get(1, alarms)->name, L"Ok");
    EXPECT_EQ(cache.Get(1, alarms)->colour, 0x009900u);
    EXPECT_EQ(cache.Get(4, alarms)->name, L"Danger");
    EXPECT_EQ(cache.Get(4, alarms)->colour, 0x0000FFu);

    // A missing severity sorts as 0, so the severities 0, 1, 3, 5 put the ids in the order 9, 8,
    // 10, 7.
    const auto sorted = AlarmsBySeverity(LimitsDocumentParse(R"([{"id": 7, "severity": 5}, {"id": 8, "severity": 1},
                                                   {"id": 9}, {"id": 10, "severity": 3}])"));
    std::vector<unsigned> ids;
    for (const auto& a : sorted) {
        ids.push_back(a["id"].asUInt());
    }
    EXPECT_EQ(ids, (std::vector<unsigned>{9, 8, 10, 7}));
}
