/*
 * Draws the graph displays (text, value, icon variants, phasors, grid and pie) onto a memory
 * picture and checks them by geometry and by single pixels. Each fixture test starts with
 * new-style metrics and a picture filled with one ground colour, so a pixel that differs from it
 * was drawn. Most tests set a rectangle, draw, compare pixels with the rectangles the display
 * reports, and check that nothing fell outside. Clear must come between two drawings in a test, or
 * the pixels of the first would count for the second. The last test only saves pictures.
 */
#include "widgets/Display.hpp"

#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/BmpCanvas.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

// A colour that the displays are not expected to use: a pixel drawn in exactly this colour would
// count as untouched.
constexpr gui::COLORREF GROUND = gui::Rgb(1, 2, 3);

// The new-style resource set on a memory picture filled with GROUND.
class DisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The layout is a global shared with other tests, so it is saved here and put back in
        // TearDown.
        saved = layoutGlobals;
        LayoutGlobals layout;
        ResetLayout(layout, 2, false, true);
        layoutGlobals = layout;
        GetSkin().Reset();
        // The metrics provide the fonts and brushes for the displays, and the tests read their
        // expected colours from the same place.
        GetGuiMetrics().Init(layout, {1280, 800});
        Clear();
    }
    void TearDown() override { layoutGlobals = saved; }

    void Clear() { dc.FillRect({0, 0, 400, 300}, gui::Brush::Solid(GROUND)); }
    gui::COLORREF At(int x, int y) const { return dc.GetPixel({x, y}); }
    gui::COLORREF At(gui::Point p) const { return dc.GetPixel(p); }
    // Pixels of the rectangle that are not GROUND.
    int Changed(const gui::Rect& r) const
    {
        // Right and bottom are exclusive, as in the rectangles of the displays. An empty rectangle
        // therefore counts 0.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += At(x, y) != GROUND ? 1 : 0;
            }
        }
        return n;
    }
    int Count(const gui::Rect& r, gui::COLORREF colour) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += At(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }
    // Every pixel outside the rectangle is still GROUND.
    testing::AssertionResult NothingOutside(const gui::Rect& r) const
    {
        // The limits repeat the size of the bitmap behind `dc` and of the fill in Clear; all three
        // have to change together.
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                if (!r.Contains({x, y}) && At(x, y) != GROUND) {
                    return testing::AssertionFailure() << "drawn outside at (" << x << ", " << y << ")";
                }
            }
        }
        return testing::AssertionSuccess();
    }
    // Read from the metrics on each call, because SetUp initialises them anew for each test.
    static gui::COLORREF FrameColour() { return GetGuiMetrics().graphBrushes.graphNotSelected.colour; }

    LayoutGlobals saved;
    gui::MemoryDc dc{gui::Bitmap::Create(400, 300)};
};

// A 16 x 16 black disc-like square on white: the kind of icon the graphs load.
void MakeIcon(BmpCanvas& icon)
{
    // The assertion needs a function that returns void, which is why the picture comes in as a
    // parameter. A failure ends only this function, not the calling test.
    ASSERT_TRUE(icon.Create(16, 16));
    // Held until the function returns, so that both fills happen under the lock.
    auto lock = icon.Lock();
    icon.GetDc()->FillRect({0, 0, 16, 16}, gui::Brush::Solid(gui::Rgb(255, 255, 255)));
    icon.GetDc()->FillRect({4, 4, 12, 12}, gui::Brush::Solid(gui::Rgb(0, 0, 0)));
}

TEST_F(DisplayTest, FramedAreaIsThreePixelsInsideAndSwitchingTheFrameOffRestoresIt)
{
    DisplayText text;
    text.SetRect({10, 20, 110, 60});
    // 10 + 3 = 13 and 20 + 3 = 23 at the top left, 110 - 3 = 107 and 60 - 3 = 57 at the bottom
    // right.
    EXPECT_EQ(text.InnerRect(), (gui::Rect{13, 23, 107, 57}));
    EXPECT_EQ(text.InnerRegion().Box(), text.InnerRect());
    text.SetFramed(false);
    EXPECT_EQ(text.InnerRect(), (gui::Rect{10, 20, 110, 60}));
    EXPECT_EQ(text.InnerRegion().Box(), text.OuterRect());
    text.SetFramed(true);
    EXPECT_EQ(text.InnerRect().Width(), 94);
    EXPECT_EQ(text.InnerRect().Height(), 34);

    // The frame is drawn in "graph not selected", 3 pixels wide, and only when framed.
    text.Draw(dc, L"", true);
    // These points lie on the limits of the frame: its first pixel, its third column in the last
    // row, and its last column. (13, 23) is the first pixel inside and must stay free.
    EXPECT_EQ(At(10, 20), FrameColour());
    EXPECT_EQ(At(12, 59), FrameColour());
    EXPECT_EQ(At(109, 40), FrameColour());
    EXPECT_EQ(At(13, 23), GROUND);
    EXPECT_TRUE(NothingOutside(text.OuterRect()));
    Clear();
    text.SetFramed(false);
    text.Draw(dc, L"", true);
    EXPECT_EQ(Changed(text.OuterRect()), 0);
}

TEST_F(DisplayTest, IconLayoutFollowsTheFrame)
{
    BmpCanvas picture;
    MakeIcon(picture);
    DisplayIcon icon;
    icon.SetPicture(&picture);
    icon.SetArea({0, 0, 100, 40});
    // The smaller of the picture's sides and half the inner width.
    EXPECT_EQ(icon.IconRect(), (gui::Rect{3, 3, 19, 19}));
    icon.SetFramed(false);
    EXPECT_EQ(icon.IconRect(), (gui::Rect{0, 0, 16, 16}));
    icon.SetArea({0, 0, 20, 40});
    // Half of 20 is 10, less than the picture's 16, so the icon shrinks and stays square.
    EXPECT_EQ(icon.IconRect(), (gui::Rect{0, 0, 10, 10}));
    icon.SetPicture(nullptr);
    EXPECT_TRUE(icon.IconRect().IsEmpty());
}

TEST_F(DisplayTest, PreferredTextHeightCountsLinesAndFrame)
{
    DisplayText text;
    const gui::Font font = gui::Font::Pixel(L"Arial", 20);
    text.SetFont(&font);
    const int h = font.Metrics().tmHeight;
    // Of the 12 extra pixels 6 are the top and bottom edges of the frame. The other 6 remain when
    // the frame is off, as the second check shows.
    EXPECT_EQ(text.GetPreferredHeight(2), 2 * h + 12);
    text.SetFramed(false);
    EXPECT_EQ(text.GetPreferredHeight(2), 2 * h + 6);
}

TEST_F(DisplayTest, TextStaysInsideItsInnerArea)
{
    DisplayText text;
    text.SetRect({20, 20, 120, 50});
    text.Draw(dc, L"A text much too long for the little display", true);
    EXPECT_GT(Changed(text.InnerRect()), 0);
    EXPECT_TRUE(NothingOutside(text.OuterRect()));
    // Fitted text that no font of the set can hold is shown as "-": a few rows of lit pixels.
    Clear();
    text.Draw(dc, L"Acceleration envelope of the outer race of the drive-end bearing", true);
    // A dash is one flat stroke and covers very few rows, while letters of a readable size would
    // light more. Counting rows thus tells the replacement from a shortened or clipped text.
    int litRows = 0;
    for (int y = text.InnerRect().top; y < text.InnerRect().bottom; ++y) {
        litRows += Changed({text.InnerRect().left, y, text.InnerRect().right, y + 1}) > 0 ? 1 : 0;
    }
    EXPECT_GT(litRows, 0);
    EXPECT_LE(litRows, 3);
    Clear();
    // The last argument selects between one fitted line and text wrapped into several lines.
    text.Draw(dc, L"A text much too long for the little display, wrapped into several lines", false);
    EXPECT_GT(Changed(text.InnerRect()), 0);
    EXPECT_TRUE(NothingOutside(text.OuterRect()));
}

TEST_F(DisplayTest, ValueBlocksShrinkToFitAndSitCentredInARow)
{
    // Blocks 0 to 5 form one row. Block 3 gets no text here, because the number comes from Draw.
    // The blocks set with `true` stand on the baseline of block 0.
    DisplayValue value;
    value.SetRect({0, 0, 360, 120});
    value.SetBlock(0, L"v");
    value.SetBlock(1, L"RMS", -6, true);
    value.SetBlock(2, L" = ");
    value.SetBlock(4, L" ");
    value.SetBlock(5, L"mm/s", -4, true);
    value.Draw(dc, 4.25);
    const int index = value.BaseFontIndex();
    // Index 0 is also the result when no font fits, so only a higher index shows a real fit. The
    // checks below would mean nothing without it, hence the ASSERT.
    ASSERT_GT(index, 0);
    EXPECT_LT(index, 29);
    int total = 0;
    for (int i = 0; i < DisplayValue::BLOCK_COUNT; ++i) {
        const DisplayValueBlock& b = value.Block(i);
        // At least 10 pixels stay free in each direction: the inner area is 354 x 114, which
        // leaves 344 x 104 for the blocks.
        EXPECT_LE(b.height, value.InnerRect().Height() - 10) << i;
        total += b.width;
        if (i > 0) {
            // Each block begins where the previous one ends, so the sum of the widths is the width
            // of the whole row.
            EXPECT_EQ(b.rect.left, value.Block(i - 1).rect.right) << i;
        }
    }
    EXPECT_LE(total, value.InnerRect().Width() - 10);
    // The value block reserves the probe's width.
    EXPECT_GE(value.Block(DisplayValue::VALUE_BLOCK).width,
              value.Block(DisplayValue::VALUE_BLOCK).font.Extent(DisplayValue::VALUE_PROBE).cx);
    const int leftFree = value.Block(0).rect.left - value.InnerRect().left;
    const int rightFree = value.InnerRect().right - value.Block(5).rect.right;
    // An odd number of free pixels cannot be split evenly, so one pixel of difference is allowed.
    EXPECT_NEAR(leftFree, rightFree, 1);
    // Baseline blocks stand on the first block's baseline.
    const DisplayValueBlock& first = value.Block(0);
    const DisplayValueBlock& unit = value.Block(5);
    // Top plus ascent is the row of the baseline. Comparing the tops would fail, as the two fonts
    // differ in size.
    EXPECT_EQ(unit.rect.top + unit.font.Metrics().tmAscent, first.rect.top + first.font.Metrics().tmAscent);
    EXPECT_TRUE(NothingOutside(value.OuterRect()));
}

TEST_F(DisplayTest, AValueTooWideForEveryFontIsDrawnAtIndexZeroAndClipped)
{
    DisplayValue value;
    value.SetRect({50, 50, 90, 80});
    value.SetBlock(0, L"Acceleration envelope");
    value.Draw(dc, 123456789.0);
    EXPECT_EQ(value.BaseFontIndex(), 0);
    EXPECT_TRUE(NothingOutside(value.OuterRect()));
    EXPECT_EQ(At(50, 50), FrameColour());
    // No room inside at all: only the frame.
    Clear();
    // The two 3-pixel edges use up all of the 6 x 6 rectangle, so the inner area is empty.
    value.SetRect({10, 10, 16, 16});
    value.Draw(dc, 1.0);
    EXPECT_EQ(value.BaseFontIndex(), 0);
    // If all changed pixels have the frame colour, no part of the text was drawn.
    EXPECT_EQ(Changed({10, 10, 16, 16}), Count({10, 10, 16, 16}, FrameColour()));
    EXPECT_TRUE(NothingOutside(value.OuterRect()));
}

TEST_F(DisplayTest, LevelLightsColumnsOfTheRamp)
{
    struct Case {
        int level;
        int lit;
    };
    // The counts match level * 20 / 255 rounded up: 12 gives 0.94 and so 1 column, 13 gives 1.02
    // and so 2. Any level above 0 thus lights at least one column. Levels beyond 255 count as 255
    // and negative ones as 0.
    const Case cases[] = {{0, 0}, {1, 1}, {12, 1}, {13, 2}, {128, 11}, {254, 20}, {255, 20}, {400, 20}, {-5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayIconBars::LitColumns(c.level), c.lit) << c.level;
    }
}

TEST_F(DisplayTest, BarColumnsRiseAsAStaircaseWithOnePixelGaps)
{
    // 107 wide: 107 / 20 - 1 = 4 pixels, one more for the first 7; 45 high: 2 a step, 3 for the first 5.
    const auto columns = DisplayIconBars::Columns({10, 100, 117, 145});
    // The first column is 4 + 1 = 5 wide and one step of 3 high, so it spans 10 to 15 and starts
    // at 145 - 3 = 142. The next one leaves a gap at 15 and is two steps high.
    EXPECT_EQ(columns[0], (gui::Rect{10, 142, 15, 145}));
    EXPECT_EQ(columns[1], (gui::Rect{16, 139, 21, 145}));
    EXPECT_EQ(columns[6].Width(), 5);
    EXPECT_EQ(columns[7].Width(), 4);
    // Five steps of 3 make 15. From the sixth column on a step is only 2, which makes 17.
    EXPECT_EQ(columns[4].top, 145 - 15);
    EXPECT_EQ(columns[5].top, 145 - 17);
    // 5 * 3 + 15 * 2 = 45, so the last column reaches the top of the rectangle exactly.
    EXPECT_EQ(columns[19].top, 100);
    // 7 * 5 + 13 * 4 = 87 pixels of columns and 19 gaps make 106, so the last column ends at 116
    // and one pixel of the width is left over.
    EXPECT_EQ(columns[19].right, 116);
    for (std::size_t i = 1; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].left, columns[i - 1].right + 1) << i;
        EXPECT_LE(columns[i].top, columns[i - 1].top) << i;
    }
    // Too small a rectangle gives empty columns that stay inside it.
    for (const gui::Rect& r : DisplayIconBars::Columns({0, 0, 10, 3})) {
        // 10 / 20 - 1 would be a negative width, so the width must be held at 0.
        EXPECT_GE(r.top, 0);
        EXPECT_GE(r.Width(), 0);
    }
}

TEST_F(DisplayTest, BarsDrawnLitInTheRampAndTheRestInTheBackgroundShade)
{
    BmpCanvas picture;
    MakeIcon(picture);
    DisplayIconBars bars;
    bars.SetPicture(&picture);
    bars.SetAreaWithBars({10, 10, 210, 110}, true);
    const gui::Rect barRect = bars.BarRect();
    // From 41 pixels on a column is at least 41 / 20 - 1 = 1 pixel wide, and more than 20 rows
    // give each step at least one. The pixels probed below then exist.
    ASSERT_GT(barRect.Width(), 40);
    ASSERT_GT(barRect.Height(), 20);
    const auto columns = DisplayIconBars::Columns(barRect);
    const auto& levels = GetGuiMetrics().colours.levelBrushes;
    const gui::COLORREF shade = GetGuiMetrics().graphBrushes.backgroundShade.colour;
    // The bottom left pixel belongs to even the lowest column. The 1 is subtracted because bottom
    // is exclusive.
    const auto bottomOf = [](const gui::Rect& r) { return gui::Point{r.left, r.bottom - 1}; };

    // Level 13 lights two columns, so the third is the first one in the background shade.
    bars.Draw(dc, 13, L"Motor");
    EXPECT_EQ(At(bottomOf(columns[0])), levels[0].colour);
    EXPECT_EQ(At(bottomOf(columns[1])), levels[1].colour);
    EXPECT_EQ(At(bottomOf(columns[2])), shade);
    EXPECT_EQ(At(bottomOf(columns[19])), shade);
    EXPECT_EQ(At(columns[0].right, columns[0].bottom - 1), GROUND);  // the gap
    // The icon keeps its 16 pixels here, so 8 pixels in lies inside the black square.
    EXPECT_EQ(At(bars.IconRect().left + 8, bars.IconRect().top + 8), gui::Rgb(0, 0, 0));
    EXPECT_TRUE(NothingOutside(bars.OuterRect()));

    Clear();
    bars.Draw(dc, 255, L"Motor");
    EXPECT_EQ(At(bottomOf(columns[19])), levels[19].colour);
    // The top pixel as well: the column is filled over its full height, not just at its foot.
    EXPECT_EQ(At(columns[19].left, columns[19].top), levels[19].colour);

    // Level 0: no bars, the text "undef" in their place.
    Clear();
    bars.Draw(dc, 0, L"Motor");
    // The unlit columns are missing too, otherwise their shade would show behind the text.
    EXPECT_EQ(Count(barRect, shade), 0);
    EXPECT_EQ(Count(barRect, levels[0].colour), 0);
    EXPECT_GT(Changed(barRect), 0);
    EXPECT_EQ(texts::MeasDlg.undef, L"undef");
}

TEST_F(DisplayTest, IsoZoneMarkSitsBesideTheIconInTheConditionColour)
{
    BmpCanvas picture;
    MakeIcon(picture);
    DisplayIconIso iso;
    iso.SetPicture(&picture);
    iso.SetArea({0, 0, 300, 100});
    const int h = GetGuiMetrics().graphFontHeight;
    // With a height of 0 the mark would be empty and the equalities below would hold without
    // proving anything.
    ASSERT_GT(h, 0);
    const gui::Rect zone = iso.ZoneRect();
    // The mark is a square of two font heights. It stands one font height to the right of the icon
    // and is centred vertically, give or take one pixel of rounding.
    EXPECT_EQ(zone.left, iso.IconRect().right + h);
    EXPECT_EQ(zone.Width(), 2 * h);
    EXPECT_EQ(zone.Height(), 2 * h);
    EXPECT_NEAR(zone.top - iso.InnerRect().top, iso.InnerRect().bottom - zone.bottom, 1);

    struct Case {
        int zone;
        wchar_t letter;
        int brush;  // good, warning, alarm
    };
    // Zones A and B share the good colour. A number outside 1 to 4, such as 7, is shown as zone A,
    // but 0 means that there is no mark at all.
    const Case cases[] = {{1, L'A', 0}, {2, L'B', 0}, {3, L'C', 1}, {4, L'D', 2}, {7, L'A', 0}};
    const auto& brushes = GetGuiMetrics().colours.conditionBrushes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(DisplayIconIso::ZoneLetter(c.zone), c.letter);
        Clear();
        iso.Draw(dc, L"Group 1 rigid", L"2.8 mm/s", c.zone);
        // Left of the letter, inside the circle.
        EXPECT_EQ(At(zone.left + 3, (zone.top + zone.bottom) / 2), brushes[static_cast<std::size_t>(c.brush)].colour);
        EXPECT_TRUE(NothingOutside(iso.OuterRect()));
    }
    Clear();
    iso.Draw(dc, L"Group 1 rigid", L"2.8 mm/s", 0);
    for (const auto& brush : brushes) {
        // None of the condition colours may appear, so neither a circle nor a default zone was
        // drawn.
        EXPECT_EQ(Count(zone, brush.colour), 0);
    }
    // A low display: the mark is half the inner height.
    iso.SetArea({0, 0, 300, 20});
    // The font height gives way to the half height here. The division drops an odd row before
    // doubling, so the mark can be one pixel lower than the inner area.
    EXPECT_EQ(iso.ZoneRect().Height(), 2 * (iso.InnerRect().Height() / 2));
}

TEST_F(DisplayTest, ConditionTextsStackUnderTheIcon)
{
    BmpCanvas picture;
    MakeIcon(picture);
    DisplayIconCondition condition;
    condition.SetPicture(&picture);
    condition.SetArea({0, 0, 120, 90});
    // The expected positions are relations, not numbers: each text begins exactly where the icon
    // or the text above it ends, whatever heights the fonts give.
    EXPECT_EQ(condition.TextRect().top, condition.IconRect().bottom);
    EXPECT_EQ(condition.SecondTextRect().top, condition.TextRect().bottom);
    EXPECT_GT(condition.TextRect().Height(), 0);
    condition.Draw(dc, L"Alarm", L"4.1 mm/s");
    EXPECT_GT(Changed(condition.TextRect()), 0);
    EXPECT_GT(Changed(condition.SecondTextRect()), 0);
    EXPECT_TRUE(NothingOutside(condition.OuterRect()));
}

TEST_F(DisplayTest, PhasorsAreDrawnOnlyWhereTheirDirectionIsKnown)
{
    DisplayPhasorDiagram phasors;
    // Three distinct colours let the pixel counts tell the phasors apart.
    const gui::COLORREF colours[3] = {gui::Rgb(250, 0, 0), gui::Rgb(0, 250, 0), gui::Rgb(0, 0, 250)};
    for (int i = 0; i < 3; ++i) {
        phasors.SetPhasorColor(i, colours[i]);
    }
    phasors.SetAngleTexts(L"φ ", L"");
    phasors.SetRect({50, 20, 350, 280});
    phasors.Draw(dc, 120, 120, 120, true);
    const auto& g = phasors.LastGeometry();
    // The probes lie at three quarters of the radius, so the diagram has to be large enough to
    // keep them clear of the centre.
    ASSERT_GT(g.radius, 50);
    EXPECT_EQ(g.shown, (std::array<bool, 3>{true, true, true}));
    // Phasor 0 lies on the centre's row to the right, 3 pixels wide.
    EXPECT_EQ(At(g.centre.x + g.radius * 3 / 4, g.centre.y), colours[0]);
    // Phasor 1 at 120 degrees counter-clockwise: up and to the left.
    const gui::Point p1{g.centre.x + static_cast<int>(std::lround(0.75 * g.radius * std::cos(120 * std::numbers::pi / 180))),
                        g.centre.y - static_cast<int>(std::lround(0.75 * g.radius * std::sin(120 * std::numbers::pi / 180)))};
    // Rows count downwards, so the sine is subtracted. At 120 degrees the point lies 0.375 of the
    // radius to the left of the centre and about 0.65 above it.
    EXPECT_EQ(At(p1), colours[1]);
    EXPECT_GT(Count(phasors.InnerRect(), colours[2]), g.radius);
    EXPECT_TRUE(NothingOutside(phasors.OuterRect()));

    // Without the first angle only phasor 0 has a direction.
    Clear();
    // Phasor 2 disappears as well, although the other two angles are given: its direction builds
    // on that of phasor 1.
    phasors.Draw(dc, DisplayPhasorDiagram::NO_ANGLE, 120, 120, false);
    EXPECT_EQ(phasors.LastGeometry().shown, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(Count(phasors.InnerRect(), colours[1]), 0);
    EXPECT_EQ(Count(phasors.InnerRect(), colours[2]), 0);
    EXPECT_EQ(At(g.centre.x + g.radius * 3 / 4, g.centre.y), colours[0]);

    // Too small for a diagram: only the frame.
    Clear();
    phasors.SetRect({0, 0, 30, 30});
    phasors.Draw(dc, 10, 10, 10, false);
    // Phasor 0 is the one drawn even without angles, so if its colour is missing there is no
    // diagram.
    EXPECT_EQ(Count(phasors.InnerRect(), colours[0]), 0);
}

TEST(DisplayGridTest, DividesADimensionIntoPartsWithGaps)
{
    using Span = DisplayGrid::Span;
    struct Case {
        const char* name;
        int s, e, n, gap;
        std::vector<Span> expected;
    };
    // The size is divided in whole pixels and the first parts take the remainder: 100 / 3 gives
    // 34, 33 and 33. Each part but the last then gives up the gap at its end, so 0 to 34 becomes 0
    // to 32. A gap that leaves no room is dropped, as with 10 pixels and gap 5. An empty or
    // reversed dimension gives empty parts at its start.
    const Case cases[] = {
        {"three columns with gap 2", 0, 100, 3, 2, {{0, 32}, {34, 65}, {67, 100}}},
        {"gap not smaller than the size", 0, 10, 3, 5, {{0, 4}, {4, 7}, {7, 10}}},
        {"one part is the whole", 5, 17, 1, 3, {{5, 17}}},
        {"empty dimension", 50, 50, 3, 2, {{50, 50}, {50, 50}, {50, 50}}},
        {"reversed dimension", 60, 50, 2, 0, {{60, 60}, {60, 60}}},
        {"more parts than pixels", 0, 3, 5, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {3, 3}}},
        {"no parts", 0, 100, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = DisplayGrid::Divide(c.s, c.e, c.n, c.gap);
        // An ASSERT, because the loop below indexes both lists with the same `i`.
        ASSERT_EQ(parts.size(), c.expected.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].start, c.expected[i].start) << i;
            EXPECT_EQ(parts[i].end, c.expected[i].end) << i;
        }
    }
    // Seven parts over 1023 pixels without gaps tile the span exactly.
    const auto seven = DisplayGrid::Divide(0, 1023, 7, 0);
    for (std::size_t i = 1; i < seven.size(); ++i) {
        EXPECT_EQ(seven[i].start, seven[i - 1].end);
    }
    EXPECT_EQ(seven.back().end, 1023);
}

TEST(DisplayGridTest, CellsComeFromTheTablesAndAnyOtherCellIsTheArea)
{
    DisplayGrid grid;
    const gui::Rect area{0, 10, 100, 70};
    grid.SetArea(area);
    // Two rows and three columns, with a gap of 2 between columns and 4 between rows. The 60
    // pixels of height give rows of 30, and the first one loses the gap: 10 to 36, then 40 to 70.
    grid.Resize(2, 3, 2, 4);
    EXPECT_EQ(grid.GetCellRect(0, 1), (gui::Rect{34, 10, 65, 36}));
    EXPECT_EQ(grid.GetCellRect(1, 2), (gui::Rect{67, 40, 100, 70}));
    // The row index 2 is one past the last row. An index out of range gives the whole area and not
    // an empty rectangle.
    EXPECT_EQ(grid.GetCellRect(2, 0), area);
    EXPECT_EQ(grid.GetCellRect(0, -1), area);

    // No rows or no columns: nothing is laid out (and nothing divided by zero).
    for (const auto& [rows, columns] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{0, 0}, std::pair{-1, 2}}) {
        grid.Resize(rows, columns, 2, 2);
        // One unusable count resets both, so no grid remains of the previous Resize.
        EXPECT_EQ(grid.Rows(), 0);
        EXPECT_EQ(grid.Columns(), 0);
        EXPECT_EQ(grid.GetCellRect(0, 0), area);
    }
    grid.Resize(1, 1, 0, 0);
    EXPECT_EQ(grid.GetCellRect(0, 0), area);
    grid.Clear();
    EXPECT_EQ(grid.GetCellRect(0, 0), area);
}

TEST_F(DisplayTest, PieSlicesStartAtTheTopAndSkipTinyOnes)
{
    const gui::Brush brushes[2] = {gui::Brush::Solid(gui::Rgb(200, 0, 0)), gui::Brush::Solid(gui::Rgb(0, 0, 200))};
    DisplayPie pie;
    pie.SetRect({100, 50, 300, 250});
    pie.SetBrushes({brushes[0], brushes[1]});
    EXPECT_EQ(pie.DrawRect(), (gui::Rect{100, 50, 300, 250}));
    const gui::Point c = pie.Centre();
    // The points lie 60 pixels from the centre of a pie with a radius of about 100, well inside
    // the slices and away from the rim.
    const gui::Point left{c.x - 60, c.y}, right{c.x + 60, c.y}, up{c.x, c.y - 60}, down{c.x, c.y + 60};

    struct Case {
        const char* name;
        std::vector<double> values;
        std::size_t slices;
        gui::COLORREF left, right;
    };
    // Values are shares of their sum: {1, 0} fills the circle, and 0.1 of 100 is 0.36 degrees, too
    // little to be shown.
    const Case cases[] = {
        {"one full slice", {1, 0}, 1, brushes[0].colour, brushes[0].colour},
        {"the 0.36 degree slice is left out", {99.9, 0.1}, 1, brushes[0].colour, brushes[0].colour},
        {"halves: the first goes counter-clockwise from the top", {50, 50}, 2, brushes[0].colour, brushes[1].colour},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        pie.SetValues(k.values);
        EXPECT_EQ(pie.VisibleSlices().size(), k.slices);
        // Pi / 2 is the top of the circle, as angles are counted counter-clockwise from the right.
        EXPECT_DOUBLE_EQ(pie.VisibleSlices().front().start, std::numbers::pi / 2);
        Clear();
        pie.Draw(dc);
        EXPECT_EQ(At(left), k.left);
        EXPECT_EQ(At(right), k.right);
        // Three pixels left of the vertical, to stay off the border between the halves. The first
        // slice covers the left side in all cases.
        EXPECT_EQ(At(c.x - 3, up.y), brushes[0].colour);
        EXPECT_EQ(At(c.x - 3, down.y), brushes[0].colour);
        EXPECT_TRUE(NothingOutside(pie.DrawRect()));
    }
    // Shares that give no pie draw nothing, not the pie of before.
    pie.SetValues(std::vector<double>{0, 0});
    // A sum of 0 gives no shares to compute, so the angles of the previous case have to be removed
    // instead of being kept.
    EXPECT_TRUE(pie.Angles().empty());
    Clear();
    pie.Draw(dc);
    EXPECT_EQ(Changed({0, 0, 400, 300}), 0);
    pie.SetValues(std::vector<double>{});
    EXPECT_TRUE(pie.VisibleSlices().empty());
    // A wide rectangle gives the largest square around its centre.
    pie.SetRect({0, 0, 101, 41});
    // The side is the smaller dimension, 41, and the left edge is (101 - 41) / 2 = 30.
    EXPECT_EQ(pie.DrawRect(), (gui::Rect{30, 0, 71, 41}));
}

// Pictures of every kind, written for a person to look at (build/display_pictures/).
TEST_F(DisplayTest, WritesPicturesOfEveryKind)
{
    // The folder lies in the build directory, which the build passes in as a macro. Creating it
    // again when it already exists is no error.
    const std::filesystem::path folder = std::filesystem::path(KM7_BINARY_DIR) / "display_pictures";
    std::filesystem::create_directories(folder);
    BmpCanvas picture;
    MakeIcon(picture);
    // Clears after saving, so that each picture starts on an empty ground. A failed save is
    // recorded with the file name, and the remaining pictures are still written.
    const auto save = [&](const char* name) {
        EXPECT_TRUE(dc.Target().SavePng((folder / name).string())) << name;
        Clear();
    };
    DisplayText text;
    text.SetRect({10, 10, 390, 60});
    text.Draw(dc, L"Bearing condition: good", true);
    save("text.png");
    DisplayValue value;
    value.SetRect({10, 10, 390, 110});
    value.SetBlock(0, L"v");
    value.SetBlock(1, L"RMS", -6, true);
    value.SetBlock(2, L" = ");
    value.SetBlock(4, L" ");
    value.SetBlock(5, L"mm/s", -4, true);
    value.Draw(dc, 4.25);
    save("value.png");
    DisplayIconBars bars;
    bars.SetPicture(&picture);
    bars.SetAreaWithBars({10, 10, 210, 110}, true);
    // 140 * 20 / 255 is just under 11, so the picture shows 11 lit columns and 9 in the shade.
    bars.Draw(dc, 140, L"2.1 mm/s");
    save("bars.png");
    DisplayIconCondition condition;
    condition.SetPicture(&picture);
    condition.SetArea({10, 10, 210, 110});
    condition.Draw(dc, L"Alarm", L"4.1 mm/s");
    save("condition.png");
    DisplayIconIso iso;
    iso.SetPicture(&picture);
    iso.SetArea({10, 10, 390, 110});
    // Zone 3 shows the letter C in the warning colour.
    iso.Draw(dc, L"Group 1 rigid", L"2.8 mm/s", 3);
    save("iso.png");
    DisplayPhasorDiagram phasors;
    phasors.SetAngleTexts(L"", L"");
    phasors.SetRect({50, 10, 350, 290});
    // The three angles differ slightly but add up to 360 degrees, so the diagram closes.
    phasors.Draw(dc, 118, 122, 120, false);
    save("phasors.png");
    DisplayPie pie;
    pie.SetRect({100, 50, 300, 250});
    pie.SetBrushes({gui::Brush::Solid(gui::Rgb(200, 0, 0)), gui::Brush::Solid(gui::Rgb(0, 160, 0)),
                    gui::Brush::Solid(gui::Rgb(0, 0, 200)), gui::Brush::Solid(gui::Rgb(200, 200, 0))});
    // Four shares for four brushes: 40, 30, 20 and 10 of 100 make slices of 144, 108, 72 and 36
    // degrees, counter-clockwise from the top.
    pie.SetValues(std::vector<double>{40, 30, 20, 10});
    pie.Draw(dc);
    save("pie.png");
}

}  // namespace
