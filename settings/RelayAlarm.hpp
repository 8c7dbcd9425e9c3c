#pragma once

#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Relay alarm records of online measurements: the relay assignment that may follow a measurement
// tree entry (entries and four alarm levels) and the relay alarm definition of the Tarvel script.
namespace k6120 {

// Block, 36 bytes: 0 u32 length 36, 4 f64 level1, 12 f64 level2, 20 f64 level3, 28 f64 level4
struct RelayAlarmSettings {
    std::uint32_t size = 40;  // not stored, not compared
    double level1 = 0.0;
    double level2 = 0.0;
    double level3 = 0.0;
    double level4 = 0.0;

    static constexpr std::uint32_t STORED_SIZE = 36;

    void Init() { *this = RelayAlarmSettings(); }
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t GetStoredSize() const { return STORED_SIZE; }
    // NaN equals NaN; `size` is not compared.
    bool operator==(const RelayAlarmSettings& other) const;
};

// All four levels at or above the largest double: the measurement drives no relay.
bool AllLevelsUnset(const RelayAlarmSettings& levels);

// Block, 13 bytes: 0 u32 length 13, 4 u32 relay, 8 u8[5] flags (a stored byte above 1 reads as 1)
struct DefinitionEntry {
    std::uint32_t size = 16;  // not stored, not compared
    std::uint32_t relay = 0;
    std::array<bool, 5> flags{};

    static constexpr std::uint32_t STORED_SIZE = 13;

    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t GetStoredSize() const { return STORED_SIZE; }
    bool operator==(const DefinitionEntry& other) const { return relay == other.relay && flags == other.flags; }
};

// Block, 44 + 13 n bytes: 0 u32 length, 4 u32 n, 8 n DefinitionEntry blocks, then the
// RelayAlarmSettings block (36).
struct DefinitionEntryList {
    std::uint32_t word = 0;  // copied, neither stored nor compared
    std::vector<DefinitionEntry> entries;
    RelayAlarmSettings levels;

    DefinitionEntryList() = default;
    // Entries past the block end are not appended; a count larger than the block can hold at 13
    // bytes an entry is cut down to what it can hold.
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t GetStoredSize() const { return 44 + 13 * static_cast<std::uint32_t>(entries.size()); }
    bool operator==(const DefinitionEntryList& other) const
    {
        return entries == other.entries && levels == other.levels;
    }
};

// Reads the entry part (count and entries) inside the begun block `reader`.
bool ReadEntries(StreamChunkReader& reader, Stream& stream, std::vector<DefinitionEntry>& entries);

// Block, 29 + 2 L bytes: 0 u32 length, 4 u32 relay, 8 i32 value1, 12 i32 value2, 16 u8 flag,
// 17 i32 count1, 21 i32 count2, 25 u32 byte count 2 L, 29 L UTF-16 code units
struct DefinitionTextItem {
    std::uint32_t size = 52;  // not stored, not compared
    std::uint32_t relay = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    bool flag = false;
    std::int32_t count1 = 1;
    std::int32_t count2 = 1;
    std::u16string text;

    // Longest text read; longer stored texts are refused as damage.
    static constexpr std::size_t MAX_TEXT_UNITS = 1u << 20;

    DefinitionTextItem() = default;
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t GetStoredSize() const { return 29 + 2 * static_cast<std::uint32_t>(text.size()); }
    bool operator==(const DefinitionTextItem& other) const;
};

}  // namespace k6120
