#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/ConfigRecords.hpp"

// The scale of the ultrasound app's level graph: minimum and maximum, both typed. `settings` is
// the working copy the opener writes before DoModal and reads after a saved one; the other fields
// of the record pass through unchanged. Saving asks for a minimum below the maximum.
// User-interface thread.
class UltrasoundDlg : public ModalParamDlg {
public:
    static constexpr int ROW_SCALE_MIN = 10, ROW_SCALE_MAX = 11;

    Tools::UltrasoundSettings settings;

    void BuildRows() override;
    void ApplyText(const std::wstring& text, int rowId) override;
    bool IsTextRow(int rowId) override { return rowId == ROW_SCALE_MIN || rowId == ROW_SCALE_MAX; }
    bool CanClose() override;
};
