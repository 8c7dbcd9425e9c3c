/*
 * Records waveforms sample by sample from a measurement input and publishes them, with their
 * marks, minimum and maximum, in the arrays of a time buffer. Both processors follow the same
 * path: Prepare builds input, ring and trigger gate, ProcessSample feeds the ring, and StoreBlock
 * scales the samples and copies them out under the buffer's mutex. The first fills blocks of fixed
 * length, with optional samples from before the trigger, until the averager has its target count.
 * The second runs from mark to mark, so its length varies with the speed. m_readingComplete and
 * m_blockStored keep new samples out of a finished waveform.
 */
#include "processors/DataProcessorTime.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/SpectrumKernels.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
// Reported when no mark comes within the wait limit, and when a free-running waveform outgrows its
// ring before its revolutions are complete.
constexpr std::uint32_t TIME_STATUS_NO_RETRIGGER = 0x80;
}

// A size of 0 gives an inactive ring, which is how a measurement without pre-trigger samples is
// expressed; callers test active before they push round.
void TimeRing::Setup(std::uint32_t n)
{
    size = n;
    values.assign(n, 0.0);
    marks.assign(n, 0);
    active = n != 0 ? 1 : 0;
    Clear();
}

bool DataProcessorTime::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_time = dynamic_cast<k6120::DataBufferTime*>(&buffer);
    return m_time != nullptr;
}

void DataProcessorTime::FreeWorkArrays()
{
    m_input = nullptr;
    m_ring = TimeRing{};
    m_preTrigger = TimeRing{};
    m_averager.reset();
    m_work.clear();
}

// The old input and rings go first, so a failed preparation leaves m_input null and ProcessSample
// then returns at once.
bool DataProcessorTime::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_time == nullptr || m_acChannels.empty() || m_lineCount == 0) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    m_input = CreateMeasurementInput(router);
    if (m_input == nullptr) {
        return false;
    }
    const double rate = m_input->GetRate();
    const std::uint32_t lines = m_lineCount;
    // One second's worth of samples, at least 1: the longest wait for a mark before the reading
    // ends with a status.
    m_waitLimit = static_cast<std::uint32_t>(std::max(rate, 1.0));
    m_waitCounter = 0;
    m_ring.Setup(lines);
    m_work.assign(lines, 0.0);
    const std::uint32_t* averages = settings.GetNumAvgConst();
    // A missing or zero average count means one block, so the completion test in StoreBlock has a
    // target of at least 1.
    m_target = averages != nullptr && *averages > 0 ? *averages : 1;
    m_averager = std::make_unique<SignalAnalysis::AvgSpecLinear>();
    m_averager->Setup(m_target, static_cast<int>(lines));

    std::int32_t triggerPercent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerPercent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, triggerPercent, lines);
    // The offset stops at lines − 1, so a block keeps room for the triggering sample itself. With
    // 1000 lines, 25 % gives 250 samples before the trigger, and 100 % gives 999 instead of 1000.
    const std::int64_t last = static_cast<std::int64_t>(lines) - 1;
    const std::int64_t part = static_cast<std::int64_t>(triggerPercent) * lines / 100;
    // Only a positive percentage needs stored history. A negative one leaves this ring inactive
    // and appears as a negative offset in the header: −25 % of 1000 lines gives −250.
    m_preTrigger.Setup(triggerPercent > 0 ? static_cast<std::uint32_t>(std::min(part, last)) : 0U);
    m_header.triggerOffset = static_cast<std::int32_t>(
        triggerPercent < 0 ? -std::min(-part, last) : triggerPercent > 0 ? std::min(part, last) : 0);
    // Until a reading is under way, samples go no further than the pre-trigger ring.
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

// Drops a half-filled block, the collected history and the averages together, so that no block
// mixes samples from before and after the restart. The averager is tested because FreeWorkArrays
// releases it.
void DataProcessorTime::RestartAveraging()
{
    m_triggerGate.Reset();
    m_ring.Clear();
    m_preTrigger.Clear();
    if (m_averager) {
        m_averager->Restart();
    }
    m_run = InputRun{};
}

void DataProcessorTime::ProcessSample()
{
    // Steps inside a run taken ahead are the most common: that check comes first.
    if (m_input == nullptr || m_input->IsTaken(m_run) || m_statusStop != 0 || m_blockStored != 0 ||
        !m_input->HasSample()) {
        return;
    }
    // The common step: an open gate filling a block that need not start at a mark. Steps that
    // can do nothing else are taken in one run; the pair that fills the block comes at its own
    // step, so that the waveform carries its time.
    if (m_readingComplete == 0 && m_triggerGate.IsOpen() && (m_target < 2 || m_triggerGate.initialState == 0)) {
        // One slot is held back for the sample that completes the block. With a ring of 1000 at
        // position 0, a run takes at most 999; the last sample then goes through Push below, which
        // leads to StoreBlock.
        const std::int64_t room = static_cast<std::int64_t>(m_ring.size) - m_ring.position - 1;
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(room, m_input->Remaining()));
        if (count > 1) {
            m_input->CopyAhead(m_ring.values.data() + m_ring.position, count);
            for (std::int32_t i = 0; i < count; ++i) {
                m_ring.marks[m_ring.position + i] = m_input->MarkAhead(i);
            }
            // The run writes straight into the ring's arrays and bypasses Push, so the position
            // must be advanced by hand.
            m_ring.position += static_cast<std::uint32_t>(count);
            // The remembered run makes the following steps return early through IsTaken; without
            // it the same samples would enter the ring twice.
            m_run = m_input->TakeRun(count);
            return;
        }
        m_ring.Push(m_input->GetSample(), m_input->GetMark());
        if (m_ring.full != 0) {
            StoreBlock();
        }
        return;
    }
    TakeSample(m_input->GetSample(), m_input->GetMark());
}

// Handles one sample in one of three states: reading complete, gate open, or waiting for the
// trigger. A sample that does not open the gate joins the history after the gate has seen it, so
// the triggering sample is never stored twice.
void DataProcessorTime::TakeSample(double x, std::uint8_t mark)
{
    if (m_readingComplete != 0) {
        // The history keeps rolling between readings, so the next trigger can find its earlier
        // samples already collected.
        if (m_preTrigger.active != 0) {
            m_preTrigger.PushRound(x, mark);
        }
        return;
    }
    if (m_triggerGate.IsOpen()) {
        if (m_target >= 2 && m_triggerGate.initialState != 0 && m_ring.position == 0) {
            // Averaged free-running blocks begin at a mark.
            if (mark != 1) {
                // With a limit of 1000, the 1001st sample in a row without a mark ends the
                // reading.
                if (++m_waitCounter > m_waitLimit) {
                    m_waitCounter = 0;
                    FinishWith(*m_buffer, TIME_STATUS_NO_RETRIGGER);
                }
                return;
            }
            m_waitCounter = 0;
        }
        m_ring.Push(x, mark);
    } else if (m_preTrigger.IsReady() && (m_triggerGate.Update(mark != 0), m_triggerGate.IsOpen())) {
        // The gate is updated only once the pre-trigger ring is ready; a mark that comes earlier
        // is not shown to it and cannot start a block with incomplete history.
        m_waitCounter = 0;
        for (std::uint32_t i = 0; i < m_preTrigger.size && m_ring.position < m_ring.size; ++i) {
            // Unrolls the round buffer from its current position: size 4 at position 2 gives slots
            // 2, 3, 0, 1. The triggering sample follows, so in an empty block its index equals the
            // header's trigger offset.
            const std::uint32_t j = (m_preTrigger.position + i) % m_preTrigger.size;
            m_ring.Push(m_preTrigger.values[j], m_preTrigger.marks[j]);
        }
        m_preTrigger.Clear();
        m_ring.Push(x, mark);
    } else {
        if (m_preTrigger.active != 0) {
            m_preTrigger.PushRound(x, mark);
        }
        return;
    }
    if (m_ring.full != 0) {
        StoreBlock();
    }
}

// Scales the full ring, counts it in the averager and publishes it. Every block is stored, also
// those before the target is reached; the complete flag tells StoreResult which one ends the
// reading.
void DataProcessorTime::StoreBlock()
{
    MergeChannelStatus();
    const double gain = m_acGain.empty() ? 1.0 : m_acGain.front();
    const std::uint32_t n = m_ring.size;
    SpectrumKernels::Scaled(m_ring.values.data(), m_work.data(), n, gain);
    m_averager->Add(m_work.data(), static_cast<int>(n));
    m_header.averages = static_cast<std::int32_t>(m_averager->GetN());
    const bool complete = m_averager->GetN() >= m_target;
    {
        // Samples, flags, extremes and result change under one lock, so a reader holding the mutex
        // sees them all from the same block. The announcement comes after the lock is released.
        std::lock_guard guard(m_buffer->Mutex());
        k6120::LineArraysStore& arrays = m_time->Arrays();
        std::vector<double>& values = arrays.arrays[0];
        const std::size_t count = std::min<std::size_t>(n, values.size());
        std::copy_n(m_work.begin(), count, values.begin());
        if (arrays.flags.size() < count) {
            arrays.flags.resize(count);
        }
        std::copy_n(m_ring.marks.begin(), count, arrays.flags.begin());
        // For an empty range minmax_element returns the end iterator, which must not be
        // dereferenced.
        if (count > 0) {
            const auto [lo, hi] = std::minmax_element(m_work.begin(), m_work.begin() + static_cast<std::ptrdiff_t>(count));
            arrays.minimum = *lo;
            arrays.maximum = *hi;
        }
        m_header.lineCount = static_cast<std::int32_t>(count);
        if (complete) {
            m_blockStored = 1;
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
    }
    if (complete) {
        AnnounceReadingAndRestart();
        return;
    }
    // More blocks are due: the gate is rearmed and the ring emptied, while the averager keeps its
    // count.
    RearmAfterBlock();
    m_ring.Clear();
}

// Writes the RMS of the published waveform to the first threshold value; samples 1, −1, 1, −1 give
// 1. Without threshold values or lines nothing is changed.
void DataProcessorTime::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& monitoring = m_buffer->GetThresholdValues();
    if (monitoring.empty() || m_lineCount == 0) {
        return;
    }
    const std::vector<double>& values = m_time->Arrays().arrays[0];
    double sum = 0.0;
    const std::size_t count = std::min<std::size_t>(m_lineCount, values.size());
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i] * values[i];
    }
    monitoring[0].x = std::sqrt(sum / m_lineCount);
    monitoring[0].y = 0.0;
}

// ---- speed-controlled waveform -------------------------------------------------------------------

namespace {
// Reported when the ring fills before the revolutions are complete and the gate had to wait for a
// trigger.
constexpr std::uint32_t STATUS_NOT_TRIGGERED = 0x80000;
}

// A missing setting and 0 both give 1 revolution, and 20 gives 16.
std::uint32_t ClampRevolutions(const std::uint32_t* setting)
{
    const std::uint32_t r = setting != nullptr ? *setting : 1;
    return std::clamp<std::uint32_t>(r, 1, 16);
}

bool DataProcessorTimeSpeedControled::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_time = dynamic_cast<k6120::DataBufferTime*>(&buffer);
    return m_time != nullptr;
}

void DataProcessorTimeSpeedControled::FreeWorkArrays()
{
    m_input = nullptr;
    m_ring = TimeRing{};
}

bool DataProcessorTimeSpeedControled::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_time == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const double rate = router.GetSampleRate();
    m_input = CreateAcInput(router, rate);
    if (m_input == nullptr) {
        return false;
    }
    // The speed-controlled kinds keep their revolution count in the averages field.
    m_revolutions = ClampRevolutions(settings.GetNumAvgConst());
    if (m_lineCount == 0) {
        // A revolution setting of 0 sized the buffer for none: room for R revolutions as the
        // settings would give for R.
        const double capacity = std::min(static_cast<double>(m_revolutions) * std::trunc(2.0 * rate), 819200.0);
        m_lineCount = static_cast<std::uint32_t>(std::max(capacity, 1.0));
        std::lock_guard guard(m_buffer->Mutex());
        m_buffer->Resize(static_cast<std::int32_t>(m_lineCount));
    }
    m_ring.Setup(m_lineCount);
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    // This kind keeps no pre-trigger history, so the gate gets neither an offset nor a length.
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    m_markCounter = 0;
    m_waitCounter = 0;
    m_waitLimit = static_cast<std::uint32_t>(std::max(rate, 1.0));
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

// The mark counter need not be cleared here: TakeSample sets it to 0 whenever the gate opens or a
// waveform starts.
void DataProcessorTimeSpeedControled::RestartAveraging()
{
    m_triggerGate.Reset();
    m_ring.Clear();
}

void DataProcessorTimeSpeedControled::ProcessSample()
{
    if (m_statusStop != 0 || m_blockStored != 0 || m_readingComplete != 0 || m_input == nullptr ||
        !m_input->HasSample()) {
        return;
    }
    TakeSample(m_input->GetSample(), m_input->GetMark());
}

void DataProcessorTimeSpeedControled::TakeSample(double x, std::uint8_t mark)
{
    if (m_triggerGate.IsOpen()) {
        // A position other than 0 means the waveform has begun. The starting mark is not counted
        // but the closing one is, and its sample is kept: for 2 revolutions with marks at samples
        // 0, 100 and 200, 201 samples are stored.
        if (m_ring.position != 0) {
            m_ring.Push(x, mark);
            if (mark == 1 && ++m_markCounter >= m_revolutions) {
                m_markCounter = 0;
                StoreBlock();
                return;
            }
        } else if (mark == 1) {
            // The waveform starts at a mark.
            m_markCounter = 0;
            m_waitCounter = 0;
            m_ring.Push(x, mark);
        } else if (++m_waitCounter > m_waitLimit) {
            m_waitCounter = 0;
            FinishWith(*m_buffer, TIME_STATUS_NO_RETRIGGER);
            return;
        }
    } else {
        // Any nonzero mark is passed to the gate, but only a mark of 1 starts the waveform or
        // counts as a revolution.
        m_triggerGate.Update(mark != 0);
        if (!m_triggerGate.IsOpen()) {
            return;
        }
        m_markCounter = 0;
        m_waitCounter = 0;
        // The sample that opens the gate can itself be the first of the waveform; otherwise the
        // next mark of 1 starts it.
        if (mark == 1) {
            m_ring.Push(x, mark);
        }
    }
    if (m_ring.full != 0) {
        // R revolutions do not fit: no waveform.
        m_ring.Clear();
        // A length of 0 makes ComputeOverall skip this reading.
        m_header.lineCount = 0;
        FinishWith(*m_buffer, m_triggerGate.initialState != 0 ? TIME_STATUS_NO_RETRIGGER : STATUS_NOT_TRIGGERED);
    }
}

void DataProcessorTimeSpeedControled::StoreBlock()
{
    MergeChannelStatus();
    const double gain = m_acGain.empty() ? 1.0 : m_acGain.front();
    // The length is what has been collected between the marks, usually less than the ring's size,
    // and goes into the header because it differs from reading to reading.
    const std::uint32_t n = m_ring.position;
    m_header.lineCount = static_cast<std::int32_t>(n);
    // One waveform is a complete reading here; the setting that holds the average count elsewhere
    // has already served as the revolution count.
    m_header.averages = 1;
    m_blockStored = 1;
    m_readingComplete = 1;
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::LineArraysStore& arrays = m_time->Arrays();
        std::vector<double>& values = arrays.arrays[0];
        const std::size_t count = std::min<std::size_t>(n, values.size());
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = m_ring.values[i] * gain;
        }
        if (arrays.flags.size() < count) {
            arrays.flags.resize(count);
        }
        std::copy_n(m_ring.marks.begin(), count, arrays.flags.begin());
        if (count > 0) {
            // The search stops at count because the array can be longer than this waveform and the
            // rest does not belong to it.
            const auto [lo, hi] = std::minmax_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
            arrays.minimum = *lo;
            arrays.maximum = *hi;
        }
        StoreResult(true, true);
    }
    AnnounceReadingAndRestart();
}

void DataProcessorTimeSpeedControled::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& monitoring = m_buffer->GetThresholdValues();
    // The header's length is signed, so a negative one is raised to 0 before the conversion, which
    // would otherwise turn it into a huge count.
    const std::uint32_t n = static_cast<std::uint32_t>(std::max(m_header.lineCount, 0));
    if (monitoring.empty() || n == 0) {
        return;
    }
    const std::vector<double>& values = m_time->Arrays().arrays[0];
    double sum = 0.0;
    const std::size_t count = std::min<std::size_t>(n, values.size());
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i] * values[i];
    }
    // Divides by the number of samples summed, not by the buffer's capacity, which would make the
    // RMS of a short waveform too small.
    monitoring[0].x = std::sqrt(sum / static_cast<double>(count));
    monitoring[0].y = 0.0;
}
