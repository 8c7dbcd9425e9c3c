#pragma once

#include "utils/Geometry.hpp"

// Angle arithmetic of the circular displays (phasors, orbit sensor angles, machine-model arrows).
// Angles are in degrees and grow counter-clockwise on a screen whose y grows downwards.
namespace utils {

// +1 to turn from a towards larger angles to reach b the short way, -1 towards smaller ones;
// exactly +180 gives -1, exactly -180 gives +1, equal angles -1.
int NormalizeAngles(double a, double b);
// The offset from the centre of the point at radius r and the angle (each part truncated).
Point PolarToPoint(double radius, double angle);
// The direction from b towards a, -180 to 180, in single precision.
float AngleDegrees(Point a, Point b);

}  // namespace utils
