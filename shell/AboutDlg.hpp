#pragma once

#include "utils/Hook.hpp"
#include "widgets/BatteryChecker.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <array>
#include <functional>
#include <string>

// The information dialog of the global menu: label and value rows about the program and the
// machine (version, build and installation time, disk space, instrument disc, battery, processor,
// calibration), the battery kept current every 5 s, and service functions on keys: the log
// folder exported to the instrument disc, the window-position dialog (only with the service
// marker on the disc), the keyboard test, the battery levels as extra lines, and a hidden key
// sequence that offers the development test function. User-interface thread.
class AboutDlg : public widgets::MyDialog {
public:
    static constexpr int ROW_COUNT = 15;
    static constexpr int EXTRA_LINE_COUNT = 9;
    static constexpr gui::UINT BATTERY_TIMER = 0;
    static constexpr gui::UINT BATTERY_MS = 5000;

    // Row numbers of the table.
    enum Row : int {
        ROW_VERSION, ROW_BUILT, ROW_INSTALLED, ROW_CAPACITY, ROW_USED, ROW_FREE, ROW_DISC_FREE, ROW_BATTERY,
        ROW_CPU, ROW_CALIBRATION_DATE, ROW_CALIBRATION_EXPIRY
    };

    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;

    // The battery row: the charge in percent, an unknown charge (255) shown as 100.
    void UpdateBattery();
    // Extra lines on: the extra lines shown and every row hidden; off: the reverse.
    void ShowExtraLines();
    // Copies the files of the log folder into "Log" of the instrument disc (made anew); nothing
    // without a disc.
    void ExportLogs();

    bool ServiceFlag() const { return m_service; }
    bool ExtraLinesOn() const { return m_extraLines; }
    int SequencePosition() const { return m_sequencePosition; }
    // A row's label and value as shown ("" for a row that is not used), and whether it is shown.
    std::wstring RowLabel(int row) const;
    std::wstring RowValue(int row) const;
    bool IsRowShown(int row) const;
    std::wstring ExtraLine(int line) const;
    bool IsExtraLineShown(int line) const;

    // Where the battery charge comes from; unset: the system's battery.
    static utils::Hook<widgets::PowerStatus()>& PowerSource();

protected:
    void OnTimer(gui::UINT id) override;

private:
    void SetKeys();
    void CreateRows();
    bool OnServiceKey(int vk);
    bool OnSequenceKey(int vk);

    bool m_service = false;
    std::array<widgets::MyStaticDisplay, ROW_COUNT> m_labels;
    std::array<widgets::MyStaticDisplay, ROW_COUNT> m_values;
    std::array<bool, ROW_COUNT> m_rowEnabled{};
    std::array<widgets::MyStaticDisplay, EXTRA_LINE_COUNT> m_extra;
    int m_extraCount = 0;
    widgets::MyStaticDisplay* m_battery = nullptr;
    bool m_extraLines = false;
    int m_sequencePosition = 0;
    // New style: the position in the PC keyboard's form of the sequence.
    int m_keyboardSequencePosition = 0;
};

// The keyboard test of the About dialog; its owner registers it. Unset, the key is only logged.
utils::Hook<void()>& KeyboardTestHook();
