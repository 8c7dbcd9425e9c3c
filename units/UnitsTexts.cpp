/*
 * Resolves text ids, unit ids and prefix indexes to the text to show. Translatable ones go through
 * Translate, which tries the registered hook, then the text section member, then the English
 * default. TEXTS and MEMBERS are read by position with the enum value as index, so both tables and
 * the enum must keep the same order.
 */
#include "units/UnitsTexts.hpp"

#include "units/Unit.hpp"
#include "units/UnitsServices.hpp"
#include "text/TextCatalogue.hpp"

#include <iterator>

namespace k6120 {
namespace {

// English defaults, by text section and key.
constexpr UnitsTextEntry TEXTS[] = {
    {UnitsTextId::HourShortcut, L"Common", L"hourShortcut", L"h"},
    {UnitsTextId::MinuteShortcut, L"Common", L"minuteShortcut", L"m"},
    {UnitsTextId::SecondShortcut, L"Common", L"secondShortcut", L"s"},
    {UnitsTextId::DayShortcut, L"DateFormat", L"DayShortcut", L"dd"},
    {UnitsTextId::MonthShortcut, L"DateFormat", L"MonthShortcut", L"mm"},
    {UnitsTextId::YearShortcut, L"DateFormat", L"YearShortcut", L"yyyy"},
    {UnitsTextId::FminNone, L"MeasDlg", L"FminNone", L"none"},
    {UnitsTextId::ByFmax, L"MeasDlg", L"byfmax", L"by fmax"},
    {UnitsTextId::Undef, L"MeasDlg", L"undef", L"undef"},
    {UnitsTextId::SameAsBalancingSpeed, L"BalancerRotorDlg", L"sameasbalancingspeed", L"same as balancing speed"},
    {UnitsTextId::Minutes, L"RunupGlobalsTimeUnits", L"minutes", L"minutes"},
    {UnitsTextId::Seconds, L"RunupGlobalsTimeUnits", L"seconds", L"seconds"},
    {UnitsTextId::User, L"MeasDlg", L"user", L"user"},
};

// The text section members that hold these texts, in the order of TEXTS.
const std::wstring* const MEMBERS[] = {
    &texts::Common.hourShortcut,   &texts::Common.minuteShortcut,  &texts::Common.secondShortcut,
    &texts::DateFormat.DayShortcut, &texts::DateFormat.MonthShortcut, &texts::DateFormat.YearShortcut,
    &texts::MeasDlg.FminNone,      &texts::MeasDlg.byfmax,          &texts::MeasDlg.undef,
    &texts::BalancerRotorDlg.sameasbalancingspeed, &texts::RunupGlobalsTimeUnits.minutes,
    &texts::RunupGlobalsTimeUnits.seconds, &texts::MeasDlg.user,
};

// A registered hook wins (tests); else the section member's current text; else the English text.
std::wstring Translate(std::wstring_view section, std::wstring_view key, std::wstring_view english,
                       const std::wstring* member)
{
    const auto services = GetUnitsServices();
    if (services->translateText && !section.empty()) {
        // Only nullopt falls through to the member; an empty string from the hook is returned as
        // the answer.
        if (auto text = services->translateText(section, key)) {
            return *text;
        }
    }
    if (member != nullptr && !member->empty()) {
        return *member;
    }
    return std::wstring(english);
}

}  // namespace

const UnitsTextEntry& GetUnitsTextEntry(UnitsTextId id)
{
    // User must stay the last id for this count to cover the enum. The check sees the number of
    // rows only: two swapped rows still compile and return each other's text.
    static_assert(std::size(TEXTS) == static_cast<std::size_t>(UnitsTextId::User) + 1);
    return TEXTS[static_cast<std::size_t>(id)];
}

std::wstring GetUnitsText(UnitsTextId id)
{
    const auto& entry = GetUnitsTextEntry(id);
    // A text added to TEXTS needs its member at the same position in MEMBERS; the sizes are
    // compared here, the order is not.
    static_assert(std::size(MEMBERS) == std::size(TEXTS));
    return Translate(entry.section, entry.key, entry.english, MEMBERS[static_cast<std::size_t>(id)]);
}

std::wstring GetUnitLongName(int unitId)
{
    const std::wstring_view name = GetUnitInfo(unitId).name;
    // The range test also keeps the index into UnitLongNames within the ids of the unit table.
    const bool translated = unitId >= 2 && unitId < UNIT_COUNT && unitId != 16 && unitId != 17;
    // The English name serves as both key and default, so renaming a unit also changes the key the
    // hook is asked for.
    return translated ? Translate(L"Common", name, name, &texts::UnitLongNames[static_cast<std::size_t>(unitId)])
                      : std::wstring(name);
}

std::wstring GetPrefixLongName(int prefixIndex)
{
    const std::wstring_view name = GetPrefixName(prefixIndex);
    const bool translated = prefixIndex >= 0 && prefixIndex < PREFIX_COUNT && prefixIndex != PREFIX_NONE;
    return translated ? Translate(L"Common", name, name, &texts::PrefixNames[static_cast<std::size_t>(prefixIndex)])
                      : std::wstring(name);
}

}  // namespace k6120
