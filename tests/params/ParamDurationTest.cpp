/*
 * Checks two ways of entering a length of time. Record length and pretrigger are floats held in
 * minutes but shown and typed in the unit the record names at that moment, so a change of unit
 * alters the texts and leaves the number alone. The other duration is a count of seconds written
 * as parts between colons. Refused text must leave the number as it was, whereas a record length
 * beyond the free space is shortened and stored before a warning is thrown.
 */
#include "params/ParamDstDuration.hpp"
#include "params/ParamGeneralKinds.hpp"

#include "TestParams.hpp"
#include "platform/WideText.hpp"
#include "units/VariableTimeUnit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace k6120;

// With this format 1.5 and 90 appear without trailing zeros, which the exact texts below depend
// on.
const ParamNumberFormat FORMAT{4, true, false, false};

TEST(DurationParamTest, MinutesShownInTheRecordsUnit)
{
    float minutes = 1.5f;
    std::int32_t unit = VariableTimeUnit::MINUTES;
    ParamDstRecordLength param(&minutes, FORMAT, &unit, nullptr);
    EXPECT_EQ(param.GetName(), L"Length [minutes]");
    EXPECT_EQ(param.GetValueText(), L"1.5");
    unit = VariableTimeUnit::SECONDS;
    // The variable still holds 1.5 minutes; the name and the text follow the unit variable at the
    // time of the call.
    EXPECT_EQ(param.GetName(), L"Length [seconds]");
    EXPECT_EQ(param.GetValueText(), L"90");
    param.SetFromText(L"30");
    // 30 / 60 = 0.5 has an exact float form, so comparing with EXPECT_EQ is sound here.
    EXPECT_EQ(minutes, 0.5f);
    EXPECT_THROW(param.SetFromText(L"-1"), Exceptions::MustBeGreaterOrEq);
    // This text parses as a number, so it gets past the text check and is refused by the lower
    // limit instead.
    EXPECT_THROW(param.SetFromText(L"nan"), Exceptions::MustBeGreaterOrEq);
    EXPECT_THROW(param.SetFromText(L"soon"), Exceptions::InvalidText);
    EXPECT_EQ(minutes, 0.5f);
}

TEST(DurationParamTest, ChoiceListIsZeroAndTheTwoUnits)
{
    float minutes = 1.5f;
    std::int32_t unit = VariableTimeUnit::MINUTES;
    ParamDstRecordLength param(&minutes, FORMAT, &unit, nullptr);
    const auto list = param.GetValidValues();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(param.GetVariableText(*list[0]), L"manually stopped");
    EXPECT_TRUE(list[1]->IsUserEntry());
    EXPECT_EQ(param.GetNameFor(*list[1]), L"Length [minutes]");
    EXPECT_EQ(param.GetNameFor(*list[2]), L"Length [seconds]");
    // Both unit entries stand for typed values, so the record's unit decides which of them is the
    // current one.
    EXPECT_TRUE(param.IsCurrent(*list[1]));
    EXPECT_FALSE(param.IsCurrent(*list[2]));
    EXPECT_EQ(FindPreselectedChoice(param, list), 1u);

    // Choosing seconds and typing 90 stores 1.5 minutes and switches the record to seconds.
    minutes = 0.0f;
    // The entry sets the unit before the text is read, so 90 counts as seconds: 90 / 60 = 1.5.
    param.SetFromTextFor(L"90", *list[2]);
    EXPECT_EQ(minutes, 1.5f);
    EXPECT_EQ(unit, VariableTimeUnit::SECONDS);
}

TEST(DurationParamTest, RefusedTextAfterAUnitChoiceKeepsTheValue)
{
    float minutes = 2.0f;
    std::int32_t unit = VariableTimeUnit::MINUTES;
    ParamDstRecordLength param(&minutes, FORMAT, &unit, nullptr);
    const auto seconds = VariableTimeUnit::MakeSeconds();
    EXPECT_THROW(param.SetFromTextFor(L"oops", *seconds), Exceptions::InvalidText);
    // The unit is switched before the text is parsed and is not put back when parsing fails; the
    // length alone is kept.
    EXPECT_EQ(unit, VariableTimeUnit::SECONDS);
    EXPECT_EQ(minutes, 2.0f);
}

TEST(DurationParamTest, RecordLengthZeroIsManuallyStopped)
{
    float minutes = 0.0f;
    std::int32_t unit = VariableTimeUnit::SECONDS;
    ParamDstRecordLength param(&minutes, FORMAT, &unit, nullptr);
    // Zero is shown in words, so the name carries no unit.
    EXPECT_EQ(param.GetName(), L"Length");
    EXPECT_EQ(param.GetValueText(), L"manually stopped");
    EXPECT_EQ(param.GetRemark(), L"");
}

TEST(DurationParamTest, RecordLengthIsCutToTheCapacityWithAWarning)
{
    float minutes = 10.0f;
    std::int32_t unit = VariableTimeUnit::MINUTES;
    // 30 minutes and 5 seconds of recording in 2.5 GB.
    const std::int64_t ticks = (30LL * 60 + 5) * 10000000LL;
    // Stands in for the query of free space. The duration is counted in steps of 100 ns, ten
    // million to the second.
    ParamDstRecordLength param(&minutes, FORMAT, &unit, [ticks](std::int64_t& bytes, std::int64_t& duration) {
        bytes = 2500000000LL;
        duration = ticks;
    });
    // Megabytes are decimal: 2500000000 / 1000000 = 2500. The 1805 seconds read as 00:30:05.
    EXPECT_EQ(param.GetRemark(), L"Available space: 2500 MB / 00:30:05");
    param.SetFromText(L"20");
    EXPECT_EQ(minutes, 20.0f);
    try {
        // The shortened length is already stored when this throws, so a caller must treat the
        // exception as a notice and not as a refusal.
        param.SetFromText(L"45");
        FAIL();
    } catch (const Exceptions::Text& warning) {
        EXPECT_FALSE(warning.IsError());
        EXPECT_EQ(warning.GetText(), L"Required length shortened!");
        EXPECT_EQ(warning.GetCode(), 0);
    }
    // 1805 s are a little over 30 minutes, and the cut goes down to whole minutes.
    EXPECT_EQ(minutes, 30.0f);
}

TEST(DurationParamTest, PretrigUpToTenMinutesWhileTriggered)
{
    float minutes = 0.0f;
    std::int32_t unit = VariableTimeUnit::MINUTES;
    bool triggered = false;
    auto trigger = std::make_shared<ParamDstTrigControl>(&triggered, true);
    ParamDstPretrig param(&minutes, FORMAT, &unit, trigger);
    EXPECT_EQ(param.GetName(), L"Pretrig[minutes] [minutes]");
    EXPECT_EQ(param.GetStorageKey(), L"Pretrig[minutes] [minutes]");
    EXPECT_FALSE(param.IsShown());
    triggered = true;
    EXPECT_TRUE(param.IsShown());
    // The upper limit itself is accepted.
    param.SetFromText(L"10");
    try {
        param.SetFromText(L"10.5");
        FAIL();
    } catch (const Exceptions::MustBeLessOrEq& e) {
        EXPECT_EQ(e.GetLimitText(), L"10");
    }
    unit = VariableTimeUnit::SECONDS;
    // The limit stays at 10 minutes in either unit: 601 s are just above 600 s.
    EXPECT_THROW(param.SetFromText(L"601"), Exceptions::MustBeLessOrEq);
    EXPECT_EQ(minutes, 10.0f);
}

TEST(DurationSecondsParamTest, TextsAndName)
{
    unsigned int seconds = 3600;
    ParamDstDurationSeconds param(&seconds);
    EXPECT_EQ(param.GetEntryKind(), 5);
    EXPECT_EQ(param.GetName(), L"Duration [hh:mm]");
    EXPECT_EQ(param.GetValueText(), L"01:00");
    // 3725 = 3600 + 2 * 60 + 5. The leftover seconds switch both the name and the text to the
    // longer form.
    seconds = 3725;
    EXPECT_EQ(param.GetName(), L"Duration [hh:mm:ss]");
    EXPECT_EQ(param.GetValueText(), L"01:02:05");
    // Hours do not roll over into days, and they may take more than two digits: 360000 / 3600 =
    // 100.
    EXPECT_EQ(param.GetText(360000), L"100:00");
    const auto list = param.GetValidValues();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(param.GetVariableText(*list[2]), L"06:00");
    EXPECT_TRUE(list[3]->IsUserEntry());
}

TEST(DurationSecondsParamTest, ParsingAndRejection)
{
    unsigned int seconds = 3600;
    ParamDstDurationSeconds param(&seconds);
    struct Case {
        const char* name;
        const wchar_t* text;
        unsigned int value;  // 0: refused as `refusal`
        int refusal;         // 1 invalid_argument, 2 out_of_range, 3 MustBeGreaterOrEq, 4 MustBeLessOrEq
    };
    // The first part is hours, so 2:30 is 2 * 3600 + 30 * 60 = 9000 s. Malformed or oversized
    // numbers raise standard exceptions, while a sound number outside the limits raises the
    // parameter's own, so callers have to expect both families. For the 32-bit case, 1193047 *
    // 3600 + 16 = 4294969216, which is 1920 above 4294967296.
    const Case cases[] = {
        {"hours and minutes", L"2:30", 9000, 0},
        {"hours only", L"1", 3600, 0},
        {"all three", L"0:1:5", 65, 0},
        {"extra part ignored", L"1:0:0:7", 3600, 0},
        {"too short", L"0:0:5", 0, 3},
        {"too long", L"1000:0:1", 0, 4},
        {"empty", L"", 0, 1},
        {"empty part", L"1:", 0, 1},
        {"letters", L"h:m", 0, 1},
        {"negative part", L"-1:0", 0, 2},
        {"part beyond 32 bits", L"4294967296", 0, 2},
        {"part beyond 64 bits", L"99999999999999999999", 0, 2},
        // Summed in 32 bits this wrapped to 1920 s, which was accepted.
        {"total beyond 32 bits", L"1193047:0:16", 0, 2},
        {"largest parts", L"4294967295:4294967295:4294967295", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seconds = 3600;
        switch (c.refusal) {
        case 0: param.SetFromText(c.text); break;
        case 1: EXPECT_THROW(param.SetFromText(c.text), std::invalid_argument); break;
        case 2: EXPECT_THROW(param.SetFromText(c.text), std::out_of_range); break;
        case 3: EXPECT_THROW(param.SetFromText(c.text), Exceptions::MustBeGreaterOrEq); break;
        case 4: EXPECT_THROW(param.SetFromText(c.text), Exceptions::MustBeLessOrEq); break;
        }
        EXPECT_EQ(seconds, c.refusal == 0 ? c.value : 3600u);
    }
    try {
        // A number set directly meets the same lower limit as typed text, ten seconds.
        param.Set(5u);
        FAIL();
    } catch (const Exceptions::MustBeGreaterOrEq& e) {
        EXPECT_EQ(e.GetLimitText(), L"00:00:10");
    }
}

TEST(DurationSecondsParamTest, StorageTextReadsBack)
{
    // A value with leftover seconds shows that the storage text does not round to minutes.
    unsigned int seconds = 3725;
    ParamDstDurationSeconds param(&seconds);
    const std::wstring stored = param.GetStorageText();
    seconds = 3600;
    param.SetFromStorageText(stored);
    EXPECT_EQ(seconds, 3725u);
}

}  // namespace
