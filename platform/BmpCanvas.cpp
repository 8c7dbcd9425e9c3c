#include "platform/BmpCanvas.hpp"

#include "platform/WideText.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

// Windows bitmap file, little-endian:
//   0   2  "BM"                    2  u32 file size (not trusted)     10 u32 offset of the pixels
//   14  4  u32 info header size (40 or more; its fields below are at 14 + n)
//   18  i32 width   22 i32 height (negative: rows top-down)   26 u16 planes   28 u16 bits per pixel
//   30  u32 compression (0 plain; 3 bit fields, taken only for 32 bits as B, G, R, X)
//   46  u32 colours used (0: 2^bits for palette pictures)
//   14 + info size: palette of 4-byte B, G, R, 0 entries (1, 4 and 8 bits per pixel)
// Rows are padded to a multiple of 4 bytes.
namespace platform {

namespace {

constexpr std::int64_t MAX_SIDE = 16384;
constexpr std::int64_t MAX_PIXELS = 64LL << 20;
constexpr std::uintmax_t MAX_FILE_BYTES = 512u << 20;

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

}  // namespace

bool BmpCanvas::Load(const std::wstring& path)
{
    Free();
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > MAX_FILE_BYTES) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return false;
    }
    return LoadFromBytes(bytes);
}

bool BmpCanvas::LoadFromBytes(std::span<const std::uint8_t> b)
{
    Free();
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        return false;
    }
    const std::uint64_t pixelOffset = U32(b, 10);
    const std::uint64_t infoSize = U32(b, 14);
    std::int64_t width = static_cast<std::int32_t>(U32(b, 18));
    std::int64_t height = static_cast<std::int32_t>(U32(b, 22));
    const unsigned bits = U16(b, 28);
    const std::uint32_t compression = U32(b, 30);
    std::uint64_t colours = U32(b, 46);
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (infoSize < 40 || width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE ||
        width * height > MAX_PIXELS) {
        return false;
    }
    const bool plain = compression == 0 || (compression == 3 && bits == 32);
    if (!plain || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        return false;
    }
    std::vector<COLORREF> palette;
    if (bits <= 8) {
        const std::uint64_t maxColours = 1ULL << bits;
        colours = colours == 0 || colours > maxColours ? maxColours : colours;
        const std::uint64_t at = 14 + infoSize;
        if (at + 4 * colours > b.size()) {
            return false;
        }
        for (std::uint64_t i = 0; i < colours; ++i) {
            const std::size_t e = static_cast<std::size_t>(at + 4 * i);
            palette.push_back(Rgb(b[e + 2], b[e + 1], b[e]));
        }
    }
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // Pixels that start inside the headers are a lying header, not a picture.
    if (pixelOffset < 14 + infoSize || pixelOffset + stride * static_cast<std::uint64_t>(height) > b.size()) {
        return false;
    }
    std::vector<COLORREF> pixels(static_cast<std::size_t>(width * height));
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* line = b.data() + pixelOffset + stride * static_cast<std::uint64_t>(row);
        const std::int64_t y = topDown ? row : height - 1 - row;
        COLORREF* out = pixels.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x) {
            switch (bits) {
            case 32:
            case 24: {
                const std::uint8_t* p = line + x * (bits / 8);
                out[x] = Rgb(p[2], p[1], p[0]);
                break;
            }
            default: {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                const unsigned index = (line[bit / 8] >> shift) & ((1u << bits) - 1);
                // An index past a short palette shows black.
                out[x] = index < palette.size() ? palette[index] : 0;
                break;
            }
            }
        }
    }
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_pixels = std::move(pixels);
    m_background = m_pixels.front();
    return true;
}

void BmpCanvas::RecolourBackground(COLORREF colour)
{
    if (colour == m_background) {
        return;
    }
    std::replace(m_pixels.begin(), m_pixels.end(), m_background, colour);
    m_background = colour;
}

void BmpCanvas::Free()
{
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_width = 0;
    m_height = 0;
    m_background = 0;
}

}  // namespace platform
