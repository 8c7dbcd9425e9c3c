#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <span>

namespace testsupport {

// How many doubles lie between a and b (0: the same value; +0 and -0 count as the same). A NaN
// against anything but a NaN is as far as can be.
inline std::uint64_t UlpDistance(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<std::uint64_t>::max();
    }
    // The bit patterns mapped onto one ordered line: negative values below the positive ones.
    const auto ordered = [](double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return (bits >> 63) != 0 ? std::uint64_t{0x8000000000000000ULL} - (bits & 0x7fffffffffffffffULL)
                                 : std::uint64_t{0x8000000000000000ULL} + bits;
    };
    const std::uint64_t x = ordered(a);
    const std::uint64_t y = ordered(b);
    return x > y ? x - y : y - x;
}

// Success when every got[i] lies within `maxUlps` of expected[i] (0: the same bits, NaN for NaN);
// the failure names the first index that differs by more, both values in full and the largest
// distance over all.
inline testing::AssertionResult WithinUlps(std::span<const double> got, std::span<const double> expected,
                                           std::uint64_t maxUlps)
{
    if (got.size() != expected.size()) {
        return testing::AssertionFailure() << "sizes differ: " << got.size() << " and " << expected.size();
    }
    std::size_t first = got.size();
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::uint64_t d = UlpDistance(got[i], expected[i]);
        if (d > maxUlps && first == got.size()) {
            first = i;
        }
        largest = d > largest ? d : largest;
    }
    if (first == got.size()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << std::setprecision(17) << "index " << first << ": " << got[first]
                                       << " against " << expected[first] << ", "
                                       << UlpDistance(got[first], expected[first]) << " ulps apart (bound " << maxUlps
                                       << " ulps; largest " << largest << ")";
}

}  // namespace testsupport
