#include "engine/HwModul.hpp"

#include "buffers/BufferError.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/IntervalClock.hpp"
#include "buffers/MeasuringFlags.hpp"
#include "buffers/TrendOrigin.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "analysis/SpeedDetectionGroup.hpp"
#include "buffers/BufferFactory.hpp"
#include "engine/AcqCore.hpp"
#include "engine/MeasCountDown.hpp"
#include "platform/Format.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/MeasDefinition.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

std::atomic<bool> HwModul::s_runUpSpeedWindow{true};

namespace {

constexpr std::int64_t MODUL_TICKS_PER_SECOND = 10'000'000;
// The run-up app: only there does the trigger record's speed window limit the starts.
constexpr std::int32_t RUN_UP_APP = 3;
constexpr double FULL_SPEED_RANGE = 3.4028234663852886e38;

// A period in seconds as 100 ns units; 0 for none, a negative or a non-number value, and at most
// about 29,000 years.
std::int64_t PeriodTicks(double seconds)
{
    if (!(seconds > 0.0)) {
        return 0;
    }
    const double ticks = seconds * MODUL_TICKS_PER_SECOND;
    return ticks >= 9.0e18 ? static_cast<std::int64_t>(9.0e18) : static_cast<std::int64_t>(ticks);
}
// The rates of the measuring front-end, lowest first.
constexpr std::uint32_t MODULE_RATES[] = {32768, 65536, 196608};

bool DependsOneSided(const DataProcessor& a, const DataProcessor& b)
{
    return &a != &b && a.IsDependentOn(b) && !b.IsDependentOn(a);
}

}  // namespace

bool SortByDependency(std::vector<DataProcessor*>& processors, const DataProcessor* feeder)
{
    std::vector<DataProcessor*> remaining = processors;
    std::vector<DataProcessor*> sorted;
    sorted.reserve(processors.size());
    auto placed = [&sorted](const DataProcessor* p) { return std::find(sorted.begin(), sorted.end(), p) != sorted.end(); };
    while (!remaining.empty()) {
        auto ready = [&](const DataProcessor* p) {
            for (const DataProcessor* other : processors) {
                if (!placed(other) && DependsOneSided(*p, *other)) {
                    return false;
                }
            }
            return true;
        };
        auto pick = remaining.end();
        if (feeder != nullptr && !feeder->IsDependentOn(*feeder)) {
            const auto it = std::find(remaining.begin(), remaining.end(), feeder);
            if (it != remaining.end() && ready(*it)) {
                pick = it;
            }
        }
        if (pick == remaining.end()) {
            pick = std::find_if(remaining.begin(), remaining.end(), ready);
        }
        if (pick == remaining.end()) {
            return false;
        }
        sorted.push_back(*pick);
        remaining.erase(pick);
    }
    processors = std::move(sorted);
    return true;
}

HwModul::HwModul() = default;

HwModul::~HwModul()
{
    Close();
}

bool HwModul::Init(ModuleSlot* slot, bool wireless, std::uint32_t sensor, int& code, ErrorList& errors)
{
    Close();
    if (!CreateSignalSource(slot, wireless, sensor, false, code, errors)) {
        return false;
    }
    m_readingsStarted = 0;
    return true;
}

bool HwModul::AddProcessor(std::unique_ptr<DataProcessor>& processor, int& status, ErrorList& errors)
{
    if (!processor->Init(this, status, errors, false)) {
        return false;
    }
    status = 0;
    m_sorted.push_back(processor.get());
    m_processors.push_back(std::move(processor));
    return true;
}

std::int32_t HwModul::StartMode() const
{
    return m_moduleSlot != nullptr ? m_moduleSlot->startMode : 0;
}

bool HwModul::IsStartMode6() const
{
    return StartMode() == 6;
}

bool HwModul::EndInitialisation(IOnlineInterface* onlineInterface, ErrorList& errors, AcqCore* engine)
{
    m_skippedBlocks = 0;
    m_finished = false;
    m_conditionProcessors.clear();
    if (engine != nullptr) {
        CreateProcessorSpeedSources(*engine);
        JoinMachineGroups(*engine);
    }
    for (DataProcessor* p : m_sorted) {
        p->ResolveSources();
        if (p->GetBuffer() != nullptr && p->GetBuffer()->GetMeasSettings().conditionKind != 0) {
            m_conditionProcessors.push_back(p);
        } else if (!IsInternal(*p)) {
            // A measurement the module made for its own use has no online cell and no
            // count-down: nobody asked for it.
            p->EndInitialisation(onlineInterface);
            MeasCountDown::Offer(p);
        }
    }
    appLog.WriteFormatted(0, L"sorting processors");
    const DataProcessor* feeder = nullptr;
    for (const DataProcessor* p : m_sorted) {
        if (p->GetSpeedSource() != nullptr && p->GetSpeedSource()->GetFeeder() != nullptr) {
            feeder = p->GetSpeedSource()->GetFeeder();
        }
    }
    if (!SortByDependency(m_sorted, feeder)) {
        appLog.WriteFormatted(0, L"HwModul::EndInitialisation: the processors' dependencies form a cycle");
        DataProcessor::AddError(errors, L"invalid dependencies", L"HwModul", 0);
        return false;
    }
    std::wstring list = L"sorted processors:\n";
    for (const DataProcessor* p : m_sorted) {
        list += p->GetBuffer() != nullptr ? platform::FormatWide(L"%u", p->GetBuffer()->GetPointId()) : std::wstring(L"?");
        if (p->GetBuffer() != nullptr && p->GetBuffer()->GetMeasSettings().conditionKind != 0) {
            list += L" (cond)";
        }
        list += L"\n";
    }
    appLog.WriteFormatted(0, list);

    // Module set-up: the channels in use and the rate that serves every measurement.
    ModuleSetup& setup = GetModuleSetup();
    setup = ModuleSetup{};
    std::uint32_t needed = 0;
    for (const DataProcessor* p : m_sorted) {
        for (std::uint32_t c = 0; c < 4; ++c) {
            setup.acUsed[c] = setup.acUsed[c] || p->UsesAcChannel(c);
            setup.dcUsed[c] = setup.dcUsed[c] || p->UsesDcChannel(c);
        }
        if (p->GetBuffer() != nullptr) {
            needed = std::max<std::uint32_t>(needed, static_cast<std::uint32_t>(
                                                         std::max(p->GetBuffer()->GetLiveSettings().GetAcquisitionRate(), 0)));
        }
    }
    std::uint32_t rate = MODULE_RATES[2];
    for (std::uint32_t r : MODULE_RATES) {
        if (r >= needed) {
            rate = r;
            break;
        }
    }
    if (m_moduleSlot != nullptr) {
        const k6120::TriggerParam& trigger = m_moduleSlot->channels.trigger;
        setup.triggerKind1 = trigger.trig == 1;
        setup.triggerKind3 = trigger.trig == 3;
        setup.triggerKind4 = trigger.trig == 4;
        setup.triggered = trigger.trig == 2 || trigger.trig == 5;
        setup.triggerKind = static_cast<std::int32_t>(trigger.trig);
        setup.triggerChannel = trigger.tresholdChanel;
        setup.triggerLevel = trigger.tresholdLevel;
        setup.moduleIndex = m_moduleSlot->index;
        if (setup.triggerKind3 && (setup.triggerChannel >= 4 || !m_source->HasAcChannel(static_cast<int>(setup.triggerChannel)))) {
            errors.push_back(texts::Messages.InvalidThChannel);
            return false;
        }
        if (setup.triggerKind3) {
            setup.acUsed[setup.triggerChannel] = true;
        }
    }
    for (std::size_t c = 0; c < 4; ++c) {
        setup.acUsed[c] = setup.acUsed[c] || SpeedListensToAc(c);
        setup.dcUsed[c] = setup.dcUsed[c] || SpeedListensToDc(c);
    }
    setup.sampleRate = rate;
    if (!SetupSpeedCheck(setup, errors)) {
        return false;
    }
    DeviceSetup& request = GetSourceRequest();
    request = DeviceSetup{};
    request.sampleRate = rate;
    for (std::size_t c = 0; c < 4; ++c) {
        request.acOn[c] = setup.acUsed[c] ? 1 : 0;
        request.dcOn[c] = setup.dcUsed[c] ? 1 : 0;
    }
    request.tachoOn = setup.triggerKind1 || setup.triggerKind4 || SpeedListensToTacho() ? 1 : 0;
    request.moduleIndex = setup.moduleIndex;
    // The source must take the request now, while the engine can still refuse the run.
    if (!m_source->CheckChannels(request) || !m_source->SetSetup(request)) {
        const std::int32_t code = k6120::BUFFER_ERROR_SIGNAL_SOURCE;
        errors.push_back(k6120::BufferErrorText(&code));
        return false;
    }

    m_sampleProcessors.clear();
    for (DataProcessor* p : m_sorted) {
        if (p->HasOwnInput()) {
            m_sampleProcessors.push_back(p);
        }
    }
    // The members of a retrigger group share one record: a reading of the group begins only
    // while none of its members is still reading.
    m_retrigRecords.clear();
    for (DataProcessor* p : m_sampleProcessors) {
        const std::uint32_t group = p->GetBuffer() != nullptr ? p->GetBuffer()->GetRetrigGroup() : 0U;
        if (group == 0) {
            p->SetRetrigRecord(nullptr);
            continue;
        }
        std::shared_ptr<DataProcessor::RetrigRecord>& record = m_retrigRecords[group];
        if (!record) {
            record = std::make_shared<DataProcessor::RetrigRecord>();
            record->group = group;
        }
        p->SetRetrigRecord(record);
    }
    return true;
}

bool HwModul::StartStep()
{
    m_processorsAtStart = static_cast<std::uint32_t>(m_processors.size());
    if (m_stepTimeLimited) {
        const std::uint32_t seconds = m_moduleSlot != nullptr ? m_moduleSlot->channels.mpxInterval : 0;
        // Kept inside the 32-bit tick range (about 49 days).
        const std::uint64_t ms = std::min<std::uint64_t>(std::uint64_t{seconds} * 1000, 0x7fffffffU);
        m_stepTimer = std::make_unique<StepTimer>(StepTimer{platform::GetTickCount(), static_cast<std::uint32_t>(ms)});
        m_freeRun = ms == 0;
    } else {
        m_stepTimer.reset();
        m_freeRun = StartMode() == 0;
    }
    return StartMeasLoop();
}

bool HwModul::StepTimeOver(const StepTimer& timer, platform::Tick now)
{
    return platform::TickElapsed(now, timer.start) >= timer.duration;
}

void HwModul::SetRunUpSpeedWindow(bool on)
{
    s_runUpSpeedWindow = on;
}

bool HwModul::AllFinished() const
{
    return std::all_of(m_sorted.begin(), m_sorted.end(),
                       [this](const DataProcessor* p) { return IsOptional(*p) || p->IsResultReady(); });
}

bool HwModul::OpenDumpFiles(const std::string& folder)
{
    for (const auto& processor : m_processors) {
        if (!processor->IsSingleValue() || IsInternal(*processor)) {
            continue;
        }
        if (!processor->OpenDumpFile(folder)) {
            appLog.WriteFormatted(0, L"HwModul::OpenDumpFiles: no dump file for point %u in %hs",
                                  processor->GetBuffer() != nullptr ? processor->GetBuffer()->GetPointId() : 0u, folder);
            return false;
        }
    }
    return true;
}

std::int64_t HwModul::BlocksFor(double seconds) const
{
    // Block duration 0 (no set-up yet) or a time that is no number: no blocks, never a division by 0.
    const std::int64_t duration = GetBlockDuration();
    if (duration <= 0 || !(seconds > 0.0)) {
        return 0;
    }
    const double blocks = seconds * MODUL_TICKS_PER_SECOND / static_cast<double>(duration);
    return blocks >= 9.0e18 ? static_cast<std::int64_t>(9.0e18) : static_cast<std::int64_t>(blocks);
}

bool HwModul::IsInternal(const DataProcessor& processor) const
{
    return std::any_of(m_internalBuffers.begin(), m_internalBuffers.end(),
                       [&processor](const auto& buffer) { return buffer.get() == processor.GetBuffer(); });
}

DataProcessor* HwModul::FindProcessorByBuffer(const k6120::DataBuffer* buffer) const
{
    for (DataProcessor* p : m_sorted) {
        if (p->GetBuffer() == buffer) {
            return p;
        }
    }
    return nullptr;
}

void HwModul::GetTiming(std::uint64_t& time, std::int32_t& bias) const
{
    const std::uint64_t rate = std::max<std::uint32_t>(m_sampleRate, 1);
    time = GetBlockTime() + static_cast<std::uint64_t>(std::max(m_router.GetPosition(), 0)) * MODUL_TICKS_PER_SECOND / rate;
    bias = GetBlockBias();
}

double HwModul::GetChannelSpeed(std::uint32_t) const
{
    return m_router.GetSpeed();
}

const std::uint8_t* HwModul::GetDeviceStatus() const { return const_cast<HwModul*>(this)->GetReader().GetHead(); }

const ProcessorChannelStatus& HwModul::GetChannelStatus() const
{
    return const_cast<HwModul*>(this)->GetReader().GetChannelStatus();
}

double HwModul::GetDcValue(std::uint32_t input) const
{
    return const_cast<HwModul*>(this)->GetReader().GetDcValue(static_cast<int>(input));
}

void HwModul::OnSetupDone()
{
    m_sampleRate = GetReader().GetSampleRate();
    // The start conditions of the slot's trigger record: the period between readings (s) and
    // the speed change (in the module's speed, Hz) that start the next one.
    m_completeWaitingBlocks = 0;
    m_idleBlocks = 0;
    m_gateBlocks = 0;
    m_waitingLimit = BlocksFor(2.5);
    m_triggerLimitA = -1;
    m_triggerLimitB = -1;
    m_period = 0;
    m_speedThreshold = 0.0;
    m_speedWindow = {0.0, FULL_SPEED_RANGE};
    if (m_moduleSlot != nullptr) {
        const k6120::ChannelGroupSettings& channels = m_moduleSlot->channels;
        if (m_stepTimeLimited && channels.mpxWaitTrigTimeout > 0) {
            m_triggerLimitA = BlocksFor(channels.mpxWaitTrigTimeout);
        }
        if (channels.waitTrigTimeout > 0) {
            m_triggerLimitB = BlocksFor(channels.waitTrigTimeout);
        }
        const k6120::TriggerParam& trigger = channels.trigger;
        m_period = PeriodTicks(trigger.runupTime);
        m_speedThreshold = trigger.runupSpeed;
        if (s_runUpSpeedWindow.load() && GetInstrument().GetCurrentApp() == RUN_UP_APP) {
            m_speedWindow = {trigger.runupMinSpeed, trigger.runupMaxSpeed};
        }
        GetStatus()->SetSpeedWindow(m_speedWindow.first, m_speedWindow.second);
        GetStatus()->SetRetrigger(StartMode(), m_period, m_speedThreshold);
        // What the display tells while the module waits for its trigger.
        const std::int32_t channel = static_cast<std::int32_t>(trigger.tresholdChanel);
        const k6120::SensorSettings* sensor = m_moduleSlot->GetAcChannel(static_cast<std::uint32_t>(channel));
        GetStatus()->SetTriggerSettings(static_cast<std::int32_t>(trigger.trig),
                                        platform::FormatWide(L"%g", static_cast<double>(trigger.tresholdLevel)),
                                        sensor != nullptr ? k6120::UnitToText(&sensor->unit) : std::wstring(), channel);
    }
    m_lastStartTime = 0;
    m_remainingTime = 0;
    m_lastStartSpeed = -std::numeric_limits<double>::max();
    m_router.Clear();
    // An amplitude trigger marks events (a hit, a shock): the processors wait for them even when
    // the module itself runs free (start mode 0, the run ending once every result is ready), and
    // every block of a reading waits for its own event, so that each average of a triggered
    // spectrum is one hit, not only the first.
    const bool amplitudeTrigger = m_moduleSlot != nullptr && m_moduleSlot->channels.trigger.trig == 3;
    m_router.Setup(m_sampleRate, StartMode() == 0 && !amplitudeTrigger);
    m_router.SetRetriggerAfterBlock(amplitudeTrigger);
    for (DataProcessor* p : m_conditionProcessors) {
        if (p->GetBuffer() != nullptr) {
            p->GetBuffer()->SetReadingStarted(false);
        }
    }
    std::lock_guard guard(m_moduleLock);
    for (DataProcessor* p : m_sorted) {
        if (!p->VisitInputs(this, m_router)) {
            appLog.WriteFormatted(0, L"HwModul::OnSetupDone: point %u could not prepare its inputs",
                                  p->GetBuffer() != nullptr ? p->GetBuffer()->GetPointId() : 0U);
        }
    }
    // Filtered inputs (integration, band limits) give nothing useful until their high-passes have
    // settled: the blocks of that time are skipped, at most the wait time of the start mode.
    const std::uint32_t waitSeconds = StartMode() == 1 ? 5 : 10;
    // The speed check's value is only good once its detector has settled.
    double speedCheckSettling = 0.0;
    if (SpeedCheckHolders::Get(nullptr, &speedCheckSettling)) {
        SetSettleBlocks(static_cast<std::uint32_t>(std::min<std::int64_t>(BlocksFor(speedCheckSettling), UINT32_MAX)));
    } else {
        SetSettleBlocks(0);
    }
    if (m_speedCheck) {
        m_speedCheck->Reset();
        SpeedCheckHolders::SetValue(0.0);
    }
    SetSettleSeconds(std::min(m_router.GetFilterSettlingSeconds(), static_cast<double>(waitSeconds)));
    SetWaitSeconds(waitSeconds);
    // Files and software sources (those that start over by themselves) play in real time when
    // the configuration asks for it; a live device sets its own pace.
    const bool pace = m_source != nullptr && m_source->RestartAfterEnd() && globals.recPlaySpeed == 1;
    m_pacer.Start(PacedSource{m_sampleRate, GetReader().GetSamplesPerChannel()}, PacedPlayback(), pace);
    if (m_paused.load()) {
        m_pacer.Stop();
    }
    // The count-down of this step starts from 0; the chosen processor and its references stay.
    MeasCountDown::Rewind();
}

PacerPlayback* HwModul::PacedPlayback()
{
    if (!GetInstrument().IsAcqcoreBuild()) {
        return nullptr;
    }
    if (!m_playback) {
        PacerAudioSource source;
        source.sampleRate = [this] { return m_sampleRate; };
        source.timeBaseFactor = [this] { return GetSource() != nullptr ? GetSource()->GetHeader().GetTimeBaseFactor() : 1.0; };
        source.samplesPerBlock = [this] { return GetReader().GetSamplesPerChannel(); };
        source.channelData = [this](int channel) -> const double* {
            return channel >= 0 && channel < 4 ? GetReader().GetChannel(channel) : nullptr;
        };
        source.sensitivity = [this](int channel) {
            ModuleSlot* slot = GetModuleSlot();
            const k6120::SensorSettings* sensor =
                slot != nullptr ? slot->GetAcChannel(static_cast<std::uint32_t>(channel)) : nullptr;
            return sensor != nullptr ? static_cast<double>(sensor->GetSensitivity()) : 1000.0;
        };
        m_playback = std::make_unique<PacerAudioPlayback>(std::move(source));
    }
    return m_playback.get();
}

void HwModul::OnTransferStarted()
{
    if (m_firstBlockTime == 0) {
        m_firstBlockTime = GetBlockTime();
    }
    // The module's start: the run's live trends and its first-block time take the first start
    // offered since the run began; later offers change nothing.
    k6120::TrendOrigin::Set(platform::FileTime{GetBlockTime()});
    AcqCore::OfferFirstBlockTime(GetBlockTime());
    // The clock of continuous saving runs on block times: a source that plays stored or made-up
    // signals (it restarts itself) has block times that are not the time of day, which the
    // saving's folder names then show beside the time now.
    k6120::IntervalClock& clock = k6120::GetIntervalClock();
    const SignalSource* source = GetSource();
    clock.SetMode(source != nullptr && source->RestartAfterEnd() ? 1 : 0);
    clock.Update(GetBlockTime());
    m_router.SetTimes(GetBlockTime(), GetBlockBias(), GetTransferStart());
}

void HwModul::OnSkipBlock()
{
    std::lock_guard guard(m_processingLock);
    ++m_skippedBlocks;
    DeviceDataReader& reader = GetReader();
    const double speed = SpeedCheckStep();
    m_router.StartBlock({reader.GetChannel(0), reader.GetChannel(1), reader.GetChannel(2), reader.GetChannel(3)},
                        reader.GetMarkers(), static_cast<std::int32_t>(reader.GetSamplesPerChannel()), speed,
                        reader.GetRevolutionMarks());
    m_router.SkipBlock();
}

std::vector<DataProcessor*> HwModul::Counted() const
{
    std::vector<DataProcessor*> counted;
    for (DataProcessor* p : m_sorted) {
        if (!p->IsBackground() && !IsOptional(*p)) {
            counted.push_back(p);
        }
    }
    return counted;
}

bool HwModul::ConditionGate()
{
    const bool allStarted = std::all_of(m_conditionProcessors.begin(), m_conditionProcessors.end(), [](const DataProcessor* p) {
        return p->GetBuffer() == nullptr || p->GetBuffer()->IsReadingStarted();
    });
    if (allStarted) {
        return false;
    }
    InstrumentStatus& status = *GetStatus();
    if (!m_router.StartsByModule() &&
        std::all_of(m_conditionProcessors.begin(), m_conditionProcessors.end(), [](const DataProcessor* p) { return p->IsIdle(); })) {
        ++m_gateBlocks;
        if (TriggerTimeout(m_gateBlocks)) {
            m_gateBlocks = 0;
        }
    } else {
        m_gateBlocks = 0;
        status.SetWaiting(false);
    }
    return true;
}

void HwModul::ReadingControl()
{
    // The measurements that depend on a start condition wait until every condition has begun.
    if (ConditionGate()) {
        return;
    }
    InstrumentStatus& status = *GetStatus();
    std::uint64_t now = 0;
    std::int32_t bias = 0;
    GetTiming(now, bias);
    // Each block moves the clock of continuous saving on; it cuts a new part at its marks.
    k6120::GetIntervalClock().Advance(now);
    const double speed = m_router.GetSpeed();
    for (auto& [group, record] : m_retrigRecords) {
        record->open = true;
    }
    const std::vector<DataProcessor*> counted = Counted();
    bool any = false;
    bool all = !counted.empty();
    bool collecting = false;
    for (DataProcessor* p : counted) {
        any = any || p->IsComplete();
        all = all && p->IsComplete();
        collecting = collecting || p->IsCollectingHistory();
        if (!p->IsComplete()) {
            p->ReleaseRetrig();
        }
    }
    any = any || all;
    status.SetCollecting(collecting);

    const bool inWindow = speed >= m_speedWindow.first && speed <= m_speedWindow.second;
    const bool start = inWindow && StartDue(any, all, now, speed);

    const bool exemptOnly = counted.empty();
    const bool waiting = !exemptOnly && all && !start;
    if (exemptOnly || m_router.StartsByModule() || waiting) {
        m_idleBlocks = 0;
        status.SetWaiting(false);
        if (waiting) {
            ++m_completeWaitingBlocks;
            if (m_completeWaitingBlocks > m_waitingLimit) {
                status.SetOutOfRange(!inWindow);
                status.SetWaitingTime(inWindow, m_remainingTime);
            }
        } else {
            m_completeWaitingBlocks = 0;
            status.SetOutOfRange(false);
            status.SetWaitingTime(false, 0);
        }
    } else if (std::all_of(counted.begin(), counted.end(), [](const DataProcessor* p) { return p->IsIdle(); })) {
        ++m_idleBlocks;
        m_completeWaitingBlocks = 0;
        status.SetOutOfRange(false);
        status.SetWaitingTime(false, 0);
        if (TriggerTimeout(m_idleBlocks)) {
            // The next report of a missing trigger comes after the whole time-out again.
            m_idleBlocks = 0;
        }
    } else {
        m_idleBlocks = 0;
        m_completeWaitingBlocks = 0;
        status.SetOutOfRange(false);
        status.SetWaitingTime(false, 0);
        status.SetWaiting(false);
    }

    if (start && IsRunning()) {
        m_lastStartTime = now;
        m_lastStartSpeed = speed;
        if (!m_finished) {
            bool taken = false;
            for (DataProcessor* p : counted) {
                if (m_freeRun && p->IsResultReady()) {
                    continue;
                }
                const bool wasComplete = p->IsComplete();
                p->BeginReading(this);
                taken = taken || (wasComplete && !p->IsComplete());
            }
            if (taken) {
                ++m_readingsStarted;
                status.SetCounter(static_cast<std::int32_t>(m_readingsStarted));
                // A run-up records at most its configured number of readings.
                const int maxReadings = instrumentConfig.runupGlobals.maxReadings;
                if (GetInstrument().GetCurrentApp() == RUN_UP_APP && maxReadings > 0 &&
                    m_readingsStarted > static_cast<std::uint32_t>(maxReadings)) {
                    EndWhenReadingsComplete(false);
                }
            }
        }
    }
    // Nobody waits for the optional measurements: each begins its next reading as soon as its
    // last one is complete, whatever the start mode.
    if (IsRunning() && !m_finished) {
        for (DataProcessor* p : m_optionalProcessors) {
            p->BeginReading(this);
        }
    }
    ClearRestartFlags();
}

bool HwModul::StartDue(bool any, bool all, std::uint64_t now, double speed)
{
    // Unsigned arithmetic: a period of several centuries must not wrap round.
    const std::uint64_t period = static_cast<std::uint64_t>(std::max<std::int64_t>(m_period, 0));
    const std::uint64_t due = m_lastStartTime + std::min(period, std::numeric_limits<std::uint64_t>::max() - m_lastStartTime);
    m_remainingTime = due > now ? static_cast<std::int64_t>(std::min<std::uint64_t>(due - now, INT64_MAX)) : 0;
    const bool periodPassed = m_remainingTime == 0;
    const bool speedChanged = std::abs(speed - m_lastStartSpeed) >= m_speedThreshold;
    switch (StartMode()) {
    case 1: return any;
    case 2: return all;
    case 3: return all && periodPassed;
    case 4: return all && speedChanged;
    case 5: return all && IsRestartRequested();
    case 6: return any && IsRestartRequested();
    case 7: return all && (periodPassed || speedChanged);
    default: return any;
    }
}

bool HwModul::TriggerTimeout(std::uint32_t blocks)
{
    const std::int64_t n = blocks;
    // Long without a trigger: the display tells what the module waits for.
    GetStatus()->SetWaiting(n > m_waitingLimit);
    const bool pastA = m_triggerLimitA >= 0 && n > m_triggerLimitA;
    const bool pastB = m_triggerLimitB >= 0 && n > m_triggerLimitB;
    if (!pastA && !pastB) {
        return false;
    }
    appLog.WriteFormatted(1, L"HwModul: no trigger within %u blocks", blocks);
    for (DataProcessor* p : m_sorted) {
        p->CheckTrigger();
    }
    if (pastA) {
        UserTermination(false);
    }
    return true;
}

void HwModul::CompletionTest()
{
    const std::vector<DataProcessor*> counted = Counted();
    if (m_finished) {
        if (std::all_of(counted.begin(), counted.end(), [](DataProcessor* p) { return p->WasBlocked() || p->IsComplete(); })) {
            UserTermination(false);
        }
        return;
    }
    if (m_stepTimeLimited) {
        std::wstring notDone;
        std::wstring waitControl;
        bool done = true;
        for (const DataProcessor* p : counted) {
            const std::uint32_t id = p->GetBuffer() != nullptr ? p->GetBuffer()->GetPointId() : 0U;
            if (p->WasBlocked()) {
                waitControl += platform::FormatWide(L"%d, ", static_cast<int>(id));
            } else if (!p->IsAveragingDone()) {
                notDone += platform::FormatWide(L"%d, ", static_cast<int>(id));
                done = false;
            }
        }
        if (!notDone.empty() || !waitControl.empty()) {
            appLog.WriteFormatted(1, L"not done: %s", notDone);
            appLog.WriteFormatted(1, L"wait ctrl: %s", waitControl);
        }
        if (done && (!m_stepTimer || StepTimeOver(*m_stepTimer, platform::GetTickCount()))) {
            UserTermination(false);
        }
        return;
    }
    if (counted.empty()) {
        // Only background work (recordings): no reading starts here, so nothing more comes once
        // every one of them has finished (its length recorded, or given up after a failure).
        if (!m_sorted.empty() &&
            std::all_of(m_sorted.begin(), m_sorted.end(), [](const DataProcessor* p) { return p->IsComplete(); })) {
            UserTermination(false);
        }
        return;
    }
    if (StartMode() == 0 &&
        std::all_of(counted.begin(), counted.end(), [](DataProcessor* p) { return p->WasBlocked() || p->IsResultReady(); })) {
        UserTermination(false);
    }
}

std::int64_t HwModul::WrittenBlocks() const
{
    std::int64_t count = 0;
    for (const DataProcessor* p : m_sorted) {
        if (const k6120::DataBuffer* buffer = p->GetBuffer()) {
            // The screen may clear or step through a buffer meanwhile.
            std::lock_guard guard(buffer->Mutex());
            count += buffer->GetBlockCounter();
        }
    }
    return count;
}

void HwModul::OnBlockComplete()
{
    // Both waits come before the processing lock: a stop of the module (which takes that lock)
    // must not wait for a pause to end or for a block period of the pacer.
    WaitWhilePaused();
    m_pacer.WaitNextBlock();
    std::lock_guard processing(m_processingLock);
    DeviceDataReader& reader = GetReader();
    const double speed = SpeedCheckStep();
    m_router.SetTimes(GetBlockTime(), GetBlockBias(), GetTransferStart());
    m_router.StartBlock({reader.GetChannel(0), reader.GetChannel(1), reader.GetChannel(2), reader.GetChannel(3)},
                        reader.GetMarkers(), static_cast<std::int32_t>(reader.GetSamplesPerChannel()), speed,
                        reader.GetRevolutionMarks());
    ReadingControl();
    for (DataProcessor* p : m_conditionProcessors) {
        const bool wasComplete = p->IsComplete();
        p->BeginReading(this);
        // A begin that was blocked finishes its reading at once: it has not started.
        if (wasComplete && !p->IsComplete() && !p->WasBlocked() && p->GetBuffer() != nullptr) {
            p->GetBuffer()->SetReadingStarted(true);
        }
    }
    for (DataProcessor* p : Counted()) {
        p->UpdateChannelStatus(reader.GetChannelStatus());
    }
    bool newReading = false;
    {
        std::lock_guard module(m_moduleLock);
        const std::int64_t written = WrittenBlocks();
        if (m_router.GetBlockSamples() > 0) {
            do {
                for (DataProcessor* p : m_sampleProcessors) {
                    p->ProcessSample();
                }
            } while (m_router.Step());
        }
        // The machine groups answer from this block's member results from now on.
        for (const auto& group : m_tresholdGroups) {
            group->Invalidate();
        }
        for (const auto& group : m_speedDetectionGroups) {
            group->Invalidate();
        }
        for (DataProcessor* p : m_sorted) {
            p->AfterBlock();
        }
        newReading = WrittenBlocks() != written;
    }
    if (newReading) {
        AcqCore::NewReadingHook().Call();
    }
    if (k6120::IsStopMeasuringRequested()) {
        GetStatus()->SetStoppedByRequest(true);
        UserTermination(false);
    }
    GetStatus()->ClearError();
    MeasCountDown::Update(this);
    CompletionTest();
}

void HwModul::WaitWhilePaused()
{
    if (!m_paused.load() && !k6120::IsGlobalPause()) {
        return;
    }
    m_holding = true;
    while ((m_paused.load() || k6120::IsGlobalPause()) && WaitSteps(1)) {
    }
    m_holding = false;
}

void HwModul::Pause()
{
    m_paused = true;
    m_pacer.Stop();
}

void HwModul::Resume()
{
    m_paused = false;
    m_pacer.Resume();
}

void HwModul::OnLoopEnd()
{
    m_pacer.ReleaseOutput();
}

void HwModul::OnStop(bool endOfData)
{
    std::lock_guard processing(m_processingLock);
    std::lock_guard module(m_moduleLock);
    for (DataProcessor* p : m_sorted) {
        p->Stop(endOfData);
        p->AfterBlock();
    }
}

void HwModul::Stop(bool user, bool check)
{
    std::lock_guard processing(m_processingLock);
    if (check) {
        EndWhenReadingsComplete(user);
        return;
    }
    m_finished = false;
    UserTermination(user);
}

void HwModul::EndWhenReadingsComplete(bool user)
{
    std::lock_guard processing(m_processingLock);
    if (!m_finished) {
        bool anyOpen = false;
        for (DataProcessor* p : m_sorted) {
            anyOpen = (!IsOptional(*p) && !p->IsReadingComplete()) || anyOpen;
        }
        if (anyOpen) {
            // The open readings are finished first; the completion test ends the step then.
            m_finished = true;
            if (IsRunning()) {
                GetStatus()->SetStateFinishing();
            }
            return;
        }
    }
    m_finished = false;
    UserTermination(user);
}

void HwModul::FinishReading()
{
    StopMeasLoop();
    for (DataProcessor* p : m_sorted) {
        p->FreeWorkArrays();
    }
    m_router.Clear();
}

void HwModul::Close()
{
    StopMeasLoop();
    for (const auto& p : m_processors) {
        MeasCountDown::Release(p.get());
    }
    m_sorted.clear();
    m_sampleProcessors.clear();
    m_conditionProcessors.clear();
    m_optionalProcessors.clear();
    m_processors.clear();
    m_internalBuffers.clear();
    m_tresholdGroups.clear();
    m_speedDetectionGroups.clear();
    m_router.Clear();
    m_firstBlockTime = 0;
    m_retrigRecords.clear();
    AcqCore::ClearFirstBlockTime();
    if (m_speedCheck) {
        m_speedCheck.reset();
        SpeedCheckHolders::Destroy();
    }
}

bool HwModul::SetupSpeedCheck(ModuleSetup& setup, ErrorList& errors)
{
    const Tools::SpeedCheckSettings& settings = instrumentConfig.speedCheck;
    const int perModule = static_cast<int>(std::max<std::uint32_t>(GetInstrument().GetAcPerModule(), 1));
    const int channel = settings.channel;
    if (!settings.use || m_moduleSlot == nullptr || channel / perModule != m_moduleSlot->index) {
        return true;
    }
    const int local = channel % perModule;
    if (local >= 4 || !m_source->HasAcChannel(local)) {
        errors.push_back(L"Invalid speed check channel");
        return false;
    }
    setup.acUsed[static_cast<std::size_t>(local)] = true;
    m_speedCheck = std::make_unique<SignalAnalysis::SpeedCheckDetector>(setup.sampleRate, settings.resolutionHz, local);
    SpeedCheckHolders::Create(static_cast<double>(m_speedCheck->GetTimeConstant()) / m_speedCheck->GetSampleRate());
    return true;
}

double HwModul::SpeedCheckStep()
{
    DeviceDataReader& reader = GetReader();
    if (m_speedCheck) {
        SpeedCheckHolders::SetValue(m_speedCheck->Compute(reader.GetChannel(m_speedCheck->GetChannel()),
                                                          reader.GetSamplesPerChannel()));
    }
    double value = 0.0;
    // Every module measures at the speed the check finds, while a check runs.
    return SpeedCheckHolders::Get(&value, nullptr) ? value : reader.GetSpeed();
}

bool HwModul::SpeedCheckHolders::Get(double* value, double* settlingSeconds)
{
    Holders& h = Instance();
    std::lock_guard guard(h.lock);
    if (!h.exists) {
        return false;
    }
    if (value != nullptr) {
        *value = h.value;
    }
    if (settlingSeconds != nullptr) {
        *settlingSeconds = h.settlingSeconds;
    }
    return true;
}

void HwModul::SpeedCheckHolders::Create(double settlingSeconds)
{
    Holders& h = Instance();
    std::lock_guard guard(h.lock);
    h.exists = true;
    h.value = 0.0;
    h.settlingSeconds = settlingSeconds;
}

void HwModul::SpeedCheckHolders::SetValue(double value)
{
    Holders& h = Instance();
    std::lock_guard guard(h.lock);
    h.value = value;
}

void HwModul::SpeedCheckHolders::Destroy()
{
    Holders& h = Instance();
    std::lock_guard guard(h.lock);
    h.exists = false;
    h.value = 0.0;
    h.settlingSeconds = 0.0;
}

HwModul::SpeedCheckHolders::Holders& HwModul::SpeedCheckHolders::Instance()
{
    static Holders holders;
    return holders;
}

void HwModul::CreateProcessorSpeedSources(AcqCore& engine)
{
    // A copy: a spectrum source may add its spectrum processor to this module.
    const std::vector<DataProcessor*> processors = m_sorted;
    for (DataProcessor* p : processors) {
        k6120::DataBuffer* buffer = p->GetBuffer();
        if (buffer == nullptr || !buffer->GetMeasSettings().speedSource) {
            continue;
        }
        const std::wstring& name = buffer->GetSourceName();
        const std::uint32_t id = buffer->GetPointId();
        appLog.WriteFormatted(-1, L"HwModul::EndInitialisation: Creating speed source for processor %s (id %u)...", name, id);
        auto source = engine.CreateSpeedSource(buffer->GetMeasSettings().speedSource.get());
        appLog.WriteFormatted(-1, source ? L"HwModul::EndInitialisation: Speed source for processor %s (id %u) created"
                                         : L"HwModul::EndInitialisation: Speed source for processor %s (id %u) not created",
                              name, id);
        p->SetSpeedSource(AcqCore::LinkForProcessors(source));
    }
}

void HwModul::JoinMachineGroups(AcqCore& engine)
{
    const int row = m_moduleSlot != nullptr ? m_moduleSlot->row : 0;
    for (DataProcessor* p : m_sorted) {
        const std::uint32_t machine = p->GetMachineId();
        if (machine == 0) {
            continue;
        }
        auto treshold = std::find_if(m_tresholdGroups.begin(), m_tresholdGroups.end(),
                                     [machine](const auto& g) { return g->GetMachineId() == static_cast<int>(machine); });
        if (treshold == m_tresholdGroups.end()) {
            m_tresholdGroups.push_back(engine.CreateTresholdGroup(machine));
            treshold = m_tresholdGroups.end() - 1;
        }
        p->SetTresholdGroup(*treshold);
        auto speed = std::find_if(m_speedDetectionGroups.begin(), m_speedDetectionGroups.end(),
                                  [machine](const auto& g) { return g->GetMachineId() == static_cast<int>(machine); });
        if (speed == m_speedDetectionGroups.end()) {
            m_speedDetectionGroups.push_back(engine.CreateSpeedDetectionGroup(machine, row));
            speed = m_speedDetectionGroups.end() - 1;
        }
        p->SetSpeedDetectionGroup(*speed);
    }
}

k6120::DataBuffer* HwModul::GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code, ErrorList& errors,
                                              std::shared_ptr<DataProcessor::InitConditions> conditions)
{
    return GetInternalBufferWithThreshold(settings, 0.0, code, errors, std::move(conditions));
}

k6120::DataBuffer* HwModul::GetInternalBufferWithThreshold(const k6120::DataCellTypeParam& settings, double thresholdLevel, int& code,
                                                           ErrorList& errors,
                                                           std::shared_ptr<DataProcessor::InitConditions> conditions)
{
    return MakeInternalBuffer(settings, thresholdLevel, false, code, errors, std::move(conditions));
}

k6120::DataBuffer* HwModul::GetOptionalInternalBuffer(const k6120::DataCellTypeParam& settings, double thresholdLevel, int& code,
                                                      ErrorList& errors,
                                                      std::shared_ptr<DataProcessor::InitConditions> conditions)
{
    return MakeInternalBuffer(settings, thresholdLevel, true, code, errors, std::move(conditions));
}

bool HwModul::IsOptional(const DataProcessor& processor) const
{
    return std::find(m_optionalProcessors.begin(), m_optionalProcessors.end(), &processor) != m_optionalProcessors.end();
}

k6120::DataBuffer* HwModul::MakeInternalBuffer(const k6120::DataCellTypeParam& settings, double thresholdLevel, bool optional,
                                               int& code, ErrorList& errors,
                                               std::shared_ptr<DataProcessor::InitConditions> conditions)
{
    // No level is kept as "none", so that every level-less request finds the same measurement.
    const double level = thresholdLevel > 0.0 ? thresholdLevel : k6120::MeasSettings::Default().thresholdValue;
    for (const auto& buffer : m_internalBuffers) {
        if (buffer->GetLiveSettings().IsSameDefinition(settings) && buffer->GetMeasSettings().thresholdValue == level) {
            code = k6120::BUFFER_ERROR_OK;
            if (!optional) {
                // Someone waits for it now: it is counted like any other measurement.
                const DataProcessor* shared = FindProcessorByBuffer(buffer.get());
                std::erase(m_optionalProcessors, shared);
            }
            return buffer.get();
        }
    }
    std::unique_ptr<k6120::DataBuffer> buffer = k6120::MakeDataBuffer(settings, 0);
    if (!buffer) {
        code = k6120::BUFFER_ERROR_UNKNOWN_DATA_TYPE;
        return nullptr;
    }
    // The processor takes its level when it is bound.
    buffer->GetMeasSettings().thresholdValue = level;
    std::unique_ptr<DataProcessor> processor = CreateDataProcessor(*buffer, false);
    if (!processor) {
        code = k6120::BUFFER_ERROR_UNKNOWN_DATA_TYPE;
        return nullptr;
    }
    ErrorList warnings;
    if (!processor->Bind(*buffer, nullptr, code, errors, warnings, std::move(conditions))) {
        return nullptr;
    }
    DataProcessor* made = processor.get();
    if (processor->GetModuleSlot() != m_moduleSlot || !AddProcessor(processor, code, errors)) {
        if (code == k6120::BUFFER_ERROR_OK) {
            code = k6120::BUFFER_ERROR_SIGNAL_SOURCE;
        }
        return nullptr;
    }
    if (optional) {
        m_optionalProcessors.push_back(made);
    }
    m_internalBuffers.push_back(std::move(buffer));
    return m_internalBuffers.back().get();
}
