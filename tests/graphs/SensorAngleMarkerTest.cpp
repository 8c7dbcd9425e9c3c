#include "graphs/SensorAngleMarker.hpp"

#include "support/GuiDriver.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace k6120;

namespace {

// The label sits on the plot circle at the sensor's angle (0 at the top, clockwise), its box s
// wide (the label's larger extent + 2) kept inside the circle; inner and arrow points lie 10 and
// 15 pixels further in.
TEST(SensorAngleMarkerTest, LabelSitsOnTheCircleAtTheAngle)
{
    struct Case {
        float angle;
        int dx;  // direction of the label from the centre
        int dy;
    };
    for (const Case c : {Case{0.0f, 0, -1}, Case{90.0f, 1, 0}, Case{180.0f, 0, 1}, Case{270.0f, -1, 0}}) {
        SensorAngleMarker marker;
        marker.Set(c.angle, L"A", 0, nullptr);
        marker.Place(100, 200, 150);
        const int s = marker.LabelBox().Width();
        ASSERT_EQ(marker.LabelBox().Height(), s);
        const int h = 100 - (s / 2 + 1);
        EXPECT_NEAR(marker.LabelPoint().x, 200 + c.dx * h, 1) << c.angle;
        EXPECT_NEAR(marker.LabelPoint().y, 150 + c.dy * h, 1) << c.angle;
        EXPECT_NEAR(marker.InnerPoint().x, 200 + c.dx * (h - 10), 1) << c.angle;
        EXPECT_NEAR(marker.ArrowPoint().y, 150 + c.dy * (h - 15), 1) << c.angle;
        EXPECT_EQ(marker.LabelBox().left, marker.LabelPoint().x - s / 2);
        EXPECT_EQ(marker.LabelBox().top, marker.LabelPoint().y - s / 2);
    }
    // The same angle again computes nothing.
    SensorAngleMarker marker;
    marker.Set(45.0f, L"X", 0, nullptr);
    const int placed = marker.PlaceCount();
    marker.SetAngle(45.0f);
    EXPECT_EQ(marker.PlaceCount(), placed);
    marker.SetAngle(50.0f);
    EXPECT_EQ(marker.PlaceCount(), placed + 1);
}

// Each arrow sweeps the angle between the sensors less 5 degrees, at most 30, in the direction of
// the other sensor; the two arrows lie opposite each other around the middle angle.
TEST(SensorAngleMarkerTest, ArrowsSweepTowardsTheOtherSensor)
{
    struct Case {
        float a;
        float b;
        float sweepMagnitude;
    };
    for (const Case c : {Case{0, 90, 30}, Case{0, 20, 15}, Case{90, 0, 30}, Case{350, 10, 30}}) {
        const SensorAngleMarker::Arrows arrows = SensorAngleMarker::ArrowsBetween(c.a, c.b);
        EXPECT_FLOAT_EQ(std::fabs(arrows.sweep), c.sweepMagnitude) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(arrows.secondStart - arrows.firstStart, 180.0f);
        const float middle = c.a + (c.b - c.a) / 2.0f;
        EXPECT_FLOAT_EQ(arrows.firstStart + arrows.sweep / 2.0f + 90.0f, middle);
    }
    // Opposite directions for swapped sensors.
    EXPECT_FLOAT_EQ(SensorAngleMarker::ArrowsBetween(0, 90).sweep, -SensorAngleMarker::ArrowsBetween(90, 0).sweep);
}

// The explaining picture's window: 400 × 247 at the bottom right of the main window's client area,
// hidden and disabled; without the picture a framed white area.
TEST(SensorAngleMarkerTest, HelperWindowSitsAtTheBottomRightHidden)
{
    gui::test::Driver driver({1024, 768});
    gui::TopWindow top;
    ASSERT_TRUE(top.CreateTop({0, 0, 1024, 768}, gui::WS_VISIBLE, L"main"));
    SensorHelperWindow helper;
    ASSERT_TRUE(helper.Create(&top));
    EXPECT_EQ(helper.NormalRect(), (gui::Rect{624, 521, 1024, 768}));
    EXPECT_FALSE(helper.GetShowState());
    EXPECT_FALSE(helper.IsEnabled());
    helper.Show(true);
    EXPECT_TRUE(helper.GetShowState());
    driver.RunUntilIdle();
    const gui::Bitmap shot = driver.Snapshot(helper.WindowRect());
    EXPECT_EQ(shot.Pixel(0, 0) & 0xFFFFFF, 0x000000u);
    if (!helper.HasPicture()) {
        EXPECT_EQ(shot.Pixel(200, 120) & 0xFFFFFF, 0xFFFFFFu);
    }
}

}  // namespace
