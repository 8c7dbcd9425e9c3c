/*
 * Owns a single result buffer and guards header updates and change queries with the buffer's own
 * mutex. Before CreateBuffer and after ReleaseBuffer, HasNewData is false and CopyHeader drops the
 * header.
 */
#include "analysis/VerdixScreenData.hpp"

#include "buffers/BufferFactory.hpp"
#include "settings/MeasSettings.hpp"

#include <mutex>

namespace SignalAnalysis {

void VerdixScreenData::CreateBuffer(const k6120::DataCellTypeParam& definition)
{
    k6120::MeasSettings settings;
    settings.definition = definition;
    // Set on the local copy, so the caller's definition stays as it was.
    settings.definition.dataType = k6120::DATA_TYPE_VERDIX;
    k6120::ResetDataBufferFromSettings(m_buffer, settings, 0);
}

bool VerdixScreenData::HasNewData() const
{
    if (!m_buffer) {
        return false;
    }
    const std::lock_guard<std::recursive_mutex> lock(m_buffer->Mutex());
    return m_buffer->IsChanged();
}

void VerdixScreenData::CopyHeader(const k6120::BlockHeader& header)
{
    if (!m_buffer) {
        return;
    }
    const std::lock_guard<std::recursive_mutex> lock(m_buffer->Mutex());
    m_buffer->SetBlockHeader(header, false, false);
}

std::vector<k6120::DataBuffer*> VerdixScreenData::ListBuffers() const
{
    if (!m_buffer) {
        return {};
    }
    // Ownership stays here: the pointer dangles once the buffer is released.
    return {m_buffer.get()};
}

}  // namespace SignalAnalysis
