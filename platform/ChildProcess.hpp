#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Processes: children started with an argument vector (never through a shell), waited for with
// a time-out and killed only while they are still our unreaped children, so a killed id can never
// be somebody else's process; and the machine's process list as /proc shows it.
namespace platform {

class ChildProcess {
public:
    enum class Status { Exited, Signalled, TimedOut, Failed };
    struct WaitResult {
        Status status = Status::Failed;
        int code = 0;  // the exit code, the signal number or the errno of the failed wait
    };

    ChildProcess() = default;
    // A child still running is killed and reaped: nothing outlives its owner by accident.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it has no "/") in a process group of its own, with
    // standard input and output on /dev/null and no other descriptor inherited: 0 or errno
    // (ENOENT when the program does not exist).
    int Spawn(std::span<const std::string> argv);

    bool IsRunning() const { return m_pid > 0; }
    int Id() const { return m_pid; }

    // Waits up to the time-out (INFINITE_WAIT for ever; 0 only looks). A child that ended is reaped.
    WaitResult Wait(std::uint32_t timeoutMs);
    // Kills the child's process group and reaps the child. True once the child has ended.
    bool Kill();
    // Leaves the child running unowned; it stays our child (see EndChildProcess). Returns its id.
    int Release();
    // Leaves the child running on its own: it is reaped in the background when it ends, so a
    // program started and forgotten never stays behind as a zombie. Returns its id.
    int Detach();

private:
    void CloseWaitHandle();

    int m_pid = -1;
    int m_pidfd = -1;
};

// One entry of the process list.
struct ProcessEntry {
    int pid = 0;
    int parentPid = 0;
    std::string name;         // file name of the program file (exe link), else the kernel's short name
    std::string commandName;  // file name of argv[0]; empty for kernel threads
    bool zombie = false;
};

// The processes under `procRoot`, sorted by id. False with `error` set when the folder is unreadable.
bool ListProcesses(std::vector<ProcessEntry>& out, int& error, const std::filesystem::path& procRoot = "/proc");

// Program names compare without letter case and without a trailing ".exe".
bool ProcessNameMatches(std::string_view processName, std::string_view wanted);

int CurrentProcessId();
unsigned CurrentUserId();

// Ends a child of this process that was released by its ChildProcess: SIGTERM to its group,
// up to `graceMs` for it to end, then SIGKILL. Reaps it. True once it has ended; false with
// `error` set (ECHILD: not our child) otherwise.
bool EndChildProcess(int pid, std::uint32_t graceMs, int& error);

}  // namespace platform
