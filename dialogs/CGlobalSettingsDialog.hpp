#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The global settings dialog: route behaviour, units, the power-line frequency, phase range,
// graph options, record analysis and WAV export options and, in the old interface style, the
// date format and the language, over a working copy of InstrumentGlobals. The opener copies the
// working copy back after a save. User-interface thread.

// The names of the files of `folder` with the extension (".txt", ".col"; compared ignoring case),
// the extension removed, sorted by name; names with "_" skipped when asked. Sub-folders and files
// with another extension are never listed. A folder that cannot be read gives an empty list.
void ListFileNames(std::vector<std::wstring>& names, const std::wstring& folder, std::wstring_view extension,
                   bool skipUnderscore);

// "PCM, 24 bit" (0), "PCM, 16 bit" (1), "???" otherwise.
std::wstring GetWavEncodingText(const int* encoding);

// The extension of the language files.
inline constexpr std::wstring_view LANGUAGE_FILE_EXTENSION = L".txt";

class CGlobalSettingsDialog : public ModalParamDlg {
public:
    enum RowId : int {
        ROW_ROUTE_VALUES = 10, ROW_ROUTE_SAVE, ROW_ROUTE_FORWARD, ROW_CHECK_ROUTE, ROW_SMALL_VALUES, ROW_STOP_ICP,
        ROW_UNITS, ROW_FREQUENCY_UNIT, ROW_SPEED_UNIT, ROW_POWER_FREQUENCY, ROW_PHASE_RANGE, ROW_CASCADE,
        ROW_DATE_FORMAT, ROW_LANGUAGE, ROW_ALIGN, ROW_GRID, ROW_CURSOR_TYPE, ROW_REC_SPEED, ROW_REC_START,
        ROW_WAV_ENCODING, ROW_ANGLES
    };

    // Copies the settings, lists the languages of the language folder (files with "_" skipped)
    // and finds the working copy's language among them (case-sensitive; -1 when missing).
    void SetGlobals(const InstrumentGlobals& settings);
    // Tests: the language folder instead of the program's.
    void SetGlobals(const InstrumentGlobals& settings, const std::wstring& languageFolder);
    const InstrumentGlobals& GetGlobals() const { return m_globals; }
    const std::vector<std::wstring>& LanguageNames() const { return m_languageNames; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    bool IsTextRow(int rowId) override { return rowId == ROW_POWER_FREQUENCY; }
    // A typed power-line frequency (no item holds it) preselects the type-a-value item.
    void PreselectCurrent(int rowId) override;

private:
    bool NewStyle() const;

    InstrumentGlobals m_globals{InstrumentGlobals::BeforeStart{}};
    std::vector<std::wstring> m_languageNames;
    std::int32_t m_languageIndex = -1;
    std::wstring m_frequencyUnitText;
    double m_frequencyUnitFactor = 1.0;
};
