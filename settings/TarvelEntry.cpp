/*
 * Stores conditions as chunks holding a text and three values, and decides whether a measured
 * value or a binary state meets a condition. The text helpers use a byte count followed by UTF-16
 * units, and the size computed beforehand must match what is then written.
 */
#include "settings/TarvelEntry.hpp"

#include "units/NoValue.hpp"

#include <limits>

namespace k6120 {

// "abc" takes 4 + 2 * 3 = 10 bytes; an empty text takes 4.
std::uint32_t StoredTextSize(const std::u16string& text)
{
    return 4 + 2 * static_cast<std::uint32_t>(text.size());
}

bool WriteStoredText(StreamChunkWriter& writer, const std::u16string& text)
{
    // The prefix counts bytes, not characters: 6 for "abc". An empty text is the prefix alone.
    const auto bytes = static_cast<std::uint32_t>(2 * text.size());
    return writer.WriteValue(bytes) && (bytes == 0 || writer.WriteRaw(text.data(), bytes));
}

bool ReadStoredText(StreamChunkReader& reader, Stream& stream, std::u16string& text)
{
    return bounded::ReadBoundedText(reader, stream, text, std::numeric_limits<std::size_t>::max());
}

bool IsConditionKind(std::int32_t kind)
{
    switch (kind) {
    case DATA_TYPE_WIDEBAND:
    case DATA_TYPE_SPEED:
    case DATA_TYPE_APS:
    case DATA_TYPE_DEMOD_WIDEBAND:
    case DATA_TYPE_DC:
    case DATA_TYPE_SMAX:
    case DATA_TYPE_BINARY_INPUT:
    case DATA_TYPE_COMPLEX_SMAX:
    case DATA_TYPE_VFD_BEARING:
        return true;
    // A data type added later is refused until it is listed above.
    default:
        return false;
    }
}

void TarvelCondition::Reset()
{
    // leadWord is not among the fields ReadFields restores, so it is carried across the reset.
    const std::uint32_t keep = leadWord;
    *this = TarvelCondition{};
    leadWord = keep;
}

// The order must match WriteFields; the first failure ends the reading.
bool TarvelCondition::ReadFields(StreamChunkReader& reader, Stream& stream)
{
    return ReadStoredText(reader, stream, name) && reader.ReadValue(limit) && reader.ReadValue(conditionType) &&
           reader.ReadValue(upperLimit);
}

bool TarvelCondition::WriteFields(StreamChunkWriter& writer) const
{
    return WriteStoredText(writer, name) && writer.WriteValue(limit) && writer.WriteValue(conditionType) &&
           writer.WriteValue(upperLimit);
}

bool TarvelCondition::Read(Stream& stream)
{
    // Resetting first keeps an earlier condition's fields from surviving a failed read.
    Reset();
    StreamChunkReader reader;
    return reader.Begin(stream) && ReadFields(reader, stream) && reader.End();
}

bool TarvelCondition::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    return writer.Begin(stream, GetStoredSize()) && WriteFields(writer) && writer.End();
}

// leadWord takes no part in the comparison.
bool TarvelCondition::Equals(const TarvelCondition& other) const
{
    return name == other.name && EqualDoubles(limit, other.limit) && conditionType == other.conditionType &&
           EqualDoubles(upperLimit, other.upperLimit);
}

// Without a value only CONDITION_NONE holds. Both bounds are inclusive: limits 2 and 5 accept 2
// and 5. An unknown type never holds.
bool TarvelCondition::Holds(double value) const
{
    switch (conditionType) {
    case CONDITION_NONE: return true;
    case CONDITION_AT_MOST: return HasValue(value) && value <= limit;
    case CONDITION_AT_LEAST: return HasValue(value) && value >= limit;
    case CONDITION_WITHIN: return HasValue(value) && limit <= value && value <= upperLimit;
    default: return false;
    }
}

// At most means off and at least means on, whatever the limit. Only the range compares numbers:
// 0.5 to 1 holds for true alone.
bool TarvelCondition::Holds(bool value) const
{
    const double byte = value ? 1.0 : 0.0;
    switch (conditionType) {
    case CONDITION_NONE: return true;
    case CONDITION_AT_MOST: return !value;
    case CONDITION_AT_LEAST: return value;
    case CONDITION_WITHIN: return limit <= byte && byte <= upperLimit;
    default: return false;
    }
}

}  // namespace k6120
