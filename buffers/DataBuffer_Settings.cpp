/*
 * Keeps a buffer's settings, channel records and block state in step with the project's analyser
 * record and the data file. Changes to the definition are made in the buffer first and then passed
 * on through m_analyser, which may be null; ReloadDefinition goes the other way. When a reading is
 * complete, SetBlockHeader makes its header current, feeds the live value record and writes the
 * block if a file is open. The summary functions reduce a block to time, speed, status and three
 * values.
 */
#include "buffers/DataBuffer.hpp"

#include "buffers/IntervalClock.hpp"
#include "units/NoValue.hpp"

#include <algorithm>

namespace k6120 {

ReadingSummary MakeReadingSummary(const BlockHeader& header, double value1, double value2, double value3)
{
    ReadingSummary summary;
    summary.Set(header.timeStamp, {header.speed, value1, value2, value3}, header.status);
    return summary;
}

// Incompatible settings are ignored without a message. keepData only prevents the reset for a
// changed definition: when the line count changes, say from 400 to 800, the block is cleared all
// the same.
void DataBuffer::SetSettings(const DataCellTypeParam& settings, bool keepData)
{
    DataCellTypeParam& live = GetLiveSettings();
    if (!DataCellTypeParam::IsDataCompatible(settings, live))
        return;
    // The comparison needs the old settings, so it must come before live is overwritten.
    const bool resetNeeded = !keepData && !live.IsSameDefinition(settings);
    live = settings;
    const std::int32_t lines = SettingsLineCount(live);
    if (resetNeeded || lines != m_liveHeader.lineCount) {
        m_liveHeader.lineCount = lines;
        Clear();
    }
    if (m_analyser != nullptr)
        m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_DEFINITION);
}

void DataBuffer::UpdateDefinition(std::string_view name, std::uint32_t codePage)
{
    m_definition.SetName(name, codePage);
    if (m_analyser != nullptr)
        m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_DEFINITION);
}

void DataBuffer::SetExtraSettings(const GraphSettings& settings)
{
    GetMeasSettings().extended.Assign(settings);
    if (m_analyser != nullptr)
        m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_EXTRAS);
}

// A record that is missing, is no measurement or has another data type leaves the buffer's own
// definition as it is.
void DataBuffer::ReloadDefinition()
{
    if (m_analyser == nullptr)
        return;
    const MeasDefinition* record = m_analyser->FindRecord(GetPointId());
    if (record == nullptr || record->content.itemKind != ItemContent::MEASUREMENT ||
        record->content.settings.definition.dataType != GetLiveSettings().dataType)
        return;
    // The current pointers may name the live settings inside the definition; they stay valid
    // because the definition is assigned in place.
    m_definition = *record;
}

void DataBuffer::MarkMeasured()
{
    GetMeasSettings().flags = 1;
    if (m_analyser != nullptr)
        m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_EXTRAS);
}

void DataBuffer::SetAlarmLimits(const Json::Value& pointLimits, const Json::Value& projectLimits)
{
    if (m_analyser != nullptr)
        m_analyser->SetPointLimits(GetPointId(), pointLimits, projectLimits);
}

void DataBuffer::SetSensor(std::uint32_t index, SensorSettings sensor)
{
    auto& sensors = m_liveChannels.sensors;
    // Slots skipped by the index get default records: index 3 in a list of one sensor makes four,
    // with 1 and 2 at their defaults. The cast comes before the addition so that the largest
    // 32-bit index does not wrap to 0 where size_t is 64 bits wide.
    if (sensors.size() < static_cast<std::size_t>(index) + 1)
        sensors.resize(static_cast<std::size_t>(index) + 1, SensorSettings::Default());
    sensors[index] = std::move(sensor);
}

void DataBuffer::SetChannel(std::uint32_t index, DcSensorSettings channel)
{
    auto& channels = m_liveChannels.dcChannels;
    if (channels.size() < static_cast<std::size_t>(index) + 1)
        channels.resize(static_cast<std::size_t>(index) + 1, DcSensorSettings::Default());
    channels[index] = std::move(channel);
}

// A null buffer or one without a condition also removes an earlier link, and the result is false.
bool DataBuffer::SetLinked(DataBuffer* conditionBuffer)
{
    if (conditionBuffer != nullptr && conditionBuffer->GetCondition() != nullptr) {
        m_conditionBuffer = conditionBuffer;
        return true;
    }
    m_conditionBuffer = nullptr;
    return false;
}

bool DataBuffer::SetStatusSource(DataBuffer* thresholdBuffer)
{
    m_thresholdBuffer = thresholdBuffer;
    return true;
}

// Returns false only when an open, writable file did not take the block; the block stays current
// in memory even then. ImportFile therefore puts the values into the arrays before this call.
bool DataBuffer::SetBlockHeader(const BlockHeader& header, bool counting, bool counted)
{
    m_liveHeader = header;
    if (counted && m_liveHeader.averages == 0)
        m_liveHeader.averages = 1;
    // The short field holds 0 to 255, so 1000 averages are stored there as 255, while the full
    // count stays in averages.
    m_liveHeader.averagesShort = static_cast<std::uint8_t>(std::clamp(m_liveHeader.averages, 0, 255));
    ++m_blockCounter;
    m_filled = 1;
    m_changed = 1;
    m_counting = counting ? 1 : 0;
    if (m_liveValueRecord && counting) {
        // With m_resetTrendOnClear set, a block with a non-zero status empties the live record
        // instead of adding to it.
        if (m_resetTrendOnClear != 0 && m_liveHeader.status != 0)
            EmptyLiveValueRecord();
        else
            UpdateValueRecord();
    }
    // Without a writable file the block waits in memory, marked unsaved, and this counts as
    // success.
    if (!m_dataFile->IsOpen() || m_dataFile->IsReadOnly()) {
        m_unsaved = 1;
        return true;
    }
    // A failed append leaves the file at its length before the block (the data file cuts it
    // back) and notes the failure on the continuous-saving clock.
    if (WriteLiveBlock(counting))
        return true;
    GetIntervalClock().SetWriteFailed(true);
    return false;
}

// Sets the same marks as SetBlockHeader for a counting block, but leaves the header and the value
// record alone and writes nothing.
void DataBuffer::MarkNewBlock()
{
    ++m_blockCounter;
    m_filled = 1;
    m_changed = 1;
    m_counting = 1;
}

void DataBuffer::SummarizeBlock()
{
    if (m_filled == 0)
        return;
    MeasSettings& settings = GetMeasSettings();
    settings.flags = m_liveHeader.status != 0 ? 3 : 1;
    settings.SetBufferValues(settings.currentValues);
    FillSummary(settings.currentValues);
}

void DataBuffer::FillSummary(ReadingSummary& summary) const
{
    // Only time, speed and status come from the header here; the three values stay marked as
    // missing.
    summary = MakeReadingSummary(m_liveHeader, NoValue(), NoValue(), NoValue());
}

void DataBuffer::FillSummaryFrom(ReadingSummary& summary, const BlockEntry& entry) const
{
    summary = MakeReadingSummary(entry.header, NoValue(), NoValue(), NoValue());
}

void DataBuffer::CopyViewState(const DataBuffer* other)
{
    if (other == nullptr || other->GetLiveSettings().dataType != GetLiveSettings().dataType)
        return;
    m_viewState = other->m_viewState;
}

}  // namespace k6120
