/*
 * Converts units, spectral windows and order ranges to and from length-prefixed blocks on a
 * storage stream. Units and windows pass through a fixed-size byte image that their own classes
 * build and parse, and a width table drives the read field by field. Order ranges go through the
 * field table instead, which needs only their layout declared.
 */
#include "settings/NestedRecords.hpp"

#include "settings/FieldTable.hpp"
#include "storage/StreamChunk.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace k6120 {

namespace {

// Reads the bytes of a record image after its size word, one field at a time, while inside the
// block. `widths` are the stored fields in order.
template <std::size_t N>
bool ReadRecordImage(Stream& stream, std::array<std::uint8_t, N>& image, std::span<const std::uint8_t> widths)
{
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    // Widths must add up to N - 4: for a unit 4 + 4 + 20 x 1 + 4 = 32, so the offset runs from 4
    // to 36.
    std::size_t at = 4;
    for (const std::uint8_t width : widths) {
        bool ok = true;
        switch (width) {
        case 1:
            ok = reader.ReadValue(image[at]);
            break;
        default: {
            // Every width other than 1 moves four bytes, so the tables may hold only 1 and 4. The
            // word is seeded from the image so that a read leaving it untouched keeps the default.
            std::array<std::uint8_t, 4> word{};
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at), 4, word.begin());
            ok = reader.ReadValue(word);
            std::copy_n(word.begin(), 4, image.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
        }
        if (!ok) {
            return false;
        }
        at += width;
    }
    return reader.End();
}

template <std::size_t N>
bool WriteRecordImage(Stream& stream, const std::array<std::uint8_t, N>& image)
{
    StreamChunkWriter writer;
    // Begin receives the full size N, so the image's own first four bytes are skipped.
    return writer.Begin(stream, static_cast<std::uint32_t>(N)) && writer.WriteRaw(image.data() + 4, N - 4) &&
           writer.End();
}

// id, prefix, the 20 text bytes one by one (as the unit folder's own reader does), code page.
constexpr std::array<std::uint8_t, 23> UNIT_WIDTHS{4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                   1, 1, 1, 1, 1, 1, 1, 1, 4};
constexpr std::array<std::uint8_t, 4> WINDOW_WIDTHS{4, 4, 4, 4};

}  // namespace

bool ReadUnitBlock(Stream& stream, Unit& unit)
{
    std::array<std::uint8_t, UNIT_RECORD_SIZE> image = Unit().ToRecordBytes();
    const bool ok = ReadRecordImage(stream, image, UNIT_WIDTHS);
    // Assigned even on failure: the unit then holds the fields read so far over the defaults, and
    // its previous value is lost.
    unit = Unit::FromRecordBytes(image);
    return ok;
}

bool WriteUnitBlock(Stream& stream, const Unit& unit) { return WriteRecordImage(stream, unit.ToRecordBytes()); }

bool ReadWindowBlock(Stream& stream, WindowParam& window)
{
    std::array<std::uint8_t, WINDOW_RECORD_SIZE> image = WindowParam().ToRecordBytes();
    const bool ok = ReadRecordImage(stream, image, WINDOW_WIDTHS);
    window = WindowParam::FromRecordBytes(image);
    return ok;
}

bool WriteWindowBlock(Stream& stream, const WindowParam& window)
{
    return WriteRecordImage(stream, window.ToRecordBytes());
}

}  // namespace k6120

namespace k6120::fieldtable {

// The listing order is the stored order; the size member is left out.
template <>
struct RecordLayout<OrdersParam> {
    using type = Fields<Field<&OrdersParam::halfOrder>, Field<&OrdersParam::maxOrder>>;
};

}  // namespace k6120::fieldtable

namespace k6120 {

// Length word 4 + 1 + 1 = 6.
static_assert(fieldtable::StoredBlockSize<OrdersParam>() == OrdersParam::STORED_SIZE);

bool OrdersParam::Read(Stream& stream) { return fieldtable::ReadBlock(stream, *this); }
bool OrdersParam::Write(Stream& stream) { return fieldtable::WriteBlock(stream, *this); }
bool OrdersParam::Equals(const OrdersParam& other) const { return fieldtable::EqualFields(*this, other); }

}  // namespace k6120
