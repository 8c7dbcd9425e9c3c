#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/ConfigRecords.hpp"

#include <string>

// The speed check before measuring: whether it is used, the AC channel it listens to (a global
// channel index), the expected speed and the tolerance around it. The resolution passes through.
class SpeedCheckParamDlg : public ModalParamDlg {
public:
    enum RowId : int { ROW_USE = 1, ROW_CHANNEL = 2, ROW_EXPECTED_SPEED = 3, ROW_TOLERANCE = 4 };

    void SetSettings(const Tools::SpeedCheckSettings& settings) { m_settings = settings; }
    const Tools::SpeedCheckSettings& GetSettings() const { return m_settings; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    bool IsTextRow(int rowId) override
    {
        (void)rowId;
        return true;
    }

private:
    Tools::SpeedCheckSettings m_settings;
};

// The speed check command of the global menu: the global settings in the dialog; after a save
// back into them and into [SPEED CHECK] of the configuration file. True when saved.
bool RunSpeedCheckDialog();
