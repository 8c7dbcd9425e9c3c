/*
 * Checks Win32File on real files in the fixture's folder: reading, writing, positioning, handing
 * over the handle and reporting errors. What one call wrote is compared with a later read or with
 * the raw bytes on disk. The application log is tested alongside: successful calls and a short
 * read leave it empty, and a failed call adds one line. The line counts are totals for a whole
 * test, so an added failing call changes the later expectations.
 */
#include "AppLogFixture.hpp"

#include "platform/FileHandle.hpp"
#include "platform/WideText.hpp"
#include "utils/Win32File.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

using Win32FileTest = AppLogFixture;

TEST_F(Win32FileTest, WritesSeeksAndReadsBack)
{
    const std::wstring name = km7test::WidePath(m_dir.Path() / "data.bin");
    Win32File file;
    ASSERT_TRUE(file.Open(name, platform::GENERIC_READ | platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                          platform::CREATE_ALWAYS));
    EXPECT_EQ(file.GetName(), name);
    std::vector<unsigned char> data(1023);
    // The fill wraps at 256, so byte i holds i % 256. The last 100 bytes start at offset 923 and
    // run from 155 to 254, so a read that starts a few bytes off does not match.
    std::iota(data.begin(), data.end(), 0);
    ASSERT_TRUE(file.Write(data.data(), data.size()));
    ASSERT_TRUE(file.Flush());
    ASSERT_TRUE(file.Seek(-100, platform::SeekOrigin::End));
    std::vector<unsigned char> tail(100);
    ASSERT_TRUE(file.Read(tail.data(), tail.size()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.end() - 100));
    EXPECT_TRUE(file.Close());
    // Closing a file that is already closed counts as success and logs nothing.
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(AppLogLines().empty());
}

// Writing at an offset leaves the position; a handle handed over and taken back keeps the file;
// a cut ends it; a write on a read-only handle fails with one log line.
TEST_F(Win32FileTest, WritesAtAnOffsetHandsOverAndCuts)
{
    const auto path = m_dir / "at.bin";
    const std::wstring name = km7test::WidePath(path);
    Win32File file;
    ASSERT_TRUE(file.Open(name, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS));
    ASSERT_TRUE(file.Write("abcdef", 6));
    // Replaces b and c, so the file is aXYdef; the position stays at 6, where the next write puts
    // g.
    ASSERT_TRUE(file.WriteAt(1, "XY", 2));
    ASSERT_TRUE(file.Write("g", 1));  // still at the end
    platform::FileHandle handle = file.TakeHandle();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(handle.IsOpen());
    Win32File other;
    other.Adopt(std::move(handle), name);
    EXPECT_EQ(other.GetName(), name);
    // The file holds aXYdefg by now, and keeping five bytes drops f and g.
    ASSERT_TRUE(other.Cut(5));
    EXPECT_TRUE(other.Close());
    const auto bytes = km7test::ReadAllBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aXYde");
    EXPECT_TRUE(AppLogLines().empty());

    ASSERT_TRUE(file.Open(name, platform::GENERIC_READ, 0, platform::OPEN_EXISTING));
    EXPECT_FALSE(file.WriteAt(0, "z", 1));
    EXPECT_EQ(AppLogLines().size(), 1u);
}

TEST_F(Win32FileTest, ShortReadIsFalseWithoutALogLine)
{
    const auto path = m_dir / "short.bin";
    km7test::WriteAllBytes(path, std::vector<unsigned char>(40, 7));
    Win32File file;
    ASSERT_TRUE(file.Open(km7test::WidePath(path), platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING));
    // Zero filling makes the count of sevens below equal to the bytes delivered: 40 of the 100
    // asked for.
    std::vector<unsigned char> buffer(100, 0);
    EXPECT_FALSE(file.Read(buffer.data(), buffer.size()));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 7), 40);
    EXPECT_TRUE(AppLogLines().empty());
}

TEST_F(Win32FileTest, FailuresGiveOneLogLineEach)
{
    const std::wstring missing = km7test::WidePath(m_dir.Path() / "missing.bin");
    const std::wstring name = km7test::WidePath(m_dir.Path() / "ok.bin");
    km7test::WriteAllText(m_dir / "ok.bin", "content");
    Win32File file;
    ASSERT_TRUE(file.Open(name, platform::GENERIC_READ, 0, platform::OPEN_EXISTING));

    // A failed open keeps the handle closed and the earlier name.
    EXPECT_FALSE(file.Open(missing, platform::GENERIC_READ, 0, platform::OPEN_EXISTING));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetName(), name);
    ASSERT_TRUE(file.Open(name, platform::GENERIC_READ, 0, platform::OPEN_EXISTING));
    EXPECT_FALSE(file.Seek(-1, platform::SeekOrigin::Begin));
    const char byte = 'x';
    EXPECT_FALSE(file.Write(&byte, 1));
    // A closed file keeps its name, so the read and flush failures below are still logged with it.
    file.Close();
    char got = 0;
    EXPECT_FALSE(file.Read(&got, 1));
    EXPECT_FALSE(file.Flush());

    std::vector<std::string> texts;
    for (const std::string& line : AppLogLines()) {
        // Keeps what follows the first semicolon. Without one, npos + 1 is 0 and the whole line
        // stays.
        texts.push_back(line.substr(line.find(';') + 1));
    }
    const std::string n = platform::WideToUtf8(name);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "File open error " + platform::WideToUtf8(missing) + " 2");
    // From here only the start is compared: 16 characters of fixed text plus the name, or 17 for
    // write and flush. What follows the name is left open.
    EXPECT_EQ(texts[1].substr(0, 16 + n.size()), "File seek error " + n);
    EXPECT_EQ(texts[2].substr(0, 17 + n.size()), "File write error " + n);
    EXPECT_EQ(texts[3].substr(0, 16 + n.size()), "File read error " + n);
    EXPECT_EQ(texts[4].substr(0, 17 + n.size()), "File flush error " + n);
}

}  // namespace
