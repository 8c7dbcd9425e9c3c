#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The operating-system services the program uses around its own work: running outside programs
// (always from an argument vector, never through a shell), finding and ending the programs it
// started, shutting down, restarting or logging off through logind, and what the machine says
// about itself. None of them throws except the two model queries; failures are logged.
namespace utils {

// Runs the program and waits for it (platform::INFINITE_WAIT: for ever). True only when it ended within the time-out with exit
// code 0. A program still running at the time-out is killed with its process group and reaped.
bool RunProcess(std::span<const std::wstring> argv, std::uint32_t timeoutMs);

// Starts the program and leaves it running (the outside watchdog). False when it cannot start.
bool StartProcess(std::span<const std::wstring> argv);

// A running process has this program file name (letter case and a ".exe" ending ignored).
bool IsProcessRunning(const std::wstring& name);

// Ends every process of that name that this program started. True only when at least one was
// found and all of them have ended; processes of other programs or users are left alone.
bool TerminateProcess(const std::wstring& name);

// Asks the session manager to power off or restart the machine. False (and logged) when the
// request was not accepted.
bool ShutdownSystem(bool reboot);
// Asks the session manager to end this user's session.
bool LogOffSession();
// A log-off can end this program's own session: a log-off command is configured, or logind
// names the session the program runs in (XDG_SESSION_ID).
bool CanLogOffSession();

// The commands of the session requests. Empty ones use logind through busctl/loginctl. A
// configured command is an argument vector; nothing of it is interpreted by a shell.
struct SessionCommands {
    std::vector<std::wstring> powerOff;
    std::vector<std::wstring> reboot;
    std::vector<std::wstring> logOff;
};
void SetSessionCommands(SessionCommands commands);
// The argument vectors the requests run now (configured, else the logind defaults).
std::vector<std::wstring> PowerOffCommand();
std::vector<std::wstring> RebootCommand();
std::vector<std::wstring> LogOffCommand();

// Runs a session command; true when it succeeded. RunProcess with a 30 s time-out unless a
// runner is registered (tests register one, so they never shut the machine down).
using CommandRunner = std::function<bool(std::span<const std::wstring> argv)>;
class CommandRunnerRegistration {
public:
    CommandRunnerRegistration() = default;
    ~CommandRunnerRegistration();
    CommandRunnerRegistration(CommandRunnerRegistration&& other) noexcept;
    CommandRunnerRegistration& operator=(CommandRunnerRegistration&& other) noexcept;
    CommandRunnerRegistration(const CommandRunnerRegistration&) = delete;
    CommandRunnerRegistration& operator=(const CommandRunnerRegistration&) = delete;

private:
    friend CommandRunnerRegistration RegisterSessionCommandRunner(CommandRunner runner);
    explicit CommandRunnerRegistration(bool active) : m_active(active) {}
    bool m_active = false;
};
[[nodiscard]] CommandRunnerRegistration RegisterSessionCommandRunner(CommandRunner runner);

// Maker and model joined without a separator ("AcmeX1"). Throws when the machine does not tell.
std::wstring GetComputerModel();
// The processor's name; "" when the machine lists none. Throws when the list cannot be read.
std::wstring GetCpuName();
// The machine has a Wi-Fi interface.
bool HasWifiInterface();

}  // namespace utils
