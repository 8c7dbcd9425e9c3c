#pragma once

#include <span>

// Small statistics of calibration readings: the engine, the readings window and the report use
// them on lists of readings.

// Of a sorted copy: the middle value, or the mean of the two middle ones; 0 for none.
double Median(std::span<const double> values);
// The largest |value - reference|; 0 for none.
double MaxDeviation(double reference, std::span<const double> values);
// |part × 100 / whole|; 0 when whole is 0.
double RelativePercent(double whole, double part);
// Square root of the mean of the squares; 0 for none.
double Rms(std::span<const double> values);
// (2π f)^-n: divides an amplitude to carry a sensitivity n integrations over at frequency f.
double IntegrationFactor(int n, double f);
