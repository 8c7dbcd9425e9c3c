/*
 * Checks note files in both directions: parsing JSON and the older UTF-16 text into NoteEntry
 * lists, and writing lists back as JSON. Both input forms go through the same ParseNotes call, so
 * the reader has to tell them apart from the bytes alone. Expected times are compared as one
 * formatted string, which also exposes the defaults filled in for missing parts. Files are written
 * only inside a temporary directory made by the test that needs it.
 */
#include "online/NotesFile.hpp"

#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Puts the little-endian byte order mark first, then each unit low byte first, so '1' (0x0031)
// becomes 31 00.
std::string Utf16File(const std::u16string& text)
{
    std::string bytes("\xFF\xFE", 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string Time(const NoteEntry& e)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", e.year, e.month, e.day, e.hour, e.minute,
                  e.second);
    return text;
}

TEST(NotesFile, JsonNotesKeepTheirOrderAndDefaultTheMissingTimeParts)
{
    NotesReader reader;
    std::vector<NoteEntry> notes;
    // Of the seven elements' six objects and one bare number, four become notes. A missing time
    // takes the default, but a time of the wrong type drops the element, as does the bare 5.
    ASSERT_TRUE(reader.ParseNotes(R"({"notes":[{"time":"2021-03-15-08-05-09","text":"bearing \u010d"},
        {"time":"2022-7","text":12},{"text":null},{"time":[1],"text":"skipped"},5,{"time":"2023","text":{"a":1}}]})",
                                  notes));
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(Time(notes[0]), "2021-03-15 08:05:09");
    EXPECT_EQ(notes[0].text, "bearing \xC4\x8D");
    EXPECT_EQ(Time(notes[1]), "2022-07-01 00:00:00");
    EXPECT_EQ(notes[1].text, "12");
    EXPECT_EQ(Time(notes[2]), "2000-01-01 00:00:00");
    EXPECT_EQ(notes[2].text, "");
    EXPECT_EQ(notes[3].text, "???");
    EXPECT_EQ(reader.ErrorKind(), NotesReader::ERROR_NONE);
}

TEST(NotesFile, BrokenJsonAndMissingFilesAreErrorsWithTheirText)
{
    NotesReader reader;
    std::vector<NoteEntry> notes;
    EXPECT_FALSE(reader.ParseNotes("{\"notes\": [", notes));
    EXPECT_EQ(reader.ErrorKind(), NotesReader::ERROR_JSON);
    EXPECT_FALSE(reader.ErrorText().empty());
    EXPECT_TRUE(notes.empty());

    // Nested deeper than the JSON layer reads: an error like any other broken document.
    const std::string deep = "{\"notes\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    // The brackets balance, so the depth alone makes this document fail.
    EXPECT_FALSE(reader.ParseNotes(deep, notes));
    EXPECT_EQ(reader.ErrorKind(), NotesReader::ERROR_JSON);
    EXPECT_FALSE(reader.ErrorText().empty());
    EXPECT_TRUE(notes.empty());

    km7test::TempDir dir;
    EXPECT_FALSE(reader.ReadNotes(dir.Wide() + L"/Notices_00001.txt", notes));
    EXPECT_EQ(reader.ErrorKind(), NotesReader::ERROR_FILE);
    EXPECT_NE(reader.ErrorText(), "no error");
}

TEST(NotesFile, TheOldTextFormStartsANoteAtEachDateLine)
{
    // Text ahead of the first date line forms a note with the default time. Blank lines around a
    // text are dropped, CRLF inside it becomes a single line feed, and 01:02:03 p.m. turns into
    // hour 13.
    const std::string bytes = Utf16File(u"leading text\r\n15.03.2021 08:05:09\r\n\r\nfirst\r\nsecond\r\n"
                                        u"2021/03/16 10:00:00\r\n03/17/2021 01:02:03 p.m.\r\nlast\r\n");
    NotesReader reader;
    std::vector<NoteEntry> notes;
    ASSERT_TRUE(reader.ParseNotes(bytes, notes));
    // The note of 16 March holds no text and is dropped.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(Time(notes[0]), "2000-01-01 00:00:00");
    EXPECT_EQ(notes[0].text, "leading text");
    EXPECT_EQ(Time(notes[1]), "2021-03-15 08:05:09");
    EXPECT_EQ(notes[1].text, "first\nsecond");
    EXPECT_EQ(Time(notes[2]), "2021-03-17 13:02:03");
    EXPECT_EQ(notes[2].text, "last");
}

TEST(NotesFile, DateLinesOfTheOldForm)
{
    // Dotted dates are day first, slashed ones year first or month first, and the month-first form
    // needs a.m. or p.m. Trailing text is accepted, leading text is not.
    struct Case {
        const char* line;
        bool date;
        const char* time;
    } cases[] = {
        {"1.2.2020 3:04:05", true, "2020-02-01 03:04:05"},
        {"2020/12/31 23:59:59 rest", true, "2020-12-31 23:59:59"},
        {"1500/12/31 23:59:59", false, ""},
        {"12/31/2020 11:00:00 a.m.", true, "2020-12-31 11:00:00"},
        {"12/31/2020 11:00:00", false, ""},
        {"31.12.2020", false, ""},
        {"note: 1.2.2020 3:04:05", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        NoteEntry time;
        ASSERT_EQ(ParseNoteDateLine(c.line, time), c.date);
        if (c.date) {
            EXPECT_EQ(Time(time), c.time);
        }
    }
}

}  // namespace

// The writer's JSON form: zero-padded times, the texts as they are, an empty list as an empty
// array; what it writes reads back equal.
TEST(NotesWriterTest, WrittenNotesReadBackEqual)
{
    km7test::TempDir temp;
    const std::wstring path = platform::Utf8ToWide((std::filesystem::path(temp.Path()) / "Notices_00001.txt").string());
    NoteEntry a;
    a.year = 2021;
    a.month = 3;
    a.day = 15;
    a.hour = 8;
    a.minute = 5;
    a.second = 9;
    // The literal is split because 'e' is a hex digit and would otherwise be read as part of the
    // \x99 escape.
    a.text = "Bearing \xC5\x99" "ev\nsecond line";
    NoteEntry b;
    b.text = "\"quoted\"";
    // The empty list goes second to the same path, so it reads back equal only if the write
    // replaces the two earlier notes.
    for (const std::vector<NoteEntry>& notes : {std::vector<NoteEntry>{a, b}, std::vector<NoteEntry>{}}) {
        NotesWriter writer;
        ASSERT_TRUE(writer.WriteNotes(path, notes)) << writer.ErrorText();
        std::vector<NoteEntry> back;
        NotesReader reader;
        ASSERT_TRUE(reader.ReadNotes(path, back));
        EXPECT_TRUE(NotesEqual(back, notes));
    }
    EXPECT_NE(NotesWriter::Document({a}).find("\"2021-03-15-08-05-09\""), std::string::npos);
    EXPECT_EQ(NotesWriter::Document({}).back(), '\n');

    NotesWriter writer;
    // The parent directories do not exist, which makes opening the file fail.
    EXPECT_FALSE(writer.WriteNotes(path + L".missing/x/y.txt", {a}));
    EXPECT_EQ(writer.ErrorKind(), NotesWriter::ERROR_FILE);
    EXPECT_NE(writer.ErrorText(), "no error");
}
