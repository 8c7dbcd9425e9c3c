/*
 * Adapts the analyser's data object to the interface through which the graph window reads and
 * edits measurements. Edits and history queries pass straight to the held AnalyzerData reference,
 * which must outlive this object, with ids cast between unsigned and signed. The two set getters
 * instead refill a member vector with borrowed buffer pointers and hand out its address, so a
 * later call of the same getter rewrites the list a caller still holds.
 */
#pragma once

#include "graphs/CGraphWnd.hpp"
#include "jobs/MeasurementSet.hpp"
#include "projects/AnalyzerData.hpp"

#include <cstdint>
#include <vector>

// The analyser's live data as the graph window sees it: the actual set's buffers in their order
// and the history set beside them.
class AnalyserGraphSource : public k6120::GraphDataSource {
public:
    explicit AnalyserGraphSource(k6120::AnalyzerData& data) : m_data(data) {}

    const std::vector<k6120::DataBuffer*>* GetActualSet() override { return Collect(m_data.GetActualSet(), m_actual); }
    const std::vector<k6120::DataBuffer*>* GetHistorySet() override
    {
        return Collect(m_data.GetHistorySet(), m_history);
    }
    k6120::DataBuffer* AddMeasurement(const k6120::MeasDefinition& definition, std::uint32_t afterId, int option1,
                                      int option2) override
    {
        (void)option1, (void)option2;
        return m_data.AddMeasurement(definition.content.settings, static_cast<std::int32_t>(afterId),
                                     definition.Name());
    }
    void DeleteMeasurement(std::uint32_t id) override { m_data.RemoveMeasurement(static_cast<std::int32_t>(id)); }
    k6120::DataBuffer* ReplaceMeasurement(const k6120::MeasDefinition& definition, k6120::DataBuffer* old,
                                          int option) override
    {
        (void)option;
        // Without an old buffer there is no id to look up, so nothing changes.
        if (old == nullptr) {
            return nullptr;
        }
        const auto id = static_cast<std::int32_t>(old->GetDefinition().id);
        // The settings change under the same id, so the caller gets its own pointer back, not a
        // new buffer.
        m_data.SetChildMeasurementSettings(id, definition.content.settings);
        return old;
    }
    void SwapMeasurements(std::uint32_t a, std::uint32_t b) override
    {
        m_data.SwapMeasurements(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
    }
    void GetHistoryRange(std::uint64_t& first, std::uint64_t& last) override
    {
        m_data.GetHistoryTimeRange(first, last);
    }
    bool GetPreviousHistoryTime(std::uint64_t time, std::uint64_t& result) override
    {
        result = m_data.PrevHistoryTime(time);
        // Zero or a time not strictly earlier means there is no previous entry; result is written
        // even then.
        return result != 0 && result < time;
    }
    bool GetNextHistoryTime(std::uint64_t time, std::uint64_t& result) override
    {
        result = m_data.NextHistoryTime(time);
        return result > time && result != UINT64_MAX;
    }

private:
    static const std::vector<k6120::DataBuffer*>* Collect(const k6120::MeasurementSet* set,
                                                          std::vector<k6120::DataBuffer*>& out)
    {
        // A missing set gives null, whereas a set without buffers gives an empty list.
        if (set == nullptr) {
            return nullptr;
        }
        out.clear();
        for (const auto& buffer : set->GetBuffers()) {
            out.push_back(buffer.get());
        }
        return &out;
    }

    k6120::AnalyzerData& m_data;
    std::vector<k6120::DataBuffer*> m_actual;
    std::vector<k6120::DataBuffer*> m_history;
};
