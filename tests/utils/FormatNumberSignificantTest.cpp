/*
 * Pins down the text that numbers become: significant digits, trimmed zeros, exponents in steps of
 * three, and special values. Hand-written tables cover the notable cases. The reference tests then
 * send rows of raw double bits, digit count and flags through ReadRow into MatchesReferenceTable,
 * which formats each value and compares the text. That comparison ends quietly at the first row
 * that does not parse, so its callers must also check the row count it hands back. The remaining
 * tests cover bracketed units, durations with a prefix and fixed six-decimal text.
 */
#include "utils/FormatNumberSignificant.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include "TestPaths.hpp"

namespace {

// One value with its expected text under three flag combinations; the loop in FourDigitExamples
// passes the flags in the order trim, smallExponent, smallDigits.
struct Case {
    double value;
    const wchar_t* allFlags;        // trim, smallExponent, smallDigits
    const wchar_t* trimOnly;        // trim
    const wchar_t* noTrim;          // smallExponent, smallDigits
};

TEST(FormatNumberSignificantTest, FourDigitExamples)
{
    // With smallDigits the leading zeros do not count, so 0.0123456 gives 0.01235; without it the
    // text stops at four decimals, 0.0123. Without smallExponent a tiny value such as 1.23456e-5
    // rounds away to 0. Whole numbers keep all their digits below 1e8, and rounding comes before
    // that choice: 99999999.7 becomes 100e+6.
    const Case cases[] = {
        {0.0, L"0", L"0", L"0.000"},
        {1.5, L"1.5", L"1.5", L"1.500"},
        {-1.5, L"-1.5", L"-1.5", L"-1.500"},
        {12.3456, L"12.35", L"12.35", L"12.35"},
        {1234.5678, L"1235", L"1235", L"1235"},
        {12345678.9, L"12345679", L"12345679", L"12345679"},
        {99999.7, L"100000", L"100000", L"100000.000000"},
        {9.99996, L"10", L"10", L"10.00"},
        {123456789.0, L"123.5e+6", L"123.5e+6", L"123.5e+6"},
        {100000000.0, L"100e+6", L"100e+6", L"100.0e+6"},
        {1.23456e10, L"12.35e+9", L"12.35e+9", L"12.35e+9"},
        {0.25, L"0.25", L"0.25", L"0.2500"},
        {0.0123456, L"0.01235", L"0.0123", L"0.01235"},
        {0.00123456, L"0.001235", L"0.0012", L"0.001235"},
        {0.000123456, L"123.5e-6", L"0.0001", L"123.5e-6"},
        {1.23456e-5, L"12.35e-6", L"0", L"12.35e-6"},
        {1e300, L"1e+300", L"1e+300", L"1.000e+300"},
        {99999999.7, L"100e+6", L"100e+6", L"100.00000e+6"},
        {-0.0, L"-0", L"-0", L"-0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatNumberSignificant(c.value, 4, true, true, true), c.allFlags);
        EXPECT_EQ(FormatNumberSignificant(c.value, 4, true, false, false), c.trimOnly);
        EXPECT_EQ(FormatNumberSignificant(c.value, 4, false, true, true), c.noTrim);
    }
}

TEST(FormatNumberSignificantTest, ThreeDigitsAndExtremes)
{
    EXPECT_EQ(FormatNumberSignificant(123.456, 3, true, true, true), L"123");
    EXPECT_EQ(FormatNumberSignificant(0.0123456, 3, true, true, true), L"0.0123");
    EXPECT_EQ(FormatNumberSignificant(123456789.0, 3, true, true, true), L"123e+6");
    // Scaled before rounding so that no power of ten leaves the double range.
    EXPECT_EQ(FormatNumberSignificant(3e-310, 3, true, true, true), L"300e-312");
    // DBL_MAX is about 179.77e+306, which rounds to 180 at three digits. The negative value is
    // used because the positive one is a marker that prints as a dash.
    EXPECT_EQ(FormatNumberSignificant(-DBL_MAX, 3, true, true, true), L"-180e+306");
    // Four decimals of 0.000012 are 0.0000, and trimming leaves a single 0.
    EXPECT_EQ(FormatNumberSignificant(0.000012, 4, true, false, false), L"0");
}

TEST(FormatNumberSignificantTest, SpecialValues)
{
    EXPECT_EQ(FormatNumberSignificant(std::nan(""), 4, true, true, true), L"nan");
    // The sign of a NaN is dropped, whereas negative infinity below keeps its minus.
    EXPECT_EQ(FormatNumberSignificant(-std::numeric_limits<double>::quiet_NaN(), 4, true, true, true), L"nan");
    EXPECT_EQ(FormatNumberSignificant(HUGE_VAL, 4, true, true, true), L"inf");
    EXPECT_EQ(FormatNumberSignificant(-HUGE_VAL, 4, false, false, false), L"-inf");
    EXPECT_EQ(FormatNumberSignificant(DBL_MAX, 4, true, true, true), L"-");
    // The float maximum counts as a marker after widening to double too, which is exact.
    EXPECT_EQ(FormatNumberSignificant(static_cast<double>(FLT_MAX), 4, true, true, true), L"-");
    // Only the positive markers mean "no value".
    EXPECT_EQ(FormatNumberSignificant(-static_cast<double>(FLT_MAX), 5, true, true, true), L"-340.28e+36");
}

TEST(FormatNumberSignificantTest, DigitCountsOutsideTheUsefulRangeDoNotBreak)
{
    // Zero and negative counts still yield one digit.
    EXPECT_EQ(FormatNumberSignificant(0.3, 0, true, true, true), L"0.3");
    EXPECT_EQ(FormatNumberSignificant(0.3, -5, true, true, true), L"0.3");
    // A double holds no more than 17 significant digits: larger counts act as 17.
    for (const double value : {1e-320, DBL_MIN, 1.5, 1e300, 0.1}) {
        SCOPED_TRACE(value);
        // Trimming is off so that surplus digits would show; trimmed zeros could hide a difference
        // between 1000 and 17.
        EXPECT_EQ(FormatNumberSignificant(value, 1000, false, true, true),
                  FormatNumberSignificant(value, 17, false, true, true));
    }
    EXPECT_EQ(FormatNumberSignificant(1.5, 1000, true, true, true), L"1.5");
    // The double nearest to 0.1 lies slightly above it, which becomes visible in the 17th decimal.
    EXPECT_EQ(FormatNumberSignificant(0.1, 17, false, false, false), L"0.10000000000000001");
}

// One line of the reference table: value bits, digits, three flags and the expected text.
struct ReferenceRow {
    // Stored as a bit pattern, so the value is exact and no decimal parsing can round it.
    std::uint64_t bits = 0;
    int digits = 0;
    int trim = 0;
    int smallExponent = 0;
    int smallDigits = 0;
    // Read with >>, so it ends at white space, and a row with nothing in this place fails to
    // parse.
    std::string expected;
};

// Returns false both at the end of the input and for a line that does not parse; the caller cannot
// tell the two apart.
bool ReadRow(std::istream& in, ReferenceRow& row)
{
    std::string line;
    // Taking a whole line first keeps a short row from borrowing fields from the next one.
    if (!std::getline(in, line)) {
        return false;
    }
    std::istringstream fields(line);
    // std::hex stays in force until std::dec; without the switch back, a digit count of 17 would
    // be read as 23.
    fields >> std::hex >> row.bits >> std::dec >> row.digits >> row.trim >> row.smallExponent >> row.smallDigits >>
        row.expected;
    // Reading the last field usually reaches the end of the line and sets eofbit, which fail()
    // ignores; testing good() would reject valid rows.
    return !fields.fail();
}

// Compares every row; reports the first rows that differ and how many rows were read.
::testing::AssertionResult MatchesReferenceTable(const std::string& path, std::size_t& rows)
{
    std::ifstream in(path);
    if (!in) {
        return ::testing::AssertionFailure() << "cannot open " << path;
    }
    // Set only after the file has opened; on an open failure the caller's count stays as it was.
    rows = 0;
    std::size_t mismatches = 0;
    std::ostringstream report;
    ReferenceRow row;
    // One string serves all rows, so text left over from an earlier row would show up as a
    // mismatch.
    std::string actual;
    while (ReadRow(in, row)) {
        ++rows;
        const double value = std::bit_cast<double>(row.bits);
        FormatNumberSignificantTo(actual, value, row.digits, row.trim != 0, row.smallExponent != 0,
                                  row.smallDigits != 0);
        // The counter rises for every differing row, but only the first five are described.
        if (actual != row.expected && ++mismatches <= 5) {
            report << "\n line " << rows << ": value " << std::hexfloat << value << std::defaultfloat << " ("
                   << value << ") digits " << row.digits << " flags " << row.trim << row.smallExponent
                   << row.smallDigits << ": expected \"" << row.expected << "\", got \"" << actual << "\"";
        }
    }
    if (mismatches != 0) {
        return ::testing::AssertionFailure() << mismatches << " of " << rows << " rows differ" << report.str();
    }
    return ::testing::AssertionSuccess();
}

TEST(FormatNumberSignificantTest, AgreesWithCommittedReferenceTable)
{
    std::size_t rows = 0;
    EXPECT_TRUE(MatchesReferenceTable(KM7_TEST_DATA_DIR "/format_number_significant_reference.tsv", rows));
    // A table cut short, or an empty one, would pass the comparison; the count catches it.
    EXPECT_EQ(rows, 20000u);
}

// The generator run afresh with another seed and many more values, when python3 is present.
TEST(FormatNumberSignificantTest, AgreesWithFreshReferenceRun)
{
    if (std::system("python3 -c 'import math' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    km7test::TempDir dir;
    const std::string table = (dir / "fresh.tsv").string();
    // The single quotes keep paths with spaces in one piece; 100000 is the row count expected
    // below.
    const std::string command = std::string("python3 '") + KM7_TEST_DATA_DIR +
                                "/format_number_significant_reference.py' '" + table + "' 100000 7";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::size_t rows = 0;
    EXPECT_TRUE(MatchesReferenceTable(table, rows));
    EXPECT_EQ(rows, 100000u);
}

TEST(FormatValueWithUnitTest, AppendsBracketedUnit)
{
    EXPECT_EQ(FormatValueWithUnit(L"Fmin", L"Hz"), L"Fmin [Hz]");
    // An empty unit keeps its brackets.
    EXPECT_EQ(FormatValueWithUnit(L"Gain", L""), L"Gain []");
}

TEST(DurationValueTest, ChoosesPrefixAndThinSpace)
{
    const struct {
        double seconds;
        int digits;
        const wchar_t* text;
    } cases[] = {
        {2.5, 3, L"2.5\u2009s"},
        {0.0025, 3, L"2.5\u2009ms"},
        {0.000128, 3, L"128\u2009\u00B5s"},
        {0.0009996, 3, L"1\u2009ms"},  // rounded to 3 digits first, so it reaches the next prefix
        {1e-12, 3, L"0.001\u2009ns"},  // below 1 ns keeps n
        {120.0, 3, L"120\u2009s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        std::wostringstream out;
        out << DurationValue{c.seconds, c.digits};
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(ToFixedTextTest, SixDecimals)
{
    EXPECT_EQ(utils::ToFixedText(1.5), L"1.500000");
    // The value rounds to zero but the minus sign stays.
    EXPECT_EQ(utils::ToFixedText(-1e-7), L"-0.000000");
}

}  // namespace
