/*
 * Checks the PCM sample encoders and converters against a table generated by a python script, and
 * against codes worked out by hand. Each table line builds an encoder from its full scale and
 * width, then encodes or decodes one value and compares bits and overload flag. The remaining
 * tests cover width and scale changes, accepted rates and bit depths, and the check of the marker
 * at the start of a block. Sample bytes are written as hex in memory order, lowest byte first.
 */
#include "storage/BlockMarker.hpp"
#include "storage/SampleEncoder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "TestPaths.hpp"

namespace {

using k6120::SampleEncoderPcm;

// Two digits make one byte; a single digit left at the end is ignored.
std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Needs at least 16 digits, the eight bytes lowest first. The loop runs from the last byte down,
// so "000000000000f03f" becomes 0x3ff0000000000000, which is 1.0. Hex keeps every bit, where
// decimal text could round.
double DoubleFromHex(const std::string& hex)
{
    const std::vector<std::uint8_t> b = FromHex(hex);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | b[static_cast<std::size_t>(i)];
    }
    return std::bit_cast<double>(bits);
}

std::string Hex(const std::uint8_t* bytes, int n)
{
    std::ostringstream out;
    for (int i = 0; i < n; ++i) {
        // Each half byte is written by itself, so 5 gives "05" and not "5".
        out << std::hex << (bytes[i] >> 4) << (bytes[i] & 15);
    }
    return out.str();
}

// Every line of the python reference: encodings bit-exact with their overload flags, decodings
// bit-exact (the same IEEE operations in the same order) with theirs.
TEST(SampleEncoderTest, MatchesPythonReferenceBitForBit)
{
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/pcm_reference.txt");
    ASSERT_TRUE(in) << "pcm_reference.txt missing";
    std::string kind;
    int lines = 0;
    while (in >> kind) {
        int n = 0;
        std::string fsHex, a, b;
        int flag = 0;
        in >> n >> fsHex >> a >> b >> flag;
        // The fields are kind, width in bytes, full scale, input, expected output and flag. For
        // "E" the input is a double and the output a code; any other kind is a decoding, with the
        // two swapped.
        const SampleEncoderPcm coder(DoubleFromHex(fsHex), n);
        std::uint8_t overload = 0;
        if (kind == "E") {
            std::uint8_t code[4] = {};
            coder.EncodeDouble(DoubleFromHex(a), code, overload);
            ASSERT_EQ(Hex(code, n), b) << "line " << lines + 1 << " value " << DoubleFromHex(a);
        } else {
            double value = 0.0;
            coder.DecodeDouble(FromHex(a).data(), value, overload);
            // Comparing the bits tells 0.0 from -0.0 and would accept equal NaN patterns, neither
            // of which == does.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(DoubleFromHex(b)))
                << "line " << lines + 1 << " code " << a;
        }
        ASSERT_EQ(overload, flag) << "line " << lines + 1;
        ++lines;
    }
    // Guards against a shortened reference, since the loop would pass on however few lines it
    // finds.
    EXPECT_GT(lines, 1500);
}

TEST(SampleEncoderTest, RecordCodesAtFullScale)
{
    // The bytes run lowest first: "ffff7f" is 8388607, the largest code, "010080" is -8388607 and
    // "000080" is -8388608, the smallest.
    const SampleEncoderPcm coder(k6120::RECORD_FULL_SCALE, 3);
    struct Case {
        const char* name;
        double value;
        const char* bytes;
        int overload;
    };
    const Case cases[] = {
        {"full scale clips and flags", 13800.0, "ffff7f", 1},
        {"minus full scale is -maxCode, no flag", -13800.0, "010080", 0},
        {"zero", 0.0, "000000", 0},
        {"below minCode clips and flags", -20000.0, "000080", 1},
        {"not a number is stored as 0 and flagged", std::nan(""), "000000", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t code[3] = {};
        std::uint8_t overload = 0;
        coder.EncodeDouble(c.value, code, overload);
        EXPECT_EQ(Hex(code, 3), c.bytes);
        EXPECT_EQ(overload, c.overload);
    }
    // The level belongs to code 0x7E0000: 13800 * 8257536 / 8388607 = 13584.3766. The tolerance is
    // tight enough to notice a division by 8388608, which would give 13584.375. The code decoded
    // next, 0x7E0001, is one step higher and must be flagged.
    EXPECT_NEAR(k6120::RecordOverloadLevel(), 13584.3766, 1e-4);
    std::uint8_t overload = 0;
    const std::uint8_t justAbove[3] = {0x01, 0x00, 0x7E};
    double value = 0;
    coder.DecodeDouble(justAbove, value, overload);
    EXPECT_EQ(overload, 1);
}

TEST(SampleEncoderTest, ConvertersChangeWidthOrScale)
{
    auto up = k6120::MakeSampleConverter(1.0, 3, 1.0, 4);
    const std::uint8_t src3[3] = {0xAB, 0xCD, 0xEF};
    std::uint8_t dst4[4] = {};
    const std::uint8_t* s = src3;
    std::uint8_t* d = dst4;
    // Widening puts a zero byte below the sample, which keeps its place in the scale. Convert also
    // moves both pointers on by one sample, so calls can follow each other through a buffer.
    up->Convert(s, d);
    EXPECT_EQ(Hex(dst4, 4), "00abcdef");
    EXPECT_EQ(s, src3 + 3);
    EXPECT_EQ(d, dst4 + 4);

    auto down = k6120::MakeSampleConverter(1.0, 4, 1.0, 3);
    std::uint8_t dst3[3] = {};
    s = dst4;
    d = dst3;
    // Feeds the widened sample back; dropping the lowest byte restores the original three.
    down->Convert(s, d);
    EXPECT_EQ(Hex(dst3, 3), "abcdef");

    // Twice the destination scale: a half-scale 2-byte code becomes a quarter-scale one.
    auto general = k6120::MakeSampleConverterByType(2.0, 2, 4.0, 2);
    ASSERT_NE(general, nullptr);
    const std::uint8_t half[2] = {0x00, 0x40};  // 16384
    std::uint8_t out[2] = {};
    s = half;
    d = out;
    general->Convert(s, d);
    // Doubling the full scale halves the code: 16384 becomes 8192, which is 0x2000, stored lowest
    // byte first.
    EXPECT_EQ(Hex(out, 2), "0020");
    EXPECT_EQ(k6120::MakeSampleConverterByType(1.0, 4, 1.0, 0), nullptr);
    EXPECT_EQ(k6120::MakeSampleEncoder(1.0, -1), nullptr);
    // The second argument is not simply a byte count: 1 gives an encoder with three bytes per
    // sample.
    EXPECT_EQ(k6120::MakeSampleEncoder(1.0, 1)->BytesPerSample(), 3);
}

TEST(SampleEncoderTest, RatesAndBitDepths)
{
    EXPECT_FALSE(k6120::IsValidSampleRate(44100));
    EXPECT_TRUE(k6120::IsValidSampleRate(196608));
    EXPECT_TRUE(k6120::IsValidSampleRate(32));
    EXPECT_FALSE(k6120::IsValidSampleRate(16));
    // 131072 lies between the accepted 32 and 196608, so the rule is not a plain range.
    EXPECT_FALSE(k6120::IsValidSampleRate(131072));
    EXPECT_TRUE(k6120::IsValidPcmBits(24));
    EXPECT_FALSE(k6120::IsValidPcmBits(12));
}

TEST(SampleEncoderTest, CommittedReferenceMatchesItsScript)
{
    if (std::system("python3 -c 'import struct' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    const std::string data = KM7_TEST_DATA_DIR;
    const std::string cmd = "python3 '" + data + "/pcm_reference.py' | cmp -s - '" + data + "/pcm_reference.txt'";
    // The status of a pipeline is that of its last command, cmp, which answers 0 just when the
    // script's output and the committed file are identical.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

std::vector<std::uint8_t> Marker()
{
    std::vector<std::uint8_t> m = {'K', 'M', '7', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0};
    for (int i = 0; i < 15; ++i) {
        // The last byte starts at 0 and collects the XOR of the 15 before it, here 0x3D, so all 16
        // together XOR to 0.
        m[15] ^= m[static_cast<std::size_t>(i)];
    }
    return m;
}

TEST(BlockMarkerTest, ChecksStartAndShiftedEnd)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
        bool expected;
    };
    std::vector<std::uint8_t> good = Marker();
    // Four bytes of data make the block 20 long, so its last 16 bytes are not a marker. A bare
    // marker fails because its end is the marker itself.
    good.insert(good.end(), {0x10, 0x20, 0x30, 0x40});
    std::vector<std::uint8_t> badCheck = good;
    badCheck[15] ^= 1;
    std::vector<std::uint8_t> endsInMarker = good;
    // Kept in a variable because begin and end must come from the same vector.
    const auto m = Marker();
    endsInMarker.insert(endsInMarker.end(), m.begin(), m.end());
    const Case cases[] = {
        {"marker followed by data", good, true},
        {"exactly one marker", Marker(), false},
        {"wrong check byte", badCheck, false},
        {"block ends in a marker", endsInMarker, false},
        {"shorter than a marker", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(k6120::CheckBlockMarker(c.block.data(), c.block.size()), c.expected);
    }
}

}  // namespace
