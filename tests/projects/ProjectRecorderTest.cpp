/*
 * Checks the recorder's files, namely header, data, preview and tail, and the calculations behind
 * them. The file tests share a helper that creates a project, opens it, starts a recording, writes
 * blocks with their preview frames and stops with a tail, in that order. The results are then read
 * by a new recorder object, by a separate Python reader or byte by byte, so that a fault in the
 * writer is not hidden by the same fault in the reader. Further tests cover sizes, trailers, the
 * checks of rate and trigger, tail comparison and the conversion of old headers, without any
 * project on disc.
 */
#include "projects/ProjectRecorder.hpp"

#include "params/MeasLimits.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/SampleEncoder.hpp"
#include "storage/StreamChunk.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// 8388607 is 2^23 - 1, the largest positive number in three signed bytes. The step is the
// tolerance when samples are read back.
constexpr double STEP = RECORD_FULL_SCALE / 8388607.0;  // one 3-byte code

k6120::RecordInfo InfoWith(std::array<std::uint8_t, 4> ac, std::array<std::uint8_t, 4> dc, std::uint8_t tacho,
                    std::uint32_t groups = 1024)
{
    k6120::RecordInfo info;
    info.format.acEnabled = ac;
    info.format.dcEnabled = dc;
    info.format.speedEnabled = tacho;
    info.groupsPerBlock = groups;
    return info;
}

// Channel c, sample i of block b: a different sine per channel, within the full scale.
double SampleOf(std::size_t c, std::size_t b, std::size_t i)
{
    // The sine runs on from block to block when a block has 128 samples, which means 16 groups of
    // 8. With larger blocks each one starts just 128 samples further on, which does not matter
    // where the samples are not compared.
    const double n = static_cast<double>(b * 128 + i);
    return (3000.0 + 2000.0 * static_cast<double>(c)) * std::sin(0.05 * (static_cast<double>(c) + 1.0) * n) +
           100.0 * static_cast<double>(c);
}

// Supplies a temporary folder, a fixed record name and the helper that fills it. The name is fixed
// because RecordPath spells it out a second time; the two must be changed together.
class RecorderFiles : public ::testing::Test {
protected:
    km7test::TempDir m_dir;
    const std::wstring m_name = L"2026_01_02_03_04_05_006";

    // A record of `blocks` blocks of `info`, with tacho bytes g % 256 and DC values 1.5, 2.5.
    void Record(const k6120::RecordInfo& info, std::size_t blocks, std::vector<std::vector<std::vector<double>>>* written = nullptr)
    {
        // A failed ASSERT in here ends this helper alone; the calling test goes on and fails at
        // its own checks.
        ASSERT_EQ(CreateRecorderProject(m_dir.Wide(), m_name), 0);
        ProjectRecorder recorder;
        ASSERT_EQ(recorder.Open(m_dir.Wide(), m_name), 0);
        ASSERT_EQ(recorder.StartRecordingAt(info, 0x01DC000000000000ull, -60), 0);
        const std::size_t samples = k6120::RecordFormat::GetSamplesPerBlock(info);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::vector<std::vector<double>> channels;
            for (std::size_t c = 0; c < 4; ++c) {
                // Channels that are off are left out, so positions close up: with AC 1 and 3 on,
                // channels[1] holds the samples of c = 2. The copy in written has the same order.
                if (k6120::RecordFormat::IsChannelOn(info, static_cast<std::uint32_t>(c))) {
                    std::vector<double> values(samples);
                    for (std::size_t i = 0; i < samples; ++i) {
                        values[i] = SampleOf(c, b, i);
                    }
                    channels.push_back(values);
                }
            }
            std::vector<std::uint8_t> tacho(info.groupsPerBlock);
            for (std::size_t g = 0; g < tacho.size(); ++g) {
                // The count runs on over block borders: with 16 groups, block 2 starts at 32.
                tacho[g] = static_cast<std::uint8_t>((b * tacho.size() + g) % 256);
            }
            std::vector<std::uint8_t> block;
            // The block number goes in as one byte and is found again as the block's counter by
            // the Python reader.
            ASSERT_TRUE(BuildRecordBlock(info, channels, tacho, static_cast<std::uint8_t>(b), block));
            ASSERT_TRUE(recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size())));
            // The values are taken in order by the DC channels that are on, not by channel number.
            // With DC 1 and DC 3 on, the frame gets 1.5 and 2.5.
            const double dc[] = {1.5, 2.5, 3.5, 4.5};
            const auto frame = BuildPreviewFrame(info, 25.0 + static_cast<double>(b), dc, channels);
            // WritePreview wants a length in bytes, and a frame value takes four.
            ASSERT_TRUE(recorder.WritePreview(frame.data(), static_cast<std::uint32_t>(frame.size() * 4)));
            if (written != nullptr) {
                written->push_back(channels);
            }
        }
        RecordTail tail;
        // Marks are put in groups from 3 up, because the comparison of tails ignores differences
        // in groups 0 and 2.
        tail.groups[3] = {0, 1, 0, 0};
        tail.groups[4] = {0, 0, 1, 0};
        tail.groups[5] = {1, 0, 0, 0};
        ASSERT_EQ(recorder.StopRecording(tail), 0);
    }

    std::filesystem::path RecordPath(const char* file) const { return m_dir.Path() / "2026_01_02_03_04_05_006" / file; }
};

}  // namespace

TEST(RecordFormatTest, SizesFollowTheChannelSelection)
{
    struct Case {
        const char* name;
        k6120::RecordInfo info;
        std::uint64_t block;
        std::uint64_t preview;
    };
    // A group holds 8 samples of 3 bytes per AC channel plus one tacho byte, and a block ends with
    // 16 more bytes. The first case has the tacho off and still counts its byte: (24 + 1) * 1024 +
    // 16 = 25616. DC channels add nothing to a block. A preview frame does follow the selection: 4
    // bytes for the tacho if on, 4 per DC channel and 8 per AC channel, so everything on gives 4 +
    // 16 + 32 = 52.
    const Case cases[] = {
        {"default: AC 1 only", InfoWith({1, 0, 0, 0}, {0, 0, 0, 0}, 0), 25616, 8},
        {"everything on", InfoWith({1, 1, 1, 1}, {1, 1, 1, 1}, 1), 99344, 52},
        {"two AC, tacho", InfoWith({0, 1, 0, 1}, {0, 0, 0, 0}, 1), (2 * 24 + 1) * 1024 + 16, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(k6120::RecordFormat::GetBlockSize(c.info), c.block);
        EXPECT_EQ(k6120::RecordFormat::GetPreviewFrameSize(c.info), c.preview);
    }
    const k6120::RecordInfo info;
    EXPECT_EQ(k6120::RecordFormat::GetSamplesPerBlock(info), 8192u);
    // 8192 samples at 65536 per second last 0.125 s, counted in units of 100 ns.
    EXPECT_EQ(k6120::RecordFormat::GetBlockDuration(info), 1250000u);  // 125 ms
    k6120::RecordInfo stopped;
    // A rate of zero must give a duration of zero and not a division by it.
    stopped.format.sampleRate = 0;
    EXPECT_EQ(k6120::RecordFormat::GetBlockDuration(stopped), 0u);
}

TEST(RecordFormatTest, HeaderBlockLengthsAreThoseOfTheLayout)
{
    RecordHeader header;
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    ASSERT_TRUE(header.Write(stream));
    std::uint32_t headerLength = 0;
    std::uint32_t settingsLength = 0;
    std::uint32_t infoLength = 0;
    // The lengths are copied out with memcpy because offset 38 is not aligned for a 32-bit read.
    // The settings block starts at 4 and its 34 bytes include its own length field, so the info
    // block follows at 38.
    std::memcpy(&headerLength, bytes.data(), 4);
    std::memcpy(&settingsLength, bytes.data() + 4, 4);
    std::memcpy(&infoLength, bytes.data() + 38, 4);
    EXPECT_EQ(headerLength, bytes.size());
    EXPECT_EQ(settingsLength, 34u);
    EXPECT_EQ(headerLength, 96u + infoLength);
    // Sensors and DC channels report their own sizes, so the expected length follows them if their
    // layout grows; 106 and 32 are the fixed parts around them.
    std::uint32_t nested = 0;
    for (const auto& s : header.info.sensors) {
        nested += s.GetBlockSize();
    }
    for (const auto& d : header.info.dcChannels) {
        nested += d.GetBlockSize();
    }
    EXPECT_EQ(infoLength, 106u + nested + 32u);

    // The stream stands at the end after writing and has to go back before the read.
    stream.Rewind();
    RecordHeader back;
    // Sets a field by hand, so that the comparison does not rest on two untouched default objects
    // being equal.
    back.info.startTime = 1;
    ASSERT_TRUE(back.Read(stream));
    EXPECT_TRUE(back.Equals(header));
}

TEST(RecordFormatTest, TrailerTestFindsTheTrailerAtEitherEnd)
{
    std::vector<std::uint8_t> block(64, 0x55);
    auto trailer = [](std::uint8_t* at) { SealBlockTrailer(std::span<std::uint8_t, 16>(at, 16), 7); };
    std::vector<std::uint8_t> atEnd = block;
    // In a block of 64 bytes a trailer of 16 sits at offset 48 when it is last.
    trailer(atEnd.data() + 48);
    std::vector<std::uint8_t> inFront = block;
    trailer(inFront.data());
    std::vector<std::uint8_t> broken = inFront;
    // One changed bit in the last trailer byte is enough for it to be rejected.
    broken[15] ^= 1;
    EXPECT_FALSE(IsTrailerInFront(atEnd, 16));
    EXPECT_TRUE(IsTrailerInFront(inFront, 16));
    EXPECT_FALSE(IsTrailerInFront(broken, 16));
    // A block without a trailer gives the same answer as one with the trailer at the end, so false
    // alone does not prove that a trailer is there.
    EXPECT_FALSE(IsTrailerInFront(block, 16));
}

TEST_F(RecorderFiles, FourChannelRecordReadsBackThroughAnIndependentReader)
{
    if (std::system("python3 --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    // 16 groups give the 128 samples per block that the index arithmetic below relies on.
    const k6120::RecordInfo info = InfoWith({1, 1, 1, 1}, {1, 0, 1, 0}, 1, 16);
    std::vector<std::vector<std::vector<double>>> written;
    Record(info, 3, &written);
    const auto out = m_dir / "record.json";
    const std::string command = std::string("python3 ") + KM7_SOURCE_DIR + "/tools/read_record.py '" +
                                (m_dir.Path() / "2026_01_02_03_04_05_006").string() + "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    Json::Value json;
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, in, &json, &errors)) << errors;

    EXPECT_EQ(json["rate"].asInt(), 65536);
    EXPECT_EQ(json["blocks"].asInt(), 3);
    EXPECT_EQ(json["groups_per_block"].asInt(), 16);
    EXPECT_EQ(json["bias"].asInt(), -60);
    EXPECT_EQ(json["start_time"].asUInt64(), 0x01DC000000000000ull);
    ASSERT_EQ(json["channels"].size(), 4u);
    for (std::size_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const Json::Value& samples = json["samples"][std::to_string(c)];
        ASSERT_EQ(samples.size(), 3u * 128u);
        for (Json::ArrayIndex i = 0; i < samples.size(); ++i) {
            // The reader returns one run of samples per channel: sample 200 is sample 72 of block
            // 1. All four AC channels are on, so the position in written equals the channel
            // number.
            const double expected = written[i / 128][c][i % 128];
            ASSERT_NEAR(samples[i].asDouble(), expected, STEP) << "first differing sample " << i;
        }
    }
    const Json::Value& tacho = json["tacho"];
    // Three blocks of 16 groups, so the tacho bytes run from 0 to 47.
    ASSERT_EQ(tacho.size(), 48u);
    for (Json::ArrayIndex g = 0; g < tacho.size(); ++g) {
        ASSERT_EQ(tacho[g].asInt(), static_cast<int>(g % 256)) << "group " << g;
    }
    for (Json::ArrayIndex b = 0; b < 3; ++b) {
        EXPECT_TRUE(json["trailers_valid"][b].asBool());
        EXPECT_EQ(json["counters"][b].asInt(), static_cast<int>(b));
    }
    // Preview: tacho, DC 1 and DC 3, then min and max of each AC channel.
    const Json::Value& preview = json["preview"];
    ASSERT_EQ(preview.size(), 3u);
    // One tacho value, two DC values and a minimum and maximum for four AC channels: 1 + 2 + 8.
    ASSERT_EQ(preview[0].size(), 11u);
    // Block 1 was written with a speed of 25 + 1.
    EXPECT_FLOAT_EQ(preview[1][0].asFloat(), 26.0f);
    EXPECT_FLOAT_EQ(preview[0][1].asFloat(), 1.5f);
    EXPECT_FLOAT_EQ(preview[0][2].asFloat(), 2.5f);
    const auto& block2ch3 = written[2][3];
    // The AC pairs start at index 3, so channel 3 has its minimum at 3 + 2 * 3 = 9 and its maximum
    // at 10.
    EXPECT_FLOAT_EQ(preview[2][9].asFloat(), static_cast<float>(*std::min_element(block2ch3.begin(), block2ch3.end())));
    EXPECT_FLOAT_EQ(preview[2][10].asFloat(), static_cast<float>(*std::max_element(block2ch3.begin(), block2ch3.end())));
    EXPECT_EQ(json["tail"]["groups"][3][1].asInt(), 1);
    EXPECT_EQ(json["tail"]["groups"][4][2].asInt(), 1);
    EXPECT_EQ(json["tail"]["groups"][5][0].asInt(), 1);
}

TEST_F(RecorderFiles, OpenReadsHeaderTailAndCounts)
{
    const k6120::RecordInfo info = InfoWith({1, 0, 1, 0}, {0, 0, 0, 0}, 1, 32);
    Record(info, 2);
    ProjectRecorder recorder;
    ASSERT_EQ(recorder.Open(m_dir.Wide(), m_name), 0);
    // Start time and bias were passed to StartRecordingAt and not set in info, so they are added
    // to the expected value here.
    EXPECT_TRUE(recorder.GetHeader().info.Equals([&] {
        k6120::RecordInfo expected = info;
        expected.startTime = 0x01DC000000000000ull;
        expected.timeZoneBias = -60;
        return expected;
    }()));
    EXPECT_EQ(recorder.GetBlockCount(), 2u);
    EXPECT_EQ(recorder.GetPreviewCount(), 2u);
    EXPECT_EQ(recorder.GetTail().groups[5][0], 1);
    EXPECT_EQ(recorder.GetDuration(), 2u * k6120::RecordFormat::GetBlockDuration(info));
    EXPECT_TRUE(recorder.HasData());

    // Half a block more data: still two whole blocks.
    const auto bytes = km7test::ReadAllBytes(RecordPath("data"));
    std::vector<unsigned char> longer = bytes;
    // The file holds two blocks, so a quarter of its length is half a block.
    longer.resize(bytes.size() + bytes.size() / 4);
    km7test::WriteAllBytes(RecordPath("data"), longer);
    EXPECT_EQ(recorder.GetBlockCount(), 2u);
}

TEST_F(RecorderFiles, OpenRefusesWhatIsNotACurrentRecord)
{
    ASSERT_EQ(CreateRecorderProject(m_dir.Wide(), m_name), 0);
    // An existing project is refused, and its header stays usable for the cases below.
    EXPECT_EQ(CreateRecorderProject(m_dir.Wide(), m_name), FileErrorCode::ItemExists);
    auto header = km7test::ReadAllBytes(RecordPath("header"));

    struct Case {
        const char* name;
        std::size_t offset;  // where a 32-bit value is put, or SIZE_MAX for none
        std::uint32_t value;
        int code;
    };
    // Offsets in the header file: 0 version; 4 header block; 42 info block; 42+4+34+4 groups per block.
    const Case cases[] = {
        {"version 4", 0, 4, FileErrorCode::BadVersion},
        {"no groups per block", 84, 0, FileErrorCode::StructSizeError},
        {"4 billion groups per block", 84, 0xFFFFFFFFu, FileErrorCode::StructSizeError},
        {"huge trailer", 88, 0x7FFFFFFFu, FileErrorCode::StructSizeError},
    };
    // Every round starts from the intact header, so the changes do not add up. All of these values
    // must be refused before they are used to work out sizes, and the recorder must stay closed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = header;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        km7test::WriteAllBytes(RecordPath("header"), bytes);
        ProjectRecorder recorder;
        const int code = recorder.Open(m_dir.Wide(), m_name);
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(recorder.IsOpen());
    }
    // Cut inside the info block: the fields are not there to read.
    km7test::WriteAllBytes(RecordPath("header"), std::vector<unsigned char>(header.begin(), header.begin() + 60));
    {
        ProjectRecorder recorder;
        EXPECT_NE(recorder.Open(m_dir.Wide(), m_name), 0);
        EXPECT_FALSE(recorder.IsOpen());
    }
    // A plain file in place of a folder is reported as an old record that can be converted.
    // DeleteRecorderProject must be able to remove it as well.
    km7test::WriteAllBytes(m_dir / "old_record", {1, 2, 3});
    ProjectRecorder recorder;
    EXPECT_EQ(recorder.Open(m_dir.Wide(), L"old_record"), FileErrorCode::BadVersionConvertable);
    EXPECT_EQ(DeleteRecorderProject(m_dir.Wide(), L"old_record"), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "old_record"));
}

TEST_F(RecorderFiles, ConstantSpeedRewritesOnlyTheTachoBytes)
{
    const k6120::RecordInfo info = InfoWith({1, 1, 0, 0}, {0, 0, 0, 0}, 1, 1024);
    Record(info, 3);
    const auto before = km7test::ReadAllBytes(RecordPath("data"));
    ProjectRecorder recorder;
    ASSERT_EQ(recorder.Open(m_dir.Wide(), m_name), 0);
    double result = 0.0;
    ASSERT_EQ(recorder.SetConstantSpeed(10.0, &result), 0);
    // 65536 / 10 is 6553.6 samples per pulse, rounded to 6554. The speed handed back is the one
    // really written, 65536 / 6554, and not the 10.0 asked for.
    EXPECT_NEAR(result, 65536.0 / 6554.0, 1e-12);
    EXPECT_NEAR(result, 9.99939, 1e-5);

    const auto after = km7test::ReadAllBytes(RecordPath("data"));
    ASSERT_EQ(after.size(), before.size());
    const std::size_t groupSize = 2 * 24 + 1;
    const std::size_t blockSize = k6120::RecordFormat::GetBlockSize(info);
    std::vector<std::uint64_t> pulses;
    for (std::size_t at = 0; at < after.size(); ++at) {
        const std::size_t inBlock = at % blockSize;
        // The tacho byte is the last of the 49 in a group. The first condition leaves out the 16
        // bytes at the end of the block, so these are held to be unchanged too.
        const bool tachoByte = inBlock < 1024 * groupSize && inBlock % groupSize == groupSize - 1;
        if (!tachoByte) {
            ASSERT_EQ(after[at], before[at]) << "first changed non-tacho byte " << at;
            continue;
        }
        const std::uint64_t group = (at / blockSize) * 1024 + inBlock / groupSize;
        for (int bit = 0; bit < 8; ++bit) {
            // Bit k stands for sample k of the group, lowest bit first. Sample 6554 is bit 2 of
            // group 819, as 819 * 8 = 6552.
            if ((after[at] >> bit) & 1) {
                pulses.push_back(group * 8 + static_cast<std::uint64_t>(bit));
            }
        }
    }
    // 3 × 8192 samples, a pulse every 6554 from sample 0.
    EXPECT_EQ(pulses, (std::vector<std::uint64_t>{0, 6554, 13108, 19662}));

    const auto preview = km7test::ReadAllBytes(RecordPath("preview"));
    // A frame has 20 bytes: the speed and two pairs of minimum and maximum. The preview must show
    // the new speed as well, in the first value of every frame.
    ASSERT_EQ(preview.size(), 3u * 20u);
    for (std::size_t f = 0; f < 3; ++f) {
        float speed = 0.0f;
        std::memcpy(&speed, preview.data() + f * 20, 4);
        EXPECT_FLOAT_EQ(speed, static_cast<float>(result));
    }
    EXPECT_FALSE(std::filesystem::exists(RecordPath("data.tmp")));
}

TEST_F(RecorderFiles, ConstantSpeedRefusesBadSpeedsAndBrokenData)
{
    const k6120::RecordInfo info = InfoWith({1, 0, 0, 0}, {0, 0, 0, 0}, 1, 16);
    Record(info, 2);
    const auto before = km7test::ReadAllBytes(RecordPath("data"));
    ProjectRecorder recorder;
    // Nothing is open yet, which gives a different code from a bad speed.
    EXPECT_EQ(recorder.SetConstantSpeed(10.0), FileErrorCode::Unknown);
    ASSERT_EQ(recorder.Open(m_dir.Wide(), m_name), 0);
    for (const double speed : {0.0, -5.0, std::nan(""), static_cast<double>(INFINITY)}) {
        SCOPED_TRACE(speed);
        EXPECT_EQ(recorder.SetConstantSpeed(speed), FileErrorCode::BadArg);
    }
    // The refused speeds must not have touched the file.
    EXPECT_EQ(km7test::ReadAllBytes(RecordPath("data")), before);

    // A speed above the sample rate still gives a pulse on every sample, never a division by 0.
    double result = 0.0;
    EXPECT_EQ(recorder.SetConstantSpeed(1e9, &result), 0);
    EXPECT_DOUBLE_EQ(result, 65536.0);

    std::vector<unsigned char> cut = before;
    // One byte less means the file no longer consists of whole blocks. It is refused and left
    // exactly as it was.
    cut.pop_back();
    km7test::WriteAllBytes(RecordPath("data"), cut);
    EXPECT_EQ(recorder.SetConstantSpeed(10.0), FileErrorCode::ValidityError);
    EXPECT_EQ(km7test::ReadAllBytes(RecordPath("data")), cut);
}

TEST_F(RecorderFiles, CopyTakesTheHeaderAndNoData)
{
    Record(InfoWith({1, 1, 0, 0}, {0, 0, 0, 0}, 0, 16), 1);
    // The new name comes before the source name, as in CopyProjectStructure.
    EXPECT_EQ(CopyRecorderProject(m_dir.Wide(), L"copy", m_name), 0);
    EXPECT_EQ(CopyRecorderProject(m_dir.Wide(), L"copy", m_name), FileErrorCode::ItemExists);
    ProjectRecorder a;
    ProjectRecorder b;
    ASSERT_EQ(a.Open(m_dir.Wide(), m_name), 0);
    ASSERT_EQ(b.Open(m_dir.Wide(), L"copy"), 0);
    EXPECT_TRUE(a.GetHeader().Equals(b.GetHeader()));
    EXPECT_FALSE(RecorderProjectHasData(m_dir.Wide(), L"copy"));
    EXPECT_TRUE(RecorderProjectHasData(m_dir.Wide(), m_name));
    // Clearing removes the data but keeps the header, so the project can still be found.
    EXPECT_EQ(ClearRecorderProject(m_dir.Wide(), m_name), 0);
    EXPECT_FALSE(RecorderProjectHasData(m_dir.Wide(), m_name));
    EXPECT_TRUE(std::filesystem::exists(RecordPath("header")));
}

TEST(RecordChecksTest, SampleRateAndTrigger)
{
    // Holds a rate, whether repair is allowed, and what must come out: the answer, the rate
    // afterwards and the number of findings.
    struct RateCase {
        std::int32_t rate;
        bool repair;
        bool ok;
        std::int32_t after;
        std::size_t findings;
    };
    // A repaired rate counts as correct and leaves no finding; without repair the rate stays at
    // 100 and is reported once.
    const RateCase rates[] = {{196608, false, true, 196608, 0}, {100, true, true, 65536, 0}, {100, false, false, 100, 1}};
    for (const RateCase& c : rates) {
        SCOPED_TRACE(c.rate);
        RecordSettings settings;
        settings.sampleRate = c.rate;
        std::vector<SettingsError> findings;
        EXPECT_EQ(CheckRecordSampleRate(settings, &findings, c.repair), c.ok);
        EXPECT_EQ(settings.sampleRate, c.after);
        ASSERT_EQ(findings.size(), c.findings);
        if (c.findings != 0) {
            EXPECT_EQ(findings[0].kind, 1);
            EXPECT_EQ(findings[0].paramId, 105);
        }
    }

    RecordTrigger level0;
    level0.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
    level0.trigLevel = 0.0f;
    // The repair changes its argument, so it works on a copy and level0 stays wrong for the second
    // check. Passing null for the findings is allowed.
    RecordTrigger repaired = level0;
    EXPECT_TRUE(CheckRecordTrigger(repaired, nullptr, true, 100.0f));
    EXPECT_FLOAT_EQ(repaired.trigLevel, 1.0f);
    std::vector<SettingsError> findings;
    EXPECT_FALSE(CheckRecordTrigger(level0, &findings, false, 100.0f));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, 10);
    EXPECT_EQ(findings[0].paramId, 113);

    RecordTrigger freeRun;
    // A channel number of 7 is accepted as long as the start mode is left at its default.
    freeRun.trigChannel = 7;
    EXPECT_TRUE(CheckRecordTrigger(freeRun, nullptr, false, 100.0f));
    RecordTrigger tooLong;
    tooLong.recordLength = 200.0f;
    // Emptied so that the size below counts the finding of this check alone.
    findings.clear();
    EXPECT_FALSE(CheckRecordTrigger(tooLong, &findings, false, 100.0f));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, 4);
    EXPECT_EQ(findings[0].paramId, 115);
}

TEST(RecordChecksTest, TailsDifferingInTheFirstGroupsCompareEqual)
{
    RecordTail a;
    RecordTail b;
    // Differences in groups 0 and 2 do not count; the first one in group 3 does.
    b.groups[0] = {1, 1, 1, 1};
    b.groups[2] = {0, 0, 9, 0};
    EXPECT_TRUE(a.Equals(b));
    b.groups[3][0] = 1;
    EXPECT_FALSE(a.Equals(b));
    // Two null arrays are equal at length 0 but not at length 1. An array and a null differ even
    // at length 0, so the pointers matter before the length does.
    EXPECT_TRUE(EqualIntArrays(nullptr, nullptr, 0));
    EXPECT_FALSE(EqualIntArrays(nullptr, nullptr, 1));
    const std::int32_t x[] = {1, 2};
    EXPECT_FALSE(EqualIntArrays(x, nullptr, 0));
}

TEST(RecordChecksTest, OldHeaderConversion)
{
    OldRecordHeaderValues old;
    old.acOn = {1, 1, 0, 1};
    old.tachoOn = 1;
    old.firstField = 7;
    old.startMode = 2;
    old.level = 0.5f;
    old.startTime = 1234;
    for (int layout = 1; layout <= 3; ++layout) {
        SCOPED_TRACE(layout);
        const RecordHeader h = ConvertOldRecordHeader(old, layout);
        // The two middle inputs change places, whatever layout the old header had.
        EXPECT_EQ(h.info.inputNumbers, (std::array<std::uint32_t, 4>{0, 2, 1, 3}));
        EXPECT_EQ(h.info.formatValue, 7u);
        EXPECT_EQ(h.info.formatValue2, 9u);
        EXPECT_EQ(h.info.format.flag, 0);
        // The converted values are stored twice, and both copies have to agree.
        EXPECT_TRUE(h.settings.Equals(h.info.format));
        EXPECT_TRUE(h.trigger.Equals(h.startTrigger));
        EXPECT_EQ(h.trigger.startOfRec, 2);
        // Layout 1 gives the second sensor an angle of 90 degrees; the other layouts leave it at
        // the default.
        EXPECT_EQ(h.info.sensors[1].angle, layout == 1 ? 90.0f : SensorSettings::Default().angle);
        if (layout != 1) {
            EXPECT_EQ(h.info.startTime, 1234u);
        }
    }
}
