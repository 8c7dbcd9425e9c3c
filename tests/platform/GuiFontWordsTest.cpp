#include "platform/WideText.hpp"
#include "platform/gui/Dc.hpp"
#include "support/ParamName.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Letters that kern against each other and against spaces in most faces, digits, punctuation,
// Latin-1 letters, and a few characters outside Latin-1 that take the shaped path.
const std::wstring kAlphabet = L"AVTWYLPFfrvwy.,:;'\"()-/0123456789aeiostmnAÄÖÜäöüßéµ°²_ Ω€—";

std::wstring RandomText(std::mt19937& rng, int maxLength)
{
    std::uniform_int_distribution<int> length(1, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> spaceEvery(0, 4);
    std::wstring text;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        // Spaces often, doubled now and then, at either end too.
        text += spaceEvery(rng) == 0 ? L' ' : kAlphabet[pick(rng)];
    }
    return text;
}

struct FontCase {
    const wchar_t* face;
    int height;
    int weight;
    bool italic;
};

class FontWordExtent : public testing::TestWithParam<FontCase> {};

// Summing word widths must give exactly the width of the shaped line, whatever the words.
TEST_P(FontWordExtent, EqualsShapedWidth)
{
    const FontCase& c = GetParam();
    const gui::Font font(c.face, c.height, c.weight, c.italic);
    std::mt19937 rng(12345);
    for (int i = 0; i < 600; ++i) {
        const std::wstring text = RandomText(rng, 40);
        // The second time the words come from the cache.
        ASSERT_EQ(font.WordExtent(text), font.Extent(text)) << "text \"" << platform::WideToUtf8(text) << "\"";
        ASSERT_EQ(font.WordExtent(text), font.Extent(text)) << "again \"" << platform::WideToUtf8(text) << "\"";
    }
    EXPECT_EQ(font.WordExtent(L""), font.Extent(L""));
    // Numbers are summed digit by digit; digits and signs alone are shaped by other rules than in
    // Latin text; Carlito has no no-break space.
    for (const wchar_t* text : {L"AV AT  TA Y. W,", L" To ", L"  ", L"f f r  y", L"L' \"A\" P.", L"1234567890",
                                L"11 111 1111", L"7 4 1", L"10000 A1 1A 9.75", L"0123456789012345678901234567890",
                                L"m 11 111 ²", L"Lm yT/m ² 11.,", L"12\u00A0500 Hz", L"T 1 V 11 ."}) {
        EXPECT_EQ(font.WordExtent(text), font.Extent(text)) << "text \"" << platform::WideToUtf8(text) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, FontWordExtent,
                         testing::Values(FontCase{L"Arial", -13, gui::FW_NORMAL, false},
                                         FontCase{L"Arial", -16, gui::FW_BOLD, false},
                                         FontCase{L"Arial", 20, gui::FW_NORMAL, true},
                                         FontCase{L"Tahoma", -11, gui::FW_NORMAL, false},
                                         FontCase{L"Roboto", -14, gui::FW_NORMAL, false},
                                         FontCase{L"Roboto Condensed", -18, gui::FW_BOLD, false},
                                         FontCase{L"Times New Roman", -15, gui::FW_NORMAL, true},
                                         FontCase{L"Courier New", -12, gui::FW_NORMAL, false},
                                         FontCase{L"Calibri", -17, gui::FW_NORMAL, false},
                                         FontCase{L"Roboto", -9, gui::FW_BOLD, false},
                                         FontCase{L"Arial", -40, gui::FW_NORMAL, false},
                                         FontCase{L"Symbol", -14, gui::FW_NORMAL, false},
                                         // Kerned faces the program does not ask for (the tests'
                                         // fonts have them); see KernedFacesOfTheTests.
                                         FontCase{L"Liberation Sans 2", -13, gui::FW_NORMAL, false},
                                         FontCase{L"Liberation Sans 2", -16, gui::FW_BOLD, false},
                                         FontCase{L"Liberation Sans 2", 20, gui::FW_NORMAL, true},
                                         FontCase{L"Liberation Sans 2", -40, gui::FW_NORMAL, false},
                                         FontCase{L"Lato", -13, gui::FW_NORMAL, false},
                                         FontCase{L"Lato", -16, gui::FW_BOLD, true}),
                         [](const testing::TestParamInfo<FontCase>& info) {
                             // A negative height is the characters' height, a positive one the cells'.
                             const FontCase& c = info.param;
                             return km7test::ParamName(c.face) + (c.height < 0 ? "_Char" : "_Cell") +
                                    std::to_string(c.height < 0 ? -c.height : c.height) +
                                    (c.weight >= gui::FW_BOLD ? "_Bold" : "") + (c.italic ? "_Italic" : "");
                         });

// The kerned faces above are what their cases are for: a face that fontconfig replaced by another
// would let them pass while measuring nothing kerned. Liberation Sans 2 moves both glyphs of a
// pair ("11" loses nothing, "111" a pixel) and kerns digits otherwise alone than in Latin text;
// Lato kerns letters against spaces.
TEST(KernedFacesOfTheTests, AreInstalled)
{
    SCOPED_TRACE("the tests' fonts (tests/support/fonts.conf.in) need fonts-liberation2 and fonts-lato: scripts/deps");
    const gui::Font liberation(L"Liberation Sans 2", -13);
    const auto width = [](const gui::Font& font, const wchar_t* text) { return font.Extent(text).cx; };
    EXPECT_EQ(width(liberation, L"11"), 2 * width(liberation, L"1"));
    EXPECT_LT(width(liberation, L"111"), 3 * width(liberation, L"1"));
    EXPECT_NE(width(liberation, L"m 11") - width(liberation, L"m "), width(liberation, L"11"));
    const gui::Font lato(L"Lato", -13);
    EXPECT_LT(width(lato, L"T o"), width(lato, L"T") + width(lato, L" ") + width(lato, L"o"));
}

}  // namespace
