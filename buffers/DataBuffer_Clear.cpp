#include "buffers/DataBuffer.hpp"

#include "utils/Logger.hpp"

// Clearing the current block (flags, the header's reading state, the kind's arrays and, when the
// buffer asks for it, the live value record) and resetting the live channel records.
namespace k6120 {

void DataBuffer::Clear()
{
    m_filled = 0;
    m_unsaved = 0;
    m_pending = 0;
    m_changed = 1;
    m_counting = 0;
    m_liveHeader.averages = 0;
    m_liveHeader.status = 0;
    m_liveHeader.elapsedSeconds = 0;
    if (m_liveValueRecord && m_resetTrendOnClear != 0)
        EmptyLiveValueRecord();
    ResetKind();
}

void DataBuffer::ResetChannels()
{
    const DataCellTypeParam& settings = GetLiveSettings();
    m_liveChannels.sensors.assign(settings.GetAcChannels().size(), SensorSettings::Default());
    m_liveChannels.dcChannels.assign(settings.GetDcChannels().size(), DcSensorSettings::Default());
}

}  // namespace k6120
