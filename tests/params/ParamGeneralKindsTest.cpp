/*
 * Checks the general parameters: factors, alarm levels, orders, counts, groups, switches and speed
 * limits. Most tests feed texts through ExpectTexts, which calls ExpectSetFromText for each row
 * and compares either the shown value or the kind of refusal with its limit. Rows run in order on
 * the same parameter, and an accepted value stays in the field, so later checks in a test often
 * rely on the last accepted row. Callbacks for time spans, nearest orders and triggers are read
 * when needed, so the tests change the captured variable and look again.
 */
#include "params/ParamGeneralKinds.hpp"

#include "TestParams.hpp"
#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace k6120;

const ParamNumberFormat GENERAL_KINDS_FORMAT{4, true, false, false};

// The entry for typed input becomes the marker "<user>", so it cannot be mistaken for a value
// whose text happens to be the same.
std::vector<std::wstring> GeneralKindsChoiceTexts(const Param& param)
{
    std::vector<std::wstring> texts;
    for (const auto& v : param.GetValidValues()) {
        texts.push_back(v->IsUserEntry() ? std::wstring(L"<user>") : param.GetVariableText(*v));
    }
    return texts;
}

// Which error a rejected text or value gives.
enum class Refusal { None, InvalidText, InvalidValue, MustBeGreater, MustBeGreaterOrEq, MustBeLess, MustBeLessOrEq };

// Sets the text and checks the outcome: the shown value, or the error with its limit text while
// the field keeps its value.
void ExpectSetFromText(Param& param, const std::wstring& text, Refusal refusal, const std::wstring& expected)
{
    SCOPED_TRACE("text \"" + platform::WideToUtf8(text) + "\"");
    // Remembered so that a refusal can be shown to leave the field unchanged.
    const std::wstring before = param.GetValueText();
    try {
        param.SetFromText(text);
        EXPECT_EQ(refusal, Refusal::None);
        EXPECT_EQ(param.GetValueText(), expected);
        // Success returns here, so the comparison with the earlier text at the end runs for
        // refusals alone.
        return;
    } catch (const Exceptions::InvalidText&) {
        // These two errors have no limit, so the expected text of the row is ignored; the tables
        // leave it empty.
        EXPECT_EQ(refusal, Refusal::InvalidText);
    } catch (const Exceptions::InvalidValue&) {
        EXPECT_EQ(refusal, Refusal::InvalidValue);
    } catch (const Exceptions::LimitExcess& e) {
        // All limit errors share one base, so the concrete class is found by casting. A class
        // matching none of the first three counts as MustBeLessOrEq.
        const Refusal got = dynamic_cast<const Exceptions::MustBeGreater*>(&e)       ? Refusal::MustBeGreater
                            : dynamic_cast<const Exceptions::MustBeGreaterOrEq*>(&e) ? Refusal::MustBeGreaterOrEq
                            : dynamic_cast<const Exceptions::MustBeLess*>(&e)        ? Refusal::MustBeLess
                                                                                     : Refusal::MustBeLessOrEq;
        EXPECT_EQ(got, refusal);
        EXPECT_EQ(e.GetLimitText(), expected);
    }
    // A refused text must not have touched the field, not even partly.
    EXPECT_EQ(param.GetValueText(), before);
}

struct TextCase {
    const wchar_t* text;
    Refusal refusal;
    const wchar_t* expected;  // shown value, or the limit text of a refusal
};

void ExpectTexts(Param& param, std::initializer_list<TextCase> cases)
{
    for (const TextCase& c : cases) {
        ExpectSetFromText(param, c.text, c.refusal, c.expected);
    }
}

// All seven kinds share one rule: zero is an exclusive lower limit and the default is 1. "nan"
// parses as a number and must then fail the limit, which a plain "value <= 0" test would miss.
// Several parameters share the same variable, which works because each one sets 0.5 before its
// refusals.
TEST(GeneralKindsTest, FactorsAndAlarmLevelsMustBeAboveZero)
{
    float f = 2.0f;
    double d = 2.0;
    std::vector<std::pair<std::wstring, std::shared_ptr<Param>>> kinds = {
        {L"Multiplier", std::make_shared<ParamDstMultiplier>(&f, GENERAL_KINDS_FORMAT)},
        {L"Multiplier", std::make_shared<ParamDstMultiplier64>(&d, GENERAL_KINDS_FORMAT)},
        {L"Acc Limits Multiplier", std::make_shared<ParamDstAccLimitsMultiplier>(&f, GENERAL_KINDS_FORMAT)},
        {L"Vel Limits Multiplier", std::make_shared<ParamDstVelLimitsMultiplier>(&f, GENERAL_KINDS_FORMAT)},
        {L"Danger", std::make_shared<ParamDstDanger>(&d, GENERAL_KINDS_FORMAT)},
        {L"Warning", std::make_shared<ParamDstWarning>(&d, GENERAL_KINDS_FORMAT)},
        {L"Ref100", std::make_shared<ParamDstRef100>(&d, GENERAL_KINDS_FORMAT)},
    };
    for (auto& [name, param] : kinds) {
        SCOPED_TRACE(platform::WideToUtf8(name));
        EXPECT_EQ(param->GetName(), name);
        EXPECT_EQ(GeneralKindsChoiceTexts(*param), (std::vector<std::wstring>{L"<user>"}));
        ExpectTexts(*param, {{L"0.5", Refusal::None, L"0.5"},
                             {L"0", Refusal::MustBeGreater, L"0"},
                             {L"-3", Refusal::MustBeGreater, L"0"},
                             {L"nan", Refusal::MustBeGreater, L"0"},
                             {L"abc", Refusal::InvalidText, L""}});
        param->SetDefault();
        EXPECT_EQ(param->GetValueText(), L"1");
    }
}

// The sign is free here, so zero cannot be reported as a limit and comes as InvalidValue.
TEST(GeneralKindsTest, TriggerLevelRefusesOnlyZero)
{
    float level = 2.0f;
    ParamDstTrigLevel param(&level, GENERAL_KINDS_FORMAT, UNIT_MM_S);
    EXPECT_EQ(param.GetName(), L"Ampl Trig Level [mm/s]");
    ExpectTexts(param, {{L"-0.5", Refusal::None, L"-0.5"}, {L"0", Refusal::InvalidValue, L""}});
    param.SetDefault();
    EXPECT_EQ(level, 1.0f);
}

// The infinite default is a level no finite signal reaches. Negative values are stored as typed.
TEST(GeneralKindsTest, ThresholdAcceptsEverythingAndDefaultsToInfinity)
{
    float threshold = 0.0f;
    ParamDstTreshold param(&threshold, GENERAL_KINDS_FORMAT, UNIT_MM_S, UNIT_MM_S);
    EXPECT_EQ(param.GetName(), L"Threshold [mm/s]");
    EXPECT_EQ(GeneralKindsChoiceTexts(param), (std::vector<std::wstring>{L"0", L"<user>"}));
    param.SetDefault();
    EXPECT_TRUE(std::isinf(threshold));
    param.SetFromText(L"-7");
    EXPECT_EQ(threshold, -7.0f);
}

TEST(GeneralKindsTest, OrderHasItsOwnTextLimitsAndNearestRemark)
{
    float order = 1.0f;
    float nearest = 1.0f;
    // The callback captures nearest by reference, so changing the variable changes the remark
    // without rebuilding the parameter.
    ParamDstOrder param(&order, ParamNumberFormat{2, true, false, false}, [&nearest] { return nearest; });
    EXPECT_EQ(param.GetShortLabel(), L"order");
    // Six significant digits whatever the creator's format.
    EXPECT_EQ(param.GetText(1.23456f), L"1.23456");
    ExpectTexts(param, {{L"6400", Refusal::None, L"6400"},
                        {L"6401", Refusal::MustBeLessOrEq, L"6400"},
                        {L"0", Refusal::MustBeGreater, L"0"},
                        {L"2.5", Refusal::None, L"2.5"}});
    // The last accepted row left 2.5 in the field, which differs from 1. Once nearest is 2.5 as
    // well, the remark disappears.
    EXPECT_EQ(param.GetRemark(), L"nearest possible = 1");
    nearest = 2.5f;
    EXPECT_EQ(param.GetRemark(), L"");
    // A null callback is allowed and simply gives no remark.
    ParamDstOrder plain(&order, GENERAL_KINDS_FORMAT, nullptr);
    EXPECT_EQ(plain.GetRemark(), L"");
    EXPECT_EQ(GeneralKindsChoiceTexts(plain).size(), 10u);
    EXPECT_EQ(GeneralKindsChoiceTexts(plain)[2], L"0.333333");
}

TEST(GeneralKindsTest, NumberOfOrdersShowsStepsOfFiveAndTheRevolutions)
{
    float orders = 400.0f;
    ParamDstNumOrders param(&orders, GENERAL_KINDS_FORMAT, [] { return 12; });
    // The text is cut down to a multiple of five: 402.7 shows 400, although 405 is nearer.
    EXPECT_EQ(param.GetText(402.7f), L"400");
    EXPECT_EQ(param.GetRemark(), L"t = 12 revs");
    // The dialog offers no typed entry, yet SetFromText still accepts any text within 5 to 6400,
    // both included.
    EXPECT_FALSE(param.AcceptsUserEntry());
    EXPECT_EQ(GeneralKindsChoiceTexts(param).size(), 11u);
    ExpectTexts(param, {{L"4", Refusal::MustBeGreaterOrEq, L"5"},
                        {L"6401", Refusal::MustBeLessOrEq, L"6400"},
                        {L"800", Refusal::None, L"800"}});
    // A field no integer holds is still shown.
    orders = std::numeric_limits<float>::infinity();
    EXPECT_EQ(param.GetValueText(), L"inf");
}

// The span comes in seconds while the fields are in milliseconds: 0.2 gives a limit of 200. Length
// must lie strictly between 0 and 200, shift strictly between -200 and 200, so the window limits
// themselves are refused.
TEST(GeneralKindsTest, WindowLengthAndShiftFollowTheTimeSpan)
{
    float length = 10.0f;
    float shift = 0.0f;
    double span = 0.2;  // seconds
    ParamDstLength lengthParam(&length, GENERAL_KINDS_FORMAT, [&span] { return span; });
    ParamDstShift shiftParam(&shift, GENERAL_KINDS_FORMAT, [&span] { return span; });
    EXPECT_EQ(lengthParam.GetDefault(), 20.0f);
    ExpectTexts(lengthParam, {{L"199", Refusal::None, L"199"},
                              {L"200", Refusal::MustBeLess, L"200"},
                              {L"0", Refusal::MustBeGreater, L"0"}});
    ExpectTexts(shiftParam, {{L"-199", Refusal::None, L"-199"},
                             {L"-200", Refusal::MustBeGreater, L"-200"},
                             {L"200", Refusal::MustBeLess, L"200"}});
    // The limit is worked out at each check: with a span of 1 second, 500 now passes where 200 was
    // refused before.
    span = 1.0;
    ExpectTexts(lengthParam, {{L"500", Refusal::None, L"500"}});
    // Without a callback there are no limits, so even -5 is stored, and the default is 10 instead
    // of 20.
    ParamDstLength free(&length, GENERAL_KINDS_FORMAT, nullptr);
    EXPECT_EQ(free.GetDefault(), 10.0f);
    ExpectTexts(free, {{L"-5", Refusal::None, L"-5"}});
}

TEST(GeneralKindsTest, IntegerKinds)
{
    int seconds = 1;
    // The lower limit is included and the upper is not: 1 to 99999 are valid.
    ParamDstTime time(&seconds);
    EXPECT_EQ(time.GetName(), L"Time [seconds]");
    ExpectTexts(time, {{L"99999", Refusal::None, L"99999"},
                       {L"100000", Refusal::MustBeLess, L"100000"},
                       {L"0", Refusal::MustBeGreaterOrEq, L"1"},
                       {L"x", Refusal::InvalidText, L""}});

    unsigned int hits = 4;
    ParamDstHits hitsParam(&hits);
    EXPECT_EQ(hitsParam.GetStorageKey(), L"hits");
    // Zero hits reads as "1", so an unset field looks like the smallest useful count.
    EXPECT_EQ(hitsParam.GetText(0), L"1");
    ExpectTexts(hitsParam, {{L"999", Refusal::None, L"999"}, {L"1000", Refusal::MustBeLess, L"1000"}});

    unsigned int id = 7;
    ParamDstMachineId machine(&id);
    EXPECT_EQ(GeneralKindsChoiceTexts(machine), (std::vector<std::wstring>{L"0", L"<user>"}));
    ParamDstSourceId source(&id);
    source.SetDefault();
    // The default is the largest 32-bit unsigned value. One more no longer fits the type, so it is
    // refused as text and not by a limit; wrapping around would have stored 0.
    EXPECT_EQ(id, 4294967295u);
    ExpectTexts(source, {{L"4294967296", Refusal::InvalidText, L""}, {L"12", Refusal::None, L"12"}});
}

// Counts 0 and 1 both mean no averaging and show "off". Reading "off" back stores 1, so a saved
// setting returns as a valid count.
TEST(GeneralKindsTest, AveragesShowOffAndReadItBack)
{
    unsigned int count = 1;
    ParamDstNumAvg param(&count, [] { return 12.5; }, false, nullptr);
    EXPECT_EQ(param.GetValueText(), L"off");
    EXPECT_EQ(param.GetText(0), L"off");
    EXPECT_EQ(param.GetText(8), L"8");
    EXPECT_EQ(param.GetStorageText(), L"off");
    count = 8;
    param.SetFromStorageText(L"off");
    EXPECT_EQ(count, 1u);
    ExpectTexts(param, {{L"9999999", Refusal::None, L"9999999"}, {L"10000000", Refusal::MustBeLess, L"10000000"}});
    // rfind with position 0 compares just the start of the remark, leaving the rest of its text
    // open.
    EXPECT_EQ(param.GetRemark().rfind(L"total t = 12.5", 0), 0u) << platform::WideToUtf8(param.GetRemark());

    // Built with true as third argument and no time callback, the parameter shows "1" for both
    // counts, and "off" is no longer a text it can read.
    ParamDstNumAvg plain(&count, nullptr, true, nullptr);
    EXPECT_EQ(plain.GetText(0), L"1");
    EXPECT_EQ(plain.GetText(1), L"1");
    EXPECT_EQ(plain.GetRemark(), L"");
    EXPECT_THROW(plain.Parse(L"off"), Exceptions::InvalidText);
}

TEST(GeneralKindsTest, AveragesHideWhileAnAllowedTriggerIsOn)
{
    bool triggered = false;
    unsigned int count = 1;
    // The average count holds the trigger parameter and asks for its state, so it hides as soon as
    // the trigger is set.
    auto trigger = std::make_shared<ParamDstTrigControl>(&triggered, true);
    ParamDstNumAvg param(&count, nullptr, false, trigger);
    EXPECT_TRUE(param.IsShown());
    trigger->Set(true);
    EXPECT_FALSE(param.IsShown());

    bool forbiddenOn = false;
    ParamDstTrigControl forbidden(&forbiddenOn, false);
    EXPECT_FALSE(forbidden.IsShown());
    EXPECT_THROW(forbidden.Set(true), Exceptions::InvalidValue);
    EXPECT_FALSE(forbiddenOn);
    // A forbidden trigger that is already on in loaded data must be visible, otherwise the user
    // could not see why the setting is invalid. CorrectCurrent then switches it off.
    forbiddenOn = true;
    EXPECT_TRUE(forbidden.IsShown());
    forbidden.CorrectCurrent();
    EXPECT_FALSE(forbiddenOn);
}

TEST(GeneralKindsTest, GroupShowsALetterAndReadsItBack)
{
    unsigned int group = 0;
    // The second argument is the highest index, not the number of groups: 3 gives A to D.
    ParamDstGroup param(&group, 3);
    EXPECT_EQ(GeneralKindsChoiceTexts(param), (std::vector<std::wstring>{L"A", L"B", L"C", L"D"}));
    // A letter or an index is accepted, so "1" gives B. "E" would be index 4, above 3, and the
    // limit is reported as the letter "D".
    ExpectTexts(param, {{L"C", Refusal::None, L"C"},
                        {L"1", Refusal::None, L"B"},
                        {L"E", Refusal::MustBeLessOrEq, L"D"},
                        {L"?", Refusal::InvalidText, L""}});
    param.SetFromStorageText(param.GetStorageText());
    EXPECT_EQ(group, 1u);
    unsigned int none = 0;
    ParamDstGroup single(&none, 0);
    // One possible group leaves nothing to choose, so the row hides, unless the field holds an
    // index outside that range.
    EXPECT_FALSE(single.IsShown());
    none = 1;
    EXPECT_TRUE(single.IsShown());
}

TEST(GeneralKindsTest, OverlapInPercent)
{
    unsigned char overlap = 0;
    ParamDstOverlap param(&overlap, true);
    EXPECT_EQ(GeneralKindsChoiceTexts(param), (std::vector<std::wstring>{L"0%", L"25%", L"50%", L"75%"}));
    // Both "50%" and a bare number are read. 256 does not fit into the byte field and is refused
    // as text, where a plain cast would have made it 0.
    ExpectTexts(param, {{L"50%", Refusal::None, L"50%"},
                        {L"76", Refusal::MustBeLessOrEq, L"75%"},
                        {L"256", Refusal::InvalidText, L""},
                        {L"-1", Refusal::InvalidText, L""}});
    // The field still holds 50 from the table above, but a disabled overlap shows 0%, the value
    // that applies.
    ParamDstOverlap disabled(&overlap, false);
    EXPECT_FALSE(disabled.IsEnabled());
    EXPECT_EQ(disabled.GetValueText(), L"0%");
}

TEST(GeneralKindsTest, Switches)
{
    bool all = false;
    ParamDstAllChannels allChannels(&all);
    EXPECT_EQ(allChannels.GetName(), L"All Channels");
    allChannels.SetFromText(L"yes");
    EXPECT_TRUE(all);
    bool peaks = true;
    ParamDstUsePeaksList peaksList(&peaks);
    EXPECT_EQ(peaksList.GetStorageKey(), L"use peak list");
    // The dialog text and the storage text are separate: a switch is saved as "on", while the one
    // above is typed as "yes".
    EXPECT_EQ(peaksList.GetStorageText(), L"on");
    peaksList.SetDefault();
    EXPECT_FALSE(peaks);
}

TEST(GeneralKindsTest, ManualEntryIsChosenOnly)
{
    KM7_Subtype subtype = 0;
    int changes = 0;
    // The comma expression counts the call and then returns true, which lets the change through.
    ParamDstManualEntry param(&subtype, [&changes](const KM7_Subtype&, const KM7_Subtype&) { return ++changes, true; });
    EXPECT_EQ(GeneralKindsChoiceTexts(param), (std::vector<std::wstring>{L"yes", L"no"}));
    // The value is set by picking choice 0, "yes", which stores 1000. Typed text is refused even
    // when it matches a choice, and so are other numbers.
    SetChoice(param, param.GetValidValues(), 0);
    EXPECT_EQ(subtype, 1000);
    EXPECT_EQ(changes, 1);
    EXPECT_THROW(param.SetFromText(L"no"), Exceptions::InvalidText);
    EXPECT_THROW(param.Set(5), Exceptions::InvalidValue);
    subtype = 5;
    // A foreign subtype such as 5 shows as "no" but fails validation; CorrectCurrent replaces it
    // with 0.
    EXPECT_EQ(param.GetValueText(), L"no");
    EXPECT_THROW(param.ValidateCurrent(), Exceptions::InvalidValue);
    param.CorrectCurrent();
    EXPECT_EQ(subtype, 0);
}

TEST(GeneralKindsTest, OrderRangeTextsLimitsAndRawBytes)
{
    ParamOrdersValue orders;
    ParamDstOrders param(&orders);
    EXPECT_EQ(GeneralKindsChoiceTexts(param), (std::vector<std::wstring>{L"1/2, 1-5", L"1-5", L"1/2, 1-10", L"1-10"}));
    EXPECT_EQ(param.GetValueText(), L"1-10");
    // Ranges are picked from the list, so even a text equal to a choice is refused.
    EXPECT_THROW(param.SetFromText(L"1-5"), Exceptions::InvalidText);
    ParamOrdersValue bad;
    bad.maxOrder = 11;
    try {
        param.Set(bad);
        FAIL();
    } catch (const Exceptions::MustBeLessOrEq& e) {
        EXPECT_EQ(e.GetLimitText(), L"10");
    }
    bad.maxOrder = 0;
    EXPECT_THROW(param.Set(bad), Exceptions::MustBeGreaterOrEq);
    // Both bad values, 11 and 0, were refused without touching the stored range.
    EXPECT_EQ(orders.maxOrder, 10);

    SetChoice(param, param.GetValidValues(), 0);
    paramtest::MemoryStream out;
    ASSERT_TRUE(param.Write(out.stream));
    // The record is eight bytes long. The fifth byte holds the half order flag and the sixth the
    // highest order, here 1 and 5 for the choice "1/2, 1-5". This layout is a storage format, so
    // changing it would break saved data.
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{8, 0, 0, 0, 1, 5, 0, 0}));
    // The last two bytes carry no value and are ignored when read, whatever they contain.
    paramtest::MemoryStream in({8, 0, 0, 0, 0, 7, 0xAA, 0xBB});
    ASSERT_TRUE(param.Read(in.stream));
    EXPECT_FALSE(orders.halfOrder);
    EXPECT_EQ(orders.maxOrder, 7);
    paramtest::MemoryStream shortInput({8, 0, 0});
    // A record that ends early gives false and must leave the earlier range in place, here the 7.
    EXPECT_FALSE(param.Read(shortInput.stream));
    EXPECT_EQ(orders.maxOrder, 7);
}

TEST(GeneralKindsTest, SpeedLimitsInTheDisplayUnit)
{
    float maxSpeed = 0.0f;
    float minSpeed = 5.0f;
    std::wstring rpm = L"RPM";
    ParamDstMaxSpeed maxParam(&maxSpeed, GENERAL_KINDS_FORMAT, ParamFreqUnit{60.0, &rpm});
    ParamDstMinSpeed minParam(&minSpeed, GENERAL_KINDS_FORMAT, ParamFreqUnit{60.0, &rpm});
    EXPECT_EQ(maxParam.GetName(), L"Maximum Speed [RPM]");
    EXPECT_EQ(minParam.GetName(), L"Minimum Speed [RPM]");
    maxParam.SetDefault();
    EXPECT_TRUE(std::isinf(maxSpeed));
    minParam.SetFromText(L"600");
    // The field stays in Hz: 600 RPM divided by the factor 60 is stored as 10.
    EXPECT_EQ(minSpeed, 10.0f);
    EXPECT_EQ(GeneralKindsChoiceTexts(minParam), (std::vector<std::wstring>{L"0", L"<user>"}));
}

}  // namespace
