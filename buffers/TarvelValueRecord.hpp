#pragma once

#include "buffers/TarvelValueBlock.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace k6120 {

class Stream;

// The monitoring values of one Tarvel point, or the merge of the values of a machine or machine
// part: the speed, three further overall values, six indicator blocks and the overall status.
// The Tarvel data buffer stores it (2244 bytes); the online value tree sends it.

// One overall value (28 bytes):
//   0 u32 28   4 f64 value   12 u32 flags   16 i32 point id   20 u64 time
struct TarvelOverallValue {
    static constexpr std::uint32_t SerializedSize = 28;

    double value;  // no value while there is none
    std::uint32_t flags = TARVEL_FLAG_NEW;
    std::int32_t pointId = 0;
    platform::FileTime time{};

    TarvelOverallValue();

    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    void WriteRaw(std::vector<std::uint8_t>& out) const;
    bool ReadRaw(TarvelRawReader& in);

    void MarkStopped() { flags = TARVEL_FLAG_STOPPED; }
    void MarkNotStarted() { flags = TARVEL_FLAG_NOT_STARTED; }

    friend bool operator==(const TarvelOverallValue& a, const TarvelOverallValue& b);
};

// Indices of the six blocks.
enum TarvelBlockIndex : std::size_t {
    TARVEL_MACHINE = 0,
    TARVEL_BEARING = 1,
    TARVEL_UNBALANCE = 2,
    TARVEL_LOOSENESS = 3,
    TARVEL_MISALIGNMENT = 4,
    TARVEL_OTHER = 5,
    TARVEL_BLOCK_COUNT = 6,
};

// The whole record (2244 bytes):
//   0 u32 2244   4 speed (28)   32, 60, 88 overall values 1..3 (28 each)
//   116, 470, 824, 1178, 1532, 1886 blocks machine, bearing, unbalance, looseness,
//   misalignment, other (354 each)   2240 i32 overall status
struct TarvelValueRecord {
    static constexpr std::uint32_t SerializedSize = 2244;

    TarvelOverallValue speed{};
    std::array<TarvelOverallValue, 3> overall{};
    std::array<TarvelValueBlock, TARVEL_BLOCK_COUNT> blocks{};
    // The highest live status of the six blocks, at least 0.
    std::int32_t overallStatus = 0;

    bool Write(Stream& stream) const;
    // Starts from the default record, then reads what the chunk holds.
    bool Read(Stream& stream);
    // Appends the 2244 bytes.
    void WriteRaw(std::vector<std::uint8_t>& out) const;
    // Takes 2244 bytes as they are (the size fields are not checked).
    bool ReadRaw(std::span<const std::uint8_t> bytes);

    // The sent form of a freshly filled record: the overall values take the machine block's
    // live time, the blocks are finished (percentages, statuses, fast change), the overall
    // status is the highest live status, and the unused ones of unbalance, looseness and
    // misalignment take live time, live flags and severity from the last used one of them.
    // False when a used block had no usable 100 % reference.
    bool Finalize();
    // As Finalize; the first time a used block lacks a usable reference it is logged and
    // `reported` set, so a point logs it once.
    bool Finalize(bool& reported);
    TarvelValueRecord NormalisedCopy() const;
    // Folds `other` in: the speed survives only when equal, the larger overall values and live
    // blocks win, flags are ORed, the overall status is the larger.
    void Merge(const TarvelValueRecord& other);
    void SetPointId(std::int32_t id);
    // The bearing block takes the bearing severity, the other five the machine severity.
    void SetSeverities(const TarvelSeverity& machine, const TarvelSeverity& bearing);
    void MarkStopped();
    void MarkNotStarted();

    friend bool operator==(const TarvelValueRecord& a, const TarvelValueRecord& b);
};

}  // namespace k6120
