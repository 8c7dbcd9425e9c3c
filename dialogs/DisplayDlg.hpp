#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <cstdint>

// The display dialog: the display brightness (through the brightness dialog, which sets it at
// once) and the touchscreen, over a working copy of InstrumentGlobals. User-interface thread.
class DisplayDlg : public ModalParamDlg {
public:
    enum RowId : int { ROW_BRIGHTNESS = 10, ROW_TOUCHSCREEN };

    // Copies the settings; reads the brightness when the display's brightness can be changed.
    void SetGlobals(const InstrumentGlobals& settings);
    const InstrumentGlobals& GetGlobals() const { return m_globals; }
    std::uint32_t GetBrightness() const { return m_brightness; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    // The Brightness row runs the brightness dialog instead of a choice list.
    bool HasChoices(int rowId) override;

private:
    static bool BrightnessAvailable();

    InstrumentGlobals m_globals{InstrumentGlobals::BeforeStart{}};
    std::uint32_t m_brightness = 100;
};
