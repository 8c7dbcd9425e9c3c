/*
 * Checks conversions between byte strings and wide strings, then some small text helpers. Inputs
 * are spelled as raw byte escapes and expected results as Unicode escapes, so the outcome does not
 * depend on how the source file is saved. The buffer test covers a fixed-size target, where the
 * limit counts bytes including the terminator and a character is kept whole or dropped.
 */
#include "units/TextEncodings.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace k6120;

TEST(TextEncodingsTest, CodePagesDecodeLikePython)
{
    // b"\xe8\x9a\xb5".decode(...): cp1250 "čšµ", cp1252 "èšµ"; code page 0 is UTF-8 here.
    EXPECT_EQ(MultiByteToCString("\xE8\x9A\xB5", 1250), L"\u010D\u0161\u00B5");
    EXPECT_EQ(MultiByteToCString("\xE8\x9A\xB5", 1252), L"\u00E8\u0161\u00B5");
    EXPECT_EQ(MultiByteToCString("\xC2\xB5m", 0), L"\u00B5m");
    EXPECT_EQ(Utf8ToCString("\xE2\x82\xAC"), L"\u20AC");
    // A code page this machine does not have: the ANSI page (1252).
    EXPECT_EQ(MultiByteToCString("\xB5m", 4242), L"\u00B5m");

    // Starts non-empty so that converting an empty input has to clear the target and still report
    // success.
    std::wstring out = L"kept";
    EXPECT_TRUE(MultiByteIntoCString("", 65001, out));
    EXPECT_EQ(out, L"");
    EXPECT_EQ(WideToMultiByteA(L"\u00B5m", 1252), "\xB5m");
    EXPECT_EQ(WideToMultiByteA(L"\u00B5m", 0), "\xC2\xB5m");
    EXPECT_EQ(WideToUtf8(L"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(ToCString(nullptr), L"");
    EXPECT_TRUE(AssignWideChars(L"ab", out));
    EXPECT_EQ(out, L"ab");
}

TEST(TextEncodingsTest, Utf8BufferIsNeverCutInsideACharacter)
{
    struct Case {
        const wchar_t* text;
        std::size_t size;
        const char* expected;
    };
    const Case cases[] = {
        {L"abcdef", 4, "abc"},
        {L"ab\u20AC", 4, "ab"},            // the 3-byte euro sign does not fit in 3 bytes
        {L"ab\u20AC", 6, "ab\xE2\x82\xAC"},
        {L"\u00B5\u00B5", 4, "\xC2\xB5"},  // 3 bytes free: one 2-byte character
        {L"x", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char buffer[8];
        // The filler is not zero, so the terminator has to come from the call itself.
        std::memset(buffer, 'Z', sizeof(buffer));
        WideToUtf8Buffer(c.text, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected);
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    char untouched[2] = {'Q', 'Q'};
    WideToUtf8Buffer(L"abc", untouched, 0);
    EXPECT_EQ(untouched[0], 'Q');
    // Three bytes of a four-byte character hold no complete character, so the usable length is 0.
    EXPECT_EQ(Utf8CutLength("\xF0\x9F\x98\x80", 3), 0u);
}

TEST(TextEncodingsTest, SmallTextOperations)
{
    std::wstring text;
    AppendSeparatorBlank(text);
    EXPECT_EQ(text, L"");
    text = L"a";
    AppendSeparatorBlank(text);
    EXPECT_EQ(text, L"a ");

    const std::vector<std::wstring> one{L"x"};
    const std::vector<std::wstring> two{L"x", L"y"};
    const std::vector<std::wstring> none;
    EXPECT_EQ(JoinLines(&one), L"x");
    EXPECT_EQ(JoinLines(&two), L"x\ny");
    EXPECT_EQ(JoinLines(&none), L"");
    // A null list gives the marker text, whereas an empty list gives an empty string.
    EXPECT_EQ(JoinLines(nullptr), L"???");
    EXPECT_EQ(IndentedLines(&two), L"\tx\n\ty\n");
    EXPECT_EQ(IndentedLines(nullptr), L"???");
    EXPECT_EQ(ModuleLetterText(2), L"C");

    EXPECT_EQ(ParseNonNegativeInt(L"-5"), 0);
    EXPECT_EQ(ParseNonNegativeInt(L"12abc"), 12);
    EXPECT_EQ(ParseNonNegativeInt(L"  +7"), 7);
    EXPECT_EQ(ParseNonNegativeInt(L"abc"), 0);
    // A value beyond the int range stops at 2147483647 instead of wrapping.
    EXPECT_EQ(ParseNonNegativeInt(L"99999999999"), 2147483647);
}
