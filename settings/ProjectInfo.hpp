#pragma once

#include "settings/DataCellTypeParam.hpp"
#include "storage/Stream.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The info record the analyser project writes with every save, and small predicates and helpers
// shared by the settings records.
namespace k6120 {

// Block, 17 bytes: 0 u32 length 17, 4 u8 infoFlags, 5 u32 infoValue, 9 u64 savedTime (FILETIME)
struct ProjectInfoRecord {
    std::uint32_t size = 17;  // not stored
    std::uint8_t infoFlags = 0;
    std::uint32_t infoValue = 0;
    std::uint64_t savedTime = 0;

    static constexpr std::uint32_t STORED_SIZE = 17;

    // Sets savedTime to the current local time, then writes the block.
    bool Write(Stream& stream);
    bool Read(Stream& stream);
    static bool Equals(const ProjectInfoRecord& a, const ProjectInfoRecord& b)
    {
        return SameInfo(a, b) && a.savedTime == b.savedTime;
    }
    static bool SameInfo(const ProjectInfoRecord& a, const ProjectInfoRecord& b)
    {
        return a.infoFlags == b.infoFlags && a.infoValue == b.infoValue;
    }
};

// False for the kinds 4 (spectrum) and 5.
bool IsNotKind4Or5(const DataCellTypeParam& definition);
// wanted 1: the value word is not 0; any other wanted value: it is 0.
bool MatchesPresence(std::uint32_t valueWord, std::uint32_t wanted);
// Code units before the first zero, at most n.
std::size_t BoundedTextLength(const char16_t* text, std::size_t n);
// Copies [first, last) to destination; returns the end of the copy.
std::uint8_t* CopyRange(const std::uint8_t* first, const std::uint8_t* last, std::uint8_t* destination);

}  // namespace k6120
