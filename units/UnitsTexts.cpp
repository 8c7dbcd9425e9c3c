#include "units/UnitsTexts.hpp"

#include "units/Unit.hpp"
#include "units/UnitsServices.hpp"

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

std::wstring Translate(std::wstring_view section, std::wstring_view key, std::wstring_view english)
{
    const auto services = GetUnitsServices();
    if (services->translateText && !section.empty()) {
        if (auto text = services->translateText(section, key)) {
            return *text;
        }
    }
    return std::wstring(english);
}

}  // namespace

const UnitsTextEntry& GetUnitsTextEntry(UnitsTextId id)
{
    static_assert(std::size(TEXTS) == static_cast<std::size_t>(UnitsTextId::User) + 1);
    return TEXTS[static_cast<std::size_t>(id)];
}

std::wstring GetUnitsText(UnitsTextId id)
{
    const auto& entry = GetUnitsTextEntry(id);
    return Translate(entry.section, entry.key, entry.english);
}

std::wstring GetUnitLongName(int unitId)
{
    const std::wstring_view name = GetUnitInfo(unitId).name;
    const bool translated = unitId >= 2 && unitId < UNIT_COUNT && unitId != 16 && unitId != 17;
    return translated ? Translate(L"Common", name, name) : std::wstring(name);
}

std::wstring GetPrefixLongName(int prefixIndex)
{
    const std::wstring_view name = GetPrefixName(prefixIndex);
    const bool translated = prefixIndex >= 0 && prefixIndex < PREFIX_COUNT && prefixIndex != PREFIX_NONE;
    return translated ? Translate(L"Common", name, name) : std::wstring(name);
}

}  // namespace k6120
