/*
 * Checks that the units code formats clock times and reads display settings through what
 * InstrumentServices::Register sets up. The returned object holds the registration, so once it
 * leaves its scope formatting gives empty text again.
 */
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/InstrumentServices.hpp"
#include "units/DateText.hpp"
#include "units/UnitsServices.hpp"

#include <gtest/gtest.h>

namespace {

TEST(InstrumentServicesTest, ClockTimesGoThroughTheClockTimeObject)
{
    EXPECT_EQ(k6120::FormatClockTime(3660), L"");  // nothing registered: the harmless default
    {
        const InstrumentServices services = InstrumentServices::Register();
        // 3660 seconds are 1 h 1 min 0 s, and zero seconds are left out of the text.
        EXPECT_EQ(k6120::FormatClockTime(3660), L"01:01");
        EXPECT_EQ(k6120::FormatClockTime(3661), L"01:01:01");
        EXPECT_EQ(k6120::ParseClockTime(L"1:01:01"), 3661);
    }
    EXPECT_EQ(k6120::FormatClockTime(3660), L"");
}

TEST(InstrumentServicesTest, DisplaySettingsFollowTheGlobalSettings)
{
    const InstrumentServices services = InstrumentServices::Register();
    // The globals outlive this test.
    const int previous = globals.precisionGraph;
    globals.precisionGraph = 6;
    globals.phaseRange = 1;
    const k6120::DisplaySettings settings = k6120::GetUnitsServices()->readDisplaySettings();
    EXPECT_EQ(settings.precisionGraph, 6);
    EXPECT_EQ(settings.phaseRange, 1);
    globals.precisionGraph = previous;
    globals.phaseRange = 0;
}

}  // namespace
