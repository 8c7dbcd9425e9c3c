#pragma once

#include <cmath>
#include <cstddef>

namespace SignalAnalysis {

// The square root of the sum of the squares of `count` values (0 for none).
inline double RootSumSquare(const double* values, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i] * values[i];
    }
    return std::sqrt(sum);
}

}  // namespace SignalAnalysis
