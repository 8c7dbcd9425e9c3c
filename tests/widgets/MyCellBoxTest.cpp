/*
 * Drives a box of cells through its layout, selection, scrolling and input, and then the list
 * box's placement. The cells have fixed sizes, so positions can be worked out by hand, and an
 * Owner window records what the box posts. Because the notes are posted, the loop has to run
 * before they can be read; the Run helper does both. The codes seen here are 8 for a changed
 * selection, 1 for activation, 2 for escape, and 3 and 4 for left and right with nowhere to go.
 */
#include "widgets/MyCellBox.hpp"
#include "widgets/MyListBox.hpp"

#include "KeyBarFixture.hpp"
#include "support/TempDir.hpp"
#include "utils/ItemOrderFile.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace widgets;

namespace {

// Records the notifications the box posts.
class Owner : public gui::Window {
public:
    // One posted message: the code is in wParam and the box's control id in lParam.
    struct Note {
        gui::UINT message;
        gui::WPARAM code;
        gui::LPARAM id;
        friend bool operator==(const Note&, const Note&) = default;
    };
    std::vector<Note> notes;

    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        // WM_APP + 5 is the box's default message; WM_APP + 6 is the one a test sets in its place.
        if (msg.id == gui::WM_APP + 5 || msg.id == gui::WM_APP + 6) {
            notes.push_back({msg.id, msg.wParam, msg.lParam});
        }
        return gui::Window::WindowProc(msg);
    }
    std::vector<gui::WPARAM> Codes() const
    {
        std::vector<gui::WPARAM> codes;
        for (const Note& n : notes) {
            codes.push_back(n.code);
        }
        return codes;
    }
};

// A cell of a fixed size that counts how often it is drawn.
class SizedCell : public MyTextCell {
public:
    SizedCell(std::wstring text, int width, int height, int id = 0, bool enabled = true)
        : MyTextCell(std::move(text), id, enabled)
    {
        // A fixed size keeps the layout independent of the font.
        SetPreferredSize(width, height);
    }
    void Draw(gui::Dc& dc, int left, int top, int right, int bottom, bool selected) override
    {
        // Counted before the normal drawing, so a test can tell which cells a change repainted.
        ++draws;
        MyTextCell::Draw(dc, left, top, right, bottom, selected);
    }
    int draws = 0;
};

class MyCellBoxTest : public keytest::MainWindowFixture {
protected:
    MyCellBoxTest() : MainWindowFixture(1) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Covers the whole main window, so boxes placed inside it can be clicked.
        ASSERT_TRUE(owner.Create(&main, {0, 0, 1280, 800}, gui::WS_CHILD | gui::WS_VISIBLE, 50));
    }

    // A box of the given page height under the owner; cells added before creation.
    void CreateBox(int pageHeight = 400, int width = 400)
    {
        // The id 77 comes back as the lParam of each note.
        ASSERT_TRUE(box.CreateBox(&owner, {10, 10, 10 + width, 10 + pageHeight}, 77));
        driver.RunUntilIdle();
        // Creating the box may post notes too; they are delivered by the loop above and dropped
        // here, so a test sees only its own.
        owner.notes.clear();
    }
    // One column of cells of 20 pixels; `disabled` lists the disabled ones.
    void AddColumn(int count, std::vector<int> disabled = {})
    {
        for (int i = 0; i < count; ++i) {
            const bool enabled = std::find(disabled.begin(), disabled.end(), i) == disabled.end();
            // Without a set position the cells stack downwards. Ids start at 100, so index 3 has
            // id 103 and the two cannot be mixed up.
            box.AddCell(std::make_unique<SizedCell>(L"Cell " + std::to_wstring(i), 100, 20, 100 + i, enabled));
        }
    }
    // Each cell at (column, row) with its spans; the index is the order given.
    struct Placed {
        int column, row, columnSpan, rowSpan;
        bool enabled;
    };
    void AddGrid(const std::vector<Placed>& cells)
    {
        int n = 0;
        for (const Placed& p : cells) {
            // The position has to be set before each cell, as it applies to the next one added.
            box.SetAddPosition(p.column, p.row);
            box.AddCell(std::make_unique<SizedCell>(L"G" + std::to_wstring(n), 80, 20, n, p.enabled), p.columnSpan,
                        p.rowSpan);
            ++n;
        }
    }
    void Run(void (MyCellBox::*op)())
    {
        (box.*op)();
        // Delivers the posted notes and paints before the caller looks.
        driver.RunUntilIdle();
    }
    // Valid only for cells that are SizedCell; a header cell would make this cast wrong.
    int DrawsOf(int index) { return static_cast<SizedCell*>(box.GetCell(index))->draws; }

    Owner owner;
    // Declared after owner, so the box is destroyed before its parent window.
    MyCellBox box;
};

TEST_F(MyCellBoxTest, ArrowWalksInAOneColumnList)
{
    using Op = void (MyCellBox::*)();
    struct Case {
        const char* name;
        int cells;
        std::vector<int> disabled;
        bool wrap;
        int start;
        std::vector<Op> keys;
        std::vector<int> selected;               // after each key
        std::vector<gui::WPARAM> codes;          // all codes posted
    };
    // With cells 1 and 3 disabled, Down goes from 0 to 2, then past 3 round to 0. In a single
    // column Left and Right find no other cell, so the selection stays and codes 3 and 4 are
    // posted, even with wrapping on. When Up or Down finds no other enabled cell, nothing is
    // posted.
    const Case cases[] = {
        {"down on the last wraps", 5, {}, true, 4, {&MyCellBox::OnKeyDown}, {0}, {8}},
        {"up on the first wraps", 5, {}, true, 0, {&MyCellBox::OnKeyUp}, {4}, {8}},
        {"left and right at the edges", 5, {}, true, 2, {&MyCellBox::OnKeyLeft, &MyCellBox::OnKeyRight}, {2, 2}, {3, 4}},
        {"no wrap: up on the first", 5, {}, false, 0, {&MyCellBox::OnKeyUp}, {0}, {}},
        {"no wrap: down on the last", 5, {}, false, 4, {&MyCellBox::OnKeyDown}, {4}, {}},
        {"disabled cells are skipped", 4, {1, 3}, true, 0, {&MyCellBox::OnKeyDown, &MyCellBox::OnKeyDown}, {2, 0}, {8, 8}},
        {"alone: nowhere to go", 3, {1, 2}, true, 0, {&MyCellBox::OnKeyDown, &MyCellBox::OnKeyUp}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same box serves all cases, so its window and cells go before the next column is
        // added.
        box.DestroyWindow();
        box.RemoveAll();
        box.SetWrap(c.wrap);
        AddColumn(c.cells, c.disabled);
        CreateBox();
        ASSERT_TRUE(box.Select(c.start, false));
        driver.RunUntilIdle();
        // Selecting the start cell posts a note as well, which must not count among the codes of
        // the keys.
        owner.notes.clear();
        std::vector<int> selected;
        for (Op op : c.keys) {
            Run(op);
            selected.push_back(box.GetSelectedIndex());
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(owner.Codes(), c.codes);
        for (const Owner::Note& n : owner.notes) {
            EXPECT_EQ(n.message, gui::WM_APP + 5);
            EXPECT_EQ(n.id, 77);
        }
    }
}

TEST_F(MyCellBoxTest, GridWalksWrapToTheNextRowAndColumn)
{
    // 3 columns x 2 rows, added column by column: index = column * 2 + row.
    AddGrid({{0, 0, 1, 1, true}, {0, 1, 1, 1, true}, {1, 0, 1, 1, true}, {1, 1, 1, 1, true}, {2, 0, 1, 1, true},
             {2, 1, 1, 1, true}});
    CreateBox();
    EXPECT_EQ(box.GetColumnCount(), 3);
    EXPECT_EQ(box.GetRowCount(), 2);
    box.Select(4, false);  // column 2, row 0: the last of its row
    Run(&MyCellBox::OnKeyRight);
    EXPECT_EQ(box.GetSelectedIndex(), 1);  // column 0, row 1
    Run(&MyCellBox::OnKeyDown);            // bottom of column 0 → top of column 1
    EXPECT_EQ(box.GetSelectedIndex(), 2);
    Run(&MyCellBox::OnKeyLeft);            // column 0 of the same row
    EXPECT_EQ(box.GetSelectedIndex(), 0);
    Run(&MyCellBox::OnKeyLeft);            // before column 0: last column of the previous (last) row
    EXPECT_EQ(box.GetSelectedIndex(), 5);
    // A plain step within column 2, from row 1 to row 0, with no wrap.
    Run(&MyCellBox::OnKeyUp);
    EXPECT_EQ(box.GetSelectedIndex(), 4);
}

TEST_F(MyCellBoxTest, SpanningCellsInTheWalk)
{
    // Row 0: a header over both columns (never selectable); rows 1 and 3 two cells; row 2 one wide
    // enabled cell.
    box.SetAddPosition(0, 0);
    box.AddCell(std::make_unique<MyHeaderCell>(L"Header"), 2, 1);  // 0
    AddGrid({});
    box.SetAddPosition(0, 1);
    box.AddCell(std::make_unique<SizedCell>(L"a", 80, 20, 1), 1, 1);  // 1 (0,1)
    box.SetAddPosition(1, 1);
    box.AddCell(std::make_unique<SizedCell>(L"b", 80, 20, 2), 1, 1);  // 2 (1,1)
    box.SetAddPosition(0, 2);
    box.AddCell(std::make_unique<SizedCell>(L"wide", 80, 20, 3), 2, 1);  // 3 (0..1,2)
    box.SetAddPosition(0, 3);
    box.AddCell(std::make_unique<SizedCell>(L"c", 80, 20, 4), 1, 1);  // 4 (0,3)
    box.SetAddPosition(1, 3);
    box.AddCell(std::make_unique<SizedCell>(L"d", 80, 20, 5), 1, 1);  // 5 (1,3)
    CreateBox();
    // A header refuses the selection.
    EXPECT_FALSE(box.Select(0, false));
    // Starts in column 1 on purpose: the wide cell begins in column 0, and a walk that took over
    // that column would go on to cell 4 instead of 5.
    ASSERT_TRUE(box.Select(2, false));
    Run(&MyCellBox::OnKeyDown);
    EXPECT_EQ(box.GetSelectedIndex(), 3);
    Run(&MyCellBox::OnKeyDown);
    EXPECT_EQ(box.GetSelectedIndex(), 5) << "the walk keeps column 1 through the wide cell";
    Run(&MyCellBox::OnKeyDown);  // wraps to the top of column 0... past the header
    EXPECT_EQ(box.GetSelectedIndex(), 1);
    Run(&MyCellBox::OnKeyUp);    // the header above is skipped: last row of the previous column
    EXPECT_EQ(box.GetSelectedIndex(), 5);
}

TEST_F(MyCellBoxTest, SpanningCellWidensTheColumnsItSpans)
{
    box.SetAddPosition(0, 0);
    box.AddCell(std::make_unique<SizedCell>(L"a", 50, 20), 1, 1);
    box.SetAddPosition(1, 0);
    box.AddCell(std::make_unique<SizedCell>(L"b", 30, 20), 1, 1);
    box.SetAddPosition(0, 1);
    box.AddCell(std::make_unique<SizedCell>(L"wide", 201, 30), 2, 1);
    // The layout is computed here without creating a window.
    box.Relayout();
    // 80 < 201: each spanned column at least 201 / 2 + 1 = 101.
    EXPECT_EQ(box.ColumnWidths(), (std::vector<int>{101, 101}));
    // Its one row likewise: at least 30 / 1 + 1.
    EXPECT_EQ(box.RowHeights(), (std::vector<int>{20, 31}));
    // The wide cell covers both columns, 101 + 101 = 202. Half of 201 without the added 1 would
    // give 100 + 100 = 200, one pixel short of what the cell needs.
    EXPECT_EQ(box.GetCell(2)->GetRect(), (gui::Rect{6, 20, 6 + 202, 51})) << "behind the 6-pixel strip";
}

TEST_F(MyCellBoxTest, FlowModeFillsRowsOfEqualColumns)
{
    // Outside grid mode the box chooses the columns itself from the cell size and the window
    // width.
    box.SetGridMode(false);
    for (int i = 0; i < 7; ++i) {
        box.AddCell(std::make_unique<SizedCell>(L"Icon", 90, 40));
    }
    CreateBox(300, 400);
    // Content 400 - 6 = 394 wide, pitch 100: 3 columns of 100 + 94 / 3 = 131, rows of 50.
    EXPECT_EQ(box.ColumnWidths(), (std::vector<int>{131, 131, 131}));
    EXPECT_EQ(box.RowHeights(), (std::vector<int>{50, 50, 50}));
    // Cell 4 is in row 4 / 3 = 1 and column 4 % 3 = 1, hence x from 137 to 268 and y from 50 to
    // 100.
    EXPECT_EQ(box.GetCell(4)->GetRect(), (gui::Rect{6 + 131, 50, 6 + 262, 100}));
    EXPECT_EQ(box.GetCell(6)->FirstRow(), 2);
    // A narrower window lays the cells out again.
    box.Move({10, 10, 10 + 250, 310});
    driver.RunUntilIdle();
    // The width left is 250 - 6 = 244, room for two columns at a pitch of 100; cell 4 then falls
    // into row 4 / 2 = 2.
    EXPECT_EQ(box.GetColumnCount(), 2);
    EXPECT_EQ(box.GetCell(4)->FirstRow(), 2);
}

TEST_F(MyCellBoxTest, SelectionNotifiesOnceAndRepaintsTwoCells)
{
    AddColumn(30);
    CreateBox(200);
    // Creation has already painted the cells, so only the growth of the counts is compared.
    const int before0 = DrawsOf(0);
    const int before1 = DrawsOf(1);
    const int before5 = DrawsOf(5);
    int listenerCalls = 0;
    box.AddSelectionListener([&](MyCellBox&) { ++listenerCalls; });
    EXPECT_TRUE(box.Select(1, true));
    driver.RunUntilIdle();
    // Selecting the same cell again succeeds, but posts nothing, calls no listener and repaints
    // nothing.
    EXPECT_TRUE(box.Select(1, true));
    driver.RunUntilIdle();
    EXPECT_EQ(owner.Codes(), (std::vector<gui::WPARAM>{8}));
    EXPECT_EQ(listenerCalls, 1);
    // The cell that lost the selection and the one that gained it are each drawn once.
    EXPECT_EQ(DrawsOf(0), before0 + 1);
    EXPECT_EQ(DrawsOf(1), before1 + 1);
    EXPECT_EQ(DrawsOf(5), before5) << "cells away from the move are not drawn";
    // The valid indices are 0 to 29; one past the end and -1 are both refused.
    EXPECT_FALSE(box.Select(30, true));
    EXPECT_FALSE(box.Select(-1, true));
}

TEST_F(MyCellBoxTest, MarksFollowTheMovesWhileMarking)
{
    AddColumn(6);
    CreateBox();
    box.SetMultiSelect(true);
    box.Select(2, false);
    // From here on each move flips the mark of the cell it leaves.
    box.ToggleMarking();
    auto marks = [&] {
        std::vector<int> m;
        for (int i = 0; i < box.GetCellCount(); ++i) {
            if (box.GetCell(i)->IsMarked()) {
                m.push_back(i);
            }
        }
        return m;
    };
    box.Select(3, false);
    // Leaving 2 marks it. Leaving 3 then marks 3 as well, and leaving 2 a second time takes its
    // mark away, so only 3 remains.
    EXPECT_EQ(marks(), (std::vector<int>{2}));
    box.Select(2, false);
    EXPECT_EQ(marks(), (std::vector<int>{2, 3}));
    box.Select(1, false);
    EXPECT_EQ(marks(), (std::vector<int>{3}));

    std::vector<int> ids;
    int first = -1;
    // Gives the ids of the marked cells and the index of the first one, here id 103 at index 3.
    box.GetMarkedIds(ids, first);
    EXPECT_EQ(ids, (std::vector<int>{103}));
    EXPECT_EQ(first, 3);

    driver.RunUntilIdle();
    owner.notes.clear();
    Run(&MyCellBox::OnKeyEscape);
    EXPECT_FALSE(box.HasMarked());
    EXPECT_TRUE(owner.notes.empty()) << "escape with marks only clears them";
    // With no marks left, the second escape is an ordinary cancel.
    Run(&MyCellBox::OnKeyEscape);
    EXPECT_EQ(owner.Codes(), (std::vector<gui::WPARAM>{2}));

    // Without marks the selected cell stands in for them: index 1, id 101. With no selection
    // either, the list is empty and the index is -1.
    box.GetMarkedIds(ids, first);
    EXPECT_EQ(ids, (std::vector<int>{101}));
    EXPECT_EQ(first, 1);
    box.ClearSelection();
    box.GetMarkedIds(ids, first);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(first, -1);
}

TEST_F(MyCellBoxTest, EmptyBoxPostsNothingOnEnterOrRight)
{
    CreateBox();
    Run(&MyCellBox::OnKeyEnter);
    Run(&MyCellBox::OnKeyRight);
    Run(&MyCellBox::OnKeyDown);
    EXPECT_TRUE(owner.notes.empty());
    EXPECT_EQ(box.GetSelectedIndex(), -1);
    EXPECT_EQ(box.GetSelectedId(), 0);
    EXPECT_EQ(box.GetSelectedText(), L"");
    // Left still posts its code in an empty box, unlike Enter, Right and Down.
    Run(&MyCellBox::OnKeyLeft);
    EXPECT_EQ(owner.Codes(), (std::vector<gui::WPARAM>{3}));
}

TEST_F(MyCellBoxTest, PageMovesSumTheCellHeights)
{
    AddColumn(100);
    CreateBox(200);
    box.Select(0, false);
    Run(&MyCellBox::PageDown);
    // Ten rows of 20 only just fill the page of 200, and the move goes one row further, to 11. The
    // target row becomes the top of the page: 11 * 20 = 220.
    EXPECT_EQ(box.GetSelectedIndex(), 11);
    EXPECT_EQ(box.GetScrollOffset(), 220);
    box.Select(20, false);
    Run(&MyCellBox::PageUp);
    // The same distance upwards: 20 - 11 = 9, and 9 * 20 = 180.
    EXPECT_EQ(box.GetSelectedIndex(), 9);
    EXPECT_EQ(box.GetScrollOffset(), 180);
    box.Select(95, false);
    Run(&MyCellBox::PageDown);
    // Only four rows are left after 95, so the move stops at the last one.
    EXPECT_EQ(box.GetSelectedIndex(), 99);
    EXPECT_EQ(box.GetScrollOffset(), 2000 - 200) << "clamped at the end";
}

TEST_F(MyCellBoxTest, CustomNotificationKeepsSelectionChangesOnTheDefaultMessage)
{
    AddColumn(3);
    box.SetNotificationMessage(gui::WM_APP + 6);
    CreateBox();
    box.Select(1, false);
    Run(&MyCellBox::OnKeyEnter);
    // The selection change keeps WM_APP + 5; only Enter's note uses the message that was set.
    const std::vector<Owner::Note> expected{{gui::WM_APP + 5, 8, 77}, {gui::WM_APP + 6, 1, 77}};
    EXPECT_EQ(owner.notes, expected);
}

TEST_F(MyCellBoxTest, DragScrollsPastTheDeadZoneAndThenDoesNotActivate)
{
    AddColumn(50);
    // A single click now activates, so the first short drag below counts as one.
    box.SetDoubleClickNeeded(false);
    CreateBox(200);
    const gui::Rect r = box.SurfaceRect();
    // Row 5 of the list, as 100 / 20 = 5 while nothing is scrolled.
    const gui::Point start{r.left + 50, r.top + 100};
    driver.Drag(start, {start.x, start.y - 8});
    // A move of 8 pixels stays inside the dead zone of 10, so it does not scroll.
    EXPECT_EQ(box.GetScrollOffset(), 0);
    EXPECT_EQ(owner.Codes(), (std::vector<gui::WPARAM>{8, 1})) << "a click without scrolling activates";
    owner.notes.clear();
    driver.Advance(1000);
    driver.Drag(start, {start.x, start.y - 40});
    // The dead zone is taken off the distance: 40 - 10 = 30.
    EXPECT_EQ(box.GetScrollOffset(), 30);
    EXPECT_TRUE(owner.notes.empty()) << "the cell under the pointer was selected already";
    driver.Advance(1000);
    driver.Drag(start, {start.x, start.y + 25});
    // Dragging down scrolls back by 25 - 10 = 15, from 30 to 15. The notes are not checked here,
    // as the press now lands on row (100 + 30) / 20 = 6, not the selected one.
    EXPECT_EQ(box.GetScrollOffset(), 30 - 25 + 10);
}

TEST_F(MyCellBoxTest, ClickNeedsADoubleClickByDefault)
{
    AddColumn(5);
    CreateBox();
    // GetCellRect answers in the box's own coordinates, while clicks are given in screen
    // coordinates.
    const gui::Rect cell = box.GetCellRect(2).Offset(box.SurfaceRect().left, box.SurfaceRect().top);
    const gui::Point p{cell.left + 20, cell.top + 5};
    driver.Click(p);
    EXPECT_EQ(owner.Codes(), (std::vector<gui::WPARAM>{8}));
    // No time passes between the two clicks, so together they make a double click.
    driver.Click(p);
    EXPECT_EQ(owner.Codes(), (std::vector<gui::WPARAM>{8, 1}));
}

TEST_F(MyCellBoxTest, WheelScrollsAThirdOfALine)
{
    AddColumn(50);
    CreateBox(200);
    box.SetFocus();
    const gui::Rect r = box.SurfaceRect();
    // The step comes from the list metrics and not from the 20-pixel cells of this test.
    const int step = GetGuiMetrics().list.rowHeight / 3;
    // With a step of 0 the comparisons below would hold without any scrolling.
    ASSERT_GT(step, 0);
    driver.Wheel({r.left + 5, r.top + 5}, -1);
    driver.Wheel({r.left + 5, r.top + 5}, -1);
    EXPECT_EQ(box.GetScrollOffset(), 2 * step);
    driver.Wheel({r.left + 5, r.top + 5}, 1);
    EXPECT_EQ(box.GetScrollOffset(), step);
}

TEST_F(MyCellBoxTest, ReorderMovesTheSelectedCellAndSavesTheOrder)
{
    km7test::TempDir dir;
    const std::wstring path = km7test::WidePath(dir / "order.txt");
    ItemOrderFile store;
    store.Load(path, {});
    for (const wchar_t* text : {L"b", L"a", L"c"}) {
        box.AddCell(std::make_unique<SizedCell>(text, 50, 20));
    }
    box.SetOrderStore(&store);
    CreateBox();
    box.Select(0, false);
    // In this mode the arrow keys move the selected cell and not the selection.
    box.ToggleReorderMode();
    Run(&MyCellBox::OnKeyUp);  // the first goes round to the end
    EXPECT_EQ(box.GetSelectedText(), L"b");
    EXPECT_EQ(box.GetSelectedIndex(), 2);
    EXPECT_EQ(box.GetCell(2)->GetRect().top, 40) << "the rectangles stay in place";
    Run(&MyCellBox::OnKeyUp);
    EXPECT_EQ(box.GetSelectedIndex(), 1);
    box.DestroyWindow();
    std::ifstream in(dir / "order.txt");
    std::stringstream text;
    text << in.rdbuf();
    // Read from top to bottom, the file fits two swaps: b with c at the far end gives c a b, then
    // b with a gives c b a.
    EXPECT_EQ(text.str(), "c\nb\na\n");
}

TEST_F(MyCellBoxTest, InstrumentKeyHandlersRunTheBoxOperations)
{
    AddColumn(4);
    CreateBox();
    box.Select(0, false);
    struct Case {
        const char* name;
        Ftion* handler;
        bool repeat;
        int selected;
    };
    // The cases build on each other, each starting where the last one ended. All four rows fit on
    // the page, so page down goes to the last cell and page up to the first.
    const Case cases[] = {
        {"down", box.DownHandler(), true, 1},
        {"down again", box.DownHandler(), true, 2},
        {"up", box.UpHandler(), true, 1},
        {"page down", box.PageDownHandler(), false, 3},
        {"page up", box.PageUpHandler(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.handler->repeat, c.repeat);
        c.handler->Invoke();
        EXPECT_EQ(box.GetSelectedIndex(), c.selected);
    }
    driver.RunUntilIdle();
    owner.notes.clear();
    box.EnterHandler()->Invoke();
    // Invoked before marking starts, so there are no marks to clear and the cancel is posted.
    box.CancelHandler()->Invoke();
    box.MarkingHandler()->Invoke();
    box.ReorderHandler()->Invoke();
    driver.RunUntilIdle();
    // Switching marking and reordering on posts nothing.
    EXPECT_EQ(owner.Codes(), (std::vector<gui::WPARAM>{1, 2}));
    EXPECT_TRUE(box.IsMarking());
    EXPECT_TRUE(box.IsReorderMode());
}

// Counts the layouts of its cells.
class CountingBox : public MyCellBox {
public:
    int layouts = 0;
    void OnLayout() override { ++layouts; }
};

TEST_F(MyCellBoxTest, CellsAddedToALiveBoxAreLaidOutOnceWhenSomethingNeedsTheLayout)
{
    CountingBox counting;
    ASSERT_TRUE(counting.CreateBox(&owner, {10, 10, 410, 110}, 78));
    driver.RunUntilIdle();
    int count = 0;
    auto add = [&](int n) {
        // count runs on across all the queries, so after each batch it is the number of rows in
        // the box.
        for (int i = 0; i < n; ++i, ++count) {
            counting.AddCell(std::make_unique<SizedCell>(L"row", 100, 20, count));
        }
    };
    struct Query {
        const char* name;
        std::function<void()> run;
    };
    // Each entry needs up-to-date positions in its own way, and each has to trigger the pending
    // layout by itself.
    const Query queries[] = {
        {"total height", [&] { EXPECT_EQ(counting.GetTotalHeight(), 20 * count); }},
        {"cell rectangle", [&] { EXPECT_EQ(counting.GetCell(count - 1)->GetRect().bottom, 20 * count); }},
        {"selection", [&] { EXPECT_TRUE(counting.Select(count - 1, true)); }},
        {"key", [&] { counting.OnKeyUp(); }},
        {"paint", [&] { driver.RunUntilIdle(); }},
        {"explicit layout", [&] { counting.Relayout(); }},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        // Taken before the rows are added, so it shows both that adding causes no layout and that
        // the query causes exactly one.
        const int before = counting.layouts;
        add(40);
        EXPECT_EQ(counting.layouts, before) << "no layout per added cell";
        q.run();
        EXPECT_EQ(counting.layouts, before + 1);
        EXPECT_EQ(counting.RowHeights().size(), static_cast<std::size_t>(count));
        // After the first batch of 40 rows the last one is at y 780 to 800. Asking for it again
        // must not start another layout.
        EXPECT_EQ(counting.GetCell(count - 1)->GetRect(), (gui::Rect{6, 20 * (count - 1), 106, 20 * count}));
        EXPECT_EQ(counting.layouts, before + 1) << "laid out once";
    }
    // The scroll position stays inside the grown content and the page shows the rows.
    EXPECT_LE(counting.GetScrollOffset(), counting.GetTotalHeight() - counting.GetPageHeight());
    EXPECT_EQ(counting.GetPageHeight(), 100);
}

TEST_F(MyCellBoxTest, QueriesOutOfRangeGiveEmptyAnswers)
{
    // No window is created: these queries work on the cells alone.
    AddColumn(3);
    EXPECT_EQ(box.GetRowId(7), 0);
    EXPECT_FALSE(box.IsCellEnabled(-1));
    std::wstring text = L"unchanged";
    box.GetCellText(9, text);
    // An index out of range leaves the caller's text as it was.
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(box.GetCellRect(3).IsEmpty());
    EXPECT_EQ(box.FindByText(L"Cell 2"), 2);
    // The prefix is compared without regard to case.
    EXPECT_TRUE(box.SelectByPrefix(L"cELL 1"));
    EXPECT_EQ(box.GetSelectedIndex(), 1);
    // Text and id must both match; the id of that row is 102.
    EXPECT_FALSE(box.SelectByTextAndId(L"Cell 2", 5));
    EXPECT_TRUE(box.SelectByTextAndId(L"Cell 2", 102));
    box.SelectByText(L"missing");
    // A text that is not found puts the selection on the first cell.
    EXPECT_EQ(box.GetSelectedIndex(), 0);
    box.SelectNextAfterId(101);
    // Id 101 is at index 1, so the next cell is index 2.
    EXPECT_EQ(box.GetSelectedIndex(), 2);
    EXPECT_TRUE(box.IsSortedByText());
}

TEST(MyListBoxPlacementTest, PlacesTheListInsideItsBounds)
{
    struct Case {
        const char* name;
        MyListBox::Bounds bounds;
        int width, height;
        bool newStyle, keepHeight;
        gui::Rect expected;
    };
    // Bounds: min left, max right, min top, max bottom, preferred left, right anchor, preferred top,
    // bottom anchor.
    const Case cases[] = {
        {"fits", {0, 800, 0, 600, 100, 300, 50, 400}, 200, 100, false, false, {100, 50, 300, 150}},
        {"too tall below: ends at the bottom anchor", {0, 800, 0, 600, 100, 300, 550, 400}, 200, 100, false, false,
         {100, 300, 300, 400}},
        {"anchor too high: up from the bottom", {0, 800, 100, 600, 100, 300, 550, 150}, 200, 100, false, false,
         {100, 500, 300, 600}},
        {"taller than the bounds", {0, 800, 100, 600, 100, 300, 550, 150}, 200, 900, false, false, {100, 100, 300, 600}},
        {"new style takes the whole height", {0, 800, 100, 600, 100, 300, 200, 150}, 200, 50, true, false,
         {100, 100, 300, 600}},
        {"new style keeping the height", {0, 800, 100, 600, 100, 300, 200, 150}, 200, 50, true, true, {100, 200, 300, 250}},
        {"too wide: left of the right anchor", {0, 800, 0, 600, 700, 750, 0, 0}, 200, 50, false, false, {550, 0, 750, 50}},
        {"wider than the bounds", {10, 300, 0, 600, 100, 200, 0, 0}, 500, 50, false, false, {10, 0, 300, 50}},
    };
    // A list that would pass the bottom is set to end at the bottom anchor: 550 + 100 > 600, so it
    // spans 300 to 400. If that would start above the top bound, as 150 - 100 = 50 < 100 does, it
    // ends at the lower bound instead, and it is cut to the bounds when taller than them. Sideways
    // the right anchor works the same way: 700 + 200 > 800, so it spans 550 to 750.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MyListBox::Bounds b = c.bounds;
        EXPECT_EQ(MyListBox::Place(b, c.width, c.height, c.newStyle, c.keepHeight), c.expected);
    }
}

class MyListBoxTest : public keytest::MainWindowFixture {
protected:
    MyListBoxTest() : MainWindowFixture(1) {}
};

TEST_F(MyListBoxTest, UpdateLayoutSizesTheListToItsRowsAtTheBottomAnchor)
{
    MyListBox list;
    for (int i = 0; i < 10; ++i) {
        list.AddTextRow(L"Row " + std::to_wstring(i), i);
    }
    ASSERT_TRUE(list.Create({100, 100, 400, 700}, &main, &main, 5));
    // The arguments come in the order of Bounds. Starting at 650, ten rows would pass the lower
    // bound of 700, so the list ends at the bottom anchor of 500.
    list.SetBoundsAndLayout(0, 1280, 0, 700, 100, 600, 650, 500);
    // The window is 2 pixels larger than its rows, and likewise 2 wider than its columns.
    const int height = list.GetTotalHeight() + 2;
    EXPECT_EQ(list.NormalRect().bottom, 500);
    EXPECT_EQ(list.NormalRect().Height(), height);
    EXPECT_EQ(list.NormalRect().left, 100);
    EXPECT_EQ(list.NormalRect().Width(), list.ColumnPositions().back() + 2);
    list.SelectFirstEnabled();
    EXPECT_EQ(list.GetSelectedId(), 0);
    // The free area is what remains to the right of the list, over the full height of the bounds.
    EXPECT_EQ(list.GetFreeArea(), (gui::Rect{list.NormalRect().right, 0, 1280, 700}));
}

}  // namespace
