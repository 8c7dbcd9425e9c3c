/*
 * Checks how Verdix results turn into display values: level bytes into scale steps and percent,
 * levels and scores into a diagnosis text, and measured values into texts in chosen units. The
 * result tests share one pattern: a fake source is filled, handed over by pointer and then changed
 * between calls, so they also pin that results are read afresh on each call. The last test follows
 * the data buffer behind the screen from its creation through a new header to its release.
 */
#include "analysis/VerdixScreenData.hpp"
#include "analysis/VerdixValueCell.hpp"
#include "buffers/BlockHeader.hpp"
#include "settings/MeasSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace SignalAnalysis;

// The base units are fixed at m/s and Hz, so every conversion factor expected below starts from
// these two. The flag and the result are public so that a test can change them after a cell has
// been built on the source.
class FakeSource : public VerdixResultSource {
public:
    bool HasResult() const override { return has; }
    VerdixResult GetResult() const override { return result; }
    k6120::Unit OverallBaseUnit() const override { return k6120::UNIT_M_S; }
    k6120::Unit OneTimesBaseUnit() const override { return k6120::UNIT_HZ; }

    bool has = true;
    VerdixResult result;
};

TEST(VerdixScalesTest, LevelBytesMapToScaleAndPercent)
{
    // The numbers fit twenty steps of 12.75 rounded up, and percent of 255 rounded to nearest.
    // Level 12 is still step 1 while 13 (1.02 steps) is step 2, and both show 5 percent. Any
    // nonzero level reaches at least step 1, even where the percent rounds to 0.
    struct Case {
        std::uint8_t level;
        int scale, percent;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {12, 1, 5}, {13, 2, 5}, {128, 11, 50}, {254, 20, 100}, {255, 20, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        EXPECT_EQ(VerdixLevelScale(c.level), c.scale);
        EXPECT_EQ(VerdixLevelPercent(c.level), c.percent);
    }
    EXPECT_DOUBLE_EQ(VerdixLevelPercentValue(51), 20.0);
}

TEST(VerdixDiagnosisTest, ConditionFaultAndBearingLinesFollowTheLevels)
{
    const std::wstring ok = texts::Verdix.ConditionOk;
    const std::wstring warning = texts::Verdix.ConditionWarning;
    const std::wstring danger = texts::Verdix.ConditionDanger;
    // Levels 16 and 17 go in as u and v. For u the condition turns at 85 and the fault line comes
    // only at 86, so 85 warns without naming a fault. The first of the five scores takes no part
    // in the choice, and a tie keeps the earlier fault.
    struct Case {
        const char* name;
        int u, v;
        std::array<double, 5> scores;
        std::wstring expected;
    } cases[] = {
        {"good", 84, 84, {0, 5, 1, 1, 1}, ok},
        {"warning below the fault level", 85, 0, {0, 5, 1, 1, 1}, warning},
        {"unbalance", 86, 0, {0, 5, 1, 1, 1}, warning + L"\nUnbalance found."},
        {"tie goes to the earlier", 100, 0, {0, 3, 3, 1, 1}, warning + L"\nUnbalance found."},
        {"looseness", 100, 0, {0, 1, 2, 3, 3}, warning + L"\nLooseness found."},
        {"other only when above", 100, 0, {0, 1, 2, 3, 3.5},
         warning + L"\nOther vibration problem sources found (not the unbalance, misalignment, looseness)."},
        {"general score names no fault", 170, 0, {9, 1, 2, 3, 3}, danger},
        {"bearing", 10, 170, {0, 5, 1, 1, 1}, danger + L"\nBearing failure found."},
        {"misalignment and bearing", 90, 90, {0, 1, 6, 1, 1},
         warning + L"\nMisalignment found.\nBearing failure found."},
    };
    FakeSource source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.result.levels[16] = static_cast<std::uint8_t>(c.u);
        source.result.levels[17] = static_cast<std::uint8_t>(c.v);
        source.result.scores = c.scores;
        EXPECT_EQ(DiagnosisText(&source), c.expected);
    }
    // The source still holds the levels of the last case, so the empty text can only come from the
    // missing result.
    source.has = false;
    EXPECT_EQ(DiagnosisText(&source), L"");
    EXPECT_EQ(DiagnosisText(nullptr), L"");
}

TEST(VerdixValueCellTest, TextsConvertToTheChosenUnits)
{
    FakeSource source;
    source.result.overall = 0.0042;  // m/s
    source.result.oneTimes = 0.0;
    source.result.speedUsed = 24.5;  // Hz
    source.result.pointNumber = 7;
    source.result.nominalSpeed = 25.0;
    VerdixValueCell cell(&source);
    cell.SetUnits(k6120::UNIT_MM_S, k6120::UNIT_RPM);
    EXPECT_NEAR(cell.Factor1(), 1000.0, 1e-9);
    EXPECT_NEAR(cell.Factor2(), 60.0, 1e-9);
    EXPECT_EQ(cell.OverallText(), k6120::FormatValue(4.2) + k6120::UNIT_MM_S.ToText());
    EXPECT_EQ(cell.OneTimesText(), L"-" + cell.UnitText2());
    EXPECT_EQ(cell.SpeedText(), texts::Common.Speed + L" 1470" + cell.UnitText2());
    EXPECT_EQ(cell.PointNumber(), 7);
    EXPECT_EQ(cell.NominalSpeed(), 25.0);

    // A speed of zero gives an empty text, whereas a missing result gives a dash; the two must
    // stay apart.
    source.result.speedUsed = 0.0;
    EXPECT_EQ(cell.SpeedText(), L"");
    source.has = false;
    EXPECT_EQ(cell.OverallText(), L"-" + cell.UnitText1());
    EXPECT_EQ(cell.SpeedText(), L"-");
    EXPECT_EQ(cell.PointNumber(), 0);
    EXPECT_EQ(cell.Levels(), (std::array<int, 6>{}));
}

TEST(VerdixValueCellTest, LevelsComeFromTheirBytesInDisplayOrder)
{
    FakeSource source;
    // The six bytes give the steps 2, 3, 4, 5, 6, 7 in storage order. The expected 6 before 5
    // shows that the display takes byte 20 ahead of byte 19.
    for (std::size_t i = 16; i < 22; ++i) {
        source.result.levels[i] = static_cast<std::uint8_t>(13 * (i - 15));  // 13, 26, ... 78
    }
    VerdixValueCell cell(&source);
    EXPECT_EQ(cell.Levels(), (std::array<int, 6>{2, 3, 4, 6, 5, 7}));
}

TEST(VerdixValueCellTest, DistributionSharesTheFourScoresAndShowsZeroForNoScores)
{
    FakeSource source;
    VerdixValueCell cell(&source);
    // The leading 50 is left out of the sum: 2 + 1 + 1 + 0 = 4, so the shares are 50, 25, 25 and 0
    // percent.
    source.result.scores = {50, 2, 1, 1, 0};
    const auto shares = cell.Distribution();
    EXPECT_DOUBLE_EQ(shares[0], 50.0);
    EXPECT_DOUBLE_EQ(shares[1], 25.0);
    EXPECT_DOUBLE_EQ(shares[2], 25.0);
    EXPECT_NEAR(shares[3], 0.0, 1e-12);
    EXPECT_GE(shares[3], 0.0);

    // A zero sum and a NaN score must both end as plain zeros, since dividing by either sum would
    // put NaN on the display.
    for (auto scores : {std::array<double, 5>{1, 0, 0, 0, 0}, std::array<double, 5>{1, NAN, 1, 1, 1}}) {
        source.result.scores = scores;
        for (double share : cell.Distribution()) {
            EXPECT_EQ(share, 0.0);
        }
    }
}

TEST(VerdixScreenDataTest, OwnBufferIsAVerdixBufferThatReportsNewHeaders)
{
    SignalAnalysis::VerdixScreenData data;
    EXPECT_FALSE(data.HasNewData());
    EXPECT_TRUE(data.ListBuffers().empty());

    data.CreateBuffer(k6120::DataCellTypeParam::Default());
    ASSERT_NE(data.Buffer(), nullptr);
    EXPECT_EQ(data.Buffer()->GetMeasSettings().definition.dataType, k6120::DATA_TYPE_VERDIX);
    ASSERT_EQ(data.ListBuffers().size(), 1u);
    // Clearing the flag first makes sure that the new data reported below stems from the copied
    // header and not from creating the buffer.
    data.Buffer()->SetChanged(false);
    EXPECT_FALSE(data.HasNewData());

    k6120::BlockHeader header;
    header.timeStamp = 42;
    data.CopyHeader(header);
    EXPECT_TRUE(data.HasNewData());
    data.ReleaseBuffer();
    EXPECT_EQ(data.Buffer(), nullptr);
}

}  // namespace
