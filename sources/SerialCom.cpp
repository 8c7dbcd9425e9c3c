/*
 * Shares the serial ports of the machine among named clients and exchanges text commands with the
 * devices on them. A client sets its port, reserves it from the pool, sends commands whose answers
 * end in ';', and gives the port back, usually still open so that the next holder skips the
 * opening. A failed transfer, or an answer other than those accepted, closes the port as it is
 * returned, apart from error code 4. Trouble escalates in steps: a hanging or stuck port is
 * restarted, and a port that still does not recover leads to a reboot request, which passes only
 * under the process-wide recovery policy.
 */
#include "sources/SerialCom.hpp"

#include "utils/FreezingDetector.hpp"
#include "sources/Devcon.hpp"
#include "utils/SystemServices.hpp"
#include "utils/UtilsError.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Read when a port is opened, so a change does not reach ports that are already open.
std::atomic<std::uint32_t> g_readTimeoutMs{3000};
std::atomic<std::uint32_t> g_writeTimeoutMs{1000};
// Together these set how long a reservation waits for a busy port: the total and the pause between
// two looks.
std::atomic<std::uint32_t> g_busyWaitMs{6000};
std::atomic<std::uint32_t> g_busyStepMs{100};

std::atomic<std::uint32_t> g_watchDivisor{1};

// A failing open this long after a restart of the port is reported as such.
constexpr platform::Tick RESTART_SETTLE_MS = 5000;

// Time-outs of the hang watch's steps.
constexpr std::uint32_t OPEN_WATCH_MS = 10000;
constexpr std::uint32_t CONFIG_WATCH_MS = 2000;
constexpr std::uint32_t CLOSE_WATCH_MS = 5000;
constexpr std::uint32_t RESTART_WATCH_MS = 5000;

// Shortens a watch time by the test divisor. Both the divisor and the result are held at 1 or
// more: 10000 ms with divisor 100 gives 100 ms, and 2000 ms with divisor 5000 gives 1 ms rather
// than 0.
std::uint32_t WatchMs(std::uint32_t ms)
{
    return std::max<std::uint32_t>(1, ms / std::max<std::uint32_t>(1, g_watchDivisor.load()));
}

// ---- recovery policy
std::mutex g_recoveryLock;
// This and the other policy variables down to the reboot hook are read and written under
// g_recoveryLock.
bool g_rebootAllowed = false;
std::uint32_t g_minUptimeMs = SerialComRecovery::DEFAULT_MIN_UPTIME_MS;
// Tick of the latest AllowReboot call; the minimum uptime counts from here, not from the start of
// the machine.
platform::Tick g_allowedSince = 0;
bool g_rebootRequested = false;
std::function<void(std::int32_t, const std::string&)> g_restartHook;
std::function<bool()> g_rebootHook;

// Copies the hook under the lock and calls it after releasing it. The mutex is not recursive, so a
// hook that called back into SerialComRecovery would otherwise deadlock, and a slow restart would
// block other threads.
void RestartDevice(std::int32_t port, const std::string& devicePath)
{
    std::function<void(std::int32_t, const std::string&)> hook;
    {
        std::lock_guard guard(g_recoveryLock);
        hook = g_restartHook;
    }
    if (hook) {
        hook(port, devicePath);
    } else {
        Devcon::RestartCom(port, devicePath);
    }
}

std::wstring Wide(const char* text) { return platform::Utf8ToWide(text); }

void LogSystemError(int error, const std::wstring& text)
{
    appLog.WriteFormatted(0, L"%s / 0x%x / %s", text, error, platform::ErrnoText(error));
}

}  // namespace

// ---- SerialComRecovery

void SerialComRecovery::AllowReboot(bool allow, std::uint32_t minUptimeMs)
{
    // A repeated call starts the uptime count again but does not clear a reboot request already
    // made.
    std::lock_guard guard(g_recoveryLock);
    g_rebootAllowed = allow;
    g_minUptimeMs = minUptimeMs;
    g_allowedSince = platform::GetTickCount();
}

bool SerialComRecovery::RebootAllowed()
{
    std::lock_guard guard(g_recoveryLock);
    return g_rebootAllowed;
}

// Returns true only when the reboot call itself reports success; each refusal is logged with its
// cause. All conditions are tested and the request recorded under one lock, so of two threads
// giving up on their ports at once only one gets through.
bool SerialComRecovery::RequestReboot(const std::wstring& name)
{
    std::function<bool()> hook;
    {
        std::lock_guard guard(g_recoveryLock);
        if (!g_rebootAllowed) {
            appLog.WriteFormatted(0, L"%s: port does not recover; reboot not enabled", name);
            return false;
        }
        if (g_rebootRequested) {
            appLog.WriteFormatted(0, L"%s: port does not recover; reboot already asked for", name);
            return false;
        }
        // With a minimum of 600000 ms, a request 599 s after AllowReboot is refused and one at 600
        // s goes on. This keeps a port that is broken from the start from causing one reboot after
        // another.
        const platform::Tick up = platform::TickElapsed(platform::GetTickCount(), g_allowedSince);
        if (up < g_minUptimeMs) {
            appLog.WriteFormatted(0, L"%s: port does not recover; no reboot within %d s of start-up", name,
                                  static_cast<int>(g_minUptimeMs / 1000));
            return false;
        }
        // Set before the reboot is tried and kept even if that fails, so later requests are
        // refused.
        g_rebootRequested = true;
        hook = g_rebootHook;
    }
    appLog.WriteFormatted(0, L"%s: port does not recover; rebooting", name);
    return hook ? hook() : utils::ShutdownSystem(true);
}

void SerialComRecovery::SetRestartHook(std::function<void(std::int32_t, const std::string&)> hook)
{
    std::lock_guard guard(g_recoveryLock);
    g_restartHook = std::move(hook);
}

void SerialComRecovery::SetRebootHook(std::function<bool()> hook)
{
    std::lock_guard guard(g_recoveryLock);
    g_rebootHook = std::move(hook);
}

void SerialComRecovery::ResetForTest()
{
    std::lock_guard guard(g_recoveryLock);
    g_rebootAllowed = false;
    g_minUptimeMs = DEFAULT_MIN_UPTIME_MS;
    g_allowedSince = 0;
    g_rebootRequested = false;
    g_restartHook = {};
    g_rebootHook = {};
}

// ---- SerialComSettings

void SerialComSettings::Load(const std::wstring& file, const std::wstring& section)
{
    // The present values go in as defaults, so the settings should hold sensible numbers before
    // loading.
    port = ReadProfileInt(section, L"port", port, file);
    baud = ReadProfileInt(section, L"baud", baud, file);
    const std::wstring path = ReadProfileText(section, L"device", L"", file);
    // An empty or absent entry keeps the device path already set; loading cannot clear it.
    if (!path.empty()) {
        device = platform::WideToUtf8(path);
    }
}

bool SerialComSettings::Save(const std::wstring& file, const std::wstring& section) const
{
    // Both writes are made before the results are combined, so a failure on the port does not keep
    // the baud rate from being written. The device path is not written.
    const bool portSaved = WriteProfileInt(section, L"port", port, file);
    const bool baudSaved = WriteProfileInt(section, L"baud", baud, file);
    return portSaved && baudSaved;
}

std::wstring SerialComSettings::ToText() const { return platform::FormatWide(L"port=%d, baud=%d", port, baud); }

// An explicit device path takes precedence over the one derived from the port number.
std::string SerialComSettings::DevicePath() const
{
    return device.empty() ? platform::SerialPortPath(port) : device;
}

// ---- SerialCom

SerialCom::~SerialCom() { m_port.Close(); }

void SerialCom::SetTimeoutsForTest(std::uint32_t readMs, std::uint32_t writeMs)
{
    g_readTimeoutMs = readMs;
    g_writeTimeoutMs = writeMs;
}

void SerialCom::SetWatchDivisorForTest(std::uint32_t divisor) { g_watchDivisor = divisor; }

// Opens and configures the port. A failure is only reported, unless the port was restarted earlier
// and has had its settling time; then it counts as not recovering and a reboot is requested.
bool SerialCom::Open(const std::wstring& name, const SerialComSettings& settings, bool logOpen, bool logErrors)
{
    // Restart works from these three members, so they are set before Configure starts calls that
    // may hang.
    m_name = name;
    m_portNumber = settings.port;
    m_devicePath = settings.DevicePath();
    if (logOpen) {
        appLog.WriteFormatted(0, L"%s: opening...", m_name);
    }
    if (Configure(settings, logErrors)) {
        if (logOpen) {
            appLog.WriteFormatted(0, L"%s: opened...", m_name);
        }
        return true;
    }
    if (m_state == SerialComState::Restarted) {
        // A failure 3 s after the restart is still put down to settling; one after 6 s counts as
        // late.
        const bool late = platform::TickElapsed(platform::GetTickCount(), m_restartTime) > RESTART_SETTLE_MS;
        appLog.WriteFormatted(0, L"%s: Couldn't open after restarting port (timeout elapsed = %d", m_name,
                              late ? 1 : 0);
        if (late) {
            SerialComRecovery::RequestReboot(m_name);
        }
    }
    return false;
}

bool SerialCom::Configure(const SerialComSettings& settings, bool logErrors)
{
    const std::string path = settings.DevicePath();
    // The opening runs on this thread, which cannot help itself while blocked in a call; the
    // callback lets the watch start the restart instead.
    FreezingDetector watch(platform::WideToUtf8(m_name), WatchMs(OPEN_WATCH_MS), [this] { RestartFromWatcher(); });
    const std::string portName = " " + platform::WideToUtf8(m_name);
    int error = 0;
    {
        // The inner block limits the step to this one call, so logging and the next step are not
        // counted against its time.
        FreezingDetector::ScopedStep step(watch, "xOpen" + portName, WatchMs(OPEN_WATCH_MS));
        error = m_port.Open(path);
    }
    if (error != 0) {
        if (logErrors) {
            LogSystemError(error, platform::FormatWide(L"%s: error while opening port", m_name));
        }
        return false;
    }
    {
        FreezingDetector::ScopedStep step(watch, "xSetCommState" + portName, WatchMs(CONFIG_WATCH_MS));
        error = m_port.SetBaudRate(static_cast<std::uint32_t>(settings.baud));
    }
    if (error != 0) {
        if (logErrors) {
            LogSystemError(error, platform::FormatWide(L"%s: error while configuring port (SetCommState)", m_name));
        }
        // The pool hands out an open port without configuring it, so one whose baud rate was not
        // set must not stay open.
        m_port.Close();
        return false;
    }
    m_port.SetTimeouts(g_readTimeoutMs.load(), g_writeTimeoutMs.load());
    // Also ends the Restarted state, so a later failing open is not measured against an old
    // restart.
    m_state = SerialComState::Opened;
    return true;
}

bool SerialCom::Close()
{
    // Closing a port that is not open counts as success, so callers need not check first.
    if (!m_port.IsOpen()) {
        return true;
    }
    appLog.WriteFormatted(0, L"%s: closing...", m_name);
    int error = 0;
    {
        FreezingDetector watch(platform::WideToUtf8(m_name), WatchMs(CLOSE_WATCH_MS), [this] { RestartFromWatcher(); });
        FreezingDetector::ScopedStep step(watch, "Close " + platform::WideToUtf8(m_name), WatchMs(CLOSE_WATCH_MS));
        error = m_port.Close();
    }
    appLog.WriteFormatted(0, L"%s: closed", m_name);
    if (error != 0) {
        LogSystemError(error, platform::FormatWide(L"%s: error while closing com", m_name));
        return false;
    }
    return true;
}

// Restarts the port's device and notes the time for Open to judge later failures by. It may be
// called from a thread that does not hold the port, such as one that waited for it in vain. A
// restart that throws leaves the state unchanged and requests a reboot at once.
void SerialCom::Restart(const std::wstring& reason)
{
    if (reason.empty()) {
        appLog.WriteFormatted(0, L"%s: restarting port", m_name);
    } else {
        appLog.WriteFormatted(0, L"%s: restarting port (%s)", m_name, reason);
    }
    // Held to the end of the method. A second caller leaves at once instead of queueing, since a
    // restart straight after the running one would only disturb the port again.
    std::unique_lock lock(m_restartLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        appLog.WriteFormatted(0, L"%s: restarting from another thread", m_name);
        return;
    }
    // The callback gets its own copy of the name, so it does not read m_name while another thread
    // may be changing it.
    const std::wstring name = m_name;
    try {
        // A restart that hangs leaves the port's device in an unknown state: the machine may
        // have to be rebooted (only where the program allows it).
        FreezingDetector watch(platform::WideToUtf8(name), WatchMs(RESTART_WATCH_MS),
                               [name] { SerialComRecovery::RequestReboot(name); });
        FreezingDetector::ScopedStep step(watch, "Restart " + platform::WideToUtf8(name), WatchMs(RESTART_WATCH_MS));
        RestartDevice(m_portNumber, m_devicePath);
    } catch (const utils::UtilsError& error) {
        appLog.WriteFormatted(0, L"%s: Error while reseting port", name);
        appLog.WriteFormatted(0, L"%s: %s", name, error.GetText(L" / "));
        SerialComRecovery::RequestReboot(name);
        return;
    } catch (const std::exception& error) {
        appLog.WriteFormatted(0, L"%s: Error while reseting port", name);
        appLog.WriteFormatted(0, L"%s: %s", name, Wide(error.what()));
        SerialComRecovery::RequestReboot(name);
        return;
    }
    // A port that has never been opened keeps its state, so failing to open it, for instance
    // because it does not exist, does not lead to a reboot request from Open.
    if (m_state != SerialComState::NeverOpened) {
        m_restartTime = platform::GetTickCount();
        m_state = SerialComState::Restarted;
    }
    appLog.WriteFormatted(0, L"%s: port restarted", m_name);
}

// A false result with error 0 means that no byte came in time; callers rely on this to tell a
// time-out from a system error.
bool SerialCom::ReadByte(std::uint8_t& byte, int& error)
{
    std::uint32_t received = 0;
    error = m_port.Read(&byte, 1, received);
    return error == 0 && received == 1;
}

bool SerialCom::WriteByte(std::uint8_t byte, int& error) { return Write(&byte, 1, error); }

bool SerialCom::Write(const void* bytes, std::uint32_t count, int& error)
{
    std::uint32_t written = 0;
    error = m_port.Write(bytes, count, written);
    // A partial write is a failure too, and with error 0 it is reported as a time-out.
    return error == 0 && written == count;
}

// ---- SerialComPool

namespace {
SerialComPool& PoolObject()
{
    // Built on first use, which the language makes thread-safe, so no explicit Create is needed
    // before Instance.
    static SerialComPool pool;
    return pool;
}
}  // namespace

SerialComPool& SerialComPool::Instance() { return PoolObject(); }

void SerialComPool::Create() { PoolObject().Clear(); }

void SerialComPool::Destroy() { PoolObject().Clear(); }

// The entries own the ports, so this destroys them even while reserved. No client may hold or wait
// for a port at this point, or its pointer would dangle.
void SerialComPool::Clear()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
}

void SerialComPool::SetBusyWaitForTest(std::uint32_t totalMs, std::uint32_t stepMs)
{
    g_busyWaitMs = totalMs;
    g_busyStepMs = stepMs;
}

// Finds or creates the entry of a port. The caller must hold m_lock. Each entry is allocated on
// its own, so its address stays valid when others are added, and Reserve can go on using it after
// unlocking.
SerialComPool::Entry& SerialComPool::GetEntry(std::int32_t port)
{
    std::unique_ptr<Entry>& entry = m_entries[port];
    if (!entry) {
        entry = std::make_unique<Entry>();
    }
    return *entry;
}

// Gives the caller sole use of the port, or null. The lock covers only the claim through inUse;
// opening and sleeping happen outside it, so a slow port does not hold up clients of other ports.
SerialCom* SerialComPool::Reserve(const std::wstring& name, const SerialComSettings& settings, bool logOpen,
                                  bool logErrors, bool pauseAfterOpen)
{
    if (settings.port < 0) {
        return nullptr;
    }
    const std::uint32_t total = g_busyWaitMs.load();
    // A step of 0 would never use up the remaining time and would loop without pause.
    const std::uint32_t step = std::max<std::uint32_t>(1, g_busyStepMs.load());
    std::uint32_t remaining = total;
    std::wstring lastHolder;
    for (;;) {
        Entry* entry = nullptr;
        SerialCom* candidate = nullptr;
        {
            std::lock_guard guard(m_lock);
            entry = &GetEntry(settings.port);
            if (entry->inUse) {
                // A new holder restarts the wait: the port is moving, not stuck.
                if (!lastHolder.empty() && lastHolder != entry->holder) {
                    // With 6000 ms in all, a change of holder seen after 5 s gives the caller the
                    // full 6 s again.
                    remaining = total;
                }
                // Holders are told apart by name only, so the same client taking the port again
                // and again does not extend the wait.
                lastHolder = entry->holder;
            } else {
                entry->inUse = true;
                entry->holder = name;
                candidate = &entry->com;
            }
        }
        if (candidate != nullptr) {
            if (candidate->IsOpen()) {
                // A port left open by the previous holder is passed on as it is: only the name
                // changes, and the caller's baud rate is not applied.
                candidate->SetName(name);
                return candidate;
            }
            if (candidate->Open(name, settings, logOpen, logErrors)) {
                if (pauseAfterOpen) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                }
                return candidate;
            }
            std::lock_guard guard(m_lock);
            // The claim was made before opening, so a failed open has to give it up or the port
            // would stay busy for everyone.
            entry->inUse = false;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        // With 6000 ms and steps of 100 ms, 59 rounds subtract and the 60th sleep leads to the
        // restart, about 6 s in all.
        if (remaining > step) {
            remaining -= step;
            continue;
        }
        // The restart is meant to free a stuck port for later attempts. This call still fails, and
        // the present holder keeps its reservation.
        entry->com.Restart(L"access error " + name);
        return nullptr;
    }
}

bool SerialComPool::Return(SerialComClient& client, bool close)
{
    SerialCom* com = client.m_port;
    if (com == nullptr) {
        return true;
    }
    bool result = true;
    // Closing comes before inUse is cleared; otherwise the next client could take the port as open
    // while it is being closed.
    if (close) {
        result = com->Close();
    }
    {
        std::lock_guard guard(m_lock);
        for (auto& [port, entry] : m_entries) {
            if (&entry->com == com) {
                entry->inUse = false;
                break;
            }
        }
    }
    // Makes a second return harmless, as a client without a port is accepted above. The result
    // tells only whether closing worked.
    client.m_port = nullptr;
    return result;
}

// ---- SerialComClient

SerialComClient::SerialComClient() : m_verbose(appLog.GetLevel() > 0) {}

SerialComClient::~SerialComClient()
{
    // The reservation is given up in both cases, since a port that is reserved but no longer open
    // would also block other clients; only the logging differs.
    if (m_port != nullptr && m_port->IsOpen()) {
        appLog.WriteFormatted(0, L"%s: returning...", m_name);
        SerialComPool::Instance().Return(*this, false);
        appLog.WriteFormatted(0, L"%s: returned", m_name);
    } else if (m_port != nullptr) {
        SerialComPool::Instance().Return(*this, false);
    }
}

void SerialComClient::SetPort(const std::wstring& deviceName, const SerialComSettings& settings)
{
    // Device name "Scale" on port 3 gives "Scale (COM3)". The pool uses this text as the holder's
    // name, so it should differ between clients sharing a port.
    m_name = platform::FormatWide(L"%s (COM%d)", deviceName, settings.port);
    m_settings = settings;
}

// Must not be called while the client still holds its port: the pool would see that reservation as
// busy, wait it out and restart the port.
bool SerialComClient::Reserve(bool logFlag, bool logErrors, bool pauseAfterOpen)
{
    const bool log = m_verbose || logFlag;
    const bool errors = m_verbose || logErrors;
    if (log) {
        appLog.WriteFormatted(0, L"%s: reserving...", m_name);
    }
    m_port = SerialComPool::Instance().Reserve(m_name, m_settings, log, errors, pauseAfterOpen);
    if (m_port == nullptr) {
        m_status = SerialComStatus::ConnectionError;
        return false;
    }
    if (log) {
        appLog.WriteFormatted(0, L"%s: reserved", m_name);
    }
    m_status = SerialComStatus::Ok;
    return true;
}

void SerialComClient::Return(bool logFlag)
{
    if (m_port == nullptr || !m_port->IsOpen()) {
        return;
    }
    const bool log = m_verbose || logFlag;
    if (log) {
        appLog.WriteFormatted(0, L"%s: returning...", m_name);
    }
    SerialComPool::Instance().Return(*this, false);
    if (log) {
        appLog.WriteFormatted(0, L"%s: returned", m_name);
    }
}

// Used after errors: the next reservation then opens and configures the port afresh. The client
// has no port afterwards and must reserve again before sending.
void SerialComClient::ReturnClosed() { SerialComPool::Instance().Return(*this, true); }

// Sends one command and collects the answer in m_answer up to and including ';'. True means only
// that a complete answer arrived, which may well be an error answer; judging it is left to
// AnswerMatches and CheckAnswer.
bool SerialComClient::SendCommand(const char* command, std::size_t length, bool logFlag)
{
    if (m_port == nullptr || !m_port->IsOpen()) {
        return false;
    }
    const int level = m_verbose || logFlag ? 0 : 1;
    // The command comes with a length and need not end in a zero, so the log lines use a copy.
    const std::string text(command, length);
    appLog.WriteFormatted(level, L"%s: sending %s", m_name, Wide(text.c_str()));
    int error = 0;
    if (!m_port->Write(command, static_cast<std::uint32_t>(length), error)) {
        m_status = SerialComStatus::ConnectionError;
        if (error == 0) {
            appLog.WriteFormatted(0, L"%s: Error while writing / cmd = %s / writing timeout", m_name, Wide(text.c_str()));
        } else {
            appLog.WriteFormatted(0, L"%s: Error while writing / cmd = %s / error = %d (%s)", m_name,
                                  Wide(text.c_str()), error, platform::ErrnoText(error));
        }
        ReturnClosed();
        return false;
    }
    // Keeps the tail of an earlier answer out of the comparison: without it, "ACK;" received after
    // "ERR:4;" would read "ACK;4;" and fail the exact match.
    std::memset(m_answer, 0, ANSWER_LIMIT);
    for (std::size_t n = 0; n < ANSWER_LIMIT; ++n) {
        std::uint8_t byte = 0;
        if (!m_port->ReadByte(byte, error)) {
            m_status = SerialComStatus::ConnectionError;
            if (error == 0) {
                appLog.WriteFormatted(0, L"%s: Error while reading / cmd = %s / reading timeout", m_name,
                                      Wide(text.c_str()));
            } else {
                appLog.WriteFormatted(0, L"%s: Error while reading / cmd = %s / error = %d (%s)", m_name,
                                      Wide(text.c_str()), error, platform::ErrnoText(error));
            }
            ReturnClosed();
            return false;
        }
        m_answer[n] = static_cast<char>(byte);
        if (byte == ';') {
            appLog.WriteFormatted(level, L"%s: received %s", m_name, Wide(m_answer));
            m_status = SerialComStatus::Ok;
            return true;
        }
    }
    // The limit was reached without a ';', so what has arrived is handled as an unexpected answer.
    CheckAnswer(text.c_str(), true, false);
    return false;
}

// Sorts an answer that did not match. The hexadecimal number after "ERR:" becomes the error code,
// so "ERR:1F;" gives 31; an answer of another form gives -1. Unless accepted, the answer sets the
// status and code that Exchange and StatusText read.
void SerialComClient::CheckAnswer(const char* command, bool logFlag, bool acceptErr1)
{
    std::int32_t code = -1;
    if (std::strncmp(m_answer, "ERR:", 4) == 0) {
        unsigned value = 0;
        if (std::sscanf(m_answer + 4, "%x", &value) == 1) {
            code = static_cast<std::int32_t>(value);
        }
        if (code == 1 && acceptErr1) {
            // The status stays at the Ok that SendCommand set for a complete answer, so an
            // accepted "ERR:1;" counts as success.
            return;
        }
    }
    if (m_verbose || logFlag) {
        appLog.WriteFormatted(0, L"%s: UNEXPECTED ANSWER %s -> %s", m_name, Wide(command), Wide(m_answer));
    }
    m_status = SerialComStatus::UnexpectedAnswer;
    m_errorCode = code;
    // Code 4 leaves the port open and reserved, so the client can send again without a new
    // reservation.
    if (code != 4) {
        ReturnClosed();
    }
}

bool SerialComClient::AnswerMatches(bool prefixOnly) const
{
    // "ACK:12;" passes as a prefix match but not as an exact one, which takes "ACK;" alone.
    return prefixOnly ? std::strncmp(m_answer, "ACK", 3) == 0 : std::strcmp(m_answer, "ACK;") == 0;
}

bool SerialComClient::Exchange(bool prefixOnly, const char* command, std::size_t length, bool logAnswer, bool logSend,
                               bool acceptErr1)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!SendCommand(command, length, m_verbose || logSend)) {
            return false;
        }
        if (!AnswerMatches(prefixOnly)) {
            CheckAnswer(std::string(command, length).c_str(), m_verbose || logAnswer, acceptErr1);
        }
        // Success is read from the status rather than from the match, which lets an accepted error
        // 1 through as well.
        if (m_status == SerialComStatus::Ok) {
            return true;
        }
        if (m_status == SerialComStatus::UnexpectedAnswer && m_errorCode == 4) {
            return false;
        }
    }
    return false;
}

bool SerialComClient::SendCommandAck(const char* command, std::size_t length, bool logAnswer, bool logSend,
                                     bool acceptErr1)
{
    return Exchange(false, command, length, logAnswer, logSend, acceptErr1);
}

bool SerialComClient::SendCommandAckEx(bool noSemicolon, const char* command, std::size_t length, bool logAnswer,
                                       bool logSend, bool acceptErr1)
{
    // Here noSemicolon selects the prefix match, for commands whose acknowledgement carries data
    // after "ACK".
    return Exchange(noSemicolon, command, length, logAnswer, logSend, acceptErr1);
}

// Judges the answer already in m_answer, so it belongs directly after SendCommand. A matching
// answer does not set the status; the result is then the one SendCommand left.
bool SerialComClient::CheckAck(bool noSemicolon, const char* command, bool logFlag, bool acceptErr1)
{
    if (!AnswerMatches(noSemicolon)) {
        CheckAnswer(command, m_verbose || logFlag, acceptErr1);
    }
    return m_status == SerialComStatus::Ok;
}

std::string SerialComClient::StatusText() const
{
    switch (m_status) {
    case SerialComStatus::NotUsed: return "not used";
    case SerialComStatus::Ok: return "ok";
    case SerialComStatus::ConnectionError: return "connection error";
    case SerialComStatus::UnexpectedAnswer: {
        // The longest text, 18 characters and an 11-character negative number, needs 30 bytes with
        // its end.
        char text[40];
        std::snprintf(text, sizeof text, "unexpected answer %d", m_errorCode);
        return text;
    }
    }
    return {};
}
