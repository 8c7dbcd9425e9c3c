/*
 * Exports measurement buffers to UFF files with UffConvertor and lets a Python reader of the
 * format compare the fields and values with expected ones. The fixture writes those expectations
 * as JSON next to the result and runs the job to its end before anything is checked. Tests cover a
 * live spectrum, a frequency response that yields two files, a folder of stored readings and a job
 * reused after a failure. The last two tests call the field helpers and UffWriter directly,
 * without files.
 */
#include "jobs/UffConvertor.hpp"

#include "JobBuffers.hpp"
#include "platform/WideText.hpp"
#include "support/Python.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "TestPaths.hpp"

using namespace k6120;
using namespace jobtest;
namespace fs = std::filesystem;

namespace {

// Single quotes keep the shell from splitting or expanding the path; the path itself must not
// contain one.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string JsonList(const std::vector<double>& values)
{
    std::ostringstream out;
    // 17 significant digits are enough to bring a double back unchanged, so the comparison does
    // not suffer from the text form. The values have to be finite, as JSON has no NaN or infinity.
    out.precision(17);
    out << "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i != 0 ? "," : "") << values[i];
    }
    out << "]";
    return out.str();
}

class UffConvertorTest : public ::testing::Test {
protected:
    // Runs the reader of the format over the file with the expected fields (a JSON object body).
    void ExpectReads(const fs::path& file, const std::string& expected)
    {
        if (km7test::Python3().empty()) {
            // A skip inside a helper returns from the helper; the calling test goes on with its
            // remaining checks.
            GTEST_SKIP() << "no python";
        }
        ASSERT_TRUE(fs::exists(file)) << file;
        const fs::path json = tmp / "expected.json";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the reader starts.
        std::ofstream(json) << "{" << expected << "}";
        const std::string command = km7test::Python3() + " " + Quoted(fs::path(KM7_TEST_DATA_DIR) / "uff58_reader.py") +
                                    " " + Quoted(file) + " " + Quoted(json);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    void RunJob(UffConvertor& job)
    {
        job.SetEndPause(0);
        job.Start();
        // The result files and the percentage may be looked at only after this wait. The pause at
        // the end is set to 0 to keep the tests quick.
        job.WaitForEnd();
    }

    km7test::TempDir tmp;
    // Stamps count in steps of 100 ns, so adding 10'000'000 moves one second on, as the stored
    // readings below do.
    const std::uint64_t march7 = Stamp(2024, 3, 7, 14, 5, 9, 250);
};

TEST_F(UffConvertorTest, TheCurrentSpectrumReadsBackThroughTheFormat)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    buffer->GetLiveSettings().SetUnit(&UNIT_MM_S);
    const std::vector<double> values{1.23456789, 1234.5, 0.05, 1.5e7, -2.5e-9, 0.0, 42.0};  // 6 + 1 per line
    SetBlock(*buffer, values, march7, 0.0, 2.5);
    ASSERT_TRUE(UffConvertor::CanConvert(buffer.get()));
    const std::wstring path = km7test::WidePath(tmp / "x.uff");
    UffConvertor job;
    job.SetSource(buffer.get(), &path);
    // The number of files is known from the source alone, before the job has started.
    EXPECT_EQ(job.GetOutputs(), 1u);
    RunJob(job);
    EXPECT_EQ(job.GetPercent(), 100);
    std::ostringstream expected;
    expected.precision(17);
    expected << "\"function\":12,\"ordinate\":2,\"count\":7,\"xmin\":2.5,\"dx\":" << buffer->GetLiveSettings().GetAxisStep()
             << ",\"date\":\"07-Mar-24 14:05:09\",\"when\":\"2024-03-07T14:05:09\",\"abscissa\":[18,\"Frequency\",\"Hz\"],"
             << "\"numerator\":[11,\"Amplitude\",\"mm/s RMS\"],\"denominator\":[0,\"NONE\",\"NONE\"],"
             << "\"id\":\"" << UffIdLine(buffer->GetLiveSettings(), 0) << "\",\"values\":" << JsonList(values);
    ExpectReads(tmp / "x.uff", expected.str());
}

TEST_F(UffConvertorTest, AFrequencyResponseGivesTheResponseAndItsCoherence)
{
    const std::vector<double> re{1.0, -2.0, 3.5, 4.25}, im{0.5, 0.25, -1.0, 8.0}, coh{0.9, 0.95, 0.99, 1.0};
    // The coherence goes into a second file whose name gets _coh before the extension, or at the
    // end when there is none.
    for (const auto& [target, second] : {std::pair{"x.uff", "x_coh.uff"}, std::pair{"y", "y_coh"}}) {
        SCOPED_TRACE(target);
        auto buffer = MakeBuffer(DATA_TYPE_FRESP);
        SetFrfBlock(*buffer, re, im, coh, march7);
        const std::wstring path = km7test::WidePath(tmp / target);
        UffConvertor job;
        job.SetSource(buffer.get(), &path);
        EXPECT_EQ(job.GetOutputs(), 2u);
        RunJob(job);
        std::vector<double> pairs;
        for (std::size_t i = 0; i < re.size(); ++i) {
            // Real and imaginary parts alternate: 1, 0.5, -2, 0.25 and so on. The expected count
            // stays 4, because it counts points and not the 8 numbers.
            pairs.push_back(re[i]);
            pairs.push_back(im[i]);
        }
        // 4 lines: three pairs, then one
        ExpectReads(tmp / target, "\"function\":4,\"ordinate\":5,\"count\":4,\"values\":" + JsonList(pairs));
        ExpectReads(tmp / second, "\"function\":6,\"ordinate\":2,\"count\":4,\"numerator\":[1,\"Coherence\",\"/\"],"
                                  "\"values\":" + JsonList(coh));
    }
}

TEST_F(UffConvertorTest, AllStoredReadingsGoToAFreshFolderNamedByTheirTimes)
{
    const fs::path data = tmp / "data";
    fs::create_directories(data);
    auto buffer = MakeBuffer(DATA_TYPE_TIME);
    // The lengths 3, 8 and 1 give a part line, a full line of six with a rest, and a single value.
    const std::vector<std::vector<double>> blocks{{1, 2, 3}, {4, 5, 6, 7, 8, 9, 10, 11}, {-1.5}};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        SetBlock(*buffer, blocks[k], march7 + k * 10'000'000ull);
        StoreBlock(*buffer, km7test::WidePath(data), march7 + k * 10'000'000ull);
    }
    // A second buffer opens the folder, so the readings come from the stored files and not from
    // what the first buffer still holds in memory.
    auto stored = MakeBuffer(DATA_TYPE_TIME);
    ASSERT_TRUE(stored->OpenDataFile(km7test::WidePath(data), km7test::WidePath(data)));
    ASSERT_EQ(stored->GetHistory().Count(), 3u);
    const fs::path folder = tmp / "out";
    fs::create_directories(folder / "old");
    // The target folder already has content. The job must empty it first, or old exports would mix
    // with the new ones.
    km7test::WriteAllText(folder / "old" / "stale.uff", "stale");
    const std::wstring path = km7test::WidePath(folder);
    UffConvertor job;
    // With this set, the path names a folder, and each reading gets a file named by its time down
    // to the millisecond.
    job.SetAllStored(true);
    job.SetSource(stored.get(), &path);
    RunJob(job);
    EXPECT_FALSE(fs::exists(folder / "old"));
    const char* names[] = {"2024_03_07_14_05_09_250.uff", "2024_03_07_14_05_10_250.uff", "2024_03_07_14_05_11_250.uff"};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        SCOPED_TRACE(names[k]);
        ExpectReads(folder / names[k], "\"function\":1,\"ordinate\":2,\"xmin\":0,\"abscissa\":[17,\"Time\",\"Seconds\"],"
                                       "\"values\":" + JsonList(blocks[k]));
    }
    EXPECT_EQ(job.GetPercent(), 100);
}

TEST_F(UffConvertorTest, AFailedFileDoesNotSpoilTheFilesAfterIt)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    SetBlock(*buffer, {1, 2, 3}, march7);
    const std::wstring bad = km7test::WidePath(tmp / "missing" / "folder" / "x.uff");
    const std::wstring good = km7test::WidePath(tmp / "x.uff");
    UffConvertor job;
    // The parent folders do not exist, so the file cannot be opened and the percentage stays at 0.
    // The same job object is then given a good path and must recover completely.
    job.SetSource(buffer.get(), &bad);
    RunJob(job);
    EXPECT_EQ(job.GetPercent(), 0);
    job.SetSource(buffer.get(), &good);
    RunJob(job);
    EXPECT_EQ(job.GetPercent(), 100);
    ExpectReads(tmp / "x.uff", "\"count\":3,\"values\":[1,2,3]");
}

TEST(UffFieldsTest, IdLinesDatesAndUnits)
{
    // Day, month, two-digit year: the form readers of the format take.
    EXPECT_EQ(UffDateText(Stamp(2024, 3, 7, 14, 5, 9)), "07-Mar-24 14:05:09");
    EXPECT_EQ(UffDateText(Stamp(2007, 12, 31, 23, 59, 58)), "31-Dec-07 23:59:58");
    EXPECT_EQ(UffDateText(Stamp(2026, 12, 19, 8, 0, 0)), "19-Dec-26 08:00:00");
    EXPECT_EQ(UffDataType(UNIT_MM_S, false), 11);
    EXPECT_EQ(UffDataType(Unit(), false), 1);
    EXPECT_EQ(UffUnitText(UNIT_MM_S), "mm/s");
    EXPECT_EQ(UffUnitText(Unit()), "");
    DataCellTypeParam time;
    time.dataType = time.baseDataType = DATA_TYPE_TIME;
    time.LoadKindDefaults();
    // Just the start is compared, because what follows "B:" depends on the kind's default
    // settings.
    EXPECT_EQ(UffIdLine(time, 0).rfind("TIME WAVEFORM ch:1 B:", 0), 0u) << UffIdLine(time, 0);
    DataCellTypeParam frf;
    frf.dataType = frf.baseDataType = DATA_TYPE_FRESP;
    frf.LoadKindDefaults();
    // The second argument picks the output: 0 is the response and 1 its coherence, in the order of
    // the two files.
    EXPECT_EQ(UffIdLine(frf, 1).rfind("COHERENCE ch:", 0), 0u);
    EXPECT_EQ(UffIdLine(frf, 0).rfind("FRF ch:", 0), 0u);
    DataCellTypeParam speed;
    speed.dataType = speed.baseDataType = DATA_TYPE_SPEED;
    EXPECT_EQ(UffIdLine(speed, 0), "SPEED");
    // The dot belongs to a folder name here and must not be taken for the start of an extension.
    EXPECT_EQ(UffConvertor::CoherencePath(L"/a.b/x"), L"/a.b/x_coh");
    EXPECT_EQ(UffConvertor::CoherencePath(L"/a/x.uff"), L"/a/x_coh.uff");
}

TEST(UffWriterTest, FieldsAreCutAtColumnEighty)
{
    UffWriter w;
    w.BeginLine();
    w.Text("a", 75);
    w.Real(1.0);  // 13 columns, cut to 5
    EXPECT_EQ(w.Column(), 80);
    // The line is already full, so nothing of the ten columns is added and the position stays at
    // 80 instead of 90.
    w.Int(5, 10);
    EXPECT_EQ(w.Column(), 80);
}

}  // namespace
