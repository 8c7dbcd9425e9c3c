#pragma once

#include <string>
#include <string_view>

// The translatable texts that the unit, number and date helpers show. Each is a member of a
// text section; its English default is kept in the one table of UnitsTexts.cpp and the current
// text is asked through UnitsServices::translateText.
namespace k6120 {

enum class UnitsTextId {
    HourShortcut,          // Common / hourShortcut
    MinuteShortcut,        // Common / minuteShortcut
    SecondShortcut,        // Common / secondShortcut
    DayShortcut,           // DateFormat / DayShortcut
    MonthShortcut,         // DateFormat / MonthShortcut
    YearShortcut,          // DateFormat / YearShortcut
    FminNone,              // MeasDlg / FminNone
    ByFmax,                // MeasDlg / byfmax
    Undef,                 // MeasDlg / undef
    SameAsBalancingSpeed,  // BalancerRotorDlg / sameasbalancingspeed
    Minutes,               // RunupGlobalsTimeUnits / minutes (parameter dictionary "minutes")
    Seconds,               // RunupGlobalsTimeUnits / seconds (parameter dictionary "seconds")
    User,                  // MeasDlg / user (parameter dictionary "user")
};

struct UnitsTextEntry {
    UnitsTextId id;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* english;
};

std::wstring GetUnitsText(UnitsTextId id);
const UnitsTextEntry& GetUnitsTextEntry(UnitsTextId id);

// Text section Common: the long name of a unit (key and default = its English name; ids 0, 1,
// 16 and 17 are not translated) and of an SI prefix (index 4 has none).
std::wstring GetUnitLongName(int unitId);
std::wstring GetPrefixLongName(int prefixIndex);

}  // namespace k6120
