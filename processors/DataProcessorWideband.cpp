#include "processors/DataProcessorWideband.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorTime.hpp"
#include "processors/OverallDetectors.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr std::uint32_t DEFAULT_BLOCK = 4096;

std::unique_ptr<SignalAnalysis::AvgStat<double>> StatFromSettings(const k6120::DataCellTypeParam& settings,
                                                                  const std::int32_t* detection)
{
    const std::int32_t* averaging = settings.GetStatAvgConst();
    return SignalAnalysis::CreateAvgStatFromSettings(settings.GetNumAvgConst(), averaging, detection,
                                                     SignalAnalysis::GetFloatingAverages());
}

}  // namespace

double DataProcessor::StoreSingleValue(k6120::DataBufferStatic& target, SignalAnalysis::AvgStat<double>& stat, double raw)
{
    double value = raw;
    const bool complete = SignalAnalysis::AddToAvgStat(stat, value);
    m_header.averages = static_cast<std::int32_t>(stat.size > 1 ? stat.taken : 1);
    {
        std::lock_guard guard(m_buffer->Mutex());
        target.Value() = value;
        if (complete) {
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
        m_buffer->TrackMinMax(raw);
        if (complete) {
            DumpResult();
        }
    }
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        RearmAfterBlock();
    }
    return value;
}

// ---- overall value --------------------------------------------------------------------------------

bool OverallValueProcessor::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_static != nullptr;
}

void DataProcessorWideband::FreeWorkArrays()
{
    m_input = nullptr;
    m_preTrigger = PreTriggerRing{};
    m_preTriggerBlock.clear();
}

bool DataProcessorWideband::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_static == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    m_input = CreateMeasurementInput(router);
    if (m_input == nullptr) {
        return false;
    }
    const double rate = m_input->GetRate();
    const k6120::DetectTypes* detection = settings.GetDetectTypeConst();
    m_detector = detection != nullptr ? static_cast<std::uint32_t>(*detection) : 0;

    // The block counts the input's samples: the settings' block value is in samples of the
    // measurement's rate. Without a block value the factor stays 1, so the progress never
    // divides by 0.
    std::uint32_t blockLength = DEFAULT_BLOCK;
    std::uint32_t decimation = 1;
    const std::int32_t* blockValue = settings.GetNumSamplesConst();
    const double measurementRate = settings.GetSampleRate();
    if (blockValue != nullptr && *blockValue > 0) {
        const double quotient = measurementRate > 0.0 ? std::trunc(rate / measurementRate) : 1.0;
        decimation = quotient >= 1.0 ? static_cast<std::uint32_t>(quotient) : 1;
        blockLength = decimation * static_cast<std::uint32_t>(*blockValue);
    }
    m_accumulator.Setup(blockLength, decimation);
    m_stat = StatFromSettings(settings, detection);

    std::int32_t triggerPercent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerPercent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, triggerPercent, blockLength);
    const std::int64_t before = static_cast<std::int64_t>(triggerPercent) * blockLength / 100;
    const auto preTrigger =
        triggerPercent > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(before, blockLength - 1)) : 0U;
    m_preTrigger.Setup(preTrigger);
    m_preTriggerBlock.assign(preTrigger, 0.0);

    // Only the g-demod overall value with RMS has a DC mode (its component setting).
    m_dcMode = settings.dataType == 12 && m_detector == DETECTOR_RMS ? static_cast<std::uint32_t>(settings.GetComponentValue()) : 0;

    m_header.inputCode = m_acChannels.front();
    m_scale.Reset();
    if (m_moduleSlot != nullptr && m_acChannels.front() < m_moduleSlot->channels.machineClasses.size()) {
        m_scale.Setup(&settings, &m_moduleSlot->channels.machineClasses[m_acChannels.front()]);
    }
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

void DataProcessorWideband::RestartAveraging()
{
    m_triggerGate.Reset();
    m_preTrigger.Clear();
    m_accumulator.Reset();
    m_run = InputRun{};
    if (m_stat) {
        SignalAnalysis::RestartAvgStat(*m_stat);
    }
}

void DataProcessorWideband::ProcessSample()
{
    // Steps inside a run taken ahead are the most common: that check comes first.
    if (m_input == nullptr || m_input->IsTaken(m_run) || m_statusStop != 0 || m_blockStored != 0 ||
        !m_input->HasSample()) {
        return;
    }
    // The common step: an open gate only accumulates. Steps that can do nothing else are taken
    // in one run; the sample that fills the block comes at its own step, so that the value
    // carries its time.
    if (m_readingComplete == 0 && m_triggerGate.IsOpen()) {
        const std::int64_t room = static_cast<std::int64_t>(m_accumulator.blockLength) - m_accumulator.n - 1;
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(room, m_input->Remaining()));
        if (count > 1) {
            // A local copy keeps the sums in registers over the run.
            OverallAccumulator sums = m_accumulator;
            const ChannelInput& input = *m_input;
            for (std::int32_t i = 0; i < count; ++i) {
                sums.Add(input.SampleAhead(i));
            }
            m_accumulator = sums;
            m_run = m_input->TakeRun(count);
            return;
        }
        m_accumulator.Add(m_input->GetSample());
        if (m_accumulator.IsFull()) {
            ComputeValue(m_dcMode);
        }
        return;
    }
    TakeSample(m_input->GetSample(), m_input->GetMark() != 0);
}

void DataProcessorWideband::TakeSample(double x, bool mark)
{
    if (m_readingComplete != 0) {
        if (m_preTrigger.active != 0) {
            m_preTrigger.Push(x);
        }
        return;
    }
    if (m_triggerGate.IsOpen()) {
        m_accumulator.Add(x);
    } else if (m_preTrigger.ready != 0 && (m_triggerGate.Update(mark), m_triggerGate.IsOpen())) {
        // The samples before the trigger count into the block, oldest first.
        if (m_preTrigger.active != 0) {
            for (std::uint32_t i = 0; i < m_preTrigger.size; ++i) {
                m_accumulator.Add(m_preTrigger.values[(m_preTrigger.position + i) % m_preTrigger.size]);
            }
            m_preTrigger.Clear();
        }
        m_accumulator.Add(x);
    } else {
        if (m_preTrigger.active != 0) {
            m_preTrigger.Push(x);
        }
        return;
    }
    if (m_accumulator.IsFull()) {
        ComputeValue(m_dcMode);
    }
}

void OverallValueProcessor::ComputeValue(std::uint32_t dcMode)
{
    MergeChannelStatus();
    const double gain = m_acGain.empty() ? 1.0 : m_acGain.front();
    bool known = false;
    const double raw = ComputeDetectorValue(m_accumulator, m_detector, gain, dcMode, known);
    double value = raw;
    const bool complete = SignalAnalysis::AddToAvgStat(*m_stat, value);
    m_header.averages = static_cast<std::int32_t>(m_stat->size > 1 ? m_stat->taken : 1);
    std::uint32_t zone = static_cast<std::uint32_t>(m_header.scaleClass);
    double boundary = 0.0;
    m_scale.Convert(value, zone, boundary);
    m_header.scaleClass = static_cast<std::int32_t>(zone);
    m_header.scaleMark = static_cast<float>(boundary);
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_static->Value() = value;
        if (complete) {
            m_blockStored = 1;
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
        m_buffer->TrackMinMax(raw);
        if (complete) {
            DumpResult();
        }
    }
    if (complete) {
        AnnounceReadingAndRestart();
        return;
    }
    RearmAfterBlock();
    m_accumulator.Reset();
}

void OverallValueProcessor::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0].x = m_static->Value();
        values[0].y = 0.0;
    }
}

// ---- DC value -------------------------------------------------------------------------------------

bool DataProcessorDc::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_static != nullptr;
}

bool DataProcessorDc::Prepare(ChannelRouter&)
{
    m_blockStored = 0;
    m_readingComplete = 1;
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t detection = 1;
    m_stat = StatFromSettings(settings, &detection);
    return !m_dcChannels.empty();
}

void DataProcessorDc::RestartAveraging()
{
    m_triggerGate.Reset();
    if (m_stat) {
        SignalAnalysis::RestartAvgStat(*m_stat);
    }
}

void DataProcessorDc::ProcessSample()
{
    if (m_statusStop != 0 || m_readingComplete != 0 || m_blockStored != 0 || m_timing == nullptr || !m_stat) {
        return;
    }
    // One value per block.
    m_blockStored = 1;
    MergeChannelStatus();
    const double raw = m_timing->GetDcValue(m_dcChannels.front()) * m_dcGain.front() + m_dcOffset.front();
    m_value = StoreSingleValue(*m_static, *m_stat, raw);
}

void DataProcessorDc::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0].x = m_value;
        values[0].y = 0.0;
    }
}

// ---- speed-controlled overall value ---------------------------------------------------------------

namespace {
constexpr std::uint32_t STATUS_NO_MARK = 0x80;
constexpr std::uint32_t WIDEBAND_STATUS_NOT_TRIGGERED = 0x80000;
constexpr std::uint32_t MAX_SPEED_CONTROLLED_SAMPLES = 819200;
}  // namespace

bool DataProcessorWidebandSpeedControled::Prepare(ChannelRouter& router)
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
    // The speed-controlled kinds keep their revolution count in the averages field; their
    // values are not averaged over readings.
    m_revolutions = ClampRevolutions(settings.GetNumAvgConst());
    const double perRevolution = std::trunc(rate * 2.0);
    const double capacity = std::min(static_cast<double>(m_revolutions) * perRevolution,
                                     static_cast<double>(MAX_SPEED_CONTROLLED_SAMPLES));
    m_accumulator.Setup(static_cast<std::uint32_t>(std::max(capacity, 1.0)), 1);
    const k6120::DetectTypes* detection = settings.GetDetectTypeConst();
    m_detector = detection != nullptr ? static_cast<std::uint32_t>(*detection) : 0;
    const std::uint32_t one = 1;
    m_stat = SignalAnalysis::CreateAvgStatFromSettings(&one, settings.GetStatAvgConst(), detection,
                                                       SignalAnalysis::GetFloatingAverages());
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    m_markCounter = 0;
    m_waitCounter = 0;
    m_waitLimit = static_cast<std::uint32_t>(std::max(rate, 1.0));
    m_header.inputCode = m_acChannels.front();
    m_scale.Reset();
    if (m_moduleSlot != nullptr && m_acChannels.front() < m_moduleSlot->channels.machineClasses.size()) {
        m_scale.Setup(&settings, &m_moduleSlot->channels.machineClasses[m_acChannels.front()]);
    }
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

void DataProcessorWidebandSpeedControled::RestartAveraging()
{
    m_blockStored = 1;
    m_triggerGate.Reset();
    m_accumulator.Reset();
    if (m_stat) {
        SignalAnalysis::RestartAvgStat(*m_stat);
    }
}

void DataProcessorWidebandSpeedControled::ProcessSample()
{
    if (m_statusStop != 0 || m_blockStored != 0 || m_readingComplete != 0 || m_input == nullptr ||
        !m_input->HasSample()) {
        return;
    }
    TakeSample(m_input->GetSample(), m_input->GetMark());
}

void DataProcessorWidebandSpeedControled::TakeSample(double x, std::uint8_t mark)
{
    if (m_triggerGate.IsOpen()) {
        if (m_accumulator.n != 0) {
            m_accumulator.Add(x);
            if (mark == 1 && ++m_markCounter >= m_revolutions) {
                m_markCounter = 0;
                ComputeValue(0);
                return;
            }
        } else if (mark == 1) {
            m_markCounter = 0;
            m_waitCounter = 0;
            m_accumulator.Add(x);
        } else if (++m_waitCounter > m_waitLimit) {
            m_waitCounter = 0;
            FinishWith(*m_buffer, STATUS_NO_MARK);
            return;
        }
    } else {
        m_triggerGate.Update(mark != 0);
        if (!m_triggerGate.IsOpen()) {
            return;
        }
        m_markCounter = 0;
        m_waitCounter = 0;
        if (mark == 1) {
            m_accumulator.Add(x);
        }
    }
    if (m_accumulator.IsFull()) {
        m_accumulator.Reset();
        FinishWith(*m_buffer, m_triggerGate.initialState != 0 ? STATUS_NO_MARK : WIDEBAND_STATUS_NOT_TRIGGERED);
    }
}

// ---- running speed --------------------------------------------------------------------------------

bool DataProcessorSpeed::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    return m_static != nullptr;
}

bool DataProcessorSpeed::Prepare(ChannelRouter& router)
{
    if (m_static == nullptr) {
        return false;
    }
    m_speedRouter = &router;
    m_blockStored = 0;
    m_readingComplete = 1;
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t detection = 1;
    m_stat = StatFromSettings(settings, &detection);
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    RestartAveraging();
    return true;
}

void DataProcessorSpeed::RestartAveraging()
{
    m_triggerGate.Reset();
    if (m_stat) {
        SignalAnalysis::RestartAvgStat(*m_stat);
    }
}

void DataProcessorSpeed::ProcessSample()
{
    if (m_statusStop != 0 || m_readingComplete != 0 || m_blockStored != 0 || m_speedRouter == nullptr || !m_stat) {
        return;
    }
    if (!m_triggerGate.IsOpen()) {
        m_triggerGate.Update(false);
        if (!m_triggerGate.IsOpen()) {
            return;
        }
    }
    const std::uint32_t channel = m_acChannels.empty() ? 0 : m_acChannels.front();
    double speed = m_speedSource ? m_speedSource->GetSpeed(channel) : m_speedRouter->GetSpeed();
    if (speed < 2.2250738585072014e-308) {
        speed = m_defaultSpeed;
        if (speed <= 0.0) {
            // No speed known: the block gives no value.
            return;
        }
    }
    StoreValue(speed);
}

void DataProcessorSpeed::StoreValue(double speed)
{
    m_blockStored = 1;
    MergeChannelStatus();
    const double gain = m_extraGain.empty() ? 1.0 : m_extraGain.front();
    const double offset = m_extraOffset.empty() ? 0.0 : m_extraOffset.front();
    const double raw = speed * gain + offset;
    StoreSingleValue(*m_static, *m_stat, raw);
}

void DataProcessorSpeed::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0].x = m_static->Value();
        values[0].y = 0.0;
    }
}

// ---- gaps -----------------------------------------------------------------------------------------

bool DataProcessorGaps::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_gaps = dynamic_cast<k6120::DataBufferGaps*>(&buffer);
    return m_gaps != nullptr;
}

void DataProcessorGaps::FreeWorkArrays()
{
    m_averagerA.Free();
    m_averagerB.Free();
}

bool DataProcessorGaps::Prepare(ChannelRouter&)
{
    FreeWorkArrays();
    m_blockStored = 0;
    m_readingComplete = 1;
    if (m_gaps == nullptr || m_dcChannels.size() < 2) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    m_averagerA.SetupFrom(1, settings.GetNumAvgConst(), nullptr, false);
    m_averagerB.SetupFrom(1, settings.GetNumAvgConst(), nullptr, false);
    // Angles the binding refused never get here; a parallel pair leaves the converter unset.
    m_converter.Set(m_buffer->GetChannel(0).angle, m_buffer->GetChannel(1).angle);
    RestartAveraging();
    return true;
}

void DataProcessorGaps::RestartAveraging()
{
    m_triggerGate.Reset();
    m_averagerA.Reset();
    m_averagerB.Reset();
}

void DataProcessorGaps::ProcessSample()
{
    if (m_statusStop != 0 || m_readingComplete != 0 || m_blockStored != 0 || m_timing == nullptr ||
        m_dcChannels.size() < 2) {
        return;
    }
    // One pair of values per block.
    m_blockStored = 1;
    MergeChannelStatus();
    bool complete = false;
    {
        std::lock_guard guard(m_buffer->Mutex());
        std::array<double, 4>& values = m_gaps->Values();
        values[0] = m_timing->GetDcValue(m_dcChannels[0]) * m_dcGain[0] + m_dcOffset[0];
        values[1] = m_timing->GetDcValue(m_dcChannels[1]) * m_dcGain[1] + m_dcOffset[1];
        m_averagerA.AddAmplitude(&values[0]);
        m_averagerB.AddAmplitude(&values[1]);
        m_gapA = values[0];
        m_gapB = values[1];
        m_header.averages = static_cast<std::int32_t>(m_averagerB.GetN());
        complete = m_averagerB.GetN() >= m_averagerB.GetCount();
        const auto [x, y] = m_converter.ConvertPoint(values[0], values[1]);
        values[2] = x;
        values[3] = y;
        if (complete) {
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
    }
    if (complete) {
        AnnounceReadingAndRestart();
    }
}

void DataProcessorGaps::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty()) {
        values[0].x = m_gapA;
        values[0].y = m_gapB;
    }
}
