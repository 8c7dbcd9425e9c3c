/*
 * Checks how measured values become text: general number formatting, axis numbers, decimals chosen
 * by unit, fixed-rule formatters, and frequencies and speeds in the user's units. Most
 * expectations stand in tables or single calls; a data file adds a large set of reference values.
 * Where a result depends on user settings or a service, the test registers one first and relies on
 * the default behaviour before that point.
 */
#include "units/NumberText.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Widens byte by byte, which is correct for ASCII text such as formatted numbers.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Registers display settings for one test.
class Settings {
public:
    // The lambda captures the settings by value, because it is called after this constructor has
    // returned.
    explicit Settings(DisplaySettings settings)
        : m_registration(RegisterUnitsServices(UnitsServices{.readDisplaySettings = [settings] { return settings; }}))
    {
    }

private:
    UnitsServicesRegistration m_registration;
};

}  // namespace

TEST(NumberTextTest, PrintNumberCases)
{
    // digits counts significant digits, so 2.5 with three gives 2.50. cut drops trailing zeros
    // behind the decimal point, eng writes small values with an exponent, extra allows more
    // decimals for them, and sign adds a plus, to zero as well.
    struct Case {
        double x;
        int digits;
        bool cut, eng, extra, sign;
        const wchar_t* text;
    };
    // Seven digits before the point are written out; 12345678 switches to an exponent, which is a
    // multiple of three. Decimals are chosen before rounding, so 9.996 gets two and becomes 10.00.
    // Values that are not finite, and the extreme values of float and double, print as a dash.
    const Case cases[] = {
        {0, 3, false, false, false, false, L"0.00"},
        {0, 3, true, false, false, false, L"0"},
        {0, 3, false, false, false, true, L"+0.00"},
        {1234567, 3, false, false, false, false, L"1234567"},
        {12345678, 3, false, false, false, false, L"12.3e+06"},
        {123456789, 3, false, false, false, false, L"123e+06"},
        {1.5e9, 3, true, false, false, false, L"1.5e+09"},
        {0.0123, 3, false, false, false, false, L"0.012"},
        {0.0123, 3, false, false, true, false, L"0.0123"},
        {0.00123, 3, false, false, true, false, L"0.00123"},
        {0.000123, 3, false, false, false, false, L"0.000"},
        {0.000123, 3, false, true, false, false, L"123e-06"},
        {0.0000123, 3, false, true, false, false, L"12.3e-06"},
        {0.000015, 3, false, true, false, false, L"15.0e-06"},
        {0.000015, 3, true, true, false, false, L"15e-06"},
        {-DBL_MAX, 3, false, false, false, false, L"-"},
        {FLT_MAX, 3, false, false, false, false, L"-"},
        {INFINITY, 3, false, false, false, false, L"-"},
        {NAN, 3, false, false, false, false, L"-"},
        {2.5, 3, true, false, false, false, L"2.5"},
        {100, 3, true, false, false, false, L"100"},
        {9.996, 3, false, false, false, false, L"10.00"},
        {9.996, 3, true, false, false, false, L"10"},
        {2.5, 3, false, false, false, true, L"+2.50"},
        {-2.5, 3, false, false, false, true, L"-2.50"},
        {1e100, 2, false, false, false, false, L"10e+99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " d=" << c.digits);
        EXPECT_EQ(FormatNumber(c.x, c.digits, c.cut, c.eng, c.extra, c.sign), c.text);
    }
}

// data/number_texts.txt holds the texts of a Python reference (printf "%.*f") on random values.
TEST(NumberTextTest, MatchesThePythonReferenceOnRandomValues)
{
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/number_texts.txt");
    ASSERT_TRUE(file.is_open());
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        double x = 0;
        in >> kind >> x;
        // An N row holds the value, digits, three flags and the expected text. Any other row holds
        // the value, a digit count and the text for FormatSignificant.
        if (kind == "N") {
            int d = 0, cut = 0, eng = 0, extra = 0;
            std::string expected;
            in >> d >> cut >> eng >> extra >> expected;
            ASSERT_EQ(FormatNumber(x, d, cut, eng, extra), Wide(expected)) << line;
        } else {
            int n = 0;
            std::string expected;
            in >> n >> expected;
            ASSERT_EQ(FormatSignificant(x, n), Wide(expected)) << line;
        }
        ++checked;
    }
    // Without this count an empty or shortened file would pass, since the loop would have nothing
    // to compare.
    EXPECT_EQ(checked, 6000);
}

TEST(NumberTextTest, SignificantAndAxisNumbers)
{
    EXPECT_EQ(FormatSignificant(123.456, 3), L"123");
    EXPECT_EQ(FormatSignificant(0.0123456, 3), L"0.0123");
    EXPECT_EQ(FormatSignificant(1.23e-8, 3), L"0");
    EXPECT_EQ(FormatSignificant(0, 3), L"0");
    EXPECT_EQ(FormatAxisNumber(0.0567), L"0.0567");
    EXPECT_EQ(FormatAxisNumber(567), L"570");
    EXPECT_EQ(FormatAxisNumber(-567), L"-567");
    // No rounding service is registered yet, so the value passes through unchanged. This check has
    // to stay ahead of the registration below.
    EXPECT_EQ(FormatAxisNumberRounded(12.3456, 1), L"12.3456");
    UnitsServices services;
    services.roundToPreferredNumber = [](double, int) { return 12.5; };
    const auto registration = RegisterUnitsServices(services);
    EXPECT_EQ(FormatAxisNumberRounded(12.3456, 1), L"12.5");
    // The registered function returns 12.5 for every input, so 570 shows that it is not used for
    // this call.
    EXPECT_EQ(FormatAxisNumberRounded(567, 2), L"570");
}

TEST(NumberTextTest, UnitDecimals)
{
    struct Case {
        double x;
        Unit unit;
        const wchar_t* text;
    };
    // The unit sets the decimals: two for g, one for mm/s. 1.25 is exact in binary and lies
    // halfway, so it rounds to the even digit, 1.2. Degrees are wrapped and signed: 190 - 360 =
    // -170.
    const Case cases[] = {
        {1.234, UNIT_G, L"1.23"},     {1.25, UNIT_MM_S, L"1.2"},      {0.12345, UNIT_IPS, L"0.123"},
        {12.3456, UNIT_MM, L"12.346"}, {12.345, UNIT_UM, L"12.3"},    {1499.5, UNIT_RPM, L"1500"},
        {1.23456, UNIT_KG, L"1.235"}, {0.000123, UNIT_PA, L"123e-06"}, {DBL_MAX, UNIT_G, L"-"},
        {190.0, UNIT_DEGREE, L"-170.0"}, {20.0, UNIT_DEGREE, L"+20.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatUnitValue(c.x, c.unit), c.text);
    }
    {
        // The inner block limits this setting to one check. Phase range 1 counts upwards from
        // zero: -10 + 360 = 350.
        const Settings settings({.phaseRange = 1});
        EXPECT_EQ(FormatUnitValue(-10.0, UNIT_DEGREE), L"+350.0");
    }
    // Lengths follow their own rule: millimetres get no decimals here, while FormatUnitValue gives
    // them three.
    EXPECT_EQ(FormatLengthValue(12.345, UNIT_MM), L"12");
    EXPECT_EQ(FormatLengthValue(12.345, UNIT_M), L"12.345");
    EXPECT_EQ(FormatLengthValue(12.345, Unit(UNIT_ID_METER, 10)), L"12.3");
    EXPECT_EQ(FormatLengthValue(12.345, UNIT_UM), L"12.3");
}

TEST(NumberTextTest, FixedRuleFormatters)
{
    EXPECT_EQ(FormatValueOrInvalid(0), L"-");
    EXPECT_EQ(FormatValueOrInvalid(-1), L"-");
    EXPECT_EQ(FormatValueOrInvalid(2.5), L"2.5");
    EXPECT_EQ(FormatValueOrSameSpeed(0), L"same as balancing speed");
    // The sign is dropped, so -1.5 reads as 1.5x.
    EXPECT_EQ(FormatMultiplier(-1.5), L"1.5x");
    EXPECT_EQ(FormatMultiplier(2), L"2x");
    EXPECT_EQ(FormatFloatDecimals(3.0f), L"3");
    EXPECT_EQ(FormatFloatDecimals(3.25f), L"3.2");
    EXPECT_EQ(FormatCoarseNumber(0.5), L"0.50");
    EXPECT_EQ(FormatCoarseNumber(12.5), L"12");
    EXPECT_EQ(FormatFixed(2.5, 0, true), L"2.5");
    EXPECT_EQ(FormatFixed(2.0, 3, true), L"2");
    EXPECT_EQ(FormatFixed(2.0, 3, false), L"2.000");
    EXPECT_EQ(FormatFourDecimalsText(1.23), L"1.23");
    EXPECT_EQ(FormatFourDecimalsText(FLT_MAX), L"-");
    // Rounds to 0.000 first; cutting the zeros then leaves a plain 0.
    EXPECT_EQ(FormatThreeDecimalsCut(0.0004), L"0");
    EXPECT_EQ(FormatTwoDecimalsOrDash(DBL_MAX), L"-");
    EXPECT_EQ(FormatNumber4(nullptr), L"???");
    const double x = 1234.5678;
    EXPECT_EQ(FormatNumber4(&x), L"1235");
    // The cast gives the null pointer a type, which a bare nullptr lacks.
    EXPECT_EQ(FormatIntOrAbsent(static_cast<const int*>(nullptr)), L"???");
    // Registered last so that the checks above run without it. The status precision of 2 turns
    // 12.345 into 12, and visible small numbers switch 0.000123 to an exponent.
    const Settings settings({.precisionGraph = 4, .precisionStatus = 2, .smallNumVisible = true});
    EXPECT_EQ(FormatStatusNumber(0.000123), L"123e-06");
    EXPECT_EQ(FormatStatusNumber(12.345), L"12");
    EXPECT_EQ(FormatGraphNumber(2.5), L"2.5");
}

TEST(NumberTextTest, FrequencyAndSpeedInTheUserUnits)
{
    // Units remembered from an earlier test could otherwise change the Hz texts expected first.
    ResetUserUnitCachesForTest();
    EXPECT_EQ(FormatBandFrequency(0.0, false), L"none");
    // The flag decides whether zero is written as a number or as the word "none".
    EXPECT_EQ(FormatBandFrequency(0.0, true), L"0");
    EXPECT_EQ(FormatBandFmax(0.0, false), L"by fmax");
    EXPECT_EQ(FormatBandFrequency(12.5, false), L"12.5");
    const float f = 10.0f;
    EXPECT_EQ(FormatBandFrequencyWithUnit(&f), L"10Hz");
    // A missing value still gets its unit.
    EXPECT_EQ(FormatBandFrequencyWithUnit(nullptr), L"???Hz");
    // Takes effect at once, without another cache reset. From here on values are multiplied by 60:
    // 12.5 gives 750 and a count of 3 gives 180.
    const Settings settings({.frequencyUnit = UNIT_ID_CPM, .speedUnit = UNIT_ID_RPM});
    EXPECT_EQ(FormatBandFrequency(12.5, false), L"750");
    const int count = 3;
    EXPECT_EQ(FormatFrequencyCount(&count), L"180");
    EXPECT_EQ(FormatFrequency(25.0, 3, true), L"1500");
    // The second argument is the value that stands for an undefined speed; a speed equal to it
    // gives "undef" instead of a number.
    EXPECT_EQ(FormatSpeedOrUndef(2.0f, 2.0f), L"undef");
    EXPECT_EQ(FormatSpeedOrUndef(25.0f, 0.0f), L"1500");
    EXPECT_EQ(AppendSpeedUnit(L"Speed"), L"Speed [RPM]");
}
