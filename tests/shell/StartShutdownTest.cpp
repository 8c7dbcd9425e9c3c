#include "ProgramRunner.hpp"
#include "shell/CKM7App.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Workdir(const fs::path& root) { return "/workdir:" + root.string(); }

// The program's own numbered log of the work root (its name begins with the run's number).
std::string ProgramLogText(const fs::path& root)
{
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / "data" / "KM7log", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) && name.ends_with(".log") &&
            name.find("(usb)") == std::string::npos) {
            text += shelltest::ReadFile(entry.path());
        }
    }
    return text;
}

// The line acqcore logs once it holds the instance lock and starts its online part.
constexpr const char* kOnlineStarted = "Set priority";
// The batch runner's status for a run without a record path.
constexpr int BATCH_RECORD_PATH_EMPTY = 1;

// A relative $XDG_RUNTIME_DIR cannot hold the lock file (it would name a folder of wherever the
// program starts): it is passed over, and the log says so and where the file goes instead.
TEST(StartShutdownTest, ARelativeRuntimeFolderIsPassedOverWithALogLine)
{
    km7test::TempDir dir;
    ResetAppLogForTest();
    appLog.Open(km7test::WidePath(dir / "app.log"), 100000, 2);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedText = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    const fs::path folder = CKM7App::DefaultLockFolder();
    if (saved != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", savedText.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    appLog.CloseFile();
    std::string log;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        log += shelltest::ReadFile(entry.path());
    }
    ResetAppLogForTest();
    EXPECT_NE(folder, fs::path("relative/dir"));
    EXPECT_NE(log.find("$XDG_RUNTIME_DIR \"relative/dir\" is not an absolute path: the lock file goes to " +
                       (folder.empty() ? std::string("no folder") : folder.string())),
              std::string::npos)
        << log;
}

// One program holds the lock; a second desktop or server start is refused, while a batch run
// ("proj:") runs beside it and ends with the batch status. Then SIGTERM ends the first one
// cleanly.
TEST(StartShutdownTest, ASecondInstanceIsRefusedWhileABatchRunsBesideIt)
{
    km7test::TempDir dir;
    const fs::path locks = dir / "locks";
    fs::create_directories(locks);
    shelltest::RunningProgram first("acqcore", {Workdir(dir / "first")}, locks, dir / "first.err");
    ASSERT_TRUE(shelltest::WaitForLogText(dir / "first", kOnlineStarted, 30s));

    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> extra;
        int exitCode;
        bool refused;
    };
    const Case cases[] = {
        {"second desktop", "vibdesk", {}, 0, true},
        // A shot that could not be taken is a failed run.
        {"second desktop with a shot", "vibdesk", {"--shot", (dir / "refused.png").string()}, 1, true},
        {"second server", "acqcore", {}, 1, true},
        // A batch without a record path ends with the runner's "Record path empty" status.
        {"desktop batch", "vibdesk", {"-proj:/nowhere/project", "/id:3"}, BATCH_RECORD_PATH_EMPTY, false},
        {"server batch", "acqcore", {"/proj:/nowhere/project"}, BATCH_RECORD_PATH_EMPTY, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir / ("run" + std::to_string(++n));
        std::vector<std::string> arguments{Workdir(root)};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const fs::path err = dir / ("run" + std::to_string(n) + ".err");
        EXPECT_EQ(shelltest::RunToEnd(c.program, arguments, locks, err), c.exitCode);
        const std::string text = "Another instance of the application is already running";
        EXPECT_EQ(shelltest::ReadFile(err).find(text) != std::string::npos, c.refused);
        EXPECT_EQ(shelltest::LogText(root).find(text) != std::string::npos, c.refused);
        // A refused start ends before the main part and its shut-down.
        EXPECT_EQ(shelltest::LogText(root).find("App Endpoint") != std::string::npos, false);
    }
    EXPECT_FALSE(fs::exists(dir / "refused.png"));

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30s), 0);
    const std::string log = shelltest::LogText(dir / "first");
    ASSERT_NE(log.find("App Endpoint"), std::string::npos);
    // The run's last line of the program's own log (the supervisor's "alive.log" lies beside it).
    const std::string own = ProgramLogText(dir / "first");
    EXPECT_EQ(own.find("App Endpoint"), own.rfind(';') + 1);
    EXPECT_NE(log.find("Version: "), std::string::npos);
    EXPECT_NE(log.find("uptime = "), std::string::npos);

    // The lock went with the first program: the next start runs.
    EXPECT_EQ(shelltest::RunToEnd("vibdesk", {Workdir(dir / "after")}, locks), 0);
    EXPECT_NE(shelltest::LogText(dir / "after").find("App Endpoint"), std::string::npos);
}

TEST(StartShutdownTest, AFatalSignalLeavesADumpWithTheSignalAndABacktrace)
{
    km7test::TempDir dir;
    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path())}, shelltest::PrivateLockFolder(),
                                      dir / "err");
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), kOnlineStarted, 30s));
    program.Signal(SIGSEGV);
    // The default action follows the report, so the program still dies of the signal.
    EXPECT_EQ(program.Wait(30s), 128 + SIGSEGV);
    const std::string dump = shelltest::ReadFile(dir / "data" / "KM7log" / "dump.dmp");
    EXPECT_NE(dump.find("signal: 11 (SIGSEGV)"), std::string::npos) << dump;
    const std::size_t trace = dump.find("backtrace:\n");
    ASSERT_NE(trace, std::string::npos);
    EXPECT_NE(dump.find("acqcore", trace), std::string::npos) << dump;  // frames of the program itself
    EXPECT_NE(dump.find("*** end of report"), std::string::npos);
    // The open log gets the same report.
    EXPECT_NE(shelltest::LogText(dir.Path()).find("signal: 11 (SIGSEGV)"), std::string::npos);
}

// Sets a file's last-write time to `age` before now.
void Age(const fs::path& path, std::chrono::seconds age)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// 600 log files of staggered ages within 100 days leave the newest so that the folder holds 250
// entries; what is older than 100 days goes, in sub-folders too.
TEST(StartShutdownTest, TheStartTrimsTheLogFolder)
{
    km7test::TempDir dir;
    const fs::path logs = dir / "data" / "KM7log";
    fs::create_directories(logs / "old");
    constexpr int kFiles = 600;
    constexpr auto kDay = std::chrono::seconds(86400);
    std::vector<std::pair<std::chrono::seconds, std::string>> byAge;
    for (int i = 0; i < kFiles; ++i) {
        // Ages from 1 hour to 99 days, in an order unrelated to the names.
        const int rank = (i * 7 + 13) % kFiles;  // 7 and 600 share no factor: a permutation
        const auto age = std::chrono::seconds(3600) + rank * (99 * kDay - std::chrono::seconds(3600)) / kFiles;
        const std::string name = "run_" + std::to_string(i) + ".log";
        km7test::WriteAllText(logs / name, "x");
        Age(logs / name, age);
        byAge.emplace_back(age, name);
    }
    km7test::WriteAllText(logs / "ancient.log", "x");
    Age(logs / "ancient.log", 150 * kDay);
    km7test::WriteAllText(logs / "old" / "stale.txt", "x");
    Age(logs / "old" / "stale.txt", 120 * kDay);
    km7test::WriteAllText(logs / "old" / "recent.txt", "x");
    Age(logs / "old" / "recent.txt", 2 * kDay);

    ASSERT_EQ(shelltest::RunToEnd("vibdesk", {Workdir(dir.Path())}), 0);

    EXPECT_FALSE(fs::exists(logs / "old" / "stale.txt"));
    EXPECT_TRUE(fs::exists(logs / "old" / "recent.txt"));
    EXPECT_FALSE(fs::exists(logs / "ancient.log"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(logs)) {
        ++entries;
    }
    EXPECT_EQ(entries, LOG_KEEP_LOW_COUNT);
    // The files that stayed are exactly the newest ones.
    std::sort(byAge.begin(), byAge.end());
    std::size_t kept = 0;
    for (const auto& [age, name] : byAge) {
        kept += fs::exists(logs / name) ? 1 : 0;
    }
    ASSERT_GT(kept, 0u);
    for (std::size_t i = 0; i < byAge.size(); ++i) {
        SCOPED_TRACE(byAge[i].second);
        EXPECT_EQ(fs::exists(logs / byAge[i].second), i < kept);
    }
}

}  // namespace
