/*
 * Checks how a ValueSource, which describes stored values with their offsets, units and kind,
 * becomes a ValueView that reads them out. Build settles offset and transforms; RawValue then
 * gives the number with its offset, and Value the same in the chosen unit or scale. The source
 * refers to values, display unit and scale mode by pointer, so these must outlive its use, and the
 * tests build the view again after each change of the source.
 */
#include "analysis/ValueView.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace SignalAnalysis;
using k6120::Unit;

TEST(ValueViewTest, SensorComponentsFromTwoDirections)
{
    double x = 0.0, y = 0.0;
    // Both sensors read 1 at 45° to either side of one axis: the parts across it cancel, and the
    // one along it has the size 1 / cos 45° = √2.
    ASSERT_TRUE(SensorComponents(1.0, 1.0, 45.0, -45.0, x, y));
    EXPECT_NEAR(x, 0.0, 1e-12);
    EXPECT_NEAR(y, -std::sqrt(2.0), 1e-12);
    // Directions 10° apart are too close to be resolved into components; both outputs then become
    // NoValue instead of keeping old numbers.
    EXPECT_FALSE(SensorComponents(1.0, 1.0, 10.0, 20.0, x, y));
    EXPECT_TRUE(k6120::IsNoValue(x) && k6120::IsNoValue(y));
    EXPECT_FALSE(SensorComponents(k6120::NoValue(), 1.0, 0.0, 90.0, x, y));
}

TEST(ValueViewTest, OffsetsByValueIndex)
{
    const std::vector<double> plain{1.0, 2.0};
    const std::vector<double> withOffsets{10.0, 20.0};
    ValueSource s;
    s.values = plain.data();
    s.offsetValues = withOffsets.data();
    s.count = 2;
    s.kind = 2;
    s.storedOffsets[0] = 0.5;
    s.storedOffsets[1] = 0.25;
    s.p = 1.0;
    s.q = 1.0;
    s.angleA = 45.0;
    s.angleB = -45.0;
    // Indexes 0 and 1 take the stored offsets, 2 and 3 the x and y components from p and q, and 5
    // none. With offsets the value comes from offsetValues (10.0), without them from values (1.0).
    struct Case {
        int index;
        bool withOffset;
        double raw0;
    } cases[] = {{0, true, 10.5}, {1, true, 10.25}, {2, true, 10.0}, {3, true, 10.0 - std::sqrt(2.0)},
                 {0, false, 1.0}, {5, true, 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        s.valueIndex = c.index;
        ValueView view;
        view.Build(s, c.withOffset, false);
        EXPECT_NEAR(view.RawValue(0), c.raw0, 1e-12);
        EXPECT_EQ(view.Value(0), view.RawValue(0));  // stored units: identity
    }
    s.valueIndex = 2;
    s.angleB = 30.0;  // 15° apart: no components
    ValueView view;
    view.Build(s, true, false);
    EXPECT_TRUE(k6120::IsNoValue(view.GetOffset()));
}

TEST(ValueViewTest, DisplayUnitDbAndPhaseRange)
{
    const std::vector<double> values{1.0, 0.001, -90.0};
    const Unit metrePerSecond(k6120::UNIT_ID_METER_PER_SECOND, k6120::PREFIX_NONE);
    const Unit millimetrePerSecond(k6120::UNIT_ID_METER_PER_SECOND, k6120::PREFIX_MILLI);
    const std::int32_t dB = 2;
    const std::int32_t linear = 0;

    ValueSource s;
    s.values = values.data();
    s.count = 3;
    s.kind = 6;
    s.storedUnit = metrePerSecond;
    s.displayUnit = &millimetrePerSecond;
    s.scaleMode = &linear;
    ValueView view;
    view.BuildWithTexts(s, false, true);
    EXPECT_NEAR(view.Value(1), 1.0, 1e-12);  // 0.001 m/s in mm/s
    EXPECT_EQ(view.GetLabel(), "A");
    // With the last argument false the value stays in its stored unit, whatever display unit is
    // set.
    view.Build(s, false, false);
    EXPECT_EQ(view.Value(1), 0.001);

    s.displayUnit = &metrePerSecond;
    s.scaleMode = &dB;
    view.BuildWithTexts(s, false, true);
    // The dB reference depends on the unit, so the expected number is derived from the same
    // function.
    const double reference = k6120::GetDbReference(metrePerSecond);
    EXPECT_NEAR(view.Value(0), 20.0 * std::log10(1.0 / reference), 1e-9);
    EXPECT_EQ(view.GetSecond().kind, ValueTransform::Log1);

    // Kind 4 has no scale mode pointer: no dB even with the setting.
    s.kind = 4;
    view.Build(s, false, true);
    EXPECT_EQ(view.GetSecond().kind, ValueTransform::Identity);

    // Phases: 0 … 360 when the global range asks for it.
    ValueSource phase;
    phase.values = values.data();
    phase.count = 3;
    phase.kind = 9;
    phase.fixedUnit = Unit(k6120::UNIT_ID_DEGREE, k6120::PREFIX_NONE);
    // The range is global and must be put back; the EXPECT checks in the loop do not leave the
    // test, so the restoring line is reached.
    const int kept = globals.phaseRange;
    for (const int range : {0, 1}) {
        globals.phaseRange = range;
        view.BuildWithTexts(phase, false, true);
        EXPECT_EQ(view.Value(2), range == 1 ? 270.0 : -90.0);
        EXPECT_EQ(view.GetLabel(), "P");
    }
    globals.phaseRange = kept;
}

TEST(ValueViewTest, LabelsListAndDump)
{
    const std::vector<double> values{3.0};
    ValueSource own;
    own.values = values.data();
    own.count = 1;
    own.kind = 1;
    own.axisLabel = "Temp";
    ValueSource plain = own;
    plain.axisLabel.clear();
    // This copy carries "Temp" too: the fixed name of kind 18 goes before the axis label, while
    // kind 1 without a label falls back to "Y".
    ValueSource coherence = own;
    coherence.kind = 18;
    ValueViewList list;
    list.Build({own, plain, coherence}, true);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Label(0), "Temp");
    EXPECT_EQ(list.Label(1), "Y");
    EXPECT_EQ(list.Label(2), "Coh");
    EXPECT_EQ(list.UnitText(2), "");
    EXPECT_EQ(list.Value(2, 0), 3.0);
    EXPECT_STREQ(ValueLabel(23), "Amax");
    // A number without a label gives an empty string, not a null pointer.
    EXPECT_STREQ(ValueLabel(24), "");
    // Three characters and 29 blanks make a column 32 wide.
    EXPECT_EQ(FormatDumpValue(1.5), "1.5" + std::string(29, ' ') + "\n");
    list.Free();
    EXPECT_EQ(list.Count(), 0);
}
