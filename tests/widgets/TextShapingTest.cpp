#include "widgets/TextShaping.hpp"

#include "platform/WideText.hpp"
#include "platform/gui/Dc.hpp"
#include "support/ParamName.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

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
        // A line break of the text inside a line that does not fit still ends a line, also when
        // what follows would fit behind the wrapped part (a sentence of its own stays one).
        WrapCase{L"aaaa bbbb\ncc", 50, false, L"aaaa\nbbbb\ncc", {40, 48}},
        WrapCase{L"aaaa bbbb\ncc", 80, false, L"aaaa\nbbbb\ncc", {40, 48}},
        // A line break that fits starts a new line.
        WrapCase{L"aa\nbbbb cccc", 50, false, L"aa\nbbbb\ncccc", {40, 48}}),
    [](const testing::TestParamInfo<WrapCase>& info) {
        return km7test::ParamName(info.param.text) + "_" + std::to_string(info.param.width) +
               (info.param.clamp ? "_Clamped" : "");
    });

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
                                         TruncateCase{L"abcdefg", 5, L"a..."}),
                         [](const testing::TestParamInfo<TruncateCase>& info) {
                             return km7test::ParamName(info.param.text) + "_" + std::to_string(info.param.width);
                         });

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
                    PathCase{L"aaaa/bbbb", 9, L"aaaa/bbbb"}),
    [](const testing::TestParamInfo<PathCase>& info) {
        return km7test::ParamName(info.param.text) + "_" + std::to_string(info.param.width);
    });

TEST(ShortenPath, ShortPartsAreReplacedToo)
{
    // "a" becomes "...", so the first step makes the text longer; the last part still survives.
    const std::wstring result = ShortenPathText(L"a/b/cccccccccc", 135, fixedWidth);
    EXPECT_LE(static_cast<int>(result.size()) * 10, 135);
    EXPECT_EQ(result.rfind(L"...", 0), 0u);
}

}  // namespace

namespace {

// Words of settings labels, some that kern, a long one, a few outside Latin-1.
const wchar_t* const kWords[] = {L"Setting", L"number", L"with", L"a", L"label", L"long", L"enough", L"to",
                                 L"wrap", L"AVAT", L"Yield", L"TWA", L"(mm/s)", L"RMS", L"12.34", L"Ω",
                                 L"Überschwingweite", L"Frequenzbereichsauflösungseinstellung", L"f", L"L'", L"°C",
                                 L"\"Peak\"", L"x_y", L"—", L"µm"};

std::wstring RandomLabel(std::mt19937& rng)
{
    std::uniform_int_distribution<int> count(1, 14);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> gap(0, 9);
    std::wstring label;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const int g = gap(rng);
        if (i > 0 || g == 0) {
            // Mostly one space; now and then two, an underscore or a line feed.
            label += g == 1 ? L"  " : g == 2 ? L"_" : g == 3 ? L"\n" : L" ";
        }
        label += kWords[pick(rng)];
        if (gap(rng) == 0) {
            // A number, as most labels of a long list differ only there.
            label += std::to_wstring(i * 37);
        }
    }
    if (gap(rng) == 0) {
        label += L' ';
    }
    return label;
}

// Wrapping with a font sums cached word widths; it must break every label exactly where measuring
// each whole candidate line breaks it.
TEST(WordWrapWithFont, BreaksAsWholeLineMeasuring)
{
    const gui::Font fonts[] = {gui::Font(L"Arial", -13, gui::FW_BOLD), gui::Font(L"Arial", -16),
                               gui::Font(L"Roboto Condensed", -15), gui::Font(L"Tahoma", -11, gui::FW_BOLD)};
    gui::MemoryDc dc(gui::Bitmap::Create(1, 1));
    std::mt19937 rng(61);
    std::uniform_int_distribution<int> widthPick(20, 400);
    for (const gui::Font& font : fonts) {
        dc.Select(font);
        for (int i = 0; i < 1200; ++i) {
            const std::wstring label = RandomLabel(rng);
            // Half of the widths lie at the edge of a line: one pixel either side of a prefix up to
            // a space, where a pixel of kerning decides the break.
            int width = widthPick(rng);
            const std::size_t space = label.find(L' ', label.size() / 3);
            if (i % 4 >= 2 && space != std::wstring::npos && space > 0) {
                width = font.Extent(std::wstring_view(label).substr(0, space)).cx + (i % 4 == 2 ? 0 : -1);
            }
            std::wstring expected = label;
            const gui::Size expectedSize = WordWrapText(dc, expected, width, i % 2 == 0);
            std::wstring wrapped = label;
            const gui::Size size = WordWrapTextWithFont(font, wrapped, width, i % 2 == 0);
            ASSERT_EQ(wrapped, expected) << platform::WideToUtf8(label) << " at " << width;
            ASSERT_EQ(size, expectedSize) << platform::WideToUtf8(label) << " at " << width;
        }
    }
}

}  // namespace
