#pragma once

#include "utils/NoteEntry.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MyDisplay.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The notes of a project item (a measuring point or a record): a list of dated notes to which the
// user adds, edits and deletes notes; the text of a note comes from the note text dialog. DoModal
// answers 1 to keep the edited list (GetNotes), 2 to discard it. User-interface thread.
namespace widgets {

class MyDialogNotes : public MyDialog {
public:
    // `time` is the local file time new notes get; 0: the local time at which each is added.
    MyDialogNotes(std::wstring heading, std::wstring description, const std::vector<NoteEntry>& notes,
                  std::uint64_t time);
    ~MyDialogNotes() override;

    std::vector<NoteEntry> GetNotes() const { return m_notes; }
    MySelectDlg& List() { return m_list; }

    // The text of a note (UTF-8), asked with the note text dialog; nothing when it was cancelled.
    // Tests may replace it.
    std::function<std::optional<std::string>(const std::string& text)> askNoteText;

    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    void AddNote();
    void EditNote();
    void DeleteNote();

private:
    void SetKeys();
    void SetListKeys();
    void FillList();
    std::optional<std::string> AskNoteText(const std::string& text);
    // Esc or Home in the new style: a changed list is kept, dropped or stays open by the answer.
    void Close();

    std::wstring m_heading;
    std::wstring m_description;
    std::vector<NoteEntry> m_ownerNotes;
    std::vector<NoteEntry> m_notes;
    std::uint64_t m_time = 0;
    bool m_wasEmpty = false;
    bool m_deleted = false;
    MyStaticDisplay m_headingDisplay;
    MyStaticDisplay m_descriptionDisplay;
    MySelectDlg m_list;
};

// The text of one note or of a notices file: a multi-line edit field and a list of ready-made
// notes (the user's notes when there are any, else the 26 factory notes) whose rows the user
// appends to the text. In list mode the keys move in the list and pick rows; in text mode they
// type. DoModal answers 1 to take the text (GetText, trimmed), 2 to discard it.
class MyDialogNotices : public MyDialog {
public:
    MyDialogNotices(std::wstring text, std::wstring heading, std::wstring description, bool loadUserNotes);
    ~MyDialogNotices() override;

    std::wstring GetText() const;
    bool IsListMode() const { return m_listMode; }
    int ListSource() const { return m_source; }
    bool HasUserNotes() const { return !m_userNotes.empty(); }
    MySelectDlg& List() { return m_list; }
    MyDisplay& Edit() { return m_edit; }
    MyStaticDisplay& ListLabel() { return m_listLabel; }

    // Where the user notes come from; tests may replace it. The default reads the disc's notes of
    // the language (waiting for the disc), else the user notices file of the template folder.
    std::function<std::vector<std::wstring>()> userNotesSource;

    bool OnInitDialog() override;
    void OnDestroy() override;
    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    void ListMode(bool reselect);
    void TextMode();
    void ToggleList();
    // Appends the selected note as a new line of the text.
    void AppendSelected();

private:
    void LoadUserNotes();
    void FillList();
    void SetListKeys();
    void SetTextKeys();
    void Close();

    std::wstring m_heading;
    std::wstring m_description;
    std::wstring m_text;
    std::wstring m_initialText;
    bool m_loadUserNotes = false;
    std::vector<std::wstring> m_userNotes;
    int m_source = 0;
    int m_rememberedRow = 0;
    bool m_listMode = true;
    MyStaticDisplay m_headingDisplay;
    MyStaticDisplay m_descriptionDisplay;
    MyStaticDisplay m_listLabel;
    MyDisplay m_edit;
    MySelectDlg m_list;
};

}  // namespace widgets
