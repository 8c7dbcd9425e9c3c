#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class SharedMemory;

// The live state of one measuring device: its first error, per-channel ICP errors and overloads,
// whether its blocks arrive in real time, the phase of its measuring loop with a countdown or
// progress value, and display values of the engine's module loop. The device makes one, shares
// it with its signal source; the source, the block decoder and the module loop write from their
// threads, the status display reads it on its timer. Every field is guarded by one lock (the
// per-channel setters and the readers included: they run on other threads than the writers);
// the changed flag is atomic. The online program also publishes the 33-byte status block in
// shared memory "K1180_CARD<n>" for the outside watchdog.

// Phases of the measuring loop.
enum InstrumentLoopState : std::int32_t {
    LOOP_STATE_STARTING = 0,
    LOOP_STATE_SETTLING = 1,
    LOOP_STATE_RUNNING = 2,
    LOOP_STATE_PROGRESS = 3,
    LOOP_STATE_STOPPED = 4,
    LOOP_STATE_FINISHING = 5
};

// The published block, little-endian, no padding:
//   offset 0  u32 size, always 33
//   offset 4  u64 time of the publication (local time as a FILETIME)
//   offset 12 i32 error code of the first error, 0 when none
//   offset 16 u8[4] ICP error per AC channel
//   offset 20 u32 flags: bit 0 the count limit of processed blocks was passed
//   offset 24 u8[4] AC overload per channel
//   offset 28 u8[4] DC overload per channel
//   offset 32 u8 not real time: 1 while the blocks' consumer lags behind
struct InstrumentStatusBlock {
    static constexpr std::size_t SIZE = 33;
    std::uint64_t time = 0;
    std::int32_t errorCode = 0;
    std::array<std::uint8_t, 4> icpError{};
    std::uint32_t flags = 0;
    std::array<std::uint8_t, 4> acOverload{};
    std::array<std::uint8_t, 4> dcOverload{};
    std::uint8_t notRealTime = 0;

    std::array<std::uint8_t, SIZE> ToBytes() const;
};

// What a module measures without since its set-up (a channel's correction filter that could not
// be made): a title and a short line for the module's window, and the details, a line each, for
// the message at the end of the run. An empty title: nothing.
struct ModuleNotice {
    std::wstring title;
    std::wstring text;
    std::wstring details;

    bool operator==(const ModuleNotice&) const = default;
};

class InstrumentStatus {
public:
    static constexpr std::size_t CHANNELS = 4;

    InstrumentStatus();
    ~InstrumentStatus();
    InstrumentStatus(const InstrumentStatus&) = delete;
    InstrumentStatus& operator=(const InstrumentStatus&) = delete;

    // The online program publishes every status in shared memory; set once at start.
    static void SetPublishSharedBlocks(bool on);

    // Resets the status for a run: no error, running, counters 0; then publishes.
    void Init(std::uint8_t index, std::int32_t deviceNumber, const std::wstring& label, const std::wstring& name);

    // Only the first error is kept until ClearError.
    void SetError(std::int32_t code, std::uint8_t kind, const std::wstring& text);
    void ClearError();
    // Channels 0..3; others are ignored.
    void SetIcpError(std::uint32_t channel, bool on);
    void SetAcOverload(std::uint32_t channel, bool on);
    void SetDcOverload(std::uint32_t channel, bool on);
    void SetNotRealTime(bool on);
    void SetCountLimitFlag(bool on);
    void SetSignalLevel(std::int32_t value);
    void SetCounter(std::int32_t value);
    void SetWaitingFlag(std::uint8_t value);
    void SetWaitFlag(std::uint8_t value);
    // Also the end-of-record mark of the file sources.
    void SetModeFlag(std::uint8_t value);
    void SetValueFlag(bool on, std::int32_t a, std::int32_t b);
    // The reading control of the engine module: waiting for its start (and, while waiting for a
    // period, the time left in 100 ns units), the speed outside the allowed window, a processor
    // still collecting its history, the step stopped by the global stop request.
    void SetWaitingTime(bool waiting, std::int64_t remaining);
    void SetOutOfRange(bool on);
    void SetCollecting(bool on);
    void SetStoppedByRequest(bool on);
    // The speeds (Hz) between which a reading may start; shown while the speed is out of range.
    void SetSpeedWindow(double low, double high);
    // Waiting for the trigger of the given kind (1 external, 2 and 5 manual, 3 amplitude, 4 tacho).
    void SetTriggerWait(bool waiting, std::int32_t kind);
    // The module's trigger: its kind, the amplitude trigger's level (in its channel's unit, as a
    // text with that unit's text) and channel (from 0).
    void SetTriggerSettings(std::int32_t kind, const std::wstring& level, const std::wstring& unit, std::int32_t channel);
    void GetTriggerSettings(std::wstring& level, std::wstring& unit, std::int32_t& channel) const;
    // The counted processors have waited for their trigger longer than the module's waiting limit.
    void SetWaiting(bool on);
    // What starts the module's next reading: its start mode (3 a period, 4 a speed change, 5 and 6
    // the user, 7 a period or a speed change) with the period (100 ns units) and the speed change
    // (Hz). While the module waits for it (SetWaitingTime), the display tells what it waits for.
    void SetRetrigger(std::int32_t startMode, std::int64_t period, double speedStep);
    // Negative averaging takes its reference: the machine must not be hit.
    void SetNegativeAveraging(bool on);
    // A measurement could not get the memory it needs.
    void SetOutOfMemory(bool on);
    // The battery of a wireless sensor in percent; -1 none. The display shows a level once and
    // then takes it (TakeBatteryShown), which is no change of the status.
    void SetBatteryLevel(std::int32_t percent) { SetSignalLevel(percent); }
    void TakeBatteryShown();
    // What the module's last set-up could not do and it measures without; the display shows its
    // window once (TakeNoticeShown), the notice stays until the next set-up replaces it.
    void SetNotice(const ModuleNotice& notice);
    ModuleNotice GetNotice() const;
    bool IsNoticePending() const;
    void TakeNoticeShown();

    // ---- loop states
    // Starting; marks a restart when the state was not 0.
    void SetStateStarting();
    // Entering settling stores the time left (100 ns units); in settling it changes nothing.
    void SetStateSettling(std::int64_t time);
    // Settling, with `step` less time left; nothing when stopped.
    void CountDown(std::int64_t step);
    // Not from stopped.
    void SetStateRunning();
    // Entering stores the value as progress and its start; later calls keep the smaller.
    void SetStateProgress(std::int32_t value);
    void SetStateStopped();
    void SetStateFinishing();
    void SetState(std::int32_t value);

    // ---- readers
    // The changed flag, cleared.
    bool TakeChanged();
    void GetState(std::int32_t& state, std::int32_t& progress, std::int32_t& progressStart,
                  std::int64_t& remaining) const;
    bool IsRunning() const;
    bool AnyIcpError() const;
    bool AnyAcOverload() const;
    bool AnyDcOverload() const;
    bool IsInitialised() const;
    bool IsRestarted() const;
    std::int32_t GetErrorCode() const;
    std::uint8_t GetErrorKind() const;
    std::wstring GetErrorText() const;
    std::wstring GetDeviceName() const;
    std::uint8_t GetModeFlag() const;
    std::int32_t GetSignalLevel() const;
    std::int32_t GetCounter() const;
    bool IsWaiting() const;
    std::int64_t GetWaitingTime() const;
    bool IsOutOfRange() const;
    bool IsCollecting() const;
    bool IsStoppedByRequest() const;
    void GetSpeedWindow(double& low, double& high) const;
    // Whether the device waits for its trigger (or its processors waited long for one), and the
    // trigger's kind.
    bool IsWaitingForTrigger(std::int32_t& kind) const;
    bool HasWaitedLong() const;
    void GetRetrigger(std::int32_t& startMode, std::int64_t& period, double& speedStep) const;
    bool IsNegativeAveraging() const;
    bool IsOutOfMemory() const;
    std::int32_t GetBatteryLevel() const { return GetSignalLevel(); }
    // The first error is to be reported to the user at the end of the run (its kind byte is set).
    bool IsErrorReported() const;
    InstrumentStatusBlock GetStatusBlock() const;

private:
    // Sets a byte and tells whether it changed; under the lock.
    bool Store(std::uint8_t& field, std::uint8_t value);
    void SetChannelByte(std::array<std::uint8_t, 4> InstrumentStatusBlock::*bytes, std::uint32_t channel, bool on,
                        const wchar_t* onText, const wchar_t* offText);
    // Writes the block to shared memory; called without the status lock.
    void Publish();

    mutable std::mutex m_lock;
    std::wstring m_ownerText;
    std::wstring m_deviceName;
    std::wstring m_deviceLabel;
    std::uint8_t m_deviceIndex = 0;
    std::uint8_t m_errorKind = 0;
    std::wstring m_errorText;
    std::atomic<bool> m_changed{false};
    std::int32_t m_deviceNumber = 0;
    bool m_initialised = false;
    bool m_restarted = false;
    InstrumentStatusBlock m_block;
    std::uint8_t m_waitingFlag = 0;
    std::uint8_t m_valueFlag = 0;
    std::uint8_t m_waitFlag = 0;
    std::uint8_t m_modeFlag = 0;
    std::int64_t m_waitingTime = 0;
    std::uint8_t m_outOfRange = 0;
    std::uint8_t m_collecting = 0;
    std::uint8_t m_stoppedByRequest = 0;
    std::uint8_t m_triggerWait = 0;
    std::uint8_t m_waitedLong = 0;
    std::wstring m_triggerLevel;
    std::wstring m_triggerUnit;
    std::int32_t m_triggerChannel = 0;
    std::uint8_t m_negativeAveraging = 0;
    std::uint8_t m_outOfMemory = 0;
    ModuleNotice m_notice;
    bool m_noticePending = false;
    std::int32_t m_retrigMode = 0;
    std::int64_t m_retrigPeriod = 0;
    double m_retrigSpeedStep = 0.0;
    double m_speedLow = 0.0;
    double m_speedHigh = 3.4028234663852886e38;
    std::int32_t m_triggerKind = 0;
    std::int32_t m_signalLevel = -1;
    std::int32_t m_blockCounter = 0;
    std::int32_t m_loopState = LOOP_STATE_RUNNING;
    std::int32_t m_progress = 0;
    std::int32_t m_progressStart = 0;
    std::int64_t m_remaining = 0;
    std::int32_t m_valuePair[2] = {0, 0};
    std::array<std::int32_t, 3> m_spare{};

    // The shared block and its writes have their own lock: publication runs outside the status lock.
    std::mutex m_publishLock;
    std::unique_ptr<SharedMemory> m_sharedBlock;
};
