#include "widgets/TextShaping.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// Every character 10 pixels wide, every line 16 pixels high.
const utils::MeasureText fixedWidth = [](std::wstring_view text) {
    return utils::Size{static_cast<int>(text.size()) * 10, 16};
};

struct WrapCase {
    const wchar_t* text;
    int width;
    bool clamp;
    const wchar_t* wrapped;
    utils::Size size;
};

class WordWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(WordWrap, BreaksAsDrawn)
{
    const WrapCase& c = GetParam();
    std::wstring text = c.text;
    const utils::Size size = WordWrapText(fixedWidth, text, c.width, c.clamp);
    EXPECT_EQ(text, c.wrapped);
    EXPECT_EQ(size, c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordWrap,
    testing::Values(
        // Narrower than the width: unchanged.
        WrapCase{L"abc def", 100, false, L"abc def", {70, 16}},
        // The underscore becomes the line break and disappears.
        WrapCase{L"alpha_beta", 60, false, L"alpha\nbeta", {50, 32}},
        // A word wider than the width stays whole; clamping limits the width.
        WrapCase{L"abcdefghij", 30, false, L"abcdefghij", {100, 16}},
        WrapCase{L"abcdefghij", 30, true, L"abcdefghij", {30, 16}},
        // The last line breaks at its last space.
        WrapCase{L"aa bb cc", 55, false, L"aa bb\ncc", {50, 32}},
        // A line break of the text inside a line that does not fit joins the next line.
        WrapCase{L"aaaa bbbb\ncc", 50, false, L"aaaa\nbbbb\ncc", {40, 48}},
        // A line break that fits starts a new line.
        WrapCase{L"aa\nbbbb cccc", 50, false, L"aa\nbbbb\ncccc", {40, 48}}));

struct TruncateCase {
    const wchar_t* text;
    int width;
    const wchar_t* result;
};

class Truncate : public testing::TestWithParam<TruncateCase> {};

TEST_P(Truncate, RemovesThreeAtATime)
{
    std::wstring text = GetParam().text;
    TruncateWithEllipsis(fixedWidth, text, GetParam().width);
    EXPECT_EQ(text, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Truncate,
                         testing::Values(TruncateCase{L"ab", 50, L"ab"},
                                         // Three characters too wide: nothing removed, no dots.
                                         TruncateCase{L"abc", 10, L"abc"},
                                         // The dots are not part of the fit.
                                         TruncateCase{L"abcdefghij", 50, L"abcd..."},
                                         // Exactly the width counts as too wide.
                                         TruncateCase{L"abcde", 50, L"ab..."},
                                         // Down to fewer than four characters without a fit.
                                         TruncateCase{L"abcdefg", 5, L"a..."}));

struct PathCase {
    const wchar_t* text;
    int width;
    const wchar_t* result;
};

class ShortenPath : public testing::TestWithParam<PathCase> {};

TEST_P(ShortenPath, ReplacesSegmentsFromTheLeft)
{
    EXPECT_EQ(ShortenPathText(GetParam().text, GetParam().width, fixedWidth), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenPath,
    testing::Values(PathCase{L"aaaa/bbbb/cccc/dddd", 190, L"aaaa/bbbb/cccc/dddd"},
                    PathCase{L"aaaa/bbbb/cccc/dddd", 185, L".../bbbb/cccc/dddd"},
                    PathCase{L"aaaa/bbbb/cccc/dddd", 175, L".../.../cccc/dddd"},
                    PathCase{L"aaaa/bbbb/cccc/dddd", 165, L".../.../.../dddd"},
                    // No segment left: the end is cut six characters at a time.
                    PathCase{L"aaaa/bbbb/cccc/dddd", 150, L".../.../....."},
                    // A width below 10 leaves the text alone.
                    PathCase{L"aaaa/bbbb", 9, L"aaaa/bbbb"}));

TEST(ShortenPath, ShortPartsAreReplacedToo)
{
    // "a" becomes "...", so the first step makes the text longer; the last part still survives.
    const std::wstring result = ShortenPathText(L"a/b/cccccccccc", 135, fixedWidth);
    EXPECT_LE(static_cast<int>(result.size()) * 10, 135);
    EXPECT_EQ(result.rfind(L"...", 0), 0u);
}

}  // namespace
