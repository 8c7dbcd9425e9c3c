#include "platform/ChildProcess.hpp"

#include "platform/Event.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ChildProcess;

std::vector<std::string> Argv(std::initializer_list<const char*> args)
{
    return std::vector<std::string>(args.begin(), args.end());
}

bool IsListed(int pid)
{
    std::vector<platform::ProcessEntry> list;
    int error = 0;
    EXPECT_TRUE(platform::ListProcesses(list, error));
    for (const auto& p : list) {
        if (p.pid == pid && !p.zombie) {
            return true;
        }
    }
    return false;
}

TEST(ChildProcessTest, WaitReportsHowTheChildEnded)
{
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        ChildProcess::Status status;
        int code;
    };
    const Case cases[] = {
        {"exit 0", Argv({"sh", "-c", "exit 0"}), ChildProcess::Status::Exited, 0},
        {"exit 3", Argv({"sh", "-c", "exit 3"}), ChildProcess::Status::Exited, 3},
        {"killed", Argv({"sh", "-c", "kill -9 $$"}), ChildProcess::Status::Signalled, SIGKILL},
        // An argument is one argument: no shell splits or expands it.
        {"no shell", Argv({"test", "a b", "=", "a b"}), ChildProcess::Status::Exited, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child;
        ASSERT_EQ(child.Spawn(c.argv), 0);
        const auto r = child.Wait(platform::INFINITE_WAIT);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(child.IsRunning());
    }
}

TEST(ChildProcessTest, AMissingProgramDoesNotStart)
{
    ChildProcess child;
    EXPECT_EQ(child.Spawn(Argv({"km7-no-such-program-here"})), ENOENT);
    EXPECT_FALSE(child.IsRunning());
}

TEST(ChildProcessTest, TimedOutChildIsKilledAndReaped)
{
    ChildProcess child;
    ASSERT_EQ(child.Spawn(Argv({"sleep", "5"})), 0);
    const int pid = child.Id();
    EXPECT_EQ(child.Wait(100).status, ChildProcess::Status::TimedOut);
    EXPECT_TRUE(IsListed(pid));
    EXPECT_TRUE(child.Kill());
    EXPECT_FALSE(child.IsRunning());
    EXPECT_FALSE(IsListed(pid));
}

TEST(ChildProcessTest, EndChildProcessTouchesOnlyOurChildren)
{
    int error = 0;
    EXPECT_FALSE(platform::EndChildProcess(1, 0, error));  // init is nobody's child
    EXPECT_EQ(error, ECHILD);

    ChildProcess child;
    ASSERT_EQ(child.Spawn(Argv({"sleep", "30"})), 0);
    const int pid = child.Release();
    EXPECT_TRUE(platform::EndChildProcess(pid, 5000, error));
    EXPECT_FALSE(IsListed(pid));
}

TEST(ChildProcessTest, ProcessListReadsNamesFromAProcTree)
{
    km7test::TempDir proc;
    auto add = [&](const char* pid, const std::string& stat, std::string cmdline) {
        std::filesystem::create_directories(proc / pid);
        km7test::WriteAllText(proc / pid / "stat", stat);
        km7test::WriteAllText(proc / pid / "cmdline", cmdline);
    };
    add("12", "12 (Heartwatch.exe) S 1 12 12 0", std::string("/opt/km7/Heartwatch.exe\0--quiet\0", 31));
    add("7", "7 (a) b) c) Z 3 7 7", "");
    add("30", "30 (kworker/0:1) I 2 0 0", "");
    std::filesystem::create_directories(proc / "self");
    std::filesystem::create_symlink("/usr/bin/env", proc / "12" / "exe");

    std::vector<platform::ProcessEntry> list;
    int error = 0;
    ASSERT_TRUE(platform::ListProcesses(list, error, proc.Path()));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].pid, 7);
    EXPECT_EQ(list[0].name, "a) b) c");
    EXPECT_TRUE(list[0].zombie);
    EXPECT_EQ(list[0].parentPid, 3);
    EXPECT_EQ(list[1].pid, 12);
    EXPECT_EQ(list[1].name, "env");
    EXPECT_EQ(list[1].commandName, "Heartwatch.exe");
    EXPECT_EQ(list[1].parentPid, 1);
    EXPECT_EQ(list[2].name, "kworker/0:1");
    EXPECT_EQ(list[2].commandName, "");

    EXPECT_FALSE(platform::ListProcesses(list, error, proc / "missing"));
    EXPECT_NE(error, 0);
}

TEST(ChildProcessTest, NamesMatchWithoutCaseAndExeEnding)
{
    struct Case {
        const char* process;
        const char* wanted;
        bool match;
    };
    const Case cases[] = {
        {"K2095_Heartwatch", "k2095_heartwatch.EXE", true}, {"heartwatch.exe", "Heartwatch", true},
        {"heartwatch", "heartwatch2", false},              {"", ".exe", false},
        {"watch", "heartwatch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.process) + " / " + c.wanted);
        EXPECT_EQ(platform::ProcessNameMatches(c.process, c.wanted), c.match);
    }
}

}  // namespace

TEST(ChildProcessTest, ADetachedChildIsReapedWhenItEnds)
{
    ChildProcess child;
    ASSERT_EQ(child.Spawn(Argv({"sh", "-c", "exit 3"})), 0);
    const int pid = child.Detach();
    EXPECT_FALSE(child.IsRunning());
    // Gone from the process table, not left as a zombie.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !std::filesystem::exists("/proc/" + std::to_string(pid));
        if (!gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(gone);
}
