/*
 * Turns a diagnosis result into condition texts, values with units, scaled levels and fault
 * shares. Results are not cached: the cell's getters ask the source for the result again at each
 * call, so the source must outlive its use here. Only the conversion factors and unit texts are
 * stored, and SetUnits derives the factors from the source set at that moment. Set the source
 * first, then the units, and repeat SetUnits if a new source has other base units.
 */
#include "analysis/VerdixValueCell.hpp"

#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueTexts.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

int VerdixLevelScale(std::uint8_t level)
{
    // The added 1 keeps every nonzero level visible: level 1 gives 1 + 20/255 = 1. Level 86 gives
    // 1 + 1720/255 = 7 in integer division, and level 255 would give 21 without the cap.
    return level == 0 ? 0 : std::min(20, 1 + 20 * level / 255);
}

int VerdixLevelPercent(std::uint8_t level)
{
    // Adding 0.5 before the floor rounds to the nearest percent: level 2 is 0.78 percent and gives
    // 1.
    return std::min(100, static_cast<int>(std::floor(100.0 * level / 255.0 + 0.5)));
}

double VerdixLevelPercentValue(std::uint8_t level) { return 100.0 * level / 255.0; }

std::wstring DiagnosisText(const VerdixResultSource* source)
{
    if (source == nullptr || !source->HasResult()) {
        return {};
    }
    const VerdixResult r = source->GetResult();
    const int u = r.levels[VERDIX_LEVEL_MACHINE];
    const int v = r.levels[VERDIX_LEVEL_BEARING];
    std::wstring text;
    // The worse of the two levels decides the condition: 84 is still good, 85 to 169 warns, and
    // 170 or more in either one means danger.
    if (u > VERDIX_WARNING_ABOVE || v > VERDIX_WARNING_ABOVE) {
        text = u >= VERDIX_DANGER_LEVEL || v >= VERDIX_DANGER_LEVEL ? texts::Verdix.ConditionDanger
                                                                    : texts::Verdix.ConditionWarning;
    } else {
        text = texts::Verdix.ConditionOk;
    }
    if (u >= VERDIX_FAULT_LEVEL) {
        // The largest of the first four scores, ties to the earlier; "other" only when above it.
        int best = VERDIX_GENERAL;
        // The strict comparison is what keeps the earlier score on a tie. Scores 0.2, 0.5, 0.5,
        // 0.1, 0.5 choose unbalance, as neither misalignment nor "other" exceeds it.
        for (int i = VERDIX_UNBALANCE; i <= VERDIX_LOOSENESS; ++i) {
            if (r.scores[static_cast<std::size_t>(i)] > r.scores[static_cast<std::size_t>(best)]) {
                best = i;
            }
        }
        if (r.scores[VERDIX_OTHER] > r.scores[static_cast<std::size_t>(best)]) {
            best = VERDIX_OTHER;
        }
        const std::wstring* line = nullptr;
        switch (best) {
        case VERDIX_UNBALANCE: line = &texts::Verdix.Unbalance; break;
        case VERDIX_MISALIGNMENT: line = &texts::Verdix.Misalignment; break;
        case VERDIX_LOOSENESS: line = &texts::Verdix.Looseness; break;
        case VERDIX_OTHER: line = &texts::Verdix.Other; break;
        default: break;  // the general score: no fault named
        }
        if (line != nullptr) {
            text += L"\n" + *line;
        }
    }
    // Tested apart from the machine level, so a fault line and a bearing line can both follow the
    // condition.
    if (v >= VERDIX_FAULT_LEVEL) {
        text += L"\n" + texts::Verdix.BearingFailure;
    }
    return text;
}

void VerdixValueCell::SetUnits(const k6120::Unit& unit1, const k6120::Unit& unit2)
{
    m_factor1 = 1.0;
    m_factor2 = 1.0;
    // Without a source there is no base unit to convert from; both factors stay 1 while the unit
    // texts are still set.
    if (m_source != nullptr) {
        double scale = 1.0;
        if (k6120::GetConversion(m_source->OverallBaseUnit(), unit1, scale)) {
            m_factor1 = scale;
        }
        scale = 1.0;
        if (k6120::GetConversion(m_source->OneTimesBaseUnit(), unit2, scale)) {
            m_factor2 = scale;
        }
    }
    m_unitText1 = k6120::UnitToText(&unit1);
    m_unitText2 = k6120::UnitToText(&unit2);
}

std::wstring VerdixValueCell::ValueText(double value, double factor, const std::wstring& unitText) const
{
    // The value is tested before conversion. A NaN fails the comparison and gets the dash as well.
    if (HasResult() && value > 0.0) {
        return platform::FormatWide(L"%s%s", k6120::FormatValue(value * factor), unitText);
    }
    return platform::FormatWide(L"-%s", unitText);
}

std::wstring VerdixValueCell::OverallText() const
{
    // HasResult guards the source pointer too; the 0.0 used in its place makes ValueText write the
    // dash.
    return ValueText(HasResult() ? m_source->GetResult().overall : 0.0, m_factor1, m_unitText1);
}

std::wstring VerdixValueCell::OneTimesText() const
{
    return ValueText(HasResult() ? m_source->GetResult().oneTimes : 0.0, m_factor2, m_unitText2);
}

std::wstring VerdixValueCell::SpeedText() const
{
    if (!HasResult()) {
        return std::wstring(k6120::InvalidValueText);
    }
    const double speed = m_source->GetResult().speedUsed * m_factor2;
    // Negated so that NaN also ends here. A result without a usable speed gives an empty text,
    // unlike a missing result, which gives the invalid mark.
    if (!(speed > 0.0)) {
        return {};
    }
    return platform::FormatWide(L"%s %s%s", texts::Common.Speed, k6120::FormatNumber(speed, 3), m_unitText2);
}

int VerdixValueCell::PointNumber() const { return HasResult() ? m_source->GetResult().pointNumber : 0; }

double VerdixValueCell::NominalSpeed() const { return HasResult() ? m_source->GetResult().nominalSpeed : 0.0; }

std::array<int, 6> VerdixValueCell::Levels() const
{
    std::array<int, 6> levels{};
    if (!HasResult()) {
        return levels;
    }
    const VerdixResult r = m_source->GetResult();
    // Byte 20 stands before 19 to match the unbalance, misalignment, looseness order of
    // Distribution.
    const std::size_t bytes[6] = {16, 17, 18, 20, 19, 21};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = VerdixLevelScale(r.levels[bytes[i]]);
    }
    return levels;
}

std::array<double, 4> VerdixValueCell::Distribution() const
{
    std::array<double, 4> shares{};
    if (!HasResult()) {
        return shares;
    }
    const VerdixResult r = m_source->GetResult();
    // The general score is left out, so the shares describe only the named faults and "other".
    const double sum = r.scores[VERDIX_UNBALANCE] + r.scores[VERDIX_MISALIGNMENT] + r.scores[VERDIX_LOOSENESS] +
                       r.scores[VERDIX_OTHER];
    // Scores that sum to 0 (or to no number) would make every share NaN: nothing is shown.
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        return shares;
    }
    shares[0] = r.scores[VERDIX_UNBALANCE] * 100.0 / sum;
    shares[1] = r.scores[VERDIX_MISALIGNMENT] * 100.0 / sum;
    shares[2] = r.scores[VERDIX_LOOSENESS] * 100.0 / sum;
    // Taken as the remainder so that rounding does not disturb the total of 100; max stops a tiny
    // negative remainder. Scores 2, 1, 1, 0 give 50, 25, 25 and 0.
    shares[3] = std::max(0.0, 100.0 - shares[0] - shares[1] - shares[2]);
    return shares;
}

}  // namespace SignalAnalysis
