#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/InstrumentGlobals.hpp"

// The keyboard dialog: the keyboard backlight, over a working copy of InstrumentGlobals.
class KeyboardDlg : public ModalParamDlg {
public:
    static constexpr int ROW_BACKLIGHT = 10;

    void SetGlobals(const InstrumentGlobals& settings) { m_globals = settings; }
    const InstrumentGlobals& GetGlobals() const { return m_globals; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }

private:
    InstrumentGlobals m_globals{InstrumentGlobals::BeforeStart{}};
};
