#include "processors/DataProcessorPhaseShift.hpp"

#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorOrda.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "utils/Logger.hpp"

#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

constexpr double PHASE_SHIFT_NO_VALUE = DBL_MAX;
constexpr double PHASE_SHIFT_DEGREES_TO_RADIANS = 0.017453292519943295;

double Wrap180(double phase)
{
    if (!(phase < PHASE_SHIFT_NO_VALUE)) {
        return PHASE_SHIFT_NO_VALUE;
    }
    double p = std::fmod(phase, 360.0);
    if (p > 180.0) {
        p -= 360.0;
    } else if (p <= -180.0) {
        p += 360.0;
    }
    return p;
}

}  // namespace

bool DataProcessorPhaseShift::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_phaseShift = dynamic_cast<k6120::DataBufferPhaseShift*>(&buffer);
    return m_phaseShift != nullptr;
}

bool DataProcessorPhaseShift::Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool)
{
    SetMaker(timing);
    ClearDependencies();
    m_first = m_second = nullptr;
    if (m_phaseShift == nullptr || m_acChannels.size() < 2 || m_moduleSlot == nullptr) {
        status = 3;
        return false;
    }
    const k6120::DataCellTypeParam& own = m_buffer->GetLiveSettings();
    const std::uint8_t* fields[2] = {own.GetChannelConst(), own.GetChannel2Const()};
    k6120::DataBufferAps* made[2] = {nullptr, nullptr};
    for (std::size_t i = 0; i < 2; ++i) {
        if (fields[i] == nullptr) {
            status = 3;
            return false;
        }
        k6120::DataCellTypeParam aps;
        aps.dataType = static_cast<k6120::DataType>(10);
        aps.baseDataType = aps.dataType;
        aps.LoadKindDefaults();
        k6120::ApsParam& p = aps.block.aps;
        p.channel = *fields[i];
        // The hidden measurement works in its sensor's unit: the gain is a ratio of like values.
        p.unit = m_moduleSlot->channels.acSensors[m_acChannels[i]].unit;
        const k6120::PhaseShiftParam& shift = own.block.phaseShift;
        p.resolution = shift.resolution;
        if (shift.frequency > 0.0) {
            p.frequency = shift.frequency;
        } else {
            p.order = shift.order;
        }
        p.sampling = shift.sampling;
        p.numAvg = shift.numAvg;
        k6120::DataBuffer* buffer = CreateDependency(aps, errors);
        made[i] = dynamic_cast<k6120::DataBufferAps*>(buffer);
        if (made[i] == nullptr) {
            appLog.WriteFormatted(0, L"DataProcessorPhaseShift::Initialise: point %u, amplitude and phase of channel %d not available",
                                  m_header.pointId, static_cast<int>(*fields[i]) + 1);
            return false;
        }
    }
    m_first = made[0];
    m_second = made[1];
    ResolveSources();
    PassExternalSpeed();
    m_averages = own.block.phaseShift.numAvg > 0 ? own.block.phaseShift.numAvg : 1;
    m_averager.Setup(static_cast<int>(m_averages));
    m_count = 0;
    return true;
}

void DataProcessorPhaseShift::SetExternalSpeed(const double* speed)
{
    m_externalSpeed = speed;
    PassExternalSpeed();
}

void DataProcessorPhaseShift::PassExternalSpeed()
{
    if (GetMaker() == nullptr) {
        return;
    }
    for (k6120::DataBuffer* buffer : {static_cast<k6120::DataBuffer*>(m_first), static_cast<k6120::DataBuffer*>(m_second)}) {
        if (auto* aps = dynamic_cast<DataProcessorAps*>(GetMaker()->FindProcessorByBuffer(buffer))) {
            aps->SetExternalSpeed(m_externalSpeed);
        }
    }
}

void DataProcessorPhaseShift::RestartAveraging()
{
    m_averager.Reset();
    m_count = 0;
}

void DataProcessorPhaseShift::OnDependenciesUpdated()
{
    if (m_first == nullptr || m_second == nullptr) {
        return;
    }
    // One buffer lock at a time: the dependencies are read one after the other, the own buffer
    // is written last, so no two locks are ever held together.
    double a1 = PHASE_SHIFT_NO_VALUE;
    double phi1 = PHASE_SHIFT_NO_VALUE;
    double a2 = PHASE_SHIFT_NO_VALUE;
    double phi2 = PHASE_SHIFT_NO_VALUE;
    // The header is the channel-wise merge of both: times, speed and the other fields of each
    // source in turn, their block-wide status bits, and each source's channel-0 faults on the
    // channel position it measures (first 0, second 1). Point id, line count, data size and the
    // axis origin stay this measurement's own.
    {
        std::lock_guard guard(m_first->Mutex());
        m_header.AssignForChannel(m_first->GetLiveHeader(), 0, 0, true);
        a1 = m_first->Amplitude();
        phi1 = m_first->Phase();
    }
    {
        std::lock_guard guard(m_second->Mutex());
        m_header.AssignForChannel(m_second->GetLiveHeader(), 0, 1, false);
        a2 = m_second->Amplitude();
        phi2 = m_second->Phase();
    }
    if (phi1 > 360.0 || phi2 > 360.0 || !(a1 < PHASE_SHIFT_NO_VALUE) || !(a2 < PHASE_SHIFT_NO_VALUE)) {
        // No phase from either side: nothing to average; the reading ends without averages.
        m_header.averages = 0;
        m_blockStored = 1;
        m_readingComplete = 1;
        RestartAveraging();
        std::lock_guard guard(m_buffer->Mutex());
        m_buffer->Clear();
        return;
    }
    Combine(a1, phi1, a2, phi2);
}

void DataProcessorPhaseShift::Combine(double a1, double phi1, double a2, double phi2)
{
    double gain = PHASE_SHIFT_NO_VALUE;
    double phase = PHASE_SHIFT_NO_VALUE;
    double coherence = PHASE_SHIFT_NO_VALUE;
    if (m_count >= m_averages) {
        m_count = 0;
    }
    m_averager.Add(a1, phi1, a2, phi2, gain, phase, coherence);
    ++m_count;
    if (!(gain < PHASE_SHIFT_NO_VALUE)) {
        // No input amplitude: no transfer rather than an infinite one, and no phase of it.
        phase = PHASE_SHIFT_NO_VALUE;
        coherence = PHASE_SHIFT_NO_VALUE;
    }
    phase = Wrap180(phase);
    m_header.averages = static_cast<std::int32_t>(m_count);
    const bool complete = m_count >= m_averages;
    m_blockStored = 1;
    m_readingComplete = complete ? 1 : 0;
    {
        std::lock_guard guard(m_buffer->Mutex());
        auto& values = m_phaseShift->Values();
        values[0] = gain;
        values[1] = phase;
        values[2] = coherence;
        StoreResult(complete, false);
    }
    if (complete) {
        AnnounceReadingAndRestart();
    }
}

void DataProcessorPhaseShift::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty() || m_phaseShift == nullptr) {
        return;
    }
    const auto& v = m_phaseShift->Values();
    if (!(v[0] < PHASE_SHIFT_NO_VALUE) || !(v[1] < PHASE_SHIFT_NO_VALUE)) {
        values[0] = {PHASE_SHIFT_NO_VALUE, PHASE_SHIFT_NO_VALUE};
        return;
    }
    values[0].x = v[0] * std::cos(v[1] * PHASE_SHIFT_DEGREES_TO_RADIANS);
    values[0].y = v[0] * std::sin(v[1] * PHASE_SHIFT_DEGREES_TO_RADIANS);
}
