/*
 * Builds date, clock, duration and axis-label texts as well as the stamped names of files and
 * folders. The forms for a whole FILETIME date or time split it into calendar fields and hand
 * these to FormatDate and FormatTime, where the user's date order and the choice between the 12-
 * and 24-hour clock are applied. Durations go through SplitDuration instead and ignore the date
 * format. No state is kept here: the date format, the translated unit letters and the optional
 * service hooks are asked for while a text is built.
 */
#include "units/DateText.hpp"

#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"
#include "units/KindTexts.hpp"
#include "units/NumberText.hpp"
#include "units/UnitsServices.hpp"
#include "units/UnitsTexts.hpp"

#include <cmath>
#include <vector>

namespace k6120 {
namespace {

using platform::FormatWide;

int DateFormatSetting() { return ReadDisplaySettings().dateFormat; }

// The 12-hour clock of date format 2: 0 → 12 a.m., 12 → 12 p.m., 13..23 → 1..11 p.m.
struct ClockHour {
    int hour;
    const wchar_t* suffix;
};

// Expects 0 to 23 and does not check it. Midnight and noon need cases of their own, because
// neither passing the hour through nor subtracting 12 would give 12 for them.
ClockHour TwelveHour(int hour)
{
    if (hour == 0) {
        return {12, L"a.m."};
    }
    if (hour < 12) {
        return {hour, L"a.m."};
    }
    if (hour == 12) {
        return {12, L"p.m."};
    }
    return {hour - 12, L"p.m."};
}

struct DurationParts {
    long long hours;
    long long minutes;
    long long seconds;
    long long milliseconds;
};

// Splits 100 ns ticks by integer division, so fractions are cut off, not rounded, and hours have
// no upper limit. 36,615,000,000 ticks are 3661 whole seconds, hence 1 h, 1 min, 1 s, and the tick
// remainder gives 500 ms.
DurationParts SplitDuration(std::int64_t ticks)
{
    const long long totalSeconds = ticks / 10'000'000;
    const long long totalMinutes = totalSeconds / 60;
    return {totalMinutes / 60, totalMinutes % 60, totalSeconds % 60, (ticks / 10'000) % 1000};
}

std::wstring Letter(UnitsTextId id) { return GetUnitsText(id); }

}  // namespace

std::wstring FormatDate(int year, int month, int day)
{
    // Two-digit years belong to this century: 24 becomes 2024, while 1999 stays as it is.
    if (year < 100) {
        year += 2000;
    }
    switch (DateFormatSetting()) {
    case 1: return FormatWide(L"%04d/%02d/%02d", year, month, day);
    case 2: return FormatWide(L"%02d/%02d/%04d", month, day, year);
    default: return FormatWide(L"%02d.%02d.%04d", day, month, year);
    }
}

std::wstring FormatDateOfFileTime(FileTime t) { return FormatDateOfSystemTime(platform::FileTimeToSystemTime(t)); }

std::wstring FormatDateOfSystemTime(const SystemTime& t) { return FormatDate(t.wYear, t.wMonth, t.wDay); }

std::wstring FormatHour(int hour)
{
    if (DateFormatSetting() != 2) {
        return FormatWide(L"%02d", hour);
    }
    const ClockHour h = TwelveHour(hour);
    return FormatWide(L"%02d%s", h.hour, h.suffix);
}

std::wstring FormatHourMinute(int hour, int minute)
{
    if (DateFormatSetting() != 2) {
        return FormatWide(L"%02d:%02d", hour, minute);
    }
    const ClockHour h = TwelveHour(hour);
    return FormatWide(L"%02d:%02d%s", h.hour, minute, h.suffix);
}

std::wstring FormatTime(int hour, int minute, int second)
{
    if (DateFormatSetting() != 2) {
        return FormatWide(L"%02d:%02d:%02d", hour, minute, second);
    }
    const ClockHour h = TwelveHour(hour);
    return FormatWide(L"%02d:%02d:%02d%s", h.hour, minute, second, h.suffix);
}

std::wstring FormatTimeMs(int hour, int minute, int second, int millisecond)
{
    if (DateFormatSetting() != 2) {
        return FormatWide(L"%02d:%02d:%02d.%03d", hour, minute, second, millisecond);
    }
    const ClockHour h = TwelveHour(hour);
    return FormatWide(L"%02d:%02d:%02d.%03d%s", h.hour, minute, second, millisecond, h.suffix);
}

std::wstring FormatTimeOfFileTime(FileTime t) { return FormatTimeOfSystemTime(platform::FileTimeToSystemTime(t)); }

std::wstring FormatTimeOfSystemTime(const SystemTime& t) { return FormatTime(t.wHour, t.wMinute, t.wSecond); }

std::wstring FormatDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return FormatDate(year, month, day) + L" " + FormatTime(hour, minute, second);
}

std::wstring FormatFileTime(FileTime t) { return FormatFileTime(platform::FileTimeToSystemTime(t)); }

std::wstring FormatFileTime(const SystemTime& t)
{
    return FormatDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// The six fields must be in the order year, month, day, hour, minute, second.
std::wstring FormatFileTime(const int (&f)[6]) { return FormatDateTime(f[0], f[1], f[2], f[3], f[4], f[5]); }

// The part number climbs from fine to coarse: 0 is seconds with milliseconds, 6 the year alone.
// Parts 2 and 3 follow the user's clock through the hour helpers, so date format 2 adds the a.m.
// or p.m. suffix there.
std::wstring FormatFileTimePart(FileTime ft, int part)
{
    const SystemTime t = platform::FileTimeToSystemTime(ft);
    const bool yearFirst = DateFormatSetting() == 1;
    switch (part) {
    case 0: return FormatWide(L"%02d.%03d", t.wSecond, t.wMilliseconds);
    case 1: return FormatWide(L"%02d:%02d", t.wMinute, t.wSecond);
    case 2: return FormatHourMinute(t.wHour, t.wMinute);
    case 3: return FormatWide(L"%02d/%s", t.wDay, FormatHour(t.wHour));
    case 4: return yearFirst ? FormatWide(L"%02d/%02d", t.wMonth, t.wDay) : FormatWide(L"%02d.%02d", t.wDay, t.wMonth);
    case 5:
        return yearFirst ? FormatWide(L"%04d/%02d", t.wYear, t.wMonth) : FormatWide(L"%02d.%04d", t.wMonth, t.wYear);
    case 6: return FormatWide(L"%04d", t.wYear);
    default: return std::wstring(UnknownCodeText);
    }
}

std::wstring GetAmPmText(const int* value)
{
    if (value == nullptr) {
        return std::wstring(AbsentValueText);
    }
    return *value == 1 ? L"p.m." : L"a.m.";
}

// Describes the order FormatDate uses, with translated letters in place of digits. An unlisted
// format gives UnknownCodeText here, whereas FormatDate falls back to day.month.year.
std::wstring GetDateFormatText(const int* dateFormat)
{
    if (dateFormat == nullptr) {
        return std::wstring(AbsentValueText);
    }
    const std::wstring dd = GetUnitsText(UnitsTextId::DayShortcut);
    const std::wstring mm = GetUnitsText(UnitsTextId::MonthShortcut);
    const std::wstring yyyy = GetUnitsText(UnitsTextId::YearShortcut);
    switch (*dateFormat) {
    case 0: return FormatWide(L"%s.%s.%s", dd, mm, yyyy);
    case 1: return FormatWide(L"%s/%s/%s", yyyy, mm, dd);
    case 2: return FormatWide(L"%s/%s/%s", mm, dd, yyyy);
    default: return std::wstring(UnknownCodeText);
    }
}

// With date format 0, "2024_3_5_14_7_9" becomes "05.03.2024 14:07:09". The numbers are only
// checked to be 32-bit integers, not to form a real calendar date.
bool FormatDateTimeList(std::wstring_view text, std::wstring& out)
{
    std::vector<int> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(L'_', start);
        const auto piece = text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        const auto value = platform::ParseInt64Exact(piece);
        // The range test has to come before the narrowing cast below. The size test refuses a
        // thirteenth number at once, so a long text is not parsed to its end.
        if (!value || *value < INT32_MIN || *value > INT32_MAX || numbers.size() >= 12) {
            return false;
        }
        numbers.push_back(static_cast<int>(*value));
        // Tested only after the piece is stored, so the number behind the last separator still
        // counts.
        if (end == std::wstring_view::npos) {
            break;
        }
        start = end + 1;
    }
    // Reads six numbers from `at` on without a bounds check; call it only once the list is known
    // to be long enough.
    const auto dateTime = [&numbers](std::size_t at) {
        return FormatDateTime(numbers[at], numbers[at + 1], numbers[at + 2], numbers[at + 3], numbers[at + 4],
                              numbers[at + 5]);
    };
    if (numbers.size() == 6) {
        out = dateTime(0);
        return true;
    }
    if (numbers.size() == 12) {
        out = FormatWide(L"%s (%s)", dateTime(0), dateTime(6));
        return true;
    }
    return false;
}

// Two digits are a minimum width, not a limit: 100 hours give "100:00:00".
std::wstring FormatDuration(std::int64_t ticks)
{
    const DurationParts d = SplitDuration(ticks);
    return FormatWide(L"%02d:%02d:%02d", d.hours, d.minutes, d.seconds);
}

std::wstring FormatDurationMs(std::int64_t ticks)
{
    const DurationParts d = SplitDuration(ticks);
    return FormatWide(L"%02d:%02d:%02d.%03d", d.hours, d.minutes, d.seconds, d.milliseconds);
}

// Leading units that are zero are left out, but zeros after the first shown unit stay. 90 s show
// minutes and seconds (01, 30); 3605 s show all three (01, 00, 05).
std::wstring FormatDurationUnits(std::int64_t ticks)
{
    const DurationParts d = SplitDuration(ticks);
    const std::wstring h = Letter(UnitsTextId::HourShortcut);
    const std::wstring m = Letter(UnitsTextId::MinuteShortcut);
    const std::wstring s = Letter(UnitsTextId::SecondShortcut);
    if (d.hours > 0) {
        return FormatWide(L"%02d%s%02d%s%02d%s", d.hours, h, d.minutes, m, d.seconds, s);
    }
    if (d.minutes > 0) {
        return FormatWide(L"%02d%s%02d%s", d.minutes, m, d.seconds, s);
    }
    return FormatWide(L"%02d%s", d.seconds, s);
}

// Same choice of units as FormatDurationUnits, with the milliseconds always attached to the
// seconds.
std::wstring FormatDurationUnitsMs(std::int64_t ticks)
{
    const DurationParts d = SplitDuration(ticks);
    const std::wstring h = Letter(UnitsTextId::HourShortcut);
    const std::wstring m = Letter(UnitsTextId::MinuteShortcut);
    const std::wstring s = Letter(UnitsTextId::SecondShortcut);
    if (d.hours > 0) {
        return FormatWide(L"%02d%s%02d%s%02d.%03d%s", d.hours, h, d.minutes, m, d.seconds, d.milliseconds, s);
    }
    if (d.minutes > 0) {
        return FormatWide(L"%02d%s%02d.%03d%s", d.minutes, m, d.seconds, d.milliseconds, s);
    }
    return FormatWide(L"%02d.%03d%s", d.seconds, d.milliseconds, s);
}

// Picks the largest unit an axis needs, in the numbering FormatTimeAxisLabel takes as `scale`: 2
// for minutes, 3 for hours. Exactly 60 s already gives 2. A NaN fails every comparison and ends up
// as 3.
int GetTimeScale(double seconds)
{
    if (seconds < 1.0) {
        return 0;
    }
    if (seconds < 60.0) {
        return 1;
    }
    return seconds < 3600.0 ? 2 : 3;
}

// Hours are shown on the 24-hour clock whatever the date format; only the date classes follow the
// user's order. A class outside 0 to 5 falls through to the year.
std::wstring FormatDateTick(FileTime ft, int dateClass)
{
    const SystemTime t = platform::FileTimeToSystemTime(ft);
    switch (dateClass) {
    case 0: return FormatWide(L"%02d.%03d", t.wSecond, t.wMilliseconds);
    case 1: return FormatWide(L"%02d:%02d", t.wMinute, t.wSecond);
    case 2:
    case 3: return FormatWide(L"%02d:%02d", t.wHour, t.wMinute);
    case 4:
    case 5: return FormatDate(t.wYear, t.wMonth, t.wDay);
    default: return FormatWide(L"%04d", t.wYear);
    }
}

// `scale` sets the largest unit shown and `part` the smallest: 0 milliseconds, 1 seconds, 2
// minutes, otherwise hours. For x = 3725.5 the fields are h 1, m 2, s 5, ms 500; scale 3 shows
// them all with part 0, while scale 2 leaves out the hour and so suits values below 3600.
std::wstring FormatTimeAxisLabel(double x, int scale, int part)
{
    // A tick beyond what an int of seconds holds (or not a number) has no clock label; the
    // conversion below would be undefined for it.
    if (!std::isfinite(x) || x >= 2147483648.0 || x <= -2147483649.0) {
        return std::wstring();
    }
    // The cast cuts toward zero, so a fraction beyond either end of the int range still fits; that
    // is why the limits above lie one past INT_MAX and INT_MIN.
    const int total = static_cast<int>(x);
    const int h = total / 3600;
    const int m = total / 60 - h * 60;
    const int s = total % 60;
    // Cut off rather than rounded, so the field cannot reach 1000 and would never need a carry
    // into the seconds.
    const int ms = static_cast<int>((x - total) * 1000);
    const std::wstring hl = Letter(UnitsTextId::HourShortcut);
    const std::wstring ml = Letter(UnitsTextId::MinuteShortcut);
    const std::wstring sl = Letter(UnitsTextId::SecondShortcut);
    const bool small = scale <= 1;
    switch (part) {
    case 0:
        if (small) {
            std::wstring text;
            AppendFixed(text, x, 3);
            return text + sl;
        }
        return scale == 2 ? FormatWide(L"%02d%s%02d.%03d%s", m, ml, s, ms, sl)
                          : FormatWide(L"%02d%s%02d%s%02d.%03d%s", h, hl, m, ml, s, ms, sl);
    case 1:
        if (small) {
            return FormatWide(L"%02d%s", s, sl);
        }
        return scale == 2 ? FormatWide(L"%02d%s%02d%s", m, ml, s, sl)
                          : FormatWide(L"%02d%s%02d%s%02d%s", h, hl, m, ml, s, sl);
    case 2:
        return scale == 2 ? FormatWide(L"%02d%s", m, ml) : FormatWide(L"%02d%s%02d%s", h, hl, m, ml);
    default: return FormatWide(L"%02d%s", h, hl);
    }
}

// The service hook works in milliseconds. Widening before the multiplication matters, since
// 3,000,000 s times 1000 no longer fits an int. Without a hook the text is empty.
std::wstring FormatClockTime(int seconds)
{
    const auto services = GetUnitsServices();
    return services->clockTimeText ? services->clockTimeText(static_cast<std::int64_t>(seconds) * 1000, false, true)
                                   : std::wstring();
}

// Counterpart of FormatClockTime: the hook's milliseconds are cut to whole seconds. A missing hook
// gives 0, which callers cannot tell from a parsed zero.
int ParseClockTime(std::wstring_view text)
{
    const auto services = GetUnitsServices();
    return services->parseClockTime ? static_cast<int>(services->parseClockTime(text) / 1000) : 0;
}

// Independent of the date format. The zero-padded fields run from year to millisecond, so stamps
// with four-digit years sort by time when compared as text.
std::wstring FormatFileStamp(FileTime ft)
{
    const SystemTime t = platform::FileTimeToSystemTime(ft);
    return FormatWide(L"%04d_%02d_%02d_%02d_%02d_%02d_%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond, t.wMilliseconds);
}

// Uses the local clock at the moment of the call and puts `text` in front unfiltered; RemoveChars
// is not applied here.
std::wstring FormatLocalTimeName(std::wstring_view text)
{
    const SystemTime t = platform::GetLocalTime();
    return FormatWide(L"%s_%d_%02d_%02d_%02d_%02d_%02d", text, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond);
}

std::wstring RemoveChars(std::wstring_view text, std::wstring_view removed)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (removed.find(c) == std::wstring_view::npos) {
            out += c;
        }
    }
    return out;
}

namespace {

// A hook set in the services takes precedence over the built-in kind name.
std::wstring KindName(int kind)
{
    const auto services = GetUnitsServices();
    return services->measurementKindName ? services->measurementKindName(kind) : GetMeasurementKindName(kind);
}

}  // namespace

// The number is padded to at least three digits: 7 ends the name with "_007", 1000 with "_1000".
// Only the kind name is filtered, as the rest is digits and underscores.
std::wstring FormatKindFolderName(int kind, int number)
{
    return FormatWide(L"%s_%03d", RemoveChars(KindName(kind), FOLDER_NAME_REMOVED_CHARS), number);
}

// Unlike in the folder name, dots in the kind name survive and the number is not padded, as in
// "_7_" followed by the stamp.
std::wstring FormatKindFileName(int kind, int number, FileTime t)
{
    return FormatWide(L"%s_%d_%s", RemoveChars(KindName(kind), FILE_NAME_REMOVED_CHARS), number, FormatFileStamp(t));
}

}  // namespace k6120
