#pragma once

#include "calibration/KpSettings.hpp"
#include "dialogs/ModalParamDlg.hpp"

#include <functional>
#include <string>

// The settings dialog of the calibration app: view, sensor, channel, sampling, filters, the
// settling and measuring block counts and the CSV report, edited on `settings`, which the
// calibration screen fills before DoModal and copies back after a saved one. Choosing an existing
// CSV file with content asks whether its old data goes; the file is emptied only when the dialog
// is saved, so a cancelled dialog leaves it as it was. User-interface thread.
class CalibDialog : public ModalParamDlg {
public:
    static constexpr int ROW_VIEW = 10, ROW_SENSITIVITY = 11, ROW_SENSOR_UNIT = 12, ROW_MEAS_UNIT = 13,
                         ROW_CHANNEL = 14, ROW_SAMPLING = 15, ROW_ICP = 16, ROW_TURN_OFF_HP = 17,
                         ROW_SETTLING_NS = 18, ROW_SETTLING_HANN = 19, ROW_MEAS_NS = 20, ROW_MEASUREMENTS = 21,
                         ROW_DC_CANCELER = 22, ROW_FIR = 23, ROW_HIGHPASS = 24, ROW_LOWPASS = 25,
                         ROW_ENVELOPE = 26, ROW_EXPORT_CSV = 27, ROW_CSV_PATH = 28;

    // The working copy; the opener writes it before DoModal and reads it after.
    KpMeasSettings settings;

    // The file dialog that chooses the CSV path: (initial path) → the chosen path, or none when
    // cancelled. Unset: the program's file-list dialog.
    using FileChooser = std::function<bool(const std::wstring& initial, std::wstring& chosen)>;
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // The file that saving will empty (the user agreed to delete its old data); empty: none.
    const std::wstring& GetPendingCsvReset() const { return m_pendingReset; }

    // The sampling rate as the row shows it, in the user's frequency unit.
    static std::wstring SamplingText(std::int32_t rateHz);

    // Runs the file dialog for the CSV row and takes the chosen path (see the class comment).
    void ChooseCsvFile();

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    bool IsTextRow(int rowId) override;
    bool CanClose() override;
    int GetKeypadKind() override;

private:
    bool RunChooser(const std::wstring& initial, std::wstring& chosen);

    FileChooser m_chooser;
    std::wstring m_pendingReset;
};
