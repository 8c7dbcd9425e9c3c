/*
 * Checks how programs are run, timed out, found and ended, and which commands stand behind
 * shutdown and log-off. The process tests start real programs and look at the process list or
 * /proc to see what is still alive; details that the return values do not carry are read from the
 * captured log. The session test registers a runner that records each command and returns a chosen
 * result, so the machine is not shut down.
 */
#include "utils/SystemServices.hpp"

#include "LogCapture.hpp"
#include "platform/ChildProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <chrono>
#include <random>
#include <thread>

namespace {

std::vector<platform::ProcessEntry> Processes()
{
    std::vector<platform::ProcessEntry> list;
    int error = 0;
    EXPECT_TRUE(platform::ListProcesses(list, error));
    return list;
}

bool IsAlive(int pid)
{
    for (const auto& p : Processes()) {
        if (p.pid == pid) {
            // A zombie has ended and only waits to be collected by its parent, so it counts as not
            // alive although it is still listed.
            return !p.zombie;
        }
    }
    return false;
}

// Gives 0 if the file is missing or holds no number, which is why callers check for a value above
// 0.
int ReadPid(const std::filesystem::path& file)
{
    std::ifstream in(file);
    int pid = 0;
    in >> pid;
    return pid;
}

// The shell's background child runs the program only once it has exec'ed it; until then it is
// still a copy of the shell. Waits (bounded) until the process runs the given program file.
bool WaitUntilRunning(int pid, const std::filesystem::path& program)
{
    const auto exe = std::filesystem::path("/proc") / std::to_string(pid) / "exe";
    // At most 1000 rounds of 10 ms, about 10 seconds. A failed read_symlink gives an empty path,
    // so a process that has gone simply never matches.
    for (int i = 0; i < 1000; ++i) {
        std::error_code ec;
        if (std::filesystem::read_symlink(exe, ec) == program) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A copy of sleep under a name no other process on the machine has.
std::filesystem::path UniqueSleeper(const km7test::TempDir& dir)
{
    std::random_device random;
    // With at most six digits the name has no more than 14 characters, which fits the 15 that
    // Linux keeps of a process name.
    const auto path = dir / ("Km7Probe" + std::to_string(random() % 1000000));
    std::filesystem::copy_file("/bin/sleep", path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    return path;
}

TEST(SystemServicesTest, RunProcessSucceedsOnlyOnExitCodeZero)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> argv;
        bool result;
        // Text the log must contain. The empty text is found in any log, so the "exit 0" case
        // checks only the return value.
        const char* logged;
    };
    const Case cases[] = {
        {"exit 0", {L"sh", L"-c", L"exit 0"}, true, ""},
        {"exit 3", {L"sh", L"-c", L"exit 3"}, false, "RunProcess sh -c exit 3 error exit code 3"},
        {"killed", {L"sh", L"-c", L"kill -9 $$"}, false, "ended by signal 9"},
        {"missing", {L"km7-no-such-program"}, false,
         "RunProcess km7-no-such-program CreateProcess error 2. No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::LogCapture log;
        EXPECT_EQ(utils::RunProcess(c.argv, 10'000), c.result);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
}

TEST(SystemServicesTest, RunProcessKillsTheWholeProgramAtTheTimeOut)
{
    km7test::LogCapture log;
    km7test::TempDir dir;
    const auto pidFile = dir / "pids";
    // The shell starts a sleep of its own: the time-out must end both, not only the shell.
    const std::wstring script = L"sleep 5 & echo $$ $! > '" + km7test::WidePath(pidFile) + L"'; wait";
    // The time-out leaves the shell ample time to write the ids first.
    EXPECT_FALSE(utils::RunProcess(std::vector<std::wstring>{L"sh", L"-c", script}, 2000));
    EXPECT_NE(log.Text().find("timeout error"), std::string::npos);
    EXPECT_FALSE(utils::RunProcess(std::vector<std::wstring>{L"sleep", L"5"}, 100));
    EXPECT_EQ(log.Count("RunProcess sleep 5 timeout error"), 1);

    // In the script $$ is the id of the shell and $! that of its background sleep, while wait
    // keeps the shell running until the time-out. The checks below come a little over 2 seconds
    // after the start, so the sleep of 5 seconds is not expected to have ended by itself.
    std::ifstream in(pidFile);
    int shell = 0;
    int sleeper = 0;
    in >> shell >> sleeper;
    ASSERT_GT(shell, 0);
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(IsAlive(shell));
    EXPECT_FALSE(IsAlive(sleeper));
}

TEST(SystemServicesTest, TerminateProcessEndsOnlyWhatWeStarted)
{
    km7test::LogCapture log;
    km7test::TempDir dir;
    const auto program = UniqueSleeper(dir);
    const std::wstring name = km7test::WidePath(program.filename());
    std::wstring upper = name;
    for (auto& ch : upper) {
        ch = static_cast<wchar_t>(std::towupper(ch));
    }

    EXPECT_FALSE(utils::IsProcessRunning(name));
    EXPECT_FALSE(utils::TerminateProcess(name));
    EXPECT_EQ(log.Count("TerminateProcess: process not found"), 1);

    // One copy started by us, one orphaned by a shell that ended (so it is no child of ours).
    ASSERT_TRUE(utils::StartProcess(std::vector<std::wstring>{km7test::WidePath(program), L"30"}));
    const auto pidFile = dir / "orphan";
    ASSERT_TRUE(utils::RunProcess(
        std::vector<std::wstring>{L"sh", L"-c", L"'" + km7test::WidePath(program) + L"' 30 & echo $! > '" + km7test::WidePath(pidFile) + L"'"},
        10'000));
    const int orphan = ReadPid(pidFile);
    ASSERT_GT(orphan, 0);
    // Before its exec the orphan does not yet go by the unique name, so TerminateProcess could
    // overlook it and the line about a process not started here would be missing from the log.
    ASSERT_TRUE(WaitUntilRunning(orphan, program));

    // The name is matched without regard to case, and an .exe ending is ignored.
    EXPECT_TRUE(utils::IsProcessRunning(upper + L".exe"));
    // True because our own copy was ended; the orphan of the same name is only logged and left
    // running.
    EXPECT_TRUE(utils::TerminateProcess(name));
    EXPECT_EQ(log.Count("TerminateProcess: ok"), 1);
    EXPECT_EQ(log.Count("was not started by this program"), 1);
    EXPECT_TRUE(IsAlive(orphan));

    // Only the orphan is left, and it is not ours to end.
    EXPECT_FALSE(utils::TerminateProcess(name));
    EXPECT_TRUE(IsAlive(orphan));
    ::kill(orphan, SIGKILL);
}

TEST(SystemServicesTest, SessionRequestsRunTheirCommandsThroughTheRunner)
{
    std::vector<std::vector<std::wstring>> ran;
    // Captured by reference, so changing it later changes what the registered runner returns.
    bool accept = true;
    auto registration = utils::RegisterSessionCommandRunner([&](std::span<const std::wstring> argv) {
        ran.emplace_back(argv.begin(), argv.end());
        return accept;
    });
    km7test::LogCapture log;

    EXPECT_TRUE(utils::ShutdownSystem(true));
    EXPECT_TRUE(utils::ShutdownSystem(false));
    ASSERT_EQ(ran.size(), 2u);
    // In the busctl call, b gives the type of the single argument, a boolean, and false is its
    // value.
    EXPECT_EQ(ran[0], (std::vector<std::wstring>{L"busctl", L"call", L"org.freedesktop.login1",
                                                 L"/org/freedesktop/login1", L"org.freedesktop.login1.Manager",
                                                 L"Reboot", L"b", L"false"}));
    EXPECT_EQ(ran[1][5], L"PowerOff");
    EXPECT_EQ(log.Count("System Shutdown: reboot = 1"), 1);
    EXPECT_EQ(log.Count("System Shutdown: reboot = 0"), 1);

    // The first command serves power-off and the third log-off; the second is left empty and is
    // not used here.
    utils::SetSessionCommands({{L"/usr/local/bin/km7-off"}, {}, {L"km7-logoff", L"--now"}});
    accept = false;
    EXPECT_FALSE(utils::ShutdownSystem(false));
    EXPECT_FALSE(utils::LogOffSession());
    EXPECT_EQ(ran[2], (std::vector<std::wstring>{L"/usr/local/bin/km7-off"}));
    EXPECT_EQ(ran[3], (std::vector<std::wstring>{L"km7-logoff", L"--now"}));
    // Both requests failed, but only the failed shutdown writes this line.
    EXPECT_EQ(log.Count("Error while InitiateSystemShutdown"), 1);
    // The commands are held outside this test, so they are cleared to keep them from reaching
    // later ones.
    utils::SetSessionCommands({});
}

}  // namespace
