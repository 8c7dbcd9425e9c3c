#include "processors/DataProcessorVfdBearing.hpp"

#include "buffers/BufferKinds.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr std::int32_t VFD_LINES = 25600;

// sqrt(Σ line² / factor) over [start, start + count) of the buffer's lines.
double BandRms(k6120::DataBufferSpec& buffer, std::int32_t start, std::int32_t count, double factor)
{
    const k6120::SpecStore& store = buffer.Arrays();
    const std::int32_t end = std::min<std::int32_t>(start + count, static_cast<std::int32_t>(store.values.size()));
    double sum = 0.0;
    for (std::int32_t i = std::max(start, 0); i < end; ++i) {
        sum += store.values[static_cast<std::size_t>(i)] * store.values[static_cast<std::size_t>(i)];
    }
    return std::sqrt(sum / (factor > 0.0 ? factor : 1.0));
}

// The header of a dependency's block, keeping this processor's own status word.
void TakeHeader(k6120::BlockHeader& own, const k6120::BlockHeader& source)
{
    const std::uint32_t status = own.status;
    const std::uint32_t pointId = own.pointId;
    own = source;
    own.status = status;
    own.pointId = pointId;
}

}  // namespace

k6120::DataCellTypeParam VfdSpectrumSettings(std::uint8_t channel, float low, float high, const k6120::Unit& unit)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(4);
    s.baseDataType = s.dataType;
    s.LoadKindDefaults();
    k6120::SpectrumSpec& spec = s.block.spectrum;
    spec.highpass = low;
    spec.range = high;
    spec.channel = channel;
    spec.lines = VFD_LINES;
    spec.unit = unit;
    spec.numAvgLegacy = 1;
    spec.overlap = 0;
    spec.fs = 65536.0f;
    return s;
}

int MedianHalfSizeLines(double halfSizeHz, double lineSpacing)
{
    if (!(lineSpacing > 0.0) || !(halfSizeHz > 0.0)) {
        return 0;
    }
    return static_cast<int>(std::lround(halfSizeHz / lineSpacing));
}

// ---- DataProcessorVfdBearing --------------------------------------------------------------------------

bool DataProcessorVfdBearing::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_value = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_value != nullptr;
}

bool DataProcessorVfdBearing::Initialise(const DataProcessorTiming* timing, int&, ErrorList& errors, bool)
{
    SetMaker(timing);
    ClearDependencies();
    m_spectrum = m_median = nullptr;
    if (m_value == nullptr) {
        return false;
    }
    const k6120::VfdBearingParam& own = m_buffer->GetLiveSettings().block.vfdBearing;
    k6120::DataCellTypeParam spectrum = VfdSpectrumSettings(own.channel, own.highpass, own.lowpass, own.unit);
    spectrum.block.spectrum.numAvg = own.numAvg;
    m_spectrum = dynamic_cast<k6120::DataBufferSpec*>(CreateDependency(spectrum, errors));
    k6120::DataCellTypeParam median = spectrum;
    median.dataType = static_cast<k6120::DataType>(54);
    median.baseDataType = median.dataType;
    m_median = dynamic_cast<k6120::DataBufferSpec*>(CreateDependency(median, errors));
    if (m_spectrum == nullptr || m_median == nullptr) {
        appLog.WriteFormatted(0, L"DataProcessorVfdBearing::Initialise: point %u, spectra of channel %d not available",
                              m_header.pointId, static_cast<int>(own.channel) + 1);
        return false;
    }
    ResolveSources();
    m_startLine = 0;
    m_lineCount = m_spectrum->GetLineCount();
    m_energyFactor = spectrum.GetWindowBandwidthFactor();
    const std::uint32_t count = own.numAvg > 0 ? own.numAvg : 1;
    m_averager = SignalAnalysis::CreateAvgStat(count, own.statAvg, 0, globals.floatingAvg);
    return true;
}

void DataProcessorVfdBearing::RestartAveraging()
{
    if (m_averager && m_averager->size > 1) {
        SignalAnalysis::RestartAvgStat(*m_averager);
    }
}

void DataProcessorVfdBearing::OnDependenciesUpdated()
{
    if (m_spectrum == nullptr || m_median == nullptr || !m_averager) {
        return;
    }
    double a = 0.0;
    double b = 0.0;
    {
        std::lock_guard guard(m_spectrum->Mutex());
        TakeHeader(m_header, m_spectrum->GetLiveHeader());
        m_lineCount = std::max(m_lineCount, m_spectrum->GetLineCount());
        a = BandRms(*m_spectrum, m_startLine, m_lineCount, m_energyFactor);
    }
    {
        std::lock_guard guard(m_median->Mutex());
        b = BandRms(*m_median, m_startLine, m_lineCount, m_energyFactor);
    }
    // The median spectrum has no peaks: the smaller level is the broadband one.
    double value = std::min(b, a);
    const double raw = value;
    bool complete = true;
    if (m_averager->size > 1) {
        complete = SignalAnalysis::AddToAvgStat(*m_averager, value);
    }
    m_header.averages = static_cast<std::int32_t>(m_averager->size > 1 ? m_averager->taken : 1);
    m_readingComplete = complete ? 1 : 0;
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_value->Value() = value;
        StoreResult(complete, true);
        m_buffer->TrackMinMax(raw);
        if (complete && IsDumpOpen()) {
            DumpResult();
        }
    }
    if (complete) {
        AnnounceReadingAndRestart();
    }
}

void DataProcessorVfdBearing::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty() && m_value != nullptr) {
        values[0] = {m_value->Value(), 0.0};
    }
}

// ---- DataProcessorVfdBearingSpec --------------------------------------------------------------------------

bool DataProcessorVfdBearingSpec::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_own = dynamic_cast<k6120::DataBufferSpec*>(&buffer);
    return m_own != nullptr;
}

bool DataProcessorVfdBearingSpec::Initialise(const DataProcessorTiming* timing, int&, ErrorList& errors, bool)
{
    SetMaker(timing);
    ClearDependencies();
    m_source = nullptr;
    if (m_own == nullptr) {
        return false;
    }
    k6120::DataCellTypeParam spectrum = m_buffer->GetLiveSettings();
    spectrum.dataType = static_cast<k6120::DataType>(4);
    spectrum.baseDataType = spectrum.dataType;
    // A median of a zoomed band is not asked for: the source is the plain spectrum.
    spectrum.block.spectrum.zoomSpectrum = false;
    m_source = dynamic_cast<k6120::DataBufferSpec*>(CreateDependency(spectrum, errors));
    if (m_source == nullptr) {
        return false;
    }
    ResolveSources();
    const k6120::SpectrumSpec& spec = spectrum.block.spectrum;
    const double spacing = spec.lines > 0 ? spec.range / spec.lines : 0.0;
    m_halfSize = MedianHalfSizeLines(globals.bearMedianMaskHalfSizeHz, spacing);
    m_filter = std::make_unique<SignalAnalysis::MedianFilter>(m_halfSize);
    return true;
}

void DataProcessorVfdBearingSpec::OnDependenciesUpdated()
{
    if (m_source == nullptr || !m_filter) {
        return;
    }
    bool complete = false;
    {
        // Both buffers at once: std::scoped_lock takes them in a deadlock-free order whoever
        // else holds one of them.
        std::scoped_lock guard(m_source->Mutex(), m_own->Mutex());
        TakeHeader(m_header, m_source->GetLiveHeader());
        complete = m_source->IsReadingDone();
        const k6120::SpecStore& from = m_source->Arrays();
        const std::int32_t n = std::min<std::int32_t>(m_source->GetLineCount(), static_cast<std::int32_t>(from.values.size()));
        m_own->Resize(n);
        k6120::SpecStore& to = m_own->Arrays();
        if (n > 0) {
            m_filter->Apply(from.values.data(), to.values.data(), n);
        }
        const std::size_t copied = std::min(from.second.size(), to.second.size());
        std::copy_n(from.second.begin(), copied, to.second.begin());
        to.extra = from.extra;
        m_readingComplete = complete ? 1 : 0;
        m_own->RefreshArrays();
        StoreResult(complete, true);
        if (complete && IsDumpOpen()) {
            DumpResult();
        }
    }
    if (complete) {
        AnnounceReadingAndRestart();
    }
}

void DataProcessorVfdBearingSpec::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty() || m_own == nullptr) {
        return;
    }
    const k6120::SpecStore& store = m_own->Arrays();
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(m_own->GetLineCount(), 0)), store.values.size());
    values[0] = {ComputeSpectrumOverall(store.values.data(), n, 0.0), 0.0};
}
