#include "platform/BmpCanvas.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::BmpCanvas;
using platform::Rgb;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// A bitmap file with a 40-byte info header, the palette and the given rows (already padded).
std::vector<std::uint8_t> Bitmap(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                                 const std::vector<std::uint8_t>& rows)
{
    const std::size_t offset = 54 + 4 * palette.size();
    std::vector<std::uint8_t> b(offset);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(offset + rows.size()));
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint16_t>(bits));
    Put32(b, 46, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        Put32(b, 54 + 4 * i, palette[i]);  // B, G, R, 0 as a little-endian word 0x00RRGGBB
    }
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

TEST(BmpCanvasTest, ReadsBottomUpTrueColourRows)
{
    // 3 x 2, 24 bits: rows of 9 bytes padded to 12, bottom row first.
    const std::vector<std::uint8_t> rows = {
        0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,          // bottom: red, green, blue
        255, 255, 255, 255, 255, 255, 10, 20, 30, 0, 0, 0  // top: white, white, (30, 20, 10)
    };
    BmpCanvas canvas;
    ASSERT_TRUE(canvas.LoadFromBytes(Bitmap(3, 2, 24, {}, rows)));
    EXPECT_EQ(canvas.Width(), 3);
    EXPECT_EQ(canvas.Height(), 2);
    EXPECT_EQ(canvas.Pixel(0, 1), Rgb(255, 0, 0));
    EXPECT_EQ(canvas.Pixel(2, 1), Rgb(0, 0, 255));
    EXPECT_EQ(canvas.Pixel(2, 0), Rgb(30, 20, 10));
    EXPECT_EQ(canvas.Background(), Rgb(255, 255, 255));

    canvas.RecolourBackground(Rgb(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(1, 0), Rgb(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(0, 1), Rgb(255, 0, 0));
    EXPECT_EQ(canvas.Background(), Rgb(0, 0, 0));
}

TEST(BmpCanvasTest, ReadsPalettePictures)
{
    // 10 x 1 at 1 bit: bits 1011000011 padded to 4 bytes; 3 x 1 at 4 bits: indexes 1, 0, 1.
    BmpCanvas mono;
    ASSERT_TRUE(mono.LoadFromBytes(Bitmap(10, 1, 1, {0x000000, 0xFFFFFF}, {0xB0, 0xC0, 0, 0})));
    const bool expected[10] = {true, false, true, true, false, false, false, false, true, true};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(mono.Pixel(x, 0), expected[x] ? Rgb(255, 255, 255) : Rgb(0, 0, 0)) << x;
    }
    BmpCanvas nibbles;
    ASSERT_TRUE(nibbles.LoadFromBytes(Bitmap(3, 1, 4, {0x0000FF, 0x00FF00}, {0x10, 0x10, 0, 0})));
    EXPECT_EQ(nibbles.Pixel(0, 0), Rgb(0, 255, 0));
    EXPECT_EQ(nibbles.Pixel(1, 0), Rgb(0, 0, 255));
    EXPECT_EQ(nibbles.Pixel(2, 0), Rgb(0, 255, 0));
}

TEST(BmpCanvasTest, RefusesDamagedAndUnsupportedFiles)
{
    const auto good = Bitmap(2, 2, 8, {0x112233}, {0, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"pixels past the end", 10, 60},
        {"zero width", 18, 0},
        {"huge height", 22, 0x7FFFFFFF},
        {"run-length compressed", 30, 1},
        {"16 bits", 28, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        if (c.at == 28) {
            Put16(bytes, c.at, static_cast<std::uint16_t>(c.value));
        } else {
            Put32(bytes, c.at, c.value);
        }
        BmpCanvas canvas;
        EXPECT_FALSE(canvas.LoadFromBytes(bytes));
        EXPECT_FALSE(canvas.IsLoaded());
    }
    BmpCanvas canvas;
    EXPECT_TRUE(canvas.LoadFromBytes(good));
    EXPECT_FALSE(canvas.LoadFromBytes(std::vector<std::uint8_t>(good.begin(), good.begin() + 30)));
    EXPECT_FALSE(canvas.Load(L"/nonexistent/verdix/motor.bmp"));
}

}  // namespace
