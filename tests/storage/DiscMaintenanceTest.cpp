/*
 * Exercises the upkeep of instrument discs: pruning update files and project folders, running
 * command files, and checking, repairing and ejecting a volume. A test builds a DiscWorld, lays
 * out files in its temporary folder, calls a k6120 function and compares the files left, the
 * questions asked and the commands recorded. No program is started, since the fixture's runner
 * only notes the argument vector. Scripted answers and exit codes are used up in order, so they
 * must be queued before the call; when they run out, 0 is given.
 */
#include "DiscTestSupport.hpp"

#include "storage/DiscCheck.hpp"
#include "storage/DiscEject.hpp"
#include "storage/DiscMaintenance.hpp"
#include "storage/FileSystem.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace disctest;
using k6120::MSG_CUSTOM;
using k6120::MSG_NO;
using k6120::MSG_YES;

void MakeOld(const fs::path& path, int days)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
}

// The sort is needed because directory_iterator gives no fixed order. It compares bytes, so
// upper-case names come before lower-case ones in expected lists.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DiscMaintenanceTest, KeepsTheNewestUpdateFilesInCaseBlindOrder)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    // Twelve update files, nine .up3 and three .driver, plus one text file. Without regard to case
    // the names start A0, b1, B2, so a limit of 10 drops the first two. Byte order would start A0,
    // B2, b1 and drop B2 instead of b1, which the checks below would show.
    for (const char* name : {"b1.up3", "B2.up3", "c.up3", "d.up3", "e.up3", "f.up3", "g.up3", "h.up3", "i.up3",
                             "A0.driver", "j.driver", "k.driver", "keep.txt"}) {
        WriteFile(disc / name);
    }
    world.settings.maxUpdateFiles = 10;
    k6120::ClearFlashUpdates();
    const auto left = Names(disc);
    EXPECT_EQ(std::count(left.begin(), left.end(), "A0.driver"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "b1.up3"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "B2.up3"), 1);
    EXPECT_EQ(left.size(), 11u);  // ten updates and the text file

    WriteFile(disc / "z.up3");
    // A limit of 0 switches the pruning off: eleven update files and the text file stay.
    world.settings.maxUpdateFiles = 0;
    k6120::ClearFlashUpdates();
    EXPECT_EQ(Names(disc).size(), 12u);
}

TEST(DiscMaintenanceTest, HeadlessProgramKeepsItsOwnUpdateKind)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    WriteFile(disc / "a.up2");
    WriteFile(disc / "b.up3");
    world.settings.headless = true;
    std::vector<std::wstring> names;
    k6120::ListUpdateFiles(names);
    EXPECT_EQ(names, std::vector<std::wstring>{L"a.up2"});
}

// A FAT disc written on Windows holds upper-case names: their packages are listed too, and only
// the names that end in the extension after a dot.
TEST(DiscMaintenanceTest, UpdatePackagesAreListedWhateverTheCaseOfTheirExtension)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    for (const char* name : {"FW.UP3", "usb.DRIVER", "Net.Driver", "a.up3", "up3", "notes.txt", "x.up3.txt", "xup3"}) {
        WriteFile(disc / name);
    }
    fs::create_directories(disc / "folder.up3");
    std::vector<std::wstring> names;
    k6120::ListUpdateFiles(names);
    // The names keep their case from the disc but are sorted without regard to it; byte order
    // would put FW.UP3 before a.up3.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.up3", L"FW.UP3", L"Net.Driver", L"usb.DRIVER"}));
}

// Builds the app folder of a removable disc with one project folder of each kind.
struct ProjectWorld {
    DiscWorld world;
    fs::path app;

    ProjectWorld()
    {
        app = world.AddVolume({"KMx_DISC", "sdb1", "d"}) / "KM7analyser";
        // The empty error.km7 marks a project as damaged; the folder is offered although its files
        // are brand new.
        WriteFile(app / "a_damaged" / "error.km7", "");
        WriteFile(app / "a_damaged" / "script");
        WriteFile(app / "b_noscript" / "info");  // new folder without "script": not ours to judge
        WriteFile(app / "c_oldexport" / "script.km7", "");
        WriteFile(app / "c_oldexport" / "script");
        // Only "script" is aged. The script.km7 beside it stays new, so the folder counts as stale
        // only if "script" gives its age.
        MakeOld(app / "c_oldexport" / "script", 40);
        WriteFile(app / "d_oldforeign" / "script");  // old, but not an export of this system
        MakeOld(app / "d_oldforeign" / "script", 40);
        WriteFile(app / "e_newexport" / "script.km7", "");
        WriteFile(app / "e_newexport" / "script");
    }
};

TEST(DiscMaintenanceTest, OnlyDamagedAndStaleExportsAreOfferedAndOnlyYesDeletes)
{
    ProjectWorld p;
    p.world.Answer({MSG_YES, MSG_NO});
    bool stop = false;
    // The limit is in seconds: 30 days are 2,592,000, and the 40-day-old script at 3,456,000 is
    // past it. The questions show the name given here, not the folder's own KM7analyser.
    k6120::DeleteOldProjectFolders(Wide(p.app), 30LL * 24 * 3600, L"Analyzer", stop);
    EXPECT_FALSE(stop);
    const auto questions = p.world.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].heading, L"Delete \"Analyzer/a_damaged\" from KM9_DISC?");
    EXPECT_EQ(questions[0].buttons, MSG_YES | MSG_NO | MSG_CUSTOM);
    EXPECT_EQ(questions[0].customLabel, L"Skip All");
    EXPECT_EQ(questions[1].heading, L"Delete \"Analyzer/c_oldexport\" from KM9_DISC?");
    EXPECT_NE(questions[1].message.find(L"KM9_DISC will not delete"), std::wstring::npos);
    EXPECT_EQ(Names(p.app), (std::vector<std::string>{"b_noscript", "c_oldexport", "d_oldforeign", "e_newexport"}));
}

TEST(DiscMaintenanceTest, NoAnswerDeletesNothingAndSkipAllStops)
{
    {
        ProjectWorld p;  // no message box: nothing is deleted
        bool stop = false;
        k6120::DeleteOldProjectFolders(Wide(p.app), 30LL * 24 * 3600, L"Analyzer", stop);
        EXPECT_EQ(Names(p.app).size(), 5u);
    }
    {
        ProjectWorld p;
        // MSG_CUSTOM is the Skip All button. If the run went on to c_oldexport all the same, the
        // Yes queued behind it would delete that folder.
        p.world.Answer({MSG_CUSTOM, MSG_YES});
        bool stop = false;
        k6120::DeleteOldProjectFolders(Wide(p.app), 30LL * 24 * 3600, L"Analyzer", stop);
        EXPECT_TRUE(stop);
        EXPECT_EQ(p.world.Questions().size(), 1u);
        EXPECT_EQ(Names(p.app).size(), 5u);
    }
}

TEST(DiscMaintenanceTest, ObsoleteProjectsAreNotClearedOnFixedDiscsOrTheFallback)
{
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "fallback folder" : "fixed volume");
        DiscWorld world;
        fs::path disc = world.Fallback();
        if (!fallback) {
            disc = world.AddVolume({"KMx_DISC", "sda1", "d", false});
        }
        // error.km7 makes the project a candidate and the queued Yes would confirm its deletion,
        // so it survives only if no question is asked.
        WriteFile(disc / "KM7analyser" / "x" / "error.km7", "");
        world.settings.obsoleteProjectSpace = 90;
        world.Answer({MSG_YES});
        k6120::ClearFlashUpdates();
        EXPECT_TRUE(world.Questions().empty());
        EXPECT_TRUE(fs::exists(disc / "KM7analyser" / "x"));
    }
}

TEST(DiscMaintenanceTest, ObsoleteProjectsOfARemovableDiscShortOfSpaceAreOffered)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    ASSERT_TRUE(k6120::GetDiskSpace(Wide(disc), freeBytes, totalBytes));
    // The free share is that of the real file system under the temporary folder, which the test
    // cannot set. The threshold used below is 90 percent, and skipping from 0.89 leaves a margin
    // of one point. With 45 of 50 GB free the share is 0.9 and the test is skipped.
    if (static_cast<double>(freeBytes) / static_cast<double>(totalBytes) >= 0.89) {
        GTEST_SKIP() << "the test volume has too much free space to be short of it";
    }
    WriteFile(disc / "KM7route" / "x" / "error.km7", "");
    world.settings.obsoleteProjectSpace = 90;
    world.Answer({MSG_YES});
    k6120::ClearFlashUpdates();
    ASSERT_EQ(world.Questions().size(), 1u);
    EXPECT_EQ(world.Questions()[0].heading, L"Delete \"Route/x\" from KM9_DISC?");
    EXPECT_FALSE(fs::exists(disc / "KM7route" / "x"));
}

TEST(DiscMaintenanceTest, SettingsAreClampedAsWhenLoaded)
{
    DiscWorld world;
    world.settings.obsoleteProjectDays = 3;
    world.settings.obsoleteProjectSpace = 5;
    // The fixture hands out its settings unchanged, so the clamping shows in what GetDiscSettings
    // returns: 3 days become 5, and 5 percent becomes 10.
    EXPECT_EQ(k6120::GetDiscSettings().obsoleteProjectDays, 5);
    EXPECT_EQ(k6120::GetDiscSettings().obsoleteProjectSpace, 10);
    world.settings.obsoleteProjectSpace = 95;
    EXPECT_EQ(k6120::GetDiscSettings().obsoleteProjectSpace, 90);
}

TEST(DiscMaintenanceTest, CommandFilesDoNotRunUnlessAllowed)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    WriteFile(disc / "OnStartup1.sh", "echo hi");
    world.Answer({MSG_NO});
    k6120::ExecuteFlashCommands(k6120::STARTUP_COMMAND_PATTERN);
    EXPECT_TRUE(world.Commands().empty());
    // Only the deletion is offered (and declined).
    ASSERT_EQ(world.Questions().size(), 1u);
    EXPECT_EQ(world.Questions()[0].heading, L"Delete \"OnStartup1.sh\"?");
    EXPECT_TRUE(fs::exists(disc / "OnStartup1.sh"));
}

TEST(DiscMaintenanceTest, AllowedCommandFileRunsWithAnArgumentVector)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    // Spaces, a semicolon, a tilde and a command substitution in one name. A shell command line
    // would split and expand it; as one element of the argument vector it must arrive unchanged.
    const std::string hostile = "OnButton x; rm -rf ~ $(id).sh";
    WriteFile(disc / hostile, "exit 3");
    WriteFile(disc / "OnButtonOther.txt", "");
    world.settings.allowDiscCommands = true;
    // The file's own "exit 3" is never run; the fake runner reports this code, and the second
    // question shows it.
    world.ExitCodes({3});
    world.Answer({MSG_YES, MSG_YES, MSG_YES});
    k6120::ExecuteFlashCommands(k6120::BUTTON_COMMAND_PATTERN);
    const auto commands = world.Commands();
    ASSERT_EQ(commands.size(), 1u);
    const std::vector<std::wstring> expected = {L"/bin/sh", Wide(disc / hostile), Wide(disc), Wide(world.Data()),
                                                Wide(world.Base())};
    EXPECT_EQ(commands[0], expected);
    const auto questions = world.Questions();
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(Narrow(questions[0].heading), "Execute \"" + hostile + "\"?");
    EXPECT_EQ(Narrow(questions[1].heading), "\"" + hostile + "\" returned 3");
    EXPECT_EQ(Narrow(questions[2].heading), "Delete \"" + hostile + "\"?");
    EXPECT_FALSE(fs::exists(disc / hostile));
}

TEST(DiscMaintenanceTest, CommandFileLinkOrDeclinedRunIsNotExecuted)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    WriteFile(world.Root() / "elsewhere.sh", "");
    // The name matches the pattern, but the entry is a link to a file outside the disc. It is
    // offered for deletion only, even though commands are allowed.
    fs::create_symlink(world.Root() / "elsewhere.sh", disc / "OnStartupA.sh");
    WriteFile(disc / "OnStartupB.sh", "");
    world.settings.allowDiscCommands = true;
    world.Answer({MSG_NO, /* delete A */ MSG_NO, /* run B */ MSG_NO, /* delete B */ MSG_NO});
    k6120::ExecuteFlashCommands(k6120::STARTUP_COMMAND_PATTERN);
    EXPECT_TRUE(world.Commands().empty());
    const auto questions = world.Questions();
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0].heading, L"Delete \"OnStartupA.sh\"?");
    EXPECT_EQ(questions[1].heading, L"Execute \"OnStartupB.sh\"?");
}

TEST(DiscMaintenanceTest, UnfinishedRecordFoldersAreRemovedWhole)
{
    DiscWorld world;
    const auto recorder = world.Data() / "KM7recorder";
    // A "tmp" folder inside a record marks it as unfinished; the header beside it does not save
    // it, so r1 goes whole.
    WriteFile(recorder / "r1" / "tmp" / "part");
    WriteFile(recorder / "r1" / "header");
    WriteFile(recorder / "r2" / "header");
    WriteFile(recorder / "tmp");  // a plain file named tmp is no record folder
    k6120::DeleteTmpRecordFolders(Wide(recorder));
    EXPECT_EQ(Names(recorder), (std::vector<std::string>{"r2", "tmp"}));
}

TEST(DiscMaintenanceTest, OlderThanIsStrictAndPruneKeepsImports)
{
    DiscWorld world;
    const auto a = world.Root() / "A";
    const auto b = world.Root() / "B";
    WriteFile(a / "p1" / "script");
    WriteFile(a / "p2" / "script.vondra");
    WriteFile(a / "p3" / "script");
    WriteFile(b / "p3" / "script");
    // A folder of the first path goes when the second has none of that name, unless it holds
    // script.vondra. So p1 is removed, p2 stays for its marker and p3 for its namesake.
    k6120::PruneFoldersNotIn(Wide(a), Wide(b));
    EXPECT_EQ(Names(a), (std::vector<std::string>{"p2", "p3"}));

    // The time is read back from the file and serves as "now" with an offset, so the clock plays
    // no part. With a limit of 10 seconds, an age of 10 is not older and 11 is.
    const std::int64_t written = k6120::FileTimeToUnixSeconds(k6120::FileLastWriteTime(Wide(a / "p3" / "script")));
    EXPECT_FALSE(k6120::IsOlderThan(Wide(a / "p3" / "script"), written + 10, 10));
    EXPECT_TRUE(k6120::IsOlderThan(Wide(a / "p3" / "script"), written + 11, 10));
    EXPECT_FALSE(k6120::IsOlderThan(Wide(a / "none"), written + 11, 10));
}

// ---- check and eject, with a fake process runner ----

TEST(DiscCheckTest, EmptyPathStartsNothing)
{
    DiscWorld world;
    int code = -1;
    EXPECT_FALSE(k6120::RunChkDsk(L"", false, code));
    EXPECT_TRUE(world.Commands().empty());
    ASSERT_EQ(world.Questions().size(), 1u);
    EXPECT_EQ(world.Questions()[0].heading, L"ChkDsk Error:\nbad argument");
}

struct CheckCase {
    const char* name;
    std::vector<int> exitCodes;  // check, then unmount, repair, mount
    std::size_t commandCount;
    const wchar_t* message;  // nullptr: none
};

TEST(DiscCheckTest, CheckRepairsOnlyWhenProblemsWereFound)
{
    // fsck answers 0 for no errors, 1 for errors corrected, 4 for errors left and 8 for a failure
    // of its own. Only the 4 leads on to a repair here. In "not fixed" the codes read: errors
    // found, unmounted, errors still left, mounted again.
    const CheckCase cases[] = {
        {"clean", {0}, 1, nullptr},
        {"fixed", {4, 0, 1, 0}, 4, L"KM9_DISC errors found and fixed"},
        {"not fixed", {4, 0, 4, 0}, 4, L"KM9_DISC errors could not be fixed\nPlease format KM9_DISC"},
        {"checker broken", {8}, 1, L"KM7ChkDsk Error:\ncannot call chkdsk.exe"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        DiscWorld world;
        const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
        for (int e : c.exitCodes) {
            // ExitCodes takes an initializer list, which cannot be made from a vector, so the
            // codes are queued one by one.
            world.ExitCodes({e});
        }
        k6120::CheckAndRepairDisc(Wide(disc));
        const auto commands = world.Commands();
        ASSERT_EQ(commands.size(), c.commandCount);
        const std::wstring device = Wide(world.Root() / "dev" / "sdb1");
        EXPECT_EQ(commands[0], (std::vector<std::wstring>{L"/sbin/fsck", L"-n", device}));
        // The order matters: -p changes the file system, so the volume must be unmounted first,
        // and the mount at the end gives the disc back even when the repair failed.
        if (c.commandCount == 4) {
            EXPECT_EQ(commands[1][1], L"unmount");
            EXPECT_EQ(commands[2], (std::vector<std::wstring>{L"/sbin/fsck", L"-p", device}));
            EXPECT_EQ(commands[3][1], L"mount");
        }
        const auto questions = world.Questions();
        if (c.message == nullptr) {
            EXPECT_TRUE(questions.empty());
        } else {
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].heading, c.message);
        }
    }
}

TEST(DiscCheckTest, RepairIsNotRunWhenTheVolumeCannotBeUnmounted)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    world.ExitCodes({4, 1, 32});  // problems; udisks refuses; umount refuses
    k6120::CheckAndRepairDisc(Wide(disc));
    for (const auto& command : world.Commands()) {
        EXPECT_NE(command.at(1), L"-p");
    }
    const auto questions = world.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].heading, L"KM9_DISC errors could not be fixed\nPlease format KM9_DISC");
}

TEST(DiscEjectTest, UnmountsThenPowersOff)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    EXPECT_TRUE(k6120::EjectDrive(Wide(disc)));
    const auto commands = world.Commands();
    ASSERT_EQ(commands.size(), 2u);
    const std::wstring device = Wide(world.Root() / "dev" / "sdb1");
    EXPECT_EQ(commands[0], (std::vector<std::wstring>{L"/usr/bin/udisksctl", L"unmount", L"--no-user-interaction",
                                                      L"-b", device}));
    EXPECT_EQ(commands[1][1], L"power-off");
}

TEST(DiscEjectTest, RefusedUnmountOrUnknownVolumeAnswersFalse)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    world.ExitCodes({1, 32});  // udisks and umount both refuse (volume busy)
    EXPECT_FALSE(k6120::EjectDrive(Wide(disc)));
    EXPECT_EQ(world.Commands().size(), 2u);
    // The second attempt, umount, gets the mount point, while udisksctl is given the device. No
    // third command follows: a busy volume is not powered off.
    EXPECT_EQ(world.Commands()[1], (std::vector<std::wstring>{L"/bin/umount", Wide(disc)}));

    // No volume is mounted at this path, so nothing is started and the count stays at the two
    // commands above.
    EXPECT_FALSE(k6120::EjectDrive(Wide(world.Root() / "media" / "nothing")));
    EXPECT_EQ(world.Commands().size(), 2u);
}

}  // namespace
