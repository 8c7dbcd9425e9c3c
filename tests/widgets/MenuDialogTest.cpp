/*
 * Runs a small menu in both interface styles and checks its place on the screen, its first
 * selection, its soft-key labels and the ways it ends. ThreeItems supplies the cells; each test
 * queues its keys with Script, calls DoModal and reads the result, 1 for an accepted cell and 2
 * for a cancelled menu. Values that exist only while the menu is open are read by a queued step.
 */
#include "widgets/MenuDialog.hpp"

#include "DialogFixture.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace widgets;

namespace {

// A header and three items in one column; ids 10, 11, 12.
class ThreeItems : public MenuDialog {
public:
    // Read when the cells are built, so a test sets it before DoModal.
    bool secondSelectable = true;
    void BuildCells() override
    {
        // The header goes to the starting position and gets index 0; the items below it get
        // indices 1 to 3, one row each.
        CellBox().AddCell(std::make_unique<MyHeaderCell>(L"Apps"));
        CellBox().SetAddPosition(0, 1);
        CellBox().AddCell(std::make_unique<MyTextCell>(L"FFT", 10, secondSelectable));
        CellBox().SetAddPosition(0, 2);
        CellBox().AddCell(std::make_unique<MyTextCell>(L"Orbit", 11));
        CellBox().SetAddPosition(0, 3);
        CellBox().AddCell(std::make_unique<MyTextCell>(L"Trend", 12));
    }
};

class MenuDialogTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    MenuDialogTest() : DialogFixture(GetParam()) {}
    // Style 2 and up is the new look.
    bool NewStyle() const { return GetParam() >= 2; }
};

TEST_P(MenuDialogTest, CoversTheScreenAreaWithCellOneSelected)
{
    ThreeItems menu;
    gui::Rect rect;
    gui::Rect box;
    // Neither a valid index nor the -1 of an empty selection, so a step that never ran shows up.
    int selected = -2;
    Script({[&] {
                rect = menu.NormalRect();
                box = menu.CellBox().NormalRect();
                selected = menu.CellBox().GetSelectedIndex();
            },
            Key(gui::VK_ESCAPE)});
    EXPECT_EQ(menu.DoModal(), 2);
    const gui::Rect area = GetGuiMetrics().contentArea;
    // The top edge is fixed at 2, while the other three sides follow the content area.
    EXPECT_EQ(rect, (gui::Rect{area.left, 2, area.right, area.bottom}));
    EXPECT_EQ(box, (gui::Rect{0, 0, rect.Width(), rect.Height()}));
    EXPECT_EQ(selected, 1);
}

// In the new style the Esc and Enter keys say what they do under their pictures.
TEST_P(MenuDialogTest, EscAndEnterAreLabelledInTheNewStyle)
{
    if (!NewStyle()) {
        GTEST_SKIP() << "the old style's soft keys carry their own texts";
    }
    ThreeItems menu;
    std::wstring esc, enter;
    Script({[&] {
                // The labels are read while the menu is up, since it is the menu that sets them.
                esc = FnKeyBar::GetKeyLabel(FnKeyBar::ESC);
                enter = FnKeyBar::GetKeyLabel(FnKeyBar::ENTER);
            },
            Key(gui::VK_ESCAPE)});
    EXPECT_EQ(menu.DoModal(), 2);
    EXPECT_EQ(esc, texts::Buttons.Cancel);
    EXPECT_EQ(enter, texts::Buttons.Ok);
}

TEST_P(MenuDialogTest, EnterActivatesTheSelectedCell)
{
    ThreeItems menu;
    if (NewStyle()) {
        // The menu opens on id 10; Down moves to 11 before Enter accepts it.
        Script({Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
        EXPECT_EQ(menu.DoModal(), 1);
        EXPECT_EQ(menu.GetSelectedId(), 11);
    } else {
        Script({Key(gui::VK_RETURN)});
        EXPECT_EQ(menu.DoModal(), 1);
        EXPECT_EQ(menu.GetSelectedId(), 10);
    }
}

TEST_P(MenuDialogTest, HomeEndsWithTwoAndSendsTheMainWindowHome)
{
    ThreeItems menu;
    if (NewStyle()) {
        Script({Key(gui::VK_HOME)});
        EXPECT_EQ(menu.DoModal(), 2);
        // The menu's loop has ended before main handled the message, so it is still in the queue.
        EXPECT_TRUE(driver.ui().IsMessageWaiting(main.handle(), gui::WM_APP + 0x24));
    } else {
        // The old style has no Home key: the menu still runs; Esc ends it.
        bool running = false;
        // The step after Home notes whether the loop survived the key; Esc then ends it.
        Script({Key(gui::VK_HOME), [&] { running = menu.IsInLoop(); }, Key(gui::VK_ESCAPE)});
        EXPECT_EQ(menu.DoModal(), 2);
        EXPECT_TRUE(running);
        EXPECT_FALSE(driver.ui().IsMessageWaiting(main.handle(), gui::WM_APP + 0x24));
    }
}

TEST_P(MenuDialogTest, DisabledCellOneKeepsTheFirstSelection)
{
    ThreeItems menu;
    menu.secondSelectable = false;
    int selected = -2;
    Script({[&] { selected = menu.CellBox().GetSelectedIndex(); }, Key(gui::VK_ESCAPE)});
    menu.DoModal();
    // Cell 1 refuses the selection, so index 0 stays selected although it is the header.
    EXPECT_EQ(selected, 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, MenuDialogTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
