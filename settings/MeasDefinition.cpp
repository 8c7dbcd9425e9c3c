/*
 * Stores, loads, compares and sets up the entries of a measurement tree. An entry is one
 * length-prefixed block: its words and name, an item block whose kind decides the payload, the
 * code page, a flag and an optional trailer. The length goes out before the content, so BlockSize,
 * PayloadSize and the Write methods must change together, and the Read methods must follow the
 * same order. Reading starts from the default entry, so whatever the stream does not supply has
 * its default value.
 */
#include "settings/MeasDefinition.hpp"

#include "settings/BoundedRead.hpp"
#include "storage/FileErrorCode.hpp"

#include <algorithm>
#include <cstring>

namespace k6120 {

using blocks::BeforeEnd;
using blocks::BeginBlock;

// ---- ItemContent ----

const ItemContent& ItemContent::Default()
{
    static const ItemContent defaults;
    return defaults;
}

std::uint32_t ItemContent::PayloadSize() const
{
    // The size counts the payload's own length word: a root is 4 bytes of length and nothing else,
    // a machine 4 plus one flag byte. BlockSize adds 8 for the outer length and the kind, which
    // makes 13 for a machine.
    switch (itemKind) {
    case ROOT:
        return 4;
    case MACHINE:
        return 5;
    case MEASURING_PLACE:
        return channels.BlockSize();
    case MEASUREMENT:
        return settings.BlockSize();
    default:
        return 0;
    }
}

bool ItemContent::Write(Stream& stream)
{
    StreamChunkWriter w;
    if (!w.Begin(stream, BlockSize()) || !w.WriteValue(itemKind)) {
        return false;
    }
    StreamChunkWriter payload;
    switch (itemKind) {
    case ROOT:
        if (!payload.Begin(stream, 4) || !payload.End()) {
            return false;
        }
        break;
    case MACHINE:
        if (!payload.Begin(stream, 5) || !payload.WriteValue(machineFlag) || !payload.End()) {
            return false;
        }
        break;
    case MEASURING_PLACE:
        if (!channels.Write(stream)) {
            return false;
        }
        break;
    case MEASUREMENT:
        if (!settings.Write(stream)) {
            return false;
        }
        break;
    default:
        // PayloadSize answers 0 for such a kind without complaint, so this is where the write
        // fails and the stream gets its error code.
        stream.error = FileErrorCode::UnknownLevel;
        return false;
    }
    return w.End();
}

bool ItemContent::Read(Stream& stream)
{
    *this = Default();
    StreamChunkReader r;
    if (!BeginBlock(r, stream) || !r.ReadValue(itemKind)) {
        return false;
    }
    bool ok = true;
    // A block may end right after the kind. BeforeEnd tells whether a payload follows and reports
    // a failure through `ok`, which has to be tested before the answer is used. Without a payload
    // the defaults stay and a known kind still reads successfully.
    const bool inside = BeforeEnd(r, stream, ok);
    if (!ok) {
        return false;
    }
    switch (itemKind) {
    case ROOT:
        if (inside) {
            // rootSize and machineSize get fixed values; the length words in the stream do not
            // reach them.
            rootSize = 4;
            StreamChunkReader payload;
            if (!BeginBlock(payload, stream) || !payload.End()) {
                return false;
            }
        }
        break;
    case MACHINE:
        if (inside) {
            machineSize = 8;
            machineFlag = 0;
            StreamChunkReader payload;
            if (!BeginBlock(payload, stream) || !payload.ReadValue(machineFlag) || !payload.End()) {
                return false;
            }
        }
        break;
    case MEASURING_PLACE:
        if (inside && !channels.Read(stream)) {
            return false;
        }
        break;
    case MEASUREMENT:
        if (inside && !settings.Read(stream)) {
            return false;
        }
        break;
    default:
        stream.error = FileErrorCode::UnknownLevel;
        return false;
    }
    return r.End();
}

// ---- MeasDefinition ----

const MeasDefinition& MeasDefinition::Default()
{
    static const MeasDefinition defaults;
    return defaults;
}

std::string_view MeasDefinition::Name() const { return bounded::FixedTextView(name.data(), name.size()); }

void MeasDefinition::SetName(std::string_view text, std::uint32_t textCodePage)
{
    codePage = textCodePage;
    const std::size_t zero = text.find('\0');
    // One byte is kept for the terminator, so a text of 60 bytes is cut to 49, and a text with a
    // zero after 5 bytes gives 5. As the field is cleared before the copy, `text` must not point
    // into this entry's own name.
    const std::size_t length = std::min({zero == std::string_view::npos ? text.size() : zero, NAME_BYTES - 1});
    name.fill(0);
    std::memcpy(name.data(), text.data(), length);
}

void MeasDefinition::MakeMeasuringPlace(MeasDefinition& entry)
{
    // Replaces the whole entry, so identifiers, name and trailer have to be filled in after this
    // call, not before.
    entry = Default();
    entry.content.itemKind = ItemContent::MEASURING_PLACE;
    entry.content.channels = ChannelGroupSettings::Default();
}

void MeasDefinition::MakeMeasurement(MeasDefinition& entry)
{
    entry = Default();
    entry.content.itemKind = ItemContent::MEASUREMENT;
    entry.content.settings = MeasSettings::Default();
    entry.content.settings.definition = DataCellTypeParam::Default();
    entry.content.settings.valid = true;
}

bool MeasDefinition::Equals(const MeasDefinition& a, const MeasDefinition& b)
{
    // Names are compared as text, so bytes behind the terminator make no difference, even though
    // Write stores them.
    if (a.id != b.id || a.Name() != b.Name() || a.parentId != b.parentId || a.linkWord != b.linkWord ||
        a.cellId != b.cellId || a.auxWordC != b.auxWordC || a.content.itemKind != b.content.itemKind) {
        return false;
    }
    switch (a.content.itemKind) {
    case ItemContent::MACHINE:
        if (a.content.machineFlag != b.content.machineFlag) {
            return false;
        }
        break;
    case ItemContent::MEASURING_PLACE:
        if (!a.content.channels.Equals(b.content.channels)) {
            return false;
        }
        break;
    case ItemContent::MEASUREMENT:
        if (!a.content.settings.Equals(b.content.settings)) {
            return false;
        }
        break;
    default:
        break;
    }
    if (a.codePage != b.codePage || a.hasTrailer != b.hasTrailer) {
        return false;
    }
    // Both flags are equal by now, so one test covers both entries, and a trailer left in memory
    // without its flag is ignored.
    return !a.hasTrailer || a.trailer == b.trailer;
}

std::uint32_t MeasDefinition::BlockSize() const
{
    // The fixed 86 bytes are 4 for the length, 4 for the id, 50 for the name, 16 for four words, 8
    // for the item block's length and kind, and 4 for the code page. The extra 1 is the trailer
    // flag, so a machine without trailer takes 86 + 5 + 1 = 92.
    return FIXED_BLOCK_SIZE + content.PayloadSize() + (hasTrailer ? trailer.GetStoredSize() + 1 : 1);
}

bool MeasDefinition::Write(Stream& stream)
{
    StreamChunkWriter w;
    if (!w.Begin(stream, BlockSize()) || !w.WriteValue(id) || !w.WriteRaw(name.data(), NAME_BYTES) ||
        !w.WriteValue(parentId) || !w.WriteValue(linkWord) || !w.WriteValue(cellId) || !w.WriteValue(auxWordC) ||
        !content.Write(stream) || !w.WriteValue(codePage) ||
        !w.WriteValue(static_cast<std::uint8_t>(hasTrailer ? 1 : 0))) {
        return false;
    }
    if (hasTrailer && !trailer.Write(stream)) {
        return false;
    }
    return w.End();
}

// On failure the entry is left partly filled, with stream values in the fields read so far, so its
// content counts only when this returns true.
bool MeasDefinition::Read(Stream& stream)
{
    *this = Default();
    StreamChunkReader r;
    if (!BeginBlock(r, stream) || !r.ReadValue(id) || !bounded::ReadByteArray(r, name.data(), NAME_BYTES) ||
        !r.ReadValue(parentId) || !r.ReadValue(linkWord) || !r.ReadValue(cellId) || !r.ReadValue(auxWordC) ||
        !r.ReadNested([this](Stream& s) { return content.Read(s); }) || !r.ReadValue(codePage)) {
        return false;
    }
    hasTrailer = false;
    if (!bounded::ReadU8(r, hasTrailer)) {
        return false;
    }
    if (hasTrailer && !r.ReadNested([this](Stream& s) { return trailer.Read(s); })) {
        return false;
    }
    return r.End();
}

}  // namespace k6120
