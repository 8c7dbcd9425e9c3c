/*
 * Formats time stamps and durations as fixed digit patterns and reads duration texts back into
 * milliseconds. The time stamp functions share one template, which builds narrow or wide text from
 * the same seven fields. Formatting a duration uses integer division and drops the leftover
 * milliseconds. Parsing and the four-part constructor instead add up in double and pass the total
 * through Saturate, which brings it into the 32-bit range.
 */
#include "utils/DurationMs.hpp"

#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"
#include "utils/TextHelpers.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace utils {

namespace {

constexpr std::uint32_t MS_PER_HOUR = 3'600'000;
constexpr std::uint32_t MS_PER_MINUTE = 60'000;
constexpr std::uint32_t MS_PER_SECOND = 1'000;
constexpr double MAX_COUNT = std::numeric_limits<std::uint32_t>::max();

template <class Ch>
std::basic_string<Ch> TimeText(const platform::SystemTime& t)
{
    const auto format = [] {
        // The format must have the same character type as the output, so the literal is picked at
        // compile time.
        if constexpr (sizeof(Ch) == 1) {
            return std::string_view("%04d/%02d/%02d %02d:%02d:%02d.%03d");
        } else {
            return std::wstring_view(L"%04d/%02d/%02d %02d:%02d:%02d.%03d");
        }
    }();
    const std::array<platform::FormatArg, 7> args{
        platform::FormatArg(int{t.wYear}),   platform::FormatArg(int{t.wMonth}),
        platform::FormatArg(int{t.wDay}),    platform::FormatArg(int{t.wHour}),
        platform::FormatArg(int{t.wMinute}), platform::FormatArg(int{t.wSecond}),
        platform::FormatArg(int{t.wMilliseconds})};
    std::basic_string<Ch> out;
    platform::FormatAppend(out, format, args);
    return out;
}

// Half away from zero, as the duration pieces are rounded.
double RoundPiece(double value)
{
    return std::round(value);
}

std::uint32_t Saturate(double total)
{
    // NaN needs its own test because it fails every ordered comparison and would reach the cast.
    if (std::isnan(total) || total <= 0.0) {
        return 0;
    }
    // Converting a double beyond the target range is undefined behaviour, so the limit is applied
    // before the cast.
    if (total >= MAX_COUNT) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(total);
}

}  // namespace

std::wstring FileTimeToText(platform::FileTime time)
{
    return TimeText<wchar_t>(platform::FileTimeToSystemTime(time));
}

std::wstring SystemTimeToText(const platform::SystemTime& time)
{
    return TimeText<wchar_t>(time);
}

std::wstring NowText()
{
    return TimeText<wchar_t>(platform::GetLocalTime());
}

std::string FileTimeToTextA(platform::FileTime time)
{
    return TimeText<char>(platform::FileTimeToSystemTime(time));
}

std::string SystemTimeToTextA(const platform::SystemTime& time)
{
    return TimeText<char>(time);
}

std::string NowTextA()
{
    return TimeText<char>(platform::GetLocalTime());
}

std::wstring FormatDuration(std::uint32_t milliseconds)
{
    // For example, 3,725,999 ms gives 1, 2 and 5, shown as "01:02:05"; the last 999 ms are cut,
    // not rounded.
    const std::uint32_t hours = milliseconds / MS_PER_HOUR;
    const std::uint32_t minutes = milliseconds % MS_PER_HOUR / MS_PER_MINUTE;
    const std::uint32_t seconds = milliseconds % MS_PER_MINUTE / MS_PER_SECOND;
    if (hours > 0) {
        return platform::FormatWide(L"%02u:%02u:%02u", hours, minutes, seconds);
    }
    return platform::FormatWide(L"%02u:%02u", minutes, seconds);
}

std::uint32_t ParseDurationText(std::wstring_view text)
{
    static constexpr double FACTORS[3] = {MS_PER_HOUR, MS_PER_MINUTE, MS_PER_SECOND};
    const std::vector<std::wstring> pieces = SplitBySeparator(text, L":");
    // Summed in double: the 32-bit sum of the original wrapped ("1200" hours became ~7 h).
    double total = 0.0;
    // Pieces are assigned from the left, so "1:30" is 1 hour 30 minutes, or 5,400,000 ms. Anything
    // after the third piece is ignored.
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i) {
        const std::optional<double> value = platform::ParseDoublePrefix(std::wstring_view(pieces[i]));
        if (value && !std::isnan(*value)) {
            // Each piece is rounded to whole milliseconds before it is added: 1.2346 seconds is
            // 1234.6 and counts as 1235.
            total += RoundPiece(*value * FACTORS[i]);
        }
    }
    return Saturate(total);
}

}  // namespace utils

// The parts need not be in their usual ranges and may be negative: 1 hour and -30 minutes give
// 1,800,000 ms. Only the total is limited, and a negative one becomes 0.
DurationMs::DurationMs(int hours, int minutes, int seconds, int milliseconds)
    : ms(utils::Saturate(static_cast<double>(hours) * utils::MS_PER_HOUR +
                         static_cast<double>(minutes) * utils::MS_PER_MINUTE +
                         static_cast<double>(seconds) * utils::MS_PER_SECOND + static_cast<double>(milliseconds)))
{
}

std::wstring DurationMs::ToText(bool omitHours, bool omitSeconds) const
{
    const std::uint32_t h = ms / utils::MS_PER_HOUR;
    const std::uint32_t m = ms % utils::MS_PER_HOUR / utils::MS_PER_MINUTE;
    const std::uint32_t s = ms % utils::MS_PER_MINUTE / utils::MS_PER_SECOND;
    // This test comes first, so it wins when both flags are set: 5 minutes gives "00:05" as hours
    // and minutes, but 65 seconds gives "01:05" as minutes and seconds.
    if (omitSeconds && s == 0) {
        return platform::FormatWide(L"%02u:%02u", h, m);
    }
    if (omitHours && h == 0) {
        return platform::FormatWide(L"%02u:%02u", m, s);
    }
    return platform::FormatWide(L"%02u:%02u:%02u", h, m, s);
}
