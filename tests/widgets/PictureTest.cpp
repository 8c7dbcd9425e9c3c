/*
 * Checks how a picture file is found by base name, loaded and drawn. PictureFile.Find picks a path
 * and a kind from a folder, Picture.Load reads that file, and Draw or DrawStretched paints it into
 * a memory dc. The tests write their own small files into a temporary folder, except for one icon
 * read from the source tree. Targets are filled with blue first, so a pixel that was left alone
 * can be told from one that was painted.
 */
#include "widgets/Picture.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include "TestPaths.hpp"

using namespace widgets;
using km7test::TempDir;
using km7test::WriteAllBytes;
using km7test::WriteAllText;

namespace {

// Appends the value with its lowest byte first, as BMP headers need on any host: 54 becomes 54, 0,
// 0, 0.
void Put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// A bottom-up 24-bit BMP of the pixels (rows top first, COLORREF values).
std::vector<unsigned char> Bmp24(int w, int h, const std::vector<gui::COLORREF>& pixels)
{
    // BMP rows are padded to a multiple of four bytes. A width of 2 needs 6 bytes, and (6 + 3) &
    // ~3 makes that 8.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b{'B', 'M'};
    // The file size: 14 bytes of file header, 40 of info header and the padded rows. A 2 by 2
    // image takes 54 + 16 = 70.
    Put32(b, static_cast<std::uint32_t>(54 + stride * h));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(h));
    // Two 16-bit fields in one write: the plane count 1 in the low half and 24 bits per pixel in
    // the high half.
    Put32(b, 1u | (24u << 16));
    // The rest of the info header. Zero compression means plain pixels, and the remaining size,
    // resolution and palette fields may be zero for them.
    for (int i = 0; i < 6; ++i) {
        Put32(b, 0);
    }
    // A positive height in the header means that the bottom row is stored first, so the rows are
    // written in reverse.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const gui::COLORREF c = pixels[static_cast<std::size_t>(y * w + x)];
            // Each pixel is stored as blue, green, red.
            b.push_back(platform::GetBValue(c));
            b.push_back(platform::GetGValue(c));
            b.push_back(platform::GetRValue(c));
        }
        for (int p = w * 3; p < stride; ++p) {
            b.push_back(0);
        }
    }
    return b;
}

const gui::COLORREF KEY = gui::Rgb(150, 123, 21);
const gui::COLORREF RED = gui::Rgb(255, 0, 0);
const gui::COLORREF BLUE = gui::Rgb(0, 0, 255);

TEST(PictureFileTest, BmpBeforePngAndJpegAsKindFour)
{
    TempDir dir;
    // One byte of content is enough, because Find goes by file names and does not judge the
    // contents.
    WriteAllBytes(dir / "pic.png", {1});
    WriteAllBytes(dir / "pic.bmp", {1});
    WriteAllBytes(dir / "photo.jpeg", {1});
    PictureFile file;
    // Both pic.png and pic.bmp match; the BMP has the earlier kind and wins.
    ASSERT_TRUE(file.Find(dir.Wide(), L"pic"));
    EXPECT_EQ(file.kind, 0);
    EXPECT_EQ(file.path, km7test::WidePath(dir / "pic.bmp"));
    ASSERT_TRUE(file.Find(dir.Wide(), L"photo"));
    EXPECT_EQ(file.kind, 4);
    EXPECT_FALSE(file.Find(dir.Wide(), L"missing"));
    // A failed search also clears the result of the successful one before it.
    EXPECT_EQ(file.kind, PictureFile::NONE);
    EXPECT_TRUE(file.path.empty());
}

TEST(PictureFileTest, NameDifferingInCaseIsAFallback)
{
    TempDir dir;
    WriteAllBytes(dir / "Logo.PNG", {1});
    PictureFile file;
    ASSERT_TRUE(file.Find(dir.Wide(), L"logo"));
    EXPECT_EQ(file.kind, 2);
    // The path keeps the spelling found on disk, not the one asked for.
    EXPECT_EQ(file.path, km7test::WidePath(dir / "Logo.PNG"));
    // An exact name wins over a case variant of an earlier extension.
    WriteAllBytes(dir / "logo.jpg", {1});
    // BMP comes before JPG in the order of kinds, yet logo.jpg wins. The exact names must
    // therefore be tried for all extensions before a case variant is accepted.
    WriteAllBytes(dir / "LOGO.bmp", {1});
    ASSERT_TRUE(file.Find(dir.Wide(), L"logo"));
    EXPECT_EQ(file.kind, 3);
}

TEST(PictureTest, ColourKeyedBmpLeavesKeyPixelsUntouched)
{
    TempDir dir;
    // Key and red form a chequerboard. Stretched to 8 by 8, each source pixel covers a 4 by 4
    // block, so the samples at 1 and 6 lie well inside the blocks. A picture drawn upside down
    // would swap the colours and fail.
    WriteAllBytes(dir / "key.bmp", Bmp24(2, 2, {KEY, RED, RED, KEY}));
    PictureFile file;
    ASSERT_TRUE(file.Find(dir.Wide(), L"key"));
    Picture picture;
    ASSERT_TRUE(picture.Load(file));
    EXPECT_TRUE(picture.IsColourKeyed());
    gui::MemoryDc dc(gui::Bitmap::Create(8, 8));
    dc.Target().Fill(BLUE);
    picture.Draw(dc, {0, 0, 8, 8}, KEY);
    EXPECT_EQ(dc.Target().Pixel(1, 1), BLUE);
    EXPECT_EQ(dc.Target().Pixel(6, 6), BLUE);
    EXPECT_EQ(dc.Target().Pixel(6, 1), RED);
    EXPECT_EQ(dc.Target().Pixel(1, 6), RED);
    // Without the key every pixel is drawn.
    picture.DrawStretched(dc, {0, 0, 8, 8});
    EXPECT_EQ(dc.Target().Pixel(1, 1), KEY);
}

TEST(PictureTest, PngIsStretchedWithoutKey)
{
    TempDir dir;
    gui::Bitmap source = gui::Bitmap::Create(100, 50);
    // The whole PNG has the key colour, so if the key were applied nothing would be drawn.
    source.Fill(KEY);
    ASSERT_TRUE(source.SavePng((dir / "wide.png").string()));
    PictureFile file;
    ASSERT_TRUE(file.Find(dir.Wide(), L"wide"));
    Picture picture;
    ASSERT_TRUE(picture.Load(file));
    EXPECT_FALSE(picture.IsColourKeyed());
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(picture.Height(), 50);
    gui::MemoryDc dc(gui::Bitmap::Create(220, 220));
    dc.Target().Fill(BLUE);
    picture.Draw(dc, {10, 10, 210, 210}, KEY);
    // The target runs from 10 up to but not including 210: 10 and 209 are painted, while 9 and 210
    // stay blue.
    EXPECT_EQ(dc.Target().Pixel(10, 10), KEY);
    EXPECT_EQ(dc.Target().Pixel(209, 209), KEY);
    EXPECT_EQ(dc.Target().Pixel(9, 9), BLUE);
    EXPECT_EQ(dc.Target().Pixel(210, 210), BLUE);
}

TEST(PictureTest, APngWithTransparencyLeavesItsClearPixelsAlone)
{
    // The shipped app icons are RGBA with clear corners.
    PictureFile file;
    ASSERT_TRUE(file.Find(km7test::WidePath(KM7_SOURCE_DIR "/resources/Bmp/icons2"), L"analyzer"));
    Picture picture;
    ASSERT_TRUE(picture.Load(file));
    ASSERT_TRUE(picture.GetBitmap().HasAlpha());
    // The test relies on a clear corner, so it stops here if the icon does not have one.
    ASSERT_EQ(picture.GetBitmap().Alpha(0, 0), 0);
    // A target of the picture's own size avoids scaling, so source and target pixels match one to
    // one.
    gui::MemoryDc dc(gui::Bitmap::Create(picture.Width(), picture.Height()));
    dc.Target().Fill(BLUE);
    picture.Draw(dc, {0, 0, picture.Width(), picture.Height()}, KEY);
    EXPECT_EQ(dc.Target().Pixel(0, 0), BLUE);
    const int cx = picture.Width() / 2, cy = picture.Height() / 2;
    // A partly clear centre would be blended with the blue, so it is compared only when fully
    // opaque.
    if (picture.GetBitmap().Alpha(cx, cy) == 255) {
        EXPECT_EQ(dc.Target().Pixel(cx, cy), picture.GetBitmap().Pixel(cx, cy));
    }
}

TEST(PictureTest, UnreadablePicturesLeaveItEmpty)
{
    TempDir dir;
    WriteAllText(dir / "broken.png", "not a picture");
    WriteAllText(dir / "drawing.emf", "no player");
    WriteAllText(dir / "anim.gif", "GIF89a");
    // One picture is used for all the attempts, so each failed load must leave it empty again.
    Picture picture;
    for (const wchar_t* name : {L"broken", L"drawing", L"anim"}) {
        PictureFile file;
        ASSERT_TRUE(file.Find(dir.Wide(), name));
        EXPECT_FALSE(picture.Load(file));
        EXPECT_TRUE(picture.IsEmpty());
        // An empty picture reports a width of -1, which differs from any real width.
        EXPECT_EQ(picture.Width(), -1);
    }
    EXPECT_FALSE(picture.Load(PictureFile{}));
    gui::MemoryDc dc(gui::Bitmap::Create(4, 4));
    dc.Target().Fill(BLUE);
    // Drawing an empty picture is allowed and paints nothing.
    picture.Draw(dc, {0, 0, 4, 4}, KEY);
    EXPECT_EQ(dc.Target().Pixel(2, 2), BLUE);
}

}  // namespace
