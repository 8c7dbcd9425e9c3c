/*
 * Draws small text grids into a memory bitmap and checks them by their pixels as well as by their
 * state. The fixture gives a white bitmap, a black pen and a hollow brush, so anything that is not
 * white was put there by the grid. Expected positions are computed from the font's height and
 * extents, which keeps the tests independent of the exact font metrics. Besides layout, the tests
 * cover column fitting, ignored indexes and what becomes of texts when the row count changes.
 */
#include "graphs/TextGrid.hpp"

#include "platform/gui/Window.hpp"

#include <gtest/gtest.h>

#include <string>

namespace k6120 {
namespace {

constexpr gui::COLORREF WHITE = 0xFFFFFF;
constexpr gui::COLORREF BLACK = 0x000000;

class TextGridTest : public testing::Test {
protected:
    gui::Font font = gui::Font::Pixel(L"Arial", 12);
    gui::MemoryDc dc{gui::Bitmap::Create(300, 200)};

    void SetUp() override
    {
        dc.FillSolid({0, 0, 300, 200}, WHITE);
        dc.Select(gui::Pen::Solid(BLACK));
        dc.Select(gui::Brush::Hollow());
    }
    // A grid row is exactly as high as the font, so the tests measure the expected rows in this
    // unit.
    int LineHeight() const { return font.Metrics().tmHeight; }
    // The right and bottom edges do not belong to the rectangle, as is usual for such rectangles.
    // One pixel that is not white is enough.
    bool AnyInk(const gui::Rect& r) const
    {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (dc.GetPixel({x, y}) != WHITE) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(TextGridTest, ShowsOnlyTheRowsThatFitRightAlignedAtTheTop)
{
    TextGrid grid;
    grid.Create(6, 2, &font);
    for (int row = 0; row < 6; ++row) {
        grid.SetCellText(L"r" + std::to_wstring(row), row, 0, false);
    }
    const int h = LineHeight();
    ASSERT_GT(h, 0);
    // Room for four and a half of the six rows: the half row must be neither drawn nor counted.
    const gui::Rect rect{10, 20, 250, 20 + 4 * h + h / 2};
    EXPECT_EQ(grid.Draw(dc, rect), 4);
    EXPECT_EQ(grid.rowHeight, h);
    // Two columns of 40 pixels end at the rectangle's right edge; the frame closes after row 4.
    EXPECT_EQ(grid.drawnRect, (gui::Rect{170, 20, 250, 20 + 4 * h}));
    EXPECT_NE(dc.GetPixel({170, 20 + h}), WHITE);
    // The right edge at 250 is exclusive, so the frame's last column is 249.
    EXPECT_NE(dc.GetPixel({249, 20 + h}), WHITE);
    EXPECT_NE(dc.GetPixel({200, 20 + 4 * h - 1}), WHITE);
    EXPECT_FALSE(AnyInk({0, 20 + 4 * h, 300, 200}));
    EXPECT_FALSE(AnyInk({0, 0, 169, 200}));
    // The font and background mode are given back.
    EXPECT_EQ(dc.GetBkMode(), gui::OPAQUE);
    EXPECT_FALSE(dc.GetFont() == font);
}

TEST_F(TextGridTest, AHeadingRowAloneDrawsNothing)
{
    TextGrid grid;
    grid.Create(5, 3, &font);
    grid.SetCellText(L"head", 0, 0, false);
    const int h = LineHeight();
    // The return value still counts the row that fits, although without a second row neither text
    // nor frame appears.
    EXPECT_EQ(grid.Draw(dc, {0, 0, 300, h + h / 2}), 1);
    EXPECT_FALSE(AnyInk({0, 0, 300, 200}));

    // Here the space would be enough and the row count is the limit; the result has to be the
    // same.
    grid.SetRowCount(1);
    EXPECT_EQ(grid.Draw(dc, {0, 0, 300, 200}), 1);
    EXPECT_FALSE(AnyInk({0, 0, 300, 200}));
}

TEST_F(TextGridTest, CellTextsAreCentredInTheirColumn)
{
    TextGrid grid;
    grid.Create(2, 2, &font);
    grid.SetColumnWidth(0, 100);
    grid.SetColumnWidth(1, 100);
    grid.SetCellText(L"W", 1, 1, false);
    const int h = LineHeight();
    grid.Draw(dc, {0, 0, 300, 200});
    // Row 1, column 1 spans x 200..300: the ink lies around its middle, none in column 0.
    EXPECT_TRUE(AnyInk({240, h + 1, 260, 2 * h - 1}));
    EXPECT_FALSE(AnyInk({101, h + 1, 199, 2 * h - 1}));
    EXPECT_FALSE(AnyInk({201, h + 1, 230, 2 * h - 1}));
}

TEST_F(TextGridTest, FitWidensButNeverNarrows)
{
    TextGrid grid;
    grid.Create(2, 2, &font);
    EXPECT_EQ(grid.GetColumnWidth(0), TextGrid::DEFAULT_COLUMN_WIDTH);

    grid.SetCellText(L"+8888.88e+888 long text", 0, 0, false);
    EXPECT_EQ(grid.GetColumnWidth(0), 40) << "without fit the width stays";

    grid.SetCellText(L"+8888.88e+888 long text", 0, 0, true);
    // Fitting makes the column as wide as the text plus a fixed margin.
    const int wide = font.Extent(L"+8888.88e+888 long text").cx + TextGrid::FIT_MARGIN;
    EXPECT_EQ(grid.GetColumnWidth(0), wide);

    grid.SetCellText(L"x", 1, 0, true);
    EXPECT_EQ(grid.GetColumnWidth(0), wide) << "a shorter text keeps the width";

    grid.SetColumnWidth(1, 300);
    grid.SetCellText(L"x", 0, 1, true);
    // The width set by hand is larger than the text needs, so fitting leaves it alone.
    EXPECT_EQ(grid.GetColumnWidth(1), 300);
}

TEST_F(TextGridTest, OutOfRangeCellsAndColumnsAreIgnored)
{
    TextGrid grid;
    grid.Create(2, 2, &font);
    grid.SetCellText(L"a", 2, 0, true);
    grid.SetCellText(L"a", -1, 0, true);
    grid.SetCellText(L"a", 0, 2, true);
    grid.SetColumnWidth(2, 99);
    grid.SetColumnWidth(-1, 99);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            EXPECT_TRUE(grid.GetCellText(row, column).empty());
        }
    }
    // Two columns of the default 40 pixels: neither the texts meant to fit nor the widths of 99
    // had an effect.
    EXPECT_EQ(grid.GetTotalWidth(), 80);
}

TEST_F(TextGridTest, RowCountKeepsTextsUntilItOutgrowsTheCapacity)
{
    TextGrid grid;
    grid.Create(4, 2, &font);
    grid.SetCellText(L"a", 0, 0, false);
    grid.SetCellText(L"b", 1, 1, false);
    grid.SetCellText(L"c", 3, 0, false);

    grid.SetRowCount(2);
    EXPECT_EQ(grid.rowCount, 2);
    EXPECT_EQ(grid.GetCellText(0, 0), L"a");
    EXPECT_EQ(grid.GetCellText(1, 1), L"b");
    // A lower row count only hides the row. Its text stays stored but cannot be read.
    EXPECT_TRUE(grid.GetCellText(3, 0).empty()) << "row 3 is not in use";

    grid.SetRowCount(4);
    EXPECT_EQ(grid.GetCellText(3, 0), L"c") << "back within the capacity the text is still there";

    // One row more than the capacity of 4. The grid gets new storage for 5 rows, and all earlier
    // texts are lost, even those in rows that were in use.
    grid.SetRowCount(5);
    EXPECT_EQ(grid.capacity, 5);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 2; ++column) {
            EXPECT_TRUE(grid.GetCellText(row, column).empty());
        }
    }
}

TEST_F(TextGridTest, ClearEmptiesTheGrid)
{
    TextGrid grid;
    grid.Create(3, 3, &font);
    grid.SetCellText(L"a", 0, 0, false);
    grid.Clear();
    EXPECT_EQ(grid.rowCount, 0);
    EXPECT_EQ(grid.columnCount, 0);
    EXPECT_EQ(grid.GetTotalWidth(), 0);
    EXPECT_EQ(grid.Draw(dc, {0, 0, 300, 200}), 0);
    EXPECT_FALSE(AnyInk({0, 0, 300, 200}));
    // Clearing takes away rows, columns and texts but leaves the grid switched on.
    EXPECT_TRUE(grid.enabled);
}

}  // namespace
}  // namespace k6120
