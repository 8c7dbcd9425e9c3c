#include "platform/Clock.hpp"

#include <ctime>
#include <mutex>
#include <time.h>

namespace platform {

namespace {

std::mutex g_hookLock;
std::function<Tick()> g_tickSource;
std::function<SystemClockPoint()> g_wallClock;

constexpr std::int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

Tick GetTickCount()
{
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        if (g_tickSource) {
            return g_tickSource();
        }
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000ULL +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000ULL;
    return static_cast<Tick>(ms);
}

void SetTickSourceForTest(std::function<Tick()> source)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_tickSource = std::move(source);
}

void SetWallClockForTest(std::function<SystemClockPoint()> source)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_wallClock = std::move(source);
}

SystemClockPoint WallClockNow()
{
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        if (g_wallClock) {
            return g_wallClock();
        }
    }
    return std::chrono::system_clock::now();
}

FileTime FileTimeFromUnix(SystemClockPoint t)
{
    using namespace std::chrono;
    const auto hundredNs = duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(t.time_since_epoch()).count();
    const std::int64_t ticks = hundredNs + static_cast<std::int64_t>(FILETIME_UNIX_EPOCH_SECONDS * FILETIME_TICKS_PER_SECOND);
    return FileTime{ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks)};
}

SystemClockPoint UnixFromFileTime(FileTime ft)
{
    using namespace std::chrono;
    const std::int64_t hundredNs = static_cast<std::int64_t>(ft.ticks) -
                                   static_cast<std::int64_t>(FILETIME_UNIX_EPOCH_SECONDS * FILETIME_TICKS_PER_SECOND);
    return SystemClockPoint(duration_cast<system_clock::duration>(duration<std::int64_t, std::ratio<1, 10'000'000>>(hundredNs)));
}

FileTime GetSystemTimeAsFileTime() { return FileTimeFromUnix(WallClockNow()); }

SystemTime FileTimeToSystemTime(FileTime ft)
{
    const std::uint64_t totalMs = ft.ticks / 10000ULL;
    const std::uint64_t days = totalMs / 86'400'000ULL;
    const std::uint64_t msOfDay = totalMs % 86'400'000ULL;
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    const std::int64_t unixDays = static_cast<std::int64_t>(days) - kDaysFrom1601To1970;
    CivilFromDays(unixDays, y, m, d);
    SystemTime st;
    st.wYear = static_cast<std::uint16_t>(y);
    st.wMonth = static_cast<std::uint16_t>(m);
    st.wDay = static_cast<std::uint16_t>(d);
    // 1601-01-01 was a Monday.
    st.wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);
    st.wHour = static_cast<std::uint16_t>(msOfDay / 3'600'000ULL);
    st.wMinute = static_cast<std::uint16_t>(msOfDay / 60'000ULL % 60);
    st.wSecond = static_cast<std::uint16_t>(msOfDay / 1000ULL % 60);
    st.wMilliseconds = static_cast<std::uint16_t>(msOfDay % 1000ULL);
    return st;
}

bool SystemTimeToFileTime(const SystemTime& st, FileTime& out)
{
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        return false;
    }
    const std::int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDaysFrom1601To1970;
    const std::uint64_t ms = static_cast<std::uint64_t>(days) * 86'400'000ULL + st.wHour * 3'600'000ULL +
                             st.wMinute * 60'000ULL + st.wSecond * 1000ULL + st.wMilliseconds;
    out.ticks = ms * 10000ULL;
    return true;
}

FileTime FileTimeToLocalFileTime(FileTime utc)
{
    const auto point = UnixFromFileTime(utc);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(point);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::int64_t offsetTicks = static_cast<std::int64_t>(local.tm_gmtoff) * static_cast<std::int64_t>(FILETIME_TICKS_PER_SECOND);
    return FileTime{static_cast<std::uint64_t>(static_cast<std::int64_t>(utc.ticks) + offsetTicks)};
}

FileTime LocalFileTimeToFileTime(FileTime local)
{
    // The offset in force at the local time, found by a first guess and one correction.
    const FileTime guess = FileTimeToLocalFileTime(local);
    const std::int64_t offset = static_cast<std::int64_t>(guess.ticks) - static_cast<std::int64_t>(local.ticks);
    const FileTime utc{static_cast<std::uint64_t>(static_cast<std::int64_t>(local.ticks) - offset)};
    const std::int64_t offset2 =
        static_cast<std::int64_t>(FileTimeToLocalFileTime(utc).ticks) - static_cast<std::int64_t>(utc.ticks);
    return FileTime{static_cast<std::uint64_t>(static_cast<std::int64_t>(local.ticks) - offset2)};
}

SystemTime GetSystemTime() { return FileTimeToSystemTime(GetSystemTimeAsFileTime()); }

SystemTime GetLocalTime() { return FileTimeToSystemTime(FileTimeToLocalFileTime(GetSystemTimeAsFileTime())); }

}  // namespace platform
