#include "dialogs/RunupGlobalsDlg.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"

#include <cstdlib>
#include <limits>

namespace {

std::wstring IntText(int value) { return platform::FormatWide(L"%d", value); }

}  // namespace

std::wstring RunupGlobalsDlg::TimeUnitText(int unit)
{
    const auto& t = texts::RunupGlobalsTimeUnits;
    switch (unit) {
    case 0: return t.days;
    case 1: return t.hours;
    case 2: return t.minutes;
    default: return L"???";
    }
}

std::wstring RunupGlobalsDlg::LengthLabel() const
{
    return platform::FormatWide(L"%s[%s]", texts::RunupGlobals.Length, TimeUnitText(m_settings.timeUnit));
}

void RunupGlobalsDlg::BuildRows()
{
    const auto& t = texts::RunupGlobals;
    Tools::RunupGlobals& s = m_settings;
    AddValueRow(t.MaxMemorySizeMB, IntText(s.maxMemorySize), ROW_MEMORY, s.maxMemorySize);
    AddValueRow(t.TimeUnit, TimeUnitText(s.timeUnit), ROW_TIME_UNIT, s.timeUnit);
    AddValueRow(LengthLabel(), s.length == 0 ? t.LengthUndef : IntText(s.length), ROW_LENGTH, s.length);
    AddValueRow(t.TrendTimeAxis, s.trendAxe == 0 ? t.TrendTimeAxisRelative : s.trendAxe == 1 ? t.TrendTimeAxisRealTime : L"???",
                ROW_TREND_AXIS, s.trendAxe);
    AddValueRow(t.TrendLengthMinutes, s.onlineTrendMinutes == 0 ? t.TrendLengthMinutesAuto : IntText(s.onlineTrendMinutes),
                ROW_TREND_LENGTH, s.onlineTrendMinutes);
}

void RunupGlobalsDlg::FillChoices(int rowId)
{
    const auto& t = texts::RunupGlobals;
    switch (rowId) {
    case ROW_TIME_UNIT:
        for (int unit = 0; unit <= 2; ++unit) {
            AddChoiceItem(TimeUnitText(unit), 0, unit);
        }
        break;
    case ROW_LENGTH:
        AddChoiceItem(t.LengthUndef, 0, 0);
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_TREND_AXIS:
        AddChoiceItem(t.TrendTimeAxisRelative, 0, 0);
        AddChoiceItem(t.TrendTimeAxisRealTime, 0, 1);
        break;
    case ROW_TREND_LENGTH:
        AddChoiceItem(t.TrendLengthMinutesAuto, 0, 0);
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    default:
        break;
    }
}

void RunupGlobalsDlg::ApplyText(const std::wstring& text, int rowId)
{
    const std::int32_t typed = appdlg::LeadingInteger(text);
    switch (rowId) {
    case ROW_MEMORY: {
        // Taken as unsigned, so a negative number counts as too large.
        const auto value = static_cast<std::uint32_t>(typed);
        if (value == 0) {
            m_settings.maxMemorySize = 1;
        } else if (value > static_cast<std::uint32_t>(MAX_MEMORY_MB)) {
            widgets::ShowMustBeLessOrEqMessage(texts::RunupGlobals.MaxMemorySizeMB, text,
                                               appdlg::LimitText(MAX_MEMORY_MB));
            m_settings.maxMemorySize = MAX_MEMORY_MB;
        } else {
            m_settings.maxMemorySize = static_cast<int>(value);
        }
        break;
    }
    case ROW_LENGTH:
        // A run-up cannot last a negative time: refused; 0 is "undef".
        if (typed < 0) {
            widgets::ShowMustBeGreaterOrEqMessage(LengthLabel(), text, appdlg::LimitText(0));
        } else {
            m_settings.length = typed;
        }
        break;
    case ROW_TREND_LENGTH:
        m_settings.onlineTrendMinutes =
            typed == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : std::abs(typed);
        break;
    default:
        break;
    }
}
