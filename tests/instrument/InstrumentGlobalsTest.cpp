#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <gtest/gtest.h>

TEST(InstrumentGlobalsTest, VersionTextsKeepTheNonZeroParts)
{
    EXPECT_EQ(InstrumentGlobals::VersionText(3, 2, 0, 0), L"0302");
    EXPECT_EQ(InstrumentGlobals::VersionText(3, 2, 1, 0), L"030201");
    EXPECT_EQ(InstrumentGlobals::VersionText(3, 2, 0, 7), L"03020007");
}

TEST(InstrumentGlobalsTest, SmallRulesOfTheGlobalSettings)
{
    EXPECT_FALSE(InstrumentGlobals::IsPhaseOutOfRange(360.0));
    EXPECT_TRUE(InstrumentGlobals::IsPhaseOutOfRange(360.5));
    EXPECT_TRUE(InstrumentGlobals::IsPhaseOutOfRange(-360.5));

    InstrumentGlobalGraphProperties graph;
    graph.valueType = 5;
    EXPECT_EQ(graph.ResolveValueType(0), 3);
    graph.valueType = 2;
    EXPECT_EQ(graph.ResolveValueType(0), 2);
    EXPECT_EQ(graph.ResolveValueType(1), 1);

    // The global graph properties reach a graph: value type only when asked, capped at 3.
    graph.valueType = 7;
    graph.axeX = 2;
    graph.axeY = 1;
    graph.usePeaksList = 1;
    graph.graphLines = 4;
    k6120::GraphSettings target;
    target.detect = 1;
    graph.ApplyTo(target, false, true);
    EXPECT_EQ(target.detect, 1);
    EXPECT_EQ(target.axisX, 2);
    EXPECT_EQ(target.axisY, 0);
    EXPECT_EQ(target.peakList, 1);
    EXPECT_EQ(target.graphLines, 4);
    graph.ApplyTo(target, true, false);
    EXPECT_EQ(target.detect, 3);
    EXPECT_EQ(target.axisY, 1);

    EXPECT_EQ(InstrumentGlobals::ParseWord(L"65535"), 65535);
    EXPECT_THROW(InstrumentGlobals::ParseWord(L"65536"), std::invalid_argument);
    EXPECT_THROW(InstrumentGlobals::ParseWord(L"x"), std::invalid_argument);

    InstrumentGlobals settings{InstrumentGlobals::BeforeStart{}};
    settings.colorScheme = 2;
    settings.colorSchemeName = L"dark";
    EXPECT_FALSE(settings.IsColorSchemeDifferent(2, L"dark"));
    EXPECT_TRUE(settings.IsColorSchemeDifferent(2, L"light"));
    EXPECT_TRUE(settings.IsColorSchemeDifferent(1, L"dark"));
    EXPECT_FALSE(settings.IsSorbitEnabled());
    settings.enableSorbit = InstrumentGlobals::SORBIT_ENABLING_CODE;
    EXPECT_TRUE(settings.IsSorbitEnabled());

    ResetInstrumentForTest();
    settings.anglesCounting = true;
    EXPECT_TRUE(settings.CountsAngles());
    GetInstrument().SetCurrentApp(APP_ZDM);
    EXPECT_FALSE(settings.CountsAngles());
    ResetInstrumentForTest();

    settings.SetBatchDefaults();
    EXPECT_EQ(settings.recPlaySpeed, 0);
    EXPECT_FALSE(settings.alwaysAllChannels);
    EXPECT_TRUE(settings.fastMultipleChannels);
}
