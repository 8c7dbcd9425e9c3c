#pragma once

#include "platform/Colour.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A picture held in memory as COLORREF pixels, loaded from a Windows bitmap file (uncompressed,
// 1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down). Its background colour is that of
// the top-left pixel at load; recolouring gives every pixel of the background colour a new one.
namespace platform {

class BmpCanvas {
public:
    BmpCanvas() = default;

    // False, and nothing loaded, for a missing, unreadable or unsupported file.
    bool Load(const std::wstring& path);
    bool LoadFromBytes(std::span<const std::uint8_t> bytes);
    void RecolourBackground(COLORREF colour);
    void Free();

    bool IsLoaded() const { return !m_pixels.empty(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF Background() const { return m_background; }
    // Row 0 is the top row.
    COLORREF Pixel(int x, int y) const { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }

private:
    int m_width = 0;
    int m_height = 0;
    COLORREF m_background = 0;
    std::vector<COLORREF> m_pixels;
};

}  // namespace platform
