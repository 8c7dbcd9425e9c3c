#pragma once

#include "platform/Clock.hpp"
#include "platform/Event.hpp"
#include "sources/RecordInfo.hpp"
#include "storage/Stream.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ModuleSlot;

// Where a source reports what the measuring device's status shows: errors by code, the
// not-real-time flag and the end-of-record mark. The device's status object implements it.
class SignalSourceStatus {
public:
    virtual ~SignalSourceStatus() = default;
    // Only the first error of a run is kept by the status.
    virtual void SetError(int code, int kind, const std::wstring& text) = 0;
    virtual void SetNotRealTime(bool on) = 0;
    // 1 = a file source ended without looping; the engine then does not restart the loop.
    virtual void SetModeFlag(std::uint8_t flag) = 0;
    // A wireless source's connection code after a failed connect, and its battery level (%).
    virtual void SetConnectionCode(std::int32_t) {}
    virtual void SetBatteryLevel(std::int32_t) {}
};

// Status codes a source reports.
enum SignalSourceStatusCode : int {
    SOURCE_STATUS_RATE = 4,
    SOURCE_STATUS_SETUP_NOT_SENT = 5,
    SOURCE_STATUS_SETUP_NOT_RECEIVED = 6,
    SOURCE_STATUS_SETUP_CHECKSUM = 7,
    SOURCE_STATUS_SETUP_ANSWER = 8,
    SOURCE_STATUS_START = 11,
    SOURCE_STATUS_THREAD = 12,
    SOURCE_STATUS_READ = 14
};

// The base of every signal source. A reading thread fills a ring of equal blocks in the
// instrument's sample block format; the device's data loop takes them with GetBlock. The
// producer stops at N − 1 filled blocks, so the block handed out last stays untouched until the
// consumer's next GetBlock. The ring, its flags and its events belong to the source.
class SignalSource {
public:
    SignalSource();
    // Kinds call StopReading in their own destructor: the reading thread calls their overrides.
    virtual ~SignalSource();
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;

    // ---- kind queries (base answers in the comments)
    // {is wireless sensor, sensor id}: {false, 0}.
    virtual std::pair<bool, std::uint32_t> GetSensorIdentity() const;
    virtual bool IsLiveDevice() const;          // false
    virtual bool IsInstrumentHardware() const;  // false
    virtual bool IsWirelessSensor() const;      // false
    virtual bool RestartAfterEnd() const;       // true
    virtual bool NeedsSettling() const;         // false
    // While NeedsSettling, the engine puts a 0.1 Hz DC blocker on the channel's samples: false.
    virtual bool NeedsDcBlocker(int channel) const;
    virtual bool IsTrailerFirst() const;        // false
    virtual std::wstring GetKindText() const;   // "LIVE"
    virtual std::wstring GetDeviceName() const;     // GetKindText
    virtual std::wstring GetDeviceVersion() const;  // GetKindText
    // Time of the first sample: local FILETIME and time-zone bias (minutes), twice.
    virtual void GetStartTime(platform::FileTime& time, std::int32_t& bias, platform::FileTime& time2,
                              std::int32_t& bias2) const;
    virtual bool SupportsChannelOption(int channel) const;  // false
    virtual bool HasAcChannel(int channel) const;           // true
    virtual bool HasDcChannel(int channel) const;           // true
    virtual bool HasTacho(int index) const;                 // true
    // The source's own rate is rate × 2^a × 3^b: true.
    virtual bool IsRateReachable(std::uint32_t rate) const;
    // 32768, 65536 or 196608 Hz.
    virtual bool IsSampleRateSupported(std::uint32_t rate) const;
    virtual std::uint32_t GetDefaultSampleRate() const;  // 32768

    // ---- the run
    // Binds the source to its module slot; false for a null slot.
    virtual bool Configure(ModuleSlot* slot);
    // False = try again later.
    virtual bool Connect() = 0;
    virtual bool IsConnectRetryQuiet() const;  // false
    virtual bool Disconnect() = 0;
    virtual bool SetSetup(const DeviceSetup& setup) = 0;
    virtual bool Setup() = 0;
    virtual bool StartTransfer(int skipCount) = 0;
    virtual bool StopTransfer() = 0;
    // Consumer side of the ring: the oldest filled block. False at once after StopReading, or
    // when the thread has ended and the ring is empty. Kinds that override it forward here.
    virtual bool GetBlock(const std::uint8_t*& block, std::uint32_t& length);
    virtual std::uint32_t GetBytesBehind() const;  // 0

    // ---- non-virtual operations of the base
    // N = bufferBytes / blockLength + 3 blocks; an rtMax of 0 becomes (N + 1) × blockLength.
    // The memory is kept when length and count are those of the ring in use.
    void AllocRing(std::uint32_t blockLength, std::uint32_t bufferBytes, std::int32_t rtMin, std::int32_t rtMax);
    bool StartReading();
    // Ends the reading thread and waits for it. Not from the reading thread itself.
    void StopReading();
    // The rate is reachable and every AC, DC and tacho input the setup switches on exists.
    bool CheckChannels(const DeviceSetup& setup) const;
    void SetStatus(SignalSourceStatus* status) { m_status = status; }

    // ---- state, for the engine, the kinds and tests
    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }
    ModuleSlot* GetModule() const { return m_module; }
    SignalSourceStatus* GetStatus() const { return m_status; }
    ::RecordInfo& GetHeader() { return m_header; }
    const ::RecordInfo& GetHeader() const { return m_header; }
    const DeviceSetup& GetSetupCopy() const { return m_setupCopy; }
    bool IsSettleNeeded() const { return m_settleNeeded; }
    bool IsBehind() const { return m_behind.load(); }
    bool IsReading() const { return m_reading.load(); }
    bool IsThreadRunning() const { return m_threadRunning.load(); }
    bool HasReadError() const { return m_readError.load(); }
    bool IsEndOfData() const { return m_endOfData.load(); }
    // Reading ended on a failure (a read error, or a live stream that overflowed the ring): the
    // error it reported. The consumer clears its status's error after each good block, so it
    // takes this again when the ring has run dry.
    bool GetEndError(int& code, std::wstring& text) const;
    std::uint32_t GetBlockCount() const { return m_blockCount; }
    std::uint32_t GetBlockLength() const { return m_blockLength; }
    std::int32_t GetRtMin() const { return m_rtMin; }
    std::int32_t GetRtMax() const { return m_rtMax; }
    std::uint32_t GetFilledCount() const;
    std::uint32_t GetQueuedBytes() const { return m_bytesBehind.load(); }
    // The raw dump of the current reading (empty when none is written).
    std::wstring GetDumpPath() const;

    // Waits on the ring.
    static constexpr std::uint32_t CONSUMER_WAIT_MS = 1000;
    static constexpr std::uint32_t PRODUCER_WAIT_MS = 5000;

protected:
    // Body of the reading thread; the base fills blocks with ReadBlock.
    virtual void ReadingLoop();
    // Fills one block; false ends reading.
    virtual bool ReadBlock(std::uint8_t* block, std::uint32_t length) = 0;
    // On the reading thread before and after the loop; false skips the loop (and the stop).
    virtual bool OnReadingStart() = 0;
    virtual void OnReadingStop() = 0;
    // A full ring: true waits for space, false ends reading.
    virtual bool WaitWhenFull() = 0;

    // Producer helpers for kinds with their own reading loop: the block to fill next, and its
    // hand-over (dump, count, signal, advance, then wait while the ring is full). False: stop.
    std::uint8_t* NextWriteBlock() { return m_blocks[m_writeIndex].data(); }
    bool PublishBlock();
    // Appends bytes to the raw dump when it is open (the front-end's start answer, the blocks).
    void AppendToDump(const void* data, std::uint32_t length);
    // A read failed: the consumer sees the blocks already in the ring, then the end.
    void SetReadError() { m_readError = true; }
    void SetEndOfData() { m_endOfData = true; }
    void StopReadingLoop() { m_reading = false; }
    // The keep-reading flag, for receives that may be cut short by StopTransfer.
    const std::atomic<bool>& ReadingFlag() const { return m_reading; }
    void SetSettleNeeded(bool on) { m_settleNeeded = on; }
    void SetSetupCopy(const DeviceSetup& setup) { m_setupCopy = setup; }
    void ReportError(int code, const std::wstring& text = {});

    bool m_loop = false;

private:
    void ThreadMain();
    void OpenDump();
    void CloseDump();

    bool m_settleNeeded = false;
    ModuleSlot* m_module = nullptr;
    SignalSourceStatus* m_status = nullptr;
    std::wstring m_name;
    ::RecordInfo m_header;
    DeviceSetup m_setupCopy;

    // Flags read by both threads.
    std::atomic<bool> m_reading{false};
    std::atomic<bool> m_threadRunning{false};
    std::atomic<bool> m_stopRequested{true};
    std::atomic<bool> m_endOfData{false};
    std::atomic<bool> m_readError{false};
    // Reading ended because the consumer fell behind by the whole ring.
    std::atomic<bool> m_overrun{false};
    // The last error reported in this reading (under m_lock).
    int m_lastErrorCode = 0;
    std::wstring m_lastErrorText;
    std::int32_t m_rtMin = 0;
    std::int32_t m_rtMax = 0;
    std::atomic<bool> m_behind{false};

    std::uint32_t m_blockCount = 0;
    std::uint32_t m_fullMark = 0;
    std::uint32_t m_blockLength = 0;
    std::vector<std::vector<std::uint8_t>> m_blocks;
    std::uint32_t m_writeIndex = 0;  // producer's
    std::uint32_t m_readIndex = 0;   // consumer's
    std::uint32_t m_filled = 0;      // under m_lock
    std::atomic<std::uint32_t> m_bytesBehind{0};
    platform::Event m_dataReady{false, false};
    platform::Event m_spaceFree{false, false};
    platform::Event m_threadEnded{true, true};
    mutable std::mutex m_lock;

    bool m_dumpOpen = false;
    k6120::StreamFile m_dump;
    std::wstring m_dumpPath;
    mutable std::mutex m_dumpLock;
    std::thread m_thread;
};
