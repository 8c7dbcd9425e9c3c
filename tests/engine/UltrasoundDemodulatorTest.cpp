#include "engine/UltrasoundDemodulator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double FS = 196608.0;
constexpr std::uint32_t N = 8192;
constexpr double PI = 3.141592653589793;

std::vector<double> Tone(double frequency, double amplitude, std::uint32_t block)
{
    std::vector<double> x(N);
    for (std::uint32_t i = 0; i < N; ++i) {
        const double t = (static_cast<double>(block) * N + i) / FS;
        x[i] = amplitude * std::sin(2 * PI * frequency * t);
    }
    return x;
}

}  // namespace

// A quarter second of blocks (196608 / (4 × 8192) = 6) makes one window of the level statistics:
// until it is full the level and crest factor stay as they were.
TEST(UltrasoundDemodulatorTest, ShowsTheBandLevelOnceAWindowIsFull)
{
    struct Case {
        const char* name;
        double frequency;
        double lowest;
        double highest;
    };
    const Case cases[] = {{"in the band", 40000.0, 0.7, 1.1}, {"audible, outside", 1000.0, 0.0, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UltrasoundDemodulator demodulator(FS, N);
        ASSERT_TRUE(demodulator.HasBandFilters());
        ASSERT_EQ(demodulator.GetWindow(), 6u);
        UltrasoundResult result;
        for (std::uint32_t block = 0; block < 6; ++block) {
            EXPECT_EQ(result.level, 0.0);
            demodulator.Step(Tone(c.frequency, 2.0, block).data(), result);
        }
        EXPECT_GE(result.level, 2.0 * c.lowest);
        EXPECT_LE(result.level, 2.0 * c.highest);
        if (c.lowest > 0.0) {
            // A sine's peak over its RMS.
            EXPECT_NEAR(result.crestFactor, std::sqrt(2.0), 0.15);
        }
        // 65536 samples are collected after 8 blocks, not before.
        EXPECT_TRUE(result.vectors[0].empty());
        for (std::uint32_t block = 6; block < 8; ++block) {
            demodulator.Step(Tone(c.frequency, 2.0, block).data(), result);
        }
        EXPECT_EQ(result.vectors[0].size(), 65536u);
        EXPECT_EQ(result.vectors[1].size(), 65536u);
    }
}

// The heard signal is the band mixed with 35 kHz: a 40 kHz tone comes out at 5 kHz (and 75 kHz).
TEST(UltrasoundDemodulatorTest, MixesTheBandDownBy35kHz)
{
    UltrasoundDemodulator demodulator(FS, N);
    UltrasoundResult result;
    std::vector<double> heard;
    for (std::uint32_t block = 0; block < 4; ++block) {
        demodulator.Step(Tone(40000.0, 1.0, block).data(), result);
        heard.assign(demodulator.GetOutput(), demodulator.GetOutput() + N);
    }
    // Correlate the last block with 5 kHz and with a frequency that must be absent.
    auto amplitude = [&](double f) {
        double re = 0.0;
        double im = 0.0;
        for (std::uint32_t i = 0; i < N; ++i) {
            re += heard[i] * std::cos(2 * PI * f * i / FS);
            im += heard[i] * std::sin(2 * PI * f * i / FS);
        }
        return 2.0 * std::hypot(re, im) / N;
    };
    EXPECT_GT(amplitude(5000.0), 0.3);
    EXPECT_LT(amplitude(12000.0), 0.05);
}
