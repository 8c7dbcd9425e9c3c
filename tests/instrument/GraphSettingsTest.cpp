/*
 * Compares the stored bytes of GraphSettings with a separately made block, then checks reading,
 * damaged input, equality and normalizing.
 */
#include "instrument/GraphSettings.hpp"

#include "settings/FixtureBlocks.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace k6120;
using km7test::Bytes;
using km7test::FixtureBlock;
using km7test::ReadFromBytes;
using km7test::SameBytes;
using km7test::WriteToBytes;

TEST(GraphSettingsTest, DefaultBlockMatchesIndependentLayoutAndRoundTrips)
{
    GraphSettings settings;
    EXPECT_TRUE(SameBytes(WriteToBytes(settings), FixtureBlock("graph_settings")));
    EXPECT_EQ(settings.StoredSize(), 212U);
    GraphSettings read;
    // Differs from the default, so the comparison below fails if reading skips this field.
    read.rangeDb = 5.0;
    ASSERT_TRUE(ReadFromBytes(read, FixtureBlock("graph_settings")));
    EXPECT_TRUE(SettingsRecordsEqual(read, GraphSettings{}));
    km7test::ExpectTruncationsHandled<GraphSettings>(FixtureBlock("graph_settings"), "graph_settings");
}

TEST(GraphSettingsTest, ItemsBoolsAndEquality)
{
    GraphSettings settings;
    settings.tableLines = {3, -1, 7};
    settings.graphUnit = UNIT_G;
    bool ok = false;
    Bytes bytes = WriteToBytes(settings, &ok);
    ASSERT_TRUE(ok);
    // Three items of 4 bytes follow the 212 bytes of an empty record: 212 + 12 = 224.
    EXPECT_EQ(bytes.size(), 224U);
    EXPECT_EQ(settings.StoredSize(), 224U);
    GraphSettings read;
    ASSERT_TRUE(ReadFromBytes(read, bytes));
    EXPECT_TRUE(SettingsRecordsEqual(read, settings));

    // Field 40 (the fourth of the bools 37 to 47) stored as 7 reads as 1.
    Bytes sevens = bytes;
    // Byte 4 + 121 + 3 = 128 is shownOrders[3].
    sevens[4 + 121 + 3] = 7;
    ASSERT_TRUE(ReadFromBytes(read, sevens));
    EXPECT_TRUE(read.shownOrders[3]);

    // A count the block cannot hold is damage, found before anything is allocated.
    Bytes damaged = bytes;
    // The count sits at 208, in the last four bytes before the items. Times 4 bytes, this one
    // makes 2^32, which wraps to 0 in 32 bits, so a size check done in that width would let it
    // pass.
    const std::uint32_t huge = 0x40000000;
    std::memcpy(damaged.data() + 208, &huge, 4);
    int error = 0;
    EXPECT_FALSE(ReadFromBytes(read, damaged, &error));
    EXPECT_EQ(error, 20);

    GraphSettings a;
    GraphSettings b;
    // flag11 is left out of the comparison, whereas the order of tableLines counts.
    b.flag11 = 1;
    EXPECT_TRUE(SettingsRecordsEqual(a, b));
    a.tableLines = {1, 2};
    b.tableLines = {2, 1};
    EXPECT_FALSE(SettingsRecordsEqual(a, b));
    EXPECT_EQ(GetUnitsTypeOrDefault(GraphSettings{}, 0), 3);
    a.fftOutput = 4;
    a.NormalizeOption();
    EXPECT_EQ(a.fftOutput, 0);
}
