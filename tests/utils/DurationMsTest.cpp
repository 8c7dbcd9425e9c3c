/*
 * Checks the texts for time stamps and durations in both directions: stamps and milliseconds to
 * text, and typed text to milliseconds. Tables of cases pin down the edges, such as rounding, odd
 * input and totals beyond 32 bits.
 */
#include "utils/DurationMs.hpp"

#include "support/Regex.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TimeStampTextTest, FileTimeAndSystemTimeTexts)
{
    platform::SystemTime st;
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 5;
    st.wHour = 7;
    st.wMinute = 8;
    st.wSecond = 9;
    st.wMilliseconds = 10;
    platform::FileTime ft;
    ASSERT_TRUE(platform::SystemTimeToFileTime(st, ft));
    EXPECT_EQ(utils::FileTimeToText(ft), L"2024/03/05 07:08:09.010");
    EXPECT_EQ(utils::FileTimeToTextA(ft), "2024/03/05 07:08:09.010");
    EXPECT_EQ(utils::SystemTimeToText(st), L"2024/03/05 07:08:09.010");
    EXPECT_EQ(utils::SystemTimeToTextA(st), "2024/03/05 07:08:09.010");
    // 1601-01-01 00:00:00 is tick 0.
    EXPECT_EQ(utils::FileTimeToTextA(platform::FileTime{0}), "1601/01/01 00:00:00.000");
    // The largest stamp still gives a text of the same form (a damaged file may hold it).
    EXPECT_GE(utils::FileTimeToText(platform::FileTime{~0ULL}).size(), 23u);
}

TEST(TimeStampTextTest, NowTextHasTheFixedForm)
{
    const std::string form = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";
    EXPECT_TRUE(km7test::RegexMatch(utils::NowTextA(), form)) << utils::NowTextA();
    // The form has 23 characters: 10 for the date, one blank and 12 for the time with
    // milliseconds.
    EXPECT_EQ(utils::NowText().size(), 23u);
}

TEST(DurationTextTest, FormatDuration)
{
    // Part seconds are cut off, not rounded, and hours appear only from one hour on, without
    // wrapping at 24. The largest value is 4,294,967 whole seconds, which is 1193 hours, 2 minutes
    // and 47 seconds.
    const struct {
        std::uint32_t ms;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00"},
        {59'999, L"00:59"},
        {3'599'999, L"59:59"},
        {3'600'000, L"01:00:00"},
        {360'000'000, L"100:00:00"},
        {0xFFFFFFFFu, L"1193:02:47"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(utils::FormatDuration(c.ms), c.text);
    }
}

TEST(DurationTextTest, ParseDurationText)
{
    // Pieces are hours, minutes and seconds from the left, so a lone 90 means 90 hours. Fractions
    // count in their own unit: 1.5 minutes are 90,000 ms. A negative piece lowers the total, as in
    // 1:-30, which leaves half an hour.
    const struct {
        const wchar_t* text;
        std::uint32_t ms;
    } cases[] = {
        {L"", 0},
        {L"2:", 7'200'000},
        {L"0:1.5", 90'000},
        {L"1:30", 5'400'000},
        {L"0:0:5.5", 5'500},
        {L"90", 324'000'000},
        {L" 1: 2: 3:99", 3'723'000},  // blanks skipped, a fourth piece ignored
        {L"x:2abc:", 120'000},          // pieces without a number count 0
        {L"0:0:0.0005", 1},             // halves away from zero
        {L"1200", 0xFFFFFFFFu},         // more than 32 bits of milliseconds: saturates, no wrap
        {L"1193:2:48", 0xFFFFFFFFu},
        {L"1193:2:47.295", 0xFFFFFFFFu},
        {L"1193:2:47.294", 0xFFFFFFFEu},
        {L"-1:30", 0},                  // a negative total is no duration
        {L"1:-30", 1'800'000},
        {L"nan:1", 60'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(utils::ParseDurationText(c.text), c.ms);
        EXPECT_EQ(DurationMs(std::wstring_view(c.text)).ms, c.ms);
    }
    DurationMs assigned;
    assigned = std::wstring_view(L"0:2");
    EXPECT_EQ(assigned.ms, 120'000u);
}

TEST(DurationTextTest, DurationFromPartsAndToText)
{
    EXPECT_EQ(DurationMs(1, 2, 3, 4).ms, 3'723'004u);
    // 2000 hours are 7,200,000,000 ms, more than 32 bits hold, so the result stays at the maximum.
    EXPECT_EQ(DurationMs(2000, 0, 0, 0).ms, 0xFFFFFFFFu);
    EXPECT_EQ(DurationMs(0, 0, -1, 0).ms, 0u);

    // Each flag drops its part only when that part is zero: 3,661,000 ms keeps hours and seconds
    // although both flags are set.
    const struct {
        std::uint32_t ms;
        bool omitHours;
        bool omitSeconds;
        const wchar_t* text;
    } cases[] = {
        {3'600'000, false, true, L"01:00"},
        {61'000, true, false, L"01:01"},
        {3'661'000, true, true, L"01:01:01"},
        {61'000, false, false, L"00:01:01"},
        {360'000'000, true, true, L"100:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(DurationMs(c.ms).ToText(c.omitHours, c.omitSeconds), c.text);
    }
    EXPECT_EQ(DurationMs(1'999).Seconds(), 1u);
}

}  // namespace
