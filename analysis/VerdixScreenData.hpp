#pragma once

#include "buffers/DataBuffer.hpp"

#include <memory>
#include <vector>

namespace k6120 {
struct BlockHeader;
struct DataCellTypeParam;
}  // namespace k6120

// The data of the Verdix screen: its own Verdix result buffer (measurement type 23), made from
// the default measurement record with the screen's definition, and the list of buffers it shows.
namespace SignalAnalysis {

class VerdixScreenData {
public:
    // Replaces the buffer with a fresh one for the definition (forced to the Verdix type).
    void CreateBuffer(const k6120::DataCellTypeParam& definition);
    void ReleaseBuffer() { m_buffer.reset(); }

    // The buffer's new-data flag, read under its lock; false without a buffer.
    bool HasNewData() const;
    // The result's header block into the buffer, under its lock, as a new block.
    void CopyHeader(const k6120::BlockHeader& header);
    // The one buffer, or an empty list.
    std::vector<k6120::DataBuffer*> ListBuffers() const;

    k6120::DataBuffer* Buffer() const { return m_buffer.get(); }

private:
    std::unique_ptr<k6120::DataBuffer> m_buffer;
};

}  // namespace SignalAnalysis
