#include "settings/EmbeddedBlocks.hpp"

#include "settings/NestedRecords.hpp"
#include "storage/FileErrorCode.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cstring>

namespace k6120::blocks {

void MapShortRead(Stream& stream)
{
    if (stream.error == FileErrorCode::Eof) {
        stream.error = FileErrorCode::StructSizeError;
    }
}

namespace {

// Fixed part of a typed object block: its length and the type id.
constexpr std::uint32_t TYPED_OBJECT_HEAD = 8;
// Bound of one embedded block whose owner is elsewhere.
constexpr std::uint32_t MAX_OPAQUE_BLOCK = 1u << 24;

}  // namespace

bool BeginBlock(StreamChunkReader& reader, Stream& stream)
{
    if (!reader.Begin(stream)) {
        MapShortRead(stream);
        return false;
    }
    return true;
}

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
    const std::int64_t position = stream.Position();
    if (position < 0) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    // Values past the block end repeat the previous one (a cut block); a count far beyond what
    // the block holds is damage, refused before anything is allocated.
    const std::int64_t remaining = std::max<std::int64_t>(0, reader.EndPosition() - position);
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
    return writer.Begin(stream, STORED_SIZE) && writer.WriteValue(value) && WriteUnitBlock(stream, unit) &&
           writer.End();
}

OpaqueBlock::OpaqueBlock() : m_bytes{4, 0, 0, 0} {}

bool OpaqueBlock::Read(Stream& stream, std::int64_t end)
{
    const std::int64_t position = stream.Position();
    if (position < 0) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    std::uint32_t length = 0;
    if (!stream.Read(&length, 4)) {
        MapShortRead(stream);
        return false;
    }
    if (length < 4 || length > MAX_OPAQUE_BLOCK || position + static_cast<std::int64_t>(length) > end) {
        appLog.WriteFormatted(0, L"OpaqueBlock::Read: block length %u does not fit", length);
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    std::vector<std::uint8_t> bytes(length);
    std::memcpy(bytes.data(), &length, 4);
    if (length > 4 && !stream.Read(bytes.data() + 4, length - 4)) {
        MapShortRead(stream);
        return false;
    }
    m_bytes = std::move(bytes);
    return true;
}

bool OpaqueBlock::Write(Stream& stream) const
{
    if (!stream.Write(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size()))) {
        if (stream.error == 0) {
            stream.error = FileErrorCode::Write;
        }
        return false;
    }
    return true;
}

bool EqualSpeedSources(const SpeedSourcePtr& a, const SpeedSourcePtr& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    return a->Equals(*b);
}

std::uint32_t TypedObjectBlockSize(const SpeedSourcePtr& source)
{
    return source ? source->GetStoredSize() + TYPED_OBJECT_HEAD : 4;
}

bool WriteTypedObject(Stream& stream, const SpeedSourcePtr& source)
{
    StreamChunkWriter writer;
    if (!source) {
        return writer.Begin(stream, 4) && writer.End();
    }
    return writer.Begin(stream, TypedObjectBlockSize(source)) && writer.WriteValue(source->typeId) &&
           (source->fields.empty() ||
            writer.WriteRaw(source->fields.data(), static_cast<std::uint32_t>(source->fields.size()))) &&
           writer.End();
}

bool ReadTypedObject(StreamChunkReader& reader, Stream& stream, SpeedSourcePtr& source)
{
    source.reset();
    bool ok = true;
    if (!BeforeEnd(reader, stream, ok)) {
        return ok;
    }
    StreamChunkReader object;
    if (!BeginBlock(object, stream)) {
        return false;
    }
    if (object.Length() == 4) {
        return object.End();
    }
    if (object.Length() < TYPED_OBJECT_HEAD || object.EndPosition() > reader.EndPosition() ||
        object.Length() > MAX_OPAQUE_BLOCK) {
        appLog.WriteFormatted(0, L"ReadTypedObject: block length %u does not fit", object.Length());
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    auto read = std::make_unique<SpeedSourceObject>();
    if (!object.ReadValue(read->typeId)) {
        return false;
    }
    read->fields.resize(object.Length() - TYPED_OBJECT_HEAD);
    if (!read->fields.empty() && !stream.Read(read->fields.data(), static_cast<std::uint32_t>(read->fields.size()))) {
        MapShortRead(stream);
        return false;
    }
    if (!object.End()) {
        return false;
    }
    source = std::move(read);
    return true;
}

}  // namespace k6120::blocks
