/*
 * Checks the fixed-size block header: its fresh state, the byte offsets of its fields, its stream
 * round trip and the copying of one channel's part from another header. The layout checks read raw
 * bytes from ToBytes, so a moved field fails here even if Read and Write still agree with each
 * other. Streams run over a vector in memory, so no file is involved.
 */
#include "buffers/BlockHeader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace k6120;

namespace {

// Copies with memcpy because fields such as the 8-byte time at offset 4 are not aligned for their
// type. The caller must keep offset + sizeof(T) within the header.
template <class T>
T At(const std::array<std::uint8_t, BLOCK_HEADER_SIZE>& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

}  // namespace

TEST(BlockHeaderTest, FreshHeaderIsZeroBytesAndLinearValuesOne)
{
    BlockHeader header;
    // A value set before Init shows that Init resets the header itself instead of relying on a new
    // object.
    header.lineCount = 9;
    header.Init();
    std::array<std::uint8_t, BLOCK_HEADER_SIZE> expected{};
    expected[127] = 1;
    EXPECT_EQ(header.ToBytes(), expected);
}

TEST(BlockHeaderTest, FieldsSitAtTheirOffsetsAndRoundTrip)
{
    BlockHeader h;
    h.pointId = 0x01020304;
    h.timeStamp = 0x1112131415161718ULL;
    h.averagesShort = 0xAB;
    h.settingsFollow = 1;
    h.speed = 12.5;
    h.status = 0x40000;
    h.dcValue2 = 2.5f;
    h.displayFlags = 1;
    h.linearValues = 0;
    const auto bytes = h.ToBytes();
    EXPECT_EQ(At<std::uint32_t>(bytes, 0), 0x01020304U);
    EXPECT_EQ(At<std::uint64_t>(bytes, 4), 0x1112131415161718ULL);
    EXPECT_EQ(bytes[24], 0xAB);
    EXPECT_EQ(bytes[29], 1);
    EXPECT_EQ(At<double>(bytes, 41), 12.5);
    EXPECT_EQ(At<std::uint32_t>(bytes, 61), 0x40000U);
    EXPECT_EQ(At<float>(bytes, 69), 2.5f);
    EXPECT_EQ(bytes[103], 1);
    EXPECT_EQ(At<std::int32_t>(bytes, 127), 0);

    std::vector<std::uint8_t> stored;
    stored.reserve(BLOCK_HEADER_SIZE);
    StreamMem out;
    out.AttachVector(&stored);
    ASSERT_TRUE(h.Write(out));
    ASSERT_EQ(stored.size(), BLOCK_HEADER_SIZE);
    StreamMem in;
    // One byte less than a header must make Read fail.
    in.Attach(stored.data(), BLOCK_HEADER_SIZE - 1);
    BlockHeader shortRead;
    EXPECT_FALSE(shortRead.Read(in));
    in.Attach(stored.data(), BLOCK_HEADER_SIZE);
    BlockHeader read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(read.ToBytes(), bytes);
    EXPECT_TRUE(read.HasFlag103());
    read.SetFlag103(false);
    EXPECT_FALSE(read.HasFlag103());
}

TEST(BlockHeaderTest, AssignForChannelMovesChannelFlagsAndKeepsOtherFields)
{
    BlockHeader other;
    other.status = 8 | 2 | 0x40000;  // channel 1: group A and B; a block-wide bit
    other.dcValue1 = 1.0f;
    other.dcValue2 = 2.0f;
    other.timeStamp = 99;
    other.pointId = 5;
    other.lineCount = 400;
    other.averages = 3;

    struct Case {
        const char* name;
        std::uint32_t from;
        std::uint32_t to;
        bool reset;
        std::uint32_t start;
        std::uint32_t status;
    };
    // Channel 1 owns bits 2 and 8, channel 0 owns bits 1 and 4, so 8 | 2 arrives in slot 0 as 4 |
    // 1. Source channel 3 has no flags to give, so a start of 4 | 1 ends with both bits cleared.
    const Case cases[] = {
        {"channel 1 into 0", 1, 0, true, 0, 4 | 1 | 0x40000},
        {"keeps other channels and high bits", 1, 0, false, 32 | 0x80, 32 | 0x80 | 4 | 1 | 0x40000},
        {"from beyond channel 2 clears the slot", 3, 0, false, 4 | 1, 0x40000},
        {"to beyond channel 2 has no slots", 1, 5, false, 16, 16 | 0x40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockHeader h;
        h.status = c.start;
        h.dcValue1 = -1.0f;
        h.dcValue2 = -2.0f;
        h.AssignForChannel(other, c.from, c.to, c.reset);
        EXPECT_EQ(h.status, c.status);
        // Source and target channel differ in each row, and both DC values stay as they were. The
        // 1 to 1 copy below does take over dcValue2.
        EXPECT_EQ(h.dcValue1, -1.0f);
        EXPECT_EQ(h.dcValue2, -2.0f);
        EXPECT_EQ(h.timeStamp, 99U);
        EXPECT_EQ(h.averages, 3);
        EXPECT_EQ(h.pointId, 0U);
        EXPECT_EQ(h.lineCount, 0);
    }
    BlockHeader same;
    same.AssignForChannel(other, 1, 1, true);
    EXPECT_EQ(same.dcValue2, 2.0f);
    EXPECT_EQ(same.dcValue1, 0.0f);
}
