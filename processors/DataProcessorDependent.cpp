#include "processors/DataProcessorDependent.hpp"

#include "buffers/DataBuffer.hpp"

#include <algorithm>

bool DataProcessorDependent::IsDependentOn(const DataProcessor& other) const
{
    const k6120::DataBuffer* buffer = other.GetBuffer();
    return buffer != nullptr && std::any_of(m_dependencies.begin(), m_dependencies.end(),
                                            [buffer](const Dependency& d) { return d.buffer == buffer; });
}

void DataProcessorDependent::AddDependency(k6120::DataBuffer* buffer)
{
    if (buffer == nullptr || IsDependentOnBuffer(buffer)) {
        return;
    }
    m_dependencies.push_back({buffer, buffer->GetBlockCounter()});
}

bool DataProcessorDependent::IsDependentOnBuffer(const k6120::DataBuffer* buffer) const
{
    return std::any_of(m_dependencies.begin(), m_dependencies.end(), [buffer](const Dependency& d) { return d.buffer == buffer; });
}

void DataProcessorDependent::AfterBlock()
{
    if (m_dependencies.empty()) {
        return;
    }
    // The dependencies are measured on this thread, just before this call: no lock is needed to
    // read their counters. A block that is still averaging does not count as a new reading.
    for (const Dependency& d : m_dependencies) {
        if (d.buffer->GetBlockCounter() == d.combinedCounter || !d.buffer->IsReadingDone()) {
            return;
        }
    }
    for (Dependency& d : m_dependencies) {
        d.combinedCounter = d.buffer->GetBlockCounter();
    }
    OnDependenciesUpdated();
}

void DataProcessorDependentEx::SetMaker(const DataProcessorTiming* timing)
{
    // The module is handed over as its timing context; the cast only recovers its other face.
    m_maker = dynamic_cast<HiddenMeasurementMaker*>(const_cast<DataProcessorTiming*>(timing));
}

k6120::DataBuffer* DataProcessorDependentEx::CreateDependency(const k6120::DataCellTypeParam& settings, ErrorList& errors)
{
    if (m_maker == nullptr) {
        return nullptr;
    }
    int code = 0;
    k6120::DataBuffer* buffer = m_maker->GetInternalBuffer(settings, code, errors, m_initConditions);
    if (buffer != nullptr) {
        AddDependency(buffer);
    }
    return buffer;
}
