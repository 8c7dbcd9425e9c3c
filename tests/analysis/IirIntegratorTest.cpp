/*
 * Tests the recursive filters behind integration and low-pass filtering, and the DC blocker. The
 * parsing and block-choice tests write small coefficient files to a temporary folder, while the
 * fixture points the global program paths at the source tree so that the shipped designs are
 * loaded. The response test drives a sine through a configured filter, measures amplitude and
 * phase after settling and compares them with stored reference values. Filtering in two calls
 * shows that filter state carries over from one to the next.
 */
#include "analysis/TransformReferences.hpp"
#include "support/TempDir.hpp"
#include "analysis/IirIntegrator.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace SignalAnalysis;
using km7test::NearlyEqual;
using km7test::Reference;

namespace {

// A coefficient file of blocks at the given frequencies; block f has b0 of its first section = f
// and output scale f / 10, so the chosen block can be read back.
std::string CoefficientFile(std::initializer_list<double> frequencies)
{
    // The loader has to get past a text line and an empty line before it finds the first
    // frequency.
    std::ostringstream text;
    text << " header line starting with a blank\n\n";
    for (double f : frequencies) {
        text << f << "\n" << f << " 0 0 1 0 0\n";
        // These four sections pass their input unchanged (b0 = a0 = 1), so only the first section
        // tells one block from another.
        for (int s = 0; s < 4; ++s) {
            text << "1 0 0 1 0 0\n";
        }
        // After the five sections come a text line, the input scale (1) and the output scale.
        text << "not read\n1\n" << f / 10 << "\n";
    }
    return text.str();
}

// The program folder is resources/ of the source tree, so "KM7coef" is the shipped folder.
class ShippedCoefficients : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitPaths(m_work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
    }
    // The paths are global, so they are reset before the next test. This runs before m_work is
    // destroyed.
    void TearDown() override { ResetPathsForTest(); }

private:
    km7test::TempDir m_work;
};

// Amplitude and phase (radians) of the filter's steady-state answer to a sine at f.
void MeasureResponse(IirIntegrator& filter, double fs, double f, double& amplitude, double& phase,
                     double settleSeconds = 4.0)
{
    const int settle = static_cast<int>(fs * settleSeconds);
    // Whole periods covering about two seconds, at least one: f = 10 gives 20 periods, which at fs
    // = 1000 are 2000 samples. Over whole periods the sine and cosine sums do not leak into each
    // other.
    const int periods = std::max(1, static_cast<int>(std::round(f * 2.0)));
    const int measured = static_cast<int>(std::round(periods * fs / f));
    std::vector<double> x(settle + measured), y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / fs);
    }
    // Two calls: the state must carry over.
    ASSERT_TRUE(filter.Filter(x.data(), y.data(), settle / 2));
    // A failing ASSERT leaves only this helper, and the caller goes on with the amplitude and
    // phase it passed in.
    ASSERT_TRUE(filter.Filter(x.data() + settle / 2, y.data() + settle / 2, static_cast<int>(x.size()) - settle / 2));
    double s = 0.0, c = 0.0;
    for (int i = settle; i < settle + measured; ++i) {
        // The index counts from the start of the input, so the measured phase is relative to the
        // input sine.
        const double w = 2.0 * std::numbers::pi * f * i / fs;
        s += y[i] * std::sin(w);
        c += y[i] * std::cos(w);
    }
    // For y = A·sin(w + p) over N samples, s = A·cos(p)·N/2 and c = A·sin(p)·N/2, so hypot gives
    // A·N/2 and atan2(c, s) gives p.
    amplitude = 2.0 * std::hypot(s, c) / measured;
    phase = std::atan2(c, s);
}

}  // namespace

TEST(CoefficientLineTest, NumbersStartAtDigitsOrSigns)
{
    struct Case {
        const char* line;
        std::vector<double> numbers;
    };
    // Exponents are not understood: in "1e-3" the letter ends the 1 and the sign starts -3.
    // Reading stops after six numbers, as many as one section has.
    const Case cases[] = {
        {"0.5, -1.2 3", {0.5, -1.2, 3.0}},
        {"1e-3", {1.0, -3.0}},
        {"+2.5;x7", {2.5, 7.0}},
        {"1 2 3 4 5 6 7 8", {1, 2, 3, 4, 5, 6}},
        {"text only", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseCoefficientNumbers(c.line), c.numbers);
    }
}

TEST(IirIntegratorTest, NearestBlockRules)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "f.txt", CoefficientFile({100.0, 200.0}));
    const std::wstring path = km7test::WidePath(dir / "f.txt");
    struct Case {
        double f;
        bool nearest;
        bool ok;
        double chosen;
    };
    // 150 lies midway between the blocks and takes 200. Frequencies outside the range take the end
    // block. Without the nearest flag only an exact match loads, so 150 and 300 fail.
    const Case cases[] = {
        {140, true, true, 100}, {150, true, true, 200}, {160, true, true, 200}, {50, true, true, 100},
        {300, true, true, 200}, {300, false, false, 0}, {200, false, true, 200}, {150, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        IirIntegrator filter;
        EXPECT_EQ(filter.LoadCoefficients(path, c.f, c.nearest), c.ok);
        if (c.ok) {
            EXPECT_EQ(filter.GetLoadedFrequency(), c.chosen);
            EXPECT_EQ(filter.GetCoefficients()[0], c.chosen);
            EXPECT_DOUBLE_EQ(filter.GetOutputScale(), c.chosen / 10);
        }
    }
}

TEST(IirIntegratorTest, BrokenFilesFailAndLeaveNoState)
{
    km7test::TempDir dir;
    std::string cut = CoefficientFile({100.0});
    // Leaves the frequency and all five sections but removes the scales that follow them.
    cut.resize(cut.rfind("not read"));
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"ends inside the block taken", cut},
        {"no frequency", "abc\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllText(dir / "bad.txt", c.text);
        // A new filter for each case, so state cannot come from an earlier one.
        IirIntegrator filter;
        EXPECT_FALSE(filter.SetupFromFile(km7test::WidePath(dir / "bad.txt"), 100.0));
        EXPECT_FALSE(filter.HasState());
    }
    IirIntegrator filter;
    EXPECT_FALSE(filter.SetupFromFile(km7test::WidePath(dir / "missing.txt"), 100.0));
}

TEST(IirIntegratorTest, ZeroLeadingCoefficientsBecomeOne)
{
    km7test::TempDir dir;
    // The first section is all zeros. Its b0 and a0 must count as 1, making it a pass-through;
    // with b0 left at 0 the output would be 0.
    std::string text = "100\n0 0 0 0 0 0\n";
    text += "1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\nx\n2\n3\n";
    km7test::WriteAllText(dir / "z.txt", text);
    IirIntegrator filter;
    ASSERT_TRUE(filter.SetupFromFile(km7test::WidePath(dir / "z.txt"), 100.0));
    double in[2] = {1.0, 5.0}, out[2] = {};
    ASSERT_TRUE(filter.Filter(in, out, 2));
    EXPECT_DOUBLE_EQ(out[0], 6.0);  // × input scale 2, pass, × output scale 3
    EXPECT_DOUBLE_EQ(out[1], 30.0);
}

TEST_F(ShippedCoefficients, LowPassNeedsTheCutOffBelowFourTenthsOfTheRate)
{
    IirIntegrator filter;
    // The limit itself is refused: 0.4 × 1000 = 400 fails and 399 passes.
    EXPECT_FALSE(filter.SetupLowPass(1000, 400));
    EXPECT_FALSE(filter.HasState());
    EXPECT_TRUE(filter.SetupLowPass(1000, 399));
    EXPECT_TRUE(filter.HasState());
    EXPECT_FALSE(filter.SetupLowPass(1000, 0));
}

TEST_F(ShippedCoefficients, IntegrationsScaleForTheSampleRate)
{
    IirIntegrator reference;
    ASSERT_TRUE(reference.SetupIntegration(65536, 10, 2, 1.0, 1.0));
    const double designScale = reference.GetOutputScale();
    IirIntegrator filter;
    // Halving both rate and cut-off keeps their ratio. Two integrations scale by the rate ratio
    // squared, (65536 / 32768)² = 4, and then by the gain 3.
    ASSERT_TRUE(filter.SetupIntegration(32768, 5, 2, 1.0, 3.0));
    EXPECT_DOUBLE_EQ(filter.GetOutputScale(), designScale * 4 * 3.0);
    EXPECT_EQ(filter.GetGainFactor(), 3.0);
    // A single integration takes the fourth argument as its gain, a double one the fifth.
    ASSERT_TRUE(filter.SetupIntegration(65536, 10, 1, 2.0, 3.0));
    EXPECT_EQ(filter.GetGainFactor(), 2.0);
}

// The shipped designs answer a sine as scipy computes from the file (rate scaling included),
// and the integrations come close to 1/(2πf) and 1/(2πf)² well above the cut-off.
TEST_F(ShippedCoefficients, ResponsesMatchTheDesigns)
{
    int checked = 0;
    for (const auto& [name, values] : km7test::TransformReferences()) {
        if (name.rfind("filter_", 0) != 0) {
            continue;
        }
        SCOPED_TRACE(name);
        // The values are kind, sample rate, cut-off, test frequency, expected amplitude and
        // expected phase. For the integrations, kind is how many times the signal is integrated.
        const int kind = static_cast<int>(values[0]);
        const double fs = values[1], fc = values[2], f = values[3];
        IirIntegrator filter;
        const bool lowPass = name.find("_LP_") != std::string::npos;
        ASSERT_TRUE(lowPass ? filter.SetupLowPass(fs, fc) : filter.SetupIntegration(fs, fc, kind, 1.0, 1.0));
        double amplitude = 0.0, phase = 0.0;
        // The integrations' high-passes settle to 1e-6 in about 40 periods of their corner.
        MeasureResponse(filter, fs, f, amplitude, phase, std::max(4.0, 40.0 / fc));
        // The small absolute term keeps the tolerance usable where the expected amplitude is
        // almost zero.
        EXPECT_NEAR(amplitude, values[4], 1e-6 * values[4] + 1e-12);
        // Phase is compared only where the output exceeds a thousandth of the ideal response,
        // since the phase of a nearly vanished sine is mostly rounding.
        if (values[4] > 1e-3 * (kind == 0 ? 1.0 : std::pow(2.0 * std::numbers::pi * f, -kind))) {
            // remainder wraps the difference into ±π, so 3.14 and -3.14 count as close.
            EXPECT_NEAR(std::remainder(phase - values[5], 2.0 * std::numbers::pi), 0.0, 1e-5);
        }
        if (kind > 0 && f >= 10 * fc && f <= 0.2 * fs) {
            EXPECT_NEAR(amplitude * std::pow(2.0 * std::numbers::pi * f, kind), 1.0, 0.01);
        }
        ++checked;
    }
    // Keeps the test from passing when few or no reference entries match the prefix.
    EXPECT_GE(checked, 15);
}

TEST(DcBlockerTest, MatchesLfilterAndPicksThePoleByRate)
{
    // Each step includes its upper rate: 32768 still has the first pole and 32769 the next.
    EXPECT_EQ(DcBlocker::PoleFor(32768), 0.9999808254239848);
    EXPECT_EQ(DcBlocker::PoleFor(32769), 0.9999904126660344);
    EXPECT_EQ(DcBlocker::PoleFor(65536), 0.9999904126660344);
    EXPECT_EQ(DcBlocker::PoleFor(65537), 0.9999968042117985);

    std::vector<double> x = Reference("dc_in");
    std::vector<double> head(x.begin(), x.begin() + 200);
    std::vector<double> tail(x.begin() + 200, x.end());
    DcBlocker blocker;
    blocker.Bind(static_cast<int>(head.size()), head.data(), 65536);
    ASSERT_TRUE(blocker.FilterBound());
    // The tail continues from the state left by the head, so the joined halves must equal one
    // uninterrupted run.
    ASSERT_TRUE(blocker.Filter(tail.data(), static_cast<int>(tail.size())));
    // Growing head can move its storage, so the bound pointer must not be used after this.
    head.insert(head.end(), tail.begin(), tail.end());
    EXPECT_TRUE(NearlyEqual(head, Reference("dc_out"), 1e-12));
}
