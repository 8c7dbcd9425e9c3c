#include "shell/ScreenNotes.hpp"

#include "online/NotesFile.hpp"
#include "platform/WideText.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/DialogFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int F(int n) { return gui::VK_F1 + n - 1; }

// The new style: the notes dialog adds with F2, deletes with F4 and closes with Esc; the note
// text dialog appends the selected factory note with Enter and closes with Esc.
class ScreenNotesTest : public dialogtest::DialogFixture {
protected:
    ScreenNotesTest() : DialogFixture(2) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        fs::create_directories(dir / "work");
        InitPaths(platform::Utf8ToWide((dir / "work").string()), dir / "bin" / "vibdesk");
    }
    void TearDown() override
    {
        ResetPathsForTest();
        DialogFixture::TearDown();
    }
    std::vector<NoteEntry> Read(const fs::path& file)
    {
        std::vector<NoteEntry> notes;
        NotesReader reader;
        EXPECT_TRUE(reader.ReadNotes(platform::Utf8ToWide(file.string()), notes));
        return notes;
    }
    std::function<void()> AnswerBox(unsigned flag, std::wstring* heading = nullptr)
    {
        return [flag, heading] {
            auto* box = dynamic_cast<widgets::CMsgDlg*>(gui::Window::GetFocus());
            ASSERT_NE(box, nullptr);
            if (heading != nullptr) {
                *heading = box->HeadingText();
            }
            box->EndDialog(static_cast<int>(flag));
        };
    }

    km7test::TempDir temp;
    fs::path dir = fs::path(temp.Path()) / "Měření";
};

// A note added to an item without notes is written in the item's "notices" folder; deleting it
// again (and saving) removes the file. Both report a change; closing unchanged reports none.
TEST_F(ScreenNotesTest, ItemNotesAreWrittenAndDeleted)
{
    const fs::path item = dir / "Pump";
    fs::create_directories(item);
    const fs::path file = item / "notices" / "Notices_00007.txt";
    const std::wstring folder = platform::Utf8ToWide(item.string());

    bool changed = false;
    Script({Key(F(2)), Key(gui::VK_RETURN), Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
    EXPECT_TRUE(EditNotesOfItem(folder, 7, L"Pump", changed));
    EXPECT_TRUE(changed);
    const std::vector<NoteEntry> notes = Read(file);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(platform::Utf8ToWide(notes[0].text), texts::PredefNotes.Notes[0]);

    Script({Key(gui::VK_ESCAPE)});
    EXPECT_TRUE(EditNotesOfItem(folder, 7, L"Pump", changed));
    EXPECT_FALSE(changed);

    Script({Key(F(4)), Key(gui::VK_ESCAPE), AnswerBox(widgets::MB_YES)});
    EXPECT_TRUE(EditNotesOfItem(folder, 7, L"Pump", changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(fs::exists(file));
}

// A damaged notes file is reported; Cancel leaves it as it was, OK edits an empty list.
TEST_F(ScreenNotesTest, DamagedNotesAreReportedAndKept)
{
    const fs::path item = dir / "Fan";
    fs::create_directories(item / "notices");
    const fs::path file = item / "notices" / "Notices_00003.txt";
    std::ofstream(file, std::ios::binary) << "{\"notes\": [";
    const std::wstring folder = platform::Utf8ToWide(item.string());
    bool changed = true;
    std::wstring heading;
    Script({AnswerBox(widgets::MB_CANCEL, &heading)});
    EXPECT_FALSE(EditNotesOfItem(folder, 3, L"Fan", changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(heading, texts::Messages.NoticesNotOpened);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"notes\": [");
}

// A notices file is text: the kept text replaces it as UTF-16 with its mark; an empty one deletes it.
TEST_F(ScreenNotesTest, NoticesFileKeepsTheEditedText)
{
    fs::create_directories(dir);
    const fs::path file = dir / "notices.txt";
    {
        const std::vector<std::uint8_t> bytes = platform::WideToUtf16LeBytes(L"Old", true);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    Script({Key(gui::VK_RETURN), Key(gui::VK_ESCAPE), AnswerBox(widgets::MB_YES)});
    EXPECT_TRUE(EditNoticesFile(platform::Utf8ToWide(file.string()), L"Plant"));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::vector<std::uint8_t> expected =
        platform::WideToUtf16LeBytes(L"Old\r\n" + texts::PredefNotes.Notes[0], true);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

    std::wstring heading;
    Script({AnswerBox(widgets::MB_OK, &heading)});
    EXPECT_FALSE(EditNoticesFile(L"", L"Plant"));
    EXPECT_EQ(heading, texts::Messages.NoticesNotOpened);
}

// The kept text is UTF-16LE behind the mark FF FE, as any reader decodes it; an empty text
// deletes the file.
TEST_F(ScreenNotesTest, NoticesFileIsUtf16WithItsMarkAndAnEmptyTextDeletesIt)
{
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python";
    }
    fs::create_directories(dir);
    const fs::path file = dir / "poznámky.txt";
    {
        const std::vector<std::uint8_t> bytes = platform::WideToUtf16LeBytes(L"Ložisko č. 2 — 5 µm", true);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    Script({Key(gui::VK_RETURN), Key(gui::VK_ESCAPE), AnswerBox(widgets::MB_YES)});
    EXPECT_TRUE(EditNoticesFile(platform::Utf8ToWide(file.string()), L"Plant"));
    const fs::path expected = dir / "expected.txt";
    std::ofstream(expected, std::ios::binary)
        << "Ložisko č. 2 — 5 µm\r\n" << platform::WideToUtf8(texts::PredefNotes.Notes[0]);
    const std::string command =
        km7test::Python3() +
        " -c \"import sys; d=open(sys.argv[1],'rb').read(); assert d[:2]==b'\\xff\\xfe', d[:2]; "
        "assert d[2:].decode('utf-16-le')==open(sys.argv[2],'rb').read().decode('utf-8')\" '" +
        file.string() + "' '" + expected.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    // A file without text opens empty; closing it keeps the empty text, which removes the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc).flush();
    Script({Key(gui::VK_ESCAPE)});
    EXPECT_TRUE(EditNoticesFile(platform::Utf8ToWide(file.string()), L"Plant"));
    EXPECT_FALSE(fs::exists(file));
}

// A notices file that is there but cannot be read as text is reported and left as it is; the
// editor never opens on an empty text that would replace it.
TEST_F(ScreenNotesTest, UnreadableNoticesFileIsReportedAndKept)
{
    fs::create_directories(dir);
    const fs::path file = dir / "huge.txt";
    std::ofstream(file, std::ios::binary) << "x";
    // Larger than any text file the reader takes (sparse: no space is used).
    const std::uintmax_t size = (std::uintmax_t{1} << 31) + 16;
    fs::resize_file(file, size);
    const fs::path folder = dir / "folder.txt";
    fs::create_directories(folder / "inside");
    for (const fs::path& path : {file, folder}) {
        SCOPED_TRACE(path.string());
        std::wstring heading;
        Script({AnswerBox(widgets::MB_OK, &heading)});
        EXPECT_FALSE(EditNoticesFile(platform::Utf8ToWide(path.string()), L"Plant"));
        EXPECT_EQ(heading, texts::Messages.NoticesNotOpened);
        EXPECT_TRUE(ScriptDone());
    }
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_TRUE(fs::exists(folder / "inside"));
}

}  // namespace
