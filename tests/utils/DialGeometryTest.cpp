/*
 * Checks the drawing helpers for dials: where a point at a given angle lands, and whether turned
 * text stays centred on its point. The text is judged by the pixels it lights in a memory bitmap.
 */
#include "utils/DrawHelpers.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DialGeometryTest, PolarPointTurnsClockwiseOnTheScreen)
{
    struct Case {
        double degrees;
        gui::Point expected;
    };
    const gui::Point centre{100, 50};
    // Y grows downwards, so 90 degrees lies below the centre. At 45 degrees the offset is 10 *
    // 0.7071 = 7.07 on both axes, which rounds to 7.
    const Case cases[] = {{0, {110, 50}}, {90, {100, 60}}, {180, {90, 50}}, {-90, {100, 40}}, {45, {107, 57}}, {360, {110, 50}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const gui::Point p = utils::PolarPoint(centre, 10, c.degrees);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(DialGeometryTest, TurnedTextIsCentredOnItsPoint)
{
    gui::MemoryDc dc(gui::Bitmap::Create(200, 200));
    dc.FillRect({0, 0, 200, 200}, gui::Brush::Solid(0));
    dc.Select(gui::Font::Pixel(L"Arial", 20));
    dc.SetTextColor(gui::Rgb(255, 255, 255));
    dc.SetBkMode(gui::TRANSPARENT);
    for (const float degrees : {0.0f, 90.0f, 200.0f}) {
        SCOPED_TRACE(degrees);
        // Cleared for each angle, or the pixels of the previous text would shift the average.
        dc.FillRect({0, 0, 200, 200}, gui::Brush::Solid(0));
        utils::DrawAngleScale(dc, L"MMMMMM", {100, 100}, degrees);
        // The centre of the lit pixels lies on the point (within a few pixels of glyph shapes).
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (dc.GetPixel({x, y}) != 0) {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        }
        // Stops here when nothing was drawn, since n is the divisor below.
        ASSERT_GT(n, 0);
        EXPECT_NEAR(static_cast<double>(sx) / n, 100, 4);
        EXPECT_NEAR(static_cast<double>(sy) / n, 100, 4);
    }
    // The font of the context is left as it was.
    EXPECT_EQ(dc.GetFont().Escapement(), 0);
}

}  // namespace
