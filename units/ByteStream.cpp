/*
 * Keeps a growing byte buffer with one position shared by reading and writing, and frames records
 * as chunks that start with their own length. The typed fields all pass through WriteU32 and
 * ReadU32, which fix the byte order whatever the host uses. A chunk helper is used as Begin, then
 * the fields, then End, and holds a plain pointer, so the stream must outlive it. The last error
 * stays set after later successful calls until SetLastError replaces it.
 */
#include "units/ByteStream.hpp"

#include <bit>
#include <cstring>

namespace k6120 {

bool ByteStream::Write(const void* data, std::size_t count)
{
    if (count == 0) {
        return true;
    }
    // Bytes behind the position are overwritten in place; only the part past the end grows the
    // buffer.
    if (m_position + count > m_bytes.size()) {
        m_bytes.resize(m_position + count);
    }
    std::memcpy(m_bytes.data() + m_position, data, count);
    m_position += count;
    return true;
}

bool ByteStream::Read(void* data, std::size_t count)
{
    // The position never exceeds the size, so this subtraction cannot wrap, whereas adding a huge
    // count to the position could.
    if (count > m_bytes.size() - m_position) {
        m_lastError = STREAM_ERROR_SHORT_READ;
        return false;
    }
    if (count != 0) {
        std::memcpy(data, m_bytes.data() + m_position, count);
    }
    m_position += count;
    return true;
}

bool ByteStream::Seek(std::int64_t position)
{
    if (position < 0 || position > GetSize()) {
        m_lastError = STREAM_ERROR_READ;
        return false;
    }
    m_position = static_cast<std::size_t>(position);
    return true;
}

bool ByteStream::WriteU32(std::uint32_t v)
{
    // 0x12345678 is stored as 78 56 34 12.
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return Write(b, 4);
}

bool ByteStream::WriteF32(float v) { return WriteU32(std::bit_cast<std::uint32_t>(v)); }

bool ByteStream::WriteF64(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return WriteU32(static_cast<std::uint32_t>(bits)) && WriteU32(static_cast<std::uint32_t>(bits >> 32));
}

bool ByteStream::ReadU32(std::uint32_t& v)
{
    std::uint8_t b[4];
    if (!Read(b, 4)) {
        return false;
    }
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

bool ByteStream::ReadI32(std::int32_t& v)
{
    std::uint32_t u = 0;
    if (!ReadU32(u)) {
        return false;
    }
    v = static_cast<std::int32_t>(u);
    return true;
}

bool ByteStream::ReadF32(float& v)
{
    std::uint32_t u = 0;
    if (!ReadU32(u)) {
        return false;
    }
    v = std::bit_cast<float>(u);
    return true;
}

bool ByteStream::ReadF64(double& v)
{
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    // If only the low half can be read, v keeps its old value but the position has already moved
    // four bytes.
    if (!ReadU32(lo) || !ReadU32(hi)) {
        return false;
    }
    v = std::bit_cast<double>((static_cast<std::uint64_t>(hi) << 32) | lo);
    return true;
}

bool ByteChunkWriter::Begin(ByteStream& stream, std::uint32_t length)
{
    m_stream = &stream;
    // Taken before the length is written, because the length counts its own four bytes: at
    // position 10 a length of 12 ends at 22 and leaves 8 bytes for fields.
    m_end = stream.GetPosition() + length;
    if (!stream.WriteU32(length)) {
        stream.SetLastError(STREAM_ERROR_WRITE);
        return false;
    }
    return true;
}

bool ByteChunkWriter::End()
{
    if (m_stream == nullptr) {
        return false;
    }
    if (m_stream->GetPosition() != m_end) {
        m_stream->SetLastError(STREAM_ERROR_CHUNK);
        return false;
    }
    return true;
}

bool ByteChunkReader::Begin(ByteStream& stream)
{
    m_stream = &stream;
    const std::int64_t start = stream.GetPosition();
    std::uint32_t length = 0;
    if (!stream.ReadU32(length)) {
        MapShortReadToChunkError(stream);
        return false;
    }
    // The length is measured from its own first byte, so with 20 bytes in the stream and a start
    // of 4 the largest accepted value is 16.
    if (length < 4 || static_cast<std::int64_t>(length) > stream.GetSize() - start) {
        stream.SetLastError(STREAM_ERROR_CHUNK);
        // With the end at the current position, Inside is false and a loop over the fields stops
        // at once.
        m_end = stream.GetPosition();
        return false;
    }
    m_end = start + length;
    return true;
}

bool ByteChunkReader::Inside() const { return m_stream != nullptr && m_stream->GetPosition() < m_end; }

bool ByteChunkReader::End()
{
    if (m_stream == nullptr) {
        return false;
    }
    if (m_stream->GetPosition() > m_end) {
        m_stream->SetLastError(STREAM_ERROR_CHUNK);
        return false;
    }
    // Moves over fields at the chunk's tail that the caller did not read, so the next chunk starts
    // at the right place.
    return m_stream->Seek(m_end);
}

void MapShortReadToChunkError(ByteStream& stream)
{
    if (stream.GetLastError() == STREAM_ERROR_SHORT_READ) {
        stream.SetLastError(STREAM_ERROR_CHUNK);
    }
}

}  // namespace k6120
