#include "TestPaths.hpp"
#include "analysis/IirFilterStage.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace SignalAnalysis;

namespace {

// A coefficient file whose block for frequency f is a pass-through cascade (b0 = a0 = 1) with
// input gain f and output gain 1 / 1000, so the chosen block shows in the gains. Skipped lines
// (leading space or tab) sit between the blocks.
std::string CoefficientFile(std::initializer_list<int> frequencies, bool cutLast = false)
{
    std::ostringstream text;
    std::size_t index = 0;
    for (int f : frequencies) {
        const bool last = ++index == frequencies.size();
        text << f << "\n";
        for (int s = 0; s < 5; ++s)
            text << "1, 0, 0; 1 0 0\n";
        if (last && cutLast)
            break;
        text << "unused\n" << f << "\n0.001\n";
        text << " skipped\n\tskipped\n";
    }
    return text.str();
}

class IirFilterStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path program = m_temp / "Měření program";
        std::filesystem::create_directories(program / "KM7coef");
        for (const char* name : {"HP.txt", "IHP.txt", "IIHP.txt", "LP.txt"})
            km7test::WriteAllText(program / "KM7coef" / name, CoefficientFile({100, 200, 400}));
        std::filesystem::create_directories(m_temp / "work");
        InitPaths(platform::Utf8ToWide((m_temp / "work").string()), program / "vibdesk");
        m_parent.rate = 65536;
        m_parent.length = 4;
    }
    void TearDown() override { ResetPathsForTest(); }

    std::wstring File(const char* name) const { return platform::Utf8ToWide((m_temp / "Měření program" / "KM7coef" / name).string()); }

    km7test::TempDir m_temp;
    SignalStage m_parent;
};

}  // namespace

TEST_F(IirFilterStageTest, PicksTheNearestBlockAndTheHigherAtHalfway)
{
    struct Case {
        float frequency;
        bool useLast;
        bool found;
        double block;
    };
    const Case cases[] = {
        {200, true, true, 200}, {150, true, true, 200}, {140, true, true, 100}, {50, true, true, 100},
        {0, true, true, 100},   {399, true, true, 400}, {900, true, true, 400}, {900, false, false, 0},
        {400, false, true, 400},
    };
    for (const Case& c : cases) {
        IirFilterStage stage;
        SCOPED_TRACE(c.frequency);
        EXPECT_EQ(stage.ReadFilterCoefficients(File("LP.txt"), c.frequency, c.useLast), c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(stage.GetInputGain(), c.block);
        }
    }
}

TEST_F(IirFilterStageTest, MissingOrCutOffFilesThrow)
{
    IirFilterStage stage;
    EXPECT_THROW(stage.ReadFilterCoefficients(File("none.txt"), 100, true), std::runtime_error);
    km7test::WriteAllText(m_temp / "Měření program" / "KM7coef" / "LP.txt", CoefficientFile({100, 200}, true));
    EXPECT_THROW(stage.ReadFilterCoefficients(File("LP.txt"), 200, true), std::runtime_error);
}

TEST_F(IirFilterStageTest, IntegrationPicksItsFileAndScalesTheOutput)
{
    IirFilterStage stage;
    EXPECT_FALSE(stage.SetupIntegration(&m_parent, 0.0f, 0, 1.0, 1.0));
    EXPECT_THROW(stage.SetupIntegration(&m_parent, 10.0f, 3, 1.0, 1.0), std::runtime_error);
    km7test::WriteAllText(m_temp / "Měření program" / "KM7coef" / "IHP.txt", CoefficientFile({5, 300}));
    // Corner 0 with single integration still reads the file, at its first block.
    ASSERT_TRUE(stage.SetupIntegration(&m_parent, 0.0f, 1, 2.0, 1.0));
    EXPECT_DOUBLE_EQ(stage.GetInputGain(), 5.0);
    m_parent.rate = 16384;
    ASSERT_TRUE(stage.SetupIntegration(&m_parent, 50.0f, 2, 1.0, 3.0));  // 65536 / 16384 × 50 = 200
    EXPECT_DOUBLE_EQ(stage.GetInputGain(), 200.0);
    EXPECT_DOUBLE_EQ(stage.GetOutputGain(), 0.001 * 16.0 * 3.0);
    EXPECT_EQ(stage.GetStage().highPass, 50.0f);
    EXPECT_EQ(stage.GetStage().integration, 2);

    const double block[] = {1, -2, 3, 0.5};
    m_parent.output = block;
    m_parent.outputCount = 4;
    stage.Process();
    ASSERT_EQ(stage.GetStage().outputCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(stage.GetStage().output[i], block[i] * 200.0 * 0.048, 1e-12);
}

TEST_F(IirFilterStageTest, LowPassNeedsACornerBelowTheRateOver2p5)
{
    IirFilterStage stage;
    EXPECT_FALSE(stage.SetupLowPass(&m_parent, 0.0f));
    EXPECT_FALSE(stage.SetupLowPass(&m_parent, 30000.0f));
    m_parent.envelope = true;
    m_parent.envelopeRate = 32768;
    ASSERT_TRUE(stage.SetupLowPass(&m_parent, 100.0f));  // 65536 / 32768 × 100 = 200
    EXPECT_DOUBLE_EQ(stage.GetInputGain(), 200.0);
    EXPECT_EQ(stage.GetStage().envelopeLowPass, 100.0f);
    EXPECT_EQ(stage.GetStage().lowPass, m_parent.lowPass);
}

namespace {

class ShippedIntegrations : public ::testing::Test {
protected:
    void SetUp() override { InitPaths(m_work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk"); }
    void TearDown() override { ResetPathsForTest(); }

private:
    km7test::TempDir m_work;
};

// The stage's steady answer to sin(2 pi f t), as the ratio to the ideal integral 1/(jw)^kind of
// that sine delayed by `delay` samples: amplitude ratio, and phase lead in degrees.
void AgainstIdealIntegral(IirFilterStage& stage, int rate, double limit, int kind, double f, int delay,
                          double& amplitude, double& lead)
{
    const double w = 2.0 * std::numbers::pi * f / rate;
    // The slowest pole of the high-pass lies at a tenth of the limit: 20 periods of the limit.
    const int settle = static_cast<int>(20.0 * rate / limit);
    const int periods = std::max(4, static_cast<int>(std::round(f * 0.25)));
    const int measured = static_cast<int>(std::round(periods * rate / f));
    double s = 0.0, c = 0.0;
    for (int i = 0; i < settle + measured; ++i) {
        const double y = stage.ProcessOne(std::sin(w * i));
        if (i >= settle) {
            s += y * std::sin(w * (i - delay));
            c += y * std::cos(w * (i - delay));
        }
    }
    const double omega = 2.0 * std::numbers::pi * f;
    amplitude = 2.0 * std::hypot(s, c) / measured * std::pow(omega, kind);
    // The ideal integral of sin lags it by 90 degrees per integration.
    const double phase = std::atan2(c, s) * 180.0 / std::numbers::pi;
    lead = std::remainder(phase + 90.0 * kind, 360.0);
}

}  // namespace

// Integration in amplitude and phase against 1/(jw): within 1 % from twice the lower limit to the
// span, and, once the design's whole-sample delay is taken off, a phase lead that shrinks as the
// frequency rises and stays below 3 degrees in the upper half of the span.
TEST_F(ShippedIntegrations, FollowTheIdealIntegralOverTheSpan)
{
    struct Case {
        int rate;
        double limit;
        int kind;
    };
    // The single integration's all-pass turns its half-sample lead into a whole sample within
    // 1.3 degrees up to the span, either way.
    constexpr double RIPPLE = 2.0;
    const Case cases[] = {{2048, 10.0, 1}, {2048, 10.0, 2}, {8192, 25.0, 1}, {8192, 2.0, 2}, {65536, 160.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, limit " << c.limit << " Hz, kind " << c.kind);
        SignalStage parent;
        parent.rate = c.rate;
        parent.length = 1024;
        IirFilterStage stage;
        ASSERT_TRUE(stage.SetupIntegration(&parent, static_cast<float>(c.limit), c.kind, 1.0, 1.0));
        // The parent runs at the reference rate: the delay is in the stage's samples.
        const int delay = stage.GetStage().delay;
        EXPECT_EQ(delay, c.kind == 1 ? 4 : 2);
        const double span = c.rate / 2.56;
        std::vector<double> frequencies = {2.0 * c.limit, 5.0 * c.limit, 10.0 * c.limit};
        for (double f = 20.0 * c.limit; f < span; f *= 2.0)
            frequencies.push_back(f);
        frequencies.push_back(0.75 * span);
        frequencies.push_back(span);
        double previousLead = 180.0;
        for (double f : frequencies) {
            if (f > span)
                continue;
            SCOPED_TRACE(f);
            stage.SetupIntegration(&parent, static_cast<float>(c.limit), c.kind, 1.0, 1.0);
            double amplitude = 0.0, lead = 0.0;
            AgainstIdealIntegral(stage, c.rate, c.limit, c.kind, f, delay, amplitude, lead);
            EXPECT_NEAR(amplitude, 1.0, 0.01);
            // Shrinking: no larger than at any lower frequency, but for the all-pass's ripple.
            EXPECT_LE(std::abs(lead), previousLead + RIPPLE);
            previousLead = std::min(previousLead, std::abs(lead));
            if (f >= span / 2.0) {
                EXPECT_LT(std::abs(lead), 3.0);
            }
        }
    }
}
