/*
 * Checks BasicUnitConversion with a small unit type, apart from any real unit model. The
 * conversion reaches its units through utils::UnitModelCalls, specialised here: GetConversion
 * supplies scale and offset or refuses, and the other functions supply texts. The specialisation
 * has to come before the conversion type is used with FakeUnit.
 */
#include "utils/UnitConversion.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// A small stand-in for the unit model: a quantity, a factor to the base unit and an offset.
struct FakeUnit {
    int quantity = 0;
    double toBase = 1.0;  // base = toBase × value + baseOffset
    double baseOffset = 0.0;
    const wchar_t* text = L"";
};

int printCalls = 0;

}  // namespace

// Stands between two unnamed namespaces because a specialisation must be declared in a namespace
// that encloses utils.
template <>
struct utils::UnitModelCalls<FakeUnit> {
    static bool GetConversion(const FakeUnit& from, const FakeUnit& to, double& scale, double& offset)
    {
        if (from.quantity != to.quantity) {
            return false;
        }
        // Solves from.toBase × x + from.baseOffset = to.toBase × y + to.baseOffset for y. Metre to
        // millimetre gives 1 / 0.001 = 1000, Celsius to kelvin gives scale 1 and offset 273.15.
        scale = from.toBase / to.toBase;
        offset = (from.baseOffset - to.baseOffset) / to.toBase;
        return true;
    }
    static std::wstring ToText(const FakeUnit& unit) { return unit.text; }
    static std::wstring PrintUnitText(const FakeUnit& unit)
    {
        ++printCalls;
        return *unit.text == 0 ? L"-" : unit.text;
    }
};

namespace {

using Conversion = BasicUnitConversion<FakeUnit>;

const FakeUnit METRE{1, 1.0, 0.0, L"m"};
const FakeUnit MILLIMETRE{1, 0.001, 0.0, L"mm"};
const FakeUnit HERTZ{2, 1.0, 0.0, L"Hz"};
const FakeUnit CELSIUS{3, 1.0, 273.15, L"°C"};
const FakeUnit KELVIN{3, 1.0, 0.0, L"K"};

TEST(UnitConversionTest, SameUnitIsNotEffective)
{
    const Conversion conversion(METRE, METRE, true);
    EXPECT_EQ(conversion.GetScale(), 1.0);
    EXPECT_EQ(conversion.GetOffset(), 0.0);
    EXPECT_FALSE(conversion.IsEffective());
}

TEST(UnitConversionTest, OffsetOnlyIsEffective)
{
    const Conversion conversion(CELSIUS, KELVIN, true);
    EXPECT_EQ(conversion.GetScale(), 1.0);
    EXPECT_TRUE(conversion.IsEffective());
    EXPECT_DOUBLE_EQ(conversion.Convert(20.0), 293.15);
}

TEST(UnitConversionTest, ConvertBackUndoesConvert)
{
    const Conversion conversions[] = {{METRE, MILLIMETRE, true}, {MILLIMETRE, METRE, true}, {KELVIN, CELSIUS, true}};
    for (const Conversion& conversion : conversions) {
        for (const double x : {-3.5, 0.0, 1e-6, 42.0, 1e9}) {
            // The tolerance grows with the value: about 1e-12 near zero and 1e-3 at 1e9.
            EXPECT_NEAR(conversion.ConvertBack(conversion.Convert(x)), x, 1e-12 * (1.0 + std::abs(x)));
        }
    }
    EXPECT_DOUBLE_EQ(Conversion(METRE, MILLIMETRE, true).Convert(1.5), 1500.0);
}

TEST(UnitConversionTest, LenientMismatchIsIdentityStrictRaises)
{
    const Conversion lenient(METRE, HERTZ, true);
    EXPECT_FALSE(lenient.IsEffective());
    EXPECT_EQ(lenient.Convert(7.0), 7.0);
    try {
        // The last argument false makes the constructor throw on unlike quantities, where true
        // falls back to the identity.
        const Conversion strict(METRE, HERTZ, false);
        FAIL() << "no error raised";
    } catch (const utils::UtilsError& error) {
        EXPECT_EQ(error.GetFirstText(), L"Error while converting units: m, Hz");
    }
    EXPECT_THROW(Conversion(Conversion::ScaleOnly{}, METRE, HERTZ, false), utils::UtilsError);
}

TEST(UnitConversionTest, UnitTextsAreMadeOnceAndKept)
{
    // The counter is shared by the whole file, so it is reset before counting.
    printCalls = 0;
    const Conversion conversion(METRE, MILLIMETRE, true);
    EXPECT_EQ(printCalls, 0);
    const std::wstring& first = conversion.GetTargetUnitText();
    EXPECT_EQ(first, L"mm");
    // The same address shows that the text is stored, not made again.
    EXPECT_EQ(&conversion.GetTargetUnitText(), &first);
    EXPECT_EQ(printCalls, 1);
    EXPECT_EQ(conversion.GetSourceUnitText(), L"m");
    EXPECT_EQ(printCalls, 2);

    const Conversion scaleOnly(Conversion::ScaleOnly{}, METRE, MILLIMETRE, true);
    EXPECT_DOUBLE_EQ(scaleOnly.GetScale(), 1000.0);
    // A scale-only conversion carries no unit text, so this is empty and not "mm".
    EXPECT_EQ(scaleOnly.GetTargetUnitText(), L"");
}

}  // namespace
