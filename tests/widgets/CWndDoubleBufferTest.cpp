/*
 * Checks windows that keep their picture in a bitmap and copy it to the screen when painted, and a
 * frame that places a child window inside its border. Painter counts layouts, draws and paints,
 * which separates the two halves of the work: Redraw draws into the bitmap at once, while the copy
 * waits until the driver runs or PaintNow is called. Results are read as pixels from the driver's
 * screen.
 */
#include "widgets/CWndDoubleBuffer.hpp"

#include "support/GuiDriver.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace k6120;
using namespace gui;

namespace {

// Fills its picture with a colour that changes with every Draw.
class Painter : public CWndDoubleBuffer {
public:
    void Layout(int width, int height) override { layouts.push_back({width, height}); }
    void Draw(Dc& dc) override
    {
        ++draws;
        dc.FillSolid({0, 0, Width(), Height()}, colour);
    }
    std::vector<Size> layouts;
    int draws = 0;
    // Draw uses the value set at that moment, so a test can tell by the pixel which Draw it sees.
    COLORREF colour = Rgb(255, 0, 0);

protected:
    void OnPaint(PaintDc& dc) override
    {
        ++paints;
        // The base class does the copying; without this call the counter would rise and the screen
        // stay unchanged.
        CWndDoubleBuffer::OnPaint(dc);
    }

public:
    int paints = 0;
};

struct CWndDoubleBufferTest : ::testing::Test {
    // Declared before the window so that it is destroyed after it.
    test::Driver driver;
    TopWindow top;
    void SetUp() override { ASSERT_TRUE(top.CreateTop({0, 0, 400, 300}, WS_VISIBLE | WS_CLIPCHILDREN, L"test")); }
};

}  // namespace

TEST_F(CWndDoubleBufferTest, EmptySizeRebuildsWithoutLayoutThenLaysOutOnce)
{
    Painter w;
    // Left equals right and top equals bottom, so the size is 0 by 0: no layout and no bitmap
    // until the move makes it 10 by 10.
    ASSERT_TRUE(w.Create(&top, {10, 10, 10, 10}, 5));
    EXPECT_TRUE(w.layouts.empty());
    EXPECT_TRUE(w.Picture().IsNull());
    // Painting before any picture exists copies nothing and does not draw.
    driver.RunUntilIdle();
    EXPECT_EQ(w.draws, 0);
    w.Move({10, 10, 20, 20});
    ASSERT_EQ(w.layouts.size(), 1u);
    EXPECT_EQ(w.layouts[0], (Size{10, 10}));
    EXPECT_EQ(w.Picture().GetSize(), (Size{10, 10}));
    EXPECT_EQ(w.Id(), 5u);
    EXPECT_EQ(w.Style() & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
}

TEST_F(CWndDoubleBufferTest, TwoRedrawsGiveOnePaintShowingTheSecond)
{
    Painter w;
    ASSERT_TRUE(w.Create(&top, {20, 20, 120, 70}, 1));
    driver.RunUntilIdle();
    const int paints = w.paints;
    w.Redraw();
    w.colour = Rgb(0, 0, 255);
    w.Redraw();
    driver.RunUntilIdle();
    // Both Redraws draw, but their repaints merge into one, which copies the bitmap as the second
    // left it.
    EXPECT_EQ(w.paints, paints + 1);
    EXPECT_EQ(w.draws, 2);
    EXPECT_EQ(driver.ui().Screen().Pixel(25, 25), Rgb(0, 0, 255));
    // Right and bottom are exclusive: in a window up to (120, 70) this is the last pixel, so the
    // whole area was copied.
    EXPECT_EQ(driver.ui().Screen().Pixel(119, 69), Rgb(0, 0, 255));
    // A repaint (covered and shown again) copies without drawing.
    w.Invalidate(true);
    driver.RunUntilIdle();
    EXPECT_EQ(w.draws, 2);
    EXPECT_EQ(driver.ui().Screen().Pixel(60, 40), Rgb(0, 0, 255));
}

TEST_F(CWndDoubleBufferTest, ResizeKeepsBitmapRectAndRegionTogether)
{
    Painter w;
    ASSERT_TRUE(w.Create(&top, {0, 0, 200, 100}, 1));
    w.Move({0, 0, 300, 150});
    EXPECT_EQ(w.ClientRectangle(), (Rect{0, 0, 300, 150}));
    EXPECT_EQ(w.FrameRegion().Box(), (Rect{0, 0, 300, 150}));
    EXPECT_EQ(w.Picture().GetSize(), (Size{300, 150}));
    w.Redraw();
    driver.RunUntilIdle();
    EXPECT_EQ(driver.ui().Screen().Pixel(299, 149), Rgb(255, 0, 0));
    EXPECT_EQ(driver.ui().Screen().Pixel(300, 150), Rgb(0, 0, 0));
}

TEST_F(CWndDoubleBufferTest, PaintNowCopiesAtOnce)
{
    Painter w;
    ASSERT_TRUE(w.Create(&top, {0, 0, 50, 50}, 1));
    driver.RunUntilIdle();
    w.colour = Rgb(0, 255, 0);
    // Drawing straight into the memory DC asks for no repaint; PaintNow brings it to the screen
    // without the driver running.
    w.Draw(w.MemoryDc());
    w.PaintNow();
    EXPECT_EQ(driver.ui().Screen().Pixel(10, 10), Rgb(0, 255, 0));
}

TEST_F(CWndDoubleBufferTest, BitmapWindowIgnoresEmptySizes)
{
    CWndBitmap w;
    ASSERT_TRUE(w.Create(&top, {0, 0, 40, 30}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_NE(w.MemoryDc(), nullptr);
    w.MemoryDc()->FillSolid({0, 0, 40, 30}, Rgb(9, 9, 9));
    // A width of 0 must not replace the bitmap, which stays at 40 by 30.
    w.Move({0, 0, 0, 30});
    EXPECT_EQ(w.Picture().GetSize(), (Size{40, 30}));
    w.Move({0, 0, 60, 30});
    EXPECT_EQ(w.Picture().GetSize(), (Size{60, 30}));
    w.MemoryDc()->FillSolid({0, 0, 60, 30}, Rgb(1, 2, 3));
    w.Invalidate(false);
    driver.RunUntilIdle();
    // This pixel lies in the part gained by growing from 40 to 60.
    EXPECT_EQ(driver.ui().Screen().Pixel(59, 29), Rgb(1, 2, 3));
}

TEST_F(CWndDoubleBufferTest, FramedWindowPlacesItsChildInsideTheFrame)
{
    CWndFramed frame(&top, {0, 0, 10, 10});
    ASSERT_TRUE(frame.IsLive());
    frame.Move({0, 0, 100, 50});  // without a child: nothing to place
    Window child;
    ASSERT_TRUE(child.Create(&frame, {0, 0, 5, 5}, WS_CHILD | WS_VISIBLE, 2));
    frame.SetFrameWidth(3);
    frame.SetColour(Rgb(0, 200, 0));
    frame.Move({0, 0, 100, 50});
    // The frame was 100 by 50 before its width became 3, so the move above changes no size. Going
    // to 51 and back does, and the child is placed with the new width: 3 from each side, up to 97
    // and 47.
    frame.Move({0, 0, 100, 51});
    frame.Move({0, 0, 100, 50});
    EXPECT_EQ(frame.GetInnerRect(), (Rect{3, 3, 97, 47}));
    EXPECT_EQ(child.NormalRect(), (Rect{3, 3, 97, 47}));
    driver.RunUntilIdle();
    EXPECT_EQ(driver.ui().Screen().Pixel(1, 1), Rgb(0, 200, 0));
    EXPECT_EQ(driver.ui().Screen().Pixel(99, 49), Rgb(0, 200, 0));
}
