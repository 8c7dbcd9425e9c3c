#include "projects/RecordReader.hpp"

#include "utils/Logger.hpp"

#include <vector>

namespace k6120 {

::RecordInfo ToSourceRecordInfo(const k6120::RecordInfo& info)
{
    ::RecordInfo out;
    out.sampleRate = static_cast<std::uint32_t>(std::max(RecordFormat::GetSampleRate(info), 0));
    for (std::uint32_t c = 0; c < 4; ++c) {
        out.acOn[c] = RecordFormat::IsChannelOn(info, c) ? 1 : 0;
        out.dcOn[c] = RecordFormat::IsDcChannelOn(info, c) ? 1 : 0;
        out.channelCodes[c] = static_cast<std::int32_t>(info.inputNumbers[c] % 4);
        out.sensors[c] = info.sensors[c];
        out.dcChannels[c] = info.dcChannels[c];
        out.calibration[c] = info.channelFactors[c];
    }
    out.calibration[4] = info.factorA;
    out.calibration[5] = info.factorB;
    out.tachoOn = static_cast<std::uint8_t>(RecordFormat::GetTachoCount(info));
    out.tacho = info.tacho;
    out.blockFormat = static_cast<std::int32_t>(info.formatValue);
    out.groupsPerBlock = static_cast<std::int32_t>(info.groupsPerBlock);
    out.trailerBytes = static_cast<std::int32_t>(info.trailerSize);
    out.setupTime = platform::FileTime{info.startTime};
    out.setupBias = info.timeZoneBias;
    return out;
}

RecordReader::~RecordReader()
{
    Stop();
    Close();
}

bool RecordReader::Open(const std::wstring& folder, const std::wstring& name, bool flag)
{
    m_option = flag;
    const int code = ProjectRecorder::Open(folder, name);
    if (code != 0) {
        appLog.WriteFormatted(0, L"RecordReader::Open: %s cannot be opened (%d)", name, code);
        return false;
    }
    const k6120::RecordInfo& info = GetHeader().info;
    if (!RecordFormat::IsSane(info) || RecordFormat::GetChannelCount(info) == 0) {
        appLog.WriteFormatted(0, L"RecordReader::Open: %s has no playable layout", name);
        Close();
        return false;
    }
    m_info = ToSourceRecordInfo(info);
    m_trailerFirst = false;
    if (ReopenData() == 0) {
        std::vector<std::uint8_t> first(RecordFormat::GetBlockSize(info));
        if (ProjectRecorder::ReadData(first.data(), static_cast<std::uint32_t>(first.size())) == 0) {
            m_trailerFirst = IsTrailerInFront(first, info.trailerSize);
        }
        ProjectRecorder::CloseData();
    }
    return true;
}

SensorSettings* RecordReader::GetAcChannel(std::uint32_t channel)
{
    return channel < 4 ? &m_info.sensors[channel] : nullptr;
}

DcSensorSettings* RecordReader::GetDcChannel(std::uint32_t channel)
{
    return channel < 4 ? &m_info.dcChannels[channel] : nullptr;
}

bool RecordReader::IsAcChannelOn(std::uint32_t channel) const { return channel < 4 && m_info.acOn[channel] != 0; }

void RecordReader::GetRecordStartTime(platform::FileTime& time, std::int32_t& bias) const
{
    time = m_info.setupTime;
    bias = m_info.setupBias;
}

bool RecordReader::ReadData(std::uint8_t* buffer, std::uint32_t length)
{
    return ProjectRecorder::ReadData(buffer, length) == 0;
}

}  // namespace k6120
