/*
 * Writes synthetic two-channel records through ProjectRecorder, exports them to WAV with
 * RecordConverter and compares what a separate Python reader finds with the formulas that made the
 * signal. The fixture's temporary folder holds the projects by name and a wav folder for the
 * results. A test calls Record, then Export, then ReadWithPython, each working on the files the
 * step before left there. The cases cover a fixed range, the automatic range with silence and with
 * a mix, a declined overwrite and a damaged data block.
 */
#include "jobs/RecordWavExport.hpp"

#include "platform/WideText.hpp"
#include "projects/ProjectRecorder.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "TestPaths.hpp"

using namespace k6120;

namespace {

struct WavListener : ILongProcessListener {};

constexpr int FRAMES = 8192;

class RecordWavTest : public testing::Test {
protected:
    // 8192 Hz, AC 1 (mm/s, 2 mV per unit) and AC 3 (g) with the trigger: `blocks` blocks of
    // a1 × sin and a3 × cos, a mark every 100 frames.
    void Record(const std::wstring& name, int blocks, double a1, double a3)
    {
        k6120::RecordInfo info;
        info.format.sampleRate = 8192;
        // The sample vectors below are packed: channels[0] carries AC 1 and channels[1] carries AC
        // 3, while sensors keeps the index of the input itself, hence 0 and 2.
        info.format.acEnabled = {1, 0, 1, 0};
        info.format.speedEnabled = 1;
        info.sensors[0].sensitivity = 2.0f;
        info.sensors[0].unit = UNIT_MM_S;
        info.sensors[2].unit = UNIT_G;
        // ASSERT macros return without a value, so this helper has to be void. A failure leaves
        // Record but not the test that called it.
        ASSERT_EQ(CreateRecorderProject(m_dir.Wide(), name), 0);
        ProjectRecorder recorder;
        ASSERT_EQ(recorder.Open(m_dir.Wide(), name), 0);
        ASSERT_EQ(recorder.StartRecordingAt(info, 0x01DC000000000000ull, 0), 0);
        for (int b = 0; b < blocks; ++b) {
            std::vector<std::vector<double>> channels(2, std::vector<double>(FRAMES));
            std::vector<std::uint8_t> tacho(FRAMES / 8, 0);
            for (int i = 0; i < FRAMES; ++i) {
                const auto s = static_cast<std::size_t>(i);
                // b * FRAMES + i is the time since the start of the record. 8192 is a multiple of
                // both periods, 64 and 256, so the waves run on without a step between blocks.
                channels[0][s] = Value1(b * FRAMES + i, a1);
                channels[1][s] = Value3(b * FRAMES + i, a3);
                if ((b * FRAMES + i) % 100 == 0) {
                    // One bit per frame, lowest bit first. Frame 8200 is i = 8 of block 1, so its
                    // mark is bit 0 of byte 1.
                    tacho[s / 8] = static_cast<std::uint8_t>(tacho[s / 8] | 1u << (s % 8));
                }
            }
            std::vector<std::uint8_t> block;
            ASSERT_TRUE(BuildRecordBlock(info, channels, tacho, static_cast<std::uint8_t>(b), block));
            ASSERT_TRUE(recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size())));
        }
        ASSERT_EQ(recorder.StopRecording(RecordTail{}), 0);
    }
    static double Value1(int t, double a) { return a * std::sin(2.0 * std::numbers::pi * t / 64.0); }
    static double Value3(int t, double a) { return a * std::cos(2.0 * std::numbers::pi * t / 256.0); }

    int Export(const std::vector<std::wstring>& names, const Tools::WavExportSettings& settings)
    {
        // The job gets a plain pointer to the listener, so the listener is declared first and is
        // destroyed after the job.
        WavListener listener;
        RecordConverter job(m_dir.Wide(), Out(), names, settings, 0, &listener);
        return job.Run();
    }
    std::wstring Out() const { return platform::Utf8ToWide((m_dir / "wav").string()); }

    Json::Value ReadWithPython(const std::filesystem::path& file)
    {
        const std::filesystem::path out = m_dir / "reader.json";
        // Standard error goes into the same file, so a traceback of the script appears in the
        // failure text. Each call overwrites reader.json.
        const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/wav_reader.py' '" + file.string() +
                                    "' > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(status, 0) << text.str();
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(builder, text, &value, &errors)) << text.str();
        return value;
    }

    void SetUp() override { std::filesystem::create_directories(m_dir / "wav"); }

    km7test::TempDir m_dir;
};

}  // namespace

TEST_F(RecordWavTest, LevelSetsTheFullScaleAndTheTriggerFollowsAsMarks)
{
    Record(L"rec1", 2, 400.0, -300.0);
    Tools::WavExportSettings settings;
    settings.rangeType = 0;
    settings.rangeValue = 2.5;
    settings.tacho = true;
    // No project named "missing" was recorded; the run must still return 0 and export rec1.
    ASSERT_EQ(Export({L"rec1", L"missing"}, settings), 0);
    const Json::Value read = ReadWithPython(m_dir / "wav" / "rec1.wav");
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(read["channels"].asInt(), 3);
    EXPECT_EQ(read["rate"].asInt(), 8192);
    EXPECT_EQ(read["frames"].asInt(), 2 * FRAMES);
    EXPECT_EQ(read["info"][0]["scale"].asDouble(), 2500.0);
    EXPECT_EQ(read["info"][0]["sensitivity"].asDouble(), 2.0);
    EXPECT_EQ(read["info"][0]["unit"].asString(), "mm/s");
    EXPECT_EQ(read["info"][1]["unit"].asString(), "g");
    EXPECT_EQ(read["info"][2]["scale"].asDouble(), 1.0);
    EXPECT_EQ(read["info"][2]["unit"].asString(), "");
    // Amplified by 13800 / 2500 and coded at 13800: a value v mV is the code v / 2500 × 8388607.
    const double perCode = 2500.0 / 8388607.0;
    // The stride of 97 shares no factor with the periods, so the checks fall on changing phases.
    // It meets a mark at frames 0 and 9700, one in each block.
    for (int i = 0; i < 2 * FRAMES; i += 97) {
        SCOPED_TRACE(i);
        const auto s = static_cast<Json::ArrayIndex>(i);
        // The record's own 3-byte rounding, amplified: within 8 codes.
        EXPECT_NEAR(read["codes"][0][s].asDouble(), Value1(i, 400.0) / perCode, 8.0);
        EXPECT_NEAR(read["codes"][1][s].asDouble(), Value3(i, -300.0) / perCode, 8.0);
        EXPECT_EQ(read["codes"][2][s].asInt64(), i % 100 == 0 ? 8388607 : 0);
    }
}

TEST_F(RecordWavTest, SilentRecordInAutomaticRangeStaysFinite)
{
    Record(L"quiet", 1, 0.0, 0.0);
    Tools::WavExportSettings settings;
    settings.rangeType = 2;
    ASSERT_EQ(Export({L"quiet"}, settings), 0);
    const Json::Value read = ReadWithPython(m_dir / "wav" / "quiet.wav");
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(read["channels"].asInt(), 2);
    // With a peak of 0 there is nothing to scale up to 12000, so the full scale stays at 13800,
    // which means a gain of 1.
    EXPECT_EQ(read["info"][0]["scale"].asDouble(), 13800.0);
    for (const Json::Value& code : read["codes"][0]) {
        ASSERT_EQ(code.asInt64(), 0);
    }
}

TEST_F(RecordWavTest, AutomaticRangeMixesAndScalesThePeakTo12000)
{
    Record(L"mixed", 1, 1000.0, 500.0);
    Tools::WavExportSettings settings;
    settings.rangeType = 2;
    settings.mixer = true;
    settings.tacho = true;  // no trigger channel with the mix
    settings.ac3 = 2.0;
    ASSERT_EQ(Export({L"mixed"}, settings), 0);
    const Json::Value read = ReadWithPython(m_dir / "wav" / "mixed.wav");
    ASSERT_TRUE(read.isObject());
    ASSERT_EQ(read["channels"].asInt(), 1);
    EXPECT_EQ(read["info"][0]["unit"].asString(), "mV");
    // The largest |v1 + 2 v3| becomes 12000 of the full scale 13800 / J, i.e. code 12000 / 13800 × 8388607.
    std::int64_t largest = 0;
    for (const Json::Value& code : read["codes"][0]) {
        // The type is spelled out because llabs returns long long, which need not be the same type
        // as int64_t, and std::max could then not deduce one. The absolute value matters because
        // the peak may be negative.
        largest = std::max<std::int64_t>(largest, std::llabs(code.asInt64()));
    }
    // Here the largest mix is about 1928 mV, at frame 15, so the full scale becomes about 2217 mV
    // and the peak code about 7294441.
    EXPECT_NEAR(static_cast<double>(largest), 12000.0 / 13800.0 * 8388607.0, 2.0);
    // Read at the described full scale, a code is the mixed value in mV again.
    const double perCode = read["info"][0]["scale"].asDouble() / 8388607.0;
    for (const Json::ArrayIndex i : {10u, 333u, 5000u}) {
        EXPECT_NEAR(read["codes"][0][i].asDouble() * perCode, Value1(static_cast<int>(i), 1000.0) + 2.0 * Value3(static_cast<int>(i), 500.0),
                    0.01);
    }
}

TEST_F(RecordWavTest, DeclinedReplaceKeepsTheOldFileAndADamagedBlockFails)
{
    Record(L"rec2", 2, 100.0, 100.0);
    {
        std::ofstream(m_dir / "wav" / "rec2.wav") << "old";
    }
    Tools::WavExportSettings settings;
    settings.rangeType = 1;
    {
        WavListener listener;
        RecordConverter job(m_dir.Wide(), Out(), {L"rec2"}, settings, 1, &listener);
        // Answering no must leave the existing file alone and still count as a normal end with
        // result 0.
        job.SetReplaceQuestion([](const std::wstring&) { return false; });
        EXPECT_EQ(job.Run(), 0);
    }
    std::ifstream kept(m_dir / "wav" / "rec2.wav");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "old");
    {
        std::fstream data(m_dir / "rec2" / "data", std::ios::in | std::ios::out | std::ios::binary);
        // Hits the last byte of the second block. A block has 8192 × 2 × 3 sample bytes plus 1024
        // mark bytes, which makes 49 × 1024, and 16 bytes more. Opening with in and out keeps the
        // rest of the file.
        data.seekp(2 * (1024 * 49 + 16) - 1);
        data.put('\x55');
    }
    EXPECT_EQ(Export({L"rec2"}, settings), FileErrorCode::Conversion);
}
