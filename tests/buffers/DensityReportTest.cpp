/*
 * Checks the text report made from a density histogram, the stored size of an empty histogram
 * record, and the answers that depend on a data type alone. The report is compared as exact text,
 * through a stream with a foreign locale, as a file on disk, and by a separate Python script.
 * Lines end in CR LF, and numbers keep a decimal point whatever the stream's locale.
 */
#include "buffers/DensityReport.hpp"
#include "buffers/KindQueries.hpp"
#include "settings/DataType.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale>
#include <sstream>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Gives bands on both sides of zero, with negative, zero and positive indexes. The counts add up
// to 28: 15 positive, 10 negative and 3 zeros.
DensityHistogram Sample(std::int32_t base, std::int32_t bands)
{
    DensityHistogram histogram;
    histogram.base = base;
    histogram.bandsPerInterval = bands;
    histogram.zeroCount = 3;
    histogram.positive = {{-40, 1}, {1, 5}, {2, 7}, {25, 2}};
    histogram.negative = {{-3, 4}, {0, 6}};
    return histogram;
}

}  // namespace

TEST(DensityReportTest, EmptyRecordHasTheHeadLinesOnly)
{
    DensityHistogram histogram;
    histogram.base = 2;
    histogram.bandsPerInterval = 5;
    // With no zeros counted the zero line is left out as well, not printed with a count of 0.
    EXPECT_EQ(DensityReportText(histogram, 17),
              "interval: 2;\r\nbands per interval: 5;\r\ndone [seconds]: 17;\r\ntotal: 0;\r\n");
}

TEST(DensityReportTest, BandLinesInOrder)
{
    DensityHistogram histogram;
    histogram.base = 2;
    histogram.bandsPerInterval = 2;
    // Band k reaches from base^(k/bands) to base^((k+1)/bands): index 1 with base 2 and two bands
    // covers 2^0.5 = 1.41421 to 2. Negative bands mirror these limits and come first, then the
    // zero line, then the positive bands. The total is 5 + 2 + 4 = 11.
    histogram.positive = {{1, 5}};
    histogram.negative = {{1, 2}};
    histogram.zeroCount = 4;
    EXPECT_EQ(DensityReportText(histogram, 0),
              "interval: 2;\r\nbands per interval: 2;\r\ndone [seconds]: 0;\r\ntotal: 11;\r\n"
              "1;-2;-1.41421;2;\r\n"
              "0;0;4;\r\n"
              "1;1.41421;2;5;\r\n");
}

TEST(DensityReportTest, StreamLocaleDoesNotChangeTheNumbers)
{
    // A caller's stream with a decimal comma must still get "C" numbers.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it, so the bare new does not leak.
    out.imbue(std::locale(std::locale::classic(), new CommaPoint));
    DensityHistogram histogram;
    histogram.base = 2;
    histogram.bandsPerInterval = 2;
    histogram.positive = {{1, 5}};
    WriteDensityReport(out, histogram, 1);
    EXPECT_NE(out.str().find("1;1.41421;2;5;\r\n"), std::string::npos) << out.str();
}

TEST(DensityReportTest, ReportMatchesIndependentCsvReader)
{
    // The shell returns a nonzero status when it cannot find python3, and the test is then skipped
    // rather than failed.
    if (std::system("python3 --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    struct Case {
        std::int32_t base, bands;
    } cases[] = {{2, 5}, {10, 5}, {0, 3}, {10, 1}, {2, 12}};
    // Collects path, base and bands for each case, so one run of the script checks all the files.
    std::string command = std::string("python3 ") + KM7_TEST_DATA_DIR + "/check_density_report.py";
    std::uint32_t point = 100;
    for (const Case& c : cases) {
        // Raised before use, so the files are density101.csv to density105.csv and none overwrites
        // another.
        ++point;
        ASSERT_TRUE(WriteDensityReportFile(dir.Wide(), point, Sample(c.base, c.bands), 42));
        const auto path = dir / ("density" + std::to_string(point) + ".csv");
        command += " " + path.string() + " " + std::to_string(c.base) + " " + std::to_string(c.bands);
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(DensityReportTest, ReportFileReplacesTheOldOne)
{
    km7test::TempDir dir;
    // Longer than the new report, so a write that did not truncate would leave a tail of x
    // characters.
    km7test::WriteAllText(dir / "density7.csv", std::string(5000, 'x'));
    DensityHistogram histogram;
    ASSERT_TRUE(WriteDensityReportFile(dir.Wide(), 7, histogram, 3));
    const auto bytes = km7test::ReadAllBytes(dir / "density7.csv");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), DensityReportText(histogram, 3));
    // A missing folder is a failure for the caller to handle; the report writer does not create
    // it.
    EXPECT_FALSE(WriteDensityReportFile(km7test::WidePath(dir / "missing" / "deeper"), 7, histogram, 3));
}

TEST(DensityReportTest, RecordWithoutBandsIsTwentyFourBytes)
{
    DensityHistogram histogram;
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    ASSERT_TRUE(stream.AttachVector(&bytes));
    ASSERT_TRUE(histogram.Write(stream));
    EXPECT_EQ(histogram.StoredSize(), 24U);
    EXPECT_EQ(bytes.size(), 24U);
    // The record starts with its own size.
    EXPECT_EQ(bytes[0], 24);
}

// Each row lists the four expected answers for one type. The value -1 belongs to no type and must
// get false or 0 throughout.
TEST(KindQueriesTest, AnswersByType)
{
    struct Case {
        std::int32_t type;
        bool frequencyResponse;
        bool valueRange;
        std::int32_t valueRecord;
        bool extraRecord;
    } cases[] = {
        {DATA_TYPE_FRESP, true, false, 0, false},
        {DATA_TYPE_SPEC, false, false, 0, false},
        {DATA_TYPE_ORBIT, false, true, 0, false},
        {DATA_TYPE_TIME, false, true, 0, false},
        {DATA_TYPE_TOLVEK_TIME, false, true, 0, false},
        {DATA_TYPE_WIDEBAND, false, false, 1, false},
        {DATA_TYPE_SMAX, false, false, 1, false},  // served by the single-value kind
        {DATA_TYPE_COMPLEX_SMAX, false, false, 4, false},
        {DATA_TYPE_APS, false, false, 4, false},
        {DATA_TYPE_CENTER_LINE, false, false, 4, false},
        {DATA_TYPE_PHASE_SHIFT, false, false, 5, false},
        {DATA_TYPE_ULTRASOUND, false, false, 2, false},
        {DATA_TYPE_ORDERS, false, false, 44, false},
        {DATA_TYPE_FILTERED_ORBIT, false, false, 88, false},
        {DATA_TYPE_DENSITY, false, false, 0, true},
        {DATA_TYPE_MCSA, false, false, 0, false},
        {-1, false, false, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFrequencyResponseType(c.type), c.frequencyResponse) << c.type;
        EXPECT_EQ(HasValueRangeType(c.type), c.valueRange) << c.type;
        EXPECT_EQ(ValueRecordSizeOfType(c.type), c.valueRecord) << c.type;
        EXPECT_EQ(HasExtraRecordType(c.type), c.extraRecord) << c.type;
    }
}
