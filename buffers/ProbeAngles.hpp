#pragma once

// The angles of the two sensors of an orbit pair and their sines and cosines. The pair is usable
// when |sin(A - B)| >= 0.5 (30 to 150 degrees apart, or 210 to 330); callers test that. A sensor
// without a mounting angle (the largest float) or with one beyond a turn makes the pair unusable.
namespace k6120 {

struct ProbeAngles {
    double angleA = 0.0;  // degrees
    double angleB = 0.0;
    double sinA = 0.0;
    double sinB = 0.0;
    double cosA = 0.0;
    double cosB = 0.0;
    double sinAB = 0.0;  // sin(A - B)
    // The angles last given, kept or not: a good pair given again after a bad one is taken.
    double givenA = 0.0;
    double givenB = 0.0;

    // Recomputes only when an angle changed. An angle outside [-360, 360] (no angle, not a
    // number) keeps the old angles and leaves sin(A - B) at 0, so the pair counts as not usable.
    void Set(float a, float b);
    bool IsUsable() const;
    // Whether degrees is a mounting angle: within -360 … 360.
    static bool IsMountingAngle(double degrees);
};

}  // namespace k6120
