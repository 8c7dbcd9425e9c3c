#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Runs the built programs as children with a private lock folder (so parallel tests never see
// each other's instance) and, unless asked, without a display, standard error kept in a file.
namespace shelltest {

class RunningProgram {
public:
    // onDisplay: the child keeps this process's display and runs as a user's program (not as a
    // test), so that vibdesk opens its window.
    RunningProgram(const std::string& name, const std::vector<std::string>& arguments,
                   const std::filesystem::path& lockFolder, const std::filesystem::path& stderrFile,
                   bool onDisplay = false);
    // A child still running is killed and reaped.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    int Pid() const { return m_pid; }
    // Polls the child's status until it holds SIGTERM back (acqcore's start); false after the time-out.
    bool WaitUntilTerminationHeld(std::chrono::milliseconds timeout);
    void Signal(int sig) const;
    // The exit code, 128 + signal number when a signal ended it, -1 on time-out.
    int Wait(std::chrono::milliseconds timeout);

private:
    int m_pid = -1;
    int m_pidfd = -1;
};

// Runs the program to its end: acqcore is asked to end by SIGTERM once it holds the signal.
// The exit code as RunningProgram::Wait gives it.
const std::filesystem::path& PrivateLockFolder();
int RunToEnd(const std::string& name, const std::vector<std::string>& arguments,
             const std::filesystem::path& lockFolder = PrivateLockFolder(),
             const std::filesystem::path& stderrFile = "/dev/null");

// The suffix of the online supervisor's shared block names in the programs this process runs.
std::string ChildBlockSuffix();

// A lock folder of this test process, removed at its end.
const std::filesystem::path& PrivateLockFolder();

// Polls the work root's log until it holds the text; false after the time-out.
bool WaitForLogText(const std::filesystem::path& workRoot, const std::string& text, std::chrono::milliseconds timeout);

std::string ReadFile(const std::filesystem::path& path);
// Every ".log" file of the work root's log folder, joined.
std::string LogText(const std::filesystem::path& workRoot);

}  // namespace shelltest
