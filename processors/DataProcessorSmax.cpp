#include "processors/DataProcessorSmax.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

constexpr double SMAX_NO_VALUE = DBL_MAX;
constexpr double SMAX_DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr std::uint32_t MAX_SPEED_BLOCK = 819200;

ChannelInput* SmaxInput(ChannelRouter& router, const k6120::DataCellTypeParam& settings, std::uint8_t channel,
                        std::int32_t order)
{
    ChannelInputRecord record;
    record.channel = channel;
    const std::int32_t rate = settings.GetSampleRate();
    record.sampleRate = rate > 0 ? rate : router.GetSampleRate();
    record.lowLimit = settings.GetAnalysisFmin();
    // As the orbit: the router low-passes at the maximum frequency whenever it lies below
    // rate / 2.5, the full band (rate / 2.56) included, so nothing between the band and half the
    // rate reaches the largest displacement.
    record.highLimit = settings.GetAnalysisFmax();
    record.integrationOrder = order;
    return router.CreateInput(record);
}

}  // namespace

std::uint32_t SpeedControlledBlockLength(double rate, std::int32_t revolutions)
{
    const std::int64_t perRevolution = static_cast<std::int64_t>(2.0 * rate);
    const std::int64_t n = static_cast<std::int64_t>(std::max(revolutions, 1)) * perRevolution;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 1, MAX_SPEED_BLOCK));
}

double SmaxAngle(double x, double y)
{
    const double d = std::atan2(x, y) / SMAX_DEGREES_TO_RADIANS;
    return d <= -180.0 ? 180.0 : d;
}

// ---- DataProcessorSmaxCommon ------------------------------------------------------------------------------

void DataProcessorSmaxCommon::FreeWorkArrays()
{
    m_inputs[0] = m_inputs[1] = nullptr;
    m_block.Release();
    m_pretrigger.Release();
    m_converter.Clear();
    m_x.clear();
    m_y.clear();
    m_p.clear();
}

bool DataProcessorSmaxCommon::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_buffer == nullptr || m_acChannels.size() < 2) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    for (std::size_t i = 0; i < 2; ++i) {
        m_inputs[i] = SmaxInput(router, settings, m_acChannels[i], m_acOrder[i]);
    }
    if (m_inputs[0] == nullptr || m_inputs[1] == nullptr) {
        return false;
    }
    m_speedControlled = settings.IsTrigControlled() ? 1 : 0;
    const double rate = m_inputs[0]->GetRate();
    std::uint32_t n = 0;
    if (m_speedControlled != 0) {
        m_revolutionsCounted = 0;
        m_noMark = 0;
        m_tachoTimeout = static_cast<std::uint32_t>(std::max(rate, 1.0));
        // Smax settings hold no revolution count: one revolution unless the kind gains one.
        const std::uint32_t* revolutions = settings.GetResolutionConst();
        m_revolutionsWanted = ClampRevolutions(revolutions != nullptr ? static_cast<std::int32_t>(*revolutions) : 1);
        n = SpeedControlledBlockLength(rate, m_revolutionsWanted);
    } else {
        const std::int32_t* samples = settings.GetNumSamplesConst();
        n = samples != nullptr && *samples > 0 ? static_cast<std::uint32_t>(*samples) : 4096;
    }
    m_x.assign(n, 0.0);
    m_y.assign(n, 0.0);
    m_p.assign(n, 0.0);
    m_block.Allocate(n);
    m_block.full = false;
    // Probes closer than 30 degrees would divide the conversion by a small sine: refused, as the
    // orbits refuse them at binding.
    const double a0 = m_buffer->GetSensor(0).angle;
    const double a1 = m_buffer->GetSensor(1).angle;
    if (!std::isfinite(a0) || !std::isfinite(a1) || std::fabs(std::sin((a0 - a1) * SMAX_DEGREES_TO_RADIANS)) < 0.5) {
        return false;
    }
    if (!m_converter.Bind(m_block.first.data(), m_block.second.data(), n, m_buffer->GetSensor(0).angle,
                          m_buffer->GetSensor(1).angle)) {
        return false;
    }
    std::int32_t percent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        percent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, percent, n);
    m_pretrigger.Allocate(m_speedControlled != 0 ? 0 : PretriggerSamples(percent, n));
    CreateAveraging();
    m_readingComplete = 1;
    return true;
}

void DataProcessorSmaxCommon::RestartAveraging()
{
    m_triggerGate.Reset();
    m_block.Restart();
    m_block.full = false;
    m_pretrigger.Restart();
    ResetAveraging();
}

void DataProcessorSmaxCommon::ProcessSample()
{
    if (m_statusStop != 0 || m_blockStored != 0 || m_inputs[0] == nullptr || m_inputs[1] == nullptr ||
        !m_inputs[0]->HasSample() || !m_inputs[1]->HasSample()) {
        return;
    }
    const double a = m_inputs[0]->GetSample();
    const double b = m_inputs[1]->GetSample();
    // The revolution mark goes with the samples; the effective mark (the revolution mark when
    // running free, else the trigger mark) counts revolutions; the trigger mark opens the gate.
    const std::uint8_t mark = m_inputs[0]->GetRevolutionMark();
    const bool revolution = m_inputs[0]->GetEffectiveMark() == 1;
    if (m_readingComplete != 0) {
        m_pretrigger.Push(a, b, mark);
        return;
    }
    if (m_triggerGate.IsOpen()) {
        if (m_speedControlled == 0) {
            m_block.Push(a, b, mark);
        } else if (m_block.position > 0) {
            m_block.Push(a, b, mark);
            if (revolution && ++m_revolutionsCounted == static_cast<std::uint32_t>(m_revolutionsWanted)) {
                StoreSmax(m_block.position);
                return;
            }
        } else if (revolution) {
            m_revolutionsCounted = 0;
            m_noMark = 0;
            m_block.Push(a, b, mark);
        } else if (++m_noMark > m_tachoTimeout) {
            m_noMark = 0;
            FinishWith(*m_buffer, 0x80);
            return;
        }
    } else if (m_pretrigger.full) {
        m_triggerGate.Update(m_inputs[0]->GetMark() != 0);
        if (m_triggerGate.IsOpen()) {
            m_revolutionsCounted = 0;
            m_noMark = 0;
            if (m_pretrigger.IsAllocated()) {
                m_pretrigger.UnrollInto(m_block);
                m_pretrigger.position = 0;
                m_pretrigger.full = false;
            }
            if (m_speedControlled == 0 || revolution) {
                m_block.Push(a, b, mark);
            }
        } else {
            m_pretrigger.Push(a, b, mark);
        }
    } else {
        m_pretrigger.Push(a, b, mark);
    }
    if (m_block.full) {
        if (m_speedControlled != 0) {
            // The block overflowed before the wanted revolutions: the speed is too low for it.
            m_block.Restart();
            m_block.full = false;
            FinishWith(*m_buffer, m_triggerGate.initialState != 0 ? 0x80 : 0x80000);
            ResetAveraging();
        } else {
            StoreSmax(m_block.capacity);
        }
    }
}

void DataProcessorSmaxCommon::StoreSmax(std::uint32_t n)
{
    MergeChannelStatus();
    for (std::uint32_t i = 0; i < n; ++i) {
        m_block.first[i] *= m_acGain[0];
        m_block.second[i] *= m_acGain[1];
    }
    m_converter.ConvertArrays(m_x.data(), m_y.data(), n);
    std::size_t index = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        m_p[i] = m_x[i] * m_x[i] + m_y[i] * m_y[i];
        // The first of equal maxima.
        if (m_p[i] > m_p[index]) {
            index = i;
        }
    }
    m_revolutionsCounted = 0;
    ComputeAt(index);
    m_block.Restart();
    m_block.full = false;
    if (m_readingComplete != 0) {
        AnnounceReadingAndRestart();
    } else {
        RearmAfterBlock();
    }
}

// ---- DataProcessorRealSmax -----------------------------------------------------------------------------------

bool DataProcessorRealSmax::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_static != nullptr;
}

void DataProcessorRealSmax::CreateAveraging()
{
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::uint32_t* count = settings.GetNumAvgConst();
    const k6120::StatAveragingTypes* averaging = settings.GetStatAvgConst();
    m_stat = SignalAnalysis::CreateAvgStat(count != nullptr && *count > 0 ? *count : 1,
                                           averaging != nullptr ? *averaging : 0, 1, globals.floatingAvg);
}

void DataProcessorRealSmax::ResetAveraging()
{
    if (m_stat && m_stat->size > 1) {
        SignalAnalysis::RestartAvgStat(*m_stat);
    }
}

void DataProcessorRealSmax::ComputeAt(std::size_t index)
{
    // The statistic works on squared displacements: linear averaging gives the root of the mean
    // square, the maximum the largest Smax, the median the median Smax.
    double v = m_p[index];
    bool complete = true;
    if (m_stat && m_stat->size > 1) {
        complete = SignalAnalysis::AddToAvgStat(*m_stat, v);
    }
    m_smax = std::sqrt(v);
    m_header.averages = static_cast<std::int32_t>(m_stat && m_stat->size > 1 ? m_stat->taken : 1);
    m_readingComplete = complete ? 1 : 0;
    std::lock_guard guard(m_buffer->Mutex());
    m_static->Value() = m_smax;
    StoreResult(complete, true);
    m_buffer->TrackMinMax(std::sqrt(m_p[index]));
}

void DataProcessorRealSmax::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0] = {m_smax, 0.0};
    }
}

// ---- DataProcessorComplexSmax --------------------------------------------------------------------------------

bool DataProcessorComplexSmax::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_smax = dynamic_cast<k6120::DataBufferSmax*>(&buffer);
    return m_smax != nullptr;
}

void DataProcessorComplexSmax::CreateAveraging()
{
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::uint32_t* count = settings.GetNumAvgConst();
    m_averages = count != nullptr && *count > 0 ? *count : 1;
    m_accumulator.Setup(1, static_cast<int>(m_averages), globals.phaseStabilityCoef, settings.GetSpecAvgConst(), false);
    m_accumulator.SetPhaseFunction(SmaxAngle);
}

void DataProcessorComplexSmax::ResetAveraging() { m_accumulator.Restart(); }

void DataProcessorComplexSmax::ComputeAt(std::size_t index)
{
    const double x = m_x[index];
    const double y = m_y[index];
    std::lock_guard guard(m_buffer->Mutex());
    const int block = m_accumulator.NextBlock();
    double& amplitude = m_smax->Amplitude();
    double& angle = m_smax->Phase();
    m_accumulator.AddLine(0, x, y, amplitude, angle);
    if (globals.IsHighPrecision() && angle < SMAX_NO_VALUE) {
        angle = angle == 180.0 ? 180.0 : -angle;
    }
    m_header.averages = block;
    const bool complete = static_cast<std::uint32_t>(block) >= m_averages;
    m_readingComplete = complete ? 1 : 0;
    StoreResult(complete, true);
    m_buffer->TrackMinMaxAps(std::hypot(x, y));
}

void DataProcessorComplexSmax::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty() || m_smax == nullptr) {
        return;
    }
    const double a = m_smax->Amplitude();
    const double p = m_smax->Phase();
    if (!(a < SMAX_NO_VALUE) || !(p < SMAX_NO_VALUE)) {
        values[0] = {SMAX_NO_VALUE, SMAX_NO_VALUE};
        return;
    }
    values[0] = {a * std::cos(p * SMAX_DEGREES_TO_RADIANS), a * std::sin(p * SMAX_DEGREES_TO_RADIANS)};
}
