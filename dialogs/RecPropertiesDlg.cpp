#include "dialogs/RecPropertiesDlg.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "platform/Clock.hpp"
#include "platform/Format.hpp"
#include "storage/FileTimes.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/DateText.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"

namespace {

std::wstring PropertiesFrequency(double hz) { return k6120::FormatBandFrequency(hz * k6120::GetFrequencyUnitFactor(), true); }

// The unit an AC sensor's sensitivity is given in: millivolts per unit of the quantity.
std::wstring SensitivityUnitText(const k6120::SensorSettings& sensor)
{
    const k6120::Unit unit = sensor.GetUnit();
    return L"mV / " + k6120::UnitToText(&unit);
}

}  // namespace

void RecPropertiesDlg::SetRecord(const k6120::RecordHeader* header, std::uint64_t length, std::int32_t triggersLost)
{
    SetViewMode(true);
    if (header != nullptr) {
        m_header = *header;
    }
    m_length = length;
    m_triggersLost = triggersLost;
}

void RecPropertiesDlg::BuildRows()
{
    if (m_length == 0) {
        AddRow(texts::RecordDlg.NoData, {}, ROW_ID);
        return;
    }
    const k6120::RecordInfo& info = m_header.info;
    const k6120::RecordSettings& format = info.format;
    const std::wstring fUnit = k6120::GetFrequencyUnitText();
    // The usable band of a sampling rate is the rate / 2.56.
    const double rate = format.sampleRate;
    AddRow(platform::FormatWide(L"%s [%s]", texts::MeasDlg.SamplingFreq, fUnit), PropertiesFrequency(rate), ROW_ID, 0, {}, 0, {},
           platform::FormatWide(L"%s=%s%s", texts::RecordDlg.FrequencyRange, PropertiesFrequency(rate / 2.56), fUnit));
    if (info.startTime != 0) {
        // Stored as local time: split as it is, with no zone change.
        const platform::SystemTime start = platform::FileTimeToSystemTime(platform::FileTime{info.startTime});
        AddRow(texts::RecordDlg.Date, k6120::FormatDate(start.wYear, start.wMonth, start.wDay), ROW_ID);
        AddRow(texts::RecordDlg.Time, k6120::FormatTime(start.wHour, start.wMinute, start.wSecond), ROW_ID);
    }
    std::int32_t hours = 0, minutes = 0, seconds = 0;
    k6120::SplitTicks(m_length, hours, minutes, seconds);
    AddRow(texts::RecordDlg.Length, platform::FormatWide(L"%02d:%02d:%02d", hours, minutes, seconds), ROW_ID);
    const int group = static_cast<int>(format.channelGroup);
    for (std::size_t i = 0; i < format.acEnabled.size(); ++i) {
        const bool on = format.acEnabled[i] != 0;
        AddRow(k6120::GetAcChannelLabel(static_cast<int>(i), group),
               on ? platform::FormatWide(L"%s/%s", texts::Common.on, SensitivityUnitText(info.sensors[i]))
                  : texts::Common.off,
               ROW_ID);
    }
    for (std::size_t i = 0; i < format.dcEnabled.size(); ++i) {
        const bool on = format.dcEnabled[i] != 0;
        AddRow(k6120::GetDcChannelLabel(static_cast<int>(i), group),
               on ? platform::FormatWide(L"%s/%s", texts::Common.on, k6120::FormatSensitivity(&info.dcChannels[i], true))
                  : texts::Common.off,
               ROW_ID);
    }
    AddRow(texts::Common.Speed, appdlg::OnOff(format.speedEnabled != 0), ROW_ID);
    if (m_triggersLost != 0) {
        AddRow(texts::RecordDlg.TrigsLost, {}, ROW_ID);
    }
}
