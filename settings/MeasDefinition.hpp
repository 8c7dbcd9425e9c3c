#pragma once

#include "settings/ChannelGroupSettings.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/RelayAlarm.hpp"
#include "storage/Stream.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One entry of a measurement tree (root, machine, measuring place, measurement): identifiers, a
// 50-byte name with its code page, the payload of its kind and an optional relay assignment.
// All four payloads are kept in memory; only the one of the current kind is stored and compared.
namespace k6120 {

struct ItemContent {
    enum ItemKind : std::uint32_t { ROOT = 0, MACHINE = 1, MEASURING_PLACE = 2, MEASUREMENT = 3 };

    std::uint32_t size = 3616;  // neither stored nor compared
    std::uint32_t itemKind = ROOT;
    std::uint32_t rootSize = 4;
    std::uint32_t machineSize = 8;
    std::uint8_t machineFlag = 0;
    ChannelGroupSettings channels;
    MeasSettings settings;

    static const ItemContent& Default();
    // Payload size by kind: 4 root, 5 machine, the group or settings block; 0 for other kinds.
    std::uint32_t PayloadSize() const;
    std::uint32_t BlockSize() const { return PayloadSize() + 8; }
    // Block: u32 length = payload + 8, u32 itemKind, payload (root: empty block; machine: u32 5,
    // u8 machineFlag; place: ChannelGroupSettings block; measurement: MeasSettings block).
    // A kind above 3 fails with stream error 6.
    bool Write(Stream& stream);
    bool Read(Stream& stream);
};

class MeasDefinition {
public:
    static constexpr std::size_t NAME_BYTES = 50;
    static constexpr std::uint32_t FIXED_BLOCK_SIZE = 86;

    std::uint32_t treeWordA = 0;  // neither stored nor compared
    std::uint32_t treeWordB = 0;  // neither stored nor compared
    std::uint32_t id = 0;
    // Stored whole; the text ends at the first zero or at the 50th byte, whichever comes first.
    std::array<std::uint8_t, NAME_BYTES> name{};
    std::uint32_t parentId = 0;
    std::uint32_t linkWord = 0;
    std::uint32_t cellId = 0;
    std::uint32_t auxWordC = 0;
    ItemContent content;
    std::uint32_t codePage = 0;  // 0 the system ANSI code page, 65001 UTF-8
    bool hasTrailer = false;
    DefinitionEntryList trailer;

    static const MeasDefinition& Default();

    // The name's text, never beyond its 50 bytes even without a terminator.
    std::string_view Name() const;
    // The first 49 bytes of the text and a terminator; the rest of the field is zeroed.
    void SetName(std::string_view text, std::uint32_t textCodePage);
    // The key name (with identifier) of the definition: written into a buffer of `size`
    // characters (the length written), as a string of at most 510 characters, or as the name.
    int GetKeyName(char* buffer, std::size_t size) const;
    std::string GetKeyNameString() const;
    void SetNameToKey(std::uint32_t newCodePage);
    // Copies the source's trailer (word, entries reusing this list's storage, levels).
    void AssignTrailer(const MeasDefinition& source)
    {
        trailer.word = source.trailer.word;
        trailer.entries.assign(source.trailer.entries.begin(), source.trailer.entries.end());
        trailer.levels = source.trailer.levels;
    }

    static void MakeMeasuringPlace(MeasDefinition& entry);
    static void MakeMeasurement(MeasDefinition& entry);

    static bool Equals(const MeasDefinition& a, const MeasDefinition& b);
    static bool Differs(const MeasDefinition& a, const MeasDefinition& b) { return !Equals(a, b); }

    // 86 + payload + (trailer block + 1, or 1).
    std::uint32_t BlockSize() const;
    // Block: u32 length, u32 id, u8[50] name, u32 parentId, u32 linkWord, u32 cellId, u32 auxWordC,
    // ItemContent block, u32 codePage, u8 hasTrailer, [DefinitionEntryList block]
    bool Write(Stream& stream);
    bool Read(Stream& stream);
};

}  // namespace k6120
