/*
 * Checks the motor current evaluation, which turns line frequency, speed and motor data into a
 * plan: results, view limits, measuring span and line count, and the marker lines of three pages.
 * EvaluateMca is run on a table of worked examples first, then on hand-made inputs whose figures
 * can be followed on paper. The lookups for span, line count and window lines are also called
 * directly, because their limits are hard to reach through a whole plan. Readings that can't be
 * evaluated must still give finite results and default views.
 */
#include "buffers/McaEvaluation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// The channel spectrum's line step of 0.5 is chosen to differ from the main spectrum's 400 / 400 =
// 1, so a search value taken from the wrong spectrum shows up.
McaEvaluationInput Input(double fL, double n, std::uint16_t p, std::uint16_t b)
{
    McaEvaluationInput input;
    input.lineFrequency = fL;
    input.speed = n;
    input.motor.polePairs = p;
    input.motor.rotorBars = b;
    input.mainSpan = 400.0;
    input.mainLines = 400;
    input.channelSpan = 1600.0;
    input.channelLineStep = 0.5;
    return input;
}

std::vector<double> SplitNumbers(const std::string& line)
{
    std::vector<double> values;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ';')) {
        // std::stod throws on an empty or non-numeric field, so a damaged row fails the test
        // instead of shifting the columns after it.
        values.push_back(std::stod(field));
    }
    return values;
}

// An item holds one line or a pair, and the reference table counts single lines, so a pair has to
// count as 2.
std::size_t CountLines(const std::vector<McaMarkerItem>& items)
{
    std::size_t count = 0;
    for (const McaMarkerItem& item : items) {
        count += item.second ? 2 : 1;
    }
    return count;
}

}  // namespace

// Worked examples computed by tests/buffers/data/mca_reference.py.
TEST(McaEvaluationTest, MatchesTheWorkedExamples)
{
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/mca_reference.csv");
    ASSERT_TRUE(file.is_open());
    std::string line;
    std::getline(file, line);  // titles
    int cases = 0;
    while (std::getline(file, line)) {
        const std::vector<double> v = SplitNumbers(line);
        // Columns 0 to 5 are inputs and 6 to 22 the expected results. The check also keeps the
        // indexing below within the vector.
        ASSERT_EQ(v.size(), 23U) << line;
        McaEvaluationInput input = Input(v[0], v[1], static_cast<std::uint16_t>(v[2]), static_cast<std::uint16_t>(v[3]));
        input.mainSpan = v[4];
        input.mainLines = static_cast<std::int32_t>(v[5]);
        const McaPlan plan = EvaluateMca(input);
        const McaResults& r = plan.results;
        SCOPED_TRACE(line);
        EXPECT_EQ(r.invalid, v[6] != 0.0);
        EXPECT_EQ(r.noSpeed, v[7] != 0.0);
        EXPECT_EQ(r.noSlip, v[8] != 0.0);
        EXPECT_NEAR(r.synchronousSpeed, v[9], 1e-9);
        EXPECT_NEAR(r.slip, v[10], 1e-9);
        EXPECT_NEAR(r.polePass, v[11], 1e-9);
        EXPECT_NEAR(plan.resolution, v[12], 1e-12);
        // Span and line count are compared exactly, while computed frequencies get a small
        // tolerance.
        EXPECT_EQ(plan.mainSpan, v[13]);
        EXPECT_EQ(plan.mainLines, static_cast<std::int32_t>(v[14]));
        EXPECT_NEAR(r.mainViewFrom, v[15], 1e-9);
        EXPECT_NEAR(r.mainViewTo, v[16], 1e-9);
        EXPECT_EQ(plan.zoomMainWindow, r.HasSpeedAndSlip());
        if (plan.zoomMainWindow) {
            // The expected window lines in columns 17 and 18 are compared only when the plan
            // zooms. The step comes from the plan's own span and line count, not from those of the
            // input.
            const auto window = McaWindowLines(r.mainViewFrom, r.mainViewTo, 0.0, plan.mainSpan / plan.mainLines);
            ASSERT_TRUE(window.has_value());
            EXPECT_EQ((*window)[0], static_cast<std::int32_t>(v[17]));
            EXPECT_EQ((*window)[1], static_cast<std::int32_t>(v[18]));
        }
        EXPECT_EQ(CountLines(plan.mainLines0), static_cast<std::size_t>(v[19]));
        EXPECT_EQ(CountLines(plan.rotorBarLines), static_cast<std::size_t>(v[20]));
        EXPECT_EQ(CountLines(plan.harmonicLines), static_cast<std::size_t>(v[21]));
        EXPECT_NEAR(r.rotorBarPass, v[22], 1e-9);
        EXPECT_TRUE(std::isfinite(r.synchronousSpeed) && std::isfinite(r.polePass));
        ++cases;
    }
    // Without this, a table holding nothing but its title row would pass.
    EXPECT_GE(cases, 10);
}

TEST(McaEvaluationTest, FiftyHertzTwoPolePairsPlacesTheLines)
{
    // Synchronous speed is 50 / 2 = 25, so 24.5 is a slip of 0.5 / 25 = 0.02. The pole pass
    // frequency is 2 * 0.02 * 50 = 2 Hz, which puts the sidebands at 48 and 52.
    const McaPlan plan = EvaluateMca(Input(50.0, 24.5, 2, 28));
    const McaResults& r = plan.results;
    EXPECT_DOUBLE_EQ(r.lowerSideband, 48.0);
    EXPECT_DOUBLE_EQ(r.upperSideband, 52.0);
    // 28 bars * 24.5 = 686. The lines around it lie at multiples of 50, so 686 - 150 = 536 and 686
    // + 50 = 736, and the view reaches 200 to either side.
    EXPECT_DOUBLE_EQ(r.rotorBarPass, 686.0);
    EXPECT_DOUBLE_EQ(r.rotorBarMinus3Line, 536.0);
    EXPECT_DOUBLE_EQ(r.rotorBarPlusLine, 736.0);
    EXPECT_DOUBLE_EQ(r.rotorBarViewFrom, 486.0);
    EXPECT_DOUBLE_EQ(r.rotorBarViewTo, 886.0);
    // The view ends at the last of the 15 harmonics, 15 * 50.
    EXPECT_DOUBLE_EQ(r.harmonicsViewTo, 750.0);

    // Main spectrum: fL alone, then the pole-pass pair, all searched within half a pole pass.
    ASSERT_EQ(plan.mainLines0.size(), 2U);
    EXPECT_EQ(plan.mainLines0[0].first.kind, MCA_MARK_FL);
    EXPECT_FALSE(plan.mainLines0[0].second.has_value());
    ASSERT_TRUE(plan.mainLines0[1].second.has_value());
    EXPECT_EQ(plan.mainLines0[1].first.kind, MCA_MARK_FL_MINUS_FPP);
    EXPECT_EQ(plan.mainLines0[1].second->kind, MCA_MARK_FL_PLUS_FPP);
    EXPECT_DOUBLE_EQ(plan.mainLines0[1].second->searchValue, 1.0);
    EXPECT_EQ(plan.mainLines0[1].second->valueFlag, 1);

    // Rotor-bar page: fRBPF, the pair at 3 fL, the pair at fL.
    ASSERT_EQ(plan.rotorBarLines.size(), 3U);
    EXPECT_EQ(plan.rotorBarLines[0].first.kind, MCA_MARK_RBPF);
    EXPECT_EQ(plan.rotorBarLines[1].first.kind, MCA_MARK_RBPF_MINUS_3FL);
    EXPECT_EQ(plan.rotorBarLines[1].second->kind, MCA_MARK_RBPF_PLUS_3FL);
    EXPECT_EQ(plan.rotorBarLines[2].first.kind, MCA_MARK_RBPF_MINUS_FL);
    EXPECT_EQ(plan.rotorBarLines[2].second->kind, MCA_MARK_RBPF_PLUS_FL);

    // Harmonics: own labels, no value text, the channel spectrum's line step as search value.
    ASSERT_EQ(plan.harmonicLines.size(), 15U);
    EXPECT_EQ(plan.harmonicLines[2].first.label, L"3*fL");
    EXPECT_DOUBLE_EQ(plan.harmonicLines[2].first.position, 150.0);
    EXPECT_EQ(plan.harmonicLines[14].first.label, L"15*fL");
    EXPECT_EQ(plan.harmonicLines[0].first.valueFlag, 0);
    EXPECT_DOUBLE_EQ(plan.harmonicLines[0].first.searchValue, 0.5);

    ASSERT_EQ(plan.mainMarks.size(), 2U);
    EXPECT_EQ(plan.mainMarks[0].position, -50.0);
    EXPECT_EQ(plan.mainMarks[0].colourIndex, 1);
    EXPECT_EQ(plan.mainMarks[1].colourIndex, 2);
}

TEST(McaEvaluationTest, ChannelsAndPhasePairs)
{
    McaEvaluationInput input = Input(50.0, 24.5, 2, 0);
    input.motor.channels = {4, 5, 7};
    const McaPlan plan = EvaluateMca(input);
    EXPECT_EQ(plan.mainChannel, 4);
    EXPECT_EQ(plan.channelInputs[2], 7);
    // The pairs form a ring over the three channels, so the last one leads from 7 back to the
    // first, 4.
    EXPECT_EQ(plan.phasePairs[0][1], 5);
    EXPECT_EQ(plan.phasePairs[2][0], 7);
    EXPECT_EQ(plan.phasePairs[2][1], 4);
}

TEST(McaEvaluationTest, InvalidAndUnresolvedReadings)
{
    // Invalid: no lines, the default views, span 100 Hz.
    for (const McaEvaluationInput& input : {Input(0.5, 24.5, 2, 28), Input(50.0, 24.5, 0, 28),
                                            Input(NAN, 24.5, 2, 28), Input(50.0, NAN, 2, 28)}) {
        // Each input breaks one value: a line frequency of 0.5, no pole pairs, or NaN as frequency
        // or speed.
        const McaPlan plan = EvaluateMca(input);
        EXPECT_TRUE(plan.results.invalid);
        EXPECT_TRUE(plan.mainLines0.empty());
        EXPECT_TRUE(plan.rotorBarLines.empty());
        EXPECT_TRUE(plan.harmonicLines.empty());
        // The input asked for 400, so this shows the requested span being replaced.
        EXPECT_EQ(plan.mainSpan, 100.0);
        EXPECT_EQ(plan.results.rotorBarViewTo, 1600.0);
        EXPECT_EQ(plan.results.harmonicsViewTo, 1600.0);
        // NaN in the input must not travel on into the results.
        EXPECT_TRUE(std::isfinite(plan.results.polePass));
    }
    // A speed at the synchronous speed: only the fL line, searched with 1.0.
    const McaPlan noSlip = EvaluateMca(Input(50.0, 25.0, 2, 28));
    ASSERT_EQ(noSlip.mainLines0.size(), 1U);
    EXPECT_EQ(noSlip.mainLines0[0].first.searchValue, 1.0);
    EXPECT_FALSE(noSlip.zoomMainWindow);
}

TEST(McaEvaluationTest, TableLookups)
{
    // The lookup takes the first table span that is not below the request: 100.0 fits exactly,
    // 100.1 needs the next one. Above the largest span there is no answer.
    EXPECT_EQ(McaSpanFor(100.0), 100.0);
    EXPECT_EQ(McaSpanFor(100.1), 200.0);
    EXPECT_EQ(McaSpanFor(25600.5), 90000.0);
    EXPECT_FALSE(McaSpanFor(90000.5).has_value());
    EXPECT_EQ(McaLinesFor(25.0, 1.0), 25);
    // 90000 / 0.03 needs 3,000,000 lines, and the next table entry is 3276800. A resolution of
    // 0.001 would need 90 million, more than the table offers.
    EXPECT_EQ(McaLinesFor(90000.0, 0.03), 3276800);
    EXPECT_FALSE(McaLinesFor(90000.0, 0.001).has_value());
    EXPECT_FALSE(McaLinesFor(0.0, 1.0).has_value());
    EXPECT_FALSE(McaWindowLines(40.0, 60.0, 0.0, 0.0).has_value());
    // Halves go away from zero on both sides; rounding them to even would give -2 and 2.
    const auto halves = McaWindowLines(-2.5, 2.5, 0.0, 1.0);
    ASSERT_TRUE(halves.has_value());
    EXPECT_EQ((*halves)[0], -3);
    EXPECT_EQ((*halves)[1], 3);
}

TEST(McaEvaluationTest, MaxLevelOfTheRecord)
{
    // The level is the largest of three floats at offsets 28, 32 and 36, so a record needs at
    // least 40 bytes.
    auto record = [](float a, float b, float c) {
        std::vector<std::uint8_t> bytes(56, 0);
        std::memcpy(bytes.data() + 28, &a, 4);
        std::memcpy(bytes.data() + 32, &b, 4);
        std::memcpy(bytes.data() + 36, &c, 4);
        return bytes;
    };
    EXPECT_EQ(McaMaxLevel(record(1.5f, 3.25f, 2.0f)), 3.25);
    // The maximum starts from 0, so negative values alone give 0, and a NaN does not displace a
    // real value.
    EXPECT_EQ(McaMaxLevel(record(-1.0f, -2.0f, -3.0f)), 0.0);
    EXPECT_EQ(McaMaxLevel(record(NAN, 1.0f, -1.0f)), 1.0);
    // One byte short of the third float: nothing is read, although the first two would fit.
    EXPECT_EQ(McaMaxLevel(std::vector<std::uint8_t>(39, 0xFF)), 0.0);
}
