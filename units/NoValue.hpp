#pragma once

#include <cfloat>

// The no-value marker: a double of DBL_MAX or more, or exactly FLT_MAX (a float field that was
// never set), stands for a missing number. Conversions pass it through; texts show "-".
namespace k6120 {

inline bool IsNoValue(double x) { return x >= DBL_MAX || x == static_cast<double>(FLT_MAX); }

inline void SetNoValue(double* x)
{
    if (x != nullptr) {
        *x = DBL_MAX;
    }
}

}  // namespace k6120
