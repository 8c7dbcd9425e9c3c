#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/ConfigRecords.hpp"

// The settings dialog of the bump test app: channel, number of hits, frequency range, unit and
// negative averaging, edited on a copy of the app's record that the opener takes back after a
// saved DoModal. User-interface thread.
class BumpTestDialog : public ModalParamDlg {
public:
    static constexpr int ROW_CHANNEL = 10, ROW_HITS = 11, ROW_RANGE = 12, ROW_UNIT = 13, ROW_NEG_AVERAGING = 14;

    // Copies the record with its effective unit (an unset unit: the unit system's velocity unit).
    void SetSettings(const Tools::BumpTestSettings& settings);
    const Tools::BumpTestSettings& GetSettings() const { return m_settings; }

    // The range as the rows show it: "none" for 0, else in the user's frequency unit.
    static std::wstring RangeText(float rangeHz);
    // The units the Unit row offers for the channel, in list order.
    static std::vector<k6120::Unit> OfferedUnits(std::uint8_t channel);

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    bool IsTextRow(int rowId) override { return rowId == ROW_HITS; }
    void PreselectCurrent(int rowId) override;

private:
    Tools::BumpTestSettings m_settings;
};
