/*
 * Checks that a sensor unit's text is turned into the matching unit, and that other texts are
 * refused without touching the output.
 */
#include "units/UnitFromText.hpp"

#include <gtest/gtest.h>

using namespace k6120;

TEST(UnitFromText, SensorUnitsByTheirTextsOthersNot)
{
    const struct {
        const wchar_t* text;
        Unit unit;
    } found[] = {
        {L"g", UNIT_G},   {L"m/s^2", UNIT_M_S2}, {L"m/s\u00B2", UNIT_M_S2}, {L"mm/s", UNIT_MM_S}, {L"m/s", UNIT_M_S},
        {L"ips", UNIT_IPS}, {L"\u00B5m", UNIT_UM}, {L"mm", UNIT_MM},       {L"mil", UNIT_MIL},   {L"N", UNIT_N},
        {L"Pa", UNIT_PA}, {L"mA", UNIT_MA},      {L"A", UNIT_A},           {L"mV", UNIT_MV},     {L"V", UNIT_V},
    };
    for (const auto& c : found) {
        SCOPED_TRACE(testing::Message() << c.unit.GetId() << "/" << c.unit.GetPrefix());
        // UNIT_HZ is not among the expected units, so a match must overwrite it.
        Unit unit = UNIT_HZ;
        EXPECT_TRUE(UnitFromText(c.text, unit));
        EXPECT_EQ(unit, c.unit);
    }
    // Matching is exact: case, a trailing blank and a plain u for the micro sign each prevent it.
    for (const wchar_t* text : {L"", L"$", L"MV", L"mm/s ", L"bar", L"Hz", L"um"}) {
        Unit unit = UNIT_HZ;
        EXPECT_FALSE(UnitFromText(text, unit)) << text;
        EXPECT_EQ(unit, UNIT_HZ);
    }
}
