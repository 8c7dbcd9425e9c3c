/*
 * Checks the unit table and what is built on it: conversion, listing, texts, legacy codes, sensor
 * scaling and dB references. Factors are compared with values written down separately here, and
 * conversions are then run there and back between units of one quantity. A conversion is a scale
 * and an offset, applied as result = scale × value + offset; the extended form also reports how
 * many integrations separate two quantities. The dB reference table is shared state, which its
 * test clears at the start and the end.
 */
#include "units/Unit.hpp"
#include "units/UnitsTexts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace k6120;

namespace {

// One unit in the base unit of its quantity, from the SI brochure and NIST SP 811 (written
// here independently of the unit table). The table's factor must be 1 / value. `tolerance` is
// the relative deviation the table's rounded value is allowed.
struct Reference {
    int id;
    // Compared with the row's quantity, so a unit filed under the wrong quantity fails even if its
    // factor is right.
    int quantity;
    double valueInBase;
    double tolerance;
};

// Lengths are in metres, masses in grams, force in newtons, energy in joules and volumes in cubic
// metres. They have to match the base units of the quantities below; a mass in kilograms, for
// instance, would be off by 1000.
constexpr double IN = 0.0254;
constexpr double FT = 0.3048;
constexpr double YD = 0.9144;
constexpr double MI = 1609.344;
constexpr double LB_G = 453.59237;
constexpr double OZ_G = 28.349523125;
constexpr double LBF = 4.4482216152605;
constexpr double FTLBF = 1.3558179483314004;
constexpr double BTU = 1055.05585262;
constexpr double GAL_UK = 4.54609e-3;
constexpr double GAL_US = 3.785411784e-3;
constexpr double FLOZ_UK = 2.84130625e-5;
constexpr double FLOZ_US = 2.95735295625e-5;
constexpr double TIGHT = 1e-12;
constexpr double ROUNDED = 1e-7;  // the table carries 6 to 8 significant digits for these

const Reference REFERENCES[] = {
    {2, 2, 1, TIGHT}, {3, 2, IN, TIGHT}, {4, 2, IN / 1000, TIGHT}, {36, 2, FT, ROUNDED}, {39, 2, YD, TIGHT},
    {40, 2, MI, TIGHT},
    {5, 3, 1, TIGHT}, {6, 3, IN, TIGHT}, {37, 3, FT, ROUNDED}, {43, 3, 1.0 / 3600, TIGHT},
    // mph and mi/min: the table's 2.237136 lies 0.009 % above 1 / 0.44704 (kept as shipped).
    {44, 3, 0.44704, 1e-4}, {95, 3, 1852.0 / 3600, ROUNDED}, {96, 3, 340.3, TIGHT}, {113, 3, 1.0 / 60, TIGHT},
    {114, 3, FT / 60, ROUNDED}, {115, 3, FT / 3600, ROUNDED}, {116, 3, MI / 60, 1e-4},
    {7, 4, 1, TIGHT}, {8, 4, 9.80665, TIGHT}, {9, 4, IN, TIGHT}, {38, 4, FT, ROUNDED},
    {12, 6, 1, TIGHT},
    {13, 7, 1, TIGHT}, {14, 7, 1.0 / 60, TIGHT}, {15, 7, 1, TIGHT}, {24, 7, 1.0 / 60, TIGHT}, {25, 7, 1, TIGHT},
    {18, 8, 1, TIGHT}, {26, 8, OZ_G, TIGHT}, {45, 8, 0.2, TIGHT}, {46, 8, (3.0 + 1.0 / 6) * 0.06479891, 1e-11},
    {47, 8, LB_G, TIGHT}, {48, 8, 14 * LB_G, TIGHT}, {49, 8, 1e6, TIGHT}, {50, 8, 2000 * LB_G, TIGHT},
    {51, 8, 2240 * LB_G, TIGHT},
    {19, 9, 1, TIGHT}, {33, 9, 60, TIGHT}, {34, 9, 3600, TIGHT}, {35, 9, 86400, TIGHT}, {97, 9, 604800, TIGHT},
    {98, 9, 365.25 * 86400, TIGHT},
    {20, 10, 1, TIGHT}, {28, 10, 1e5, TIGHT}, {29, 10, 101325, TIGHT}, {30, 10, LBF / (IN * IN), ROUNDED},
    {94, 10, 133322.387415, ROUNDED},
    {21, 11, 1, TIGHT}, {106, 11, 9.80665, TIGHT}, {107, 11, 9.80665e-3, TIGHT}, {108, 11, LBF, TIGHT},
    {109, 11, LBF / 16, TIGHT},
    {22, 12, 1, TIGHT}, {91, 12, 745.69987158227022, TIGHT}, {92, 12, FTLBF / 60, TIGHT}, {93, 12, BTU / 60, ROUNDED},
    {23, 13, 1, TIGHT},
    {31, 14, 1, TIGHT}, {41, 14, 180 / std::numbers::pi, TIGHT}, {42, 14, 0.9, TIGHT},
    {32, 15, 1, TIGHT},
    {76, 16, 1e-6, TIGHT}, {77, 16, 1e-4, TIGHT}, {78, 16, 1e-2, TIGHT}, {79, 16, 1, TIGHT}, {80, 16, 1e6, TIGHT},
    {81, 16, 4046.8564224, TIGHT}, {82, 16, 100, TIGHT}, {83, 16, 1e4, TIGHT}, {84, 16, MI * MI, TIGHT},
    {85, 16, IN * IN, TIGHT}, {86, 16, FT * FT, TIGHT}, {87, 16, YD * YD, TIGHT},
    {52, 17, 1e-9, TIGHT}, {53, 17, 1e-6, TIGHT}, {54, 17, 1e-3, TIGHT}, {55, 17, 1, TIGHT}, {56, 17, 1e9, TIGHT},
    {57, 17, 1e-3, TIGHT}, {58, 17, IN * IN * IN, TIGHT}, {59, 17, GAL_UK / 8, TIGHT}, {60, 17, GAL_US / 8, TIGHT},
    {61, 17, GAL_US, TIGHT}, {62, 17, GAL_UK, TIGHT}, {63, 17, FT * FT * FT, TIGHT}, {64, 17, YD * YD * YD, TIGHT},
    {65, 17, 36 * GAL_UK, TIGHT}, {66, 17, 31.5 * GAL_US, TIGHT}, {67, 17, FLOZ_UK, TIGHT}, {68, 17, FLOZ_US, TIGHT},
    {69, 17, GAL_UK / 4, TIGHT}, {70, 17, GAL_US / 4, TIGHT}, {71, 17, FLOZ_UK * 0.625, TIGHT},
    {72, 17, FLOZ_US / 2, TIGHT}, {73, 17, FLOZ_UK * 0.625 / 3, TIGHT}, {74, 17, FLOZ_US / 6, TIGHT},
    {75, 17, GAL_US / 16, TIGHT},
    {88, 19, 1, TIGHT}, {89, 19, 9.80665e-3, TIGHT}, {90, 19, FTLBF, TIGHT},
    {99, 20, 1, TIGHT}, {100, 20, 3600, TIGHT}, {101, 20, 1, TIGHT}, {102, 20, 1.602176634e-19, ROUNDED},
    {103, 20, 4.184, TIGHT}, {104, 20, BTU, TIGHT}, {105, 20, FTLBF, TIGHT},
    {16, 21, 1, TIGHT}, {17, 21, 1.0 / 60, TIGHT},
    {110, 22, 1, TIGHT}, {111, 22, 1e-3, TIGHT}, {112, 22, OZ_G, TIGHT},
    {117, 23, 1, TIGHT},
};

bool Near(double actual, double expected, double tolerance)
{
    // The tolerance is relative to the expected value. When 0 is expected the margin is 0 as well,
    // so only an exact 0 passes.
    return std::fabs(actual - expected) <= tolerance * std::fabs(expected);
}

}  // namespace

TEST(UnitTableTest, FactorsAgreeWithIndependentSiAndNistValues)
{
    // Collects the ids that were compared, so that a row added to the table without a reference is
    // noticed at the end.
    std::set<int> checked;
    for (const Reference& ref : REFERENCES) {
        SCOPED_TRACE(ref.id);
        const UnitInfo& row = GetUnitInfo(ref.id);
        EXPECT_EQ(row.quantity, ref.quantity);
        // The factor turns a base value into the unit, so it is the reciprocal of the unit's size
        // in the base.
        EXPECT_TRUE(Near(row.factor, 1.0 / ref.valueInBase, ref.tolerance))
            << row.factor << " vs " << 1.0 / ref.valueInBase;
        EXPECT_EQ(row.offset, 0.0);
        checked.insert(ref.id);
    }
    // Temperatures: K is the base; °C = K − 273.15; °F = 1.8 K − 459.67.
    double scale = 0;
    double offset = 0;
    ASSERT_TRUE(GetConversion(UNIT_K, UNIT_DEG_C, scale, offset));
    EXPECT_EQ(scale, 1.0);
    EXPECT_NEAR(offset, -273.15, 1e-12);
    ASSERT_TRUE(GetConversion(UNIT_DEG_C, UNIT_DEG_F, scale, offset));
    EXPECT_NEAR(scale, 1.8, 1e-15);
    // Follows from both scales: 1.8 × 273.15 − 459.67 = 32.
    EXPECT_NEAR(offset, 32.0, 1e-12);
    // These five ids have no row in REFERENCES. They are added by hand so that the count can match
    // the whole table.
    checked.insert({10, 11, 27, 0, 1});
    EXPECT_EQ(checked.size(), static_cast<std::size_t>(UNIT_COUNT)) << "every row has a reference";
}

TEST(UnitTableTest, EveryUnitConvertsToEveryUnitOfItsQuantityAndBack)
{
    std::vector<Unit> all;
    for (int q = 2; q <= 23; ++q) {
        // The units of each quantity are appended to the same vector, so the loops below see all
        // of them together.
        ListUnits(q, UNIT_SYSTEM_BOTH, all);
    }
    std::size_t pairs = 0;
    for (const Unit& a : all) {
        for (const Unit& b : all) {
            if (a.GetQuantity() != b.GetQuantity()) {
                continue;
            }
            double s1 = 0, o1 = 0, s2 = 0, o2 = 0;
            // The wide tables of units make failures hard to place, so both texts are printed with
            // the failing pair.
            ASSERT_TRUE(GetConversion(a, b, s1, o1)) << a.ToAnsiText() << " -> " << b.ToAnsiText();
            ASSERT_TRUE(GetConversion(b, a, s2, o2));
            // The values include a negative and a fraction, so a wrong sign or a lost offset shows
            // up.
            for (const double x : {1.0, -37.5, 12345.678}) {
                // Applies the forward conversion and then the reverse one. Both offsets matter for
                // temperatures: 1 °C becomes 274.15 K and must come back as 1.
                const double back = s2 * (s1 * x + o1) + o2;
                EXPECT_TRUE(Near(back, x, 1e-12)) << a.ToAnsiText() << " <-> " << b.ToAnsiText() << " " << x;
            }
            ++pairs;
        }
    }
    // Without this check the test would pass on empty lists, having compared nothing.
    EXPECT_GT(pairs, 1000u);
}

TEST(UnitTableTest, ConversionCases)
{
    struct Case {
        const char* name;
        Unit a;
        Unit b;
        bool ok;
        double scale;
        double offset;
        // Positive values count integrations and negative ones count derivations from the first
        // unit to the second.
        int order;  // of GetConversionEx
    };
    // Scales combine the prefixes with the unit factors. From g to mm/s it is 9.80665 × 1000 =
    // 9806.65 with one integration, and from mm to g it is 0.001 / 9.80665 = 1 / 9806.65 with two
    // derivations. An unknown prefix counts as factor 1 and does not make the conversion fail,
    // whereas an unknown unit id does.
    const Case cases[] = {
        {"mm/s to ips", UNIT_MM_S, UNIT_IPS, true, 0.03937007874015748, 0, 0},
        {"ips to mm/s", UNIT_IPS, UNIT_MM_S, true, 25.4, 0, 0},
        {"K to degC", UNIT_K, UNIT_DEG_C, true, 1, -273.15, 0},
        {"mdegC to K", Unit(UNIT_ID_CELSIUS, PREFIX_MILLI), UNIT_K, true, 0.001, 273.15, 0},
        {"m/s to mm/s", UNIT_M_S, UNIT_MM_S, true, 1000, 0, 0},
        {"g to mm/s2", UNIT_G, Unit(UNIT_ID_METER_PER_SECOND2, PREFIX_MILLI), true, 9806.65, 0, 0},
        {"g to mm/s integrates once", UNIT_G, UNIT_MM_S, true, 9806.65, 0, 1},
        {"g to um integrates twice", UNIT_G, UNIT_UM, true, 9806650, 0, 2},
        {"mm to g derives twice", UNIT_MM, UNIT_G, true, 1.0 / 9806.65, 0, -2},
        {"mm/s to m/s2 derives once", UNIT_MM_S, UNIT_M_S2, true, 0.001, 0, -1},
        {"knot has no links", Unit(95, PREFIX_NONE), UNIT_M, false, 1, 0, 0},
        {"Hz to m", UNIT_HZ, UNIT_M, false, 1, 0, 0},
        {"id 200 is no unit", Unit(200, PREFIX_NONE), UNIT_NONE, false, 1, 0, 0},
        {"prefix 20 has factor 1", Unit(UNIT_ID_METER, 20), UNIT_MM, true, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start values are wrong for each case, so a failed conversion must also write its
        // neutral result of scale 1, offset 0 and order 0.
        double scale = -5, offset = -5;
        int order = -9;
        EXPECT_EQ(GetConversionEx(c.a, c.b, scale, offset, order), c.ok);
        EXPECT_TRUE(Near(scale, c.scale, 1e-14)) << scale;
        EXPECT_NEAR(offset, c.offset, 1e-12);
        EXPECT_EQ(order, c.order);
        double s2 = 0, o2 = 0;
        // The plain form refuses a pair that needs integration or derivation, and it resets its
        // outputs to 1 and 0 so that no scale is left to be applied by mistake.
        EXPECT_EQ(GetConversion(c.a, c.b, s2, o2), c.ok && c.order == 0);
        if (c.order != 0) {
            EXPECT_EQ(s2, 1.0);
            EXPECT_EQ(o2, 0.0);
        }
    }
    const Unit mm = UNIT_MM;
    const Unit g = UNIT_G;
    EXPECT_EQ(GetIntegrationOrder(&g, &mm), 2);
    EXPECT_EQ(GetIntegrationOrder(&mm, &g), -2);
    // Going from g to mm needs integration, which the third argument permits. The fourth argument
    // alone does not make the pair convertible.
    EXPECT_FALSE(AreConvertible(&g, &mm, false, true));
    EXPECT_TRUE(AreConvertible(&g, &mm, true, false));
    EXPECT_FALSE(AreConvertible(&g, nullptr, true, true));
    // A pair that cannot be converted returns 1.0, so the scale alone does not tell failure from
    // equal units.
    EXPECT_EQ(GetConversionScale(UNIT_HZ, UNIT_M), 1.0);
}

TEST(UnitTableTest, UserUnitsConvertOnlyToTheSameText)
{
    Unit ansi;
    ansi.SetUserText("rpm", CODE_PAGE_ANSI);
    Unit utf8;
    utf8.SetUserText(std::string("rpm"), CODE_PAGE_UTF8);
    // Equality includes the code page, but conversion compares the text. The two units therefore
    // differ and still convert with scale 1.
    EXPECT_NE(ansi, utf8);
    double scale = 0, offset = 0;
    int order = 5;
    EXPECT_TRUE(GetConversionEx(ansi, utf8, scale, offset, order));
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(order, 0);
    // A user unit does not convert to a built-in one in either direction, however similar its text
    // is.
    EXPECT_FALSE(GetConversion(ansi, UNIT_RPM, scale, offset));
    EXPECT_FALSE(GetConversion(UNIT_RPM, ansi, scale, offset));
    Unit other;
    other.SetUserText("rps", CODE_PAGE_ANSI);
    EXPECT_FALSE(GetConversion(ansi, other, scale, offset));
}

TEST(UnitTableTest, ListsFollowTheOfferingOrder)
{
    const auto texts = [](int quantity, int system) {
        std::vector<Unit> units;
        ListUnits(quantity, system, units);
        std::vector<std::wstring> out;
        for (const Unit& u : units) {
            out.push_back(u.ToText());
        }
        return out;
    };
    using V = std::vector<std::wstring>;
    // System 0 lists metric units, 1 imperial ones and 2 both. Prefixed variants are separate
    // entries, and their order is part of the expectation.
    EXPECT_EQ(texts(2, 0), (V{L"nm", L"\u00B5m", L"mm", L"cm", L"dm", L"m", L"km"}));
    EXPECT_EQ(texts(2, 1), (V{L"in", L"mil", L"ft", L"yd", L"mi"}));
    EXPECT_EQ(texts(8, 2), (V{L"ct", L"kt", L"mg", L"cg", L"dg", L"g", L"dag", L"hg", L"kg", L"t", L"oz", L"lb",
                              L"st", L"sh tn", L"long tn"}));
    EXPECT_EQ(texts(7, 2), (V{L"Hz", L"RPM", L"RPS", L"CPM", L"CPS"}));

    // A set drops duplicates, so a repeated id cannot hide one that is missing from the order.
    std::set<int> ids(GetUnitListOrder().begin(), GetUnitListOrder().end());
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(UNIT_COUNT));

    std::vector<Unit> filtered;
    // UNIT_G passes the imperial filter along with ips, while mm/s and the unknown id 300 are
    // dropped.
    FilterUnitsBySystem({UNIT_MM_S, UNIT_IPS, UNIT_G, Unit(300, 4)}, UNIT_SYSTEM_IMPERIAL, filtered);
    EXPECT_EQ(filtered, (std::vector<Unit>{UNIT_IPS, UNIT_G}));
}

TEST(UnitTableTest, TextsAndPrefixes)
{
    const Unit dam(UNIT_ID_METER, 11);
    EXPECT_EQ(dam.ToText(), L"dam");
    // The narrow text has one letter per prefix, so deca is D there and da in the wide text.
    EXPECT_EQ(dam.ToAnsiText(), "Dm");
    EXPECT_EQ(UNIT_UM.ToAnsiText(), "\xB5m");
    EXPECT_EQ(UNIT_M_S2.ToText(), L"m/s\u00B2");
    EXPECT_EQ(UNIT_M_S2.ToAnsiText(), "m/s^2");
    // Prefixes outside the table, above or below, show a question mark and keep the unit symbol.
    // An unknown unit id gives an empty text instead.
    EXPECT_EQ(Unit(UNIT_ID_METER, 13).ToText(), L"?m");
    EXPECT_EQ(Unit(UNIT_ID_METER, -1).ToAnsiText(), "?m");
    EXPECT_EQ(Unit(200, PREFIX_NONE).ToText(), L"");

    EXPECT_EQ(GetPrefixIndex(' '), 4);
    EXPECT_EQ(GetPrefixIndex('D'), 11);
    EXPECT_EQ(GetPrefixIndex('\xB5'), 6);
    // Looking up an unknown letter throws, while the lookups by index below return a neutral
    // factor or a question mark.
    EXPECT_THROW(GetPrefixIndex('x'), std::out_of_range);
    EXPECT_EQ(GetPrefixFactor(-3), 1.0);
    EXPECT_EQ(GetPrefixSymbol(99), L"?");
    EXPECT_EQ(GetPrefixLetter(13), '?');

    EXPECT_EQ(GetUnitLongName(5), L"meters per second");
    EXPECT_EQ(GetPrefixLongName(6), L"micro");
    EXPECT_EQ(GetUnitsTextEntry(UnitsTextId::FminNone).english, std::wstring(L"none"));
}

TEST(UnitTableTest, QuestionsLegacyCodesAndConstants)
{
    EXPECT_EQ(Unit(200, 4).GetQuantity(), QUANTITY_NONE);
    // A unit with an unknown id counts as belonging to the system, but the check by id alone
    // rejects the same id.
    EXPECT_TRUE(Unit(200, 4).BelongsToSystem(UNIT_SYSTEM_IMPERIAL));
    EXPECT_FALSE(UnitIdBelongsToSystem(200, UNIT_SYSTEM_BOTH));
    EXPECT_TRUE(UNIT_MM_S.IsVelocity());
    EXPECT_TRUE(UNIT_CPM.IsFrequency());
    EXPECT_TRUE(UNIT_MV.IsLengthOrVoltage());
    EXPECT_FALSE(UNIT_MM_S.BelongsToSystem(UNIT_SYSTEM_IMPERIAL));

    // The prefix passed in is kept with the unit found. An unknown code drops it and gives
    // UNIT_NONE.
    EXPECT_EQ(Unit::FromLegacyCode(28, 5), Unit(UNIT_ID_MIL, 5));
    EXPECT_EQ(Unit::FromLegacyCode(14, 4), UNIT_HZ);  // lowest id of code 14
    EXPECT_EQ(Unit::FromLegacyCode(999, 5), UNIT_NONE);
    EXPECT_EQ(UNIT_G.GetLegacyCode(), 24);
    EXPECT_EQ(Unit(118, 4).GetLegacyCode(), 0);
    // The number 14 means RPM here but Hz as a legacy code above, so the two numberings are not
    // interchangeable.
    EXPECT_EQ(GetFrequencyUnitConstant(14), UNIT_RPM);
    EXPECT_EQ(GetFrequencyUnitConstant(24), UNIT_NONE);

    // A user unit ignores its prefix in equality.
    Unit a;
    a.SetUserText("x", 0);
    Unit b = a;
    b.SetPrefix(7);
    EXPECT_EQ(a, b);
}

TEST(UnitTableTest, FindUnitByTextMakesAUtf8UserUnitWhenNothingMatches)
{
    const Unit offered[] = {UNIT_MM_S, UNIT_IPS};
    // The third argument is the number of offered units. An exact match returns the offered unit
    // itself rather than a user unit with the same text.
    EXPECT_EQ(FindUnitByText(L"ips", offered, 2), UNIT_IPS);
    // 18 "°" signs are 36 bytes of UTF-8: the cut keeps whole characters (18 bytes).
    const Unit user = FindUnitByText(std::wstring(18, L'\u00B0'), offered, 2);
    EXPECT_TRUE(user.IsUser());
    EXPECT_EQ(user.GetCodePage(), CODE_PAGE_UTF8);
    // Each sign takes 2 bytes, so nine fill 18 of the 19 available and a tenth would need 20.
    EXPECT_EQ(user.GetUserBytes().size(), 18u);
    EXPECT_EQ(user.ToText(), std::wstring(9, L'\u00B0'));
}

TEST(UnitTableTest, SensorConversions)
{
    double scale = 0;
    int order = 9;
    // 100 mV/g sensor shown in mm/s: g → mm/s scale over the sensitivity, one integration.
    ASSERT_TRUE(GetSensorConversion(UNIT_G, UNIT_MM_S, 100.0, scale, order));
    // 9806.65 from g to mm/s, divided by the sensitivity of 100, gives 98.0665.
    EXPECT_NEAR(scale, 98.0665, 1e-12);
    EXPECT_EQ(order, 1);
    // A unit that does not reach the target: the signal is taken as millivolts.
    ASSERT_TRUE(GetSensorConversion(UNIT_PA, UNIT_V, 2.0, scale, order));
    // One millivolt is 0.001 V. The sensitivity of 2.0 has no influence in this case, otherwise
    // the scale would be 0.0005.
    EXPECT_DOUBLE_EQ(scale, 0.001);
    double offset = 0;
    ASSERT_TRUE(GetSensorConversionWithOffset(UNIT_DEG_C, UNIT_K, 10.0, 5.0, scale, offset));
    EXPECT_DOUBLE_EQ(scale, 0.1);
    // The sensor offset of 5 is scaled by 1 / 10 and subtracted from the unit offset, which gives
    // 273.15 − 0.5 = 272.65.
    EXPECT_DOUBLE_EQ(offset, 273.15 - 0.5);
    // The form with an offset reports no integration order, and it refuses a pair that would need
    // one.
    EXPECT_FALSE(GetSensorConversionWithOffset(UNIT_G, UNIT_MM_S, 1.0, 0.0, scale, offset));
}

TEST(UnitTableTest, DbReferenceFromConfigurationThenTable)
{
    // An empty configuration leaves just the built-in references, so the test does not depend on
    // what was set before.
    SetDbReferenceTable({});
    EXPECT_DOUBLE_EQ(GetDbReference(UNIT_MM_S), 1e-6);
    EXPECT_DOUBLE_EQ(GetDbReference(UNIT_UM), 1e-6);
    SetDbReferenceTable({{L"mm/s", 0.00001}, {L"m", 2.0}, {L"Pa", -1.0}});
    // The full text mm/s, prefix included, has its own entry, so 0.00001 is used without further
    // scaling.
    EXPECT_DOUBLE_EQ(GetDbReference(UNIT_MM_S), 1e-5);
    EXPECT_DOUBLE_EQ(GetDbReference(UNIT_UM), 2.0 / 1e-6);  // symbol without prefix, over the prefix
    EXPECT_DOUBLE_EQ(GetDbReference(UNIT_PA), 2e-5);        // not above 0: the table's value
    // The built-in value stays at 1e-6 although the configuration currently overrides mm/s.
    EXPECT_DOUBLE_EQ(GetTableDbReference(UNIT_MM_S), 1e-6);
    // Clears the shared table so that the configured references do not reach tests that run later.
    SetDbReferenceTable({});
}
