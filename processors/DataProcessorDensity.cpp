#include "processors/DataProcessorDensity.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/NoValue.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>

namespace {

constexpr std::int32_t DEFAULT_BASE = 2;
constexpr std::int32_t DEFAULT_CLASSES = 5;
constexpr std::int64_t DENSITY_TICKS_PER_SECOND = 10'000'000;
constexpr int LINE_NO_INNER_PROCESSOR = 1;

}  // namespace

DataProcessorDensity::~DataProcessorDensity()
{
    m_children.clear();
}

bool DataProcessorDensity::Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings)
{
    auto* density = dynamic_cast<k6120::DataBufferDensity*>(&buffer);
    if (density == nullptr) {
        return false;
    }
    m_density = density;
    // The inner processor points at the inner buffer: it goes before the buffer is made anew.
    m_children.clear();
    m_inner.reset();
    {
        std::lock_guard guard(buffer.Mutex());
        m_density->CreateInnerBuffer();
        m_density->Distribution().Clear();
    }
    k6120::DataBuffer* innerBuffer = m_density->GetInnerBuffer();
    if (innerBuffer != nullptr) {
        m_inner = CreateDataProcessor(*innerBuffer, false);
    }
    if (m_inner == nullptr) {
        AddError(errors, L"no processor for the measured kind", L"DataProcessorDensity", LINE_NO_INNER_PROCESSOR);
        appLog.WriteFormatted(0, L"DataProcessorDensity::Attach: no processor for kind %d",
                              static_cast<int>(buffer.GetLiveSettings().baseDataType));
        return false;
    }
    if (!m_inner->Bind(*innerBuffer, nullptr, status, errors, warnings, m_initConditions)) {
        m_inner.reset();
        return false;
    }
    const k6120::DataCellTypeParam& settings = buffer.GetLiveSettings();
    // A base of 1 or below (or no classes) would give the classes no width: the defaults stand in.
    m_histogram = k6120::DensityHistogram{};
    m_histogram.base = settings.density.densityInterval >= 2 ? static_cast<std::int32_t>(settings.density.densityInterval)
                                                             : DEFAULT_BASE;
    m_histogram.bandsPerInterval = settings.density.bandsPerInterval > 0 &&
                                           settings.density.bandsPerInterval <= static_cast<std::uint32_t>(
                                                                                    std::numeric_limits<std::int32_t>::max())
                                       ? static_cast<std::int32_t>(settings.density.bandsPerInterval)
                                       : DEFAULT_CLASSES;
    if (m_histogram.base != static_cast<std::int32_t>(settings.density.densityInterval) &&
        settings.density.densityInterval != 0) {
        appLog.WriteFormatted(0, L"DataProcessorDensity::Attach: base %u has no classes, %d used",
                              static_cast<unsigned>(settings.density.densityInterval), m_histogram.base);
    }
    SetAveragingTime(static_cast<std::int64_t>(settings.density.duration) * DENSITY_TICKS_PER_SECOND, 1);
    // The countdown follows the inner reading: its unit and the duration of one inner block.
    const k6120::DataCellTypeParam& inner = innerBuffer->GetLiveSettings();
    SetupProgress(inner.GetAveragingUnit(), inner.GetBlockDuration());
    m_children.push_back(m_inner.get());
    return true;
}

bool DataProcessorDensity::Prepare(ChannelRouter& router)
{
    if (m_density == nullptr || m_inner == nullptr) {
        return false;
    }
    m_triggerGate.Setup(router.IsFreeRun(), 0, 0);
    m_valueTaken = 0;
    if (!IsComplete()) {
        m_inner->BeginReading(m_timing);
    }
    return true;
}

void DataProcessorDensity::RestartAveraging()
{
    m_histogram.Clear();
    m_valueTaken = 0;
    if (m_inner != nullptr) {
        m_inner->MarkComplete();
    }
}

void DataProcessorDensity::ProcessSample()
{
    if (m_inner == nullptr) {
        return;
    }
    m_inner->ProcessSample();
    if (m_readingComplete == 0 && m_inner->IsResultReady()) {
        StoreHistogram();
    }
}

bool DataProcessorDensity::Count(double value)
{
    // A reading without a result carries the no-value mark: it has no amplitude to count.
    if (k6120::IsNoValue(value) || k6120::IsNoValue(-value)) {
        return false;
    }
    return m_histogram.Add(value);
}

void DataProcessorDensity::StoreHistogram()
{
    k6120::DataBuffer& inner = *m_inner->GetBuffer();
    std::uint32_t innerStatus = 0;
    k6120::ReadingSummary summary;
    {
        std::lock_guard guard(inner.Mutex());
        innerStatus = static_cast<std::uint32_t>(inner.GetCurrentHeader().status);
        inner.FillSummary(summary);
    }
    if (innerStatus != 0) {
        // An inner reading that failed ends the density reading with its reason.
        {
            std::lock_guard guard(inner.Mutex());
            inner.Clear();
        }
        FinishReading(*m_buffer, innerStatus);
        return;
    }
    // The summary's values: the speed, then the kind's values.
    Count(summary.values[1]);
    {
        std::lock_guard guard(inner.Mutex());
        inner.Clear();
    }
    m_valueTaken = 1;
    m_triggerGate.Reset();
    const bool complete = UpdateTimeAveraging();
    MergeChannelStatus();
    m_header.averages = static_cast<std::int32_t>(
        std::min<std::int64_t>(m_histogram.TotalCount(), std::numeric_limits<std::int32_t>::max()));
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_density->Distribution() = m_histogram;
        if (complete) {
            m_readingComplete = 1;
            m_blockStored = 1;
        }
        StoreResult(complete, true);
    }
    if (!complete) {
        m_inner->BeginReading(m_timing);
        return;
    }
    if (instrumentConfig.log.logDensity) {
        ExportText();
    }
    AnnounceReadingAndRestart();
}

void DataProcessorDensity::ExportText()
{
    const std::wstring name = std::to_wstring(m_buffer->GetPointId()) + L"density.csv";
    const std::filesystem::path path =
        std::filesystem::path(platform::WideToUtf8(GetPaths().dataFolder)) / platform::WideToUtf8(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        m_density->WriteTextReport(out);
    }
    if (!out) {
        appLog.WriteFormatted(0, L"DataProcessorDensity::ExportText: cannot write %hs", path.string().c_str());
    }
}
