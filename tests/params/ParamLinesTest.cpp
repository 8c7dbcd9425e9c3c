/*
 * Checks the parameter kinds for line counts, sample counts, resolutions, cursor lines, bands and
 * spectrum switches. A test binds a parameter to a local variable by pointer and then changes the
 * value either through Set, which validates and runs listeners, or by writing the local directly,
 * which the next query sees but no listener does. Kinds that depend on another parameter take it
 * as a shared_ptr, and the small local classes supply such partners with next to no limits of
 * their own. Several texts, names and lists are worked out anew on each query, so the tests change
 * a partner and ask the same object again.
 */
#include "params/ParamLines.hpp"

#include "params/MeasLimits.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace k6120;

namespace {

// Defined before HZ, which takes its address; at namespace scope it lives as long as the program.
const std::wstring hzText = L"Hz";
const ParamFreqUnit HZ{1.0, &hzText};
const ParamNumberFormat FORMAT{6, true, false, false};

// A value with a half-order flag, as the orders parameter holds it.
struct TestOrders {
    // True halves the base that the resolution parameter reports, from 1.0 to 0.5.
    bool halfOrder = false;
    int maxOrder = 10;
    bool operator==(const TestOrders&) const = default;
};

}  // namespace

// A specialization may be declared only in a namespace that encloses the primary template, so the
// unnamed namespace is closed before it and reopened after. It must also come before
// TestOrdersParam, whose base class uses these traits.
template <>
struct k6120::ParamValueTraits<TestOrders> {
    static bool Equal(const TestOrders& a, const TestOrders& b) { return a == b; }
    // Streaming reports failure without touching the stream or the value.
    static bool Write(Stream&, const TestOrders&) { return false; }
    static bool Read(Stream&, TestOrders&) { return false; }
};

namespace {

// Partner for the resolution-of-orders kind. It accepts any orders value, so a Set in a test
// depends only on whether the value differs from the current one.
class TestOrdersParam : public ParamDstTemplate<TestOrders> {
public:
    explicit TestOrdersParam(TestOrders* field) : ParamDstTemplate<TestOrders>(field) {}
    TestOrders GetDefault() const override { return {}; }
    std::wstring GetText(const TestOrders&) const override { return L"orders"; }
    // No text is accepted, so the value can change only through a typed Set or a direct write to
    // the field.
    TestOrders Parse(std::wstring_view) const override { throw Exceptions::InvalidText(*this); }
    void Validate(const TestOrders&) const override {}
    VariableList GetValidValues() const override { return {}; }
};

// Float partner without limits; its empty choice list means that nothing can be picked from it.
class OrderParam : public ParamDstUFloatTempl<float> {
public:
    explicit OrderParam(float* field) : ParamDstUFloatTempl<float>(field, FORMAT) {}
    float GetDefault() const override { return 1.0f; }
    void Validate(const float&) const override {}
    VariableList GetValidValues() const override { return {}; }
};

class SwitchParam : public ParamDstBoolOnOff {
public:
    explicit SwitchParam(bool* field) : ParamDstBoolOnOff(field) {}
    bool GetDefault() const override { return false; }
};

// Collects the unsigned entries of a choice list in list order. Entries of another type, such as a
// user entry, give a null cast and are skipped, so the result can be shorter than the list itself.
std::vector<unsigned int> ListValues(const Param& param)
{
    std::vector<unsigned int> values;
    for (const auto& v : param.GetValidValues()) {
        if (const auto* typed = dynamic_cast<const VariableTemplate<unsigned int>*>(v.get())) {
            values.push_back(typed->value);
        }
    }
    return values;
}

}  // namespace

TEST(ParamLinesTest, LineCountsFollowTheListSet)
{
    int lines = 1600;
    // The first member of the context picks the set of permitted counts; the second, when not
    // null, supplies the time used in the remark.
    const ParamDstLines set1(&lines, LineCountContext{1, nullptr, false});
    const ParamDstLines set0(&lines, LineCountContext{0, nullptr, false});
    // The same number is judged by the set: 3276800 belongs to set 1 but not to set 0. 1000 is
    // refused too, although it lies between the smallest and largest entry of set 0, because
    // membership counts and not the range.
    EXPECT_TRUE(set1.IsValid(3276800));
    EXPECT_THROW(set0.Validate(3276800), Exceptions::InvalidValue);
    EXPECT_THROW(set0.Validate(1000), Exceptions::InvalidValue);
    const auto choices = set0.GetValidValues();
    // Eleven entries from 25600 down to 25 fit repeated halving, as 25 * 2^10 = 25600.
    ASSERT_EQ(choices.size(), 11u);
    EXPECT_EQ(set0.GetVariableText(*choices.front()), L"25600");
    EXPECT_EQ(set0.GetVariableText(*choices.back()), L"25");
    // Construction accepts an unknown set number. The error appears on use: Validate and
    // GetValidValues throw, while IsValid turns the same failure into false.
    const ParamDstLines unknown(&lines, LineCountContext{7, nullptr, false});
    EXPECT_THROW(unknown.Validate(1600), Exceptions::UnknownConstrain);
    EXPECT_THROW(unknown.GetValidValues(), Exceptions::UnknownConstrain);
    EXPECT_FALSE(unknown.IsValid(1600));
    EXPECT_EQ(set0.GetShortLabel(), L"L");

    // This kind needs no context. Its default of 400 is independent of the 1600 in the field.
    const ParamDstLinesOrdSpec ordSpec(&lines);
    EXPECT_TRUE(ordSpec.IsValid(25600));
    EXPECT_FALSE(ordSpec.IsValid(51200));
    EXPECT_EQ(ordSpec.GetDefault(), 400);
}

TEST(ParamLinesTest, LineRemarkGivesTimeAndSpacing)
{
    int lines = 1600;
    float range = 1000.0f;
    auto rangeParam = std::make_shared<ParamDstRange>(&range, FORMAT, HZ);
    // Without a time function the remark stays empty, even though a range is given.
    const ParamDstLines noTime(&lines, LineCountContext{0, nullptr, false}, rangeParam);
    EXPECT_EQ(noTime.GetRemark(), L"");
    // The 0.5 s are shown as 500 ms. The 2 Hz equal 1 / 0.5 s, whereas range over lines would give
    // 1000 / 1600 = 0.625 Hz.
    const ParamDstLines timed(&lines, LineCountContext{0, [] { return 0.5; }, false}, rangeParam);
    const std::wstring remark = timed.GetRemark();
    // Searching from position 0 only makes rfind a starts-with test. The number and the unit are
    // looked for separately, which leaves the exact number format open.
    EXPECT_EQ(remark.rfind(L"t = ", 0), 0u) << remark;
    EXPECT_NE(remark.find(L"500"), std::wstring::npos) << remark;
    EXPECT_NE(remark.find(L"ms, df = 2 Hz"), std::wstring::npos) << remark;
}

TEST(ParamLinesTest, SampleCountsAndTriggers)
{
    int count = 4096;
    bool trigger = false;
    auto triggerSwitch = std::make_shared<SwitchParam>(&trigger);
    // With true as the third context member the count is checked against a plain range: 63 is too
    // small, 2200000 too large, and 2000000 passes without being a power of two.
    const ParamDstNumSamples samples(&count, LineCountContext{0, [] { return 2.0; }, true}, triggerSwitch);
    EXPECT_TRUE(samples.IsValid(2000000));
    EXPECT_FALSE(samples.IsValid(2200000));
    EXPECT_FALSE(samples.IsValid(63));
    EXPECT_EQ(samples.GetName(), L"Samples");
    EXPECT_EQ(samples.GetShortLabel(), L"NS");
    EXPECT_NE(samples.GetRemark().find(L"t = 2"), std::wstring::npos);
    EXPECT_EQ(samples.GetValidValues().size(), 12u);

    // The change must go through Set, since a listener swaps the count. 4096 would exceed the
    // trigger limit of 16, and 4 would be below the sample minimum, so the count cannot be carried
    // over in either direction.
    triggerSwitch->Set(true);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(samples.GetName(), L"Number of Triggers");
    EXPECT_EQ(samples.GetShortLabel(), L"T");
    // A trigger count has no duration, so the remark is empty although the context still has its
    // time function.
    EXPECT_EQ(samples.GetRemark(), L"");
    EXPECT_TRUE(samples.IsValid(16));
    EXPECT_THROW(samples.Validate(17), Exceptions::MustBeLessOrEq);
    EXPECT_THROW(samples.Validate(0), Exceptions::MustBeGreaterOrEq);
    EXPECT_EQ(samples.GetValidValues().size(), 5u);
    triggerSwitch->Set(false);
    EXPECT_EQ(count, 4096);

    // With false as the third member, 5000 is refused while the far larger 8388608 passes, so
    // these counts are not a plain range.
    const ParamDstNumSamples fixed(&count, LineCountContext{1, nullptr, false});
    EXPECT_TRUE(fixed.IsValid(8388608));
    EXPECT_FALSE(fixed.IsValid(5000));
}

TEST(ParamLinesTest, ResolutionMultiplier)
{
    struct Case {
        float base;
        std::uint32_t multiplier;
    };
    // The expected values fit one rule: the smallest multiplier of at least 4 whose product with
    // the base is whole, within rounding, and at least 4. So 0.5 needs 8 (product 4), 0.333333
    // needs 12 (3.999996) and 0.37 needs 100 (37), while 5.0 is content with 4. Zero and negative
    // bases give 4.
    const Case cases[] = {{1.0f, 4}, {0.5f, 8}, {0.25f, 16}, {0.2f, 20}, {0.333333f, 12},
                          {5.0f, 4}, {0.37f, 100}, {0.0f, 4}, {-1.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(FindResolutionMultiplier(c.base), c.multiplier);
    }
}

TEST(ParamLinesTest, ResolutionOfOrdersFollowsTheHalfOrderFlag)
{
    unsigned int resolution = 4;
    TestOrders orders;
    auto ordersParam = std::make_shared<TestOrdersParam>(&orders);
    const ParamDstResolutionOrders param(&resolution, ordersParam);
    EXPECT_EQ(param.GetBase(), 1.0f);
    EXPECT_EQ(param.GetText(64), L"speed / 64");
    EXPECT_EQ(param.GetRemark(), L"t = 4 revs");
    // Set runs the listener that moves the stored resolution from 4 to 8, the multiplier for base
    // 0.5. Writing to orders directly would leave the 4 in place.
    ordersParam->Set(TestOrders{true, 10});
    EXPECT_EQ(param.GetBase(), 0.5f);
    EXPECT_EQ(resolution, 8u);
    const auto list = ListValues(param);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), 8u);
    EXPECT_EQ(list.back(), 65536u);
    // Caught by hand because the limit text has to be read from the exception. The limit is still
    // 4 although the list now starts at 8, so the list is narrower than the range Validate checks.
    try {
        param.Validate(3);
        FAIL();
    } catch (const Exceptions::MustBeGreaterOrEq& e) {
        EXPECT_EQ(e.GetLimitText(), L"speed / 4");
    }
}

// A multiplier search that answers 0 once made the resolution list endless and the listener
// store 0 after the order had changed.
TEST(ParamLinesTest, ResolutionSurvivesAFinderThatFindsNothing)
{
    unsigned int resolution = 16;
    float order = 1.0f;
    double frequency = 0.0;
    auto orderParam = std::make_shared<OrderParam>(&order);
    auto frequencyParam = std::make_shared<ParamDstFrequency>(&frequency, FORMAT, HZ);
    // The answers cover no result (0), values below the minimum of 4 (1 and 3), one that is no
    // power of two (7) and one beyond the 65536 that ends the doubling lists.
    for (const std::uint32_t answer : {0u, 1u, 3u, 7u, 200000u}) {
        SCOPED_TRACE(answer);
        const ParamDstResolutionAps param(&resolution, orderParam, frequencyParam,
                                          [answer](float) { return answer; });
        const auto list = ListValues(param);
        ASSERT_FALSE(list.empty());
        // The bound catches a list that keeps growing; the longest doubling list, 4 to 65536, has
        // 15 entries.
        EXPECT_LE(list.size(), 20u);
        for (const unsigned int v : list) {
            EXPECT_TRUE(param.IsValid(v)) << v;
        }
        order += 1.0f;
        orderParam->Set(order);
        EXPECT_TRUE(param.IsValid(resolution)) << resolution;
    }
    // A frequency of 0 makes the base read as speed, any real frequency such as 50 as frequency.
    EXPECT_EQ(ParamDstResolutionAps(&resolution, orderParam, frequencyParam).GetBaseText(), L"speed");
    frequency = 50.0;
    EXPECT_EQ(ParamDstResolutionAps(&resolution, orderParam, frequencyParam).GetBaseText(), L"frequency");
}

TEST(ParamLinesTest, ResolutionListShapes)
{
    unsigned int resolution = 4;
    float order = 0.37f;
    auto orderParam = std::make_shared<OrderParam>(&order);
    // The frequency partner may be null.
    const ParamDstResolutionAps param(&resolution, orderParam, nullptr);
    // Base 0.37 gives multiplier 100, and from there the list goes on in round decimal steps
    // instead of doubling.
    EXPECT_EQ(ListValues(param), (std::vector<unsigned int>{100, 200, 500, 1000, 10000}));
    // A direct write is enough here, because the list is built from the current order at each
    // call. Base 1.0 starts at 4 and doubles to 65536, that is 2^2 to 2^16, which makes 15
    // entries.
    order = 1.0f;
    const auto powers = ListValues(param);
    EXPECT_EQ(powers.front(), 4u);
    EXPECT_EQ(powers.back(), 65536u);
    EXPECT_EQ(powers.size(), 15u);
}

TEST(ParamLinesTest, CursorLinesAndBands)
{
    unsigned int lines = 8;
    ParamDstHarmonicLines harmonic(&lines);
    EXPECT_EQ(harmonic.GetStorageKey(), L"harmonic lines");
    EXPECT_EQ(harmonic.GetName(), L"Harmonic Lines");
    // The lower bound is exclusive and named as 0, the upper one inclusive at 1000; the exception
    // type tells which.
    EXPECT_THROW(harmonic.Validate(0), Exceptions::MustBeGreater);
    EXPECT_THROW(harmonic.Validate(1001), Exceptions::MustBeLessOrEq);
    EXPECT_TRUE(harmonic.IsValid(1000));
    EXPECT_EQ(ParamDstSidebandLines(&lines).GetStorageKey(), L"sideband lines");
    EXPECT_EQ(ParamDstPeriodicLines(&lines).GetStorageKey(), L"periodic lines");
    harmonic.SetFromStorageText(L"12");
    EXPECT_EQ(lines, 12u);

    unsigned int bands = 5;
    int ratio = 2;
    // The parameter keeps the pointer to ratio, so its name follows later changes: 2 is an octave,
    // 10 a decade, anything else an interval.
    const ParamDstBandsPerInterval param(&bands, &ratio);
    EXPECT_EQ(param.GetName(), L"Bands per Octave");
    ratio = 10;
    EXPECT_EQ(param.GetName(), L"Bands per Decade");
    ratio = 3;
    EXPECT_EQ(param.GetName(), L"Bands per Interval");
    EXPECT_THROW(param.Validate(0), Exceptions::MustBeGreaterOrEq);
    // The device's range, not the dialog's older 1000.
    const MeasLimits limits;
    SettingsCheck check;
    // Both checks must agree on each value, so the expected results are not written out here. The
    // device check takes a non-const pointer and therefore gets a copy.
    for (unsigned int v : {1u, 1000u, 5000u, 10000u, 10001u}) {
        SCOPED_TRACE(v);
        unsigned int copy = v;
        EXPECT_EQ(param.IsValid(v), limits.CheckBandsPerInterval(&copy, check, nullptr));
    }
}

TEST(ParamLinesTest, SpectrumSwitches)
{
    bool zoom = false;
    const ParamDstZoomSpectrum hidden(&zoom, false);
    const ParamDstZoomSpectrum shown(&zoom, true);
    EXPECT_FALSE(hidden.IsShown());
    EXPECT_TRUE(shown.IsShown());
    // A zoom that is on stays visible even if the flag says hidden, so the user can still switch
    // it off.
    zoom = true;
    EXPECT_TRUE(hidden.IsShown());
    EXPECT_EQ(hidden.GetName(), L"Zoom Spectrum");
    EXPECT_EQ(hidden.GetValueText(), L"yes");
    bool full = false;
    EXPECT_EQ(ParamDstFullSpectrum(&full, true).GetName(), L"Full Spectrum");
}
