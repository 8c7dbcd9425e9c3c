#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "projects/ProjectRecorder.hpp"

#include <cstdint>

// The properties of one stored recording, read only: sampling frequency and frequency range,
// start date and time, length, the AC and DC channels with their sensors, the speed input and
// lost triggers. A view-mode row dialog: no selection, no "Save" row; Esc, Enter or Right close
// it. The opener calls SetRecord and DoModal(true). User-interface thread.
class RecPropertiesDlg : public ModalParamDlg {
public:
    static constexpr int ROW_ID = 999;

    // Sets view mode and copies the header when given (none: a default header).
    void SetRecord(const k6120::RecordHeader* header, std::uint64_t length, std::int32_t triggersLost);

    void BuildRows() override;

private:
    k6120::RecordHeader m_header;
    std::uint64_t m_length = 0;  // 100 ns ticks
    std::int32_t m_triggersLost = 0;
};
