/*
 * Checks the octave filter bank, its band centres and the frequency weightings. The band-pass
 * coefficient tables are evaluated directly against an attenuation mask, and the bank is then run
 * on tones to show that the decimated lower octaves measure the right level without aliasing. A
 * bank is bound to an input buffer by Setup; the tests refill that buffer in place, call Process
 * for each block and read the result with GetBands. Bands are ordered from the lowest frequency to
 * the highest, so the top octave is at the end.
 */
#include "analysis/OctaveFilterBank.hpp"
#include "analysis/StageFilterTables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace SignalAnalysis;

namespace {

constexpr double PI = std::numbers::pi;

// Returns the coefficients of one band of the top octave, where position 0 is its lowest band and
// position must be below bandsPerOctave. Sets lie one after another in each table. Any count other
// than 1, 3 or 12 selects the table for 24.
const double* BandSet(int bandsPerOctave, int position)
{
    const int size = OCTAVE_SECTIONS * OCTAVE_SECTION_VALUES;
    switch (bandsPerOctave) {
    case 1: return kOctaveBandPass1.data() + position * size;
    case 3: return kOctaveBandPass3.data() + position * size;
    case 12: return kOctaveBandPass12.data() + position * size;
    default: return kOctaveBandPass24.data() + position * size;
    }
}

// Attenuation in dB of a band-pass set at frequency f and 65536 samples/s, from its coefficients.
double AttenuationDb(const double* set, double f)
{
    // z1 is a delay of one sample at frequency f, a point on the unit circle.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * PI * f / 65536.0);
    std::complex<double> h = 1.0;
    for (int s = 0; s < OCTAVE_SECTIONS; ++s) {
        const double* c = set + s * OCTAVE_SECTION_VALUES;
        // A section holds three numerator values followed by three denominator values. The
        // sections run in series, so their responses multiply.
        h *= (c[0] + c[1] * z1 + c[2] * z1 * z1) / (c[3] + c[4] * z1 + c[5] * z1 * z1);
    }
    // The minus sign makes a loss positive, which is how the mask states its limits.
    return -20.0 * std::log10(std::abs(h));
}

// Class 1 acceptance limits on relative attenuation (dB) at the normalised frequency
// G^(x/b), G = 2; maximum infinite means "at least min".
struct MaskPoint {
    double x;
    double minDb;
    double maxDb;
};
// x counts bands from the centre: 0.5 is the band edge and 1 the centre of the neighbouring band.
// 1e9 stands for no upper limit, and a negative minimum allows a slight gain.
const MaskPoint CLASS1_MASK[] = {
    {0.0, -0.4, 0.4},  {0.125, -0.4, 0.5}, {0.25, -0.4, 0.7}, {0.375, -0.4, 1.4}, {0.5, 1.2, 5.3},
    {1.0, 17.5, 1e9},  {2.0, 42.0, 1e9},   {3.0, 61.0, 1e9},  {4.0, 70.0, 1e9},
};

double ExactMidband(int bandsPerOctave, double nominal)
{
    // Base-2 exact mid-band frequencies around 1000 Hz: odd b: 1000·2^(n/b); even b: 1000·2^((2n+1)/(2b)).
    const double b = bandsPerOctave;
    // Distance from 1000 Hz in bands. For b = 3, 20158.7 Hz gives 13, hence 1000·2^(13/3).
    const double steps = std::log2(nominal / 1000.0) * b;
    if (bandsPerOctave % 2 == 1)
        return 1000.0 * std::pow(2.0, std::round(steps) / b);
    // With an even b the centres lie halfway between whole steps: 22303 Hz at b = 24 gives about
    // 107.5. Rounding could go either way there, whereas floor gives a steady 107 before the half
    // is added back.
    return 1000.0 * std::pow(2.0, (std::floor(steps) + 0.5) / b);
}

// offset is the index of the first sample, so consecutive blocks join into one tone without a
// phase jump.
std::vector<double> Sine(double amplitude, double f, double rate, int n, int offset = 0)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * std::sin(2.0 * PI * f * (i + offset) / rate);
    return x;
}

}  // namespace

TEST(OctaveBandFrequencyTest, CentresAreExactBase2MidbandsAndFillDownwards)
{
    for (int b : {1, 3, 12, 24}) {
        SCOPED_TRACE(b);
        const int count = b * 8;
        // An entry left at -1 makes the logarithm in ExactMidband NaN, and the comparison then
        // fails.
        std::vector<double> f(static_cast<std::size_t>(count), -1.0);
        OctaveBandFrequencies(65536.0, b, f.data(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(f[static_cast<std::size_t>(i)], ExactMidband(b, f[static_cast<std::size_t>(i)]), 0.05) << i;
            if (i > 0) {
                EXPECT_NEAR(f[static_cast<std::size_t>(i)] / f[static_cast<std::size_t>(i - 1)], std::pow(2.0, 1.0 / b),
                            1e-4);
            }
        }
    }
    std::vector<double> f(12);
    OctaveBandFrequencies(65536.0, 3, f.data(), 12);
    EXPECT_DOUBLE_EQ(f[11], 20158.7);
    // Twelve third-octave bands are four octaves, so the first entry is the lowest band of the top
    // octave halved three times: 12699.2 / 8 = 1587.4 Hz.
    EXPECT_NEAR(f[0], 12699.2 / 8, 1e-9);
    std::vector<double> half(12), between(12);
    OctaveBandFrequencies(32768.0, 3, half.data(), 12);
    // 48000 lies between two supported rates and gets the centres of the lower one, 32768.
    OctaveBandFrequencies(48000.0, 3, between.data(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(half[static_cast<std::size_t>(i)], f[static_cast<std::size_t>(i)] / 2);
        EXPECT_DOUBLE_EQ(between[static_cast<std::size_t>(i)], half[static_cast<std::size_t>(i)]);
    }
    std::vector<double> f24(24);
    OctaveBandFrequencies(65536.0, 24, f24.data(), 24);
    EXPECT_DOUBLE_EQ(f24[23], 22303.0);
    EXPECT_DOUBLE_EQ(f24[0], 11478.3);
}

TEST(OctaveBandFrequencyTest, PartialLowestOctaveWritesNothingBelowTheArray)
{
    // One guard element at each end shows a write outside the five entries handed over.
    std::vector<double> f(7, -1.0);
    OctaveBandFrequencies(65536.0, 3, f.data() + 1, 5);
    EXPECT_EQ(f[0], -1.0);
    EXPECT_EQ(f[6], -1.0);
    EXPECT_DOUBLE_EQ(f[5], 20158.7);
    // Three of the five entries fill the top octave; the other two are the upper bands of the
    // octave below, starting at 8000 Hz.
    EXPECT_DOUBLE_EQ(f[1], 16000.0 / 2);
}

TEST(OctaveFilterBankTest, BandPassSetsMeetClass1MaskAtTopOctave)
{
    for (int b : {1, 3, 12, 24}) {
        std::vector<double> centres(static_cast<std::size_t>(b));
        // A count of b asks for the top octave only, the one the tables are designed for.
        OctaveBandFrequencies(65536.0, b, centres.data(), b);
        for (int position = 0; position < b; ++position) {
            const double fm = centres[static_cast<std::size_t>(position)];
            const double* set = BandSet(b, position);
            for (const MaskPoint& point : CLASS1_MASK) {
                for (double sign : {-1.0, 1.0}) {
                    const double f = fm * std::pow(2.0, sign * point.x / b);
                    // Points at or above half the sample rate do not exist for the filter. For the
                    // 20158.7 Hz third-octave band, two bands up (32000 Hz) is still tested and
                    // three bands up is not.
                    if (f >= 32768.0)
                        continue;
                    const double a = AttenuationDb(set, f);
                    EXPECT_GE(a, point.minDb) << "b " << b << " fm " << fm << " f " << f;
                    EXPECT_LE(a, point.maxDb) << "b " << b << " fm " << fm << " f " << f;
                }
            }
        }
    }
}

TEST(OctaveFilterBankTest, DecimatedOctavesMeasureTonesAtTheirBands)
{
    // 4 octaves below the top: a tone at a band centre two octaves down reads its RMS; bands one
    // and three bands away are down by the mask (x = 1 and x = 3).
    for (int b : {1, 3, 24}) {
        SCOPED_TRACE(b);
        OctaveFilterBank bank;
        const int block = 4096;
        std::vector<double> input(block);
        ASSERT_TRUE(bank.Setup(input.data(), block, {4, b, 65536}));
        const int count = bank.GetBandCount();
        // The setting counts the octaves below the top one, so 4 gives five octaves.
        ASSERT_EQ(count, 5 * b);
        std::vector<double> centres(static_cast<std::size_t>(count));
        OctaveBandFrequencies(65536.0, b, centres.data(), count);
        // For b = 3 this is 2·3 + 1 = 7, the middle band of the middle octave among 15.
        const int band = 2 * b + b / 2;  // two octaves below the top, mid-octave
        const double amplitude = 2.0;
        // Several blocks of one continuous tone let the filters settle before the bands are read.
        for (int k = 0; k < 8; ++k) {
            const std::vector<double> tone = Sine(amplitude, centres[static_cast<std::size_t>(band)], 65536.0, block, k * block);
            // Setup was given the address of this buffer, so the samples are copied in and the
            // vector is never replaced or resized.
            std::copy(tone.begin(), tone.end(), input.begin());
            bank.Process();
        }
        std::vector<double> values(static_cast<std::size_t>(count));
        bank.GetBands(values.data(), count);
        const double rms = amplitude / std::sqrt(2.0);
        const auto attenuation = [&](int i) { return 20.0 * std::log10(rms / values[static_cast<std::size_t>(i)]); };
        EXPECT_NEAR(attenuation(band), 0.0, 0.4);
        for (const auto& [distance, minimum] : {std::pair{1, 17.5}, std::pair{3, 61.0}}) {
            for (int i : {band - distance, band + distance}) {
                // At b = 1 the band index is 2 of 5, so both bands at distance 3 (-1 and 5) fall
                // outside and are skipped.
                if (i >= 0 && i < count) {
                    EXPECT_GT(attenuation(i), minimum) << "band " << i;
                }
            }
        }
    }
}

TEST(OctaveFilterBankTest, ToneAboveTheLowerOctavesDoesNotAliasIntoThem)
{
    // 21454 Hz folds onto 11314 Hz after one halving: the decimation filter must remove it.
    OctaveFilterBank bank;
    const int block = 8192;
    std::vector<double> input(block);
    ASSERT_TRUE(bank.Setup(input.data(), block, {2, 1, 65536}));
    for (int k = 0; k < 4; ++k) {
        const std::vector<double> tone = Sine(1.0, 21454.0, 65536.0, block, k * block);
        std::copy(tone.begin(), tone.end(), input.begin());
        bank.Process();
    }
    std::vector<double> values(3);
    bank.GetBands(values.data(), 3);
    // Index 2 is the top octave, where the tone belongs; only the two lower octaves must stay
    // empty.
    EXPECT_LT(values[1], 1e-6);
    EXPECT_LT(values[0], 1e-6);
}

TEST(OctaveFilterBankTest, SetupRefusesWhatItCannotLabelOrFill)
{
    std::vector<double> input(1024);
    struct Case {
        const char* name;
        int block;
        OctaveBandSetting setting;
        bool ok;
    };
    // The block must be a whole multiple of 2^octaves or divide it: 1000 / 8 = 125 works, 1000 /
    // 16 does not, 8 divides 16 and 12 does neither. Accepted rates are 65536 or that halved, and
    // bands per octave must match one of the coefficient tables.
    const Case cases[] = {
        {"third octave at 65536", 1024, {3, 3, 65536}, true},
        {"quarter rate", 1024, {3, 24, 16384}, true},
        {"six bands per octave", 1024, {3, 6, 65536}, false},
        {"zero bands per octave", 1024, {3, 0, 65536}, false},
        {"48 kHz would be labelled as 32768", 1024, {3, 3, 48000}, false},
        {"rate above the design rate", 1024, {3, 3, 131072}, false},
        {"block of 1000 over 3 octaves", 1000, {3, 3, 65536}, true},
        {"block of 1000 over 4 octaves", 1000, {4, 3, 65536}, false},
        {"block smaller than the lowest octave", 8, {4, 3, 65536}, true},
        {"block 12 against 16", 12, {4, 3, 65536}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OctaveFilterBank bank;
        EXPECT_EQ(bank.Setup(input.data(), c.block, c.setting), c.ok);
    }
}

TEST(OctaveFilterBankTest, GetBandsWithWrongCountLeavesOutput)
{
    std::vector<double> input(256, 1.0);
    OctaveFilterBank bank;
    ASSERT_TRUE(bank.Setup(input.data(), 256, {2, 3, 65536}));
    bank.Process();
    std::vector<double> out(8, -5.0);
    // Three octaves of three bands make 9 values; asking for 8 must write nothing, not a shortened
    // list.
    bank.GetBands(out.data(), 8);
    EXPECT_EQ(out, std::vector<double>(8, -5.0));
    // Two halvings take the block from 256 samples to 64.
    EXPECT_EQ(bank.GetLowestOctaveLength(), 64);
    EXPECT_TRUE(bank.IsSame(input.data(), 256, {2, 3, 65536}));
    EXPECT_FALSE(bank.IsSame(input.data(), 256, {2, 12, 65536}));
}

TEST(OctaveFilterBankTest, SettleFactorGrowsAsTheRateFalls)
{
    // The factor is 65536 / rate, capped at 10: 8192 gives 8, while 4096 would give 16 and stays
    // at 10.
    const std::pair<int, double> cases[] = {{65536, 1}, {32768, 2}, {8192, 8}, {4096, 10}, {1024, 10}};
    std::vector<double> input(64);
    for (const auto& [rate, factor] : cases) {
        OctaveFilterBank bank;
        ASSERT_TRUE(bank.Setup(input.data(), 64, {1, 1, rate}));
        EXPECT_EQ(bank.GetSettleFactor(), factor) << rate;
    }
}

TEST(OctaveWeightingTest, GainsMatchPublishedTables)
{
    struct Case {
        int kind;
        double f;
        double db;
    };
    // The table values have one decimal, which the 0.1 dB tolerance allows for.
    const Case cases[] = {
        {OCT_WEIGHTING_A, 31.5, -39.5}, {OCT_WEIGHTING_A, 63, -26.2},  {OCT_WEIGHTING_A, 100, -19.1},
        {OCT_WEIGHTING_A, 250, -8.6},   {OCT_WEIGHTING_A, 500, -3.2},  {OCT_WEIGHTING_A, 1000, 0.0},
        {OCT_WEIGHTING_A, 2000, 1.2},   {OCT_WEIGHTING_A, 4000, 1.0},  {OCT_WEIGHTING_A, 8000, -1.1},
        {OCT_WEIGHTING_B, 31.5, -17.1}, {OCT_WEIGHTING_B, 100, -5.6},  {OCT_WEIGHTING_B, 1000, 0.0},
        {OCT_WEIGHTING_C, 31.5, -3.0},  {OCT_WEIGHTING_C, 63, -0.8},   {OCT_WEIGHTING_C, 1000, 0.0},
        {OCT_WEIGHTING_C, 8000, -3.0},  {OCT_WEIGHTING_NONE, 50, 0.0}, {OCT_WEIGHTING_D, 1000, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(20.0 * std::log10(OctaveWeightingGainAt(c.kind, c.f)), c.db, 0.1)
            << "kind " << c.kind << " at " << c.f;
}

TEST(OctaveWeightingTest, GainsFollowTheBandCentresAndTotalsCombine)
{
    std::vector<double> gains(24), centres(24);
    OctaveWeightingGains(OCT_WEIGHTING_A, 65536.0, 3, gains.data(), 24);
    OctaveBandFrequencies(65536.0, 3, centres.data(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_DOUBLE_EQ(gains[static_cast<std::size_t>(i)], OctaveWeightingGainAt(OCT_WEIGHTING_A, centres[static_cast<std::size_t>(i)]));
    const double values[] = {3.0, 4.0};
    const double weights[] = {2.0, 0.5};
    // weighted starts at -1 to show that a call without weights sets it to 0.
    double total = 0, weighted = -1;
    OctaveTotals(values, nullptr, 2, total, weighted);
    EXPECT_DOUBLE_EQ(total, 5.0);
    EXPECT_EQ(weighted, 0.0);
    OctaveTotals(values, weights, 2, total, weighted);
    // Weights act on the values before squaring: (3·2)² + (4·0.5)² = 36 + 4.
    EXPECT_DOUBLE_EQ(weighted, std::sqrt(36.0 + 4.0));
}
