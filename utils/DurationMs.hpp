#pragma once

#include "platform/Clock.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Time stamps and durations as the fixed numeric texts that processors, monitoring, graphs and
// count-downs show or log: never translated, always in the "C" number format.
namespace utils {

// "%04d/%02d/%02d %02d:%02d:%02d.%03d"; a FILETIME is taken as stored (no time-zone change).
std::wstring FileTimeToText(platform::FileTime time);
std::wstring SystemTimeToText(const platform::SystemTime& time);
// The computer's local time now.
std::wstring NowText();
std::string FileTimeToTextA(platform::FileTime time);
std::string SystemTimeToTextA(const platform::SystemTime& time);
std::string NowTextA();

// "%02d:%02d:%02d" (hours, minutes, seconds) from one hour on, else "%02d:%02d".
std::wstring FormatDuration(std::uint32_t milliseconds);
// "h:m:s" with any pieces missing or empty, each a decimal number ("1:30", "0:0:5.5", "90" = 90 h).
// Never fails: a piece without a number counts 0. The sum saturates at 0 and at the largest
// 32-bit count (about 49.7 days) instead of wrapping.
std::uint32_t ParseDurationText(std::wstring_view text);

}  // namespace utils

// A duration in milliseconds; hours are not limited to two digits.
struct DurationMs {
    std::uint32_t ms = 0;

    DurationMs() = default;
    explicit DurationMs(std::uint32_t milliseconds) : ms(milliseconds) {}
    explicit DurationMs(std::wstring_view text) : ms(utils::ParseDurationText(text)) {}
    // hours × 3,600,000 + minutes × 60,000 + seconds × 1,000 + milliseconds, kept within 32 bits.
    DurationMs(int hours, int minutes, int seconds, int milliseconds);
    DurationMs& operator=(std::wstring_view text)
    {
        ms = utils::ParseDurationText(text);
        return *this;
    }

    // "%02d:%02d" of hours and minutes when omitSeconds and the seconds are 0; else "%02d:%02d"
    // of minutes and seconds when omitHours and the hours are 0; else "%02d:%02d:%02d".
    std::wstring ToText(bool omitHours, bool omitSeconds) const;
    std::uint32_t Seconds() const { return ms / 1000; }
};
