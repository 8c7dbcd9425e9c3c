#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A byte stream in memory with the call shape of the program's binary streams (write and read
// at a position, seek, last error code), and the length-prefixed chunk helpers the records of
// this folder are written with. The records take a ByteStream until the storage streams are
// wired in; the field order and the error codes are the same.
namespace k6120 {

// Stream error codes (the file error codes of the program).
inline constexpr int STREAM_ERROR_NONE = 0;
inline constexpr int STREAM_ERROR_SHORT_READ = 2;
inline constexpr int STREAM_ERROR_CHUNK = 20;
inline constexpr int STREAM_ERROR_WRITE = 24;
inline constexpr int STREAM_ERROR_READ = 25;

class ByteStream {
public:
    ByteStream() = default;
    explicit ByteStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Writes at the position, growing the content when needed.
    bool Write(const void* data, std::size_t count);
    // Reads `count` bytes; fewer remaining: nothing is read, false with error 2.
    bool Read(void* data, std::size_t count);
    std::int64_t GetPosition() const { return static_cast<std::int64_t>(m_position); }
    // A position outside 0..size fails with error 25.
    bool Seek(std::int64_t position);
    std::int64_t GetSize() const { return static_cast<std::int64_t>(m_bytes.size()); }

    int GetLastError() const { return m_lastError; }
    void SetLastError(int code) { m_lastError = code; }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

    // Little-endian fields.
    bool WriteU32(std::uint32_t v);
    bool WriteI32(std::int32_t v) { return WriteU32(static_cast<std::uint32_t>(v)); }
    bool WriteF32(float v);
    bool WriteF64(double v);
    bool ReadU32(std::uint32_t& v);
    bool ReadI32(std::int32_t& v);
    bool ReadF32(float& v);
    bool ReadF64(double& v);

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    int m_lastError = STREAM_ERROR_NONE;
};

// Writes the 32-bit chunk length (which counts its own four bytes) and checks at the end that
// exactly that many bytes were written.
class ByteChunkWriter {
public:
    bool Begin(ByteStream& stream, std::uint32_t length);
    // False with error 20 when the position is not the announced end.
    bool End();

private:
    ByteStream* m_stream = nullptr;
    std::int64_t m_end = 0;
};

// Reads the chunk length and remembers where the chunk ends; End skips unread bytes.
class ByteChunkReader {
public:
    // A length below 4 or beyond the bytes that remain is a damaged chunk: false with error 20.
    bool Begin(ByteStream& stream);
    // True while the read position is still inside the chunk.
    bool Inside() const;
    // False with error 20 when more than the chunk was read; otherwise seeks to the chunk end.
    bool End();

private:
    ByteStream* m_stream = nullptr;
    std::int64_t m_end = 0;
};

// A failed read inside a chunk: the short-read error becomes the chunk error.
void MapShortReadToChunkError(ByteStream& stream);

}  // namespace k6120
