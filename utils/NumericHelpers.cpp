/*
 * Bounds doubles and percentages to usable integers, decides when a triggered reading is complete,
 * turns the run-up limits into bytes and ticks, and keeps one tick stamp per address. TriggerDelay
 * gets its block count from SignedPercentOfLength in Setup and then runs as a small state machine:
 * Step takes it from waiting through counting to ready, and Restart rewinds it with the delay
 * kept. ResetStamps holds its mutex for each access to its map.
 */
#include "utils/NumericHelpers.hpp"

#include "text/TextCatalogue.hpp"

#include <climits>
#include <cmath>

namespace utils {

int RoundClamped(double x)
{
    constexpr double LIMIT = 10000.0;
    if (x > LIMIT) {
        return 10000;
    }
    if (x < -LIMIT) {
        return -10000;
    }
    // NaN compares false with both limits, so it passes the two checks above and has to be caught
    // before the cast.
    if (std::isnan(x)) {
        return 0;  // a missing value must not become an undefined coordinate
    }
    return static_cast<int>(std::round(x));
}

std::uint32_t PercentOfLength(int percent, std::uint32_t length)
{
    if (percent <= 0 || length == 0) {
        return 0;
    }
    // 64 bits: percent × length overflowed 32 bits from about 43 million samples at 100 %.
    const std::uint64_t part = static_cast<std::uint64_t>(percent) * length / 100;
    // The result stays a valid index: 100 % of 1000 gives 999, not 1000, and so does 250 %.
    const std::uint64_t last = length - 1;
    return static_cast<std::uint32_t>(part < last ? part : last);
}

int SignedPercentOfLength(int percent, std::uint32_t length)
{
    // INT_MIN has no positive counterpart in int, so the negation below would overflow.
    if (percent == 0 || percent == INT_MIN || length == 0) {
        return 0;
    }
    const std::uint32_t magnitude = PercentOfLength(percent > 0 ? percent : -percent, length);
    const int clamped = magnitude > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(magnitude);
    return percent > 0 ? clamped : -clamped;
}

}  // namespace utils

void TriggerDelay::Setup(bool immediateReading, int preTriggerPercent, std::uint32_t length)
{
    immediate = immediateReading;
    ready = immediateReading;
    counting = false;
    count = 0;
    delay = 0;
    if (preTriggerPercent < 0) {
        const int signedDelay = utils::SignedPercentOfLength(preTriggerPercent, length);
        delay = static_cast<std::uint32_t>(signedDelay < 0 ? -static_cast<std::int64_t>(signedDelay) : signedDelay);
    }
    hasDelay = delay > 0;
}

bool TriggerDelay::Restart()
{
    ready = immediate;
    count = 0;
    counting = false;
    return immediate;
}

bool TriggerDelay::Step(std::uint8_t triggerFlag)
{
    // While counting, further trigger flags are ignored and do not restart the delay.
    if (counting) {
        ++count;
        // With a delay of 2, the trigger call starts the count, the next two calls bring it to 2,
        // and the third makes the reading ready.
        if (count > delay) {
            ready = true;
        }
        return ready;
    }
    if (triggerFlag == 1) {
        if (hasDelay) {
            count = 0;
            counting = true;
        } else {
            ready = true;
        }
    }
    return ready;
}

// Clearing immediate and hasDelay outlasts a Restart: from then on a trigger flag of 1 completes
// the reading at once, until Setup runs again.
void TriggerDelay::SetReady()
{
    ready = true;
    immediate = false;
    hasDelay = false;
    counting = false;
}

void TriggerDelay::TakeReady(std::uint8_t flag)
{
    if (flag != 0) {
        ready = true;
    }
}

void RunupGlobals::Reset()
{
    maxMemoryMb = 1000;
    timeUnit = DAYS;
    length = 0;
    trendAxis = 0;
    onlineTrendMinutes = 0;
}

std::int64_t RunupGlobals::MaxMemoryBytes() const
{
    const std::int64_t mb = maxMemoryMb < 1 ? 1 : (maxMemoryMb > 10000 ? 10000 : maxMemoryMb);
    return mb * 1'048'576;
}

std::int64_t RunupGlobals::LengthTicks() const
{
    constexpr std::int64_t TICKS_PER_MINUTE = 600'000'000;
    switch (timeUnit) {
    // Widening length first keeps the product in 64 bits: 2 hours are already 72,000,000,000
    // ticks.
    case HOURS: return std::int64_t{length} * 60 * TICKS_PER_MINUTE;
    case MINUTES: return std::int64_t{length} * TICKS_PER_MINUTE;
    default: return std::int64_t{length} * 24 * 60 * TICKS_PER_MINUTE;
    }
}

bool RunupGlobals::ExceedsMaxReadings(int readingCount) const
{
    if (maxReadings <= 0 || readingCount <= maxReadings) {
        return false;
    }
    const auto query = OpenAppNumberQuery().Get();
    return query && query() == RUNUP_APP_NUMBER;
}

utils::Hook<int()>& OpenAppNumberQuery()
{
    static utils::Hook<int()> hook;
    return hook;
}

ResetStamps resetStamps;

platform::Tick ResetStamps::Touch(int address)
{
    // Taken before the lock, so time spent waiting for the mutex is not part of the stamp.
    const platform::Tick now = platform::GetTickCount();
    std::lock_guard lock(m_lock);
    m_stamps[address] = now;
    return now;
}

std::optional<platform::Tick> ResetStamps::Find(int address) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_stamps.find(address);
    if (it == m_stamps.end()) {
        return std::nullopt;
    }
    return it->second;
}

void ResetStamps::Store(int address, platform::Tick tick)
{
    std::lock_guard lock(m_lock);
    m_stamps[address] = tick;
}

void ResetStamps::Clear()
{
    std::lock_guard lock(m_lock);
    m_stamps.clear();
}

void LoadingDots::Start()
{
    m_start = platform::GetTickCount();
}

std::wstring LoadingDots::Dots() const
{
    const platform::Tick elapsed = platform::TickElapsed(platform::GetTickCount(), m_start);
    // After 1600 ms the quotient is 3 and gives "..."; at 2000 ms it is 4, which wraps to no dots.
    return std::wstring((elapsed / 500) % 4, L'.');
}

std::wstring LoadingDots::LoadingText()
{
    return texts::IRCamera.Loading;
}
