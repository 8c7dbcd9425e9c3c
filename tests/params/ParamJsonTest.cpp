/*
 * Tests the parameter classes that find, check, show and write single members of a JSON document.
 * The value lives in the document and the parameter supplies key, rules and default, so the tests
 * write through the parameter and then look into the document. Rejected input must leave the
 * document as it was, whereas a warning arrives after the new value is stored. Reading is lenient
 * and falls back to a default; validating is strict.
 */
#include "params/ParamJson.hpp"

#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

using namespace k6120;

namespace {

// Binds the catalogue names before each test, since several tests compare names such as "Limit
// Value 3".
class ParamJsonTest : public ::testing::Test {
protected:
    void SetUp() override { texts::BindCatalogueParamNames(); }
};

// A syntax error marks the test as failed through EXPECT_TRUE but does not stop it, so the caller
// still gets a value to go on with.
Json::Value Parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

std::string Serialise(const Json::Value& value)
{
    // Empty indentation puts the output on one line, so arrays can be compared with texts such as
    // "[1,2,3.5,4]".
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Returns the message of the Ex::Error that fn throws. Without a throw it returns a marker that
// matches no expected message, so a missing error shows up as a text mismatch. Exceptions not
// derived from Ex::Error pass through and fail the test.
template <class Fn>
std::wstring ErrorText(Fn fn)
{
    try {
        fn();
    } catch (const Ex::Error& e) {
        return e.GetMessage();
    }
    return L"(no error)";
}

}  // namespace

TEST_F(ParamJsonTest, ValueTextsFallBackToTheDefault)
{
    const Ex::ParamMachineGroup group;
    const Ex::ParamLimitsType type;
    const Json::Value document = Parse(R"({"type":"iso10816","mach_grp":"x"})");
    // "x" is no number, so the machine group shows its default, 1. The type is a known entry and
    // shows its label, while a string without an entry is shown as it stands.
    EXPECT_EQ(group.GetValueText(group.Find(document)), L"1");
    EXPECT_EQ(type.GetValueText(type.Find(document)), L"ISO 20816");
    EXPECT_EQ(type.GetName(), L"Type");
    EXPECT_EQ(type.GetValueText(Json::Value("rigid")), L"rigid");
    EXPECT_EQ(type.GetValueText(Json::Value("no entry")), L"no entry");
    // Searching a value that is no object gives null instead of a jsoncpp exception.
    EXPECT_TRUE(group.Find(Json::Value(3)).isNull());
}

TEST_F(ParamJsonTest, FloatConversionAndTexts)
{
    const Ex::ParamKelvoLimitsCoef coef;
    struct Case {
        const char* name;
        Json::Value value;
        std::wstring text;
    };
    // The texts follow six-digit general formatting: 12800 stays plain, but 1e6 has exponent 6 and
    // switches to scientific form. Of the strings here, "Infinity" is read as a number, while
    // "1.5" gives the default, 1.
    const Case cases[] = {
        {"number", Json::Value(0.5), L"0.5"},
        {"integer", Json::Value(12800), L"12800"},
        {"large", Json::Value(1e6), L"1e+06"},
        {"infinity string", Json::Value("Infinity"), L"inf"},
        {"number as string", Json::Value("1.5"), L"1"},
        {"null", Json::Value(), L"1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coef.GetValueText(c.value), c.text);
    }
    // JSON has no number literal for infinity, so it is stored as a string.
    EXPECT_EQ(Ex::ParamTemplate<float>::ToJson(std::numeric_limits<float>::infinity()), Json::Value("Infinity"));
    EXPECT_EQ(Ex::ParamTemplate<float>::ToJson(-std::numeric_limits<float>::infinity()), Json::Value("-Infinity"));
}

TEST_F(ParamJsonTest, CoefficientRejectsWhatIsNoPositiveNumber)
{
    const Ex::ParamKelvoLimitsCoef coef;
    EXPECT_TRUE(coef.HasTextEntry());
    // The same string "1.5" that is merely shown as the default is refused here, so a fallback on
    // display does not make a value valid.
    EXPECT_EQ(ErrorText([&] { coef.Validate(Json::Value("1.5")); }), L"invalid value");
    EXPECT_EQ(ErrorText([&] { coef.Validate(Json::Value()); }), L"invalid value");
    EXPECT_TRUE(coef.IsValid(Json::Value(2.5)));
    EXPECT_FALSE(coef.IsValid(Json::Value(0.0)));

    Json::Value document = Parse(R"({"coef":2})");
    // A typo once stored a coefficient of 0.
    EXPECT_EQ(ErrorText([&] { coef.WriteText(document, L"abc"); }), L"invalid value");
    EXPECT_EQ(ErrorText([&] { coef.WriteText(document, L"0"); }), L"invalid value");
    EXPECT_EQ(document["coef"], Json::Value(2));
    // Leading blanks and trailing letters are ignored, as in the C number functions. 1.25 is exact
    // in binary, so it can be compared without a tolerance.
    coef.WriteText(document, L" 1.25xyz");
    EXPECT_EQ(document["coef"].asDouble(), 1.25);
}

TEST_F(ParamJsonTest, IntervalRuleIsOpenAtBothEnds)
{
    Ex::ParamLimVal limit;
    limit.SetValidInterval(10.0f, 20.0f, L"sorted");
    EXPECT_FALSE(limit.IsValid(Json::Value(10)));
    EXPECT_FALSE(limit.IsValid(Json::Value(20)));
    EXPECT_TRUE(limit.IsValid(Json::Value(10.5)));
    EXPECT_EQ(ErrorText([&] { limit.Validate(Json::Value(20)); }), L"sorted");
}

TEST_F(ParamJsonTest, WarningIsRaisedAfterStoring)
{
    Ex::ParamLimitsType type;
    type.SetWarningValues({"iso10816"}, L"no group");
    Json::Value document(Json::objectValue);
    // Write stores the value first and then throws the warning, so a caller that catches it
    // already has the new document. FAIL is reached only if nothing was thrown.
    try {
        type.Write(document, Json::Value("iso10816"));
        FAIL() << "no warning";
    } catch (const Ex::Warning& w) {
        EXPECT_EQ(w.GetMessage(), L"no group");
    }
    EXPECT_EQ(document["type"], Json::Value("iso10816"));

    // The valid list is checked before storing, so "kelvo" never reaches the document. The member
    // keeps "iso10816" although the new list does not contain that either.
    type.SetValidValues({"none", "user"}, L"not allowed");
    EXPECT_EQ(ErrorText([&] { type.Write(document, Json::Value("kelvo")); }), L"not allowed");
    EXPECT_EQ(document["type"], Json::Value("iso10816"));
    EXPECT_EQ(type.GetStringValue(document), "iso10816");
    // A member of the wrong type reads as the default, "none".
    EXPECT_EQ(type.GetStringValue(Parse(R"({"type":3})")), "none");
}

TEST_F(ParamJsonTest, ArrayElementIsReadAndWritten)
{
    auto limit = std::make_shared<Ex::ParamLimVal>();
    // The index counts from 0 while key and name count from 1: index 2 gives "lim_vals 3" and
    // reads the value 3 from [1,2,3,4].
    const Ex::ParamInArray third(limit, 2);
    EXPECT_EQ(third.GetKey(), "lim_vals 3");
    EXPECT_EQ(third.GetName(), L"Limit Value 3");

    Json::Value document = Parse(R"({"lim_vals":[1,2,3,4]})");
    EXPECT_EQ(third.Find(document), Json::Value(3));
    third.WriteText(document, L"3.5");
    EXPECT_EQ(Serialise(document["lim_vals"]), "[1,2,3.5,4]");
    // An array that is too short and a missing array both read as null, not as an error.
    EXPECT_TRUE(third.Find(Parse(R"({"lim_vals":[1]})")).isNull());
    EXPECT_TRUE(third.Find(Json::Value(Json::objectValue)).isNull());
    // A member that is no array is the JSON library's error.
    EXPECT_THROW(third.Find(Parse(R"({"lim_vals":{"a":1}})")), std::exception);
}

TEST_F(ParamJsonTest, EqualityByType)
{
    const Ex::ParamMachineGroup group;
    const Ex::ParamLimVal limit;
    const Ex::ParamLimitsType type;
    // Values are compared after conversion to the parameter's type, so the integer 2 equals 2.0.
    // Strings must match exactly, including case.
    EXPECT_TRUE(group.IsEqual(Json::Value(2), Json::Value(2.0)));
    EXPECT_TRUE(limit.IsEqual(Json::Value(2), Json::Value(2.0)));
    EXPECT_FALSE(limit.IsEqual(Json::Value("x"), Json::Value(2.0)));
    EXPECT_FALSE(type.IsEqual(Json::Value("none"), Json::Value("None")));
    const Ex::ParamLimUnit unit({UNIT_MM_S, UNIT_IPS});
    // Ties UNIT_IPS to its literal id and prefix, so renumbering the units shows up here.
    EXPECT_TRUE(unit.IsEqual(Ex::ParamTemplate<Unit>::ToJson(UNIT_IPS), Parse(R"({"id":6,"prefix":4})")));
}

TEST_F(ParamJsonTest, UnitParameterParsesAmongItsUnits)
{
    const Ex::ParamLimUnit unit({UNIT_MM_S, UNIT_IPS});
    Json::Value document(Json::objectValue);
    unit.WriteText(document, UNIT_IPS.ToText());
    EXPECT_EQ(unit.GetValueText(unit.Find(document)), UNIT_IPS.ToText());
    EXPECT_EQ(unit.GetValidValues().size(), 2u);
    // A unit always converts: a damaged member reads as no unit.
    EXPECT_TRUE(unit.IsValid(Json::Value(7)));
}

TEST_F(ParamJsonTest, UnsignedParseRejectsNonNumbers)
{
    const Ex::ParamMachineGroup group;
    EXPECT_EQ(group.ParseText(L"3"), Json::Value(3u));
    EXPECT_THROW(group.ParseText(L"three"), Ex::Error);
    // The C functions for unsigned numbers accept a minus sign and wrap -1 to a huge value, so the
    // parameter has to refuse it itself.
    EXPECT_THROW(group.ParseText(L"-1"), Ex::Error);
    EXPECT_THROW(group.ParseText(L""), Ex::Error);
}

TEST_F(ParamJsonTest, StringParseKeepsUtf8)
{
    const Ex::ParamEnum name("name", "", {});
    // The literal is split because "f" is a hex digit and would otherwise be read as part of the
    // escape \xBC.
    EXPECT_EQ(name.ParseText(L"Lüfter"), Json::Value("L\xC3\xBC" "fter"));
    std::wstring broken = L"a";
    broken.push_back(static_cast<wchar_t>(0xD800));
    EXPECT_EQ(name.ParseText(broken), Json::Value("???"));
}

TEST_F(ParamJsonTest, ActionHandsTheTextOver)
{
    std::wstring seen;
    // An action keeps no value of its own: WriteText passes the document and the raw text to the
    // callback, which decides what to change. Copying the view into seen keeps the text beyond the
    // call.
    const Ex::ActionOnUserEntry add("add_limit", [&seen](Json::Value& document, std::wstring_view text) {
        seen = text;
        document["touched"] = true;
    });
    EXPECT_EQ(add.GetName(), L"Add Limit Value");
    Json::Value document(Json::objectValue);
    add.WriteText(document, L"12");
    EXPECT_EQ(seen, L"12");
    EXPECT_TRUE(document["touched"].asBool());
    EXPECT_TRUE(add.GetValidValues().empty());
    EXPECT_TRUE(add.IsValid(Json::Value()));
    // A null callback is accepted on construction and throws only when text is written.
    const Ex::ActionOnUserEntry none("x", nullptr);
    EXPECT_THROW(none.WriteText(document, L"1"), std::bad_function_call);
}

TEST_F(ParamJsonTest, MemberByIntHelpers)
{
    Json::Value object(Json::objectValue);
    Ex::SetMemberByInt(object, -7, Json::Value("x"));
    EXPECT_EQ(Ex::IntKey(-7), "-7");
    EXPECT_EQ(Ex::FindMemberByInt(object, -7), Json::Value("x"));
    EXPECT_TRUE(Ex::FindMemberByInt(object, 7).isNull());
    EXPECT_TRUE(Ex::FindMemberByInt(Json::Value(3), 7).isNull());
    EXPECT_EQ(Ex::Utf8ToWide("\xC3\xBC"), L"ü");
    // A key without a catalogue name is returned as its own text.
    EXPECT_EQ(Ex::GetKeyText("not a key"), L"not a key");
}

// Every typed value written by a parameter comes back unchanged through jsoncpp's text form.
TEST_F(ParamJsonTest, ValuesRoundTripThroughJsonText)
{
    const Ex::ParamMachineGroup group;
    const Ex::ParamMachineFoundation foundation;
    const Ex::ParamKelvoLimitsCoef coef;
    const Ex::ParamLimUnit unit({UNIT_MM_S, UNIT_IPS});
    auto limit = std::make_shared<Ex::ParamLimVal>();
    const Ex::ParamInArray second(limit, 1);

    // The unknown member must survive the writes. The array holds one element, so writing index 1
    // has to extend it from [1.5] to [1.5,2.75].
    Json::Value document = Parse(R"({"unknown":{"kept":[1,2]},"lim_vals":[1.5]})");
    group.Write(document, Json::Value(3u));
    foundation.WriteText(document, L"flexible");
    coef.WriteText(document, L"0.1");
    unit.Write(document, Ex::ParamTemplate<Unit>::ToJson(UNIT_IPS));
    second.WriteText(document, L"2.75");

    const Json::Value back = Parse(Serialise(document));
    // Texts are compared because jsoncpp's == also looks at the number type, and an unsigned 3 may
    // come back as a signed one.
    EXPECT_EQ(Serialise(back), Serialise(document));
    EXPECT_EQ(group.GetValueText(group.Find(back)), L"3");
    EXPECT_EQ(foundation.GetValueText(foundation.Find(back)), L"flexible");
    // 0.1 has no exact binary form, so the expected value is the float 0.1f, compared in the
    // parameter's own type. 2.75 is exact and needs no such care.
    EXPECT_TRUE(coef.IsEqual(coef.Find(back), Json::Value(0.1f)));
    EXPECT_EQ(unit.GetValueText(unit.Find(back)), UNIT_IPS.ToText());
    EXPECT_EQ(second.Find(back), Json::Value(2.75));
    EXPECT_EQ(back["unknown"], Parse(R"({"kept":[1,2]})"));
}
