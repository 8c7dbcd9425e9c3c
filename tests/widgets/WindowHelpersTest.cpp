/*
 * Checks the free helpers for clock hours, dates, angles, text splitting, small arithmetic, disk
 * space, and edit-control and toggle-key state. Most tests run a local table of named cases
 * through one helper, with the case name in a SCOPED_TRACE so that a failure tells its row. Month
 * lengths and angles are compared with reference tables that TableLines reads from the source
 * tree, so those two tests need the data files at KM7_SOURCE_DIR. The disk tests ask real volumes,
 * and the last test needs a GUI driver before it makes its windows.
 */
#include "widgets/WindowHelpers.hpp"

#include "platform/gui/Controls.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

std::filesystem::path DataFile(const char* name)
{
    return std::filesystem::path(KM7_SOURCE_DIR) / "tests" / "widgets" / "data" / name;
}

// The lines of a reference table written by tools/gen_helper_refs.py, comments left out.
std::vector<std::string> TableLines(const char* name)
{
    // A file that cannot be opened gives an empty list and no error here, so callers must assert
    // the number of lines before they loop; otherwise a missing table would pass with nothing
    // compared.
    std::ifstream in(DataFile(name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

// The fields are narrowed to 16 bits without a range check, so that bad values such as month 13,
// hour 24 or second 75 reach the helpers as they are.
platform::SystemTime Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    platform::SystemTime t;
    t.wYear = static_cast<std::uint16_t>(year);
    t.wMonth = static_cast<std::uint16_t>(month);
    t.wDay = static_cast<std::uint16_t>(day);
    t.wHour = static_cast<std::uint16_t>(hour);
    t.wMinute = static_cast<std::uint16_t>(minute);
    t.wSecond = static_cast<std::uint16_t>(second);
    return t;
}

TEST(WindowHelpersTest, HourConversions)
{
    struct Case {
        const char* name;
        int hour;
        int pmIn;
        int hour24;
    };
    // The hour is first brought into 1 to 12, then 12 counts as 0, and a set pm adds 12. So 0 PM
    // becomes 1 and then 13, while 15 AM becomes 12 and then 0.
    const Case to24[] = {
        {"12 AM is midnight", 12, 0, 0}, {"12 PM is noon", 12, 1, 12}, {"7 PM", 7, 1, 19},
        {"0 AM taken as 1", 0, 0, 1},    {"0 PM taken as 1 PM", 0, 1, 13}, {"above 12 taken as 12", 15, 0, 0},
        {"11 AM stays", 11, 0, 11},
    };
    for (const Case& c : to24) {
        SCOPED_TRACE(c.name);
        platform::SystemTime t = Time(2024, 1, 1, c.hour);
        To24Hour(t, c.pmIn);
        EXPECT_EQ(t.wHour, c.hour24);
    }

    struct Case12 {
        const char* name;
        int hour;
        int pmBefore;
        int hour12;
        int pm;
    };
    // pm is both input and output: hours from 12 up set it to 1, but 9 with pm already set leaves
    // it set, so a caller has to clear it beforehand. Hour 30 is taken as 23 and gives 11.
    const Case12 to12[] = {
        {"midnight", 0, 0, 12, 0},       {"noon", 12, 0, 12, 1},        {"23", 23, 0, 11, 1},
        {"above 23", 30, 0, 11, 1},      {"morning keeps pm set", 9, 1, 9, 1}, {"one", 1, 0, 1, 0},
    };
    for (const Case12& c : to12) {
        SCOPED_TRACE(c.name);
        platform::SystemTime t = Time(2024, 1, 1, c.hour);
        int pm = c.pmBefore;
        To12Hour(t, pm);
        EXPECT_EQ(t.wHour, c.hour12);
        EXPECT_EQ(pm, c.pm);
    }
}

TEST(WindowHelpersTest, NormalizeDateTimeKeepsDaysWithinEveryMonthOfFiveCenturies)
{
    // Month lengths by Python's calendar.monthrange.
    const std::vector<std::string> lines = TableLines("month_lengths.txt");
    // One line per year, both end years included; a missing or cut table stops the test here.
    ASSERT_EQ(lines.size(), 501u);
    // June has 30 days, so a day bound wrongly taken from the reference would show up in the
    // months of 31 days.
    const platform::SystemTime reference = Time(2020, 6, 15);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int year = 0;
        in >> year;
        for (int month = 1; month <= 12; ++month) {
            int days = 0;
            in >> days;
            // Day 31 must come down to the length of the month, and the true last day must stay as
            // it is: for February 2023 both end at 28.
            platform::SystemTime longest = Time(year, month, 31);
            NormalizeDateTime(longest, reference, true);
            platform::SystemTime last = Time(year, month, days);
            NormalizeDateTime(last, reference, true);
            // FAIL leaves the test at the first wrong month instead of reporting up to 6012 of
            // them.
            if (longest.wDay != days || last.wDay != days) {
                FAIL() << year << "-" << month << ": " << longest.wDay << " and " << last.wDay << ", expected " << days;
            }
        }
    }
}

TEST(WindowHelpersTest, NormalizeDateTimeClampsFields)
{
    struct Case {
        const char* name;
        platform::SystemTime in;
        bool hours24;
        platform::SystemTime out;
    };
    // April as reference month shows the order of the steps: month 0 is replaced by 4 first, and
    // only then is day 31 bounded, by April's 30 days. The year stays that of the input.
    const platform::SystemTime reference = Time(2023, 4, 10);
    const Case cases[] = {
        {"30 February of a leap year", Time(2024, 2, 30, 10, 5, 6), true, Time(2024, 2, 29, 10, 5, 6)},
        {"2100 is no leap year", Time(2100, 2, 29), true, Time(2100, 2, 28)},
        {"2000 is one", Time(2000, 2, 29), true, Time(2000, 2, 29)},
        {"month 0 from the reference, its day bound", Time(2024, 0, 31), true, Time(2024, 4, 30)},
        {"month 13 from the reference", Time(2024, 13, 5), true, Time(2024, 4, 5)},
        {"day 0", Time(2024, 5, 0), true, Time(2024, 5, 1)},
        {"24-hour clock", Time(2024, 5, 2, 24, 60, 75), true, Time(2024, 5, 2, 23, 59, 59)},
        {"12-hour clock, hour 0", Time(2024, 5, 2, 0), false, Time(2024, 5, 2, 1)},
        {"12-hour clock, hour 13", Time(2024, 5, 2, 13), false, Time(2024, 5, 2, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SystemTime t = c.in;
        // The return value is the corrected hour, the same one that is left in the struct.
        // Comparing the struct as well shows changes to fields that were already in range.
        EXPECT_EQ(NormalizeDateTime(t, reference, c.hours24), c.out.wHour);
        EXPECT_EQ(t, c.out);
    }
}

TEST(WindowHelpersTest, NormalizeAngleMatchesReferenceFold)
{
    const std::vector<std::string> lines = TableLines("normalize_angle.txt");
    ASSERT_GT(lines.size(), 1000u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        double angle = 0.0;
        double expected = 0.0;
        in >> angle >> expected;
        const double got = NormalizeAngle(angle);
        if (std::abs(got - expected) > 1e-9) {
            FAIL() << "angle " << angle << ": " << got << ", expected " << expected;
        }
        // The tolerance above would accept -180 where a value just above it is expected; this
        // check keeps the range half open, with 180 inside and -180 outside.
        EXPECT_TRUE(got > -180.0 && got <= 180.0) << angle;
    }
    // Neighbouring doubles at DBL_MAX lie far more than 360 apart, so taking off full turns one by
    // one would never change the value or end. Such input must come back unchanged.
    EXPECT_EQ(NormalizeAngle(DBL_MAX), DBL_MAX);
    EXPECT_EQ(NormalizeAngle(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(WindowHelpersTest, SplitTextPieces)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring separator;
        bool keepEmpty;
        std::vector<std::wstring> pieces;
    };
    // White space is cut only from the start of the rest after the last separator; cut earlier, "a
    // b" split at a space could not yield its empty middle piece. Text that ends in a separator
    // has no rest and adds nothing, even with keepEmpty, whereas a blank rest as in "a; " counts
    // as an empty piece.
    const Case cases[] = {
        {"plain", L"a b c", L" ", false, {L"a", L"b", L"c"}},
        {"doubled separator dropped", L"a  b", L" ", false, {L"a", L"b"}},
        {"doubled separator kept", L"a  b", L" ", true, {L"a", L"", L"b"}},
        {"separator at the end adds nothing", L"a b ", L" ", true, {L"a", L"b"}},
        {"separator at the start", L";a", L";", true, {L"", L"a"}},
        {"rest loses leading white space", L"a;\t b", L";", false, {L"a", L"b"}},
        {"blank rest dropped", L"a; ", L";", false, {L"a"}},
        {"blank rest kept", L"a; ", L";", true, {L"a", L""}},
        {"no separator", L"  ab", L";", false, {L"ab"}},
        {"empty text", L"", L";", true, {}},
        {"separator of two characters", L"a<>b<>c", L"<>", false, {L"a", L"b", L"c"}},
        {"empty separator: the whole text", L"a b", L"", false, {L"a b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts with an entry because SplitText has to append to it and not clear it.
        std::vector<std::wstring> list{L"kept"};
        SplitText(c.text, c.separator, list, c.keepEmpty);
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(list, expected);
    }
}

TEST(WindowHelpersTest, SmallArithmetic)
{
    struct Case {
        const char* name;
        long long n;
        int digits;
    };
    // The sign is not counted and zero has one digit. The pair around 10^15 guards against
    // counting by a floating-point logarithm: log10 of 999999999999999 rounds to 15, which would
    // give 16 digits instead of 15.
    const Case digitCases[] = {{"zero", 0, 1},          {"negative", -5, 1},      {"nine", 9, 1},
                               {"ten", 10, 2},          {"999", 999, 3},          {"1000", 1000, 4},
                               {"10^15 - 1", 999999999999999LL, 15}, {"10^15", 1000000000000000LL, 16}};
    for (const Case& c : digitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DigitCount(c.n), c.digits);
    }
    EXPECT_EQ(CenterOffset(0, 100, 20), 40);
    // The second argument is the end and not the length: 10 + (21 - 10 - 5) / 2 = 13, where a
    // length of 21 would give 18.
    EXPECT_EQ(CenterOffset(10, 21, 5), 13);
    // Odd sums round down: (10 + 31) / 2 gives 20, and (20 + 41) / 2 below gives 30.
    EXPECT_EQ(RectCenterX({10, 20, 31, 40}), 20);
    EXPECT_EQ(RectCenterY({10, 20, 31, 41}), 30);
}

TEST(WindowHelpersTest, DiskSpaceInfoMatchesTheVolume)
{
    km7test::TempDir dir;
    const std::filesystem::path folder = dir.Path();
    // No real result is negative, so an output that was never written shows.
    double total = -1, freeGb = -1, used = -1, freePct = -1, usedPct = -1;
    ASSERT_TRUE(DiskSpaceInfo(dir.Wide(), total, freeGb, used, freePct, usedPct));
    // What shutil.disk_usage reports: blocks and blocks available to the user.
    const std::filesystem::space_info space = std::filesystem::space(folder);
    constexpr double GIB = 1024.0 * 1024.0 * 1024.0;
    EXPECT_DOUBLE_EQ(total, static_cast<double>(space.capacity) / GIB);
    // Other processes write meanwhile: within 256 MiB.
    EXPECT_NEAR(freeGb, static_cast<double>(space.available) / GIB, 0.25);
    // Used space is the total less what the user may still take, so blocks the system holds back
    // count as used.
    EXPECT_NEAR(used, total - freeGb, 1e-9);
    EXPECT_NEAR(freePct, freeGb / total * 100.0, 1e-9);
    EXPECT_NEAR(freePct + usedPct, 100.0, 1e-9);
}

TEST(WindowHelpersTest, DiskSpaceInfoFailsWithZerosForMissingOrSizelessVolumes)
{
    km7test::TempDir dir;
    // /proc reports no blocks at all: no shares can be made of it.
    const std::wstring paths[] = {km7test::WidePath(dir / "no" / "such"), L"/proc"};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(km7test::PathOf(path).string());
        // The outputs start at 7 to show that a failed call overwrites them with zeros and does
        // not leave the caller's old values.
        double total = 7, freeGb = 7, used = 7, freePct = 7, usedPct = 7;
        EXPECT_FALSE(DiskSpaceInfo(path, total, freeGb, used, freePct, usedPct));
        EXPECT_EQ(total, 0.0);
        EXPECT_EQ(freeGb, 0.0);
        EXPECT_EQ(used, 0.0);
        EXPECT_EQ(freePct, 0.0);
        EXPECT_EQ(usedPct, 0.0);
    }
}

TEST(WindowHelpersTest, EditControlAndToggledKeys)
{
    // Declared before the windows, the driver is destroyed after them.
    gui::test::Driver driver;
    gui::TopWindow top;
    ASSERT_TRUE(top.CreateTop({0, 0, 200, 100}, gui::WS_VISIBLE, L"t"));
    gui::EditControl edit;
    ASSERT_TRUE(edit.Create(&top, {0, 0, 100, 20}, gui::WS_CHILD | gui::WS_VISIBLE, 1));
    gui::StaticControl label;
    ASSERT_TRUE(label.Create(&top, {0, 30, 100, 50}, gui::WS_CHILD | gui::WS_VISIBLE, 2));
    EXPECT_TRUE(IsEditControl(edit.handle()));
    EXPECT_FALSE(IsEditControl(label.handle()));
    EXPECT_FALSE(IsEditControl(top.handle()));
    // The handle is kept from before the window is destroyed, since a stale handle must be
    // answered with false too.
    const gui::Handle dead = edit.handle();
    edit.DestroyWindow();
    EXPECT_FALSE(IsEditControl(dead));

    // The toggle state flips with a press and stays after it; the second press brings it back to
    // off.
    EXPECT_FALSE(IsKeyToggled(gui::VK_CAPITAL));
    driver.Press(gui::VK_CAPITAL);
    EXPECT_TRUE(IsKeyToggled(gui::VK_CAPITAL));
    driver.Press(gui::VK_CAPITAL);
    EXPECT_FALSE(IsKeyToggled(gui::VK_CAPITAL));
}

}  // namespace
