/*
 * Checks how an axis turns amplitude settings into a display unit, a scale, a fixed range and the
 * texts beside it. A test fills an AxeSettings, passes it to one of the Configure methods of a
 * fresh Axe and reads the outcome back through getters. The settings point at the shared default
 * definition, which supplies the signal unit. Expected texts are built with the same unit and
 * detector helpers, so the tests fix how the parts are joined, not how a unit is spelled. The
 * decibel tests instead send signal values through ScaleTransform and compare plain numbers.
 */
#include "graphs/Axe.hpp"

#include "settings/DataCellTypeParam.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"

#include <gtest/gtest.h>

#include <cfloat>

using namespace k6120;

namespace {

// Wraps the out-parameter call so that a unit's text can stand inside an expression.
std::wstring Text(const Unit& unit)
{
    std::wstring t;
    PrintUnitText(t, &unit);
    return t;
}

}  // namespace

// Runs each density kind once and compares the texts composed from the unit u and the detector
// text. The detector is never set here, so the expected RMS text also pins the default.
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
    // Kinds 1, 3 and 4 are powers: the unit is put in brackets and squared, and Squared() is true.
    // Kind 2 divides by the root of Hz and stays unsquared; kind 4 adds a second to the power
    // density.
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
        // The top comes back as FixedHigh unchanged, in the two dB rows too: the fixed range is
        // held as an amplitude, not in decibels.
        settings.top = 12.5;
        axis.ConfigureAmplitude(settings);
        EXPECT_EQ(axis.DisplayUnitText(), c.display);
        EXPECT_EQ(axis.SignalUnitText(), u);
        EXPECT_EQ(axis.Squared(), c.squared);
        EXPECT_EQ(axis.FixedHigh(), 12.5);
        // Formatted from the axis's own reference setting, so this test checks where the number
        // appears, not its value.
        const std::wstring reference = FormatNumber(axis.DbReferenceSetting(), 3, true, true, true);
        EXPECT_EQ(axis.ReferenceText(), c.display + L" / " + reference);
        if (c.kind == AxeMetrics::dB) {
            // Relative dB drops the reference from the title only; ReferenceText above still
            // carries it.
            EXPECT_EQ(axis.Title(), c.relative ? L"dB" : L"dB (" + c.display + L" / " + reference + L")");
        } else {
            EXPECT_EQ(axis.Title(), c.display);
        }
        EXPECT_GT(axis.DensityFactor(), 0.0);
    }
}

// One tone, 1 mm/s RMS at 141.5 Hz, shown in dB in several display units. The axis receives the
// spectrum line as the graph hands it over: in mm/s, or integrated once (v / 2πf, in mm) for a
// displacement unit. Each dB value is 20·log10(shown value / the shown unit's own reference), the
// reference taken in the shown unit (1e-6 mm/s, 1e-6 µm, 1e-6 ips); expected values computed
// independently in closed form (python3 math).
TEST(AxeConfigureTest, DecibelsUseTheDisplayUnitsOwnReference)
{
    const DataCellTypeParam& definition = DataCellTypeParam::Default();
    // The lines of the table are in mm/s or mm, so its numbers hold only while the default
    // definition measures in mm/s.
    ASSERT_EQ(definition.GetUnitOrNone(), UNIT_MM_S);
    const double velocity = 1.0;                           // mm/s RMS
    const double displacement = 0.0011247699158437833;     // v / (2π·141.5 Hz), mm RMS
    struct Case {
        const char* name;
        Unit display;
        int detection;  // 1 0-P, 2 P-P, 3 RMS
        double line;
        double expectedDb;
    };
    // 1 mm/s is 0.03937 ips, which over 1e-6 gives 91.90 dB. The detector then adds its factor to
    // the RMS line: √2 for 0-P is 3.01 dB more (94.91), 2√2 for P-P is 9.03 dB more (121.02 to
    // 130.05).
    const Case cases[] = {
        {"mm/s RMS", UNIT_MM_S, 3, velocity, 120.0},
        {"um P-P", UNIT_UM, 2, displacement, 130.05217370555096},  // 3.18 µm p-p
        {"um RMS", UNIT_UM, 3, displacement, 121.02127383563152},
        {"ips RMS", UNIT_IPS, 3, velocity, 91.90332566760122},
        {"ips 0-P", UNIT_IPS, 1, velocity, 94.91362562424104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Axe axis;
        AxeSettings settings;
        settings.definition = &definition;
        settings.defaultUnitsType = c.detection;
        settings.scaleKind = AxeMetrics::dB;
        settings.displayUnit = c.display;
        axis.ConfigureAmplitude(settings);
        // Had the axis fallen back to the signal unit, the decibels below would be compared in the
        // wrong unit; a null transform would crash the next step.
        ASSERT_EQ(axis.DisplayUnit(), c.display);
        ASSERT_NE(axis.ScaleTransform(), nullptr);
        EXPECT_NEAR(axis.ScaleTransform()->Forward(c.line), c.expectedDb, 1e-9);
        EXPECT_NEAR(axis.DbReference(), 1e-6, 1e-18);
        EXPECT_EQ(axis.Title(), L"dB (" + Text(c.display) + L" " + GetDetectTypeText(&c.detection) + L" / 1e-06)");
        EXPECT_EQ(axis.ReferenceText(), Text(c.display) + L" " + GetDetectTypeText(&c.detection) + L" / 1e-06");
    }
}

// Relative dB: the top of the data reads 0 dB whatever the display unit.
TEST(AxeConfigureTest, RelativeDecibelsFollowTheShownMaximum)
{
    const DataCellTypeParam& definition = DataCellTypeParam::Default();
    for (const Unit display : {UNIT_MM_S, UNIT_IPS}) {
        Axe axis;
        AxeSettings settings;
        settings.definition = &definition;
        settings.defaultUnitsType = 2;
        settings.scaleKind = AxeMetrics::dB;
        settings.relativeDb = true;
        settings.displayUnit = display;
        axis.ConfigureAmplitude(settings);
        // The maximum is given in the signal unit, after the axis is configured. Forward takes the
        // same unit, so 2.5 reads 0 dB and a tenth of it, 0.25, reads 20·log10(0.1) = -20 dB in
        // either display unit.
        axis.SetDataRange(0.0, 2.5, DBL_MAX, DBL_MAX);
        EXPECT_NEAR(axis.ScaleTransform()->Forward(2.5), 0.0, 1e-12);
        EXPECT_NEAR(axis.ScaleTransform()->Forward(0.25), -20.0, 1e-12);
        EXPECT_EQ(axis.Title(), L"dB");
    }
}

// A vibration velocity can't be shown in Hz, so the axis keeps the signal unit with a gain of
// exactly 1 and the values pass unscaled.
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

// Both axes are handed settings that ask for dB, and both must come out linear. The top of 4 spans
// -4 to 4 on the signal axis, while the trend axis starts at 0.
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
