/*
 * Builds the bound lists of value-entry settings, finds the first bound a value breaks and words
 * that failure for the dialog. The two-sided builders put the minimum before the maximum and
 * CheckExtremes walks a list in order, so the minimum is named when both fail, as they do for NaN.
 * Its ExtremeFailure can go straight into ExtremeFailureText, which picks the phrase by code.
 */
#include "params/LimitValue.hpp"

#include "params/ParamTextDictionary.hpp"
#include "utils/FormatNumberSignificant.hpp"

namespace k6120 {

namespace {

// The bound in `unit`: a conversion from `from` when one exists, else the value as it is.
double ConvertBound(double value, const Unit& from, const Unit& unit)
{
    double scale = 1.0;
    double offset = 0.0;
    // With a scale of 60 and an offset of 0, a bound of 50 becomes 3000.
    if (GetConversion(from, unit, scale, offset)) {
        return value * scale + offset;
    }
    return value;
}

ExtremeList MakeMinMax(std::shared_ptr<Extreme<double>> minimum, std::shared_ptr<Extreme<double>> maximum)
{
    ExtremeList list;
    list.push_back(std::move(minimum));
    list.push_back(std::move(maximum));
    return list;
}

}  // namespace

ExtremeList MakePositiveLimits() { return ExtremeList{std::make_shared<StrongMin<double>>(0.0)}; }

ExtremeList MakePhaseLimits()
{
    return MakeMinMax(std::make_shared<WeakMin<double>>(-360.0), std::make_shared<WeakMax<double>>(360.0));
}

ExtremeList MakeFrequencyLimits(double maxFrequencyHz, const Unit& unit)
{
    // Both ends are exclusive, so the maximum itself is refused; only the maximum is converted,
    // the lower bound is 0 in whatever unit.
    return MakeMinMax(std::make_shared<StrongMin<double>>(0.0),
                      std::make_shared<StrongMax<double>>(ConvertBound(maxFrequencyHz, UNIT_HZ, unit)));
}

ExtremeList MakeMassLimits(double maxMassGrams, const Unit& unit)
{
    return MakeMinMax(std::make_shared<StrongMin<double>>(0.0),
                      std::make_shared<StrongMax<double>>(ConvertBound(maxMassGrams, UNIT_GRAM, unit)));
}

ExtremeList MakeSymmetricRangeLimits(const LimitRangeSettings& settings)
{
    // The range must not be negative: -5 would give a minimum of 5 and a maximum of -5, which no
    // value meets.
    return MakeMinMax(std::make_shared<WeakMin<double>>(-settings.symmetricRange),
                      std::make_shared<WeakMax<double>>(settings.symmetricRange));
}

ExtremeList MakeConfiguredRangeLimits(const LimitRangeSettings& settings)
{
    return MakeMinMax(std::make_shared<WeakMin<double>>(settings.rangeMinimum),
                      std::make_shared<WeakMax<double>>(settings.rangeMaximum));
}

ExtremeFailure CheckExtremes(const ExtremeList& limits, double value)
{
    for (const auto& limit : limits) {
        // A null entry sets no bound and is skipped.
        if (limit == nullptr) {
            continue;
        }
        const int code = limit->Check(value);
        if (code != EXTREME_PASSES) {
            return ExtremeFailure{code, limit->GetBound()};
        }
    }
    // An empty list ends here too, so it accepts any value, even NaN.
    return {};
}

std::wstring ExtremeFailureText(std::wstring_view name, const ExtremeFailure& failure)
{
    const ParamText* phrase = nullptr;
    switch (failure.code) {
    case EXTREME_MUST_BE_GREATER:
        phrase = &paramTexts::Messages_MustBeGreater;
        break;
    case EXTREME_MUST_BE_GREATER_OR_EQ:
        phrase = &paramTexts::Messages_MustBeGreaterOrEq;
        break;
    case EXTREME_MUST_BE_LESS:
        phrase = &paramTexts::Messages_MustBeLess;
        break;
    case EXTREME_MUST_BE_LESS_OR_EQ:
        phrase = &paramTexts::Messages_MustBeLessOrEq;
        break;
    // EXTREME_PASSES also lands here and leaves the phrase null.
    default:
        break;
    }
    std::wstring text(name);
    text += L": ";
    if (phrase == nullptr) {
        text += paramTexts::Messages_InvalidValue.Text();
        return text;
    }
    text += phrase->Text();
    text += L' ';
    text += FormatNumberSignificant(failure.bound, 3, true, false, false);
    return text;
}

}  // namespace k6120
