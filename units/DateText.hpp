#pragma once

#include "platform/Clock.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Date, time-of-day and duration texts in the user's date order ("date format": 0 d.m.y,
// 1 y/m/d, 2 m/d/y with the 12-hour clock), time-axis labels, and the time stamps used in the
// names of files and folders. FILETIME values are split into calendar fields as they are, with
// no conversion to local time.
namespace k6120 {

using platform::FileTime;
using platform::SystemTime;

// Characters removed from names used for folders (10) and for files (the same without ".").
inline constexpr std::wstring_view FOLDER_NAME_REMOVED_CHARS = L"./\\|?*<>:\"";
inline constexpr std::wstring_view FILE_NAME_REMOVED_CHARS = L"/\\|?*<>:\"";

std::wstring FormatDate(int year, int month, int day);
std::wstring FormatDateOfFileTime(FileTime t);
std::wstring FormatDateOfSystemTime(const SystemTime& t);
std::wstring FormatHour(int hour);
std::wstring FormatHourMinute(int hour, int minute);
std::wstring FormatTime(int hour, int minute, int second);
std::wstring FormatTimeMs(int hour, int minute, int second, int millisecond);
std::wstring FormatTimeOfFileTime(FileTime t);
std::wstring FormatTimeOfSystemTime(const SystemTime& t);
std::wstring FormatDateTime(int year, int month, int day, int hour, int minute, int second);
std::wstring FormatFileTime(FileTime t);
std::wstring FormatFileTime(const SystemTime& t);
std::wstring FormatFileTime(const int (&fields)[6]);
std::wstring FormatFileTimePart(FileTime t, int part);
std::wstring GetAmPmText(const int* value);
std::wstring GetDateFormatText(const int* dateFormat);
// 6 numbers (one date-time) or 12 (two, the second in brackets) separated by "_"; any other
// text: false and `out` unchanged.
bool FormatDateTimeList(std::wstring_view text, std::wstring& out);

// Durations in 100 ns units; hours are not limited to 23.
std::wstring FormatDuration(std::int64_t ticks);
std::wstring FormatDurationMs(std::int64_t ticks);
std::wstring FormatDurationUnits(std::int64_t ticks);
std::wstring FormatDurationUnitsMs(std::int64_t ticks);
int GetTimeScale(double seconds);
// The label of a date-axis tick by the class of its step: 0 seconds and milliseconds, 1 minutes
// and seconds, 2 and 3 hours and minutes, 4 and 5 the date, 6 the year.
std::wstring FormatDateTick(FileTime t, int dateClass);
std::wstring FormatTimeAxisLabel(double seconds, int scale, int part);
std::wstring FormatClockTime(int seconds);
int ParseClockTime(std::wstring_view text);

std::wstring FormatFileStamp(FileTime t);
std::wstring FormatLocalTimeName(std::wstring_view text);
std::wstring FormatKindFolderName(int kind, int number);
std::wstring FormatKindFileName(int kind, int number, FileTime t);
// `text` without any of the characters in `removed`.
std::wstring RemoveChars(std::wstring_view text, std::wstring_view removed);

}  // namespace k6120
