/*
 * Starts built programs as child processes, waits for them with a time limit and reads what they
 * leave in files. The constructor spawns the child with an environment of its own and opens a
 * pidfd, which becomes readable when the child ends; Wait polls it before reaping, so waitpid does
 * not block. RunToEnd joins these steps for a whole run, and asks acqcore to end by SIGTERM unless
 * its arguments name a batch run. A child that was not reaped by Wait is killed by the destructor.
 */
#include "ProgramRunner.hpp"

#include "support/TempDir.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "TestPaths.hpp"

extern char** environ;

namespace shelltest {

namespace {

constexpr std::chrono::milliseconds kPollStep{10};

// Copies this process's environment, leaving out what the child must not inherit. Without a
// display, DISPLAY and WAYLAND_DISPLAY go and the test marks stay; with one it is the other way
// round. The old XDG_RUNTIME_DIR is dropped because a second entry of the same name would leave it
// open which one the child reads.
std::vector<std::string> ChildEnvironment(const std::filesystem::path& lockFolder, bool onDisplay)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool display = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        const bool testMarks = entry.rfind("KM7_TEST=", 0) == 0 || entry.rfind("KM7_GUI_X11=", 0) == 0;
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || (display && !onDisplay) || (testMarks && onDisplay)) {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + lockFolder.string());
    // The supervisor's shared blocks of each test process are its own.
    env.push_back("KM7_SHARED_SUFFIX=" + ChildBlockSuffix());
    return env;
}

}  // namespace

// The shared blocks and mutexes of this process's children: a child that ended normally removed
// its own; one killed (or crashed on purpose) leaves them, and they go when this process ends.
struct ChildBlocksRemover {
    // A name must end in the whole suffix and have something before it. The text in front of the
    // number keeps processes apart: process 12 looks for "_shelltest12", which does not match a
    // name ending in "_shelltest312". If the folder cannot be opened, the loop has no entries.
    ~ChildBlocksRemover()
    {
        const std::string suffix = "_shelltest" + std::to_string(::getpid());
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                std::filesystem::remove(entry.path(), ec);
            }
        }
    }
};

std::string ChildBlockSuffix()
{
    // Built on the first call, so its destructor runs at the normal end of this process, and only
    // if a suffix was ever asked for.
    static ChildBlocksRemover remover;
    return "_shelltest" + std::to_string(::getpid());
}

RunningProgram::RunningProgram(const std::string& name, const std::vector<std::string>& arguments,
                               const std::filesystem::path& lockFolder, const std::filesystem::path& stderrFile,
                               bool onDisplay)
{
    const std::string path = std::string(KM7_BINARY_DIR) + "/bin/" + name;
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    // The pointers are taken only once argvText is complete: a later insertion could move the
    // strings and leave them dangling. Both lists end in a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envText = ChildEnvironment(lockFolder, onDisplay);
    std::vector<char*> envp;
    for (std::string& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // If the spawn fails, m_pid stays -1, and the other methods treat that as having no child.
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        m_pid = pid;
        m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
}

// Needed before SIGTERM is sent: a signal that arrives before the child blocks it would end the
// child by the default action. A zero time-out returns false without looking.
bool RunningProgram::WaitUntilTerminationHeld(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string statusPath = "/proc/" + std::to_string(m_pid) + "/status";
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd ended{m_pidfd, POLLIN, 0};
        if (m_pidfd >= 0 && ::poll(&ended, 1, 0) == 1) {
            return true;  // it ended before (or without) holding the signal; Wait tells how
        }
        std::ifstream in(statusPath);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("SigBlk:", 0) == 0) {
                // The mask is hexadecimal, with signal n at bit n - 1. SIGTERM is 15 on Linux, so
                // bit 14 is tested: a mask of 4000 holds it, 2000 does not.
                const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                if (mask & (1ULL << (SIGTERM - 1))) {
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

void RunningProgram::Signal(int sig) const
{
    if (m_pid > 0) {
        ::kill(m_pid, sig);
    }
}

// On a time-out the child is left running and m_pid is kept, so Wait can be called again. Without
// a pidfd it returns -1 at once.
int RunningProgram::Wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0) {
        return -1;
    }
    pollfd fd{m_pidfd, POLLIN, 0};
    if (m_pidfd < 0 || ::poll(&fd, 1, static_cast<int>(timeout.count())) != 1) {
        return -1;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid) {
        return -1;
    }
    // Once reaped, the number may be given to another process; forgetting it keeps Signal and the
    // destructor from hitting that one.
    m_pid = -1;
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A child ended by SIGTERM gives 128 + 15 = 143.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int RunToEnd(const std::string& name, const std::vector<std::string>& arguments,
             const std::filesystem::path& lockFolder, const std::filesystem::path& stderrFile)
{
    RunningProgram program(name, arguments, lockFolder, stderrFile);
    if (name == "acqcore") {
        // A batch run ("proj:") ends by itself and lets the signal act again: leave it alone.
        bool batch = false;
        for (const std::string& a : arguments) {
            // Position 1 means exactly one character before the word, as in "/proj:x" or
            // "-proj:x"; a bare "proj:x" does not count.
            batch = batch || a.find("proj:") == 1;
        }
        if (!batch) {
            if (!program.WaitUntilTerminationHeld(std::chrono::seconds(30))) {
                return -1;
            }
            program.Signal(SIGTERM);
        }
    }
    return program.Wait(std::chrono::seconds(60));
}

// Made on the first call and the same afterwards, so children started with the default folder
// share one lock folder within this process.
const std::filesystem::path& PrivateLockFolder()
{
    static km7test::TempDir folder;
    return folder.Path();
}

// Reads all the logs afresh on each round, so text that was only half written is found on a later
// one.
bool WaitForLogText(const std::filesystem::path& workRoot, const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (LogText(workRoot).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The directory order is unspecified, so text from different files need not be in order of time. A
// missing log folder gives an empty string.
std::string LogText(const std::filesystem::path& workRoot)
{
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(workRoot / "data" / "KM7log", ec)) {
        if (e.path().extension() == ".log") {
            all += ReadFile(e.path());
        }
    }
    return all;
}

}  // namespace shelltest
