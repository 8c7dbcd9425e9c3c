/*
 * Turns the samples of the first AC channel into magnitude lines and stores them in the bound
 * buffer. Attach must succeed before Prepare, which sizes the rings and the core for one block
 * length. ProcessSample then feeds TakeSample, which waits for a running reading and an open gate,
 * and a full ring leads to StoreBlock. Each processed block is handed over as an interim result
 * until m_target blocks are reached; the reading then completes and averaging restarts.
 */
#include "processors/DataProcessorCeps.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorOrbit.hpp"

#include <algorithm>

// A buffer of another kind leaves m_ceps null, and Prepare then refuses to run.
bool DataProcessorCeps::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_ceps = dynamic_cast<k6120::DataBufferCeps*>(&buffer);
    return m_ceps != nullptr;
}

// The input is only forgotten here, not deleted. With m_input null, ProcessSample ignores every
// call.
void DataProcessorCeps::FreeWorkArrays()
{
    m_input = nullptr;
    m_core.Free();
    m_ring = SampleRing{};
    m_preTrigger = PreTriggerRing{};
    m_magnitude.clear();
}

bool DataProcessorCeps::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_ceps == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t* lines = settings.GetLinesConst();
    int n = 0;
    if (lines == nullptr || !SignalAnalysis::LinesToTransformSize(*lines, n)) {
        return false;
    }
    m_input = CreateMeasurementInput(router);
    if (m_input == nullptr || m_input->GetRate() <= 0.0) {
        return false;
    }
    std::int32_t triggerPercent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerPercent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    const auto size = static_cast<std::uint32_t>(n);
    m_header.triggerOffset = TriggerOffsetSamples(triggerPercent, size);
    const std::uint32_t* averages = settings.GetNumAvgConst();
    // A missing or zero average count means one block per reading.
    m_target = averages != nullptr && *averages > 0 ? *averages : 1;
    // The window weights carry the channel's gain (a gain of 0 would leave nothing to take the
    // logarithm of).
    const double gain = m_acGain.empty() ? 1.0 : m_acGain.front();
    m_core.Setup(*lines, settings.GetWindowConst(), 1.0 / m_input->GetRate(), m_header.triggerOffset, gain, m_target);
    // The size the core reached must match the ring, because Process later gets a bare pointer
    // without a length.
    if (m_core.GetSize() != n) {
        return false;
    }
    const std::uint8_t* overlap = settings.GetOverlapConst();
    const std::uint32_t percent = std::min<std::uint32_t>(overlap != nullptr ? *overlap : 0, 100);
    // Multiplying before dividing keeps the integer result: 2048 samples at 50 percent give 1024,
    // while 50 / 100 first would give 0.
    m_ring.Setup(size, size * percent / 100);
    m_lines = static_cast<std::uint32_t>(std::max(*lines, 0));
    m_magnitude.assign(std::min<std::uint32_t>(m_lines, size), 0.0);
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, triggerPercent, size);
    m_preTrigger.Setup(PretriggerSamples(triggerPercent, size));
    // Until a reading is begun, TakeSample only feeds the pre-trigger ring.
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

// Leaves m_readingComplete and m_blockStored alone, so restarting does not itself begin a reading.
// Lines and window are read again from the live settings, while m_target stays as Prepare set it.
void DataProcessorCeps::RestartAveraging()
{
    m_triggerGate.Reset();
    m_ring.Clear();
    m_preTrigger.Clear();
    m_blocks = 0;
    // A new reading averages afresh.
    if (m_core.GetSize() > 0 && m_buffer != nullptr) {
        const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
        const std::int32_t* lines = settings.GetLinesConst();
        const double gain = m_acGain.empty() ? 1.0 : m_acGain.front();
        if (lines != nullptr && m_input != nullptr) {
            m_core.Setup(*lines, settings.GetWindowConst(), 1.0 / m_input->GetRate(), m_header.triggerOffset, gain,
                         m_target);
        }
    }
}

void DataProcessorCeps::ProcessSample()
{
    if (m_statusStop != 0 || m_blockStored != 0 || m_input == nullptr || !m_input->HasSample()) {
        return;
    }
    TakeSample(m_input->GetSample(), m_input->GetMark() != 0);
}

void DataProcessorCeps::TakeSample(double x, bool mark)
{
    if (m_readingComplete != 0) {
        if (m_preTrigger.active != 0) {
            m_preTrigger.Push(x);
        }
        return;
    }
    // A closed gate sees the mark only once the pre-trigger ring is ready; an earlier mark is not
    // passed on, so a block does not start without its history.
    if (m_triggerGate.IsOpen()) {
        m_ring.Push(x);
    } else if (m_preTrigger.ready != 0 && (m_triggerGate.Update(mark), m_triggerGate.IsOpen())) {
        m_preTrigger.CopyTo(m_ring);
        m_preTrigger.Clear();
        // The current sample is not in the pre-trigger ring yet, so it is added here unless the
        // copied history already fills the block.
        if (m_ring.full == 0) {
            m_ring.Push(x);
        }
    } else {
        if (m_preTrigger.active != 0) {
            m_preTrigger.Push(x);
        }
        return;
    }
    if (m_ring.full != 0) {
        StoreBlock();
    }
}

void DataProcessorCeps::StoreBlock()
{
    MergeChannelStatus();
    // A refused block is neither counted nor copied; it ends the reading with no extra status
    // bits.
    if (!m_core.Process(m_ring.values.data())) {
        FinishWith(*m_buffer, 0);
        return;
    }
    ++m_blocks;
    // With a target of 3, blocks 1 and 2 are stored as incomplete results and block 3 completes
    // the reading.
    const bool complete = m_blocks >= m_target;
    const auto count = static_cast<int>(m_magnitude.size());
    m_core.GetMagnitude(m_magnitude.data(), count);
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::LineArraysStore& arrays = m_ceps->Arrays();
        std::vector<double>& values = arrays.arrays[0];
        const std::size_t stored = std::min<std::size_t>(m_magnitude.size(), values.size());
        std::copy_n(m_magnitude.begin(), stored, values.begin());
        // With no lines stored, the old limits stay, as there is no element to dereference.
        if (stored > 0) {
            const auto [lo, hi] = std::minmax_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(stored));
            arrays.minimum = *lo;
            arrays.maximum = *hi;
        }
        m_header.averages = static_cast<std::int32_t>(std::min(m_blocks, m_target));
        m_header.lineCount = static_cast<std::int32_t>(stored);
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
    RearmAfterBlock();
    // The kept tail shortens the next block: with 1024 of 2048 samples kept, 1024 new ones fill
    // the ring.
    if (m_ring.overlap > 0) {
        m_ring.KeepOverlap();
    } else {
        m_ring.Clear();
    }
}
