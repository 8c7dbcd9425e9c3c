/*
 * Checks the conversions between wide text and UTF-8, UTF-16 and code pages, and the guessing of a
 * text file's encoding. Most tests are tables of bytes with the text expected from them. The rule
 * they share is that bad input does not stop a conversion: decoding puts U+FFFD in its place, and
 * encoding to a code page puts a question mark. A code page that is not known is refused with an
 * empty optional.
 */
#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

TEST(WideTextTest, Utf8RoundTripIncludesAstralCharacters)
{
    // The characters take one, two, three, four and one bytes in UTF-8, so each length is covered
    // once in both directions.
    const std::wstring text = L"a\u00e9\u20ac\U0001F600z";
    const std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(WideTextTest, InvalidUtf8BecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    // Each byte that cannot be part of a valid character gives its own U+FFFD. The cut-off pair E2
    // 82 thus becomes two of them, and the three bytes of an encoded surrogate become three.
    const std::vector<Case> cases = {
        {"lone continuation", "a\x80z", L"a\uFFFDz"},
        {"truncated at end", "a\xe2\x82", L"a\uFFFD\uFFFD"},
        {"overlong slash", "\xc0\xaf", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xff", L"\uFFFD"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.bytes), c.expected);
        // Decoding hides the damage behind replacements, so validity has to be asked for
        // separately.
        EXPECT_FALSE(IsValidUtf8(c.bytes));
    }
    EXPECT_TRUE(IsValidUtf8("plain \xc3\xa9"));
}

TEST(WideTextTest, Utf16SurrogatePairs)
{
    const std::wstring text = L"x\U0001D11Ey";
    const std::u16string units = WideToUtf16(text);
    // Four units for three characters, as U+1D11E lies above U+FFFF and needs a pair: 0x1D11E -
    // 0x10000 is 0xD11E, whose upper ten bits give D834 and lower ten bits DD1E.
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[1], 0xD834);
    EXPECT_EQ(units[2], 0xDD1E);
    EXPECT_EQ(Utf16ToWide(units), text);
    // Unpaired surrogates are replaced, not passed through.
    EXPECT_EQ(Utf16ToWide(std::u16string{u'a', char16_t(0xD800), u'b'}), L"a\uFFFDb");
    EXPECT_EQ(Utf16ToWide(std::u16string{char16_t(0xDC00)}), L"\uFFFD");
}

TEST(WideTextTest, Utf16LeBytesWithMark)
{
    const auto bytes = WideToUtf16LeBytes(L"A\u00e9", true);
    // The mark FF FE comes first, then each unit with its low byte in front: U+00E9 is stored as
    // E9 00.
    const std::vector<std::uint8_t> expected = {0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00};
    EXPECT_EQ(bytes, expected);
}

TEST(WideTextTest, DecodeTextFileDetectsEncoding)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        TextEncoding encoding;
        std::wstring text;
    };
    // A mark decides the encoding and is not part of the text. Without one, valid UTF-8 wins, and
    // other bytes are read as Windows-1252: E9 80 is an unfinished UTF-8 sequence and so becomes é
    // and €. A single byte left over at the end of UTF-16 is dropped, whereas half a surrogate
    // pair is replaced.
    const std::vector<Case> cases = {
        {"utf-16le mark", {0xFF, 0xFE, 'h', 0, 'i', 0}, TextEncoding::Utf16Le, L"hi"},
        {"utf-16be mark", {0xFE, 0xFF, 0, 'h', 0, 'i'}, TextEncoding::Utf16Be, L"hi"},
        {"utf-8 mark", {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, TextEncoding::Utf8Bom, L"\u00e9"},
        {"plain utf-8", {'a', 0xC3, 0xA9}, TextEncoding::Utf8, L"a\u00e9"},
        {"windows-1252", {'a', 0xE9, 0x80}, TextEncoding::Ansi, L"a\u00e9\u20ac"},
        {"odd trailing byte", {0xFF, 0xFE, 'h', 0, 'i'}, TextEncoding::Utf16Le, L"h"},
        // U+1F600 as a pair, then a high surrogate that the file's end leaves alone.
        {"utf-16le pair and lone half", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0, 0x3D, 0xD8},
         TextEncoding::Utf16Le, L"\U0001F600x\uFFFD"},
        {"utf-16be pair and lone half", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0xDC, 0x00, 0, 'x'},
         TextEncoding::Utf16Be, L"\U0001F600\uFFFDx"},
        {"empty", {}, TextEncoding::Utf8, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEncoding detected{};
        EXPECT_EQ(DecodeTextFile(c.bytes, &detected), c.text);
        EXPECT_EQ(detected, c.encoding);
    }
}

TEST(WideTextTest, CodePageConversions)
{
    auto wide = CodePageToWide("\xe9\x80", 1252);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, L"\u00e9\u20ac");
    auto bytes = WideToCodePage(L"\u00e9\u20ac\u4e2d", 1252);
    ASSERT_TRUE(bytes.has_value());
    // The Chinese character has no place in Windows-1252 and becomes a question mark; the
    // conversion still succeeds.
    EXPECT_EQ(*bytes, "\xe9\x80?");
    EXPECT_EQ(*CodePageToWide("\xc3\xa9", CP_UTF8), L"\u00e9");
    // The system's default code page is taken as Windows-1252 here, where E9 is é.
    EXPECT_EQ(*CodePageToWide("\xe9", CP_ACP), L"\u00e9");
    EXPECT_FALSE(CodePageToWide("x", 12345).has_value());
    auto cyr = CodePageToWide("\xc0", 1251);
    ASSERT_TRUE(cyr.has_value());
    EXPECT_EQ(*cyr, L"\u0410");
}

TEST(WideTextTest, ATextTheCodePageLacksPartsOfBecomesQuestionMarksOnePerCharacter)
{
    // Characters of one to four UTF-8 bytes, in and out of the page, the unknown ones next to
    // each other and at both ends; a Shift-JIS page for two bytes per character.
    const std::wstring text = L"\u4e2d\U0001F600a\u00e9\u20ac\u4e2d\u4e2dz\u0416\U0001F600";
    struct Case {
        int page;
        std::string expected;
    };
    // The three pages lack different characters: é is unknown to 1251 and 932, the euro sign only
    // to 932. In the last text the G is no letter of its own but the second byte of the Cyrillic
    // character, 84 47. A character of four UTF-8 bytes still gives one question mark.
    const Case cases[] = {
        {1252, "??a\xe9\x80??z??"}, {1251, "??a?\x88??z\xc6?"}, {932, "\x92\x86?a??\x92\x86\x92\x86z\x84G?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // The second round must give the same bytes, so nothing may carry over from one call to
        // the next.
        for (int round = 0; round < 2; ++round) {
            const auto bytes = WideToCodePage(text, c.page);
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, c.expected) << "round " << round;
        }
    }
}

TEST(WideTextTest, UndefinedCodePageBytesAreReplacedNotRefused)
{
    // 0x81 has no character in Windows-1252.
    auto wide = CodePageToWide("a\x81z", 1252);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, L"a\uFFFDz");
}
