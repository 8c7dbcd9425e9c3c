#include "platform/gui/Bitmap.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <vector>

namespace gui {
namespace {

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A 3 x 2 BMP written by hand: row 0 (top) red green blue, row 1 white black grey.
std::vector<std::uint8_t> MakeBmp(int bits, bool topDown, std::uint32_t compression = 0)
{
    const int w = 3, h = 2;
    const std::size_t stride = ((w * bits + 31) / 32) * 4;
    const std::size_t paletteSize = bits == 8 ? 256 * 4 : 0;
    const std::size_t offset = 14 + 40 + paletteSize;
    std::vector<std::uint8_t> b(offset + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, w);
    Put32(b, 22, static_cast<std::uint32_t>(topDown ? -h : h));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint16_t>(bits));
    Put32(b, 30, compression);
    const std::uint8_t rgb[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};
    if (bits == 8) {
        for (int i = 0; i < 6; ++i) {
            const std::uint8_t* c = rgb[i / 3][i % 3];
            b[54 + i * 4] = c[2];
            b[54 + i * 4 + 1] = c[1];
            b[54 + i * 4 + 2] = c[0];
        }
    }
    for (int y = 0; y < h; ++y) {
        const int fileRow = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.data() + offset + fileRow * stride + x * (bits / 8);
            if (bits == 8) {
                p[0] = static_cast<std::uint8_t>(y * 3 + x);
            } else {
                p[0] = rgb[y][x][2];
                p[1] = rgb[y][x][1];
                p[2] = rgb[y][x][0];
            }
        }
    }
    return b;
}

void ExpectPattern(const Bitmap& b)
{
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(b.Pixel(1, 0), Rgb(0, 255, 0));
    EXPECT_EQ(b.Pixel(2, 0), Rgb(0, 0, 255));
    EXPECT_EQ(b.Pixel(0, 1), Rgb(255, 255, 255));
    EXPECT_EQ(b.Pixel(2, 1), Rgb(128, 128, 128));
}

TEST(GuiBitmapTest, StrictReaderTakesOnlyUncompressed24Bit)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool strictOk;
        bool anyOk;
        PictureError strictError;
    };
    std::vector<std::uint8_t> truncated = MakeBmp(24, false);
    truncated.resize(truncated.size() - 3);
    std::vector<std::uint8_t> badMagic = MakeBmp(24, false);
    badMagic[0] = 'X';
    std::vector<std::uint8_t> hugeWidth = MakeBmp(24, false);
    Put32(hugeWidth, 18, 0x7fffffff);
    std::vector<std::uint8_t> zeroHeight = MakeBmp(24, false);
    Put32(zeroHeight, 22, 0);
    std::vector<std::uint8_t> offsetBeyond = MakeBmp(24, false);
    Put32(offsetBeyond, 10, 0xfffffff0u);
    const Case cases[] = {
        {"24-bit bottom-up", MakeBmp(24, false), true, true, PictureError::None},
        {"24-bit top-down", MakeBmp(24, true), true, true, PictureError::None},
        {"32-bit", MakeBmp(32, false), false, true, PictureError::Unsupported},
        {"8-bit palette", MakeBmp(8, false), false, true, PictureError::Unsupported},
        {"RLE compressed", MakeBmp(8, false, 1), false, false, PictureError::Unsupported},
        {"truncated pixels", truncated, false, false, PictureError::Truncated},
        {"not a BMP", badMagic, false, false, PictureError::NotBmp},
        {"absurd width", hugeWidth, false, false, PictureError::BadSize},
        {"zero height", zeroHeight, false, false, PictureError::BadSize},
        {"data offset beyond the file", offsetBeyond, false, false, PictureError::Truncated},
        {"empty", {}, false, false, PictureError::NotBmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureError error = PictureError::None;
        const Bitmap strict = Bitmap::DecodeBmp(c.bytes, true, &error);
        EXPECT_EQ(!strict.IsNull(), c.strictOk);
        EXPECT_EQ(error, c.strictError);
        const Bitmap any = Bitmap::DecodeBmp(c.bytes, false, &error);
        EXPECT_EQ(!any.IsNull(), c.anyOk);
        if (c.anyOk) {
            ExpectPattern(any);
        }
    }
}

TEST(GuiBitmapTest, PngRoundTripAndLoadByExtension)
{
    km7test::TempDir dir;
    Bitmap b = Bitmap::Create(5, 4);
    b.Fill(Rgb(10, 20, 30));
    b.SetPixel(4, 3, Rgb(200, 100, 50));
    const std::string png = (dir / "shot.png").string();
    ASSERT_TRUE(b.SavePng(png));
    PictureError error = PictureError::Decoder;
    const Bitmap back = Bitmap::LoadPicture(png, &error);
    EXPECT_EQ(error, PictureError::None);
    ASSERT_EQ(back.GetSize(), (Size{5, 4}));
    EXPECT_EQ(back.Pixel(0, 0), Rgb(10, 20, 30));
    EXPECT_EQ(back.Pixel(4, 3), Rgb(200, 100, 50));

    const std::string bmp = (dir / "a.BMP").string();
    const std::vector<std::uint8_t> bytes = MakeBmp(24, false);
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ExpectPattern(Bitmap::LoadBmp24(bmp));
    ExpectPattern(Bitmap::LoadPicture(bmp));

    EXPECT_TRUE(Bitmap::LoadPicture((dir / "missing.png").string(), &error).IsNull());
    EXPECT_EQ(error, PictureError::CannotOpen);
    // The content has to match the extension.
    const std::string fake = (dir / "fake.png").string();
    std::ofstream(fake, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(Bitmap::LoadPicture(fake, &error).IsNull());
    const std::string gif = (dir / "a.gif").string();
    std::ofstream(gif) << "GIF89a";
    EXPECT_TRUE(Bitmap::LoadPicture(gif, &error).IsNull());
    EXPECT_EQ(error, PictureError::Unsupported);
}

// A JPEG made by the library itself, independent of our reader.
std::vector<std::uint8_t> MakeJpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(GuiBitmapTest, JpegDecodesAndDamageFailsCleanly)
{
    const std::vector<std::uint8_t> jpeg = MakeJpeg(16, 8, 200, 40, 40);
    PictureError error = PictureError::Decoder;
    const Bitmap b = Bitmap::DecodeJpeg(jpeg, &error);
    EXPECT_EQ(error, PictureError::None);
    ASSERT_EQ(b.GetSize(), (Size{16, 8}));
    const COLORREF c = b.Pixel(8, 4);
    EXPECT_NEAR(platform::GetRValue(c), 200, 6);
    EXPECT_NEAR(platform::GetGValue(c), 40, 6);

    for (std::size_t cut : {std::size_t{4}, jpeg.size() / 3, jpeg.size() - 2}) {
        SCOPED_TRACE(cut);
        std::vector<std::uint8_t> damaged(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
        // A cut stream either fails or gives a picture of the declared size; it never crashes.
        const Bitmap d = Bitmap::DecodeJpeg(damaged, &error);
        if (!d.IsNull()) {
            EXPECT_EQ(d.GetSize(), (Size{16, 8}));
        }
    }
    EXPECT_TRUE(Bitmap::DecodeJpeg(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}, &error).IsNull());
    EXPECT_EQ(error, PictureError::Decoder);
}

// A small file whose header claims 16,000 x 16,000 pixels (each side allowed, 1 GB as a whole) is
// refused before the decoder allocates the picture.
TEST(GuiBitmapTest, HeaderClaimingAHugePictureIsRefused)
{
    std::vector<std::uint8_t> jpeg = MakeJpeg(16, 8, 200, 40, 40);
    bool patched = false;
    for (std::size_t i = 0; i + 8 < jpeg.size() && !patched; ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: length, precision, height, width
            jpeg[i + 5] = 0x3E;
            jpeg[i + 6] = 0x80;
            jpeg[i + 7] = 0x3E;
            jpeg[i + 8] = 0x80;
            patched = true;
        }
    }
    ASSERT_TRUE(patched);

    km7test::TempDir dir;
    Bitmap small = Bitmap::Create(3, 2);
    ASSERT_TRUE(small.SavePng((dir / "p.png").string()));
    std::vector<std::uint8_t> png = km7test::ReadAllBytes(dir / "p.png");
    ASSERT_GE(png.size(), 24u);
    for (std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        png[at] = 0;
        png[at + 1] = 0;
        png[at + 2] = 0x3E;
        png[at + 3] = 0x80;
    }

    PictureError error = PictureError::None;
    EXPECT_TRUE(Bitmap::DecodeJpeg(jpeg, &error).IsNull());
    EXPECT_EQ(error, PictureError::BadSize);
    error = PictureError::None;
    EXPECT_TRUE(Bitmap::DecodePng(png, &error).IsNull());
    EXPECT_EQ(error, PictureError::BadSize);
}

TEST(GuiBitmapTest, MirrorAndColourKey)
{
    Bitmap b = Bitmap::Create(2, 2);
    b.SetPixel(0, 0, Rgb(1, 2, 3));
    EXPECT_EQ(b.Mirrored(true).Pixel(1, 0), Rgb(1, 2, 3));
    EXPECT_EQ(b.Mirrored(false).Pixel(0, 1), Rgb(1, 2, 3));
    const Bitmap keyed = b.ColourKeyed(Rgb(0, 0, 0));
    EXPECT_EQ(keyed.Alpha(1, 1), 0);
    EXPECT_EQ(keyed.Alpha(0, 0), 255);
    // Writing pixels drops the cached keyed copy.
    b.SetPixel(1, 1, Rgb(9, 9, 9));
    EXPECT_EQ(b.ColourKeyed(Rgb(0, 0, 0)).Alpha(1, 1), 255);
}

}  // namespace
}  // namespace gui

namespace gui {
namespace {

// Damaged pictures of every kind fail or decode, never crash or read outside their bytes (the
// fuzzing of the readers in small).
TEST(GuiBitmapTest, MutatedPicturesNeverCrashTheReaders)
{
    km7test::TempDir dir;
    Bitmap b = Bitmap::Create(7, 5);
    b.Fill(Rgb(1, 2, 3));
    ASSERT_TRUE(b.SavePng((dir / "p.png").string()));
    const std::vector<unsigned char> png = km7test::ReadAllBytes(dir / "p.png");
    const std::vector<std::vector<std::uint8_t>> seeds = {MakeBmp(24, false), MakeBmp(8, true), MakeBmp(32, false),
                                                          MakeJpeg(9, 7, 10, 200, 30),
                                                          std::vector<std::uint8_t>(png.begin(), png.end())};
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int decoded = 0;
    for (const auto& seed : seeds) {
        for (int round = 0; round < 300; ++round) {
            std::vector<std::uint8_t> bytes = seed;
            const int flips = 1 + static_cast<int>(next() % 4);
            for (int f = 0; f < flips; ++f) {
                bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
            }
            if (next() % 3 == 0) {
                bytes.resize(next() % bytes.size());
            }
            PictureError error = PictureError::None;
            for (const Bitmap& out : {Bitmap::DecodeBmp(bytes, false, &error), Bitmap::DecodePng(bytes, &error),
                                      Bitmap::DecodeJpeg(bytes, &error)}) {
                if (!out.IsNull()) {
                    ++decoded;
                    EXPECT_GT(out.Width(), 0);
                    EXPECT_LE(out.Width(), 16384);
                }
            }
        }
    }
    EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace gui
