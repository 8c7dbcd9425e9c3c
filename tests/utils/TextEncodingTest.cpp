/*
 * Checks the text helpers: number parsing, date texts, code page conversion, trimming, comparing
 * and searching, together with the printf-style Format functions. Parsers skip leading blanks and
 * ignore text after the number; they throw invalid_argument if there is no number and out_of_range
 * if it does not fit. Converted text carries its code page along, so ToWide can turn it back
 * without being told. Searches return an index, or -1 if nothing is found.
 */
#include "utils/Format.hpp"
#include "utils/TextEncoding.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace utils;

TEST(TextEncodingTest, ParsersFollowStandardLibraryRules)
{
    EXPECT_EQ(ToUInt32(L"4294967295"), 4294967295u);
    EXPECT_THROW(ToUInt32(L"4294967296"), std::out_of_range);
    // std::stoul would accept the minus sign and wrap to a huge value; here the result has to be
    // refused.
    EXPECT_THROW(ToUInt32(L"-1"), std::out_of_range);
    EXPECT_THROW(ToByte(L"256"), std::out_of_range);
    EXPECT_EQ(ToByte(L" 7x"), 7);
    EXPECT_THROW(ToInt(L""), std::invalid_argument);
    EXPECT_THROW(ToInt(L"abc"), std::invalid_argument);
    EXPECT_EQ(ToInt(L"12abc"), 12);
    EXPECT_THROW(ToInt(L"3000000000"), std::out_of_range);
    EXPECT_EQ(ToInt64(L"-9000000000"), -9000000000LL);
    EXPECT_DOUBLE_EQ(ToDouble(L" 2.5e2mm"), 250.0);
    EXPECT_THROW(ToDouble(L"1e999"), std::out_of_range);
    // Fits a double but lies above the largest float, about 3.4e38.
    EXPECT_THROW(ToFloat(L"1e39"), std::out_of_range);
    EXPECT_FLOAT_EQ(ToFloat(L"0.25"), 0.25f);
    EXPECT_THROW(ToDouble(L"."), std::invalid_argument);
    EXPECT_EQ(CheckByteRange(255), 255);
    EXPECT_THROW(CheckByteRange(-1), std::out_of_range);
    EXPECT_EQ(CheckUInt32Range(4294967295LL), 4294967295u);
    EXPECT_THROW(CheckUInt32Range(4294967296LL), std::out_of_range);
    EXPECT_THROW(CheckUInt32Range(-1), std::out_of_range);
}

TEST(TextEncodingTest, DateTexts)
{
    EXPECT_TRUE(IsDateText(L"2021_03_04_05_06_07"));
    // Fields need no leading zeros and text may follow the last one, but nothing may stand before
    // the first.
    EXPECT_TRUE(IsDateText(L"1_2_3_4_5_6abc"));
    EXPECT_FALSE(IsDateText(L"2021_03_04"));
    EXPECT_FALSE(IsDateText(L"x2021_03_04_05_06_07"));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_TRUE(ParseDateText(L"2021_03_04_05_06_07", y, mo, d, h, mi, s));
    EXPECT_EQ(y, 2021);
    EXPECT_EQ(s, 7);
}

TEST(TextEncodingTest, CodePageConversionsKeepRequestedPage)
{
    CodePageString out;
    ASSERT_TRUE(WideToMultiByte(L"\u00e9t\u00e9", 0, out));
    // Page 0 asks for the ANSI page and stays 0 in the result; it is not replaced by the number of
    // the real page.
    EXPECT_EQ(out.codePage, 0);
    EXPECT_EQ(out.text, "\xe9t\xe9");
    std::wstring back;
    ASSERT_TRUE(ToWide(out, back));
    EXPECT_EQ(back, L"\u00e9t\u00e9");

    CodePageString utf8;
    ASSERT_TRUE(ToUtf8(L"\u00e9", utf8));
    EXPECT_EQ(utf8.codePage, 65001);
    EXPECT_EQ(utf8.text, "\xc3\xa9");

    std::string converted;
    ASSERT_TRUE(ConvertCodePage("\xe9", 1252, converted, 65001));
    EXPECT_EQ(converted, "\xc3\xa9");
    ASSERT_TRUE(ConvertCodePage("same", 1250, converted, 1250));
    EXPECT_EQ(converted, "same");
}

TEST(TextEncodingTest, RecodeToUtf8StopsAtNulAndFallsBack)
{
    // The length is given so that the string holds all five characters, NUL included; the result
    // ends before the NUL.
    EXPECT_EQ(RecodeToUtf8(std::string("ab\0cd", 5), 65001), "ab");
    EXPECT_EQ(RecodeToUtf8(std::string("\xe9"), 1252), "\xc3\xa9");
    // An unknown page yields nothing, so the ANSI page is tried.
    EXPECT_EQ(RecodeToUtf8(std::string("\xe9x"), 424242), "\xc3\xa9x");
    EXPECT_EQ(Utf8ToCString("\xc3\xa9"), L"\u00e9");
}

TEST(TextEncodingTest, TrimmingTable)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* trimmed;
    };
    const Case cases[] = {{L"  a b \r\n", L"a b"}, {L" \t\n", L""}, {L"", L""}, {L"x", L"x"}};
    for (const Case& c : cases) {
        std::wstring s = c.text;
        Trim(s);
        EXPECT_EQ(s, c.trimmed);
    }
    std::wstring s = L"--a--";
    TrimLeft(s, L"-");
    EXPECT_EQ(s, L"a--");
    TrimRight(s, L"-");
    EXPECT_EQ(s, L"a");
    std::wstring t = L"ababxab";
    // Removes the whole text "ab" as often as it leads: ababxab becomes xab. TrimLeft above takes
    // its argument as single characters instead.
    TrimLeftText(t, L"ab");
    EXPECT_EQ(t, L"xab");
    TrimRightText(t, L"ab");
    EXPECT_EQ(t, L"x");
}

TEST(TextEncodingTest, ComparisonsAndSearches)
{
    EXPECT_TRUE(StringEquals(nullptr, nullptr));
    EXPECT_FALSE(StringEquals(L"", nullptr));
    EXPECT_TRUE(EqualsNoCase(L"KM7_Disc", L"km7_DISC"));
    // Case is not ignored for this pair outside ASCII.
    EXPECT_FALSE(EqualsNoCase(L"\u00c9", L"\u00e9"));
    EXPECT_TRUE(FirstCharEquals(L"abc", L"axe"));
    EXPECT_TRUE(IsOneOf(L'b', L"abc"));
    EXPECT_FALSE(IsOneOf(L'z', nullptr));
    const wchar_t* text = L"a.b.c";
    // The arguments are text, length, start and what to find; the dots stand at 1 and 3, so a
    // search from 2 finds 3.
    EXPECT_EQ(FindFrom(text, 5, 0, L'.'), 1);
    EXPECT_EQ(FindFrom(text, 5, 2, L'.'), 3);
    EXPECT_EQ(FindFrom(text, 5, 0, L"b.c"), 2);
    EXPECT_EQ(FindFrom(text, 0, 0, L'.'), -1);
    EXPECT_EQ(FindFrom(nullptr, 5, 0, L'.'), -1);
    EXPECT_EQ(FindNotFrom(L"aaab", 4, 0, L'a'), 3);
    // A start beyond the end is allowed and searches back from the last character.
    EXPECT_EQ(FindBackFrom(text, 5, 99, L'.'), 3);
    EXPECT_EQ(FindBackFrom(text, 5, 2, L'.'), 1);
    // Going back from index 3 over the three b's, the first other character is at 0.
    EXPECT_EQ(FindNotBackFrom(L"abbb", 4, 3, L'b'), 0);
    EXPECT_TRUE(IsNullOrEmpty(nullptr));
    EXPECT_TRUE(IsNullOrEmpty(L""));
}

TEST(FormatHelperTest, FormatAndFormatToBuffer)
{
    EXPECT_EQ(utils::Format(L"%s has %d lines", L"x.log", 3), L"x.log has 3 lines");
    const wchar_t* none = nullptr;
    EXPECT_THROW(utils::Format(none), std::invalid_argument);
    // An argument that does not match its specifier throws here, while FormatToBuffer reports the
    // same mistake as -1.
    EXPECT_THROW(utils::Format(L"%d", L"x"), platform::FormatError);

    char buffer[8];
    EXPECT_EQ(utils::FormatToBuffer(buffer, sizeof(buffer), "k%03d", 7), 4);
    EXPECT_STREQ(buffer, "k007");
    EXPECT_EQ(utils::FormatToBuffer(buffer, sizeof(buffer), "%s", "0123456789"), -1);
    // Output that is too long is cut to 7 characters and the closing NUL, which fill the 8 bytes;
    // only the -1 tells that something was lost.
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(utils::FormatToBuffer(buffer, sizeof(buffer), "%d", "bad"), -1);
}
