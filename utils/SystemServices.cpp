/*
 * Runs outside programs and builds on that to power off, restart or log off; it also looks up
 * processes and machine details. A session request picks its argument vector, the configured one
 * or a logind default, and hands it to the registered runner or, without one, to RunProcess. The
 * configured commands and the runner sit in one shared state behind a mutex, which is held to read
 * or replace them but not while a command runs. Ending programs by name is limited to direct
 * children of this process.
 */
#include "utils/SystemServices.hpp"
#include "utils/UtilsError.hpp"

#include "platform/ChildProcess.hpp"
#include "platform/SystemError.hpp"
#include "platform/SystemInfo.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace utils {

namespace {

// Time a session request may take to be accepted by the session manager.
constexpr std::uint32_t kSessionCommandTimeoutMs = 30'000;
// Time a started program gets to end after SIGTERM before it is killed.
constexpr std::uint32_t kTerminateGraceMs = 2'000;

// The one place that raises an error object: it logs itself when made and carries the message.
[[noreturn]] void RaiseError(const std::wstring& message)
{
    throw utils::UtilsError(message, L"");
}

std::vector<std::string> ToNarrow(std::span<const std::wstring> argv)
{
    std::vector<std::string> out;
    out.reserve(argv.size());
    for (const std::wstring& a : argv) {
        out.push_back(platform::WideToUtf8(a));
    }
    return out;
}

// The command as the log shows it (never run as such).
std::wstring CommandText(std::span<const std::wstring> argv)
{
    // The arguments are joined without quotes, so {"a b", "c"} and {"a", "b", "c"} look the same
    // in the log.
    std::wstring text;
    for (const std::wstring& a : argv) {
        if (!text.empty()) {
            text += L' ';
        }
        text += a;
    }
    return text;
}

// The mutex guards both other fields. It is not recursive, so code holding it must not call a
// function that locks it again.
struct SessionState {
    std::mutex lock;
    SessionCommands commands;
    CommandRunner runner;
};

SessionState& Session()
{
    // Made at first use, so it is ready even when a static object elsewhere calls in during
    // start-up.
    static SessionState state;
    return state;
}

std::vector<std::wstring> LogindCall(const wchar_t* method)
{
    // The signature "b" announces one boolean, logind's interactive flag; with "false" a request
    // that lacks permission is refused instead of prompting the user.
    return {L"busctl", L"call", L"org.freedesktop.login1", L"/org/freedesktop/login1",
            L"org.freedesktop.login1.Manager", method, L"b", L"false"};
}

// The session id only ever becomes one argument; anything but letters and digits is not a session id.
bool IsSessionId(const char* id)
{
    if (id == nullptr || *id == '\0') {
        return false;
    }
    for (const char* p = id; *p != '\0'; ++p) {
        // Fixed ASCII ranges keep the test independent of the locale: "c2" passes, "a-b" does not.
        // An id can therefore not start with a dash and be read as an option by loginctl.
        const bool ok = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z');
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool RunSessionCommand(const std::vector<std::wstring>& argv)
{
    CommandRunner runner;
    {
        std::lock_guard<std::mutex> lock(Session().lock);
        // The runner is copied so that it can be called after the lock is released. It may then
        // use functions that take the lock themselves, and clearing the registration meanwhile
        // does not destroy the copy being run.
        runner = Session().runner;
    }
    if (runner) {
        try {
            return runner(argv);
        } catch (...) {
            appLog.WriteFormatted(0, L"RunSessionCommand %s: the runner failed", CommandText(argv));
            // A throwing runner counts as a failed command, so the exception does not reach the
            // callers of the session requests.
            return false;
        }
    }
    return RunProcess(argv, kSessionCommandTimeoutMs);
}

bool IsNamed(const platform::ProcessEntry& entry, const std::string& name)
{
    // A process entry carries two names, and a match on either one is enough.
    return platform::ProcessNameMatches(entry.name, name) || platform::ProcessNameMatches(entry.commandName, name);
}

}  // namespace

bool RunProcess(std::span<const std::wstring> argv, std::uint32_t timeoutMs)
{
    const std::wstring command = CommandText(argv);
    platform::ChildProcess child;
    const int error = child.Spawn(ToNarrow(argv));
    if (error != 0) {
        appLog.WriteFormatted(0, L"RunProcess %s CreateProcess error %d. %s", command, error,
                              platform::ErrnoText(error));
        return false;
    }
    // The meaning of r.code depends on the status: an exit code, a signal number, or an error
    // number when waiting failed.
    const platform::ChildProcess::WaitResult r = child.Wait(timeoutMs);
    switch (r.status) {
    case platform::ChildProcess::Status::Exited:
        if (r.code == 0) {
            appLog.WriteFormatted(1, L"RunProcess %s ok", command);
            return true;
        }
        appLog.WriteFormatted(0, L"RunProcess %s error exit code %d", command, r.code);
        return false;
    case platform::ChildProcess::Status::Signalled:
        appLog.WriteFormatted(0, L"RunProcess %s ended by signal %d", command, r.code);
        return false;
    case platform::ChildProcess::Status::TimedOut:
        appLog.WriteFormatted(0, L"RunProcess %s timeout error", command);
        // This is the outcome in which the child is still running, so it has to be ended before
        // the function returns.
        if (!child.Kill()) {
            appLog.WriteFormatted(0, L"RunProcess %s could not be ended", command);
        }
        return false;
    case platform::ChildProcess::Status::Failed:
    default:
        appLog.WriteFormatted(0, L"RunProcess %s failed error %d. %s", command, r.code, platform::ErrnoText(r.code));
        return false;
    }
}

bool StartProcess(std::span<const std::wstring> argv)
{
    platform::ChildProcess child;
    const int error = child.Spawn(ToNarrow(argv));
    if (error != 0) {
        appLog.WriteFormatted(0, L"StartProcess %s error %d. %s", CommandText(argv), error, platform::ErrnoText(error));
        return false;
    }
    // The child object goes out of scope here while the program has to run on, so the object gives
    // it up first.
    child.Detach();
    return true;
}

bool IsProcessRunning(const std::wstring& name)
{
    std::vector<platform::ProcessEntry> processes;
    int error = 0;
    // False therefore also covers the case that the process list could not be read, not just that
    // the program is absent.
    if (!platform::ListProcesses(processes, error)) {
        return false;
    }
    const std::string wanted = platform::WideToUtf8(name);
    for (const auto& p : processes) {
        // A zombie has ended but still stands in the list until its parent collects it, so it must
        // not count as running.
        if (!p.zombie && IsNamed(p, wanted)) {
            return true;
        }
    }
    return false;
}

bool TerminateProcess(const std::wstring& name)
{
    appLog.WriteFormatted(0, L"TerminateProcess %s", name);
    std::vector<platform::ProcessEntry> processes;
    int error = 0;
    if (!platform::ListProcesses(processes, error)) {
        appLog.WriteFormatted(0, L"TerminateProcess: error while creating snapshot Err %d, %s", error,
                              platform::ErrnoText(error));
        return false;
    }
    const std::string wanted = platform::WideToUtf8(name);
    const int self = platform::CurrentProcessId();
    bool found = false;
    int ended = 0;
    int failed = 0;
    for (const auto& p : processes) {
        if (!IsNamed(p, wanted)) {
            continue;
        }
        // Set before the parent check, so a match that is left alone does not also produce the
        // "not found" line.
        found = true;
        // Only a child of ours is certainly the program we started; anything else may be another user's.
        if (p.parentPid != self) {
            appLog.WriteFormatted(0, L"TerminateProcess: process %d was not started by this program, left alone", p.pid);
            continue;
        }
        int endError = 0;
        // The children are ended one after another, so the grace times can add up: three that
        // ignore SIGTERM may take about 6 seconds.
        if (platform::EndChildProcess(p.pid, kTerminateGraceMs, endError)) {
            appLog.WriteFormatted(0, L"TerminateProcess: ok");
            ++ended;
        } else {
            appLog.WriteFormatted(0, L"TerminateProcess: error while terminating process Err %d, %s", endError,
                                  platform::ErrnoText(endError));
            ++failed;
        }
    }
    if (!found) {
        appLog.WriteFormatted(0, L"TerminateProcess: process not found");
    }
    // Processes left alone do not spoil the result: one child ended beside a foreign process gives
    // true, one ended and one failed gives false, and foreign ones alone give false.
    return ended > 0 && failed == 0;
}

void SetSessionCommands(SessionCommands commands)
{
    std::lock_guard<std::mutex> lock(Session().lock);
    // Replaces all three commands together; one left empty goes back to its logind default.
    Session().commands = std::move(commands);
}

std::vector<std::wstring> PowerOffCommand()
{
    std::lock_guard<std::mutex> lock(Session().lock);
    // The result is copied while the lock is held, so another thread cannot replace the vector
    // halfway through.
    return Session().commands.powerOff.empty() ? LogindCall(L"PowerOff") : Session().commands.powerOff;
}

std::vector<std::wstring> RebootCommand()
{
    std::lock_guard<std::mutex> lock(Session().lock);
    return Session().commands.reboot.empty() ? LogindCall(L"Reboot") : Session().commands.reboot;
}

std::vector<std::wstring> LogOffCommand()
{
    {
        std::lock_guard<std::mutex> lock(Session().lock);
        if (!Session().commands.logOff.empty()) {
            return Session().commands.logOff;
        }
    }
    const char* session = std::getenv("XDG_SESSION_ID");
    // With XDG_SESSION_ID "c2" this gives "loginctl terminate-session c2". Without a usable id the
    // fallback names the user, for example "loginctl terminate-user 1000", which ends all sessions
    // of that user.
    if (IsSessionId(session)) {
        return {L"loginctl", L"terminate-session", platform::Utf8ToWide(session)};
    }
    return {L"loginctl", L"terminate-user", std::to_wstring(platform::CurrentUserId())};
}

bool ShutdownSystem(bool reboot)
{
    appLog.WriteFormatted(0, L"System Shutdown: reboot = %d", reboot ? 1 : 0);
    // The argument vector is complete and its lock released before RunSessionCommand takes the
    // lock again.
    if (!RunSessionCommand(reboot ? RebootCommand() : PowerOffCommand())) {
        appLog.WriteFormatted(0, L"Error while InitiateSystemShutdown");
        return false;
    }
    return true;
}

bool CanLogOffSession()
{
    {
        std::lock_guard<std::mutex> lock(Session().lock);
        if (!Session().commands.logOff.empty()) {
            return true;
        }
    }
    // Follows the order of LogOffCommand but does not count its terminate-user fallback, so
    // LogOffSession still has a command to run when this answers false.
    return IsSessionId(std::getenv("XDG_SESSION_ID"));
}

bool LogOffSession()
{
    appLog.WriteFormatted(0, L"Log off");
    if (!RunSessionCommand(LogOffCommand())) {
        appLog.WriteFormatted(0, L"Error while logging off");
        return false;
    }
    return true;
}

CommandRunnerRegistration RegisterSessionCommandRunner(CommandRunner runner)
{
    std::lock_guard<std::mutex> lock(Session().lock);
    Session().runner = std::move(runner);
    // The runner stays registered while the returned object lives; a caller that drops the result
    // removes the runner at once.
    return CommandRunnerRegistration(true);
}

CommandRunnerRegistration::~CommandRunnerRegistration()
{
    // Default-made and moved-from objects are not active and leave the runner alone.
    if (m_active) {
        std::lock_guard<std::mutex> lock(Session().lock);
        Session().runner = nullptr;
    }
}

CommandRunnerRegistration::CommandRunnerRegistration(CommandRunnerRegistration&& other) noexcept
    : m_active(other.m_active)
{
    // The duty to clear the runner passes to the new object; otherwise the end of the moved-from
    // one would remove a runner still in use.
    other.m_active = false;
}

CommandRunnerRegistration& CommandRunnerRegistration::operator=(CommandRunnerRegistration&& other) noexcept
{
    if (this != &other) {
        if (m_active) {
            std::lock_guard<std::mutex> lock(Session().lock);
            Session().runner = nullptr;
        }
        m_active = other.m_active;
        other.m_active = false;
    }
    return *this;
}

std::wstring GetComputerModel()
{
    const platform::ComputerModel model = platform::ReadComputerModel();
    // One missing part counts as empty, so maker "Acme" without a model gives "Acme"; the call
    // throws when both are missing.
    if (!model.manufacturer && !model.model) {
        RaiseError(L"Failed getting computer model: the machine's DMI table cannot be read");
    }
    return platform::Utf8ToWide(model.manufacturer.value_or("") + model.model.value_or(""));
}

std::wstring GetCpuName()
{
    const auto name = platform::ReadCpuName();
    // A missing value means failure and throws, while an empty name that was read is returned as
    // it is.
    if (!name) {
        RaiseError(L"Failed getting CPU");
    }
    return platform::Utf8ToWide(*name);
}

bool HasWifiInterface()
{
    std::vector<platform::WirelessInterface> interfaces;
    int error = 0;
    // A failed query and an empty list both answer false; the log line tells them apart.
    if (!platform::ListWirelessInterfaces(interfaces, error)) {
        appLog.WriteFormatted(0, L"WlanOpenHandle failed with error: %d", error);
        return false;
    }
    if (interfaces.empty()) {
        appLog.WriteFormatted(1, L"No Wi-Fi interfaces found.");
        return false;
    }
    int number = 0;
    for (const auto& wi : interfaces) {
        appLog.WriteFormatted(1, L"Interface %d: %s, state %d", ++number, platform::Utf8ToWide(wi.name), wi.state);
    }
    return true;
}

}  // namespace utils
