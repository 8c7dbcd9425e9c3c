/*
 * Measures the peak of one AC channel, block by block, on the measuring-loop thread and hands the
 * screen the latest level, the largest since the last take and the largest since Init. Init picks
 * the module slot and makes its signal source; Start then runs the loop, whose hooks use that
 * source and channel, so Init has to succeed first. OnSetupDone gives the readings their factor
 * and unit, and OnBlockComplete updates their levels. The readings and the stop flag are shared by
 * both threads under m_deviceLock.
 */
#include "engine/AcqCoreValue.hpp"

#include "analysis/BlockStatistics.hpp"
#include "buffers/BufferError.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/UnitLabelTexts.hpp"

#include <algorithm>

AcqCoreValue::AcqCoreValue(RealTimePacer::SleepFunction sleep) : m_pacer(std::move(sleep)) {}

AcqCoreValue::~AcqCoreValue()
{
    // The loop calls this object's hooks: it ends before any member goes.
    StopMeasLoop();
    // The watcher was given this object in Start, so its thread has to finish too before the
    // members go.
    m_watcher.Join();
}

bool AcqCoreValue::Init(std::uint32_t channelNumber, ErrorList& errors)
{
    std::lock_guard guard(m_deviceLock);
    // The low two bits keep the index within 0..3. With four channels per module, global channel 6
    // becomes channel 2 here and module 6 / 4 = 1 below.
    m_channel = channelNumber & 3;
    m_currentMax.Reset();
    m_current.Reset();
    m_overallMax.Reset();
    Instrument& instrument = GetInstrument();
    const std::uint32_t perModule = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const std::uint32_t module = channelNumber / perModule;
    // A number past the last module leaves the slot null. The code after CreateSignalSource reads
    // slot->index, so it relies on that call refusing a null slot.
    ModuleSlot* slot = module < instrument.GetModuleCount() ? instrument.GetModule(module) : nullptr;
    std::pair<bool, std::uint32_t> identity{false, 0};
    if (slot != nullptr) {
        identity = slot->GetWirelessSensorOf({static_cast<std::uint8_t>(m_channel)}, globals.IsSorbitEnabled());
    }
    int code = 0;
    if (!CreateSignalSource(slot, identity.first, identity.second, true, code, errors)) {
        return false;
    }
    ModuleSetup& setup = GetModuleSetup();
    setup = ModuleSetup{};
    setup.markOnRestart = false;
    setup.moduleIndex = slot->index;
    setup.acUsed[m_channel] = true;
    DeviceSetup& request = GetSourceRequest();
    request = DeviceSetup{};
    request.sampleRate = m_source->GetDefaultSampleRate();
    request.moduleIndex = setup.moduleIndex;
    request.acOn[m_channel] = 1;
    setup.sampleRate = request.sampleRate;
    if (!m_source->CheckChannels(request)) {
        const std::int32_t refused = k6120::BUFFER_ERROR_SIGNAL_SOURCE;
        errors.push_back(k6120::BufferErrorText(&refused));
        return false;
    }
    return true;
}

bool AcqCoreValue::Start()
{
    // Ends an earlier run before the new one. The device's lock is not held here, because the
    // hooks of a loop that is still ending need it.
    StopMeasLoop();
    m_watcher.Join();
    {
        std::lock_guard guard(m_deviceLock);
        // Cleared before the loop starts, or the first blocks would be taken for leftovers of a
        // stopped run and read as zero.
        m_stopping = false;
    }
    if (!StartMeasLoop()) {
        return false;
    }
    m_watcher.Start(*this, END_NOTICE_DELAY_MS);
    return true;
}

void AcqCoreValue::Stop()
{
    std::lock_guard guard(m_deviceLock);
    // The flag makes a block that is still under way write zeros in OnBlockComplete, so no level
    // reappears after the stop. m_overallMax keeps its value.
    m_stopping = true;
    UserTermination(false);
    m_current.value = 0.0;
    m_currentMax.value = 0.0;
}

void AcqCoreValue::TakeValue(ChannelReading& out)
{
    std::lock_guard guard(m_deviceLock);
    out = m_currentMax;
    // After levels 3, 7 and 5 the caller gets 7 and the next period starts from 5, so a following
    // block of 4 still yields 5.
    m_currentMax = m_current;
}

void AcqCoreValue::GetOverallMax(ChannelReading& out) const
{
    std::lock_guard guard(m_deviceLock);
    out = m_overallMax;
}

ChannelReading AcqCoreValue::GetCurrent() const
{
    std::lock_guard guard(m_deviceLock);
    return m_current;
}

PacerPlayback* AcqCoreValue::PacedPlayback()
{
    if (!GetInstrument().IsAcqcoreBuild()) {
        return nullptr;
    }
    // Made once and kept for later setups. The functions ask the reader and the header at the
    // moment of the call, so they follow a changed setup.
    if (!m_playback) {
        PacerAudioSource source;
        source.sampleRate = [this] { return GetReader().GetSampleRate(); };
        source.timeBaseFactor = [this] { return m_source->GetHeader().GetTimeBaseFactor(); };
        source.samplesPerBlock = [this] { return GetReader().GetSamplesPerChannel(); };
        source.channelData = [this](int channel) -> const double* {
            return channel >= 0 && channel < 4 ? GetReader().GetChannel(channel) : nullptr;
        };
        source.sensitivity = [this](int channel) {
            return static_cast<double>(m_source->GetHeader().sensors[static_cast<std::size_t>(channel)].GetSensitivity());
        };
        m_playback = std::make_unique<PacerAudioPlayback>(std::move(source));
    }
    return m_playback.get();
}

void AcqCoreValue::OnSetupDone()
{
    std::lock_guard guard(m_deviceLock);
    SetSettleBlocks(0);
    SetWaitSeconds(1);
    // Pacing needs both a source that restarts after its end and a play speed of exactly 1;
    // otherwise the pacer is started with pacing off.
    const bool pace = m_source->RestartAfterEnd() && globals.recPlaySpeed == 1;
    m_pacer.Start(PacedSource{GetReader().GetSampleRate(), GetReader().GetSamplesPerChannel()}, PacedPlayback(), pace);
    const k6120::SensorSettings& sensor = m_source->GetHeader().sensors[m_channel];
    std::wstring unit;
    const k6120::Unit sensorUnit = sensor.GetUnit();
    PrintUnitText(unit, &sensorUnit);
    for (ChannelReading* reading : {&m_currentMax, &m_current, &m_overallMax}) {
        // A sensitivity of 100 gives a factor of 0.1. The levels are stored unscaled, with factor
        // and unit beside them.
        reading->factor = sensor.GetSensitivity() / 1000.0;
        reading->unit = unit;
    }
}

void AcqCoreValue::OnBlockComplete()
{
    // The wait comes before the lock is taken, so the screen can read values while the pacer holds
    // the block back.
    m_pacer.WaitNextBlock();
    DeviceDataReader& reader = GetReader();
    std::lock_guard guard(m_deviceLock);
    if (m_stopping) {
        m_currentMax.value = 0.0;
        m_current.value = 0.0;
        return;
    }
    const int n = static_cast<int>(reader.GetSamplesPerChannel());
    // The range includes its last index, hence n - 1; an empty block counts as level 0.
    const double level = n > 0 ? PeakOfRange(reader.GetChannel(static_cast<int>(m_channel)), 0, n - 1, n, 0.0) : 0.0;
    const ProcessorChannelStatus& status = reader.GetChannelStatus();
    const std::uint8_t icp = status.faultA[m_channel] ? 1 : 0;
    const std::uint8_t overload = status.faultB[m_channel] ? 1 : 0;
    m_current.value = level;
    m_currentMax.value = std::max(m_currentMax.value, level);
    for (ChannelReading* reading : {&m_current, &m_currentMax}) {
        // These two readings show the status of the latest block, even where the maximum came from
        // an earlier one.
        reading->icpError = icp;
        reading->overload = overload;
    }
    m_overallMax.value = std::max(m_overallMax.value, level);
    // The overall reading collects faults instead: once set, a flag stays until Init resets it.
    m_overallMax.icpError = static_cast<std::uint8_t>(m_overallMax.icpError | icp);
    m_overallMax.overload = static_cast<std::uint8_t>(m_overallMax.overload | overload);
}

void AcqCoreValue::OnLoopEnd()
{
    std::lock_guard guard(m_deviceLock);
    m_pacer.ReleaseOutput();
}
