#include "platform/Format.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <string>

using platform::FormatError;
using platform::FormatNarrow;
using platform::FormatWide;

TEST(FormatTest, WideConversionsFollowWindowsMeaning)
{
    const std::wstring wide = L"w\u00e9";
    const std::string narrow = "n\xc3\xa9";  // UTF-8 "né"
    EXPECT_EQ(FormatWide(L"%s|%hs|%ls|%S", wide, narrow, wide, narrow), L"w\u00e9|n\u00e9|w\u00e9|n\u00e9");
    EXPECT_EQ(FormatWide(L"%s", L"lit"), L"lit");
    EXPECT_EQ(FormatWide(L"%hs", "lit"), L"lit");
}

TEST(FormatTest, NarrowConversionsFollowWindowsMeaning)
{
    EXPECT_EQ(FormatNarrow("%s|%hs|%ls|%S", "a", std::string("b"), L"\u00e9", std::wstring(L"d")), "a|b|\xc3\xa9|d");
}

TEST(FormatTest, NumbersAndFlagsTable)
{
    struct Case {
        const wchar_t* format;
        double d;
        long long i;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"%5.2f", 3.14159, 0, L" 3.14"},
        {L"%-8.3f|", -2.5, 0, L"-2.500  |"},
        {L"%+.1e", 12345.678, 0, L"+1.2e+04"},
        {L"%g", 0.0001, 0, L"0.0001"},
        {L"%G", 1e-10, 0, L"1E-10"},
        {L"%08.3f", -3.5, 0, L"-003.500"},
        {L"%.0f", 2.5, 0, L"2"},
        {L"%d", 0, -42, L"-42"},
        {L"%5d|", 0, 42, L"   42|"},
        {L"%-5d|", 0, 42, L"42   |"},
        {L"%05d", 0, -42, L"-0042"},
        {L"%x", 0, 255, L"ff"},
        {L"%#X", 0, 255, L"0XFF"},
        {L"%o", 0, 8, L"10"},
        {L"%u", 0, -1, L"4294967295"},
        {L"%lld", 0, -9000000000LL, L"-9000000000"},
        {L"%I64d", 0, 9000000000LL, L"9000000000"},
        {L"%ld", 0, 4294967297LL, L"1"},
        {L"%hd", 0, 65537, L"1"},
        {L"%%d", 0, 0, L"%d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << platform::FormatNarrow("%ls", c.format));
        std::wstring text = c.format;
        const bool isFloat = text.find_first_of(L"feEgG") != std::wstring::npos && text != L"%%d";
        if (text == L"%%d") {
            EXPECT_EQ(FormatWide(c.format), c.expected);
        } else if (isFloat) {
            EXPECT_EQ(FormatWide(c.format, c.d), c.expected);
        } else {
            EXPECT_EQ(FormatWide(c.format, c.i), c.expected);
        }
    }
}

// The formatter writes numbers of its own for the common conversions: over a grid of flags,
// widths, precisions and values it must give exactly what the C library's snprintf gives.
TEST(FormatTest, NumbersEqualTheCLibraryOverAGrid)
{
    const char* flags[] = {"", "-", "0", "+", " ", "#", "-0"};
    const char* widths[] = {"", "1", "8", "25"};
    const char* floatPrecisions[] = {"", ".0", ".1", ".3", ".6", ".12", ".17"};
    const double doubles[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 1e-5, 9.9999995, 123456789.0, -987.654321,
                              1e15, 1e22, 5e-324, 1.7976931348623157e308, 0.1, 2.0 / 3.0, 1e-300,
                              INFINITY, -INFINITY, NAN};
    int compared = 0;
    for (const char* f : flags) {
        for (const char* w : widths) {
            for (const char* p : floatPrecisions) {
                for (const char conversion : {'f', 'e', 'g', 'E', 'G'}) {
                    const std::string format = std::string("%") + f + w + p + conversion;
                    for (const double v : doubles) {
                        char want[512];
                        std::snprintf(want, sizeof want, format.c_str(), v);
                        ASSERT_EQ(FormatNarrow(format, v), want) << format << " of " << v;
                        ++compared;
                    }
                }
            }
        }
    }
    const long long integers[] = {0, 1, -1, 42, -42, 255, 65535, 65537, 2147483647, -2147483647 - 1, 4294967297LL,
                                  -9000000000LL, 9000000000LL};
    for (const char* f : flags) {
        for (const char* w : widths) {
            for (const char* p : {"", ".0", ".3"}) {
                for (const char conversion : {'d', 'i', 'u', 'x', 'X', 'o'}) {
                    for (const char* size : {"", "h", "hh", "ll"}) {
                        const std::string format = std::string("%") + f + w + p + size + conversion;
                        for (const long long v : integers) {
                            char want[128];
                            const std::string sized = std::string("%") + f + w + p +
                                                      (std::string(size) == "" ? "" : size) + conversion;
                            if (std::string(size) == "ll") {
                                std::snprintf(want, sizeof want, sized.c_str(), v);
                            } else if (conversion == 'd' || conversion == 'i') {
                                std::snprintf(want, sizeof want, sized.c_str(), static_cast<int>(v));
                            } else {
                                std::snprintf(want, sizeof want, sized.c_str(), static_cast<unsigned int>(v));
                            }
                            ASSERT_EQ(FormatNarrow(format, v), want) << format << " of " << v;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

TEST(FormatTest, StarWidthAndPrecision)
{
    EXPECT_EQ(FormatWide(L"%*d|", 5, 7), L"    7|");
    EXPECT_EQ(FormatWide(L"%-*d|", 3, 7), L"7  |");
    EXPECT_EQ(FormatWide(L"%*d|", -3, 7), L"7  |");
    EXPECT_EQ(FormatWide(L"%.*f", 3, 1.0), L"1.000");
    EXPECT_EQ(FormatWide(L"%.3s|%5s|%-4s|", L"abcdef", L"ab", L"x"), L"abc|   ab|x   |");
}

TEST(FormatTest, CharactersAndPointers)
{
    EXPECT_EQ(FormatWide(L"%c%c", L'\u00e9', 'A'), L"\u00e9A");
    EXPECT_EQ(FormatNarrow("%c", L'\u00e9'), "\xc3\xa9");
    int x = 0;
    const std::wstring p = FormatWide(L"%p", static_cast<const void*>(&x));
    EXPECT_EQ(p.size(), 16u);
    EXPECT_EQ(FormatWide(L"%p", nullptr), L"0000000000000000");
}

TEST(FormatTest, NullTextPrintsNull)
{
    const wchar_t* none = nullptr;
    EXPECT_EQ(FormatWide(L"[%s]", none), L"[(null)]");
}

TEST(FormatTest, PlainTextWithoutArgumentsIsUnchanged)
{
    EXPECT_EQ(FormatWide(L"no conversions here"), L"no conversions here");
    EXPECT_EQ(FormatWide(L""), L"");
}

TEST(FormatTest, WrongArgumentsThrow)
{
    EXPECT_THROW(FormatWide(L"%s", 5), FormatError);
    EXPECT_THROW(FormatWide(L"%d", L"text"), FormatError);
    EXPECT_THROW(FormatWide(L"%f", 3), FormatError);
    EXPECT_THROW(FormatWide(L"%d %d", 3), FormatError);
    EXPECT_THROW(FormatWide(L"%n", 3), FormatError);
    EXPECT_THROW(FormatWide(L"%y", 3), FormatError);
    EXPECT_THROW(FormatWide(L"abc %", 3), FormatError);
    EXPECT_THROW(FormatWide(L"%99999999d", 3), FormatError);
}

TEST(FormatTest, NumbersIgnoreTheProcessLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    // A decimal-comma locale may be missing on the machine; the formatter must give "." either way.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FormatWide(L"%.2f", 1.5), L"1.50");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatTest, EnumsAndBoolsAreIntegers)
{
    enum class Color : unsigned char { Red = 3 };
    EXPECT_EQ(FormatWide(L"%d %d", Color::Red, true), L"3 1");
}

TEST(FormatTest, SignatureComparesConversions)
{
    struct Case {
        const wchar_t* format;
        const char* signature;
    };
    const Case cases[] = {
        {L"Delete %s?", "s"}, {L"%d of %d", "ii"}, {L"%5.2f%%", "f"}, {L"%*d", "ii"},
        {L"%hs %ls %S", "sss"}, {L"%lld %I64u %x", "iii"}, {L"none", ""},
    };
    for (const Case& c : cases) {
        auto s = platform::FormatSignature(c.format);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(*s, c.signature);
    }
    EXPECT_FALSE(platform::FormatSignature(L"%q").has_value());
    EXPECT_FALSE(platform::FormatSignature(L"end %").has_value());
    EXPECT_FALSE(platform::FormatSignature(L"%n").has_value());
}
