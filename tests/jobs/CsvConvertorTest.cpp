/*
 * Runs CsvConvertor on measurement buffers, either holding a current block in memory or opened
 * from stored data, and reads back the files it writes. Spectra get a header line, a head with the
 * column names, and the values; trend tables and densities have layouts of their own. ExpectRows
 * passes a file and the expected rows to a python script, with a star for whatever is left open,
 * while CsvRows splits a file here for exact comparison. The values themselves are compared as
 * text, through CsvNumber.
 */
#include "jobs/CsvConvertor.hpp"

#include "JobBuffers.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "graphs/SignalWindow.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorOctave.hpp"
#include "settings/DerivedTiming.hpp"
#include "units/ValueTexts.hpp"
#include "platform/WideText.hpp"
#include "support/Python.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

class CsvConvertorTest : public ::testing::Test {
protected:
    void ExpectRows(const fs::path& file, const std::string& rows)
    {
        if (km7test::Python3().empty()) {
            // The skip leaves only this helper: the calling test runs on, without this comparison.
            GTEST_SKIP() << "no python";
        }
        ASSERT_TRUE(fs::exists(file)) << file;
        const fs::path json = tmp / "expected.json";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before python reads it.
        std::ofstream(json) << "{\"rows\": [" << rows << "]}";
        const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/csv_check.py' '" +
                                    file.string() + "' '" + json.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Entries and options have to be set before this call, which returns only when the job has
    // ended and its files can be read.
    void RunJob(CsvConvertor& job)
    {
        job.SetEndPause(0);
        job.Start();
        job.WaitForEnd();
    }
    // Three stored spectra of the buffer's point in a data folder, opened in a fresh buffer.
    std::unique_ptr<DataBuffer> StoredSpectra()
    {
        const fs::path data = tmp / "data";
        fs::create_directories(data);
        auto writer = MakeBuffer(DATA_TYPE_SPEC);
        for (int k = 0; k < 3; ++k) {
            // 10'000'000 units of the stamp are one second, so the blocks lie at 14:07:09.250,
            // 10.250 and 11.250 with the values 1 and 2, 2 and 3, 3 and 4. The 25.0 comes back as
            // "s:25" in the header.
            SetBlock(*writer, {1.0 + k, 2.0 + k}, stamp + k * 10'000'000ull, 25.0);
            StoreBlock(*writer, km7test::WidePath(data), stamp + k * 10'000'000ull);
        }
        // A second buffer opens the data, so the history really comes from the files and not from
        // what the writer still holds.
        auto stored = MakeBuffer(DATA_TYPE_SPEC);
        EXPECT_TRUE(stored->OpenDataFile(km7test::WidePath(data), km7test::WidePath(data)));
        return stored;
    }

    km7test::TempDir tmp;
    const std::uint64_t stamp = Stamp(2024, 3, 5, 14, 7, 9, 250);
    const std::string computer = platform::WideToUtf8(Instrument::GetComputerName());
};

TEST(CsvNumberTest, MeasuredValuesHaveSixSignificantDigits)
{
    EXPECT_EQ(CsvNumber(1.23456789), "1.23457");
    EXPECT_EQ(CsvNumber(1234.5), "1234.50");
    // Leading zeros are not counted as digits, trailing ones are written out: 0.05 becomes
    // 0.0500000 and 1234.5 becomes 1234.50.
    EXPECT_EQ(CsvNumber(0.05), "0.0500000");
    // Large values get an exponent that is a multiple of three, so 1.5e7 is written as 15 times 10
    // to the 6th.
    EXPECT_EQ(CsvNumber(1.5e7), "15.0000e+06");
    EXPECT_EQ(FormatBlockTimeName(Stamp(2024, 3, 5, 14, 7, 9, 250)), L"2024_03_05_14_07_09_250");
}

TEST_F(CsvConvertorTest, TheCurrentSpectrumHasHeaderHeadAndOneLinePerLine)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    buffer->GetLiveSettings().SetUnit(&UNIT_MM_S);
    // NoValue() stands where the stored spectra pass 25.0, and the header then reads "s:-".
    SetBlock(*buffer, {1.23456789, 1234.5, 0.05, 1.5e7}, stamp, NoValue());
    // True asks about the current block, false about the stored history. The first argument of
    // CsvConvertor makes the same choice.
    ASSERT_TRUE(CsvConvertor::CsvExportable(buffer.get(), true));
    EXPECT_FALSE(CsvConvertor::CsvExportable(buffer.get(), false));  // nothing stored
    CsvConvertor job(true, "bearing \xC3\xA4 side");
    // The path is given without an extension; the job appends ".csv".
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "spectrum"));
    RunJob(job);
    EXPECT_EQ(job.GetPercent(), 100);
    ExpectRows(tmp / "spectrum.csv",
               "[\"u:" + computer + "\", \"ch:*\", \"n:4\", \"d:*\", \"eu:mm/s RMS\", \"t:2024-03-05 14:07:09.250\", "
               "\"s:-\", \"sensor: 100 mV / g\", \"note: bearing \xC3\xA4 side\"],"
               "[\"f[Hz]\", \"Spectrum01[mm/s RMS]\"],"
               "[\"*\", \"1.23457\"], [\"*\", \"1234.50\"], [\"*\", \"0.0500000\"], [\"*\", \"15.0000e+06\"]");
}

TEST_F(CsvConvertorTest, HistoryInOneFileStatesTheHeadOnce)
{
    auto stored = StoredSpectra();
    ASSERT_EQ(stored->GetHistory().Count(), 3u);
    // With false the three stored blocks go into one file: the header has the time of the first
    // block, and then every block is one row with its two lines side by side.
    CsvConvertor job(false, "");
    job.AddEntry(stored.get(), km7test::WidePath(tmp / "history"));
    RunJob(job);
    ExpectRows(tmp / "history.csv",
               "[\"u:*\", \"ch:*\", \"n:2\", \"d:*\", \"eu:*\", \"t:2024-03-05 14:07:09.250\", \"s:25\", \"sensor: *\"],"
               "[\"date / time\", \"f[Hz]\", \"*\", \"*\"],"
               "[\"2024-03-05 14:07:09.250\", \"*\", \"1.00000\", \"2.00000\"],"
               "[\"2024-03-05 14:07:10.250\", \"*\", \"2.00000\", \"3.00000\"],"
               "[\"2024-03-05 14:07:11.250\", \"*\", \"3.00000\", \"4.00000\"]");
}

TEST_F(CsvConvertorTest, TrendFilesGiveAFolderOfFilesNamedAfterTheBlockTimes)
{
    auto stored = StoredSpectra();
    // A folder of the target's name already exists and has something in it. The job clears it, so
    // files of an earlier export cannot mix with the new ones.
    fs::create_directories(tmp / "history" / "stale");
    CsvConvertor job(false, "");
    // The first option replaces "csv" as the extension, the second asks for one file per block.
    job.SetOptions(L"txt", true);
    job.AddEntry(stored.get(), km7test::WidePath(tmp / "history"));
    RunJob(job);
    EXPECT_FALSE(fs::exists(tmp / "history" / "stale"));
    const char* names[] = {"2024_03_05_14_07_09_250.txt", "2024_03_05_14_07_10_250.txt", "2024_03_05_14_07_11_250.txt"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        // Two value rows, because each file holds one block with one row per line, unlike the
        // common file with one row per block.
        ExpectRows(tmp / "history" / names[k], "[\"u:*\", \"ch:*\", \"n:2\", \"d:*\", \"eu:*\", \"t:*\", \"s:25\", \"sensor: *\"],"
                                               "[\"f[Hz]\", \"*\"], [\"*\", \"*\"], [\"*\", \"*\"]");
    }
}

TEST_F(CsvConvertorTest, AFileThatCannotBeOpenedEndsTheJobAndKeepsWhatWasWritten)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    SetBlock(*buffer, {1.0}, stamp);
    CsvConvertor job(true, "");
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "first"));
    // The folder "missing" does not exist and the job does not make it, so opening this file
    // fails.
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "missing" / "second"));
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "third"));
    RunJob(job);
    EXPECT_TRUE(fs::exists(tmp / "first.csv"));
    EXPECT_FALSE(fs::exists(tmp / "third.csv"));
    std::uint64_t done = 0, total = 0;
    job.GetProgress(done, total);
    // Only the first entry counts as done; the total still includes the one that failed and the
    // one that was not tried.
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(total, 3u);
}

}  // namespace

namespace {

TEST_F(CsvConvertorTest, AValueKindWritesItsTrendTable)
{
    const fs::path data = tmp / "data";
    fs::create_directories(data);
    {
        // The writer lives in a block of its own, so it is destroyed before the reader opens the
        // same data.
        auto writer = MakeBuffer(DATA_TYPE_WIDEBAND);
        ASSERT_TRUE(writer->OpenDataFile(km7test::WidePath(data), km7test::WidePath(data)));
        ASSERT_TRUE(writer->BeginDataFile(km7test::WidePath(data)));
        for (int i = 0; i < 3; ++i) {
            auto& kind = dynamic_cast<DataBufferKind&>(*writer);
            auto* values = dynamic_cast<ValueKindStore*>(&kind.Store());
            ASSERT_NE(values, nullptr);
            // The first value differs from block to block and is the one searched for in the rows
            // below.
            values->values = {1.0 + i, 30.0, 5.0, 0.0};
            BlockHeader header;
            header.timeStamp = stamp + static_cast<std::uint64_t>(i) * 10'000'000ull;
            header.lineCount = writer->GetLiveHeader().lineCount;
            header.averages = 1;
            // With true, true the block goes into the data file: the reader below finds three of
            // them. The tests that need only a current block pass false, false.
            ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
        }
    }
    auto stored = MakeBuffer(DATA_TYPE_WIDEBAND);
    ASSERT_TRUE(stored->OpenDataFile(km7test::WidePath(data), km7test::WidePath(data)));
    ASSERT_EQ(stored->GetHistory().Count(), 3u);
    // Only the stored trend can be exported here; the opened buffer has no current block to offer.
    EXPECT_FALSE(CsvConvertor::CsvExportable(stored.get(), true));
    ASSERT_TRUE(CsvConvertor::CsvExportable(stored.get(), false));
    CsvConvertor job(false, "");
    job.AddEntry(stored.get(), km7test::WidePath(tmp / "trend"));
    RunJob(job);
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(tmp / "trend.csv");
    const std::string text(bytes.begin(), bytes.end());
    // The literal is split after the byte-order mark because the d and a of "date" are hexadecimal
    // digits and would be read as part of the last escape.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF" "date / time;Spectrum01", 0), 0u) << text;
    for (int i = 0; i < 3; ++i) {
        // Begins with the line break before it, so the time must stand at the start of a row; the
        // closing separator shows that the number ends there.
        const std::string row =
            "\r\n2024-03-05 14:07:" + std::string(i == 0 ? "09" : i == 1 ? "10" : "11") + ".250;" + CsvNumber(1.0 + i) + ";";
        EXPECT_NE(text.find(row), std::string::npos) << row << " in\n" << text;
    }
    // One head and three rows, each ended by one line break; a trend table has no header line
    // above its head.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

}  // namespace

namespace {

TEST_F(CsvConvertorTest, ADensityWritesOnlyItsOwnTable)
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_DENSITY;
    settings.baseDataType = DATA_TYPE_DC;
    auto buffer = DataBuffer::CreateByType(DATA_TYPE_DENSITY, DATA_TYPE_DC, settings);
    ASSERT_NE(buffer, nullptr);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = 7;
    buffer->GetDefinition().content.itemKind = ItemContent::MEASUREMENT;
    auto& density = dynamic_cast<DataBufferDensity&>(*buffer);
    // Five samples, among them a negative one and a zero; all are counted, as the "total: 5;"
    // below shows.
    for (const double x : {0.5, 1.5, 1.6, -3.0, 0.0}) {
        density.Distribution().Add(x);
    }
    BlockHeader header;
    header.timeStamp = stamp;
    header.lineCount = 1;
    header.elapsedSeconds = 60;
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    ASSERT_TRUE(CsvConvertor::CsvExportable(buffer.get(), true));
    // The buffer writes its own report first, and the file must be just that text after the
    // byte-order mark.
    std::ostringstream table;
    buffer->WriteTextReport(table);
    // The note is given although it must not appear: the comparison below would fail on any header
    // the job added.
    CsvConvertor job(true, "note");
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "density"));
    RunJob(job);
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(tmp / "density.csv");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xEF\xBB\xBF" + table.str());
    EXPECT_NE(table.str().find("total: 5;"), std::string::npos) << table.str();
}

}  // namespace

namespace {

TEST_F(CsvConvertorTest, AFrequencyResponseWritesItsSignalsOverTheLines)
{
    auto buffer = MakeBuffer(DATA_TYPE_FRESP);
    // The three lists are the real part, the imaginary part and the coherence. Amplitude and phase
    // are derived from the first two, so their cells are left open.
    SetFrfBlock(*buffer, {1.0, 2.0, 3.0}, {0.5, 0.25, -1.0}, {0.9, 0.95, 1.0}, stamp);
    CsvConvertor job(true, "");
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "frf"));
    RunJob(job);
    // Header, head (x axis and Re, Im, A, P, Coh), one line per line.
    ExpectRows(tmp / "frf.csv", "[\"u:*\", \"ch:*\", \"n:3\", \"d:*\", \"t:*\", \"s:*\", \"sensor: *\"],"
                                "[\"*\", \"Re*\", \"Im*\", \"A*\", \"P*\", \"Coh*\"],"
                                "[\"*\", \"1.00000\", \"0.500000\", \"*\", \"*\", \"0.900000\"],"
                                "[\"*\", \"2.00000\", \"0.250000\", \"*\", \"*\", \"0.950000\"],"
                                "[\"*\", \"3.00000\", \"-1.00000\", \"*\", \"*\", \"1.00000\"]");
}

}  // namespace

namespace {

// The rows of a CSV file after its byte-order mark, split at CR LF, the cells at ";".
std::vector<std::vector<std::string>> CsvRows(const fs::path& file)
{
    // Binary mode keeps CR LF as it is in the file, so the split below tests the real line ends.
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    // A row counts only when its CR LF is found; text after the last one is dropped, so an
    // unfinished line shows up as a missing row.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<std::string> cells;
        std::stringstream line(text.substr(start, end - start));
        // getline gives no cell after a closing separator: "a;b;" has two cells, "a;;b" has three,
        // and an empty line has none.
        for (std::string cell; std::getline(line, cell, ';');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The values become the current block of a kind whose arrays have their own sizes.
void SetKindBlock(DataBuffer& buffer, const std::vector<double>& values, std::uint64_t stamp)
{
    const int n = static_cast<int>(values.size());
    // Comes first, so that the pointer below is taken into arrays that already have room for all
    // the values.
    buffer.Resize(n);
    // Orders keep their amplitudes in an array of their own; for other kinds the cast gives null
    // and the main array is used.
    auto* orders = dynamic_cast<DataBufferOrda*>(&buffer);
    double* main = orders != nullptr ? orders->Arrays().amplitudes.data() : buffer.GetMainArray();
    ASSERT_NE(main, nullptr);
    std::copy(values.begin(), values.end(), main);
    BlockHeader header;
    header.lineCount = n;
    header.timeStamp = stamp;
    header.averages = 1;
    ASSERT_TRUE(buffer.SetBlockHeader(header, false, false));
}

// An octave spectrum writes one line per band, labelled with the band's centre as the octave graph
// labels it; the orders one line per order, the half order only when the measurement has it.
TEST_F(CsvConvertorTest, OctaveBandsAndOrdersAreTheRowsOfTheirKinds)
{
    auto octave = MakeBuffer(DATA_TYPE_OCTAVE_SPECTRUM);
    const OctaveBandLayout layout = OctaveLayoutOf(octave->GetLiveSettings());
    // One octave more than octaveCount says: 3 bands per octave and an octaveCount of 9, for
    // example, would make 30 bands.
    const int bands = layout.bank.bandsPerOctave * (layout.bank.octaveCount + 1);
    ASSERT_GT(bands, 2);
    std::vector<double> centres(static_cast<std::size_t>(bands));
    SignalAnalysis::OctaveBandFrequencies(layout.bank.inputRate, layout.bank.bandsPerOctave, centres.data(), bands);
    std::vector<double> levels;
    for (int i = 0; i < bands; ++i)
        levels.push_back(1.0 + i);
    // An ASSERT that fails inside SetKindBlock would leave only that helper; this wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(SetKindBlock(*octave, levels, stamp));

    auto orders = MakeBuffer(DATA_TYPE_ORDERS);
    orders->GetLiveSettings().block.orders.orders.maxOrder = 4;
    orders->GetLiveSettings().block.orders.orders.halfOrder = false;
    // The first value, 9, belongs to the half order, which is switched off and must not appear.
    // After it, order k has the value k, so a shift by one place would show.
    ASSERT_NO_FATAL_FAILURE(SetKindBlock(*orders, {9.0, 1.0, 2.0, 3.0, 4.0}, stamp));
    ASSERT_TRUE(CsvConvertor::CsvExportable(orders.get(), true));

    CsvConvertor job(true, "");
    job.AddEntry(octave.get(), km7test::WidePath(tmp / "octave"));
    job.AddEntry(orders.get(), km7test::WidePath(tmp / "orders"));
    RunJob(job);

    const auto octaveRows = CsvRows(tmp / "octave.csv");
    // Row 0 is the header and row 1 the head, so band i is in row 2 + i.
    ASSERT_EQ(octaveRows.size(), static_cast<std::size_t>(2 + bands)) << "header, head and a line per band";
    EXPECT_EQ(octaveRows[1].at(0), "f[Hz]");
    for (int i = 0; i < bands; ++i) {
        const auto& row = octaveRows[static_cast<std::size_t>(2 + i)];
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(row[0], platform::WideToUtf8(OctaveLabelText(centres[static_cast<std::size_t>(i)],
                                                               layout.bank.bandsPerOctave)));
        EXPECT_EQ(row[1], CsvNumber(1.0 + i));
    }

    const auto orderRows = CsvRows(tmp / "orders.csv");
    ASSERT_EQ(orderRows.size(), 2u + 4u) << "orders 1 to 4, no half order";
    for (int order = 1; order <= 4; ++order) {
        // Order 1 is in row 2, right after header and head.
        EXPECT_EQ(orderRows[static_cast<std::size_t>(1 + order)].at(0), platform::WideToUtf8(FormatOrder(order)));
        EXPECT_EQ(orderRows[static_cast<std::size_t>(1 + order)].at(1), CsvNumber(order));
    }
}

// "csv in view unit": the spectrum's values as its graph shows them (the graph's unit and
// detection); off, as stored. The trend table follows the same setting.
TEST_F(CsvConvertorTest, InViewUnitsTheValuesAreThoseOfTheGraph)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    buffer->GetLiveSettings().SetUnit(&UNIT_MM_S);
    buffer->GetMeasSettings().extended.graphUnit = UNIT_IPS;
    buffer->GetMeasSettings().extended.detect = 1;  // peak
    // 25.4 mm/s are 1 ips, and peak is RMS times the square root of 2, so the view shows 1.41421
    // and, for 50.8, 2.82843.
    SetBlock(*buffer, {25.4, 50.8}, stamp);
    for (const bool view : {true, false}) {
        CsvConvertor job(true, "");
        job.SetViewUnits(view);
        const fs::path file = tmp / (view ? "view" : "stored");
        job.AddEntry(buffer.get(), km7test::WidePath(file));
        RunJob(job);
        // The job appended the extension, so it is added here to find the file.
        const auto rows = CsvRows(fs::path(file.string() + ".csv"));
        ASSERT_EQ(rows.size(), 4u);
        // The unit names the detection of the values, as the graph's axis does.
        EXPECT_EQ(rows[1].at(1), view ? "Spectrum01[ips 0-P]" : "Spectrum01[mm/s RMS]");
        EXPECT_EQ(rows[0].at(4), view ? "eu:ips 0-P" : "eu:mm/s RMS");
        EXPECT_EQ(rows[2].at(1), view ? CsvNumber(std::sqrt(2.0)) : CsvNumber(25.4));
        EXPECT_EQ(rows[3].at(1), view ? CsvNumber(2.0 * std::sqrt(2.0)) : CsvNumber(50.8));
    }
    // A unit of another quantity is no view unit: the stored one stays.
    buffer->GetMeasSettings().extended.graphUnit = UNIT_HZ;
    buffer->GetMeasSettings().extended.detect = 0;
    // Asks for the columns directly, without a job or a file, with view units switched on.
    const std::vector<BufferColumn> columns = BufferColumns(*buffer, ColumnTable::Block, true);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].unit, L"mm/s RMS");
    // Lines count from 0, so this is the second value, unchanged because hertz cannot express a
    // velocity.
    EXPECT_DOUBLE_EQ(columns[0].Value(1), 50.8);
}

// A graph that shows an acceleration spectrum as velocity integrates it line by line: the export
// in view units gives those values, in the graph's unit, and says so in "eu:" and the head.
TEST_F(CsvConvertorTest, AnIntegratingGraphGivesTheIntegratedLinesInItsUnit)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    buffer->GetLiveSettings().SetUnit(&UNIT_M_S2);
    buffer->GetMeasSettings().extended.graphUnit = UNIT_MM_S;
    buffer->GetMeasSettings().extended.detect = 3;  // RMS
    const std::vector<double> accelerations{0.5, 1.0, 2.0, 4.0};
    SetBlock(*buffer, accelerations, stamp, NoValue(), 10.0);
    const double f0 = buffer->GetXOrigin();
    const double df = buffer->GetLineStep();
    // The expected values are divided by the frequency, so a first line at 0 Hz would have no
    // finite result.
    ASSERT_GT(f0, 0.0);
    ASSERT_GT(df, 0.0);
    // SetViewUnits is not called: the integrated values show that view units are what a job uses
    // by default.
    CsvConvertor job(true, "");
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "velocity"));
    RunJob(job);
    // Read back with python's csv module: the header, the head and every line's value.
    std::string rows = "[\"u:*\", \"ch:*\", \"n:4\", \"d:*\", \"eu:mm/s RMS\", \"t:*\", \"s:-\", \"sensor: *\"],"
                       "[\"f[Hz]\", \"Spectrum01[mm/s RMS]\"]";
    for (std::size_t j = 0; j < accelerations.size(); ++j) {
        // v = a / (2 pi f), in mm/s.
        const double f = f0 + static_cast<double>(j) * df;
        // The factor 1000 turns m/s into mm/s. At 10 Hz, 1 m/s2 gives 1 / 62.83 = 0.0159155 m/s,
        // written as 15.9155.
        rows += ", [\"*\", \"" + CsvNumber(accelerations[j] / (2.0 * M_PI * f) * 1000.0) + "\"]";
    }
    ExpectRows(tmp / "velocity.csv", rows);
}

// The x step reads back as the number it is: 1/4096 s is no 4095.99 Hz.
TEST_F(CsvConvertorTest, TheStepHasTheDigitsToReadItBack)
{
    auto buffer = MakeBuffer(DATA_TYPE_TIME);
    buffer->GetLiveSettings().SetUnit(&UNIT_MM_S);
    SetBlock(*buffer, {1.0, 2.0, 3.0}, stamp);
    const double step = buffer->GetLineStep();
    ASSERT_GT(step, 0.0);
    char six[32];
    std::snprintf(six, sizeof six, "%g", step);
    // Guards the test itself: if six digits were enough for this step, a shortened number would
    // pass as well. 1/4096 is 0.000244140625, but six digits give 0.000244141.
    ASSERT_NE(std::stod(six), step) << "the case needs a step of more than six digits";
    CsvConvertor job(true, "");
    job.AddEntry(buffer.get(), km7test::WidePath(tmp / "waveform"));
    RunJob(job);
    const auto rows = CsvRows(tmp / "waveform.csv");
    ASSERT_GE(rows.size(), 1u);
    // Looks for the cell by its prefix, so the test does not depend on its position in the header.
    const auto cell = std::find_if(rows[0].begin(), rows[0].end(), [](const std::string& c) { return c.rfind("d:", 0) == 0; });
    ASSERT_NE(cell, rows[0].end());
    // Exact equality is meant: the digits in the file must give back the very same double.
    EXPECT_EQ(std::stod(cell->substr(2)), step) << *cell;
}

// The "ch:" text: the channels from 1, a second channel group after the separator, a channel
// named once, DC channels as DC, a density by the channel of the kind it evaluates.
TEST(CsvChannelsText, ChannelsOfTheKinds)
{
    // Both types are set before LoadKindDefaults, which has to know the kind whose defaults it
    // loads.
    const auto settings = [](DataType type) {
        DataCellTypeParam s;
        s.dataType = type;
        s.baseDataType = type;
        s.LoadKindDefaults();
        return s;
    };
    DataCellTypeParam spectrum = settings(DATA_TYPE_SPEC);
    // Stored channels count from 0, the text from 1: channel 2 is shown as 3.
    spectrum.block.spectrum.channel = 2;
    EXPECT_EQ(GetMeasChannelsText(spectrum, L" and "), L"3");

    DataCellTypeParam frf = settings(DATA_TYPE_FRESP);
    frf.block.fresp.channel = 0;
    frf.block.fresp.channel2 = 1;
    // Both channels are in the same group, so a plain comma joins them and the given separator is
    // not used.
    EXPECT_EQ(GetMeasChannelsText(frf, L" and "), L"1,2");
    // Channel 5 lies in another group than channel 0, which is where the given separator comes in.
    frf.block.fresp.channel2 = 5;
    EXPECT_EQ(GetMeasChannelsText(frf, L" and "), L"1 and 6");

    DataCellTypeParam record = settings(DATA_TYPE_RECORD);
    record.block.record.signalSource.acEnabled = {1, 1, 0, 0};
    record.block.record.recordSettings.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
    // Trigger channel 1 is the second recorded channel; listing it again would give "1,2,2".
    record.block.record.recordSettings.trigChannel = 1;
    EXPECT_EQ(GetMeasChannelsText(record, L","), L"1,2") << "the trigger channel is one of the recorded ones";

    DataCellTypeParam density;
    density.dataType = DATA_TYPE_DENSITY;
    density.baseDataType = DATA_TYPE_SPEC;
    density.LoadKindDefaults();
    // The density has no channel of its own here: it is set in the spectrum settings of its base
    // kind, and 3 is shown as 4.
    density.block.spectrum.channel = 3;
    EXPECT_EQ(GetMeasChannelsText(density, L","), L"4");
}

}  // namespace
