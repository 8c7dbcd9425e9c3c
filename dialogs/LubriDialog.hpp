#pragma once

#include "dialogs/ModalParamDlg.hpp"

#include <cstdint>

// The settings dialog of the lubrication app: its one row, the channel, opens its list at once;
// Esc there cancels the dialog. User-interface thread.
class LubriDialog : public ModalParamDlg {
public:
    static constexpr int ROW_CHANNEL = 10;

    void SetChannel(std::uint8_t channel) { m_channel = channel; }
    std::uint8_t GetChannel() const { return m_channel; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }

private:
    std::uint8_t m_channel = 0;
};
