/*
 * Checks how the window picks the font step for its large value, and the helpers for overlap and
 * font fitting. The window tests lay out a 500 by 400 area, draw through DrawValueText into a
 * bitmap of that size, then read back the font step or the pixels. The step is state kept between
 * draws: a draw can lower it, and SetArea puts it back to 7.
 */
#include "graphs/SignalWindow.hpp"

#include <gtest/gtest.h>

#include <cfloat>

using namespace k6120;
using namespace gui;

namespace {

// Has rows at all times and paints a blue block of a fixed size, so a test decides exactly how far
// the table reaches and can find it by its colour.
class Table : public ValueTable {
public:
    explicit Table(Size size) : m_size(size) {}
    bool HasRows() const override { return true; }
    Size Draw(Dc& dc, Point topLeft) override
    {
        dc.FillSolid({topLeft.x, topLeft.y, topLeft.x + m_size.cx, topLeft.y + m_size.cy}, Rgb(0, 0, 255));
        return m_size;
    }

private:
    Size m_size;
};

struct Display {
    SignalWindowStatic w;
    MemoryDc dc{Bitmap::Create(500, 400)};
    Display() { w.SetArea({0, 0, 500, 400}, 0, false); }
};

}  // namespace

TEST(ValueDisplayTest, StepOnlyShrinksUntilTheNextLayout)
{
    Display d;
    d.w.DrawValueText(d.dc, L"12.3", nullptr, DBL_MAX, DBL_MAX, false, false);
    EXPECT_EQ(d.w.ValueFontStep(), 7);
    d.w.DrawValueText(d.dc, L"1234567.89012 mm/s", nullptr, DBL_MAX, DBL_MAX, false, false);
    const int longStep = d.w.ValueFontStep();
    EXPECT_GE(longStep, 0);
    EXPECT_LT(longStep, 7);
    // The same short text took step 7 above, yet now it stays at the step the long text forced.
    d.w.DrawValueText(d.dc, L"12.3", nullptr, DBL_MAX, DBL_MAX, false, false);
    EXPECT_EQ(d.w.ValueFontStep(), longStep);
    d.w.SetArea({0, 0, 500, 400}, 0, false);
    EXPECT_EQ(d.w.ValueFontStep(), 7);
}

TEST(ValueDisplayTest, TableInTheCornerPushesTheValueSmallerEvenByTouching)
{
    // Where the centred value starts at step 7, from the theme's own measures.
    const GraphTheme& theme = DefaultGraphTheme();
    const Size value = theme.valueFonts[7].Extent(L"88.8");
    const int valueTop = (400 - value.cy) / 2;
    const int h = theme.graphTextHeight;
    struct Case {
        const char* name;
        int tableHeight;
        bool pushed;
    };
    // The table's rectangle grows by one text height before the test.
    const Case cases[] = {{"one row apart", valueTop - h - 1, false}, {"touching", valueTop - h, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display d;
        Table table({250, c.tableHeight});
        d.w.DrawValueText(d.dc, L"88.8", &table, DBL_MAX, DBL_MAX, false, false);
        EXPECT_EQ(d.w.ValueFontStep() < 7, c.pushed);
        EXPECT_EQ(d.dc.Target().Pixel(5, 5), Rgb(0, 0, 255));
    }
}

TEST(ValueDisplayTest, OverlapCountsTouchingEdges)
{
    EXPECT_TRUE(RectsTouchOrOverlap({0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_TRUE(RectsTouchOrOverlap({0, 0, 10, 10}, {5, 5, 6, 6}));
    EXPECT_FALSE(RectsTouchOrOverlap({0, 0, 10, 10}, {11, 0, 20, 10}));
    EXPECT_FALSE(RectsTouchOrOverlap({0, 0, 10, 10}, {0, 11, 10, 20}));
}

TEST(ValueDisplayTest, NoValueHidesTheLineOfTwoValues)
{
    struct Case {
        const char* name;
        double first, second;
        bool hide, show, line;
    };
    // DBL_MAX stands for a missing value; one missing value is enough to drop the whole line.
    const Case cases[] = {{"both", 1.5, 2.5, false, true, true},
                          {"first missing", DBL_MAX, 2.5, false, true, false},
                          {"second missing", 1.5, DBL_MAX, false, true, false},
                          {"hidden", 1.5, 2.5, true, true, false},
                          {"not asked", 1.5, 2.5, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display d;
        d.dc.FillSolid({0, 0, 500, 400}, 0);
        d.dc.SetTextColor(Rgb(255, 255, 255));
        d.w.DrawValueText(d.dc, L"", nullptr, c.first, c.second, c.hide, c.show, {L"Min", L"Max"});
        bool ink = false;
        // The line is looked for in the bottom 30 rows at the left. The background was filled with
        // 0, so a non-zero pixel there counts as ink.
        for (int y = 370; y < 400 && !ink; ++y) {
            for (int x = 0; x < 200 && !ink; ++x) {
                ink = d.dc.Target().Pixel(x, y) != 0;
            }
        }
        EXPECT_EQ(ink, c.line);
    }
}

TEST(ValueDisplayTest, PickFittingFontGivesNoneWhenNothingFits)
{
    const std::optional<Font> big = PickFittingFont(L"12", 1000, 1000, 7);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(*big, DefaultGraphTheme().valueFonts[7]);
    EXPECT_FALSE(PickFittingFont(L"123456789", 10, 10, 7).has_value());
}
