/*
 * Checks and offers the values of measurement settings: counts come from fixed doubling lists or
 * plain ranges, and resolutions start from a multiplier that turns the base quantity into a whole
 * number. Where a list applies, Validate and GetValidValues read the same one, so what is offered
 * is also accepted. Sample counts and resolutions can hold a partner parameter and register a
 * listener on it at construction; a change of the partner then stores a value that suits it. The
 * partner is shared and may live longer, so the listener checks a lifetime watch before it touches
 * its object.
 */
#include "params/ParamLines.hpp"

#include "params/ParamTextDictionary.hpp"
#include "utils/FormatNumberSignificant.hpp"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace k6120 {

namespace {

// std::wstring has no implicit conversion from a view, so the copy is spelled out once here for
// the callers that return an owned string.
std::wstring LinesCopy(std::wstring_view text) { return std::wstring(text); }

// first × 2^k for k = 0 … count-1, ascending.
std::vector<int> Doubling(int first, int count)
{
    // The shift must stay inside int: the longest list ends at 64 << 17 = 8388608, while 64 << 25
    // would no longer fit 32 bits.
    std::vector<int> list;
    for (int k = 0; k < count; ++k) {
        list.push_back(first << k);
    }
    return list;
}

const std::vector<int>* LineList(std::int32_t listSet)
{
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid. An unknown set gives nullptr, which List() turns into an exception.
    static const std::vector<int> set0 = Doubling(25, 11);
    static const std::vector<int> set1 = Doubling(25, 18);
    return listSet == 0 ? &set0 : listSet == 1 ? &set1 : nullptr;
}

const std::vector<int>* SampleList(std::int32_t listSet)
{
    // Each set has as many entries as the line list of the same number, so the entry at one
    // position is 64 / 25 = 2.56 times the line count there.
    static const std::vector<int> set0 = Doubling(64, 11);
    static const std::vector<int> set1 = Doubling(64, 18);
    return listSet == 0 ? &set0 : listSet == 1 ? &set1 : nullptr;
}

const std::vector<int>& LinesOrderSpectrumLines()
{
    static const std::vector<int> list = Doubling(25, 11);
    return list;
}

bool Contains(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// "t = " and the time with an SI prefix (three significant digits); empty for no time.
std::wstring DurationRemark(const std::function<double()>& duration, double& seconds)
{
    seconds = duration ? duration() : 0.0;
    // Written as a negated comparison so that NaN is caught along with zero and negative times.
    // The caller may therefore divide by seconds whenever the text is not empty.
    if (!(seconds > 0.0)) {
        return {};
    }
    std::wostringstream out;
    // Pins the stream to the classic locale, so a global locale with a decimal comma cannot change
    // the number format.
    out.imbue(std::locale::classic());
    out << L"t = " << DurationValue{seconds, 3};
    return out.str();
}

// Halves round away from zero.
double RoundHalfAway(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

constexpr unsigned int MIN_RESOLUTION = 4;
constexpr unsigned int MAX_RESOLUTION = 100000;
constexpr std::uint32_t MULTIPLIER_SEARCH_LIMIT = 1000;
constexpr double MULTIPLIER_TOLERANCE = 1.0 / MULTIPLIER_SEARCH_LIMIT;

}  // namespace

std::uint32_t FindResolutionMultiplier(float base)
{
    // NaN and infinity can never meet the tolerance test below, so the loop would only run to its
    // end and give the same answer.
    if (!std::isfinite(base)) {
        return MIN_RESOLUTION;
    }
    for (std::uint32_t i = MIN_RESOLUTION; i <= MULTIPLIER_SEARCH_LIMIT; ++i) {
        // Multiplying in double keeps the product of a float and a small integer exact; only the
        // rounding already inside base remains for the tolerance to absorb.
        const double p = static_cast<double>(i) * static_cast<double>(base);
        const double c = RoundHalfAway(p);
        // For base 0.5, 4 gives 2 and 6 gives 3, both whole but too small; 8 gives 4 and is
        // returned. Negative bases never round above 3 and fall through to the minimum.
        if (c > 3.0 && std::fabs(p - c) <= MULTIPLIER_TOLERANCE) {
            return i;
        }
    }
    return MIN_RESOLUTION;
}

// ---------------------------------------------------------------------------------------------
// Line and sample counts.

ParamDstLines::ParamDstLines(int* dst, LineCountContext context, std::shared_ptr<ParamDstTemplate<float>> rangeParam)
    : ParamDstInt32Common(dst, &paramTexts::MeasDlg_Lines),
      m_context(std::move(context)),
      m_rangeParam(std::move(rangeParam))
{
}

const std::vector<int>& ParamDstLines::List() const
{
    const auto* list = LineList(m_context.listSet);
    // Both Validate and GetValidValues come through here, so a bad list set is reported by either
    // of them before a value is looked at.
    if (list == nullptr) {
        throw Exceptions::UnknownConstrain(*this);
    }
    return *list;
}

void ParamDstLines::Validate(const int& v) const
{
    if (!Contains(List(), v)) {
        throw Exceptions::InvalidValue(*this);
    }
}

// The list is stored ascending; the reverse iterators put the largest count first.
VariableList ParamDstLines::GetValidValues() const { return MakeValidValues(List().rbegin(), List().rend(), false); }

std::wstring ParamDstLines::GetRemark() const
{
    double seconds = 0.0;
    std::wstring remark = DurationRemark(m_context.duration, seconds);
    if (remark.empty() || m_rangeParam == nullptr) {
        return remark;
    }
    // The line spacing is the reciprocal of the measuring time: 0.5 s gives 2. The range parameter
    // formats it, so number style and unit match the range. The division is sound because an empty
    // remark has already returned.
    return remark + L", df = " + m_rangeParam->GetText(static_cast<float>(1.0 / seconds)) + L" " +
           m_rangeParam->GetUnitText();
}

std::wstring ParamDstLines::GetShortLabel() const { return LinesCopy(paramTexts::ShortLabelLines); }

ParamDstLinesOrdSpec::ParamDstLinesOrdSpec(int* dst) : ParamDstInt32Common(dst, &paramTexts::MeasDlg_Lines) {}

void ParamDstLinesOrdSpec::Validate(const int& v) const
{
    if (!Contains(LinesOrderSpectrumLines(), v)) {
        throw Exceptions::InvalidValue(*this);
    }
}

VariableList ParamDstLinesOrdSpec::GetValidValues() const
{
    return MakeValidValues(LinesOrderSpectrumLines().rbegin(), LinesOrderSpectrumLines().rend(), false);
}

std::wstring ParamDstLinesOrdSpec::GetShortLabel() const { return LinesCopy(paramTexts::ShortLabelLines); }

namespace {

constexpr int MIN_TRIGGERS = 1;
constexpr int MAX_TRIGGERS = 16;

}  // namespace

ParamDstNumSamples::ParamDstNumSamples(int* dst, LineCountContext context,
                                       std::shared_ptr<ParamDstTemplate<bool>> triggerSwitch)
    : ParamDstInt32Common(dst, &paramTexts::MeasDlg_Samples),
      m_context(std::move(context)),
      m_triggerSwitch(std::move(triggerSwitch))
{
    if (m_triggerSwitch == nullptr) {
        return;
    }
    // Switching modes makes the old count meaningless: 4096 exceeds the trigger limit of 16, and 4
    // is not in the sample lists. SetDefault asks GetDefault, which reads the switch again and so
    // picks the default of the new mode.
    m_triggerSwitch->AddAfterChange([this, alive = m_lifetime.Watch()](const bool&, const bool&) {
        if (!alive.expired()) {
            SetDefault();
        }
        return true;
    });
}

bool ParamDstNumSamples::IsTriggerMode() const { return m_triggerSwitch != nullptr && m_triggerSwitch->Get(); }

int ParamDstNumSamples::GetDefault() const { return IsTriggerMode() ? 4 : 4096; }

const std::vector<int>& ParamDstNumSamples::List() const
{
    const auto* list = SampleList(m_context.listSet);
    if (list == nullptr) {
        throw Exceptions::UnknownConstrain(*this);
    }
    return *list;
}

void ParamDstNumSamples::Validate(const int& v) const
{
    // Trigger counts are checked by range alone, so 3 passes although the offered list holds only
    // powers of two. The list set is not consulted in this mode.
    if (IsTriggerMode()) {
        if (v < MIN_TRIGGERS) {
            throw Exceptions::MustBeGreaterOrEq(*this, GetText(MIN_TRIGGERS));
        }
        if (v > MAX_TRIGGERS) {
            throw Exceptions::MustBeLessOrEq(*this, GetText(MAX_TRIGGERS));
        }
        return;
    }
    const auto& list = List();
    if (!m_context.extended) {
        if (!Contains(list, v)) {
            throw Exceptions::InvalidValue(*this);
        }
        return;
    }
    if (v < list.front()) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(list.front()));
    }
    // Set 0 allows 32 × 65536 = 2097152 and set 1 allows 268435456, which still fits int. Between
    // the limits any count passes, listed or not.
    const int maximum = 32 * list.back();
    if (v > maximum) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(maximum));
    }
}

VariableList ParamDstNumSamples::GetValidValues() const
{
    if (IsTriggerMode()) {
        static const std::vector<int> TRIGGERS = {16, 8, 4, 2, 1};
        return MakeValidValues(TRIGGERS, false);
    }
    const auto& list = List();
    // The flag that widens Validate to a range is passed on here too, keeping the offered choice
    // in step with the check.
    return MakeValidValues(list.rbegin(), list.rend(), m_context.extended);
}

std::wstring ParamDstNumSamples::GetRemark() const
{
    // The duration belongs to a sample count, so a number of triggers gets no time remark.
    if (IsTriggerMode()) {
        return {};
    }
    double seconds = 0.0;
    // Only the text matters here; seconds is needed because the helper always writes it.
    return DurationRemark(m_context.duration, seconds);
}

std::wstring ParamDstNumSamples::GetShortLabel() const
{
    return LinesCopy(IsTriggerMode() ? paramTexts::ShortLabelTriggers : paramTexts::ShortLabelSamples);
}

std::wstring ParamDstNumSamples::GetNameIn(bool english) const
{
    const ParamText& name = IsTriggerMode() ? paramTexts::MeasDlg_Triggers : paramTexts::MeasDlg_Samples;
    return LinesCopy(english ? name.English() : name.Text());
}

// ---------------------------------------------------------------------------------------------
// Resolution.

ParamDstResolution::ParamDstResolution(unsigned int* dst, Finder findMultiplier)
    : ParamDstUInt32Common(dst, &paramTexts::MeasDlg_Resolution), m_findMultiplier(std::move(findMultiplier))
{
}

void ParamDstResolution::Validate(const unsigned int& v) const
{
    // The limits in the messages go through the overridden GetText, so they read like a value,
    // with the base text in front of the number.
    if (v < MIN_RESOLUTION) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(MIN_RESOLUTION));
    }
    if (v > MAX_RESOLUTION) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(MAX_RESOLUTION));
    }
}

std::wstring ParamDstResolution::GetText(const unsigned int& v) const
{
    return GetBaseText() + L" / " + NumberToText(v);
}

std::wstring ParamDstResolution::GetRemark() const
{
    // Uses NumberToText instead of GetText, which would put the base text and a slash before the
    // revolutions.
    return L"t = " + NumberToText(Get()) + L" " + LinesCopy(paramTexts::Common_revs.Text());
}

// A finder may answer 0 (no multiplier found) or a value below the smallest resolution: the
// resolution is then the smallest multiple of it that is valid, so the list ends and the
// listener never stores an invalid value.
unsigned int ParamDstResolution::GetBaseMultiplier() const
{
    const float base = GetBase();
    std::uint32_t b = m_findMultiplier ? m_findMultiplier(base) : FindResolutionMultiplier(base);
    if (b == 0) {
        b = MIN_RESOLUTION;
    }
    if (b < MIN_RESOLUTION) {
        // Rounds up to the next multiple of b that reaches 4: 3 becomes 3 × 2 = 6, and 1 becomes
        // 4. The zero case must be handled first, since b is the divisor.
        b *= (MIN_RESOLUTION + b - 1) / b;
    }
    // A larger answer would leave GetValidValues with an empty list and make FollowBase store a
    // value that Validate rejects.
    return std::min<std::uint32_t>(b, MAX_RESOLUTION);
}

VariableList ParamDstResolution::GetValidValues() const
{
    const std::uint64_t b = GetBaseMultiplier();
    std::vector<unsigned int> list;
    // True for powers of two; b is never 0 here. These keep doubling, so 4 gives 4, 8, 16 and so
    // on up to 65536. The 64-bit type keeps the products clear of overflow.
    if ((b & (b - 1)) == 0) {
        for (std::uint64_t v = b; v <= MAX_RESOLUTION; v *= 2) {
            list.push_back(static_cast<unsigned int>(v));
        }
    } else {
        // Other multipliers use fixed steps: 20 gives 20, 40, 100, 200 and 2000. The factors
        // ascend, so the first one over the limit ends the list.
        for (const std::uint64_t factor : {1, 2, 5, 10, 100}) {
            if (b * factor > MAX_RESOLUTION) {
                break;
            }
            list.push_back(static_cast<unsigned int>(b * factor));
        }
    }
    return MakeValidValues(list, true);
}

// Replaces the current resolution even if it would still be valid. With the built-in finder, a
// base going from 1 to 0.5 stores 8.
void ParamDstResolution::FollowBase() { Set(GetBaseMultiplier()); }

ParamDstResolutionAps::ParamDstResolutionAps(unsigned int* dst, std::shared_ptr<ParamDstTemplate<float>> orderParam,
                                             std::shared_ptr<ParamDstTemplate<double>> frequencyParam,
                                             Finder findMultiplier)
    : ParamDstResolution(dst, std::move(findMultiplier)),
      m_orderParam(std::move(orderParam)),
      m_frequencyParam(std::move(frequencyParam))
{
    if (m_orderParam == nullptr) {
        return;
    }
    // Only later changes of the order are followed; construction leaves the stored resolution
    // alone.
    m_orderParam->AddAfterChange([this, alive = m_lifetime.Watch()](const float&, const float&) {
        if (!alive.expired()) {
            FollowBase();
        }
        return true;
    });
}

float ParamDstResolutionAps::GetBase() const { return m_orderParam != nullptr ? m_orderParam->Get() : 1.0f; }

std::wstring ParamDstResolutionAps::GetBaseText() const
{
    // The frequency is read on each call, so the wording follows it without a listener. A missing
    // parameter counts as zero.
    const bool bySpeed = m_frequencyParam == nullptr || m_frequencyParam->Get() == 0.0;
    return LinesCopy(bySpeed ? paramTexts::MeasDlg_ResolutionSpeed.Text() : paramTexts::MeasDlg_ResolutionFrequency.Text());
}

std::wstring ParamDstResolutionOrders::GetBaseText() const { return LinesCopy(paramTexts::MeasDlg_ResolutionSpeed.Text()); }

// ---------------------------------------------------------------------------------------------
// Cursor lines, bands, switches.

void ParamDstCursorLines::Validate(const unsigned int& v) const
{
    if (v > 1000) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(1000));
    }
    // The type is unsigned, so 0 is the only value below the range.
    if (v == 0) {
        throw Exceptions::MustBeGreater(*this, GetText(0));
    }
}

VariableList ParamDstCursorLines::GetValidValues() const { return VariableList{MakeUserVariable()}; }

ParamDstHarmonicLines::ParamDstHarmonicLines(unsigned int* dst)
    : ParamDstCursorLines(dst, &paramTexts::GraphPropertiesDlg_HarmonicLines)
{
}

ParamDstSidebandLines::ParamDstSidebandLines(unsigned int* dst)
    : ParamDstCursorLines(dst, &paramTexts::GraphPropertiesDlg_SidebandLines)
{
}

ParamDstPeriodicLines::ParamDstPeriodicLines(unsigned int* dst)
    : ParamDstCursorLines(dst, &paramTexts::GraphPropertiesDlg_PeriodicLines)
{
}

namespace {

// The device's range of bands per interval (the dialog once stopped at 1000).
constexpr unsigned int MAX_BANDS_PER_INTERVAL = 10000;

}  // namespace

ParamDstBandsPerInterval::ParamDstBandsPerInterval(unsigned int* dst, const int* intervalRatio)
    : ParamDstUInt32Common(dst, &paramTexts::MeasDlg_BandsPerInterval), m_intervalRatio(intervalRatio)
{
}

void ParamDstBandsPerInterval::Validate(const unsigned int& v) const
{
    if (v == 0) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(1));
    }
    if (v > MAX_BANDS_PER_INTERVAL) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(MAX_BANDS_PER_INTERVAL));
    }
}

VariableList ParamDstBandsPerInterval::GetValidValues() const { return VariableList{MakeUserVariable()}; }

std::wstring ParamDstBandsPerInterval::GetNameIn(bool english) const
{
    // Read through the pointer on each call, so the name follows the caller's int. A null pointer
    // or any ratio but 2 and 10 gives the general name.
    const int ratio = m_intervalRatio != nullptr ? *m_intervalRatio : 0;
    const ParamText& name = ratio == 2    ? paramTexts::MeasDlg_BandsPerOctave
                            : ratio == 10 ? paramTexts::MeasDlg_BandsPerDecade
                                          : paramTexts::MeasDlg_BandsPerInterval;
    return LinesCopy(english ? name.English() : name.Text());
}

// With alwaysShown false, the switch is hidden as soon as it is turned off.
ParamDstZoomSpectrum::ParamDstZoomSpectrum(bool* dst, bool alwaysShown)
    : ParamDstBoolYesNo(dst, &paramTexts::MeasDlg_ZoomSpec), m_alwaysShown(alwaysShown)
{
}

ParamDstFullSpectrum::ParamDstFullSpectrum(bool* dst, bool alwaysShown)
    : ParamDstBoolYesNo(dst, &paramTexts::MeasDlg_FullSpectrum), m_alwaysShown(alwaysShown)
{
}

}  // namespace k6120
