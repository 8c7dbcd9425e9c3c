#include "utils/Angles.hpp"

#include <cmath>

namespace utils {

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr float RADIANS_TO_DEGREES = 57.29578f;

// Truncation toward zero that cannot go out of the int range (a huge radius or NaN).
int TruncateToInt(double value)
{
    if (!(value > -2147483648.0)) {
        return std::isnan(value) ? 0 : -2147483647;  // negated by the caller: stay above INT_MIN
    }
    if (!(value < 2147483648.0)) {
        return 2147483647;
    }
    return static_cast<int>(value);
}

}  // namespace

int NormalizeAngles(double a, double b)
{
    const double d = std::fmod(b, 360.0) - std::fmod(a, 360.0);
    if (d > 0) {
        return d < 180.0 ? 1 : -1;
    }
    return d <= -180.0 ? 1 : -1;
}

Point PolarToPoint(double radius, double angle)
{
    const double radians = angle * DEGREES_TO_RADIANS;
    return Point{TruncateToInt(radius * std::cos(radians)), -TruncateToInt(radius * std::sin(radians))};
}

float AngleDegrees(Point a, Point b)
{
    const double dy = static_cast<double>(b.y) - a.y;
    const double dx = static_cast<double>(a.x) - b.x;
    return static_cast<float>(std::atan2(dy, dx)) * RADIANS_TO_DEGREES;
}

}  // namespace utils
