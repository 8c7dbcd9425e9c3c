#pragma once

#include <cstddef>
#include <cstdint>

// The check byte of the device command frames: the XOR of all bytes of the block; 0 for a
// missing block or a length of 0.
std::uint8_t XorChecksum(const void* block, std::size_t length);
