/*
 * Reads and writes the pieces that larger stored blocks embed: counted vectors of doubles, a value
 * with its unit, and an optional speed source. Callers open a chunk reader or writer and pass it
 * in, while the value record opens its own. The functions report failure by returning false, with
 * read errors left in the stream, where running out of data inside a block is turned into a
 * structure size error.
 */
#include "settings/EmbeddedBlocks.hpp"

#include "settings/BoundedRead.hpp"
#include "settings/NestedRecords.hpp"
#include "storage/FileErrorCode.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cstring>

namespace k6120::blocks {

// Other error codes pass through unchanged, so a real read failure stays distinguishable from a
// cut block.
void MapShortRead(Stream& stream)
{
    if (stream.error == FileErrorCode::Eof) {
        stream.error = FileErrorCode::StructSizeError;
    }
}


bool BeginBlock(StreamChunkReader& reader, Stream& stream)
{
    if (!reader.Begin(stream)) {
        MapShortRead(stream);
        return false;
    }
    return true;
}

// True means the block has more data. False needs a look at ok: true means the block ended
// normally here, false that the position could not be read.
bool BeforeEnd(StreamChunkReader& reader, Stream& stream, bool& ok)
{
    const std::int64_t position = stream.Position();
    if (position < 0) {
        stream.error = FileErrorCode::Read;
        ok = false;
        return false;
    }
    ok = true;
    return position < reader.EndPosition();
}

bool ReadF64Vector(StreamChunkReader& reader, Stream& stream, std::vector<double>& values)
{
    values.clear();
    std::uint32_t count = 0;
    if (!reader.ReadValue(count)) {
        return false;
    }
    // Values past the block end repeat the previous one (a cut block); a count far beyond what
    // the block (and the stream) holds is damage, refused before anything is allocated.
    const std::int64_t remaining = bounded::RemainingBytes(reader, stream);
    if (remaining < 0) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    // The division rounds up, so a partly cut last value still counts: 20 bytes left allow 3
    // values plus the slack.
    if (static_cast<std::int64_t>(count) > (remaining + 7) / 8 + MISSING_VALUE_SLACK) {
        appLog.WriteFormatted(0, L"ReadF64Vector: stored count %u does not fit the block", count);
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    values.reserve(count);
    double value = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reader.ReadValue(value)) {
            return false;
        }
        values.push_back(value);
    }
    return true;
}

bool WriteF64Vector(StreamChunkWriter& writer, const std::vector<double>& values)
{
    if (!writer.WriteValue(static_cast<std::uint32_t>(values.size()))) {
        return false;
    }
    for (double value : values) {
        if (!writer.WriteValue(value)) {
            return false;
        }
    }
    return true;
}

bool EqualVectors(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // NaN differs from itself, so a vector holding one is unequal even to its own copy.
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

// Offsets: 0 u32 length 48, 4 f64 value, 12 Unit block (36 bytes).
bool ValueWithUnitRecord::Read(Stream& stream)
{
    *this = ValueWithUnitRecord();
    StreamChunkReader reader;
    if (!BeginBlock(reader, stream) || !reader.ReadValue(value)) {
        return false;
    }
    if (!reader.ReadNested([this](Stream& s) { return ReadUnitBlock(s, unit); })) {
        MapShortRead(stream);
        return false;
    }
    return reader.End();
}

bool ValueWithUnitRecord::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    // The unit goes directly to the stream between the writer's calls, so this order is the stored
    // layout.
    return writer.Begin(stream, STORED_SIZE) && writer.WriteValue(value) && WriteUnitBlock(stream, unit) &&
           writer.End();
}

bool ReadTypedObject(StreamChunkReader& reader, Stream& stream, SpeedSourcePtr& source)
{
    // Cleared first, so a block that ends before this field reads successfully with an empty
    // source.
    source.reset();
    bool ok = true;
    if (!BeforeEnd(reader, stream, ok)) {
        return ok;
    }
    if (!ReadSpeedSourceBlock(stream, source)) {
        MapShortRead(stream);
        return false;
    }
    return true;
}

}  // namespace k6120::blocks
