/*
 * Checks the WAV files built by WavConvertor from the outside, through a Python reader that
 * returns their header fields and sample codes as JSON. The first tests pass samples straight to
 * BuildFile and look at rounding, clipping, sizes and a spectrum peak; one file is also read back
 * as a record. The last test runs the whole job on an orbit and a time buffer: first empty, then
 * filled, then with a path that cannot be created. For that the buffer must be sized, filled,
 * given its block header and recomputed, in this order.
 */
#include "jobs/WavConvertor.hpp"

#include "buffers/BlockHeader.hpp"
#include "buffers/BufferKinds.hpp"
#include "platform/WideText.hpp"
#include "sources/RecordWav.hpp"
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

// The python that has numpy for the spectrum check: the system one, else the test python.
std::string ConvertorNumpyPython()
{
    if (std::filesystem::exists("/usr/bin/python3") &&
        std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0) {
        return "/usr/bin/python3";
    }
    return km7test::Python3();
}

class WavExportTest : public testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::filesystem::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The stream is closed when the function returns, so the caller finds the complete file
        // under this path.
        return path;
    }

    // What the independent reader makes of a file; null when it refused it.
    Json::Value ReadWithPython(const std::filesystem::path& file, bool peak = false)
    {
        // The peak search is the part that needs numpy; plain reading works with the test
        // interpreter.
        const std::string python = peak ? ConvertorNumpyPython() : km7test::Python3();
        if (python.empty()) {
            ADD_FAILURE() << "no python";
            return Json::Value();
        }
        const std::filesystem::path out = m_dir / "reader.json";
        const std::string command = python + " '" + KM7_TEST_DATA_DIR + "/wav_reader.py' '" + file.string() + "'" +
                                    (peak ? " --peak" : "") + " > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(status, 0) << text.str();
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(builder, text, &value, &errors)) << errors << text.str();
        return value;
    }

    km7test::TempDir m_dir;
};

// Turns a JSON array into numbers, so that a failed comparison prints the two lists side by side.
std::vector<std::int64_t> Codes(const Json::Value& channel)
{
    std::vector<std::int64_t> codes;
    for (const Json::Value& v : channel) {
        codes.push_back(v.asInt64());
    }
    return codes;
}

}  // namespace

TEST_F(WavExportTest, SixteenBitCodesAndMarksAsAnOutsideReaderSeesThem)
{
    const WavSampleCoder coder(10.0, 1);
    // The second argument 1 of the coder selects 16 bits and 0 selects 24. The marks go into a
    // second channel of the same width.
    const auto file = Write("fs10.wav", WavConvertor::BuildFile(coder, {10.0, -10.0, 5.0, 20.0}, {1, 0, 2, 3}, 8192, L"mm/s"));
    const Json::Value read = ReadWithPython(file);
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(read["channels"].asInt(), 2);
    EXPECT_EQ(read["bits"].asInt(), 16);
    EXPECT_EQ(read["rate"].asInt(), 8192);
    // 5 of 10 is 16383.5 and rounds up to 16384, while 20 lies beyond the full scale and is held
    // at 32767. The negative end is -32767, so the range is symmetric.
    EXPECT_EQ(Codes(read["codes"][0]), (std::vector<std::int64_t>{32767, -32767, 16384, 32767}));
    // Bit 0 of the marks.
    EXPECT_EQ(Codes(read["codes"][1]), (std::vector<std::int64_t>{32767, 0, 0, 32767}));
    EXPECT_EQ(read["info"][0]["scale"].asDouble(), 10.0);
    EXPECT_EQ(read["info"][0]["sensitivity"].asDouble(), 1.0);
    EXPECT_EQ(read["info"][0]["unit"].asString(), "mm/s");
    EXPECT_EQ(read["info"][1]["scale"].asDouble(), 1.0);
    EXPECT_EQ(read["info"][1]["unit"].asString(), "$");
}

TEST_F(WavExportTest, TwentyFourBitFileSizesAndASinePeak)
{
    const int n = 8192;
    std::vector<double> sine(n);
    for (int i = 0; i < n; ++i) {
        // 8192 samples at 8192 Hz last one second, so the spectrum has a resolution of 1 Hz and
        // 1000 Hz falls exactly on a line. The amplitude 1.2 stays below the full scale of 1.5, so
        // nothing is clipped.
        sine[static_cast<std::size_t>(i)] = 1.2 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 8192.0);
    }
    const auto file = Write("sine.wav", WavConvertor::BuildFile(WavSampleCoder(1.5, 0), sine, {}, 8192, L"g"));
    // Two channels of three bytes make 6 bytes per frame, and the marks channel is there although
    // no marks were passed. With 8192 frames the file has 188 + 49152 = 49340 bytes.
    EXPECT_EQ(std::filesystem::file_size(file), 188u + 6u * n);
    const Json::Value read = ReadWithPython(file, true);
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(read["size"].asInt64(), 188 + 6 * n);
    // The RIFF size leaves out the first 8 bytes of the file, hence 180 instead of 188.
    EXPECT_EQ(read["chunkSize"].asInt64(), 180 + 6 * n);
    EXPECT_EQ(read["dataSize"].asInt64(), 6 * n);
    EXPECT_NEAR(read["peak"].asDouble(), 1000.0, 1.0);

    // The same file read back as a record: its unit, sensitivity and values.
    const std::shared_ptr<RecordWav> wav = MakeRecordWav(platform::Utf8ToWide(file.string()));
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->GetSensor(0)->unit, UNIT_G);
    EXPECT_EQ(wav->GetSensor(0)->sensitivity, 1.0f);
    EXPECT_TRUE(wav->GetSensor(1)->unit.IsUser());
    EXPECT_EQ(wav->GetSensor(1)->unit.ToText(), L"$");
    // Puts the reader at the start of the data before the first block is fetched.
    ASSERT_TRUE(wav->Restart());
    const auto length = static_cast<std::uint32_t>(::RecordFormat::GetBlockSize(wav->GetHeader()));
    std::vector<std::uint8_t> block(length);
    ASSERT_TRUE(wav->ReadBlock(block.data(), length));
    // Frame 2 of channel 1, in record codes of full scale 13800.
    const std::uint8_t* p = block.data() + 2 * 6;
    std::int32_t code = p[0] | p[1] << 8 | p[2] << 16;
    // Extends the sign of the 24-bit number: 0xFFFFFF becomes 0x7FFFFF after the exclusive or, and
    // minus 0x800000 gives -1.
    code = (code ^ 0x800000) - 0x800000;
    // The value was rounded twice, once in the file at full scale 1.5 and once in the record at
    // 13800, so one step of each is allowed. sine[2] is about 1.199, close to record code 729.
    EXPECT_NEAR(code * 13800.0 / 8388607.0, sine[2], 13800.0 / 8388607.0 + 1.5 / 8388607.0);
}

TEST(WavConvertorNames, SuffixGoesBeforeTheExtension)
{
    const struct {
        const wchar_t* path;
        const wchar_t* named;
    } cases[] = {
        {L"/d/wav/orbit.wav", L"/d/wav/orbit_A.wav"},
        {L"/d/wav/orbit", L"/d/wav/orbit_A"},
        {L".wav", L".wav_A"},
        {L"/d/v1.2/orbit", L"/d/v1.2/orbit_A"},
        {L"a.b.wav", L"a.b_A.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WavConvertor::InsertSuffix(c.path, L"_A"), c.named);
    }
}

TEST_F(WavExportTest, OrbitGivesFilesAAndBAndATimeBufferOne)
{
    for (const DataType type : {DATA_TYPE_ORBIT, DATA_TYPE_TIME}) {
        SCOPED_TRACE(type);
        DataCellTypeParam settings;
        settings.dataType = type;
        settings.baseDataType = type;
        settings.LoadKindDefaults();
        std::unique_ptr<DataBuffer> buffer = DataBuffer::CreateByType(type, 1, settings);
        buffer->GetLiveSettings() = settings;
        const std::wstring path = platform::Utf8ToWide((m_dir / (type == DATA_TYPE_ORBIT ? "orbit.wav" : "time.wav")).string());
        {
            // Nothing to export yet: nothing is written.
            WavConvertor empty;
            EXPECT_FALSE(WavConvertor::CanConvert(buffer.get()));
            // Starting without data must be harmless: the job object goes out of scope at once,
            // and no file may appear.
            empty.SetSource(buffer.get(), &path, 1.0, 1);
            empty.Start();
        }
        EXPECT_FALSE(std::filesystem::exists(m_dir / (type == DATA_TYPE_ORBIT ? "orbit_A.wav" : "time.wav")));
        const int n = 16;
        // Probes at 0° and 90°, so the orbit's x and y are the two signals.
        ChannelSetup& channels = buffer->GetLiveChannels();
        channels.sensors.resize(2);
        channels.sensors[0].angle = 0.0f;
        channels.sensors[1].angle = 90.0f;
        buffer->Resize(n);
        // Both buffer kinds hand out the same array type, so one loop can fill either. The pointer
        // leads into the buffer and is valid only while that buffer exists.
        auto* store = type == DATA_TYPE_ORBIT ? &dynamic_cast<DataBufferOrbit*>(buffer.get())->Arrays()
                                              : &dynamic_cast<DataBufferTime*>(buffer.get())->Arrays();
        for (int i = 0; i < n; ++i) {
            // Channel 1 rises from 0 to 7.5 and, for the orbit, channel 2 falls from 0 to -3.75.
            // Frame 3 alone carries a mark.
            store->arrays[0][static_cast<std::size_t>(i)] = i * 0.5;
            if (type == DATA_TYPE_ORBIT) {
                store->arrays[1][static_cast<std::size_t>(i)] = -i * 0.25;
            }
            store->flags[static_cast<std::size_t>(i)] = i == 3 ? 1 : 0;
        }
        BlockHeader header;
        header.lineCount = n;
        header.averages = 1;
        // Until the header with its line count is set, CanConvert refused the buffer; after this
        // and Recompute it has to accept it.
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        buffer->Recompute();
        ASSERT_TRUE(WavConvertor::CanConvert(buffer.get()));
        // The proposal is the largest magnitude in the buffer, here 15 × 0.5, so that the peak
        // just fills the range.
        EXPECT_DOUBLE_EQ(WavConvertor::GetFullScaleProposal(buffer.get()), 7.5);
        {
            WavConvertor job;
            job.SetSource(buffer.get(), &path, WavConvertor::GetFullScaleProposal(buffer.get()), 1);
            job.Start();
            job.WaitForEnd();
            std::uint64_t done = 0;
            std::uint64_t total = 0;
            job.GetProgress(done, total);
            // Progress counts files: two for an orbit, one for a time signal.
            EXPECT_EQ(done, type == DATA_TYPE_ORBIT ? 2u : 1u);
            EXPECT_EQ(done, total);
        }
        {
            // A file that cannot be made: the job asks (no window here answers) and counts nothing.
            const std::wstring nowhere = platform::Utf8ToWide((m_dir / "no" / "such.wav").string());
            WavConvertor job;
            job.SetSource(buffer.get(), &nowhere, 7.5, 0);
            job.Start();
            job.WaitForEnd();
            // Starts at 9, so that the 0 below shows that GetProgress really wrote the value.
            std::uint64_t done = 9;
            std::uint64_t total = 0;
            job.GetProgress(done, total);
            EXPECT_EQ(done, 0u);
            EXPECT_FALSE(std::filesystem::exists(m_dir / "no"));
        }
        const std::vector<std::string> files =
            type == DATA_TYPE_ORBIT ? std::vector<std::string>{"orbit_A.wav", "orbit_B.wav"} : std::vector<std::string>{"time.wav"};
        for (std::size_t f = 0; f < files.size(); ++f) {
            SCOPED_TRACE(files[f]);
            const Json::Value read = ReadWithPython(m_dir / files[f]);
            ASSERT_TRUE(read.isObject());
            EXPECT_EQ(read["rate"].asInt64(), settings.GetSampleRate());
            const std::vector<std::int64_t> codes = Codes(read["codes"][0]);
            ASSERT_EQ(codes.size(), static_cast<std::size_t>(n));
            // File A ends at its full scale, 7.5. File B ends at half of it: -16383.5, which
            // lround takes away from zero to -16384.
            EXPECT_EQ(codes[15], f == 0 ? 32767 : std::lround(-3.75 / 7.5 * 32767));
            // The marked frame stands at full scale and the next one is back at 0, so the mark is
            // one sample long. Both orbit files carry it.
            EXPECT_EQ(Codes(read["codes"][1])[3], 32767);
            EXPECT_EQ(Codes(read["codes"][1])[4], 0);
        }
    }
}
