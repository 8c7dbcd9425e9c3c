#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The appearance dialog: interface style, right-hand buttons, background colour scheme (with the
// user's own schemes, which it creates by exporting the colours in use and deletes) and the button
// text colour, over a working copy of InstrumentGlobals. Deleting the scheme in use also resets
// the global scheme to black at once, whatever the dialog's result. User-interface thread.

// Writes the colours in use into the file; false (and a message shown) when it could not be written.
bool ExportColorScheme(const std::wstring& path);

class CAppearanceDlg : public ModalParamDlg {
public:
    enum RowId : int { ROW_STYLE = 10, ROW_RIGHT_BUTTONS, ROW_SCHEME, ROW_BUTTON_COLOUR };
    // Stored value of the "create" item of the Background Color list.
    static constexpr std::int32_t SCHEME_CREATE = 3, SCHEME_USER = 2;

    void SetGlobals(const InstrumentGlobals& settings);
    // Tests: the colour folder instead of the program's.
    void SetGlobals(const InstrumentGlobals& settings, const std::wstring& colourFolder);
    // The working copy; `style` and `rightButtons` the values for the next start (an old style
    // never changes the right-buttons flag in use).
    const InstrumentGlobals& GetGlobals(int& style, bool& rightButtons) const;
    const std::vector<std::wstring>& SchemeNames() const { return m_schemeNames; }
    // A deletion reset the global colour scheme (the opener reloads the colours even on Cancel).
    bool GlobalSchemeDeleted() const { return m_globalSchemeDeleted; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyChoiceItem() override;
    void OnChoiceSelChanged() override;
    void PreselectCurrent(int rowId) override;
    void OnChoiceDelete() override;

private:
    bool OldStyleInUse() const;
    bool SelectedIsUserScheme() const;
    void CreateScheme();

    InstrumentGlobals m_globals{InstrumentGlobals::BeforeStart{}};
    std::int32_t m_interfaceStyle = 2;
    bool m_useRightButtons = false;
    std::vector<std::wstring> m_schemeNames;
    std::wstring m_colourFolder;
    bool m_globalSchemeDeleted = false;
};
