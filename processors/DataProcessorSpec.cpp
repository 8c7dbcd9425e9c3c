#include "processors/DataProcessorSpec.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

DataProcessorSpec::DataProcessorSpec() = default;
DataProcessorSpec::~DataProcessorSpec() = default;

bool DataProcessorSpec::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_spec = dynamic_cast<k6120::DataBufferSpec*>(&buffer);
    return m_spec != nullptr;
}

bool DataProcessorSpec::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_spec == nullptr || m_acChannels.empty() || m_lineCount == 0) {
        return false;
    }
    ChannelInputRecord record;
    record.channel = m_acChannels.front();
    record.sampleRate = router.GetSampleRate();
    record.gain = m_acGain.front();
    record.offset = m_acOffset.front();
    m_input = router.CreateInput(record);
    if (m_input == nullptr) {
        return false;
    }
    // 2.56 samples per line, rounded up to a power of two.
    int order = 1;
    while ((1U << order) * 100U < m_lineCount * 256U) {
        ++order;
    }
    m_blockLength = 1U << order;
    m_fft = std::make_unique<SignalAnalysis::IppFftR>(order);
    m_window.SetHanning(static_cast<int>(m_blockLength));
    m_samples.assign(m_blockLength, 0.0);
    m_work.assign(m_blockLength, 0.0);
    m_output.assign(static_cast<std::size_t>(m_fft->GetOutputLength()), 0.0);
    m_powerSum.assign(m_lineCount, 0.0);
    const std::uint32_t* averages = m_buffer->GetLiveSettings().GetNumAvgConst();
    m_targetAverages = averages != nullptr && *averages > 0 ? *averages : 1;
    m_triggerGate.Setup(true, 0, m_blockLength);
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

void DataProcessorSpec::FreeWorkArrays()
{
    m_input = nullptr;
    m_fft.reset();
    m_samples.clear();
    m_work.clear();
    m_output.clear();
    m_powerSum.clear();
    m_collected = 0;
}

void DataProcessorSpec::RestartAveraging()
{
    m_collected = 0;
    m_averages = 0;
    std::fill(m_powerSum.begin(), m_powerSum.end(), 0.0);
    m_triggerGate.Reset();
}

void DataProcessorSpec::ProcessSample()
{
    if (m_input == nullptr || !m_input->HasSample() || IsComplete() || m_samples.empty()) {
        return;
    }
    m_samples[m_collected++] = m_input->GetSample();
    if (m_collected == m_blockLength) {
        m_collected = 0;
        ComputeBlock();
    }
}

void DataProcessorSpec::ComputeBlock()
{
    const double* weights = m_window.GetValues();
    for (std::uint32_t i = 0; i < m_blockLength; ++i) {
        m_work[i] = m_samples[i] * weights[i];
    }
    if (!m_fft->Forward(m_work.data(), m_output.data())) {
        return;
    }
    const double n = static_cast<double>(m_blockLength);
    const std::uint32_t lines = std::min<std::uint32_t>(m_lineCount, m_blockLength / 2);
    for (std::uint32_t k = 0; k < lines; ++k) {
        const double magnitude = std::hypot(m_output[2 * k], m_output[2 * k + 1]) / n * (k == 0 ? 1.0 : std::sqrt(2.0));
        m_powerSum[k] += magnitude * magnitude;
    }
    ++m_averages;
    m_header.averages = static_cast<std::int32_t>(m_averages);
    if (m_averages < m_targetAverages) {
        return;
    }
    {
        std::lock_guard guard(m_buffer->Mutex());
        std::vector<double>& values = m_spec->Arrays().values;
        const std::size_t count = std::min<std::size_t>(values.size(), m_powerSum.size());
        for (std::size_t k = 0; k < count; ++k) {
            values[k] = std::sqrt(m_powerSum[k] / m_averages);
        }
        MergeChannelStatus();
        m_blockStored = 1;
        m_readingComplete = 1;
        StoreResult(true, false);
    }
    if (m_onlineCell) {
        m_onlineCell->OnNewData();
    }
    RestartAveraging();
}
