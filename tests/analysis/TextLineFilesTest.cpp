/*
 * Tests text line files and the picture set against real files in a temporary directory. The text
 * tests compare the raw bytes after writing and the list after reading, so encoding and line ends
 * are pinned separately from the round trip. The picture test writes hand-made bitmaps and checks
 * single pixels of the loaded canvases.
 */
#include "analysis/TextLineFiles.hpp"
#include "analysis/VerdixImages.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& path) { return platform::Utf8ToWide(path.string()); }

TEST(TextLineFilesTest, WritesAnsiOrUtf8AndReadsTheLinesBack)
{
    km7test::TempDir dir;
    const fs::path folder = dir / "Měření čerpadla";
    fs::create_directories(folder);
    struct Case {
        const char* name;
        std::vector<std::wstring> lines;
        // Every line ends with CRLF, the last one too. One letter outside the ANSI page turns the
        // whole file into UTF-8 with a byte order mark. The literals are split after a hex escape
        // because a following b or e would be read as another hex digit.
        std::string bytes;
    } cases[] = {
        {"ansi", {L"gain=1.5", L"Über", L""}, "gain=1.5\r\n\xDC" "ber\r\n\r\n"},
        {"beyond the ansi page", {L"Měření", L"x"}, "\xEF\xBB\xBF" "M\xC4\x9B\xC5\x99" "en\xC3\xAD\r\nx\r\n"},
        {"no lines", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / (std::string(c.name) + ".txt");
        ASSERT_TRUE(SignalAnalysis::WriteTextLines(W(file), c.lines));
        const auto bytes = km7test::ReadAllBytes(file);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
        // Reading appends, so the entry already in the list must stay in front.
        std::vector<std::wstring> read = {L"kept"};
        ASSERT_TRUE(SignalAnalysis::ReadTextLines(W(file), read));
        std::vector<std::wstring> expected = {L"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(read, expected);
    }
}

TEST(TextLineFilesTest, ReadsUtf16AndLfFilesAndClearsTheListWhenMissing)
{
    km7test::TempDir dir;
    std::vector<std::uint8_t> utf16 = platform::WideToUtf16LeBytes(L"a=1\r\nb=2", true);
    km7test::WriteAllBytes(dir / "u16.txt", std::vector<unsigned char>(utf16.begin(), utf16.end()));
    km7test::WriteAllText(dir / "lf.txt", "one\ntwo\n");
    std::vector<std::wstring> lines;
    ASSERT_TRUE(SignalAnalysis::ReadTextLines(W(dir / "u16.txt"), lines));
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a=1", L"b=2"}));
    lines.clear();
    ASSERT_TRUE(SignalAnalysis::ReadTextLines(W(dir / "lf.txt"), lines));
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"one", L"two"}));
    // The list still holds "one" and "two" here, which shows that a failed read empties it.
    EXPECT_FALSE(SignalAnalysis::ReadTextLines(W(dir / "missing.txt"), lines));
    EXPECT_TRUE(lines.empty());
}

// A 2 x 1 picture: a white pixel, then a red one.
std::vector<unsigned char> SmallBitmap()
{
    // A 54-byte header and one row: 2 pixels of 3 bytes make 6, padded to 8 because bitmap rows
    // end on a multiple of 4.
    std::vector<unsigned char> b(54 + 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    const std::uint32_t fields[][2] = {{10, 54}, {14, 40}, {18, 2}, {22, 1}};
    for (const auto& f : fields) {
        std::memcpy(b.data() + f[0], &f[1], 4);
    }
    b[26] = 1;
    b[28] = 24;
    // Bytes run blue, green, red, so 0, 0, 255 is the red pixel; the last two are padding.
    const unsigned char pixels[] = {255, 255, 255, 0, 0, 255, 0, 0};
    std::memcpy(b.data() + 54, pixels, sizeof pixels);
    return b;
}

TEST(VerdixImagesTest, LoadsAllPicturesOnFirstUseAndRecoloursTheirBackground)
{
    km7test::TempDir dir;
    for (const char* name : {"motor.bmp", "iso.bmp", "other.bmp"}) {
        km7test::WriteAllBytes(dir / name, SmallBitmap());
    }
    const platform::COLORREF grey = platform::Rgb(40, 40, 40);
    SignalAnalysis::VerdixImages images(grey, W(dir.Path()));
    EXPECT_FALSE(images.IsLoaded());
    const platform::BmpCanvas* motor = images.Motor();
    EXPECT_TRUE(images.IsLoaded());
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(motor->Pixel(0, 0), grey);
    EXPECT_EQ(motor->Pixel(1, 0), platform::Rgb(255, 0, 0));
    // No bearing.bmp was written: a missing picture gives null and does not stop the others.
    EXPECT_EQ(images.Bearing(), nullptr);
    EXPECT_NE(images.Other(), nullptr);

    // The pictures are loaded by now, so the new colour must reach canvases that already exist.
    images.SetBackground(platform::Rgb(0, 0, 80));
    EXPECT_EQ(images.Iso()->Pixel(0, 0), platform::Rgb(0, 0, 80));
    EXPECT_EQ(images.Iso()->Pixel(1, 0), platform::Rgb(255, 0, 0));
}

}  // namespace
