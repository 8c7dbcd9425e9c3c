/*
 * Runs the generator, demo and math sources and checks the raw blocks they deliver: samples, DC
 * words, tacho bits and trailer. The fixture prepares a temporary folder tree and a slot.
 * SourceRun ties a source to that slot, starts it and shuts it down, and its Take passes the next
 * block through Decode. Blocks arrive in sequence, so counters and ramps match only if a test
 * takes them in order. Expected AC values are worked out here rather than with the conversion
 * under test, which has table tests of its own.
 */
#include "sources/SignalSourceDemo.hpp"
#include "sources/SignalSourceGenerator.hpp"
#include "sources/SignalSourceMath.hpp"

#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "sources/SourceTestSupport.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

// One block taken apart by the layout of the block format, independently of the sources:
// groups of 8 frames (3 bytes per channel that is on) and a tacho byte, then the trailer.
struct DecodedBlock {
    // A channel that is off takes no bytes in the block, so its vector stays empty, while a
    // channel that is on but silent holds 8192 zeros. The tests rely on that difference.
    std::vector<std::vector<std::int32_t>> codes;  // per AC channel 0..3; empty when off
    std::vector<std::uint8_t> tachoBytes;
    std::vector<std::uint8_t> trailer;
};

// Copies everything out of the block, so the result does not depend on the source's buffer
// afterwards. The acOn flags must be those of the header the block was built with; other flags
// would shift every position after the first frame.
DecodedBlock Decode(const std::uint8_t* block, std::uint32_t length, const std::array<std::uint8_t, 4>& acOn)
{
    DecodedBlock out;
    out.codes.resize(4);
    std::size_t pos = 0;
    for (int group = 0; group < 1024; ++group) {
        for (int frame = 0; frame < 8; ++frame) {
            for (int c = 0; c < 4; ++c) {
                if (acOn[static_cast<std::size_t>(c)] == 0) {
                    continue;
                }
                // Samples are 24 bits, low byte first. Bit 23 is the sign: bytes FF FF FF give
                // 0xFFFFFF, and subtracting 0x1000000 makes that -1.
                std::int32_t value = block[pos] | (block[pos + 1] << 8) | (block[pos + 2] << 16);
                if (value & 0x800000) {
                    value -= 0x1000000;
                }
                out.codes[static_cast<std::size_t>(c)].push_back(value);
                pos += 3;
            }
        }
        out.tachoBytes.push_back(block[pos++]);
    }
    // The 16 trailer bytes must be all that is left. With one channel on, the groups take 1024 ·
    // (8 · 3 + 1) = 25600 bytes and the block 25616.
    EXPECT_EQ(pos + 16, length);
    out.trailer.assign(block + pos, block + length);
    return out;
}

std::uint16_t DcWord(const DecodedBlock& block, int input)
{
    // DC words are high byte first, unlike the samples. Input 0 sits in trailer bytes 7 and 8,
    // input 3 in 13 and 14, just before the checksum in byte 15.
    return static_cast<std::uint16_t>(block.trailer[7 + 2 * input] << 8 | block.trailer[8 + 2 * input]);
}

void ExpectValidTrailer(const DecodedBlock& block, std::uint8_t counter)
{
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the indexing below
    // within the trailer.
    ASSERT_EQ(block.trailer.size(), 16u);
    EXPECT_EQ(std::string(block.trailer.begin(), block.trailer.begin() + 3), "KM7");
    EXPECT_EQ(block.trailer[3], counter);
    // The checksum is the XOR of the first 15 bytes, so it covers the counter and the DC words
    // too.
    std::uint8_t x = 0;
    for (int i = 0; i < 15; ++i) {
        x ^= block.trailer[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(block.trailer[15], x);
}

// The cast truncates toward zero, as the sources' codes do: 1000 mV gives 607870.14 and so 607870.
// There is no clipping here, so it suits only values inside the range.
std::int32_t Code(double mv) { return static_cast<std::int32_t>(mv * 4194304.0 / 6900.0); }

DeviceSetup MakeSetup(std::uint32_t rate, std::array<std::uint8_t, 4> acOn)
{
    DeviceSetup setup;
    setup.sampleRate = rate;
    setup.acOn = acOn;
    return setup;
}

// Drives a source through the engine's calling order up to the first block.
class SourceRun {
public:
    // Keeps a reference to the source and hands it pointers to the slot and to its own status.
    // Declare the source before the run: the run is then destroyed first and its destructor still
    // finds a live source. Checks here are EXPECT because ASSERT cannot return from a constructor.
    SourceRun(SignalSource& source, ModuleSlot& slot, const DeviceSetup& setup) : m_source(source)
    {
        EXPECT_TRUE(source.Configure(&slot));
        source.SetStatus(&status);
        EXPECT_TRUE(source.SetSetup(setup));
    }
    ~SourceRun()
    {
        // The body of the destructor runs before the members go, so the transfer is stopped while
        // the status it reports to still exists.
        m_source.StopTransfer();
        m_source.Disconnect();
    }
    bool Start()
    {
        // The order matters, and the first step that fails keeps the later ones from being called.
        return m_source.Connect() && m_source.Setup() && m_source.StartTransfer(0);
    }
    DecodedBlock Take()
    {
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        EXPECT_TRUE(m_source.GetBlock(block, length));
        if (block == nullptr) {
            return {};
        }
        EXPECT_EQ(length, static_cast<std::uint32_t>(RecordFormat::GetBlockSize(m_source.GetHeader())));
        // Decodes with the flags from the source's header, not those the test asked for, because a
        // source may switch a channel on by itself, as the generator does when all are off.
        return Decode(block, length, m_source.GetHeader().acOn);
    }

    km7test::RecordingStatus status;

private:
    SignalSource& m_source;
};

class SyntheticSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder name has a space and non-ASCII letters in UTF-8, so each path goes through
        // the wide-text conversions. The plain letters e and b are written as \x65\x62 because a
        // hex escape takes in every hex digit that follows it.
        m_root = m_dir / "Zku\xc5\xa1\x65\x62n\xc3\xad stanice";
        std::filesystem::create_directories(m_root / "bin");
        // Must come before GetDemoPath and GetGeneratorPath, whose results depend on it. The
        // second argument places the program in bin, apart from the data root.
        ASSERT_TRUE(InitPaths(platform::Utf8ToWide(m_root.string()), m_root / "bin" / "vibdesk"));
        m_demo = platform::WideToUtf8(GetDemoPath());
        m_generator = platform::WideToUtf8(GetGeneratorPath());
        std::filesystem::create_directories(m_demo);
        std::filesystem::create_directories(m_generator);
        // The column ends up in the source's name: the generator test expects KM7_2.
        m_slot.column = 2;
    }
    void TearDown() override { ResetPathsForTest(); }

    static void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    km7test::TempDir m_dir;
    std::filesystem::path m_root;
    std::filesystem::path m_demo;
    std::filesystem::path m_generator;
    ModuleSlot m_slot;
};

}  // namespace

TEST(SampleCodeTest, ValuesBecomeCodesAndClipOnBothSides)
{
    struct Case {
        const char* name;
        double mv;
        std::int32_t code;
    };
    const Case cases[] = {
        {"zero", 0.0, 0},
        {"1 V", 1000.0, 607870},
        {"-1 V truncates toward zero", -1000.0, -607870},
        {"the clip level itself", 12000.0, 7294441},
        {"the negative clip level itself", -12000.0, -7294441},
        {"above the clip level", 13000.0, 0x7FFFFF},
        {"below the negative clip level", -13000.0, -0x7FFFFF},
        {"infinity", std::numeric_limits<double>::infinity(), 0x7FFFFF},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SampleCodeFromMv(c.mv), c.code);
    }
    // The block decoder flags an overload by the top byte (signed) at ±126 or beyond: both clipped
    // codes are flagged, the clip level itself is not.
    const auto topByte = [](std::int32_t code) { return static_cast<std::int8_t>((code >> 16) & 0xFF); };
    // 13000 mV clips to 0x7FFFFF, top byte 127. The negative clip code -0x7FFFFF is 0x800001 in 24
    // bits, top byte -128. The clip level -12000 mV gives -7294441, whose top byte is only -112.
    EXPECT_GE(topByte(SampleCodeFromMv(13000)), 126);
    EXPECT_LE(topByte(SampleCodeFromMv(-13000)), -126);
    EXPECT_GT(topByte(SampleCodeFromMv(-12000)), -126);
}

TEST(SampleCodeTest, DcValuesBecomeWords)
{
    EXPECT_EQ(DcCodeFromMv(1000.0), 1359);
    EXPECT_EQ(DcCodeFromMv(-1000.0), -1359);
    EXPECT_EQ(DcCodeFromMv(24099.0), 32766);
    // Out of range stays at the ends instead of wrapping to the other sign.
    EXPECT_EQ(DcCodeFromMv(30000.0), 32767);
    // The DC range reaches the full -32768, whereas the AC codes clip symmetrically at ±0x7FFFFF.
    EXPECT_EQ(DcCodeFromMv(-30000.0), -32768);
    EXPECT_EQ(DcCodeFromMv(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(SyntheticSourceTest, GeneratorFileFeedsOnlyItsChannels)
{
    Write(m_generator / "ac2.json", R"({"AC2": {"type": "dc", "value": 1000}})");
    m_slot.fileName = L"ac2.json";
    SignalSourceGenerator source;
    SourceRun run(source, m_slot, MakeSetup(40000, {1, 1, 0, 0}));
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(source.GetName(), L"KM7_2");
    EXPECT_EQ(source.GetKindText(), L"GENERATOR");
    // The setup asks for 40000 Hz; the header carries the rate the source really uses.
    EXPECT_EQ(source.GetHeader().sampleRate, 65536u);
    EXPECT_EQ(source.GetBlockCount(), 18u);
    for (std::uint8_t counter = 0; counter < 3; ++counter) {
        const DecodedBlock block = run.Take();
        ASSERT_EQ(block.codes[1].size(), 8192u);
        // Channel 1 is on but not named in the file, so it delivers zeros. Channel 3 is off and
        // has no samples at all.
        EXPECT_EQ(block.codes[0], std::vector<std::int32_t>(8192, 0));
        EXPECT_EQ(block.codes[1], std::vector<std::int32_t>(8192, Code(1000)));
        EXPECT_TRUE(block.codes[2].empty());
        for (int input = 0; input < 4; ++input) {
            EXPECT_EQ(DcWord(block, input), 0);
        }
        ExpectValidTrailer(block, counter);
    }
    EXPECT_TRUE(run.status.Errors().empty());
    // After a stop no block is handed out, even if some were produced before it. The destructor of
    // the run stops the source a second time, so StopTransfer has to bear repeated calls.
    source.StopTransfer();
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_FALSE(source.GetBlock(block, length));
}

TEST_F(SyntheticSourceTest, GeneratorDcInputsAndTacho)
{
    // 32 samples at 0, a jump to 5000, 32 samples there, a jump back: a rising crossing of 1 V
    // at sample 32 and every 64 samples after it.
    Write(m_generator / "dc.json", R"({
        "DC1": {"type": "dc", "value": 1000},
        "DC3": {"type": "steps", "steps": [{"length": 1, "end value": 1000}]},
        "TACHO": {"type": "steps", "steps": [{"length": 0.0009765625, "end value": 0}, {"length": 0, "end value": 5000},
                                             {"length": 0.0009765625, "end value": 5000}, {"length": 0, "end value": 0}]}
    })");
    m_slot.fileName = L"dc.json";
    m_slot.channels.tacho.trigTh = 1.0f;
    m_slot.channels.tacho.trigEdge = 0;
    SignalSourceGenerator source;
    SourceRun run(source, m_slot, MakeSetup(32768, {0, 0, 0, 0}));
    ASSERT_TRUE(run.Start());
    // The setup turned every AC channel off, yet the block still has one.
    EXPECT_EQ(source.GetHeader().acOn[0], 1) << "channel 1 is switched on";
    const DecodedBlock first = run.Take();
    EXPECT_EQ(DcWord(first, 0), 1359);
    EXPECT_EQ(DcWord(first, 1), 0);
    EXPECT_EQ(DcWord(first, 2), 0) << "the DC ramp starts at 0, one value per block";
    std::vector<int> crossings;
    for (std::size_t group = 0; group < first.tachoBytes.size(); ++group) {
        for (int frame = 0; frame < 8; ++frame) {
            // The lowest bit is the first frame of the group: the crossing at sample 32 is bit 0
            // of byte 4.
            if (first.tachoBytes[group] & (1u << frame)) {
                crossings.push_back(static_cast<int>(group * 8) + frame);
            }
        }
    }
    ASSERT_EQ(crossings.size(), 128u);
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        EXPECT_EQ(crossings[i], static_cast<int>(32 + 64 * i));
    }
    // The DC ramp of 1 s at 4 blocks per second.
    EXPECT_EQ(DcWord(run.Take(), 2), DcCodeFromMv(250));
}

TEST_F(SyntheticSourceTest, GeneratorFileErrorsStopTheStart)
{
    Write(m_generator / "broken.json", R"({"AC1": {"type": "sine",)");
    struct Case {
        const char* name;
        const wchar_t* file;
        const wchar_t* textStart;
    };
    const Case cases[] = {
        {"no file entered", L"", L""},
        {"not JSON", L"broken.json", L"SignalSourceGenerator: Error while loading generator file "},
        {"missing", L"none.json", L"SignalSourceGenerator: Error while loading generator file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_slot.fileName = c.file;
        SignalSourceGenerator source;
        km7test::RecordingStatus status;
        ASSERT_TRUE(source.Configure(&m_slot));
        source.SetStatus(&status);
        source.SetSetup(MakeSetup(32768, {1, 0, 0, 0}));
        ASSERT_TRUE(source.Connect());
        ASSERT_TRUE(source.Setup());
        // A bad or absent file shows only here: Connect and Setup succeed, and the start turns the
        // failure into a status code instead of letting an exception out.
        EXPECT_FALSE(source.StartTransfer(0));
        EXPECT_EQ(status.Errors(), std::vector<int>{SOURCE_STATUS_GENERATOR_FILE});
    }
    SignalSourceGenerator source;
    try {
        // Called directly, the loader throws, which lets the test check that the text names the
        // file.
        source.LoadGeneratorFile(SignalSourceGenerator::FindGeneratorFile(L"broken.json"));
        ADD_FAILURE() << "no error";
    } catch (const utils::UtilsError& error) {
        const std::wstring prefix = L"SignalSourceGenerator: Error while loading generator file ";
        EXPECT_EQ(error.GetFirstText().substr(0, prefix.size()), prefix);
        EXPECT_NE(error.GetFirstText().find(L"broken.json"), std::wstring::npos);
    }
}

TEST_F(SyntheticSourceTest, DemoToneHasItsPeakOnChannelOne)
{
    // A jump to 1 kHz at 1 V RMS, then held.
    Write(m_demo / "tone.txt", "0 1000 1\n1000 1000 1\n");
    m_slot.fileName = L"tone.txt";
    SignalSourceDemo source;
    SourceRun run(source, m_slot, MakeSetup(65536, {1, 1, 1, 1}));
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(source.GetKindText(), L"DEMO");
    const DecodedBlock block = run.Take();
    std::int32_t peak = 0;
    for (const std::int32_t code : block.codes[0]) {
        peak = std::max(peak, std::abs(code));
    }
    // 8388608 / 13800 is the same scale as 4194304 / 6900. The peak of 1 V RMS is 1414.2 mV, a
    // code of about 859658.
    const double expectedPeak = 1414.213562373095 * 8388608.0 / 13800.0;
    EXPECT_NEAR(peak, expectedPeak, expectedPeak * 1e-3);
    for (int c = 1; c < 4; ++c) {
        EXPECT_EQ(block.codes[static_cast<std::size_t>(c)], std::vector<std::int32_t>(8192, 0));
    }
    // 0x054F is 1359, the word for 1000 mV, and 0x153E is 5438; the math source is expected to
    // give the same two words.
    EXPECT_EQ(DcWord(block, 0), 0x054F);
    EXPECT_EQ(DcWord(block, 3), 0x153E);
    ExpectValidTrailer(block, 0);
    // One upward zero crossing per period: 8192 samples hold 125 periods of 1 kHz.
    int crossings = 0;
    for (const std::uint8_t byte : block.tachoBytes) {
        crossings += std::popcount(byte);
    }
    EXPECT_NEAR(crossings, 125, 1);
    // Every later block carries its own number under a checksum that covers it.
    for (std::uint8_t counter = 1; counter <= 3; ++counter) {
        SCOPED_TRACE(counter);
        ExpectValidTrailer(run.Take(), counter);
    }
}

TEST_F(SyntheticSourceTest, DemoWithoutFileDoesNotConnect)
{
    SignalSourceDemo source;
    ASSERT_TRUE(source.Configure(&m_slot));
    // Unlike the generator, which connects without a file name and fails at the start, the demo
    // source already refuses here.
    EXPECT_FALSE(source.Connect());
}

TEST_F(SyntheticSourceTest, MathSignalFollowsItsModel)
{
    SignalSourceMath source;
    SourceRun run(source, m_slot, MakeSetup(32768, {1, 1, 0, 0}));
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(source.GetKindText(), L"MATH");
    const DecodedBlock block = run.Take();

    // The noise generator, written out: x = x · 214013 + 2531011, bits 16..30, from 1.
    std::uint32_t state = 1;
    std::vector<int> draws;
    for (int i = 0; i < 22; ++i) {
        // The unsigned arithmetic wraps at 32 bits, which the sequence needs. The first state is
        // 2745024, and its bits 16 to 30 give 41.
        state = state * 214013u + 2531011u;
        draws.push_back(static_cast<int>((state >> 16) & 0x7FFF));
    }
    const double pi = 3.141592653589793;
    const double low = 0.25144717138993633;
    const double high = 0.07947880220536796;
    // Each draw adds 0 to 10 mV of noise. The first sample of channel 1 uses draw 4 and that of
    // channel 2 draw 15, eleven later, so a change in the number or order of draws breaks the
    // exact comparison below.
    const double channel1 = 141.4213562373095 * std::cos(2 * pi / 180) + low + high + 2.8284271247461903 + 0.008
                            + draws[4] * 10.0 / 32767;
    const double shift = std::cos(-120 * pi / 180);
    const double channel2 = (145.6639969244288 + low + high) * shift + 0.008 + draws[15] * 10.0 / 32767;
    EXPECT_EQ(block.codes[0][0], Code(channel1));
    EXPECT_EQ(block.codes[1][0], Code(channel2));
    EXPECT_EQ(DcWord(block, 0), 1359);
    EXPECT_EQ(DcWord(block, 3), 5438);
    ExpectValidTrailer(block, 0);
    // 14.9 Hz at 32768 Hz: a tacho mark about every 2199 frames.
    int marks = 0;
    for (const std::uint8_t byte : block.tachoBytes) {
        marks += std::popcount(byte);
    }
    EXPECT_GE(marks, 3);
    EXPECT_LE(marks, 4);
}

TEST_F(SyntheticSourceTest, MathBlockHoldsOnlyTheChannelsOn)
{
    SignalSourceMath source;
    SourceRun run(source, m_slot, MakeSetup(32768, {0, 1, 0, 0}));
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(RecordFormat::GetBlockSize(source.GetHeader()), 25 * 1024 + 16);
    const DecodedBlock block = run.Take();
    EXPECT_TRUE(block.codes[0].empty());
    ASSERT_EQ(block.codes[1].size(), 8192u);
    // Channel 2 lags channel 1 by 120°: its first sample is near 145.66 · cos(-120°).
    EXPECT_NEAR(block.codes[1][0] * 6900.0 / 4194304.0, 145.6639969244288 * -0.5, 1.0);
}

TEST_F(SyntheticSourceTest, ShippedFilesGiveAMachineSignal)
{
    // The program's own folders hold the shipped files; the data root has none.
    const std::filesystem::path resources = std::filesystem::path(KM7_SOURCE_DIR) / "resources";
    // Without a recursive option, copy takes the files directly in the folder but no subfolders.
    std::filesystem::copy(resources / "Generator", m_root / "bin" / "Generator");
    std::filesystem::copy(resources / "demo", m_root / "bin" / "demo");
    const auto rms = [](const std::vector<std::int32_t>& codes) {
        double sum = 0;
        for (const std::int32_t code : codes) {
            // The inverse of Code: back from codes to millivolts.
            const double mv = code * 6900.0 / 4194304.0;
            sum += mv * mv;
        }
        return std::sqrt(sum / static_cast<double>(codes.size()));
    };
    const auto pulses = [](const DecodedBlock& block) {
        int count = 0;
        for (const std::uint8_t byte : block.tachoBytes) {
            count += std::popcount(byte);
        }
        return count;
    };
    {
        m_slot.fileName = L"machine.json";
        SignalSourceGenerator source;
        SourceRun run(source, m_slot, MakeSetup(32768, {1, 1, 1, 1}));
        ASSERT_TRUE(run.Start());
        const DecodedBlock block = run.Take();
        for (std::size_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            EXPECT_GT(rms(block.codes[c]), 2.0);
            EXPECT_LT(rms(block.codes[c]), 100.0);
        }
        // 24.75 Hz for a quarter of a second.
        EXPECT_NEAR(pulses(block), 6, 1);
        EXPECT_NEAR(DcWord(block, 0), DcCodeFromMv(4000), 20);
        EXPECT_EQ(DcWord(block, 1), DcCodeFromMv(2200));
    }
    {
        m_slot.fileName = L"machine.txt";
        SignalSourceDemo source;
        SourceRun run(source, m_slot, MakeSetup(32768, {1, 0, 0, 0}));
        ASSERT_TRUE(run.Start());
        // The machine runs at speed from the first block of every run (a new run loads the
        // profiles again): 7.1, 6.3 and 4.0 mV RMS at 24.75, 49.5 and 88.6 Hz, 10.30 mV RMS in all.
        // A run-up from standstill here put the first seconds of each measurement on a machine
        // still running up.
        const double total = std::sqrt(7.1 * 7.1 + 6.3 * 6.3 + 4.0 * 4.0);
        DecodedBlock block = run.Take();
        EXPECT_NEAR(rms(block.codes[0]), total, 0.03 * total);
        // Eight more blocks lead to the ninth, which starts 2 s into the run; the level must not
        // have drifted by then.
        for (int i = 0; i < 8; ++i) {
            block = run.Take();
        }
        EXPECT_NEAR(rms(block.codes[0]), total, 0.03 * total);
    }
}
