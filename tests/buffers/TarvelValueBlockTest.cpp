/*
 * Checks the byte form of a value block: a length, a used flag, averaged items, a live value, a
 * point id and a severity. The block and its items begin with their own length, so a reader can
 * accept shorter chunks and fill the rest with defaults. A length beyond the end of the stream is
 * an error. Offsets are spelled out because the layout itself has to stay fixed.
 */
#include "buffers/KindBlockStore.hpp"
#include "buffers/TarvelValueBlock.hpp"
#include "storage/Stream.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using namespace k6120;

std::vector<std::uint8_t> Bytes(const TarvelValueBlock& block)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    EXPECT_TRUE(block.Write(stream));
    // Detached before the vector is returned, since the stream still refers to it.
    stream.Detach();
    return bytes;
}

TEST(TarvelValueBlockTest, DefaultBlockWritesTheResetImageOfTheTarvelBuffer)
{
    const TarvelValueBlock block;
    const auto reset = TarvelValueBlockReset();
    auto bytes = Bytes(block);
    ASSERT_EQ(bytes.size(), reset.size());
    // The reset image holds a zero severity, its size field included; the stream form always
    // writes the chunk length there.
    EXPECT_EQ(bytes[314], 40u);
    bytes[314] = 0;
    for (std::size_t i = 0; i < reset.size(); ++i) {
        ASSERT_EQ(bytes[i], reset[i]) << "first difference at offset " << i;
    }
}

TEST(TarvelValueBlockTest, FilledBlockReadsBackEqual)
{
    TarvelValueBlock block;
    block.used = true;
    block.avg[2].completed = true;
    block.avg[2].begin = platform::FileTime{123456789};
    block.avg[2].cnt = 4;
    block.avg[2].avg = 2.5;
    block.avg[2].numSamples = 9;
    block.live.live = 1.25;
    block.live.flags = 0x41;
    block.live.valid = true;
    block.pointId = 17;
    block.severity = TarvelSeverity();
    const auto bytes = Bytes(block);
    ASSERT_EQ(bytes.size(), 354u);
    // The used byte, then avg3's completed flag and cnt at their offsets.
    EXPECT_EQ(bytes[4], 1u);
    // Items start at 5 and take 57 bytes, so the third begins at 5 + 2 * 57 = 119. Its flag
    // follows the 4-byte length, and its count follows two 8-byte times: 4 + 1 + 16 = 21.
    EXPECT_EQ(bytes[119 + 4], 1u);
    EXPECT_EQ(bytes[119 + 21], 4u);
    EXPECT_EQ(bytes[310], 17u);

    TarvelValueBlock read;
    StreamMem stream;
    std::vector<std::uint8_t> copy = bytes;
    stream.Attach(copy.data(), static_cast<std::uint32_t>(copy.size()));
    ASSERT_TRUE(read.Read(stream));
    EXPECT_EQ(read, block);
    EXPECT_EQ(read.severity, block.severity);
    EXPECT_EQ(read.live.flags, 0x41u);
}

TEST(TarvelValueBlockTest, ShortBlockKeepsDefaultsAndAShortItemChunkIsCompleted)
{
    // A block chunk of 5 + 57 bytes: used and avg1 only, avg1 cut after its completed flag.
    std::vector<std::uint8_t> bytes(62, 0);
    const std::uint32_t blockLength = 62;
    const std::uint32_t itemLength = 57;
    std::memcpy(bytes.data(), &blockLength, 4);
    bytes[4] = 1;
    std::memcpy(bytes.data() + 5, &itemLength, 4);
    bytes[9] = 1;
    TarvelValueBlock block;
    // A value other than the default, so the check below shows that Read resets fields the chunk
    // does not reach.
    block.pointId = 3;
    StreamMem stream;
    stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_TRUE(block.Read(stream));
    EXPECT_TRUE(block.used);
    EXPECT_TRUE(block.avg[0].completed);
    EXPECT_EQ(block.avg[0].avg, 0.0);  // inside the chunk: read as stored
    EXPECT_EQ(block.avg[1], TarvelValueItem());
    EXPECT_EQ(block.pointId, 0);
    EXPECT_EQ(block.severity, TarvelSeverity::Zero());

    // The same chunk announced longer than the stream: a read error.
    const std::uint32_t tooLong = 354;
    std::memcpy(bytes.data(), &tooLong, 4);
    StreamMem shortStream;
    shortStream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_FALSE(block.Read(shortStream));
}

TEST(TarvelValueBlockTest, ItemTextHasFixedColumns)
{
    TarvelValueItem item;
    item.completed = true;
    item.cnt = 3;
    item.avg = 2.25;
    item.minimum = 1.0;
    item.maximum = 4.0;
    item.numSamples = 5;
    std::ostringstream out;
    // Unset times print as 1601-01-01, the zero of a file time. The count is 4 wide and the
    // numbers 10, and 2.25 lies exactly between two tenths and comes out as 2.2.
    item.WriteText(out);
    EXPECT_EQ(out.str(), "  completed, 1601-01-01 00:00:00, 1601-01-01 00:00:00,    3,        2.2,        1.0,        4.0,          5");
}

}  // namespace
