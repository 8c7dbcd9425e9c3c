/*
 * A reading's life is run here: BeginReading checks the conditions and opens it, AfterBlock ends
 * it when its averaging time is over, and StopReading or a channel fault ends it early. Both ends
 * store through StoreResult, which adds the closing checks to the status and hands m_header to the
 * buffer under the buffer's mutex. TriggerGate holds the trigger state with its delay, and each
 * end of a reading resets it. A processor passes begin, block and fault calls on to its children;
 * DataProcessorCompound owns its children and combines their results once each has a new one.
 */
#include "processors/DataProcessor.hpp"

#include "analysis/ChannelRouter.hpp"

#include "buffers/DataBuffer.hpp"
#include "platform/Clock.hpp"
#include "platform/Format.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

using k6120::DataBuffer;

namespace {

// Status word bits of the reading control.
constexpr std::uint32_t STATUS_STOPPED = 0x8000;
// Set by Stop(true), for a reading that had already gathered something; Stop(false) sets
// STATUS_STOPPED instead.
constexpr std::uint32_t STATUS_STOPPED_STARTED = 0x10000;
constexpr std::uint32_t STATUS_BELOW_THRESHOLD = 0x20000;
constexpr std::uint32_t STATUS_SPEED_CONDITION_END = 0x200000;
constexpr std::uint32_t STATUS_BLOCKED_BY_BUTTON = 0x100000;
constexpr std::uint32_t STATUS_TRIGGER_NOT_OPEN = 0x80000;
// Overload (fault B) and sensor-fault (fault A) marks of the first three channels.
constexpr std::uint32_t STATUS_OVERLOAD_BITS = 0x13;
constexpr std::uint32_t STATUS_SENSOR_FAULT_BITS = 0x2c;
// Indexed by the channel's position in the processor's list, not by its channel number. The three
// bits together make STATUS_SENSOR_FAULT_BITS (0x4 + 0x8 + 0x20 = 0x2c), and those of FAULT_B_BITS
// make STATUS_OVERLOAD_BITS, so a change in one place needs the other.
constexpr std::uint32_t FAULT_A_BITS[3] = {0x4, 0x8, 0x20};
constexpr std::uint32_t FAULT_B_BITS[3] = {0x1, 0x2, 0x10};
// 100 ns units per second.
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

// Local time in 100 ns units. IsAllReadingsActive compares it with the button's end time, which
// must therefore be local time as well.
std::uint64_t LocalNow()
{
    return platform::FileTimeToLocalFileTime(platform::GetSystemTimeAsFileTime()).ticks;
}

std::wstring TimeText(std::uint64_t time)
{
    const platform::SystemTime st = platform::FileTimeToSystemTime(platform::FileTime{time});
    return platform::FormatWide(L"%04d/%02d/%02d %02d:%02d:%02d.%03d", int(st.wYear), int(st.wMonth), int(st.wDay),
                                int(st.wHour), int(st.wMinute), int(st.wSecond), int(st.wMilliseconds));
}

}  // namespace

// While on, a fault A is still recorded in the status but no longer ends the reading; fault B and
// DC faults end it either way.
std::atomic<bool> DataProcessor::s_statusCheck{false};
std::atomic<bool> DataProcessor::s_freshBlocksOnly{false};
std::atomic<bool> DataProcessor::s_countdownAvailable{true};

OnlineHooks& GetOnlineHooks()
{
    // Created on the first call and shared by the whole process, so it is ready even for callers
    // that run during static initialisation.
    static OnlineHooks hooks;
    return hooks;
}

// ---- TriggerGate

void TriggerGate::Reset()
{
    // Goes back to the state given to Setup and drops a delay that is being counted; a gate set up
    // as initially open is therefore open again after a reset.
    state = initialState;
    counter = 0;
    counting = 0;
}

// Only a negative percentage delays the opening, by that share of the block in calls of Update.
// With a block length of 8, -25 gives 25 * 8 / 100 = 2, -5 rounds down to 0 and means no delay,
// and -150 gives 12, which is cut to 7.
void TriggerGate::Setup(bool initial, std::int32_t delayPercent, std::uint32_t blockLength)
{
    initialState = initial ? 1 : 0;
    delay = 0;
    if (delayPercent < 0 && blockLength > 0) {
        // Widened before the sign change, since the smallest 32-bit value has no positive
        // counterpart in 32 bits.
        const std::uint64_t steps = static_cast<std::uint64_t>(-static_cast<std::int64_t>(delayPercent)) * blockLength / 100;
        delay = static_cast<std::uint32_t>(std::min<std::uint64_t>(steps, blockLength - 1));
    }
    delayActive = delay != 0 ? 1 : 0;
    Reset();
}

// Called once per step. With delay 2 the event's own call starts the count, the next two raise the
// counter to 1 and 2, and the third opens the gate. Further events during the count are ignored,
// and an open gate stays open until Reset.
void TriggerGate::Update(bool event)
{
    if (counting != 0) {
        ++counter;
        if (counter > delay) {
            state = 1;
            counting = 0;
        }
        return;
    }
    if (!event || state != 0) {
        return;
    }
    if (delayActive != 0) {
        counting = 1;
        counter = 0;
    } else {
        state = 1;
    }
}

// ---- DataProcessor

DataProcessor::DataProcessor()
{
    m_header.Init();
}

DataProcessor::~DataProcessor() = default;

void DataProcessor::AddError(ErrorList& errors, const std::wstring& message, const wchar_t* unit, int line)
{
    errors.push_back(platform::FormatWide(L"%s, file: %s, line: %d", message, std::wstring(unit), line));
}

void DataProcessor::SetOnlineCell(std::shared_ptr<IOnlineCell> cell)
{
    m_onlineCell = std::move(cell);
    // The logger belongs to the cell, so both change together; without a cell the log methods do
    // nothing.
    m_cellLogger = m_onlineCell ? m_onlineCell->GetLogger() : nullptr;
}

void DataProcessor::LogControlText(const std::wstring& text)
{
    if (m_cellLogger != nullptr) {
        m_cellLogger->WriteFormatted(0, text);
    }
}

void DataProcessor::LogControl(const wchar_t* format, std::uint64_t time)
{
    if (m_cellLogger != nullptr) {
        m_cellLogger->WriteFormatted(0, format, TimeText(time));
    }
}

void DataProcessor::OnOneReadingButton()
{
    LogControlText(L"one reading button");
    // A flag and not a count: two presses before the next reading begins still let one reading
    // through. BeginReading clears it when a reading really starts, so a start blocked by a
    // condition does not use it up.
    m_oneReadingRequest = 1;
}

void DataProcessor::OnAllReadingsButton(std::uint32_t state, std::uint64_t endTime)
{
    if (m_buttonControl == 0) {
        return;
    }
    // The state is a bit mask that BeginReading matches with m_buttonControl; the end time matters
    // while the state is not 0.
    m_allReadingsState = state;
    m_allReadingsEnd = endTime;
    if (m_cellLogger == nullptr) {
        return;
    }
    if (state == 0) {
        m_cellLogger->WriteFormatted(0, L"all readings button %u", state);
    } else {
        m_cellLogger->WriteFormatted(0, L"all readings button %u (until %s)", state, TimeText(endTime));
    }
}

// The timeout has no timer: it is noticed when somebody asks, and the state is cleared and logged
// at that moment. BeginReading needs a common bit, so state 1 does not release a processor with
// m_buttonControl 2, but state 3 does.
std::uint32_t DataProcessor::IsAllReadingsActive()
{
    if (m_allReadingsState != 0 && LocalNow() > m_allReadingsEnd) {
        m_allReadingsState = 0;
        LogControlText(L"all readings button timeout");
    }
    return m_allReadingsState;
}

bool DataProcessor::UsesAcChannel(std::uint32_t channel) const
{
    return std::find(m_acChannels.begin(), m_acChannels.end(), channel) != m_acChannels.end();
}

bool DataProcessor::UsesDcChannel(std::uint32_t channel) const
{
    return std::find(m_dcChannels.begin(), m_dcChannels.end(), channel) != m_dcChannels.end();
}

// Tells whether this processor relies on the other one's result: as its condition, its threshold
// or the feeder of its speed source. False when either has no buffer.
bool DataProcessor::IsDependentOn(const DataProcessor& other) const
{
    const DataBuffer* mine = m_buffer;
    const DataBuffer* theirs = other.m_buffer;
    if (mine == nullptr || theirs == nullptr) {
        return false;
    }
    const std::uint32_t otherId = theirs->GetPointId();
    // A condition source (a buffer other buffers are linked to) answers by the condition id alone.
    if (theirs->GetCondition() != nullptr) {
        const bool dependent = mine->GetMeasSettings().conditionMeasId == otherId;
        if (dependent) {
            appLog.WriteFormatted(-1, L"Is dependent on %d (condition)", otherId);
        }
        return dependent;
    }
    // Id 0 stands for no threshold measurement, so it must not match a point whose id is 0.
    const std::uint32_t thresholdId = mine->GetMeasSettings().thresholdMeasId;
    if (thresholdId != 0 && thresholdId == otherId) {
        appLog.WriteFormatted(-1, L"Is dependent on %d (treshold)", otherId);
        return true;
    }
    if (m_speedSource && m_speedSource->GetFeeder() == &other) {
        appLog.WriteFormatted(-1, L"Is dependent on %d (speed source)", otherId);
        return true;
    }
    return false;
}

bool DataProcessor::Init(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag)
{
    // Stored before Initialise, so that the derived class's code can already use m_timing.
    // OnInitFailed runs before false is returned.
    m_timing = timing;
    if (!Initialise(timing, status, errors, flag)) {
        OnInitFailed();
        return false;
    }
    return true;
}

void DataProcessor::SetInitConditions(DataBuffer& buffer, std::shared_ptr<InitConditions> conditions)
{
    // The conditions are in place before OnNamesSet is called, so that an override finds the new
    // ones.
    m_initConditions = std::move(conditions);
    OnNamesSet(buffer);
}

void DataProcessor::ReleaseRetrig()
{
    if (m_retrig) {
        // While open is false, BeginReading turns away the processors that hold this group; the
        // measurement id is kept for their log line.
        m_retrig->open = false;
        m_retrig->measurement = m_header.pointId;
    }
}

// The speed source goes before the timing, and the first AC channel is asked for, or channel 0
// when there is none. The result is scaled by the measurement's coefficient. With m_speedFlag 0
// the speed is 0; BeginReading then puts in the default, but FinishWith and the fault stop leave
// the 0.
void DataProcessor::RefreshSpeed()
{
    double speed = 0.0;
    if (m_speedFlag != 0) {
        const std::uint32_t channel = m_acChannels.empty() ? 0 : m_acChannels.front();
        if (m_speedSource) {
            speed = m_speedSource->GetSpeed(channel);
        } else if (m_timing != nullptr) {
            speed = m_timing->GetChannelSpeed(channel);
        }
    }
    const double factor = m_buffer != nullptr ? m_buffer->GetMeasSettings().speedCoef : 1.0;
    m_header.speed = speed * factor;
}

// Does nothing while this processor or one of its children is still reading, or while the
// retrigger group is closed. Otherwise it fills a fresh header, then either finishes at once as
// blocked or opens the reading and its children.
void DataProcessor::BeginReading(const DataProcessorTiming* timing)
{
    if (timing != nullptr) {
        m_timing = timing;
    }
    if (!IsComplete()) {
        return;
    }
    // Children are checked before anything is changed, so a parent does not start a new reading
    // over a child's unfinished one.
    for (const DataProcessor* child : m_children) {
        if (!child->IsComplete()) {
            return;
        }
    }
    std::uint64_t now = 0;
    std::int32_t bias = 0;
    if (m_timing != nullptr) {
        m_timing->GetTiming(now, bias);
    }
    if (m_retrig && !m_retrig->open) {
        if (m_cellLogger != nullptr) {
            m_cellLogger->WriteFormatted(0, L"%s; Blocked by retrig group %d meas %d", TimeText(now), m_retrig->group,
                                         m_retrig->measurement);
        }
        return;
    }
    m_header.timeStamp = now;
    m_header.startTime = now;
    m_header.modulePosition = bias;
    if (m_timing != nullptr && m_gapChannelA >= 0) {
        m_header.dcValue1 = static_cast<float>(m_timing->GetDcValue(static_cast<std::uint32_t>(m_gapChannelA)) * m_gapGainA +
                                               m_gapOffsetA);
    }
    if (m_timing != nullptr && m_gapChannelB >= 0) {
        m_header.dcValue2 = static_cast<float>(m_timing->GetDcValue(static_cast<std::uint32_t>(m_gapChannelB)) * m_gapGainB +
                                               m_gapOffsetB);
    }
    const std::uint32_t previous = m_header.status;
    // Must read the old status before it is cleared below. After a reading with a fault, say 0x4,
    // blocked is 1; StoreResult puts it back to 0 if the new reading has a fault of its own, so it
    // marks the first clean reading after a fault.
    m_header.blocked = (previous & (STATUS_OVERLOAD_BITS | STATUS_SENSOR_FAULT_BITS)) != 0 ? 1 : 0;
    m_header.status = 0;
    m_header.averagesShort = 0;
    m_header.averages = 0;
    // With a minimum of 0, IsAveragingDone would hold before the first average and a timed reading
    // could end empty.
    m_minimumAverages = std::max<std::uint32_t>(m_minimumAverages, 1);
    m_header.elapsedSeconds = 0;
    RefreshSpeed();
    if (m_header.speed == 0.0) {
        m_header.speed = m_defaultSpeed;
    }

    bool begins = true;
    std::uint32_t flags = 0;
    // The linked condition is asked before the buttons, so when both would block, the status shows
    // the condition's flags and not the button's.
    if (m_buffer != nullptr && m_buffer->CheckLinked(false, false, flags)) {
        m_header.status |= flags;
        begins = false;
        LogControl(L"%s; blocked by condition on reading's begin", now);
    } else if (m_buttonControl != 0 && m_oneReadingRequest == 0 && (IsAllReadingsActive() & m_buttonControl) == 0) {
        m_header.status |= STATUS_BLOCKED_BY_BUTTON;
        begins = false;
        LogControl(L"%s; blocked by control button", now);
    }
    // A blocked reading is still finished through FinishReading, so that the buffer shows the
    // reason in its status. The children are not started.
    if (!begins) {
        m_blocked = 1;
        if (m_buffer != nullptr) {
            FinishReading(*m_buffer, m_header.status);
        }
        return;
    }
    m_oneReadingRequest = 0;
    m_blocked = 0;
    LogControl(L"%s; started", now);
    // Cleared before the children begin and the status is read, because UpdateChannelStatus only
    // adds bits to these masks.
    m_acFaultA = m_acFaultB = m_dcFault = 0;
    m_readingComplete = 0;
    m_readingsDone = 0;
    for (DataProcessor* child : m_children) {
        child->BeginReading(m_timing);
    }
    if (m_timing != nullptr) {
        // A fault that is already present must count from the start: it can finish the reading
        // right here, before a single block is taken.
        UpdateChannelStatus(m_timing->GetChannelStatus());
        if (IsComplete()) {
            LogControl(L"%s; immediately stopped", now);
        }
    }
}

// Collects the faults of the processor's channels and ends a running reading when one of them
// calls for it. The masks grow during a reading, so a fault that has passed still shows in the
// result. Records skip the check for themselves but pass the status on to the children.
void DataProcessor::UpdateChannelStatus(const ProcessorChannelStatus& status)
{
    const bool isRecord = m_buffer != nullptr && m_buffer->GetLiveSettings().dataType == k6120::DATA_TYPE_RECORD;
    if (!isRecord) {
        bool stopDue = false;
        // Bit i stands for the i-th channel of the list; the limit of 32 keeps the shift within
        // the 32-bit mask.
        for (std::size_t i = 0; i < m_acChannels.size() && i < 32; ++i) {
            // The remainder keeps the index inside the fault array: with 16 entries, channel 18
            // would read entry 2.
            const std::size_t channel = m_acChannels[i] % status.faultA.size();
            if (status.faultA[channel]) {
                m_acFaultA |= 1U << i;
                stopDue = stopDue || !s_statusCheck;
            }
            if (status.faultB[channel]) {
                m_acFaultB |= 1U << i;
                stopDue = true;
            }
        }
        for (std::size_t i = 0; i < m_dcChannels.size() && i < 32; ++i) {
            if (status.dcFault[m_dcChannels[i] % status.dcFault.size()]) {
                m_dcFault |= 1U << i;
                stopDue = true;
            }
        }
        if (stopDue) {
            m_statusStop = 1;
            // A reading that is already complete is not stored a second time; m_statusStop still
            // records the fault.
            if (!IsComplete() && m_buffer != nullptr) {
                RefreshSpeed();
                FinishReading(*m_buffer, m_header.status);
            }
        } else {
            m_statusStop = 0;
        }
    }
    for (DataProcessor* child : m_children) {
        child->UpdateChannelStatus(status);
    }
}

// Copies the collected masks into the status and also clears the bits that are not set, so marks
// from earlier do not linger. A fault A on the second AC channel (mask 2) gives 0x8. Fault B joins
// the AC and DC channels at the same position. From the fourth channel on, a fault can end a
// reading but has no bit here.
void DataProcessor::MergeChannelStatus()
{
    for (std::size_t i = 0; i < 3; ++i) {
        const bool faultA = i < m_acChannels.size() && (m_acFaultA & (1U << i)) != 0;
        const bool faultB = (i < m_acChannels.size() && (m_acFaultB & (1U << i)) != 0) ||
                            (i < m_dcChannels.size() && (m_dcFault & (1U << i)) != 0);
        m_header.status = faultA ? (m_header.status | FAULT_A_BITS[i]) : (m_header.status & ~FAULT_A_BITS[i]);
        m_header.status = faultB ? (m_header.status | FAULT_B_BITS[i]) : (m_header.status & ~FAULT_B_BITS[i]);
    }
}

// Ends the reading with the given bits added to its status. If none is running, the header is
// first emptied and given the current time, so the stored result does not carry values of the
// previous reading. Without a buffer nothing happens.
void DataProcessor::StopReading(std::uint32_t bits)
{
    if (m_buffer == nullptr) {
        return;
    }
    if (IsComplete()) {
        std::uint64_t now = 0;
        std::int32_t bias = 0;
        if (m_timing != nullptr) {
            m_timing->GetTiming(now, bias);
        }
        m_header.timeStamp = now;
        m_header.startTime = now;
        m_header.modulePosition = bias;
        m_header.dcValue1 = m_header.dcValue2 = 0.0f;
        m_header.speed = 0.0;
        m_header.blocked = 0;
        m_header.averagesShort = 0;
        m_header.averages = 0;
        m_header.elapsedSeconds = 0;
        m_header.status = 0;
    }
    m_header.status |= bits;
    FinishReading(*m_buffer, m_header.status);
}

// FinishReading resets the gate, so the state must be tested before the stop.
void DataProcessor::CheckTrigger()
{
    if (!m_triggerGate.IsOpen()) {
        StopReading(STATUS_TRIGGER_NOT_OPEN);
    }
}

void DataProcessor::Stop(bool onlyIfStarted)
{
    if (!onlyIfStarted) {
        StopReading(STATUS_STOPPED);
        return;
    }
    // A reading that has averaged nothing and has run less than a second is left running.
    if (!IsComplete() && (m_header.averages > 0 || m_header.elapsedSeconds >= 1)) {
        StopReading(STATUS_STOPPED_STARTED);
    }
}

bool DataProcessor::IsResultReady() const
{
    return IsComplete() && m_buffer != nullptr && m_buffer->IsFilled() && m_buffer->IsCounting();
}

// Without an averaging time only a ready result counts. With one, enough averages are needed as
// well as the time, which the callers check themselves.
bool DataProcessor::IsAveragingDone() const
{
    if (IsResultReady()) {
        return true;
    }
    if (m_averagingTime <= 0) {
        return false;
    }
    // A negative count would turn into a huge unsigned number and pass the test, hence the lower
    // limit of 0.
    return static_cast<std::uint32_t>(std::max(m_header.averages, 0)) >= m_minimumAverages;
}

// Closes the reading without storing or announcing a result; a compound also closes its children
// through RestartAveraging.
void DataProcessor::MarkComplete()
{
    m_readingComplete = 1;
    RestartAveraging();
}

// Not a plain query: once the buffer is full and enough readings are done, it closes the reading
// and restarts the averaging.
bool DataProcessor::IsReadingComplete()
{
    if (m_buffer != nullptr && m_buffer->IsFilled() && m_buffer->IsCounting() && m_readingsDone >= m_requiredReadings) {
        MarkComplete();
    }
    return IsComplete();
}

double DataProcessor::GetReadingTime() const
{
    if (m_buffer == nullptr) {
        return 0.0;
    }
    return ProgressCount() * m_buffer->GetLiveSettings().GetSampleInterval();
}

// Called after each block, children first, since a parent's progress may come from its primary
// processor. It reopens a measurement that needs more readings, updates the progress value and
// ends a reading whose averaging time has passed.
void DataProcessor::AfterBlock()
{
    for (DataProcessor* child : m_children) {
        child->AfterBlock();
    }
    // With three readings required and one done, the next block goes on with the second.
    if (IsComplete() && m_buffer != nullptr && m_buffer->IsFilled() && m_readingsDone < m_requiredReadings) {
        m_readingComplete = 0;
    }
    m_blockStored = 0;
    if (m_progressEnabled != 0 && m_averagingUnit > 0.0 && m_buffer != nullptr) {
        const double ratio = GetPrimary()->ProgressCount() / m_averagingUnit;
        m_lastRatio = ratio;
        std::uint32_t value = 0;
        // A count of 5 with a unit of 2 gives 2.5, shown as 3. Below 1 the value is 0, unless 1
        // was reached before and the buffer is filled; then the expected duration is shown.
        if (ratio >= 1.0) {
            m_ratioReached = 1;
            value = static_cast<std::uint32_t>(std::llround(ratio));
        } else if (m_ratioReached != 0 && m_buffer->IsFilled()) {
            value = static_cast<std::uint32_t>(std::llround(m_expectedDuration));
        }
        // The buffer's mutex covers both copies of the value, so a reader holding it sees them
        // agree.
        std::lock_guard guard(m_buffer->Mutex());
        m_countdownValue = value;
        m_buffer->SetProgressValue(static_cast<std::int32_t>(value));
    }
    if (IsComplete()) {
        return;
    }
    bool complete = false;
    if (m_averagingTime > 0 && IsAveragingDone() && m_timing != nullptr) {
        std::uint64_t now = 0;
        std::int32_t bias = 0;
        m_timing->GetTiming(now, bias);
        const std::int64_t elapsed = static_cast<std::int64_t>(now - m_header.timeStamp);
        complete = elapsed >= m_averagingTime;
        // Capped at the averaging time: with 2.5 s set and 2.7 s passed, the header gets 2 full
        // seconds.
        m_header.elapsedSeconds = static_cast<std::int32_t>(std::min(elapsed, m_averagingTime) / TICKS_PER_SECOND);
    }
    if (!complete || m_buffer == nullptr) {
        return;
    }
    m_triggerGate.Reset();
    // The fault bits must be in the header before StoreResult copies it to the buffer.
    MergeChannelStatus();
    m_blockStored = 1;
    m_readingComplete = 1;
    {
        // The block ends the lock before the cell is told, so OnNewData does not run under the
        // mutex taken here.
        std::lock_guard guard(m_buffer->Mutex());
        StoreResult(true, true);
    }
    AnnounceReadingAndRestart();
}

void DataProcessor::AnnounceReadingAndRestart()
{
    if (m_onlineCell) {
        m_onlineCell->OnNewData();
    }
    RestartAveraging();
}

void DataProcessor::RearmAfterBlock()
{
    // For routers that trigger each block anew; otherwise the gate stays open until the reading
    // ends.
    if (m_router != nullptr && m_router->RetriggersAfterBlock()) {
        m_triggerGate.Reset();
    }
}

// Makes the same time test as AfterBlock but stores nothing: true tells the caller that the
// averaging time is over. Until then it keeps the elapsed seconds in the header current.
bool DataProcessor::UpdateTimeAveraging()
{
    if (!IsAveragingDone() || m_timing == nullptr) {
        return false;
    }
    std::uint64_t now = 0;
    std::int32_t bias = 0;
    m_timing->GetTiming(now, bias);
    const std::int64_t elapsed = static_cast<std::int64_t>(now - m_header.timeStamp);
    if (elapsed < m_averagingTime) {
        m_header.elapsedSeconds = static_cast<std::int32_t>(elapsed / TICKS_PER_SECOND);
        return false;
    }
    m_header.elapsedSeconds = static_cast<std::int32_t>(m_averagingTime / TICKS_PER_SECOND);
    return true;
}

// The common end of stopped, blocked and faulty readings. It completes the header, stores it or
// confirms the block already there, tells the cell and restarts the averaging.
void DataProcessor::FinishReading(DataBuffer& buffer, std::uint32_t status)
{
    m_triggerGate.Reset();
    m_header.status = status;
    MergeChannelStatus();
    m_blockStored = 1;
    m_readingComplete = 1;
    bool touched = false;
    {
        std::lock_guard guard(buffer.Mutex());
        const k6120::BlockHeader& current = buffer.GetLiveHeader();
        // Nothing was averaged and the buffer already shows this status and speed, so the old
        // block is only marked as new. StoreResult is then skipped, so m_readingsDone does not
        // grow, the result callbacks do not run and the cell gets no new data.
        bool same = m_header.averages == 0 && buffer.IsFilled() && current.status == m_header.status &&
                    current.speed == m_header.speed;
        // The server program keeps an old block only while it is less than a second old.
        same = same && (!s_freshBlocksOnly || m_header.timeStamp - current.timeStamp < static_cast<std::uint64_t>(TICKS_PER_SECOND));
        if (same) {
            buffer.MarkNewBlock();
            touched = true;
        } else {
            // An empty reading must not leave the previous reading's values in the buffer under
            // its own header.
            if (m_header.averages == 0 && m_header.elapsedSeconds == 0) {
                buffer.Clear();
            }
            StoreResult(true, false);
        }
    }
    if (!touched && m_onlineCell) {
        m_onlineCell->OnNewData();
    }
    RestartAveraging();
}

void DataProcessor::FinishWith(DataBuffer& buffer, std::uint32_t bits)
{
    m_header.status |= bits;
    // Refreshed before the finish, because FinishReading compares the speed with the stored block
    // and then saves it.
    RefreshSpeed();
    FinishReading(buffer, m_header.status);
}

// Writes the header to the buffer, for a complete reading after the closing checks. AfterBlock and
// FinishReading call it with the buffer's mutex held, so the result callbacks run under that lock
// too and must not take it again unless it is recursive.
void DataProcessor::StoreResult(bool complete, bool force)
{
    if (m_buffer == nullptr) {
        return;
    }
    DataBuffer& buffer = *m_buffer;
    if (complete) {
        ++m_readingsDone;
        const bool haveValues = !buffer.GetThresholdValues().empty();
        // The overall value is computed when a cell or a threshold level needs it and there is
        // something averaged, or when the caller forces it.
        if (haveValues && (m_header.averages > 0 || force) && (m_onlineCell || m_thresholdLevel > 0.0)) {
            ComputeOverall();
            if (m_thresholdLevel > 0.0) {
                bool reached = false;
                for (const k6120::ThresholdValue& v : buffer.GetThresholdValues()) {
                    // Compares the length of the vector: x 3 and y 4 give 5, which reaches a level
                    // of 5. One value at the level is enough.
                    reached = reached || std::hypot(v.x, v.y) >= m_thresholdLevel;
                }
                if (!reached) {
                    m_header.status |= STATUS_BELOW_THRESHOLD;
                    LogControl(L"%s; blocked by treshold on reading's end", m_header.timeStamp);
                }
            }
        }
        std::uint32_t flags = 0;
        // Asked again although BeginReading did so, since the condition may have changed during
        // the reading.
        if (buffer.CheckLinked(false, false, flags)) {
            m_header.status |= flags;
            LogControl(L"%s; blocked by conditionon on reading's end", m_header.timeStamp);
        }
        if (buffer.IsBlockedBySpeed(m_header.speed)) {
            m_header.status |= STATUS_SPEED_CONDITION_END;
            LogControl(L"%s; blocked by speed conditionon on reading's end", m_header.timeStamp);
        }
        // Emptied so that the linked condition's flags are not taken for those of the threshold
        // check.
        flags = 0;
        buffer.CheckStatus(false, false, flags);
        if (flags != 0) {
            m_header.status |= flags;
            LogControl(L"%s; blocked by treshold id on reading's end", m_header.timeStamp);
        }
    }
    if ((m_header.status & (STATUS_OVERLOAD_BITS | STATUS_SENSOR_FAULT_BITS)) != 0) {
        m_header.blocked = 0;
    }
    // Comes after the checks, as they still add bits to the status; the callbacks follow so that
    // they find the new header in the buffer.
    buffer.SetBlockHeader(m_header, complete, force);
    for (const auto& callback : m_resultCallbacks) {
        callback();
    }
}

// ---- DataProcessorCompound

void DataProcessorCompound::AddChild(std::unique_ptr<DataProcessor> child)
{
    // The plain pointer is taken before the move, which leaves child empty. m_children serves the
    // base class's loops, m_ownedChildren keeps the objects alive.
    m_children.push_back(child.get());
    m_ownedChildren.push_back(std::move(child));
}

void DataProcessorCompound::ClearChildren()
{
    // The plain pointers go first, so that the list does not point to destroyed children.
    m_children.clear();
    m_ownedChildren.clear();
}

// Feeds every child, then combines once each has a filled buffer with a change not yet used. A
// child that is ahead keeps its change mark until the others catch up.
void DataProcessorCompound::ProcessSample()
{
    bool allNew = true;
    for (DataProcessor* child : m_children) {
        child->ProcessSample();
        const DataBuffer* buffer = child->GetBuffer();
        allNew = allNew && buffer != nullptr && buffer->IsFilled() && buffer->IsChanged();
    }
    if (!allNew) {
        return;
    }
    Combine();
    for (DataProcessor* child : m_children) {
        if (DataBuffer* buffer = child->GetBuffer()) {
            // Without this the next sample would combine the same results again.
            buffer->SetChanged(false);
        }
    }
}

// The children are marked complete as well, which BeginReading requires of them before a new
// reading; through MarkComplete this reaches nested compounds.
void DataProcessorCompound::RestartAveraging()
{
    for (DataProcessor* child : m_children) {
        child->MarkComplete();
    }
}

ChannelInput* DataProcessor::CreateAcInput(ChannelRouter& router, double sampleRate) const
{
    ChannelInputRecord record;
    // The channel list must not be empty here; CreateMeasurementInput checks that before it calls.
    record.channel = m_acChannels.front();
    record.sampleRate = sampleRate;
    record.integrationOrder = m_acOrder.empty() ? 0 : m_acOrder.front();
    return router.CreateInput(record);
}

ChannelInput* DataProcessor::CreateMeasurementInput(ChannelRouter& router) const
{
    if (m_buffer == nullptr || m_acChannels.empty()) {
        return nullptr;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    // The kinds listed take the channel at the router's full rate with no band limits. The others
    // ask for the rate and band of their settings, and a rate of 0 or less falls back to the
    // router's.
    switch (settings.GetEffectiveKind()) {
    case 7: case 8: case 12: case 13: case 14: case 47: case 48: case 49: case 50: case 51:
        return CreateAcInput(router, router.GetSampleRate());
    default: break;
    }
    ChannelInputRecord record;
    record.channel = m_acChannels.front();
    const std::int32_t rate = settings.GetSampleRate();
    record.sampleRate = rate > 0 ? rate : router.GetSampleRate();
    record.lowLimit = settings.GetAnalysisFmin();
    record.highLimit = settings.GetAnalysisFmax();
    record.integrationOrder = m_acOrder.empty() ? 0 : m_acOrder.front();
    return router.CreateInput(record);
}
