/*
 * Feeds rows and key calls to the selection list and checks what its owner is told and how sorting
 * treats the selection. Each test creates the list on the main window, adds rows of text and id,
 * and moves the selection by direct calls. Messages to the owner are recorded by a small child
 * window, and the loop runs before the record is read.
 */
#include "widgets/MySelectDlg.hpp"

#include "KeyBarFixture.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

class MySelectDlgTest : public keytest::MainWindowFixture {
protected:
    MySelectDlgTest() : MainWindowFixture(2) {}

    std::vector<std::wstring> Texts(const MySelectDlg& list) const
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < list.RowCount(); ++i) {
            std::wstring text;
            list.GetCellText(i, text);
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(MySelectDlgTest, ChoosingARowGoesOutAsTheSelectListMessageAndSelectionChangesAsTheMenuMessage)
{
    struct Owner : gui::Window {
        std::vector<std::pair<gui::UINT, gui::WPARAM>> got;
        gui::LRESULT WindowProc(const gui::Msg& msg) override
        {
            if (msg.id == gui::WM_APP + 5 || msg.id == gui::WM_APP + 6) {
                got.emplace_back(msg.id, msg.wParam);
            }
            return gui::Window::WindowProc(msg);
        }
    } sink;
    ASSERT_TRUE(sink.Create(&main, {0, 0, 10, 10}, gui::WS_CHILD));
    MySelectDlg list;
    ASSERT_TRUE(list.Create({100, 100, 500, 400}, &main, &sink, 7));
    list.AddTextRow(L"a", 1);
    list.AddTextRow(L"b", 2);
    list.SelectFirstEnabled();
    driver.RunUntilIdle();
    // Selecting the first row may already have sent a message, so the record starts afresh here.
    sink.got.clear();
    list.OnKeyDown();
    list.OnKeyEnter();
    driver.RunUntilIdle();
    // In the order of the two calls. Neither value is the id of the chosen row, which is 2.
    const std::vector<std::pair<gui::UINT, gui::WPARAM>> expected = {{gui::WM_APP + 5, 8}, {gui::WM_APP + 6, 1}};
    EXPECT_EQ(sink.got, expected);
}

TEST_F(MySelectDlgTest, SortingKeepsTheSelectedRowAndSwitchingBackRestoresTheOrder)
{
    MySelectDlg list;
    ASSERT_TRUE(list.Create({100, 100, 500, 400}, &main, nullptr, 7));
    list.AddTextRow(L"pear", 1);
    list.AddTextRow(L"apple", 2);
    list.AddTextRow(L"fig", 3);
    list.SelectById(3);
    list.ToggleSort();
    EXPECT_TRUE(list.IsSorted());
    EXPECT_EQ(Texts(list), (std::vector<std::wstring>{L"apple", L"fig", L"pear"}));
    // The selection follows the row, not its position: fig moves from index 2 to 1 and stays
    // selected.
    EXPECT_EQ(list.GetSelectedId(), 3);
    list.OnKeyDown();
    EXPECT_EQ(list.GetSelectedId(), 1);
    list.ToggleSort();
    EXPECT_FALSE(list.IsSorted());
    EXPECT_EQ(Texts(list), (std::vector<std::wstring>{L"pear", L"apple", L"fig"}));
    // Pear was last in the sorted order and is first again, so the index drops from 2 to 0 while
    // the id stays 1.
    EXPECT_EQ(list.GetSelectedId(), 1);
    EXPECT_EQ(list.GetSelectedIndex(), 0);
}

}  // namespace
