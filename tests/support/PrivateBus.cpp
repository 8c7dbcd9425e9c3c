/*
 * Runs a dbus-daemon as a child process for the lifetime of an object and sends signals to it with
 * dbus-send. The constructor starts the daemon, reads its address from a pipe and keeps the pid
 * and the address. SendPrepareForSleep hands that address to a dbus-send run and waits for its
 * exit code, and the destructor stops the child.
 */
#include "support/PrivateBus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace km7test {

namespace {

// Runs the program to its end; its exit code, or -1.
int RunProgram(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

PrivateBus::PrivateBus()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 3, the one --print-address=3 names, has no close-on-exec flag and so
    // survives into the daemon, while the two ends from pipe2 close there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string program = "/usr/bin/dbus-daemon";
    std::string session = "--session";
    std::string nofork = "--nofork";
    std::string print = "--print-address=3";
    char* argv[] = {program.data(), session.data(), nofork.data(), print.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return;
    }
    m_pid = pid;
    // The daemon writes its address, one line, once it listens.
    std::string line;
    // The parent has closed its own write end by now, so a daemon that dies gives end of file here
    // instead of a long wait. The 10 seconds start anew for each byte.
    for (;;) {
        pollfd fd{fds[0], POLLIN, 0};
        if (::poll(&fd, 1, 10000) <= 0) {
            break;
        }
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        line.push_back(c);
    }
    ::close(fds[0]);
    m_address = line;
}

PrivateBus::~PrivateBus()
{
    // With a pid of -1, kill would signal every process it is allowed to reach, hence the guard.
    // The wait afterwards reaps the child.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

bool PrivateBus::SendPrepareForSleep(bool sleeping, const std::string& path, const std::string& member) const
{
    if (m_address.empty()) {
        return false;
    }
    return RunProgram({"/usr/bin/dbus-send", "--bus=" + m_address, "--type=signal", path,
                       "org.freedesktop.login1.Manager." + member,
                       std::string("boolean:") + (sleeping ? "true" : "false")}) == 0;
}

}  // namespace km7test
