/*
 * Holds one measuring device's state behind a lock, with an atomic flag that tells a polling
 * display when to read again. A reader calls TakeChanged first and the getters afterwards, so a
 * change arriving in between raises the flag anew. Init, SetError and ClearError end in Publish,
 * which stamps the status block and writes it to shared memory if a block exists; changes by the
 * other setters reach that memory with the next such call. The status lock and the publish lock
 * are held one after the other, never together, and log lines are written after the status lock is
 * released.
 */
#include "instrument/InstrumentStatus.hpp"

#include "platform/Clock.hpp"
#include "utils/Logger.hpp"
#include "utils/SharedMemory.hpp"

#include <algorithm>

namespace {

// Shared by all devices and read only in Init, so a switch takes effect for a device at its next
// Init.
std::atomic<bool> g_publishSharedBlocks{false};

// Shifting yields little-endian bytes on any host: 33 becomes 0x21, 0, 0, 0.
void PutU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

bool AnySet(const std::array<std::uint8_t, 4>& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

}  // namespace

// Each field goes to its fixed offset instead of the struct being copied whole, because the
// compiler may pad the struct and the reader of the block expects exactly 33 bytes. An offset
// changed here breaks that outside layout.
std::array<std::uint8_t, InstrumentStatusBlock::SIZE> InstrumentStatusBlock::ToBytes() const
{
    std::array<std::uint8_t, SIZE> bytes{};
    PutU32(&bytes[0], static_cast<std::uint32_t>(SIZE));
    // The 64-bit time is split with its low half first: 0x0000000100000002 puts 2 at offset 4 and
    // 1 at offset 8.
    PutU32(&bytes[4], static_cast<std::uint32_t>(time));
    PutU32(&bytes[8], static_cast<std::uint32_t>(time >> 32));
    PutU32(&bytes[12], static_cast<std::uint32_t>(errorCode));
    std::copy(icpError.begin(), icpError.end(), bytes.begin() + 16);
    PutU32(&bytes[20], flags);
    std::copy(acOverload.begin(), acOverload.end(), bytes.begin() + 24);
    std::copy(dcOverload.begin(), dcOverload.end(), bytes.begin() + 28);
    bytes[32] = notRealTime;
    return bytes;
}

// Defined here and not in the header, where SharedMemory is only declared: destroying the
// unique_ptr member needs the complete type.
InstrumentStatus::InstrumentStatus() = default;

InstrumentStatus::~InstrumentStatus()
{
    std::lock_guard publish(m_publishLock);
    if (m_sharedBlock) {
        m_sharedBlock->CloseAndClear();
    }
}

void InstrumentStatus::SetPublishSharedBlocks(bool on) { g_publishSharedBlocks = on; }

// Works in three steps: reset the fields under the status lock, replace the shared block under the
// publish lock, then publish the fresh state. The notice and the speed window are not part of the
// reset and keep their values.
void InstrumentStatus::Init(std::uint8_t index, std::int32_t deviceNumber, const std::wstring& label,
                            const std::wstring& name)
{
    {
        std::lock_guard lock(m_lock);
        m_spare = {};
        m_deviceNumber = deviceNumber;
        m_deviceLabel = label;
        m_deviceName = name;
        m_deviceIndex = index;
        m_initialised = true;
        m_errorKind = 0;
        // A new block drops the error code, flags and channel bytes together; its time stays 0
        // until Publish stamps it.
        m_block = InstrumentStatusBlock{};
        m_waitingFlag = m_valueFlag = m_waitFlag = m_modeFlag = 0;
        m_waitingTime = 0;
        m_outOfRange = m_collecting = m_stoppedByRequest = m_triggerWait = 0;
        m_waitedLong = m_negativeAveraging = m_outOfMemory = 0;
        m_retrigMode = 0;
        m_retrigPeriod = 0;
        m_retrigSpeedStep = 0.0;
        m_triggerLevel.clear();
        m_triggerUnit.clear();
        m_triggerChannel = 0;
        m_triggerKind = 0;
        m_signalLevel = -1;
        m_blockCounter = 0;
        m_loopState = LOOP_STATE_RUNNING;
        m_progress = 0;
        m_progressStart = 0;
        // Raised without comparing old and new values, so the display refreshes after every Init.
        m_changed = true;
    }
    {
        std::lock_guard publish(m_publishLock);
        if (m_sharedBlock) {
            // The old block goes before a new one is made, since another Init with the same index
            // builds the same name.
            m_sharedBlock->CloseAndClear();
            m_sharedBlock.reset();
        }
        if (g_publishSharedBlocks) {
            // One block per measuring device, by its module index: K1180_CARD0, K1180_CARD1, ...
            m_sharedBlock = std::make_unique<SharedMemory>(
                SharedMemory::StateBlockName("K1180_CARD" + std::to_string(static_cast<int>(index))));
            if (!m_sharedBlock->Create(static_cast<int>(InstrumentStatusBlock::SIZE))) {
                // The status works without it; the watchdog then sees no block.
                m_sharedBlock.reset();
            }
        }
    }
    // Must stay outside both scopes above: Publish takes both locks itself, and std::mutex cannot
    // be locked twice by one thread.
    Publish();
}

// Copies the block under the status lock and writes the copy under the publish lock, so setters on
// other threads do not wait for the shared memory write.
void InstrumentStatus::Publish()
{
    InstrumentStatusBlock block;
    {
        std::lock_guard lock(m_lock);
        const platform::FileTime now = platform::FileTimeToLocalFileTime(platform::GetSystemTimeAsFileTime());
        // Stamped even when nothing is shared, so GetStatusBlock carries the time of the last call
        // too.
        m_block.time = now.ticks;
        block = m_block;
    }
    // Keeps Init from replacing the shared block between the test and the write.
    std::lock_guard publish(m_publishLock);
    if (!m_sharedBlock) {
        return;
    }
    const auto bytes = block.ToBytes();
    m_sharedBlock->Publish(bytes.data(), static_cast<int>(bytes.size()));
}

// ---- setters -----------------------------------------------------------------------------------

bool InstrumentStatus::Store(std::uint8_t& field, std::uint8_t value)
{
    // An equal value leaves the changed flag alone and returns false, which lets callers log
    // transitions only.
    if (field == value) {
        return false;
    }
    field = value;
    m_changed = true;
    return true;
}

// Code 5 followed by code 7 leaves 5 with its own kind and text. Code 0 stores nothing.
void InstrumentStatus::SetError(std::int32_t code, std::uint8_t kind, const std::wstring& text)
{
    // Filled only when this call stores the error, so it doubles as the condition for the log
    // line.
    std::wstring name;
    {
        std::lock_guard lock(m_lock);
        // Only the first error is kept; every call still refreshes the published stamp.
        if (m_block.errorCode == 0 && code != 0) {
            m_errorKind = kind;
            m_errorText = text;
            m_block.errorCode = code;
            m_changed = true;
            name = m_deviceName;
        }
    }
    if (!name.empty()) {
        appLog.WriteFormatted(0, L"%s: error (%d)", name, code);
    }
    Publish();
}

void InstrumentStatus::ClearError()
{
    // Called for every processed block: the published stamp shows the device delivers.
    bool cleared = false;
    std::wstring name;
    {
        std::lock_guard lock(m_lock);
        if (m_block.errorCode != 0) {
            // Only the code is reset; kind and text keep their last values, so readers must test
            // the code before using them.
            m_block.errorCode = 0;
            m_changed = true;
            name = m_deviceName;
            cleared = true;
        }
    }
    // Logs just the step from error to no error; otherwise each processed block would add a line.
    if (cleared) {
        appLog.WriteFormatted(0, L"%s: ok", name);
    }
    Publish();
}

// The member pointer picks which of the three channel arrays to change, so the ICP and overload
// setters share one path. The range test has to precede the indexing, as each array holds four
// bytes. An unchanged state returns before logging.
void InstrumentStatus::SetChannelByte(std::array<std::uint8_t, 4> InstrumentStatusBlock::*bytes, std::uint32_t channel,
                                      bool on, const wchar_t* onText, const wchar_t* offText)
{
    if (channel >= CHANNELS) {
        return;
    }
    std::wstring name;
    {
        std::lock_guard lock(m_lock);
        if (!Store((m_block.*bytes)[channel], on ? 1 : 0)) {
            return;
        }
        // Copied under the lock because Init can replace the name while the log line is being
        // written.
        name = m_deviceName;
    }
    appLog.WriteFormatted(0, on ? onText : offText, name, static_cast<int>(channel));
}

void InstrumentStatus::SetIcpError(std::uint32_t channel, bool on)
{
    SetChannelByte(&InstrumentStatusBlock::icpError, channel, on, L"%s: icp err %d", L"%s: icp ok %d");
}

void InstrumentStatus::SetAcOverload(std::uint32_t channel, bool on)
{
    SetChannelByte(&InstrumentStatusBlock::acOverload, channel, on, L"%s: overload ac %d", L"%s: overload ac ok %d");
}

void InstrumentStatus::SetDcOverload(std::uint32_t channel, bool on)
{
    SetChannelByte(&InstrumentStatusBlock::dcOverload, channel, on, L"%s: overload dc %d", L"%s: overload dc ok %d");
}

// Follows the pattern of the channel setters: a repeated state ends early, a change is logged once
// the lock is free.
void InstrumentStatus::SetNotRealTime(bool on)
{
    std::wstring name;
    {
        std::lock_guard lock(m_lock);
        if (!Store(m_block.notRealTime, on ? 1 : 0)) {
            return;
        }
        name = m_deviceName;
    }
    appLog.WriteFormatted(0, on ? L"%s: error nonRT" : L"%s: RT", name);
}

void InstrumentStatus::SetCountLimitFlag(bool on)
{
    std::lock_guard lock(m_lock);
    // Touches bit 0 only and keeps the others: flags 0 becomes 1 when on, and 0 again when off.
    const std::uint32_t flags = on ? (m_block.flags | 1u) : (m_block.flags & ~1u);
    if (flags != m_block.flags) {
        m_block.flags = flags;
        m_changed = true;
    }
}

namespace {

// Counterpart of Store for other types; the caller must hold the status lock. Both arguments
// deduce T, so their types must match exactly, which is why the loop state constants are cast to
// std::int32_t below.
template <class T>
bool StoreValue(T& field, T value, std::atomic<bool>& changed)
{
    if (field == value) {
        return false;
    }
    field = value;
    changed = true;
    return true;
}

}  // namespace

// Also carries the battery level, since SetBatteryLevel forwards here.
void InstrumentStatus::SetSignalLevel(std::int32_t value)
{
    std::lock_guard lock(m_lock);
    StoreValue(m_signalLevel, value, m_changed);
}

void InstrumentStatus::SetCounter(std::int32_t value)
{
    std::lock_guard lock(m_lock);
    StoreValue(m_blockCounter, value, m_changed);
}

// Sets the same byte as SetWaitingTime but leaves the stored time as it is.
void InstrumentStatus::SetWaitingFlag(std::uint8_t value)
{
    std::lock_guard lock(m_lock);
    Store(m_waitingFlag, value);
}

// A different byte from the one that SetWaitingFlag sets and IsWaiting reads.
void InstrumentStatus::SetWaitFlag(std::uint8_t value)
{
    std::lock_guard lock(m_lock);
    Store(m_waitFlag, value);
}

void InstrumentStatus::SetModeFlag(std::uint8_t value)
{
    std::lock_guard lock(m_lock);
    Store(m_modeFlag, value);
}

void InstrumentStatus::SetValueFlag(bool on, std::int32_t a, std::int32_t b)
{
    std::lock_guard lock(m_lock);
    Store(m_valueFlag, on ? 1 : 0);
    // When off, a and b are ignored and the pair keeps its last values.
    if (on) {
        StoreValue(m_valuePair[0], a, m_changed);
        StoreValue(m_valuePair[1], b, m_changed);
    }
}

// ---- loop states -------------------------------------------------------------------------------

void InstrumentStatus::SetStateStarting()
{
    std::lock_guard lock(m_lock);
    // Tested before the state is overwritten. Init leaves the state at running, so the first start
    // after it is marked as well.
    if (m_loopState != LOOP_STATE_STARTING) {
        m_restarted = true;
    }
    StoreValue(m_loopState, static_cast<std::int32_t>(LOOP_STATE_STARTING), m_changed);
}

void InstrumentStatus::SetStateSettling(std::int64_t time)
{
    std::lock_guard lock(m_lock);
    // A repeated call must not store the time again, or it would undo what CountDown has already
    // taken off.
    if (m_loopState == LOOP_STATE_SETTLING) {
        return;
    }
    m_loopState = LOOP_STATE_SETTLING;
    m_remaining = time;
    m_changed = true;
}

// With 30000000 left, a step of 10000000 leaves 20000000, that is 2 s. The result is not held at
// zero: 5 left and a step of 8 gives -3.
void InstrumentStatus::CountDown(std::int64_t step)
{
    std::lock_guard lock(m_lock);
    if (m_loopState == LOOP_STATE_STOPPED) {
        return;
    }
    // Also moves a running or starting loop into settling, with whatever time was stored last.
    m_loopState = LOOP_STATE_SETTLING;
    m_remaining -= step;
    m_changed = true;
}

void InstrumentStatus::SetStateRunning()
{
    std::lock_guard lock(m_lock);
    // A late report from the measuring loop thus cannot undo a stop.
    if (m_loopState != LOOP_STATE_STOPPED) {
        StoreValue(m_loopState, static_cast<std::int32_t>(LOOP_STATE_RUNNING), m_changed);
    }
}

void InstrumentStatus::SetStateProgress(std::int32_t value)
{
    std::lock_guard lock(m_lock);
    // The first call fixes the start value, against which readers can relate the later progress.
    if (m_loopState != LOOP_STATE_PROGRESS) {
        m_loopState = LOOP_STATE_PROGRESS;
        m_progress = value;
        m_progressStart = value;
        m_changed = true;
        return;
    }
    // The limit is the start value, not the previous progress: after entering with 100, 80 stores
    // 80, a later 90 stores 90, and 120 stores 100.
    StoreValue(m_progress, std::min(value, m_progressStart), m_changed);
}

// From here SetStateRunning and CountDown have no effect until another call changes the state.
void InstrumentStatus::SetStateStopped()
{
    std::lock_guard lock(m_lock);
    StoreValue(m_loopState, static_cast<std::int32_t>(LOOP_STATE_STOPPED), m_changed);
}

void InstrumentStatus::SetStateFinishing()
{
    std::lock_guard lock(m_lock);
    StoreValue(m_loopState, static_cast<std::int32_t>(LOOP_STATE_FINISHING), m_changed);
}

// Sets the state without any transition rule. Entering LOOP_STATE_PROGRESS this way keeps the old
// progress and start value, and SetStateProgress then limits by that old start.
void InstrumentStatus::SetState(std::int32_t value)
{
    std::lock_guard lock(m_lock);
    StoreValue(m_loopState, value, m_changed);
}

// ---- readers -----------------------------------------------------------------------------------

bool InstrumentStatus::TakeChanged() { return m_changed.exchange(false); }

// Returns all four values under one lock, so a state is not paired with the progress or time of
// another.
void InstrumentStatus::GetState(std::int32_t& state, std::int32_t& progress, std::int32_t& progressStart,
                                std::int64_t& remaining) const
{
    std::lock_guard lock(m_lock);
    state = m_loopState;
    progress = m_progress;
    progressStart = m_progressStart;
    remaining = m_remaining;
}

bool InstrumentStatus::IsRunning() const
{
    std::lock_guard lock(m_lock);
    return m_loopState == LOOP_STATE_RUNNING;
}

bool InstrumentStatus::AnyIcpError() const
{
    std::lock_guard lock(m_lock);
    return AnySet(m_block.icpError);
}

bool InstrumentStatus::AnyAcOverload() const
{
    std::lock_guard lock(m_lock);
    return AnySet(m_block.acOverload);
}

bool InstrumentStatus::AnyDcOverload() const
{
    std::lock_guard lock(m_lock);
    return AnySet(m_block.dcOverload);
}

// False until the first Init and true from then on.
bool InstrumentStatus::IsInitialised() const
{
    std::lock_guard lock(m_lock);
    return m_initialised;
}

bool InstrumentStatus::IsRestarted() const
{
    std::lock_guard lock(m_lock);
    return m_restarted;
}

std::int32_t InstrumentStatus::GetErrorCode() const
{
    std::lock_guard lock(m_lock);
    return m_block.errorCode;
}

std::uint8_t InstrumentStatus::GetErrorKind() const
{
    std::lock_guard lock(m_lock);
    return m_errorKind;
}

// Returns a copy, because a reference would be read after the lock is gone. The text outlives
// ClearError, so check GetErrorCode first.
std::wstring InstrumentStatus::GetErrorText() const
{
    std::lock_guard lock(m_lock);
    return m_errorText;
}

std::wstring InstrumentStatus::GetDeviceName() const
{
    std::lock_guard lock(m_lock);
    return m_deviceName;
}

void InstrumentStatus::SetWaitingTime(bool waiting, std::int64_t remaining)
{
    std::lock_guard lock(m_lock);
    Store(m_waitingFlag, waiting ? 1 : 0);
    // The end of waiting always stores 0, whatever time is passed: (false, 500) gives 0.
    StoreValue(m_waitingTime, waiting ? remaining : std::int64_t{0}, m_changed);
}

void InstrumentStatus::SetOutOfRange(bool on)
{
    std::lock_guard lock(m_lock);
    Store(m_outOfRange, on ? 1 : 0);
}

// Both limits change under one lock, so GetSpeedWindow cannot return a low limit from one window
// and a high limit from another.
void InstrumentStatus::SetSpeedWindow(double low, double high)
{
    std::lock_guard lock(m_lock);
    if (m_speedLow != low || m_speedHigh != high) {
        m_speedLow = low;
        m_speedHigh = high;
        m_changed = true;
    }
}

void InstrumentStatus::GetSpeedWindow(double& low, double& high) const
{
    std::lock_guard lock(m_lock);
    low = m_speedLow;
    high = m_speedHigh;
}

// The kind is stored even when waiting is false, and it is the same field that SetTriggerSettings
// writes; the latest call wins.
void InstrumentStatus::SetTriggerWait(bool waiting, std::int32_t kind)
{
    std::lock_guard lock(m_lock);
    if (m_triggerKind != kind) {
        m_triggerKind = kind;
        m_changed = true;
    }
    Store(m_triggerWait, waiting ? 1 : 0);
}

// The kind is filled in whatever the result. Either byte is enough for true: the one from
// SetTriggerWait or the one from SetWaiting.
bool InstrumentStatus::IsWaitingForTrigger(std::int32_t& kind) const
{
    std::lock_guard lock(m_lock);
    kind = m_triggerKind;
    return m_triggerWait != 0 || m_waitedLong != 0;
}

// The level is a text that means something only with its unit, so all four values are replaced
// under one lock.
void InstrumentStatus::SetTriggerSettings(std::int32_t kind, const std::wstring& level, const std::wstring& unit,
                                          std::int32_t channel)
{
    std::lock_guard lock(m_lock);
    StoreValue(m_triggerKind, kind, m_changed);
    StoreValue(m_triggerLevel, level, m_changed);
    StoreValue(m_triggerUnit, unit, m_changed);
    StoreValue(m_triggerChannel, channel, m_changed);
}

// Leaves out the trigger kind, which callers get from IsWaitingForTrigger.
void InstrumentStatus::GetTriggerSettings(std::wstring& level, std::wstring& unit, std::int32_t& channel) const
{
    std::lock_guard lock(m_lock);
    level = m_triggerLevel;
    unit = m_triggerUnit;
    channel = m_triggerChannel;
}

// Despite the similar name this does not affect IsWaiting; it feeds HasWaitedLong and
// IsWaitingForTrigger.
void InstrumentStatus::SetWaiting(bool on)
{
    std::lock_guard lock(m_lock);
    Store(m_waitedLong, on ? 1 : 0);
}

bool InstrumentStatus::HasWaitedLong() const
{
    std::lock_guard lock(m_lock);
    return m_waitedLong != 0;
}

// Mode, period and speed step are replaced together, so GetRetrigger returns values from one call.
void InstrumentStatus::SetRetrigger(std::int32_t startMode, std::int64_t period, double speedStep)
{
    std::lock_guard lock(m_lock);
    StoreValue(m_retrigMode, startMode, m_changed);
    StoreValue(m_retrigPeriod, period, m_changed);
    StoreValue(m_retrigSpeedStep, speedStep, m_changed);
}

void InstrumentStatus::GetRetrigger(std::int32_t& startMode, std::int64_t& period, double& speedStep) const
{
    std::lock_guard lock(m_lock);
    startMode = m_retrigMode;
    period = m_retrigPeriod;
    speedStep = m_retrigSpeedStep;
}

void InstrumentStatus::SetNegativeAveraging(bool on)
{
    std::lock_guard lock(m_lock);
    Store(m_negativeAveraging, on ? 1 : 0);
}

bool InstrumentStatus::IsNegativeAveraging() const
{
    std::lock_guard lock(m_lock);
    return m_negativeAveraging != 0;
}

void InstrumentStatus::SetOutOfMemory(bool on)
{
    std::lock_guard lock(m_lock);
    Store(m_outOfMemory, on ? 1 : 0);
}

bool InstrumentStatus::IsOutOfMemory() const
{
    std::lock_guard lock(m_lock);
    return m_outOfMemory != 0;
}

void InstrumentStatus::TakeBatteryShown()
{
    std::lock_guard lock(m_lock);
    // Written directly, since StoreValue would raise the changed flag. After this, setting the
    // same percentage again counts as a change: 80, taken to -1, then 80 raises the flag.
    m_signalLevel = -1;
}

// An equal notice raises no changed flag, yet a non-empty title makes it pending again even if it
// was already shown. An empty title withdraws the pending mark.
void InstrumentStatus::SetNotice(const ModuleNotice& notice)
{
    std::lock_guard lock(m_lock);
    if (!(notice == m_notice)) {
        m_changed = true;
    }
    m_notice = notice;
    m_noticePending = !notice.title.empty();
}

ModuleNotice InstrumentStatus::GetNotice() const
{
    std::lock_guard lock(m_lock);
    return m_notice;
}

bool InstrumentStatus::IsNoticePending() const
{
    std::lock_guard lock(m_lock);
    return m_noticePending;
}

// Drops only the pending mark; GetNotice still returns the notice.
void InstrumentStatus::TakeNoticeShown()
{
    std::lock_guard lock(m_lock);
    m_noticePending = false;
}

// Both tests are needed: the kind survives ClearError, and an error stored with kind 0 is not for
// the user.
bool InstrumentStatus::IsErrorReported() const
{
    std::lock_guard lock(m_lock);
    return m_block.errorCode != 0 && m_errorKind != 0;
}

void InstrumentStatus::SetCollecting(bool on)
{
    std::lock_guard lock(m_lock);
    Store(m_collecting, on ? 1 : 0);
}

void InstrumentStatus::SetStoppedByRequest(bool on)
{
    std::lock_guard lock(m_lock);
    Store(m_stoppedByRequest, on ? 1 : 0);
}

// Reads the byte set by SetWaitingTime and SetWaitingFlag, not the one set by SetWaiting.
bool InstrumentStatus::IsWaiting() const
{
    std::lock_guard lock(m_lock);
    return m_waitingFlag != 0;
}

std::int64_t InstrumentStatus::GetWaitingTime() const
{
    std::lock_guard lock(m_lock);
    return m_waitingTime;
}

bool InstrumentStatus::IsOutOfRange() const
{
    std::lock_guard lock(m_lock);
    return m_outOfRange != 0;
}

bool InstrumentStatus::IsCollecting() const
{
    std::lock_guard lock(m_lock);
    return m_collecting != 0;
}

bool InstrumentStatus::IsStoppedByRequest() const
{
    std::lock_guard lock(m_lock);
    return m_stoppedByRequest != 0;
}

std::uint8_t InstrumentStatus::GetModeFlag() const
{
    std::lock_guard lock(m_lock);
    return m_modeFlag;
}

// Gives -1 after Init and after TakeBatteryShown, until a new level is set.
std::int32_t InstrumentStatus::GetSignalLevel() const
{
    std::lock_guard lock(m_lock);
    return m_signalLevel;
}

std::int32_t InstrumentStatus::GetCounter() const
{
    std::lock_guard lock(m_lock);
    return m_blockCounter;
}

// The copy can hold newer channel bytes than shared memory does, while its time is still that of
// the last Publish.
InstrumentStatusBlock InstrumentStatus::GetStatusBlock() const
{
    std::lock_guard lock(m_lock);
    return m_block;
}
