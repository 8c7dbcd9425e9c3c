/*
 * Checks how controls and drawn key cells are placed by percentages of their page. PercentToPixels
 * does the rounding, PercentLayout moves real child windows when ApplyAll is called, and KeyCell
 * computes a rectangle in Layout that its drawing and hit testing then use. The window tests share
 * a page created under the fixture's main window. Drawing is judged by reading pixels from a
 * bitmap, and repainting by the page's pending update area.
 */
#include "widgets/KeyCell.hpp"
#include "widgets/PercentLayout.hpp"

#include "KeyBarFixture.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// Halves move away from zero on both sides: 12.5 becomes 13 and -12.5 becomes -13, where adding a
// half and rounding down would give -12. Likewise 50 % of 1023 is 511.5 and becomes 512.
TEST(PercentLayoutTest, PercentRoundsHalfAwayFromZero)
{
    struct Case {
        const char* name;
        int size;
        float percent;
        int expected;
    } cases[] = {
        {"12.5 % of 100", 100, 12.5f, 13},
        {"just below a half", 100, 12.4f, 12},
        {"odd size, half", 1023, 50.0f, 512},
        {"a third", 333, 33.3f, 111},
        {"whole", 7, 100.0f, 7},
        {"nothing", 0, 50.0f, 0},
        {"negative half", 100, -12.5f, -13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PercentToPixels(c.size, c.percent), c.expected);
    }
}

// Adds a visible 100 by 100 page to the main window, as the parent for the controls under test.
class PercentLayoutPageTest : public keytest::MainWindowFixture {
protected:
    PercentLayoutPageTest() : MainWindowFixture(2) {}
    void SetUp() override
    {
        // The base must come first, because the page is created as a child of its main window.
        MainWindowFixture::SetUp();
        ASSERT_TRUE(page.Create(&main, {0, 0, 100, 100}, gui::WS_CHILD | gui::WS_VISIBLE, 5));
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the page goes before the window that owns it.
        page.DestroyWindow();
        MainWindowFixture::TearDown();
    }
    gui::Window page;
};

TEST_F(PercentLayoutPageTest, ControlsFollowEveryResizeOnTheRoundedPercentages)
{
    gui::Window all, leftOnly;
    // Both controls start at rectangles that differ from the expected ones, so a layout that moves
    // nothing cannot pass.
    ASSERT_TRUE(all.Create(&page, {1, 1, 2, 2}, gui::WS_CHILD | gui::WS_VISIBLE, 1));
    ASSERT_TRUE(leftOnly.Create(&page, {3, 4, 50, 60}, gui::WS_CHILD | gui::WS_VISIBLE, 2));
    PercentLayout layout;
    layout.Set(&all, 12.5f, 10.0f, 87.5f, 33.3f);
    // The zeros for the other three edges are not applied, because the flags name the left edge
    // alone.
    layout.Set(&leftOnly, 20.0f, 0, 0, 0, PercentLayout::LEFT);
    // The list returns to the first size to show that rounding does not build up: each pass works
    // from the page's current size, not from the previous rectangle. A height of 7 covers tiny
    // results, such as 0.7 rounding to 1.
    for (gui::Size size : {gui::Size{100, 100}, gui::Size{333, 211}, gui::Size{1023, 7}, gui::Size{100, 100}}) {
        SCOPED_TRACE(size.cx);
        page.Move({0, 0, size.cx, size.cy});
        // Moving the page does not count as a layout here; the test applies it explicitly after
        // each move.
        layout.ApplyAll();
        EXPECT_EQ(all.NormalRect(), (gui::Rect{PercentToPixels(size.cx, 12.5f), PercentToPixels(size.cy, 10.0f),
                                                PercentToPixels(size.cx, 87.5f), PercentToPixels(size.cy, 33.3f)}));
        // Only the left edge is set: the others stay where they were.
        EXPECT_EQ(leftOnly.NormalRect(), (gui::Rect{PercentToPixels(size.cx, 20.0f), 4, 50, 60}));
    }
    // Literal values, independent of PercentToPixels: 12.5 and 87.5 round up to 13 and 88, and
    // 33.3 rounds down to 33.
    EXPECT_EQ(all.NormalRect(), (gui::Rect{13, 10, 88, 33}));
}

TEST_F(PercentLayoutPageTest, ReplacedEntriesFlagsZeroAndDestroyedControls)
{
    // Held by pointer so that it can be destroyed while the layout still has an entry for it.
    auto control = std::make_unique<gui::Window>();
    gui::Window other;
    ASSERT_TRUE(control->Create(&page, {1, 2, 3, 4}, gui::WS_CHILD, 1));
    ASSERT_TRUE(other.Create(&page, {1, 2, 3, 4}, gui::WS_CHILD, 2));
    PercentLayout layout;
    layout.Set(control.get(), 0, 0, 50, 50);
    // A second Set for the same control replaces its entry, so the count stays at one and the new
    // percentages win.
    layout.Set(control.get(), 10, 10, 20, 20);
    EXPECT_EQ(layout.Count(), 1);
    layout.ApplyAll();
    EXPECT_EQ(control->NormalRect(), (gui::Rect{10, 10, 20, 20}));

    // With no edge flags the entry is stored and counted, but the control keeps its rectangle.
    layout.Set(&other, 50, 50, 60, 60, 0);
    layout.ApplyAll();
    EXPECT_EQ(other.NormalRect(), (gui::Rect{1, 2, 3, 4}));

    // The page may drop a control without telling the layout.
    control.reset();
    layout.ApplyAll();
    // The entry of the destroyed control is passed over, not removed, so it still counts beside
    // the other one.
    EXPECT_EQ(layout.Count(), 2);
}

// Stands behind a command and counts how often it was run.
class Counter {
public:
    void Run() { ++runs; }
    int runs = 0;
};

// Adds a pixel search to the page fixture, for checking which text colour a cell was drawn in.
class KeyCellTest : public PercentLayoutPageTest {
protected:
    // Colours found inside the cell, within its frame.
    bool Shows(const gui::Bitmap& b, const gui::Rect& r, gui::COLORREF colour)
    {
        // The two-pixel inset on each side keeps the frame's own pixels out of the search.
        for (int y = r.top + 2; y < r.bottom - 2; ++y) {
            for (int x = r.left + 2; x < r.right - 2; ++x) {
                if (b.Pixel(x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(KeyCellTest, ADisabledCellDrawsGreyTextIgnoresHitsAndPresses)
{
    Counter counter;
    FtionVoid<Counter> command(&counter, &Counter::Run, true);
    KeyCell cell(L"888", 10, 10, 90, 90, &command);
    // 10 and 90 percent of 200 by 100 give the rectangle from 20, 10 to 180, 90.
    cell.Layout(200, 100);
    EXPECT_EQ(cell.GetRect(), (gui::Rect{20, 10, 180, 90}));
    EXPECT_TRUE(cell.IsRepeating());
    // Shows needs an exact colour match, so the glyphs must be large enough to contain pixels of
    // the pure text colour and not just blended edges.
    cell.SetFont(gui::Font::Pixel(L"Arial", 60, true));
    const GuiColours& colours = GetGuiMetrics().colours;

    gui::Bitmap bitmap = gui::Bitmap::Create(200, 100);
    bitmap.Fill(colours.white);
    {
        gui::MemoryDc dc(bitmap);
        cell.Draw(page, dc, false);
    }
    EXPECT_TRUE(Shows(bitmap, cell.GetRect(), colours.defaultText));
    EXPECT_TRUE(cell.HitTest({100, 50}));
    cell.Press();
    EXPECT_EQ(counter.runs, 1);

    cell.SetEnabled(false);
    // Wipes the enabled text. Otherwise its pixels would still be found in the check for the
    // default colour.
    bitmap.Fill(colours.white);
    {
        gui::MemoryDc dc(bitmap);
        cell.Draw(page, dc, false);
    }
    EXPECT_FALSE(Shows(bitmap, cell.GetRect(), colours.defaultText));
    EXPECT_TRUE(Shows(bitmap, cell.GetRect(), colours.disabledText[0]));
    // Without the fill flag the page shows through; the frame stays.
    EXPECT_EQ(bitmap.Pixel(25, 15), colours.white);
    EXPECT_EQ(bitmap.Pixel(20, 50), colours.calculatorFrame);
    // This cell covers 0, 0 to 20, 10, beside the first one. With no frame, even its corner pixel
    // shows the disabled fill.
    KeyCell filled(L"", 0, 0, 10, 10, nullptr, KeyCell::FILLED | KeyCell::NO_FRAME);
    filled.Layout(200, 100);
    filled.SetEnabled(false);
    {
        gui::MemoryDc dc(bitmap);
        filled.Draw(page, dc, false);
    }
    EXPECT_EQ(bitmap.Pixel(0, 0), colours.darkFace);
    // The centre point was a hit while the cell was enabled; now it is refused like the others.
    for (gui::Point p : {gui::Point{100, 50}, gui::Point{20, 10}, gui::Point{0, 0}}) {
        EXPECT_FALSE(cell.HitTest(p));
    }
    cell.Press();
    EXPECT_EQ(counter.runs, 1);

    // A cell may have no command: Press then does nothing, and the cell does not repeat.
    KeyCell noCommand(L"C", 0, 0, 50, 50, nullptr);
    noCommand.Press();
    EXPECT_FALSE(noCommand.IsRepeating());
}

TEST_F(KeyCellTest, AStateChangeRepaintsOnlyTheCell)
{
    KeyCell cell(L"7", 10, 20, 30, 40, nullptr);
    cell.Layout(100, 100);
    // Not drawn yet: there is no window to repaint.
    cell.SetEnabled(false);
    cell.SetEnabled(true);
    driver.RunUntilIdle();
    // The later checks read the page's pending update, so it has to start with none.
    ASSERT_FALSE(page.IsUpdatePending());
    {
        auto dc = page.GetDc();
        // Drawing is what gives the cell a window to repaint, so the state changes from here on
        // can reach the page.
        cell.Draw(page, *dc, true);
    }
    driver.RunUntilIdle();
    // Setting the state the cell already has must not cause a repaint.
    cell.SetEnabled(true);
    EXPECT_FALSE(page.IsUpdatePending());
    cell.SetEnabled(false);
    EXPECT_EQ(page.UpdateRect(), cell.GetRect());
}

}  // namespace
