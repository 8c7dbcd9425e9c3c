/*
 * Measures the parts of a vibration signal that turn at multiples of shaft speed, for three
 * measurement kinds. Prepare picks a channel input and sets up the tracker; after that each router
 * step goes through FeedOrderTracker, which sends samples to the tracker once the trigger gate is
 * open. A completed block of revolutions is read as complex lines, averaged, integrated if asked
 * and written to the result buffer under its mutex; then the reading is announced, or the tracker
 * is restarted for the next block. A tracker failure ends the reading through FinishWith with
 * status bits. The filtered orbit takes no samples itself: it owns two order measurements and
 * merges their arrays in Combine.
 */
#include "processors/DataProcessorOrda.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/Spans.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// Stands for a result that cannot be given. It is the largest finite double, so the code tests for
// it with < and >= and must do so before squaring or taking a magnitude, which would overflow.
constexpr double NO_VALUE = DBL_MAX;
constexpr double ORDA_DEGREES_TO_RADIANS = 0.017453292519943295;
// Share of the sample rate the tracker resolves (the anti-alias margin of the instrument's spectra).
constexpr double USABLE_BANDWIDTH = 1.0 / 2.56;
// The highest rate the amplitude-and-phase kind works at, and the one of its fast rate mode.
constexpr double APS_RATE_LIMIT = 65536.0;
constexpr double APS_FAST_RATE = 196608.0;

// An absent setting and a zero both fall back to 4 revolutions, so the block length handed to the
// tracker is at least one revolution.
std::uint32_t Revolutions(const k6120::DataCellTypeParam& settings)
{
    const std::uint32_t* r = settings.GetResolutionConst();
    return r != nullptr && *r > 0 ? *r : 4;
}

// Falls back to one average when the setting is absent or zero, so a reading needs at least one
// block.
std::uint32_t Averages(const k6120::DataCellTypeParam& settings)
{
    const std::uint32_t* n = settings.GetNumAvgConst();
    return n != nullptr && *n > 0 ? *n : 1;
}

}  // namespace

// The band limit is set only when the input runs slower than the router: at a rate of 65536 under
// a router at 131072 it is 65536 / 2.56 = 25600 Hz. At the router's own rate the record keeps its
// default limit. The result can be null, which both Prepare methods treat as failure.
ChannelInput* CreateOrderInput(ChannelRouter& router, std::uint8_t channel, double rate)
{
    ChannelInputRecord record;
    record.channel = channel;
    record.sampleRate = rate;
    if (rate < router.GetSampleRate()) {
        record.highLimit = rate * USABLE_BANDWIDTH;
    }
    return router.CreateInput(record);
}

// ---- DataProcessorOrda ------------------------------------------------------------------------------

bool DataProcessorOrda::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    // The cast checks the buffer's kind and keeps the typed pointer. It leaves null for another
    // kind, and Prepare then refuses to run.
    m_orda = dynamic_cast<k6120::DataBufferOrda*>(&buffer);
    return m_orda != nullptr;
}

int FeedOrderTracker(ChannelInput& input, MarkDivider& divider, TriggerGate& gate,
                     SignalAnalysis::OrderResampler& tracker, bool idle)
{
    // An input may have no sample at a router step; the divider and the gate are then left
    // untouched as well.
    if (!input.HasSample()) {
        return SignalAnalysis::OrderResampler::COLLECTING;
    }
    // Revolutions come from the tacho input (or, without one, from the trigger marks); the
    // trigger only opens the gate.
    const bool mark = input.GetRevolutionMark() != 0;
    // The divider sees the mark before the idle test, so its count stays in step with the shaft
    // while storing is paused. Moving it below the return would let a half-order block start on
    // the wrong one of two revolutions.
    const bool passed = divider.Pass(mark);
    if (idle) {
        return SignalAnalysis::OrderResampler::COLLECTING;
    }
    const double x = input.GetSample();
    const double offset = mark ? input.GetRevolutionMarkOffset() : 0.0;
    if (!gate.IsOpen()) {
        // The sample that opens the gate is fed at once, together with its revolution mark and
        // offset; otherwise a mark falling on the trigger sample would be lost and the block would
        // start a revolution later.
        gate.Update(input.GetMark() != 0);
        if (gate.IsOpen()) {
            tracker.Feed(&x, 1, mark, passed, offset);
        }
        return SignalAnalysis::OrderResampler::COLLECTING;
    }
    // Every mark ends a revolution; the divider only chooses the marks a block may start on.
    return tracker.Feed(&x, 1, mark, passed, offset);
}

// COLLECTING and COMPLETE both give 0, so callers can use the result directly as the failure test.
std::uint32_t OrderTrackerFailureBits(int result)
{
    return result == SignalAnalysis::OrderResampler::TOO_FAST   ? 0x100u
           : result == SignalAnalysis::OrderResampler::TOO_SLOW ? 0x80u
                                                                : 0u;
}

// Clearing the input makes ProcessSample return at once until Prepare succeeds again. The
// accumulator is left alone here, and m_accumulatorMade keeps a later Prepare from setting it up a
// second time.
void DataProcessorOrda::FreeWorkArrays()
{
    m_input = nullptr;
    m_tracker.Reset();
}

bool DataProcessorOrda::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_orda == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const k6120::OrdersParam* orders = settings.GetOrdersConst();
    m_halfOrder = orders != nullptr && orders->halfOrder ? 1 : 0;
    // The buffer keeps orders 1..10 beside the half order.
    m_orderCount = static_cast<std::uint8_t>(
        std::clamp<int>(orders != nullptr ? orders->maxOrder : 10, 1, k6120::OrdaStore::ORDERS - 1));
    m_revolutions = Revolutions(settings);

    const double rate = router.GetSampleRate();
    m_input = CreateOrderInput(router, m_acChannels.front(), rate);
    if (m_input == nullptr) {
        return false;
    }
    // The tracker is set up with the rate the input reports, which need not be the rate that was
    // asked for.
    const double workRate = m_input->GetRate();
    m_tracker.Setup(workRate, workRate * USABLE_BANDWIDTH, m_revolutions, m_acGain.front(), 0.0, 0.0, false,
                    SignalAnalysis::SPEC_WINDOW_RECTANGULAR);

    // With time averaging the block count does not decide the end of the reading, so it is set to
    // 1 and StoreOrders asks UpdateTimeAveraging instead.
    m_averages = m_averagingTime > 0 ? 1 : Averages(settings);
    // A negative count in the header is raised to 0 before the cast, since it would otherwise
    // become a huge unsigned number.
    m_minimumAverages = m_averages + static_cast<std::uint32_t>(std::max(m_header.averages, 0));
    if (!m_accumulatorMade) {
        const bool byTime = m_averagingTime > 0;
        const k6120::SpecAveragingTypes* type = byTime ? nullptr : settings.GetSpecAvgConst();
        m_accumulator.Setup(k6120::OrdaStore::ORDERS, static_cast<int>(m_averages), globals.phaseStabilityCoef, type,
                            byTime);
        m_accumulatorMade = true;
    }
    m_speed.Reset();
    m_triggerGate.Setup(router.IsFreeRun(), 0, 0);
    // Order 0.5 needs two revolutions for one period, so its phase differs by 180 degrees between
    // neighbouring marks. Letting blocks start only on every second mark keeps the phases of
    // successive blocks comparable; whole orders can start on any mark.
    m_divider.Init(m_halfOrder != 0 ? 2 : 1);
    return true;
}

void DataProcessorOrda::RestartAveraging()
{
    // A set m_blockStored makes ProcessSample idle, so nothing is collected until the flag is
    // cleared.
    m_blockStored = 1;
    m_tracker.Restart();
    m_triggerGate.Reset();
    m_accumulator.Restart();
    m_speed.Reset();
}

void DataProcessorOrda::ProcessSample()
{
    if (m_input == nullptr) {
        return;
    }
    const int result = FeedOrderTracker(*m_input, m_divider, m_triggerGate, m_tracker,
                                        m_statusStop != 0 || m_blockStored != 0 || m_readingComplete != 0);
    if (result == SignalAnalysis::OrderResampler::COMPLETE) {
        StoreOrders();
    } else if (const std::uint32_t bits = OrderTrackerFailureBits(result)) {
        FinishWith(*m_buffer, bits);
    }
}

// Runs once per completed tracker block. The lock covers the arrays, the header and StoreResult,
// and is released before the reading is announced or the next block is armed.
void DataProcessorOrda::StoreOrders()
{
    MergeChannelStatus();
    const std::int32_t order = m_acOrder.empty() ? 0 : m_acOrder.front();
    const bool precision = m_header.HasFlag103();
    bool complete = false;
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::OrdaStore& store = m_orda->Arrays();
        const double f = m_tracker.GetMeanFrequency();
        m_header.speed = f;
        const double w1 = 2.0 * std::numbers::pi * f;
        m_accumulator.NextBlock();
        // Entry 0 is order 0.5, entry i order i.
        auto take = [&](std::uint32_t entry, int position, double w) {
            // The accumulator gets the raw line and writes the averaged amplitude and phase into
            // the store, where they are then integrated in place. Its own sums therefore stay in
            // the sensor's quantity, and blocks taken at different speeds are not integrated
            // twice.
            const std::complex<double> v = m_tracker.GetLine(position);
            m_accumulator.AddLine(entry, v.real(), v.imag(), store.amplitudes[entry], store.phases[entry]);
            ApplyAmpPhaseIntegration(store.amplitudes[entry], store.phases[entry], w, order, precision);
        };
        // Orders above the configured maximum, and order 0.5 when it is switched off, read as 0
        // instead of keeping older values.
        store.amplitudes.fill(0.0);
        store.phases.fill(0.0);
        if (m_halfOrder != 0) {
            take(0, static_cast<int>(m_revolutions / 2), w1 / 2.0);
        }
        for (std::uint32_t i = 1; i <= m_orderCount; ++i) {
            take(i, static_cast<int>(i * m_revolutions), i * w1);
        }
        // m_speed serves as the block counter here; its mean is not used, and the header keeps the
        // speed of the latest block.
        m_speed.Add(m_header.speed);
        m_header.averages = static_cast<std::int32_t>(m_speed.count);
        if (m_averagingTime <= 0) {
            complete = m_speed.count >= m_averages;
        } else {
            complete = UpdateTimeAveraging();
        }
        store.optionalA.clear();
        store.optionalB.clear();
        // Extremes are given only from the second block on, and the arrays are cleared first so
        // that a single block leaves them empty. The copies are integrated, not the accumulator's
        // own values.
        if (m_header.averages > 1 && m_accumulator.GetMinimum().size() == k6120::OrdaStore::ORDERS) {
            store.optionalA = m_accumulator.GetMinimum();
            store.optionalB = m_accumulator.GetMaximum();
            for (std::uint32_t i = 0; i < k6120::OrdaStore::ORDERS; ++i) {
                // Each entry needs its own angular frequency: at 25 Hz, w1 is 157.1 rad/s, so
                // entry 0 uses 78.5 and entry 3 uses 471.2.
                const double w = i == 0 ? w1 / 2.0 : i * w1;
                ApplyIntegrationOrder(store.optionalA[i], w, order);
                ApplyIntegrationOrder(store.optionalB[i], w, order);
            }
        }
        if (complete) {
            m_readingComplete = 1;
        }
        m_orda->RefreshArrays();
        StoreResult(complete, true);
    }
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        // Only the tracker starts over between the blocks of a reading; the accumulator and the
        // block count carry on.
        m_tracker.Restart();
        RearmAfterBlock();
    }
}

void DataProcessorOrda::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty()) {
        return;
    }
    const k6120::OrdaStore& store = m_orda->Arrays();
    const std::size_t first = m_halfOrder != 0 ? 0 : 1;
    // Entries 0 to M are M + 1 values with the half order, entries 1 to M are M values without it:
    // 11 or 10 for M = 10.
    const std::size_t count = m_halfOrder != 0 ? m_orderCount + 1u : m_orderCount;
    values[0].x = ComputeSpectrumOverall(store.amplitudes.data() + first, count, 0.0);
    values[0].y = 0.0;
}

// ---- DataProcessorAps ---------------------------------------------------------------------------------

bool DataProcessorAps::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_aps = dynamic_cast<k6120::DataBufferAps*>(&buffer);
    return m_aps != nullptr;
}

// Unlike the orders kind, this one also frees the accumulator, because each Prepare sets it up
// again.
void DataProcessorAps::FreeWorkArrays()
{
    m_input = nullptr;
    m_tracker.Reset();
    m_accumulator.Free();
    m_speed.Reset();
}

// Only the pointer is kept, and StoreAps reads through it at each block, so the value must outlive
// its use here. Prepare passes it to the tracker again after Setup.
void DataProcessorAps::SetExternalSpeed(const double* speed)
{
    m_externalSpeed = speed;
    m_tracker.SetSpeedInput(speed);
}

bool DataProcessorAps::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_aps == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    m_revolutions = Revolutions(settings);
    const float* order = settings.GetOrderConst();
    m_order = order != nullptr && *order > 0.0f ? *order : 1.0f;
    m_position = k6120::RoundProduct(m_revolutions, m_order);
    // Only a whole order has the same phase at every mark. Order 1.5 advances 540 degrees per
    // revolution, so its phase would depend on which mark the block started on.
    m_phaseValid = std::floor(m_order) == m_order ? 1 : 0;

    const k6120::Sampling* mode = settings.GetSamplingConst();
    // With a router at 131072 the normal mode works at 65536 and the fast mode at 131072, since
    // the next line caps both at the router's rate.
    double rate = mode != nullptr && *mode == 1 ? APS_FAST_RATE : std::min(router.GetSampleRate(), APS_RATE_LIMIT);
    rate = std::min(rate, router.GetSampleRate());
    const double* fixed = settings.GetFrequencyConst();
    const double fixedFrequency = fixed != nullptr && *fixed > 0.0 ? *fixed : 0.0;
    // A turn counted by a fixed frequency has no mark that the phase could be measured from,
    // unless the turns follow an external speed that other measurements share (the phases of a
    // motor's currents against each other).
    m_fixedFrequency = fixedFrequency > 0.0 ? 1 : 0;
    m_input = CreateOrderInput(router, m_acChannels.front(), rate);
    if (m_input == nullptr) {
        return false;
    }
    m_rate = m_input->GetRate();
    m_tracker.Setup(m_rate, m_rate * USABLE_BANDWIDTH, m_revolutions, m_acGain.front(), fixedFrequency, 0.0, false,
                    SignalAnalysis::SPEC_WINDOW_RECTANGULAR);
    m_tracker.SetSpeedInput(m_externalSpeed);
    m_averages = Averages(settings);
    m_accumulator.Setup(1, static_cast<int>(m_averages), globals.phaseStabilityCoef, settings.GetSpecAvgConst(), false);
    m_speed.Reset();
    // Starting out as complete keeps ProcessSample idle until a reading is started and clears the
    // flag.
    m_readingComplete = 1;
    m_triggerGate.Setup(router.IsFreeRun(), 0, 0);
    m_divider.Init(1);
    return true;
}

void DataProcessorAps::RestartAveraging()
{
    m_blockStored = 1;
    m_tracker.Restart();
    m_triggerGate.Reset();
    m_accumulator.Restart();
    m_speed.Reset();
}

void DataProcessorAps::ProcessSample()
{
    if (m_input == nullptr) {
        return;
    }
    const int result = FeedOrderTracker(*m_input, m_divider, m_triggerGate, m_tracker,
                                        m_statusStop != 0 || m_readingComplete != 0);
    if (result == SignalAnalysis::OrderResampler::COMPLETE) {
        StoreAps();
    } else if (const std::uint32_t bits = OrderTrackerFailureBits(result)) {
        FinishWith(*m_buffer, bits);
    }
}

void DataProcessorAps::StoreAps()
{
    MergeChannelStatus();
    const std::int32_t integration = m_acOrder.empty() ? 0 : m_acOrder.front();
    bool complete = false;
    {
        std::lock_guard guard(m_buffer->Mutex());
        // A positive external speed takes precedence over the tracker's own mean, so the header
        // and the integration both use the shared speed.
        const double speed = m_externalSpeed != nullptr && *m_externalSpeed > 0.0 ? *m_externalSpeed
                                                                                  : m_tracker.GetMeanFrequency();
        m_header.speed = speed;
        const double w = speed * m_order * 2.0 * std::numbers::pi;
        const std::complex<double> v = m_tracker.GetLine(m_position);
        m_accumulator.NextBlock();
        double& amplitude = m_aps->Amplitude();
        double& phase = m_aps->Phase();
        m_accumulator.AddLine(0, v.real(), v.imag(), amplitude, phase);
        ApplyAmpPhaseIntegration(amplitude, phase, w, integration, m_header.HasFlag103());
        // The phase is replaced after the integration step, so that the step's phase shift cannot
        // alter the marker.
        if (!IsPhaseValid()) {
            phase = NO_VALUE;
        }
        m_speed.Add(speed);
        m_header.averages = static_cast<std::int32_t>(m_speed.count);
        complete = m_speed.count >= m_averages;
        if (complete) {
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
        // The extremes follow the magnitude of this block alone, not the running average,
        // integrated the same way as the stored amplitude.
        double magnitude = v.real() < NO_VALUE ? std::abs(v) : NO_VALUE;
        ApplyIntegrationOrder(magnitude, w, integration);
        m_buffer->TrackMinMaxAps(magnitude);
    }
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        m_tracker.Restart();
        RearmAfterBlock();
    }
}

// Gives the phasor in Cartesian form: amplitude 2 at 90 degrees becomes x = 0, y = 2. Without a
// valid phase there is no direction, so both parts are marked as having no value even if the
// amplitude is known.
void DataProcessorAps::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty()) {
        return;
    }
    const double a = m_aps->Amplitude();
    const double p = m_aps->Phase();
    if (a >= NO_VALUE || p >= NO_VALUE) {
        values[0] = {NO_VALUE, NO_VALUE};
        return;
    }
    values[0].x = a * std::cos(p * ORDA_DEGREES_TO_RADIANS);
    values[0].y = a * std::sin(p * ORDA_DEGREES_TO_RADIANS);
}

// ---- DataProcessorFOrbit ------------------------------------------------------------------------------

DataProcessorFOrbit::~DataProcessorFOrbit()
{
    // The children hold pointers to the buffers: they go first.
    ClearChildren();
}

// Builds one hidden orders measurement (kind 9) per probe channel from this measurement's
// settings. They differ only in the channel, and the kind's defaults are loaded first so that
// fields not copied still hold usable values.
bool DataProcessorFOrbit::Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings)
{
    m_forbit = dynamic_cast<k6120::DataBufferFOrbit*>(&buffer);
    if (m_forbit == nullptr) {
        return false;
    }
    // Earlier children must go before their buffers are replaced in the loop, because they point
    // into them.
    ClearChildren();
    const k6120::FilteredOrbitParam& own = buffer.GetLiveSettings().block.filteredOrbit;
    const std::uint8_t channels[2] = {own.channel, own.channel2};
    for (std::size_t c = 0; c < 2; ++c) {
        k6120::DataCellTypeParam orders;
        orders.dataType = static_cast<k6120::DataType>(9);
        orders.baseDataType = orders.dataType;
        orders.LoadKindDefaults();
        k6120::OrdersKindParam& o = orders.block.orders;
        o.orders = own.orders;
        o.specAvg = own.specAvg;
        o.numAvg = own.numAvg;
        o.unit = own.unit;
        o.channel = channels[c];
        m_childBuffers[c] = k6120::DataBuffer::CreateByType(9, 1, orders);
        if (!m_childBuffers[c]) {
            return false;
        }
        m_childBuffers[c]->GetLiveSettings() = orders;
        auto child = std::make_unique<DataProcessorOrda>();
        if (!child->Bind(*m_childBuffers[c], nullptr, status, errors, warnings, m_initConditions)) {
            ClearChildren();
            return false;
        }
        AddChild(std::move(child));
    }
    m_halfOrder = own.orders.halfOrder ? 1 : 0;
    m_orderCount = static_cast<std::uint8_t>(std::clamp<int>(own.orders.maxOrder, 1, k6120::FOrbitStore::ORDERS - 1));
    return true;
}

// Sets up only this level's state; it succeeds only if Attach left both children in place.
bool DataProcessorFOrbit::Prepare(ChannelRouter& router)
{
    m_triggerGate.Setup(router.IsFreeRun(), 0, 0);
    m_blockStored = 0;
    m_readingComplete = 1;
    return m_forbit != nullptr && GetChildren().size() == 2;
}

void DataProcessorFOrbit::RestartAveraging()
{
    DataProcessorCompound::RestartAveraging();
    m_triggerGate.Reset();
}

void DataProcessorFOrbit::Combine()
{
    const std::vector<DataProcessor*>& children = GetChildren();
    if (m_forbit == nullptr || children.size() != 2) {
        return;
    }
    MergeChannelStatus();
    // The orbit is complete only when both probes are; one finished child alone does not end the
    // reading.
    const bool complete = children[0]->IsComplete() && children[1]->IsComplete();
    m_readingComplete = complete ? 1 : 0;
    m_blockStored = children[0]->IsBlockStored() && children[1]->IsBlockStored() ? 1 : 0;
    {
        k6120::FOrbitStore& store = m_forbit->Arrays();
        double scale = 0.0;
        for (std::size_t c = 0; c < 2; ++c) {
            k6120::DataBuffer& childBuffer = *m_childBuffers[c];
            // Both locks at once, taken in a deadlock-free order.
            std::scoped_lock guard(m_buffer->Mutex(), childBuffer.Mutex());
            auto& orda = dynamic_cast<k6120::DataBufferOrda&>(childBuffer);
            const k6120::OrdaStore& from = orda.Arrays();
            const k6120::BlockHeader& header = childBuffer.GetLiveHeader();
            // Speed and average count come from the first probe, while the status bits of both are
            // merged so that a fault on either channel shows.
            if (c == 0) {
                m_header.speed = header.speed;
                m_header.averages = header.averages;
            }
            m_header.status |= header.status;
            // Arrays 0 and 1 hold amplitude and phase of the first probe, 2 and 3 those of the
            // second; ComputeOverall relies on this layout.
            store.arrays[2 * c] = from.amplitudes;
            store.arrays[2 * c + 1] = from.phases;
            scale = std::max(scale, from.scale);
        }
        std::lock_guard guard(m_buffer->Mutex());
        // Both probes share the larger of their scales; 1 is used when neither is positive.
        store.scale = scale > 0.0 ? scale : 1.0;
        StoreResult(complete, false);
    }
    m_triggerGate.state = 1;
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        RearmAfterBlock();
    }
}

// The value pair holds one root-sum-square per probe, taken over its order amplitudes: amplitudes
// 3 and 4 give 5. An order without a value adds nothing.
void DataProcessorFOrbit::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty() || m_forbit == nullptr) {
        return;
    }
    const k6120::FOrbitStore& store = m_forbit->Arrays();
    const std::size_t first = m_halfOrder != 0 ? 0 : 1;
    const std::size_t last = m_orderCount;
    double norms[2] = {0.0, 0.0};
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = first; i <= last; ++i) {
            const double a = store.arrays[2 * c][i];
            norms[c] += a < NO_VALUE ? a * a : 0.0;
        }
    }
    values[0] = {std::sqrt(norms[0]), std::sqrt(norms[1])};
}

