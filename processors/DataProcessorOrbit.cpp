#include "processors/DataProcessorOrbit.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

constexpr std::int32_t MIN_REVOLUTIONS = 1;
constexpr std::int32_t MAX_REVOLUTIONS = 16;

// The input of AC channel `index` of the measurement as the measurement asks for it: its rate,
// band limits and the channel's integration order.
ChannelInput* MeasurementInputOf(ChannelRouter& router, const k6120::DataCellTypeParam& settings, std::uint8_t channel,
                                 std::int32_t order)
{
    ChannelInputRecord record;
    record.channel = channel;
    const std::int32_t rate = settings.GetSampleRate();
    record.sampleRate = rate > 0 ? rate : router.GetSampleRate();
    record.lowLimit = settings.GetAnalysisFmin();
    record.highLimit = settings.GetAnalysisFmax();
    record.integrationOrder = order;
    return router.CreateInput(record);
}

// No new pair at this step, or none at all.
// The three marks of a sample pair: the trigger mark opens the gate, the revolution mark is
// stored with the samples, and the effective mark (the revolution mark when running free, else
// the trigger mark) starts and counts revolutions.
struct PairMarks {
    std::uint8_t trigger = 0;
    std::uint8_t revolution = 0;
    std::uint8_t effective = 0;
};

bool NextPair(ChannelInput* const (&inputs)[2], double& a, double& b, PairMarks& marks)
{
    if (inputs[0] == nullptr || inputs[1] == nullptr || !inputs[0]->HasSample() || !inputs[1]->HasSample()) {
        return false;
    }
    a = inputs[0]->GetSample();
    b = inputs[1]->GetSample();
    marks.trigger = inputs[0]->GetMark();
    marks.revolution = inputs[0]->GetRevolutionMark();
    marks.effective = inputs[0]->GetEffectiveMark();
    return true;
}

// The RMS of the first n samples of both channels.
void ChannelRms(const std::vector<double>& a, const std::vector<double>& b, std::size_t n, double& ra, double& rb)
{
    double sa = 0.0;
    double sb = 0.0;
    n = std::min({n, a.size(), b.size()});
    for (std::size_t i = 0; i < n; ++i) {
        sa += a[i] * a[i];
        sb += b[i] * b[i];
    }
    ra = n == 0 ? 0.0 : std::sqrt(sa / static_cast<double>(n));
    rb = n == 0 ? 0.0 : std::sqrt(sb / static_cast<double>(n));
}

// Copies `n` samples of both channels and their marks into the buffer, converts them into X/Y and
// takes the range over all four arrays. The caller holds the buffer's lock.
void WriteOrbit(k6120::DataBufferOrbit& orbit, const MarkedPairRing& block, const SignalAnalysis::OrbitConverter& converter,
                std::uint32_t n)
{
    orbit.Resize(static_cast<std::int32_t>(n));
    k6120::LineArraysStore& store = orbit.Arrays();
    std::copy_n(block.first.begin(), n, store.arrays[0].begin());
    std::copy_n(block.second.begin(), n, store.arrays[1].begin());
    std::copy_n(block.marks.begin(), n, store.flags.begin());
    converter.ConvertArrays(store.arrays[2].data(), store.arrays[3].data(), n);
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint32_t i = 0; i < n; ++i) {
            lo = std::min(lo, store.arrays[k][i]);
            hi = std::max(hi, store.arrays[k][i]);
        }
    }
    store.minimum = n == 0 ? 0.0 : lo;
    store.maximum = n == 0 ? 0.0 : hi;
}

double SensorAngle(const k6120::DataBuffer& buffer, std::uint32_t index)
{
    return buffer.GetSensor(index).angle;
}

}  // namespace

// ---- ring and trigger helpers --------------------------------------------------------------------------

void MarkedPairRing::Allocate(std::uint32_t n)
{
    capacity = n;
    first.assign(n, 0.0);
    second.assign(n, 0.0);
    marks.assign(n, 0);
    Restart();
}

void MarkedPairRing::Push(double a, double b, std::uint8_t mark)
{
    if (capacity == 0) {
        return;
    }
    first[position] = a;
    second[position] = b;
    marks[position] = mark;
    if (++position >= capacity) {
        position = 0;
        full = true;
    }
}

std::uint32_t MarkedPairRing::UnrollInto(MarkedPairRing& to) const
{
    const std::uint32_t held = full ? capacity : position;
    const std::uint32_t start = full ? position : 0;
    const std::uint32_t n = std::min(held, to.capacity);
    // The newest n of the held pairs, oldest first.
    const std::uint32_t skip = held - n;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t k = (start + skip + i) % capacity;
        to.first[i] = first[k];
        to.second[i] = second[k];
        to.marks[i] = marks[k];
    }
    to.position = n >= to.capacity ? 0 : n;
    to.full = n >= to.capacity && to.capacity != 0;
    return n;
}

std::uint32_t PretriggerSamples(std::int32_t percent, std::uint32_t n)
{
    if (percent <= 0 || n == 0) {
        return 0;
    }
    const std::int64_t part = static_cast<std::int64_t>(percent) * n / 100;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(part, n - 1));
}

std::int32_t TriggerOffsetSamples(std::int32_t percent, std::uint32_t n)
{
    if (percent >= 0) {
        return static_cast<std::int32_t>(PretriggerSamples(percent, n));
    }
    const std::int64_t part = static_cast<std::int64_t>(-percent) * n / 100;
    return -static_cast<std::int32_t>(std::min<std::int64_t>(part, n == 0 ? 0 : n - 1));
}

std::int32_t ClampRevolutions(std::int32_t revolutions)
{
    return std::max(MIN_REVOLUTIONS, std::min(revolutions, MAX_REVOLUTIONS));
}

// ---- DataProcessorOrbit ------------------------------------------------------------------------------------

bool DataProcessorOrbit::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_orbit = dynamic_cast<k6120::DataBufferOrbit*>(&buffer);
    return m_orbit != nullptr;
}

void DataProcessorOrbit::FreeWorkArrays()
{
    m_inputs[0] = m_inputs[1] = nullptr;
    m_block.Release();
    m_pretrigger.Release();
    m_averagers[0].Free();
    m_averagers[1].Free();
    m_converter.Clear();
}

bool DataProcessorOrbit::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_orbit == nullptr || m_acChannels.size() < 2) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    for (std::size_t i = 0; i < 2; ++i) {
        m_inputs[i] = MeasurementInputOf(router, settings, m_acChannels[i], m_acOrder[i]);
    }
    if (m_inputs[0] == nullptr || m_inputs[1] == nullptr) {
        return false;
    }
    const std::int32_t* samples = settings.GetNumSamplesConst();
    const std::uint32_t n = samples != nullptr && *samples > 0 ? static_cast<std::uint32_t>(*samples) : 4096;
    m_noMark = 0;
    m_tachoTimeout = static_cast<std::uint32_t>(std::max(m_inputs[0]->GetRate(), 1.0));
    m_block.Allocate(n);
    m_angles[0] = SensorAngle(*m_buffer, 0);
    m_angles[1] = SensorAngle(*m_buffer, 1);
    if (!m_converter.Bind(m_block.first.data(), m_block.second.data(), n, m_angles[0], m_angles[1])) {
        return false;
    }
    const std::uint32_t* averages = settings.GetNumAvgConst();
    const std::uint32_t count = averages != nullptr && *averages > 0 ? *averages : 1;
    m_averagers[0].Setup(static_cast<int>(n), count, 0, false);
    m_averagers[1].Setup(static_cast<int>(n), count, 0, false);
    std::int32_t percent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        percent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, percent, n);
    m_pretrigger.Allocate(PretriggerSamples(percent, n));
    m_header.triggerOffset = TriggerOffsetSamples(percent, n);
    m_readingComplete = 1;
    return true;
}

void DataProcessorOrbit::RestartAveraging()
{
    m_triggerGate.Reset();
    m_block.Restart();
    m_block.full = false;
    m_pretrigger.Restart();
    m_averagers[0].Reset();
    m_averagers[1].Reset();
}

void DataProcessorOrbit::Push(double a, double b, std::uint8_t mark)
{
    m_block.Push(a, b, mark);
}

void DataProcessorOrbit::ProcessSample()
{
    double a = 0.0;
    double b = 0.0;
    PairMarks marks;
    if (m_statusStop != 0 || !NextPair(m_inputs, a, b, marks)) {
        return;
    }
    const std::uint8_t mark = marks.revolution;
    if (m_readingComplete != 0) {
        m_pretrigger.Push(a, b, mark);
        return;
    }
    if (m_triggerGate.IsOpen()) {
        const bool averaging = m_averagers[1].GetCount() >= 2;
        if (averaging && m_triggerGate.initialState != 0 && m_block.position == 0 && !m_block.full) {
            // Free running with averages: every block starts on a revolution mark, so that the
            // blocks average in phase.
            if (marks.effective != 1) {
                if (++m_noMark > m_tachoTimeout) {
                    m_noMark = 0;
                    FinishWith(*m_buffer, 0x80);
                }
                return;
            }
            m_noMark = 0;
        }
        Push(a, b, mark);
    } else if (m_pretrigger.full) {
        m_triggerGate.Update(marks.trigger != 0);
        if (m_triggerGate.IsOpen()) {
            m_noMark = 0;
            if (m_pretrigger.IsAllocated()) {
                m_pretrigger.UnrollInto(m_block);
                m_pretrigger.position = 0;
                m_pretrigger.full = false;
            }
            Push(a, b, mark);
        } else {
            m_pretrigger.Push(a, b, mark);
        }
    } else {
        m_pretrigger.Push(a, b, mark);
    }
    if (m_block.full) {
        StoreOrbit();
    }
}

void DataProcessorOrbit::StoreOrbit()
{
    MergeChannelStatus();
    const std::uint32_t n = m_block.capacity;
    for (std::uint32_t i = 0; i < n; ++i) {
        m_block.first[i] *= m_acGain[0];
        m_block.second[i] *= m_acGain[1];
    }
    m_averagers[0].AddAmplitude(m_block.first.data());
    m_averagers[1].AddAmplitude(m_block.second.data());
    m_header.averages = static_cast<std::int32_t>(m_averagers[1].GetN());
    const bool complete = m_averagers[1].GetN() >= m_averagers[1].GetCount();
    {
        std::lock_guard guard(m_buffer->Mutex());
        WriteOrbit(*m_orbit, m_block, m_converter, n);
        if (complete) {
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
    }
    m_block.Restart();
    m_block.full = false;
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        RearmAfterBlock();
    }
}

void DataProcessorOrbit::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty()) {
        return;
    }
    const k6120::LineArraysStore& store = m_orbit->Arrays();
    ChannelRms(store.arrays[0], store.arrays[1], m_block.capacity, values[0].x, values[0].y);
}

// ---- DataProcessorOrbitSpeedControled -------------------------------------------------------------------------

bool DataProcessorOrbitSpeedControled::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_orbit = dynamic_cast<k6120::DataBufferOrbit*>(&buffer);
    return m_orbit != nullptr;
}

void DataProcessorOrbitSpeedControled::FreeWorkArrays()
{
    m_inputs[0] = m_inputs[1] = nullptr;
    m_ring.Release();
    m_converter.Clear();
}

bool DataProcessorOrbitSpeedControled::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_orbit == nullptr || m_acChannels.size() < 2) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    for (std::size_t i = 0; i < 2; ++i) {
        m_inputs[i] = MeasurementInputOf(router, settings, m_acChannels[i], m_acOrder[i]);
    }
    if (m_inputs[0] == nullptr || m_inputs[1] == nullptr) {
        return false;
    }
    const std::int32_t* samples = settings.GetNumSamplesConst();
    const std::uint32_t n = samples != nullptr && *samples > 0 ? static_cast<std::uint32_t>(*samples) : 4096;
    m_ring.Allocate(n);
    m_ring.full = false;
    m_angles[0] = SensorAngle(*m_buffer, 0);
    m_angles[1] = SensorAngle(*m_buffer, 1);
    if (!m_converter.Bind(m_ring.first.data(), m_ring.second.data(), n, m_angles[0], m_angles[1])) {
        return false;
    }
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    // The orbit's settings hold no revolution count of their own: the order resolution field
    // serves where the kind has one, else a single revolution.
    const std::uint32_t* revolutions = settings.GetResolutionConst();
    m_revolutionsWanted = ClampRevolutions(revolutions != nullptr ? static_cast<std::int32_t>(*revolutions) : 1);
    m_revolutionsCounted = 0;
    m_noMark = 0;
    m_tachoTimeout = static_cast<std::uint32_t>(std::max(m_inputs[0]->GetRate(), 1.0));
    m_readingComplete = 1;
    return true;
}

void DataProcessorOrbitSpeedControled::RestartAveraging()
{
    m_triggerGate.Reset();
    m_ring.position = 0;
    m_ring.full = false;
}

void DataProcessorOrbitSpeedControled::ProcessSample()
{
    double a = 0.0;
    double b = 0.0;
    PairMarks marks;
    if (m_statusStop != 0 || m_blockStored != 0 || m_readingComplete != 0 || !NextPair(m_inputs, a, b, marks)) {
        return;
    }
    const std::uint8_t mark = marks.revolution;
    const bool revolution = marks.effective == 1;
    if (m_triggerGate.IsOpen()) {
        if (m_ring.position > 0) {
            m_ring.Push(a, b, mark);
            if (revolution && ++m_revolutionsCounted == static_cast<std::uint32_t>(m_revolutionsWanted)) {
                StoreOrbit();
                return;
            }
        } else if (revolution) {
            m_revolutionsCounted = 0;
            m_noMark = 0;
            m_ring.Push(a, b, mark);
        } else if (++m_noMark > m_tachoTimeout) {
            m_noMark = 0;
            FinishWith(*m_buffer, 0x80);
            return;
        }
    } else {
        m_triggerGate.Update(marks.trigger != 0);
        if (m_triggerGate.IsOpen()) {
            m_revolutionsCounted = 0;
            m_noMark = 0;
            if (revolution) {
                m_ring.Push(a, b, mark);
            }
        }
    }
    if (m_ring.full) {
        // N samples passed before the wanted revolutions: the speed is too low for the block.
        m_ring.position = 0;
        m_ring.full = false;
        m_header.lineCount = 0;
        FinishWith(*m_buffer, m_triggerGate.initialState != 0 ? 0x80 : 0x80000);
    }
}

void DataProcessorOrbitSpeedControled::StoreOrbit()
{
    m_revolutionsCounted = 0;
    MergeChannelStatus();
    const std::uint32_t n = m_ring.position;
    m_stored = n;
    m_header.lineCount = static_cast<std::int32_t>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        m_ring.first[i] *= m_acGain[0];
        m_ring.second[i] *= m_acGain[1];
    }
    m_header.averages = 1;
    {
        std::lock_guard guard(m_buffer->Mutex());
        WriteOrbit(*m_orbit, m_ring, m_converter, n);
        m_blockStored = 1;
        m_readingComplete = 1;
        StoreResult(true, true);
    }
    m_ring.position = 0;
    AnnounceReadingAndRestart();
}

void DataProcessorOrbitSpeedControled::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty()) {
        return;
    }
    const k6120::LineArraysStore& store = m_orbit->Arrays();
    ChannelRms(store.arrays[0], store.arrays[1], m_stored, values[0].x, values[0].y);
}
