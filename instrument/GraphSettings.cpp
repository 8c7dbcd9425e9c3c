/*
 * Stores, loads and compares the graph settings by way of one field table. The table walk gives
 * the fixed block size, the stored order and the equality test, so a change to the table reaches
 * all of them at once. The list tableLines has no fixed length and stays outside the table;
 * StoredSize, Read, Write and the comparison each treat it separately, after the table's fields.
 */
#include "instrument/GraphSettings.hpp"

#include "settings/BoundedRead.hpp"
#include "settings/FieldTable.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"

namespace k6120::fieldtable {

// The order of the entries is the order in the stored block, so moving one changes the format. A
// field marked NOT_COMPARED is still stored.
template <>
struct RecordLayout<GraphSettings> {
    using R = GraphSettings;
    using type =
        Fields<Field<&R::flag1>, Field<&R::frespView>, Field<&R::orbitView>, Field<&R::polarView>,
               Field<&R::spectrumView>, Field<&R::scaleMode>, Field<&R::value7>, Field<&R::value8>, Field<&R::axisX>,
               Field<&R::axisY>, Field<&R::flag11, NOT_COMPARED>, Field<&R::axisZ>, Field<&R::rangeDb>,
               Field<&R::ordersTable>, Field<&R::primaryCursor>, Field<&R::spectrumCursor>, Field<&R::timeCursor>,
               Field<&R::bearingFaults>, Field<&R::cascadeOrder>, Field<&R::detect>, Field<&R::peakList>,
               Field<&R::statisticsTable>, Field<&R::value23>, Field<&R::periodMarks>, Field<&R::synchTable>,
               Field<&R::spectrumView2>, Field<&R::display>, Field<&R::graphLines>, Field<&R::phaseShiftView>,
               Field<&R::timeView>, Field<&R::orbitOrdersView>, Field<&R::fftOutput>, Field<&R::shownOrders>,
               Field<&R::graphUnit>, Field<&R::xMinMode>, Field<&R::xMaxMode>, Field<&R::xMinValue>,
               Field<&R::xMaxValue>, Field<&R::frfFormat>, Field<&R::frespGraphLines>, Field<&R::timeAxisUnit>>;
};

}  // namespace k6120::fieldtable

namespace k6120 {

namespace {

// The fixed part with the item count: 176 + the unit block.
constexpr std::uint32_t FIXED_STORED_SIZE = fieldtable::StoredBlockSize<GraphSettings>() + 4;
// Stops the build when a field's type or the table changes the fixed part, which would shift the
// offsets of existing blocks.
static_assert(FIXED_STORED_SIZE == 212);

}  // namespace

std::uint32_t GraphSettings::StoredSize() const
{
    // Three table lines give 212 + 12 = 224 bytes.
    return FIXED_STORED_SIZE + 4U * static_cast<std::uint32_t>(tableLines.size());
}

// The record goes back to its defaults before the first byte is read, so a failed read loses the
// earlier values and may leave some fields filled.
bool GraphSettings::Read(Stream& stream)
{
    *this = GraphSettings();
    StreamChunkReader reader;
    if (!reader.Begin(stream) || !fieldtable::ReadFieldsOf(reader, stream, *this)) {
        return false;
    }
    std::uint32_t count = 0;
    if (!reader.ReadValue(count)) {
        return false;
    }
    // Every item is stored in full: a count the block cannot hold is damage, found before
    // anything is allocated.
    const std::int64_t remaining = bounded::RemainingBytes(reader, stream);
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the check.
    if (count > 0 && (remaining < 0 || static_cast<std::uint64_t>(count) * 4U > static_cast<std::uint64_t>(remaining))) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    tableLines.resize(count);
    for (std::int32_t& item : tableLines) {
        if (!reader.ReadValue(item)) {
            return false;
        }
    }
    return reader.End();
}

bool GraphSettings::Write(Stream& stream) const
{
    // The writer changes nothing in the record; the table walk takes a working copy.
    GraphSettings copy = *this;
    StreamChunkWriter writer;
    if (!writer.Begin(stream, StoredSize()) || !fieldtable::WriteFieldsOf(writer, stream, copy)) {
        return false;
    }
    const auto count = static_cast<std::uint32_t>(tableLines.size());
    if (!writer.WriteValue(count)) {
        return false;
    }
    for (const std::int32_t item : tableLines) {
        if (!writer.WriteValue(item)) {
            return false;
        }
    }
    return writer.End();
}

void GraphSettings::NormalizeOption()
{
    // A value such as 2 or -1 becomes 0, while 0 and 1 stay.
    if (!IsBinaryOption(fftOutput)) {
        fftOutput = 0;
    }
}

bool SettingsRecordsEqual(const GraphSettings& a, const GraphSettings& b)
{
    return fieldtable::EqualFields(a, b) && a.tableLines == b.tableLines;
}

std::int32_t GetUnitsTypeOrDefault(const GraphSettings& settings, std::int32_t defaultDetection)
{
    if (settings.detect != 0) {
        return settings.detect;
    }
    // With detect 0, a default of 2 gives 2 and a default of 0 gives 3.
    return defaultDetection != 0 ? defaultDetection : 3;
}

}  // namespace k6120
