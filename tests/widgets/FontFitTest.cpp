/*
 * Tests how a text is fitted into a box by choosing from a FontSet, whose fonts grow with their
 * index. The fitting functions start at a given index and go down until the measured text fits;
 * they differ in the font they leave selected and in how they report that nothing fits.
 * DrawTextFit is compared pixel by pixel with a plain drawing. The last test covers the contrast
 * colours of ColorSet.
 */
#include "widgets/GdiResourceSet.hpp"
#include "widgets/TextShaping.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

class FontFit : public testing::Test {
protected:
    void SetUp() override
    {
        set.Create(L"Arial", gui::FW_NORMAL);
        // DrawTextFit receives no set and uses the global one, so that has to be filled as well.
        GetGdiResourceSet().guiFontSet.Create(L"Arial", gui::FW_NORMAL);
    }
    FontSet set;
    gui::MemoryDc dc{gui::Bitmap::Create(400, 200)};
};

TEST_F(FontFit, SizesGrowBySteps)
{
    // 8 pt = 10.67 px and 105 pt = 140 px at 96 dpi; the heights are em sizes (negative).
    EXPECT_EQ(set[0].Height(), -11);
    EXPECT_EQ(set[11].Height(), -25);
    EXPECT_EQ(set[12].Height(), -27);
    EXPECT_EQ(set[29].Height(), -140);
    for (int i = 1; i < FontSet::COUNT; ++i) {
        // The growth must be strict, because going down one index has to give a smaller font for
        // the search to make progress.
        EXPECT_GT(GetFontHeight(set[i]), GetFontHeight(set[i - 1])) << i;
    }
}

TEST_F(FontFit, ClampedIndex)
{
    EXPECT_EQ(GetFontClamped(set, -5), set[0]);
    EXPECT_EQ(GetFontClamped(set, 40), set[29]);
    EXPECT_EQ(GetFontClamped(set, 7), set[7]);
}

TEST_F(FontFit, LargestFittingFontAndFontKept)
{
    const std::wstring text = L"Measurement 123";
    // The box is exactly the size of the text in font 10, so a text as large as the box still
    // counts as fitting.
    const gui::Size at10 = DrawTextMeasureWithFont(set[10], text);
    const gui::Font before = dc.Select(set[3]);
    (void)before;
    const int index = FitFontIndex(set, dc, at10.cx, at10.cy, text, 29);
    EXPECT_GE(index, 10);
    // Keeps set[index + 1] below within the set, whose last index is 29.
    EXPECT_LT(index, 29);
    const gui::Size chosen = DrawTextMeasureWithFont(set[index], text);
    EXPECT_LE(chosen.cx, at10.cx);
    EXPECT_LE(chosen.cy, at10.cy);
    const gui::Size next = DrawTextMeasureWithFont(set[index + 1], text);
    EXPECT_TRUE(next.cx > at10.cx || next.cy > at10.cy);
    // The search selects fonts into the dc to measure them and must put the caller's font back.
    EXPECT_EQ(dc.GetFont(), set[3]);
    // A start below the fit starts there.
    EXPECT_EQ(FitFontIndex(set, dc, at10.cx, at10.cy, text, 4), 4);
}

TEST_F(FontFit, NoFitGivesMinusOneAndFontZero)
{
    dc.Select(set[5]);
    // Even the smallest font, 11 pixels high, can't fit a box of 3 by 3.
    EXPECT_EQ(FitFontIndex(set, dc, 3, 3, L"Too wide", 29), -1);
    EXPECT_EQ(dc.GetFont(), set[5]);
    // Starts as true, so that the false checked below must come from the call.
    bool found = true;
    EXPECT_EQ(SelectFittingFont(set, dc, 3, 3, L"Too wide", found), set[0]);
    EXPECT_FALSE(found);
    EXPECT_EQ(FitFontIndexKeep(set, dc, 3, 3, L"Too wide", 29), -1);
    // The Keep variant doesn't restore the font: the last one tried, font 0, stays selected.
    EXPECT_EQ(dc.GetFont(), set[0]);
}

TEST_F(FontFit, DrawTextFitDrawsWithFontZeroWhenNothingFits)
{
    // The box is 20 by 6 pixels, too low for font 0.
    const gui::Rect rect{10, 10, 30, 16};
    const std::wstring text = L"WWWWWWWW";
    const FontSet& ui = GetGdiResourceSet().guiFontSet;
    dc.Target().Fill(gui::Rgb(255, 255, 255));
    const gui::Font before = dc.GetFont();
    DrawTextFit(dc, text, rect, ui[20], gui::DT_LEFT);
    EXPECT_EQ(dc.GetFont(), before);

    gui::MemoryDc expected(gui::Bitmap::Create(400, 200));
    expected.Target().Fill(gui::Rgb(255, 255, 255));
    expected.SetBkMode(gui::TRANSPARENT);
    expected.Select(ui[0]);
    gui::Rect r = rect;
    expected.DrawText(text, r, gui::DT_LEFT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    int inked = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 400; ++x) {
            // An assertion that ends the test, since a wrong font could otherwise report thousands
            // of pixels.
            ASSERT_EQ(dc.Target().Pixel(x, y), expected.Target().Pixel(x, y)) << x << "," << y;
            inked += dc.Target().Pixel(x, y) != gui::Rgb(255, 255, 255);
        }
    }
    // Two blank pictures would be equal as well, so something must have been drawn.
    EXPECT_GT(inked, 0);
}

TEST_F(FontFit, WrappedFitUsesTheWrappedSize)
{
    const std::wstring text = L"first second third";
    dc.Select(set[6]);
    std::wstring wrapped = text;
    // Wrapping measures in the font selected in the dc, here font 6, and works on a copy, so that
    // text stays unwrapped for the fitting below.
    const gui::Size target = WordWrapText(dc, wrapped, DrawTextMeasureWithFont(set[6], L"second").cx + 2, false);
    int index = 20;
    FitFontIndexWrapped(dc, set, index, text, target.cx, target.cy, true);
    EXPECT_GE(index, 6);
    int none = 20;
    FitFontIndexWrapped(dc, set, none, text, 2, 2, true);
    // Here the index is both start and result, and no fit gives 0 instead of -1.
    EXPECT_EQ(none, 0);
}

TEST(ColorSetTest, ContrastComponents)
{
    EXPECT_EQ(ContrastComponent(0, 70), 70);
    EXPECT_EQ(ContrastComponent(128, 70), 198);
    // Components up to 128 are raised and those above are lowered: 128 + 70 = 198, but 129 - 70 =
    // 59.
    EXPECT_EQ(ContrastComponent(129, 70), 59);
    EXPECT_EQ(ContrastComponent(200, 100), 100);
    // The sum is cut to eight bits: 100 + 200 = 300 becomes 44.
    EXPECT_EQ(ContrastComponent(100, 200), (300 & 0xFF));
    ColorSet set;
    set.SetColor(gui::Rgb(10, 200, 128));
    // SetColor uses a distance of 70: 10 + 70, 200 - 70 and 128 + 70.
    EXPECT_EQ(set.contrast, gui::Rgb(80, 130, 198));
    EXPECT_EQ(set.contrastPen, gui::Pen::Solid(gui::Rgb(80, 130, 198), 1));
    EXPECT_EQ(set.brush, gui::Brush::Solid(gui::Rgb(10, 200, 128)));
}

}  // namespace
