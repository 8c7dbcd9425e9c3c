/*
 * Checks the coding of single samples and the writing and reading of WAV headers. Sample tests
 * encode into a small byte buffer, turn the bytes back into a signed number with a decoder
 * independent of the coder, and compare code and overload flag. Header tests build a header,
 * serialise it, append or alter bytes, and read the result through a string stream. The damaged
 * cases depend on the layout of a one-channel header, so their byte offsets must change with it.
 */
#include "storage/WavHeader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

std::int32_t CodeOf(const std::uint8_t* p, int bytes)
{
    std::uint32_t code = 0;
    for (int i = 0; i < bytes; ++i) {
        code |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    }
    // Flipping the sign bit and subtracting it extends the sign without a branch. Three bytes FF
    // FF FF give 0xFFFFFF, then 0x7FFFFF, and minus 0x800000 that is -1. `bytes` must be 1 to 4,
    // or the shift is out of range.
    const std::uint32_t sign = 1u << (8 * bytes - 1);
    return static_cast<std::int32_t>((code ^ sign) - sign);
}

std::string HeaderBytes(const WavHeader& header)
{
    const std::vector<std::uint8_t> bytes = header.ToBytes();
    // Built from the iterator range, so zero bytes inside the header are kept.
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(WavSampleCoder, CodesRoundHalfAwayAndClip)
{
    struct Case {
        int encoding;
        double fullScale;
        double value;
        std::int32_t code;
        bool overload;
    };
    // The code is value / fullScale times the largest code: 5 / 10 * 32767 = 16383.5, rounded away
    // from zero to 16384. Exactly +10 already counts as overload while -10 does not, and -20 clips
    // one lower, at -32768. A full scale of 8388607 makes one code worth 1.0, so 2.5 becomes 3 and
    // 2.4 becomes 2.
    const Case cases[] = {
        {1, 10.0, 10.0, 32767, true},    {1, 10.0, -10.0, -32767, false}, {1, 10.0, 5.0, 16384, false},
        {1, 10.0, 20.0, 32767, true},    {1, 10.0, -20.0, -32768, true},  {1, 10.0, -5.0, -16384, false},
        {0, 1.0, 0.5, 4194304, false},   {0, 1.0, -1.0, -8388607, false}, {0, 1.0, 2.0, 8388607, true},
        {0, 8388607.0, 2.5, 3, false},   {0, 8388607.0, -2.5, -3, false}, {0, 8388607.0, 2.4, 2, false},
        // A silent waveform proposes full scale 0: it codes at full scale 1 instead of dividing by 0.
        {1, 0.0, 0.5, 16384, false},     {1, -3.0, 1.0, 32767, true},
        {1, std::numeric_limits<double>::quiet_NaN(), 0.25, 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoding << " " << c.fullScale << " " << c.value);
        const WavSampleCoder coder(c.fullScale, c.encoding);
        // One byte longer than the widest code, so the byte after a 24-bit sample can be checked
        // as well.
        std::uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        bool overload = false;
        coder.Encode(c.value, bytes, overload);
        EXPECT_EQ(CodeOf(bytes, coder.BytesPerSample()), c.code);
        EXPECT_EQ(overload, c.overload);
        EXPECT_EQ(bytes[coder.BytesPerSample()], 0xAA);  // nothing written past the code
        EXPECT_TRUE(std::isfinite(coder.Factor()));
    }
    EXPECT_THROW(WavSampleCoder(1.0, 2), std::invalid_argument);
    EXPECT_THROW(WavSampleCoder(1.0, -1), std::invalid_argument);
    // With one argument the number is the encoding, not the full scale; the full scale is then
    // 13800. Factor is the value of one code step.
    EXPECT_DOUBLE_EQ(WavSampleCoder(0).Factor(), 13800.0 / 8388607.0);
    EXPECT_DOUBLE_EQ(WavSampleCoder(1).Factor(), 13800.0 / 32767.0);
}

TEST(WavSampleCoder, MarksAreTheLargestCodeOrZero)
{
    for (int encoding : {0, 1}) {
        const WavSampleCoder coder(5.0, encoding);
        std::uint8_t on[3] = {};
        // Prefilled with 9 so that a mark of "off" passes only if it really writes zeros.
        std::uint8_t off[3] = {9, 9, 9};
        coder.EncodeMark(true, on);
        coder.EncodeMark(false, off);
        EXPECT_EQ(CodeOf(on, coder.BytesPerSample()), coder.MaxCode());
        EXPECT_EQ(CodeOf(off, coder.BytesPerSample()), 0);
        std::uint8_t back[3] = {};
        bool overload = false;
        coder.Encode(-2.0, back, overload);
        // Rounding alone costs at most half a code step, so a tolerance of one step leaves room
        // for floating-point error.
        EXPECT_NEAR(coder.Decode(back), -2.0, coder.Factor());
    }
    EXPECT_EQ(WavEncodingName(0), L"PCM, 24 bit");
    EXPECT_EQ(WavEncodingName(1), L"PCM, 16 bit");
    EXPECT_EQ(WavEncodingName(2), L"???");
    EXPECT_EQ(WavEncodingName(nullptr), L"???");
}

TEST(WavHeader, WrittenLayoutReadsBack)
{
    WavHeader header;
    // The arguments after the channels are rate, bytes per sample and data bytes. Two channels of
    // 3 bytes make a block of 6, and 30 data bytes are five blocks. The header is 188 bytes, so
    // the RIFF size, which leaves out its own first 8 bytes, is 180 + 30.
    header.Build({WavChannelInfo(10.0, 0.1, L"mm/s"), WavChannelInfo(1.0, 1.0, L"$")}, 8192, 3, 6 * 5);
    const std::string bytes = HeaderBytes(header) + std::string(30, '\x01');
    ASSERT_EQ(bytes.size(), 188u + 30u);
    EXPECT_EQ(bytes.substr(60, 4), "adch");
    std::istringstream in(bytes);
    WavHeader read;
    ASSERT_EQ(read.Read(in), WavHeader::OK);
    EXPECT_EQ(read.chunkSize, 180u + 30u);
    EXPECT_EQ(read.nChannels, 2);
    EXPECT_EQ(read.nSamplesPerSec, 8192u);
    EXPECT_EQ(read.nBlockAlign, 6);
    EXPECT_EQ(read.wBitsPerSample, 24);
    EXPECT_EQ(read.SampleTag(), WavHeader::TAG_PCM);
    ASSERT_EQ(read.chInfo.size(), 2u);
    EXPECT_EQ(read.chInfo[0].scale, 10.0);
    EXPECT_EQ(read.chInfo[0].sensitivity, 0.1);
    EXPECT_EQ(read.chInfo[0].GetUnit(), L"mm/s");
    EXPECT_EQ(read.chInfo[1].GetUnit(), L"$");
    EXPECT_EQ(read.subchunk2Size, 30u);
    EXPECT_EQ(read.dataOffset, 188u);
    EXPECT_EQ(in.tellg(), 188);
    // A unit longer than 19 characters is cut; the field stays terminated.
    EXPECT_EQ(WavChannelInfo(1, 1, L"abcdefghijklmnopqrstuvwxyz").GetUnit(), L"abcdefghijklmnopqrs");
}

TEST(WavHeader, DurationByIntegerDivision)
{
    WavHeader header;
    header.Build({WavChannelInfo(), WavChannelInfo()}, 65536, 3, 6000000);
    // 6000000 bytes in blocks of 6 are 1000000 sample frames; at 65536 per second that is
    // 152587890.625 units of 100 ns, cut to a whole number. A rate or block size of 0 gives 0
    // instead of a division by zero.
    EXPECT_EQ(header.GetDuration(), 152587890);
    header.nSamplesPerSec = 0;
    EXPECT_EQ(header.GetDuration(), 0);
    header.nSamplesPerSec = 8;
    header.nBlockAlign = 0;
    EXPECT_EQ(header.GetDuration(), 0);
}

TEST(WavHeader, DamagedHeadersGiveAResultNeverACrash)
{
    WavHeader built;
    built.Build({WavChannelInfo(3.0, 2.0, L"g")}, 4096, 2, 8);
    const std::string good = HeaderBytes(built) + std::string(8, '\0');
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        std::string bytes = good;
        // Overwrites a four-byte size field in a copy; `good` stays intact for the other cases.
        // The value goes in with the machine's own byte order, which matches the file on a
        // little-endian one.
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    };
    // Offset 16 holds the size of "fmt ", 64 that of "adch" and 128 that of "data". An "adch"
    // entry takes 56 bytes, so 112 describes two channels where the format names one, and 57 is no
    // whole number of entries. A data size of 9 is one more than the 8 bytes that follow.
    const Case cases[] = {
        {"not RIFF", "RIFX" + good.substr(4), WavHeader::NO_RIFF},
        {"not WAVE", good.substr(0, 8) + "WAVX" + good.substr(12), WavHeader::NO_WAVE},
        {"no fmt chunk", good.substr(0, 12) + "fmtx" + good.substr(16), WavHeader::NO_FMT},
        {"format size beyond the file", patched(16, 0x7FFFFFF0), WavHeader::DAMAGED},
        {"adch size beyond the file", patched(64, 0xFFFFFFF0), WavHeader::DAMAGED},
        {"adch for another channel count", patched(64, 112), WavHeader::DAMAGED},
        {"adch not whole entries", patched(64, 57), WavHeader::DAMAGED},
        {"data size beyond the file", patched(128, 9), WavHeader::DAMAGED},
        {"no data chunk", good.substr(0, 124), WavHeader::NO_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        WavHeader header;
        EXPECT_EQ(header.Read(in), c.result);
    }
    // Every cut of the header: a result above 0, no entries taken from the unread part.
    for (std::size_t n = 0; n < 132; ++n) {
        SCOPED_TRACE(n);
        std::istringstream in(good.substr(0, n));
        WavHeader header;
        EXPECT_GT(header.Read(in), 0);
    }
    // A "LIST" chunk before "data" is skipped (other writers put one there).
    std::string listed = good.substr(0, 124) + "LIST" + std::string("\x03\0\0\0abc\0", 8) + good.substr(124);
    std::istringstream in(listed);
    WavHeader header;
    ASSERT_EQ(header.Read(in), WavHeader::OK);
    EXPECT_EQ(header.subchunk2Size, 8u);
    // The inserted chunk has an 8-byte head and 3 bytes of content, padded to 4 because RIFF
    // chunks start at even offsets. The 8-byte head of "data" follows, so the samples start at
    // 144. A reader that forgot the padding would look for "data" one byte early.
    EXPECT_EQ(header.dataOffset, 124u + 8 + 4 + 8);
}
