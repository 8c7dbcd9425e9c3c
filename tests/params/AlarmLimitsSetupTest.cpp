/*
 * Checks the editor that presents a JSON document of alarm limits as a list of parameter rows. A
 * test builds a setup from JSON, asks GetParams for the rows, changes the document through a row
 * or AddLimit, and compares the resulting document or row keys. GetParams is not a pure query: it
 * also fills in defaults and corrects the document, so some tests call it just for that effect.
 * The rule behind most expectations is that strictly increasing positive limits divide the values
 * into ranges, with one alarm per range and so one alarm more than there are limits.
 */
#include "params/AlarmLimitsSetup.hpp"

#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <sstream>

using namespace k6120;

namespace {

// A parse error is recorded as a test failure, but the value is still returned and the test goes
// on. The reader's default settings also accept a root that is no object or array, which the
// damaged documents rely on.
Json::Value Parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

// Empty indentation puts the document on one line. Object members are written in alphabetical
// order, so expected strings list "mach_fnd" before "mach_grp" whatever the order of insertion.
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::vector<std::string> Keys(const std::vector<std::shared_ptr<Ex::Param>>& params)
{
    std::vector<std::string> keys;
    for (const auto& p : params) {
        keys.push_back(p->GetKey());
    }
    return keys;
}

// ADD_FAILURE is used because the fatal assertions return without a value and cannot stand in a
// function that returns one. A missing row therefore gives null, and the caller has to stop by
// itself.
std::shared_ptr<Ex::Param> Row(const std::vector<std::shared_ptr<Ex::Param>>& params, const std::string& key)
{
    for (const auto& p : params) {
        if (p->GetKey() == key) {
            return p;
        }
    }
    ADD_FAILURE() << "no row " << key;
    return nullptr;
}

class AlarmLimitsSetupTest : public ::testing::Test {
protected:
    // Row names are compared with catalogue texts such as "Add Limit Value", so the names are
    // bound before each test.
    void SetUp() override { texts::BindCatalogueParamNames(); }

    // Alarms 10 (default), 20, 30, 40 in the project's order.
    std::shared_ptr<Ex::ParamTemplate<unsigned int>> m_alarm =
        std::make_shared<Ex::ParamTemplate<unsigned int>>("alarm_ids", 10u, std::vector<unsigned int>{10, 20, 30, 40});

    // An empty machineGroupDefined stands for no channel, where the ISO type writes its own
    // machine defaults. True and false say whether a channel has a machine group; false leads to a
    // warning when the ISO type is chosen.
    Ex::LimitsSetup Make(const std::string& json, Ex::LimitsMeasurement measurement = OverallVelocity(),
                         std::optional<bool> machineGroupDefined = std::nullopt)
    {
        return Ex::LimitsSetup(Parse(json), m_alarm, measurement, machineGroupDefined);
    }

    // Both measurements use mm/s and differ only in the two flags, which decide whether kelvo and
    // iso10816 are admitted.
    static Ex::LimitsMeasurement OverallVelocity() { return Ex::LimitsMeasurement{true, true, UNIT_MM_S}; }
    static Ex::LimitsMeasurement Spectrum() { return Ex::LimitsMeasurement{false, false, UNIT_MM_S}; }
};

}  // namespace

TEST_F(AlarmLimitsSetupTest, NewDocumentOffersTheTypesTheMeasurementFits)
{
    for (const bool overall : {true, false}) {
        SCOPED_TRACE(overall);
        auto setup = Make("{}", overall ? OverallVelocity() : Spectrum());
        const auto params = setup.GetParams(false);
        ASSERT_EQ(Keys(params), std::vector<std::string>{"type"});
        const auto& type = *params[0];
        EXPECT_EQ(type.GetValueText(type.Find(setup.GetDocument())), L"none");
        // All four types stay in the list for either measurement; those that do not fit are only
        // marked invalid.
        const auto choices = type.GetValidValues();
        ASSERT_EQ(choices.size(), 4u);
        EXPECT_TRUE(type.IsValid(choices[0]));
        EXPECT_EQ(type.IsValid(choices[1]), overall);  // kelvo
        EXPECT_EQ(type.IsValid(choices[2]), overall);  // iso10816
        EXPECT_TRUE(type.IsValid(choices[3]));         // user
    }
}

TEST_F(AlarmLimitsSetupTest, RowsFollowTheType)
{
    struct Case {
        const char* name;
        std::string json;
        std::optional<bool> group;
        std::vector<std::string> keys;
    };
    // In the user case the rows alternate, starting and ending with an alarm: two limits make
    // three ranges, and add_limit comes last. With a channel, the ISO machine rows appear only if
    // the document already holds those members.
    const Case cases[] = {
        {"kelvo", R"({"type":"kelvo"})", std::nullopt, {"type", "coef"}},
        {"iso without channel writes defaults", R"({"type":"iso10816"})", std::nullopt,
         {"type", "mach_grp", "mach_fnd"}},
        {"iso with a channel", R"({"type":"iso10816"})", true, {"type"}},
        {"iso with both members", R"({"type":"iso10816","mach_grp":2,"mach_fnd":"flexible"})", true,
         {"type", "mach_grp", "mach_fnd"}},
        {"user", R"({"type":"user","lim_vals":[2,5],"alarm_ids":[10,20,30]})", std::nullopt,
         {"type", "lim_unit", "alarm_ids 1", "lim_vals 1", "alarm_ids 2", "lim_vals 2", "alarm_ids 3", "add_limit"}},
        {"unknown type", R"({"type":"other"})", std::nullopt, {"type"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = Make(c.json, OverallVelocity(), c.group);
        EXPECT_EQ(Keys(setup.GetParams(false)), c.keys);
    }
    auto iso = Make(R"({"type":"iso10816"})");
    // The rows are ignored here; the call is made because it writes mach_grp 1 and mach_fnd
    // "rigid" into the document.
    iso.GetParams(false);
    EXPECT_EQ(Compact(iso.GetDocument()), R"({"mach_fnd":"rigid","mach_grp":1,"type":"iso10816"})");
    auto other = Make(R"({"type":"other"})");
    other.GetParams(false);
    EXPECT_EQ(other.GetDocument()["type"], Json::Value("none"));
    // A type the measurement does not admit silently becomes none.
    auto spectrum = Make(R"({"type":"kelvo"})", Spectrum());
    spectrum.GetParams(false);
    EXPECT_EQ(spectrum.GetDocument()["type"], Json::Value("none"));
}

TEST_F(AlarmLimitsSetupTest, LeavingUserRemovesLimitsAndAlarms)
{
    auto setup = Make(R"({"type":"user","lim_vals":[2,5],"alarm_ids":[10,20,30],"extra":1})");
    auto params = setup.GetParams(false);
    // Only the type is written. After the next GetParams the limits and alarms are gone, while the
    // unit and the unknown member "extra" remain.
    params[0]->Write(setup.GetDocument(), Json::Value("none"));
    setup.GetParams(false);
    EXPECT_EQ(Compact(setup.GetDocument()), R"({"extra":1,"lim_unit":{"id":5,"prefix":5,"user":""},"type":"none"})");
}

TEST_F(AlarmLimitsSetupTest, IsoWithoutMachineGroupWarnsAfterStoring)
{
    auto setup = Make("{}", OverallVelocity(), false);
    const auto params = setup.GetParams(false);
    // The warning comes after the value is stored, so the caller must not take the exception as a
    // sign that nothing changed. The check after the catch holds this.
    try {
        params[0]->Write(setup.GetDocument(), Json::Value("iso10816"));
        FAIL() << "no warning";
    } catch (const Ex::Warning& w) {
        EXPECT_EQ(w.GetMessage(), L"The Machine Group is not defined");
    }
    EXPECT_EQ(setup.GetDocument()["type"], Json::Value("iso10816"));
}

TEST_F(AlarmLimitsSetupTest, AddingALimitSplitsItsRange)
{
    struct Case {
        const char* name;
        const char* text;
        std::string limits;
        std::string alarms;
    };
    // The lower part of the split range keeps its alarm and the upper part gets the next one in
    // the project's order. Adding 3 to [2,5] splits the range of alarm 20: 2 to 3 keeps 20 and 3
    // to 5 gets 30, giving [10,20,30,30]. Adding 7 splits the top range of alarm 30, and the part
    // above 7 gets 40. New limits are stored as floating point numbers, hence "3.0" beside "2".
    const Case cases[] = {
        {"between", "3", "[2,3.0,5]", "[10,20,30,30]"},
        {"below all", "1", "[1.0,2,5]", "[10,20,20,30]"},
        {"above all", "7", "[2,5,7.0]", "[10,20,30,40]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = Make(R"({"type":"user","lim_vals":[2,5],"alarm_ids":[10,20,30]})");
        Json::Value& document = setup.GetDocument();
        // Widening character by character is enough because the texts are plain digits.
        const std::wstring text(c.text, c.text + std::char_traits<char>::length(c.text));
        setup.AddLimit(document, text);
        EXPECT_EQ(Compact(document["lim_vals"]), c.limits);
        EXPECT_EQ(Compact(document["alarm_ids"]), c.alarms);
    }
}

// A typed text that is no number, a duplicate or a value out of the first limit's bound once
// became a limit of 0 or broke the strictly increasing order.
TEST_F(AlarmLimitsSetupTest, AddingRejectsWhatWouldBreakTheOrder)
{
    // Besides text that is no number, this covers both existing limits as duplicates, zero and
    // negative values, which are not above the lower bound of the first limit, and nan and inf,
    // which parse as numbers but are not finite.
    for (const wchar_t* text : {L"abc", L"", L"2", L"5", L"0", L"-1", L"nan", L"inf"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(text)));
        auto setup = Make(R"({"type":"user","lim_vals":[2,5],"alarm_ids":[10,20,30]})");
        Json::Value& document = setup.GetDocument();
        EXPECT_THROW(setup.AddLimit(document, text), Ex::Error);
        // A rejected text must leave both arrays as they were, since changing only one would break
        // the match of alarms to ranges.
        EXPECT_EQ(Compact(document["lim_vals"]), "[2,5]");
        EXPECT_EQ(Compact(document["alarm_ids"]), "[10,20,30]");
    }
}

TEST_F(AlarmLimitsSetupTest, AddActionFromTheDialog)
{
    auto setup = Make(R"({"type":"user"})");
    auto params = setup.GetParams(false);
    // With no limits there is a single range, so GetParams fills in one alarm, the default 10.
    EXPECT_EQ(Compact(setup.GetDocument()["alarm_ids"]), "[10]");
    auto add = Row(params, "add_limit");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->GetName(), L"Add Limit Value");
    // Entering text in the add_limit row has the effect of AddLimit: 4.5 splits the only range,
    // and the part above gets alarm 20, the next after 10.
    add->WriteText(setup.GetDocument(), L"4.5");
    EXPECT_EQ(Compact(setup.GetDocument()["lim_vals"]), "[4.5]");
    EXPECT_EQ(Compact(setup.GetDocument()["alarm_ids"]), "[10,20]");
    // With true, GetParams leaves out the add_limit row and keeps the others.
    EXPECT_EQ(Keys(setup.GetParams(true)),
              (std::vector<std::string>{"type", "lim_unit", "alarm_ids 1", "lim_vals 1", "alarm_ids 2"}));
}

TEST_F(AlarmLimitsSetupTest, DeletingALimitDropsTheAlarmAbove)
{
    auto setup = Make(R"({"type":"user","lim_vals":[2,5],"alarm_ids":[10,20,30]})");
    auto params = setup.GetParams(false);
    auto first = Row(params, "lim_vals 1");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetActions().size(), 1u);
    EXPECT_EQ(first->GetActions()[0].label, L"delete");
    EXPECT_TRUE(first->HasTextEntry());
    EXPECT_EQ(first->GetTextEntryLabel(), L"edit");
    // Deleting limit 2 merges the ranges on both sides of it. The lower alarm wins: 10 now reaches
    // up to 5, alarm 20 is dropped and 30 stays above 5.
    first->GetActions()[0].run(setup.GetDocument());
    EXPECT_EQ(Compact(setup.GetDocument()["lim_vals"]), "[5]");
    EXPECT_EQ(Compact(setup.GetDocument()["alarm_ids"]), "[10,30]");
}

TEST_F(AlarmLimitsSetupTest, EditedLimitStaysBetweenItsNeighbours)
{
    auto setup = Make(R"({"type":"user","lim_vals":[2,5],"alarm_ids":[10,20,30]})");
    auto params = setup.GetParams(false);
    auto first = Row(params, "lim_vals 1");
    auto second = Row(params, "lim_vals 2");
    const std::wstring message = L"Limit value must be greater than previous and lower than following value.";
    try {
        // 6 would pass the second limit of 5. The opposite case follows below, where 1.5 for the
        // second limit would fall under the first limit of 2.
        first->WriteText(setup.GetDocument(), L"6");
        FAIL();
    } catch (const Ex::Error& e) {
        EXPECT_EQ(e.GetMessage(), message);
    }
    EXPECT_THROW(second->WriteText(setup.GetDocument(), L"1.5"), Ex::Error);
    EXPECT_THROW(first->WriteText(setup.GetDocument(), L"0"), Ex::Error);
    EXPECT_THROW(first->WriteText(setup.GetDocument(), L"-3"), Ex::Error);
    // The first limit has only zero below it, so a tiny positive value is accepted. It is stored
    // with single precision, which is why the digits differ from the typed 1e-30. The second limit
    // is still 5, so the rejected edits changed nothing.
    first->WriteText(setup.GetDocument(), L"1e-30");
    EXPECT_EQ(Compact(setup.GetDocument()["lim_vals"]), "[1.0000000031710769e-30,5]");
    EXPECT_EQ(first->GetName(), L"Limit Value 1");
    EXPECT_EQ(Row(params, "alarm_ids 3")->GetName(), L"Alarm 3");
}

TEST_F(AlarmLimitsSetupTest, StoredLimitsAreConvertedToTheMeasurementUnit)
{
    const Ex::LimitsMeasurement inIps{true, true, UNIT_IPS};
    auto setup = Make(R"({"type":"user","lim_unit":{"id":5,"prefix":5,"user":""},"lim_vals":[25.4,50.8],)"
                      R"("alarm_ids":[10,20,30]})",
                      inIps);
    // The constructor has already converted the document, before any call of GetParams. One inch
    // is 25.4 mm, so 25.4 and 50.8 mm/s become 1 and 2 ips, and the stored unit id changes from 5
    // to 6 with them. The comparison allows for rounding.
    const Json::Value& document = setup.GetDocument();
    EXPECT_FALSE(setup.HasUnconvertibleLimitUnit());
    EXPECT_NEAR(document["lim_vals"][0].asDouble(), 1.0, 1e-6);
    EXPECT_NEAR(document["lim_vals"][1].asDouble(), 2.0, 1e-6);
    EXPECT_EQ(document["lim_unit"]["id"], Json::Value(6));
    auto params = setup.GetParams(false);
    auto unit = Row(params, "lim_unit");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetValueText(unit->Find(document)), UNIT_IPS.ToText());
    // The offered units are those that convert to ips.
    const auto offered = unit->GetValidValues();
    EXPECT_EQ(offered.size(), 3u);
}

// Limits in a unit that does not convert were once rewritten to the measurement's unit while
// keeping their numbers, so they were read in another unit.
TEST_F(AlarmLimitsSetupTest, UnconvertibleLimitUnitKeepsLimitsAndUnit)
{
    const std::string json = R"({"type":"user","lim_unit":{"id":10,"prefix":4,"user":""},"lim_vals":[60,80],)"
                              R"("alarm_ids":[10,20,30]})";
    auto setup = Make(json);
    // The constructor reports the problem through this flag and does not throw.
    EXPECT_TRUE(setup.HasUnconvertibleLimitUnit());
    setup.GetParams(false);
    // The expected text is parsed and written again, so both sides have the same member order and
    // only a real change of content can differ.
    EXPECT_EQ(Compact(setup.GetDocument()), Compact(Parse(json)));
}

TEST_F(AlarmLimitsSetupTest, MissingUnitMeansTheMeasurementUnit)
{
    auto setup = Make(R"({"type":"user","lim_vals":[3]})");
    // The unit is already filled in by the constructor. The limit keeps its number 3, as nothing
    // is converted when no unit was stored.
    EXPECT_EQ(setup.GetDocument()["lim_unit"]["id"], Json::Value(5));
    setup.GetParams(false);
    // One alarm per range.
    EXPECT_EQ(Compact(setup.GetDocument()["alarm_ids"]), "[10,10]");
    EXPECT_EQ(Compact(setup.GetDocument()["lim_vals"]), "[3]");
}

TEST_F(AlarmLimitsSetupTest, DamagedMembersDoNotStopTheEditor)
{
    // The members have wrong types, such as a number in place of the limits array, or the root is
    // no object at all. The editor must still offer at least one row.
    for (const char* json : {R"({"type":"user","lim_vals":7,"alarm_ids":"x"})", R"([1,2])", R"("text")",
                             R"({"type":5})"}) {
        SCOPED_TRACE(json);
        auto setup = Make(json);
        const auto params = setup.GetParams(false);
        ASSERT_FALSE(params.empty());
        for (const auto& p : params) {
            // The text itself does not matter; an exception while finding or formatting the value
            // of any row would fail the test.
            p->GetValueText(p->Find(setup.GetDocument()));
        }
    }
}
