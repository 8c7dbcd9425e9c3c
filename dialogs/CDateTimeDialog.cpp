/*
 * Edits a snapshot of the local time together with the date format, then hands the result to the
 * system clock. Typed fields and chosen items change the dialog's own copies (m_time, m_pm,
 * m_globals); SetTime is the step that writes the global date format and calls the clock setter.
 * The hour in m_time can be read only along with the date format and m_pm: with month/day/year it
 * is on the 12-hour scale, otherwise on the 24-hour one, so a change of format has to convert it.
 * SetSettings comes first, as BuildRows and SetTime read the copies it fills.
 */
#include "dialogs/CDateTimeDialog.hpp"

#include "platform/ChildProcess.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/WindowHelpers.hpp"

#include <cerrno>
#include <string>
#include <vector>

namespace {

std::wstring Two(int value) { return platform::FormatWide(L"%02d", value); }

// How long timedatectl may take before it counts as failed.
constexpr std::uint32_t CLOCK_SETTER_TIMEOUT_MS = 15000;

// The system clock through systemd: the time is taken as local time.
int SetClockWithTimedatectl(const platform::SystemTime& t)
{
    // Date and time travel as one argument, blank included, for example "2024-03-05 07:08:09",
    // because timedatectl takes the timestamp as a single parameter.
    const std::vector<std::string> argv = {
        "timedatectl", "set-time",
        platform::FormatNarrow("%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.wYear), static_cast<int>(t.wMonth),
                               static_cast<int>(t.wDay), static_cast<int>(t.wHour), static_cast<int>(t.wMinute),
                               static_cast<int>(t.wSecond))};
    platform::ChildProcess child;
    // The one int returned carries several families of codes: the start error here, the child's
    // exit code, or an errno value below. Only zero has a fixed meaning, that the clock was set.
    if (const int error = child.Spawn(argv); error != 0) {
        return error;
    }
    const platform::ChildProcess::WaitResult result = child.Wait(CLOCK_SETTER_TIMEOUT_MS);
    switch (result.status) {
    case platform::ChildProcess::Status::Exited:
        return result.code;
    case platform::ChildProcess::Status::TimedOut:
        // Without the kill a slow child could still change the clock after the failure was
        // reported.
        child.Kill();
        return ETIMEDOUT;
    case platform::ChildProcess::Status::Signalled:
        // A zero code must not pass through here, since the caller reads zero as success.
        return result.code != 0 ? result.code : EINTR;
    default:
        return result.code != 0 ? result.code : EIO;
    }
}

}  // namespace

// The hook lives in a function-local static, so it is built at the first call and shared by all
// dialogs.
utils::Hook<CDateTimeDialog::ClockSetterFn>& CDateTimeDialog::ClockSetter()
{
    static utils::Hook<ClockSetterFn> hook;
    return hook;
}

void CDateTimeDialog::SetSettings(const InstrumentGlobals& globals)
{
    m_globals = globals;
    m_pm = 0;
    m_time = platform::GetLocalTime();
    // Hours12 reads m_globals, so the format has to be copied before this test.
    if (Hours12()) {
        ToTwelveHour();
    }
}

void CDateTimeDialog::SetShownTime(const platform::SystemTime& time)
{
    m_pm = 0;
    m_time = time;
    if (Hours12()) {
        ToTwelveHour();
    }
}

void CDateTimeDialog::ToTwelveHour()
{
    // The p.m. flag follows the hour both ways (To12Hour only ever sets it).
    m_pm = 0;
    widgets::To12Hour(m_time, m_pm);
}

std::wstring CDateTimeDialog::DateFormatText(int format)
{
    const auto& t = texts::DateFormat;
    switch (format) {
    case 0: return platform::FormatWide(L"%s.%s.%s", t.DayShortcut, t.MonthShortcut, t.YearShortcut);
    case 1: return platform::FormatWide(L"%s/%s/%s", t.YearShortcut, t.MonthShortcut, t.DayShortcut);
    case 2: return platform::FormatWide(L"%s/%s/%s", t.MonthShortcut, t.DayShortcut, t.YearShortcut);
    default: return L"???";
    }
}

void CDateTimeDialog::BuildRows()
{
    const auto& t = texts::DateTimeDlg;
    // In the old style the same setting has its row in the global settings dialog, which leaves it
    // out in the new style.
    if (widgets::keylook::IsNewStyle()) {
        AddValueRow(texts::GlobalDlg.DateFormat, DateFormatText(m_globals.dateFormat), ROW_DATE_FORMAT,
                    m_globals.dateFormat);
    }
    AddRow(t.Year, platform::FormatWide(L"%d", static_cast<int>(m_time.wYear)), ROW_YEAR);
    AddRow(t.Month, Two(m_time.wMonth), ROW_MONTH);
    AddRow(t.Day, Two(m_time.wDay), ROW_DAY);
    AddRow(t.Hour, Two(m_time.wHour), ROW_HOUR);
    AddRow(t.Minute, Two(m_time.wMinute), ROW_MINUTE);
    AddRow(t.Second, Two(m_time.wSecond), ROW_SECOND);
    if (Hours12()) {
        AddValueRow({}, m_pm == 1 ? L"p.m." : L"a.m.", ROW_PM, m_pm);
    }
}

void CDateTimeDialog::FillChoices(int rowId)
{
    if (rowId == ROW_DATE_FORMAT) {
        for (int format = 0; format <= 2; ++format) {
            AddChoiceItem(DateFormatText(format), 0, format);
        }
    } else if (rowId == ROW_PM) {
        AddChoiceItem(L"a.m.", 0, std::int32_t{0});
        AddChoiceItem(L"p.m.", 0, std::int32_t{1});
    }
}

void CDateTimeDialog::ApplyText(const std::wstring& text, int rowId)
{
    const platform::SystemTime before = m_time;
    std::uint16_t* field = nullptr;
    switch (rowId) {
    case ROW_YEAR: field = &m_time.wYear; break;
    case ROW_MONTH: field = &m_time.wMonth; break;
    case ROW_DAY: field = &m_time.wDay; break;
    case ROW_HOUR: field = &m_time.wHour; break;
    case ROW_MINUTE: field = &m_time.wMinute; break;
    case ROW_SECOND: field = &m_time.wSecond; break;
    default: return;
    }
    // Cut to 16 bits as the field holds it; the normalization then brings it into range.
    long long typed = 0;
    try {
        // stoll reads a leading number and ignores what follows, so "12abc" gives 12. Text without
        // a number, or with one beyond long long, throws and counts as 0. The cut to 16 bits
        // wraps: 70000 becomes 4464.
        typed = std::stoll(text);
    } catch (const std::exception&) {
        typed = 0;
    }
    *field = static_cast<std::uint16_t>(typed);
    widgets::NormalizeDateTime(m_time, before, !Hours12());
}

void CDateTimeDialog::ApplyChoiceItem()
{
    // The format is read on both sides of TakeChoiceKey, because the hour is converted only when
    // month/day/year is entered or left. 15 hours becomes 3 p.m. on entering; changing between
    // formats 0 and 1 leaves the hour alone.
    const int formatBefore = m_globals.dateFormat;
    TakeChoiceKey();
    if (GetRowId(GetEditedRowIndex()) != ROW_DATE_FORMAT) {
        return;
    }
    const int format = m_globals.dateFormat;
    if (formatBefore != DATE_FORMAT_MDY && format == DATE_FORMAT_MDY) {
        ToTwelveHour();
    } else if (formatBefore == DATE_FORMAT_MDY && format != DATE_FORMAT_MDY) {
        widgets::To24Hour(m_time, m_pm);
        m_pm = 0;
    }
}

bool CDateTimeDialog::SetTime()
{
    globals.dateFormat = m_globals.dateFormat;
    // A copy is converted, so m_time keeps its shown form and a second call after a failure starts
    // from the same state.
    platform::SystemTime local = m_time;
    if (Hours12()) {
        widgets::To24Hour(local, m_pm);
    }
    const auto setter = ClockSetter().Get();
    const int error = setter ? setter(local) : SetClockWithTimedatectl(local);
    if (error == 0) {
        return true;
    }
    appLog.WriteFormatted(0, L"set time failed with error code %d", error);
    widgets::ShowMessageBox(texts::Messages.Error, platform::FormatWide(L"set time failed with error code %d", error));
    return false;
}
