#include "graphs/Axe.hpp"

#include "settings/DataCellTypeParam.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"

#include <gtest/gtest.h>

using namespace k6120;

namespace {

std::wstring Text(const Unit& unit)
{
    std::wstring t;
    PrintUnitText(t, &unit);
    return t;
}

}  // namespace

TEST(AxeConfigureTest, AmplitudeTextsFollowDensityAndScaleKind)
{
    const DataCellTypeParam& definition = DataCellTypeParam::Default();
    const Unit unit = definition.GetUnitOrNone();
    ASSERT_FALSE(unit.IsNone());
    const int rms = 3;
    const std::wstring detection = GetDetectTypeText(&rms);
    const std::wstring u = Text(unit);
    struct Case {
        const char* name;
        int density;
        AxeMetrics kind;
        bool relative;
        std::wstring display;
        bool squared;
    };
    const Case cases[] = {
        {"plain", 0, AxeMetrics::lin, false, u + L" " + detection, false},
        {"power", 1, AxeMetrics::lin, false, L"(" + u + L")\u00B2 " + detection, true},
        {"amplitude density", 2, AxeMetrics::lin, false, u + L"/\u221AHz " + detection, false},
        {"power density", 3, AxeMetrics::dB, false, L"(" + u + L")\u00B2/Hz " + detection, true},
        {"energy density", 4, AxeMetrics::dB, true, L"(" + u + L")\u00B2s/Hz " + detection, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Axe axis;
        AxeSettings settings;
        settings.definition = &definition;
        settings.densityKind = c.density;
        settings.scaleKind = c.kind;
        settings.relativeDb = c.relative;
        settings.top = 12.5;
        axis.ConfigureAmplitude(settings);
        EXPECT_EQ(axis.DisplayUnitText(), c.display);
        EXPECT_EQ(axis.SignalUnitText(), u);
        EXPECT_EQ(axis.Squared(), c.squared);
        EXPECT_EQ(axis.FixedHigh(), 12.5);
        const std::wstring reference = FormatNumber(axis.DbReferenceSetting(), 3);
        EXPECT_EQ(axis.ReferenceText(), c.display + L" / " + reference);
        if (c.kind == AxeMetrics::dB) {
            EXPECT_EQ(axis.Title(), c.relative ? L"dB" : L"dB (" + c.display + L" / " + reference + L")");
        } else {
            EXPECT_EQ(axis.Title(), c.display);
        }
        EXPECT_GT(axis.DensityFactor(), 0.0);
    }
}

TEST(AxeConfigureTest, UnconvertibleDisplayUnitFallsBackToTheSignalUnit)
{
    const DataCellTypeParam& definition = DataCellTypeParam::Default();
    Axe axis;
    AxeSettings settings;
    settings.definition = &definition;
    settings.displayUnit = UNIT_HZ;
    axis.ConfigureAmplitude(settings);
    EXPECT_EQ(axis.DisplayUnit(), definition.GetUnitOrNone());
    EXPECT_EQ(axis.Gain(), 1.0);
}

TEST(AxeConfigureTest, SignalAxisIsSymmetricAndTrendAxisLinear)
{
    const DataCellTypeParam& definition = DataCellTypeParam::Default();
    Axe signal;
    AxeSettings settings;
    settings.definition = &definition;
    settings.top = 4.0;
    settings.scaleKind = AxeMetrics::dB;
    signal.ConfigureSignal(settings);
    EXPECT_EQ(signal.FixedLow(), -4.0);
    EXPECT_EQ(signal.FixedHigh(), 4.0);
    EXPECT_EQ(signal.ScaleKind(), AxeMetrics::lin);
    EXPECT_EQ(signal.Title(), Text(definition.GetUnitOrNone()));
    Axe trend;
    trend.ConfigureTrend(settings);
    EXPECT_EQ(trend.ScaleKind(), AxeMetrics::lin);
    EXPECT_EQ(trend.FixedLow(), 0.0);
    EXPECT_EQ(trend.DensityFactor(), 1.0);
    EXPECT_FALSE(trend.Squared());
}
