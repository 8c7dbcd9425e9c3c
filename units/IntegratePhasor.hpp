#pragma once

#include <cstdint>

// Amplitude and phase of a sine after n time integrations (n > 0) or derivations (n < 0) at the
// angular frequency omega (rad/s). Phases are in degrees.
namespace k6120 {

// n = 0: true, nothing changes. omega at most the smallest normal double, or the no-value
// marker: both values become the marker, false. Otherwise the phase (unless the marker) moves
// by -90°·n for |n| <= 2 (signs reversed when `reversed`), 0 for other n, and is brought into
// (-180°, 180°]; the amplitude (unless the marker) is divided by omega^n (n = 1, 2) or
// multiplied by omega^|n| (n = -1, -2): true. Any other n keeps the amplitude: false.
bool IntegratePhasor(double& amplitude, double& phase, double omega, std::int32_t n, bool reversed);

}  // namespace k6120
