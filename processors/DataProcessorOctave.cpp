#include "processors/DataProcessorOctave.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/DerivedTiming.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The time constant spans this many samples of the lowest octave.
constexpr std::uint32_t TIME_CONSTANT_SAMPLES = k6120::OCTAVE_CONSTANT_8;

}  // namespace

OctaveBandLayout OctaveLayoutOf(const k6120::DataCellTypeParam& settings)
{
    OctaveBandLayout layout;
    const k6120::OctResolutions* resolution = settings.GetOctResolutionConst();
    const k6120::OctRanges* range = settings.GetOctRangeConst();
    const std::int32_t r = range != nullptr ? *range : 0;
    layout.bank.bandsPerOctave = k6120::GetResolutionDivisor(resolution != nullptr ? *resolution : 0);
    // The range's exponent counts the octaves, the top one included.
    layout.bank.octaveCount = std::max(k6120::OctaveBlockExponent(r) - 1, 0);
    layout.bank.inputRate = k6120::OctaveSampleRate(r);
    layout.blockLength = static_cast<std::uint32_t>(k6120::OctaveBlockSize(r));
    return layout;
}

bool DataProcessorOctave::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_octave = dynamic_cast<k6120::DataBufferOctave*>(&buffer);
    return m_octave != nullptr;
}

void DataProcessorOctave::FreeWorkArrays()
{
    m_input = nullptr;
    m_block.clear();
    m_block.shrink_to_fit();
    m_fill = 0;
    m_levels.clear();
    m_weights.clear();
    m_timeAverager.Free();
    m_readingAverager.Free();
}

bool DataProcessorOctave::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_octave == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    m_layout = OctaveLayoutOf(settings);
    ChannelInputRecord record;
    record.channel = m_acChannels.front();
    record.sampleRate = m_layout.bank.inputRate;
    record.lowLimit = settings.GetAnalysisFmin();
    record.highLimit = record.sampleRate;
    record.integrationOrder = m_acOrder.empty() ? 0 : m_acOrder.front();
    m_input = router.CreateInput(record);
    // The bands are labelled for the range's rate: an input at any other rate would put every
    // level under the wrong frequency.
    if (m_input == nullptr || m_input->GetRate() != static_cast<double>(m_layout.bank.inputRate)) {
        FreeWorkArrays();
        return false;
    }
    m_block.assign(m_layout.blockLength, 0.0);
    if (!m_bank.Setup(m_block.data(), static_cast<int>(m_layout.blockLength), m_layout.bank)) {
        FreeWorkArrays();
        return false;
    }
    const int bands = m_bank.GetBandCount();
    m_levels.assign(static_cast<std::size_t>(bands), 0.0);
    const std::uint32_t interval = static_cast<std::uint32_t>(std::max(m_bank.GetLowestOctaveLength(), 1));
    m_timeAverager.Setup(bands, std::max<std::uint32_t>(1, TIME_CONSTANT_SAMPLES / interval), 0, false);
    const k6120::SpecAveragingTypes* mode = settings.GetSpecAvgConst();
    m_readingMode = mode != nullptr ? *mode : 0;
    m_readingAverager.SetupFrom(bands, settings.GetNumAvgConst(), mode, true);
    const k6120::OctWeightings* weighting = settings.GetOctWeightingConst();
    const int kind = weighting != nullptr ? *weighting : 0;
    if (kind >= SignalAnalysis::OCT_WEIGHTING_A && kind <= SignalAnalysis::OCT_WEIGHTING_D) {
        m_weights.assign(m_levels.size(), 1.0);
        SignalAnalysis::OctaveWeightingGains(kind, m_layout.bank.inputRate, m_layout.bank.bandsPerOctave,
                                             m_weights.data(), bands);
    }
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_octave->Resize(bands);
    }
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

void DataProcessorOctave::RestartAveraging()
{
    m_triggerGate.Reset();
    m_timeAverager.Reset();
    m_readingAverager.Reset();
}

void DataProcessorOctave::ProcessSample()
{
    if (m_input == nullptr || !m_input->HasSample()) {
        return;
    }
    // The bank takes every sample, between readings too: its filters stay settled, and a new
    // reading's first bands carry no transient of a gap.
    m_block[m_fill++] = m_input->GetSample();
    bool bands = false;
    if (m_fill >= m_layout.blockLength) {
        m_fill = 0;
        m_bank.Process();
        bands = true;
    }
    if (m_statusStop != 0 || m_readingComplete != 0 || m_blockStored != 0) {
        return;
    }
    if (!m_triggerGate.IsOpen()) {
        m_triggerGate.Update(m_input->GetMark() != 0);
        return;
    }
    if (!bands) {
        return;
    }
    m_bank.GetBands(m_levels.data(), static_cast<int>(m_levels.size()));
    m_timeAverager.AddEnergy(m_levels.data());
    if (m_timeAverager.GetN() < m_timeAverager.GetCount()) {
        return;
    }
    StoreBands();
    // The next time constant starts empty.
    m_timeAverager.Reset();
}

void DataProcessorOctave::StoreBands()
{
    MergeChannelStatus();
    m_readingAverager.AddEnergy(m_levels.data());
    const double gain = std::fabs(m_acGain.empty() ? 1.0 : m_acGain.front());
    for (double& level : m_levels) {
        level *= gain;
    }
    const int bands = static_cast<int>(m_levels.size());
    SignalAnalysis::OctaveTotals(m_levels.data(), m_weights.empty() ? nullptr : m_weights.data(), bands,
                                 m_totals.total, m_totals.weighted);
    m_totals.larger = std::max(m_totals.total, m_totals.weighted);
    m_header.averages = static_cast<std::int32_t>(m_readingAverager.GetN());
    // The continuous mode never completes: every time constant is shown as it comes.
    const bool complete = m_readingMode != 2 && m_readingAverager.GetN() >= m_readingAverager.GetCount();
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::OctaveStore& store = m_octave->Arrays();
        store.Resize(bands);
        double* out = store.Bands();
        for (int i = 0; i < bands; ++i) {
            out[i] = m_weights.empty() ? m_levels[static_cast<std::size_t>(i)]
                                       : m_levels[static_cast<std::size_t>(i)] * m_weights[static_cast<std::size_t>(i)];
        }
        store.block[0] = m_totals.total;
        store.block[1] = m_totals.weighted;
        store.block[2] = m_totals.larger;
        m_header.lineCount = bands;
        if (complete) {
            m_readingComplete = 1;
            m_blockStored = 1;
        }
        StoreResult(complete, true);
        if (complete && IsDumpOpen()) {
            DumpResult();
        }
    }
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        RearmAfterBlock();
    }
}

void DataProcessorOctave::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty() || m_octave == nullptr) {
        return;
    }
    k6120::OctaveStore& store = m_octave->Arrays();
    const double* bands = store.Bands();
    const std::size_t count = bands == nullptr ? 0 : std::min<std::size_t>(m_levels.size(), store.block.size() - 3);
    values[0].x = ComputeSpectrumOverall(bands, count, 0.0);
    values[0].y = 0.0;
}
