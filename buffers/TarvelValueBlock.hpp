#pragma once

#include "platform/Clock.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>

namespace k6120 {

class Stream;

// The value block of one monitored fault indicator of a Tarvel point and its parts: four running
// averages, the live value, the fast-change ratio and the alarm limits. The long-term trend store
// fills the averages and the live value; the online value tree sends the block. Plain records;
// each has a stream form (a chunk whose length equals the record size, fields back to back) and
// a text form for logs. Reading tolerates shorter and longer chunks: what a chunk lacks keeps
// the record's default, what it holds beyond the known fields is skipped.

// One running average (57 bytes):
//   0 u32 57   4 u8 completed   5 u64 begin   13 u64 end   21 u32 cnt   25 f64 avg
//   33 f64 minimum   41 f64 maximum   49 u32 num_samples   53 i32 semaphore_status
struct TarvelValueItem {
    static constexpr std::uint32_t SerializedSize = 57;

    bool completed = false;
    platform::FileTime begin{};
    platform::FileTime end{};
    // Valid positive values taken into avg.
    std::uint32_t cnt = 0;
    double avg;  // no value when empty
    double minimum;
    double maximum;
    // Every value, also those without a value.
    std::uint32_t numSamples = 0;
    std::int32_t semaphoreStatus = 0;

    TarvelValueItem();
    void Reset() { *this = TarvelValueItem(); }

    bool Write(Stream& stream) const;
    // Starts from the default, then reads what the chunk holds.
    bool Read(Stream& stream);
    // "  completed"/"uncompleted", times, cnt (4 columns), avg, minimum, maximum, num_samples
    // (10 columns each), fixed with one decimal, which the stream keeps afterwards.
    void WriteText(std::ostream& out) const;

    friend bool operator==(const TarvelValueItem& a, const TarvelValueItem& b);
};

// The name the trend store gives a finished average.
using LongTermAverage = TarvelValueItem;

// The last value (45 bytes):
//   0 u32 45   4 u64 time   12 u32 flags   16 f64 live   24 f64 minimum   32 f64 maximum
//   40 i32 status   44 u8 valid
struct TarvelLiveValue {
    static constexpr std::uint32_t SerializedSize = 45;

    platform::FileTime time{};
    // The reading's status word; 0x2000 while new.
    std::uint32_t flags = 0x2000;
    double live;
    double minimum;
    double maximum;
    std::int32_t status = 0;
    bool valid = false;

    TarvelLiveValue();
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    void WriteText(std::ostream& out) const;

    // The flags word is not compared.
    friend bool operator==(const TarvelLiveValue& a, const TarvelLiveValue& b);
};

// The ratio of avg1 to avg2 with its own limits (32 bytes):
//   0 u32 32   4 f64 value   12 f64 warning   20 f64 danger   28 i32 status
struct TarvelFastChange {
    static constexpr std::uint32_t SerializedSize = 32;

    double value = 0.0;
    double warning = 2.0;
    double danger = 4.0;
    std::int32_t status = 0;

    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    void WriteText(std::ostream& out) const;

    friend bool operator==(const TarvelFastChange& a, const TarvelFastChange& b);
};

// Alarm limits of an indicator (40 bytes):
//   0 u32 40   4 i32 type (0 absolute, 1 by speed)   8 f64 warning   16 f64 danger
//   24 f64 ref100   32 f64 multiplier
struct TarvelSeverity {
    static constexpr std::uint32_t SerializedSize = 40;

    std::int32_t type = 0;
    double warning = 1.0;
    double danger = 2.0;
    double ref100 = 3.0;
    double multiplier = 1.0;

    // All fields 0: what a block holds until a severity is read or set.
    static TarvelSeverity Zero();

    bool Write(Stream& stream) const;
    bool Read(Stream& stream);

    friend bool operator==(const TarvelSeverity&, const TarvelSeverity&) = default;
};

// One indicator (354 bytes):
//   0 u32 354   4 u8 used   5, 62, 119, 176 avg1..avg4 (57 each)   233 live (45)
//   278 fast change (32)   310 i32 point id   314 severity (40)
struct TarvelValueBlock {
    static constexpr std::uint32_t SerializedSize = 354;

    bool used = false;
    std::array<TarvelValueItem, 4> avg{};
    TarvelLiveValue live{};
    TarvelFastChange fastChange{};
    std::int32_t pointId = 0;
    TarvelSeverity severity = TarvelSeverity::Zero();

    // The default block; point id and severity stay as they are.
    void Reset();

    bool Write(Stream& stream) const;
    // Starts from the default block with point id 0 and a zero severity; a severity that the
    // chunk holds starts from the severity defaults.
    bool Read(Stream& stream);
    // "used: ", the four items, "live: " and "fast change: ", one line each.
    void WriteText(std::ostream& out) const;

    // The severities are not compared.
    friend bool operator==(const TarvelValueBlock& a, const TarvelValueBlock& b);
};

}  // namespace k6120
