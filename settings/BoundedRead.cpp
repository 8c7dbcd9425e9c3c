/*
 * Reads fields, arrays and texts from an open block without trusting the lengths stored in it, and
 * compares raw bytes. RemainingBytes supplies the limit against which ReadBoundedText checks a
 * stored count before allocating. The second half describes SettingsRecord by a field layout, from
 * which the generic fieldtable functions derive its reading, writing, size and comparison; only
 * the data bytes are compared by hand.
 */
#include "settings/BoundedRead.hpp"

#include "settings/FieldTable.hpp"
#include "storage/FileErrorCode.hpp"

#include <algorithm>
#include <cstring>

namespace k6120::bounded {

std::int64_t RemainingBytes(StreamChunkReader& reader, Stream& stream)
{
    const std::int64_t position = stream.Position();
    if (position < 0) {
        return -1;
    }
    // A damaged length word may claim far more than the stream holds: the stream's end bounds too.
    std::int64_t end = reader.EndPosition();
    const std::int64_t size = stream.Size();
    if (size >= 0) {
        end = std::min(end, size);
    }
    // With a block end of 500, a stream size of 300 and position 280, the answer is 20. A position
    // beyond the end gives 0, which keeps -1 free for the missing position.
    return std::max<std::int64_t>(0, end - position);
}

bool ReadU8(StreamChunkReader& reader, bool& destination) { return fieldtable::ReadScalar(reader, destination); }

bool ReadBytes(StreamChunkReader& reader, std::uint8_t& destination) { return reader.ReadValue(destination); }

bool ReadByteArray(StreamChunkReader& reader, std::uint8_t* destination, std::size_t n)
{
    // Bytes read before a failure stay in the destination.
    for (std::size_t i = 0; i < n; ++i) {
        if (!reader.ReadValue(destination[i])) {
            return false;
        }
    }
    return true;
}

bool ReadBoundedEnum(StreamChunkReader& reader, std::int32_t& destination, std::int32_t count)
{
    const bool ok = reader.ReadValue(destination);
    // Checked even when the read failed or the field was absent, so a default that is too large is
    // corrected as well. With count 4, a 3 stays and a 4 becomes 0.
    if (destination >= count) {
        destination = 0;
    }
    return ok;
}

bool ReadEmptyBlock(StreamChunkReader& reader, Stream& stream, std::uint32_t& destination)
{
    return fieldtable::ReadEmptyBlock(reader, stream, destination);
}

bool ReadBoundedText(StreamChunkReader& reader, Stream& stream, std::u16string& text, std::size_t maxUnits)
{
    std::uint32_t count = 0;
    const std::int64_t position = stream.Position();
    if (position < 0) {
        return false;
    }
    if (position >= reader.EndPosition()) {
        return true;
    }
    if (!reader.ReadValue(count)) {
        return false;
    }
    // Measured after the count was consumed, so it covers only the bytes available to the text
    // itself.
    const std::int64_t remaining = RemainingBytes(reader, stream);
    if (remaining < 0) {
        return false;
    }
    if (static_cast<std::int64_t>(count) > remaining) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    // For a count of 11 bytes and maxUnits 4, this keeps min(5, 4) = 4 units: 8 bytes are read and
    // the remaining 3 are skipped below.
    const std::size_t units = std::min<std::size_t>(count / 2, maxUnits);
    std::u16string result(units, u'\0');
    if (units > 0 && !stream.Read(result.data(), static_cast<std::uint32_t>(units * 2))) {
        if (stream.error == FileErrorCode::Eof) {
            stream.error = FileErrorCode::StructSizeError;
        }
        return false;
    }
    // The rest of an over-long text (and an odd last byte) belongs to the text, not to the
    // fields after it.
    const std::int64_t skip = static_cast<std::int64_t>(count) - static_cast<std::int64_t>(units * 2);
    if (skip > 0 && !stream.SeekCurrent(skip)) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    // Assigned only after reading and skipping have succeeded, so a failure leaves the caller's
    // text unchanged. A stored count of 0 does replace it, with an empty text.
    text = std::move(result);
    return true;
}

std::string_view FixedTextView(const std::uint8_t* bytes, std::size_t width)
{
    if (bytes == nullptr) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(bytes);
    const void* nul = std::memchr(text, '\0', width);
    // The view points into the caller's bytes and must not outlive them.
    return std::string_view(text, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : width);
}

bool EqualByteArrays(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    if (a == nullptr || b == nullptr) {
        return a == nullptr && b == nullptr && n == 0;
    }
    return n == 0 || std::memcmp(a, b, n) == 0;
}

}  // namespace k6120::bounded

namespace k6120::fieldtable {

// The order of the fields is their order in the block. leadWord is not listed, so it is neither
// stored nor compared; data is stored but left out of the field comparison because Equals limits
// it to dataSize bytes.
template <>
struct RecordLayout<SettingsRecord> {
    using R = SettingsRecord;
    using type = Fields<Field<&R::id>, Field<&R::word1>, Field<&R::flag1>, Field<&R::word2>, Field<&R::flag2>,
                        Field<&R::flag3>, Field<&R::dataSize>, Field<&R::data, NOT_COMPARED>>;
    static void BeforeWrite(R& record) { record.dataSize = 200; }
};

}  // namespace k6120::fieldtable

namespace k6120 {

// Stops the build if the layout and the declared size drift apart: 4 for the length, 19 for the
// seven small fields and 200 for the data make 223.
static_assert(fieldtable::StoredBlockSize<SettingsRecord>() == SettingsRecord::STORED_SIZE);

void SettingsRecord::Reset()
{
    const std::uint32_t lead = leadWord;
    *this = SettingsRecord();
    leadWord = lead;
}

bool SettingsRecord::Read(Stream& stream) { return fieldtable::ReadBlock(stream, *this); }
bool SettingsRecord::Write(Stream& stream) { return fieldtable::WriteBlock(stream, *this); }

bool SettingsRecord::Equals(const SettingsRecord& other) const
{
    if (!fieldtable::EqualFields(*this, other)) {
        return false;
    }
    // Both dataSize values are already known to be equal here. The limit keeps a large stored
    // value, such as 5000, within the 200-byte arrays; with dataSize 10, differences from the
    // eleventh byte on do not count.
    const std::size_t n = std::min<std::size_t>(dataSize, data.size());
    return bounded::EqualByteArrays(data.data(), other.data.data(), n);
}

bool EqualSettings(const SettingsRecord& a, const SettingsRecord& b) { return a.Equals(b); }

}  // namespace k6120
