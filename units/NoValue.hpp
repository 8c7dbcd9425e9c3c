#pragma once

#include <cfloat>

// The no-value marker: a double of DBL_MAX or more, or exactly FLT_MAX (a float field that was
// never set), stands for a missing number. Conversions pass it through; texts show "-". Writers
// store DBL_MAX. A NaN is neither a value nor the marker.
namespace k6120 {

constexpr double NoValue() { return DBL_MAX; }

constexpr bool IsNoValue(double x) { return x >= DBL_MAX || x == static_cast<double>(FLT_MAX); }

inline void SetNoValue(double* x)
{
    if (x != nullptr) {
        *x = DBL_MAX;
    }
}

// False for the marker and for NaN.
constexpr bool HasValue(double x) { return x < DBL_MAX && x != static_cast<double>(FLT_MAX); }

constexpr bool HasPositiveValue(double x) { return x > 0.0 && HasValue(x); }

constexpr double ValueOrZero(double x) { return HasValue(x) ? x : 0.0; }

}  // namespace k6120
