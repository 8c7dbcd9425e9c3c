/*
 * Writes and reads length-prefixed chunks on a Stream, along with helpers that compute field sizes
 * in advance. A chunk starts with a 4-byte length that includes itself, and strings inside it
 * carry a 4-byte byte count. The writer takes the length in Begin and compares it with the
 * position reached in End, so sizes must be known before the first field. The reader remembers the
 * announced end, leaves targets unchanged for string fields starting at or past it, and moves to
 * it in End. Both keep a pointer to the stream, so Begin comes first and the stream must outlive
 * their use.
 */
#include "storage/StreamChunk.hpp"

#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"

#include <new>
#include <span>

namespace k6120 {

namespace {

std::size_t BoundedLength(const wchar_t* text, std::size_t bound)
{
    std::size_t n = 0;
    // The bound is tested before the character, so an array filled to its last element needs no
    // terminator. A null text has length 0.
    while (text != nullptr && n < bound && text[n] != L'\0') {
        ++n;
    }
    return n;
}

std::size_t BoundedLength(const char* text, std::size_t bound)
{
    std::size_t n = 0;
    while (text != nullptr && n < bound && text[n] != '\0') {
        ++n;
    }
    return n;
}

}  // namespace

std::uint32_t Utf16Length(std::wstring_view wide)
{
    std::uint32_t units = 0;
    for (const wchar_t c : wide) {
        // A code point above 0xFFFF takes a surrogate pair in UTF-16: U+1F600 counts as 2 units,
        // 'A' as 1.
        units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2U : 1U;
    }
    return units;
}

std::uint32_t ChunkSize(std::string_view narrow) { return 4U + static_cast<std::uint32_t>(narrow.size()); }

// Four bytes for the count plus two per UTF-16 unit, so "ab" takes 8. This has to agree with what
// WriteString puts out, or a length summed from it fails the check in End.
std::uint32_t ChunkSizeOfString(std::wstring_view wide) { return 4U + 2U * Utf16Length(wide); }

std::uint32_t ChunkSizeOfStrings(const std::wstring* strings, int count)
{
    std::uint32_t total = 0;
    for (int i = 0; i < count; ++i) {
        total += ChunkSizeOfString(strings[i]);
    }
    return total;
}

std::uint32_t ChunkSizeOfText(const wchar_t* text, std::size_t bound)
{
    return ChunkSizeOfString(std::wstring_view(text == nullptr ? L"" : text, BoundedLength(text, bound)));
}

std::uint32_t ChunkSizeOfNarrowText(const char* text, std::size_t bound)
{
    return 4U + static_cast<std::uint32_t>(BoundedLength(text, bound));
}

// ---- writer ----

bool StreamChunkWriter::Begin(Stream& stream, std::uint32_t length)
{
    m_stream = &stream;
    const std::int64_t start = stream.Position();
    if (start < 0) {
        stream.error = FileErrorCode::Write;
        return false;
    }
    // The start is taken before the length field is written, so the length covers its own 4 bytes.
    // Starting at 100 with length 12, the chunk ends at 112 and holds 8 bytes of fields.
    m_end = start + length;
    return stream.Write(&length, 4);
}

bool StreamChunkWriter::WriteRaw(const void* data, std::uint32_t count) { return m_stream->Write(data, count); }

bool StreamChunkWriter::WriteString(std::wstring_view wide)
{
    const std::vector<std::uint8_t> bytes = platform::WideToUtf16LeBytes(wide);
    const auto count = static_cast<std::uint32_t>(bytes.size());
    // The count is in bytes, not characters. An empty string is the count alone.
    return m_stream->Write(&count, 4) && (count == 0 || m_stream->Write(bytes.data(), count));
}

bool StreamChunkWriter::WriteNarrowString(std::string_view narrow)
{
    const auto count = static_cast<std::uint32_t>(narrow.size());
    return m_stream->Write(&count, 4) && (count == 0 || m_stream->Write(narrow.data(), count));
}

bool StreamChunkWriter::WriteStrings(const std::wstring* strings, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!WriteString(strings[i])) {
            return false;
        }
    }
    return true;
}

bool StreamChunkWriter::WriteText(const wchar_t* text, std::size_t bound)
{
    return WriteString(std::wstring_view(text == nullptr ? L"" : text, BoundedLength(text, bound)));
}

bool StreamChunkWriter::WriteNarrowText(const char* text, std::size_t bound)
{
    return WriteNarrowString(std::string_view(text == nullptr ? "" : text, BoundedLength(text, bound)));
}

bool StreamChunkWriter::WriteEmpty()
{
    // A nested chunk with nothing in it: its length of 4 covers just the length field itself.
    const std::uint32_t empty = 4;
    return m_stream->Write(&empty, 4);
}

bool StreamChunkWriter::End()
{
    const std::int64_t pos = m_stream->Position();
    if (pos < 0) {
        m_stream->error = FileErrorCode::Write;
        return false;
    }
    // The length is already in the stream and is not corrected here; too few or too many bytes
    // written both end in StructSizeError.
    if (pos != m_end) {
        m_stream->error = FileErrorCode::StructSizeError;
        return false;
    }
    return true;
}

// ---- reader ----

bool StreamChunkReader::Begin(Stream& stream)
{
    m_stream = &stream;
    const std::int64_t start = stream.Position();
    if (start < 0) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    std::uint32_t length = 0;
    if (!stream.Read(&length, 4)) {
        return false;
    }
    m_length = length;
    // L is not validated here: a length below 4 puts the end before the first field, so every
    // bounded read keeps its default and End reports the overrun.
    m_end = start + length;
    return true;
}

// Returns -1 when the position cannot be read, 0 when the announced end is reached and 1 when a
// field may start. Only the start is checked: a field that begins before the end and runs past it
// is noticed in End.
int StreamChunkReader::BeginField()
{
    const std::int64_t pos = m_stream->Position();
    if (pos < 0) {
        return -1;
    }
    return pos >= m_end ? 0 : 1;
}

bool StreamChunkReader::ReadField(void* data, std::uint32_t count)
{
    if (!m_stream->Read(data, count)) {
        // Running out of stream inside a field means the announced length promised more than there
        // is, so Eof becomes StructSizeError; other codes pass unchanged.
        if (m_stream->error == FileErrorCode::Eof) {
            m_stream->error = FileErrorCode::StructSizeError;
        }
        return false;
    }
    return true;
}

bool StreamChunkReader::ReadByteCount(std::uint32_t& count, bool& positionBad)
{
    count = 0;
    positionBad = false;
    const int state = BeginField();
    if (state < 0) {
        positionBad = true;
        return false;
    }
    // A field missing from a shorter chunk is a success with count 0, which the string readers
    // take as "keep the target".
    return state == 0 || ReadField(&count, 4);
}

bool StreamChunkReader::ReadBytes(std::string& bytes, std::uint32_t count)
{
    // A count from the file is trusted only as far as the stream still holds bytes: a damaged
    // count must not make us allocate gigabytes before the short read is noticed.
    const std::int64_t pos = m_stream->Position();
    const std::int64_t size = m_stream->Size();
    if (pos < 0 || size < 0) {
        m_stream->error = FileErrorCode::Read;
        return false;
    }
    // The limit is the rest of the stream, not of the chunk. With size 500 and position 460, a
    // count of 1000 exceeds the 40 bytes left and is refused before the allocation.
    if (static_cast<std::int64_t>(count) > size - pos) {
        // Goes to the end, where a short read would have stopped. The code is set after the seek,
        // since a failing seek may store its own.
        m_stream->SeekEnd(0);
        m_stream->error = FileErrorCode::Eof;
        return false;
    }
    try {
        bytes.resize(count);
    } catch (const std::bad_alloc&) {
        m_stream->error = FileErrorCode::Read;
        return false;
    }
    return m_stream->Read(bytes.data(), count);
}

bool StreamChunkReader::ReadString(std::wstring& target)
{
    std::uint32_t count = 0;
    bool positionBad = false;
    if (!ReadByteCount(count, positionBad)) {
        return false;
    }
    // A stored empty string and a missing field look alike here: both leave the target as it was,
    // so the caller sets its default beforehand.
    if (count == 0) {
        return true;
    }
    std::string bytes;
    if (!ReadBytes(bytes, count)) {
        return false;
    }
    // An odd count: the last byte was consumed and is dropped by the decoder.
    target = platform::Utf16BytesToWide(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return true;
}

bool StreamChunkReader::ReadNarrowString(std::string& target)
{
    std::uint32_t count = 0;
    bool positionBad = false;
    if (!ReadByteCount(count, positionBad)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // Reading into a local string keeps the target intact when the read fails.
    std::string bytes;
    if (!ReadBytes(bytes, count)) {
        return false;
    }
    target = std::move(bytes);
    return true;
}

bool StreamChunkReader::ReadStrings(std::wstring* strings, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!ReadString(strings[i])) {
            return false;
        }
    }
    return true;
}

bool StreamChunkReader::ReadRaw(void* data, std::uint32_t count) { return m_stream->Read(data, count); }

bool StreamChunkReader::SkipChunk()
{
    const int state = BeginField();
    if (state < 0) {
        m_stream->error = FileErrorCode::Read;
        return false;
    }
    std::uint32_t nested = 0;
    if (state > 0 && !m_stream->Read(&nested, 4)) {
        m_stream->error = FileErrorCode::Read;
        return false;
    }
    // Covers both a chunk already at its end and a stored length of 0; neither has anything
    // further to skip.
    if (nested == 0) {
        return true;
    }
    // A length of 1 to 3 cannot cover its own field, and the seek below would go backwards.
    if (nested < 4) {
        m_stream->error = FileErrorCode::Read;
        return false;
    }
    // The 4 length bytes are already consumed, so a nested length of 12 moves on by 8, and the 4
    // from WriteEmpty by 0.
    return m_stream->SeekCurrent(static_cast<std::int64_t>(nested) - 4);
}

bool StreamChunkReader::End()
{
    const std::int64_t pos = m_stream->Position();
    if (pos < 0) {
        m_stream->error = FileErrorCode::Read;
        return false;
    }
    // The stream always continues right behind the chunk as announced, whatever was read.
    const bool sought = m_stream->SeekBegin(m_end);
    // Tested after the seek so that StructSizeError is the code that remains. Reading less is
    // fine: in a chunk from 100 to 112, stopping at 108 just skips the last 4 bytes.
    if (pos > m_end) {
        m_stream->error = FileErrorCode::StructSizeError;
        return false;
    }
    return sought;
}

}  // namespace k6120
