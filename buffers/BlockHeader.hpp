#pragma once

#include "storage/Stream.hpp"

#include <array>
#include <cstdint>
#include <span>

// The 131-byte header stored before every measured data block: time stamps, speed, line count,
// data size, status word, averages and the follow flags of the records stored after it.
// Processors fill it, buffers keep a live one, data files store it field by field.
namespace k6120 {

inline constexpr std::uint32_t BLOCK_HEADER_SIZE = 131;

// Stored form, little-endian, no gaps:
//   offset  width  field
//   0       4      pointId
//   4       8      timeStamp (FILETIME, low word first)
//   12      8      startTime (FILETIME)
//   20      4      speedMode (i32)
//   24      1      averagesShort (averages capped at 255)
//   25      4      triggerOffset (i32)
//   29      1      settingsFollow
//   30      1      channel1Follows
//   31      1      channel2Follows
//   32      4      scaleClass (i32)
//   36      4      scaleMark (f32)
//   40      1      inputCode
//   41      8      speed (f64)
//   49      4      speedUnit (i32)
//   53      4      lineCount (i32)
//   57      4      dataBytes (i32)
//   61      4      status (u32 status word)
//   65      4      dcValue1 (f32)
//   69      4      dcValue2 (f32)
//   73      8      xOrigin (f64)
//   81      1      blocked
//   82      4      reserved82
//   86      1      sampleForm
//   87      4      averages (i32)
//   91      4      lineFrequency (f32)
//   95      4      modulePosition (i32)
//   99      4      elapsedSeconds (i32)
//   103     1      displayFlags (bit 0 used)
//   104     4      lengthValue (f32)
//   108     19     reserved108 (always 0)
//   127     4      linearValues (i32, 1 in a fresh header)
struct BlockHeader {
    std::uint32_t pointId = 0;
    std::uint64_t timeStamp = 0;
    std::uint64_t startTime = 0;
    std::int32_t speedMode = 0;
    std::uint8_t averagesShort = 0;
    std::int32_t triggerOffset = 0;
    std::uint8_t settingsFollow = 0;
    std::uint8_t channel1Follows = 0;
    std::uint8_t channel2Follows = 0;
    std::int32_t scaleClass = 0;
    float scaleMark = 0.0f;
    std::uint8_t inputCode = 0;
    double speed = 0.0;
    std::int32_t speedUnit = 0;
    std::int32_t lineCount = 0;
    std::int32_t dataBytes = 0;
    std::uint32_t status = 0;
    float dcValue1 = 0.0f;
    float dcValue2 = 0.0f;
    double xOrigin = 0.0;
    std::uint8_t blocked = 0;
    std::uint32_t reserved82 = 0;
    std::uint8_t sampleForm = 0;
    std::int32_t averages = 0;
    float lineFrequency = 0.0f;
    std::int32_t modulePosition = 0;
    std::int32_t elapsedSeconds = 0;
    std::uint8_t displayFlags = 0;
    float lengthValue = 0.0f;
    std::array<std::uint8_t, 19> reserved108{};
    std::int32_t linearValues = 1;

    // Bytes 0 to 126 become 0, the value at 127 becomes 1.
    void Init();
    void Assign(const BlockHeader& other) { *this = other; }
    bool HasFlag103() const { return (displayFlags & 1U) != 0; }
    void SetFlag103(bool on);
    // A copy for a derived channel: every field but those at 0, 29 to 40, 53 to 60, 73 to 80
    // and 108 to 126; the channel-0 DC value only when from and to are 0, the channel-1 one
    // only when both are 1. Status: block-wide bits of `other` are added (to 0 when `reset`),
    // and the group A and B flags of channel `to` become those of channel `from` in `other`
    // (clear when from > 2). A `to` beyond channel 2 has no flag slots: its flags are left out.
    void AssignForChannel(const BlockHeader& other, std::uint32_t from, std::uint32_t to, bool reset);

    std::array<std::uint8_t, BLOCK_HEADER_SIZE> ToBytes() const;
    static BlockHeader FromBytes(std::span<const std::uint8_t, BLOCK_HEADER_SIZE> bytes);
    // The 131 bytes at the stream position; false with the stream's error.
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
};

}  // namespace k6120
