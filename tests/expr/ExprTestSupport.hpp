/*
 * Supplies the special values and the comparison that the formula tests share; the comparison
 * returns a gtest result, so a failure prints both numbers and the tolerance.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Comparison of computed doubles with a stated relative tolerance; NaN matches NaN and
// infinities must match exactly.
namespace exprtest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline ::testing::AssertionResult Near(double actual, double expected, double relTol = 1e-12)
{
    if (std::isnan(expected) || std::isnan(actual)) {
        if (std::isnan(expected) && std::isnan(actual)) {
            return ::testing::AssertionSuccess();
        }
    } else if (std::isinf(expected) || std::isinf(actual)) {
        if (actual == expected) {
            return ::testing::AssertionSuccess();
        }
    } else if (std::fabs(actual - expected) <= relTol * std::max(1.0, std::fabs(expected))) {
        // The bound is relative above magnitude 1 and absolute below it: an expected 150 allows
        // 1.5e-10 by default, an expected 0 allows 1e-12.
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected << " (rel tol "
                                         << relTol << ")";
}

}  // namespace exprtest
