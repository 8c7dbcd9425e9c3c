/*
 * Edits the interface style, the right buttons, the colour scheme and the button text colour on
 * copies of the program's settings, and looks after the colour scheme files. SetGlobals takes the
 * copies and lists the scheme files; the caller fetches the result with GetGlobals. Two actions do
 * not wait for that: creating a scheme writes a file to the disc, and deleting one removes its
 * file and may switch the running program to black.
 */
#include "dialogs/CAppearanceDlg.hpp"

#include "dialogs/CGlobalSettingsDialog.hpp"
#include "instrument/ColourScheme.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "units/SettingValueTexts.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cwctype>

using namespace k6120;

namespace {

// The sizes are compared first because std::equal is given no end for the second string and would
// read past a shorter one.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

}  // namespace

// Logs and shows a failure itself, so callers need not report it again.
bool ExportColorScheme(const std::wstring& path)
{
    if (widgets::SaveColorScheme(path)) {
        return true;
    }
    appLog.WriteFormatted(0, L"ExportColorScheme: %s not written", path);
    widgets::ShowMessageBox(texts::Messages.Error, texts::Messages.ErrWriteFile + L"\n" + path);
    return false;
}

// ---- set-up and result ---------------------------------------------------------------------------

void CAppearanceDlg::SetGlobals(const InstrumentGlobals& settings) { SetGlobals(settings, GetPaths().colorsFolder); }

void CAppearanceDlg::SetGlobals(const InstrumentGlobals& settings, const std::wstring& colourFolder)
{
    m_globals = settings;
    // A negative style means none has been chosen; the dialog then starts with 2.
    m_interfaceStyle = layoutGlobals.interfaceStyle < 0 ? 2 : layoutGlobals.interfaceStyle;
    m_useRightButtons = layoutGlobals.useRightButtons;
    m_colourFolder = colourFolder;
    // The names serve both as list texts and, with folder and extension added, as file paths. The
    // folder is kept because OnChoiceDelete reads the list again.
    ListFileNames(m_schemeNames, m_colourFolder, k6120::COLOUR_SCHEME_EXTENSION, false);
}

const InstrumentGlobals& CAppearanceDlg::GetGlobals(int& style, bool& rightButtons) const
{
    style = m_interfaceStyle;
    // Below style 2 the right buttons row is hidden, so its edited value is dropped and the
    // current layout's is returned. Switching it on under style 2 and then picking style 1
    // therefore changes nothing.
    rightButtons = m_interfaceStyle >= 2 ? m_useRightButtons : layoutGlobals.useRightButtons;
    return m_globals;
}

// Asks for the style in use, not the edited one, so picking another style in the dialog does not
// add or remove the rows and items that depend on this.
bool CAppearanceDlg::OldStyleInUse() const { return !layoutGlobals.IsNewStyle(); }

// ---- rows ----------------------------------------------------------------------------------------

void CAppearanceDlg::BuildRows()
{
    const auto& t = texts::GlobalDlg;
    AddValueRow(t.InterfaceStyle, GetInterfaceStyleText(&m_interfaceStyle), ROW_STYLE, m_interfaceStyle);
    // Here the edited style counts, so the row comes and goes with the style picked above.
    if (!m_globals.virtualUseWindow && m_interfaceStyle >= 2) {
        AddValueRow(t.UseRightButtons, m_useRightButtons ? texts::Common.yes : texts::Common.no, ROW_RIGHT_BUTTONS,
                    m_useRightButtons);
    }
    AddValueRow(t.ColorScheme, GetColorSchemeText(&m_globals.colorScheme, m_globals.colorSchemeName), ROW_SCHEME,
                m_globals.colorScheme);
    if (OldStyleInUse()) {
        AddValueRow(t.ButtonTextColor, GetButtonTextColorText(m_globals.buttonTextColor), ROW_BUTTON_COLOUR,
                    m_globals.buttonTextColor);
    }
}

void CAppearanceDlg::FillChoices(int rowId)
{
    const auto& t = texts::GlobalDlg;
    switch (rowId) {
    case ROW_STYLE:
        for (std::int32_t style = 0; style <= 2; ++style) {
            AddChoiceItem(GetInterfaceStyleText(&style), 0, style);
        }
        break;
    case ROW_RIGHT_BUTTONS:
        AddChoiceItem(texts::Common.yes, 0, true);
        AddChoiceItem(texts::Common.no, 0, false);
        break;
    case ROW_SCHEME:
        AddChoiceItem(t.ColorSchemeBlack, 0, std::int32_t{0});
        AddChoiceItem(t.ColorSchemeWhite, 0, std::int32_t{1});
        for (const std::wstring& name : m_schemeNames) {
            // The user schemes share one key and differ only by their text, which is why applying,
            // preselecting and deleting work with the name.
            AddChoiceItem(name, 0, SCHEME_USER);
        }
        if (OldStyleInUse()) {
            AddChoiceItem(t.ColorSchemeCreate, 0, SCHEME_CREATE);
        }
        break;
    case ROW_BUTTON_COLOUR:
        AddChoiceItem(t.ButtonTextColorBlack, 0, std::uint32_t{0});
        AddChoiceItem(t.ButtonTextColorWhite, 0, std::uint32_t{0xFFFFFF});
        break;
    default:
        break;
    }
}

// The row is checked before the key is read, since the keys of other rows have other types and
// meanings. The value counts only if the copy succeeded.
bool CAppearanceDlg::SelectedIsUserScheme() const
{
    const ModalParamSubmenu* list = ChoiceListObject();
    std::int32_t value = -1;
    return list != nullptr && GetRowId(GetEditedRowIndex()) == ROW_SCHEME &&
           list->CopySelectedRowKey(reinterpret_cast<std::uint8_t*>(&value), sizeof value) && value == SCHEME_USER;
}

void CAppearanceDlg::CreateScheme()
{
    const std::wstring disc = WaitForFlashPath();
    if (disc.empty()) {
        return;  // the wait was cancelled
    }
    // Named after the scheme in use, not the working copy's.
    const std::wstring name = GetColorSchemeText(&globals.colorScheme, globals.colorSchemeName);
    // The result is not needed, as ExportColorScheme has already told the user about a failure.
    ExportColorScheme(JoinPath(disc, name) + std::wstring(k6120::COLOUR_SCHEME_EXTENSION) + L".cpy");
}

// Rows other than the scheme take the key as it is. For the scheme the key alone is not enough:
// the name has to be stored too, and one item is an action instead of a value.
void CAppearanceDlg::ApplyChoiceItem()
{
    const ModalParamSubmenu* list = ChoiceListObject();
    if (GetRowId(GetEditedRowIndex()) != ROW_SCHEME || list == nullptr) {
        TakeChoiceKey();
        return;
    }
    std::int32_t value = -1;
    if (!list->CopySelectedRowKey(reinterpret_cast<std::uint8_t*>(&value), sizeof value)) {
        return;
    }
    // Creating exports the scheme in use and leaves the working copy alone, so SCHEME_CREATE is
    // not stored as a scheme.
    if (value == SCHEME_CREATE) {
        CreateScheme();
        return;
    }
    m_globals.colorScheme = value;
    // The name is cleared for black and white, so that no old file name stays behind in the
    // settings.
    m_globals.colorSchemeName = value == SCHEME_USER ? list->GetSelectedValueText() : std::wstring();
}

void CAppearanceDlg::OnChoiceSelChanged()
{
    // The delete key follows the selection: black, white and the create item have no scheme file
    // that could be removed.
    if (GetRowId(GetEditedRowIndex()) == ROW_SCHEME) {
        ShowDeleteKey(SelectedIsUserScheme() ? 1 : 0);
    }
}

// A user scheme has to be found by name, because the shared key does not tell one file from
// another.
void CAppearanceDlg::PreselectCurrent(int rowId)
{
    ModalParamSubmenu* list = ChoiceListObject();
    if (rowId != ROW_SCHEME || m_globals.colorScheme != SCHEME_USER || list == nullptr) {
        ModalParamDlg::PreselectCurrent(rowId);
        return;
    }
    // Exactly the stored name; a name that differs only in case selects "black".
    for (int i = 2; i < list->GetCellCount(); ++i) {
        // Black and white take rows 0 and 1, so the search starts at row 2.
        if (list->GetRowValueText(i) == m_globals.colorSchemeName) {
            list->Select(i, true);
            return;
        }
    }
    // Reached, for example, when the stored scheme's file is no longer in the folder.
    list->Select(0, true);
}

// Puts the settings in order before the file goes, then reads the folder again and reopens the
// list. The selection is checked here as well, so a call on another item does nothing.
void CAppearanceDlg::OnChoiceDelete()
{
    if (!SelectedIsUserScheme()) {
        return;
    }
    const std::wstring name = ChoiceListObject()->GetSelectedValueText();
    if (!widgets::ConfirmQuestion(name)) {
        return;
    }
    // The working copy and the running program may name different schemes, so each is tested on
    // its own. Case is ignored here, unlike in PreselectCurrent.
    if (m_globals.colorScheme == SCHEME_USER && EqualIgnoringCase(m_globals.colorSchemeName, name)) {
        m_globals.colorScheme = 0;
        m_globals.colorSchemeName.clear();
    }
    if (globals.colorScheme == SCHEME_USER && EqualIgnoringCase(globals.colorSchemeName, name)) {
        // The scheme in use is gone: black at once, whatever the dialog's result.
        globals.colorScheme = 0;
        globals.colorSchemeName.clear();
        // Records that the running settings were changed here, which the working copy alone does
        // not show.
        m_globalSchemeDeleted = true;
    }
    // A file already gone is no error: the list is read again all the same.
    DeleteFileCounted(JoinPath(m_colourFolder, name) + std::wstring(k6120::COLOUR_SCHEME_EXTENSION), nullptr);
    ListFileNames(m_schemeNames, m_colourFolder, k6120::COLOUR_SCHEME_EXTENSION, false);
    // Comes last, because the list is filled from the names just read; opened earlier, it would
    // still offer the deleted scheme.
    ReopenChoices();
}
