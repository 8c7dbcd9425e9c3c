/*
 * Checks layout arithmetic for text columns, cell tables and text runs, together with the angle
 * helpers and error reporting, without needing a screen. Text sizes come from measuring functions
 * handed in by the tests, so the expected rectangles, given as left, top, right and bottom, can be
 * worked out by hand. A Tools::Table is filled first, then Layout computes its boundaries, and
 * sizes and rectangles are read after that.
 */
#include "utils/Angles.hpp"
#include "utils/ReportError.hpp"
#include "utils/Table.hpp"
#include "utils/TextColumnTable.hpp"
#include "utils/TextRun.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using utils::Rect;
using utils::Size;

// Every character 7 pixels wide and 12 high; "M" 10 wide.
Size FakeMeasure(std::wstring_view text)
{
    if (text == L"M") {
        return {10, 12};
    }
    return {static_cast<int>(text.size()) * 7, 12};
}

TEST(ReportErrorTest, ShowsTitleAndMessageUnderErrorHeading)
{
    EXPECT_EQ(utils::ErrorReportText(L"", L"Value too high"), L"Value too high");
    EXPECT_EQ(utils::ErrorReportText(L"Speed", L"Value too high"), L"Speed: Value too high");

    std::vector<std::wstring> shown;
    {
        // The box stays registered until this block ends, which is why the later report no longer
        // reaches the list.
        const utils::HookRegistration registration = utils::ErrorMessageBox().Register(
            [&](const std::wstring& heading, const std::wstring& text, int top) {
                shown.push_back(heading + L"|" + text + L"|" + std::to_wstring(top));
            });
        utils::ReportError(L"Speed", L"Value too high");
        // The percent sign must come through unchanged, so the message may not be used as a format
        // string.
        utils::ReportError(L"", L"50%s");
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Error|Speed: Value too high|0", L"Error|50%s|0"}));
    utils::ReportError(L"Speed", L"no box registered: logged");
    EXPECT_EQ(shown.size(), 2u);
}

TEST(AnglesTest, NormalizeAngles)
{
    // The direction is the sign of the shorter way from a to b after whole turns are removed: 350
    // to 10 is +20, and -350 to 5 is 10 to 5, so negative. A half turn has no shorter way, and its
    // sign depends on the order; equal angles give -1.
    const struct {
        double a;
        double b;
        int direction;
    } cases[] = {
        {350, 10, 1}, {10, 350, -1}, {0, 180, -1}, {180, 0, 1}, {45, 45, -1},
        {0, 90, 1}, {90, 0, -1}, {-350, 5, -1}, {720, 30, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " -> " << c.b);
        EXPECT_EQ(utils::NormalizeAngles(c.a, c.b), c.direction);
    }
}

TEST(AnglesTest, PolarToPointAndAngleDegrees)
{
    // The y axis points down, so 90 degrees lands at negative y.
    EXPECT_EQ(utils::PolarToPoint(100, 90), (utils::Point{0, -100}));
    EXPECT_EQ(utils::PolarToPoint(100, 0), (utils::Point{100, 0}));
    EXPECT_EQ(utils::PolarToPoint(100, 180), (utils::Point{-100, 0}));
    EXPECT_EQ(utils::PolarToPoint(10, 45), (utils::Point{7, -7}));   // truncated
    EXPECT_EQ(utils::PolarToPoint(10, 225), (utils::Point{-7, 7}));  // toward zero
    EXPECT_EQ(utils::AngleDegrees({10, 0}, {0, 0}), 0.0f);
    EXPECT_FLOAT_EQ(utils::AngleDegrees({0, -10}, {0, 0}), 90.0f);
    EXPECT_FLOAT_EQ(utils::AngleDegrees({-10, 0}, {0, 0}), 180.0f);
    // Angles below the horizontal come back negative, so straight down is -90 and not 270.
    EXPECT_FLOAT_EQ(utils::AngleDegrees({0, 10}, {0, 0}), -90.0f);
}

TEST(TextColumnTableTest, ColumnsHugTheRightEdge)
{
    TextColumnTable table;
    table.SetAlignments(TextColumnTable::LEFT, TextColumnTable::RIGHT, TextColumnTable::LEFT);
    table.SetMinWidths(0, 2, 0);
    table.AddRow(L"Speed: ", L"", L" % ");
    table.AddRow(L"Load: ", L"7", L" % ");
    const std::vector<TextColumnTable::Cell> cells = table.Layout(Rect{0, 5, 200, 50}, FakeMeasure);
    // Two rows of three cells, listed from the last column to the first, so index 2 is the first
    // column of row one and index 5 that of row two.
    ASSERT_EQ(cells.size(), 6u);
    // Last column first: " % " is 21 wide, the middle keeps two widths of "M" although empty,
    // the first column is as wide as "Speed: ".
    EXPECT_EQ(cells[0].rect, (Rect{179, 5, 200, 17}));
    // Working leftwards from 200: 200 - 21 = 179, then 179 - 2 × 10 = 159, then 159 - 7 × 7 = 110.
    EXPECT_EQ(cells[1].rect, (Rect{159, 5, 179, 17}));
    EXPECT_EQ(cells[1].alignment, TextColumnTable::RIGHT);
    EXPECT_EQ(cells[2].rect, (Rect{110, 5, 159, 17}));
    EXPECT_EQ(cells[2].text, L"Speed: ");
    // The second row starts one text height lower, at 5 + 12, and shares the column edges although
    // "Load: " is narrower.
    EXPECT_EQ(cells[5].rect, (Rect{110, 17, 159, 29}));
}

TEST(TextColumnTableTest, SuffixFollowsTheCentredText)
{
    // The middle is 101 / 2 = 50 and half the text is 31 / 2 = 15; one pixel further right gives
    // 66. Below, -5 + 2 + 1 gives -2.
    EXPECT_EQ(utils::SuffixRect(Rect{0, 0, 101, 20}, 31), (Rect{66, 0, 101, 20}));
    EXPECT_EQ(utils::SuffixRect(Rect{-11, 0, 0, 20}, 5), (Rect{-2, 0, 0, 20}));  // halvings truncate toward zero
}

// A cell with a size fixed at construction, so boundaries follow directly from the numbers in a
// test.
class FixedCell : public Tools::TableCell {
public:
    FixedCell(int w, int h) : m_size{w, h} {}
    Size GetSize() const override { return m_size; }

private:
    Size m_size;
};

std::shared_ptr<FixedCell> Cell(int w, int h)
{
    return std::make_shared<FixedCell>(w, h);
}

TEST(TableTest, EmptyTable)
{
    Tools::Table table;
    table.Layout();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.GetSize(), (Size{0, 0}));
    EXPECT_TRUE(table.CellRects(0, 0).empty());
}

TEST(TableTest, SpanningCellWidensOnlyItsLastColumn)
{
    Tools::Table table;
    table.AddCell(Cell(30, 10));
    table.AddCell(Cell(20, 14));
    table.NewRow();
    table.AddCellSpan(Cell(80, 8), 2, 1);
    table.Layout();
    // Column 0 keeps its 30, and the span of 80 stretches column 1 from 20 to 50. Row 0 takes the
    // taller cell, 14, and row 1 adds 8.
    EXPECT_EQ(table.ColumnBoundaries(), (std::vector<int>{0, 30, 80}));
    EXPECT_EQ(table.RowBoundaries(), (std::vector<int>{0, 14, 22}));
    EXPECT_EQ(table.GetSize(), (Size{80, 22}));
    // The rectangles are shifted by the given origin and fill their row: the first cell is 14 high
    // although it asked for 10.
    EXPECT_EQ(table.CellRects(100, 200),
              (std::vector<Rect>{{100, 200, 130, 214}, {130, 200, 180, 214}, {100, 214, 180, 222}}));
}

TEST(TableTest, PositionsAfterSpansPutAndNullCells)
{
    Tools::Table table;
    table.AddCellSpan(Cell(10, 10), 2, 1);
    table.NewRow();
    table.AddCell(Cell(5, 5));
    EXPECT_EQ(table.Placements().back().firstColumn, 0);
    EXPECT_EQ(table.Placements().back().firstRow, 1);

    table.PutCell(Cell(7, 7));  // at (1, 1); the position stays
    table.AddCell(Cell(9, 9));  // also at (1, 1)
    EXPECT_EQ(table.Placements()[2].firstColumn, 1);
    EXPECT_EQ(table.Placements()[3].firstColumn, 1);

    // The null cell claims column 2 for the count but adds no placement, so four remain.
    table.AddCell(nullptr);  // an empty area still counts
    EXPECT_EQ(table.GetColumnCount(), 3);
    EXPECT_EQ(table.Placements().size(), 4u);
    // Column 1 ends at the largest demand: 10 for the span, 5 + 7 and 5 + 9 for the two cells
    // placed there, hence 14.
    table.Layout();
    // Column 2 has no cell ending in it: zero width.
    EXPECT_EQ(table.ColumnBoundaries(), (std::vector<int>{0, 5, 14, 14}));

    table.Clear();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetSize(), (Size{0, 0}));
}

TEST(TableTest, NestedTableIsACell)
{
    auto inner = std::make_shared<Tools::Table>();
    inner->AddCell(Cell(10, 4));
    inner->NewRow();
    inner->AddCell(Cell(6, 4));
    // The inner table is laid out first so that the outer one finds its size, 10 wide and 4 + 4
    // high.
    inner->Layout();
    Tools::Table outer;
    outer.AddCell(inner);
    outer.AddCell(Cell(3, 3));
    outer.Layout();
    EXPECT_EQ(outer.GetSize(), (Size{13, 8}));
}

TEST(TextRunTest, FontStepsAreClampedAndPiecesFollowEachOther)
{
    TextRun run;
    run.Add(L"ab", 1);
    run.Add(L"cde", -2);
    EXPECT_FALSE(run.GetPiece(0).fontNumber.has_value());
    // The second argument of Add is a step from the base font, limited here to 0 to 7: 7 + 1 stays
    // 7 and 7 - 2 gives 5. With base 0, 0 - 2 stays 0.
    run.ApplyFontSize(7);
    EXPECT_EQ(run.GetPiece(0).fontNumber, 7);
    EXPECT_EQ(run.GetPiece(1).fontNumber, 5);
    run.ApplyFontSize(0);
    EXPECT_EQ(run.GetPiece(1).fontNumber, 0);
    EXPECT_EQ(run.GetPiece(0).fontNumber, 1);

    // Width grows with the font number.
    const auto measure = [](std::wstring_view text, int font) {
        return Size{static_cast<int>(text.size()) * (font + 5), 10 + font};
    };
    // Fonts 1 and 0 are in force from the last ApplyFontSize, so characters are 6 and 5 wide, and
    // the taller piece sets the height of 11.
    EXPECT_EQ(run.GetSize(measure), (Size{2 * 6 + 3 * 5, 11}));
    // The second piece starts after the first, at 10 + 12; right and bottom edges stay those of
    // the area.
    EXPECT_EQ(run.Layout(Rect{10, 0, 100, 20}, measure), (std::vector<Rect>{{10, 0, 100, 20}, {22, 0, 100, 20}}));
    EXPECT_EQ(run.GetCount(), 2u);
}

}  // namespace
