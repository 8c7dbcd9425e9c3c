/*
 * Pins down the results of the text functions in utils that join, split, search and trim wide
 * strings, mostly by comparing one call with one literal. The boundary inputs carry the weight:
 * empty parts, empty separators, missing marks and a null prefix. Functions that change their
 * argument work on a local string, which is then compared as a whole. The tests share no state, so
 * their order is free.
 */
#include "utils/TextHelpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

TEST(TextHelpersTest, JoiningSkipsEmptyParts)
{
    EXPECT_EQ(utils::JoinWithSpace(L"", L"b"), L"b");
    EXPECT_EQ(utils::JoinWithSpace(L"a", L"b"), L"a b");
    EXPECT_EQ(utils::JoinWithSpace(L"a", L"", L"c"), L"a c");
    EXPECT_EQ(utils::JoinWithSpace(L"a", L"b", L"", L"d", L"e"), L"a b d e");
    EXPECT_EQ(utils::JoinNonEmpty(L", ", L"a", L""), L"a");
    EXPECT_EQ(utils::JoinNonEmpty(L", ", L"", L"b", L"c", L""), L"b, c");
    EXPECT_EQ(utils::JoinNonEmpty(L"-", L"a", L"b", L"c", L"d", L"e"), L"a-b-c-d-e");
    const Texts list{L"a", L"", L"c"};
    // Join keeps the empty element, unlike JoinNonEmpty, so two separators end up side by side.
    EXPECT_EQ(utils::Join(list, L";"), L"a;;c");
    EXPECT_EQ(utils::Join(Texts{}, L";"), L"");

    std::wstring text;
    utils::AppendWithSeparator(text, L"a", L", ");
    // An empty text adds no separator either; otherwise the result would be "a, , b".
    utils::AppendWithSeparator(text, L"", L", ");
    utils::AppendWithSeparator(text, L"b", L", ");
    EXPECT_EQ(text, L"a, b");
    std::wstring lines = L"a";
    // An empty line still adds its break to existing text, whereas the first line of an empty text
    // gets none.
    utils::AppendLine(lines, L"");
    EXPECT_EQ(lines, L"a\n");
    std::wstring first;
    utils::AppendLine(first, L"x");
    EXPECT_EQ(first, L"x");
    EXPECT_EQ(utils::AppendColon(L"Speed"), L"Speed:");
    EXPECT_EQ(utils::AppendColon(L"Speed:"), L"Speed:");
    EXPECT_EQ(utils::AppendColon(L""), L"");
}

TEST(TextHelpersTest, Splitting)
{
    EXPECT_EQ(utils::SplitBySeparator(L"a,,b,", L","), (Texts{L"a", L"", L"b", L""}));
    EXPECT_EQ(utils::SplitBySeparator(L":", L":"), (Texts{L"", L""}));
    EXPECT_EQ(utils::SplitBySeparator(L"", L":"), (Texts{L""}));
    EXPECT_EQ(utils::SplitBySeparator(L"abc", L":"), (Texts{L"abc"}));
    EXPECT_EQ(utils::SplitBySeparator(L"a::b", L"::"), (Texts{L"a", L"b"}));
    EXPECT_EQ(utils::SplitBySeparator(L"a:b", L""), (Texts{L"a:b"}));
    // An incomplete last chunk is dropped: seven characters in threes give two chunks and lose
    // "g".
    EXPECT_EQ(utils::SplitIntoChunks(L"abcdefg", 3), (Texts{L"abc", L"def"}));
    EXPECT_EQ(utils::SplitIntoChunks(L"abcdef", 3), (Texts{L"abc", L"def"}));
    EXPECT_TRUE(utils::SplitIntoChunks(L"abc", 0).empty());
    // "12x" stops at the x and gives 12; the empty field, "abc" and the number beyond the int
    // range add nothing.
    EXPECT_EQ(utils::ParseIntegers(L"12x; -3;;abc;+7;99999999999", L";"), (std::vector<int>{12, -3, 7}));
    EXPECT_TRUE(utils::ParseIntegers(L"", L",").empty());
}

TEST(TextHelpersTest, Searching)
{
    EXPECT_TRUE(utils::StartsWith(L"abc", L""));
    EXPECT_TRUE(utils::StartsWith(L"abc", L"ab"));
    // A null prefix counts as no match, although an empty one matches.
    EXPECT_FALSE(utils::StartsWith(L"abc", static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(utils::StartsWith(L"a", L"ab"));
    EXPECT_TRUE(utils::EndsWithChar(L"", L'x'));
    EXPECT_TRUE(utils::EndsWithChar(L"ax", L'x'));
    EXPECT_FALSE(utils::EndsWithChar(L"xa", L'x'));
    EXPECT_EQ(utils::CountChar(L"a;b;c", L';'), 2);
    EXPECT_TRUE(utils::ContainsAll(L"alpha beta", Texts{L"beta", L"alp"}));
    EXPECT_FALSE(utils::ContainsAll(L"alpha beta", Texts{L"beta", L"gamma"}));
    EXPECT_TRUE(utils::ContainsAll(L"x", Texts{}));
    EXPECT_EQ(utils::TextAfterLast(L"a.b.c", L'.'), L"c");
    // Without the mark the whole text comes back here, while TextBefore and TextAfter return an
    // empty text.
    EXPECT_EQ(utils::TextAfterLast(L"abc", L'.'), L"abc");
    EXPECT_EQ(utils::TextBefore(L"key=value=x", L"="), L"key");
    EXPECT_EQ(utils::TextBefore(L"key", L"="), L"");
    EXPECT_EQ(utils::TextAfter(L"key=>value", L"=>"), L"value");
    EXPECT_EQ(utils::TextAfter(L"key", L"="), L"");
    EXPECT_EQ(utils::TextBetween(L"x<tag>y", L"<", L">"), L"tag");
    EXPECT_EQ(utils::TextBetween(L"x<tag", L"<", L">"), L"");
    std::wstring text = L"a-b_c-d";
    utils::RemoveChars(text, L"-_");
    EXPECT_EQ(text, L"abcd");
    EXPECT_EQ(utils::WithoutChar(L"1 000 000", L' '), L"1000000");
    EXPECT_EQ(utils::Trimmed(L" \t a b \r\n"), L"a b");
    EXPECT_EQ(utils::Trimmed(L"   "), L"");
    std::wstring padded = L"  x ";
    utils::TrimInPlace(padded);
    EXPECT_EQ(padded, L"x");
}

}  // namespace
