/*
 * Checks the unit objects attached to signals and the transforms that convert between them. Each
 * kind of unit answers the same questions, and a kind that lacks a property answers with a neutral
 * value such as no unit, type 0 or scale 1. The transforms compare the input's unit with the
 * requested output unit and pass the signal through only if nothing has to be converted.
 */
#include "buffers/SignalUnitObjects.hpp"

#include <gtest/gtest.h>

using namespace k6120;

namespace {

const Unit NEWTON(UNIT_ID_NEWTON, PREFIX_NONE);
const Unit MM_S(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI);

}  // namespace

TEST(SignalUnitObjectsTest, QueriesOfEachKind)
{
    const SignalUnitCommon common(UNIT_G);
    const auto view = MakeViewAmplUnit(MM_S);
    const auto display = MakeDisplayAmplUnit(MM_S, 6, 2, 1e-6);
    const auto frf = MakeFrfUnit(NEWTON, UNIT_G, 1);

    struct Case {
        const char* name;
        const SignalUnit& unit;
        Unit value, input, output;
        std::int32_t valueType, option;
        double scale;
    };
    // The response unit is built from input N and output g, and its own unit is reported as that
    // of the output.
    const Case cases[] = {
        {"common", common, UNIT_G, UNIT_NONE, UNIT_NONE, 0, 0, 1.0},
        {"view amplitude", *view, MM_S, UNIT_NONE, UNIT_NONE, 3, 0, 1.0},
        {"display amplitude", *display, MM_S, UNIT_NONE, UNIT_NONE, 6, 2, 1e-6},
        {"response g/N", *frf, UNIT_G, NEWTON, UNIT_G, 0, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.unit.GetUnit(), c.value);
        EXPECT_EQ(c.unit.GetInputUnit(), c.input);
        EXPECT_EQ(c.unit.GetOutputUnit(), c.output);
        EXPECT_EQ(GetValueType(c.unit), c.valueType);
        EXPECT_EQ(GetDisplayOption(c.unit), c.option);
        EXPECT_EQ(GetScale(c.unit), c.scale);
        EXPECT_EQ(GetLastValue(c.unit), 0);
    }
    // Display units that differ only in their scale are different units.
    EXPECT_FALSE(display->Equals(*MakeDisplayAmplUnit(MM_S, 6, 2, 1.0)));
    // Equality goes by content, not by class: type 3, option 0 and scale 1 are what a view unit
    // reports.
    EXPECT_TRUE(view->Equals(*MakeDisplayAmplUnit(MM_S, 3, 0, 1.0)));
}

// A view whose unit equals its input's passes the input through; a real conversion does not.
TEST(SignalUnitObjectsTest, ViewTransformsAreIdentityOnlyWithoutConversion)
{
    SignalSet input(L"A", std::make_shared<SignalCharacteristicsAmpl>());
    input.SetUnit(MakeViewAmplUnit(MM_S));
    input.SetSignal(3, 0) = {1.0, 2.0, 3.0};

    TransformAmplViewUnit view(input);
    view.SetOutputUnit(MakeViewAmplUnit(MM_S));
    // The output is requested after each change of unit, before the result is examined.
    view.GetOutput()->Request(0);
    EXPECT_TRUE(view.IsIdentity());

    view.SetOutputUnit(MakeViewAmplUnit(Unit(UNIT_ID_METER_PER_SECOND, PREFIX_NONE)));
    view.GetOutput()->Request(0);
    EXPECT_FALSE(view.IsIdentity());
    // 3 mm/s is 0.003 m/s.
    EXPECT_DOUBLE_EQ(view.GetOutput()->GetSignal(0)[2], 0.003);

    TransformAmplDisplayUnit db(input);
    db.SetOutputUnit(MakeDisplayAmplUnit(MM_S, 3, SIGNAL_SCALE_DB, 1.0));
    db.GetOutput()->Request(0);
    EXPECT_FALSE(db.IsIdentity());  // dB display converts, even at factor 1
}
