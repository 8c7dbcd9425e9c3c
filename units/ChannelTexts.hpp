#pragma once

#include <cstdint>
#include <string>

// Texts of channels and of the quantities shown per channel.
namespace k6120 {

// Largest stored shift of a divided quantity: 4 << 28 is the largest power of two an int holds.
inline constexpr int DIVIDED_QUANTITY_MAX_SHIFT = 28;

// "speed / N" (flag set) or "frequency / N" with N = 4 shifted left by the stored byte; a byte
// above DIVIDED_QUANTITY_MAX_SHIFT (a damaged record) gives UnknownCodeText.
std::wstring FormatDividedQuantity(const std::uint8_t* shift, bool speed);

}  // namespace k6120
