/*
 * Covers the helpers that split, sort and encode lists of texts, and the status text that
 * ReadingState builds from its flag bits. Tables of cases feed most of the larger tests, with
 * SCOPED_TRACE naming the row that failed. One test changes the shared texts::Error section and
 * must put the old text back, because the flag table expects the English wording.
 */
#include "text/TextCatalogue.hpp"
#include "utils/ReadingState.hpp"
#include "utils/TextLists.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ListTexts = std::vector<std::wstring>;

TEST(TextListsTest, SplitTextDropsEmptyTokensAndAppends)
{
    const struct {
        const wchar_t* text;
        // A set of characters, each of which separates: ", " cuts "a,b c" into three. An empty set
        // leaves the text whole.
        const wchar_t* separators;
        ListTexts tokens;
    } cases[] = {
        {L";a;;b;", L";", {L"a", L"b"}},
        {L"a b", L"", {L"a b"}},
        {L"", L";", {}},
        {L"", L"", {}},
        {L"a,b c", L", ", {L"a", L"b", L"c"}},
        {L";;;", L";", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // The entry already present shows that SplitText appends and does not clear the list.
        ListTexts list{L"kept"};
        utils::SplitText(c.text, c.separators, list);
        ListTexts expected{L"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(list, expected);
    }
}

TEST(TextListsTest, SplitLinesTrimmed)
{
    ListTexts list;
    utils::SplitLinesTrimmed(L" one\r\n\r\ntwo \t\r\n\n   \nthree", list);
    // The five entries fit a split at line feeds that drops empty pieces before trimming: "\r" and
    // "   " survive as empty texts, the bare piece between two adjacent feeds does not.
    EXPECT_EQ(list, (ListTexts{L"one", L"", L"two", L"", L"three"}));
}

TEST(TextListsTest, SortingIsCaseInsensitive)
{
    ListTexts list{L"C", L"b", L"A"};
    utils::SortStrings(list);
    EXPECT_EQ(list, (ListTexts{L"A", L"b", L"C"}));
    EXPECT_TRUE(utils::IsSortedStrings(list));
    // Texts equal apart from case count as unsorted, so the check demands a strictly rising order
    // without duplicates.
    EXPECT_FALSE(utils::IsSortedStrings(ListTexts{L"a", L"A"}));
    EXPECT_TRUE(utils::IsSortedStrings(ListTexts{L"a", L"B"}));
    EXPECT_FALSE(utils::IsSortedStrings(ListTexts{L"b", L"a"}));
    EXPECT_TRUE(utils::IsSortedStrings(ListTexts{L"ab", L"ABC"}));
    EXPECT_TRUE(utils::IsSortedStrings(ListTexts{}));
    EXPECT_TRUE(utils::IsSortedStrings(ListTexts{L"x"}));
}

TEST(TextListsTest, MultiStringBytes)
{
    // Characters take two bytes, low byte first. The newline turns into the zero ending "x"; after
    // "y" come its own zero and the one ending the list.
    EXPECT_EQ(utils::ToMultiString(L"x\ny"), (std::vector<std::uint8_t>{'x', 0, 0, 0, 'y', 0, 0, 0, 0, 0}));
    EXPECT_EQ(utils::ToMultiString(L""), (std::vector<std::uint8_t>{0, 0}));
    // Characters beyond the 16-bit plane become surrogate pairs.
    EXPECT_EQ(utils::ToMultiString(L"\U0001F600"), (std::vector<std::uint8_t>{0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0, 0}));
}

TEST(TextListsTest, SmallTextHelpers)
{
    EXPECT_TRUE(utils::ContainsNewline(L"a\nb"));
    EXPECT_FALSE(utils::ContainsNewline(L"a\rb"));
    EXPECT_EQ(utils::Quote(L"a b"), L"\"a b\"");
    // Digits alone are counted, past sign and point up to the "e": 1, 2, 5 and 0.
    EXPECT_EQ(utils::CountLeadingDigits(L"-12.50e3"), 4);
    EXPECT_EQ(utils::CountLeadingDigits(L"abc"), 0);
    EXPECT_EQ(utils::CountLeadingDigits(L"+.5"), 1);
}

TEST(ReadingStateTest, FirstMatchingFlagGivesText)
{
    const struct {
        // Rows with several bits show which text wins: 0x8000 beats both 0x10000 and 0x4.
        std::uint32_t flags;
        const wchar_t* text;
    } cases[] = {
        {0x0, L""},
        {0x1 | 0x8, L"ICP error 1, 3"},  // ICP wins over overload
        {0x2, L"overload 2"},
        {0x8000 | 0x10000 | 0x4, L"Stream error"},
        {0x10000 | 0x80, L"End of Record"},
        {0x80 | 0x100, L"Low speed"},
        {0x100, L"High speed"},
        {0x4000 | 0x200, L"Unstable line frequency"},
        {0x200 | 0x400, L"Unstable amplitude"},
        {0x400, L"Unstable phase"},
        {0x800, L"Unstable speed"},
        {0x1000, L"Line frequency error"},
        {0x2000 | 0x40, L""},  // bits without a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ReadingState state;
        state.flags = c.flags;
        // Channels are stored from zero but shown from one, so 0 and 2 read "1, 3".
        state.icpChannels = {0, 2};
        state.overloadChannels = {1};
        EXPECT_EQ(state.GetText(), c.text);
    }
    ReadingState noChannels;
    // 0x20 is another ICP bit; with no channels listed, the space after the text remains.
    noChannels.flags = 0x20;
    EXPECT_EQ(noChannels.GetText(), L"ICP error ");
}

TEST(ReadingStateTest, TextFollowsTheLoadedLanguage)
{
    const std::wstring english = texts::Error.Icp;
    texts::Error.Icp = L"ICP-Fehler";
    ReadingState state;
    state.flags = 0x4;
    state.icpChannels = {3};
    EXPECT_EQ(state.GetText(), L"ICP-Fehler 4");
    texts::Error.Icp = english;
}

}  // namespace
