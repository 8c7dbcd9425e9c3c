/*
 * Runs the window helper functions on windows of the gui library under a test driver, which
 * supplies the clock and the input. The fixture gives each test a visible top window at (10, 20);
 * the tests hang child windows below it, call the helpers and read the outcome back from the
 * windows. Message handling is observed through a window subclass that counts what reaches it.
 */
#include "utils/WindowHelpers.hpp"

#include "platform/gui/Controls.hpp"
#include "support/GuiDriver.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using gui::Window;

// Counts messages by kind and then passes each on to the base class, so the window still behaves
// as usual while being watched.
class Counting : public Window {
public:
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_LBUTTONDOWN) {
            ++input;
        } else if (msg.id == gui::WM_TIMER) {
            ++timers;
        } else if (msg.id == gui::WM_PAINT) {
            ++paints;
        } else if (msg.id == gui::WM_APP + 5) {
            ++posts;
        }
        return Window::WindowProc(msg);
    }
    int input = 0, timers = 0, paints = 0, posts = 0;
};

struct WindowHelpersTest : ::testing::Test {
    // Declared before the window, so it is constructed first and destroyed last.
    gui::test::Driver driver;
    gui::TopWindow top;
    void SetUp() override { ASSERT_TRUE(top.CreateTop({10, 20, 410, 320}, gui::WS_VISIBLE, L"top")); }
};

TEST_F(WindowHelpersTest, GeometryOfLiveAndDestroyedWindows)
{
    Window w;
    ASSERT_TRUE(w.Create(&top, {5, 6, 105, 56}, gui::WS_CHILD | gui::WS_VISIBLE));
    EXPECT_EQ(utils::GetClientWidth(&w), 100);
    EXPECT_EQ(utils::GetClientHeight(&w), 50);
    // The parent's origin (10, 20) is added: 5 + 10 = 15 and 6 + 20 = 26. The normal rectangle
    // below stays in parent coordinates.
    EXPECT_EQ(utils::GetClientRectOnScreen(&w), (utils::Rect{15, 26, 115, 76}));
    EXPECT_EQ(utils::GetNormalWindowRect(&w), (utils::Rect{5, 6, 105, 56}));
    EXPECT_EQ(utils::GetNormalTopLeft(&w), (utils::Point{5, 6}));
    EXPECT_EQ(utils::GetNormalBottom(&w), 56);
    Window other;
    ASSERT_TRUE(other.Create(&top, {0, 0, 1, 1}, gui::WS_CHILD | gui::WS_VISIBLE));
    // Puts the other window in front first, so the check after the copy shows that the position is
    // taken over but not the stacking order.
    other.BringToTop();
    utils::CopyNormalPosition(&w, &other);
    EXPECT_EQ(other.NormalRect(), w.NormalRect());
    EXPECT_EQ(top.FirstChild(), &other);
    utils::BringToTop(&w);
    EXPECT_EQ(top.FirstChild(), &w);
    // The C++ object lives on without a window, and the helpers answer with zero or empty text, as
    // GetClientWidth also does for null.
    w.DestroyWindow();
    EXPECT_EQ(utils::GetClientWidth(&w), 0);
    EXPECT_EQ(utils::GetClientWidth(nullptr), 0);
    EXPECT_EQ(utils::GetWindowText(&w), L"");
}

TEST_F(WindowHelpersTest, FindsChildrenByTextClassAndOrder)
{
    Window a, b, aChild, aGrandchild;
    gui::StaticControl label, hiddenLabel;
    ASSERT_TRUE(a.Create(&top, {0, 0, 50, 50}, gui::WS_CHILD | gui::WS_VISIBLE, 1, L"a"));
    ASSERT_TRUE(b.Create(&top, {60, 0, 90, 50}, gui::WS_CHILD | gui::WS_VISIBLE, 2, L"target"));
    ASSERT_TRUE(aChild.Create(&a, {0, 0, 10, 10}, gui::WS_CHILD | gui::WS_VISIBLE, 3, L"x"));
    ASSERT_TRUE(aGrandchild.Create(&aChild, {0, 0, 5, 5}, gui::WS_CHILD | gui::WS_VISIBLE, 4, L"target"));
    ASSERT_TRUE(label.Create(&top, {0, 60, 50, 80}, gui::WS_CHILD | gui::WS_VISIBLE, 5, L"Label"));
    // Created without WS_VISIBLE, so the last argument of FindChildWindows decides whether it is
    // found: false gives both labels, true only the first.
    ASSERT_TRUE(hiddenLabel.Create(&top, {0, 90, 50, 99}, gui::WS_CHILD, 6, L"Label"));
    // An earlier sibling's descendant wins over a later direct child.
    EXPECT_EQ(utils::FindChildByText(&top, L"target"), &aGrandchild);
    EXPECT_EQ(utils::FindChildByText(&top, L"none"), nullptr);
    EXPECT_EQ(utils::FindChildWindows(&top, L"Static", L"Label", false).size(), 2u);
    EXPECT_EQ(utils::FindChildWindows(&top, L"Static", nullptr, true), (std::vector<Window*>{&label}));
    // Null class and text match any window, but only the four direct children count; aChild and
    // aGrandchild are left out.
    EXPECT_EQ(utils::FindChildWindows(&top, nullptr, nullptr, false).size(), 4u);

    EXPECT_TRUE(utils::IsBeforeOnScreen(&a, &b));
    EXPECT_FALSE(utils::IsBeforeOnScreen(&b, &a));
    // The row decides before the column: b lies further right than the label but higher up. The
    // parent and child below share a corner, and neither comes before the other.
    EXPECT_TRUE(utils::IsBeforeOnScreen(&b, &label));
    EXPECT_FALSE(utils::IsBeforeOnScreen(&a, &aChild));
    EXPECT_FALSE(utils::IsBeforeOnScreen(&aChild, &a));
}

TEST_F(WindowHelpersTest, TextSizeUsesTheWindowsFont)
{
    Window w;
    ASSERT_TRUE(w.Create(&top, {0, 0, 10, 10}, gui::WS_CHILD, 0, L"Caption"));
    w.SetFont(gui::Font::Pixel(L"Arial", 12));
    const utils::Size small = utils::GetWindowTextSize(&w);
    w.SetFont(gui::Font::Pixel(L"Arial", 24));
    const utils::Size large = utils::GetWindowTextSize(&w);
    EXPECT_GT(large.cx, small.cx);
    EXPECT_EQ(large.cy, w.GetFont().Metrics().tmHeight);
    EXPECT_EQ(utils::GetWindowTextWidth(&w, 10), large.cx + 10);
}

TEST_F(WindowHelpersTest, ForceFocusReachesIntoADisabledParent)
{
    Window dialogParent, control, other;
    ASSERT_TRUE(dialogParent.Create(&top, {0, 0, 100, 100}, gui::WS_CHILD | gui::WS_VISIBLE));
    ASSERT_TRUE(control.Create(&dialogParent, {0, 0, 10, 10}, gui::WS_CHILD | gui::WS_VISIBLE));
    ASSERT_TRUE(other.Create(&top, {0, 0, 10, 10}, gui::WS_CHILD | gui::WS_VISIBLE));
    other.SetFocus();
    dialogParent.Enable(false);
    // An ordinary SetFocus is refused while the parent is disabled; ForceFocus gets past this, and
    // the parent is still disabled afterwards.
    EXPECT_FALSE(control.SetFocus());
    utils::ForceFocus(&control);
    EXPECT_TRUE(control.HasFocus());
    EXPECT_FALSE(dialogParent.IsEnabled());
    utils::ForceFocus(&control);
    EXPECT_TRUE(control.HasFocus());
}

TEST_F(WindowHelpersTest, PumpMessagesDropsInputAndHandlesTheRest)
{
    Counting w;
    ASSERT_TRUE(w.Create(&top, {0, 0, 50, 50}, gui::WS_CHILD | gui::WS_VISIBLE));
    w.SetFocus();
    driver.RunUntilIdle();
    // Creation and focus have been worked off by now, so counting restarts here and the single
    // paint expected below belongs to Invalidate.
    w.paints = 0;
    w.SetTimer(1, 10);
    driver.clock().SetNow(driver.clock().Now() + 10);
    driver.ui().InjectInput({gui::InputEvent::Kind::KeyDown, gui::VK_F1});
    driver.ui().InjectInput({gui::InputEvent::Kind::MouseDown, 0, 0, false, {}, {5, 5}});
    w.Post(gui::WM_APP + 5);
    w.Invalidate();
    utils::PumpMessages();
    EXPECT_EQ(w.input, 0);
    EXPECT_EQ(w.posts, 1);
    EXPECT_EQ(w.paints, 1);
    EXPECT_EQ(w.timers, 1);
    // Shows that PumpMessages threw the input away and did not merely leave it queued.
    driver.RunUntilIdle();
    EXPECT_EQ(w.input, 0);
}

}  // namespace
