/*
 * Checks how TextFileStream recognises the encoding of a file, splits it into lines and writes it,
 * and how ConvertTextFileToUnicode rewrites a file. The tests put exact bytes into a temporary
 * folder, run the code under test on them and compare the resulting text or bytes. Utf16Le and
 * Utf16Be build those bytes for the two byte orders.
 */
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "text/TextFileStream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Utf16Le(const std::wstring& text, bool mark)
{
    const auto bytes = platform::WideToUtf16LeBytes(text, mark);
    return {bytes.begin(), bytes.end()};
}

Bytes Utf16Be(const std::wstring& text)
{
    // Starts with the big-endian mark and then puts the high byte of each UTF-16 unit first, so
    // U+010D becomes 01 0D.
    Bytes out{0xFE, 0xFF};
    for (char16_t u : platform::WideToUtf16(text)) {
        out.push_back(static_cast<unsigned char>(u >> 8));
        out.push_back(static_cast<unsigned char>(u & 0xFF));
    }
    return out;
}

TEST(TextFileStreamTest, ReadAllFollowsTheMark)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int codePage;
        std::uint16_t mark;
        std::wstring text;
    };
    // Two mark bytes, four text bytes and one extra make seven, so the last unit is incomplete.
    Bytes odd = Utf16Le(L"ab", true);
    odd.push_back('c');
    // The length 5 is given because a string built from the bare literal would end at the zero
    // character.
    Bytes zero = Utf16Le(std::wstring(L"ab\0cd", 5), true);
    // The expected mark is the first two bytes read as a little-endian number, so FE FF gives
    // 0xFFFE. The bytes 'a' and 'b' after a mark form the single unit 0x6261. Without a mark, code
    // page 0 reads C4 8D as UTF-8, and 1250 reads E8 as the same letter.
    const Case cases[] = {
        {"UTF-16LE", Utf16Le(L"\u010d\u0161\u017e\r\n", true), 0, 0xFEFF, L"\u010d\u0161\u017e\r\n"},
        {"UTF-16BE", Utf16Be(L"\u010dx"), 0, 0xFFFE, L"\u010dx"},
        {"odd last byte dropped", odd, 0, 0xFEFF, L"ab"},
        {"zero character ends the text", zero, 0, 0xFEFF, L"ab"},
        {"mark then 8-bit text is UTF-16 all the same", {0xFF, 0xFE, 'a', 'b'}, 0, 0xFEFF, L"\u6261"},
        {"UTF-8 without mark", {0xC4, 0x8D, 'x'}, 0, 0, L"\u010dx"},
        {"code page 1250", {0xE8, 'x'}, 1250, 0, L"\u010dx"},
        {"one byte", {'a'}, 0, 0, L"a"},
    };
    km7test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllBytes(dir / "f.txt", c.bytes);
        TextFileStream stream;
        ASSERT_TRUE(stream.OpenRead(dir / "f.txt", c.codePage));
        EXPECT_EQ(stream.GetMark(), c.mark);
        // The old content shows that ReadAll replaces the text and does not append to it.
        std::wstring text = L"old";
        EXPECT_TRUE(stream.ReadAll(text));
        EXPECT_EQ(text, c.text);
    }
}

TEST(TextFileStreamTest, EmptyFileLeavesTheOutputAndMissingFileFails)
{
    km7test::TempDir dir;
    km7test::WriteAllBytes(dir / "empty.txt", {});
    TextFileStream stream;
    ASSERT_TRUE(stream.OpenRead(dir / "empty.txt", 0));
    std::wstring text = L"old";
    // An empty file counts as read with success, yet the output keeps its old value, so callers
    // must clear it themselves.
    EXPECT_TRUE(stream.ReadAll(text));
    EXPECT_EQ(text, L"old");

    EXPECT_FALSE(stream.OpenRead(dir / "missing.txt", 0));
    EXPECT_EQ(stream.GetLastError(), TextFileStream::ERROR_OPEN);
    EXPECT_FALSE(stream.IsOpen());
}

TEST(TextFileStreamTest, ReadAllLinesTrimsAndDropsEmptyRuns)
{
    km7test::TempDir dir;
    // The empty line between two CR LF pairs is kept as one empty entry, while the run of bare
    // line feeds after "two" leaves none.
    km7test::WriteAllBytes(dir / "l.txt", Utf16Le(L"one\r\n\r\n  two \n\n\nthree", true));
    TextFileStream stream;
    ASSERT_TRUE(stream.OpenRead(dir / "l.txt", 0));
    std::vector<std::wstring> lines;
    ASSERT_TRUE(stream.ReadAllLines(lines));
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"one", L"", L"two", L"three"}));
}

TEST(TextFileStreamTest, WriteTextWritesMarkAndLittleEndianUnits)
{
    km7test::TempDir dir;
    TextFileStream stream;
    ASSERT_TRUE(stream.OpenWrite(dir / "w.txt", 0));
    // U+1F600 lies beyond 16 bits and is written as the surrogates D83D and DE00, low byte first:
    // 3D D8 00 DE.
    ASSERT_TRUE(stream.WriteText(L"a\r\n\U0001F600"));
    // Closed first, so that the file is complete when it is read back.
    stream.Close();
    EXPECT_EQ(km7test::ReadAllBytes(dir / "w.txt"),
              (Bytes{0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(TextFileStreamTest, ConvertTextFileToUnicodeGivesLittleEndianWithMark)
{
    struct Case {
        const char* name;
        Bytes before;
        Bytes after;
    };
    const Bytes expected = Utf16Le(L"\u010d\u0161\u017e", true);
    // The bare line feed in the UTF-16LE case shows that line endings are not changed either. An
    // empty file gains just the mark.
    const Case cases[] = {
        {"UTF-8 without mark", {0xC4, 0x8D, 0xC5, 0xA1, 0xC5, 0xBE}, expected},
        {"UTF-16BE", Utf16Be(L"\u010d\u0161\u017e"), expected},
        {"UTF-16LE untouched", Utf16Le(L"x\ny", true), Utf16Le(L"x\ny", true)},
        {"empty file", {}, {0xFF, 0xFE}},
    };
    km7test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllBytes(dir / "c.txt", c.before);
        EXPECT_TRUE(ConvertTextFileToUnicode(dir / "c.txt"));
        EXPECT_EQ(km7test::ReadAllBytes(dir / "c.txt"), c.after);
    }
    // A file that does not exist is created and holds the mark alone.
    EXPECT_TRUE(ConvertTextFileToUnicode(dir / "new.txt"));
    EXPECT_EQ(km7test::ReadAllBytes(dir / "new.txt"), (Bytes{0xFF, 0xFE}));
}

}  // namespace
