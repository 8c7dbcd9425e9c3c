/*
 * Holds the relay alarm records to stored byte images in both directions. Objects filled in here
 * are written and compared with fixtures, and the same fixtures are read back, so a mistake shared
 * by writer and reader still shows. Further cases shorten or damage those images to pin down what
 * a reader does with missing fields, an oversized count and odd flag bytes, and what equality
 * takes into account.
 */
#include "settings/RelayAlarm.hpp"

#include "GroupsFixtures.hpp"

#include <cfloat>
#include <cmath>

using namespace groupstest;
using k6120::DefinitionEntry;
using k6120::DefinitionEntryList;
using k6120::DefinitionTextItem;
using k6120::RelayAlarmSettings;

namespace {

// The object form of the "entry_list_two" fixture. Changing a value here breaks the byte
// comparison unless the fixture changes too.
DefinitionEntryList TwoEntries()
{
    DefinitionEntryList list;
    DefinitionEntry a;
    a.relay = 3;
    a.flags = {true, false, true, false, false};
    DefinitionEntry b;
    b.relay = 7;
    b.flags = {false, false, false, false, true};
    list.entries = {a, b};
    list.levels.level1 = 10.0;
    list.levels.level2 = 20.0;
    list.levels.level3 = 30.0;
    list.levels.level4 = 40.0;
    return list;
}

}  // namespace

TEST(RelayAlarmTest, BlocksMatchIndependentImagesAndReadBack)
{
    RelayAlarmSettings levels;
    levels.level1 = 1.5;
    levels.level2 = DBL_MAX;
    levels.level3 = -2.25;
    levels.level4 = 1e-300;
    EXPECT_EQ(WriteBytes([&](auto& s) { return levels.Write(s); }), Fixture("relay_levels"));

    const DefinitionEntryList empty;
    EXPECT_EQ(WriteBytes([&](auto& s) { return empty.Write(s); }), Fixture("entry_list_empty"));
    // Without entries, 8 bytes go to the block size and the entry count, which leaves 36 for the
    // levels: 8 + 36 = 44.
    EXPECT_EQ(empty.GetStoredSize(), 44u);

    const DefinitionEntryList two = TwoEntries();
    EXPECT_EQ(WriteBytes([&](auto& s) { return two.Write(s); }), Fixture("entry_list_two"));
    DefinitionEntryList read;
    ASSERT_EQ(ReadBytes(read, Fixture("entry_list_two")), 0);
    EXPECT_TRUE(read == two);

    DefinitionTextItem item;
    item.relay = 2;
    item.value1 = -5;
    item.value2 = 9;
    item.flag = true;
    item.count1 = 3;
    item.count2 = 4;
    item.text = u"Rel\u00fc 5";
    EXPECT_EQ(WriteBytes([&](auto& s) { return item.Write(s); }), Fixture("text_item"));
    DefinitionTextItem itemRead;
    ASSERT_EQ(ReadBytes(itemRead, Fixture("text_item")), 0);
    EXPECT_TRUE(itemRead == item);
}

TEST(RelayAlarmTest, ShortBlocksKeepDefaults)
{
    // A list whose block ends right after its entries keeps the default levels.
    Bytes image = Fixture("entry_list_two");
    image.resize(image.size() - RelayAlarmSettings::STORED_SIZE);
    // The size at offset 0 has to shrink with the data, otherwise this would be a truncated block
    // instead of a short one.
    PutU32(image, 0, static_cast<std::uint32_t>(image.size()));
    DefinitionEntryList list;
    // A value other than the default shows that reading resets the levels instead of leaving old
    // ones.
    list.levels.level1 = 99.0;
    ASSERT_EQ(ReadBytes(list, image), 0);
    EXPECT_EQ(list.entries.size(), 2u);
    EXPECT_TRUE(list.levels == RelayAlarmSettings());

    // A text item stored without its counts reads them as 1 (and no text).
    Bytes text = Fixture("text_item");
    // Byte 17 ends the block just behind the flag, which is why the flag survives below while the
    // counts and the text do not.
    text.resize(17);
    PutU32(text, 0, 17);
    DefinitionTextItem item;
    ASSERT_EQ(ReadBytes(item, text), 0);
    EXPECT_EQ(item.count1, 1);
    EXPECT_EQ(item.count2, 1);
    EXPECT_TRUE(item.flag);
    EXPECT_TRUE(item.text.empty());
}

TEST(RelayAlarmTest, DamagedEntryCountIsBoundedByTheBlock)
{
    // The count says four billion; the block holds two entries and the levels.
    Bytes image = Fixture("entry_list_two");
    PutU32(image, 4, 0xFFFFFFFFu);
    DefinitionEntryList list;
    const int error = ReadBytes(list, image);
    EXPECT_TRUE(error == 0 || error == 20) << error;
    // The entry count has to stay near what the block can hold, not near the stored count. It may
    // exceed two, since the level bytes follow the real entries.
    EXPECT_LE(list.entries.size(), 4u);

    ExpectCutsFailCleanly<DefinitionEntryList>(Fixture("entry_list_two"));
    ExpectCutsFailCleanly<DefinitionTextItem>(Fixture("text_item"));
}

TEST(RelayAlarmTest, FlagBytesAboveOneReadAsOneAndEqualityIgnoresWords)
{
    Bytes image = Fixture("entry_list_two");
    // 8 skips the block size and the entry count, 4 more the bytes ahead of the flags in the
    // entry.
    image[8 + 4] = 7;  // first flag of the first entry
    DefinitionEntryList list;
    ASSERT_EQ(ReadBytes(list, image), 0);
    EXPECT_TRUE(list.entries[0].flags[0]);

    DefinitionEntryList a = TwoEntries();
    DefinitionEntryList b = TwoEntries();
    b.word = 5;
    // Neither the list's word nor an entry's size takes part in equality.
    b.entries[0].size = 99;
    EXPECT_TRUE(a == b);
    // NaN differs from itself under ==, so equality must treat two NaN levels as the same.
    a.levels.level2 = std::nan("");
    b.levels.level2 = std::nan("");
    EXPECT_TRUE(a == b);
}

TEST(RelayAlarmTest, AllLevelsUnset)
{
    RelayAlarmSettings levels;
    // DBL_MAX marks a level as unset, and all four must hold it. One real number, even 0.0, makes
    // the answer false.
    levels.level1 = levels.level2 = levels.level3 = levels.level4 = DBL_MAX;
    EXPECT_TRUE(k6120::AllLevelsUnset(levels));
    levels.level3 = 0.0;
    EXPECT_FALSE(k6120::AllLevelsUnset(levels));
}
