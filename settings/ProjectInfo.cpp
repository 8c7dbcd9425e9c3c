/*
 * Stores the project info record as a block and supplies small kind, presence, text and byte-copy
 * helpers.
 */
#include "settings/ProjectInfo.hpp"

#include "settings/EmbeddedBlocks.hpp"
#include "storage/FileTimes.hpp"

#include <cstring>

namespace k6120 {

bool ProjectInfoRecord::Write(Stream& stream)
{
    // Changes the record itself, so a copy taken before the save may still match under SameInfo
    // but not under Equals.
    savedTime = GetLocalFileTime().ticks;
    StreamChunkWriter w;
    return w.Begin(stream, STORED_SIZE) && w.WriteValue(infoFlags) && w.WriteValue(infoValue) &&
           w.WriteValue(savedTime) && w.End();
}

bool ProjectInfoRecord::Read(Stream& stream)
{
    *this = ProjectInfoRecord();
    StreamChunkReader r;
    return blocks::BeginBlock(r, stream) && r.ReadValue(infoFlags) && r.ReadValue(infoValue) &&
           r.ReadValue(savedTime) && r.End();
}

bool IsNotKind4Or5(const DataCellTypeParam& definition)
{
    return definition.dataType != 4 && definition.dataType != 5;
}

bool MatchesPresence(std::uint32_t valueWord, std::uint32_t wanted)
{
    return wanted == 1 ? valueWord != 0 : valueWord == 0;
}

std::size_t BoundedTextLength(const char16_t* text, std::size_t n)
{
    if (text == nullptr) {
        return 0;
    }
    std::size_t length = 0;
    // The bound is tested first, so text filling all n units needs no terminator.
    while (length < n && text[length] != u'\0') {
        ++length;
    }
    return length;
}

std::uint8_t* CopyRange(const std::uint8_t* first, const std::uint8_t* last, std::uint8_t* destination)
{
    const auto count = static_cast<std::size_t>(last - first);
    // An empty range may come with null pointers, which memcpy must not receive; source and
    // destination must not overlap.
    if (count > 0) {
        std::memcpy(destination, first, count);
    }
    return destination + count;
}

}  // namespace k6120
