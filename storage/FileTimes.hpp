#pragma once

#include "platform/Clock.hpp"

#include <cstdint>
#include <iosfwd>

namespace Json {
class Value;
}

// Helpers on file times (100 ns ticks since 1601-01-01, UTC or local as the caller decides) and
// on broken-down date records. Tick arithmetic is 64-bit.
namespace k6120 {

struct DateFields {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
};

struct DateTimeFields {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

inline constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

platform::FileTime GetLocalFileTime();
platform::FileTime GetSystemFileTime();
// The local time and the zone bias in minutes, UTC = local + bias.
void GetLocalFileTimeWithBias(platform::FileTime& time, std::int32_t& bias);

bool FileTimeEqual(platform::FileTime a, platform::FileTime b);
bool FileTimeNotEqual(platform::FileTime a, platform::FileTime b);
bool FileTimeLess(platform::FileTime a, platform::FileTime b);
bool FileTimeLessOrEqual(platform::FileTime a, platform::FileTime b);
bool FileTimeGreater(platform::FileTime a, platform::FileTime b);
bool FileTimeGreaterOrEqual(platform::FileTime a, platform::FileTime b);
bool FileTimeIsZero(platform::FileTime t);
platform::FileTime FileTimeFromHalves(std::uint32_t low, std::uint32_t high);

std::int64_t FileTimeDiff(platform::FileTime a, platform::FileTime b);
platform::FileTime FileTimeAdd(platform::FileTime t, std::int64_t ticks);
void FileTimeAddAssign(platform::FileTime& t, std::int64_t ticks);
void FileTimeSubAssign(platform::FileTime& t, std::int64_t ticks);
double FileTimeDiffSeconds(platform::FileTime a, platform::FileTime b);
double TicksToSeconds(std::int64_t ticks);
// t + seconds x 10^7 ticks, the tick count truncated toward zero.
platform::FileTime FileTimeAddSeconds(double seconds, platform::FileTime t);
// Rounded down to a multiple of the period (ticks); a period of 0 leaves t unchanged.
platform::FileTime FileTimeFloor(platform::FileTime t, std::uint64_t period);
std::uint64_t FileTimeFloorRemainder(platform::FileTime t, std::uint64_t period);
// 5 % of the span from a to b (ticks), 0 when a is not earlier than b.
std::uint64_t FileTimeSpanMargin(platform::FileTime a, platform::FileTime b);
void WidenTimeRange(platform::FileTime a, platform::FileTime b, platform::FileTime& widenedA, platform::FileTime& widenedB);
// Hours are not limited; minutes and seconds 0..59, milliseconds 0..999.
void SplitTicks(std::uint64_t ticks, std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds);
void SplitTicksMs(std::uint64_t ticks, std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds,
                  std::int32_t& milliseconds);

// Conversions without any time-zone change; milliseconds are dropped.
void FileTimeToFields(platform::FileTime t, DateTimeFields& fields);
void SystemTimeToFields(const platform::SystemTime& st, DateTimeFields& fields);
// False for fields that are no calendar time.
bool FieldsToFileTime(const DateTimeFields& fields, platform::FileTime& t);
bool FieldsToSystemTime(const DateTimeFields& fields, platform::SystemTime& st);

bool DateFieldsEqual(const DateFields& a, const DateFields& b);
bool DateFieldsNotEqual(const DateFields& a, const DateFields& b);
bool DateTimeFieldsEqual(const DateTimeFields& a, const DateTimeFields& b);
bool DateTimeFieldsLess(const DateTimeFields& a, const DateTimeFields& b);
bool DateTimeFieldsLessOrEqual(const DateTimeFields& a, const DateTimeFields& b);
bool DateTimeFieldsGreater(const DateTimeFields& a, const DateTimeFields& b);
bool DateTimeFieldsGreaterOrEqual(const DateTimeFields& a, const DateTimeFields& b);

// Reads the integer members "year", "month", "day". With keepMissing a missing member leaves its
// field unchanged; otherwise a missing member reads as 0.
void ReadDateJson(const Json::Value& object, DateFields& fields, bool keepMissing);

// "YYYY-MM-DD hh:mm:ss": the year right-aligned in 4 places with the stream's current fill, the
// other fields in 2 places filled with "0"; the stream's fill is a blank afterwards.
void WriteFileTimeText(platform::FileTime t, std::ostream& out);
void WriteDateTimeFieldsText(const DateTimeFields& fields, std::ostream& out);

}  // namespace k6120
