/*
 * Does arithmetic on file times held as unsigned 64-bit tick counts and converts them to and from
 * calendar fields, JSON and text. Differences are signed, while sums rely on unsigned wrap-around
 * to take negative amounts. Calendar fields reach a file time through FieldsToSystemTime, which
 * checks them, and FieldsToFileTime builds on it. Comparisons of date and time fields go through
 * one shared key, so equality and order agree.
 */
#include "storage/FileTimes.hpp"

#include <json/value.h>

#include <cmath>
#include <iomanip>
#include <ostream>
#include <tuple>

namespace k6120 {

namespace {

// The members run from year down to second, so comparing the tuples in order gives the order in
// time. The tuple holds references into f and must not outlive it.
auto Key(const DateTimeFields& f) { return std::tie(f.year, f.month, f.day, f.hour, f.minute, f.second); }

// A member of the wrong type is treated like a missing one: the field becomes 0, or keeps its
// value with keepMissing. isObject is asked first because isMember may not be called on, say, a
// number or an array.
void ReadMember(const Json::Value& object, const char* name, std::int32_t& field, bool keepMissing)
{
    if (object.isObject() && object.isMember(name) && object[name].isInt()) {
        field = object[name].asInt();
    } else if (!keepMissing) {
        field = 0;
    }
}

}  // namespace

platform::FileTime GetLocalFileTime() { return platform::FileTimeToLocalFileTime(platform::GetSystemTimeAsFileTime()); }

platform::FileTime GetSystemFileTime() { return platform::GetSystemTimeAsFileTime(); }

void GetLocalFileTimeWithBias(platform::FileTime& time, std::int32_t& bias)
{
    // The clock is read once and both values come from that reading; two readings would let the
    // time between them slip into the bias.
    const platform::FileTime utc = platform::GetSystemTimeAsFileTime();
    time = platform::FileTimeToLocalFileTime(utc);
    // Cast to signed before subtracting, since local time may be ahead of UTC. The bias is UTC
    // minus local in minutes, so two hours ahead of UTC gives -120.
    const std::int64_t diff = static_cast<std::int64_t>(utc.ticks) - static_cast<std::int64_t>(time.ticks);
    bias = static_cast<std::int32_t>(diff / (60 * TICKS_PER_SECOND));
}

bool FileTimeEqual(platform::FileTime a, platform::FileTime b) { return a.ticks == b.ticks; }
bool FileTimeNotEqual(platform::FileTime a, platform::FileTime b) { return a.ticks != b.ticks; }
bool FileTimeLess(platform::FileTime a, platform::FileTime b) { return a.ticks < b.ticks; }
bool FileTimeLessOrEqual(platform::FileTime a, platform::FileTime b) { return a.ticks <= b.ticks; }
bool FileTimeGreater(platform::FileTime a, platform::FileTime b) { return a.ticks > b.ticks; }
bool FileTimeGreaterOrEqual(platform::FileTime a, platform::FileTime b) { return a.ticks >= b.ticks; }
bool FileTimeIsZero(platform::FileTime t) { return t.ticks == 0; }
platform::FileTime FileTimeFromHalves(std::uint32_t low, std::uint32_t high) { return platform::FileTime::FromParts(low, high); }

std::int64_t FileTimeDiff(platform::FileTime a, platform::FileTime b)
{
    // The unsigned difference wraps and the cast turns it back into a signed one: 5 minus 8 gives
    // -3.
    return static_cast<std::int64_t>(a.ticks - b.ticks);
}

// A negative amount works through wrap-around: 100 plus -30 gives 70. Nothing checks for a result
// below zero or past the range.
platform::FileTime FileTimeAdd(platform::FileTime t, std::int64_t ticks)
{
    return platform::FileTime{t.ticks + static_cast<std::uint64_t>(ticks)};
}

void FileTimeAddAssign(platform::FileTime& t, std::int64_t ticks) { t = FileTimeAdd(t, ticks); }

void FileTimeSubAssign(platform::FileTime& t, std::int64_t ticks) { t.ticks -= static_cast<std::uint64_t>(ticks); }

double FileTimeDiffSeconds(platform::FileTime a, platform::FileTime b)
{
    // The subtraction is done on integers first. Present-day tick counts are beyond what a double
    // holds exactly, so converting each time before subtracting would lose the last ticks.
    return static_cast<double>(FileTimeDiff(a, b)) / static_cast<double>(TICKS_PER_SECOND);
}

double TicksToSeconds(std::int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(TICKS_PER_SECOND); }

platform::FileTime FileTimeAddSeconds(double seconds, platform::FileTime t)
{
    // Cut toward zero, so a part of a tick is dropped for negative seconds too.
    const double ticks = std::trunc(seconds * static_cast<double>(TICKS_PER_SECOND));
    return FileTimeAdd(t, static_cast<std::int64_t>(ticks));
}

// Rounds down to a multiple of period: 1234 with period 100 gives 1200. A period of 0 would divide
// by zero, so the time is returned unchanged.
platform::FileTime FileTimeFloor(platform::FileTime t, std::uint64_t period)
{
    return period == 0 ? t : platform::FileTime{(t.ticks / period) * period};
}

// Gives the same rounded-down value as FileTimeFloor, but as a bare tick count: 1234 with period
// 100 gives 1200, not 34.
std::uint64_t FileTimeFloorRemainder(platform::FileTime t, std::uint64_t period)
{
    return period == 0 ? t.ticks : t.ticks - (t.ticks % period);
}

// Five percent of the span from a to b, rounded down: a span of 250 gives 10 + 2 = 12. When a is
// not before b the margin is 0, as the unsigned subtraction would wrap.
std::uint64_t FileTimeSpanMargin(platform::FileTime a, platform::FileTime b)
{
    if (a.ticks >= b.ticks) {
        return 0;
    }
    const std::uint64_t span = b.ticks - a.ticks;
    // span x 5 / 100 without overflow for any span.
    return span / 100 * 5 + span % 100 * 5 / 100;
}

// Moves both ends outward: 1000 and 3000 give a margin of 100 and the range 900 to 3100. An empty
// or reversed range comes back unchanged. The inputs are copies, so the outputs may be the same
// variables the caller passed in.
void WidenTimeRange(platform::FileTime a, platform::FileTime b, platform::FileTime& widenedA, platform::FileTime& widenedB)
{
    const std::uint64_t margin = FileTimeSpanMargin(a, b);
    widenedA = platform::FileTime{a.ticks - margin};
    widenedB = platform::FileTime{b.ticks + margin};
}

// Hours are not wrapped at 24, since this splits a duration: 90061 seconds give 25, 1 and 1. A
// part of a second is dropped.
void SplitTicks(std::uint64_t ticks, std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds)
{
    const std::uint64_t total = ticks / static_cast<std::uint64_t>(TICKS_PER_SECOND);
    hours = static_cast<std::int32_t>(total / 3600);
    minutes = static_cast<std::int32_t>(total / 60 % 60);
    seconds = static_cast<std::int32_t>(total % 60);
}

void SplitTicksMs(std::uint64_t ticks, std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds,
                  std::int32_t& milliseconds)
{
    SplitTicks(ticks, hours, minutes, seconds);
    // One millisecond is 10,000 ticks: 12,345,678 ticks are 1234 whole milliseconds, so 1 second
    // and 234 here.
    milliseconds = static_cast<std::int32_t>(ticks / 10'000 % 1000);
}

// The milliseconds and the day of the week have no field and are dropped.
void SystemTimeToFields(const platform::SystemTime& st, DateTimeFields& fields)
{
    fields = DateTimeFields{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

void FileTimeToFields(platform::FileTime t, DateTimeFields& fields)
{
    SystemTimeToFields(platform::FileTimeToSystemTime(t), fields);
}

// st is written only on success, so a caller's value survives refused fields.
bool FieldsToSystemTime(const DateTimeFields& fields, platform::SystemTime& st)
{
    platform::SystemTime candidate;
    candidate.wYear = static_cast<std::uint16_t>(fields.year);
    candidate.wMonth = static_cast<std::uint16_t>(fields.month);
    candidate.wDay = static_cast<std::uint16_t>(fields.day);
    candidate.wHour = static_cast<std::uint16_t>(fields.hour);
    candidate.wMinute = static_cast<std::uint16_t>(fields.minute);
    candidate.wSecond = static_cast<std::uint16_t>(fields.second);
    platform::FileTime t;
    // Year, hour, minute and second are checked on the 32-bit fields, because the casts above
    // would wrap: an hour of 65548 would pass as 12. The lower year is where file times begin.
    if (fields.year < 1601 || fields.year > 30827 || fields.hour < 0 || fields.hour > 23 || fields.minute < 0 ||
        fields.minute > 59 || fields.second < 0 || fields.second > 59 || !platform::SystemTimeToFileTime(candidate, t)) {
        return false;
    }
    st = platform::FileTimeToSystemTime(t);  // fills the day of the week
    return true;
}

bool FieldsToFileTime(const DateTimeFields& fields, platform::FileTime& t)
{
    platform::SystemTime st;
    // The order matters: the second conversion runs only once the fields have passed the checks.
    return FieldsToSystemTime(fields, st) && platform::SystemTimeToFileTime(st, t);
}

bool DateFieldsEqual(const DateFields& a, const DateFields& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool DateFieldsNotEqual(const DateFields& a, const DateFields& b) { return !DateFieldsEqual(a, b); }

bool DateTimeFieldsEqual(const DateTimeFields& a, const DateTimeFields& b) { return Key(a) == Key(b); }
bool DateTimeFieldsLess(const DateTimeFields& a, const DateTimeFields& b) { return Key(a) < Key(b); }
bool DateTimeFieldsLessOrEqual(const DateTimeFields& a, const DateTimeFields& b) { return Key(a) <= Key(b); }
bool DateTimeFieldsGreater(const DateTimeFields& a, const DateTimeFields& b) { return Key(a) > Key(b); }
bool DateTimeFieldsGreaterOrEqual(const DateTimeFields& a, const DateTimeFields& b) { return Key(a) >= Key(b); }

// Each member is handled on its own. An object with just a year sets that and leaves month and day
// as they were with keepMissing, or at 0 without. The values are not checked as a date.
void ReadDateJson(const Json::Value& object, DateFields& fields, bool keepMissing)
{
    ReadMember(object, "year", fields.year, keepMissing);
    ReadMember(object, "month", fields.month, keepMissing);
    ReadMember(object, "day", fields.day, keepMissing);
}

void WriteDateTimeFieldsText(const DateTimeFields& f, std::ostream& out)
{
    // setw holds for one output only and is repeated, while setfill stays on the stream, so the
    // blank is put back at the end. Month 3 and day 7 of 2024 at 9:05:00 give "2024-03-07
    // 09:05:00".
    out << std::setw(4) << f.year << std::setfill('0') << '-' << std::setw(2) << f.month << '-' << std::setw(2) << f.day
        << ' ' << std::setw(2) << f.hour << ':' << std::setw(2) << f.minute << ':' << std::setw(2) << f.second
        << std::setfill(' ');
}

void WriteFileTimeText(platform::FileTime t, std::ostream& out)
{
    DateTimeFields fields;
    FileTimeToFields(t, fields);
    WriteDateTimeFieldsText(fields, out);
}

}  // namespace k6120
