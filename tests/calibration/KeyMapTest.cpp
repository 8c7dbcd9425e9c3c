/*
 * Checks how configuration text is taken apart: strings into tokens, lines into key and value, and
 * lists of lines into maps by key or by section. The key and value splitter follows the
 * tokenizer's rules, which is why leading delimiters vanish and an empty value looks like a
 * missing one.
 */
#include "calibration/KeyMap.hpp"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::wstring>;

TEST(KeyMapTest, TokensSkipRunsOfDelimitersAndNeverComeEmpty)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring delimiters;
        Lines tokens;
    };
    const Case cases[] = {
        {"runs", L"a,,b,", L",", {L"a", L"b"}},
        {"only delimiters", L",,,", L",", {}},
        {"empty", L"", L",", {}},
        {"one", L"a", L",", {L"a"}},
        {"every character of the set", L"a=b:c", L"=:", {L"a", L"b", L"c"}},
        {"leading", L"==x", L"=", {L"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitTokens(c.text, c.delimiters), c.tokens);
    }
    Tokenizer tokenizer(L"a", L",");
    EXPECT_EQ(tokenizer.NextToken(), L"a");
    // An empty token marks the end and can be asked for repeatedly; it cannot be mistaken for
    // data, since runs of delimiters yield no empty tokens.
    EXPECT_EQ(tokenizer.NextToken(), L"");
    EXPECT_EQ(tokenizer.NextToken(), L"");
}

TEST(KeyMapTest, KeyValueLinesSplitAtTheFirstTwoTokensUntrimmed)
{
    struct Case {
        std::wstring line;
        std::wstring key;
        std::wstring value;
    };
    const Case cases[] = {
        {L"baud=9600", L"baud", L"9600"}, {L"baud=", L"baud", L""},         {L"baud", L"baud", L""},
        {L"unit=mm=s", L"unit", L"mm"},   {L"=9600", L"9600", L""},          {L"baud = 9600", L"baud ", L" 9600"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        // Narrowing character by character is enough here because the lines are plain ASCII.
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        const auto [key, value] = SplitKeyValue(c.line, L"=");
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
}

TEST(KeyMapTest, LaterKeysWinAndKeysAreCaseSensitive)
{
    const KeyMap map = MakeKeyMap({L"a=1", L"a=2", L"A=3", L""}, L"=");
    EXPECT_EQ(map.at(L"a"), L"2");
    EXPECT_EQ(map.at(L"A"), L"3");
    // The empty line is not skipped: it is stored under an empty key.
    EXPECT_EQ(map.count(L""), 1U);
    EXPECT_EQ(MakeKeyMap({L"A=1"}, L"=").count(L"a"), 0U);
}

TEST(KeyMapTest, SectionsCollectTheirLinesAcrossRepeatedHeaders)
{
    SectionMap map = MakeSectionMap({L"x=1", L"[s]", L"y=2", L"[t]", L"[s]", L"z=3", L"[]", L" [device]"});
    EXPECT_EQ(map.at(L""), (Lines{L"x=1"}));
    // A repeated header goes on with its section. "[]" and the indented " [device]" do not count
    // as headers and stay as lines of [s].
    EXPECT_EQ(map.at(L"[s]"), (Lines{L"y=2", L"z=3", L"[]", L" [device]"}));
    EXPECT_EQ(map.count(L"[t]"), 0U);
    EXPECT_TRUE(SectionLines(map, L"[missing]").empty());
    // Asking for a missing section adds an empty entry for it, so the lookup changes the map. A
    // header without lines, such as [t], adds none.
    EXPECT_EQ(map.count(L"[missing]"), 1U);
}

}  // namespace
