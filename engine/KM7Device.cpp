/*
 * Runs a measuring device on a thread of its own, from creating its signal source to handing
 * decoded blocks to the subclass. MeasLoop repeats RunCycle, which connects, sets up the source
 * and the reader, waits for settling, starts the transfer, lets InitLoop drop the settling blocks
 * and then leaves DataProcessing to deliver blocks until a stop, an error or the end of data. A
 * source must have been created before StartMeasLoop, and the subclass joins in through the On...
 * hooks, which run on the loop thread. Stops from other threads go through m_running, m_repeat and
 * the wake event; m_flagLock keeps the end of a cycle from undoing them. Failures are recorded in
 * the shared status first, because ErrorStop acts on the code found there.
 */
#include "engine/KM7Device.hpp"

#include "engine/EngineSpeedLinks.hpp"

#include "analysis/FadeIn.hpp"

#include "buffers/BufferError.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Clock.hpp"
#include "platform/Format.hpp"
#include "platform/ThreadPriority.hpp"
#include "processors/OnlineLinks.hpp"
#include "sources/SignalSourceDemo.hpp"
#include "sources/SignalSourceGenerator.hpp"
#include "sources/SignalSourceHw.hpp"
#include "sources/SignalSourceMath.hpp"
#include "sources/SignalSourceMic.hpp"
#include "sources/SignalSourceRec.hpp"
#include "sources/SignalSourceSorbit.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <map>
#include <new>

namespace {

// One tick is 100 ns, the unit of the file times, so block durations can be added to clock times
// without conversion.
constexpr std::int64_t DEVICE_TICKS_PER_SECOND = 10'000'000;
// Connection failures in a row before the status records error 2.
constexpr int CONNECT_FAILURES_FOR_ERROR = 5;
// Waits of the loop, in wait steps of 100 ms.
constexpr std::uint32_t WAIT_AFTER_FAILURE = 50;
// Ten steps are 1 s between tries of a wireless sensor, against the 5 s that follow other
// failures.
constexpr std::uint32_t WAIT_RETRY_QUIET = 10;
// Least wait before the transfer of a source that warms up its inputs.
constexpr std::uint32_t WARM_UP_SECONDS = 4;

// Atomic because the watchdog thread reads it anew for each wait while another thread may set it.
std::atomic<std::uint32_t> g_watchdogMs{60'000};
std::atomic<std::uint32_t> g_deviceWaitStepMs{100};
// The build differences of the online program, switched at its start.
std::atomic<bool> g_wirelessSources{true};
// Off: a block's time is the transfer's start time plus the durations of the blocks before it. On:
// it is the local clock at the moment the block was decoded.
std::atomic<bool> g_blockTimeFromClock{false};
std::atomic<bool> g_icpStop{true};
std::atomic<std::uint32_t> g_minimumSettlingSeconds{0};

// The creators registered per source kind, shared by all devices. An entry may hold an empty
// function once its registration has ended, so a found entry still has to be tested before it is
// called.
struct SourceKinds {
    std::mutex lock;
    std::map<int, KM7Device::SourceCreator> creators;
};

// A function-local static is built at its first use, so a kind can be registered even while other
// static objects are still being initialised.
SourceKinds& GetSourceKinds()
{
    static SourceKinds kinds;
    return kinds;
}

// Gives the local time in 100 ns ticks and its bias in minutes. For a clock two hours ahead of UTC
// the difference UTC − local is −72,000,000,000 ticks, which gives a bias of −120.
void LocalNowWithBias(std::uint64_t& time, std::int32_t& bias)
{
    const platform::FileTime utc = platform::GetSystemTimeAsFileTime();
    const platform::FileTime local = platform::FileTimeToLocalFileTime(utc);
    time = local.ticks;
    // Minutes, with the sign of UTC − local.
    bias = static_cast<std::int32_t>((static_cast<std::int64_t>(utc.ticks) - static_cast<std::int64_t>(local.ticks)) /
                                     (60 * DEVICE_TICKS_PER_SECOND));
}

// The first 16 bytes as hex, or a single space when there is no head. CheckBlockHead appends the
// result to format strings, so it must not contain a percent sign.
std::wstring HeadBytes(const std::uint8_t* head)
{
    std::wstring text = L" ";
    for (int i = 0; head != nullptr && i < 16; ++i) {
        text += platform::FormatWide(L"%02x ", static_cast<unsigned>(head[i]));
    }
    return text;
}

}  // namespace

// The source reports its errors and flags into the device's status.
class KM7Device::StatusLink : public SignalSourceStatus {
public:
    // Keeps a reference, not a share of the status, so the status has to outlive the link and the
    // source that reports through it.
    explicit StatusLink(InstrumentStatus& status) : m_status(status) {}
    void SetError(int code, int kind, const std::wstring& text) override
    {
        m_status.SetError(code, static_cast<std::uint8_t>(kind), text);
    }
    void SetNotRealTime(bool on) override { m_status.SetNotRealTime(on); }
    void SetModeFlag(std::uint8_t flag) override { m_status.SetModeFlag(flag); }
    // A wireless sensor's connection code ("not found", "no Wi-Fi", ...) is the loop state the
    // progress display shows; its battery level is the status's signal level.
    void SetConnectionCode(std::int32_t code) override { m_status.SetState(code); }
    void SetBatteryLevel(std::int32_t level) override { m_status.SetBatteryLevel(level); }

private:
    InstrumentStatus& m_status;
};

// Resets the measuring board when nobody kicked it for the watchdog's time-out.
class KM7Device::Watchdog {
public:
    explicit Watchdog(int board) : m_board(board) {}
    ~Watchdog() { Stop(); }
    // Ends a run still going first, so that a second Start cannot assign over a joinable thread,
    // which would terminate the program. The stop event is reset before the thread exists;
    // otherwise Run would leave at once.
    void Start()
    {
        Stop();
        m_stop.Reset();
        m_thread = std::thread([this] { Run(); });
    }
    // Run sleeps on the kick event, so the stop event alone would leave the join waiting for up to
    // the whole time-out. Setting the kick as well wakes it, and it then sees the stop. Harmless
    // when no thread runs.
    void Stop()
    {
        m_stop.Set();
        m_kick.Set();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void Kick() { m_kick.Set(); }
    // Does nothing without a hook. The fetched function is tested again because the hook may be
    // taken away between the two calls.
    void ResetBoard()
    {
        if (!GetOnlineHooks().ResetBoard.IsSet()) {
            return;
        }
        if (auto reset = GetOnlineHooks().ResetBoard.Get()) {
            reset(m_board);
        }
    }

private:
    // Each kick starts the time-out anew. After a time-out the board is reset and the wait begins
    // again, so a loop that stays stuck gets a reset per time-out, not just one.
    void Run()
    {
        while (!m_stop.IsSet()) {
            if (m_kick.Wait(g_watchdogMs.load()) || m_stop.IsSet()) {
                continue;
            }
            appLog.SetDefaultLevel(0);
            appLog.WriteFormatted(0, L"Board Watchdog %d: watchdog timeout", m_board);
            ResetBoard();
        }
    }
    int m_board;
    platform::Event m_kick{false, false};
    platform::Event m_stop{true, false};
    std::thread m_thread;
};

// The sources of this layer. A record or WAV source plays the file its slot holds open; a kind
// registered through RegisterSourceKind takes precedence.
std::unique_ptr<SignalSource> KM7Device::MakeBuiltInSource(SourceKind kind)
{
    switch (kind) {
    case SourceKind::Hardware:
        return std::make_unique<SignalSourceHw>();
    case SourceKind::Demo:
        return std::make_unique<SignalSourceDemo>();
    case SourceKind::Generator:
        return std::make_unique<SignalSourceGenerator>();
    case SourceKind::Math:
        return std::make_unique<SignalSourceMath>();
    case SourceKind::Record:
        return std::make_unique<SignalSourceRec>();
    case SourceKind::Wav:
        return std::make_unique<SignalSourceWav>();
    case SourceKind::SoundCard:
        return std::make_unique<SignalSourceMic>();
    default:
        // No source: CreateSignalSource turns this into a signal source error.
        return nullptr;
    }
}

// Replaces the creator of a kind and keeps the previous one, possibly empty, for the undo function
// given to the registration. Registrations of the same kind must end in reverse order: if the
// older ended first, the younger would later put the older's creator back.
utils::HookRegistration KM7Device::RegisterSourceKind(int kind, SourceCreator creator)
{
    SourceKinds& kinds = GetSourceKinds();
    std::lock_guard guard(kinds.lock);
    auto previous = std::make_shared<SourceCreator>(kinds.creators[kind]);
    kinds.creators[kind] = std::move(creator);
    return utils::HookRegistration([kind, previous] {
        SourceKinds& k = GetSourceKinds();
        std::lock_guard inner(k.lock);
        k.creators[kind] = *previous;
    });
}

void KM7Device::SetWirelessSourcesAvailable(bool on)
{
    g_wirelessSources = on;
}

void KM7Device::SetBlockTimeFromClock(bool on)
{
    g_blockTimeFromClock = on;
}

// Applies to every device of the process; a running one picks it up with its next cycle, when
// RunCycle computes the settling.
void KM7Device::SetMinimumSettlingSeconds(std::uint32_t seconds)
{
    g_minimumSettlingSeconds = seconds;
}

std::uint32_t KM7Device::GetMinimumSettlingSeconds()
{
    return g_minimumSettlingSeconds.load();
}

// Works out how long to settle and how many blocks to drop, each step raising the result of the
// one before. With blocks of 0.4 s, 5 blocks give 2.0 s; a filter of 2.5 s raises that to 7 blocks
// (2.8 s); an extra second makes 3.8 s, cut to 9 blocks (3.6 s); a reader time of 5 s gives 12
// blocks while the time stays 5.0 s.
KM7Device::Settling KM7Device::ComputeSettling(std::int64_t blockDuration, std::uint32_t settleBlocks, double filterSeconds,
                                               std::uint32_t minimumSeconds, std::uint32_t extraSeconds,
                                               std::uint32_t readerSeconds)
{
    Settling s{blockDuration * settleBlocks, settleBlocks};
    // Without a block duration nothing can be converted to blocks, and the divisions below would
    // be by zero.
    if (blockDuration <= 0) {
        return s;
    }
    const auto toBlocks = [blockDuration](std::int64_t time) {
        return static_cast<std::uint32_t>(std::min<std::int64_t>(time / blockDuration, UINT32_MAX));
    };
    // A filtered input is only good once its filter has settled: whole blocks, rounded up.
    const double filter = filterSeconds * DEVICE_TICKS_PER_SECOND;
    // The upper bound keeps the cast within the range of a 64-bit integer, which ends near
    // 9.22e18; a NaN fails the comparison and is skipped too.
    if (filter > static_cast<double>(s.time) && filter < 9.0e18) {
        const auto filterTime = static_cast<std::int64_t>(filter);
        s.blocks = toBlocks(filterTime + blockDuration - 1);
        s.time = blockDuration * s.blocks;
    }
    if (minimumSeconds > 0) {
        // The conversion rounds down here, unlike the filter's: a minimum of 3 s with blocks of
        // 0.4 s gives 7 blocks, 2.8 s.
        s.time = std::max<std::int64_t>(s.time, std::int64_t{minimumSeconds} * DEVICE_TICKS_PER_SECOND);
        s.blocks = toBlocks(s.time);
        s.time = blockDuration * s.blocks;
    }
    if (extraSeconds > 0) {
        s.time += std::int64_t{extraSeconds} * DEVICE_TICKS_PER_SECOND;
        s.blocks = toBlocks(s.time);
        s.time = blockDuration * s.blocks;
    }
    // The decoder's own filters: their time is shown as it is, the blocks rounded down.
    const std::int64_t reader = std::int64_t{readerSeconds} * DEVICE_TICKS_PER_SECOND;
    if (reader > s.time) {
        s.time = reader;
        s.blocks = toBlocks(reader);
    }
    return s;
}

void KM7Device::SetIcpStopAvailable(bool on)
{
    g_icpStop = on;
}

bool KM7Device::IsWirelessSourcesAvailable()
{
    return g_wirelessSources.load();
}

bool KM7Device::IsBlockTimeFromClock()
{
    return g_blockTimeFromClock.load();
}

bool KM7Device::IsIcpStopAvailable()
{
    return g_icpStop.load();
}

// Shortens the watchdog's time-out and the loop's wait step for the whole process. The loop's
// waits scale with the step: at 1 ms the 50 steps after a failure last 50 ms instead of 5 s.
void KM7Device::SetTimingForTest(std::uint32_t watchdogMs, std::uint32_t waitStepMs)
{
    g_watchdogMs = watchdogMs;
    g_deviceWaitStepMs = waitStepMs;
}

// Block, transfer and run times start at the present moment so that they can be read before a
// transfer has given real ones.
KM7Device::KM7Device() : m_status(std::make_shared<InstrumentStatus>())
{
    m_statusLink = std::make_unique<StatusLink>(*m_status);
    LocalNowWithBias(m_blockTime, m_blockBias);
    m_transferStart = m_blockTime;
    m_runStart = m_blockTime;
    m_runBias = m_blockBias;
}

// The loop thread uses the watchdog and the source, so it is joined before either goes. Hooks
// called from here on reach the base versions, because the subclass part is already destroyed; a
// subclass that relies on its hooks has to stop the loop in its own destructor.
KM7Device::~KM7Device()
{
    StopMeasLoop();
    m_watchdog.reset();
    m_source.reset();
}

std::wstring KM7Device::Name() const
{
    return m_status->GetDeviceName();
}

// Replaces the device's source by one that fits the slot; on failure it sets the code, adds its
// text and leaves no source. Not to be called while the loop runs, since the loop uses m_source
// without a lock. The slot is kept as a pointer and must outlive its use here.
bool KM7Device::CreateSignalSource(ModuleSlot* slot, bool wireless, std::uint32_t sensor, bool multiplexed, int& code,
                                   ErrorList& errors)
{
    m_multiplexed = false;
    m_settleBlocks = 0;
    m_waitSeconds = 0;
    m_source.reset();
    m_moduleSlot = slot;
    // The code is stored before the text is made, because the text is looked up from it.
    auto fail = [&](int c) {
        code = c;
        errors.push_back(k6120::BufferErrorText(&code));
        return false;
    };
    if (slot == nullptr) {
        return fail(k6120::BUFFER_ERROR_SIGNAL_SOURCE);
    }
    const bool sorbit = wireless;
    if (wireless && !g_wirelessSources.load()) {
        // This program reads no wireless sensors: a given sensor cannot be reached, a missing
        // one is an unsupported sensor.
        m_moduleSlot = nullptr;
        return fail(sensor != 0 ? k6120::BUFFER_ERROR_SIGNAL_SOURCE : k6120::BUFFER_ERROR_SENSOR_TYPE);
    }
    if (wireless && (sensor == 0 || slot->kind != SourceKind::Hardware)) {
        // Channels assigned to a wireless sensor without its number (or with the wireless
        // sensors not enabled): nothing to connect to. Only a live slot reads a sensor.
        m_moduleSlot = nullptr;
        if (sensor != 0) {
            return fail(k6120::BUFFER_ERROR_SIGNAL_SOURCE);
        }
        // No sensor named: with the wireless sensors on, its serial number is missing.
        return fail(globals.IsSorbitEnabled() ? k6120::BUFFER_ERROR_SENSOR_SN : k6120::BUFFER_ERROR_SENSOR_TYPE);
    }
    const int kind = static_cast<int>(slot->kind);
    // The creator is copied under the lock and called after the lock is released, so a slow
    // creator, or one that registers a kind itself, does not block the others or itself.
    SourceCreator creator;
    {
        SourceKinds& kinds = GetSourceKinds();
        std::lock_guard guard(kinds.lock);
        if (const auto it = kinds.creators.find(kind); it != kinds.creators.end()) {
            creator = it->second;
        }
    }
    try {
        if (sorbit) {
            m_source = std::make_unique<SignalSourceSorbit>(sensor);
        } else if (creator) {
            // Reached with a non-empty creator; an entry left empty by an ended registration falls
            // through to the built-in sources.
            m_source = creator(*slot);
        } else {
            m_source = MakeBuiltInSource(slot->kind);
            // Of all sources, just the built-in hardware one can be multiplexed; a registered
            // creator for the hardware kind leaves this false.
            m_multiplexed = multiplexed && slot->kind == SourceKind::Hardware;
        }
    } catch (const std::bad_alloc&) {
        m_source.reset();
    }
    // A source that cannot be configured counts as none. The slot is dropped with it, so
    // SpeedSettings gives null afterwards.
    if (!m_source || !m_source->Configure(slot)) {
        m_source.reset();
        m_moduleSlot = nullptr;
        return fail(k6120::BUFFER_ERROR_SIGNAL_SOURCE);
    }
    m_status->Init(static_cast<std::uint8_t>(slot->index), m_source->IsInstrumentHardware() ? 1 : 0,
                   m_source->GetDeviceVersion(), m_source->GetDeviceName());
    m_source->SetStatus(m_statusLink.get());
    // Hardware heads carry flags in their number byte; the other sources count their blocks.
    m_checkNumbers = !m_source->IsInstrumentHardware();
    // Other kinds have no board to reset, which is why the loop tests the pointer before each
    // kick.
    if (m_source->IsInstrumentHardware()) {
        m_watchdog = std::make_unique<Watchdog>(slot->column);
    }
    return true;
}

// Joins an earlier loop, then starts a new one. The flags are set before the thread is created
// because MeasLoop reads m_running at once and would end without a cycle if it were still false.
bool KM7Device::StartMeasLoop()
{
    StopMeasLoop();
    m_markNextBlock = false;
    m_restartRequested = true;
    m_alive = true;
    m_running = true;
    m_softStop = false;
    m_stopWake.Reset();
    m_loopEnded.Reset();
    try {
        m_thread = std::thread([this] {
            platform::LowerCurrentThreadPriority();
            MeasLoop();
            // Cleared before the event is set, so whoever waits for the end finds the loop no
            // longer alive.
            m_alive = false;
            m_loopEnded.Set();
        });
    } catch (const std::system_error&) {
        m_alive = false;
        m_running = false;
        // Set on this path too; a caller waiting for the loop's end would otherwise wait for a
        // thread that never ran.
        m_loopEnded.Set();
        appLog.WriteFormatted(0, L"StartMeasLoop ERROR Thread");
        return false;
    }
    return true;
}

// Ends the loop and waits for it, so it must not be called on the loop thread. A loop that ended
// on its own still has to be joined, hence the test for joinable and not for alive. The source is
// not told to stop here: the join lasts until a GetBlock or Connect in progress returns.
void KM7Device::StopMeasLoop()
{
    if (!m_thread.joinable()) {
        return;
    }
    appLog.WriteFormatted(-1, L"%s: StopMeasLoop Begin", Name());
    StopRepeating();
    m_thread.join();
    appLog.WriteFormatted(-1, L"%s: StopMeasLoop End", Name());
}

// Clears the flag before setting the event, so a loop woken from WaitSteps already sees that it
// must end. It leaves m_repeat alone: used by itself it ends the cycle, and RunCycle may start
// another.
void KM7Device::ClearRunning()
{
    m_running = false;
    m_stopWake.Set();
}

// The full stop: with repeat and running cleared under the one lock, the end of RunCycle cannot
// decide to repeat between the two.
void KM7Device::StopRepeating()
{
    std::lock_guard guard(m_flagLock);
    m_repeat = false;
    ClearRunning();
}

// Waits n steps, or less when a stop sets the event. False means the loop is to end, so callers
// can use it as a loop condition.
bool KM7Device::WaitSteps(std::uint32_t n)
{
    if (!m_running) {
        return false;
    }
    m_stopWake.Wait(n * g_deviceWaitStepMs.load());
    return m_running.load();
}

// Ends measuring at the user's wish. A soft stop of a running source that is behind stops the
// transfer but leaves m_running set: DataProcessing works through the blocks GetBlock still gives
// and ends when there are no more. Any other case stops the loop at once. Repeat is cleared first,
// so neither way leads to a new cycle.
bool KM7Device::UserTermination(bool soft)
{
    if (!m_source) {
        return true;
    }
    appLog.WriteFormatted(-1, L"%s: user termination", Name());
    {
        std::lock_guard guard(m_flagLock);
        m_repeat = false;
    }
    std::int32_t state = 0;
    std::int32_t progress = 0;
    std::int32_t start = 0;
    std::int64_t remaining = 0;
    m_status->GetState(state, progress, start, remaining);
    if (soft && state == LOOP_STATE_RUNNING && m_source->IsBehind()) {
        m_softStop = true;
        m_source->StopTransfer();
        return true;
    }
    m_status->SetStateStopped();
    StopRepeating();
    return true;
}

void KM7Device::SetStartTime(std::uint64_t time, std::int32_t bias)
{
    std::lock_guard guard(m_lock);
    m_runStart = time;
    m_runBias = bias;
}

void KM7Device::ResetBoard()
{
    if (m_watchdog) {
        m_watchdog->ResetBoard();
    }
}

// Takes the source's own reason for ending, unless an error is already recorded: the earlier one
// stays.
void KM7Device::TakeSourceEndError()
{
    int code = 0;
    std::wstring text;
    if (m_status->GetErrorCode() == 0 && m_source && m_source->GetEndError(code, text)) {
        m_status->SetError(code, 1, text);
    }
}

// Passes an error on to the subclass; without a code in the status it does nothing, so SetError
// has to come first. A failure inside the data loops gets here twice, there and again at the end
// of RunCycle, so OnStop must bear repeated calls.
void KM7Device::ErrorStop()
{
    if (m_status->GetErrorCode() != 0) {
        m_reader.Flush();
        OnStop(m_source && m_source->IsEndOfData());
    }
}

// The body of the loop thread: cycles until running is cleared, then OnLoopEnd once. OnCycleStart
// and OnLoopEnd run outside the try of RunCycle, so an exception from them would leave the thread
// and terminate the program.
void KM7Device::MeasLoop()
{
    m_transferStarted = false;
    while (m_running) {
        OnCycleStart();
        if (!m_source) {
            appLog.WriteFormatted(0, L"%s: MeasLoop error null dev", Name());
            m_running = false;
            break;
        }
        RunCycle();
    }
    OnLoopEnd();
    appLog.WriteFormatted(-1, L"%s: MeasLoop END", Name());
}

// One pass from connecting to disconnecting. Each step is taken only if the one before succeeded
// and no stop came; whatever happens, the cleanup at the end follows and decides whether MeasLoop
// makes another pass. Exceptions end the repetition, while a failed set-up or a refused start
// leaves it on.
void KM7Device::RunCycle()
{
    appLog.WriteFormatted(-1, L"%s: MeasLoop BEGIN (%s)", Name(), m_source->GetKindText());
    {
        // A stop that came before this point has cleared running: no repeat for it then.
        std::lock_guard guard(m_flagLock);
        m_repeat = m_running && m_restartAllowed && (m_source->RestartAfterEnd() || globals.remeasuring);
    }
    m_softStop = false;
    m_status->SetStateStarting();
    if (m_watchdog) {
        m_watchdog->Start();
    }
    try {
        bool measured = false;
        if (Connect() && m_running) {
            appLog.WriteFormatted(-1, L"%s: setup begin", Name());
            if (!m_source->SetSetup(m_sourceRequest) || !m_source->Setup()) {
                appLog.WriteFormatted(0, L"%s: setup ERROR (device setup)", Name());
                appLog.SetDefaultLevel(0);
                ResetBoard();
                WaitSteps(WAIT_AFTER_FAILURE);
            } else {
                m_reader.Setup(*m_source, m_moduleSetup, m_status.get());
                m_status->SetNotice(m_reader.GetFilterNotice());
                // Known before the subclass's set-up step, which counts its time-outs in blocks.
                const std::uint32_t rate = std::max<std::uint32_t>(m_reader.GetSampleRate(), 1);
                // Multiplied before dividing to keep the precision: 4096 samples at 10240 Hz give
                // 4,000,000 ticks, 0.4 s. The rate was raised to at least 1 so that a reader
                // without a rate does not cause a division by zero.
                m_blockDuration = static_cast<std::int64_t>(m_reader.GetSamplesPerChannel()) * DEVICE_TICKS_PER_SECOND / rate;
                OnSetupDone();
                appLog.WriteFormatted(-1, L"%s: setup OK", Name());
                if (m_running) {
                    // An error of an earlier cycle is dropped only now that set-up succeeded;
                    // until then it stays visible, and Connect uses it to decide on its pause.
                    m_status->ClearError();
                    measured = true;
                    const Settling settling = ComputeSettling(
                        m_blockDuration, m_settleBlocks, m_settleSeconds, GetMinimumSettlingSeconds(),
                        m_moduleSlot != nullptr ? m_moduleSlot->extraSettleSeconds : 0U,
                        m_reader.SettleSeconds());
                    std::int64_t settle = settling.time;
                    m_settleBlocks = settling.blocks;
                    m_reader.SetSettleBlocks(m_settleBlocks);
                    std::uint32_t waitSeconds = m_source->IsSettleNeeded() ? m_waitSeconds : 0;
                    if (m_source->NeedsSettling()) {
                        waitSeconds = std::max<std::uint32_t>(waitSeconds, WARM_UP_SECONDS);
                    }
                    settle += static_cast<std::int64_t>(waitSeconds) * DEVICE_TICKS_PER_SECOND;
                    m_status->SetStateSettling(settle);
                    // Ten wait steps make one second at the default step, matched by one second of
                    // countdown; a stop ends the wait early.
                    for (std::uint32_t i = 0; i < waitSeconds && WaitSteps(10); ++i) {
                        m_status->CountDown(DEVICE_TICKS_PER_SECOND);
                    }
                    m_reader.BeginTransfer();
                    if (m_running) {
                        appLog.WriteFormatted(-1, L"%s: start transfer begin", Name());
                        // The first transfer of a loop tells the source the number of settling
                        // blocks, a repeated one passes 0. InitLoop drops its blocks in both
                        // cases.
                        const int skip = m_transferStarted ? 0 : static_cast<int>(m_settleBlocks);
                        if (!m_source->StartTransfer(skip)) {
                            appLog.WriteFormatted(0, L"%s: start transfer ERROR", Name());
                        } else {
                            appLog.WriteFormatted(-1, L"%s: start transfer OK", Name());
                            // A new transfer starts its own numbering, so its first head must not
                            // be compared with the number expected from the last one.
                            m_numberKnown = false;
                            m_transferStarted = true;
                            platform::FileTime t1;
                            platform::FileTime t2;
                            std::int32_t b2 = 0;
                            m_source->GetStartTime(t1, m_blockBias, t2, b2);
                            m_blockTime = t1.ticks;
                            m_transferStart = t2.ticks;
                            OnTransferStarted();
                            if (m_running && InitLoop()) {
                                m_status->SetStateRunning();
                                // The hook's second call in this cycle: the first came before the
                                // settling blocks, this one with m_blockTime moved on to the first
                                // block that counts. A subclass has to accept both.
                                OnTransferStarted();
                                OnBeforeDataLoop();
                                DataProcessing();
                                measured = false;
                            }
                        }
                    }
                }
            }
        }
        (void)measured;
        ErrorStop();
    } catch (const std::bad_alloc&) {
        // As in the other handlers, the code is set before ErrorStop, which does nothing without
        // one, and repeat is cleared so that the loop ends instead of running into the same
        // exception again.
        m_status->SetError(19, 1, L"");
        ErrorStop();
        m_repeat = false;
    } catch (const SignalSourceError& e) {
        m_status->SetError(e.GetCode(), 1, L"");
        ErrorStop();
        m_repeat = false;
    } catch (const utils::UtilsError& e) {
        m_status->SetError(4, 1, e.GetText(L"\n"));
        ErrorStop();
        m_repeat = false;
    } catch (const std::exception& e) {
        m_status->SetError(20, 1, L"");
        appLog.WriteFormatted(0, L"%s: MeasLoop exception %hs", Name(), std::string(e.what()));
        ErrorStop();
        m_repeat = false;
    } catch (...) {
        // Nothing may leave the loop thread: an unknown throw ends the cycle like any other.
        m_status->SetError(20, 1, L"");
        ErrorStop();
        m_repeat = false;
    }
    m_reader.Reset();
    appLog.WriteFormatted(-1, L"%s: Disconnect Begin", Name());
    // Reached after a failed connect or start as well, so a source must accept both calls without
    // a running transfer.
    m_source->StopTransfer();
    m_source->Disconnect();
    appLog.WriteFormatted(-1, L"%s: Disconnect End", Name());
    {
        // Running follows repeat: a cycle that ended on its own (an error, the source's end)
        // starts again when it should. Every stop clears repeat under the same lock, so a stop
        // is never undone here.
        std::lock_guard guard(m_flagLock);
        const bool again = m_repeat && !m_source->IsEndOfData();
        if (again && !m_running) {
            // ClearRunning left the event set; if it stayed so, the waits of the next cycle would
            // return at once and retries would follow each other without a pause.
            m_stopWake.Reset();
        }
        m_running = again;
    }
    if (m_watchdog) {
        m_watchdog->Stop();
    }
}

// Tries until the source connects or the loop is stopped; true only when connected and still
// running. The watchdog is kicked before each try, so a single try that hangs leads to a board
// reset, but a row of quick failures does not.
bool KM7Device::Connect()
{
    appLog.WriteFormatted(-1, L"%s: connect begin", Name());
    const bool hadError = m_status->GetErrorCode() != 0;
    appLog.WriteFormatted(-1, L"%s: connecting...", Name());
    int failures = 0;
    while (m_running) {
        if (m_watchdog) {
            m_watchdog->Kick();
        }
        if (m_source->Connect()) {
            // Hardware that was already transferring in this loop, or comes from an error, gets 5
            // s before it is set up again.
            if (m_source->IsInstrumentHardware() && (m_transferStarted || hadError)) {
                WaitSteps(WAIT_AFTER_FAILURE);
            }
            return m_running.load();
        }
        // A wireless sensor may be out of reach for long: it is tried again every second, with no
        // failure count, no error 2 and no board reset.
        if (m_source->IsWirelessSensor()) {
            if (!WaitSteps(WAIT_RETRY_QUIET)) {
                return false;
            }
            continue;
        }
        ++failures;
        // With 5 s after each failure, the fifth comes at least 20 s after the first try. The
        // tries go on, and each further failure reports the stop again.
        if (failures >= CONNECT_FAILURES_FOR_ERROR) {
            m_status->SetError(2, 0, L"");
            m_reader.Flush();
            OnStop(m_source->IsEndOfData());
        }
        appLog.SetDefaultLevel(0);
        ResetBoard();
        if (!WaitSteps(WAIT_AFTER_FAILURE)) {
            return false;
        }
    }
    return false;
}

// Lets the reader check the head of the block just collected, logs what is wrong and records error
// 17. The caller has to drop the block and call ErrorStop.
bool KM7Device::CheckBlockHead()
{
    const int result = m_reader.CheckBlockHead(m_checkNumbers, m_expectedNumber, m_numberKnown);
    const std::uint8_t* head = m_reader.GetHead();
    switch (result) {
    case 0:
        if (instrumentConfig.log.logDataHeads) {
            appLog.WriteFormatted(0, L"%s: HEAD OK " + HeadBytes(head), Name());
        }
        return true;
    case 1:
        appLog.WriteFormatted(0, L"%s: HEAD ERROR SIGN " + HeadBytes(head), Name());
        break;
    case 2: {
        // The checksum is the exclusive or of bytes 0 to 14, compared with byte 15; it is
        // recomputed here for the log. Bytes 01 and 03 with the rest zero give 02.
        std::uint8_t x = 0;
        for (int i = 0; i < 15; ++i) {
            x ^= head[i];
        }
        appLog.WriteFormatted(0, L"%s: HEAD ERROR CHSUM (%02X calculated, %02X obtained) " + HeadBytes(head), Name(),
                              static_cast<unsigned>(x), static_cast<unsigned>(head[15]));
        break;
    }
    case 3: {
        const std::uint8_t expected = m_expectedNumber;
        // A signed difference shown as 32 bits, without wrapping at a byte: 05 expected and 07
        // obtained give 2, FF expected and 01 obtained give FFFFFF02.
        const auto difference = static_cast<std::uint32_t>(static_cast<std::int32_t>(head[3]) - static_cast<std::int32_t>(expected));
        appLog.WriteFormatted(0, L"%s: HEAD ERROR NR (%02X expected, %02X obtained, %02X) " + HeadBytes(head), Name(),
                              static_cast<unsigned>(expected), static_cast<unsigned>(head[3]), difference);
        break;
    }
    default:
        appLog.WriteFormatted(0, L"%s: HEAD ERROR UNKNOWN", Name());
        break;
    }
    m_status->SetError(17, 0, L"");
    return false;
}

// Needs the program's switch, the user's option and an error in the status. It clears running and
// repeat itself, so a caller's break out of its inner loop is enough to end the outer one; the
// block just decoded is not delivered.
bool KM7Device::IcpStop()
{
    if (!g_icpStop.load() || !globals.stopIfIcpError || !m_status->AnyIcpError()) {
        return false;
    }
    appLog.WriteFormatted(0, L"%s: stop on icp error", Name());
    StopRepeating();
    return true;
}

// Reads and drops the settling blocks, giving each to OnSkipBlock instead of OnBlockComplete. True
// when the loop may go on to the data.
bool KM7Device::InitLoop()
{
    appLog.WriteFormatted(-1, L"%s: init loop running", Name());
    // The settling blocks fade in over their samples, so that the filters of the processors and
    // of the decoder start from zero instead of a step at the first sample.
    const std::uint64_t fadeLength = static_cast<std::uint64_t>(m_settleBlocks) * m_reader.GetSamplesPerChannel();
    std::array<SignalAnalysis::FadeIn, 4> fades;
    for (auto& fade : fades) {
        // One fade per channel runs on across all the blocks, so 6 blocks of 4096 samples fade in
        // over 24,576 samples. The cap keeps the length within an int.
        fade.Start(static_cast<int>(std::min<std::uint64_t>(fadeLength, INT32_MAX / 2)));
    }
    std::uint32_t count = 0;
    while (m_running && count < m_settleBlocks) {
        if (m_watchdog) {
            m_watchdog->Kick();
        }
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        if (!m_source->GetBlock(data, length)) {
            TakeSourceEndError();
            ErrorStop();
            appLog.SetDefaultLevel(0);
            ResetBoard();
            // The wait precedes ClearRunning because WaitSteps returns at once when running is
            // off. Repeat stays as it is, so the cycle may start again after the pause.
            WaitSteps(WAIT_AFTER_FAILURE);
            ClearRunning();
            break;
        }
        // A source block need not match a reader block: Append takes what it needs and moves data
        // and length on, and is true when a block is full. Further full blocks in the same source
        // block are dropped too, even past m_settleBlocks.
        while (length > 0 && m_reader.Append(data, length)) {
            if (!CheckBlockHead()) {
                ErrorStop();
                appLog.SetDefaultLevel(0);
                ResetBoard();
                WaitSteps(WAIT_AFTER_FAILURE);
                ClearRunning();
                break;
            }
            const bool complete = m_reader.Decode();
            if (IcpStop()) {
                break;
            }
            if (complete) {
                const int n = static_cast<int>(m_reader.GetSamplesPerChannel());
                for (int c = 0; c < 4; ++c) {
                    if (double* samples = m_reader.GetChannel(c); samples != nullptr) {
                        fades[static_cast<std::size_t>(c)].Apply(samples, n);
                    }
                }
                // Read once per block, so that a switch during OnSkipBlock cannot make the time
                // both set from the clock and advanced. Without the clock the hook sees the
                // block's start time, which moves on afterwards.
                const bool fromClock = g_blockTimeFromClock.load();
                if (fromClock) {
                    LocalNowWithBias(m_blockTime, m_blockBias);
                }
                OnSkipBlock();
                ++count;
                m_status->CountDown(m_blockDuration);
                if (!fromClock) {
                    m_blockTime += static_cast<std::uint64_t>(m_blockDuration);
                }
            }
        }
    }
    appLog.WriteFormatted(-1, L"%s: init loop stopped", Name());
    return m_running.load();
}

// Delivers each complete block to OnBlockComplete until running is cleared or the source gives no
// more. It clears m_running without touching repeat, which leaves the choice of another cycle to
// RunCycle.
void KM7Device::DataProcessing()
{
    appLog.WriteFormatted(-1, L"%s: data processing running", Name());
    while (m_running) {
        if (m_watchdog) {
            m_watchdog->Kick();
        }
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        if (!m_source->GetBlock(data, length)) {
            // After a soft stop, running out of blocks is the expected end, so it is neither
            // logged nor treated as an error.
            if (!m_softStop) {
                TakeSourceEndError();
                if (m_running && m_status->GetErrorCode() == 0 && !m_source->IsEndOfData()) {
                    // Neither a stop, nor an error, nor the end of a file: say so in the log.
                    appLog.WriteFormatted(0, L"%s: data processing: the source gives no more blocks", Name());
                }
                ErrorStop();
            }
            m_running = false;
            break;
        }
        bool failed = false;
        while (length > 0 && m_reader.Append(data, length)) {
            if (!CheckBlockHead()) {
                ErrorStop();
                failed = true;
                break;
            }
            const bool complete = m_reader.Decode();
            if (IcpStop()) {
                break;
            }
            if (complete) {
                // The exchange takes the mark exactly once, and only when the set-up asks for it;
                // otherwise the request stays pending.
                if (m_moduleSetup.markOnRestart && m_markNextBlock.exchange(false)) {
                    m_reader.GetMarkers()[0] = 1;
                }
                const bool fromClock = g_blockTimeFromClock.load();
                if (fromClock) {
                    LocalNowWithBias(m_blockTime, m_blockBias);
                }
                OnBlockComplete();
                if (!fromClock) {
                    m_blockTime += static_cast<std::uint64_t>(m_blockDuration);
                }
            }
            if (m_softStop) {
                // While a soft stop drains the source, the progress shows how many blocks it still
                // holds.
                m_status->SetStateProgress(static_cast<std::int32_t>(m_source->GetFilledCount()));
            }
        }
        if (failed) {
            m_running = false;
        }
    }
    appLog.WriteFormatted(-1, L"%s: data processing stopped", Name());
}

// Points into the slot, not to a copy, so it is valid as long as the slot is; null without a slot.
const k6120::ChannelGroupSettings* KM7Device::SpeedSettings() const
{
    return m_moduleSlot != nullptr ? &m_moduleSlot->channels : nullptr;
}

// Notes that the channel's AC signal is used for speed and hooks the listener into the decoder,
// wrapped in a link that gets the slot's channel settings. A channel outside 0 to 3 is not noted
// but is still passed to the decoder. The slot must be set before, or the link gets null settings.
void KM7Device::AddAcListener(int channel, std::shared_ptr<SignalAnalysis::AcSignalListener> listener)
{
    if (channel >= 0 && channel < 4) {
        m_speedAc[static_cast<std::size_t>(channel)] = true;
    }
    m_reader.GetDecoder().AddAcListener(channel, std::make_shared<AcSpeedListenerLink>(std::move(listener), SpeedSettings()));
}

void KM7Device::AddDcListener(int channel, std::shared_ptr<SignalAnalysis::DcSignalListener> listener)
{
    if (channel >= 0 && channel < 4) {
        m_speedDc[static_cast<std::size_t>(channel)] = true;
    }
    m_reader.GetDecoder().AddDcListener(channel, std::make_shared<DcSpeedListenerLink>(std::move(listener), SpeedSettings()));
}

// Unlike the AC and DC signals, the tacho has one flag for all channels.
void KM7Device::AddTachoListener(int channel, std::shared_ptr<SignalAnalysis::TachoSignalListener> listener)
{
    m_speedTacho = true;
    m_reader.GetDecoder().AddTachoListener(channel,
                                           std::make_shared<TachoSpeedListenerLink>(std::move(listener), SpeedSettings()));
}

// Replaces the module's speed source; null also takes the pulse processor out of the decoder, so
// that no link to the old source is left there.
void KM7Device::SetSpeedSource(std::shared_ptr<SignalAnalysis::SpeedSource> source)
{
    m_speedSource = std::move(source);
    m_reader.GetDecoder().SetPulseProcessor(m_speedSource ? std::make_shared<ModuleSpeedLink>(m_speedSource) : nullptr);
}
