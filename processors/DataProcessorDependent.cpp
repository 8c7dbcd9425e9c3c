#include "processors/DataProcessorDependent.hpp"

#include "buffers/DataBuffer.hpp"
#include "utils/Logger.hpp"

#include <algorithm>

bool DataProcessorDependent::IsDependentOn(const DataProcessor& other) const
{
    if (DataProcessor::IsDependentOn(other)) {
        return true;
    }
    const k6120::DataBuffer* buffer = other.GetBuffer();
    const bool direct = buffer != nullptr && IsDependentOnBuffer(buffer);
    for (const DataProcessor* p : m_dependencyProcessors) {
        if (direct || p == &other) {
            if (m_cellLogger != nullptr) {
                m_cellLogger->WriteFormatted(0, L"Is dependent on %d (direct)", static_cast<int>(other.GetHeader().pointId));
            }
            return true;
        }
        // A chain never loops back here: the module refuses processors that depend on each other.
        if (p != this && p->IsDependentOn(other)) {
            if (m_cellLogger != nullptr) {
                m_cellLogger->WriteFormatted(0, L"Is dependent on %d (indirect)", static_cast<int>(other.GetHeader().pointId));
            }
            return true;
        }
    }
    return direct;
}

void DataProcessorDependent::AddDependencyProcessor(DataProcessor* processor)
{
    if (processor != nullptr && processor != this &&
        std::find(m_dependencyProcessors.begin(), m_dependencyProcessors.end(), processor) == m_dependencyProcessors.end()) {
        m_dependencyProcessors.push_back(processor);
    }
}

void DataProcessorDependent::UpdateState()
{
    if (m_dependencyProcessors.empty()) {
        return;
    }
    bool complete = true;
    bool stopped = false;
    bool blocked = true;
    for (const DataProcessor* p : m_dependencyProcessors) {
        complete = complete && p->IsComplete();
        stopped = stopped || p->IsStopped();
        blocked = blocked && p->WasBlocked();
    }
    m_readingComplete = complete ? 1 : 0;
    m_statusStop = stopped ? 1 : 0;
    m_blocked = blocked ? 1 : 0;
}

void DataProcessorDependent::BeginReading(const DataProcessorTiming* timing)
{
    if (m_dependencyProcessors.empty()) {
        DataProcessor::BeginReading(timing);
        return;
    }
    if (timing != nullptr) {
        m_timing = timing;
    }
    UpdateState();
}

bool DataProcessorDependent::IsIdle() const
{
    if (m_dependencyProcessors.empty()) {
        return DataProcessor::IsIdle();
    }
    return std::all_of(m_dependencyProcessors.begin(), m_dependencyProcessors.end(),
                       [](const DataProcessor* p) { return p->IsIdle(); });
}

std::uint32_t DataProcessorDependent::ProgressCount() const
{
    return m_dependencyProcessors.empty() ? 0 : m_dependencyProcessors.front()->ProgressCount();
}

const DataProcessor* DataProcessorDependent::GetPrimary() const
{
    return m_dependencyProcessors.empty() ? this : m_dependencyProcessors.front();
}

void DataProcessorDependent::AddDependency(k6120::DataBuffer* buffer, bool required)
{
    if (buffer == nullptr || IsDependentOnBuffer(buffer)) {
        return;
    }
    m_dependencies.push_back({buffer, buffer->GetBlockCounter(), required});
}

bool DataProcessorDependent::IsDependentOnBuffer(const k6120::DataBuffer* buffer) const
{
    return std::any_of(m_dependencies.begin(), m_dependencies.end(), [buffer](const Dependency& d) { return d.buffer == buffer; });
}

void DataProcessorDependent::AfterBlock()
{
    // The dependencies are measured on this thread, just before this call: no lock is needed to
    // read their counters. A block that is still averaging does not count as a new reading.
    const bool anyRequired = std::any_of(m_dependencies.begin(), m_dependencies.end(), [](const Dependency& d) { return d.required; });
    const bool fresh = anyRequired && std::all_of(m_dependencies.begin(), m_dependencies.end(), [](const Dependency& d) {
                           return !d.required || (d.buffer->GetBlockCounter() != d.combinedCounter && d.buffer->IsReadingDone());
                       });
    if (fresh) {
        for (Dependency& d : m_dependencies) {
            d.combinedCounter = d.buffer->GetBlockCounter();
        }
        OnDependenciesUpdated();
    }
    UpdateState();
}

void DataProcessorDependentEx::ResolveSources()
{
    if (m_maker == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < DependencyCount(); ++i) {
        if (IsRequiredDependency(i)) {
            AddDependencyProcessor(m_maker->FindProcessorByBuffer(DependencyBuffer(i)));
        }
    }
}

void DataProcessorDependentEx::SetMaker(const DataProcessorTiming* timing)
{
    // The module is handed over as its timing context; the cast only recovers its other face.
    m_maker = dynamic_cast<HiddenMeasurementMaker*>(const_cast<DataProcessorTiming*>(timing));
}

k6120::DataBuffer* DataProcessorDependentEx::CreateDependency(const k6120::DataCellTypeParam& settings, ErrorList& errors,
                                                               bool required, double thresholdLevel)
{
    if (m_maker == nullptr) {
        return nullptr;
    }
    int code = 0;
    k6120::DataBuffer* buffer = nullptr;
    if (!required) {
        buffer = m_maker->GetOptionalInternalBuffer(settings, thresholdLevel, code, errors, m_initConditions);
    } else if (thresholdLevel > 0.0) {
        buffer = m_maker->GetInternalBufferWithThreshold(settings, thresholdLevel, code, errors, m_initConditions);
    } else {
        buffer = m_maker->GetInternalBuffer(settings, code, errors, m_initConditions);
    }
    if (buffer != nullptr) {
        AddDependency(buffer, required);
    }
    return buffer;
}
