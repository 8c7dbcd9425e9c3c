/*
 * Records small projects with known signals, converts them to CSV and checks the text that comes
 * out. Record writes through the real ProjectRecorder, and Conversion then reads the record from
 * the same temporary folder. An external Python script compares the samples with the raw data,
 * while head lines and trigger lines are compared character by character. The last test covers a
 * refused overwrite, a damaged block and a record that does not exist.
 */
#include "jobs/RecordCsvExport.hpp"

#include "platform/WideText.hpp"
#include "projects/ProjectRecorder.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Prefers the system interpreter, but only if it can import numpy. The fallback is not tried for
// numpy here, and an empty result fails the test that asks for it.
std::string NumpyPython()
{
    if (std::filesystem::exists("/usr/bin/python3") &&
        std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0) {
        return "/usr/bin/python3";
    }
    return km7test::Python3();
}

// Opened in binary mode so that the "\r\n" line ends arrive unchanged. A file that cannot be
// opened gives an empty string.
std::string CsvReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CsvListener : ILongProcessListener {};

class RecordCsvTest : public testing::Test {
protected:
    // 25600 Hz, AC 1 and 3 in mm/s (sensitivities 2 and 0.5), DC 2 in V, the trigger on;
    // `blocks` blocks of two sines, DC words 1000 × (block + 1) and a mark every 100 frames.
    void Record(const std::wstring& name, int blocks)
    {
        // Qualified because a global RecordInfo exists as well, and the using directive would make
        // the bare name ambiguous.
        k6120::RecordInfo info;
        info.format.sampleRate = 25600;
        info.format.acEnabled = {1, 0, 1, 0};
        info.format.dcEnabled = {0, 1, 0, 0};
        info.format.speedEnabled = 1;
        info.sensors[0].sensitivity = 2.0f;
        info.sensors[0].unit = UNIT_MM_S;
        info.sensors[2].sensitivity = 0.5f;
        info.sensors[2].unit = UNIT_MM_S;
        info.dcChannels[1].unit = UNIT_V;
        ASSERT_EQ(CreateRecorderProject(m_dir.Wide(), name), 0);
        ProjectRecorder recorder;
        ASSERT_EQ(recorder.Open(m_dir.Wide(), name), 0);
        ASSERT_EQ(recorder.StartRecordingAt(info, 0x01DC000000000000ull, 0), 0);
        const std::size_t samples = k6120::RecordFormat::GetSamplesPerBlock(info);
        for (int b = 0; b < blocks; ++b) {
            // Holds only the channels that are switched on, without gaps: index 0 is AC 1 and
            // index 1 is AC 3.
            std::vector<std::vector<double>> channels(2, std::vector<double>(samples));
            std::vector<std::uint8_t> tacho(samples / 8, 0);
            for (std::size_t i = 0; i < samples; ++i) {
                // Counts on across blocks, so the sines and the trigger marks run through a block
                // border without a jump.
                const double t = static_cast<double>(static_cast<std::size_t>(b) * samples + i);
                // A period of 64 samples is 400 Hz at 25600 samples per second.
                channels[0][i] = 5000.0 * std::sin(2.0 * std::numbers::pi * t / 64.0);
                channels[1][i] = -1234.5 * std::cos(2.0 * std::numbers::pi * t / 300.0) + 0.001;
                if (static_cast<std::size_t>(t) % 100 == 0) {
                    // One bit per sample, lowest bit first: the mark at sample 100 of the first
                    // block is bit 4 of byte 12.
                    tacho[i / 8] = static_cast<std::uint8_t>(tacho[i / 8] | 1u << (i % 8));
                }
            }
            std::vector<std::uint8_t> block;
            ASSERT_TRUE(BuildRecordBlock(info, channels, tacho, static_cast<std::uint8_t>(b), block));
            // DC word of channel 2 in the status at the end, big-endian.
            std::uint8_t* status = block.data() + block.size() - 16;
            // The first block gets 1000, stored as 0x03 and 0xE8, the second 2000, stored as 0x07
            // and 0xD0.
            const auto word = static_cast<std::uint16_t>(1000 * (b + 1));
            status[9] = static_cast<std::uint8_t>(word >> 8);
            status[10] = static_cast<std::uint8_t>(word);
            // Has to come after the DC word is written, because the seal is made over the finished
            // status bytes. The block number is the one given to BuildRecordBlock.
            SealBlockTrailer(std::span<std::uint8_t, 16>(status, 16), static_cast<std::uint8_t>(b));
            ASSERT_TRUE(recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size())));
        }
        ASSERT_EQ(recorder.StopRecording(RecordTail{}), 0);
    }

    // Each test gets its own fixture object and so its own folder.
    km7test::TempDir m_dir;
};

}  // namespace

TEST_F(RecordCsvTest, PythonCsvReadsTheHeadAndEveryDecodedSample)
{
    Record(L"rec1", 2);
    const std::filesystem::path out = m_dir / "csv";
    std::filesystem::create_directories(out);
    auto creator = std::make_shared<Tools::RecordConverterCreator>(std::make_shared<Tools::EcoderCsvCreator>());
    CsvListener listener;
    Conversion conversion(m_dir.Wide(), platform::Utf8ToWide(out.string()), {L"rec1"}, creator, &listener);
    ASSERT_EQ(conversion.Run(), 0);
    const std::filesystem::path csv = out / "rec1.csv";
    ASSERT_TRUE(std::filesystem::exists(csv));
    const std::string text = CsvReadText(csv);
    // The first line break is at offset 9, so a search from 15 finds the end of the second line.
    EXPECT_EQ(text.substr(0, text.find("\r\n", 15) + 2), "fs:25600;\r\nAC1[mm/s];AC3[mm/s];DC2[V];TRIG;\r\n");

    const std::string python = NumpyPython();
    ASSERT_FALSE(python.empty());
    const std::filesystem::path report = m_dir / "check.txt";
    // The last arguments repeat the settings in Record (rate, AC places, sensitivities, DC place,
    // trigger) and must change along with them. Error output goes into the report too, so a
    // failure shows its cause.
    const std::string command = python + " '" + KM7_TEST_DATA_DIR + "/record_csv_check.py' '" + (m_dir / "rec1" / "data").string() +
                                "' '" + csv.string() + "' 25600 1,3 2,0.5 2 1 > '" + report.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << CsvReadText(report);
    // An exit code of 0 alone is not enough; the script must also have reported "ok".
    EXPECT_NE(CsvReadText(report).find("ok"), std::string::npos) << CsvReadText(report);
}

TEST_F(RecordCsvTest, HeadNamesPlacesWithoutCompactingAndOnlyTheTrigger)
{
    ::RecordInfo header;
    header.sampleRate = 1024;
    header.acOn = {0, 0, 0, 1};
    header.sensors[3].unit = UNIT_G;
    // The only active channel keeps its place number 4 and does not become AC1.
    EXPECT_EQ(Tools::EncoderCsv::HeadLines(header), "fs:1024;\r\nAC4[g];\r\n");
    header.acOn = {0, 0, 0, 0};
    header.tachoOn = 1;
    EXPECT_EQ(Tools::EncoderCsv::HeadLines(header), "fs:1024;\r\nTRIG;\r\n");
    header.acOn = {1, 0, 0, 0};
    header.sensors[0].unit = UNIT_USER;
    header.sensors[0].unit.SetUser(L"");
    // A user unit with no text leaves empty brackets.
    EXPECT_EQ(Tools::EncoderCsv::HeadLines(header), "fs:1024;\r\nAC1[];TRIG;\r\n");

    // Trigger only: one "0;" or "1;" line per sample.
    header.acOn = {0, 0, 0, 0};
    const std::filesystem::path path = m_dir / "trig.csv";
    Tools::EncoderCsv encoder;
    ASSERT_EQ(encoder.Begin(platform::Utf8ToWide(path.string()), header), 0);
    Tools::DecodedBlock block;
    // Matches the number of trigger entries, one for each sample.
    block.samples = 3;
    block.trigger = {0, 1, 0};
    EXPECT_EQ(encoder.Write(block), 0);
    // The file is read only after End has finished it; unlike Begin and Write, End is checked for
    // false.
    EXPECT_FALSE(encoder.End());
    EXPECT_EQ(CsvReadText(path), "fs:1024;\r\nTRIG;\r\n0;\r\n1;\r\n0;\r\n");
}

TEST_F(RecordCsvTest, DeclinedReplaceKeepsTheFileAndDamagedBlocksFail)
{
    Record(L"rec2", 2);
    const std::filesystem::path out = m_dir / "csv";
    std::filesystem::create_directories(out);
    {
        std::ofstream(out / "rec2.csv") << "keep me";
    }
    auto creator = std::make_shared<Tools::RecordConverterCreator>(std::make_shared<Tools::EcoderCsvCreator>());
    creator->SetReplaceQuestion([](const std::wstring&) { return false; });
    CsvListener listener;
    {
        Conversion conversion(m_dir.Wide(), platform::Utf8ToWide(out.string()), {L"rec2"}, creator, &listener);
        // A declined overwrite does not count as an error.
        EXPECT_EQ(conversion.Run(), 0);
    }
    EXPECT_EQ(CsvReadText(out / "rec2.csv"), "keep me");

    // The second block's status no longer checks: 22, after the first block's lines.
    {
        // Opening for both reading and writing keeps the contents; writing alone would empty the
        // file.
        std::fstream data(m_dir / "rec2" / "data", std::ios::in | std::ios::out | std::ios::binary);
        // A block is 1024 × 49 + 16 = 50192 bytes, so offset 100383 is the last byte of the second
        // block.
        data.seekp(2 * (1024 * 49 + 16) - 1);
        data.put('\x55');
    }
    // rec2.csv still exists; with no question set, the conversion goes ahead and reaches the
    // damaged block.
    creator->SetReplaceQuestion({});
    Conversion conversion(m_dir.Wide(), platform::Utf8ToWide(out.string()), {L"rec2"}, creator, &listener);
    EXPECT_EQ(conversion.Run(), FileErrorCode::Conversion);

    // A record that does not exist cannot be read.
    Tools::RecordConverter missing(platform::Utf8ToWide((m_dir / "none").string()),
                                   platform::Utf8ToWide((out / "none.csv").string()),
                                   std::make_shared<Tools::EncoderCsv>(), nullptr);
    EXPECT_EQ(missing.Run(), FileErrorCode::Read);
}
