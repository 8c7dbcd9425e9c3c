#pragma once

#include <cstdint>

// Colours as the program stores and draws them: COLORREF values, red in the lowest byte, then
// green, then blue, the highest byte 0 (0x00BBGGRR). Files and settings keep this form.
namespace platform {

using COLORREF = std::uint32_t;

constexpr COLORREF Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF colour) { return static_cast<std::uint8_t>(colour & 0xffu); }
constexpr std::uint8_t GetGValue(COLORREF colour) { return static_cast<std::uint8_t>((colour >> 8) & 0xffu); }
constexpr std::uint8_t GetBValue(COLORREF colour) { return static_cast<std::uint8_t>((colour >> 16) & 0xffu); }

}  // namespace platform
