#include "processors/DataProcessorWideband.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/OverallDetectors.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr std::uint32_t DEFAULT_BLOCK = 4096;

std::unique_ptr<SignalAnalysis::AvgStat<double>> StatFromSettings(const k6120::DataCellTypeParam& settings,
                                                                  const std::int32_t* detection)
{
    const std::int32_t* averaging = settings.GetStatAvgConst();
    return SignalAnalysis::CreateAvgStatFromSettings(settings.GetNumAvgConst(), averaging, detection,
                                                     SignalAnalysis::GetFloatingAverages());
}

}  // namespace

// ---- overall value --------------------------------------------------------------------------------

bool DataProcessorWideband::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_static != nullptr;
}

void DataProcessorWideband::FreeWorkArrays()
{
    m_input = nullptr;
    m_preTrigger = PreTriggerRing{};
    m_preTriggerBlock.clear();
}

bool DataProcessorWideband::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_static == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const double rate = router.GetSampleRate();
    ChannelInputRecord record;
    record.channel = m_acChannels.front();
    record.sampleRate = rate;
    record.integrationOrder = m_acOrder.empty() ? 0 : m_acOrder.front();
    m_input = router.CreateInput(record);
    if (m_input == nullptr) {
        return false;
    }
    const k6120::DetectTypes* detection = settings.GetDetectTypeConst();
    m_detector = detection != nullptr ? static_cast<std::uint32_t>(*detection) : 0;

    // The block counts the input's samples: the settings' block value is in samples of the
    // measurement's rate. Without a block value the factor stays 1, so the progress never
    // divides by 0.
    std::uint32_t blockLength = DEFAULT_BLOCK;
    std::uint32_t decimation = 1;
    const std::int32_t* blockValue = settings.GetNumSamplesConst();
    const double measurementRate = settings.GetSampleRate();
    if (blockValue != nullptr && *blockValue > 0) {
        const double quotient = measurementRate > 0.0 ? std::trunc(rate / measurementRate) : 1.0;
        decimation = quotient >= 1.0 ? static_cast<std::uint32_t>(quotient) : 1;
        blockLength = decimation * static_cast<std::uint32_t>(*blockValue);
    }
    m_accumulator.Setup(blockLength, decimation);
    m_stat = StatFromSettings(settings, detection);

    std::int32_t triggerPercent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerPercent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, triggerPercent, blockLength);
    const std::int64_t before = static_cast<std::int64_t>(triggerPercent) * blockLength / 100;
    const auto preTrigger =
        triggerPercent > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(before, blockLength - 1)) : 0U;
    m_preTrigger.Setup(preTrigger);
    m_preTriggerBlock.assign(preTrigger, 0.0);

    // Only the g-demod overall value with RMS has a DC mode (its component setting).
    m_dcMode = settings.dataType == 12 && m_detector == DETECTOR_RMS ? static_cast<std::uint32_t>(settings.GetComponentValue()) : 0;

    m_header.inputCode = m_acChannels.front();
    m_scale.Reset();
    if (m_moduleSlot != nullptr && m_acChannels.front() < m_moduleSlot->channels.machineClasses.size()) {
        m_scale.Setup(&settings, &m_moduleSlot->channels.machineClasses[m_acChannels.front()]);
    }
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

void DataProcessorWideband::RestartAveraging()
{
    m_triggerGate.Reset();
    m_preTrigger.Clear();
    m_accumulator.Reset();
    if (m_stat) {
        SignalAnalysis::RestartAvgStat(*m_stat);
    }
}

void DataProcessorWideband::ProcessSample()
{
    if (m_statusStop != 0 || m_blockStored != 0 || m_input == nullptr || !m_input->HasSample()) {
        return;
    }
    TakeSample(m_input->GetSample(), m_input->GetMark() != 0);
}

void DataProcessorWideband::TakeSample(double x, bool mark)
{
    if (m_readingComplete != 0) {
        if (m_preTrigger.active != 0) {
            m_preTrigger.Push(x);
        }
        return;
    }
    if (m_triggerGate.IsOpen()) {
        m_accumulator.Add(x);
    } else if (m_preTrigger.ready != 0 && (m_triggerGate.Update(mark), m_triggerGate.IsOpen())) {
        // The samples before the trigger count into the block, oldest first.
        if (m_preTrigger.active != 0) {
            for (std::uint32_t i = 0; i < m_preTrigger.size; ++i) {
                m_accumulator.Add(m_preTrigger.values[(m_preTrigger.position + i) % m_preTrigger.size]);
            }
            m_preTrigger.Clear();
        }
        m_accumulator.Add(x);
    } else {
        if (m_preTrigger.active != 0) {
            m_preTrigger.Push(x);
        }
        return;
    }
    if (m_accumulator.IsFull()) {
        ComputeValue(m_dcMode);
    }
}

void DataProcessorWideband::ComputeValue(std::uint32_t dcMode)
{
    MergeChannelStatus();
    const double gain = m_acGain.empty() ? 1.0 : m_acGain.front();
    bool known = false;
    const double raw = ComputeDetectorValue(m_accumulator, m_detector, gain, dcMode, known);
    double value = raw;
    const bool complete = SignalAnalysis::AddToAvgStat(*m_stat, value);
    m_header.averages = static_cast<std::int32_t>(m_stat->size > 1 ? m_stat->taken : 1);
    std::uint32_t zone = static_cast<std::uint32_t>(m_header.scaleClass);
    double boundary = 0.0;
    m_scale.Convert(value, zone, boundary);
    m_header.scaleClass = static_cast<std::int32_t>(zone);
    m_header.scaleMark = static_cast<float>(boundary);
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_static->Value() = value;
        if (complete) {
            m_blockStored = 1;
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
        m_buffer->TrackMinMax(raw);
        if (complete) {
            DumpResult();
        }
    }
    if (complete) {
        AnnounceReadingAndRestart();
        return;
    }
    m_accumulator.Reset();
}

void DataProcessorWideband::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0].x = m_static->Value();
        values[0].y = 0.0;
    }
}

// ---- DC value -------------------------------------------------------------------------------------

bool DataProcessorDc::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_static != nullptr;
}

bool DataProcessorDc::Prepare(ChannelRouter&)
{
    m_blockStored = 0;
    m_readingComplete = 1;
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t detection = 1;
    m_stat = StatFromSettings(settings, &detection);
    return !m_dcChannels.empty();
}

void DataProcessorDc::RestartAveraging()
{
    m_triggerGate.Reset();
    if (m_stat) {
        SignalAnalysis::RestartAvgStat(*m_stat);
    }
}

void DataProcessorDc::ProcessSample()
{
    if (m_statusStop != 0 || m_readingComplete != 0 || m_blockStored != 0 || m_timing == nullptr || !m_stat) {
        return;
    }
    // One value per block.
    m_blockStored = 1;
    MergeChannelStatus();
    const double raw = m_timing->GetDcValue(m_dcChannels.front()) * m_dcGain.front() + m_dcOffset.front();
    double value = raw;
    const bool complete = SignalAnalysis::AddToAvgStat(*m_stat, value);
    m_header.averages = static_cast<std::int32_t>(m_stat->size > 1 ? m_stat->taken : 1);
    m_value = value;
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_static->Value() = value;
        if (complete) {
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
        m_buffer->TrackMinMax(raw);
        if (complete) {
            DumpResult();
        }
    }
    if (complete) {
        AnnounceReadingAndRestart();
    }
}

void DataProcessorDc::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0].x = m_value;
        values[0].y = 0.0;
    }
}
