#include "processors/DataProcessorUltrasound.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "units/NoValue.hpp"

#include <cmath>
#include <mutex>

namespace {

// The level's reference: 0.001 of the measurement's unit is 0 dB.
constexpr double LEVEL_REFERENCE = 0.001;

}  // namespace

double UltrasoundLevel(double value)
{
    if (!k6120::HasValue(value) || !(value > 0.0) || !std::isfinite(value)) {
        return k6120::NoValue();
    }
    return 20.0 * std::log10(value / LEVEL_REFERENCE);
}

DataProcessorUltrasound::DataProcessorUltrasound() = default;

DataProcessorUltrasound::~DataProcessorUltrasound()
{
    m_second.reset();
    m_first.reset();
}

bool DataProcessorUltrasound::Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings)
{
    m_second.reset();
    m_first.reset();
    m_ultrasound = dynamic_cast<k6120::DataBufferUltrasound*>(&buffer);
    if (m_ultrasound == nullptr) {
        return false;
    }
    m_first = std::make_unique<DataProcessorWideband>();
    m_second = std::make_unique<DataProcessorWideband>();
    k6120::DataBuffer* first = m_ultrasound->SubBuffer(0);
    k6120::DataBuffer* second = m_ultrasound->SubBuffer(1);
    if (first == nullptr || !m_first->Bind(*first, nullptr, status, errors, warnings, m_initConditions)) {
        return false;
    }
    return second != nullptr && m_second->Bind(*second, nullptr, status, errors, warnings, m_initConditions);
}

bool DataProcessorUltrasound::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_first == nullptr || m_second == nullptr) {
        return false;
    }
    if (!m_first->VisitInputs(m_timing, router) || !m_second->VisitInputs(m_timing, router)) {
        return false;
    }
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    m_blockStored = 0;
    m_readingComplete = 1;
    // The value processors are no children of this one: nothing else starts their first reading
    // (later ones start when a result is combined).
    for (DataProcessorWideband* sub : {m_first.get(), m_second.get()}) {
        sub->BeginReading(nullptr);
    }
    return true;
}

void DataProcessorUltrasound::RestartAveraging()
{
    m_triggerGate.Reset();
    if (m_first != nullptr) {
        m_first->RestartAveraging();
    }
    if (m_second != nullptr) {
        m_second->RestartAveraging();
    }
}

void DataProcessorUltrasound::ProcessSample()
{
    if (m_first == nullptr || m_second == nullptr) {
        return;
    }
    m_first->ProcessSample();
    const bool firstReady = m_first->IsResultReady();
    m_second->ProcessSample();
    if (!m_second->IsResultReady() || !firstReady) {
        return;
    }
    ComputeResult();
}

void DataProcessorUltrasound::AfterBlock()
{
    if (m_first != nullptr) {
        m_first->AfterBlock();
    }
    if (m_second != nullptr) {
        m_second->AfterBlock();
    }
    DataProcessor::AfterBlock();
}

void DataProcessorUltrasound::ComputeResult()
{
    MergeChannelStatus();
    double level = k6120::NoValue();
    {
        k6120::DataBuffer& first = *m_ultrasound->SubBuffer(0);
        std::lock_guard guard(first.Mutex());
        m_header.speed = first.GetLiveHeader().speed;
        m_header.status |= first.GetLiveHeader().status;
        if (auto* value = dynamic_cast<k6120::DataBufferStatic*>(&first)) {
            level = UltrasoundLevel(value->Value());
        }
    }
    double second = k6120::NoValue();
    {
        k6120::DataBuffer& buffer = *m_ultrasound->SubBuffer(1);
        std::lock_guard guard(buffer.Mutex());
        m_header.status |= buffer.GetLiveHeader().status;
        if (auto* value = dynamic_cast<k6120::DataBufferStatic*>(&buffer)) {
            second = value->Value();
        }
    }
    m_blockStored = 1;
    m_readingComplete = 1;
    {
        std::lock_guard guard(m_ultrasound->Mutex());
        m_ultrasound->Values()[0] = level;
        m_ultrasound->Values()[1] = second;
        StoreResult(m_readingComplete != 0, true);
    }
    if (m_onlineCell && m_readingComplete != 0) {
        m_onlineCell->OnNewData();
    }
    RestartAveraging();
    for (DataProcessorWideband* sub : {m_first.get(), m_second.get()}) {
        sub->GetTriggerGate().state = m_triggerGate.state;
        sub->BeginReading(m_timing);
    }
}

void DataProcessorUltrasound::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.size() < OverallValueCount() || m_ultrasound == nullptr) {
        return;
    }
    values[0] = k6120::ThresholdValue{m_ultrasound->Values()[0], 0.0};
    values[1] = k6120::ThresholdValue{m_ultrasound->Values()[1], 0.0};
}
