#pragma once

#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "units/Unit.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Small block helpers shared by the channel group, measurement settings, tree entry and balancing
// records, and the stand-ins for records built elsewhere (sensors, speed sources, the instrument's
// extended settings). A stand-in keeps the stored block of its record byte for byte, so blocks
// round-trip unchanged until the record itself is wired in.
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

// The stored block of a record that this folder embeds but does not own, kept whole (its length
// word included). Read takes one block; its length must fit in the enclosing block.
class OpaqueBlock {
public:
    // An empty block (04 00 00 00): its owner's reader takes it as all defaults.
    OpaqueBlock();
    explicit OpaqueBlock(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // `end`: the end position of the enclosing block. A length below 4 or past `end` fails with 20.
    bool Read(Stream& stream, std::int64_t end);
    bool Write(Stream& stream) const;
    std::uint32_t GetStoredSize() const { return static_cast<std::uint32_t>(m_bytes.size()); }
    bool Equals(const OpaqueBlock& other) const { return m_bytes == other.m_bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Stand-ins for the sensor records, the extended settings of the instrument and the speed source.
// Each keeps the interface its owner's record will offer here: Read/Write/GetStoredSize/Equals.
using SensorSettingsBlock = OpaqueBlock;
using DcSensorSettingsBlock = OpaqueBlock;
using TachoSettingsBlock = OpaqueBlock;
using ExtendedSettingsBlock = OpaqueBlock;

// The polymorphic speed source, held as its type id and its own stored fields.
struct SpeedSourceObject {
    std::uint32_t typeId = 0;
    std::vector<std::uint8_t> fields;

    std::unique_ptr<SpeedSourceObject> Clone() const { return std::make_unique<SpeedSourceObject>(*this); }
    std::uint32_t GetStoredSize() const { return static_cast<std::uint32_t>(fields.size()); }
    bool Equals(const SpeedSourceObject& other) const { return typeId == other.typeId && fields == other.fields; }
};
using SpeedSourcePtr = std::unique_ptr<SpeedSourceObject>;

inline SpeedSourcePtr CloneSpeedSource(const SpeedSourcePtr& source) { return source ? source->Clone() : nullptr; }
// Both null equal; one null different; else the objects' own equality.
bool EqualSpeedSources(const SpeedSourcePtr& a, const SpeedSourcePtr& b);

// Typed object block: absent: u32 4; present: u32 length = stored size + 8, u32 type id, fields.
std::uint32_t TypedObjectBlockSize(const SpeedSourcePtr& source);
bool WriteTypedObject(Stream& stream, const SpeedSourcePtr& source);
// Clears the pointer, then reads only while before `reader`'s end.
bool ReadTypedObject(StreamChunkReader& reader, Stream& stream, SpeedSourcePtr& source);

}  // namespace k6120::blocks
