#pragma once

#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "units/Unit.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Small block helpers shared by the channel group, measurement settings, tree entry and balancing
// records: doubles, f64 vectors, the value-with-unit block and the typed speed-source block.
namespace k6120::blocks {

// Two doubles are equal when both are NaN or when they are equal.
inline bool EqualDoubles(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// A short read (stream error 2) inside a block is a short block: 20. For readers of embedded
// records that leave 2 behind.
void MapShortRead(Stream& stream);

// Begins a block; a short read of its length becomes 20.
bool BeginBlock(StreamChunkReader& reader, Stream& stream);

// True while the position lies before the block end; `ok` false when the position is unreadable.
bool BeforeEnd(StreamChunkReader& reader, Stream& stream, bool& ok);

// A vector of f64: u32 count, then the values. A value lying past the block end repeats the one
// read before it (0 at first). A count more than MISSING_VALUE_SLACK values beyond what the block
// still holds fails with 20 before anything is allocated.
inline constexpr std::int64_t MISSING_VALUE_SLACK = 4096;
bool ReadF64Vector(StreamChunkReader& reader, Stream& stream, std::vector<double>& values);
bool WriteF64Vector(StreamChunkWriter& writer, const std::vector<double>& values);
// Equal lengths and plain IEEE equality of the elements.
bool EqualVectors(const std::vector<double>& a, const std::vector<double>& b);

// Value with unit block, 48 bytes: offset 0 u32 length 48, 4 f64 value, 12 Unit block (36).
struct ValueWithUnitRecord {
    double value = 0.0;
    Unit unit;

    static constexpr std::uint32_t STORED_SIZE = 48;
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    bool Equals(const ValueWithUnitRecord& other) const { return EqualDoubles(value, other.value) && unit == other.unit; }
};

// The owned polymorphic speed source of a group or a measurement.
using SpeedSourcePtr = std::unique_ptr<SpeedSourceParam>;

inline SpeedSourcePtr CloneSpeedSource(const SpeedSourcePtr& source) { return source ? source->Clone() : nullptr; }
// Both null equal; one null different; else the sources' own equality.
inline bool EqualSpeedSources(const SpeedSourcePtr& a, const SpeedSourcePtr& b)
{
    return k6120::EqualSpeedSources(a.get(), b.get());
}

// Typed object block: absent: u32 4; present: u32 length = payload + 8, u32 type id, payload.
inline std::uint32_t TypedObjectBlockSize(const SpeedSourcePtr& source) { return GetSpeedSourceBlockSize(source.get()); }
inline bool WriteTypedObject(Stream& stream, const SpeedSourcePtr& source)
{
    return WriteSpeedSourceBlock(stream, source.get());
}
// Clears the pointer, then reads only while before `reader`'s end.
bool ReadTypedObject(StreamChunkReader& reader, Stream& stream, SpeedSourcePtr& source);

}  // namespace k6120::blocks
