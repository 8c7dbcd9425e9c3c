#pragma once

#include "platform/Clock.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Small numeric and timing helpers of graphs, processors, recording and monitoring: clamped
// rounding of coordinates, pre-trigger lengths and the trigger delay, the run-up recording
// limits, the last reset time per address of the reset unit, and the animated "loading" dots.
namespace utils {

// 10000 above 10000, -10000 below -10000, else rounded half away from zero; NaN gives 0.
int RoundClamped(double x);
// 0 for percent <= 0 or length 0; else min(percent × length / 100, length − 1), truncating.
std::uint32_t PercentOfLength(int percent, std::uint32_t length);
// PercentOfLength for positive percents, its negation for negative ones; 0 for 0, INT_MIN and
// length 0.
int SignedPercentOfLength(int percent, std::uint32_t length);

}  // namespace utils

// When a triggered reading of a data processor is complete: at the trigger block, or a number of
// blocks after it for a negative pre-trigger percent.
struct TriggerDelay {
    bool ready = false;
    bool immediate = false;
    bool hasDelay = false;
    bool counting = false;
    std::uint32_t count = 0;
    std::uint32_t delay = 0;

    void Setup(bool immediateReading, int preTriggerPercent, std::uint32_t length);
    bool Restart();
    // Once per processed block with its trigger flag byte (1 = the trigger came); returns ready.
    bool Step(std::uint8_t triggerFlag);
    bool IsReady() const { return ready; }
    bool IsImmediate() const { return immediate; }
    void SetReady();
    // Takes another processor's ready flag (or a trigger flag) when it is non-zero.
    void TakeReady(std::uint8_t flag);
};

// The run-up recording limits of section [RUNUP GLOBALS] of the instrument configuration.
struct RunupGlobals {
    enum TimeUnit : std::int32_t { DAYS = 0, HOURS = 1, MINUTES = 2 };

    std::int32_t maxMemoryMb = 1000;      // "max memory size"
    std::int32_t timeUnit = DAYS;         // "time unit"
    std::int32_t length = 0;              // "length", in time units
    std::int32_t trendAxis = 0;           // "trend axe"
    std::int32_t onlineTrendMinutes = 0;  // "online trend minutes"
    std::int32_t maxReadings = -1;        // "max readings"; 0 or less: no limit

    // For a configuration without the section; maxReadings stays.
    void Reset();
    // min(max(maxMemoryMb, 1), 10000) MiB in bytes.
    std::int64_t MaxMemoryBytes() const;
    // The length in 100-ns ticks; any unknown unit counts as days.
    std::int64_t LengthTicks() const;
    // maxReadings > 0, the open app is the run-up app and the count is above maxReadings.
    bool ExceedsMaxReadings(int readingCount) const;
};

inline constexpr int RUNUP_APP_NUMBER = 3;
// The number of the app open now; registered by the application shell. Unset: no app is open.
utils::Hook<int()>& OpenAppNumberQuery();

// The last reset tick per reset address; the device threads touch it and the reset unit reads
// and writes it, all under one lock.
class ResetStamps {
public:
    // Stores the current tick for the address (inserted when missing) and returns it.
    platform::Tick Touch(int address);
    std::optional<platform::Tick> Find(int address) const;
    void Store(int address, platform::Tick tick);
    void Clear();

private:
    mutable std::mutex m_lock;
    std::map<int, platform::Tick> m_stamps;
};

extern ResetStamps resetStamps;

// "", ".", "..", "..." in turn every half second since Start.
class LoadingDots {
public:
    void Start();
    std::wstring Dots() const;
    // The text drawn before the dots.
    static std::wstring LoadingText();

private:
    platform::Tick m_start = 0;
};
