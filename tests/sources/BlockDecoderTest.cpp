/*
 * Checks how raw measuring blocks become scaled samples, tacho levels, DC values and fault flags,
 * and how blocks are found again in a damaged byte stream. The helpers build blocks byte by byte
 * with a matching trailer, and small listeners keep what the decoder hands out. A typical test
 * registers listeners, calls Setup with a header, feeds blocks and compares the captured values
 * with numbers worked out by hand. The last two tests put a BlockStreamReader in front of the
 * decoder, which has to cut the blocks out of a stream containing garbage.
 */
#include "sources/BlockDecoder.hpp"
#include "sources/BlockStreamReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Builds a block byte by byte: samples by (channel, sample index), the tacho level by sample
// index, and the 16 trailer bytes given.
std::vector<std::uint8_t> MakeBlock(const RecordInfo& header, const std::function<std::int32_t(int, int)>& sample,
                                    const std::function<int(int)>& tacho, const std::vector<std::uint8_t>& trailer)
{
    std::vector<std::uint8_t> block;
    // A block has 1024 groups of eight frames, each group followed by one tacho byte, which gives
    // 8192 samples per channel. With one channel on that is 1024 × (8 × 3 + 1) = 25,600 bytes
    // before the trailer.
    for (int g = 0; g < 1024; ++g) {
        std::uint8_t tachoByte = 0;
        for (int j = 0; j < 8; ++j) {
            const int index = g * 8 + j;
            for (int p = 0; p < 4; ++p) {
                // The position in the frame selects the channel through the header's codes, and a
                // channel that is off takes up no bytes. A code that occurs twice would be written
                // at both of its positions.
                const int c = header.channelCodes[static_cast<std::size_t>(p)];
                if (header.acOn[static_cast<std::size_t>(c)] == 0) {
                    continue;
                }
                // The unsigned copy keeps the two's complement bits, and the three lowest bytes
                // are stored low byte first: -1 becomes FF FF FF.
                const auto v = static_cast<std::uint32_t>(sample(c, index));
                block.push_back(static_cast<std::uint8_t>(v));
                block.push_back(static_cast<std::uint8_t>(v >> 8));
                block.push_back(static_cast<std::uint8_t>(v >> 16));
            }
            if (tacho(index) != 0) {
                // Bit j belongs to frame j of the group, so a high level at index 9 sets bit 1 in
                // the tacho byte of group 1.
                tachoByte = static_cast<std::uint8_t>(tachoByte | (1 << j));
            }
        }
        block.push_back(tachoByte);
    }
    block.insert(block.end(), trailer.begin(), trailer.end());
    return block;
}

// Builds the 16 trailer bytes: the mark in bytes 0 to 2, the flags in 3, two zeros, the ICP bits
// in 6, four words in 7 to 14 and the check byte in 15.
std::vector<std::uint8_t> Trailer(std::uint8_t flags, std::uint8_t icp, std::array<std::uint16_t, 4> words)
{
    std::vector<std::uint8_t> t{'K', 'M', '7', flags, 0, 0, icp};
    for (const auto w : words) {
        // The words are stored high byte first, unlike the samples.
        t.push_back(static_cast<std::uint8_t>(w >> 8));
        t.push_back(static_cast<std::uint8_t>(w));
    }
    // The check byte is the XOR of the 15 bytes before it, so the XOR over the whole trailer is 0.
    std::uint8_t x = 0;
    for (const auto b : t) {
        x ^= b;
    }
    t.push_back(x);
    return t;
}

// With everything else zero the check byte is 'K' ^ 'M' ^ '7' = 0x31.
std::vector<std::uint8_t> PlainTrailer() { return Trailer(0, 0, {0, 0, 0, 0}); }

// A header with the same sensor for every channel: sensitivity 100 and ICP on. Tests change single
// fields afterwards, which must happen before Setup receives the header.
RecordInfo Header(std::array<std::uint8_t, 4> on, std::uint32_t rate = 32768)
{
    RecordInfo h;
    h.acOn = on;
    h.sampleRate = rate;
    for (auto& s : h.sensors) {
        s.sensitivity = 100.0f;
        s.icp = true;
    }
    return h;
}

// Copies the samples so that they can be read after the callback has returned. Only the latest
// period is kept, while calls counts all of them.
struct AcCapture : AcBlockListener {
    std::vector<double> last;
    int calls = 0;
    void OnAcBlock(const double* samples, int count) override
    {
        last.assign(samples, samples + count);
        ++calls;
    }
};

// Speed and level arrive together with one common count, so equal indices in the two copies belong
// to the same sample.
struct TachoCapture : TachoBlockListener {
    std::vector<double> speed;
    std::vector<std::uint8_t> tacho;
    void OnTachoBlock(const double* s, const std::uint8_t* t, int count) override
    {
        speed.assign(s, s + count);
        tacho.assign(t, t + count);
    }
};

// The start value of -1 differs from the values the tests expect, so a missing callback shows up.
struct DcCapture : DcBlockListener {
    double value = -1.0;
    void OnDcValue(double v) override { value = v; }
};

const auto NoTacho = [](int) { return 0; };

}  // namespace

TEST(BlockDecoderTest, BlockSizeFollowsTheChannelsOn)
{
    struct Case {
        std::array<std::uint8_t, 4> on;
        int size;
    };
    // The size is 8192 × 3 bytes per channel on, plus 1024 tacho bytes and 16 trailer bytes. Two
    // channels give 49,152 + 1,040 = 50,192. The decoder and RecordFormat must agree on it.
    for (const Case c : {Case{{1, 0, 0, 0}, 25'616}, Case{{0, 1, 1, 0}, 50'192}, Case{{1, 1, 1, 1}, 99'344}}) {
        BlockDecoder decoder;
        decoder.Setup(Header(c.on), false, false, false);
        EXPECT_EQ(decoder.GetBlockSize(), c.size);
        EXPECT_EQ(RecordFormat::GetBlockSize(Header(c.on)), c.size);
    }
}

TEST(BlockDecoderTest, SamplesAreSignedLittleEndianWithOverloadInTheTopByte)
{
    struct Case {
        std::uint8_t bytes[3];
        std::int32_t counts;
        bool overload;
    };
    // Overload is judged by the top byte alone, here between 0x7E and 0x82. The limits are
    // therefore not symmetric in counts: 0x7DFFFF is still in range, while -0x7D0001, stored as 82
    // FF FF, already counts as overload.
    const Case cases[] = {
        {{0x00, 0x00, 0x80}, -8388608, true}, {{0xFF, 0xFF, 0x7D}, 8257535, false},
        {{0x00, 0x00, 0x7E}, 0x7E0000, true}, {{0x00, 0x00, 0x82}, -0x7E0000, true},
        {{0xFF, 0xFF, 0x82}, -0x7D0001, true}, {{0x00, 0x00, 0x83}, -0x7D0000, false},
        {{0x01, 0x00, 0x00}, 1, false},       {{0xFF, 0xFF, 0xFF}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        EXPECT_EQ(ReadSample(c.bytes), c.counts);
        EXPECT_EQ(IsSampleOverload(c.bytes), c.overload);
    }
    std::uint8_t out[3];
    // Values out of range are clamped instead of wrapping. The lower limit is -8388607, one count
    // above the smallest number that 24 bits can hold.
    WriteSample(out, 1e9);
    EXPECT_EQ(ReadSample(out), 8388607);
    WriteSample(out, -1e9);
    EXPECT_EQ(ReadSample(out), -8388607);
}

TEST(BlockDecoderTest, ChannelCodesOrderTheSamplesOfAFrame)
{
    RecordInfo h = Header({1, 0, 1, 0});
    // Positions 0 and 2 name channels 2 and 0, which are on; positions 1 and 3 name channels that
    // are off. A frame therefore holds channel 2's sample and then channel 0's.
    h.channelCodes = {2, 3, 0, 1};
    h.calibration[2] = 2.0f;
    BlockDecoder decoder;
    auto ch0 = std::make_shared<AcCapture>();
    auto ch2 = std::make_shared<AcCapture>();
    decoder.AddAcListener(0, ch0);
    decoder.AddAcListener(2, ch2);
    decoder.Setup(h, false, false, false);
    EXPECT_TRUE(decoder.HasAcListener(2));
    EXPECT_FALSE(decoder.HasAcListener(1));

    // Hand-made frames: channel 2's sample first (1 << 20), then channel 0's (−(index)).
    std::vector<std::uint8_t> block;
    for (int g = 0; g < 1024; ++g) {
        for (int j = 0; j < 8; ++j) {
            const std::uint32_t first = 1u << 20;
            // Converting the negative index to unsigned is well defined and keeps its two's
            // complement bytes for the shifts below.
            const auto second = static_cast<std::uint32_t>(-(g * 8 + j));
            for (const std::uint32_t v : {first, second}) {
                block.push_back(static_cast<std::uint8_t>(v));
                block.push_back(static_cast<std::uint8_t>(v >> 8));
                block.push_back(static_cast<std::uint8_t>(v >> 16));
            }
        }
        block.push_back(0);
    }
    const auto trailer = PlainTrailer();
    block.insert(block.end(), trailer.begin(), trailer.end());
    // Two channels on must give the size the decoder expects, otherwise the block would be
    // rejected before any sample is read.
    ASSERT_EQ(block.size(), 50'192u);

    ASSERT_TRUE(decoder.Decode(block));
    ASSERT_EQ(ch2->calls, 1);
    ASSERT_EQ(ch2->last.size(), 8192u);
    // 2^20 counts at gain 2 and 100 mV per unit: 2 × 1725 / 100.
    EXPECT_DOUBLE_EQ(ch2->last[0], 34.5);
    EXPECT_DOUBLE_EQ(ch2->last[8191], 34.5);
    EXPECT_DOUBLE_EQ(ch0->last[0], 0.0);
    // Channel 0 has sample -100 at index 100. 2^20 counts stand for 1725 mV, so the result is
    // about -0.165 mV, divided by 100 mV per unit.
    EXPECT_DOUBLE_EQ(ch0->last[100], -100.0 * 1725.0 / 1048576.0 / 100.0);
}

// A header that repeats a channel code (1, 0, 1, 0 with channels 0 and 1 on) still reads two
// samples per frame: each channel takes the first position of its code.
TEST(BlockDecoderTest, RepeatedChannelCodesKeepTheFrameToTheChannelsOn)
{
    RecordInfo h = Header({1, 1, 0, 0});
    // Positions 0 and 1 already name both channels, so the repeats at positions 2 and 3 must not
    // take up bytes in the frame.
    h.channelCodes = {1, 0, 1, 0};
    BlockDecoder decoder;
    auto ch0 = std::make_shared<AcCapture>();
    auto ch1 = std::make_shared<AcCapture>();
    decoder.AddAcListener(0, ch0);
    decoder.AddAcListener(1, ch1);
    decoder.Setup(h, false, false, false);
    // Frames of two samples: channel 1's (1 << 20) at position 0, channel 0's (−index) at 1.
    std::vector<std::uint8_t> block;
    for (int g = 0; g < 1024; ++g) {
        for (int j = 0; j < 8; ++j) {
            for (const auto v : {1u << 20, static_cast<std::uint32_t>(-(g * 8 + j))}) {
                block.insert(block.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                           static_cast<std::uint8_t>(v >> 16)});
            }
        }
        block.push_back(0);
    }
    const auto trailer = PlainTrailer();
    block.insert(block.end(), trailer.begin(), trailer.end());
    ASSERT_EQ(block.size(), 50'192u);

    ASSERT_TRUE(decoder.Decode(block));
    ASSERT_EQ(ch1->last.size(), 8192u);
    // 2^20 counts are 1725 mV, or 17.25 units at 100 mV per unit. Reading the last sample shows
    // that the frames stayed aligned through the whole block.
    EXPECT_DOUBLE_EQ(ch1->last[8191], 1725.0 / 100.0);
    EXPECT_DOUBLE_EQ(ch0->last[100], -100.0 * 1725.0 / 1048576.0 / 100.0);
}

TEST(BlockDecoderTest, EncodedSamplesDecodeBackWithinOneCount)
{
    RecordInfo h = Header({1, 1, 0, 0});
    h.calibration[1] = 0.5f;
    h.sensors[1].sensitivity = 10.0f;
    BlockDecoder decoder;
    decoder.Setup(h, false, false, false);
    std::uint8_t bytes[3];
    decoder.EncodeSample(3.25, 1, bytes);
    // With gain 0.5 and 10 mV per unit one count is about 0.0000823 units, so 3.25 becomes roughly
    // 39,512 counts. Allowing one count of error accepts rounding as well as truncation.
    EXPECT_NEAR(ReadSample(bytes) * decoder.GetFactor(1), 3.25, decoder.GetFactor(1));
    // A value far beyond the range must end at SAMPLE_MAX and not wrap to an unrelated number.
    BlockDecoder::EncodeSampleDivided(1e12, 1.0, bytes);
    EXPECT_EQ(ReadSample(bytes), SAMPLE_MAX);
}

TEST(BlockDecoderTest, TrailerChecksNameTheFault)
{
    auto t = PlainTrailer();
    EXPECT_EQ(CheckTrailer(t.data()), TRAILER_OK);
    auto badXor = t;
    // Only the check byte is changed, so the mark is still right and the XOR is the single fault.
    badXor[15] ^= 0x01;
    EXPECT_EQ(CheckTrailer(badXor.data()), TRAILER_BAD_XOR);
    auto badMark = t;
    badMark[2] = '6';
    badMark[15] ^= '7' ^ '6';  // the XOR still matches
    EXPECT_EQ(CheckTrailer(badMark.data()), TRAILER_BAD_MARK);

    // The same trailer is placed at the end and then at the start of 100 bytes. Only the second
    // counts as trailer first, and a buffer of zeros has no mark at all.
    std::vector<std::uint8_t> block(100, 0);
    std::copy(t.begin(), t.end(), block.end() - 16);
    EXPECT_FALSE(FindTrailerFirst(block));
    std::vector<std::uint8_t> first(100, 0);
    std::copy(t.begin(), t.end(), first.begin());
    EXPECT_TRUE(FindTrailerFirst(first));
    EXPECT_FALSE(FindTrailerFirst(std::vector<std::uint8_t>(100, 0)));
    EXPECT_EQ(CheckTrailerAt(block, 90), TRAILER_BAD_MARK);  // does not fit
}

TEST(BlockDecoderTest, TrailerFirstLayoutIsReadFromTheStart)
{
    const RecordInfo h = Header({1, 0, 0, 0});
    auto block = MakeBlock(h, [](int, int i) { return i; }, NoTacho, PlainTrailer());
    // Rotating by 16 bytes moves the trailer in front of the samples without changing a byte. The
    // first flag of Setup must announce this layout.
    std::rotate(block.begin(), block.end() - 16, block.end());
    BlockDecoder decoder;
    auto ch0 = std::make_shared<AcCapture>();
    decoder.AddAcListener(0, ch0);
    decoder.Setup(h, true, false, false);
    EXPECT_EQ(decoder.DecodeChecked(block), BlockDecoder::Rejection::None);
    // Sample 5 holds 5 counts; reading from the wrong offset would give another value.
    EXPECT_DOUBLE_EQ(ch0->last[5], 5 * decoder.GetFactor(0));
}

TEST(BlockDecoderTest, DcWordsAndBoardValues)
{
    const RecordInfo h = Header({1, 0, 0, 0});
    BlockDecoder decoder;
    auto dc1 = std::make_shared<DcCapture>();
    decoder.AddDcListener(1, dc1);
    decoder.Setup(h, false, false, false);
    decoder.SetHoldPeriods(0, false);
    // The words are signed 16-bit counts of 6025/8192 each: 0x1000 is 4096 counts and gives
    // 3012.5, 0xFFFF is -1 and gives about -0.735. The largest positive word, 0x7FFF, is reported
    // as overload but still converted.
    ASSERT_TRUE(decoder.Decode(MakeBlock(h, [](int, int) { return 0; }, NoTacho,
                                         Trailer(0, 0, {0x7FFF, 0x1000, 0xFFFF, 0}))));
    EXPECT_TRUE(decoder.IsDcOverload(0));
    EXPECT_FALSE(decoder.IsDcOverload(1));
    EXPECT_DOUBLE_EQ(decoder.GetDcValue(0), 32767 * 6025.0 / 8192.0);
    EXPECT_DOUBLE_EQ(dc1->value, 4096 * 6025.0 / 8192.0);
    EXPECT_DOUBLE_EQ(decoder.GetDcValue(2), -6025.0 / 8192.0);

    // Flag bit 0 with the option on: battery and temperatures instead of DC values.
    decoder.SetBoardValuesOption(true);
    ASSERT_TRUE(decoder.Decode(MakeBlock(h, [](int, int) { return 0; }, NoTacho,
                                         Trailer(1, 0, {0x8000, 0xE12C, 0x8001, 0}))));
    // A missing sensor and a sensor error are separate states: the first temperature reports the
    // one without the other.
    const BoardValues& board = decoder.GetBoardValues();
    EXPECT_TRUE(board.valid);
    EXPECT_DOUBLE_EQ(board.battery, 8.55 / 2);
    EXPECT_TRUE(board.noSensor[0]);
    EXPECT_FALSE(board.sensorError[0]);
    EXPECT_TRUE(board.sensorError[1]);
    EXPECT_DOUBLE_EQ(dc1->value, 4096 * 6025.0 / 8192.0);  // no DC values from this block
}

TEST(BlockDecoderTest, DcProviderReplacesTheBlocksWord)
{
    struct Fixed : DcValueProvider {
        float value;
        explicit Fixed(float v) : value(v) {}
        float ReadDcValue() override { return value; }
    };
    const RecordInfo h = Header({1, 0, 0, 0});
    BlockDecoder decoder;
    decoder.Setup(h, false, false, false);
    // The trailer's words are all zero, so 21.5 can only come from the provider. It is exact in a
    // float, which allows the comparison as a double.
    decoder.SetDcProvider(3, std::make_shared<Fixed>(21.5f));
    // FLT_MAX from a provider is reported as overload.
    decoder.SetDcProvider(2, std::make_shared<Fixed>(FLT_MAX));
    ASSERT_TRUE(decoder.Decode(MakeBlock(h, [](int, int) { return 0; }, NoTacho, PlainTrailer())));
    EXPECT_DOUBLE_EQ(decoder.GetDcValue(3), 21.5);
    EXPECT_TRUE(decoder.IsDcOverload(2));
}

TEST(BlockDecoderTest, OverloadsAndIcpFaultsAreHeldForTheHoldCount)
{
    const RecordInfo h = Header({1, 1, 0, 0});
    // One overloaded sample in the whole block, number 7 of channel 0, is enough to flag the
    // period.
    const auto overloaded = [](int c, int i) { return c == 0 && i == 7 ? 0x7E0000 : 0; };
    const auto quiet = [](int, int) { return 0; };
    struct Case {
        const char* name;
        int hold;
        std::vector<bool> shownAfter;  // periods: overload, then quiet ones
    };
    // The period with the fault is shown in any case and the hold adds quiet ones: a hold of 2
    // shows periods 0, 1 and 2 and clears in period 3, a hold of 0 shows period 0 only.
    const Case cases[] = {{"hold 2", 2, {true, true, true, false}}, {"hold 0", 0, {true, false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockDecoder decoder;
        decoder.Setup(h, false, false, false);
        decoder.SetHoldPeriods(c.hold, false);
        std::vector<bool> shown;
        std::vector<bool> icp;
        for (std::size_t period = 0; period < c.shownAfter.size(); ++period) {
            // 0x40 is channel 1's ICP bit. The overload is on channel 0, so the two faults are
            // held on different channels at the same time.
            const auto trailer = period == 0 ? Trailer(0, 0x40, {0, 0, 0, 0}) : PlainTrailer();
            // The two lambdas have different types; wrapping both in std::function gives the
            // conditional one common type.
            ASSERT_TRUE(decoder.Decode(MakeBlock(h, period == 0 ? std::function<std::int32_t(int, int)>(overloaded)
                                                                : std::function<std::int32_t(int, int)>(quiet),
                                                 NoTacho, trailer)));
            shown.push_back(decoder.IsAcOverload(0));
            icp.push_back(decoder.IsIcpFault(1));
            EXPECT_FALSE(decoder.IsAcOverload(1));
        }
        EXPECT_EQ(shown, c.shownAfter);
        EXPECT_EQ(icp, c.shownAfter);
    }

    // Saved ICP values keep no ICP hold; a sensor without ICP never shows a fault.
    RecordInfo noIcp = h;
    noIcp.sensors[0].icp = false;
    BlockDecoder decoder;
    decoder.Setup(noIcp, false, false, false);
    decoder.SetHoldPeriods(5, true);
    // 0xC0 sets channel 1's bit together with its neighbour 0x80. Channel 0 still shows no fault,
    // because its sensor has ICP off.
    ASSERT_TRUE(decoder.Decode(MakeBlock(noIcp, quiet, NoTacho, Trailer(0, 0xC0, {0, 0, 0, 0}))));
    EXPECT_FALSE(decoder.IsIcpFault(0));
    EXPECT_TRUE(decoder.IsIcpFault(1));
    // One quiet block clears the fault although the hold is 5, because the second argument of
    // SetHoldPeriods was true.
    ASSERT_TRUE(decoder.Decode(MakeBlock(noIcp, quiet, NoTacho, PlainTrailer())));
    EXPECT_FALSE(decoder.IsIcpFault(1));
}

TEST(BlockDecoderTest, TachoIsDelayedByTheFilterDelay)
{
    RecordInfo h = Header({1, 0, 0, 0});
    // The delay counts samples: the pulses at 1 and 9 must come out at 6 and 14, each still one
    // sample long.
    h.tachoDelay = 5;
    BlockDecoder decoder;
    auto tacho = std::make_shared<TachoCapture>();
    decoder.AddTachoListener(0, tacho);
    decoder.Setup(h, false, false, false);
    ASSERT_TRUE(decoder.Decode(MakeBlock(h, [](int, int) { return 0; }, [](int i) { return i == 1 || i == 9 ? 1 : 0; },
                                         PlainTrailer())));
    ASSERT_EQ(tacho->tacho.size(), 8192u);
    std::vector<int> high;
    for (int i = 0; i < 8192; ++i) {
        if (tacho->tacho[static_cast<std::size_t>(i)] != 0) {
            high.push_back(i);
        }
    }
    EXPECT_EQ(high, (std::vector<int>{6, 14}));
}

// A tacho that is high when the transfer starts stays high through the delay: the line holds the
// first level, so no rising edge (an external trigger) comes out of it; the first real edge
// comes out delayed. The same after a reset.
TEST(BlockDecoderTest, ATachoHighAtTheStartGivesNoEdgeFromTheDelayLine)
{
    RecordInfo h = Header({1, 0, 0, 0});
    h.tachoDelay = 5;
    BlockDecoder decoder;
    auto tacho = std::make_shared<TachoCapture>();
    decoder.AddTachoListener(0, tacho);
    decoder.Setup(h, false, false, false);
    // Each round ends with Reset(), so the second one checks that a reset decoder starts like a
    // new one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // High for 100 samples, low, high again from sample 200.
        ASSERT_TRUE(decoder.Decode(MakeBlock(h, [](int, int) { return 0; },
                                             [](int i) { return i < 100 || i >= 200 ? 1 : 0; }, PlainTrailer())));
        std::vector<int> rising;
        // An edge needs the sample before it, so the search starts at 1; the level of sample 0 is
        // checked on its own.
        for (int i = 1; i < 8192; ++i) {
            if (tacho->tacho[static_cast<std::size_t>(i)] != 0 && tacho->tacho[static_cast<std::size_t>(i - 1)] == 0) {
                rising.push_back(i);
            }
        }
        EXPECT_EQ(tacho->tacho[0], 1);
        // The edge at sample 200 comes out at 200 + 5. A line filled with zeros at the start would
        // add a false edge at sample 5.
        EXPECT_EQ(rising, (std::vector<int>{205}));
        decoder.Reset();
    }
}

TEST(BlockDecoderTest, TachoSpeedModeGivesTheRevolutionFrequency)
{
    RecordInfo h = Header({1, 0, 0, 0});
    // With one pulse per revolution the pulse rate is the speed itself. 128 Hz lies well above the
    // lowest speed set here.
    h.tacho.ppr = 1.0;
    h.tacho.minSpeedHz = 0.5;
    BlockDecoder decoder;
    auto tacho = std::make_shared<TachoCapture>();
    decoder.AddTachoListener(0, tacho);
    decoder.Setup(h, false, true, false);
    // A pulse of 4 samples every 256 samples: 128 Hz at 32768 Hz.
    ASSERT_TRUE(decoder.Decode(MakeBlock(h, [](int, int) { return 0; }, [](int i) { return i % 256 < 4 ? 1 : 0; },
                                         PlainTrailer())));
    // The last sample is read because 32 pulses have passed by then, so the speed no longer
    // depends on how the first ones were handled.
    EXPECT_DOUBLE_EQ(tacho->speed[8191], 128.0);
    EXPECT_DOUBLE_EQ(decoder.GetPeriodSpeed(), 128.0);
}

TEST(BlockDecoderTest, TriplePeriodSpansThreeBlocksAtTheHighestRate)
{
    const RecordInfo h = Header({1, 0, 0, 0}, 196608);
    BlockDecoder decoder;
    auto ch0 = std::make_shared<AcCapture>();
    decoder.AddAcListener(0, ch0);
    decoder.Setup(h, false, false, true);
    // One period now has 24,576 samples, so listeners are called once for three blocks.
    EXPECT_EQ(decoder.GetPeriodSamples(), 3 * 8192);
    for (int b = 0; b < 3; ++b) {
        // Checked before each of the three blocks, so a call after the first or the second would
        // fail.
        EXPECT_EQ(ch0->calls, 0);
        ASSERT_TRUE(decoder.Decode(MakeBlock(h, [b](int, int i) { return b * 8192 + i; }, NoTacho, PlainTrailer())));
    }
    ASSERT_EQ(ch0->calls, 1);
    // The samples count on across the blocks. Number 20,000 is index 3,616 of the third block,
    // which shows that the blocks are joined in order.
    EXPECT_DOUBLE_EQ(ch0->last[20000], 20000 * decoder.GetFactor(0));
    // 24,576 samples at 196,608 Hz last 0.125 seconds.
    EXPECT_NEAR(decoder.GetTotalTime(), 3 * 8192.0 / 196608.0, 1e-12);

    // At another rate the flag changes nothing.
    decoder.Setup(Header({1, 0, 0, 0}, 65536), false, false, true);
    EXPECT_EQ(decoder.GetPeriodSamples(), 8192);
}

TEST(BlockDecoderTest, DamagedBlocksAreCountedAndNeverDecoded)
{
    const RecordInfo h = Header({1, 0, 0, 0});
    BlockDecoder decoder;
    auto ch0 = std::make_shared<AcCapture>();
    decoder.AddAcListener(0, ch0);
    decoder.Setup(h, false, false, false);
    const auto good = MakeBlock(h, [](int, int) { return 1000; }, NoTacho, PlainTrailer());

    auto badXor = good;
    ASSERT_EQ(good.size(), 25'616u);
    // The last byte of the block is the trailer's check byte, so the samples and the mark stay
    // intact.
    badXor[25'615] ^= 0x55;
    auto badMark = good;
    // The first mark byte is changed and the check byte is left alone, so the XOR no longer fits
    // either. The expected reason is still Mark, which therefore takes precedence over Xor.
    badMark[badMark.size() - 16] = 'X';
    const std::vector<std::uint8_t> shortBlock(good.begin(), good.end() - 1);
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* block;
        BlockDecoder::Rejection reason;
    };
    const Case cases[] = {{"xor", &badXor, BlockDecoder::Rejection::Xor},
                          {"mark", &badMark, BlockDecoder::Rejection::Mark},
                          {"short", &shortBlock, BlockDecoder::Rejection::Size}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoder.DecodeChecked(*c.block), c.reason);
        // The decoder is shared by the cases, but each reason has its own counter, so each count
        // is 1 at this point.
        EXPECT_EQ(decoder.GetRejectedCount(c.reason), 1u);
    }
    EXPECT_EQ(ch0->calls, 0);
    // Rejected blocks must not advance the time or reach a listener.
    EXPECT_EQ(decoder.GetTotalTime(), 0.0);
    EXPECT_FALSE(decoder.Decode(shortBlock));
    // A sound block right after the rejected ones decodes normally, so a rejection leaves nothing
    // behind that blocks the next one.
    EXPECT_EQ(decoder.DecodeChecked(good), BlockDecoder::Rejection::None);
    EXPECT_EQ(ch0->calls, 1);
}

TEST(BlockDecoderTest, StreamReaderSurvivesGarbageAndFindsTheNextBlock)
{
    const RecordInfo h = Header({1, 0, 0, 0});
    BlockDecoder decoder;
    decoder.Setup(h, false, false, false);
    BlockStreamReader reader(decoder);
    std::uint32_t seed = 12345;
    std::vector<std::uint8_t> garbage(80'000);
    for (auto& b : garbage) {
        // A fixed seed gives the same bytes in every run. The unsigned product wraps by
        // definition, and the top byte of the result is used.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    // 80,000 bytes are more than three blocks of 25,616, so the reader has to search through them
    // and still report no decoded block.
    EXPECT_EQ(reader.Push(garbage), 0);
    const auto good = MakeBlock(h, [](int, int i) { return i; }, NoTacho, PlainTrailer());
    // Garbage, then two sound blocks: at least the second one decodes after the resync.
    reader.Push(good);
    reader.Push(good);
    reader.Push(good);
    // One of the three blocks may be lost while the reader finds its place again.
    EXPECT_GE(reader.GetDecodedCount(), 2u);
    EXPECT_GT(reader.GetResyncCount(), 0u);
    // Bytes already searched must be given up; the reader may hold no more than two blocks, here
    // 51,232 bytes.
    EXPECT_LE(reader.GetBufferedBytes(), 2u * good.size());
}

TEST(BlockDecoderTest, StreamReaderFindsTheSameBlocksWhateverThePieces)
{
    // Garbage with stray marks ("KM7" whose XOR is wrong), a sound block, garbage cut inside a
    // trailer, three sound blocks, a block with a broken mark, two more: searched in pieces as the
    // link delivers them, the stream gives the blocks and drops the bytes it gives whole.
    const RecordInfo h = Header({1, 0, 0, 0});
    const auto good = MakeBlock(h, [](int, int i) { return i; }, NoTacho, PlainTrailer());
    std::vector<std::uint8_t> stream;
    std::uint32_t seed = 777;
    const auto addGarbage = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Every 997 bytes the garbage carries the three mark bytes, so 30,000 bytes contain 31
            // false marks. The generator also advances on those positions.
            stream.push_back(i % 997 < 3 ? "KM7"[i % 997] : static_cast<std::uint8_t>(seed >> 24));
        }
    };
    const auto addBlock = [&](const std::vector<std::uint8_t>& block) { stream.insert(stream.end(), block.begin(), block.end()); };
    auto broken = good;
    broken[broken.size() - 16] = 'X';
    addGarbage(30'000);
    addBlock(good);
    addGarbage(9);
    // The first 10 of the 16 trailer bytes: the mark is right, but the rest of this trailer is
    // really the start of the next block.
    stream.insert(stream.end(), good.end() - 16, good.end() - 6);
    addBlock(good);
    addBlock(good);
    addBlock(good);
    addBlock(broken);
    addBlock(good);
    addBlock(good);

    struct Result {
        std::uint64_t decoded, resyncs, dropped;
        std::size_t buffered;
    };
    // Each run has its own decoder and reader, so the counters of different piece sizes cannot
    // mix.
    const auto run = [&](std::size_t piece) {
        BlockDecoder decoder;
        decoder.Setup(h, false, false, false);
        BlockStreamReader reader(decoder);
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            // The last piece is cut to what is left, because subspan must not reach past the end
            // of the stream.
            reader.Push(std::span<const std::uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at)));
        }
        return Result{reader.GetDecodedCount(), reader.GetResyncCount(), reader.GetDroppedBytes(), reader.GetBufferedBytes()};
    };
    const Result whole = run(stream.size());
    // The stream holds six sound blocks, and at most one may be lost while resynchronising.
    EXPECT_GE(whole.decoded, 5u);
    EXPECT_GT(whole.resyncs, 0u);
    // Single bytes split each mark and trailer at every possible place. Pieces of block size plus
    // 5 hold more than one block's bytes and shift the cut by 5 with each push.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1023}, good.size() + 5}) {
        SCOPED_TRACE(piece);
        const Result r = run(piece);
        EXPECT_EQ(r.decoded, whole.decoded);
        EXPECT_EQ(r.resyncs, whole.resyncs);
        EXPECT_EQ(r.dropped, whole.dropped);
        // The bytes still waiting must match too, so that the next push would continue from the
        // same state.
        EXPECT_EQ(r.buffered, whole.buffered);
    }
}
