/*
 * Answers questions about a DataBuffer's present contents: default line count, running minimum and
 * maximum, value ids, history series, the summary to show, and the limits, alarms and borders that
 * come from the analyser. Most methods only gather the buffer's state and pass it to a free
 * function or to the analyser, which holds the actual rule. The counters at the end read enable
 * bytes straight from a record buffer's store. No function here takes the buffer's lock itself.
 */
#include "buffers/BufferHelpers.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"

#include <stdexcept>

namespace k6120 {

namespace {

// The value store of the single-value kinds, whose values are followed by minimum and maximum.
ValueKindStore* ValuesOf(DataBuffer& buffer)
{
    // The first cast fails for a buffer outside the DataBufferKind family, the second for a kind
    // with another store. Either way the result is null and the callers do nothing.
    auto* kind = dynamic_cast<DataBufferKind*>(&buffer);
    return kind != nullptr ? dynamic_cast<ValueKindStore*>(&kind->Store()) : nullptr;
}

}  // namespace

std::int32_t DataBuffer::DefaultLineCount() const
{
    // The header is dereferenced without a test, so a current header must be set before this is
    // called.
    return DefaultLineCountFor(m_filled != 0, m_currentHeader->speed, AbscissaUnit(m_abscissaKind).GetQuantity(),
                               m_viewState.step, m_viewState.min, m_viewState.max);
}

void DataBuffer::TrackMinMax(double value)
{
    // Static layout: value, minimum, maximum.
    if (ValueKindStore* store = ValuesOf(*this)) {
        TrackMinMaxValues(value, m_currentHeader->averages, store->values[1], store->values[2]);
    }
}

void DataBuffer::TrackMinMaxAps(double value)
{
    // Aps and Smax: two values, minimum, maximum.
    if (ValueKindStore* store = ValuesOf(*this)) {
        // The extremes sit one slot later than in TrackMinMax. Using that method on this layout
        // would treat the phase in slot 1 as the minimum.
        TrackMinMaxValues(value, m_currentHeader->averages, store->values[2], store->values[3]);
    }
}

bool DataBuffer::IsBlockedBySpeed(double speed) const { return GetMeasSettings().SpeedOutOfRange(speed); }

bool DataBuffer::IsForceAccelerationPair() const
{
    const auto& sensors = GetCurrentChannels().sensors;
    // A missing sensor is replaced by the default settings, so the pair test gets two valid
    // pointers even with an empty sensor list.
    const SensorSettings& first = !sensors.empty() ? sensors[0] : SensorSettings::Default();
    const SensorSettings& second = sensors.size() > 1 ? sensors[1] : SensorSettings::Default();
    return k6120::IsForceAccelerationPair(&first, &second);
}

std::uint32_t DataBuffer::GetValueId(std::uint32_t index) const
{
    // An index past the end gives 0. With the list {1}, index 0 gives 1 and index 1 gives 0.
    return index < m_valueIds.size() ? m_valueIds[index] : 0;
}

std::uint32_t DataBuffer::GetValueCount(bool all) const
{
    return CountValues(all, static_cast<std::uint32_t>(m_valueArrays.size()),
                       static_cast<std::uint32_t>(m_secondValueArrays.size()), m_historyValueRecord != nullptr,
                       m_historyValueRecord != nullptr ? ValueRecordSize() : 0, HasExtraSeries());
}

const double* DataBuffer::GetValueSeries(std::uint32_t index) const
{
    if (!m_historyValueRecord) {
        return nullptr;
    }
    // The mapping takes the same array count, extra-series flag and record size as GetValueCount,
    // so the two must change together for an index to mean the same series.
    const ValueSeriesRef ref = MapValueSeries(index, static_cast<std::uint32_t>(m_valueArrays.size()),
                                              HasExtraSeries(), ValueRecordSize());
    std::span<const double> series;
    if (ref.source == ValueSeriesRef::Source::Speeds) {
        series = m_historyValueRecord->GetSpeeds();
    } else if (ref.source == ValueSeriesRef::Source::Series) {
        series = m_historyValueRecord->GetValues(static_cast<std::int32_t>(ref.index));
    } else {
        return nullptr;
    }
    // The span's length is dropped here. The pointer is borrowed from the history record, and the
    // caller must know from elsewhere how many values it may read.
    return series.data();
}

std::uint8_t* DataBuffer::GetFirstByteArray() const { return m_byteArrays.empty() ? nullptr : m_byteArrays[0]; }

ReadingSummary DataBuffer::GetShownSummary() const
{
    const MeasSettings& settings = GetMeasSettings();
    const ReadingSummary& own = settings.currentValues;
    // The buffer's own reading counts only if it belongs to the block on show. With a header time
    // stamp of 500 and own.time of 400 the effective values are returned instead; an empty buffer
    // skips the time test.
    if (own.IsUsable() && (m_filled == 0 || own.time == m_currentHeader->timeStamp)) {
        return own;
    }
    return settings.EffectiveValues();
}

Json::Value DataBuffer::GetPointLimits() const
{
    return m_analyser != nullptr ? m_analyser->GetPointLimits(GetPointId()) : Json::Value();
}

Json::Value DataBuffer::GetProjectAlarms() const
{
    return m_analyser != nullptr ? m_analyser->GetProjectAlarms() : Json::Value();
}

void DataBuffer::LoadBorders()
{
    // Each early return leaves the previous border list in place; it is not cleared.
    if (m_analyser == nullptr) {
        return;
    }
    SignalSet* set = GetMainSignalSet();
    if (set == nullptr) {
        return;
    }
    std::vector<std::wstring> names = m_analyser->GetPointBorders(GetPointId());
    if (names.empty()) {
        return;
    }
    auto list = std::make_shared<BorderList>();
    list->names = std::move(names);
    list->set = set;
    list->lineStep = GetCurrentSettings().GetAxisStep();
    list->defaultLineCount = DefaultLineCount();
    // The list is published only once it is complete, so whoever still shares the old one keeps it
    // unchanged.
    m_borderList = std::move(list);
}

MarkerLine* DataBuffer::GetKeyedItem(std::int32_t page, std::int32_t kind)
{
    // Uses find, so asking for an unknown page does not create an entry. Both failures throw, and
    // null is never returned; if two lines have the same kind, the first one wins.
    const auto list = m_markerLines.find(page);
    if (list == m_markerLines.end()) {
        throw std::out_of_range("DataBuffer::GetKeyedItem: no marker lines on the page");
    }
    for (MarkerLine& line : list->second.Lines()) {
        if (line.kind == kind) {
            return &line;
        }
    }
    throw std::out_of_range("DataBuffer::GetKeyedItem: no marker line of the kind");
}

std::uint32_t CountChannels(const DataBufferRecord& record)
{
    // The unchecked cast relies on the DataBufferRecord constructor, which creates a RecordStore.
    const auto& store = static_cast<const RecordStore&>(record.Store());
    std::uint32_t enabled = 0;
    for (const auto& description : store.descriptions) {
        // The first byte is the enable flag, and any nonzero value counts once: first bytes 1, 0,
        // 2, 0 give 2.
        enabled += description[0] != 0 ? 1U : 0U;
    }
    return enabled;
}

std::uint32_t CountExtraChannels(const DataBufferRecord& record)
{
    const auto& store = static_cast<const RecordStore&>(record.Store());
    std::uint32_t enabled = 0;
    for (const auto& entry : store.entries) {
        enabled += entry[0] != 0 ? 1U : 0U;
    }
    return enabled;
}

bool HasSpeedChannel(const DataBufferRecord& record)
{
    return static_cast<const RecordStore&>(record.Store()).lastEntry[0] != 0;
}

const MeasSettings& GetBufferMeasurement(const std::unique_ptr<DataBuffer>& holder)
{
    // The holder must not be empty, and the returned reference must not outlive the buffer.
    return holder->GetMeasSettings();
}

}  // namespace k6120
