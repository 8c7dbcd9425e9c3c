/*
 * Checks that drawing through DoubleBufPaintDC stays off the screen until the context ends, and
 * that just the update area is copied then. A child window fills its whole client area with one
 * colour and keeps the paint rectangle, and the tests read single screen pixels at the borders.
 * The last test does the same with a window that has no client area.
 */
#include "widgets/DoubleBufPaintDC.hpp"

#include "support/GuiDriver.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// Fills its whole client area through the double buffer, whatever the update area.
class FillWindow : public gui::Window {
public:
    gui::COLORREF colour = gui::Rgb(255, 0, 0);
    gui::Rect lastPaintRect;
    int paints = 0;

protected:
    void OnPaint(gui::PaintDc& paintDc) override
    {
        DoubleBufPaintDC dc(*this, paintDc);
        lastPaintRect = dc.PaintRect();
        ++paints;
        // Screen pixel (15, 15) is client point (5, 5) of the child at (10, 10), inside both the
        // first full paint and the later 20 by 10 update.
        dc.FillRect(dc.ClientRect(), gui::Brush::Solid(colour));
        // Drawing nothing on screen before the context ends.
        EXPECT_NE(gui::Ui::Get()->Screen().Pixel(15, 15), colour);
    }
};

struct DoubleBufPaintDCTest : testing::Test {
    gui::test::Driver driver;
    gui::TopWindow top;
    void SetUp() override { ASSERT_TRUE(top.CreateTop({0, 0, 200, 200}, gui::WS_VISIBLE, L"t")); }
};

TEST_F(DoubleBufPaintDCTest, OnlyTheUpdateAreaChangesOnTheScreen)
{
    FillWindow window;
    ASSERT_TRUE(window.Create(&top, {10, 10, 110, 60}, gui::WS_CHILD | gui::WS_VISIBLE, 1));
    driver.RunUntilIdle();
    ASSERT_GE(window.paints, 1);
    const gui::Bitmap& screen = driver.ui().Screen();
    EXPECT_EQ(screen.Pixel(10, 10), gui::Rgb(255, 0, 0));
    EXPECT_EQ(screen.Pixel(109, 59), gui::Rgb(255, 0, 0));
    EXPECT_NE(screen.Pixel(110, 60), gui::Rgb(255, 0, 0));

    window.colour = gui::Rgb(0, 0, 255);
    window.InvalidateRect({0, 0, 20, 10}, false);
    driver.RunUntilIdle();
    EXPECT_EQ(window.lastPaintRect, (gui::Rect{0, 0, 20, 10}));
    // Client point (19, 9) is the last one inside the update area; (20, 9) and (5, 10) lie just
    // outside and must keep the old red.
    EXPECT_EQ(screen.Pixel(10 + 19, 10 + 9), gui::Rgb(0, 0, 255));
    EXPECT_EQ(screen.Pixel(10 + 20, 10 + 9), gui::Rgb(255, 0, 0));
    EXPECT_EQ(screen.Pixel(10 + 5, 10 + 10), gui::Rgb(255, 0, 0));
}

TEST_F(DoubleBufPaintDCTest, EmptyClientGetsNoBitmapAndCopiesNothing)
{
    FillWindow window;
    ASSERT_TRUE(window.Create(&top, {30, 30, 30, 30}, gui::WS_CHILD | gui::WS_VISIBLE, 1));
    driver.RunUntilIdle();
    const gui::COLORREF before = driver.ui().Screen().Pixel(30, 30);
    gui::PaintDc paintDc(window, {30, 30}, {gui::Rect{0, 0, 200, 200}}, {0, 0, 0, 0});
    {
        // The inner block ends the context, and with it any copying, before the pixel is compared.
        DoubleBufPaintDC dc(window, paintDc);
        EXPECT_FALSE(dc.IsValid());
        dc.FillRect({0, 0, 50, 50}, gui::Brush::Solid(gui::Rgb(0, 255, 0)));
    }
    EXPECT_EQ(driver.ui().Screen().Pixel(30, 30), before);
}

}  // namespace
