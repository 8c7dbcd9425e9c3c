#include "shell/ScreenNotes.hpp"

#include "online/NotesFile.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/DialogFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
