/*
 * Reads, writes and compares the relay alarm records, each stored as a block that starts with its
 * own length. Reading resets the record first and then takes the fields in stored order, stopping
 * at the first failure, so a failed read leaves a partly filled record. The entry list nests
 * complete blocks inside its own block, and its size must agree with what the nested writers
 * produce.
 */
#include "settings/RelayAlarm.hpp"

#include "settings/BoundedRead.hpp"
#include "settings/EmbeddedBlocks.hpp"
#include "storage/FileErrorCode.hpp"
#include "units/NoValue.hpp"

namespace k6120 {

using blocks::BeginBlock;
using blocks::BeforeEnd;
using blocks::EqualDoubles;

bool RelayAlarmSettings::Read(Stream& stream)
{
    Init();
    StreamChunkReader reader;
    return BeginBlock(reader, stream) && reader.ReadValue(level1) && reader.ReadValue(level2) &&
           reader.ReadValue(level3) && reader.ReadValue(level4) && reader.End();
}

bool RelayAlarmSettings::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    return writer.Begin(stream, STORED_SIZE) && writer.WriteValue(level1) && writer.WriteValue(level2) &&
           writer.WriteValue(level3) && writer.WriteValue(level4) && writer.End();
}

bool RelayAlarmSettings::operator==(const RelayAlarmSettings& other) const
{
    return EqualDoubles(level1, other.level1) && EqualDoubles(level2, other.level2) &&
           EqualDoubles(level3, other.level3) && EqualDoubles(level4, other.level4);
}

// A NaN level fails the comparison and so counts as set, as does the 0.0 of a freshly initialised
// record. One set level is enough for false.
bool AllLevelsUnset(const RelayAlarmSettings& levels)
{
    return levels.level1 >= NoValue() && levels.level2 >= NoValue() && levels.level3 >= NoValue() &&
           levels.level4 >= NoValue();
}

bool DefinitionEntry::Read(Stream& stream)
{
    *this = DefinitionEntry();
    StreamChunkReader reader;
    if (!BeginBlock(reader, stream) || !reader.ReadValue(relay)) {
        return false;
    }
    for (bool& flag : flags) {
        if (!bounded::ReadU8(reader, flag)) {
            return false;
        }
    }
    return reader.End();
}

bool DefinitionEntry::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    if (!writer.Begin(stream, STORED_SIZE) || !writer.WriteValue(relay)) {
        return false;
    }
    for (bool flag : flags) {
        if (!writer.WriteValue(static_cast<std::uint8_t>(flag ? 1 : 0))) {
            return false;
        }
    }
    return writer.End();
}

// `ok` separates the two reasons why BeforeEnd can answer false: the block has ended, which is a
// success with the entries read so far, or the position could not be determined. A block without
// an entry part thus gives an empty list and true.
bool ReadEntries(StreamChunkReader& reader, Stream& stream, std::vector<DefinitionEntry>& entries)
{
    entries.clear();
    bool ok = true;
    if (!BeforeEnd(reader, stream, ok)) {
        return ok;
    }
    std::uint32_t count = 0;
    if (!reader.ReadValue(count)) {
        return false;
    }
    const std::int64_t remaining = bounded::RemainingBytes(reader, stream);
    if (remaining < 0) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    // Entries past the block end are not appended, so the block bounds the count.
    const auto fitting = static_cast<std::uint64_t>(remaining) / DefinitionEntry::STORED_SIZE;
    // A damaged count must not drive the reservation below. With 40 bytes left, 40 / 13 allows 3
    // entries whatever the count says. The remainder includes blocks behind the entries: two
    // entries and the levels leave 62 bytes, which allows 4, so a count of 2 stays as it is. The
    // cast cannot lose bits because the result is below `count`.
    if (count > fitting) {
        count = static_cast<std::uint32_t>(fitting);
    }
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!BeforeEnd(reader, stream, ok)) {
            return ok;
        }
        DefinitionEntry entry;
        if (!entry.Read(stream)) {
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

bool DefinitionEntryList::Read(Stream& stream)
{
    entries.clear();
    levels.Init();
    StreamChunkReader reader;
    if (!BeginBlock(reader, stream) || !ReadEntries(reader, stream, entries)) {
        return false;
    }
    // The levels lie directly behind the last entry, so they can only be read once the entries
    // have been consumed.
    if (!reader.ReadNested([this](Stream& s) { return levels.Read(s); })) {
        return false;
    }
    return reader.End();
}

bool DefinitionEntryList::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    // The length is written before the content and so must be known in advance: two entries give
    // 44 + 2 * 13 = 70 bytes.
    if (!writer.Begin(stream, GetStoredSize()) || !writer.WriteValue(static_cast<std::uint32_t>(entries.size()))) {
        return false;
    }
    // Entries go to the stream directly, each with its own length word, between Begin and End of
    // the outer block.
    for (const DefinitionEntry& entry : entries) {
        if (!entry.Write(stream)) {
            return false;
        }
    }
    return levels.Write(stream) && writer.End();
}

bool DefinitionTextItem::Read(Stream& stream)
{
    *this = DefinitionTextItem();
    StreamChunkReader reader;
    return BeginBlock(reader, stream) && reader.ReadValue(relay) && reader.ReadValue(value1) &&
           reader.ReadValue(value2) && bounded::ReadU8(reader, flag) && reader.ReadValue(count1) &&
           reader.ReadValue(count2) && bounded::ReadBoundedText(reader, stream, text, MAX_TEXT_UNITS) &&
           reader.End();
}

bool DefinitionTextItem::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    // The stored count is in bytes, two for each UTF-16 unit: a text of two units stores 4 and
    // makes a block of 33 bytes. An empty text stores the count 0 and nothing behind it.
    const auto bytes = static_cast<std::uint32_t>(2 * text.size());
    return writer.Begin(stream, GetStoredSize()) && writer.WriteValue(relay) && writer.WriteValue(value1) &&
           writer.WriteValue(value2) && writer.WriteValue(static_cast<std::uint8_t>(flag ? 1 : 0)) &&
           writer.WriteValue(count1) && writer.WriteValue(count2) && writer.WriteValue(bytes) &&
           (bytes == 0 || writer.WriteRaw(text.data(), bytes)) && writer.End();
}

bool DefinitionTextItem::operator==(const DefinitionTextItem& other) const
{
    return relay == other.relay && value1 == other.value1 && value2 == other.value2 && flag == other.flag &&
           count1 == other.count1 && count2 == other.count2 && text == other.text;
}

}  // namespace k6120
