#include "widgets/MyDialogNotes.hpp"

#include "DialogFixture.hpp"
#include "platform/Clock.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace widgets;

namespace {

constexpr int F(int n) { return gui::VK_F1 + n - 1; }

NoteEntry Note(int day, const char* text)
{
    NoteEntry n;
    n.year = 2026;
    n.month = 12;
    n.day = day;
    n.hour = 8;
    n.text = text;
    return n;
}

class MyDialogNotesTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    MyDialogNotesTest() : DialogFixture(GetParam()) {}
    bool NewStyle() const { return GetParam() >= 2; }
    // The keys of the two styles for adding, editing and deleting a note.
    int AddKey() const { return NewStyle() ? F(2) : F(5); }
    int EditKey() const { return NewStyle() ? F(3) : F(6); }
    int DeleteKey() const { return NewStyle() ? F(4) : F(7); }

    std::function<void()> CaptureBox(std::wstring& message)
    {
        return [&message] {
            auto* box = dynamic_cast<CMsgDlg*>(gui::Window::GetFocus());
            message = box != nullptr ? box->MessageText() : L"(no box)";
        };
    }

    const std::vector<NoteEntry> notes{Note(1, "Bearing noise"), Note(2, "Belt worn")};
};

// Adding takes the dialog's time and the asked text (an empty one adds nothing), editing replaces
// the selected note's text, and closing without a deletion keeps the list (Esc in the new style,
// where Enter edits; Enter in the old one).
TEST_P(MyDialogNotesTest, NotesAreAddedEditedAndKept)
{
    platform::FileTime time{};
    ASSERT_TRUE(platform::SystemTimeToFileTime(platform::SystemTime{2026, 12, 0, 17, 15, 4, 5, 0}, time));
    MyDialogNotes dlg(L"Notes", L"P1", notes, time.ticks);
    std::vector<std::string> answers{"Oil leak", "", "Belt replaced"};
    std::vector<std::string> asked;
    dlg.askNoteText = [&](const std::string& text) -> std::optional<std::string> {
        asked.push_back(text);
        if (answers.empty()) {
            return std::nullopt;
        }
        std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    int rowsAfterAdd = 0;
    Script({Key(AddKey()), [&] { rowsAfterAdd = dlg.List().RowCount(); }, Key(AddKey()), Key(gui::VK_UP),
            Key(EditKey()), Key(NewStyle() ? gui::VK_ESCAPE : gui::VK_RETURN)});
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(rowsAfterAdd, 3);
    EXPECT_EQ(asked, (std::vector<std::string>{"", "", "Belt worn"}));
    const std::vector<NoteEntry> got = dlg.GetNotes();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].text, "Belt replaced");
    EXPECT_EQ(got[2].text, "Oil leak");
    EXPECT_EQ((std::vector<int>{got[2].year, got[2].month, got[2].day, got[2].hour, got[2].minute, got[2].second}),
              (std::vector<int>{2026, 12, 17, 15, 4, 5}));
}

// A deletion is only asked about in the new style, where Esc closes: No discards, Cancel stays
// and Yes keeps. The old style's Esc discards, its Enter keeps.
TEST_P(MyDialogNotesTest, DeletingAndClosingAsksToSaveInTheNewStyle)
{
    if (!NewStyle()) {
        MyDialogNotes discard(L"Notes", L"P1", notes, 0);
        Script({Key(DeleteKey()), Key(gui::VK_ESCAPE)});
        EXPECT_EQ(discard.DoModal(), 2);
        MyDialogNotes keep(L"Notes", L"P1", notes, 0);
        Script({Key(DeleteKey()), Key(gui::VK_RETURN)});
        EXPECT_EQ(keep.DoModal(), 1);
        EXPECT_EQ(keep.GetNotes(), std::vector<NoteEntry>{notes[1]});
        return;
    }
    std::wstring message;
    MyDialogNotes no(L"Notes", L"P1", notes, 0);
    Script({Key(DeleteKey()), Key(gui::VK_ESCAPE), CaptureBox(message), Key(F(4))});
    EXPECT_EQ(no.DoModal(), 2);
    EXPECT_EQ(message, texts::Messages.SaveChangesQuestion);

    MyDialogNotes cancel(L"Notes", L"P1", notes, 0);
    bool stillOpen = false;
    Script({Key(DeleteKey()), Key(gui::VK_HOME), Key(gui::VK_ESCAPE), [&] { stillOpen = cancel.IsInLoop(); },
            Key(gui::VK_ESCAPE), Key(F(2))});
    EXPECT_EQ(cancel.DoModal(), 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(cancel.GetNotes(), std::vector<NoteEntry>{notes[1]});

    // Nothing deleted: Esc keeps without a question.
    MyDialogNotes plain(L"Notes", L"P1", notes, 0);
    Script({Key(gui::VK_ESCAPE)});
    EXPECT_EQ(plain.DoModal(), 1);
}

// The note text dialog: list rows are appended as lines of the text; the user's notes come first
// and the list switches to the factory notes; typing in text mode; a changed text asks on close.
TEST_P(MyDialogNotesTest, NoteTextTakesListRowsAndTypedLines)
{
    {
        MyDialogNotices dlg(L"", L"Edit Note", L"P1", false);
        int source = -1;
        Script({[&] { source = dlg.ListSource(); }, Key(gui::VK_DOWN), Key(NewStyle() ? gui::VK_RETURN : F(5)),
                Key(NewStyle() ? gui::VK_ESCAPE : gui::VK_RETURN)});
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_EQ(source, 0);
        EXPECT_EQ(dlg.GetText(), texts::PredefNotes.Notes[1]);
    }
    {
        MyDialogNotices dlg(L"", L"Edit Note", L"P1", true);
        dlg.userNotesSource = [] { return std::vector<std::wstring>{L"Check guard", L"Call service"}; };
        std::wstring userLabel;
        std::wstring factoryLabel;
        Script({[&] { userLabel = dlg.ListLabel().GetStoredText(); }, Key(NewStyle() ? F(2) : F(5)),
                Key(NewStyle() ? F(4) : F(7)), [&] { factoryLabel = dlg.ListLabel().GetStoredText(); },
                Key(NewStyle() ? F(2) : F(5)), Key(NewStyle() ? gui::VK_ESCAPE : gui::VK_RETURN)});
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_EQ(userLabel, texts::NotesDlg.UserNotesList);
        EXPECT_EQ(factoryLabel, texts::NotesDlg.FactoryNotesList);
        EXPECT_EQ(dlg.GetText(), L"Check guard\r\n" + texts::PredefNotes.Notes[0]);
    }
    if (NewStyle()) {
        // Text mode: Enter breaks the line, Esc goes back to the list; a changed text asks.
        MyDialogNotices dlg(L"Old text", L"Edit Note", L"P1", false);
        bool textMode = false;
        bool listModeAgain = false;
        std::wstring message;
        Script({Key(F(3)), [&] { textMode = !dlg.IsListMode(); }, Key(gui::VK_RETURN), Key(gui::VK_ESCAPE),
                [&] { listModeAgain = dlg.IsListMode(); }, Key(gui::VK_ESCAPE), CaptureBox(message), Key(F(4))});
        EXPECT_EQ(dlg.DoModal(), 2);
        EXPECT_TRUE(textMode);
        EXPECT_TRUE(listModeAgain);
        EXPECT_EQ(message, texts::Messages.SaveChangesQuestion);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, MyDialogNotesTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
