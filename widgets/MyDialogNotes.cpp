/*
 * Runs two nested dialogs: one edits a list of dated notes, the other the text of a single note.
 * The list dialog changes m_notes and rebuilds its rows from it each time, so a row number is also
 * an index into m_notes. Adding and editing open the text dialog through AskNoteText. That dialog
 * is in list mode, where a ready-made note can be appended to the text, or in text mode, where
 * keys go to the edit field; m_listMode tells its key and focus handling which. Key handling
 * differs between the interface styles, so a key moved in a Set...Keys method must move in
 * PreTranslateMessage too.
 */
#include "widgets/MyDialogNotes.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/UserNotes.hpp"
#include "units/DateText.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/MyCellBox.hpp"
#include "widgets/MyOsk2.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <cwctype>

namespace widgets {

namespace {

constexpr gui::UINT LIST_ID = 52;
// Both dialogs give their list this message, and their WindowProc methods test for it.
constexpr gui::UINT LIST_NOTIFICATION = gui::WM_APP + 6;

bool NotesIsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

bool IsKeyDown(const gui::Msg& msg) { return msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN; }

// Narrows the range [begin, end) from both sides. A space, ab, a space and a newline give begin 1
// and end 3, hence ab; text of nothing but white space lets begin reach end and gives an empty
// string.
std::wstring Trim(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::iswspace(static_cast<std::wint_t>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::iswspace(static_cast<std::wint_t>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// A time of 0 means now, by the local clock. The text stays empty for the caller to fill.
NoteEntry NoteAt(std::uint64_t fileTime)
{
    const platform::SystemTime t =
        fileTime != 0 ? platform::FileTimeToSystemTime(platform::FileTime{fileTime}) : platform::GetLocalTime();
    NoteEntry note;
    note.year = t.wYear;
    note.month = t.wMonth;
    note.day = t.wDay;
    note.hour = t.wHour;
    note.minute = t.wMinute;
    note.second = t.wSecond;
    return note;
}

}  // namespace

// ---- the notes list ------------------------------------------------------------------------------

MyDialogNotes::MyDialogNotes(std::wstring heading, std::wstring description, const std::vector<NoteEntry>& notes,
                             std::uint64_t time)
    : m_heading(std::move(heading)),
      m_description(std::move(description)),
      m_ownerNotes(notes),
      m_notes(notes),
      m_time(time),
      m_wasEmpty(notes.empty())
{
}

MyDialogNotes::~MyDialogNotes()
{
    m_list.DestroyWindow();
    m_descriptionDisplay.DestroyWindow();
    m_headingDisplay.DestroyWindow();
}

bool MyDialogNotes::OnInitDialog()
{
    MyDialog::OnInitDialog();
    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect area = metrics.contentArea;
    const gui::Font& headingFont = metrics.Font(GUI_FONT_DIALOG_BOLD);
    const gui::Font& descriptionFont = metrics.Font(GUI_FONT_DIALOG);
    // The window is 16 wider than this, so it is 40 narrower than the area and leaves 20 free on
    // either side.
    const int wrapWidth = area.Width() - 56;

    std::wstring heading = m_heading;
    std::wstring description = m_description;
    const gui::Size headingSize = WordWrapTextWithFont(headingFont, heading, wrapWidth, false);
    const gui::Size descriptionSize =
        description.empty() ? gui::Size{} : WordWrapTextWithFont(descriptionFont, description, wrapWidth, false);

    const int width = wrapWidth + 16;
    // The 11 are the margin of 8 above the heading and a gap of 3 above the list. An empty
    // description has a height of 0 and takes no room.
    const int listTop = headingSize.cy + descriptionSize.cy + 11;
    // 150 pixels of list, or what the screen area leaves in whole rows of 30.
    const int room = area.Height() - listTop - 8;
    // With 130 pixels of room the integer division gives 4 rows, 120 pixels. With 20 it gives 0,
    // and the lower bound makes that one row of 30.
    const int listHeight = room >= 150 ? 150 : std::max(30, room / 30 * 30);
    const int height = listTop + listHeight + 8;
    const int x = area.left + (area.Width() - width) / 2;
    // The bound of 0 keeps the heading at the top of the area when the window is taller than the
    // area.
    const int y = area.top + std::max(0, (area.Height() - height) / 2);
    Move({x, y, x + width, y + height});

    m_headingDisplay.Create(heading, this, &headingFont, m_textColour, m_backgroundBrush, 8, 8, wrapWidth,
                            headingSize.cy, 0, true);
    m_descriptionDisplay.Create(description, this, &descriptionFont, m_textColour, m_backgroundBrush, 8,
                                headingSize.cy + 8, wrapWidth, descriptionSize.cy, 0, true);
    m_list.Create(8, width - 8, listTop, listTop + listHeight, 8, width - 8, listTop, listTop + listHeight, this, this,
                  LIST_ID);
    m_list.SetNotificationMessage(LIST_NOTIFICATION);
    m_list.SetFonts(metrics.Font(GUI_FONT_SMALL), &metrics.Font(GUI_FONT_PANEL));
    // Must come before FillList, which ends in SetListKeys: in the old style SetKeys resets the
    // whole bar and would take the Edit and Delete keys away again.
    SetKeys();
    FillList();
    m_list.Show(true);
    m_list.SelectClamped(0);
    m_list.SetFocus();
    // False, because the list was given the focus above and the dialog window must not take it.
    return false;
}

// Sets the keys that do not depend on the notes; SetListKeys adds the others. In the new style
// soft key n arrives as F(n + 2), so Add at 0 is F2. In the old style keys 5 to 7 arrive as F5 to
// F7.
void MyDialogNotes::SetKeys()
{
    if (keylook::IsNewStyle()) {
        for (const int index : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::HOME, FnKeyBar::UP, FnKeyBar::DOWN}) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
        }
        FnKeyBar::SetKey(0, &texts::NotesDlg.Add, true, nullptr, nullptr);
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.Reset(1);
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Ok, true, 0);
    bar.SetKeyState(BtnKeyboard::UP_KEY, true, 0);
    bar.SetKeyState(BtnKeyboard::DOWN_KEY, true, 0);
    bar.SetKey(0, nullptr, &texts::Buttons.PageUp, false, 0);
    bar.SetKey(1, nullptr, &texts::Buttons.PageDown, false, 0);
    bar.SetKey(5, nullptr, &texts::NotesDlg.Add, true, 0);
    bar.Redraw(false);
}

// Follows the number of notes and so runs after each change, by way of FillList. Enter is switched
// here in the new style only, where it edits the selected note; in the old style it closes the
// dialog and stays enabled on an empty list.
void MyDialogNotes::SetListKeys()
{
    const bool any = !m_notes.empty();
    if (keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, any, nullptr, nullptr);
        FnKeyBar::SetKey(1, &texts::NotesDlg.Edit, any, nullptr, nullptr);
        FnKeyBar::SetKey(2, &texts::NotesDlg.Delete, any, nullptr, nullptr);
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.SetKey(6, nullptr, &texts::NotesDlg.Edit, any, 0);
    bar.SetKey(7, nullptr, &texts::NotesDlg.Delete, any, 0);
    bar.Redraw(true);
}

// Rebuilds all rows from m_notes, with the date and time on the first line of a row and the text
// below. Callers select a row again afterwards.
void MyDialogNotes::FillList()
{
    m_list.RemoveAll();
    for (std::size_t i = 0; i < m_notes.size(); ++i) {
        const NoteEntry& n = m_notes[i];
        m_list.AddTextRow(k6120::FormatDateTime(n.year, n.month, n.day, n.hour, n.minute, n.second) + L"\n" +
                              platform::Utf8ToWide(n.text),
                          static_cast<int>(i));
    }
    m_list.UpdateLayout(true);
    SetListKeys();
}

// Gives the new text, or nullopt when the text dialog ends with anything but 1. An empty string is
// a different answer: the user accepted an empty text. If the askNoteText callback is set, it
// answers instead and no dialog opens.
std::optional<std::string> MyDialogNotes::AskNoteText(const std::string& text)
{
    if (askNoteText) {
        return askNoteText(text);
    }
    MyDialogNotices notices(platform::Utf8ToWide(text), texts::NotesDlg.EditNote, m_description, true);
    if (notices.DoModal() != 1) {
        return std::nullopt;
    }
    return platform::WideToUtf8(notices.GetText());
}

// A dismissed dialog and an empty text both add nothing. With a non-zero m_time each note added
// here bears that same time; with 0 it bears the time at which its text was accepted.
void MyDialogNotes::AddNote()
{
    const std::optional<std::string> text = AskNoteText({});
    if (text && !text->empty()) {
        NoteEntry note = NoteAt(m_time);
        note.text = *text;
        m_notes.push_back(std::move(note));
    }
    FillList();
    m_list.SelectLast();
}

// Replaces only the text, so the note keeps its date, time and place. Unlike in AddNote, an empty
// text is stored and the note remains.
void MyDialogNotes::EditNote()
{
    const int row = m_list.GetSelectedIndex();
    if (row < 0 || row >= static_cast<int>(m_notes.size())) {
        return;
    }
    if (const std::optional<std::string> text = AskNoteText(m_notes[static_cast<std::size_t>(row)].text)) {
        m_notes[static_cast<std::size_t>(row)].text = *text;
    }
    FillList();
    m_list.SelectClamped(row);
}

void MyDialogNotes::DeleteNote()
{
    const int row = m_list.GetSelectedIndex();
    if (row < 0 || row >= static_cast<int>(m_notes.size())) {
        return;
    }
    // Never set back, so Close knows of a deletion even if notes are added later.
    m_deleted = true;
    m_notes.erase(m_notes.begin() + row);
    FillList();
    // The next note moves up into the selected row. After deleting row 2 of 3, min(2, 1) selects
    // row 1, the new last one; after deleting the only note the index is -1.
    m_list.SelectClamped(std::min(row, static_cast<int>(m_notes.size()) - 1));
}

// Reached by Esc and Home in the new style. It asks only if a note was deleted, the list did not
// start empty and it now differs from m_ownerNotes; otherwise, also after mere additions or edits,
// it ends with 1 at once. Yes gives 1 and No gives 2, while Cancel or an answer of 0 leaves the
// dialog open.
void MyDialogNotes::Close()
{
    if (!m_deleted || m_wasEmpty || m_notes == m_ownerNotes) {
        EndDialog(1);
        return;
    }
    const unsigned answer = AskYesNoCancel(L"", texts::Messages.SaveChangesQuestion);
    if (answer == MB_YES) {
        EndDialog(1);
    } else if (answer != MB_CANCEL && answer != 0) {
        EndDialog(2);
    }
}

// Consumes each key-down except F13 to F24, so the list is moved by the calls below and not by its
// own key handling.
bool MyDialogNotes::PreTranslateMessage(gui::Msg& msg)
{
    if (!IsKeyDown(msg)) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (NotesIsKeyManagerKey(vk)) {
        return gui::Window::PreTranslateMessage(msg);
    }
    if (keylook::IsNewStyle()) {
        switch (vk) {
        case gui::VK_RETURN:
        case (gui::VK_F1 + 3 - 1):
            // The key bar is not asked whether the key is enabled, so this test does for an empty
            // list what the disabled key shows.
            if (!m_notes.empty()) {
                EditNote();
            }
            break;
        case (gui::VK_F1 + 2 - 1): AddNote(); break;
        case (gui::VK_F1 + 4 - 1):
            if (!m_notes.empty()) {
                DeleteNote();
            }
            break;
        case gui::VK_UP: m_list.OnKeyUp(); break;
        case gui::VK_DOWN: m_list.OnKeyDown(); break;
        case gui::VK_ESCAPE:
        case gui::VK_HOME: Close(); break;
        default: break;
        }
        return true;
    }
    // Here Enter and Esc end the loop directly with 1 and 2, without the question in Close.
    switch (vk) {
    case gui::VK_RETURN: EndDialog(1); break;
    case gui::VK_ESCAPE: EndDialog(2); break;
    case gui::VK_UP: m_list.OnKeyUp(); break;
    case gui::VK_DOWN: m_list.OnKeyDown(); break;
    case (gui::VK_F1 + 5 - 1): AddNote(); break;
    case (gui::VK_F1 + 6 - 1):
        if (!m_notes.empty()) {
            EditNote();
        }
        break;
    case (gui::VK_F1 + 7 - 1):
        if (!m_notes.empty()) {
            DeleteNote();
        }
        break;
    default: break;
    }
    return true;
}

// Accepts the message set in OnInitDialog as well as the list's default one. CODE_RIGHT_EDGE edits
// the selected note, and other codes are consumed without effect.
gui::LRESULT MyDialogNotes::WindowProc(const gui::Msg& msg)
{
    if (msg.id == LIST_NOTIFICATION || msg.id == MyCellBox::DEFAULT_NOTIFICATION) {
        if (msg.wParam == MyCellBox::CODE_RIGHT_EDGE && !m_notes.empty()) {
            EditNote();
        }
        return 0;
    }
    return MyDialog::WindowProc(msg);
}

// ---- the note text -------------------------------------------------------------------------------

MyDialogNotices::MyDialogNotices(std::wstring text, std::wstring heading, std::wstring description,
                                 bool loadUserNotes)
    : m_heading(std::move(heading)),
      m_description(std::move(description)),
      m_text(Trim(text)),
      m_initialText(m_text),
      m_loadUserNotes(loadUserNotes)
{
}

void MyDialogNotices::OnDestroy()
{
    // The keyboard of text mode goes with the dialog.
    HideOnScreenKeyboard();
    MyDialog::OnDestroy();
}

MyDialogNotices::~MyDialogNotices()
{
    m_list.DestroyWindow();
    m_edit.DestroyWindow();
    m_listLabel.DestroyWindow();
    m_descriptionDisplay.DestroyWindow();
    m_headingDisplay.DestroyWindow();
}

// Before the field exists this is the text given to the constructor. Trimming here means that
// callers get no outer white space, whatever was typed.
std::wstring MyDialogNotices::GetText() const { return Trim(m_edit.IsLive() ? m_edit.Text() : m_text); }

// Starts from an empty list, so a second call replaces the notes instead of adding to them. The
// userNotesSource callback, if set, takes the place of the disc.
void MyDialogNotices::LoadUserNotes()
{
    m_userNotes.clear();
    if (userNotesSource) {
        m_userNotes = userNotesSource();
        return;
    }
    const std::wstring disc = k6120::WaitForFlashPath();
    m_userNotes = texts::LoadUserNotes(disc, globals.language, GetPaths().userNoticesFile,
                                       texts::Localization.CodePage);
}

bool MyDialogNotices::OnInitDialog()
{
    MyDialog::OnInitDialog();
    if (m_loadUserNotes) {
        LoadUserNotes();
    }
    // 1 shows the user's notes and 0 the factory ones; the user's come first whenever there are
    // some. FillList and the list label both go by this value.
    m_source = m_userNotes.empty() ? 0 : 1;

    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect area = metrics.contentArea;
    const gui::Font& headingFont = metrics.Font(GUI_FONT_DIALOG_BOLD);
    const gui::Font& secondFont = metrics.Font(GUI_FONT_DIALOG);
    // Three quarters of the area, centred across but placed at its top: an area of 800 by 480
    // gives 600 by 360 with 100 free on either side and 120 below.
    const int width = area.Width() * 3 / 4;
    const int height = area.Height() * 3 / 4;
    const int x = area.left + (area.Width() - width) / 2;
    Move({x, area.top, x + width, area.top + height});

    const int inner = width - 16;
    std::wstring heading = m_heading;
    const gui::Size headingSize = WordWrapTextWithFont(headingFont, heading, inner, false);
    const int lineHeight = secondFont.Extent(L"Ag").cy;
    m_headingDisplay.Create(heading, this, &headingFont, m_textColour, m_backgroundBrush, 8, 8, inner,
                            headingSize.cy, 0, true);
    const int descriptionTop = 8 + headingSize.cy;
    m_descriptionDisplay.Create(m_description, this, &secondFont, m_textColour, m_backgroundBrush, 8, descriptionTop,
                                inner, lineHeight, 0, true);
    // The edit field and the list share what is left below the description and the list label.
    const int top = descriptionTop + lineHeight + 3;
    // Takes off the label line, the gap of 3 above it and the bottom margin of 8, but leaves at
    // least a line each for field and list. With height 360, top 60 and lines of 20 it is 269: the
    // field gets 134, the label starts at 197 and the list runs from 217 to 352, 135 high.
    const int shared = std::max(2 * lineHeight, height - top - lineHeight - 3 - 8);
    const int editHeight = shared / 2;
    m_edit.Create(this, &secondFont, m_textColour, &metrics.colours.whiteBrush, m_backgroundBrush, gui::WS_TABSTOP,
                  0, 8, top, inner, editHeight, true, false);
    m_edit.SetClickToFocus(true);
    m_edit.SetText(m_text);
    m_edit.CaretToEnd();
    const int labelTop = top + editHeight + 3;
    m_listLabel.Create(L"", this, &secondFont, m_textColour, m_backgroundBrush, 8, labelTop, inner, lineHeight, 0,
                       true);
    const int listTop = labelTop + lineHeight;
    const int listBottom = std::max(listTop + lineHeight, height - 8);
    m_list.Create(8, width - 8, listTop, listBottom, 8, width - 8, listTop, listBottom, this, this, LIST_ID);
    m_list.SetNotificationMessage(LIST_NOTIFICATION);
    m_list.SetFonts(metrics.Font(GUI_FONT_SMALL), &metrics.Font(GUI_FONT_PANEL));
    FillList();
    m_list.Show(true);
    // Comes last because it selects a row, which needs the filled list, and writes the label
    // created empty above.
    ListMode(true);
    return false;
}

void MyDialogNotices::FillList()
{
    m_list.RemoveAll();
    if (m_source == 1) {
        for (const std::wstring& note : m_userNotes) {
            m_list.AddTextRow(note);
        }
    } else {
        for (const std::wstring& note : texts::PredefNotes.Notes) {
            m_list.AddTextRow(note);
        }
    }
    m_list.UpdateLayout(true);
}

// Makes the list the target of the keys. The flag is set before the focus moves: the field may
// then report FOCUS_LOST, and with m_listMode still false WindowProc would call this method again.
// With reselect false the selection is left as it stands.
void MyDialogNotices::ListMode(bool reselect)
{
    m_listMode = true;
    m_list.Enable(true);
    m_list.SetFocus();
    if (reselect) {
        m_list.SelectClamped(m_rememberedRow);
    }
    m_listLabel.SetText(m_source == 1 ? texts::NotesDlg.UserNotesList : texts::NotesDlg.FactoryNotesList);
    HideOnScreenKeyboard();
    SetListKeys();
}

// Makes the edit field the target of the keys, with the caret at the end of the text. As in
// ListMode the flag changes before the focus does, so that the FOCUS_GAINED notice does not lead
// back here.
void MyDialogNotices::TextMode()
{
    // The row is read before ClearSelection loses it, and only while the list has the focus; when
    // a focus notice brought us here, the focus has already moved on. No selection, a negative
    // index, counts as row 0.
    if (gui::Window::GetFocus() == &m_list) {
        m_rememberedRow = std::max(0, m_list.GetSelectedIndex());
    }
    m_list.ClearSelection();
    m_listMode = false;
    SetTextKeys();
    if (keylook::IsNewStyle()) {
        ShowOnScreenKeyboardFor(false, true, false);
    }
    m_edit.SetFocus();
    m_edit.CaretToEnd();
    m_descriptionDisplay.SetText(m_description);
}

// Replaces the text-entry keys when coming back from text mode. The key that switches between user
// and factory notes is enabled only when there are user notes, so that it cannot lead to an empty
// user list.
void MyDialogNotices::SetListKeys()
{
    const bool user = HasUserNotes();
    if (keylook::IsNewStyle()) {
        FnKeyBar::ClearKeys();
        for (const int index : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::HOME}) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
        }
        FnKeyBar::SetKey(0, &texts::NotesDlg.Select, true, nullptr, nullptr);
        FnKeyBar::SetKey(1, &texts::NotesDlg.EditText, true, nullptr, nullptr);
        FnKeyBar::SetKey(2, &texts::NotesDlg.UserFactory, user, nullptr, nullptr);
        FnKeyBar::SetKey(4, &texts::Buttons.PageUp, true, nullptr, nullptr);
        FnKeyBar::SetKey(5, &texts::Buttons.PageDown, true, nullptr, nullptr);
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.Reset(1);
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Save, true, 0);
    bar.SetKeyState(BtnKeyboard::UP_KEY, true, 0);
    bar.SetKeyState(BtnKeyboard::DOWN_KEY, true, 0);
    bar.SetKey(0, nullptr, &texts::Buttons.PageUp, true, 0);
    bar.SetKey(1, nullptr, &texts::Buttons.PageDown, true, 0);
    bar.SetKey(5, nullptr, &texts::NotesDlg.Select, true, 0);
    bar.SetKey(6, nullptr, &texts::NotesDlg.EditText, true, 0);
    bar.SetKey(7, nullptr, &texts::NotesDlg.UserFactory, user, 0);
    bar.Redraw(false);
}

void MyDialogNotices::SetTextKeys()
{
    if (keylook::IsNewStyle()) {
        FnKeyBar::BuildTextEntryLayers(L"", true, true, true, false, false);
        for (const int index : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::HOME}) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
        }
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.SetAlphabetKeys(false, L"", false, true);
    // Save goes on pages 0 and 2, the two on which PreTranslateMessage lets Enter close the
    // dialog. The other keys of the dialog are on page 2 only, which is shown first.
    for (const int page : {0, 2}) {
        bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Save, true, page);
    }
    bar.SetKey(1, nullptr, &texts::Buttons.DeleteAll, true, 2);
    bar.SetKey(6, nullptr, &texts::NotesDlg.NotesList, true, 2);
    bar.SetKey(7, nullptr, &texts::NotesDlg.NewLine, true, 2);
    bar.SetPage(2);
    bar.Redraw(false);
}

// The list is hidden while its rows are exchanged. Callers check HasUserNotes first. The label is
// written here because the mode does not change and ListMode is not run.
void MyDialogNotices::ToggleList()
{
    m_source = m_source == 0 ? 1 : 0;
    m_list.Show(false);
    FillList();
    m_list.Show(true);
    m_listLabel.SetText(m_source == 1 ? texts::NotesDlg.UserNotesList : texts::NotesDlg.FactoryNotesList);
}

// Without a selected row it does nothing. The mode stays as it is, so several notes can be
// appended one after the other.
void MyDialogNotices::AppendSelected()
{
    const int row = m_list.GetSelectedIndex();
    if (row < 0) {
        return;
    }
    std::wstring note;
    m_list.GetCellText(row, note);
    m_edit.AppendLine(note);
}

void MyDialogNotices::Close()
{
    const std::wstring text = m_edit.Text();
    // The field goes with the window: GetText answers from this copy afterwards.
    m_text = text;
    // A dialog opened with an empty text never asks: whatever was typed ends with 1. Otherwise a
    // changed text brings the question, where Yes gives 1, No gives 2, and Cancel or 0 returns to
    // the open dialog with the field untouched.
    if (!m_initialText.empty() && text != m_initialText) {
        const unsigned answer = AskYesNoCancel(L"", texts::Messages.SaveChangesQuestion);
        if (answer == MB_YES) {
            EndDialog(1);
        } else if (answer != MB_CANCEL && answer != 0) {
            EndDialog(2);
        }
        return;
    }
    EndDialog(1);
}

// Sorts key-downs by mode first and by interface style second. List mode consumes them all; text
// mode picks out the dialog's own keys and hands the rest to MyDialog.
bool MyDialogNotices::PreTranslateMessage(gui::Msg& msg)
{
    if (!IsKeyDown(msg)) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (NotesIsKeyManagerKey(vk)) {
        return gui::Window::PreTranslateMessage(msg);
    }
    const bool newStyle = keylook::IsNewStyle();
    const bool enabled = newStyle ? FnKeyBar::IsKeyEnabled(vk) : BtnKeyboard::IsKeyEnabled(BtnKeyboard::Dialog(), vk);
    if (m_listMode) {
        // Only list mode heeds this; in text mode a disabled key is still looked at below.
        if (!enabled) {
            return true;
        }
        if (gui::Window::GetFocus() != &m_list) {
            m_list.SetFocus();
        }
        // In this style Enter selects a note like F2, and Esc or Home closes.
        if (newStyle) {
            switch (vk) {
            case gui::VK_RETURN:
            case (gui::VK_F1 + 2 - 1): AppendSelected(); break;
            case gui::VK_ESCAPE:
            case gui::VK_HOME: Close(); break;
            case gui::VK_UP: m_list.OnKeyUp(); break;
            case gui::VK_DOWN: m_list.OnKeyDown(); break;
            case (gui::VK_F1 + 3 - 1): TextMode(); break;
            case (gui::VK_F1 + 4 - 1):
                if (HasUserNotes()) {
                    ToggleList();
                }
                break;
            case (gui::VK_F1 + 6 - 1): m_list.PageUp(); break;
            case (gui::VK_F1 + 7 - 1): m_list.PageDown(); break;
            default: break;
            }
            return true;
        }
        // In this style Enter saves and closes. Soft key 0, page up, arrives as F10 (F1 + 9) and
        // soft key 1, page down, as Tab.
        switch (vk) {
        case gui::VK_RETURN: Close(); break;
        case gui::VK_TAB: m_list.PageDown(); break;
        case (gui::VK_F1 + 9): m_list.PageUp(); break;
        case gui::VK_UP: m_list.OnKeyUp(); break;
        case gui::VK_DOWN: m_list.OnKeyDown(); break;
        case (gui::VK_F1 + 5 - 1): AppendSelected(); break;
        case (gui::VK_F1 + 6 - 1): TextMode(); break;
        case (gui::VK_F1 + 7 - 1):
            if (HasUserNotes()) {
                ToggleList();
            }
            break;
        default: break;
        }
        return true;
    }
    // Enter breaks the line here, and Esc or Home only goes back to the list, so closing takes a
    // second press from there.
    if (newStyle) {
        switch (vk) {
        case gui::VK_RETURN: m_edit.NewLine(); return true;
        case gui::VK_ESCAPE:
        case gui::VK_HOME: ListMode(false); return true;
        default: return MyDialog::PreTranslateMessage(msg);
        }
    }
    // Old style, text mode: the dialog's own keys only while the soft keys show their last page.
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    // The same codes mean something else than in list mode: Tab is now Delete All, which empties
    // the field only after a Yes, and F6 leads back to the list.
    if (bar.Page() == 2) {
        switch (vk) {
        case gui::VK_RETURN: Close(); return true;
        case gui::VK_TAB:
            if (AskYesNo(L"", texts::Messages.DeleteNotices) == MB_YES) {
                m_edit.SetText(L"");
            }
            return true;
        case (gui::VK_F1 + 6 - 1): ListMode(false); return true;
        case (gui::VK_F1 + 7 - 1):
            m_edit.NewLine();
            // Leaves the dialog's own page after the line break; Enter still saves on page 0.
            bar.SetPage(0);
            bar.Redraw(false);
            return true;
        default: break;
        }
    } else if (vk == gui::VK_RETURN && bar.Page() == 0) {
        Close();
        return true;
    }
    return MyDialog::PreTranslateMessage(msg);
}

// Handles notices from the list and from the edit field, and returns 0 for them whether or not
// they had an effect.
gui::LRESULT MyDialogNotices::WindowProc(const gui::Msg& msg)
{
    if (msg.id == LIST_NOTIFICATION || msg.id == MyCellBox::DEFAULT_NOTIFICATION) {
        if (msg.wParam == MyCellBox::CODE_RIGHT_EDGE) {
            AppendSelected();
        }
        return 0;
    }
    if (msg.id == MyDisplay::WM_FOCUS_NOTICE) {
        // Focus that reaches the field in list mode switches to text mode. The way back needs the
        // focus to be on the list itself, so losing it to another window, such as a question box,
        // does not end text mode.
        if (msg.lParam == MyDisplay::FOCUS_GAINED && m_listMode) {
            TextMode();
        } else if (msg.lParam == MyDisplay::FOCUS_LOST && !m_listMode && gui::Window::GetFocus() == &m_list) {
            ListMode(false);
        }
        return 0;
    }
    return MyDialog::WindowProc(msg);
}

}  // namespace widgets
