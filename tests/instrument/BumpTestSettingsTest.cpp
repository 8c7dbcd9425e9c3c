/*
 * Checks the BumpTestSettings record: its default values, its equality operators and the unit it
 * reports. GetUnit depends on the global unit system as well as on the record, so a test may have
 * to write to globals. The fixture therefore copies globals before each test and puts the copy
 * back afterwards, which keeps one test's unit system out of the next.
 */
#include "instrument/ConfigRecords.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Tools::BumpTestSettings;

class BumpTestSettingsTest : public testing::Test {
protected:
    void SetUp() override { saved = globals; }
    void TearDown() override { globals = saved; }
    InstrumentGlobals saved;
};

TEST_F(BumpTestSettingsTest, DefaultsHoldNoUnit)
{
    const BumpTestSettings s;
    EXPECT_EQ(s.channel, 0);
    EXPECT_EQ(s.hits, 4);
    EXPECT_EQ(s.rangeHz, 400.0f);
    EXPECT_TRUE(s.unit.IsNone());
    EXPECT_EQ(s.unit.GetPrefix(), k6120::PREFIX_NONE);
    EXPECT_EQ(s.unit.GetSize(), 36);
    EXPECT_TRUE(s.unit.GetUserBytes().empty());
    EXPECT_EQ(s.unit.GetCodePage(), 0);
    EXPECT_FALSE(s.negAveraging);
    EXPECT_EQ(s.pretrigPercent, 25);
    EXPECT_EQ(s.trigLevelPercent, 25);
    EXPECT_TRUE(s == BumpTestSettings());
}

// Each case starts from a default record and changes one field, so a field left out of the
// comparison fails under its own name.
TEST_F(BumpTestSettingsTest, EveryFieldTakesPartInEquality)
{
    struct Case {
        const char* name;
        std::function<void(BumpTestSettings&)> change;
    };
    // UNIT_MM_S is what a record without a unit reports in the metric system. That case must still
    // differ from the default, because equality looks at the stored unit and not at the one it
    // resolves to.
    const Case cases[] = {
        {"channel", [](BumpTestSettings& s) { s.channel = 1; }},
        {"hits", [](BumpTestSettings& s) { s.hits = 5; }},
        {"range", [](BumpTestSettings& s) { s.rangeHz = 800.0f; }},
        {"unit set to what none stands for", [](BumpTestSettings& s) { s.unit = k6120::UNIT_MM_S; }},
        {"unit prefix", [](BumpTestSettings& s) { s.unit = k6120::UNIT_M_S; }},
        {"negative averaging", [](BumpTestSettings& s) { s.negAveraging = true; }},
        {"pre-trigger", [](BumpTestSettings& s) { s.pretrigPercent = 10; }},
        {"trigger level", [](BumpTestSettings& s) { s.trigLevelPercent = 50; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BumpTestSettings changed;
        c.change(changed);
        EXPECT_FALSE(changed == BumpTestSettings());
        EXPECT_TRUE(changed != BumpTestSettings());
        const BumpTestSettings copy = changed;
        EXPECT_TRUE(copy == changed);
    }
}

TEST_F(BumpTestSettingsTest, NanRangeIsNeverEqualAndUserUnitsCompareByText)
{
    // NaN is unequal to itself by the floating-point rules, so one NaN range makes even a copy of
    // the record, or the record itself, compare as different.
    BumpTestSettings nan;
    nan.rangeHz = std::nanf("");
    const BumpTestSettings copy = nan;
    EXPECT_FALSE(copy == nan);
    EXPECT_FALSE(nan == nan);

    BumpTestSettings a, b;
    a.unit.SetUserText("mV/N", 0);
    b.unit.SetUserText("mV/N", 0);
    EXPECT_TRUE(a == b);
    // The text stays the same and only the code page changes, which is enough to make the units
    // differ.
    b.unit.SetUserText("mV/N", 65001);
    EXPECT_FALSE(a == b);
}

TEST_F(BumpTestSettingsTest, UnitOfNoneFollowsTheUnitSystem)
{
    BumpTestSettings user;
    user.unit.SetUserText("mV/N", 0);
    BumpTestSettings chosen;
    chosen.unit = k6120::UNIT_G;
    struct Case {
        const char* name;
        // The table points at the records, so none, user and chosen are declared before it and
        // outlive it.
        const BumpTestSettings* record;
        int unitsType;
        k6120::Unit unit;
    };
    const BumpTestSettings none;
    const Case cases[] = {
        {"none, metric", &none, 0, k6120::UNIT_MM_S},
        {"none, imperial", &none, 1, k6120::UNIT_IPS},
        {"none, both systems", &none, 2, k6120::UNIT_MM_S},
        {"user unit, metric", &user, 0, user.unit},
        {"user unit, imperial", &user, 1, user.unit},
        {"g, imperial", &chosen, 1, k6120::UNIT_G},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unit system is set before GetUnit. With no stored unit, types 0 and 2 give UNIT_MM_S
        // and type 1 gives UNIT_IPS; a stored unit comes back unchanged.
        globals.unitsType = c.unitsType;
        // This copy is taken before the call, so a GetUnit that stored its answer in the record
        // would be noticed.
        const BumpTestSettings before = *c.record;
        const k6120::Unit unit = c.record->GetUnit();
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(unit.GetId(), c.unit.GetId());
        EXPECT_EQ(unit.GetPrefix(), c.unit.GetPrefix());
        // The record keeps its own unit.
        EXPECT_EQ(c.record->unit, before.unit);
        EXPECT_EQ(c.record->unit.GetId(), before.unit.GetId());
    }
}

}  // namespace
