/*
 * Converts a block header to and from its fixed 131-byte image and derives one channel's header
 * from another. ToBytes and FromBytes walk the same offset table, and Write and Read move that
 * image through a stream in one call. Values are copied in the machine's own byte order, so the
 * little-endian stored form relies on a little-endian machine.
 */
#include "buffers/BlockHeader.hpp"

#include "settings/BlockStatus.hpp"

#include <cstring>

namespace k6120 {

namespace {

// Visits every field with its offset, so the byte image and the fields cannot disagree.
template <class H, class F>
void ForEachField(H& h, F&& f)
{
    // H is const when writing and mutable when reading, so one table serves both. The offsets are
    // explicit because the struct in memory may have padding. A new or widened field must keep the
    // last one ending at 127 + 4 = 131.
    f(0, h.pointId);
    f(4, h.timeStamp);
    f(12, h.startTime);
    f(20, h.speedMode);
    f(24, h.averagesShort);
    f(25, h.triggerOffset);
    f(29, h.settingsFollow);
    f(30, h.channel1Follows);
    f(31, h.channel2Follows);
    f(32, h.scaleClass);
    f(36, h.scaleMark);
    f(40, h.inputCode);
    f(41, h.speed);
    f(49, h.speedUnit);
    f(53, h.lineCount);
    f(57, h.dataBytes);
    f(61, h.status);
    f(65, h.dcValue1);
    f(69, h.dcValue2);
    f(73, h.xOrigin);
    f(81, h.blocked);
    f(82, h.reserved82);
    f(86, h.sampleForm);
    f(87, h.averages);
    f(91, h.lineFrequency);
    f(95, h.modulePosition);
    f(99, h.elapsedSeconds);
    f(103, h.displayFlags);
    f(104, h.lengthValue);
    f(108, h.reserved108);
    f(127, h.linearValues);
}

}  // namespace

void BlockHeader::Init() { *this = BlockHeader(); }

void BlockHeader::SetFlag103(bool on)
{
    displayFlags = static_cast<std::uint8_t>(on ? (displayFlags | 1U) : (displayFlags & ~1U));
}

void BlockHeader::AssignForChannel(const BlockHeader& other, std::uint32_t from, std::uint32_t to, bool reset)
{
    // Without reset, bits already set here survive, so block-wide flags add up over several calls.
    std::uint32_t word = reset ? 0U : status;
    word |= other.status & ~STATUS_CHANNEL_MASK;
    if (to <= 2) {
        const std::uint32_t a = StatusGroupABit(to);
        const std::uint32_t b = StatusGroupBBit(to);
        // Both target flags are cleared first; otherwise an old flag would stay when the source
        // channel's is off.
        word &= ~(a | b);
        if (IsStatusGroupABit(from, other.status)) {
            word |= a;
        }
        if (IsStatusGroupBBit(from, other.status)) {
            word |= b;
        }
    }

    timeStamp = other.timeStamp;
    startTime = other.startTime;
    speedMode = other.speedMode;
    averagesShort = other.averagesShort;
    triggerOffset = other.triggerOffset;
    speed = other.speed;
    speedUnit = other.speedUnit;
    status = word;
    if (from == 0 && to == 0) {
        dcValue1 = other.dcValue1;
    }
    if (from == 1 && to == 1) {
        dcValue2 = other.dcValue2;
    }
    blocked = other.blocked;
    reserved82 = other.reserved82;
    sampleForm = other.sampleForm;
    averages = other.averages;
    lineFrequency = other.lineFrequency;
    modulePosition = other.modulePosition;
    elapsedSeconds = other.elapsedSeconds;
    displayFlags = other.displayFlags;
    lengthValue = other.lengthValue;
    linearValues = other.linearValues;
}

std::array<std::uint8_t, BLOCK_HEADER_SIZE> BlockHeader::ToBytes() const
{
    std::array<std::uint8_t, BLOCK_HEADER_SIZE> bytes{};
    ForEachField(*this, [&bytes](std::size_t offset, const auto& field) {
        std::memcpy(bytes.data() + offset, &field, sizeof(field));
    });
    return bytes;
}

BlockHeader BlockHeader::FromBytes(std::span<const std::uint8_t, BLOCK_HEADER_SIZE> bytes)
{
    BlockHeader header;
    ForEachField(header, [&bytes](std::size_t offset, auto& field) {
        // Offsets such as 25 and 41 are unaligned, so the bytes are copied rather than read
        // through a cast pointer.
        std::memcpy(&field, bytes.data() + offset, sizeof(field));
    });
    return header;
}

bool BlockHeader::Write(Stream& stream) const
{
    const auto bytes = ToBytes();
    return stream.Write(bytes.data(), BLOCK_HEADER_SIZE);
}

bool BlockHeader::Read(Stream& stream)
{
    std::array<std::uint8_t, BLOCK_HEADER_SIZE> bytes{};
    // Reading into a local array first leaves the header unchanged when the stream fails.
    if (!stream.Read(bytes.data(), BLOCK_HEADER_SIZE)) {
        return false;
    }
    *this = FromBytes(bytes);
    return true;
}

}  // namespace k6120
