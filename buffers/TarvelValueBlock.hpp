#pragma once

#include "platform/Clock.hpp"
#include "settings/AdaptiveTolerance.hpp"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

namespace k6120 {

class Stream;

// The value block of one monitored fault indicator of a Tarvel point and its parts: four running
// averages, the live value, the fast-change ratio and the alarm limits. The long-term trend store
// fills the averages and the live value; the online value tree sends the block. Plain records;
// each has a stream form (a chunk whose length equals the record size, fields back to back), a
// raw form (the same bytes appended field by field to a byte vector, every size field the
// record's own size), a JSON form and a text form for logs. Reading tolerates shorter and longer chunks: what
// a chunk lacks keeps the record's default, what it holds beyond the known fields is skipped.

// The alarm limits of an indicator: the severity record of the measurement settings.
using TarvelSeverity = AdaptiveTolerance;

// Flags words of overall and live values: set while new, and the two states that say the live
// value is not a measurement.
inline constexpr std::uint32_t TARVEL_FLAG_NEW = 0x2000;
inline constexpr std::uint32_t TARVEL_FLAG_NOT_STARTED = 0x800000;
inline constexpr std::uint32_t TARVEL_FLAG_STOPPED = 0x1000000;

// A measured zero travels as this value; a sent 0.0 means no value.
inline constexpr double TARVEL_SENT_ZERO = 0.000123;
// The fast-change ratio is held at this value.
inline constexpr double TARVEL_FAST_CHANGE_CAP = 1000.0;

// Readers of one raw record: `at` walks over the bytes; false once the bytes are exhausted.
struct TarvelRawReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool Take(void* data, std::size_t count);
    template <class T>
    bool Get(T& value)
    {
        return Take(&value, sizeof(T));
    }
};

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
    // Every value, also those without a value; 0: the item carries no values.
    std::uint32_t numSamples = 0;
    std::int32_t semaphoreStatus = 0;

    TarvelValueItem();
    void Reset() { *this = TarvelValueItem(); }

    bool Write(Stream& stream) const;
    // Starts from the default, then reads what the chunk holds.
    bool Read(Stream& stream);
    void WriteRaw(std::vector<std::uint8_t>& out) const;
    bool ReadRaw(TarvelRawReader& in);
    // "  completed"/"uncompleted", times, cnt (4 columns), avg, minimum, maximum, num_samples
    // (10 columns each), fixed with one decimal, which the stream keeps afterwards.
    void WriteText(std::ostream& out) const;
    // Keys "completed", "begin", "end", "cnt", "avg", "minimum", "maximum", "num_samples",
    // "semaphore_status"; a missing or unusable member keeps its field.
    void ReadJson(const Json::Value& object);
    void ReadJson(const Json::Value& parent, const char* key);
    void WriteJson(Json::Value& object) const;
    void WriteJson(Json::Value& parent, const char* key) const;

    friend bool operator==(const TarvelValueItem& a, const TarvelValueItem& b);
};

// The name the trend store gives a finished average.
using LongTermAverage = TarvelValueItem;

// Two arrays of n items: equal when both are absent and n is 0, or both present and pairwise equal.
bool EqualItems(const TarvelValueItem* a, const TarvelValueItem* b, std::size_t n);

// The last value (45 bytes):
//   0 u32 45   4 u64 time   12 u32 flags   16 f64 live   24 f64 minimum   32 f64 maximum
//   40 i32 status   44 u8 valid
struct TarvelLiveValue {
    static constexpr std::uint32_t SerializedSize = 45;

    platform::FileTime time{};
    // The reading's status word; 0x2000 while new.
    std::uint32_t flags = TARVEL_FLAG_NEW;
    double live;
    double minimum;
    double maximum;
    std::int32_t status = 0;
    bool valid = false;

    TarvelLiveValue();
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    void WriteRaw(std::vector<std::uint8_t>& out) const;
    bool ReadRaw(TarvelRawReader& in);
    void WriteText(std::ostream& out) const;
    // Keys "time", "live", "minimum", "maximum", "semaphore_status", "valid" (flags have none).
    void ReadJson(const Json::Value& object);
    void ReadJson(const Json::Value& parent, const char* key);
    void WriteJson(Json::Value& object) const;
    void WriteJson(Json::Value& parent, const char* key) const;

    // The whole flags word becomes the stopped or the not-started state.
    void MarkStopped() { flags = TARVEL_FLAG_STOPPED; }
    void MarkNotStarted() { flags = TARVEL_FLAG_NOT_STARTED; }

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
    void WriteRaw(std::vector<std::uint8_t>& out) const;
    bool ReadRaw(TarvelRawReader& in);
    void WriteText(std::ostream& out) const;
    // Keys "live" (the ratio), "warning", "danger", "semaphore_status".
    void ReadJson(const Json::Value& object);
    void ReadJson(const Json::Value& parent, const char* key);
    void WriteJson(Json::Value& object) const;
    void WriteJson(Json::Value& parent, const char* key) const;

    friend bool operator==(const TarvelFastChange& a, const TarvelFastChange& b);
};

// The severity in a record's raw form: its size field is 40 also in a block that never got one
// (held as zero bytes), so that the raw and the stream form are the same bytes.
void WriteSeverityRaw(const TarvelSeverity& severity, std::vector<std::uint8_t>& out);
bool ReadSeverityRaw(TarvelSeverity& severity, TarvelRawReader& in);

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
    void WriteRaw(std::vector<std::uint8_t>& out) const;
    bool ReadRaw(TarvelRawReader& in);
    // "used: ", the four items, "live: " and "fast change: ", one line each.
    void WriteText(std::ostream& out) const;
    // Keys "used", "avg1".."avg4", "live", "fast_change", "point_id", "severity". Every member is
    // read when usable; true only when "severity" is present and its "multiplier" was read.
    bool ReadJson(const Json::Value& object);
    bool ReadJson(const Json::Value& parent, const char* key);
    void WriteJson(Json::Value& object) const;
    void WriteJson(Json::Value& parent, const char* key) const;

    // Limits, averages, live value and minimum/maximum become percentages of severity.ref100,
    // statuses follow the limits, the fast-change ratio is avg1/avg2. False when ref100 is not
    // a positive finite number: then the percentages are no value and the statuses 0.
    bool Finalize();
    // What leaves the tree: items without value as 0.0, a measured 0.0 as 0.000123, the live
    // value only when valid, present and neither stopped nor not started.
    void Normalise();
    void MarkStopped() { live.MarkStopped(); }
    void MarkNotStarted() { live.MarkNotStarted(); }

    // The severities are not compared.
    friend bool operator==(const TarvelValueBlock& a, const TarvelValueBlock& b);
};

}  // namespace k6120
