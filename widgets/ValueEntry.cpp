/*
 * Joins a number entry with an entry for its unit, converts between that unit and the caller's,
 * and checks numbers against limits. The displayed text is the source of a value: GetValue parses
 * it, checks it on request and then converts it, and SetValue goes the other way from value to
 * text. An edit is parsed and checked before the new text is shown, while choosing another unit
 * changes the labels and notifies the owner. Comparators take their limit from the texts of other
 * entries at the moment of the check.
 */
#include "widgets/ValueEntry.hpp"

#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/NumberTextHelpers.hpp"
#include "units/UnitsServices.hpp"
#include "units/ValueConversion.hpp"
#include "utils/ReportError.hpp"

#include <cmath>
#include <ios>
#include <limits>
#include <optional>
#include <stdexcept>

namespace smart {

namespace {

// The message of a failed unit conversion.
constexpr const char* RECALCULATION_ERROR = "Error while recalculating value.";

// A converted value as an integer, to the nearest one.
std::int32_t ToInt(double x)
{
    // The bounds are tested before rounding because a result outside the integer range could not
    // be stored: 2147483647.4 still rounds to the largest integer, 2147483647.5 would round past
    // it and is refused.
    if (!std::isfinite(x) || x < static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 0.5 ||
        x >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 0.5) {
        throw std::runtime_error(RECALCULATION_ERROR);
    }
    return static_cast<std::int32_t>(std::lround(x));
}

template <class T>
T ParseNumber(const std::wstring& text)
{
    if constexpr (std::is_same_v<T, double>) {
        return k6120::ParseDouble(text);
    } else {
        return k6120::ParseInt(text);
    }
}

// An entry's text read as a limit in the owner's unit; none when it cannot be read.
template <class T>
std::optional<double> ReadLimit(const ValueEntry<T>& entry, const ValueEntry<T>& owner)
{
    // The limit is read as a double even for integer entries, so the conversion loses no fraction:
    // 2 m against an owner in mm gives 2000. Without a unit at the owner the bare numbers are
    // compared. A failed parse or conversion gives no limit instead of an error, and the
    // comparators decide what that means.
    try {
        double x = k6120::ParseDouble(entry.GetText());
        if (!owner.GetUnit().IsNone()) {
            const k6120::Unit from = entry.GetUnit();
            const k6120::Unit to = owner.GetUnit();
            x = k6120::ConvertValueOrThrow(x, &from, &to);
        }
        return x;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// ---- NumEntry ----

template <class T>
T NumEntry<T>::CheckValue(T value)
{
    // The refusal is shown here, under the entry's label, and then thrown on, so that callers
    // still stop and need not report it again.
    try {
        m_checker.Check(value);
    } catch (const widgets::ValueCheckerException& e) {
        utils::ReportError(GetLabel(), e.GetMessage());
        throw;
    }
    return value;
}

template <class T>
bool NumEntry<T>::Edit(Display& display)
{
    // Without m_keepText the dialog opens empty instead of with the current text.
    std::wstring text = m_keepText ? GetText() : std::wstring();
    if (!EditNumberText(GetLabel(), text)) {
        return false;
    }
    try {
        const T value = ParseNumber<T>(text);
        if constexpr (!std::is_same_v<T, double>) {
            // An integer is shown as it was parsed, in its normal form; a double keeps the text
            // the user typed.
            text = k6120::FormatInt(value);
        }
        // The check comes before the assignment, so a refused value leaves both the stored number
        // and the displayed text as they were.
        CheckValue(value);
        m_value = value;
    } catch (...) {
        // A text that is no number is dropped silently; a refused value was reported above.
        return false;
    }
    display.SetValueText(std::move(text), true);
    return true;
}

// Reads the entry's text, offers one edit when reEdit is set, and falls back to defaultValue when
// the text is still no number. The result of Edit is not looked at: after a cancel the old text
// simply fails again. Only the stream failure of the parser is caught; other exceptions reach the
// caller.
double ParseEntryNumber(Entry& entry, bool reEdit, double defaultValue)
{
    try {
        return StringToDouble(entry.GetText());
    } catch (const std::ios_base::failure&) {
    }
    if (reEdit) {
        entry.Edit();
        try {
            return StringToDouble(entry.GetText());
        } catch (const std::ios_base::failure&) {
        }
    }
    return defaultValue;
}

// ---- ValueEntry ----

template <class T>
ValueEntry<T>::ValueEntry()
    : m_digits(k6120::ReadDisplaySettings().precisionGraph), m_ownUnitChosen(this, &ValueEntry::OnUnitChosen, false)
{
    // The callback holds this object's address, so the entry must stay where it was constructed.
    m_unitEntry.SetAfterEdit([this] { m_ownUnitChosen.Invoke(); });
}

template <class T>
bool ValueEntry<T>::Create(gui::Window* parent, const gui::Rect& entryRect, const gui::Rect& unitRect,
                           const Styles& styles, const k6120::Unit& unit, std::wstring name,
                           Entry::ChangeListener* changed, widgets::Ftion* unitChanged)
{
    if (!m_number.Create(parent, entryRect, styles.entry, L"")) {
        return false;
    }
    if (!m_unitEntry.Create(parent, unitRect, styles.unit, L"")) {
        return false;
    }
    // The name has to be stored before SetUnit, which builds the labels from it. The unitChanged
    // callback is kept as a plain pointer and must live as long as the user can choose a unit.
    m_name = std::move(name);
    m_unitChanged = unitChanged;
    m_number.SetChangeListener(changed);
    SetUnit(unit);
    return true;
}

template <class T>
bool ValueEntry<T>::CreateWithCaption(gui::Window* parent, const gui::Rect& captionRect, const gui::Rect& entryRect,
                                      const gui::Rect& unitRect, const Styles& styles, const k6120::Unit& unit,
                                      std::wstring name, Entry::ChangeListener* changed, widgets::Ftion* unitChanged)
{
    if (!Create(parent, entryRect, unitRect, styles, unit, std::move(name), changed, unitChanged)) {
        return false;
    }
    // The name was moved into Create, so the caption takes its text from the member.
    return m_caption.Create(parent, captionRect, styles.caption, m_name);
}

template <class T>
void ValueEntry<T>::SetUnit(const k6120::Unit& unit)
{
    m_unitEntry.SetValue(unit);
    UpdateLabel();
}

template <class T>
void ValueEntry<T>::SetShortName(std::wstring shortName)
{
    m_shortName = std::move(shortName);
    UpdateLabel();
}

template <class T>
void ValueEntry<T>::UpdateLabel()
{
    // The short name wins over the full one when there is one. The unit entry gets the bare name,
    // the number entry also the unit, as in "Speed [Hz]"; a unit without a symbol adds no
    // brackets.
    std::wstring label = m_shortName.empty() ? m_name : m_shortName;
    m_unitEntry.SetLabel(label);
    const std::wstring symbol = UnitValueText(GetUnit());
    if (!symbol.empty()) {
        label += L" [" + symbol + L"]";
    }
    m_number.SetLabel(std::move(label));
}

template <class T>
void ValueEntry<T>::OnUnitChosen()
{
    // The number stays as it is and is read in the new unit from now on.
    UpdateLabel();
    if (m_unitChanged != nullptr) {
        m_unitChanged->Invoke();
    }
}

template <class T>
T ValueEntry<T>::GetValue(const k6120::Unit& target, bool check)
{
    T value = ParseNumber<T>(m_number.GetText());
    // The check runs before the conversion, so limits apply in the unit the user sees and not in
    // the target unit.
    if (check) {
        m_number.CheckValue(value);
    }
    if (target.IsNone()) {
        return value;
    }
    const k6120::Unit from = GetUnit();
    const double converted = k6120::ConvertValueOrThrow(static_cast<double>(value), &from, &target);
    if constexpr (std::is_same_v<T, double>) {
        return converted;
    } else {
        return ToInt(converted);
    }
}

// Returns the number in the entry's own unit, without a limit check. With edit set, an unreadable
// text opens the editor once; if the text is still unreadable after that, the parser's exception
// goes to the caller.
template <class T>
double ValueEntry<T>::GetValueOrEdit(bool edit)
    requires std::same_as<T, double>
{
    try {
        return k6120::ParseDouble(m_number.GetText());
    } catch (const std::ios_base::failure&) {
        if (!edit) {
            throw;
        }
    }
    m_number.Edit();
    return k6120::ParseDouble(m_number.GetText());
}

template <class T>
T ValueEntry<T>::GetValueOrEdit(const k6120::Unit& target)
    requires std::same_as<T, std::int32_t>
{
    try {
        return GetValue(target, true);
    } catch (...) {
    }
    // Any failure of the first read leads here: an unreadable text, a refused value or an
    // impossible conversion. The second read leaves out the check because Edit has made it for a
    // value it accepted; after a cancel the old text is read again, and one that is no number
    // throws.
    m_number.Edit();
    return GetValue(target, false);
}

template <class T>
void ValueEntry<T>::SetValue(T value, const k6120::Unit& unit)
{
    double x = static_cast<double>(value);
    // A missing value is shown as an empty text and must be caught before the conversion, which
    // would treat its marker as a number.
    if (std::isnan(x) || k6120::IsNoValue(x)) {
        Clear();
        return;
    }
    // A value passed without a unit is taken to be in the entry's unit already.
    if (!unit.IsNone()) {
        const k6120::Unit to = GetUnit();
        x = k6120::ConvertValueOrThrow(x, &unit, &to);
    }
    // The conversion can itself give not-a-number: a double entry then shows an empty text, while
    // ToInt throws for an integer entry.
    if constexpr (std::is_same_v<T, double>) {
        m_number.SetValueText(std::isnan(x) ? std::wstring() : k6120::FormatNumber(x, m_digits, m_cut, false, m_extra), true);
    } else {
        m_number.SetValueText(k6120::FormatInt(ToInt(x)), true);
    }
}

template <class T>
void ValueEntry<T>::Clear()
{
    m_number.SetValueText(std::wstring(), true);
}

// ---- Comparators ----

template <class T>
ValueEntryComparator<T>::ValueEntryComparator(const ValueEntry<T>* owner, const ValueEntry<T>* other,
                                              widgets::ValueCheckerLimit<T>* target)
    : m_owner(owner), m_other(other), m_target(target)
{
}

template <class T>
void ValueEntryComparator<T>::Check(T value)
{
    if (m_owner == nullptr || m_other == nullptr || !m_target) {
        return;
    }
    // The limit is read anew for each check, so it follows later edits of the other entry's number
    // or unit. While that entry is empty or unreadable, the value passes.
    const std::optional<double> limit = ReadLimit(*m_other, *m_owner);
    if (!limit) {
        return;
    }
    m_target->SetLimit(static_cast<T>(*limit));
    m_target->Check(value);
}

template <class T>
ValueEntryComparatorAdd<T>::ValueEntryComparatorAdd(const ValueEntry<T>* owner, const ValueEntry<T>* first,
                                                    const ValueEntry<T>* second, widgets::ValueCheckerLimit<T>* target)
    : m_owner(owner), m_first(first), m_second(second), m_target(target)
{
}

template <class T>
void ValueEntryComparatorAdd<T>::Check(T value)
{
    if (m_owner == nullptr || m_first == nullptr || m_second == nullptr || !m_target) {
        return;
    }
    const std::optional<double> first = ReadLimit(*m_first, *m_owner);
    const std::optional<double> second = ReadLimit(*m_second, *m_owner);
    if (!first && !second) {
        return;
    }
    // A missing part counts as 0, so 5 and an empty entry give the limit 5, and 5 and 3 give 8;
    // only when both are missing does the value pass unchecked.
    const double limit = first.value_or(0.0) + second.value_or(0.0);
    // The message is set before the check so that a refusal names the two entries instead of the
    // computed number.
    m_target->SetMessage(L"\"" + m_first->GetName() + L" + " + m_second->GetName() + L"\"");
    m_target->SetLimit(static_cast<T>(limit));
    m_target->Check(value);
}

template <class T>
ValueEntryComparatorSub<T>::ValueEntryComparatorSub(const ValueEntry<T>* owner, const ValueEntry<T>* first,
                                                    const ValueEntry<T>* second, widgets::ValueCheckerLimit<T>* target)
    : m_owner(owner), m_first(first), m_second(second), m_target(target)
{
}

template <class T>
void ValueEntryComparatorSub<T>::Check(T value)
{
    if (m_owner == nullptr || m_first == nullptr || m_second == nullptr || !m_target) {
        return;
    }
    const std::optional<double> first = ReadLimit(*m_first, *m_owner);
    // Without the first entry there is nothing to subtract from, so the value passes; a missing
    // second entry counts as 0. With 10 and 3 the limit is 7, with 10 and an empty entry it is 10.
    if (!first) {
        return;
    }
    const std::optional<double> second = ReadLimit(*m_second, *m_owner);
    const double limit = *first - second.value_or(0.0);
    m_target->SetMessage(L"\"" + m_first->GetName() + L" - " + m_second->GetName() + L"\"");
    m_target->SetLimit(static_cast<T>(limit));
    m_target->Check(value);
}

template <class T>
void CopyConverted(ValueEntry<T>& source, ValueEntry<T>& target)
{
    T value{};
    try {
        // The number is taken as it stands in the source's unit; SetValue converts it to the
        // target's. A source that is unreadable or refused clears both entries, so no old number
        // stays in the target.
        value = source.GetValue(k6120::Unit(), true);
    } catch (...) {
        source.Clear();
        target.Clear();
        return;
    }
    try {
        target.SetValue(value, source.GetUnit());
    } catch (...) {
        // Here the source is valid and keeps its text; only the target, which cannot show the
        // value, is emptied.
        target.Clear();
    }
}

template class NumEntry<double>;
template class NumEntry<std::int32_t>;
template class ValueEntry<double>;
template class ValueEntry<std::int32_t>;
// The comparators exist for double entries only; an integer comparator would need its own
// instantiation here.
template class ValueEntryComparator<double>;
template class ValueEntryComparatorAdd<double>;
template class ValueEntryComparatorSub<double>;
template void CopyConverted<double>(ValueEntry<double>&, ValueEntry<double>&);
template void CopyConverted<std::int32_t>(ValueEntry<std::int32_t>&, ValueEntry<std::int32_t>&);

}  // namespace smart
