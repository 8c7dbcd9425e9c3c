/*
 * Checks how CalibrationChecker reads the two dates in calibration.txt and judges them against the
 * clock. A test fixes the local time with SetLocalNow and writes the file into a temporary folder,
 * then looks at the message from Check and at the status and dates the checker keeps. The clock is
 * shared by the whole process, so TearDown clears it after every test. The getters for the date
 * texts can start a check themselves, which makes the order of calls matter.
 */
#include "instrument/CalibrationChecker.hpp"
#include "platform/Clock.hpp"
#include "support/TempDir.hpp"
#include "units/DateText.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Sets the wall clock so that the local time reads the given moment, whatever the time zone.
void SetLocalNow(int year, int month, int day, int hour, int minute, int second)
{
    // The braces zero the fields that are not set below, so no leftover value reaches the
    // conversion.
    platform::SystemTime local{};
    local.wYear = static_cast<std::uint16_t>(year);
    local.wMonth = static_cast<std::uint16_t>(month);
    local.wDay = static_cast<std::uint16_t>(day);
    local.wHour = static_cast<std::uint16_t>(hour);
    local.wMinute = static_cast<std::uint16_t>(minute);
    local.wSecond = static_cast<std::uint16_t>(second);
    platform::FileTime localTime;
    // A failed ASSERT leaves only this helper, not the calling test, and the clock then keeps its
    // former setting.
    ASSERT_TRUE(platform::SystemTimeToFileTime(local, localTime));
    // The moment is built as local time and turned into UTC before it becomes a clock point, so
    // the cases hold in every time zone.
    const platform::SystemClockPoint utc = platform::UnixFromFileTime(platform::LocalFileTimeToFileTime(localTime));
    // The point is captured by value because the function is called long after this helper has
    // returned.
    platform::SetWallClockForTest([utc] { return utc; });
}

class CalibrationCheckerTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetWallClockForTest({}); }

    void WriteFile(const std::string& text) { km7test::WriteAllText(dir / "calibration.txt", text); }

    // The folder is declared before the checker, which takes its path on construction; in the
    // reverse order of destruction it also outlives the checker.
    km7test::TempDir dir;
    CalibrationChecker checker{dir.Wide()};
};

const std::wstring OUT_OF_DATE = L"Calibration is out of date";
// The reason follows the line break, so tests append it to this text.
const std::wstring CHECK_ERROR = L"Error while checkig calibration info:\n";

// The limit itself still counts as valid: 2025-03-01 00:00:00 gives no message, 00:00:01 does. The
// calibration date is no lower limit, since a clock in 2020 gives no message either.
TEST_F(CalibrationCheckerTest, ExpiresAtLocalMidnightOfTheExpirationDay)
{
    WriteFile("2024-03-01\n2025-03-01\n");
    struct Case {
        const char* name;
        int day[6];
        bool outOfDate;
    };
    const Case cases[] = {
        {"day before, 23:59", {2025, 2, 28, 23, 59, 0}, false},
        {"day before, last second", {2025, 2, 28, 23, 59, 59}, false},
        {"midnight itself", {2025, 3, 1, 0, 0, 0}, false},
        {"one second after midnight", {2025, 3, 1, 0, 0, 1}, true},
        {"next day", {2025, 3, 2, 12, 0, 0}, true},
        {"years before", {2020, 1, 1, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One checker serves all the cases, so the last one also shows that an earlier out-of-date
        // result does not stick.
        SetLocalNow(c.day[0], c.day[1], c.day[2], c.day[3], c.day[4], c.day[5]);
        EXPECT_EQ(checker.Check(), c.outOfDate ? OUT_OF_DATE : L"");
        // An expired calibration is still a completed check; only the returned text tells the two
        // apart.
        EXPECT_EQ(checker.GetStatus(), CalibrationChecker::STATUS_CHECKED);
    }
    EXPECT_EQ(checker.GetCalibrationDate().wYear, 2024);
    EXPECT_EQ(checker.GetExpirationDate().wMonth, 3);
    EXPECT_EQ(checker.GetExpirationDate().wDay, 1);
    EXPECT_EQ(checker.GetExpirationDate().wHour, 0);
}

TEST_F(CalibrationCheckerTest, UnreadableDatesGiveAMessage)
{
    SetLocalNow(2025, 1, 1, 12, 0, 0);
    struct Case {
        const char* name;
        const char* content;
        std::wstring result;
        // These two columns hold the day numbers left after the check, with 0 where reading
        // stopped before the day was taken.
        int calibrationDay;
        int expirationDay;
    };
    // Reading the numbers comes before checking the calendar. Day 99999 does not fit into 16 bits,
    // so it is a bad format and the day stays 0, while 2025-02-30 reads well, fails as a date and
    // leaves day 30 behind.
    const Case cases[] = {
        {"one line", "2024-05-31\n", CHECK_ERROR + L"bad format", 31, 0},
        {"no number first", "calibrated 2024-05-31\n2026-05-31\n", CHECK_ERROR + L"bad format", 0, 0},
        {"day beyond the month", "2024-05-31\n2025-02-30\n", CHECK_ERROR + L"Unvalid date", 31, 30},
        {"month 13", "2024-05-31\n2025-13-01\n", CHECK_ERROR + L"Unvalid date", 31, 1},
        {"number beyond 16 bits", "2024-05-31\n2026-05-99999\n", CHECK_ERROR + L"bad format", 31, 0},
        {"rest of line 1 skipped, blanks and CR LF", "  2024-5-31 by lab\r\n 2026 - 06 - 01 \r\n", L"", 31, 1},
        {"empty file", "", CHECK_ERROR + L"bad format", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.content);
        EXPECT_EQ(checker.Check(), c.result);
        // The rows share one checker, so dates of an earlier row must be cleared: the first leaves
        // day 31 and the second expects 0.
        EXPECT_EQ(checker.GetCalibrationDate().wDay, c.calibrationDay);
        EXPECT_EQ(checker.GetExpirationDate().wDay, c.expirationDay);
    }
}

TEST_F(CalibrationCheckerTest, MissingFileIsNoError)
{
    EXPECT_EQ(checker.Check(), L"");
    EXPECT_EQ(checker.GetStatus(), CalibrationChecker::STATUS_NO_FILE);
    EXPECT_EQ(checker.GetCalibrationDateText(), L"");
    EXPECT_EQ(checker.GetExpirationDateText(), L"");
}

TEST_F(CalibrationCheckerTest, FileThatCannotBeReadGivesTheSystemReason)
{
    // A folder with the file's name exists but cannot be read as a file, which separates a read
    // error from a missing file.
    std::filesystem::create_directory(dir / "calibration.txt");
    const std::wstring result = checker.Check();
    // Only the beginning is compared, because the rest is the system's own wording.
    EXPECT_EQ(result.rfind(L"Error while", 0), 0u) << std::string(result.begin(), result.end());
    EXPECT_NE(result, CHECK_ERROR + L"bad format");
    EXPECT_EQ(checker.GetStatus(), CalibrationChecker::STATUS_NO_DATE);
}

TEST_F(CalibrationCheckerTest, DateTextsCheckOnceAndShowWhatWasFound)
{
    SetLocalNow(2025, 1, 1, 12, 0, 0);
    WriteFile("2024-05-31\n2025-05-31\n");
    // Check has not been called yet, so this getter has to run it.
    EXPECT_EQ(checker.GetCalibrationDateText(), k6120::FormatDate(2024, 5, 31));
    EXPECT_EQ(checker.GetExpirationDateText(), k6120::FormatDate(2025, 5, 31));
    // The getters do not check again: a changed file shows after the next check only.
    WriteFile("junk\n");
    EXPECT_EQ(checker.GetExpirationDateText(), k6120::FormatDate(2025, 5, 31));
    EXPECT_EQ(checker.Check().rfind(CHECK_ERROR, 0), 0u);
    EXPECT_EQ(checker.GetCalibrationDateText(), L"???");
    EXPECT_EQ(checker.GetExpirationDateText(), L"???");

    // A new checker has no earlier result, so its first getter reads the junk file at once.
    CalibrationChecker fresh(dir.Wide());
    EXPECT_EQ(fresh.GetExpirationDateText(), L"???");
    EXPECT_EQ(fresh.GetStatus(), CalibrationChecker::STATUS_NO_DATE);
}

}  // namespace
