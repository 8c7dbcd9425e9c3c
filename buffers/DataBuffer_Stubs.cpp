#include "buffers/DataBuffer.hpp"

#include "utils/Logger.hpp"

// Stand-in bodies of DataBuffer operations whose real definitions belong to other files of this
// folder that are not in yet (the factory, clearing). Each section goes when its real file
// comes in: a duplicate symbol at link time points here. Clear and ResetChannels are complete; the others do the harmless thing.
namespace k6120 {

// ---- clearing ----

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
