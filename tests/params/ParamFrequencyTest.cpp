/*
 * Checks the frequency parameters: band limits, ranges, sampling rates, the fixed frequency and
 * their remarks. Each parameter works on a caller's variable through a pointer, so the tests
 * change the variable directly to set up a state and use Set, SetFromText or CorrectCurrent to go
 * through the parameter's rules. Several parameters are linked: an upper band limit can veto its
 * lower partner, and a sampling rate and its maximum frequency rewrite each other's fields. One
 * test compares the lower band limits with the MeasLimits device checks, so a limit changed on one
 * side alone shows up there.
 */
#include "params/ParamFrequency.hpp"

#include "params/MeasLimits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace k6120;

namespace {

const std::wstring hzText = L"Hz";
const std::wstring rpmText = L"RPM";
// A unit is a factor from Hz to the display value plus a pointer to its label. With RPM, 2.5 Hz is
// shown as 150. The labels live at namespace scope, so they outlast the parameters that point to
// them.
const ParamFreqUnit HZ{1.0, &hzText};
const ParamFreqUnit RPM{60.0, &rpmText};
const ParamNumberFormat FREQUENCY_FORMAT{6, true, false, false};

// What a parameter throws for a value, as a name for the tables ("none" when it passes).
template <class P, class T>
std::string Outcome(P& param, T value, std::wstring* limit = nullptr)
{
    try {
        param.Validate(value);
        return "none";
    } catch (const Exceptions::MustBeGreaterOrEq& e) {
        if (limit) *limit = e.GetLimitText();
        return "MustBeGreaterOrEq";
    } catch (const Exceptions::MustBeLessOrEq& e) {
        if (limit) *limit = e.GetLimitText();
        return "MustBeLessOrEq";
    } catch (const Exceptions::MustBeGreater& e) {
        if (limit) *limit = e.GetLimitText();
        return "MustBeGreater";
    } catch (const Exceptions::MustBeLess& e) {
        if (limit) *limit = e.GetLimitText();
        return "MustBeLess";
    } catch (const Exceptions::InvalidValue&) {
        return "InvalidValue";
    }
}

// Asks the parameter itself for each text, so the entry for typed input appears under its display
// name, "user".
std::vector<std::wstring> FrequencyChoiceTexts(const Param& param)
{
    std::vector<std::wstring> texts;
    for (const auto& v : param.GetValidValues()) {
        texts.push_back(param.GetVariableText(*v));
    }
    return texts;
}

}  // namespace

TEST(ParamFrequencyTest, BandLimitValidation)
{
    float f = 10.0f;
    const ParamDstHighpass highpass(&f, FREQUENCY_FORMAT, HZ);
    const ParamDstVelFmin vel(&f, FREQUENCY_FORMAT, HZ);
    const ParamDstHighpassEnv env(&f, FREQUENCY_FORMAT, HZ);
    // The last argument decides whether values outside the list may be typed: 1100 is InvalidValue
    // for fixed and passes for typed, which then checks limits instead.
    const ParamDstLowpass fixed(&f, FREQUENCY_FORMAT, HZ, false, nullptr, false);
    const ParamDstLowpass typed(&f, FREQUENCY_FORMAT, HZ, false, nullptr, true);
    const ParamDstRange range(&f, FREQUENCY_FORMAT, HZ);
    const ParamDstRangeTolerateUser tolerant(&f, FREQUENCY_FORMAT, HZ);
    const ParamDstLowpassOrdSpec ordSpec(&f, FREQUENCY_FORMAT, HZ, false, RPM, nullptr);
    const ParamDstRangeEnv rangeEnv(&f, FREQUENCY_FORMAT, HZ);
    // NaN compares false with everything, so a check written as "reject if below the limit" would
    // let it through. The table expects it to be refused at the lower limit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // A pointer to the common base lets one table cover all these classes through the same
        // Validate call.
        const ParamDstTemplate<float>* param;
        float value;
        const char* outcome;
        const wchar_t* limit;
    };
    // Zero means "off" where it is allowed and then skips the lower limit, so highpass accepts 0
    // but refuses 0.5. The velocity fmin has no such exception and reports its limit of 1 for 0.
    // The plain range accepts just its list, while the tolerant one also takes 1000 and 0 but
    // still stops at 90000.
    const Case cases[] = {
        {"highpass off", &highpass, 0.0f, "none", nullptr},
        {"highpass 1.5", &highpass, 1.5f, "none", nullptr},
        {"highpass 0.5", &highpass, 0.5f, "MustBeGreaterOrEq", L"1"},
        {"highpass above the device maximum", &highpass, 80000.0f, "MustBeLessOrEq", L"12800"},
        {"highpass NaN", &highpass, nan, "MustBeGreaterOrEq", L"1"},
        {"vel fmin off is not allowed", &vel, 0.0f, "MustBeGreaterOrEq", L"1"},
        {"vel fmin 11", &vel, 11.0f, "MustBeLessOrEq", L"10"},
        {"envelope fmin below the device minimum", &env, 2.0f, "MustBeGreaterOrEq", L"5"},
        {"lowpass list 1000", &fixed, 1000.0f, "none", nullptr},
        {"lowpass list 1100", &fixed, 1100.0f, "InvalidValue", nullptr},
        {"lowpass typed 1100", &typed, 1100.0f, "none", nullptr},
        {"lowpass typed 20", &typed, 20.0f, "MustBeGreaterOrEq", L"25"},
        {"lowpass typed off", &typed, 0.0f, "none", nullptr},
        {"range 1000", &range, 1000.0f, "InvalidValue", nullptr},
        {"range 0", &range, 0.0f, "InvalidValue", nullptr},
        {"tolerant range 1000", &tolerant, 1000.0f, "none", nullptr},
        {"tolerant range 0", &tolerant, 0.0f, "none", nullptr},
        {"tolerant range 95000", &tolerant, 95000.0f, "MustBeLessOrEq", L"90000"},
        {"order spectrum 1000", &ordSpec, 1000.0f, "none", nullptr},
        {"order spectrum 1100", &ordSpec, 1100.0f, "InvalidValue", nullptr},
        {"envelope range 12800", &rangeEnv, 12800.0f, "InvalidValue", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring limit;
        EXPECT_EQ(Outcome(*c.param, c.value, &limit), c.outcome);
        // Rows without a limit text skip this check, because Outcome leaves the string empty for
        // them.
        if (c.limit != nullptr) {
            EXPECT_EQ(limit, c.limit);
        }
    }
}

// The dialogs offer what the device check accepts: each lower band limit agrees with its check
// at and beyond its limits.
TEST(ParamFrequencyTest, BandLimitsAgreeWithTheDeviceChecks)
{
    const MeasLimits limits;
    float f = 0.0f;
    struct Case {
        const char* name;
        std::shared_ptr<ParamDstFmin> param;
        std::function<bool(float)> device;
    };
    // Wraps a MeasLimits member function and a measurement kind into a plain predicate. It holds
    // limits by reference, so limits must outlive the table, and each call uses a fresh
    // SettingsCheck so that no result carries over from an earlier value.
    const auto check = [&limits](auto fn, int kind) {
        return [&limits, fn, kind](float v) {
            SettingsCheck c;
            return (limits.*fn)(kind, &v, c, nullptr);
        };
    };
    const Case cases[] = {
        {"highpass spectrum", std::make_shared<ParamDstHighpass>(&f, FREQUENCY_FORMAT, HZ), check(&MeasLimits::CheckFmin, 4)},
        {"envelope g-demod", std::make_shared<ParamDstHighpassEnv>(&f, FREQUENCY_FORMAT, HZ),
         check(&MeasLimits::CheckDemodFmin, 13)},
        {"tolvek", std::make_shared<ParamDstHighpassTolvek>(&f, FREQUENCY_FORMAT, HZ), check(&MeasLimits::CheckTolvekFmin, 7)},
        {"vfd bearing", std::make_shared<ParamDstHighpassVfdBearing>(&f, FREQUENCY_FORMAT, HZ),
         check(&MeasLimits::CheckFmin, 53)},
        {"acc fmin", std::make_shared<ParamDstAccFmin>(&f, FREQUENCY_FORMAT, HZ),
         [&limits](float v) {
             SettingsCheck c;
             return limits.CheckAccFmin(&v, c, nullptr);
         }},
        {"vel fmin", std::make_shared<ParamDstVelFmin>(&f, FREQUENCY_FORMAT, HZ),
         [&limits](float v) {
             SettingsCheck c;
             return limits.CheckVelFmin(&v, c, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float lower = c.param->GetLowerLimit();
        const float upper = c.param->GetUpperLimit();
        // nextafter gives the closest float above the upper limit, which catches a "<" written for
        // "<=" or a limit rounded differently on the two sides.
        for (const float v : {lower, upper, std::nextafter(upper, 1e9f), c.param->GetDefault()}) {
            SCOPED_TRACE(v);
            EXPECT_EQ(c.param->IsValid(v), c.device(v));
        }
        // A lower limit of 0 has no neighbour below it in this direction, since nextafter(0, 0) is
        // 0 again. The device is not asked here; the parameter alone must refuse the value.
        if (lower > 0.0f) {
            const float below = std::nextafter(lower, 0.0f);
            EXPECT_FALSE(c.param->IsValid(below));
        }
        // Zero is tested apart from the limits because it may mean "off", and both sides must
        // agree on whether that is allowed.
        EXPECT_EQ(c.param->IsValid(0.0f), c.device(0.0f));
        for (const auto& choice : c.param->GetValidValues()) {
            // The cast skips choices that carry no float value, such as the entry for typed input.
            if (const auto* value = dynamic_cast<const VariableTemplate<float>*>(choice.get())) {
                EXPECT_TRUE(c.param->IsValid(value->value)) << value->value;
                EXPECT_TRUE(c.device(value->value)) << value->value;
            }
        }
    }
}

TEST(ParamFrequencyTest, ChoiceListsAndTexts)
{
    float f = 0.0f;
    const ParamDstHighpass highpass(&f, FREQUENCY_FORMAT, HZ);
    EXPECT_EQ(FrequencyChoiceTexts(highpass), (std::vector<std::wstring>{L"none", L"1", L"2", L"10", L"user"}));
    // The extra true turns off the word for zero: the same value reads "none" in the list above
    // and "0" here.
    const ParamDstHighpass shown(&f, FREQUENCY_FORMAT, HZ, true);
    EXPECT_EQ(shown.GetText(0.0f), L"0");
    // The display name carries the unit, while the storage key of this parameter does not, so a
    // change of display unit leaves saved settings readable. The range key checked further down
    // does contain "[Hz]".
    EXPECT_EQ(highpass.GetName(), L"Band fmin [Hz]");
    EXPECT_EQ(highpass.GetStorageKey(), L"Band fmin");
    EXPECT_EQ(highpass.GetShortLabel(), L"Bmin");
    EXPECT_EQ(ParamDstAccFmin(&f, FREQUENCY_FORMAT, HZ).GetShortLabel(), L"");
    EXPECT_EQ(ParamDstRange(&f, FREQUENCY_FORMAT, HZ).GetStorageKey(), L"range[Hz]");
    EXPECT_EQ(ParamDstRangeEnv(&f, FREQUENCY_FORMAT, HZ).GetShortLabel(), L"R");
    EXPECT_EQ(FrequencyChoiceTexts(ParamDstRangeTolerateUser(&f, FREQUENCY_FORMAT, HZ)).size(), 12u);
    // A factor below 1 scales down: 25600 * 0.001 is shown as 25.6.
    const ParamFreqUnit khz{0.001, &hzText};
    EXPECT_EQ(ParamDstLowpass(&f, FREQUENCY_FORMAT, khz, false, nullptr, false).GetText(25600.0f), L"25.6");
}

// A value between two ranges moves up, not to the closer one: 30 gives 50 and 30000 gives 90000. 0
// and 10 give 1600 although 50 would be nearer.
TEST(ParamFrequencyTest, NearestValidRange)
{
    float f = 0.0f;
    const ParamDstRange range(&f, FREQUENCY_FORMAT, HZ);
    struct Case {
        float value;
        float nearest;
    };
    for (const Case c : {Case{1000, 1600}, Case{30000, 90000}, Case{0, 1600}, Case{10, 1600}, Case{30, 50}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(range.GetNearestValid(c.value), c.nearest);
    }
    // The envelope range has no larger entry to move up to for 30000 and ends at 1600 as well.
    EXPECT_EQ(ParamDstRangeEnv(&f, FREQUENCY_FORMAT, HZ).GetNearestValid(30000.0f), 1600.0f);
    f = 1000.0f;
    ParamDstRange repaired(&f, FREQUENCY_FORMAT, HZ);
    // CorrectCurrent writes the nearest valid value straight into the caller's variable, here 1600
    // for 1000.
    repaired.CorrectCurrent();
    EXPECT_EQ(f, 1600.0f);
}

// The upper limit receives its lower partner at construction and registers a veto with it, so the
// rule "lower below upper" holds whichever of the two is set. An upper limit of 0 means off and
// suspends the rule.
TEST(ParamFrequencyTest, UpperLimitGuardsItsPartner)
{
    float lower = 1000.0f;
    float upper = 1600.0f;
    auto fmin = std::make_shared<ParamDstHighpass>(&lower, FREQUENCY_FORMAT, HZ);
    auto fmax = std::make_shared<ParamDstLowpass>(&upper, FREQUENCY_FORMAT, HZ, false, fmin, true);
    std::wstring limit;
    EXPECT_EQ(Outcome(*fmax, 500.0f, &limit), "MustBeGreater");
    // The limit text is the partner's name, not its number, so the message tells the user which
    // setting is in the way.
    EXPECT_EQ(limit, L"Band fmin [Hz]");
    EXPECT_EQ(Outcome(*fmax, 0.0f), "none");
    try {
        fmin->Set(2000.0f);
        FAIL() << "no veto";
    } catch (const Exceptions::MustBeLess& e) {
        EXPECT_EQ(e.GetLimitText(), L"Band fmax [Hz]");
    }
    // A veto must come before anything is stored: both fields still hold their old values.
    EXPECT_EQ(lower, 1000.0f);
    EXPECT_EQ(upper, 1600.0f);
    // With the upper limit off there is nothing left to compare with, so the 2000 refused above is
    // now accepted.
    fmax->Set(0.0f);
    fmin->Set(2000.0f);
    EXPECT_EQ(lower, 2000.0f);

    // The partner outlives the upper limit: its veto is gone with it.
    upper = 1600.0f;
    // Writing the variables directly sets up 100 and 1600 without running any check. With the
    // upper limit still alive, 5000 would be vetoed.
    lower = 100.0f;
    fmax.reset();
    fmin->Set(5000.0f);
    EXPECT_EQ(lower, 5000.0f);
}

// Exactly one of the two fields is in charge here. While fmax is set, the rate field must be 0 and
// the rate is derived from fmax; once fmax is off, an explicit rate is required and 0 is refused.
TEST(ParamFrequencyTest, SamplingRateFollowsItsMaximumFrequency)
{
    float fmaxValue = 1000.0f;
    float fsValue = 0.0f;
    auto fmax = std::make_shared<ParamDstLowpass>(&fmaxValue, FREQUENCY_FORMAT, HZ, false, nullptr, true);
    auto fs = std::make_shared<ParamDstFs>(&fsValue, FREQUENCY_FORMAT, HZ, false, fmax);
    EXPECT_EQ(Outcome(*fs, 0.0f), "none");
    EXPECT_EQ(Outcome(*fs, 2048.0f), "InvalidValue");
    EXPECT_FALSE(fs->IsEnabled());
    // The field still holds 0; the text shows the derived rate, 4096 for an fmax of 1000.
    EXPECT_EQ(fs->GetValueText(), L"4096");
    EXPECT_EQ(fs->GetRemark(), L"by fmax");
    fmax->Set(0.0f);
    // Switching fmax off copies the rate last shown into the field, so the user starts from 4096
    // and not from an invalid 0.
    EXPECT_EQ(fsValue, 4096.0f);
    EXPECT_TRUE(fs->IsEnabled());
    EXPECT_EQ(Outcome(*fs, 0.0f), "InvalidValue");
    // A maximum frequency set again clears the explicit rate.
    fmax->Set(3200.0f);
    EXPECT_EQ(fsValue, 0.0f);
}

// With true as the fourth argument both fields may be set together, as long as the rate covers the
// maximum frequency. The ratio is 2.56: a rate of 2048 reaches 2048 / 2.56 = 800, so setting it
// lowers fmax from 1000 to 800.
TEST(ParamFrequencyTest, SamplingRateWithBothAllowed)
{
    float fmaxValue = 1000.0f;
    float fsValue = 0.0f;
    auto fmax = std::make_shared<ParamDstLowpass>(&fmaxValue, FREQUENCY_FORMAT, HZ, false, nullptr, true);
    auto fs = std::make_shared<ParamDstFs>(&fsValue, FREQUENCY_FORMAT, HZ, true, fmax);
    fs->Set(2048.0f);
    EXPECT_EQ(fmaxValue, 800.0f);
    EXPECT_EQ(fsValue, 2048.0f);
    fmaxValue = 1000.0f;
    fsValue = 0.0f;
    EXPECT_EQ(Outcome(*fs, 8192.0f), "none");
    // 8192 reaches 3200, which covers 1000, so fmax stays. The remark compares with the rate fmax
    // alone would give: 8192 / 4096 = 2.
    fs->Set(8192.0f);
    EXPECT_EQ(fmaxValue, 1000.0f);
    EXPECT_EQ(fs->GetRemark(), L"oversampling: 2x");
    // 6400 would need 16384, more than the stored 8192, so the explicit rate is dropped and fmax
    // decides again.
    fmax->Set(6400.0f);
    EXPECT_EQ(fsValue, 0.0f);
}

TEST(ParamFrequencyTest, SamplingRateTexts)
{
    float fsValue = 0.0f;
    ParamDstFs fs(&fsValue, FREQUENCY_FORMAT, HZ);
    EXPECT_EQ(fs.GetText(0.0f), L"by fmax");
    // The words for zero stay the same with translation switched off.
    fs.SetTranslate(false);
    EXPECT_EQ(fs.GetText(0.0f), L"by fmax");
    EXPECT_EQ(fs.GetText(65536.0f), L"65536");
    EXPECT_EQ(fs.GetRemark(), L"");
    EXPECT_EQ(fs.GetName(), L"Sampling Freq [Hz]");
    EXPECT_EQ(fs.GetShortLabel(), L"FS");

    float tolvek = 1024.0f;
    const ParamDstFsTolvek withRange(&tolvek, FREQUENCY_FORMAT, HZ, true);
    // The remark again divides by 2.56: 1024 gives 400, and the recorder's 65536 gives 25600.
    EXPECT_EQ(withRange.GetRemark(), L"Range = 400 Hz");
    EXPECT_EQ(Outcome(withRange, 100.0f), "InvalidValue");
    EXPECT_EQ(ParamDstFsTolvek(&tolvek, FREQUENCY_FORMAT, HZ).GetRemark(), L"");

    int record = 65536;
    const ParamDstFsRecord recorder(&record, FREQUENCY_FORMAT, HZ);
    EXPECT_EQ(recorder.GetRemark(), L"Frequency Range = 25600 Hz");
    EXPECT_EQ(Outcome(recorder, 1000), "InvalidValue");
    EXPECT_EQ(recorder.GetShortLabel(), L"");
}

// Zero stands for the machine speed and bypasses the limits, which are 0.1 and 2000, both
// included. Name and short label depend on the stored value: the unit and the "f" appear once a
// real frequency is set.
TEST(ParamFrequencyTest, FixedFrequency)
{
    double value = 0.0;
    ParamDstFrequency frequency(&value, FREQUENCY_FORMAT, HZ);
    EXPECT_EQ(frequency.GetValueText(), L"speed");
    EXPECT_EQ(frequency.GetShortLabel(), L"");
    EXPECT_EQ(frequency.GetName(), L"Frequency");
    EXPECT_EQ(Outcome(frequency, 0.05), "MustBeGreaterOrEq");
    EXPECT_EQ(Outcome(frequency, 0.1), "none");
    EXPECT_EQ(Outcome(frequency, 2000.0), "none");
    EXPECT_EQ(Outcome(frequency, 2000.5), "MustBeLessOrEq");
    frequency.SetFromText(L"50");
    EXPECT_EQ(value, 50.0);
    EXPECT_EQ(frequency.GetName(), L"Frequency [Hz]");
    EXPECT_EQ(frequency.GetShortLabel(), L"f");
    EXPECT_EQ(FrequencyChoiceTexts(frequency), (std::vector<std::wstring>{L"speed", L"user"}));
}

// Typed text without a number once became 0 (the speed) without a word.
TEST(ParamFrequencyTest, TypedTextWithoutNumberIsRefused)
{
    // Both fields start above zero, so a refused text that still wrote 0 would be noticed at the
    // end.
    double value = 50.0;
    ParamDstFrequency frequency(&value, FREQUENCY_FORMAT, HZ);
    float band = 1600.0f;
    ParamDstLowpass lowpass(&band, FREQUENCY_FORMAT, HZ, false, nullptr, true);
    for (const wchar_t* text : {L"abc", L"", L" ", L"Hz"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(text)));
        EXPECT_THROW(frequency.SetFromText(text), Exceptions::InvalidText);
        EXPECT_THROW(lowpass.SetFromText(text), Exceptions::InvalidText);
    }
    EXPECT_EQ(value, 50.0);
    EXPECT_EQ(band, 1600.0f);
}

TEST(ParamFrequencyTest, Remarks)
{
    float fmin = 0.0f;
    Unit unit = UNIT_MM_S;
    ParamUnitSetup setup;
    // With g as reference, a value in mm/s has to be integrated. That explains the remark: with
    // fmin off, the integrator still cuts at 1 Hz.
    setup.referenceUnits = {&UNIT_G};
    setup.allowIntegration = true;
    auto unitParam = std::make_shared<ParamDstUnit>(&unit, setup);
    const ParamDstHighpass integrated(&fmin, FREQUENCY_FORMAT, HZ, false, unitParam);
    EXPECT_EQ(integrated.GetRemark(), L"1 Hz (integrator)");
    // The remark reads the unit field on each call. It vanishes when no integration is needed, and
    // below also when an explicit fmin of 10 is set.
    unit = UNIT_G;
    EXPECT_EQ(integrated.GetRemark(), L"");
    fmin = 10.0f;
    unit = UNIT_MM_S;
    EXPECT_EQ(integrated.GetRemark(), L"");

    float range = 1600.0f;
    const ParamDstRange withFs(&range, FREQUENCY_FORMAT, HZ, false, nullptr, [] { return 4096; });
    EXPECT_EQ(withFs.GetRemark(), L"fs = 4096 Hz");

    float ord = 3200.0f;
    const ParamDstLowpassOrdSpec ordSpec(&ord, FREQUENCY_FORMAT, HZ, false, RPM, [] { return 2.5; });
    EXPECT_EQ(ordSpec.GetRemark(), L"low speed = 150 RPM");
    const ParamDstLowpassOrdSpec noUnit(&ord, FREQUENCY_FORMAT, HZ, false, ParamFreqUnit{}, [] { return 1.0 / 3.0; });
    EXPECT_EQ(noUnit.GetRemark(), L"low speed = 0.333333 ???");

    float centre = 6400.0f;
    // The callback reports the centre frequency that can really be reached. A remark appears just
    // when it differs from the stored value, as 6387.5 does from 6400.
    const ParamDstCenterFreq exact(&centre, FREQUENCY_FORMAT, HZ, [] { return 6400.0; });
    EXPECT_EQ(exact.GetRemark(), L"");
    const ParamDstCenterFreq moved(&centre, FREQUENCY_FORMAT, HZ, [] { return 6387.5; });
    EXPECT_EQ(moved.GetRemark(), L"nearest possible = 6387.5 Hz");
    // Zero is not "off" for a centre frequency: the lower limit is exclusive, while the upper
    // limit of 90000 is included.
    EXPECT_EQ(Outcome(moved, 0.0f), "MustBeGreater");
    EXPECT_EQ(Outcome(moved, 90001.0f), "MustBeLessOrEq");
    EXPECT_EQ(FrequencyChoiceTexts(moved), std::vector<std::wstring>{L"user"});
}
