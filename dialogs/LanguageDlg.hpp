#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The language dialog: the language of the user interface, chosen among the language files
// (names with "_" are never offered), over a working copy of InstrumentGlobals.
class LanguageDlg : public ModalParamDlg {
public:
    static constexpr int ROW_LANGUAGE = 10;

    void SetGlobals(const InstrumentGlobals& settings);
    // Tests: the language folder instead of the program's.
    void SetGlobals(const InstrumentGlobals& settings, const std::wstring& languageFolder);
    const InstrumentGlobals& GetGlobals() const { return m_globals; }
    const std::vector<std::wstring>& LanguageNames() const { return m_languageNames; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyChoiceItem() override;

private:
    InstrumentGlobals m_globals{InstrumentGlobals::BeforeStart{}};
    std::vector<std::wstring> m_languageNames;
    std::int32_t m_languageIndex = -1;
};
