#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/ConfigRecords.hpp"

// The global settings of the run-up app: memory limit, time unit and length of a run-up, time
// axis and length of the trend, edited on a copy that the opener stores after a saved DoModal.
// User-interface thread.
class RunupGlobalsDlg : public ModalParamDlg {
public:
    static constexpr int ROW_MEMORY = 10, ROW_TIME_UNIT = 11, ROW_LENGTH = 12, ROW_TREND_AXIS = 13,
                         ROW_TREND_LENGTH = 14;
    static constexpr int MAX_MEMORY_MB = 10000;

    void SetSettings(const Tools::RunupGlobals& settings) { m_settings = settings; }
    const Tools::RunupGlobals& GetSettings() const { return m_settings; }

    static std::wstring TimeUnitText(int unit);

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    bool IsTextRow(int rowId) override { return rowId == ROW_MEMORY; }

private:
    std::wstring LengthLabel() const;

    Tools::RunupGlobals m_settings;
};
