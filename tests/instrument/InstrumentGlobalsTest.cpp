/*
 * Checks the rules of the global settings that need no configuration file: version texts, phase
 * and word limits, color scheme comparison, angle counting, and the passing of stored values to
 * graphs and balancing jobs. GetBalancerSettings starts a balancer record from its defaults, while
 * ApplyBalancerUnits changes only the units of an existing one. Angle counting also depends on the
 * current application of the global instrument, which is therefore reset around that part.
 */
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/BalancingRecords.hpp"

#include <gtest/gtest.h>

TEST(InstrumentGlobalsTest, VersionTextsKeepTheNonZeroParts)
{
    EXPECT_EQ(InstrumentGlobals::VersionText(3, 2, 0, 0), L"0302");
    EXPECT_EQ(InstrumentGlobals::VersionText(3, 2, 1, 0), L"030201");
    // Zero parts are dropped only at the end. The third part is 0 here too, but it stays as 00
    // because the fourth is not zero; otherwise 7 would be read as the third part.
    EXPECT_EQ(InstrumentGlobals::VersionText(3, 2, 0, 7), L"03020007");
}

TEST(InstrumentGlobalsTest, SmallRulesOfTheGlobalSettings)
{
    // A full turn itself is still in range; only more than 360 degrees in either direction is out.
    EXPECT_FALSE(InstrumentGlobals::IsPhaseOutOfRange(360.0));
    EXPECT_TRUE(InstrumentGlobals::IsPhaseOutOfRange(360.5));
    EXPECT_TRUE(InstrumentGlobals::IsPhaseOutOfRange(-360.5));

    InstrumentGlobalGraphProperties graph;
    graph.valueType = 5;
    // With argument 0 the stored type counts, capped at 3, so 5 becomes 3 and 2 stays. With
    // argument 1 the answer is 1 although 2 is stored.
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
    // The first flag decides whether the value type is passed on, the second keeps the Y axis out.
    // So detect stays 1 and axisY stays 0 here, and the second call with both flags turned round
    // gives min(7, 3) = 3 and axisY 1.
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
    // 65535 is the largest 16-bit value; one more throws instead of wrapping to 0.
    EXPECT_THROW(InstrumentGlobals::ParseWord(L"65536"), std::invalid_argument);
    EXPECT_THROW(InstrumentGlobals::ParseWord(L"x"), std::invalid_argument);

    InstrumentGlobals settings{InstrumentGlobals::BeforeStart{}};
    settings.colorScheme = 2;
    settings.colorSchemeName = L"dark";
    EXPECT_FALSE(settings.IsColorSchemeDifferent(2, L"dark"));
    // The name counts as well as the number: the same number with another name is a different
    // scheme.
    EXPECT_TRUE(settings.IsColorSchemeDifferent(2, L"light"));
    EXPECT_TRUE(settings.IsColorSchemeDifferent(1, L"dark"));
    EXPECT_FALSE(settings.IsSorbitEnabled());
    settings.enableSorbit = InstrumentGlobals::SORBIT_ENABLING_CODE;
    EXPECT_TRUE(settings.IsSorbitEnabled());

    ResetInstrumentForTest();
    settings.anglesCounting = true;
    EXPECT_TRUE(settings.CountsAngles());
    // CountsAngles needs both the setting and the application: in APP_ZDM it answers false
    // although anglesCounting is still true.
    GetInstrument().SetCurrentApp(APP_ZDM);
    EXPECT_FALSE(settings.CountsAngles());
    ResetInstrumentForTest();

    settings.SetBatchDefaults();
    EXPECT_EQ(settings.recPlaySpeed, 0);
    EXPECT_FALSE(settings.alwaysAllChannels);
    EXPECT_TRUE(settings.fastMultipleChannels);
}

TEST(InstrumentGlobalsTest, TheBalancerTakesTheStoredUnitsAndAngleConvention)
{
    InstrumentGlobals stored{InstrumentGlobals::BeforeStart{}};
    stored.balancerUnits.amplitude = k6120::UNIT_IPS;
    stored.balancerUnits.amplitudeDetectType = 2;
    stored.balancerUnits.speed = k6120::UNIT_HZ;
    stored.balancerUnits.mass = k6120::UNIT_KG;
    stored.balancerUnits.rotorMass = k6120::UNIT_GRAM;
    stored.balancerUnits.radius = k6120::UNIT_UM;
    stored.balancerUnits.unbalance = k6120::UNIT_GRAM;
    stored.anglesCounting = true;

    // Only the address matters: it shows that the owner survives while the other fields go back to
    // their defaults.
    int owner = 0;
    k6120::BalancerSettings out(&owner);
    // Values to be overwritten: the call has to bring both back to the defaults before it fills in
    // the units.
    out.balancingMode = 1;
    out.rotorMass = 9.0;
    stored.GetBalancerSettings(out);
    EXPECT_EQ(out.owner, &owner);
    EXPECT_EQ(out.balancingMode, k6120::BalancerSettings::Default().balancingMode);
    EXPECT_EQ(out.rotorMass, k6120::BalancerSettings::Default().rotorMass);
    EXPECT_EQ(out.vibrationUnit, k6120::UNIT_IPS);
    EXPECT_EQ(out.speedUnit, k6120::UNIT_HZ);
    EXPECT_EQ(out.trialMassUnit, k6120::UNIT_KG);
    EXPECT_EQ(out.rotorMassUnit, k6120::UNIT_GRAM);
    EXPECT_EQ(out.lengthUnit, k6120::UNIT_UM);
    EXPECT_EQ(out.unbalanceUnit, k6120::UNIT_GRAM);
    // The amplitude detect type ends up in optionE, and anglesCounting in switchF.
    EXPECT_EQ(out.optionE, 2u);
    EXPECT_TRUE(out.switchF);

    // A stored amplitude unit of none: the set of the units type instead.
    for (const int unitsType : {0, 1}) {
        SCOPED_TRACE(unitsType);
        // An amplitude without a unit makes the whole stored set count as absent: mass, rotor
        // mass, radius and unbalance still hold units from above, yet the expected ones come from
        // SetUnitSystem.
        stored.balancerUnits.amplitude = k6120::Unit();
        stored.unitsType = unitsType;
        stored.anglesCounting = false;
        stored.GetBalancerSettings(out);
        k6120::BalancerSettings expected;
        expected.SetUnitSystem(unitsType == 1);
        EXPECT_EQ(out.vibrationUnit, expected.vibrationUnit);
        EXPECT_EQ(out.trialMassUnit, expected.trialMassUnit);
        EXPECT_EQ(out.rotorMassUnit, expected.rotorMassUnit);
        EXPECT_EQ(out.lengthUnit, expected.lengthUnit);
        EXPECT_EQ(out.unbalanceUnit, expected.unbalanceUnit);
        EXPECT_FALSE(out.switchF);
    }
}

TEST(InstrumentGlobalsTest, ApplyingTheBalancerUnitsKeepsTheJobsOtherSettings)
{
    InstrumentGlobals stored{InstrumentGlobals::BeforeStart{}};
    stored.balancerUnits.amplitude = k6120::UNIT_UM;
    stored.balancerUnits.speed = k6120::UNIT_HZ;
    k6120::BalancerSettings job;
    job.balancingMode = 2;
    job.rotorMass = 12.5;
    job.switchF = true;
    job.optionD = 3;
    // Only the units are written. switchF stays as the job has it, whereas GetBalancerSettings
    // takes it from anglesCounting.
    stored.ApplyBalancerUnits(job);
    EXPECT_EQ(job.vibrationUnit, k6120::UNIT_UM);
    EXPECT_EQ(job.speedUnit, k6120::UNIT_HZ);
    EXPECT_EQ(job.trialMassUnit, stored.balancerUnits.mass);
    EXPECT_EQ(job.rotorMassUnit, stored.balancerUnits.rotorMass);
    EXPECT_EQ(job.lengthUnit, stored.balancerUnits.radius);
    EXPECT_EQ(job.unbalanceUnit, stored.balancerUnits.unbalance);
    EXPECT_EQ(job.balancingMode, 2u);
    EXPECT_EQ(job.rotorMass, 12.5);
    EXPECT_TRUE(job.switchF);
    EXPECT_EQ(job.optionD, 3u);
}
