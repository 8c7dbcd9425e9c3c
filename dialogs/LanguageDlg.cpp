/*
 * Lists the language files by name, keeps the selection as an index into that list, and turns the
 * index back into a name after a choice. SetGlobals must run before the rows are built, since it
 * fills both.
 */
#include "dialogs/LanguageDlg.hpp"

#include "dialogs/CGlobalSettingsDialog.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>

void LanguageDlg::SetGlobals(const InstrumentGlobals& settings) { SetGlobals(settings, GetPaths().languageFolder); }

void LanguageDlg::SetGlobals(const InstrumentGlobals& settings, const std::wstring& languageFolder)
{
    m_globals = settings;
    ListFileNames(m_languageNames, languageFolder, LANGUAGE_FILE_EXTENSION, true);
    const auto it = std::find(m_languageNames.begin(), m_languageNames.end(), m_globals.language);
    // -1 when the stored language has no file: no choice key matches, yet the row still shows the
    // stored name.
    m_languageIndex = it == m_languageNames.end() ? -1 : static_cast<std::int32_t>(it - m_languageNames.begin());
}

void LanguageDlg::BuildRows()
{
    AddValueRow(texts::GlobalDlg.Language, m_globals.language, ROW_LANGUAGE, m_languageIndex);
}

void LanguageDlg::FillChoices(int rowId)
{
    if (rowId != ROW_LANGUAGE) {
        return;
    }
    for (std::size_t i = 0; i < m_languageNames.size(); ++i) {
        AddChoiceItem(m_languageNames[i], 0, static_cast<std::int32_t>(i));
    }
}

void LanguageDlg::ApplyChoiceItem()
{
    TakeChoiceKey();
    // An index of -1 leaves the stored language as it was.
    if (m_languageIndex >= 0 && static_cast<std::size_t>(m_languageIndex) < m_languageNames.size()) {
        m_globals.language = m_languageNames[static_cast<std::size_t>(m_languageIndex)];
    }
}
