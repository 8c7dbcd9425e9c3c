/*
 * Checks how a key's number, characters and label come out of a definition string or a digit,
 * without any window. Parse fills the key from text and SetDigit from a number with optional extra
 * characters.
 */
#include "widgets/MultiTapKey.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

TEST(MultiTapKeyTest, ParsesDefinitionsWithExcludedCharactersAndCase)
{
    // A definition has three parts split at @. For "2@abc2@abc" they are 2, abc2 and abc; leaving
    // out b turns the characters into ac2 and the label into 2, a line break and ac. An empty
    // third part leaves just the number as the label.
    struct Case {
        const char* name;
        const wchar_t* definition;
        const wchar_t* excluded;
        bool upper;
        int number;
        const wchar_t* characters;
        const wchar_t* label;
    };
    const Case cases[] = {
        {"excluded letter", L"2@abc2@abc", L"b", false, 2, L"ac2", L"2\nac"},
        {"blank among the characters", L"1@ 1@space", L"", false, 1, L" 1", L"1\nspace"},
        {"upper case", L"9@wxyz9@wxyz", L"", true, 9, L"WXYZ9", L"9\nWXYZ"},
        {"empty label part", L"0@0.,@", L"", false, 0, L"0.,", L"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultiTapKey key;
        ASSERT_TRUE(key.Parse(c.definition, c.excluded, c.upper));
        EXPECT_EQ(key.keyNumber, c.number);
        EXPECT_EQ(key.characters, c.characters);
        EXPECT_EQ(key.count, static_cast<int>(key.characters.size()));
        EXPECT_EQ(key.label, c.label);
        EXPECT_EQ(key.extraText, L"");
    }
}

TEST(MultiTapKeyTest, DefinitionWithoutThreePartsLeavesTheKey)
{
    MultiTapKey key;
    key.SetDigit(4, L"");
    const MultiTapKey before = key;
    // None, two and four parts: each is refused, and the key keeps its earlier contents.
    for (const wchar_t* bad : {L"", L"2@abc", L"2@a@b@c"}) {
        EXPECT_FALSE(key.Parse(bad, L"", false));
        EXPECT_TRUE(key == before);
    }
    // Excluding the separator itself breaks the definition apart.
    EXPECT_FALSE(key.Parse(L"2@abc2@abc", L"@", false));
}

TEST(MultiTapKeyTest, DigitKeyCyclesItsDigitThenTheExtras)
{
    MultiTapKey key;
    key.SetDigit(0, L".-e");
    EXPECT_EQ(key.keyNumber, 0);
    EXPECT_EQ(key.characters, L"0.-e");
    EXPECT_EQ(key.count, 4);
    EXPECT_EQ(key.label, L"0");
    EXPECT_EQ(key.extraText, L".-e");
    // A second SetDigit replaces everything, so the old extras are gone.
    key.SetDigit(7, L"");
    EXPECT_EQ(key.characters, L"7");
    EXPECT_EQ(key.extraText, L"");
}

}  // namespace
