#include "platform/ChildProcess.hpp"

#include "platform/Event.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a killed child may take to disappear (it may be in an uninterruptible wait).
constexpr std::uint32_t kReapAfterKillMs = 5000;

int OpenPidFd(int pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    return -1;
}

ChildProcess::WaitResult Decode(int status)
{
    if (WIFEXITED(status)) {
        return {ChildProcess::Status::Exited, WEXITSTATUS(status)};
    }
    if (WIFSIGNALED(status)) {
        return {ChildProcess::Status::Signalled, WTERMSIG(status)};
    }
    return {ChildProcess::Status::Failed, EINVAL};
}

// Reaps `pid` if it ends within the time-out. `pidfd` (or -1) lets us sleep in poll instead of
// looking again and again. TimedOut leaves the child unreaped.
ChildProcess::WaitResult WaitForPid(int pid, int pidfd, std::uint32_t timeoutMs)
{
    const bool forever = timeoutMs == INFINITE_WAIT;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    auto remainingMs = [&]() -> int {
        if (forever) {
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(std::min<long long>(left, 1'000'000'000)) : 0;
    };
    int pauseMs = 1;
    for (;;) {
        int status = 0;
        const int r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            return Decode(status);
        }
        if (r < 0 && errno != EINTR) {
            return {ChildProcess::Status::Failed, errno};
        }
        const int left = remainingMs();
        if (left == 0) {
            return {ChildProcess::Status::TimedOut, 0};
        }
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            ::poll(&entry, 1, left);  // readable once the child has ended; EINTR just looks again
        } else {
            // Without pidfd (old kernels) look again after a short pause that grows to 20 ms.
            const int pause = left < 0 ? pauseMs : std::min(left, pauseMs);
            timespec ts{pause / 1000, (pause % 1000) * 1'000'000L};
            ::nanosleep(&ts, nullptr);
            pauseMs = std::min(pauseMs * 2, 20);
        }
    }
}

// Signals the child's process group (its own, made at the start) and the child itself, in case it
// moved to another group. The child is unreaped, so neither id can belong to another process.
void SignalChild(int pid, int signal)
{
    ::kill(-pid, signal);
    ::kill(pid, signal);
}

std::string FileNameOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ReadSmallFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > 65536) {
            break;
        }
    }
    return text;
}

// "pid (comm) S ppid ...": the short name may itself hold ") ", so the last ')' ends it.
bool ParseStat(const std::string& stat, ProcessEntry& entry)
{
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > stat.size()) {
        return false;
    }
    entry.name = stat.substr(open + 1, close - open - 1);
    const char state = stat[close + 2];
    entry.zombie = state == 'Z' || state == 'X';
    entry.parentPid = std::atoi(stat.c_str() + close + 4);
    return true;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    if (IsRunning()) {
        Kill();
    }
    CloseWaitHandle();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_pid(other.m_pid), m_pidfd(other.m_pidfd)
{
    other.m_pid = -1;
    other.m_pidfd = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        if (IsRunning()) {
            Kill();
        }
        CloseWaitHandle();
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        other.m_pid = -1;
        other.m_pidfd = -1;
    }
    return *this;
}

void ChildProcess::CloseWaitHandle()
{
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
}

int ChildProcess::Spawn(std::span<const std::string> argv)
{
    if (IsRunning()) {
        return EBUSY;
    }
    if (argv.empty() || argv[0].empty()) {
        return EINVAL;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return rc;
    }
    m_pid = pid;
    m_pidfd = OpenPidFd(pid);
    return 0;
}

ChildProcess::WaitResult ChildProcess::Wait(std::uint32_t timeoutMs)
{
    if (!IsRunning()) {
        return {Status::Failed, ECHILD};
    }
    const WaitResult r = WaitForPid(m_pid, m_pidfd, timeoutMs);
    if (r.status != Status::TimedOut) {
        m_pid = -1;  // reaped, or no longer ours to reap
        CloseWaitHandle();
    }
    return r;
}

bool ChildProcess::Kill()
{
    if (!IsRunning()) {
        return true;
    }
    SignalChild(m_pid, SIGKILL);
    const WaitResult r = Wait(kReapAfterKillMs);
    return r.status == Status::Exited || r.status == Status::Signalled;
}

int ChildProcess::Release()
{
    const int pid = m_pid;
    m_pid = -1;
    CloseWaitHandle();
    return pid;
}

int ChildProcess::Detach()
{
    const int pid = Release();
    if (pid > 0) {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return pid;
}

bool ListProcesses(std::vector<ProcessEntry>& out, int& error, const std::filesystem::path& procRoot)
{
    out.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(procRoot, ec);
    if (ec) {
        error = ec.value();
        return false;
    }
    for (const auto& dirEntry : it) {
        const std::string leaf = dirEntry.path().filename().string();
        if (leaf.empty() || !std::all_of(leaf.begin(), leaf.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        ProcessEntry entry;
        entry.pid = std::atoi(leaf.c_str());
        // A process may end while we look: an unreadable entry is skipped.
        if (!ParseStat(ReadSmallFile(dirEntry.path() / "stat"), entry)) {
            continue;
        }
        std::error_code linkError;
        std::string exe = std::filesystem::read_symlink(dirEntry.path() / "exe", linkError).string();
        constexpr std::string_view deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.ends_with(deleted)) {
            exe.resize(exe.size() - deleted.size());
        }
        if (!linkError && !exe.empty()) {
            entry.name = FileNameOf(exe);
        }
        const std::string cmdline = ReadSmallFile(dirEntry.path() / "cmdline");
        entry.commandName = FileNameOf(std::string_view(cmdline.c_str()));
        out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    error = 0;
    return true;
}

bool ProcessNameMatches(std::string_view processName, std::string_view wanted)
{
    auto stripExe = [](std::string_view s) {
        if (s.size() > 4) {
            const std::string_view tail = s.substr(s.size() - 4);
            if (tail.size() == 4 && tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
                (tail[3] | 0x20) == 'e') {
                return s.substr(0, s.size() - 4);
            }
        }
        return s;
    };
    const std::string_view a = stripExe(processName);
    const std::string_view b = stripExe(wanted);
    if (a.empty() || a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

int CurrentProcessId()
{
    return static_cast<int>(::getpid());
}

unsigned CurrentUserId()
{
    return static_cast<unsigned>(::getuid());
}

bool EndChildProcess(int pid, std::uint32_t graceMs, int& error)
{
    error = 0;
    if (pid <= 0) {
        error = ECHILD;
        return false;
    }
    // ECHILD here means the id is not a child of ours: never signal it.
    int status = 0;
    const int r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        return true;
    }
    if (r < 0) {
        error = errno;
        return false;
    }
    const int pidfd = OpenPidFd(pid);
    SignalChild(pid, SIGTERM);
    ChildProcess::WaitResult w = WaitForPid(pid, pidfd, graceMs);
    if (w.status == ChildProcess::Status::TimedOut) {
        SignalChild(pid, SIGKILL);
        w = WaitForPid(pid, pidfd, kReapAfterKillMs);
    }
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    if (w.status == ChildProcess::Status::Exited || w.status == ChildProcess::Status::Signalled) {
        return true;
    }
    error = w.status == ChildProcess::Status::TimedOut ? ETIMEDOUT : w.code;
    return false;
}

}  // namespace platform
