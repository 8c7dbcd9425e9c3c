#pragma once

#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bounded reads inside a begun block, the rule of every settings block reader: a position that
// cannot be had fails; at or past the block end the destination keeps its value (its default)
// and the read succeeds; otherwise the field is read and a short read fails with 20. Counts and
// lengths taken from a block are bounded by the bytes the block still holds. Also the small
// SettingsRecord that the Tarvel script header embeds.
namespace k6120::bounded {

// The smallest stored element of a record vector: an empty block.
inline constexpr std::uint32_t MIN_ELEMENT_SIZE = 4;
// The most elements reserved ahead of reading them.
inline constexpr std::uint32_t MAX_RESERVED_ELEMENTS = 256;

// Bytes left between the position and the block end or the stream end, whichever comes first
// (0 at or past it); -1 without a position.
std::int64_t RemainingBytes(StreamChunkReader& reader, Stream& stream);

// One byte as a boolean: a stored value above 1 reads as 1.
bool ReadU8(StreamChunkReader& reader, bool& destination);
// One byte as stored.
bool ReadBytes(StreamChunkReader& reader, std::uint8_t& destination);
// n bytes, each bounded on its own (bytes past the end keep theirs).
bool ReadByteArray(StreamChunkReader& reader, std::uint8_t* destination, std::size_t n);
// A 32-bit enumeration; afterwards (also past the end) a value not below `count` becomes 0.
bool ReadBoundedEnum(StreamChunkReader& reader, std::int32_t& destination, std::int32_t count);
// A reserved word stored as an empty block (0 by default; 1 to 3 fail with 25; a length that
// reaches past the block fails with 20).
bool ReadEmptyBlock(StreamChunkReader& reader, Stream& stream, std::uint32_t& destination);

// A UTF-16 text stored as a u32 byte count and the code units. At most `maxUnits` code units
// are kept; the rest of an over-long text is skipped, never read as the following fields. A
// count beyond the block's remaining bytes fails with 20 before anything is allocated. Past the
// block end the text keeps its value.
bool ReadBoundedText(StreamChunkReader& reader, Stream& stream, std::u16string& text, std::size_t maxUnits);

// A text field of fixed width that may fill its whole width without a terminator: the bytes up
// to the first NUL or the width.
std::string_view FixedTextView(const std::uint8_t* bytes, std::size_t width);

// The record vectors of the settings blocks: a u32 count, then one block per element. Elements
// lying past the block end are appended with their defaults; a count larger than the remaining
// bytes can hold (MIN_ELEMENT_SIZE each) is cut down to that number before anything is
// allocated. T: default-constructible with its defaults, bool Read(Stream&).
template <class T>
bool ReadRecordVector(StreamChunkReader& reader, Stream& stream, std::vector<T>& vector)
{
    vector.clear();
    std::uint32_t count = 0;
    if (!reader.ReadValue(count)) {
        return false;
    }
    const std::int64_t remaining = RemainingBytes(reader, stream);
    if (remaining < 0) {
        return false;
    }
    const auto fitting = static_cast<std::uint64_t>(remaining) / MIN_ELEMENT_SIZE;
    if (count > fitting) {
        appLog.WriteFormatted(0, L"ReadRecordVector: stored count %u cut to %u", count,
                              static_cast<std::uint32_t>(fitting));
        count = static_cast<std::uint32_t>(fitting);
    }
    // Elements may be far larger in memory than the 4 bytes counted for each: the vector grows
    // with what is actually read.
    vector.reserve(std::min<std::uint32_t>(count, MAX_RESERVED_ELEMENTS));
    for (std::uint32_t i = 0; i < count; ++i) {
        T element{};
        const std::int64_t position = stream.Position();
        if (position < 0) {
            return false;
        }
        if (position < reader.EndPosition() && !element.Read(stream)) {
            return false;
        }
        vector.push_back(std::move(element));
    }
    return true;
}

// 4 + the stored sizes of the elements. T: std::uint32_t GetStoredSize() const.
template <class T>
std::uint32_t StoredVectorSize(const std::vector<T>& vector)
{
    std::uint32_t size = 4;
    for (const T& element : vector) {
        size += element.GetStoredSize();
    }
    return size;
}

// Equal counts and every pair equal in order. T: bool Equals(const T&) const.
template <class T>
bool EqualRecordVectors(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].Equals(b[i])) {
            return false;
        }
    }
    return true;
}

// n bytes; with a null pointer equal only when both are null and n is 0.
bool EqualByteArrays(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

}  // namespace k6120::bounded

namespace k6120 {

// A record carried, stored and compared without interpretation. Block, 223 bytes:
//   offset 0 u32 length 223, 4 i32 id, 8 u32 word1, 12 u8 flag1, 13 u32 word2, 17 u8 flag2,
//          18 u8 flag3, 19 u32 dataSize (200 when written), 23 u8[200] data
struct SettingsRecord {
    std::uint32_t leadWord = 0;  // copied, never stored or compared
    std::int32_t id = -1;
    std::uint32_t word1 = 0;
    std::uint8_t flag1 = 0;
    std::uint32_t word2 = 0;
    std::uint8_t flag2 = 0;
    std::uint8_t flag3 = 0;
    std::uint32_t dataSize = 200;
    std::array<std::uint8_t, 200> data{};

    static constexpr std::uint32_t STORED_SIZE = 223;

    // The defaults; `leadWord` keeps its value.
    void Reset();
    // Reads over the defaults; the stored dataSize does not change how many bytes are read.
    bool Read(Stream& stream);
    // Sets dataSize to 200 in the record, then writes all 200 data bytes.
    bool Write(Stream& stream);
    static constexpr std::uint32_t Size() { return STORED_SIZE; }
    std::uint32_t GetStoredSize() const { return STORED_SIZE; }
    bool Equals(const SettingsRecord& other) const;
};

// The fields and the first dataSize data bytes (at most 200); not `leadWord`.
bool EqualSettings(const SettingsRecord& a, const SettingsRecord& b);

}  // namespace k6120
