/*
 * Runs one reading at a time on its own thread and hands the data to a consumer through a ring of
 * equal blocks. StartReading launches ThreadMain, whose ReadingLoop has the derived kind fill a
 * block and passes it on with PublishBlock; GetBlock takes blocks out in the same order. The
 * filled count is shared under m_lock, while the write index belongs to the producer and the read
 * index to the consumer. AllocRing has to come before StartReading, which refuses to run without a
 * ring. Failures are kept as a code and text for GetEndError and also passed to the status object,
 * if one is set.
 */
#include "sources/SignalSource.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

SignalSource::SignalSource() = default;

SignalSource::~SignalSource()
{
    // Kinds stop reading in their own destructor, while their overrides still exist; this one
    // only catches a base used on its own.
    StopReading();
    CloseDump();
}

// ---- kind queries

std::pair<bool, std::uint32_t> SignalSource::GetSensorIdentity() const { return {false, 0}; }
bool SignalSource::IsLiveDevice() const { return false; }
bool SignalSource::IsInstrumentHardware() const { return false; }
bool SignalSource::IsWirelessSensor() const { return false; }
bool SignalSource::RestartAfterEnd() const { return true; }
bool SignalSource::NeedsSettling() const { return false; }
bool SignalSource::NeedsDcBlocker(int) const { return false; }
bool SignalSource::IsTrailerFirst() const { return false; }
std::wstring SignalSource::GetKindText() const { return L"LIVE"; }
// Goes through the virtual GetKindText, so a kind that overrides only that one changes its device
// name and version as well.
std::wstring SignalSource::GetDeviceName() const { return GetKindText(); }
std::wstring SignalSource::GetDeviceVersion() const { return GetKindText(); }

void SignalSource::GetStartTime(platform::FileTime& time, std::int32_t& bias, platform::FileTime& time2,
                                std::int32_t& bias2) const
{
    const platform::FileTime utc = platform::GetSystemTimeAsFileTime();
    const platform::FileTime local = platform::FileTimeToLocalFileTime(utc);
    // Windows bias: UTC = local time + bias, in minutes.
    const auto difference = static_cast<std::int64_t>(utc.ticks) - static_cast<std::int64_t>(local.ticks);
    // Signed arithmetic matters here: where local time is one hour ahead of UTC the difference is
    // −3600 s, which gives a bias of −60.
    const auto minutes = static_cast<std::int32_t>(difference / static_cast<std::int64_t>(60 * platform::FILETIME_TICKS_PER_SECOND));
    time = local;
    time2 = local;
    bias = minutes;
    bias2 = minutes;
}

bool SignalSource::SupportsChannelOption(int) const { return false; }
bool SignalSource::HasAcChannel(int) const { return true; }
bool SignalSource::HasDcChannel(int) const { return true; }
bool SignalSource::HasTacho(int) const { return true; }
bool SignalSource::IsRateReachable(std::uint32_t) const { return true; }

bool SignalSource::IsSampleRateSupported(std::uint32_t rate) const
{
    return rate == 32768 || rate == 65536 || rate == 196608;
}

std::uint32_t SignalSource::GetDefaultSampleRate() const { return 32768; }

bool SignalSource::Configure(ModuleSlot* slot)
{
    m_settleNeeded = false;
    if (slot == nullptr) {
        return false;
    }
    m_module = slot;
    return true;
}

bool SignalSource::IsConnectRetryQuiet() const { return false; }
std::uint32_t SignalSource::GetBytesBehind() const { return 0; }

bool SignalSource::CheckChannels(const DeviceSetup& setup) const
{
    if (!IsRateReachable(setup.sampleRate)) {
        return false;
    }
    for (int i = 0; i < RECORD_AC_CHANNELS; ++i) {
        if (setup.acOn[static_cast<std::size_t>(i)] != 0 && !HasAcChannel(i)) {
            return false;
        }
    }
    for (int i = 0; i < RECORD_DC_CHANNELS; ++i) {
        if (setup.dcOn[static_cast<std::size_t>(i)] != 0 && !HasDcChannel(i)) {
            return false;
        }
    }
    // Only tacho 0 is asked about, and only when the setup switches the tacho on.
    return setup.tachoOn == 0 || HasTacho(0);
}

void SignalSource::ReportError(int code, const std::wstring& text)
{
    {
        // The lock covers just the stored copy and is released before the status is called, so the
        // status's code never runs under m_lock.
        std::lock_guard guard(m_lock);
        m_lastErrorCode = code;
        m_lastErrorText = text;
    }
    if (m_status != nullptr) {
        // A source's error (a missing or damaged file, a device that cannot start) is told to the
        // user at the end of the run.
        m_status->SetError(code, 1, text);
    }
}

bool SignalSource::GetEndError(int& code, std::wstring& text) const
{
    if (!m_readError && !m_overrun) {
        return false;
    }
    std::lock_guard guard(m_lock);
    code = m_lastErrorCode;
    text = m_lastErrorText;
    // A reading that failed without any ReportError, for instance through an exception caught in
    // ThreadMain, still has code 0 and yields false.
    return code != 0;
}

// ---- ring

void SignalSource::AllocRing(std::uint32_t blockLength, std::uint32_t bufferBytes, std::int32_t rtMin,
                             std::int32_t rtMax)
{
    // With blocks of 4096 bytes and a buffer of 65536 this gives 16 + 3 = 19 blocks, and an rtMax
    // of 0 becomes 20 × 4096 = 81920. At most 17 blocks can be waiting after a GetBlock, so with
    // that default the source is never marked as behind.
    const std::uint32_t count = (blockLength == 0 ? 0 : bufferBytes / blockLength) + 3;
    m_rtMin = rtMin;
    m_rtMax = rtMax != 0 ? rtMax : static_cast<std::int32_t>((count + 1) * blockLength);
    // Indexes, count and perhaps the memory itself are replaced without stopping the thread, so no
    // reading may be running and no block from GetBlock may still be in use.
    if (blockLength != m_blockLength || count != m_blockCount) {
        m_blocks.clear();
        m_blocks.assign(count, std::vector<std::uint8_t>(blockLength, 0));
        m_blockLength = blockLength;
        m_blockCount = count;
    }
    {
        std::lock_guard guard(m_lock);
        m_filled = 0;
    }
    m_behind = false;
    m_bytesBehind = 0;
    // The block the consumer holds is no longer in m_filled. With 19 blocks and 18 filled, the
    // next one to write is exactly the held one, so the producer has to wait there until GetBlock
    // lowers the count.
    m_fullMark = count - 1;
    m_writeIndex = 0;
    m_readIndex = 0;
    appLog.WriteFormatted(-1, L"%s: alloc (blocklen = %d, blockcnt = %d, rtmin = %d, rtmax = %d)", m_name,
                          m_blockLength, m_blockCount, m_rtMin, m_rtMax);
}

std::uint32_t SignalSource::GetFilledCount() const
{
    std::lock_guard guard(m_lock);
    return m_filled;
}

bool SignalSource::StartReading()
{
    // Also joins a thread that ended by itself; assigning to m_thread while it is still joinable
    // would terminate the program.
    StopReading();
    appLog.WriteFormatted(-1, L"%s: start reading...", m_name);
    if (m_blockCount == 0 || m_blockLength == 0) {
        appLog.WriteFormatted(0, L"%s: start reading ERROR (no ring)", m_name);
        ReportError(SOURCE_STATUS_THREAD);
        return false;
    }
    // The flags are set before the thread exists: it tests m_reading at once, and if it ended
    // quickly, setting them afterwards would overwrite its own final values.
    m_stopRequested = false;
    m_threadRunning = true;
    m_reading = true;
    m_endOfData = false;
    m_readError = false;
    m_overrun = false;
    {
        std::lock_guard guard(m_lock);
        m_lastErrorCode = 0;
        m_lastErrorText.clear();
    }
    m_threadEnded.Reset();
    // The wake-ups StopReading left behind belong to the run before.
    m_dataReady.Reset();
    m_spaceFree.Reset();
    try {
        m_thread = std::thread(&SignalSource::ThreadMain, this);
    } catch (const std::system_error&) {
        appLog.WriteFormatted(0, L"%s: start reading ERROR (begin thread", m_name);
        m_threadRunning = false;
        m_reading = false;
        m_threadEnded.Set();
        ReportError(SOURCE_STATUS_THREAD);
        return false;
    }
    return true;
}

void SignalSource::StopReading()
{
    // The reading thread can neither wait for its own end nor join itself. Called from there, this
    // only sets flags and events, and the join is left to a later call from another thread.
    const bool onReadingThread = m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
    if (m_threadRunning) {
        appLog.WriteFormatted(-1, L"%s: stop reading...", m_name);
        m_stopRequested = true;
        m_reading = false;
        if (!onReadingThread) {
            // The producer may wait for space; wake it until it has seen the cleared flag.
            while (!m_threadEnded.Wait(100)) {
                m_reading = false;
                m_spaceFree.Set();
            }
        }
        m_dataReady.Set();
        appLog.WriteFormatted(-1, L"%s: stop reading OK", m_name);
    }
    // Outside the branch above because a thread that ran to its end has cleared m_threadRunning
    // but must still be joined.
    if (m_thread.joinable() && !onReadingThread) {
        m_thread.join();
    }
    // Set even when no thread was running, so that GetBlock returns false at once until the next
    // StartReading.
    m_stopRequested = true;
    m_reading = false;
    m_dataReady.Set();
    m_spaceFree.Set();
}

void SignalSource::ThreadMain()
{
    CloseDump();
    if (instrumentConfig.log.logData) {
        OpenDump();
    }
    // An exception leaving a thread function would end the process, so each one is turned into a
    // read error here. OnReadingStop is not called in that case.
    try {
        if (OnReadingStart()) {
            ReadingLoop();
            OnReadingStop();
        }
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"%s: reading ERROR (%hs)", m_name, std::string(e.what()));
        m_readError = true;
    } catch (const utils::UtilsError& e) {
        appLog.WriteFormatted(0, L"%s: reading ERROR (%s)", m_name, e.GetText(L" "));
        m_readError = true;
    } catch (...) {
        appLog.WriteFormatted(0, L"%s: reading ERROR (unknown)", m_name);
        m_readError = true;
    }
    CloseDump();
    // Cleared before m_dataReady is set, so that a consumer woken by it sees that no more blocks
    // will come and need not sit out another wait.
    m_threadRunning = false;
    m_reading = false;
    m_dataReady.Set();
    m_threadEnded.Set();
}

void SignalSource::ReadingLoop()
{
    while (m_reading) {
        // When ReadBlock returns false the block is not published, so a partly filled one never
        // reaches the consumer.
        if (!ReadBlock(NextWriteBlock(), m_blockLength)) {
            m_reading = false;
            return;
        }
        if (!PublishBlock()) {
            return;
        }
    }
}

bool SignalSource::PublishBlock()
{
    AppendToDump(m_blocks[m_writeIndex].data(), m_blockLength);
    {
        // The count goes up only after the block is complete; the mutex also makes its bytes
        // visible to the consumer thread.
        std::lock_guard guard(m_lock);
        ++m_filled;
    }
    m_dataReady.Set();
    m_writeIndex = (m_writeIndex + 1) % m_blockCount;
    // The wait for space comes after the hand-over, so a true result means the next write block is
    // free. On false the block just published is still counted and can be fetched.
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            if (m_filled < m_fullMark) {
                return true;
            }
        }
        if (!m_reading) {
            return false;
        }
        if (!WaitWhenFull()) {
            // A live source cannot hold its stream: the consumer fell behind by the whole ring
            // and the blocks to come are lost. The run must not end as if the source had
            // finished, so the status is told why reading stopped.
            if (m_reading) {
                // A stop arriving during WaitWhenFull has already cleared m_reading and is not
                // counted as an overrun.
                m_overrun = true;
                ReportError(SOURCE_STATUS_READ, L"input buffer full");
            }
            m_reading = false;
            return false;
        }
        // Woken by GetBlock or StopReading; after a time-out the loop simply tests the count and
        // the flag again.
        m_spaceFree.Wait(PRODUCER_WAIT_MS);
    }
}

bool SignalSource::GetBlock(const std::uint8_t*& block, std::uint32_t& length)
{
    if (m_stopRequested) {
        return false;
    }
    std::uint32_t filled = GetFilledCount();
    // An empty ring means the consumer has caught up, so the behind mark is dropped whatever rtMin
    // is.
    if (filled == 0) {
        m_behind = false;
        if (m_status != nullptr) {
            m_status->SetNotRealTime(false);
        }
        for (;;) {
            if (!m_threadRunning) {
                // The thread may have handed on its last block just before it ended.
                if (GetFilledCount() != 0) {
                    break;
                }
                // Only a reading that reached its end of data without a read error is reported as
                // a finished record.
                if (!m_readError && m_endOfData && m_status != nullptr) {
                    m_status->SetModeFlag(1);
                }
                return false;
            }
            m_dataReady.Wait(CONSUMER_WAIT_MS);
            if (m_stopRequested) {
                return false;
            }
            if (GetFilledCount() != 0) {
                break;
            }
        }
    }
    std::uint32_t waiting = 0;
    {
        // From here on the block handed out by the previous call may be overwritten, as the lower
        // count lets the producer move into it.
        std::lock_guard guard(m_lock);
        --m_filled;
        waiting = m_filled * m_blockLength;
    }
    m_bytesBehind = waiting;
    m_spaceFree.Set();

    // Hysteresis: set above rtMax, cleared below rtMin; a value at either threshold changes nothing.
    const auto bytes = static_cast<std::int64_t>(waiting);
    // With blocks of 4096, rtMin 8192 and rtMax 32768, 9 waiting blocks (36864) set the mark, 8
    // leave it alone and 1 (4096) clears it. With an rtMin of 0 only an empty ring clears it.
    if (m_behind && bytes < m_rtMin) {
        m_behind = false;
        if (m_status != nullptr) {
            m_status->SetNotRealTime(false);
        }
    } else if (!m_behind && bytes > m_rtMax) {
        m_behind = true;
        if (m_status != nullptr) {
            m_status->SetNotRealTime(true);
        }
    }

    block = m_blocks[m_readIndex].data();
    length = m_blockLength;
    m_readIndex = (m_readIndex + 1) % m_blockCount;
    return true;
}

// ---- raw dump

void SignalSource::OpenDump()
{
    // The dump goes into the folder of the current log file; without a log file there is none.
    const std::wstring logFile = appLog.CurrentFile();
    if (logFile.empty()) {
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(platform::WideToUtf8(logFile)).parent_path();
    const platform::SystemTime now = platform::GetLocalTime();
    const std::wstring stamp = platform::FormatWide(L"%04d_%02d_%02d_%02d_%02d_%02d", now.wYear, now.wMonth,
                                                    now.wDay, now.wHour, now.wMinute, now.wSecond);
    // Sources of several modules start in the same second: the module keeps their dumps apart, and
    // a counter keeps a restart within the second from emptying the dump before it.
    const int module = m_module != nullptr ? m_module->index : 0;
    std::filesystem::path path;
    for (int n = 1;; ++n) {
        const std::wstring name = n == 1 ? platform::FormatWide(L"Data_%s_%d.bin", stamp, module)
                                         : platform::FormatWide(L"Data_%s_%d_%d.bin", stamp, module, n);
        path = folder / platform::WideToUtf8(name);
        std::error_code ec;
        // For module 2 the names end in _2.bin, then _2_2.bin, _2_3.bin and so on. The limit of
        // 1000 ends the search even if that name exists too.
        if (!std::filesystem::exists(path, ec) || n >= 1000) {
            break;
        }
    }
    std::lock_guard guard(m_dumpLock);
    m_dumpPath = platform::Utf8ToWide(path.string());
    m_dumpOpen = m_dump.OpenWrite(m_dumpPath);
    if (!m_dumpOpen) {
        appLog.WriteFormatted(0, L"%s: data dump %s not opened", m_name, m_dumpPath);
        m_dumpPath.clear();
    }
}

void SignalSource::CloseDump()
{
    // Harmless when nothing is open, which is why ThreadMain can call it before and after each
    // reading. The path is kept, so GetDumpPath still answers once the reading is over.
    std::lock_guard guard(m_dumpLock);
    if (m_dumpOpen) {
        m_dump.Close();
    }
    m_dumpOpen = false;
}

void SignalSource::AppendToDump(const void* data, std::uint32_t length)
{
    // Does nothing while no dump is open, so producers can call it without checking.
    std::lock_guard guard(m_dumpLock);
    if (m_dumpOpen) {
        m_dump.Write(data, length);
    }
}

std::wstring SignalSource::GetDumpPath() const
{
    std::lock_guard guard(m_dumpLock);
    return m_dumpPath;
}
