#include "analysis/IirFilterStage.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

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
        if (c.found)
            EXPECT_DOUBLE_EQ(stage.GetInputGain(), c.block);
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
