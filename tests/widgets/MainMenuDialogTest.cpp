#include "widgets/MainMenuDialog.hpp"

#include "DialogFixture.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgets;

namespace {

struct Cell {
    std::wstring text;
    int id;
    int column;
    int row;
    int lastRow;
    bool enabled;
    friend bool operator==(const Cell&, const Cell&) = default;
};

std::ostream& operator<<(std::ostream& os, const Cell& c)
{
    return os << "{" << std::string(c.text.begin(), c.text.end()) << ", id " << c.id << ", column " << c.column
              << ", rows " << c.row << "-" << c.lastRow << (c.enabled ? "" : ", disabled") << "}";
}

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
        menu.BuildCells();
        EXPECT_EQ(CellsOf(menu), c.cells);
        for (int i = 0; i < menu.CellBox().GetCellCount(); ++i) {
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
    Script({[&] {
                driver.RunUntilIdle();
                const MyCellBox& box = menu.CellBox();
                const gui::Rect surface = box.SurfaceRect();
                const std::vector<int>& columnX = box.ColumnPositions();
                const gui::COLORREF colour = GetGuiMetrics().colours.cellText[0];
                int top = 0;
                for (int height : box.RowHeights()) {
                    const int y = surface.top + top + height / 2;
                    top += height;
                    lines.push_back({});
                    for (std::size_t column = 0; column < 4 && column < columnX.size(); ++column) {
                        lines.back().push_back(driver.ui().Screen().Pixel(surface.left + columnX[column], y) == colour);
                    }
                }
                keytest::ExpectScreenMatchesReference(driver, "mainmenu_new.png");
            },
            Key(gui::VK_RIGHT), Key(gui::VK_RETURN)});
    EXPECT_EQ(menu.DoModal(), 1);
    EXPECT_EQ(menu.GetSelectedId(), 2);

    // Column 1 from the second row down, column 2 over the whole height; no others.
    const std::vector<std::vector<bool>> expected{
        {false, false, true, false}, {false, true, true, false}, {false, true, true, false}};
    EXPECT_EQ(lines, expected);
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
            EndModalLoop(7);
        }
    }
};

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
        const EnableStates initial = states();

        EnableStates during{};
        bool onTop = false;
        Script({[&] {
                    during = states();
                    onTop = parent.FirstChild() == &child;
                    child.SetFocus();
                },
                Key(gui::VK_ESCAPE)});
        EXPECT_EQ(RunChildModal(child), 7);
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(during, (EnableStates{true, false, false, false, true, false}));
        EXPECT_TRUE(onTop);
        EXPECT_EQ(states(), initial);
        main.EnableCloseCommand(true);
    }
}

TEST_F(MainMenuDialogTest, RunChildModalOfAWindowThatIsNotLiveAnswersTwo)
{
    ModalChild child;
    EXPECT_EQ(RunChildModal(child), 2);
    EXPECT_TRUE(main.CloseCommandEnabled());
}

}  // namespace
