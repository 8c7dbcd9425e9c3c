/*
 * Runs a modal search over a list that a derived dialog fills. OnInitDialog builds the controls,
 * calls FillList and PreselectItem and only then connects the search field, whose text changes
 * move the list selection through OnSearchChanged. Enter and a row's activation both copy the
 * selected text into m_result, while the up and down keys drop the search and step through the
 * list. The bearing dialog takes its rows from a catalogue supplied through a registered provider
 * and turns the chosen name back into a record in GetBearing; the other dialog copies the rows of
 * an existing list.
 */
#include "widgets/DlgFind.hpp"

#include "widgets/MyOsk2.hpp"

#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

namespace widgets {

namespace {

// These keys skip the dialog's own key handling and the enabled-key test in
// DlgFind::PreTranslateMessage.
bool FindIsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

utils::Hook<BearingCatalogue*()>& CatalogueHook()
{
    // Made on first use, so a provider can be registered before this file's other statics would be
    // ready. Reading and registering share this one hook.
    static utils::Hook<BearingCatalogue*()> hook;
    return hook;
}

}  // namespace

// ---- the search field ----------------------------------------------------------------------------

gui::LRESULT FindSearchField::WindowProc(const gui::Msg& msg)
{
    // The text is compared before and after the base handles the message, so typing, pasting and
    // other edits need no separate cases. If a key handled in PreTranslateMessage also sends the
    // window a message that changes the text, both overrides report it, so onChange must bear
    // repeated calls.
    const std::wstring before = Text();
    const gui::LRESULT result = MyDisplay::WindowProc(msg);
    NotifyIfChanged(before);
    return result;
}

bool FindSearchField::PreTranslateMessage(gui::Msg& msg)
{
    const std::wstring before = Text();
    const bool handled = MyDisplay::PreTranslateMessage(msg);
    NotifyIfChanged(before);
    return handled;
}

void FindSearchField::NotifyIfChanged(const std::wstring& before)
{
    // The window may be gone after a call out; the text is only looked at while it lives.
    if (IsLive() && onChange && Text() != before) {
        onChange();
    }
}

// ---- DlgFind -------------------------------------------------------------------------------------

DlgFind::DlgFind() : m_heading(texts::Buttons.Find) {}

DlgFind::~DlgFind()
{
    // The controls are members: gone before the dialog window (the base destroys it).
    m_list.DestroyWindow();
    m_search.DestroyWindow();
    m_notFound.DestroyWindow();
    m_headingLabel.DestroyWindow();
}

void DlgFind::OnDestroy()
{
    // The keyboard goes with the dialog.
    HideOnScreenKeyboard();
    MyDialog::OnDestroy();
}

bool DlgFind::OnInitDialog()
{
    MyDialog::OnInitDialog();
    // The notice of a slow fill lives from here until the list is full (made after the window,
    // so that the modal run does not take the disabled main window for its own state).
    PrepareDialog();
    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect& area = metrics.contentArea;
    // The dialog takes three quarters of the content width, centred, and the upper half of its
    // height. An area 800 wide and 400 high at (0, 50) gives 600 by 200 from (100, 50).
    const int width = area.Width() * 3 / 4;
    const int height = (area.bottom - area.top) / 2;
    const int left = area.left + (area.Width() - width) / 2;
    Move({left, area.top, left + width, area.top + height}, false);

    const int inner = width - 16;
    const gui::Font& textFont = metrics.Font(GUI_FONT_DIALOG);
    // Wrapping works on a local copy, so m_heading keeps the text as it was set. The measured size
    // then places the controls below and beside the heading.
    std::wstring heading = m_heading;
    const gui::Size headingSize = WordWrapTextWithFont(textFont, heading, inner, false);
    m_headingLabel.Create(heading, this, &textFont, m_textColour, m_backgroundBrush, 8, 8,
                          static_cast<int>(headingSize.cx), static_cast<int>(headingSize.cy), 0, true);
    m_headingLabel.SetText(heading);

    // The label fills the rest of the heading's line up to the field's right edge, inner + 8. With
    // inner 584 and a heading 200 wide it starts at 209 and is 383 wide; a heading of the full 584
    // would leave -1, hence the clamp to 0.
    const int labelLeft = static_cast<int>(headingSize.cx) + 9;
    m_notFound.Create(texts::DlgFind.ItemNotExists, this, &metrics.Font(GUI_FONT_DIALOG_BOLD), metrics.colours.red,
                      m_backgroundBrush, labelLeft, 8, std::max(0, inner + 8 - labelLeft),
                      static_cast<int>(headingSize.cy), gui::SS_RIGHT, false);
    m_notFound.SetText(texts::DlgFind.ItemNotExists);

    const gui::Font& small = metrics.Font(GUI_FONT_SMALL);
    const int fieldTop = static_cast<int>(headingSize.cy) + 8;
    // The keys come first: the field takes the keyboard of the style they were laid out for.
    SetKeys();
    m_search.Create(this, &small, m_textColour, &metrics.colours.whiteBrush, &metrics.colours.whiteBrush, 0, 0, 8,
                    fieldTop, inner, metrics.smallFontHeight, false, false);

    m_list.SetFonts(small, &metrics.Font(GUI_FONT_PANEL));
    m_list.SetFixedRowWidth(inner);
    // Rows are added before the list window is created, and the row to preselect is looked up only
    // after both.
    FillList();
    const int listTop = static_cast<int>(headingSize.cy) + metrics.smallFontHeight + 16;
    const int listBottom = std::max(listTop, height - 8);
    m_list.Create(8, inner + 8, listTop, listBottom, 8, inner + 8, listTop, listBottom, this, this, LIST_ID);
    m_list.UpdateLayout(false);
    m_list.Show(true);

    m_found = true;
    PreselectItem();
    // Done before onChange is connected, so this clearing does not count as a search.
    ClearSearch();
    m_search.onChange = [this] { OnSearchChanged(); };
    // The notice goes before the field takes the focus. If FillList has already closed it, this
    // does nothing.
    ClosePendingNotice();
    m_search.SetFocus();
    ShowOnScreenKeyboardFor(false, true, false);
    return false;
}

void DlgFind::SetKeys()
{
    if (keylook::IsNewStyle()) {
        FnKeyBar::BuildTextEntryLayers(L"", true, true, true, true, false);
        // PreTranslateMessage swallows keys that the bar does not report as enabled, so the
        // navigation keys are set here as well, after the layers are built.
        for (int key : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT, FnKeyBar::RIGHT}) {
            FnKeyBar::SetKey(key, nullptr, true, nullptr, nullptr);
        }
    } else {
        BtnKeyboard::Dialog().SetAlphabetKeys(false, L"", false, true);
    }
}

void DlgFind::OnFocus()
{
    if (m_search.IsLive()) {
        m_search.SetFocus();
    }
}

void DlgFind::OnSearchChanged()
{
    const std::wstring text = m_search.Text();
    // An empty field counts as found and leaves the selection alone, so the preselected row can
    // still be confirmed with Enter. A text without a match clears m_found, which makes Enter
    // refuse until the text changes or an arrow key is used.
    m_found = text.empty() || m_list.SelectByPrefix(text);
    m_notFound.Show(!m_found);
}

void DlgFind::ClearSearch()
{
    // Setting the text does not move the field's selection: it goes back to the start, or the
    // next key would edit past the end of the empty text.
    m_search.SetText(L"");
    m_search.SetSel(0, 0);
    m_found = true;
    m_notFound.Show(false);
}

void DlgFind::MoveSelection(bool down)
{
    // Clearing first also sets m_found again. Otherwise Enter would refuse the row reached with
    // the arrows after a failed search.
    ClearSearch();
    if (down) {
        m_list.OnKeyDown();
    } else {
        m_list.OnKeyUp();
    }
}

void DlgFind::ChooseSelected()
{
    // The text is copied before the dialog ends, while the list still holds its selection.
    m_result = m_list.GetSelectedTextCopy();
    OnOK();
    EndDialog(1);
}

// Sorts key presses in a fixed order: key manager keys, keys switched off in the new style, Enter,
// the arrows, then the base dialog. The first test has to stay ahead of the second, or the new
// style could swallow key manager keys. Returning true means the key is used up.
bool DlgFind::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id != gui::WM_KEYDOWN && msg.id != gui::WM_SYSKEYDOWN) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (FindIsKeyManagerKey(vk)) {
        return gui::Window::PreTranslateMessage(msg);
    }
    const bool newStyle = keylook::IsNewStyle();
    if (newStyle && !FnKeyBar::IsKeyEnabled(vk)) {
        return true;
    }
    if (vk == gui::VK_RETURN) {
        // Nothing selected (an empty list) counts as not found: Enter must not hand back an
        // empty choice that the caller would take for a real one.
        if (!m_found || m_list.GetSelectedIndex() < 0) {
            m_notFound.Show(true);
            ShowMessageBox(texts::DlgFind.ItemNotExists, L"");
            return true;
        }
        // The result is stored before the base sees Enter, so it is in place when the dialog
        // closes.
        m_result = m_list.GetSelectedTextCopy();
        return MyDialog::PreTranslateMessage(msg);
    }
    // In the old style the arrows move the list only on keyboard page 0; on the other pages they
    // go to the base dialog.
    if ((vk == gui::VK_UP || vk == gui::VK_DOWN) && (newStyle || BtnKeyboard::CurrentPage() == 0)) {
        MoveSelection(vk == gui::VK_DOWN);
        return true;
    }
    return MyDialog::PreTranslateMessage(msg);
}

gui::LRESULT DlgFind::WindowProc(const gui::Msg& msg)
{
    if (msg.id == MyCellBox::DEFAULT_NOTIFICATION) {
        // An activated row is taken whatever the search field holds, so m_found is not asked.
        // Other codes of this notification end here without effect.
        if (msg.wParam == MyCellBox::CODE_ACTIVATE && m_list.GetSelectedIndex() >= 0) {
            ChooseSelected();
        }
        return 0;
    }
    return MyDialog::WindowProc(msg);
}

// ---- DlgFindBear ---------------------------------------------------------------------------------

DlgFindBear::DlgFindBear(const k6120::BearingSelection& initialSelection) : m_selection(initialSelection)
{
    SetHeading(texts::BearingSettingsDlg.BearingDesignation);
}

BearingCatalogue* DlgFindBear::GetDatabase()
{
    // No provider, a null answer and an exception all come out as null, so callers have one
    // failure to handle.
    const auto provider = CatalogueHook().Get();
    if (!provider) {
        return nullptr;
    }
    try {
        return provider();
    } catch (...) {
        appLog.WriteLine("DlgFindBear::GetDatabase: the catalogue could not be made");
        return nullptr;
    }
}

utils::HookRegistration DlgFindBear::SetDatabaseProvider(std::function<BearingCatalogue*()> provider)
{
    return CatalogueHook().Register(std::move(provider));
}

void DlgFindBear::PrepareDialog()
{
    m_pendingNotice = std::make_unique<NotifyWndGuard>(texts::BearingSettingsDlg.Reading, false, true, 0, 100);
}

void DlgFindBear::FillList()
{
    m_catalogue = GetDatabase();
    // A missing catalogue is reported as -1, and only code 0 counts as loaded. After a failure the
    // dialog stays open with no rows added, Enter finds nothing to choose, and GetBearing leaves
    // its argument untouched.
    const int code = m_catalogue ? m_catalogue->ErrorCode() : -1;
    m_loaded = code == 0;
    if (!m_loaded) {
        // The notice keeps the main window disabled: it goes before the box asks for a key.
        ClosePendingNotice();
        ShowMessageBox(platform::FormatWide(L"%s (%d)", texts::BearingSettingsDlg.Error, code),
                       GetBearingDatabaseErrorText(code));
        return;
    }
    // m_catalogue is kept as a plain pointer and used again in GetBearing, so the catalogue must
    // live at least until then.
    for (const k6120::BearingRecord& record : m_catalogue->Records()) {
        List().AddTextRow(platform::Utf16ToWide(record.name), 0, true);
    }
}

void DlgFindBear::PreselectItem()
{
    // A name that is not in the list leaves the selection as it is.
    const int index = List().FindByText(platform::Utf16ToWide(m_selection.bearing.name));
    if (index >= 0) {
        List().Select(index, true);
    }
}

// Meant for use after DoModal answered 1. Before a choice the result is empty, and a lookup that
// finds nothing still overwrites out, with kind 2 and an empty record.
void DlgFindBear::GetBearing(k6120::BearingSelection& out)
{
    if (!m_loaded || !m_catalogue) {
        return;
    }
    // The lookup goes by name and not by row, so among records sharing a name the first one is
    // returned, even if a later row was chosen.
    const k6120::BearingRecord* record = m_catalogue->FindByName(GetResult());
    if (record) {
        m_selection.kind = 0;
        m_selection.bearing = *record;
    } else {
        m_selection.kind = 2;
        m_selection.bearing = k6120::BearingRecord{};
    }
    out = m_selection;
}

// ---- DlgFindFromSelect ---------------------------------------------------------------------------

DlgFindFromSelect::DlgFindFromSelect(const MyCellBox& sourceList) : m_source(sourceList) {}

void DlgFindFromSelect::FillList()
{
    std::wstring text;
    // Rows are copied in the source's order, so later changes to the source do not show in this
    // dialog.
    for (int i = 0; i < m_source.GetCellCount(); ++i) {
        m_source.GetCellText(i, text);
        List().AddTextRow(text, 0, true);
    }
}

void DlgFindFromSelect::PreselectItem()
{
    // The source's current row is found again by its text, not by its index.
    const int index = List().FindByText(m_source.GetSelectedTextCopy());
    if (index >= 0) {
        List().Select(index, true);
    }
}

}  // namespace widgets
