#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// Time as the program's formats and timers see it: the 32-bit millisecond tick that wraps
// after 49.7 days, FILETIME values (100 ns ticks since 1601-01-01) and broken-down calendar
// records. Tests drive the tick and the wall clock through the overrides.
namespace platform {

using Tick = std::uint32_t;

// Milliseconds from CLOCK_MONOTONIC, truncated to 32 bits like GetTickCount.
Tick GetTickCount();

// Unsigned difference of two ticks: correct across the wrap. Compare `TickElapsed(now, last) < period`.
inline Tick TickElapsed(Tick now, Tick since) { return static_cast<Tick>(now - since); }

// 100 ns intervals since 1601-01-01 00:00:00 (UTC, or local where a format stores local time).
struct FileTime {
    std::uint64_t ticks = 0;

    std::uint32_t Low() const { return static_cast<std::uint32_t>(ticks); }
    std::uint32_t High() const { return static_cast<std::uint32_t>(ticks >> 32); }
    static FileTime FromParts(std::uint32_t low, std::uint32_t high)
    {
        return FileTime{(static_cast<std::uint64_t>(high) << 32) | low};
    }
    friend bool operator==(const FileTime&, const FileTime&) = default;
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

inline constexpr std::uint64_t FILETIME_TICKS_PER_SECOND = 10'000'000ULL;
// Seconds between 1601-01-01 and 1970-01-01.
inline constexpr std::uint64_t FILETIME_UNIX_EPOCH_SECONDS = 11'644'473'600ULL;

// A calendar time stamp (the SYSTEMTIME record): month 1..12, day of week 0 = Sunday.
struct SystemTime {
    std::uint16_t wYear = 1601;
    std::uint16_t wMonth = 1;
    std::uint16_t wDayOfWeek = 1;
    std::uint16_t wDay = 1;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

using SystemClockPoint = std::chrono::system_clock::time_point;

FileTime FileTimeFromUnix(SystemClockPoint t);
SystemClockPoint UnixFromFileTime(FileTime ft);

// The current time: UTC FILETIME, and local calendar time.
FileTime GetSystemTimeAsFileTime();
SystemTime GetLocalTime();
SystemTime GetSystemTime();

// Calendar conversions without any time zone change (the FILETIME is taken as given).
SystemTime FileTimeToSystemTime(FileTime ft);
// False for an invalid calendar date.
bool SystemTimeToFileTime(const SystemTime& st, FileTime& out);

// UTC ↔ local through the system's time zone rules (localtime_r / mktime).
FileTime FileTimeToLocalFileTime(FileTime utc);
FileTime LocalFileTimeToFileTime(FileTime local);

// Test hooks: replace the tick source and the wall clock; an empty function restores the real one.
void SetTickSourceForTest(std::function<Tick()> source);
void SetWallClockForTest(std::function<SystemClockPoint()> source);
SystemClockPoint WallClockNow();

}  // namespace platform
