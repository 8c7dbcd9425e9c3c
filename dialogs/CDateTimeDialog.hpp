#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Clock.hpp"
#include "utils/Hook.hpp"

#include <cstdint>

// The date format and the date and time of the computer's clock. The dialog reads the local time
// when it is set up (the shown time does not run) and edits a copy of the user's global settings;
// while the date format is month/day/year the hour is held in 12-hour form with a p.m. flag.
// After a saved DoModal the opener calls SetTime, which stores the date format and sets the
// clock. User-interface thread.
class CDateTimeDialog : public ModalParamDlg {
public:
    static constexpr int ROW_DATE_FORMAT = 10, ROW_YEAR = 11, ROW_MONTH = 12, ROW_DAY = 13, ROW_HOUR = 14,
                         ROW_MINUTE = 15, ROW_SECOND = 16, ROW_PM = 17;
    // The date format of month/day/year, the one with the 12-hour clock.
    static constexpr int DATE_FORMAT_MDY = 2;

    // Sets the computer's local time: 0, or an error code. Unset: `timedatectl set-time`.
    using ClockSetterFn = int(const platform::SystemTime& localTime);
    static utils::Hook<ClockSetterFn>& ClockSetter();

    void SetSettings(const InstrumentGlobals& globals);
    // Stores the date format in the global settings and sets the clock to the shown time. A refused
    // change is logged and shown; the date format is stored all the same. True when the clock was set.
    bool SetTime();

    const platform::SystemTime& GetTime() const { return m_time; }
    std::int32_t GetPm() const { return m_pm; }
    int GetDateFormat() const { return m_globals.dateFormat; }
    // Tests and the opener's preview may start from a given time instead of the clock's.
    void SetShownTime(const platform::SystemTime& time);

    static std::wstring DateFormatText(int format);

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    bool IsTextRow(int rowId) override { return rowId >= ROW_YEAR && rowId <= ROW_SECOND; }

private:
    bool Hours12() const { return m_globals.dateFormat == DATE_FORMAT_MDY; }
    void ToTwelveHour();

    InstrumentGlobals m_globals;
    platform::SystemTime m_time;
    std::int32_t m_pm = 0;
};
