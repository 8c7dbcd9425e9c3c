/*
 * Gives the small parameter kinds their checks, shown texts, parsing and remarks. A constructor
 * passes the destination pointer and a name text to a shared base, and the overrides replace what
 * differs for that kind. Validate returns quietly for an accepted value and throws for a refused
 * one, while Parse turns text into a value and leaves limits such as the highest group to
 * Validate. Callbacks taken at construction are called anew at each use, and an empty callback
 * drops the remark or check that needs it. The order range record also gets its fixed 8-byte
 * stream form here.
 */
#include "params/ParamGeneralKinds.hpp"

#include "params/ParamServices.hpp"
#include "params/ParamTextDictionary.hpp"
#include "utils/FormatNumberSignificant.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace k6120 {

namespace {

using namespace paramTexts;

std::wstring GeneralKindsCopy(std::wstring_view text) { return std::wstring(text); }

// The GetNameIn overrides pass their flag through here, so the unit suffix is added the same way
// to either variant of the name.
std::wstring Name(const ParamText& text, bool english) { return GeneralKindsCopy(english ? text.English() : text.Text()); }

// The shown text of a limit of a float kind, as that kind shows its values.
template <class Kind>
std::wstring FloatLimit(const Kind& kind, double limit)
{
    // Limits are computed in double, but the float kinds format a float, so the limit in a message
    // is rounded to float precision.
    return kind.GetText(static_cast<float>(limit));
}

}  // namespace

// ----- order range record -----

bool ParamValueTraits<ParamOrdersValue>::Write(Stream& s, const ParamOrdersValue& v)
{
    // The size goes out lowest byte first by shifting, so the stream does not depend on the host's
    // byte order or the struct's padding. Size 8 with the half order and highest order 10 becomes
    // 08 00 00 00 01 0A 00 00.
    const std::uint8_t bytes[SIZE] = {static_cast<std::uint8_t>(v.size),
                                      static_cast<std::uint8_t>(v.size >> 8),
                                      static_cast<std::uint8_t>(v.size >> 16),
                                      static_cast<std::uint8_t>(v.size >> 24),
                                      static_cast<std::uint8_t>(v.halfOrder ? 1 : 0),
                                      v.maxOrder,
                                      0,
                                      0};
    return s.Write(bytes, SIZE);
}

bool ParamValueTraits<ParamOrdersValue>::Read(Stream& s, ParamOrdersValue& v)
{
    // Reading into a local buffer first leaves v untouched when the stream fails.
    std::uint8_t bytes[SIZE] = {};
    if (!s.Read(bytes, SIZE)) {
        return false;
    }
    // Each byte is widened before the shift; otherwise it would be promoted to a signed int, and a
    // high top byte would be shifted into the sign bit.
    v.size = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
             (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    // Any nonzero byte counts as set, and Write stores it again as 1. The highest order is taken
    // as it comes; its range is checked in ParamDstOrders::Validate.
    v.halfOrder = bytes[4] != 0;
    v.maxOrder = bytes[5];
    return true;
}

// ----- numbers above 0 -----

template <class T>
void ParamDstPositiveNumber<T>::Validate(const T& v) const
{
    // Written as "not above" so that NaN is refused too.
    if (!(v > T(0))) {
        // The base class depends on T, so GetText is found only through this->.
        throw Exceptions::MustBeGreater(*this, this->GetText(T(0)));
    }
}

// The template's Validate is defined in this source file, and the header declares these two
// instantiations extern. A kind built on another number type needs its own line here, or it will
// not link.
template class ParamDstPositiveNumber<float>;
template class ParamDstPositiveNumber<double>;

ParamDstMultiplier::ParamDstMultiplier(float* dst, const ParamNumberFormat& format)
    : ParamDstPositiveNumber<float>(dst, format, &MeasDlg_Multiplier)
{
}

// Same name text as ParamDstMultiplier; the two differ in the width of the number they write to.
ParamDstMultiplier64::ParamDstMultiplier64(double* dst, const ParamNumberFormat& format)
    : ParamDstPositiveNumber<double>(dst, format, &MeasDlg_Multiplier)
{
}

ParamDstAccLimitsMultiplier::ParamDstAccLimitsMultiplier(float* dst, const ParamNumberFormat& format)
    : ParamDstPositiveNumber<float>(dst, format, &VerdixDlg_AccLimitsMultiplier)
{
}

ParamDstVelLimitsMultiplier::ParamDstVelLimitsMultiplier(float* dst, const ParamNumberFormat& format)
    : ParamDstPositiveNumber<float>(dst, format, &VerdixDlg_VelLimitsMultiplier)
{
}

ParamDstDanger::ParamDstDanger(double* dst, const ParamNumberFormat& format)
    : ParamDstPositiveNumber<double>(dst, format, &MeasDlg_Danger)
{
}

ParamDstWarning::ParamDstWarning(double* dst, const ParamNumberFormat& format)
    : ParamDstPositiveNumber<double>(dst, format, &MeasDlg_Warning)
{
}

ParamDstRef100::ParamDstRef100(double* dst, const ParamNumberFormat& format)
    : ParamDstPositiveNumber<double>(dst, format, &MeasDlg_Ref100)
{
}

// ----- trigger level and threshold -----

ParamDstTrigLevel::ParamDstTrigLevel(float* dst, const ParamNumberFormat& format, const Unit& shownUnit)
    : ParamDstUFloatTempl<float>(dst, format, &TrigDlg_TresholdLevel), m_shownUnit(shownUnit)
{
}

std::wstring ParamDstTrigLevel::GetNameIn(bool english) const
{
    // The brackets are appended directly, so they stand even around an empty unit text.
    return Name(TrigDlg_TresholdLevel, english) + L" [" + m_shownUnit.ToText() + L"]";
}

void ParamDstTrigLevel::Validate(const float& v) const
{
    // Negative zero compares equal to 0 and is refused as well; negative levels pass.
    if (v == 0.0f) {
        throw Exceptions::InvalidValue(*this);
    }
}

ParamDstTreshold::ParamDstTreshold(float* dst, const ParamNumberFormat& format, const Unit& storedUnit,
                                   const Unit& shownUnit)
    : ParamDstValueWithUnitTempl<float>(dst, format, storedUnit, shownUnit, &MeasDlg_Threshold)
{
}

std::wstring ParamDstTreshold::GetNameIn(bool english) const
{
    return FormatValueWithUnit(Name(MeasDlg_Threshold, english), GetUnitText());
}

// Only 0 is listed, beside the user entry, so the default of +infinity is not among the listed
// choices.
VariableList ParamDstTreshold::GetValidValues() const { return MakeValidValues(std::vector<float>{0.0f}, true); }

float ParamDstTreshold::GetDefault() const { return std::numeric_limits<float>::infinity(); }

// ----- orders -----

ParamDstOrder::ParamDstOrder(float* dst, const ParamNumberFormat& format, std::function<float()> nearestOrder)
    : ParamDstUFloatTempl<float>(dst, format, &MeasDlg_Order), m_nearestOrder(std::move(nearestOrder))
{
}

void ParamDstOrder::Validate(const float& v) const
{
    // The negated test catches NaN here; NaN would slip through the comparison with 6400 below.
    if (!(v > 0.0f)) {
        throw Exceptions::MustBeGreater(*this, GetText(0.0f));
    }
    if (v > 6400.0f) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(6400.0f));
    }
}

// Validate formats its limits and GetRemark formats both orders through this method, so the texts
// can be compared and read alike.
std::wstring ParamDstOrder::GetText(const float& v) const
{
    // Orders show six significant digits (small ones in engineering form), whatever the format.
    return FormatParamNumber(static_cast<double>(v), 6, true, true, false);
}

std::wstring ParamDstOrder::GetRemark() const
{
    // Calling an empty std::function would throw, so this test has to come before the call.
    if (!m_nearestOrder) {
        return {};
    }
    // The shown texts are compared, not the floats. Two orders that differ only beyond the sixth
    // significant digit look the same to the user and give no remark.
    const std::wstring nearest = GetText(m_nearestOrder());
    if (nearest == GetText(Get())) {
        return {};
    }
    return GeneralKindsCopy(MeasDlg_nearestpossible.Text()) + L" = " + nearest;
}

std::wstring ParamDstOrder::GetShortLabel() const { return GeneralKindsCopy(paramTexts::ShortLabelOrder); }

ParamDstNumOrders::ParamDstNumOrders(float* dst, const ParamNumberFormat& format, std::function<int()> revolutions)
    : ParamDstUFloatTempl<float>(dst, format, &MeasDlg_Orders), m_revolutions(std::move(revolutions))
{
}

void ParamDstNumOrders::Validate(const float& v) const
{
    // The first and last entries serve as limits, so the table must be non-empty and ascending. A
    // value between two entries passes although the list does not offer it.
    const auto& list = paramTables::NumOrdersValues();
    if (!(v >= list.front())) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(list.front()));
    }
    if (v > list.back()) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(list.back()));
    }
}

std::wstring ParamDstNumOrders::GetText(const float& v) const
{
    // Whole multiples of 5 (402.7 shows as 400). A value no integer holds is shown as a number.
    const double fifths = std::trunc(static_cast<double>(v) / 5.0);
    // The bound is the largest int divided by 5, cut to a whole number: 429496729 * 5 = 2147483645
    // still fits, one step more would overflow. Infinity and NaN must be caught here too, because
    // casting them to int is undefined. Values closer to zero than 5 show as 0.
    if (!std::isfinite(fifths) || std::fabs(fifths) > 429496729.0) {
        return FormatNumber(static_cast<double>(v));
    }
    return NumberToText(static_cast<int>(fifths) * 5);
}

std::wstring ParamDstNumOrders::GetRemark() const
{
    if (!m_revolutions) {
        return {};
    }
    return L"t = " + NumberToText(m_revolutions()) + L" " + GeneralKindsCopy(Common_revs.Text());
}

// ----- window length and shift -----

ParamDstLength::ParamDstLength(float* dst, const ParamNumberFormat& format, std::function<double()> timeSpan)
    : ParamDstUFloatTempl<float>(dst, format, &MeasDlg_WinLength), m_timeSpan(std::move(timeSpan))
{
}

std::wstring ParamDstLength::GetNameIn(bool english) const { return Name(MeasDlg_WinLength, english) + L" [ms]"; }

float ParamDstLength::GetDefault() const
{
    // Seconds times 1000 would be the whole span in milliseconds, so times 100 is a tenth of it. A
    // span of 0.4 s gives a default of 40 ms against a limit of 400 ms, so the default passes
    // Validate for any ordinary positive span.
    return m_timeSpan ? static_cast<float>(m_timeSpan() * 100.0) : 10.0f;
}

void ParamDstLength::Validate(const float& v) const
{
    // This return also skips the lower bound, so without a span even 0 is accepted.
    if (!m_timeSpan) {
        return;
    }
    if (!(v > 0.0f)) {
        throw Exceptions::MustBeGreater(*this, GetText(0.0f));
    }
    const double limit = m_timeSpan() * 1000.0;
    // Compared in double so that the limit is not rounded to float before the test. A span of 0
    // leaves no accepted length, and a NaN span refuses everything because the test is negated.
    if (!(static_cast<double>(v) < limit)) {
        throw Exceptions::MustBeLess(*this, FloatLimit(*this, limit));
    }
}

ParamDstShift::ParamDstShift(float* dst, const ParamNumberFormat& format, std::function<double()> timeSpan)
    : ParamDstUFloatTempl<float>(dst, format, &MeasDlg_WinShift), m_timeSpan(std::move(timeSpan))
{
}

std::wstring ParamDstShift::GetNameIn(bool english) const { return Name(MeasDlg_WinShift, english) + L" [ms]"; }

void ParamDstShift::Validate(const float& v) const
{
    if (!m_timeSpan) {
        return;
    }
    // Both ends are excluded: a span of 0.5 s accepts 499 and -499 but refuses 500 and -500. With
    // a span of 0 no shift passes, not even the default 0.
    const double limit = m_timeSpan() * 1000.0;
    // Negated so that NaN fails at this first bound.
    if (!(static_cast<double>(v) > -limit)) {
        throw Exceptions::MustBeGreater(*this, FloatLimit(*this, -limit));
    }
    if (!(static_cast<double>(v) < limit)) {
        throw Exceptions::MustBeLess(*this, FloatLimit(*this, limit));
    }
}

// ----- integers -----

ParamDstTime::ParamDstTime(int* dst) : ParamDstInt32Common(dst, &MeasDlg_EqLevelTime) {}

std::wstring ParamDstTime::GetNameIn(bool english) const
{
    // The same flag picks the unit word, so name and unit come in the same language variant.
    return FormatValueWithUnit(Name(MeasDlg_EqLevelTime, english), Name(RunupGlobalsTimeUnits_seconds, english));
}

void ParamDstTime::Validate(const int& v) const
{
    if (v < 1) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(1));
    }
    // The upper bound is exclusive, so the message quotes 100000 while 99999 is the highest
    // accepted time.
    if (v >= 100000) {
        throw Exceptions::MustBeLess(*this, GetText(100000));
    }
}

VariableList ParamDstIdentifier::GetValidValues() const
{
    // The user entry stays in both cases; the flag only decides whether 0 is also listed.
    return m_zeroOffered ? MakeValidValues(std::vector<unsigned int>{0}, true)
                         : MakeValidValues(std::vector<unsigned int>{}, true);
}

ParamDstMachineId::ParamDstMachineId(unsigned int* dst) : ParamDstIdentifier(dst, &MeasDlg_MachineId, 0, true) {}

ParamDstMachinePartId::ParamDstMachinePartId(unsigned int* dst)
    : ParamDstIdentifier(dst, &MeasDlg_MachinePartId, 0, true)
{
}

// The default is the highest 32-bit unsigned value. Zero is not listed, but it can still be set,
// since identifiers accept every value.
ParamDstSourceId::ParamDstSourceId(unsigned int* dst)
    : ParamDstIdentifier(dst, &MeasDlg_SourceID, 4294967295u, false)
{
}

ParamDstHits::ParamDstHits(unsigned int* dst) : ParamDstUInt32Common(dst, &HitsName) {}

void ParamDstHits::Validate(const unsigned int& v) const
{
    if (v >= 1000) {
        throw Exceptions::MustBeLess(*this, GetText(1000));
    }
}

// Only the text changes: a stored 0 passes Validate and stays 0 while it shows as 1.
std::wstring ParamDstHits::GetText(const unsigned int& v) const { return NumberToText(v == 0 ? 1u : v); }

// The shared pointer keeps the trigger switch alive as long as this parameter, which asks for its
// current state whenever IsShown is called.
ParamDstNumAvg::ParamDstNumAvg(unsigned int* dst, std::function<double()> averagingTime, bool plainNumber,
                               std::shared_ptr<ParamDstTrigControl> trigger)
    : ParamDstUInt32Common(dst, &MeasDlg_Avg),
      m_averagingTime(std::move(averagingTime)),
      m_plainNumber(plainNumber),
      m_trigger(std::move(trigger))
{
}

bool ParamDstNumAvg::IsShown() const
{
    // The null test must come first. A switch that is on but not allowed does not hide the count.
    return !(m_trigger != nullptr && m_trigger->IsAllowed() && m_trigger->Get());
}

void ParamDstNumAvg::Validate(const unsigned int& v) const
{
    if (v >= 10000000u) {
        throw Exceptions::MustBeLess(*this, GetText(10000000u));
    }
}

std::wstring ParamDstNumAvg::GetText(const unsigned int& v) const
{
    // Both 0 and 1 mean no averaging to the reader, so they share one text. In plain number mode
    // the line below shows 0 as 1 instead.
    if (!m_plainNumber && v <= 1) {
        return GeneralKindsCopy(Common_off.Text());
    }
    return NumberToText(v == 0 ? 1u : v);
}

unsigned int ParamDstNumAvg::Parse(std::wstring_view text) const
{
    // The English word is accepted beside the matching texts, so text written under another
    // language setting still reads back. Since 0 and 1 share the text, a count of 0 comes back as
    // 1. In plain number mode the word goes to the number parser.
    if (!m_plainNumber && (Common_off.Matches(text) || text == Common_off.English())) {
        return 1;
    }
    return ParamDstUInt32Common::Parse(text);
}

std::wstring ParamDstNumAvg::GetRemark() const
{
    if (!m_averagingTime) {
        return {};
    }
    const double seconds = m_averagingTime();
    // Negated so that a NaN time gives no remark, just like zero or a negative one.
    if (!(seconds > 0.0)) {
        return {};
    }
    std::wostringstream text;
    text << L"total t = " << DurationValue{seconds, 3};
    return text.str();
}

ParamDstGroup::ParamDstGroup(unsigned int* dst, unsigned int highestGroup)
    : ParamDstUInt32Common(dst, &RecordDlg_Group), m_highestGroup(highestGroup)
{
}

void ParamDstGroup::Validate(const unsigned int& v) const
{
    // The highest group itself is accepted; with a highest group of 0 only group "A" is left.
    if (v > m_highestGroup) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(m_highestGroup));
    }
}

std::wstring ParamDstGroup::GetText(const unsigned int& v) const
{
    // The index is added to the letter A, so group 2 shows as "C".
    return std::wstring(1, static_cast<wchar_t>(L'A' + v));
}

unsigned int ParamDstGroup::Parse(std::wstring_view text) const
{
    // A single capital letter maps back to 0 to 25, so "C" gives 2. Other text, such as "2", goes
    // to the number parser. The highest group is not checked here but in Validate.
    if (text.size() == 1 && text[0] >= L'A' && text[0] <= L'Z') {
        return static_cast<unsigned int>(text[0] - L'A');
    }
    return ParamDstUInt32Common::Parse(text);
}

ParamDstOverlap::ParamDstOverlap(unsigned char* dst, bool enabled)
    : ParamDstTemplate<unsigned char>(dst, &MeasDlg_Overlap), m_enabled(enabled)
{
}

void ParamDstOverlap::Validate(const unsigned char& v) const
{
    // As with the number of orders, the ends of the table are the limits, so it must stay
    // non-empty and ascending, and values between entries pass.
    const auto& list = paramTables::OverlapValues();
    if (v < list.front()) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(list.front()));
    }
    if (v > list.back()) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(list.back()));
    }
}

std::wstring ParamDstOverlap::GetText(const unsigned char& v) const
{
    // The disabled state changes only the text; the stored overlap is kept.
    return m_enabled ? NumberToText(v) + L"%" : std::wstring(L"0%");
}

unsigned char ParamDstOverlap::Parse(std::wstring_view text) const
{
    const auto value = ParseParamInt32(text);
    // The range is tested on the full integer before narrowing; otherwise 300 would wrap to 44 and
    // be taken as a valid overlap.
    if (!value || *value < 0 || *value > 255) {
        throw Exceptions::InvalidText(*this);
    }
    return static_cast<unsigned char>(*value);
}

// ----- switches -----

ParamDstAllChannels::ParamDstAllChannels(bool* dst) : ParamDstBoolYesNo(dst, &MeasDlg_AllChannels) {}

ParamDstUsePeaksList::ParamDstUsePeaksList(bool* dst) : ParamDstBoolOnOff(dst, &GlobalDlg_PeakList) {}

ParamDstTrigControl::ParamDstTrigControl(bool* dst, bool allowed)
    : ParamDstBoolOnOff(dst, &MeasDlg_TriggerControled), m_allowed(allowed)
{
}

void ParamDstTrigControl::Validate(const bool& v) const
{
    // Switching off is accepted in either case. As IsShown also keeps a switch visible while it is
    // on, one left on where triggering is not allowed can still be turned off.
    if (v && !m_allowed) {
        throw Exceptions::InvalidValue(*this);
    }
}

// ----- chosen-only kinds -----

ParamDstManualEntry::ParamDstManualEntry(KM7_Subtype* dst, Listener changed)
    : ParamDstTemplate<KM7_Subtype>(dst, &MeasDlg_ManualEntry)
{
    // An empty listener is not registered, so callers with nothing to adjust can pass one.
    if (changed) {
        AddAfterChange(std::move(changed));
    }
}

void ParamDstManualEntry::Validate(const KM7_Subtype& v) const
{
    const auto& list = paramTables::ManualEntryValues();
    // The value must equal a table entry exactly; unlike the overlap, codes between two entries
    // are refused.
    if (std::find(list.begin(), list.end(), v) == list.end()) {
        throw Exceptions::InvalidValue(*this);
    }
}

std::wstring ParamDstManualEntry::GetText(const KM7_Subtype& v) const
{
    // Any code other than 1000 reads as "no", including one that Validate would refuse.
    return GeneralKindsCopy(v == 1000 ? Common_yes.Text() : Common_no.Text());
}

KM7_Subtype ParamDstManualEntry::Parse(std::wstring_view) const { throw Exceptions::InvalidText(*this); }

ParamDstOrders::ParamDstOrders(ParamOrdersValue* dst) : ParamDstTemplate<ParamOrdersValue>(dst, &MeasDlg_Orders) {}

VariableList ParamDstOrders::GetValidValues() const
{
    // Built once on the first call and then shared by all instances. The entries show as "1/2,
    // 1-5", "1-5", "1/2, 1-10" and "1-10". Entries 1 and 3 leave halfOrder unset and so rely on
    // the record's initial value.
    static const std::vector<ParamOrdersValue> choices = [] {
        std::vector<ParamOrdersValue> list(4);
        list[0].halfOrder = true;
        list[0].maxOrder = 5;
        list[1].maxOrder = 5;
        list[2].halfOrder = true;
        list[2].maxOrder = 10;
        list[3].maxOrder = 10;
        return list;
    }();
    return MakeValidValues(choices, false);
}

// The default is whatever a fresh record holds, so changing the record's initial values changes
// this default as well.
ParamOrdersValue ParamDstOrders::GetDefault() const { return ParamOrdersValue{}; }

void ParamDstOrders::Validate(const ParamOrdersValue& v) const
{
    // The check is wider than the choice list: a highest order of 7 is valid in a stored record
    // although it is not offered.
    if (v.maxOrder < 1) {
        // The limit is formatted as a bare number, because GetText takes a whole record and would
        // produce a range such as "1-10".
        throw Exceptions::MustBeGreaterOrEq(*this, NumberToText(1));
    }
    if (v.maxOrder > 10) {
        throw Exceptions::MustBeLessOrEq(*this, NumberToText(10));
    }
}

std::wstring ParamDstOrders::GetText(const ParamOrdersValue& v) const
{
    // The parentheses are needed because + binds tighter than the conditional operator; without
    // them the number would be missing from the half order text.
    return (v.halfOrder ? L"1/2, 1-" : L"1-") + NumberToText(static_cast<unsigned int>(v.maxOrder));
}

ParamOrdersValue ParamDstOrders::Parse(std::wstring_view) const { throw Exceptions::InvalidText(*this); }

// ----- speed limits -----

ParamDstMaxSpeed::ParamDstMaxSpeed(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit)
    : ParamDstFreqTempl<float>(dst, format, unit, &MeasDlg_MaximumSpeed)
{
}

std::wstring ParamDstMaxSpeed::GetNameIn(bool english) const
{
    // The unit comes from the frequency base, so the name states the unit the speed is shown in.
    return FormatValueWithUnit(Name(MeasDlg_MaximumSpeed, english), GetUnitText());
}

VariableList ParamDstMaxSpeed::GetValidValues() const
{
    // The default +infinity is listed as a choice, so a user who typed a limit can pick it again.
    return MakeValidValues(std::vector<float>{std::numeric_limits<float>::infinity()}, true);
}

float ParamDstMaxSpeed::GetDefault() const { return std::numeric_limits<float>::infinity(); }

ParamDstMinSpeed::ParamDstMinSpeed(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit)
    : ParamDstFreqTempl<float>(dst, format, unit, &MeasDlg_MinimumSpeed)
{
}

std::wstring ParamDstMinSpeed::GetNameIn(bool english) const
{
    return FormatValueWithUnit(Name(MeasDlg_MinimumSpeed, english), GetUnitText());
}

// Zero plays the same part at the lower end: it is both the default and the one listed choice
// beside the user entry.
VariableList ParamDstMinSpeed::GetValidValues() const { return MakeValidValues(std::vector<float>{0.0f}, true); }

}  // namespace k6120
