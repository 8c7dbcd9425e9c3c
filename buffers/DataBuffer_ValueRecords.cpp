#include "buffers/DataBuffer.hpp"

#include "buffers/ValueTrend.hpp"

// The buffer's two value records: the live one fed block by block and the history one filled
// from the stored blocks. The kinds say how many values they keep and write them.
namespace k6120 {

void DataBuffer::CreateValueRecord(std::uint32_t keep, std::uint32_t capacity, std::uint8_t resetTrendOnClear)
{
    std::lock_guard guard(m_lock);
    m_liveValueRecord.reset();
    m_resetTrendOnClear = resetTrendOnClear;
    const std::uint32_t count = HasValueRecord();
    if (count > 0) {
        auto record = std::make_shared<ValueTrend>();
        record->Create(keep, capacity, count);
        m_liveValueRecord = std::move(record);
    }
}

void DataBuffer::CreateHistoryValueRecord(std::uint64_t origin)
{
    std::lock_guard guard(m_lock);
    m_historyValueRecord.reset();
    const std::uint32_t count = ValueRecordSize();
    if (count > 0) {
        auto record = std::make_shared<ValueTrend>();
        record->CreateAt(1, static_cast<std::uint32_t>(m_history.Count()), count, origin);
        m_historyValueRecord = std::move(record);
        FillValueRecord();
    }
}

void DataBuffer::GetValueRecordWindow(std::uint64_t& start, std::uint64_t& end, double& startSeconds,
                                      double& endSeconds, std::int64_t window) const
{
    std::lock_guard guard(m_lock);
    // The trend graphs scroll the live record; a buffer without one shows its history record.
    const std::shared_ptr<ValueTrend>& record = m_liveValueRecord ? m_liveValueRecord : m_historyValueRecord;
    if (record) {
        record->GetWindow(start, end, startSeconds, endSeconds, window);
    }
}

void DataBuffer::EmptyLiveValueRecord()
{
    if (m_liveValueRecord) {
        m_liveValueRecord->Clear();
    }
}

std::uint32_t DataBuffer::GetHistoryValueCount() const
{
    return m_historyValueRecord ? m_historyValueRecord->GetSampleCount() : 0;
}

const std::uint64_t* DataBuffer::GetHistoryValueTimes() const
{
    return m_historyValueRecord ? m_historyValueRecord->GetTimesData() : nullptr;
}

}  // namespace k6120
