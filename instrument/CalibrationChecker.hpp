#pragma once

#include "platform/Clock.hpp"

#include <string>

// The check of the instrument's calibration due date. "calibration.txt" in the work root holds
// the calibration date on line 1 and the expiration date (the first day on which the
// calibration is no longer valid) on line 2, each as year-month-day. The start-up shows the
// check's message; the About dialog shows both dates.
class CalibrationChecker {
public:
    enum Status : int {
        STATUS_NOT_CHECKED = 0,
        STATUS_NO_FILE = 1,
        // No usable expiration date (also while a check runs).
        STATUS_NO_DATE = 2,
        STATUS_CHECKED = 3
    };

    // The file lies in the work root of the run; a test names its own folder.
    CalibrationChecker() = default;
    explicit CalibrationChecker(std::wstring workRoot) : m_workRoot(std::move(workRoot)) {}

    // Reads the file again: empty when the calibration is valid or the file is missing, else the
    // message for the user (calibration out of date, file unreadable, bad or invalid date).
    std::wstring Check();
    // The dates in the user's date order; empty without a file, "???" without a date. The first
    // call checks when no check ran yet.
    std::wstring GetCalibrationDateText();
    std::wstring GetExpirationDateText();

    Status GetStatus() const { return m_status; }
    // Year, month and day set, the rest 0; day 0 means no date.
    const platform::SystemTime& GetCalibrationDate() const { return m_calibrationDate; }
    const platform::SystemTime& GetExpirationDate() const { return m_expirationDate; }

private:
    std::wstring FilePath() const;
    std::wstring DateText(const platform::SystemTime& date);

    std::wstring m_workRoot;
    Status m_status = STATUS_NOT_CHECKED;
    platform::SystemTime m_calibrationDate = NoDate();
    platform::SystemTime m_expirationDate = NoDate();

    static platform::SystemTime NoDate() { return platform::SystemTime{0, 0, 0, 0, 0, 0, 0, 0}; }
};

// The checker of the run.
CalibrationChecker& GetCalibrationChecker();
// Test-only: forget the last check.
void ResetCalibrationCheckerForTest();

inline constexpr const wchar_t* CALIBRATION_FILE_NAME = L"calibration.txt";
