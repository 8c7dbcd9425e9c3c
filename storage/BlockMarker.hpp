#pragma once

#include <cstddef>
#include <cstdint>

// The 16-byte marker at the start of each block of a recorder record:
//
//   offset  width  content
//   0       3      "KM7"
//   3       12     marker content (written by the recorder project)
//   15      1      check byte: XOR of bytes 0..14
namespace k6120 {

inline constexpr std::size_t BLOCK_MARKER_SIZE = 16;

// True when the 16 bytes form a valid marker.
bool IsValidBlockMarker(const std::uint8_t* group);

// True when the block starts with a valid marker and does not end in one (a block that ends in
// a marker holds data shifted by a whole marker). A block shorter than 16 bytes is false.
bool CheckBlockMarker(const std::uint8_t* block, std::size_t n);

}  // namespace k6120
