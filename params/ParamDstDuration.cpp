/*
 * Converts durations between stored numbers and the text a user sees and types. The recording
 * durations stay in minutes, while names, texts and parsing read the unit through a pointer to the
 * record at each call, so switching the unit changes the display but not the stored value.
 * Pretrigger and record length build on that shared base with their own names and limits. The
 * duration in seconds stands apart and splits its text at colons.
 */
#include "params/ParamDstDuration.hpp"

#include "params/ParamDstEnum.hpp"
#include "params/ParamTextDictionary.hpp"
#include "platform/Format.hpp"
#include "units/VariableTimeUnit.hpp"

#include <stdexcept>

namespace k6120 {

namespace {

using namespace paramTexts;

std::wstring Copy(std::wstring_view text) { return std::wstring(text); }

// Runs while the member is initialised, so a constructed duration has a non-null unit pointer and
// the methods below dereference it unchecked.
std::int32_t* CheckedTimeUnit(std::int32_t* timeUnit)
{
    if (timeUnit == nullptr) {
        throw std::invalid_argument("ParamDstDuration: no time-unit field");
    }
    return timeUnit;
}

// Two digits at least: 5 → "05", 100 → "100".
std::wstring TwoDigits(std::uint64_t n) { return platform::FormatWide(L"%02llu", static_cast<unsigned long long>(n)); }

}  // namespace

// ----- durations in minutes -----

ParamDstDuration::ParamDstDuration(float* dst, const ParamNumberFormat& format, std::int32_t* timeUnit)
    : ParamDstUFloatTempl<float>(dst, format), m_timeUnit(CheckedTimeUnit(timeUnit))
{
}

std::wstring ParamDstDuration::UnitName(bool english) const
{
    switch (*m_timeUnit) {
    case VariableTimeUnit::MINUTES:
        return Copy(english ? RunupGlobalsTimeUnits_minutes.English() : RunupGlobalsTimeUnits_minutes.Text());
    case VariableTimeUnit::SECONDS:
        return Copy(english ? RunupGlobalsTimeUnits_seconds.English() : RunupGlobalsTimeUnits_seconds.Text());
    default: return Copy(english ? MeasDlg_user.English() : MeasDlg_user.Text());
    }
}

std::wstring ParamDstDuration::GetNameIn(bool english) const
{
    return GetBaseNameIn(english) + L" [" + UnitName(english) + L"]";
}

// The choice list mixes numbers with unit entries, and the cast tells them apart. The name shows
// the chosen unit, which the record may not have taken over yet.
std::wstring ParamDstDuration::GetNameFor(const Variable& chosen) const
{
    if (const auto* unit = dynamic_cast<const VariableTimeUnit*>(&chosen)) {
        return GetBaseName() + L" [" + unit->GetText() + L"]";
    }
    return GetName();
}

void ParamDstDuration::SetFromTextFor(std::wstring_view text, const Variable& chosen)
{
    if (const auto* unit = dynamic_cast<const VariableTimeUnit*>(&chosen)) {
        // The unit is the user's choice even when the text is then refused.
        *m_timeUnit = unit->GetKind();
    }
    // Must follow the unit switch, because the text is read in the record's unit: 90 typed with
    // seconds chosen becomes 1.5 minutes.
    SetFromText(text);
}

bool ParamDstDuration::IsCurrent(const Variable& v) const
{
    if (const auto* unit = dynamic_cast<const VariableTimeUnit*>(&v)) {
        return unit->GetKind() == *m_timeUnit;
    }
    return EqualsVariable(v);
}

VariableList ParamDstDuration::GetValidValues() const
{
    VariableList list = MakeValidValues(std::vector<float>{GetDefault()}, false);
    list.push_back(VariableTimeUnit::MakeMinutes());
    list.push_back(VariableTimeUnit::MakeSeconds());
    return list;
}

void ParamDstDuration::Validate(const float& v) const
{
    // Written as a negation because an ordered comparison with NaN is false, so a plain v < 0
    // would let NaN pass.
    if (!(v >= 0.0f)) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(0.0f));
    }
}

std::wstring ParamDstDuration::GetText(const float& v) const
{
    return FormatNumber(VariableTimeUnit(*m_timeUnit).FromMinutes(static_cast<double>(v)));
}

float ParamDstDuration::Parse(std::wstring_view text) const
{
    const double shown = static_cast<double>(ParseNumber(text));
    return static_cast<float>(VariableTimeUnit(*m_timeUnit).ToMinutes(shown));
}

ParamDstPretrig::ParamDstPretrig(float* dst, const ParamNumberFormat& format, std::int32_t* timeUnit,
                                 std::shared_ptr<ParamDstTemplate<bool>> trigger)
    : ParamDstDuration(dst, format, timeUnit), m_trigger(std::move(trigger))
{
}

std::wstring ParamDstPretrig::GetBaseNameIn(bool english) const
{
    return Copy(english ? RecordDlg_Pretrig.English() : RecordDlg_Pretrig.Text());
}

void ParamDstPretrig::Validate(const float& v) const
{
    // The base check must stay: it refuses negatives and NaN, which the upper limit alone would
    // accept. That limit is compared in minutes but reported in the record's unit, so with seconds
    // chosen the message names 600.
    ParamDstDuration::Validate(v);
    if (v > 10.0f) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(10.0f));
    }
}

ParamDstRecordLength::ParamDstRecordLength(float* dst, const ParamNumberFormat& format, std::int32_t* timeUnit,
                                           Capacity capacity)
    : ParamDstDuration(dst, format, timeUnit), m_capacity(std::move(capacity))
{
    if (!m_capacity) {
        return;
    }
    // The listener lives in this parameter's own list, so the plain pointer cannot outlive it.
    ParamDstRecordLength* self = this;
    AddAfterChange([self](const float& minutes, const float&) {
        std::int64_t bytes = 0;
        std::int64_t duration = 0;
        self->m_capacity(bytes, duration);
        constexpr std::int64_t TICKS_PER_MINUTE = 600000000;
        // The integer division drops a started minute: 1500000000 units are 2.5 minutes and leave
        // 2 available, so a length of 2.2 is cut to 2.
        const auto available = static_cast<float>(duration / TICKS_PER_MINUTE);
        if (minutes > available) {
            // The shorter length is stored before the throw, so the exception reports a cut
            // already made instead of refusing the value.
            self->Set(available);
            throw Exceptions::Text(Copy(RequiredLengthShortened.Text()), 0);
        }
        return true;
    });
}

std::wstring ParamDstRecordLength::GetBaseNameIn(bool english) const
{
    return Copy(english ? RecordDlg_Length.English() : RecordDlg_Length.Text());
}

std::wstring ParamDstRecordLength::GetNameIn(bool english) const
{
    if (Get() == 0.0f) {
        return GetBaseNameIn(english);
    }
    return ParamDstDuration::GetNameIn(english);
}

std::wstring ParamDstRecordLength::GetText(const float& v) const
{
    if (v == 0.0f) {
        return Copy(RecordDlg_RequiredTimeManuallyStopped.Text());
    }
    return ParamDstDuration::GetText(v);
}

std::wstring ParamDstRecordLength::GetRemark() const
{
    if (!m_capacity) {
        return {};
    }
    std::int64_t bytes = 0;
    std::int64_t duration = 0;
    m_capacity(bytes, duration);
    // Zero or negative figures count as nothing free, which also keeps the cast to unsigned from
    // wrapping. As an example, 36610000000 units are 3661 seconds and show as 01:01:01.
    const std::uint64_t seconds = duration > 0 ? static_cast<std::uint64_t>(duration / 10000000) : 0;
    const std::int64_t megabytes = bytes > 0 ? bytes / 1000000 : 0;
    return Copy(AvailableSpace.Text()) + L": " + platform::FormatWide(L"%lld", static_cast<long long>(megabytes)) +
           L" MB / " + TwoDigits(seconds / 3600) + L":" + TwoDigits(seconds / 60 % 60) + L":" +
           TwoDigits(seconds % 60);
}

// ----- duration in seconds -----

ParamDstDurationSeconds::ParamDstDurationSeconds(unsigned int* dst)
    : ParamDstTemplate<unsigned int>(dst, &MeasDlg_Duration)
{
}

std::wstring ParamDstDurationSeconds::GetNameIn(bool english) const
{
    auto letter = [english](const ParamText& text) { return Copy(english ? text.English() : text.Text()); };
    const std::wstring h = letter(Common_hourShortcut);
    const std::wstring m = letter(Common_minuteShortcut);
    std::wstring name = letter(MeasDlg_Duration) + L" [" + h + h + L":" + m + m;
    // The pattern follows the stored value as GetText does: 3600 gives hours and minutes, 3605
    // adds the seconds.
    if (Get() % 60 != 0) {
        const std::wstring s = letter(Common_secondShortcut);
        name += L":" + s + s;
    }
    return name + L"]";
}

VariableList ParamDstDurationSeconds::GetValidValues() const
{
    return MakeValidValues(std::vector<unsigned int>{3600, 10800, 21600}, true);
}

void ParamDstDurationSeconds::Validate(const unsigned int& v) const
{
    if (v < 10) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(10));
    }
    if (v > 3600000) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(3600000));
    }
}

std::wstring ParamDstDurationSeconds::GetText(const unsigned int& v) const
{
    std::wstring text = TwoDigits(v / 3600) + L":" + TwoDigits(v / 60 % 60);
    // Dropping zero seconds loses nothing, because Parse counts an absent part as 0.
    if (v % 60 != 0) {
        text += L":" + TwoDigits(v % 60);
    }
    return text;
}

// Parts are weighted by their place from the left, so 2 means two hours (7200) and 1:30 is 3600 +
// 1800 = 5400. A part may exceed 59: 0:90 is also 5400. Text after a third colon is ignored.
unsigned int ParamDstDurationSeconds::Parse(std::wstring_view text) const
{
    static constexpr std::int64_t SCALE[] = {3600, 60, 1};
    std::int64_t total = 0;
    std::size_t start = 0;
    // Allowing start to equal the size admits an empty last part, so a trailing colon reaches
    // ParseStollText and throws instead of passing as zero.
    for (int part = 0; part < 3 && start <= text.size(); ++part) {
        const std::size_t colon = text.find(L':', start);
        const std::wstring_view piece =
            text.substr(start, colon == std::wstring_view::npos ? std::wstring_view::npos : colon - start);
        const std::int64_t n = ParseStollText(piece);
        if (n < 0 || n > 4294967295LL) {
            throw std::out_of_range("");
        }
        // Summed in 64 bits: each part fits in 32 bits, so the total cannot overflow here, and a
        // total beyond 32 bits is refused instead of wrapping to a small accepted duration.
        total += n * SCALE[part];
        if (colon == std::wstring_view::npos) {
            break;
        }
        start = colon + 1;
    }
    // Checks just what the return type can hold; the range 10 to 3600000 is left to Validate.
    if (total > 4294967295LL) {
        throw std::out_of_range("duration beyond 4294967295 seconds");
    }
    return static_cast<unsigned int>(total);
}

}  // namespace k6120
