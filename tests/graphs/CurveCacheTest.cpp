/*
 * Checks when the amplitude and phase caches convert their source and when they keep an earlier
 * result. Update returns true if the source description or the request has changed, or after
 * Clear, and false if both are as before. Result points at the caller's own array when nothing is
 * to be converted, otherwise at converted values.
 */
#include "graphs/CurveCache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace k6120 {
namespace {

using SignalAnalysis::Integration::AmplitudeRequest;
using SignalAnalysis::Integration::PhaseRequest;

TEST(CurveCacheTest, WithoutConversionTheSourceIsDrawn)
{
    const std::vector<double> v{1.0, 2.0, 3.0};
    AmplitudeCurveCache cache;
    const CurveSource source{v.data(), 3, 0, 0, 0};
    EXPECT_TRUE(cache.Update(source, {0, 0.0, 1.0}));
    // The very same pointer, not a copy, so the source must outlive the use of the result.
    EXPECT_EQ(cache.Result(), v.data());
    EXPECT_EQ(cache.Count(), 3);
    // Unchanged: no work, same result.
    EXPECT_FALSE(cache.Update(source, {0, 0.0, 1.0}));
    EXPECT_EQ(cache.Result(), v.data());
}

TEST(CurveCacheTest, ConvertsOncePerSourceAndConversion)
{
    const std::vector<double> v{5.0, 4.0, 6.0, 9.0};
    AmplitudeCurveCache cache;
    CurveSource source{v.data(), 4, 1, 0, 0};
    // Acceleration to velocity: a / (2π f), f = 10 + i × 5 Hz.
    const AmplitudeRequest once{1, 10.0, 5.0};
    ASSERT_TRUE(cache.Update(source, once));
    const double* result = cache.Result();
    ASSERT_NE(result, v.data());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(result[i], v[static_cast<std::size_t>(i)] / (2.0 * std::numbers::pi * (10.0 + 5.0 * i)), 1e-12) << i;
    }
    EXPECT_FALSE(cache.Update(source, once));
    EXPECT_EQ(cache.Result(), result);

    // A new block (the owner's counter word) or another conversion converts again.
    source.word1 = 2;
    EXPECT_TRUE(cache.Update(source, once));
    EXPECT_TRUE(cache.Update(source, {2, 10.0, 5.0}));
    EXPECT_NEAR(cache.Result()[0], 5.0 / std::pow(2.0 * std::numbers::pi * 10.0, 2), 1e-15);
    // Only the line spacing differs, which is enough to convert again.
    EXPECT_TRUE(cache.Update(source, {2, 10.0, 2.5}));

    cache.Clear();
    EXPECT_EQ(cache.Result(), nullptr);
    // The request equals the last one, so the conversion is due to Clear alone.
    EXPECT_TRUE(cache.Update(source, {2, 10.0, 2.5}));
}

TEST(CurveCacheTest, PhasesShiftWithTheIntegration)
{
    const std::vector<double> p{0.0, 45.0};
    PhaseCurveCache cache;
    const CurveSource source{p.data(), 2, 0, 0, 0};
    EXPECT_TRUE(cache.Update(source, {0, 0, 0}));
    EXPECT_EQ(cache.Result(), p.data());
    EXPECT_TRUE(cache.Update(source, {-1, 1, 0}));
    ASSERT_NE(cache.Result(), p.data());
    // Both phases move by the same 90 degrees, so their difference stays; the sign of the shift is
    // left open.
    EXPECT_DOUBLE_EQ(cache.Result()[1] - cache.Result()[0], 45.0);
    EXPECT_DOUBLE_EQ(std::fabs(cache.Result()[0]), 90.0);
}

}  // namespace
}  // namespace k6120
