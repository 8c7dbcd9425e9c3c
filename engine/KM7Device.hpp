#pragma once

#include "engine/DeviceDataReader.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "platform/Event.hpp"
#include "sources/SignalSource.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ModuleSlot;
enum class SourceKind : std::int32_t;
namespace k6120 {
class ChannelGroupSettings;
}
namespace SignalAnalysis {
class AcSignalListener;
class DcSignalListener;
class SpeedSource;
class TachoSignalListener;
}

// One measuring device of the engine: owns the signal source of one input module and runs the
// measuring loop on a thread of its own (connect, set up, settle, start the transfer, data loop,
// disconnect; again while the source restarts itself). Each complete processing block goes to the
// subclass (the engine module) through OnBlockComplete. A watchdog thread resets the measuring
// board through the reset unit when the loop stops taking blocks for 60 s. The device's status is
// shared with the screens and the online server.
class KM7Device {
public:
    using ErrorList = std::vector<std::wstring>;
    // Makes the source of a module slot's kind; null for a kind not available in this build.
    using SourceCreator = std::function<std::unique_ptr<SignalSource>(ModuleSlot& slot)>;

    KM7Device();
    virtual ~KM7Device();
    KM7Device(const KM7Device&) = delete;
    KM7Device& operator=(const KM7Device&) = delete;

    virtual bool IsStartMode6() const { return false; }
    virtual void OnCycleStart() {}
    virtual void OnSetupDone() {}
    virtual void OnStop(bool endOfData) {}
    virtual void OnBlockComplete() {}
    virtual void OnSkipBlock() {}
    virtual void OnTransferStarted() {}
    virtual void OnBeforeDataLoop() {}
    virtual void OnLoopEnd() {}

    // Replaces the source by a new one for the slot; false with a buffer error code (9 signal
    // source, 10 sensor serial number, 11 sensor type) and its text.
    bool CreateSignalSource(ModuleSlot* slot, bool wireless, std::uint32_t sensor, bool multiplexed, int& code,
                            ErrorList& errors);
    // Starts the measuring loop (stopping a running one first); false when no thread was made.
    bool StartMeasLoop();
    // Ends the loop and waits for its thread.
    void StopMeasLoop();
    bool UserTermination(bool soft);
    void SetStartTime(std::uint64_t time, std::int32_t bias);
    void RequestRestart()
    {
        m_markNextBlock = true;
        m_restartRequested = true;
    }
    // Waits until the loop thread ended (true) or the time-out passed.
    bool WaitLoopEnded(std::uint32_t timeoutMs) { return m_loopEnded.Wait(timeoutMs); }
    bool IsAlive() const { return m_alive.load(); }
    bool IsRunning() const { return m_running.load(); }

    // The sources of module slot kinds (by the kind's number). A registered creator wins; the
    // hardware, demo, generator and math sources are built in.
    [[nodiscard]] static utils::HookRegistration RegisterSourceKind(int kind, SourceCreator creator);
    // The built-in source of a slot kind, null for the kinds that must be registered.
    static std::unique_ptr<SignalSource> MakeBuiltInSource(SourceKind kind);
    // The online program's differences, set once at its start: no wireless-sensor sources (a
    // module that asks for one fails with code 9 when a sensor is named, else 11); the block time
    // of every complete block read from the clock instead of advanced by the block duration; no
    // stop on an ICP error.
    static void SetWirelessSourcesAvailable(bool on);
    static void SetBlockTimeFromClock(bool on);
    static void SetIcpStopAvailable(bool on);
    static bool IsWirelessSourcesAvailable();
    static bool IsBlockTimeFromClock();
    static bool IsIcpStopAvailable();
    // The least settling time of every device, whole seconds (0: none). A calibration page of the
    // tests sets it from its measuring delay and clears it when it closes.
    static void SetMinimumSettlingSeconds(std::uint32_t seconds);
    static std::uint32_t GetMinimumSettlingSeconds();

    // The settling before a transfer, in 100 ns units and in whole blocks of `blockDuration`.
    struct Settling {
        std::int64_t time = 0;
        std::uint32_t blocks = 0;
    };
    // From the subclass's settle blocks and filter time (s, rounded up to whole blocks), the
    // process-wide minimum and the module's extra seconds (both rounded down to whole blocks),
    // and the decoder's own settling (s), which is taken as it is when it is longer.
    static Settling ComputeSettling(std::int64_t blockDuration, std::uint32_t settleBlocks, double filterSeconds,
                                    std::uint32_t minimumSeconds, std::uint32_t extraSeconds, std::uint32_t readerSeconds);
    // Tests: the watchdog's time-out (60000 ms) and the loop's 100 ms wait step.
    static void SetTimingForTest(std::uint32_t watchdogMs, std::uint32_t waitStepMs);

    const std::shared_ptr<InstrumentStatus>& GetStatus() const { return m_status; }
    SignalSource* GetSource() const { return m_source.get(); }
    ModuleSlot* GetModuleSlot() const { return m_moduleSlot; }
    DeviceDataReader& GetReader() { return m_reader; }
    ModuleSetup& GetModuleSetup() { return m_moduleSetup; }
    std::uint64_t GetBlockTime() const { return m_blockTime; }
    std::int32_t GetBlockBias() const { return m_blockBias; }
    std::uint64_t GetTransferStart() const { return m_transferStart; }
    std::int64_t GetBlockDuration() const { return m_blockDuration; }
    void SetRestartAllowed(bool on) { m_restartAllowed = on; }
    void SetSettleBlocks(std::uint32_t count) { m_settleBlocks = count; }
    void SetWaitSeconds(std::uint32_t seconds) { m_waitSeconds = seconds; }
    // Seconds of blocks skipped before measuring while the module's filters settle (the blocks
    // are counted from the block duration of the set-up).
    void SetSettleSeconds(double seconds) { m_settleSeconds = seconds; }
    // Block numbers in the device block heads are checked (sources that number their blocks).
    void SetCheckBlockNumbers(bool on) { m_checkNumbers = on; }
    bool IsRestartRequested() const { return m_restartRequested.load(); }
    void ClearRestartFlags()
    {
        m_markNextBlock = false;
        m_restartRequested = false;
    }
    // Speed sources fed by this device's decoded periods (channel within the module) and the
    // module's own speed source (null: the decoder's tacho estimate).
    void AddAcListener(int channel, std::shared_ptr<SignalAnalysis::AcSignalListener> listener);
    void AddDcListener(int channel, std::shared_ptr<SignalAnalysis::DcSignalListener> listener);
    void AddTachoListener(int channel, std::shared_ptr<SignalAnalysis::TachoSignalListener> listener);
    void SetSpeedSource(std::shared_ptr<SignalAnalysis::SpeedSource> source);
    const std::shared_ptr<SignalAnalysis::SpeedSource>& GetSpeedSource() const { return m_speedSource; }
    // Channels the speed listeners need switched on, whatever the processors measure.
    bool SpeedListensToAc(std::size_t channel) const { return channel < 4 && m_speedAc[channel]; }
    bool SpeedListensToDc(std::size_t channel) const { return channel < 4 && m_speedDc[channel]; }
    bool SpeedListensToTacho() const { return m_speedTacho; }
    // The device's own DeviceSetup request for the source (sample rate, channels on).
    DeviceSetup& GetSourceRequest() { return m_sourceRequest; }

protected:
    // Waits n wait steps (100 ms each); false as soon as the loop is asked to stop.
    bool WaitSteps(std::uint32_t n);
    // Clears the running flag and wakes every wait of the loop.
    void ClearRunning();
    // Ends the run for good: no further cycle (repeat and running cleared together).
    void StopRepeating();
    std::unique_ptr<SignalSource> m_source;
    ModuleSlot* m_moduleSlot = nullptr;

private:
    class StatusLink;
    class Watchdog;

    void MeasLoop();
    void RunCycle();
    bool Connect();
    bool InitLoop();
    void DataProcessing();
    bool CheckBlockHead();
    // With "stop if icp error" on and an ICP error on a channel: ends the run (no repeat), true.
    bool IcpStop();
    void ErrorStop();
    // The error that ended the source's reading, when the status no longer holds one.
    void TakeSourceEndError();
    void ResetBoard();
    const k6120::ChannelGroupSettings* SpeedSettings() const;
    std::wstring Name() const;

    ModuleSetup m_moduleSetup;
    std::shared_ptr<SignalAnalysis::SpeedSource> m_speedSource;
    std::array<bool, 4> m_speedAc{};
    std::array<bool, 4> m_speedDc{};
    bool m_speedTacho = false;
    DeviceSetup m_sourceRequest;
    bool m_restartAllowed = true;
    std::uint32_t m_settleBlocks = 0;
    std::uint32_t m_waitSeconds = 0;
    double m_settleSeconds = 0.0;
    bool m_multiplexed = false;
    std::shared_ptr<InstrumentStatus> m_status;
    std::unique_ptr<StatusLink> m_statusLink;
    DeviceDataReader m_reader;
    std::int64_t m_blockDuration = 0;
    std::uint64_t m_blockTime = 0;
    std::int32_t m_blockBias = 0;
    std::uint64_t m_transferStart = 0;
    std::uint64_t m_runStart = 0;
    std::int32_t m_runBias = 0;
    std::mutex m_lock;
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_running{false};
    // Guards the pair repeat/running where a stop and the end of a cycle meet.
    std::mutex m_flagLock;
    std::atomic<bool> m_repeat{false};
    std::atomic<bool> m_softStop{false};
    std::atomic<bool> m_markNextBlock{false};
    std::atomic<bool> m_restartRequested{false};
    bool m_transferStarted = false;
    bool m_checkNumbers = true;
    std::uint8_t m_expectedNumber = 0;
    bool m_numberKnown = false;
    platform::Event m_stopWake{true, false};
    platform::Event m_loopEnded{true, true};
    std::thread m_thread;
    std::unique_ptr<Watchdog> m_watchdog;
};
