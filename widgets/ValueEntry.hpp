#pragma once

#include "units/Unit.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/SmartControls.hpp"
#include "widgets/ValueChecker.hpp"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

// Number fields of the forms built in code (calculator pages, the advanced balancer): a number
// entry typed on the numeric keypad and checked by its owned checkers, the value entry that pairs
// one with a unit field, and the comparators whose limit follows other value entries of the same
// form. The entries a comparator reads are not owned; they live as long as the form.
// User-interface thread.
namespace smart {

// A number typed in the number dialog. Its text is the number; the checkers (owned) run on every
// confirmed value. A text that is no number is dropped without a word; a refused value is
// reported in an error box; either way the shown text stays.
template <class T>
class NumEntry : public Entry {
public:
    // Takes ownership; the entry deletes its checkers when it ends.
    void AddChecker(widgets::ValueChecker<T>* checker) { m_checker.Add(checker); }
    widgets::ValueCheckerCompound<T>& GetChecker() { return m_checker; }
    // The dialog opens with the shown text (true) or empty (false, the default).
    void SetKeepText(bool keep) { m_keepText = keep; }
    bool GetKeepText() const { return m_keepText; }
    // The last value an edit accepted.
    T GetValue() const { return m_value; }

    // Runs the checkers; a refusal shows "label: message" under "Error" and is thrown on.
    T CheckValue(T value);
    using Entry::Edit;
    // Integers are shown as read ("007" becomes "7"), real numbers as typed.
    bool Edit(Display& display) override;

private:
    widgets::ValueCheckerCompound<T> m_checker;
    T m_value{};
    bool m_keepText = false;
};

// The entry's text read as a real number in the "C" conventions ("12abc" is 12). When it holds
// none: with reEdit the entry's editor opens once more (no can-edit check, no listener) and the
// new text is read; the default when that fails too.
double ParseEntryNumber(Entry& entry, bool reEdit, double defaultValue);

// A labelled number with a unit the user may choose from a list. The number is read in any unit
// and computed values are written back converted into the entry's unit.
// How the parts of a value entry look (the same for both number types).
struct ValueEntryStyles {
    Display::Colors entry;
    Display::Colors unit;
    Display::Colors caption;
};

template <class T>
class ValueEntry {
public:
    using Styles = ValueEntryStyles;

    ValueEntry();
    ValueEntry(const ValueEntry&) = delete;
    ValueEntry& operator=(const ValueEntry&) = delete;

    // The number field and the unit field (a form places them with its percent layout). The
    // change listener is told after an accepted edit of the number; unitChanged (not owned, may
    // be null) runs after the user chose another unit.
    bool Create(gui::Window* parent, const gui::Rect& entryRect, const gui::Rect& unitRect, const Styles& styles,
                const k6120::Unit& unit, std::wstring name, Entry::ChangeListener* changed, widgets::Ftion* unitChanged);
    // The same with a caption display showing the name.
    bool CreateWithCaption(gui::Window* parent, const gui::Rect& captionRect, const gui::Rect& entryRect,
                           const gui::Rect& unitRect, const Styles& styles, const k6120::Unit& unit, std::wstring name,
                           Entry::ChangeListener* changed, widgets::Ftion* unitChanged);

    // Shows the unit and makes the number's label "name [symbol]" (just the name without symbol).
    void SetUnit(const k6120::Unit& unit);
    const k6120::Unit& GetUnit() const { return m_unitEntry.GetValue(); }
    // The units offered when the unit field is clicked (not owned); none: a click does nothing.
    void SetUnitList(const k6120::Unit* units, int count) { m_unitEntry.SetList(units, count); }
    const std::wstring& GetName() const { return m_name; }
    // Used instead of the name in the number's label when not empty.
    void SetShortName(std::wstring shortName);
    const std::wstring& GetText() const { return m_number.GetText(); }

    // The number read from the text, checked when check is set (a refusal shows its error box),
    // converted into target unless it is the no-unit value. Throws when the text is no number,
    // the value is refused or the units do not convert.
    T GetValue(const k6120::Unit& target, bool check);
    // The number as typed; with edit, a text that is no number opens the editor once and the
    // edited text is read (which may throw again).
    double GetValueOrEdit(bool edit)
        requires std::same_as<T, double>;
    // Read as GetValue with the checkers; on any failure the editor opens once and the value is
    // read again without them (which may throw).
    T GetValueOrEdit(const k6120::Unit& target)
        requires std::same_as<T, std::int32_t>;
    // Converts from unit into the entry's unit unless it is the no-unit value (throws when they do
    // not convert). Not-a-number and the no-value marker show an empty text.
    void SetValue(T value, const k6120::Unit& unit);
    void Clear();
    // Result fields are read-only.
    void SetEditable(bool editable) { m_number.SetEditable(editable); }
    void SetDigits(int digits) { m_digits = digits; }
    // How written values are formatted (FormatNumber's cut and extra flags; both off by default):
    // extra shows small values with one or two more decimals (0.0159155 at 6 digits).
    void SetNumberFormat(bool cut, bool extra)
    {
        m_cut = cut;
        m_extra = extra;
    }
    int GetDigits() const { return m_digits; }

    NumEntry<T>& Number() { return m_number; }
    UnitEntry& UnitField() { return m_unitEntry; }
    Display& Caption() { return m_caption; }

private:
    void OnUnitChosen();
    void UpdateLabel();

    std::wstring m_name;
    std::wstring m_shortName;
    NumEntry<T> m_number;
    UnitEntry m_unitEntry;
    widgets::Ftion* m_unitChanged = nullptr;
    int m_digits;
    bool m_cut = false;
    bool m_extra = false;
    widgets::FtionVoid<ValueEntry> m_ownUnitChosen;
    Display m_caption;
};

// The value of another entry as a limit of the owner's value, in the owner's unit at the moment
// of the check. An other entry that cannot be read passes every value. Owns its target.
template <class T>
class ValueEntryComparator : public widgets::ValueChecker<T> {
public:
    ValueEntryComparator(const ValueEntry<T>* owner, const ValueEntry<T>* other, widgets::ValueCheckerLimit<T>* target);
    void Check(T value) override;

private:
    const ValueEntry<T>* m_owner;
    const ValueEntry<T>* m_other;
    std::unique_ptr<widgets::ValueCheckerLimit<T>> m_target;
};

// The sum of two entries as the limit, named "first + second". One readable entry alone is the
// limit; none readable passes.
template <class T>
class ValueEntryComparatorAdd : public widgets::ValueChecker<T> {
public:
    ValueEntryComparatorAdd(const ValueEntry<T>* owner, const ValueEntry<T>* first, const ValueEntry<T>* second,
                            widgets::ValueCheckerLimit<T>* target);
    void Check(T value) override;

private:
    const ValueEntry<T>* m_owner;
    const ValueEntry<T>* m_first;
    const ValueEntry<T>* m_second;
    std::unique_ptr<widgets::ValueCheckerLimit<T>> m_target;
};

// The difference of two entries as the limit, named "first - second". An unreadable second
// leaves the first alone; an unreadable first passes.
template <class T>
class ValueEntryComparatorSub : public widgets::ValueChecker<T> {
public:
    ValueEntryComparatorSub(const ValueEntry<T>* owner, const ValueEntry<T>* first, const ValueEntry<T>* second,
                            widgets::ValueCheckerLimit<T>* target);
    void Check(T value) override;

private:
    const ValueEntry<T>* m_owner;
    const ValueEntry<T>* m_first;
    const ValueEntry<T>* m_second;
    std::unique_ptr<widgets::ValueCheckerLimit<T>> m_target;
};

// The source's value (checked, in its own unit) written into the target in the target's unit.
// An unreadable source clears both; a target whose unit does not convert is cleared.
template <class T>
void CopyConverted(ValueEntry<T>& source, ValueEntry<T>& target);

// Every entry whose text is empty takes the unit.
template <class T>
void PropagateUnit(const k6120::Unit& unit, std::span<ValueEntry<T>* const> entries)
{
    for (ValueEntry<T>* entry : entries) {
        if (entry != nullptr && entry->GetText().empty()) {
            entry->SetUnit(unit);
        }
    }
}

template <class T>
void PropagateUnit(const k6120::Unit& unit, std::initializer_list<ValueEntry<T>*> entries)
{
    PropagateUnit<T>(unit, std::span<ValueEntry<T>* const>(entries.begin(), entries.size()));
}

extern template class NumEntry<double>;
extern template class NumEntry<std::int32_t>;
extern template class ValueEntry<double>;
extern template class ValueEntry<std::int32_t>;
extern template class ValueEntryComparator<double>;
extern template class ValueEntryComparatorAdd<double>;
extern template class ValueEntryComparatorSub<double>;
extern template void CopyConverted<double>(ValueEntry<double>&, ValueEntry<double>&);
extern template void CopyConverted<std::int32_t>(ValueEntry<std::int32_t>&, ValueEntry<std::int32_t>&);

}  // namespace smart
