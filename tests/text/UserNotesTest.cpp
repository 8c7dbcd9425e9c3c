/*
 * Tests reading a user's list of notes, one note per line, from bytes and from files. The parser
 * decodes the bytes, trims the lines and drops blank ones; the loader chooses between a list on
 * the disc and a general notices file. The file test changes the files step by step, so each
 * expectation depends on the writes above it.
 */
#include "text/UserNotes.hpp"

#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Notes = std::vector<std::wstring>;

// Creates the folder first and writes in binary mode, so that "\r\n" reaches the parser unchanged.
// The unnamed stream is closed at the end of the statement, hence the content is complete before
// the next read.
void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(UserNotesTest, LinesBecomeTrimmedNotesInTheirEncoding)
{
    struct Case {
        const char* name;
        std::string bytes;
        int codePage;
        Notes notes;
    };
    // Code page 0 reads UTF-8; in 1250 the byte F8 is U+0159 and 9A is U+0161. Literals are split
    // after an escape such as "\x99" because the following 'e' is a hex digit and would be taken
    // into it.
    const Case cases[] = {
        {"crlf, blanks and blank lines", "Bearing noise\r\n\r\n  Belt worn \t\n \n", 0, {L"Bearing noise", L"Belt worn"}},
        {"byte-order mark and no final break", "\xEF\xBB\xBF" "First\nSecond", 0, {L"First", L"Second"}},
        {"utf-8 letters", "P\xC5\x99" "evodovka\n", 0, {L"P\u0159evodovka"}},
        {"invalid utf-8 is replaced, not dropped", "a\xFF" "b\n", 0, {L"a\uFFFDb"}},
        {"code page 1250", "P\xF8" "evodovka\r\nO\x9A" "et\xF8" "ena", 1250, {L"P\u0159evodovka", L"O\u0161et\u0159ena"}},
        {"nothing", "", 0, {}},
        {"only blank lines", "\r\n \n\t\n", 1252, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts::ParseUserNotes(c.bytes, c.codePage), c.notes) << c.name;
    }
}

// The disc's list of the language wins; without it (no disc, no file, or a file without notes)
// the user notices file is read in the language's code page; a file too large is not a list.
TEST(UserNotesTest, TheDiscListWinsOverTheNoticesFile)
{
    km7test::TempDir temp;
    const std::filesystem::path disc = std::filesystem::path(temp.Path()) / "Disk KM";
    const std::filesystem::path notices = std::filesystem::path(temp.Path()) / "templates" / "user_notices.txt";
    // The single byte E9 is U+00E9 in code page 1252 but incomplete as UTF-8, so the result shows
    // that the given code page was used.
    Write(notices, "Ol\xE9 \n");
    const std::wstring discPath = platform::Utf8ToWide(disc.string());
    const std::wstring noticesPath = platform::Utf8ToWide(notices.string());

    EXPECT_EQ(texts::LoadUserNotes(L"", L"ENG", noticesPath, 1252), Notes{L"Ol\u00E9"});
    EXPECT_EQ(texts::LoadUserNotes(discPath, L"ENG", noticesPath, 1252), Notes{L"Ol\u00E9"});
    // The list now exists but holds just an empty line, which counts as having no notes.
    Write(disc / "notes" / "notes.ENG.txt", "\r\n");
    EXPECT_EQ(texts::LoadUserNotes(discPath, L"ENG", noticesPath, 1252), Notes{L"Ol\u00E9"});
    Write(disc / "notes" / "notes.ENG.txt", "Disc note\n");
    EXPECT_EQ(texts::LoadUserNotes(discPath, L"ENG", noticesPath, 1252), Notes{L"Disc note"});
    // The disc has a list for ENG alone, so CZE falls back to the notices file.
    EXPECT_EQ(texts::LoadUserNotes(discPath, L"CZE", noticesPath, 1252), Notes{L"Ol\u00E9"});
    EXPECT_TRUE(texts::LoadUserNotes(discPath, L"CZE", noticesPath + L".missing", 1252).empty());

    // One byte above the limit. If the file were accepted, it would give a single very long note
    // instead of an empty list.
    Write(notices, std::string(texts::MAX_USER_NOTES_BYTES + 1, 'x'));
    EXPECT_TRUE(texts::ReadUserNotesFile(noticesPath, 1252).empty());
}

}  // namespace
