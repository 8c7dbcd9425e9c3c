#include "processors/DataProcessorLevel.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Octaves below the top one: the lowest octave's bands sit near 16 Hz at 65536/s.
constexpr int OCTAVES_BELOW_TOP = 10;

// Bands per octave of the resolution setting: 1 gives 3, 2 gives 12, 3 gives 24, any other 1.
int BandsPerOctave(const k6120::DataCellTypeParam& settings)
{
    const k6120::OctResolutions* resolution = settings.GetOctResolutionConst();
    switch (resolution != nullptr ? *resolution : 0) {
    case 1: return 3;
    case 2: return 12;
    case 3: return 24;
    default: return 1;
    }
}

}  // namespace

bool DataProcessorLevel::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_static != nullptr;
}

void DataProcessorLevel::FreeWorkArrays()
{
    m_input = nullptr;
    m_block.clear();
    m_bands.clear();
    m_weights.clear();
    m_bandAverager.Free();
    m_valueAverager.Free();
}

std::uint32_t DataProcessorLevel::BandTime(const k6120::DataCellTypeParam&) const { return STEPS_PER_SECOND; }

std::uint32_t DataProcessorEqLevel::BandTime(const k6120::DataCellTypeParam& settings) const
{
    const std::int32_t* time = settings.GetTimeConst();
    const std::int32_t seconds = time != nullptr ? *time : 1;
    return static_cast<std::uint32_t>(std::max(seconds, 0)) * STEPS_PER_SECOND;
}

bool DataProcessorLevel::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_static == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const double rate = router.GetSampleRate();
    m_input = CreateAcInput(router, rate);
    if (m_input == nullptr) {
        return false;
    }
    // The bank's bands are designed for 65536/s divided by powers of two.
    SignalAnalysis::OctaveBandSetting bank;
    bank.octaveCount = OCTAVES_BELOW_TOP;
    bank.bandsPerOctave = BandsPerOctave(settings);
    bank.inputRate = static_cast<int>(std::lround(rate));
    m_block.assign(BANK_BLOCK, 0.0);
    if (std::fabs(rate - bank.inputRate) > 1e-9 || !m_bank.Setup(m_block.data(), BANK_BLOCK, bank)) {
        FreeWorkArrays();
        return false;
    }
    m_fill = 0;
    m_bands.assign(static_cast<std::size_t>(m_bank.GetBandCount()), 0.0);
    const int bandCount = static_cast<int>(m_bands.size());
    const k6120::OctWeightings* weighting = settings.GetOctWeightingConst();
    const int kind = weighting != nullptr ? *weighting : 0;
    if (kind >= SignalAnalysis::OCT_WEIGHTING_A && kind <= SignalAnalysis::OCT_WEIGHTING_D) {
        m_weights.assign(m_bands.size(), 1.0);
        SignalAnalysis::OctaveWeightingGains(kind, rate, bank.bandsPerOctave, m_weights.data(), bandCount);
    }
    // One band set every BANK_BLOCK samples, in steps of 1/64 s.
    m_bankStep = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::lround(BANK_BLOCK * static_cast<double>(STEPS_PER_SECOND) / rate)));
    const std::uint32_t bandTarget = std::max<std::uint32_t>(1, BandTime(settings) / m_bankStep);
    m_bandAverager.Setup(bandCount, bandTarget, 0, false);
    const k6120::SpecAveragingTypes* mode = settings.GetSpecAvgConst();
    m_valueMode = mode != nullptr ? *mode : 0;
    m_valueAverager.SetupFrom(1, settings.GetNumAvgConst(), mode, true);
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

void DataProcessorLevel::RestartAveraging()
{
    m_triggerGate.Reset();
    m_bandAverager.Reset();
    m_valueAverager.Reset();
}

void DataProcessorLevel::ProcessSample()
{
    if (m_input == nullptr || !m_input->HasSample()) {
        return;
    }
    // The bank takes every sample, between readings and while the gate waits too: its filters
    // stay settled, and a new reading's first bands carry no transient of a gap.
    m_block[m_fill++] = m_input->GetSample();
    bool bands = false;
    if (m_fill >= BANK_BLOCK) {
        m_fill = 0;
        m_bank.Process();
        bands = true;
    }
    if (m_statusStop != 0 || m_readingComplete != 0) {
        return;
    }
    if (!m_triggerGate.IsOpen()) {
        m_triggerGate.Update(m_input->GetMark() != 0);
        return;
    }
    if (bands) {
        TakeBands();
    }
}

void DataProcessorLevel::TakeBands()
{
    m_bank.GetBands(m_bands.data(), static_cast<int>(m_bands.size()));
    m_bandAverager.AddEnergy(m_bands.data());
    if (m_bandAverager.GetN() < m_bandAverager.GetCount()) {
        return;
    }
    MergeChannelStatus();
    double total = 0.0;
    double weighted = 0.0;
    SignalAnalysis::OctaveTotals(m_bands.data(), m_weights.empty() ? nullptr : m_weights.data(),
                                 static_cast<int>(m_bands.size()), total, weighted);
    const double gain = std::fabs(m_acGain.front());
    const double raw = gain * (m_weights.empty() ? total : weighted);
    double value = raw;
    m_valueAverager.AddEnergy(&value);
    m_header.averages = static_cast<std::int32_t>(m_valueAverager.GetN());
    // The continuous mode never completes: every value is shown as it comes.
    const bool complete = m_valueMode != 2 && m_valueAverager.GetN() >= m_valueAverager.GetCount();
    m_value = value;
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_static->Value() = value;
        if (complete) {
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
        m_buffer->TrackMinMax(raw);
    }
    m_bandAverager.Reset();
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        RearmAfterBlock();
    }
}

void DataProcessorLevel::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0].x = m_value;
        values[0].y = 0.0;
    }
}
