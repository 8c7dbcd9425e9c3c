#pragma once

#include "storage/Stream.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Length-prefixed chunks, the form of every own binary record:
//
//   offset  width   field
//   0       u32 LE  L = bytes of the whole chunk, these four included (an empty chunk is 04 00 00 00)
//   4       L - 4   the record's fields back to back, little-endian, no padding
//
// Wide strings are a u32 byte count c (2 x UTF-16 code units) and c bytes of UTF-16LE; narrow
// strings a u32 byte count and the bytes; no terminator. A reader stops at L: fields an older
// writer did not store keep their defaults, fields a newer writer added are skipped by End.
// Writer and reader live on the stack of one record's write or read, one per nesting level.
namespace k6120 {

static_assert(std::endian::native == std::endian::little, "stored numbers are little-endian");

// Stored sizes, for the length a writer announces.
std::uint32_t ChunkSize(std::string_view narrow);
std::uint32_t ChunkSizeOfString(std::wstring_view wide);
std::uint32_t ChunkSizeOfStrings(const std::wstring* strings, int count);
// A fixed character array of a record: stored up to its first NUL or its bound.
std::uint32_t ChunkSizeOfText(const wchar_t* text, std::size_t bound);
std::uint32_t ChunkSizeOfNarrowText(const char* text, std::size_t bound);

// Number of UTF-16 code units of a wide text (characters above U+FFFF count twice).
std::uint32_t Utf16Length(std::wstring_view wide);

class StreamChunkWriter {
public:
    // Writes the announced length L (payload + 4) and remembers where the chunk must end.
    bool Begin(Stream& stream, std::uint32_t length);

    bool WriteRaw(const void* data, std::uint32_t count);
    // One fixed-width field in its stored (little-endian) form.
    template <class T>
        requires std::is_trivially_copyable_v<T>
    bool WriteValue(const T& value)
    {
        return WriteRaw(&value, static_cast<std::uint32_t>(sizeof(T)));
    }
    bool WriteString(std::wstring_view wide);
    bool WriteNarrowString(std::string_view narrow);
    bool WriteStrings(const std::wstring* strings, int count);
    bool WriteText(const wchar_t* text, std::size_t bound);
    bool WriteNarrowText(const char* text, std::size_t bound);
    // An empty nested chunk in the place of a sub-record with nothing to store.
    bool WriteEmpty();

    // True when exactly the announced length was written; otherwise 20 (24 for a bad position).
    bool End();

    std::int64_t EndPosition() const { return m_end; }

private:
    Stream* m_stream = nullptr;
    std::int64_t m_end = 0;
};

class StreamChunkReader {
public:
    // Reads L at the current position.
    bool Begin(Stream& stream);

    // Bounded read of one fixed-width field: at or past the chunk's end the destination keeps
    // its value and the answer is true; a stream too short for the field stores 20.
    template <class T>
        requires(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8))
    bool ReadValue(T& destination)
    {
        unsigned char bytes[sizeof(T)];
        const int state = BeginField();
        if (state <= 0) {
            return state == 0;
        }
        if (!ReadField(bytes, sizeof(T))) {
            return false;
        }
        std::memcpy(&destination, bytes, sizeof(T));
        return true;
    }

    // A nested record: at or past the end it keeps its defaults (true); otherwise `read`
    // (called with the stream) reads it and its answer is returned.
    template <class F>
    bool ReadNested(F&& read)
    {
        const int state = BeginField();
        if (state <= 0) {
            return state == 0;
        }
        return read(*m_stream);
    }

    // A stored empty string leaves the target as it was (a default text stays).
    bool ReadString(std::wstring& target);
    bool ReadNarrowString(std::string& target);
    bool ReadStrings(std::wstring* strings, int count);
    bool ReadRaw(void* data, std::uint32_t count);
    // Skips one nested chunk.
    bool SkipChunk();

    // Moves the stream to the announced end; 20 when more was read than the chunk holds.
    bool End();

    std::uint32_t Length() const { return m_length; }
    std::int64_t EndPosition() const { return m_end; }

private:
    // -1: position unreadable (false, no code); 0: at or past the end (keep default); 1: read it.
    int BeginField();
    bool ReadField(void* data, std::uint32_t count);
    // Reads the byte count of a string; false with the code stored.
    bool ReadByteCount(std::uint32_t& count, bool& positionBad);
    bool ReadBytes(std::string& bytes, std::uint32_t count);

    Stream* m_stream = nullptr;
    std::int64_t m_end = 0;
    std::uint32_t m_length = 0;
};

}  // namespace k6120
