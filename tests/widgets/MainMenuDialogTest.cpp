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
