#pragma once

#include <complex>
#include <cstdint>
#include <utility>

// Angles in degrees, vibration vectors and their complex form, shared by the balancers, the
// settings records, the unit conversions, the processors and the generators. The no-value marker
// passes through unchanged. The list comparison is k6120::blocks::EqualVectors.
namespace k6120 {

// Into (-180, 180]: unchanged when already inside (or the marker), else the fmod remainder by 360
// moved one turn when it lies outside.
double NormalizeAngle180(double angle);

// Amplitude and phase of one vibration quantity turned into another `order` integrations away
// (negative: differentiations) at `angularFrequency` rad/s; `phaseLag` reverses the phase turn.
// The same rule as IntegratePhasor: order 0 is true and changes nothing; a frequency not above the
// smallest normal double, or the marker, makes both values the marker and gives false.
bool ConvertByIntegrationOrder(double& amplitude, double& phase, double angularFrequency, std::int32_t order,
                               bool phaseLag);

// (amplitude·cos, amplitude·sin) of the angle in degrees; both the marker when either input is.
std::pair<double, double> PolarToCartesianOrNoValue(double amplitude, double angle);

std::complex<double> ComplexFromParts(double re, double im);
// magnitude·(cos a, sin a) with a the angle in degrees.
std::complex<double> ComplexFromPolarDeg(double magnitude, double angle);
// The angle of z in degrees within [0, 360) (a marker result is returned as it is).
double ComplexPhaseDeg(std::complex<double> z);

}  // namespace k6120
