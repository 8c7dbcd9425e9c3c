/*
 * Keeps old and current copies of a setting in step around block reads and writes, and steps over
 * reserved words. The pointers in LegacyFields are gathered as a record's fields are visited; a
 * null one means the table has no such member, and the step needing it is skipped.
 */
#include "settings/FieldTable.hpp"

#include "settings/Spans.hpp"
#include "utils/SampleRateSteps.hpp"

namespace k6120::fieldtable {

void ApplyReadLegacy(const LegacyFields& legacy)
{
    // An older writer stored only the legacy upper frequency; a stored current value wins.
    if (legacy.lowpass != nullptr && legacy.lowpassLegacy != nullptr && *legacy.lowpassLegacy > 0.0f &&
        !legacy.lowpassStored) {
        *legacy.lowpass = *legacy.lowpassLegacy;
    }
    // A legacy count moves over and is then reset: 1 with legacy 8 becomes 8 with legacy 1.
    if (legacy.numAvg != nullptr && legacy.numAvgLegacy != nullptr && *legacy.numAvg <= 1) {
        *legacy.numAvg = *legacy.numAvgLegacy;
        *legacy.numAvgLegacy = 1;
    }
    // The resolution was zeroed before its read: still 0 means the block held only the exponent.
    if (legacy.resolution != nullptr && *legacy.resolution == 0 && legacy.resolutionLegacy != nullptr) {
        *legacy.resolution = *legacy.resolutionLegacy <= 29 ? FourShiftedBy(*legacy.resolutionLegacy) : 0U;
    }
}

void RefreshLegacy(const LegacyFields& legacy)
{
    // Saturates, since a plain cast to one byte would turn 300 into 44.
    if (legacy.numAvg != nullptr && legacy.numAvgLegacy != nullptr) {
        *legacy.numAvgLegacy = static_cast<std::uint8_t>(*legacy.numAvg <= 255 ? *legacy.numAvg : 255U);
    }
    if (legacy.lowpass != nullptr && legacy.lowpassLegacy != nullptr) {
        const float fs = legacy.fs != nullptr ? *legacy.fs : 0.0f;
        // An explicit rate that does not follow from the upper frequency stores 0 as the legacy
        // copy, which ApplyReadLegacy ignores because it accepts only positive values.
        const bool derived =
            fs == 0.0f || fs == static_cast<float>(MaxFreqToSampleCode(*legacy.lowpass));
        *legacy.lowpassLegacy = derived ? *legacy.lowpass : 0.0f;
    }
    if (legacy.resolution != nullptr && legacy.resolutionLegacy != nullptr) {
        *legacy.resolutionLegacy = static_cast<std::uint8_t>(ResolutionExponent(*legacy.resolution));
    }
}

bool ReadEmptyBlock(StreamChunkReader& reader, Stream& stream, std::uint32_t& field)
{
    field = 0;
    const std::int64_t position = stream.Position();
    if (position < 0) {
        return false;
    }
    // A block ending before this word is valid and leaves the field 0.
    if (position >= reader.EndPosition()) {
        return true;
    }
    if (!stream.Read(&field, 4)) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    if (field == 0) {
        return true;
    }
    if (field < 4) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    // A damaged length must not move the reader beyond the block that holds it.
    const std::int64_t skip = static_cast<std::int64_t>(field) - 4;
    // The position was taken before the length word, hence the extra 4: length 12 at position 100
    // needs an end of at least 112.
    if (position + 4 + skip > reader.EndPosition()) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    if (skip > 0 && !stream.SeekCurrent(skip)) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    return true;
}

}  // namespace k6120::fieldtable
