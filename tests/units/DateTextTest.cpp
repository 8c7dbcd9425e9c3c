#include "units/DateText.hpp"
#include "units/UnitsServices.hpp"

#include <cmath>
#include <gtest/gtest.h>

using namespace k6120;

namespace {

// Installs settings whose only change is the date format. The caller must keep the returned object
// in a named variable, since the registration is tied to its lifetime. In these tests 0 gives
// dd.mm.yyyy, 1 gives yyyy/mm/dd and 2 gives mm/dd/yyyy with a.m. and p.m.
UnitsServicesRegistration WithDateFormat(int format)
{
    return RegisterUnitsServices(UnitsServices{.readDisplaySettings = [format] {
        DisplaySettings s;
        s.dateFormat = format;
        return s;
    }});
}

// One second in FILETIME ticks of 100 ns, so one millisecond is 10'000 ticks.
constexpr std::int64_t SECOND = 10'000'000;

// FILETIME of 2023-05-07 13:04:09.250 UTC, as Python gives it:
// (datetime(2023,5,7,13,4,9,250000) - datetime(1601,1,1)) // timedelta(microseconds=1) * 10
constexpr FileTime STAMP{133279382492500000ULL};

}  // namespace

TEST(DateTextTest, DatesInEachOrder)
{
    {
        const auto r = WithDateFormat(0);
        // A two-digit year is taken as 20xx, so 23 becomes 2023, while a full year such as 1999
        // below is kept.
        EXPECT_EQ(FormatDate(23, 5, 7), L"07.05.2023");
        EXPECT_EQ(FormatFileTime(STAMP), L"07.05.2023 13:04:09");
        EXPECT_EQ(FormatFileTimePart(STAMP, 4), L"07.05");
        EXPECT_EQ(FormatFileTimePart(STAMP, 5), L"05.2023");
    }
    {
        const auto r = WithDateFormat(1);
        EXPECT_EQ(FormatDate(23, 5, 7), L"2023/05/07");
        EXPECT_EQ(FormatFileTimePart(STAMP, 4), L"05/07");
        EXPECT_EQ(FormatFileTimePart(STAMP, 5), L"2023/05");
    }
    const auto r = WithDateFormat(2);
    EXPECT_EQ(FormatDate(23, 5, 7), L"05/07/2023");
    EXPECT_EQ(FormatDate(1999, 12, 31), L"12/31/1999");
    EXPECT_EQ(FormatFileTime(STAMP), L"05/07/2023 01:04:09p.m.");
}

TEST(DateTextTest, TwelveHourClock)
{
    const auto r = WithDateFormat(2);
    // Hour 0 is written as 12 a.m. and hour 12 as 12 p.m.; only hours from 13 on have 12
    // subtracted.
    EXPECT_EQ(FormatTime(0, 5, 9), L"12:05:09a.m.");
    EXPECT_EQ(FormatTime(12, 0, 0), L"12:00:00p.m.");
    EXPECT_EQ(FormatTime(23, 59, 59), L"11:59:59p.m.");
    EXPECT_EQ(FormatTime(11, 1, 2), L"11:01:02a.m.");
    EXPECT_EQ(FormatHour(13), L"01p.m.");
    EXPECT_EQ(FormatHourMinute(0, 30), L"12:30a.m.");
    EXPECT_EQ(FormatTimeMs(14, 2, 3, 45), L"02:02:03.045p.m.");
    // Registered while r is still alive, and the later registration decides the format. Being
    // declared last, it is also destroyed first.
    const auto r24 = WithDateFormat(0);
    EXPECT_EQ(FormatTime(0, 5, 9), L"00:05:09");
    EXPECT_EQ(FormatTimeMs(14, 2, 3, 45), L"14:02:03.045");
}

TEST(DateTextTest, FileTimePartsAndStamps)
{
    const auto r = WithDateFormat(0);
    // The index is the part number, running from seconds with milliseconds up to the year. Part 3
    // joins day and hour, so 07/13 is the 7th at 13 h, and 7 is the first number without a part.
    const wchar_t* parts[] = {L"09.250", L"04:09", L"13:04", L"07/13", L"07.05", L"05.2023", L"2023", L"???"};
    for (int part = 0; part < 8; ++part) {
        EXPECT_EQ(FormatFileTimePart(STAMP, part), parts[part]) << part;
    }
    EXPECT_EQ(FormatFileStamp(STAMP), L"2023_05_07_13_04_09_250");
    EXPECT_EQ(FormatDateOfFileTime(STAMP), L"07.05.2023");
    EXPECT_EQ(FormatTimeOfFileTime(STAMP), L"13:04:09");
}

TEST(DateTextTest, DurationsAndLists)
{
    // Hours do not wrap at a day: 90'000 s is 25 h.
    EXPECT_EQ(FormatDuration(90'000 * SECOND), L"25:00:00");
    // 3'725 s is 1 h, 2 min and 5 s, and 1'230'000 ticks are 123 ms.
    EXPECT_EQ(FormatDurationMs(3'725 * SECOND + 1'230'000), L"01:02:05.123");
    EXPECT_EQ(FormatDurationUnits(75 * SECOND), L"01m15s");
    EXPECT_EQ(FormatDurationUnits(3'725 * SECOND), L"01h02m05s");
    // Leading units that are zero are left out, so 7 s has neither hours nor minutes.
    EXPECT_EQ(FormatDurationUnits(7 * SECOND), L"07s");
    EXPECT_EQ(FormatDurationUnitsMs(7 * SECOND + 50'000), L"07.005s");
    EXPECT_EQ(FormatDurationUnitsMs(75 * SECOND), L"01m15.000s");

    const auto r = WithDateFormat(0);
    std::wstring out = L"before";
    // A list needs six fields for each date. Five fields fail and leave the output as it was;
    // twelve give a second date in brackets.
    EXPECT_FALSE(FormatDateTimeList(L"2023_5_7_1_2", out));
    EXPECT_EQ(out, L"before");
    EXPECT_FALSE(FormatDateTimeList(L"2023_5_x_1_2_3", out));
    EXPECT_TRUE(FormatDateTimeList(L"2023_5_7_1_2_3", out));
    EXPECT_EQ(out, L"07.05.2023 01:02:03");
    EXPECT_TRUE(FormatDateTimeList(L"2023_5_7_1_2_3_2023_5_8_4_5_6", out));
    EXPECT_EQ(out, L"07.05.2023 01:02:03 (08.05.2023 04:05:06)");

    int one = 1;
    int zero = 0;
    EXPECT_EQ(GetAmPmText(&one), L"p.m.");
    EXPECT_EQ(GetAmPmText(&zero), L"a.m.");
    EXPECT_EQ(GetAmPmText(nullptr), L"???");
    int format = 2;
    EXPECT_EQ(GetDateFormatText(&format), L"mm/dd/yyyy");
    format = 7;
    EXPECT_EQ(GetDateFormatText(&format), L"???");
}

TEST(DateTextTest, TimeAxisLabels)
{
    EXPECT_EQ(GetTimeScale(0.5), 0);
    // The steps at 60 and 3600 belong to the larger scale, so 59.9 is still scale 1 and 60 is
    // already scale 2.
    EXPECT_EQ(GetTimeScale(59.9), 1);
    EXPECT_EQ(GetTimeScale(60), 2);
    EXPECT_EQ(GetTimeScale(3600), 3);
    struct Case {
        double x;
        int scale;
        int part;
        const wchar_t* text;
    };
    // The part picks the smallest unit shown and the scale limits the largest. With part 1, 75 s
    // reads 15s at scale 1 but 01m15s at scale 2. Part 2 at scale 1 still shows hours.
    const Case cases[] = {
        {1.5, 0, 0, L"1.500s"},         {3725.25, 2, 0, L"02m05.250s"}, {3725.25, 3, 0, L"01h02m05.250s"},
        {75, 1, 1, L"15s"},             {75, 2, 1, L"01m15s"},          {3725, 3, 1, L"01h02m05s"},
        {3725, 1, 2, L"01h02m"},        {3725, 2, 2, L"02m"},           {3725, 3, 2, L"01h02m"},
        {7300, 3, 3, L"02h"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTimeAxisLabel(c.x, c.scale, c.part), c.text) << c.x << " " << c.scale << " " << c.part;
    }
}

// Ticks that no int of seconds holds have no label (their conversion would be undefined).
TEST(DateTextTest, TimeAxisLabelOfUnrepresentableTickIsEmpty)
{
    // 2147483648 and -2147483649 are the first whole numbers outside a 32-bit int on either side.
    for (const double x : {std::nan(""), HUGE_VAL, -HUGE_VAL, 2147483648.0, -2147483649.0, 1e300}) {
        for (int part = 0; part < 4; ++part) {
            EXPECT_EQ(FormatTimeAxisLabel(x, 3, part), L"") << x << " " << part;
        }
    }
    // The largest int still gets a label: 2147483647 / 3600 is 596523 whole hours.
    EXPECT_EQ(FormatTimeAxisLabel(2147483647.0, 3, 3), L"596523h");
}

TEST(DateTextTest, NamesLoseReservedCharacters)
{
    const auto registration = RegisterUnitsServices(UnitsServices{.measurementKindName = [](int kind) {
        return kind == 8 ? std::wstring(L"g-demod spectrum") : std::wstring(L"a/b.c:d");
    }});
    EXPECT_EQ(FormatKindFolderName(8, 7), L"g-demod spectrum_007");
    // Folder names lose the dot as well, file names keep it: "a/b.c:d" becomes "abcd" here and
    // "ab.cd" below. That is the difference between the 10 and 9 removed characters.
    EXPECT_EQ(FormatKindFolderName(1, 12), L"abcd_012");
    EXPECT_EQ(FormatKindFileName(1, 3, STAMP), L"ab.cd_3_2023_05_07_13_04_09_250");
    EXPECT_EQ(FOLDER_NAME_REMOVED_CHARS.size(), 10u);
    EXPECT_EQ(FILE_NAME_REMOVED_CHARS.size(), 9u);

    platform::SetWallClockForTest([] { return platform::UnixFromFileTime(STAMP); });
    const std::wstring name = FormatLocalTimeName(L"rec");
    // Clears the fixed clock so that later tests see the real time again.
    platform::SetWallClockForTest({});
    // Only the prefix up to the first digit of the day is compared, because 13:04 UTC can already
    // be the 8th in an eastern time zone.
    EXPECT_EQ(name.rfind(L"rec_2023_05_0", 0), 0u) << "local time of the stamp's day";
}

TEST(DateTextTest, ClockTimeGoesThroughTheClockTimeObject)
{
    const auto registration = RegisterUnitsServices(UnitsServices{
        .clockTimeText = [](std::int64_t ms, bool noHours, bool noSeconds) {
            // Echoes its arguments, so the expected "3600000s" shows seconds turned into
            // milliseconds, hours kept and seconds suppressed.
            return std::to_wstring(ms) + (noHours ? L"h" : L"") + (noSeconds ? L"s" : L"");
        },
        .parseClockTime = [](std::wstring_view) { return std::int64_t{3'723'000}; },
    });
    EXPECT_EQ(FormatClockTime(3600), L"3600000s");
    // The stub ignores the string; what is checked is the division of its 3'723'000 ms by 1000.
    EXPECT_EQ(ParseClockTime(L"1:2:3"), 3723);
}

TEST(DateTextTest, DateTickTextsByClass)
{
    // 2024-03-05 07:08:09.010 as a FILETIME.
    const FileTime t{133540704000000000ULL + ((7 * 3600 + 8 * 60 + 9) * 1000ULL + 10) * 10000ULL};
    EXPECT_EQ(FormatDateTick(t, 0), L"09.010");
    EXPECT_EQ(FormatDateTick(t, 1), L"08:09");
    EXPECT_EQ(FormatDateTick(t, 2), L"07:08");
    // Compared with FormatDate and not with a literal, since no date format is registered here.
    EXPECT_EQ(FormatDateTick(t, 4), FormatDate(2024, 3, 5));
    EXPECT_EQ(FormatDateTick(t, 6), L"2024");
}
