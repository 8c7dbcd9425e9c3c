/*
 * Checks how a measurement definition derives its key name from its id, item kind and data
 * definition, and how that key is written into the fixed name field. The other tests look at the
 * defaults of a fresh entry, at trailer assignment, and at which window accessors return a field
 * for the current kind and window type.
 */
#include "settings/DataNames.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/TarvelScript.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace k6120;

TEST(MeasDefinitionKeyTest, KeyNameMembersFollowTheKeyNameRules)
{
    MeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    definition.id = 42;
    // The id 42 is padded to three digits, so the key begins with 042_ and the count checked below
    // is the full size less 4.
    const std::string expected =
        MakeMeasKeyString(42, static_cast<std::int32_t>(definition.content.itemKind), definition.content.settings.definition);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(definition.GetKeyNameString(), expected);

    char buffer[600] = {};
    // The count is of the characters from the kind part on, after the "042_" prefix.
    EXPECT_EQ(definition.GetKeyName(buffer, sizeof(buffer)), static_cast<int>(expected.size()) - 4);
    EXPECT_EQ(std::string(buffer), expected);

    definition.SetNameToKey(0);
    EXPECT_EQ(definition.codePage, 0u);
    const std::string stored(reinterpret_cast<const char*>(definition.name.data()));
    // A longer key is cut to NAME_BYTES - 1 bytes, which leaves the last byte free for the
    // terminating zero.
    EXPECT_EQ(stored, expected.substr(0, MeasDefinition::NAME_BYTES - 1));
    EXPECT_EQ(definition.name[MeasDefinition::NAME_BYTES - 1], 0);
}

TEST(MeasDefinitionKeyTest, FreshTarvelEntryIsAnOverallMeasurement)
{
    TarvelEntry entry;
    entry.Reset(PrepareTarvelEntryDefinition);
    const MeasDefinition& d = entry.definition;
    EXPECT_EQ(d.content.itemKind, static_cast<std::uint32_t>(ItemContent::MEASUREMENT));
    EXPECT_EQ(d.content.settings.definition.dataType, DATA_TYPE_WIDEBAND);
    EXPECT_TRUE(d.content.settings.valid);
    EXPECT_EQ(d.codePage, 1252u);

    MeasDefinition source;
    source.trailer.word = 9;
    source.trailer.entries.resize(2);
    MeasDefinition target;
    target.AssignTrailer(source);
    EXPECT_EQ(target.trailer.word, 9u);
    EXPECT_EQ(target.trailer.entries.size(), 2u);
}

TEST(MeasDefinitionKeyTest, WindowPartsAndUnsupportedSettings)
{
    DataCellTypeParam param;
    param.dataType = DATA_TYPE_SPEC;
    param.LoadKindDefaults();
    WindowParam* window = param.GetWindow();
    ASSERT_NE(window, nullptr);  // a spectrum has a window
    {
        // Type 0 has no shift field, while type 2 offers both shift and length, so the accessors
        // depend on the stored type.
        window->SetType(0);
        EXPECT_NE(param.GetWindowType(), nullptr);
        EXPECT_EQ(param.GetWindowShift(), nullptr);
        window->SetType(2);
        EXPECT_NE(param.GetWindowShift(), nullptr);
        EXPECT_NE(param.GetWindowLength(), nullptr);
    }
    param.dataType = DATA_TYPE_SPEED;
    param.LoadKindDefaults();
    EXPECT_EQ(param.GetWindowType(), nullptr);  // a speed reading has none
    EXPECT_EQ(param.GetUnsupported1(), nullptr);
    EXPECT_EQ(param.GetUnsupported4(), nullptr);
    EXPECT_FALSE(param.IsUnsupported());
}
