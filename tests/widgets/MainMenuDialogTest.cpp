/*
 * Checks how the main menu turns a list of items into a grid of cells, how it looks and moves when
 * run, and how RunChildModal switches windows off and on again around a modal child. A modal call
 * returns only when its loop ends, so the tests queue steps with Script first; those steps press
 * keys or read the screen from inside the loop, and the last one ends it. Results are copied into
 * locals by the steps and compared after the call returns.
 */
#include "widgets/MainMenuDialog.hpp"

#include "DialogFixture.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

using namespace widgets;

namespace {

// A cell's visible facts as plain values, so that whole grids compare with one EXPECT_EQ. The row
// range is inclusive: a cell in a single row has row equal to lastRow.
struct Cell {
    std::wstring text;
    int id;
    int column;
    int row;
    int lastRow;
    bool enabled;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// GoogleTest prints cells through this when a comparison fails. The text is narrowed character by
// character, enough for the ASCII labels used here.
std::ostream& operator<<(std::ostream& os, const Cell& c)
{
    return os << "{" << std::string(c.text.begin(), c.text.end()) << ", id " << c.id << ", column " << c.column
              << ", rows " << c.row << "-" << c.lastRow << (c.enabled ? "" : ", disabled") << "}";
}

// Keeps the box's index order, so a comparison also checks the order in which the cells were
// added.
std::vector<Cell> CellsOf(MainMenuDialog& menu)
{
    std::vector<Cell> cells;
    MyCellBox& box = menu.CellBox();
    for (int i = 0; i < box.GetCellCount(); ++i) {
        const MyCell* c = box.GetCell(i);
        cells.push_back({c->GetText(), c->GetRowId(), c->FirstColumn(), c->FirstRow(), c->LastRow(), c->IsEnabled()});
    }
    return cells;
}

class MainMenuDialogTest : public dialogtest::DialogFixture {
protected:
    MainMenuDialogTest() : DialogFixture(2) {}
};

TEST_F(MainMenuDialogTest, BuildsTheSettingsAndRunGroups)
{
    // An item is an id, then whether it is shown, then whether it is enabled. In the first case
    // item 2 is hidden and takes no column, so item 5 lands in column 2; item 11 starts the second
    // settings line and item 30 the run group in row 2. In the third case 11 and 30 are hidden but
    // still start their rows, so 12 and 17 move up to column 1.
    struct Case {
        const char* name;
        std::vector<MenuItem> items;
        std::vector<Cell> cells;
    } cases[] = {
        {"both groups",
         {{0}, {1}, {2, false, true}, {5, true, false}, {11}, {12}, {30}, {17}},
         {{L"SETTINGS", 0, 0, 0, 1, false},
          {L"Global Settings", 1, 1, 0, 0, true},
          {L"Brightness", 5, 2, 0, 0, false},
          {L"Signal Source", 11, 1, 1, 1, true},
          {L"Trigger Settings", 12, 2, 1, 1, true},
          {L"RUN", 0, 0, 2, 2, false},
          {L"Stethoscope", 30, 1, 2, 2, true},
          {L"Camera", 17, 2, 2, 2, true}}},
        {"no run item: no run header, the second settings line goes on",
         {{0}, {1}, {11}, {12}, {13}},
         {{L"SETTINGS", 0, 0, 0, 1, false},
          {L"Global Settings", 1, 1, 0, 0, true},
          {L"Signal Source", 11, 1, 1, 1, true},
          {L"Trigger Settings", 12, 2, 1, 1, true},
          {L"Runup", 13, 3, 1, 1, true}}},
        {"hidden group starters still move the cursor",
         {{0}, {1}, {11, false, true}, {12}, {30, false, true}, {17}},
         {{L"SETTINGS", 0, 0, 0, 1, false},
          {L"Global Settings", 1, 1, 0, 0, true},
          {L"Trigger Settings", 12, 1, 1, 1, true},
          {L"RUN", 0, 0, 2, 2, false},
          {L"Camera", 17, 1, 2, 2, true}}},
        {"no items", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainMenuDialog menu(c.items);
        // The cells are built directly, without running the menu.
        menu.BuildCells();
        EXPECT_EQ(CellsOf(menu), c.cells);
        for (int i = 0; i < menu.CellBox().GetCellCount(); ++i) {
            // Select answers whether the cell can be selected, which has to be false for the
            // headers and for greyed items.
            EXPECT_EQ(menu.CellBox().Select(i, false), c.cells[static_cast<std::size_t>(i)].enabled) << i;
        }
    }
}

TEST_F(MainMenuDialogTest, RunsOverTheScreenAreaWithItsSeparators)
{
    const std::vector<MenuItem> items{{0}, {1}, {2}, {3}, {11}, {12}, {30}, {17}, {18}, {19}};
    MainMenuDialog menu(items);
    // Whether a separator crosses the middle of the row at the left edge of the column.
    std::vector<std::vector<bool>> lines;
    // Everything is sampled inside the running menu, after the loop is idle, so the cells have
    // been painted.
    Script({[&] {
                driver.RunUntilIdle();
                const MyCellBox& box = menu.CellBox();
                const gui::Rect surface = box.SurfaceRect();
                const std::vector<int>& columnX = box.ColumnPositions();
                const gui::COLORREF colour = GetGuiMetrics().colours.cellText[0];
                int top = 0;
                for (int height : box.RowHeights()) {
                    // Takes the middle of the row, then moves top on; the other order would sample
                    // one row too low.
                    const int y = surface.top + top + height / 2;
                    top += height;
                    lines.push_back({});
                    // A box with fewer than four columns gives a shorter line, which then fails
                    // the comparison instead of reading past the end.
                    for (std::size_t column = 0; column < 4 && column < columnX.size(); ++column) {
                        lines.back().push_back(driver.ui().Screen().Pixel(surface.left + columnX[column], y) == colour);
                    }
                }
                keytest::ExpectScreenMatchesReference(driver, "mainmenu_new.png");
            },
            Key(gui::VK_RIGHT), Key(gui::VK_RETURN)});
    EXPECT_EQ(menu.DoModal(), 1);
    // The menu opens on id 1, so one step to the right followed by Enter picks id 2.
    EXPECT_EQ(menu.GetSelectedId(), 2);

    // Column 1 from the second settings line down, column 2 over the whole height; no others. The
    // run group wraps onto a second row (three commands to a row at this width).
    const std::vector<std::vector<bool>> expected{{false, false, true, false},
                                                  {false, true, true, false},
                                                  {false, true, true, false},
                                                  {false, true, true, false}};
    EXPECT_EQ(lines, expected);
}

TEST_F(MainMenuDialogTest, EveryCommandOfTheGlobalMenuCanBeSelectedInSight)
{
    // The global menu in the screen's order, every command shown; some greyed as on the instrument.
    const std::vector<int> order{0,  1,  2,  5,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                 16, 30, 17, 18, 19, 28, 20, 21, 22, 23, 27, 24, 25, 26, 29, 31};
    const std::vector<int> greyed{2, 5, 3, 15, 18, 20, 22, 27, 29};
    std::vector<MenuItem> items;
    std::vector<int> enabledIds;
    // Id 0 only brings the settings header, which cannot be selected. Of the 32 ids, 9 are greyed
    // and one is the header, which leaves 22 to visit.
    for (int id : order) {
        const bool enabled = std::find(greyed.begin(), greyed.end(), id) == greyed.end();
        items.push_back({id, true, enabled});
        if (id != 0 && enabled) {
            enabledIds.push_back(id);
        }
    }
    MainMenuDialog menu(items);

    struct Seen {
        int id;
        int focusPixels;
        int cellPixels;
    };
    std::vector<Seen> seen;
    // Counts the pixels of the selection colour that the box shows inside its client area, and
    // how many of them the selected cell can show there at most.
    const auto look = [&] {
        driver.RunUntilIdle();
        MyCellBox& box = menu.CellBox();
        // The client area and the cell are both turned into screen coordinates, since the pixels
        // are read from the whole screen.
        const gui::Rect client = box.ClientToScreen(box.ClientRect());
        const gui::Rect cell = box.ClientToScreen(box.GetCellRect(box.GetSelectedIndex()));
        const gui::COLORREF focus = GetGuiMetrics().colours.cellFocus[0];
        const gui::Bitmap& screen = driver.ui().Screen();
        int focusPixels = 0;
        // Looks at every second pixel in both directions, a quarter of the work; the estimate
        // below halves both sides to match.
        for (int y = client.top; y < client.bottom; y += 2) {
            for (int x = client.left; x < client.right; x += 2) {
                focusPixels += screen.Pixel(x, y) == focus ? 1 : 0;
            }
        }
        // Width of the overlap between cell and client area, or 0 when the cell lies outside. An
        // overlap of 100 by 40 gives (100 / 2) * (40 / 2) = 1000 samples.
        const int w = std::max(0, std::min(cell.right, client.right) - std::max(cell.left, client.left));
        const int h = std::max(0, std::min(cell.bottom, client.bottom) - std::max(cell.top, client.top));
        seen.push_back({box.GetSelectedId(), focusPixels, (w / 2) * (h / 2)});
    };
    // One look before the first move, then a look after each Right: 22 looks and 21 key presses,
    // with Esc to end the loop.
    std::vector<std::function<void()>> steps{look};
    for (std::size_t n = 1; n < enabledIds.size(); ++n) {
        steps.push_back(Key(gui::VK_RIGHT));
        steps.push_back(look);
    }
    steps.push_back(Key(gui::VK_ESCAPE));
    Script(steps);
    EXPECT_EQ(menu.DoModal(), 2);
    // An Esc that came too early would leave steps unused, and seen would be incomplete.
    ASSERT_TRUE(ScriptDone());

    std::vector<int> ids;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.id);
        ids.push_back(s.id);
        // The selected cell lies wholly inside the box, bar a few pixels at the right edge, and
        // is drawn in the selection colour.
        EXPECT_GT(s.cellPixels, 0);
        // Half is enough, because the label's own pixels inside the cell have other colours. The
        // check above keeps a cell out of sight from passing here with 0 >= 0.
        EXPECT_GE(s.focusPixels, s.cellPixels / 2);
    }
    // Equal lists mean that Right visited each enabled command once, in menu order, and skipped
    // headers and greyed items.
    EXPECT_EQ(ids, enabledIds);
}

}  // namespace

namespace {

// A screen run as a modal window: Esc ends its loop with 7.
class ModalChild : public gui::Window {
protected:
    void OnKeyDown(gui::UINT vk, gui::UINT repeat, gui::UINT flags) override
    {
        (void)repeat, (void)flags;
        if (vk == gui::VK_ESCAPE) {
            // The value given here comes back from RunChildModal; 7 differs from the 2 that a
            // window that is not live gets.
            EndModalLoop(7);
        }
    }
};

// The enable states that RunChildModal touches or must leave alone: the parent, three siblings
// with a tab stop, one sibling without, and the main window's close command.
struct EnableStates {
    bool parent;
    bool before;
    bool after;
    bool disabledStop;
    bool plain;
    bool close;
    friend bool operator==(const EnableStates&, const EnableStates&) = default;
};

std::ostream& operator<<(std::ostream& os, const EnableStates& s)
{
    return os << "{parent " << s.parent << ", tab stops " << s.before << s.after << s.disabledStop << ", plain "
              << s.plain << ", close " << s.close << "}";
}

TEST_F(MainMenuDialogTest, RunChildModalRestoresEveryEnableStateAfterEsc)
{
    struct Case {
        const char* name;
        bool parentEnabled;
        bool closeEnabled;
    } cases[] = {
        {"parent enabled", true, true},
        {"parent disabled", false, true},
        {"close command already off", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh windows for each case; only main is shared between them.
        gui::Window parent, before, after, disabledStop, plain;
        ModalChild child;
        const std::uint32_t stop = gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_TABSTOP;
        ASSERT_TRUE(parent.Create(&main, {100, 100, 500, 400}, gui::WS_CHILD | gui::WS_VISIBLE, 20));
        // Z order: the newest child first, so the tab walk from the child meets `after` first.
        ASSERT_TRUE(before.Create(&parent, {0, 0, 10, 10}, stop, 1));
        ASSERT_TRUE(child.Create(&parent, {20, 20, 200, 200}, stop, 2));
        ASSERT_TRUE(after.Create(&parent, {0, 20, 10, 30}, stop, 3));
        ASSERT_TRUE(disabledStop.Create(&parent, {0, 40, 10, 50}, stop | gui::WS_DISABLED, 4));
        ASSERT_TRUE(plain.Create(&parent, {0, 60, 10, 70}, gui::WS_CHILD | gui::WS_VISIBLE, 5));
        parent.Enable(c.parentEnabled);
        main.EnableCloseCommand(c.closeEnabled);
        const auto states = [&] {
            return EnableStates{parent.IsEnabled(),       before.IsEnabled(), after.IsEnabled(),
                                disabledStop.IsEnabled(), plain.IsEnabled(),  main.CloseCommandEnabled()};
        };
        // Taken after the case has set its own states, so the final check asks for these back and
        // not simply for everything enabled.
        const EnableStates initial = states();

        EnableStates during{};
        bool onTop = false;
        // The states must be read while the loop runs, because they are restored by the time
        // RunChildModal returns. The child then takes the focus so that the Esc reaches it.
        Script({[&] {
                    during = states();
                    onTop = parent.FirstChild() == &child;
                    child.SetFocus();
                },
                Key(gui::VK_ESCAPE)});
        EXPECT_EQ(RunChildModal(child), 7);
        EXPECT_TRUE(ScriptDone());
        // While the child runs the parent is enabled, even if it was disabled before; the sibling
        // tab stops and the close command are off, and the sibling without a tab stop is
        // untouched.
        EXPECT_EQ(during, (EnableStates{true, false, false, false, true, false}));
        // Two siblings were created after the child and would lie above it, so being first means
        // it was raised.
        EXPECT_TRUE(onTop);
        EXPECT_EQ(states(), initial);
        // Main outlives the case, so the next one starts with the command on.
        main.EnableCloseCommand(true);
    }
}

TEST_F(MainMenuDialogTest, RunChildModalOfAWindowThatIsNotLiveAnswersTwo)
{
    ModalChild child;
    // The child was never created and no step is queued: the call has to answer at once without
    // entering a loop.
    EXPECT_EQ(RunChildModal(child), 2);
    EXPECT_TRUE(main.CloseCommandEnabled());
}

}  // namespace
