/*
 * Checks what the program does around the end of a run: which arguments a restart passes on, who
 * is started or asked after the main part returns, and how the log folder is kept. The fixture
 * runs CKM7App in the test's own process with a lambda as its main part; the lambda files a
 * request through GetAppRequests, and recording callbacks take the place of the program starter
 * and the session command. Requests, paths and the log belong to the whole process, so the fixture
 * resets them around each test. The remaining tests call the argument, waiting-time and log-folder
 * functions directly.
 */
#include "platform/InstanceLock.hpp"
#include "platform/Process.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7App.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SystemServices.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(EndOfRunTest, TheRestartKeepsEveryArgumentButTheBatchSwitch)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> arguments;
        std::vector<std::wstring> kept;
    };
    // A match needs the mark, lower case and the colon: "proj:plain" has no mark, "/project:x" has
    // no colon after "proj" and "/PROJ:x" differs in case, so all three stay. The order of the
    // kept arguments is compared too.
    const Case cases[] = {
        {"none", {}, {}},
        {"work folder kept", {L"/workdir:/data/Měření", L"-record:a.rec"}, {L"/workdir:/data/Měření", L"-record:a.rec"}},
        {"proj: with either mark", {L"/proj:p", L"-proj:", L"/id:3", L"proj:plain"}, {L"/id:3", L"proj:plain"}},
        {"only the prefix counts", {L"/project:x", L"/PROJ:x"}, {L"/project:x", L"/PROJ:x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RestartArguments(c.arguments), c.kept);
    }
}

TEST(EndOfRunTest, AcqcoreWaitsAfterAnEarlyStartOnly)
{
    EXPECT_EQ(BootSettleWaitMs(0), BOOT_SETTLE_WAIT_MS);
    // The wait is all or nothing: one millisecond below the limit still gives the full wait, not
    // the remaining millisecond.
    EXPECT_EQ(BootSettleWaitMs(29999), BOOT_SETTLE_WAIT_MS);
    EXPECT_EQ(BootSettleWaitMs(30000), 0u);
    // The low 32 bits of this value are zero, so an uptime cut to 32 bits would look like a fresh
    // boot and give the full wait.
    EXPECT_EQ(BootSettleWaitMs(1ULL << 40), 0u);
}

// The run of vibdesk in this process with a main window that asks for the end given; what the
// end of the run starts is recorded instead of run.
class EndOfRunFixture : public testing::Test {
protected:
    void SetUp() override { ResetAppRequestsForTest(); }
    // Runs before the temporary folders are destroyed, so that the log and the paths no longer
    // point into them when they go.
    void TearDown() override
    {
        ResetAppRequestsForTest();
        ResetAppLogForTest();
        ResetPathsForTest();
    }

    // Finds out by trying to take the lock with a local object that is gone on return. This works
    // from inside the same process because a second Acquire on the same name and folder is refused
    // while the app holds the first.
    bool LockIsFree()
    {
        platform::InstanceLock probe;
        return probe.Acquire(INSTANCE_LOCK_NAME, m_locks.Path()) == platform::InstanceLock::Result::Acquired;
    }

    km7test::TempDir m_dir;
    // A lock folder of the test's own keeps it apart from a program running on the same machine.
    km7test::TempDir m_locks;
};

TEST_F(EndOfRunFixture, ARestartStartsTheProgramAgainOnceTheLockIsFree)
{
    std::vector<std::wstring> started;
    // Both flags start as the failing answer, so a callback that is not reached fails the test.
    bool lockFreeAtStart = false;
    bool lockHeldInMainWindow = false;
    CKM7App app(CKM7App::Program::Desk);
    app.SetInstanceLockFolder(m_locks.Path());
    app.SetMainPart([&] {
        lockHeldInMainWindow = !LockIsFree();
        // This only files the request; the start itself follows after the main part has returned.
        GetAppRequests().restart = true;
        return 0;
    });
    app.SetProgramStarter([&](std::span<const std::wstring> argv) {
        // Copied, because the span is a view of the caller's strings.
        started.assign(argv.begin(), argv.end());
        lockFreeAtStart = LockIsFree();
        return true;
    });
    const std::wstring workdir = L"/workdir:" + platform::Utf8ToWide((m_dir / "Měření").string());
    EXPECT_FALSE(app.InitInstance({workdir, L"/proj:", L"-record:a.rec"}));
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(lockHeldInMainWindow);
    EXPECT_TRUE(lockFreeAtStart);
    // The program's path plus the two kept arguments; "/proj:" is dropped. A different count stops
    // the test before the elements are read.
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(fs::path(platform::WideToUtf8(started[0])), platform::ProgramFilePath());
    EXPECT_EQ(started[1], workdir);
    EXPECT_EQ(started[2], L"-record:a.rec");
}

// The start lines begin every file the log's ring turns to later: a run that logs much still
// shows what started when and where it keeps its data.
TEST_F(EndOfRunFixture, EveryNewLogFileBeginsWithTheStartLines)
{
    std::vector<std::string> firstLines;
    CKM7App app(CKM7App::Program::Desk);
    app.SetInstanceLockFolder(m_locks.Path());
    app.SetMainPart([&] {
        // The same log in files of five lines, so that it turns over soon.
        const ProgramPaths& paths = GetPaths();
        const std::wstring log = paths.logFolder + L"/" + paths.logBaseName + L".log";
        appLog.Open(log, 5, 2, true, "L");
        // Twelve lines do not fit in a file of five, so the log turns over at least once before
        // the file is read.
        for (int n = 0; n < 12; ++n) {
            appLog.WriteFormatted(0, L"line %d", n);
        }
        // Read while the main part still runs, so that lines written at the end of the run cannot
        // move the log on to another file first.
        std::ifstream in(platform::WideToUtf8(appLog.CurrentFile()));
        std::string line;
        while (firstLines.size() < 4 && std::getline(in, line)) {
            firstLines.push_back(line);
        }
        return 0;
    });
    app.InitInstance({L"/workdir:" + m_dir.Wide()});
    ASSERT_EQ(firstLines.size(), 4u);
    EXPECT_NE(firstLines[0].find(";Rariro Zodovedi started..."), std::string::npos) << firstLines[0];
    EXPECT_NE(firstLines[1].find(";Version: "), std::string::npos) << firstLines[1];
    EXPECT_NE(firstLines[2].find(";Work root: " + m_dir.Path().string()), std::string::npos) << firstLines[2];
    // The number is left open, since it depends on where the log turned over.
    EXPECT_NE(firstLines[3].find(";line "), std::string::npos) << firstLines[3];
}

TEST_F(EndOfRunFixture, ALogOffAsksTheSessionManagerAndNothingIsRestarted)
{
    std::vector<std::wstring> sessionCommand;
    // The registration is held in a local for the whole test, so the log-off is recorded and does
    // not reach the real session.
    auto runner = utils::RegisterSessionCommandRunner([&](std::span<const std::wstring> argv) {
        sessionCommand.assign(argv.begin(), argv.end());
        return true;
    });
    bool restarted = false;
    CKM7App app(CKM7App::Program::Desk);
    app.SetInstanceLockFolder(m_locks.Path());
    app.SetMainPart([] {
        GetAppRequests().logOff = true;
        return 0;
    });
    app.SetProgramStarter([&](std::span<const std::wstring>) { return restarted = true; });
    app.InitInstance({L"/workdir:" + m_dir.Wide()});
    EXPECT_FALSE(restarted);
    EXPECT_EQ(sessionCommand, utils::LogOffCommand());
    // The lock is already free after InitInstance alone, without a call to ExitInstance.
    EXPECT_TRUE(LockIsFree());
}

// The clean-up's byte limits: above the high mark the oldest go until the low mark holds, a
// folder counting with its whole tree.
TEST(LogFolderTest, TooManyBytesAreTrimmedOldestFirst)
{
    km7test::TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    const auto write = [&](const fs::path& path, std::size_t bytes, int hoursOld) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the write is finished
        // before the next line sets the file's time.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        fs::last_write_time(path, now - std::chrono::hours(hoursOld));
    };
    write(dir / "a.log", 400, 50);
    write(dir / "tree" / "inner.log", 300, 1);
    // Set after the inner file is made, because adding an entry renews the folder's own time.
    fs::last_write_time(dir / "tree", now - std::chrono::hours(40));
    write(dir / "b.log", 200, 30);
    write(dir / "c.log", 100, 20);
    write(dir / "d.log", 100, 10);
    // 1100 bytes in 5 entries: above 1000, so down to 450: a (400) and the tree (300) go.
    CleanLogFolder(dir.Wide(), 250, 500, 450, 1000, LOG_KEEP_AGE_SPAN, platform::GetSystemTimeAsFileTime());
    // After a.log 700 bytes are left, still above 450, and after the tree 400. Were the tree dated
    // by its one-hour-old file, b.log and c.log would go in its place.
    EXPECT_FALSE(fs::exists(dir / "a.log"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "b.log"));
    EXPECT_TRUE(fs::exists(dir / "c.log"));
    EXPECT_TRUE(fs::exists(dir / "d.log"));

    // Within both high marks nothing of the folder itself goes, however old.
    write(dir / "e.log", 10, 24 * 200);
    // Now 410 bytes in 4 entries, under the high marks of 1000 and 500. The low marks of 1 would
    // empty almost the whole folder if they were applied without that check.
    CleanLogFolder(dir.Wide(), 1, 500, 1, 1000, LOG_KEEP_AGE_SPAN, platform::GetSystemTimeAsFileTime());
    EXPECT_TRUE(fs::exists(dir / "e.log"));
}

TEST(LogFolderTest, TheUsbLogIsNeverWrittenOverAnExistingOne)
{
    km7test::TempDir dir;
    // Stands in for the system's device tree; it holds one device with two attribute files, and
    // the attributes left out appear as empty quotes in the expected line.
    km7test::TempDir sys;
    fs::create_directories(sys / "bus" / "usb" / "devices" / "usb1");
    std::ofstream(sys / "bus" / "usb" / "devices" / "usb1" / "idVendor") << "1d6b\n";
    std::ofstream(sys / "bus" / "usb" / "devices" / "usb1" / "idProduct") << "0002\n";
    WriteUsbLog(dir.Wide(), L"0000000007_run", sys.Path());
    const fs::path log = dir / "0000000007_run_(usb).log";
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "usb1 1d6b:0002 \"\" \"\" serial \"\" drivers:\r\n");
    // Different content marks the file, so a second write under the same name would show.
    std::ofstream(log, std::ios::binary) << "kept";
    WriteUsbLog(dir.Wide(), L"0000000007_run", sys.Path());
    std::ifstream again(log, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), "kept");
}

}  // namespace
