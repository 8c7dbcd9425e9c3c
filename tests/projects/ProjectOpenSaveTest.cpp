/*
 * Checks how a project is saved, locked, opened, recovered, copied and described on disc. The
 * fixture builds a route and saves it as "p" in a temporary folder; the tests then remove, damage
 * or lock files there and open the folder with a fresh project object. The tree is compared
 * through its shape, a list of id, parent, level and name per record. Many tests call Save again
 * first, because the fixture's SaveTo counts as the first save and they rely on the backup being
 * in place after the second.
 */
#include "storage/FileErrorCode.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using km7projtest::Shape;
using km7projtest::ShapeOnDisc;
using namespace k6120;

// Gives each test a saved route and, in saved, the shape it had at that moment, which later opens
// are compared with.
class ProjectOpenSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        km7projtest::BuildRoute(project);
        fs::create_directories(dir / "p");
        ASSERT_EQ(project.SaveTo(dir.Wide(), L"p"), 0);
        saved = Shape(project);
    }
    fs::path P(std::string_view name) const { return dir / "p" / name; }

    km7test::TempDir dir;
    ProjectAnalyser project;
    std::vector<std::string> saved;
};

TEST_F(ProjectOpenSaveTest, TwoSavesLeaveScriptAndBackupAlike)
{
    ASSERT_EQ(project.Save(), 0);
    // The tree did not change between the fixture's save and this one, so script and backup must
    // match byte for byte.
    EXPECT_EQ(km7test::ReadAllBytes(P("script")), km7test::ReadAllBytes(P("script.backup")));
    EXPECT_FALSE(fs::exists(P("script.tmp")));
    EXPECT_TRUE(project.IsSaved());
    EXPECT_FALSE(project.IsTreeChanged());

    // A project that was never opened or saved has no folder to write to.
    ProjectAnalyser unbound;
    EXPECT_EQ(unbound.Save(), FileErrorCode::FileNotSpecified);
}

TEST_F(ProjectOpenSaveTest, LockRefusesOpenUnlessSkipped)
{
    ASSERT_EQ(project.CreateLock(), 0);
    // The lock is not counted per owner: the object that holds it is refused a second one as well.
    EXPECT_EQ(project.CreateLock(), FileErrorCode::ProjectLocked);
    ProjectAnalyser other;
    EXPECT_EQ(other.Open(dir.Wide(), L"p"), FileErrorCode::ProjectLocked);
    // A refused open leaves the object closed and empty, so it can be used again for the next
    // call.
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.Count(), 0u);
    // The third argument skips the lock check; the lock itself is still there.
    EXPECT_EQ(other.Open(dir.Wide(), L"p", true), 0);
    EXPECT_EQ(Shape(other), saved);
    ASSERT_EQ(project.RemoveLock(), 0);
    // Removing a lock that is already gone counts as success.
    EXPECT_EQ(project.RemoveLock(), 0);
    EXPECT_FALSE(project.IsLocked());
}

TEST_F(ProjectOpenSaveTest, MissingScriptIsRestoredFromTheBackup)
{
    ASSERT_EQ(project.Save(), 0);
    fs::remove(P("script"));
    ProjectAnalyser other;
    ASSERT_EQ(other.Open(dir.Wide(), L"p"), 0);
    EXPECT_EQ(Shape(other), saved);
    EXPECT_TRUE(other.WasRecovered());
    EXPECT_TRUE(fs::exists(P("script")));
    // The backup must still be there after the restore, ready for another failure.
    EXPECT_TRUE(fs::exists(P("script.backup")));
}

// Every failed open keeps its damaged script under a name of its own, and the backup stays for
// the next failure.
TEST_F(ProjectOpenSaveTest, RepeatedRecoveryNeverDestroysADamagedScript)
{
    ASSERT_EQ(project.Save(), 0);
    std::vector<std::wstring> notices;
    // The callback writes to notices by reference. The registration is declared after that vector
    // and is therefore destroyed before it.
    auto registration = ProjectNotice().Register([&](const std::wstring& text) { notices.push_back(text); });

    // A version-5 header followed by a cut block.
    const auto damaged = [](std::string tail) { return std::string("\x05\0\0\0\0\0\0\0", 8) + tail; };
    km7test::WriteAllText(P("script"), damaged("damaged one"));
    ProjectAnalyser first;
    ASSERT_EQ(first.Open(dir.Wide(), L"p"), 0);
    EXPECT_EQ(Shape(first), saved);
    // The first open has put a good script back, so this damages the project a second time while
    // the first damaged copy is still in the folder.
    km7test::WriteAllText(P("script"), damaged("damaged two"));
    ProjectAnalyser second;
    ASSERT_EQ(second.Open(dir.Wide(), L"p"), 0);
    EXPECT_EQ(Shape(second), saved);

    const auto text = [](const fs::path& p) {
        const auto b = km7test::ReadAllBytes(p);
        return std::string(b.begin(), b.end());
    };
    // The first copy takes the plain name and the second gets "01" added, so neither overwrites
    // the other.
    EXPECT_EQ(text(P("script.damaged")), damaged("damaged one"));
    EXPECT_EQ(text(P("script.damaged01")), damaged("damaged two"));
    EXPECT_TRUE(fs::exists(P("script.backup")));
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(ProjectOpenSaveTest, BackupDamagedTooReturnsTheSecondReadsCode)
{
    ASSERT_EQ(project.Save(), 0);
    // The length has to be given: without it the string would end at the first zero byte and hold
    // one byte instead of eight.
    const std::string header("\x05\0\0\0\0\0\0\0", 8);
    km7test::WriteAllText(P("script"), header + "bad");
    km7test::WriteAllText(P("script.backup"), header + "bad as well");
    ProjectAnalyser other;
    EXPECT_NE(other.Open(dir.Wide(), L"p"), 0);
    EXPECT_FALSE(other.IsOpen());
    // The damaged script is set aside even though the backup could not replace it.
    EXPECT_TRUE(fs::exists(P("script.damaged")));
}

TEST_F(ProjectOpenSaveTest, ScriptThatCannotBeOpenedIsNotTreatedAsDamage)
{
    // Root may read a file whatever its rights, so the failure could not be produced.
    if (geteuid() == 0) {
        GTEST_SKIP() << "file rights do not bind root";
    }
    ASSERT_EQ(project.Save(), 0);
    fs::permissions(P("script"), fs::perms::none);
    ProjectAnalyser other;
    // The script could not be read at all, which says nothing about its content. It must therefore
    // not be renamed or replaced from the backup.
    EXPECT_EQ(other.Open(dir.Wide(), L"p"), FileErrorCode::FileDescriptor);
    // The rights come back before the last check, which has to read the script.
    fs::permissions(P("script"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(P("script.damaged")));
    EXPECT_EQ(ShapeOnDisc(dir.Wide(), L"p"), saved);
}

// A refused SaveAs leaves the project on its own folder: a later Save must not write into the
// other project.
TEST_F(ProjectOpenSaveTest, FailedSaveAsStaysOnTheOwnFolder)
{
    ProjectAnalyser other;
    k6120::MeasDefinition root = km7projtest::MakeRoot();
    root.SetName("Other", 0);
    ASSERT_EQ(CreateAnalyserProject(dir.Wide(), L"q", root), 0);
    const auto otherBefore = km7test::ReadAllBytes(dir / "q" / "script");

    EXPECT_EQ(project.SaveAs(dir.Wide(), L"q"), FileErrorCode::ItemExists);
    EXPECT_EQ(project.GetName(), L"p");
    // The name ".." would lead to the parent folder.
    EXPECT_EQ(project.SaveAs(dir.Wide(), L".."), FileErrorCode::InvalidName);
    EXPECT_EQ(project.GetName(), L"p");
    // Saving after both refusals shows which folder the project is bound to: the bytes of "q" must
    // not change.
    ASSERT_EQ(project.Save(), 0);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "q" / "script"), otherBefore);

    // A successful SaveAs does move the project to the new name.
    ASSERT_EQ(project.SaveAs(dir.Wide(), L"r"), 0);
    EXPECT_EQ(project.GetName(), L"r");
    EXPECT_EQ(ShapeOnDisc(dir.Wide(), L"r"), saved);
}

TEST_F(ProjectOpenSaveTest, CreateAnalyserProjectRefusesAnExistingFolder)
{
    EXPECT_EQ(CreateAnalyserProject(dir.Wide(), L"p", km7projtest::MakeRoot()), FileErrorCode::ItemExists);
    EXPECT_EQ(ShapeOnDisc(dir.Wide(), L"p"), saved);
    EXPECT_EQ(CreateAnalyserProject(dir.Wide(), L"", km7projtest::MakeRoot()), FileErrorCode::InvalidName);
    ASSERT_EQ(CreateAnalyserProject(dir.Wide(), L"new", km7projtest::MakeRoot()), 0);
    // A new project holds the root alone, which is its own parent at level 0.
    EXPECT_EQ(ShapeOnDisc(dir.Wide(), L"new"), (std::vector<std::string>{"1:1:0:Route"}));
    EXPECT_EQ(RootLevelOf(dir.Wide(), L"new"), 0);
    // A project that is not there gives 3 and not a level of 0.
    EXPECT_EQ(RootLevelOf(dir.Wide(), L"missing"), 3);
}

// "info": "INFO", u32 1, u32 17, u8 flags, i32 root level, u64 FILETIME.
TEST_F(ProjectOpenSaveTest, InfoIsWrittenBySaveAndRebuiltFromTheScript)
{
    // GetRecord's record is copied, changed and handed back; UpdateRecord finds the one to
    // replace.
    MeasDefinition measured(*project.GetRecord(4));
    measured.content.settings.flags = 3;
    ASSERT_EQ(project.UpdateRecord(measured, false), 0);
    ASSERT_EQ(project.Save(), 0);
    auto bytes = km7test::ReadAllBytes(P("info"));
    // 4 + 4 + 4 + 1 + 4 + 8 bytes, without padding. The flags are therefore at offset 12 and the
    // root level starts at 13.
    ASSERT_EQ(bytes.size(), 25u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "INFO");
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[8], 17);
    EXPECT_EQ(bytes[12], 4 | 2);  // some measured, one in alarm
    EXPECT_EQ(bytes[13], 0);      // root level

    // Without "info" the flags have to be worked out from the script, and the result is written
    // back as a new "info".
    fs::remove(P("info"));
    fs::create_directories(P("data"));
    ProjectInfoRecord info;
    GetProjectInfo(dir.Wide(), L"p", info);
    EXPECT_EQ(info.infoFlags, 4 | 2);
    EXPECT_EQ(info.infoValue, 0u);
    ASSERT_TRUE(fs::exists(P("info")));
    // The second call reads "info" back, not the script.
    fs::remove(P("script"));
    ProjectInfoRecord again;
    GetProjectInfo(dir.Wide(), L"p", again);
    EXPECT_EQ(again.infoFlags, 4 | 2);
}

TEST_F(ProjectOpenSaveTest, CopyProjectStructureDropsMeasuredState)
{
    MeasDefinition measured(*project.GetRecord(4));
    measured.content.settings.flags = 1;
    measured.cellId = 77;
    project.UpdateRecord(measured, false);
    // The copy is made from folder names and not from this object, so the changes must be on disc
    // first.
    ASSERT_EQ(project.Save(), 0);
    // The new name comes before the source name.
    ASSERT_EQ(CopyProjectStructure(dir.Wide(), L"copy", L"p"), 0);
    ProjectAnalyser copy;
    ASSERT_EQ(copy.Open(dir.Wide(), L"copy"), 0);
    EXPECT_EQ(Shape(copy), saved);
    EXPECT_EQ(copy.GetRecord(4)->content.settings.flags, 0);
    EXPECT_EQ(copy.GetRecord(4)->cellId, 0u);
    EXPECT_EQ(CopyProjectStructure(dir.Wide(), L"copy", L"p"), FileErrorCode::ItemExists);
}

TEST_F(ProjectOpenSaveTest, TrendFolderNamesAndProjectData)
{
    // Six or seven number groups are accepted, with or without leading zeros; five are too few.
    for (const auto& [name, expected] : std::vector<std::pair<std::wstring, bool>>{
             {L"2021_3_4_5_6_7", true},
             {L"2023_07_14_09_05_03_250", true},
             {L"2021_3_4_5_6", false},
             {L"notices", false},
             {L"data", false}}) {
        EXPECT_EQ(IsTrendFolderName(name), expected) << platform::WideToUtf8(name);
    }
    EXPECT_FALSE(ProjectHasData(dir.Wide(), L"p"));
    // An empty folder with a trend name is enough to count as data.
    fs::create_directories(P("2021_3_4_5_6_7"));
    EXPECT_TRUE(ProjectHasData(dir.Wide(), L"p"));
}

}  // namespace
