/*
 * Pins how single bounds and lists of bounds turn a number into a failure code: 0 when it fits, 1
 * to 4 for a broken strict minimum, weak minimum, strict maximum or weak maximum. The first test
 * calls Check on one bound at a time; the next runs whole lists through CheckExtremes, which also
 * gives back the bound that failed. The last two cover the message built from a code and a bound,
 * and what a recorded bound stores.
 */
#include "params/LimitValue.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace k6120;

TEST(LimitValueTest, ExtremesAnswerTheBrokenRelation)
{
    // Comparisons with NaN are false, so a bound that tested for "outside" would let NaN through.
    // The NaN rows hold each kind of bound to its own failure code.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::shared_ptr<Extreme<double>> bound;
        double value;
        int code;
    };
    const Case cases[] = {
        {"strong min at bound", std::make_shared<StrongMin<double>>(0.0), 0.0, 1},
        {"strong min above", std::make_shared<StrongMin<double>>(0.0), 1e-300, 0},
        {"weak min at bound", std::make_shared<WeakMin<double>>(0.0), 0.0, 0},
        {"weak min below", std::make_shared<WeakMin<double>>(0.0), -1.0, 2},
        {"strong max at bound", std::make_shared<StrongMax<double>>(10.0), 10.0, 3},
        {"weak max at bound", std::make_shared<WeakMax<double>>(10.0), 10.0, 0},
        {"weak max above", std::make_shared<WeakMax<double>>(10.0), 10.5, 4},
        {"NaN strong min", std::make_shared<StrongMin<double>>(0.0), nan, 1},
        {"NaN weak min", std::make_shared<WeakMin<double>>(0.0), nan, 2},
        {"NaN strong max", std::make_shared<StrongMax<double>>(0.0), nan, 3},
        {"NaN weak max", std::make_shared<WeakMax<double>>(0.0), nan, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bound->Check(c.value), c.code);
    }
    // Integer bounds compare in double.
    EXPECT_EQ(WeakMin<int>(3).Check(2.5), 2);
    EXPECT_EQ(WeakMax<int>(3).Check(3.0), 0);
}

TEST(LimitValueTest, ListBuildersGiveTheirBounds)
{
    EXPECT_EQ(CheckExtremes(MakePositiveLimits(), 0.0).code, 1);
    EXPECT_EQ(CheckExtremes(MakePhaseLimits(), -360.0).code, 0);
    const auto phase = CheckExtremes(MakePhaseLimits(), 361.0);
    EXPECT_EQ(phase.code, 4);
    EXPECT_EQ(phase.bound, 360.0);

    // 100 Hz in RPM is 6000.
    const auto frequency = CheckExtremes(MakeFrequencyLimits(100.0, UNIT_RPM), 6000.0);
    // 6000 RPM equals the bound, and this maximum is strict, so equality already fails.
    EXPECT_EQ(frequency.code, 3);
    EXPECT_NEAR(frequency.bound, 6000.0, 1e-9);
    EXPECT_EQ(CheckExtremes(MakeFrequencyLimits(100.0, UNIT_HZ), 99.0).code, 0);

    const auto mass = CheckExtremes(MakeMassLimits(1000.0, UNIT_KG), 1.0);
    // The limit of 1000 becomes 1 in UNIT_KG, and a mass of exactly 1 then meets the strict
    // maximum.
    EXPECT_EQ(mass.code, 3);
    EXPECT_NEAR(mass.bound, 1.0, 1e-12);

    EXPECT_EQ(CheckExtremes(MakeSymmetricRangeLimits(), -1000.0).code, 0);
    EXPECT_EQ(CheckExtremes(MakeSymmetricRangeLimits({5.0, 0.0, 0.0}), 6.0).code, 4);
    EXPECT_EQ(CheckExtremes(MakeConfiguredRangeLimits({0.0, 2.0, 3.0}), 1.0).code, 2);
}

TEST(LimitValueTest, FailureTextNamesPhraseAndBound)
{
    // 1234.5 lies halfway and must round up; rounding half to even would print 1234.
    EXPECT_EQ(ExtremeFailureText(L"Mass", ExtremeFailure{3, 1234.5}), L"Mass: must be less than 1235");
    EXPECT_EQ(ExtremeFailureText(L"Angle", ExtremeFailure{2, -360.0}), L"Angle: must be greater or equal to -360");
    // 9 is outside the codes 1 to 4, so the text falls back to a general phrase and drops the
    // bound.
    EXPECT_EQ(ExtremeFailureText(L"Angle", ExtremeFailure{9, 0.0}), L"Angle: invalid value");
}

TEST(LimitValueTest, RecordedBoundKeepsKindAndValue)
{
    const LimitValueTempl<unsigned short> bound(LIMIT_VALUE_COUNT, 500);
    EXPECT_EQ(bound.GetValueKind(), 1);
    EXPECT_EQ(bound.GetValue(), 500);
}
