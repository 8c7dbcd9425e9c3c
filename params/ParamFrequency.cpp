/*
 * Defines the frequency parameters of a measurement: lower and upper band limits, sampling rates
 * and single frequencies. The band classes share one Validate per side and differ in the limits,
 * lists and off rule that their small overrides return. Related parameters watch each other
 * through change handlers: an upper limit guards its lower partner, and a sampling rate and a
 * maximum frequency clear or lower one another. A Set made in one handler can set off another, so
 * changes there must allow for nested calls. Zero often has a meaning of its own, such as off, "by
 * fmax" or speed.
 */
#include "params/ParamFrequency.hpp"

#include "params/ParamTextDictionary.hpp"
#include "utils/FormatNumberSignificant.hpp"
#include "utils/SampleRateSteps.hpp"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace k6120 {

namespace {

std::wstring FrequencyCopy(std::wstring_view text) { return std::wstring(text); }

// The name with the display unit ("Band fmin [Hz]"); the storage key is the bare English name,
// so a change of language or frequency unit keeps the stored setting.
std::wstring NameWithUnit(const ParamText& name, bool english, const std::wstring& unitText)
{
    if (english) {
        return FrequencyCopy(name.English());
    }
    return FormatValueWithUnit(name.Text(), unitText);
}

// A rate as int; false for values that are no whole-number range (NaN, huge).
bool ToRate(float value, int& rate)
{
    // The bounds are 2 to the 31st exactly, also as floats, so whatever passes fits an int and the
    // cast below is defined. The cast drops the fraction: 63.9 becomes 63.
    if (!std::isfinite(value) || value >= 2147483648.0f || value <= -2147483648.0f) {
        return false;
    }
    rate = static_cast<int>(value);
    return true;
}

// The rate a maximum frequency needs; 0 for 0 or when it has no step.
int RateOfMaxFreq(float maxFreq)
{
    int rate = 0;
    if (!MaxFreqToSampleRate(&maxFreq, nullptr, &rate)) {
        return 0;
    }
    return rate;
}

// Compares exactly, which works because the listed frequencies are whole numbers that a float
// holds without rounding. 1000.5 does not match 1000, and NaN matches nothing.
bool Contains(const std::vector<float>& list, float v) { return std::find(list.begin(), list.end(), v) != list.end(); }

const std::vector<float>& FrequencySamplingRates()
{
    // The closing 0 is no rate but the choice "by fmax", which ParamDstFs shows and validates
    // differently from the others.
    static const std::vector<float> list = {196608, 65536, 32768, 16384, 8192, 4096, 2048,
                                            1024,   512,   256,   128,   64,    0};
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Band limits.

ParamDstFilterFreq::ParamDstFilterFreq(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                       const ParamText* name, bool showZero)
    : ParamDstFreqTempl<float>(dst, format, unit, name), m_showZero(showZero)
{
}

std::wstring ParamDstFilterFreq::GetText(const float& v) const
{
    // m_showZero affects the display alone: 0 appears as a number or as the phrase for none.
    // Whether 0 is accepted is decided by AllowsOff.
    if (v != 0.0f || m_showZero) {
        return ParamDstFreqTempl<float>::GetText(v);
    }
    return FrequencyCopy(paramTexts::MeasDlg_FminNone.Text());
}

std::wstring ParamDstFilterFreq::GetNameIn(bool english) const
{
    return NameWithUnit(*GetNameText(), english, GetUnitText());
}

ParamDstFmin::ParamDstFmin(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                           const ParamText* name, bool showZero, std::shared_ptr<ParamDstUnit> unitParam)
    : ParamDstFilterFreq(dst, format, unit, name, showZero),
      m_unitParam(std::move(unitParam))
{
}

// Off is tested first, because 0 can lie below the lower limit or be missing from the list. After
// that either the inclusive range or the list decides, not both: in range mode a ParamDstHighpass
// takes 3, which its list of 0, 1, 2 and 10 lacks.
void ParamDstFmin::Validate(const float& v) const
{
    if (AllowsOff() && v == 0.0f) {
        return;
    }
    if (IsRangeMode()) {
        // Negated comparisons: NaN is below every limit.
        if (!(v >= GetLowerLimit())) {
            throw Exceptions::MustBeGreaterOrEq(*this, GetText(GetLowerLimit()));
        }
        if (v > GetUpperLimit()) {
            throw Exceptions::MustBeLessOrEq(*this, GetText(GetUpperLimit()));
        }
        return;
    }
    if (!Contains(GetFrequencyList(), v)) {
        throw Exceptions::InvalidValue(*this);
    }
}

VariableList ParamDstFmin::GetValidValues() const { return MakeValidValues(GetFrequencyList(), IsRangeMode()); }

// With the filter off, the integrator that turns a sensor's unit into the measured one still
// needs a lower corner: the remark says which.
std::wstring ParamDstFmin::GetRemark() const
{
    // A filter that is on sets the lower corner itself, so there is nothing to remark. Without a
    // unit parameter there are no units to compare.
    if (Get() != 0.0f || m_unitParam == nullptr) {
        return {};
    }
    const Unit& current = m_unitParam->Get();
    for (const Unit* reference : m_unitParam->GetReferenceUnits()) {
        // The first reference whose conversion to the current unit needs integration settles it;
        // the remark would read the same for any later one.
        if (GetIntegrationOrder(reference, &current) > 0) {
            return GetText(1.0f) + L" " + GetUnitText() + L" (" + FrequencyCopy(paramTexts::Integrator.Text()) + L")";
        }
    }
    return {};
}

std::wstring ParamDstFmin::GetShortLabel() const { return FrequencyCopy(paramTexts::ShortLabelFmin); }

namespace {

const std::vector<float>& HighpassList()
{
    // The 0 offers "off" as a choice. ParamDstHighpassTolvek and ParamDstAccFmin accept 0 through
    // AllowsOff although their lists do not carry it.
    static const std::vector<float> list = {0, 1, 2, 10};
    return list;
}
const std::vector<float>& EnvelopeHighpassList()
{
    static const std::vector<float> list = {500, 5000};
    return list;
}
const std::vector<float>& TolvekHighpassList()
{
    static const std::vector<float> list = {500};
    return list;
}
const std::vector<float>& VelFminList()
{
    static const std::vector<float> list = {1, 2, 10};
    return list;
}

}  // namespace

ParamDstHighpass::ParamDstHighpass(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                   bool showZero, std::shared_ptr<ParamDstUnit> unitParam)
    : ParamDstFmin(dst, format, unit, &paramTexts::MeasDlg_Fmin, showZero, std::move(unitParam))
{
}
// Outside range mode a default must be in the class's own list, or a parameter set to its default
// would fail Validate. The other lower limits keep to this too.
float ParamDstHighpass::GetDefault() const { return 10.0f; }
// In range mode 0.5 is refused while 0 still passes as off, because Validate asks AllowsOff before
// it looks at this limit.
float ParamDstHighpass::GetLowerLimit() const { return 1.0f; }
// The device's maximum band fmin (12800 Hz), not the wider 75000 Hz the device would refuse.
float ParamDstHighpass::GetUpperLimit() const { return 12800.0f; }
const std::vector<float>& ParamDstHighpass::GetFrequencyList() const { return HighpassList(); }
bool ParamDstHighpass::AllowsOff() const { return true; }

ParamDstHighpassEnv::ParamDstHighpassEnv(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                         bool showZero, std::shared_ptr<ParamDstUnit> unitParam)
    : ParamDstFmin(dst, format, unit, &paramTexts::MeasDlg_DemodFmin, showZero, std::move(unitParam))
{
}
float ParamDstHighpassEnv::GetDefault() const { return 500.0f; }
// The device's demodulation band: 5 … 12800 Hz (not 0 … 75000).
float ParamDstHighpassEnv::GetLowerLimit() const { return 5.0f; }
float ParamDstHighpassEnv::GetUpperLimit() const { return 12800.0f; }
const std::vector<float>& ParamDstHighpassEnv::GetFrequencyList() const { return EnvelopeHighpassList(); }
bool ParamDstHighpassEnv::AllowsOff() const { return false; }

ParamDstHighpassTolvek::ParamDstHighpassTolvek(float* dst, const ParamNumberFormat& format,
                                               const ParamFreqUnit& unit, bool showZero,
                                               std::shared_ptr<ParamDstUnit> unitParam)
    : ParamDstFmin(dst, format, unit, &paramTexts::MeasDlg_Fmin, showZero, std::move(unitParam))
{
}
float ParamDstHighpassTolvek::GetDefault() const { return 500.0f; }
float ParamDstHighpassTolvek::GetLowerLimit() const { return 0.0f; }
// The device's maximum band fmin (12800 Hz), not 25500.
float ParamDstHighpassTolvek::GetUpperLimit() const { return 12800.0f; }
const std::vector<float>& ParamDstHighpassTolvek::GetFrequencyList() const { return TolvekHighpassList(); }
bool ParamDstHighpassTolvek::AllowsOff() const { return true; }

ParamDstHighpassVfdBearing::ParamDstHighpassVfdBearing(float* dst, const ParamNumberFormat& format,
                                                       const ParamFreqUnit& unit, bool showZero,
                                                       std::shared_ptr<ParamDstUnit> unitParam)
    : ParamDstFmin(dst, format, unit, &paramTexts::MeasDlg_Fmin, showZero, std::move(unitParam))
{
}
float ParamDstHighpassVfdBearing::GetDefault() const { return 500.0f; }
// The device allows 500 … 25600 Hz and no "off" for the VFD bearing kinds.
float ParamDstHighpassVfdBearing::GetLowerLimit() const { return 500.0f; }
float ParamDstHighpassVfdBearing::GetUpperLimit() const { return 25600.0f; }
// Shares the one-entry list of ParamDstHighpassTolvek, so a change to that list reaches both
// classes.
const std::vector<float>& ParamDstHighpassVfdBearing::GetFrequencyList() const { return TolvekHighpassList(); }
bool ParamDstHighpassVfdBearing::AllowsOff() const { return false; }

ParamDstAccFmin::ParamDstAccFmin(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                 bool showZero, std::shared_ptr<ParamDstUnit> unitParam)
    : ParamDstFmin(dst, format, unit, &paramTexts::VerdixDlg_Accfmin, showZero, std::move(unitParam))
{
}
float ParamDstAccFmin::GetDefault() const { return 500.0f; }
float ParamDstAccFmin::GetLowerLimit() const { return 1.0f; }
float ParamDstAccFmin::GetUpperLimit() const { return 12800.0f; }
// Shares its list with ParamDstHighpassEnv, but the rules around it differ: the range starts at 1
// instead of 5, and off is allowed.
const std::vector<float>& ParamDstAccFmin::GetFrequencyList() const { return EnvelopeHighpassList(); }
bool ParamDstAccFmin::AllowsOff() const { return true; }

ParamDstVelFmin::ParamDstVelFmin(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                 bool showZero, std::shared_ptr<ParamDstUnit> unitParam)
    : ParamDstFmin(dst, format, unit, &paramTexts::VerdixDlg_Velfmin, showZero, std::move(unitParam))
{
}
float ParamDstVelFmin::GetDefault() const { return 10.0f; }
float ParamDstVelFmin::GetLowerLimit() const { return 1.0f; }
// Equals the largest list entry, so range mode only adds values in between, such as 2.5.
float ParamDstVelFmin::GetUpperLimit() const { return 10.0f; }
const std::vector<float>& ParamDstVelFmin::GetFrequencyList() const { return VelFminList(); }
bool ParamDstVelFmin::AllowsOff() const { return false; }

ParamDstFmax::ParamDstFmax(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                           const ParamText* name, bool showZero, std::shared_ptr<ParamDstTemplate<float>> lowerPartner)
    : ParamDstFilterFreq(dst, format, unit, name, showZero), m_lowerPartner(std::move(lowerPartner))
{
    if (m_lowerPartner == nullptr) {
        return;
    }
    // The lower limit may not reach a non-zero upper limit.
    ParamDstTemplate<float>* partner = m_lowerPartner.get();
    // The check hangs on the partner because a change there does not run this object's Validate.
    // With an upper limit of 1000, a lower limit of 1000 is refused and 999 passes; 0 on either
    // side means off and skips the check. The partner is captured as a raw pointer: a shared
    // pointer held by the partner's own handler would keep the partner alive for ever.
    m_lowerPartner->AddBeforeChange([this, alive = m_lifetime.Watch(), partner](const float& n, const float&) {
        // Other owners can keep the partner alive longer than this object. The expired watch then
        // lets the change through before anything of this object is touched.
        if (alive.expired()) {
            return true;
        }
        const float upper = Get();
        if (upper != 0.0f && n != 0.0f && upper <= n) {
            throw Exceptions::MustBeLess(*partner, GetName());
        }
        return true;
    });
}

void ParamDstFmax::Validate(const float& v) const
{
    if (AllowsOff() && v == 0.0f) {
        return;
    }
    // The counterpart of the constructor's handler, for changes on this side. Equal limits are
    // refused here as well: with a lower limit of 10 the value must be above 10. Because this
    // comes before the range and list checks, a conflict is reported with the partner's name. A 0
    // that is not allowed as off skips this test and is left to the checks below.
    if (m_lowerPartner != nullptr) {
        const float lower = m_lowerPartner->Get();
        if (v != 0.0f && lower != 0.0f && v <= lower) {
            throw Exceptions::MustBeGreater(*this, m_lowerPartner->GetName());
        }
    }
    // Either condition is enough to check against the two limits alone, so a value between the
    // list entries passes.
    if (IsRangeMode() || AcceptsRangeValues()) {
        if (!(v >= GetLowerLimit())) {
            throw Exceptions::MustBeGreaterOrEq(*this, GetText(GetLowerLimit()));
        }
        if (v > GetUpperLimit()) {
            throw Exceptions::MustBeLessOrEq(*this, GetText(GetUpperLimit()));
        }
        return;
    }
    if (!Contains(GetFrequencyList(), v)) {
        throw Exceptions::InvalidValue(*this);
    }
}

VariableList ParamDstFmax::GetValidValues() const { return MakeValidValues(GetFrequencyList(), IsRangeMode()); }

std::wstring ParamDstFmax::GetShortLabel() const { return FrequencyCopy(paramTexts::ShortLabelFmax); }

ParamDstFmaxWithFs::ParamDstFmaxWithFs(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                       const ParamText* name, bool showZero,
                                       std::shared_ptr<ParamDstTemplate<float>> lowerPartner,
                                       std::function<int()> samplingRate)
    : ParamDstFmax(dst, format, unit, name, showZero, std::move(lowerPartner)), m_samplingRate(std::move(samplingRate))
{
}

std::wstring ParamDstFmaxWithFs::GetRemark() const
{
    // The rate is asked for on each call, so the remark follows later changes. A creator that
    // passes no function gets no remark.
    if (!m_samplingRate) {
        return {};
    }
    // The rate goes through this parameter's own GetText and unit, so it appears in the same unit
    // as the limit beside it.
    return L"fs = " + GetText(static_cast<float>(m_samplingRate())) + L" " + GetUnitText();
}

namespace {

const std::vector<float>& LowpassList()
{
    // 0 leads as the off choice and the rest descends. This list has 1000 between 1600 and 800
    // while RangeList does not, so the two are not interchangeable.
    static const std::vector<float> list = {0, 90000, 25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50, 25};
    return list;
}
const std::vector<float>& OrderSpectrumLowpassList()
{
    // The same entries as LowpassList without the 0, so off is not among the choices.
    static const std::vector<float> list = {90000, 25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50, 25};
    return list;
}
const std::vector<float>& EnvelopeLowpassList()
{
    static const std::vector<float> list = {90000, 25600, 16000, 12800, 6400, 3200, 1600};
    return list;
}
const std::vector<float>& VfdLowpassList()
{
    // The same entries as LowpassList without 90000.
    static const std::vector<float> list = {0, 25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50, 25};
    return list;
}
// Range lists are kept in descending order: the lower limit is the last element.
const std::vector<float>& RangeList()
{
    static const std::vector<float> list = {90000, 25600, 12800, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
    return list;
}
const std::vector<float>& EnvelopeRangeList()
{
    static const std::vector<float> list = {6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
    return list;
}

// 0 gives the default; otherwise the span step the value rounds up to, when it is valid.
float NearestRange(const ParamDstTemplate<float>& param, float v)
{
    // The range lists have no 0, so it cannot be a range here and is taken as a request for the
    // default.
    if (v == 0.0f) {
        return param.GetDefault();
    }
    float step = 0.0f;
    // Fails when the value has no step, for which the default is used as well.
    if (!MaxFreqToSampleRate(&v, &step, nullptr)) {
        return param.GetDefault();
    }
    // A step can still break a rule of the parameter, for instance by not lying above the lower
    // partner. The default then replaces it; no neighbouring step is tried.
    return param.IsValid(step) ? step : param.GetDefault();
}

}  // namespace

ParamDstLowpass::ParamDstLowpass(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                 bool showZero, std::shared_ptr<ParamDstTemplate<float>> lowerPartner, bool userEntry)
    : ParamDstFmax(dst, format, unit, &paramTexts::MeasDlg_Fmax, showZero, std::move(lowerPartner)),
      m_userEntry(userEntry)
{
}

const std::vector<float>& ParamDstLowpass::GetFrequencyList() const { return LowpassList(); }

// Passes no lower partner, so neither the cross-check in Validate nor a handler on a lower limit
// exists for this kind.
ParamDstLowpassOrdSpec::ParamDstLowpassOrdSpec(float* dst, const ParamNumberFormat& format,
                                               const ParamFreqUnit& unit, bool showZero,
                                               const ParamFreqUnit& speedUnit, std::function<double()> lowestSpeed)
    : ParamDstFmax(dst, format, unit, &paramTexts::MeasDlg_Fmax, showZero, nullptr),
      m_speedUnit(speedUnit),
      m_lowestSpeed(std::move(lowestSpeed))
{
}

const std::vector<float>& ParamDstLowpassOrdSpec::GetFrequencyList() const { return OrderSpectrumLowpassList(); }

std::wstring ParamDstLowpassOrdSpec::GetRemark() const
{
    if (!m_lowestSpeed) {
        return {};
    }
    // A wide stream's default form: six significant digits, "C" conventions.
    std::wostringstream speed;
    // Keeps the number's form independent of the global locale, which could otherwise bring in a
    // decimal comma or group separators.
    speed.imbue(std::locale::classic());
    // A speed of 25.5 with a factor of 60 prints as 1530. Larger products lose digits in this
    // form: 1234567 prints as 1.23457e+06.
    speed << m_lowestSpeed() * m_speedUnit.factor;
    const std::wstring unitText = m_speedUnit.text != nullptr ? *m_speedUnit.text : FrequencyCopy(paramTexts::NoUnitText);
    return FrequencyCopy(paramTexts::MeasDlg_lospeed.Text()) + L" = " + speed.str() + L" " + unitText;
}

ParamDstRangeEnv::ParamDstRangeEnv(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                   bool showZero, std::shared_ptr<ParamDstTemplate<float>> lowerPartner)
    : ParamDstFmax(dst, format, unit, &paramTexts::MeasDlg_Range, showZero, std::move(lowerPartner))
{
}

// Both limits come from the ends of the list, here 25 and 6400, so adding an entry at either end
// also widens the accepted range.
float ParamDstRangeEnv::GetLowerLimit() const { return EnvelopeRangeList().back(); }
float ParamDstRangeEnv::GetUpperLimit() const { return EnvelopeRangeList().front(); }
const std::vector<float>& ParamDstRangeEnv::GetFrequencyList() const { return EnvelopeRangeList(); }
std::wstring ParamDstRangeEnv::GetShortLabel() const { return FrequencyCopy(paramTexts::ShortLabelRangeEnv); }
float ParamDstRangeEnv::GetNearestValid(const float& v) const { return NearestRange(*this, v); }

ParamDstRange::ParamDstRange(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero,
                             std::shared_ptr<ParamDstTemplate<float>> lowerPartner, std::function<int()> samplingRate)
    : ParamDstFmaxWithFs(dst, format, unit, &paramTexts::MeasDlg_Range, showZero, std::move(lowerPartner),
                         std::move(samplingRate))
{
}

float ParamDstRange::GetLowerLimit() const { return RangeList().back(); }
float ParamDstRange::GetUpperLimit() const { return RangeList().front(); }
const std::vector<float>& ParamDstRange::GetFrequencyList() const { return RangeList(); }
float ParamDstRange::GetNearestValid(const float& v) const { return NearestRange(*this, v); }

ParamDstLowpassEnv::ParamDstLowpassEnv(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                       bool showZero, std::shared_ptr<ParamDstTemplate<float>> lowerPartner,
                                       std::function<int()> samplingRate, bool userEntry)
    : ParamDstFmaxWithFs(dst, format, unit, &paramTexts::MeasDlg_DemodFmax, showZero, std::move(lowerPartner),
                         std::move(samplingRate)),
      m_userEntry(userEntry)
{
}

const std::vector<float>& ParamDstLowpassEnv::GetFrequencyList() const { return EnvelopeLowpassList(); }

ParamDstLowpassVfdBearing::ParamDstLowpassVfdBearing(float* dst, const ParamNumberFormat& format,
                                                     const ParamFreqUnit& unit, bool showZero,
                                                     std::shared_ptr<ParamDstTemplate<float>> lowerPartner,
                                                     std::function<int()> samplingRate)
    : ParamDstFmaxWithFs(dst, format, unit, &paramTexts::MeasDlg_Fmax, showZero, std::move(lowerPartner),
                         std::move(samplingRate))
{
}

const std::vector<float>& ParamDstLowpassVfdBearing::GetFrequencyList() const { return VfdLowpassList(); }

// ---------------------------------------------------------------------------------------------
// Sampling rates.

ParamDstFs::ParamDstFs(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool bothAllowed,
                       std::shared_ptr<ParamDstTemplate<float>> linkedFmax)
    : ParamDstFreqTempl<float>(dst, format, unit, &paramTexts::MeasDlg_SamplingFreq),
      m_bothAllowed(bothAllowed),
      m_linkedFmax(std::move(linkedFmax))
{
    if (m_linkedFmax == nullptr) {
        return;
    }
    // Must run after the change: OnFmaxChanged may call Set, and Validate then has to see the new
    // maximum frequency. The watch covers a maximum frequency that outlives this object.
    m_linkedFmax->AddAfterChange([this, alive = m_lifetime.Watch()](const float& n, const float& o) {
        if (!alive.expired()) {
            OnFmaxChanged(n, o);
        }
        return true;
    });
    // Needs no watch, unlike the handler above, because this object holds it itself.
    AddBeforeChange([this](const float& s, const float&) {
        BeforeOwnChange(s);
        return true;
    });
}

// The maximum frequency changed: an explicit rate it outgrows is cleared (always, unless both
// may be set); when it was switched off, the rate takes over the one it needed.
void ParamDstFs::OnFmaxChanged(float newFmax, float oldFmax)
{
    const float rate = Get();
    // Both are set. Where both are allowed, a rate of 2048 is cleared when the new maximum needs
    // 4096, while 8192 stays. The nested Set(0) returns at once from BeforeOwnChange, so the new
    // maximum is not touched again.
    if (rate != 0.0f && newFmax != 0.0f) {
        if (!m_bothAllowed || static_cast<float>(RateOfMaxFreq(newFmax)) > rate) {
            Set(0.0f);
        }
        return;
    }
    // Both are now 0, which leaves nothing to sample by. The two remaining combinations need no
    // action: a rate alone stands by itself, and a maximum alone determines the rate.
    if (rate == 0.0f && newFmax == 0.0f) {
        const int needed = RateOfMaxFreq(oldFmax);
        // needed is 0 when the old maximum had no step; the default rate takes its place.
        const float next = needed != 0 ? static_cast<float>(needed) : GetDefault();
        // The smallest steps (32 per second) are no sampling rate of the list: nothing to take.
        if (IsValid(next)) {
            Set(next);
        }
    }
}

// A smaller rate first lowers a maximum frequency it cannot carry.
void ParamDstFs::BeforeOwnChange(float rate)
{
    // A rate of 0 leaves the choice to the maximum frequency, and a maximum of 0 has nothing to
    // lower. m_linkedFmax needs no null test here, because the constructor installs this handler
    // only when it is set.
    if (rate == 0.0f || m_linkedFmax->Get() == 0.0f) {
        return;
    }
    int whole = 0;
    float stepMaxFreq = 0.0f;
    // ToRate must come first, since it fills the whole number that the step lookup reads. A rate
    // without a step changes nothing here; accepting or refusing it is up to Validate.
    if (!ToRate(rate, whole) || !SampleRateStepValid(&whole, &stepMaxFreq, nullptr)) {
        return;
    }
    // Setting the maximum brings in OnFmaxChanged while Get() still returns the old rate, because
    // the new one is not stored until this handler is done. That nested call therefore compares
    // the lowered maximum with the old rate.
    if (m_linkedFmax->Get() > stepMaxFreq) {
        m_linkedFmax->Set(stepMaxFreq);
    }
}

void ParamDstFs::Validate(const float& v) const
{
    // Three cases follow. Without a linked maximum any listed value passes, 0 included. With the
    // maximum off a rate must be given, so 0 is refused. With the maximum set, 0 passes and a
    // listed rate only where both may be set: at a maximum of 1000, 4096 is refused unless
    // m_bothAllowed holds.
    const bool listed = Contains(FrequencySamplingRates(), v);
    if (m_linkedFmax == nullptr) {
        if (listed) {
            return;
        }
    } else if (m_linkedFmax->Get() == 0.0f) {
        if (listed && v != 0.0f) {
            return;
        }
    } else if (v == 0.0f || (m_bothAllowed && listed)) {
        return;
    }
    throw Exceptions::InvalidValue(*this);
}

VariableList ParamDstFs::GetValidValues() const { return MakeValidValues(FrequencySamplingRates(), false); }

bool ParamDstFs::IsEnabled() const
{
    // False in just the case where Validate accepts nothing but 0: the maximum is set and both are
    // not allowed, so there is nothing to choose.
    return m_bothAllowed || m_linkedFmax == nullptr || m_linkedFmax->Get() == 0.0f;
}

std::wstring ParamDstFs::GetText(const float& v) const
{
    if (v != 0.0f) {
        return ParamDstFreqTempl<float>::GetText(v);
    }
    return FrequencyCopy(IsTranslated() ? paramTexts::MeasDlg_byfmax.Text() : paramTexts::MeasDlg_byfmax.English());
}

std::wstring ParamDstFs::GetValueText() const
{
    // GetText would give the phrase for 0. Here the rate that follows from the maximum frequency
    // is wanted, and the base GetText is called directly so that even a result of 0 appears as a
    // number.
    if (Get() == 0.0f && m_linkedFmax != nullptr) {
        return ParamDstFreqTempl<float>::GetText(static_cast<float>(MaxFreqToSampleCode(m_linkedFmax->Get())));
    }
    return GetText(Get());
}

std::wstring ParamDstFs::GetRemark() const
{
    if (m_linkedFmax == nullptr) {
        return {};
    }
    const float rate = Get();
    if (rate == 0.0f) {
        return FrequencyCopy(paramTexts::MeasDlg_byfmax.Text());
    }
    // The oversampling factor: the rate over the one the maximum frequency needs.
    const float fmax = m_linkedFmax->Get();
    const int needed = MaxFreqToSampleCode(fmax);
    long long factor = 1;
    if (fmax != 0.0f && needed > 0) {
        // A rate of 8192 with 2048 needed gives 4, shown as "4x". The cast cuts the fraction, so a
        // ratio of 1.5 counts as 1 and brings no remark. The condition above keeps the divisor
        // from being 0.
        factor = static_cast<long long>(rate / static_cast<float>(needed));
    }
    if (factor <= 1) {
        return {};
    }
    return FrequencyCopy(paramTexts::MeasDlg_oversampling.Text()) + L": " + std::to_wstring(factor) + L"x";
}

std::wstring ParamDstFs::GetShortLabel() const { return FrequencyCopy(paramTexts::ShortLabelFs); }

std::wstring ParamDstFs::GetNameIn(bool english) const
{
    return NameWithUnit(paramTexts::MeasDlg_SamplingFreq, english, GetUnitText());
}

namespace {

const std::vector<float>& TolvekRates()
{
    // Has no 0, so this parameter needs an explicit rate; there is no "by fmax" as in ParamDstFs.
    static const std::vector<float> list = {8192, 4096, 2048, 1024, 512, 256, 128, 64};
    return list;
}
const std::vector<int>& RecordRates()
{
    // The rates of FrequencySamplingRates without the closing 0, held as int to match the field,
    // so they are compared without any conversion.
    static const std::vector<int> list = {196608, 65536, 32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64};
    return list;
}

}  // namespace

ParamDstFsTolvek::ParamDstFsTolvek(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                   bool showRange)
    : ParamDstFreqTempl<float>(dst, format, unit, &paramTexts::MeasDlg_TolvekSampling), m_showRange(showRange)
{
}

void ParamDstFsTolvek::Validate(const float& v) const
{
    if (!Contains(TolvekRates(), v)) {
        throw Exceptions::InvalidValue(*this);
    }
}

VariableList ParamDstFsTolvek::GetValidValues() const { return MakeValidValues(TolvekRates(), false); }

std::wstring ParamDstFsTolvek::GetRemark() const
{
    int rate = 0;
    // ToRate turns down a stored value with no int form, such as NaN, and the remark is then left
    // out.
    if (!m_showRange || !ToRate(Get(), rate)) {
        return {};
    }
    return FrequencyCopy(paramTexts::MeasDlg_Range.Text()) + L" = " +
           GetText(static_cast<float>(SampleRateToMaxFreq(rate))) + L" " + GetUnitText();
}

std::wstring ParamDstFsTolvek::GetShortLabel() const { return FrequencyCopy(paramTexts::ShortLabelFsTolvek); }

std::wstring ParamDstFsTolvek::GetNameIn(bool english) const
{
    return NameWithUnit(paramTexts::MeasDlg_TolvekSampling, english, GetUnitText());
}

ParamDstFsRecord::ParamDstFsRecord(int* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit)
    : ParamDstFreqTempl<int>(dst, format, unit, &paramTexts::MeasDlg_SamplingFreq)
{
}

void ParamDstFsRecord::Validate(const int& v) const
{
    const auto& list = RecordRates();
    if (std::find(list.begin(), list.end(), v) == list.end()) {
        throw Exceptions::InvalidValue(*this);
    }
}

VariableList ParamDstFsRecord::GetValidValues() const { return MakeValidValues(RecordRates(), false); }

std::wstring ParamDstFsRecord::GetRemark() const
{
    return FrequencyCopy(paramTexts::RecordDlg_FrequencyRange.Text()) + L" = " + GetText(SampleRateToMaxFreq(Get())) + L" " +
           GetUnitText();
}

std::wstring ParamDstFsRecord::GetNameIn(bool english) const
{
    return NameWithUnit(paramTexts::MeasDlg_SamplingFreq, english, GetUnitText());
}

// ---------------------------------------------------------------------------------------------
// Single frequencies.

ParamDstFrequency::ParamDstFrequency(double* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit)
    : ParamDstFreqTempl<double>(dst, format, unit, &paramTexts::MeasDlg_Frequency)
{
}

void ParamDstFrequency::Validate(const double& v) const
{
    // 0 stands for the speed instead of a fixed frequency, as GetText shows, so it has to pass
    // ahead of the lower limit. Anything else below 0.1, such as 0.05 or a negative number, is
    // refused, and so is NaN by the negated comparison.
    if (v == 0.0) {
        return;
    }
    if (!(v >= 0.1)) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(0.1));
    }
    if (v > 2000.0) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(2000.0));
    }
}

VariableList ParamDstFrequency::GetValidValues() const
{
    static const std::vector<double> FIXED = {0.0};
    return MakeValidValues(FIXED, true);
}

std::wstring ParamDstFrequency::GetText(const double& v) const
{
    if (v != 0.0) {
        return ParamDstFreqTempl<double>::GetText(v);
    }
    return FrequencyCopy(paramTexts::MeasDlg_DataTypeSpeed.Text());
}

std::wstring ParamDstFrequency::GetShortLabel() const
{
    // At 0 the row stands for the speed, so a label for a frequency would not fit.
    return Get() != 0.0 ? FrequencyCopy(paramTexts::ShortLabelFrequency) : std::wstring();
}

std::wstring ParamDstFrequency::GetNameIn(bool english) const
{
    // A unit beside the name would not fit either while the value is shown as the speed phrase.
    // The English name stays bare in both cases because it is the storage key.
    if (english || Get() == 0.0) {
        return FrequencyCopy(english ? paramTexts::MeasDlg_Frequency.English() : paramTexts::MeasDlg_Frequency.Text());
    }
    return FormatValueWithUnit(paramTexts::MeasDlg_Frequency.Text(), GetUnitText());
}

ParamDstCenterFreq::ParamDstCenterFreq(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                                       std::function<double()> nearestPossible)
    : ParamDstFreqTempl<float>(dst, format, unit, &paramTexts::MeasDlg_CenterFreq),
      m_nearestPossible(std::move(nearestPossible))
{
}

void ParamDstCenterFreq::Validate(const float& v) const
{
    // The lower bound is strict, so 0 is refused here, unlike in ParamDstFrequency; the upper
    // bound of 90000 itself passes. The negated comparison refuses NaN too.
    if (!(v > 0.0f)) {
        throw Exceptions::MustBeGreater(*this, GetText(0.0f));
    }
    if (v > 90000.0f) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(90000.0f));
    }
}

VariableList ParamDstCenterFreq::GetValidValues() const { return VariableList{MakeUserVariable()}; }

std::wstring ParamDstCenterFreq::GetRemark() const
{
    if (!m_nearestPossible) {
        return {};
    }
    // Narrowed to float before the comparison. Against the stored float a double such as 1000.1
    // would differ by rounding alone, and the remark would appear although the frequency is the
    // same.
    const auto nearest = static_cast<float>(m_nearestPossible());
    if (nearest == Get()) {
        return {};
    }
    return FrequencyCopy(paramTexts::MeasDlg_nearestpossible.Text()) + L" = " + GetText(nearest) + L" " + GetUnitText();
}

std::wstring ParamDstCenterFreq::GetShortLabel() const { return FrequencyCopy(paramTexts::ShortLabelCenterFreq); }

std::wstring ParamDstCenterFreq::GetNameIn(bool english) const
{
    return NameWithUnit(paramTexts::MeasDlg_CenterFreq, english, GetUnitText());
}

}  // namespace k6120
