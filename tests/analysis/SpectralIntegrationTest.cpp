#include "analysis/SpectralIntegration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace SignalAnalysis;
using namespace SignalAnalysis::Integration;

TEST(SpectralIntegrationTest, AmplitudeByIntegrationCount)
{
    const double w1 = 6.283185307179586;  // ω of bin 1 at 1 Hz per bin
    struct Case {
        const char* name;
        int count;
        double bin0, bin1, bin2;
    } cases[] = {
        {"single", 1, 0.0, 2.0 / w1, 2.0 / (2 * w1)},
        {"double", 2, 0.0, 2.0 / (w1 * w1), 2.0 / (4 * w1 * w1)},
        {"derive", -1, 0.0, 2.0 * w1, 2.0 * 2 * w1},
        {"derive twice", -2, 0.0, 2.0 * w1 * w1, 2.0 * 4 * w1 * w1},
        {"other", 3, 2.0, 2.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v{2.0, 2.0, 2.0};
        MakeAmplitudeProc({c.count, 0.0, 1.0})->Run(v.data(), v.data(), 3);
        EXPECT_DOUBLE_EQ(v[0], c.bin0);
        EXPECT_NEAR(v[1], c.bin1, 1e-12 * std::fabs(c.bin1));
        EXPECT_NEAR(v[2], c.bin2, 1e-12 * std::fabs(c.bin2));
    }
    // An offset start frequency: bin 0 at 10 Hz.
    std::vector<double> in{1.0}, out{0.0};
    MakeAmplitudeProc({1, 10.0, 1.0})->Run(in.data(), out.data(), 1);
    EXPECT_NEAR(out[0], 1.0 / (10 * w1), 1e-15);
}

TEST(SpectralIntegrationTest, PhaseShiftBySignFlag)
{
    struct Case {
        int count;
        double set, clear;
    } cases[] = {{-2, -180, 180}, {-1, -90, 90}, {1, 90, -90}, {2, 180, -180}, {3, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        double p = 10.0;
        MakePhaseProc({c.count, 1, 1})->Run(&p, &p, 1);
        EXPECT_DOUBLE_EQ(p, 10.0 + c.set);
        p = 10.0;
        MakePhaseProc({c.count, 1, 0})->Run(&p, &p, 1);
        EXPECT_DOUBLE_EQ(p, 10.0 + c.clear);
    }
    double p = 5.0, q = 0.0;
    MakePhaseProc({0, 1, 1})->Run(&p, &q, 1);
    EXPECT_DOUBLE_EQ(q, 5.0);
}

TEST(SpectralIntegrationTest, PolarToCartesianUsesTheInstrumentConstant)
{
    double re = 0.0, im = 0.0;
    PolarToCartesian(1.0, 90.0, re, im);
    EXPECT_NEAR(re, 2.95e-10, 0.01e-10);
    EXPECT_NEAR(im, 1.0, 1e-15);
    PolarToCartesian(2.0, 180.0, re, im);
    EXPECT_NEAR(re, -2.0, 1e-15);
}
