#include "buffers/KindBlockStore.hpp"
#include "buffers/ProbeAngles.hpp"
#include "settings/SensorSettings.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

// Which sensor pairs of an orbit count as usable: both angles within one turn either way and at
// least 30 degrees from parallel. A sensor without angle holds the largest float.
namespace k6120 {
namespace {

TEST(ProbeAnglesTest, OnlyMountingAnglesWithinATurnMakeAUsablePair)
{
    struct Case {
        const char* name;
        float a, b;
        bool usable;
    };
    const Case cases[] = {
        {"quadrature", 45.0f, 135.0f, true},
        {"whole turns either way", -360.0f, 90.0f, true},
        {"20 degrees apart", 0.0f, 20.0f, false},
        {"A without angle, B at 90", SENSOR_NO_ANGLE, 90.0f, false},
        {"B without angle", 90.0f, SENSOR_NO_ANGLE, false},
        {"beyond a turn", 0.0f, 450.0f, false},
        {"below a turn", -400.0f, 0.0f, false},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 90.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeAngles angles;
        angles.Set(c.a, c.b);
        EXPECT_EQ(angles.IsUsable(), c.usable) << angles.sinAB;
        double x = 0.0, y = 0.0;
        ProbeToXY(c.a, c.b, 1.0, 2.0, x, y);
        EXPECT_EQ(HasValue(x) && HasValue(y), c.usable);
    }
}

TEST(ProbeAnglesTest, AGoodPairAfterABadOneIsTakenAgain)
{
    ProbeAngles angles;
    angles.Set(0.0f, 90.0f);
    ASSERT_TRUE(angles.IsUsable());
    angles.Set(SENSOR_NO_ANGLE, 90.0f);
    EXPECT_FALSE(angles.IsUsable());
    // The stored angles stay the last good ones.
    EXPECT_EQ(angles.angleA, 0.0);
    angles.Set(0.0f, 90.0f);
    EXPECT_TRUE(angles.IsUsable());
    EXPECT_NEAR(angles.sinAB, -1.0, 1e-15);
}

}  // namespace
}  // namespace k6120
