/*
 * Plays WAV files, in-memory records and sound card captures through the signal sources and
 * compares what comes out, code by code, with values computed here on their own. The common ground
 * is the 8192-frame block: 24-bit interleaved codes, a tacho byte per eight frames and a 16-byte
 * trailer, which BlockCodes and TrailerCounter take apart without help from the sources. Source
 * tests follow one order: Configure with a slot, SetSetup where rates and channels matter,
 * StartTransfer, then GetBlock until it returns false. Further down, whole records run through the
 * measuring engine, where amplitude and spectrum are checked. Those tests share the global
 * instrument's module 0, and the sound card tests share the process environment, so both put their
 * changes back at the end.
 */
#include "sources/RecordWav.hpp"
#include "sources/SignalSourceMic.hpp"
#include "sources/SignalSourceRec.hpp"

#include "analysis/SpeedSource.hpp"
#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/KM7Device.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "platform/Event.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "support/Python.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "sources/SourceTestSupport.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

// Frames in one block: 1024 groups of 8, the same two loop bounds that BlockCodes and
// OneChannelBlock spell out.
constexpr int FRAMES = 8192;

// Block codes per AC channel, read by the block layout independently of the sources.
std::vector<std::vector<std::int32_t>> BlockCodes(const std::uint8_t* block, int channels)
{
    // The caller has to pass a whole block for this channel count, as no length is checked. Two
    // channels take 1024 * (2 * 8 * 3 + 1) = 50176 bytes before the trailer, and a wrong count
    // shifts each later position.
    std::vector<std::vector<std::int32_t>> codes(static_cast<std::size_t>(channels));
    std::size_t pos = 0;
    for (int group = 0; group < 1024; ++group) {
        for (int frame = 0; frame < 8; ++frame) {
            for (int c = 0; c < channels; ++c) {
                // Samples are stored low byte first and built up in a 32-bit value, so the sign
                // bit of the 24-bit code still sits at bit 23 here.
                std::int32_t v = block[pos] | block[pos + 1] << 8 | block[pos + 2] << 16;
                // Extends the sign by hand: FF FF FF reads as 0xFFFFFF and becomes -1, while 00 00
                // 80 reads as 0x800000 and becomes -8388608.
                if ((v & 0x800000) != 0) {
                    v -= 0x1000000;
                }
                codes[static_cast<std::size_t>(c)].push_back(v);
                pos += 3;
            }
        }
        // One byte follows each group of eight frames. A nonzero value would mean either a tacho
        // signal or a layout that has slipped, so this also guards the position arithmetic above.
        EXPECT_EQ(block[pos], 0) << "tacho byte of group " << group;
        ++pos;
    }
    return codes;
}

// Checks the last 16 bytes of a block and returns its running number. Byte 15 must be the XOR of
// bytes 0 to 14, and byte 3 is the counter, so callers compare it modulo 256. The checks are
// EXPECTs: a bad trailer fails the test but still returns whatever byte 3 holds. The length must
// be at least 16.
std::uint8_t TrailerCounter(const std::uint8_t* block, std::uint32_t length)
{
    const std::uint8_t* trailer = block + length - 16;
    EXPECT_EQ(std::string(trailer, trailer + 3), "KM7");
    std::uint8_t x = 0;
    for (int i = 0; i < 15; ++i) {
        x ^= trailer[i];
    }
    EXPECT_EQ(trailer[15], x);
    return trailer[3];
}

// Reports only the first difference, so that one shifted block gives one message instead of
// thousands. The sizes are compared first, which keeps the indexing of the expected codes in
// range.
testing::AssertionResult SameCodes(const std::vector<std::int32_t>& actual, const std::vector<std::int32_t>& expected)
{
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return testing::AssertionFailure() << "first difference at " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
    return testing::AssertionSuccess();
}

// The WAV bytes of a format chunk and a data chunk, made here by hand (RIFF layout).
struct WavBytes {
    // The defaults describe a sound 16-bit mono PCM file. Each test changes just the fields it is
    // about, so a refusal can be put down to that one change.
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 65536;
    std::uint16_t bits = 16;
    bool extensible = false;
    std::vector<std::uint8_t> data;
    // Added to the computed block align and to the data size written in the header, without
    // touching the samples. They let a test write a header that contradicts its own contents.
    std::int64_t alignDelta = 0;
    std::int64_t dataSizeDelta = 0;

    std::string Bytes() const
    {
        std::string out;
        auto u16 = [&](std::uint32_t v) {
            out.push_back(static_cast<char>(v & 0xFF));
            out.push_back(static_cast<char>((v >> 8) & 0xFF));
        };
        auto u32 = [&](std::uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        // Bytes per frame: 3 channels of 16 bits give 6. The sum is narrowed to the 16 bits the
        // header field has.
        const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8 + alignDelta);
        out += "RIFF";
        u32(0);  // size, not checked
        out += "WAVE";
        out += "LIST";  // a chunk to skip, odd size with its pad byte
        // The chunk declares 3 bytes but takes 4 with its pad byte. A reader that skips only the
        // declared size lands one byte early and does not find the format chunk.
        u32(3);
        out += "abc";
        out.push_back('\0');
        out += "fmt ";
        // The extensible form adds 24 bytes to the basic 16: the extension size (2), valid bits
        // (2), channel mask (4) and a 16-byte subformat. The real tag moves into the first two
        // bytes of that subformat, as the main tag is then 0xFFFE.
        u32(extensible ? 40 : 16);
        u16(extensible ? 0xFFFE : tag);
        u16(channels);
        u32(rate);
        u32(rate * align);
        u16(align);
        u16(bits);
        if (extensible) {
            u16(22);
            u16(bits);
            u32(0);
            u16(tag);
            out.append(14, '\x01');
        }
        out += "data";
        // The sum is made in 64 bits, so a delta of either sign can be applied before narrowing to
        // the header's 32-bit field.
        u32(static_cast<std::uint32_t>(static_cast<std::int64_t>(data.size()) + dataSizeDelta));
        out.append(data.begin(), data.end());
        return out;
    }
};

// Writes the values in order, repeated, as 32-bit or 64-bit IEEE samples. Bytes are taken out by
// shifting, so the result is little-endian on any host. With interleaved channels the values are
// dealt out in turn, the first to channel 0, the second to channel 1.
std::vector<std::uint8_t> FloatSamples(const std::vector<double>& values, bool doubles, int repeat)
{
    std::vector<std::uint8_t> out;
    for (int r = 0; r < repeat; ++r) {
        for (const double v : values) {
            if (doubles) {
                const auto bits = std::bit_cast<std::uint64_t>(v);
                for (int b = 0; b < 8; ++b) {
                    out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
                }
            } else {
                const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
                for (int b = 0; b < 4; ++b) {
                    out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
                }
            }
        }
    }
    return out;
}

// Gives each test its own temporary directory and a log capture that runs for the whole test, so
// files cannot collide between tests and log counts start fresh.
class PlaybackTest : public testing::Test {
protected:
    std::wstring WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = m_dir / name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before its path is returned to a reader. An existing file of that name
        // is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return platform::Utf8ToWide(path.string());
    }

    km7test::TempDir m_dir;
    km7test::LogCapture m_log;
};

// A record held in memory: whole blocks in the block format, with the playback rules of the
// base and the slot's view of the record.
class MemoryRecord : public ModuleRecordFile, public RecordPlayback {
public:
    // The header is copied in once, and the blocks are filled in afterwards by the test. Each
    // block must have the size that fits this header, because ReadData refuses any other length.
    explicit MemoryRecord(RecordInfo info) : m_info(info) {}

    std::vector<std::vector<std::uint8_t>> blocks;
    int opens = 0;
    // Makes OpenData fail, which stands for a record whose data file cannot be opened.
    bool failOpen = false;

    // ModuleRecordFile
    std::uint64_t GetBlockCount() const override { return blocks.size(); }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return m_folder; }
    const std::wstring& GetName() const override { return m_name; }
    std::wstring GetFileName() const override { return m_name; }
    // The remainder keeps any index within the four channels. The pointers lead into m_info
    // itself, so a change made through them shows up in GetRecordInfo.
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return &m_info.sensors[c % 4]; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t c) override { return &m_info.dcChannels[c % 4]; }
    k6120::TachoSettings* GetTacho() override { return &m_info.tacho; }
    bool IsAcChannelOn(std::uint32_t c) const override { return c < 4 && m_info.acOn[c] != 0; }
    bool IsAtStart() const override { return true; }
    bool HasFlag() const override { return false; }

    // RecordPlayback
    std::wstring GetRecordPath() const override { return m_folder + L"/" + m_name; }
    bool IsTrailerFirst() const override { return false; }
    const RecordInfo& GetRecordInfo() const override { return m_info; }
    void GetRecordStartTime(platform::FileTime& time, std::int32_t& bias) const override
    {
        // A fixed start time and bias that the source test looks for again in GetStartTime, so the
        // two places must be changed together.
        time = platform::FileTime{133'000'000'000'000'000ULL};
        bias = -60;
    }
    std::uint64_t GetPlaybackBlockCount() const override { return blocks.size(); }
    // The block the next ReadData delivers. It is public so that a test can see where a seek
    // really went, apart from the position the base class keeps.
    std::uint64_t next = 0;

protected:
    bool OpenData() override
    {
        ++opens;
        return !failOpen;
    }
    void CloseData() override {}
    bool SeekDataBlock(std::uint64_t block) override
    {
        next = block;
        // The place just behind the last block is a valid seek target; only the read that follows
        // there fails.
        return block <= blocks.size();
    }
    bool ReadData(std::uint8_t* buffer, std::uint32_t length) override
    {
        // A failed read leaves next where it was, so repeating it fails the same way. The length
        // test also stops the copy from running over a buffer of another size.
        if (next >= blocks.size() || blocks[next].size() != length) {
            return false;
        }
        std::memcpy(buffer, blocks[next].data(), length);
        ++next;
        return true;
    }

private:
    RecordInfo m_info;
    std::wstring m_folder = L"records";
    std::wstring m_name = L"pump";
};

// A header with the first AC channel on and the other AC channels off, which makes blocks of 1024
// * 25 + 16 = 25616 bytes, the size OneChannelBlock builds.
RecordInfo OneChannelInfo(std::uint32_t rate)
{
    RecordInfo info;
    info.sampleRate = rate;
    info.acOn = {1, 0, 0, 0};
    return info;
}

// A block of channel 1 only, every sample `code(i)` for the sample's index in the record.
std::vector<std::uint8_t> OneChannelBlock(int blockIndex, const std::function<std::int32_t(int)>& code)
{
    std::vector<std::uint8_t> block;
    block.reserve(1024 * 25 + 16);
    for (int g = 0; g < 1024; ++g) {
        for (int f = 0; f < 8; ++f) {
            std::uint8_t bytes[3];
            // The index runs on across blocks: block 1, group 2, frame 3 is sample 8192 + 16 + 3 =
            // 8211. A signal computed from it therefore has no jump at a block boundary.
            PutSample(bytes, code(blockIndex * FRAMES + g * 8 + f));
            block.insert(block.end(), bytes, bytes + 3);
        }
        block.push_back(0);
    }
    // The bytes not listed are zero, including byte 15, so the XOR below can gather straight into
    // it. The block index is cut to one byte and starts again at 0 after 255.
    std::uint8_t trailer[16] = {'K', 'M', '7', static_cast<std::uint8_t>(blockIndex)};
    for (int i = 0; i < 15; ++i) {
        trailer[15] ^= trailer[i];
    }
    block.insert(block.end(), trailer, trailer + 16);
    return block;
}

}  // namespace

// Reads WAV files made by a Python script and recomputes each sample from the script's formula, so
// that writer and reader have no code in common. The cases cover widening from 16 bits, copying 24
// bits and narrowing from 32 bits.
TEST_F(PlaybackTest, WavWrittenByPythonReadsBackExactly)
{
    struct Case {
        const char* file;
        int channels;
        int bits;
        std::uint32_t rate;
        int blocks;
    };
    const Case cases[] = {
        {"pcm16_3ch.wav", 3, 16, 16384, 1},
        {"pcm24_5ch.wav", 5, 24, 65536, 1},
        {"pcm32_1ch.wav", 1, 32, 32768, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = platform::Utf8ToWide(std::string(KM7_TEST_DATA_DIR) + "/" + c.file);
        const std::shared_ptr<RecordWav> wav = MakeRecordWav(path);
        ASSERT_NE(wav, nullptr);
        const RecordInfo& header = wav->GetHeader();
        // A block carries at most four AC channels, so of the five-channel file only the first
        // four are expected, while its fifth still has to be stepped over in each frame.
        const int used = std::min(c.channels, 4);
        EXPECT_EQ(header.sampleRate, c.rate);
        EXPECT_EQ(RecordFormat::GetChannelCount(header), used);
        ASSERT_TRUE(wav->Start());
        const auto length = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(header));
        std::vector<std::uint8_t> block(length);
        for (int b = 0; b < c.blocks; ++b) {
            ASSERT_TRUE(wav->ReadBlock(block.data(), length));
            EXPECT_EQ(TrailerCounter(block.data(), length), b);
            const auto codes = BlockCodes(block.data(), used);
            for (int ch = 0; ch < used; ++ch) {
                SCOPED_TRACE(ch);
                std::vector<std::int32_t> expected;
                for (int i = b * FRAMES; i < (b + 1) * FRAMES; ++i) {
                    // The python script's sample, at the block's 24-bit scale.
                    const std::int64_t full = std::int64_t{1} << c.bits;
                    // The product is made in 64 bits, taken modulo the sample range and centred on
                    // zero. For 16 bits, sample 1 of channel 0 is 7919 - 32768 = -24849.
                    const auto v = static_cast<std::int64_t>((static_cast<std::int64_t>(i) * 7919 + ch * 104729) % full) -
                                   full / 2;
                    // Brings the sample to 24 bits: -24849 from a 16-bit file becomes -24849 * 256
                    // = -6361344, and a 32-bit sample loses its low byte by a shift that rounds
                    // towards minus infinity.
                    expected.push_back(static_cast<std::int32_t>(c.bits >= 24 ? v >> (c.bits - 24) : v * (1 << (24 - c.bits))));
                }
                EXPECT_TRUE(SameCodes(codes[static_cast<std::size_t>(ch)], expected));
            }
        }
        // What remains is less than a block.
        EXPECT_FALSE(wav->ReadBlock(block.data(), length));
        // A rewind plays the first block again; a start also restarts the trailer's counter.
        ASSERT_TRUE(wav->Rewind());
        EXPECT_TRUE(wav->ReadBlock(block.data(), length));
        ASSERT_TRUE(wav->Start());
        ASSERT_TRUE(wav->ReadBlock(block.data(), length));
        EXPECT_EQ(TrailerCounter(block.data(), length), 0);
    }
}

// Runs the same values as 32-bit and as 64-bit floats and expects the same codes from both. The
// smallest step, 2^-23, is exact in either type and must come out as code 1.
TEST_F(PlaybackTest, FloatSamplesScaleFullScaleToTheCodeRange)
{
    const std::vector<double> values = {0.0, 0.5, -0.25, 1.5, -1.5, std::nan(""), 1.0 / 8388608.0, -1.0};
    // Values beyond full scale are held at the limit instead of wrapping, and the range is
    // symmetric: -1.0 gives -8388607, not -8388608. NaN becomes 0.
    const std::vector<std::int32_t> codes = {0, 4194304, -2097152, 0x7FFFFF, -0x7FFFFF, 0, 1, -0x7FFFFF};
    for (const bool doubles : {false, true}) {
        SCOPED_TRACE(doubles ? "64-bit extensible" : "32-bit");
        WavBytes w;
        w.tag = 3;
        w.bits = doubles ? 64 : 32;
        w.extensible = doubles;
        w.channels = 2;
        // The eight values are repeated 8192 * 2 / 8 = 2048 times, which fills exactly one block
        // of two channels. Fewer frames would leave nothing to play.
        w.data = FloatSamples(values, doubles, FRAMES * 2 / static_cast<int>(values.size()));
        const auto wav = MakeRecordWav(WriteFile("float.wav", w.Bytes()));
        ASSERT_NE(wav, nullptr);
        ASSERT_TRUE(wav->Start());
        const auto length = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(wav->GetHeader()));
        std::vector<std::uint8_t> block(length);
        ASSERT_TRUE(wav->ReadBlock(block.data(), length));
        const auto decoded = BlockCodes(block.data(), 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(i);
            // Undoes the interleaving: value 3, the 1.5, was written as the fourth sample and so
            // belongs to channel 1, frame 1.
            EXPECT_EQ(decoded[i % 2][i / 2], codes[i]);
        }
    }
}

// Each case breaks one thing in a sound header and must be refused twice: by the parser with the
// fitting reason, and by MakeRecordWav with a null pointer.
TEST_F(PlaybackTest, DamagedWavFilesAreRefusedWithTheirReason)
{
    struct Case {
        const char* name;
        std::string bytes;
        const wchar_t* reason;
    };
    // Builds a file with 64 bytes of silence after applying one change. Its header takes 56 bytes:
    // 12 for RIFF and WAVE, 12 for the skipped chunk, 24 for the format chunk and 8 for the data
    // chunk's head. The cut at 40 below therefore falls in the middle of the format chunk.
    auto wav = [](auto change) {
        WavBytes w;
        w.data.assign(64, 0);
        change(w);
        return w.Bytes();
    };
    const std::string good = wav([](WavBytes&) {});
    const Case cases[] = {
        {"empty", "", L"damaged header"},
        {"not RIFF", "RIFX" + good.substr(4), L"not a RIFF WAVE"},
        {"cut inside the format chunk", good.substr(0, 40), L"damaged header"},
        {"data cut short", good.substr(0, good.size() - 10), L"damaged header"},
        {"data size beyond the file", wav([](WavBytes& w) { w.dataSizeDelta = 0x7FFFFFFF; }), L"damaged header"},
        {"no channels", wav([](WavBytes& w) { w.channels = 0; }), L"no channels"},
        {"rate 0", wav([](WavBytes& w) { w.rate = 0; }), L"sample rate 0"},
        {"12-bit samples", wav([](WavBytes& w) { w.bits = 12; }), L"unsupported sample format"},
        {"compressed", wav([](WavBytes& w) { w.tag = 2; }), L"unsupported sample format"},
        {"wrong block align", wav([](WavBytes& w) { w.alignDelta = 1; }), L"block align"},
        {"no data chunk", good.substr(0, good.size() - 64 - 8), L"no data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        WavFormat format;
        const std::wstring error = ParseWavHeader(in, c.bytes.size(), format);
        EXPECT_NE(error.find(c.reason), std::wstring::npos) << platform::WideToUtf8(error);
        EXPECT_EQ(MakeRecordWav(WriteFile("bad.wav", c.bytes)), nullptr);
    }
    EXPECT_EQ(MakeRecordWav(L"/no/such/file.wav"), nullptr);
    // Eleven damaged files and one missing file, each of which has to leave at least one line in
    // the log.
    EXPECT_GE(m_log.Count("RecordWav: "), 12);
    // A sound header over less than one block of frames: nothing could be played.
    std::istringstream in(good);
    WavFormat format;
    EXPECT_EQ(ParseWavHeader(in, good.size(), format), L"");
    // The 64 bytes are 32 mono frames of 16 bits, far below the 8192 a block needs. The parser
    // accepts the header, and it is MakeRecordWav that turns the file down.
    EXPECT_EQ(format.dataBytes, 64u);
    EXPECT_EQ(MakeRecordWav(WriteFile("short.wav", good)), nullptr);
    EXPECT_GE(m_log.Count("shorter than one block of 8192 frames"), 1);
}

// A rate is reachable when the source rate divided by it is a whole number with no prime factors
// but 2 and 3. 196608 / 2048 = 96 = 2^5 * 3 passes, 48000 / 9600 = 5 does not, and 65536 / 3
// leaves a remainder. Rate 0 and rates above the source are refused.
TEST(PlaybackRates, RatesReachableByDividingBy2And3)
{
    const struct Case {
        std::uint32_t source;
        std::uint32_t rate;
        bool reachable;
    } cases[] = {
        {65536, 65536, true}, {65536, 32768, true}, {65536, 1, true},     {196608, 65536, true},
        {196608, 2048, true}, {65536, 3, false},    {65536, 0, false},    {48000, 16000, true},
        {48000, 9600, false}, {44100, 22050, true}, {32768, 65536, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.rate);
        EXPECT_EQ(IsRateDividedBy2And3(c.source, c.rate), c.reachable);
    }
}

// Tells the start position apart from the position playback really begins at. With 5 saved and 2
// blocks back, the start stays 5 while reading begins at block 3; 9 blocks back stops at 0 instead
// of running below it.
TEST(PlaybackPosition, StartsBackFromTheStartPositionButNotBeforeTheFirstBlock)
{
    const struct Case {
        const char* name;
        RecordPlayback::StartMode mode;
        std::uint64_t saved;
        int back;
        std::uint64_t start;
        std::uint64_t position;
    } cases[] = {
        {"first block", RecordPlayback::StartMode::FirstBlock, 5, 2, 0, 0},
        {"saved position", RecordPlayback::StartMode::SavedPosition, 5, 2, 5, 3},
        {"more blocks back than there are", RecordPlayback::StartMode::SavedPosition, 5, 9, 5, 0},
        {"saved position at the end wraps", RecordPlayback::StartMode::SavedPosition, 8, 1, 0, 0},
        // Continuing takes neither the saved start nor the blocks back: playback goes on where it was.
        {"continue", RecordPlayback::StartMode::Continue, 5, 2, 5, 5},
        {"continue at the end wraps", RecordPlayback::StartMode::Continue, 8, 2, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRecord record(OneChannelInfo(65536));
        // Eight empty blocks are enough, since starting playback only counts and seeks. Valid
        // positions are 0 to 7, which makes 8 the end that wraps to 0.
        record.blocks.resize(8);
        record.SetStartMode(c.mode);
        record.SetPosition(c.saved);
        ASSERT_TRUE(record.StartPlayback(c.back));
        EXPECT_EQ(record.GetStartPosition(), c.start);
        EXPECT_EQ(record.GetPosition(), c.position);
        // The base class's position and the place the data was really sought to must agree, or the
        // first block read would be another than the one reported.
        EXPECT_EQ(record.next, c.position);
    }
    MemoryRecord record(OneChannelInfo(65536));
    record.blocks.resize(2);
    record.SetPosition(1);
    record.AdvancePosition();
    // Advancing from block 1 of 2 passes the last one and goes back to 0.
    EXPECT_EQ(record.GetPosition(), 0u);
    record.failOpen = true;
    EXPECT_FALSE(record.StartPlayback(0));
}

// Puts an in-memory record into a module slot, the way a record source receives it.
class RecordSourceTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        auto record = std::make_unique<MemoryRecord>(OneChannelInfo(65536));
        // The plain pointer is taken before the slot gets ownership. It lets tests add blocks and
        // inspect the record later, and it is valid only as long as the slot keeps this record.
        m_record = record.get();
        m_slot.kind = SourceKind::Record;
        m_slot.record = std::move(record);
    }
    // Takes blocks until the source ends (bounded); their trailer counters.
    static std::vector<int> TakeAll(SignalSource& source, int limit)
    {
        std::vector<int> counters;
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        // The limit is tested before a block is asked for, so a looping source, which does not end
        // by itself, is left after exactly that many blocks.
        while (static_cast<int>(counters.size()) < limit && source.GetBlock(block, length)) {
            counters.push_back(TrailerCounter(block, length));
        }
        return counters;
    }

    ModuleSlot m_slot;
    MemoryRecord* m_record = nullptr;
    km7test::RecordingStatus m_status;
};

// Walks a record source through its normal life: setup, one pass, a looped pass, stop and
// disconnect. Three blocks are enough to tell the end of the data from the start of a second
// round.
TEST_F(RecordSourceTest, PlaysOnceOrLoopsAndAnswersFromTheHeader)
{
    for (int i = 0; i < 3; ++i) {
        m_record->blocks.push_back(OneChannelBlock(i, [](int n) { return n; }));
    }
    SignalSourceRec source;
    ASSERT_TRUE(source.Configure(&m_slot));
    source.SetStatus(&m_status);
    EXPECT_EQ(source.GetKindText(), L"records/pump");
    EXPECT_EQ(source.GetName(), L"Rec");
    EXPECT_TRUE(source.HasAcChannel(0));
    EXPECT_FALSE(source.HasAcChannel(1));
    EXPECT_FALSE(source.HasDcChannel(0));
    EXPECT_FALSE(source.HasTacho(0));
    EXPECT_EQ(source.GetDefaultSampleRate(), 65536u);
    // Reachable and supported are two different answers: 32768 Hz can be had by halving the
    // record's 65536 Hz, but the source does not deliver that rate itself. SetSetup accepts it all
    // the same.
    EXPECT_TRUE(source.IsRateReachable(32768));
    EXPECT_FALSE(source.IsSampleRateSupported(32768));
    DeviceSetup setup;
    setup.sampleRate = 32768;
    setup.acOn = {1, 0, 0, 0};
    EXPECT_TRUE(source.SetSetup(setup));
    setup.acOn = {1, 1, 0, 0};
    // The record holds only the first channel, so a request that also wants the second is refused.
    // A valid setup is given again below before the source is connected.
    EXPECT_FALSE(source.SetSetup(setup));
    setup.acOn = {1, 0, 0, 0};
    setup.sampleRate = 65536;
    ASSERT_TRUE(source.SetSetup(setup));
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.Setup());

    // Once: three blocks, then the end of the data.
    ASSERT_TRUE(source.StartTransfer(0));
    // The limit of 10 is not reached: the source itself stops after the third block, and it
    // reports this as the end of the data, not as a read error.
    EXPECT_EQ(TakeAll(source, 10), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(source.IsEndOfData());
    EXPECT_FALSE(source.HasReadError());
    EXPECT_EQ(m_record->GetPosition(), 0u);  // wrapped after the third block

    // Looping replays from the first block.
    source.SetLoop(true);
    ASSERT_TRUE(source.StartTransfer(0));
    // Seven blocks show two changes from the last block back to the first. The trailer counters
    // are the ones stored in the record, so they repeat along with the blocks.
    EXPECT_EQ(TakeAll(source, 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_FALSE(source.IsEndOfData());
    source.StopTransfer();
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    // After StopTransfer no block is handed out, even though a loop would have more to give.
    EXPECT_FALSE(source.GetBlock(block, length));
    source.Disconnect();
    EXPECT_TRUE(m_record->IsStopped());
    EXPECT_TRUE(m_status.Errors().empty());

    // Record time unless the settings ask for the current time.
    platform::FileTime t1, t2;
    std::int32_t b1 = 0, b2 = 0;
    source.GetStartTime(t1, b1, t2, b2);
    EXPECT_EQ(t1.ticks, 133'000'000'000'000'000ULL);
    EXPECT_EQ(b1, -60);
}

// The only block has 10 bytes where the header asks for 25616, so both the first read and the one
// after the rewind fail. The loop has to give up with an error instead of rewinding for ever.
TEST_F(RecordSourceTest, ALoopThatCannotReadAfterItsRewindIsAReadError)
{
    // A block of the wrong size cannot be read, at the start or after a rewind.
    m_record->blocks.push_back(std::vector<std::uint8_t>(10, 0));
    SignalSourceRec source;
    ASSERT_TRUE(source.Configure(&m_slot));
    source.SetLoop(true);
    ASSERT_TRUE(source.StartTransfer(0));
    EXPECT_TRUE(TakeAll(source, 3).empty());
    EXPECT_TRUE(source.HasReadError());
    EXPECT_FALSE(source.IsEndOfData());
}

// Covers two failures: a source without a file, and a file that is there but cannot be opened.
TEST_F(RecordSourceTest, MissingOrUnstartableFilesReportTheirErrors)
{
    SignalSourceRec rec;
    SignalSourceWav wav;
    ModuleSlot empty;
    EXPECT_FALSE(rec.Configure(&empty));
    EXPECT_FALSE(wav.Configure(&empty));
    EXPECT_FALSE(rec.Configure(nullptr));
    rec.SetStatus(&m_status);
    EXPECT_FALSE(rec.Connect());
    EXPECT_EQ(m_status.Errors(), std::vector<int>{1});

    m_record->failOpen = true;
    SignalSourceRec source;
    ASSERT_TRUE(source.Configure(&m_slot));
    source.SetStatus(&m_status);
    EXPECT_FALSE(source.StartTransfer(0));
    // Both sources report into the same status, so the list still starts with the 1 from the
    // unconfigured Connect. The 10 is added by the failed start.
    EXPECT_EQ(m_status.Errors(), (std::vector<int>{1, 10}));
}

TEST_F(PlaybackTest, WavSourceAlwaysStartsAtTheFirstFrameAndTakesTheSlotSensors)
{
    const std::wstring path = platform::Utf8ToWide(std::string(KM7_TEST_DATA_DIR) + "/pcm32_1ch.wav");
    ModuleSlot slot;
    slot.kind = SourceKind::Wav;
    auto file = MakeRecordWav(path);
    ASSERT_NE(file, nullptr);
    // The sensitivity is changed on the file before the slot receives it. The source's header must
    // then show this value and not the one the file was opened with.
    file->GetAcChannel(0)->sensitivity = 12.5f;
    slot.wav = file;
    SignalSourceWav source;
    ASSERT_TRUE(source.Configure(&slot));
    EXPECT_EQ(source.GetKindText(), L"pcm32_1ch.wav");
    EXPECT_EQ(source.GetHeader().sensors[0].sensitivity, 12.5f);
    EXPECT_EQ(source.GetDefaultSampleRate(), 32768u);
    DeviceSetup setup;
    setup.sampleRate = 32768;
    ASSERT_TRUE(source.SetSetup(setup));
    ASSERT_TRUE(source.Connect());
    // For a record the argument would move the start back by blocks. Here both 0 and 5 must begin
    // at the first frame, and the second round also shows that a transfer can start again after
    // the end of the data.
    for (const int skip : {0, 5}) {
        SCOPED_TRACE(skip);
        ASSERT_TRUE(source.StartTransfer(skip));
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(source.GetBlock(block, length));
        EXPECT_EQ(TrailerCounter(block, length), 0);
        // The first sample of the file: (0 × 7919 + 0) − 2^31, down to 24 bits.
        EXPECT_EQ(BlockCodes(block, 1)[0][0], -8388608);
        ASSERT_TRUE(source.GetBlock(block, length));
        EXPECT_EQ(TrailerCounter(block, length), 1);
        // The file holds two blocks, so the third request fails and marks the end of the data.
        EXPECT_FALSE(source.GetBlock(block, length));
        EXPECT_TRUE(source.IsEndOfData());
    }
    source.Disconnect();
}

namespace {

// Keeps the largest magnitude of the samples the engine hands to a channel.
class PeakListener : public SignalAnalysis::AcSignalListener {
public:
    void Setup(const k6120::ChannelGroupSettings&, double) override {}
    void Reset() override {}
    void OnBlock(const double* samples, int n) override
    {
        // One lock covers the peak and the sample count, so blocks may arrive on another thread
        // than the one that asks for the results.
        std::lock_guard guard(m_lock);
        for (int i = 0; i < n; ++i) {
            m_peak = std::max(m_peak, std::abs(samples[i]));
        }
        m_samples += n;
    }
    double Peak()
    {
        std::lock_guard guard(m_lock);
        return m_peak;
    }
    int Samples()
    {
        std::lock_guard guard(m_lock);
        return m_samples;
    }

private:
    std::mutex m_lock;
    double m_peak = 0.0;
    int m_samples = 0;
};

}  // namespace

// Takes a record through the device loop and checks that codes, millivolts and sensitivity
// multiply out: full scale is 13800 mV, half of it is 6900 mV, and 6900 / 50 gives 138 units.
TEST(RecordThroughEngine, ARecordedSineMeasuresItsAmplitude)
{
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    ASSERT_NE(slot, nullptr);
    RecordInfo info = OneChannelInfo(65536);
    // 50 mV per unit: a sine of 2^22 codes (6900 mV) is 138 units.
    info.sensors[0].sensitivity = 50.0f;
    auto record = std::make_unique<MemoryRecord>(info);
    // Four blocks are half a second at 65536 Hz. A period has 128 samples, so the first peak falls
    // on n = 32, where the sine is exactly 1.
    for (int b = 0; b < 4; ++b) {
        // 64 periods per block: every peak falls on a sample.
        record->blocks.push_back(OneChannelBlock(b, [](int n) {
            return static_cast<std::int32_t>(std::lround(4194304.0 * std::sin(2.0 * std::numbers::pi * n / 128.0)));
        }));
    }
    slot->kind = SourceKind::Record;
    slot->record = std::move(record);

    KM7Device device;
    int code = 0;
    KM7Device::ErrorList errors;
    ASSERT_TRUE(device.CreateSignalSource(slot, false, 0, false, code, errors));
    EXPECT_EQ(device.GetSource()->GetName(), L"Rec");
    // The wanted rate and channels are filled in before the loop is started. The rate equals the
    // record's own, so no samples are removed on the way to the listener.
    DeviceSetup& request = device.GetSourceRequest();
    request.sampleRate = 65536;
    request.acOn = {1, 0, 0, 0};
    auto peak = std::make_shared<PeakListener>();
    device.AddAcListener(0, peak);
    ASSERT_TRUE(device.StartMeasLoop());
    ASSERT_TRUE(device.WaitLoopEnded(60'000));
    device.StopMeasLoop();
    // All 32768 samples must arrive, which shows that no block was lost, repeated or cut short. A
    // peak alone would not reveal that.
    EXPECT_EQ(peak->Samples(), 4 * FRAMES);
    EXPECT_NEAR(peak->Peak(), 138.0, 138.0 * 1e-6);
    EXPECT_EQ(device.GetStatus()->GetErrorCode(), 0);
    // The instrument outlives this test, so its slot is given back without a record and with its
    // kind set to hardware.
    slot->record.reset();
    slot->kind = SourceKind::Hardware;
}

namespace {

// The spectrum the engine measures of module 0's first channel: 400 lines to 1600 Hz (4 Hz a line,
// the module's 32768 Hz taken down to 4096 Hz), two averages, Hanning window; the module's device
// status after the run.
struct MeasuredSpectrum {
    std::vector<float> lines;
    ModuleNotice notice;
};

// Sets up one spectrum measurement on module 0, runs the engine until two averages are complete
// and returns the lines with the module's notice. Failures are recorded without leaving early, so
// the engine is stopped and closed on every way through.
MeasuredSpectrum MeasureRecordSpectrum(ModuleSlot* slot)
{
    MeasuredSpectrum out;
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    // The defaults depend on the data type set just before, and the fields that matter to the test
    // are set after them.
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.range = 1600.0f;
    settings.block.spectrum.numAvg = 2;
    settings.block.spectrum.channel = 0;
    settings.block.spectrum.unit = slot->GetAcChannel(0)->unit;
    auto buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = 1;

    AcqCore engine;
    AcqCore::ErrorList errors;
    EXPECT_TRUE(engine.Init(errors, L"point", nullptr));
    int code = -1;
    AcqCore::ErrorList extra;
    EXPECT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    EXPECT_TRUE(engine.EndInitialisation(errors, false));
    platform::Event done;
    std::atomic<bool> complete{false};
    engine.GetProcessors().at(0)->AddResultCallback([&] {
        // The callback may come again after the second average; the exchange lets only the first
        // such call set the event. It holds the buffer, the event and the flag by reference, which
        // is why the run must have ended before this function returns.
        if (buffer->GetLiveHeader().averages >= 2 && !complete.exchange(true)) {
            done.Set();
        }
    });
    km7test::LogCapture log(2);
    EXPECT_TRUE(engine.Start(errors));
    if (!done.Wait(20'000)) {
        // On a timeout only the last 6000 characters of the log go into the message. The failure
        // does not return from the function, so the shutdown below still takes place.
        const std::string text = log.Text();
        ADD_FAILURE() << text.substr(text.size() > 6000 ? text.size() - 6000 : 0);
    }
    engine.StopModules(false, false);
    EXPECT_TRUE(engine.WaitEnded(60'000));
    // The notice is copied after the modules have ended and before the engine is closed.
    out.notice = engine.GetModules().at(0)->GetStatus()->GetNotice();
    engine.Close();
    // The buffer's own mutex is held while the lines are copied out. Line k stands for k * 4 Hz,
    // so index 100 is 400 Hz.
    std::lock_guard guard(buffer->Mutex());
    const auto& values = static_cast<k6120::DataBufferSpec&>(*buffer).Arrays().values;
    out.lines.assign(values.begin(), values.begin() + 400);
    return out;
}

// The gains of the coefficient file that data/channel_filter.py writes, at the given frequencies.
std::vector<double> WriteChannelFilter(const std::filesystem::path& file, const std::vector<double>& frequencies)
{
    // The script receives the file to write, the sample rate and then the frequencies, and prints
    // one gain for each. Paths are put in single quotes so that spaces in them do not split the
    // arguments.
    std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/channel_filter.py' '" + file.string() +
                          "' 32768";
    for (const double f : frequencies) {
        command += " " + std::to_string(f);
    }
    const std::filesystem::path out = file.parent_path() / "gains.txt";
    command += " > '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<double> gains;
    std::ifstream in(out);
    for (double g = 0.0; in >> g;) {
        gains.push_back(g);
    }
    EXPECT_EQ(gains.size(), frequencies.size());
    // If the script printed too few gains, the list is filled up with zeros after the mismatch has
    // been reported, so the caller can still index it by tone.
    gains.resize(frequencies.size());
    return gains;
}

}  // namespace

// A played record measures through the filter its slot names for the channel ("record
// coefficient file AC1"): three tones on whole spectrum lines come out scaled by the filter's gain
// at their frequency, as scipy computes it from the file's numbers. A file that is not there
// leaves the channel unfiltered, and the module's status names it.
TEST(RecordThroughEngine, TheRecordsChannelFilterShapesItsSpectrum)
{
    km7test::TempDir dir;
    // The measurement's decimating filters read the coefficient files the program ships.
    InitPaths(dir.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    ASSERT_NE(slot, nullptr);
    const std::vector<double> tones{400.0, 1024.0, 1500.0};  // lines 100, 256 and 375
    // Builds a new record for each run, so that every run starts from the first block with the
    // same samples.
    const auto makeRecord = [&] {
        auto record = std::make_unique<MemoryRecord>(OneChannelInfo(32768));
        // 12 s: the filter's 3 s of settling and the readings after them.
        for (int b = 0; b < 48; ++b) {
            record->blocks.push_back(OneChannelBlock(b, [&](int n) {
                double v = 0.0;
                for (const double f : tones) {
                    // Each tone has an amplitude of 2 million codes. Even if all three peaks met,
                    // the sum would be 6 million, still within the 24-bit limit of 8388607, so
                    // nothing is clipped and no false lines appear.
                    v += 2.0e6 * std::sin(2.0 * std::numbers::pi * f * n / 32768.0);
                }
                return static_cast<std::int32_t>(std::lround(v));
            }));
        }
        return record;
    };
    const std::filesystem::path file = dir.Path() / "lowpass.txt";
    const std::vector<double> gains = WriteChannelFilter(file, tones);
    ASSERT_EQ(gains.size(), tones.size());

    struct Run {
        const char* name;
        std::wstring file;
        MeasuredSpectrum spectrum;
    };
    const std::wstring missing = dir.Wide() + L"/missing.txt";
    Run runs[] = {{"unfiltered", L"", {}}, {"filtered", platform::Utf8ToWide(file.string()), {}}, {"file missing", missing, {}}};
    for (Run& run : runs) {
        SCOPED_TRACE(run.name);
        slot->kind = SourceKind::Record;
        slot->record = makeRecord();
        slot->recordCoefficientFiles = {run.file, L"", L"", L""};
        // The front-end's own filter is not the record's.
        slot->coefficientFiles = {platform::Utf8ToWide(file.string()), L"", L"", L""};
        run.spectrum = MeasureRecordSpectrum(slot);
        ASSERT_EQ(run.spectrum.lines.size(), 400u);
    }
    // The global slot is cleared before the results are compared, so that a failing comparison
    // cannot leave the record or the filter names behind for other tests.
    slot->record.reset();
    slot->kind = SourceKind::Hardware;
    slot->recordCoefficientFiles = {};
    slot->coefficientFiles = {};

    const MeasuredSpectrum& plain = runs[0].spectrum;
    const MeasuredSpectrum& filtered = runs[1].spectrum;
    EXPECT_EQ(plain.notice, ModuleNotice{});
    EXPECT_EQ(filtered.notice, ModuleNotice{});
    for (std::size_t t = 0; t < tones.size(); ++t) {
        SCOPED_TRACE(tones[t]);
        const auto line = static_cast<std::size_t>(tones[t] / 4.0);
        // Guards the division below: a silent line in the unfiltered run would make the ratio
        // meaningless.
        ASSERT_GT(plain.lines[line], 0.0f);
        // Dividing the two runs cancels tone amplitude, window and scaling, so only the filter's
        // gain remains. If the record took no filter of its own, the ratio would be 1 for each
        // tone.
        EXPECT_NEAR(filtered.lines[line] / plain.lines[line], gains[t], gains[t] * 1e-6);
        // No filter at all where the file is missing.
        EXPECT_NEAR(runs[2].spectrum.lines[line], plain.lines[line], plain.lines[line] * 1e-6);
    }
    // The missing file does not stop the run; the notice carries a heading, the channel left
    // unfiltered and the file with its reason.
    EXPECT_EQ(runs[2].spectrum.notice, (ModuleNotice{L"Error while initializing iir filter", L"AC 1 unfiltered",
                                                     L"AC 1: " + missing + L": File not found"}));
}

// Packs made-up 32-bit capture frames and checks codes, counter and refusals without opening an
// audio device.
TEST(SoundCardSource, PacksCaptureFramesIntoABlock)
{
    constexpr int channels = 2;
    std::vector<std::int32_t> frames(static_cast<std::size_t>(FRAMES * channels));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The card's 24-bit value in the upper bits, noise below that the block drops.
        const auto value = static_cast<std::int32_t>(i % 2 == 0 ? i : -static_cast<std::int64_t>(i) - 1);
        // Sample 3 has the value -4 and is stored as -4 * 256 + 3 = -1021. Shifting it right by 8
        // gives -4 again, as the shift rounds down, so the low byte leaves no trace even in
        // negative samples.
        frames[i] = value * 256 + static_cast<std::int32_t>(i % 256);
    }
    BlockTrailer trailer;
    trailer.Reset();
    const std::uint32_t length = 1024 * (channels * 24 + 1) + 16;
    EXPECT_EQ(length, 50192u);
    std::vector<std::uint8_t> block(length);
    // One block more than a byte can count: block 255 carries 255, and block 256 must carry 0
    // again. Only the first and the last are unpacked, since the samples are the same in all of
    // them.
    for (int b = 0; b < 257; ++b) {
        ASSERT_TRUE(PackMicBlock(frames, channels, trailer, block.data(), length));
        if (b == 0 || b == 256) {
            SCOPED_TRACE(b);
            EXPECT_EQ(TrailerCounter(block.data(), length), b % 256);
            const auto codes = BlockCodes(block.data(), channels);
            // The step is odd, so the spot checks fall on the two channels in turn.
            for (std::size_t i = 0; i < frames.size(); i += 1001) {
                EXPECT_EQ(codes[i % 2][i / 2], frames[i] >> 8);
            }
        }
    }
    // Bytes after the counter are zero, as the sound card has no DC inputs.
    EXPECT_TRUE(std::all_of(block.end() - 12, block.end() - 1, [](std::uint8_t v) { return v == 0; }));
    // Refused are a buffer length one byte off, too few samples for a whole block (100 where 16384
    // are needed) and a channel count of zero.
    EXPECT_FALSE(PackMicBlock(frames, channels, trailer, block.data(), length - 1));
    EXPECT_FALSE(PackMicBlock(std::span(frames).first(100), channels, trailer, block.data(), length));
    EXPECT_FALSE(PackMicBlock(frames, 0, trailer, block.data(), length));
}

// The sound card delivers 65536 Hz only; 32768 Hz counts as reachable because it is half of that.
// Two AC channels give 50192-byte blocks, and asking for a DC channel is refused.
TEST(SoundCardSource, AnswersForItsFixedRateAndChannels)
{
    SignalSourceMic source;
    EXPECT_EQ(source.GetKindText(), L"SOUND CARD");
    EXPECT_FALSE(source.RestartAfterEnd());
    EXPECT_TRUE(source.IsRateReachable(32768));
    EXPECT_FALSE(source.IsSampleRateSupported(32768));
    EXPECT_TRUE(source.IsRateReachable(65536));
    EXPECT_TRUE(source.IsSampleRateSupported(65536));
    EXPECT_TRUE(source.HasAcChannel(3));
    EXPECT_FALSE(source.HasDcChannel(0));
    EXPECT_FALSE(source.HasTacho(0));
    DeviceSetup setup;
    setup.sampleRate = 65536;
    setup.acOn = {1, 0, 1, 0};
    EXPECT_TRUE(source.SetSetup(setup));
    EXPECT_EQ(RecordFormat::GetBlockSize(source.GetHeader()), 50192);
    setup.dcOn = {1, 0, 0, 0};
    EXPECT_FALSE(source.SetSetup(setup));
    EXPECT_FALSE(source.Setup());  // no module slot
}

TEST(SoundCardSource, WithoutAnAudioDeviceTheRunFailsWithAMessage)
{
    km7test::LogCapture log;
    // A driver name SDL does not know stands for a machine without sound.
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "km7-no-such-driver", 1), 0);
    ModuleSlot slot;
    slot.kind = SourceKind::SoundCard;
    SignalSourceMic source;
    km7test::RecordingStatus status;
    ASSERT_TRUE(source.Configure(&slot));
    source.SetStatus(&status);
    DeviceSetup setup;
    setup.sampleRate = 65536;
    setup.acOn = {1, 1, 0, 0};
    ASSERT_TRUE(source.SetSetup(setup));
    ASSERT_TRUE(source.Setup());
    ASSERT_TRUE(source.Connect());
    // Everything up to the start succeeds although there is no device. The failure first shows in
    // GetBlock, so a caller has to look at HasReadError after the first false.
    ASSERT_TRUE(source.StartTransfer(0));
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_FALSE(source.GetBlock(block, length));
    EXPECT_TRUE(source.HasReadError());
    EXPECT_EQ(status.Errors(), std::vector<int>{SOURCE_STATUS_START});
    EXPECT_EQ(log.Count("Mic error: open ("), 1);
    source.StopTransfer();
    source.Disconnect();
    // The variable belongs to the whole process and would otherwise break the sound card tests
    // that follow.
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(PlaybackTest, SoundCardBlocksCarryTheCapturedSamples)
{
    // SDL's "disk" driver captures from a raw file: three blocks of 2 channels, 32-bit samples,
    // whose low byte the block drops.
    constexpr int channels = 2;
    std::vector<std::int32_t> samples(static_cast<std::size_t>(3 * FRAMES * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The codes step through the 24-bit range in strides of 7919 and are centred on zero, so a
        // swapped channel or a lost frame shows up at once.
        const auto code = static_cast<std::int32_t>((i * 7919) % (1u << 24)) - (1 << 23);
        // The code goes into the upper 24 bits and a changing byte below it. The shift is made on
        // an unsigned value, so the bit pattern is kept for negative codes too.
        samples[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(code) << 8 | (i & 0xFF));
    }
    std::string raw(samples.size() * 4, '\0');
    std::memcpy(raw.data(), samples.data(), raw.size());
    const std::wstring input = WriteFile("capture.raw", raw);
    // SDL takes its driver and the driver's files from the environment, so these are set before
    // the source opens the device.
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILEIN", platform::WideToUtf8(input).c_str(), 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", (m_dir.Path() / "playback.raw").string().c_str(), 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIODELAY", "1", 1), 0);

    ModuleSlot slot;
    slot.kind = SourceKind::SoundCard;
    slot.channels.acSensors[2].sensitivity = 7.0f;
    {
        SignalSourceMic source;
        km7test::RecordingStatus status;
        ASSERT_TRUE(source.Configure(&slot));
        source.SetStatus(&status);
        DeviceSetup setup;
        setup.sampleRate = 65536;
        // Channels 1 and 3 are on. They fill places 0 and 1 of the block, while the sensor
        // settings stay under the channel's own number, here index 2.
        setup.acOn = {1, 0, 1, 0};
        ASSERT_TRUE(source.SetSetup(setup));
        ASSERT_TRUE(source.Setup());
        EXPECT_EQ(source.GetHeader().sensors[2].sensitivity, 7.0f);
        ASSERT_TRUE(source.StartTransfer(0));
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(b);
            const std::uint8_t* block = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(source.GetBlock(block, length)) << m_log.Text();
            ASSERT_EQ(length, 50192u);
            EXPECT_EQ(TrailerCounter(block, length), b);
            const auto codes = BlockCodes(block, channels);
            for (int c = 0; c < channels; ++c) {
                std::vector<std::int32_t> expected;
                for (int f = 0; f < FRAMES; ++f) {
                    // Interleaved position in the capture file: block 1, frame 2, channel 1 is
                    // sample (8192 + 2) * 2 + 1 = 16389. The shift drops the low byte, just as the
                    // block does.
                    expected.push_back(samples[static_cast<std::size_t>((b * FRAMES + f) * channels + c)] >> 8);
                }
                EXPECT_TRUE(SameCodes(codes[static_cast<std::size_t>(c)], expected));
            }
        }
        source.StopTransfer();
        source.Disconnect();
        EXPECT_TRUE(status.Errors().empty());
    }
    // The source has gone out of scope by now, so the environment is changed only after the device
    // has been used for the last time.
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) {
        unsetenv(name);
    }
}

TEST_F(PlaybackTest, ASoundCardRingThatFillsUpEndsTheRecordingWithoutOverwriting)
{
    // The disk driver with an empty input file captures silence as fast as it is taken.
    const std::wstring input = WriteFile("empty.raw", "");
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILEIN", platform::WideToUtf8(input).c_str(), 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", (m_dir.Path() / "playback.raw").string().c_str(), 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIODELAY", "0", 1), 0);
    {
        ModuleSlot slot;
        SignalSourceMic source;
        ASSERT_TRUE(source.Configure(&slot));
        DeviceSetup setup;
        setup.sampleRate = 65536;
        setup.acOn = {0, 0, 0, 1};
        ASSERT_TRUE(source.SetSetup(setup));
        ASSERT_TRUE(source.StartTransfer(0));
        // No block is taken until the log says the ring is full. Taking blocks earlier would make
        // room, and the capture might go on.
        ASSERT_TRUE(m_log.WaitForCount("input buffer full", 1));
        // Every block the ring held is handed out in order; then the recording is over.
        const std::uint32_t held = source.GetBlockCount() - 1;
        // One channel makes blocks of 25616 bytes. 25000000 / 25616 is 975 in whole numbers, plus
        // 3 gives 978 blocks, of which 977 can be filled and one stays free.
        EXPECT_EQ(source.GetBlockCount(), 25000000u / 25616u + 3u);
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        for (std::uint32_t n = 0; n < held; ++n) {
            ASSERT_TRUE(source.GetBlock(block, length)) << n;
            // Counters without a gap show that a full ring kept its oldest blocks instead of
            // writing over them.
            ASSERT_EQ(TrailerCounter(block, length), n % 256);
        }
        EXPECT_FALSE(source.GetBlock(block, length));
        // Running full ends the recording in an orderly way: the source has nothing more to give,
        // but this is not counted as a read error.
        EXPECT_FALSE(source.HasReadError());
    }
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) {
        unsetenv(name);
    }
}

namespace {

// A file of the instrument's own flavour: extensible PCM, "adch", interleaved codes.
std::string OwnWavBytes(const std::vector<WavChannelInfo>& channels, std::uint32_t rate, int bytes,
                        const std::vector<std::int32_t>& codes)
{
    WavHeader header;
    // The header needs the data size in bytes before any sample is written: the number of codes,
    // over all channels, times the bytes of each.
    header.Build(channels, rate, bytes, static_cast<std::uint32_t>(codes.size() * static_cast<std::size_t>(bytes)));
    const std::vector<std::uint8_t> head = header.ToBytes();
    std::string out(head.begin(), head.end());
    // Writes the lowest bytes of each code, low byte first. With two bytes, -2 becomes FE FF, and
    // higher bytes are dropped without a check, so codes must fit the width.
    for (const std::int32_t code : codes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>(static_cast<std::uint32_t>(code) >> (8 * i)));
        }
    }
    return out;
}

}  // namespace

TEST_F(PlaybackTest, ChannelDescriptionsBecomeSensorsAndScaleTheCodes)
{
    // Channel 1 at the record's full scale in mm/s (codes copied), channel 2 at full scale 6900
    // (codes halved on the way to 13800) in a unit of its own.
    std::vector<std::int32_t> codes;
    // One block of frames for two channels. Channel 1 runs through values from -16383 to 16383,
    // and channel 2 jumps between both ends of its range.
    for (int i = 0; i < FRAMES; ++i) {
        codes.push_back((i * 977) % 0x7FFF - 0x3FFF);
        codes.push_back(i % 2 == 0 ? 0x7FFF : -0x7FFF);
    }
    const std::string bytes = OwnWavBytes({WavChannelInfo(13800.0, 0.25, L"mm/s"), WavChannelInfo(6900.0, 3.0, L"bar*2")},
                                          8192, 2, codes);
    const auto wav = MakeRecordWav(WriteFile("own.wav", bytes));
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->GetWavHeader().chInfo.size(), 2u);
    const k6120::SensorSettings* first = wav->GetSensor(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->icp);
    EXPECT_EQ(first->sensitivity, 0.25f);
    EXPECT_EQ(first->unit, k6120::UNIT_MM_S);
    const k6120::SensorSettings* second = wav->GetSensor(1);
    EXPECT_EQ(second->sensitivity, 3.0f);
    EXPECT_TRUE(second->unit.IsUser());
    EXPECT_EQ(second->unit.ToText(), L"bar*2");
    // Channels the file does not have: 1 mV.
    EXPECT_EQ(wav->GetSensor(3)->sensitivity, 1.0f);
    EXPECT_EQ(wav->GetSensor(3)->unit, k6120::UNIT_MV);
    // Index 3 is a channel the file lacks but a block could have, so it gets default settings;
    // index 4 is outside the four channels and gives null.
    EXPECT_EQ(wav->GetSensor(4), nullptr);
    // A copy is made, as the pointer leads to the file's own settings. Setting an index that does
    // not exist, or passing null, must change nothing.
    k6120::SensorSettings replaced = *first;
    replaced.sensitivity = 7.0f;
    wav->SetSensor(0, &replaced);
    wav->SetSensor(9, &replaced);
    wav->SetSensor(1, nullptr);
    EXPECT_EQ(wav->GetSensor(0)->sensitivity, 7.0f);
    EXPECT_EQ(wav->GetSensor(1)->sensitivity, 3.0f);
    // 8192 frames at 8192 Hz: one second.
    EXPECT_EQ(wav->GetDuration(), 10000000);

    ASSERT_TRUE(wav->Restart());
    const auto length = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(wav->GetHeader()));
    EXPECT_EQ(length, 1024u * 49 + 16);
    std::vector<std::uint8_t> block(length);
    ASSERT_TRUE(wav->ReadBlock(block.data(), length));
    EXPECT_EQ(TrailerCounter(block.data(), length), 0);
    const auto decoded = BlockCodes(block.data(), 2);
    for (int i = 0; i < FRAMES; i += 611) {
        SCOPED_TRACE(i);
        // Channel 1 has the record's own full scale, so a 16-bit code is only moved up by eight
        // bits, with no rounding allowed.
        EXPECT_EQ(decoded[0][static_cast<std::size_t>(i)], codes[static_cast<std::size_t>(2 * i)] * 256);
        // The value kept at the other full scale: ±0x7FFF at 6900 is ±6900, half the record's range.
        const double value = codes[static_cast<std::size_t>(2 * i + 1)] * 6900.0 / 32767.0;
        // 0x7FFF at 6900 ends up at 6900 / 13800 * 8388607 = 4194303.5, which is no whole code,
        // hence the tolerance of one.
        EXPECT_NEAR(decoded[1][static_cast<std::size_t>(i)], value / 13800.0 * 8388607.0, 1.0);
    }
    EXPECT_FALSE(wav->ReadBlock(block.data(), length));
}

TEST_F(PlaybackTest, WavWrittenByPythonWaveGivesCodesTimes256AndOnlyInstrumentRatesPlay)
{
    const std::string data = std::string(KM7_TEST_DATA_DIR) + "/";
    const auto wav = MakeRecordWav(platform::Utf8ToWide(data + "pcm16_1ch_8192.wav"));
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->GetHeader().sampleRate, 8192u);
    EXPECT_EQ(RecordFormat::GetChannelCount(wav->GetHeader()), 1);
    EXPECT_EQ(wav->GetSensor(0)->sensitivity, 1.0f);
    EXPECT_EQ(wav->GetSensor(0)->unit, k6120::UNIT_MV);
    ASSERT_TRUE(wav->Restart());
    const auto length = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(wav->GetHeader()));
    std::vector<std::uint8_t> block(length);
    ASSERT_TRUE(wav->ReadBlock(block.data(), length));
    std::vector<std::int32_t> expected;
    for (int i = 0; i < FRAMES; ++i) {
        // The first sample is -32768 * 256 = -8388608, the lowest 24-bit code. It must come
        // through as it is, unlike the float samples, which stop at -8388607.
        expected.push_back(((i * 7919) % 65536 - 32768) * 256);
    }
    EXPECT_TRUE(SameCodes(BlockCodes(block.data(), 1)[0], expected));

    RecordWav refused;
    const std::wstring error = refused.Open(platform::Utf8ToWide(data + "pcm16_1ch_44100.wav"));
    EXPECT_EQ(error.find(L"Cannont open wav (") , 0u) << platform::WideToUtf8(error);
    EXPECT_NE(error.find(L"Unsuported value for sample rate (44100)."), std::wstring::npos);
    // The 44100 Hz file has a sample width that is accepted, so the message may complain about the
    // rate alone.
    EXPECT_EQ(error.find(L"bits per sample"), std::wstring::npos);
    EXPECT_EQ(MakeRecordWav(platform::Utf8ToWide(data + "pcm16_1ch_44100.wav")), nullptr);

    // Both wrong: both messages, one per line.
    WavBytes both;
    both.bits = 12;
    both.rate = 48000;
    both.data.assign(64, 0);
    RecordWav twice;
    const std::wstring two = twice.Open(WriteFile("both.wav", both.Bytes()));
    // Both complaints are collected before the file is refused, the sample width first and the
    // rate on the next line.
    EXPECT_NE(two.find(L"Unsuported value for bits per sample (12).\nUnsuported value for sample rate (48000)."),
              std::wstring::npos)
        << platform::WideToUtf8(two);
}

TEST_F(PlaybackTest, DamagedChannelDescriptionsAreRefused)
{
    const std::vector<std::int32_t> codes(FRAMES, 5);
    const std::string good = OwnWavBytes({WavChannelInfo(13800.0, 1.0, L"g")}, 8192, 2, codes);
    // Returns a copy of the sound file with n bytes replaced. In this layout the channel chunk's
    // size is at 64 and its entry begins at 68, with the full scale as 8 bytes there and the unit
    // 16 bytes further on.
    auto patched = [&](std::size_t offset, const void* value, std::size_t n) {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, value, n);
        return bytes;
    };
    const double zero = 0.0;
    const double nan = std::nan("");
    // An entry takes 56 bytes: 16 before the unit and 40 for its 20 characters. A size of 112 thus
    // claims two channels where the file has one.
    const std::uint32_t twoEntries = 112;
    const std::uint16_t noEnd[20] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
                                     'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
    // A unit without terminator ends within its field.
    const auto unterminated = MakeRecordWav(WriteFile("unit.wav", patched(68 + 16, noEnd, sizeof noEnd)));
    ASSERT_NE(unterminated, nullptr);
    // Of the 20 characters, 19 remain, as the last place of the field is taken for the terminator.
    // Reading on would run into the bytes after the field.
    EXPECT_EQ(unterminated->GetSensor(0)->unit.ToText().size(), 19u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"full scale 0", patched(68, &zero, 8)},
        {"full scale NaN", patched(68, &nan, 8)},
        {"adch for two channels in a mono file", patched(64, &twoEntries, 4)},
        {"cut in the adch chunk", good.substr(0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that no case depends on what an earlier failed open left
        // behind.
        RecordWav wav;
        const std::wstring error = wav.Open(WriteFile("bad.wav", c.bytes));
        EXPECT_NE(error.find(L"Cannont open wav"), std::wstring::npos);
        EXPECT_NE(error.find(L"Unknown format"), std::wstring::npos) << platform::WideToUtf8(error);
    }
}
