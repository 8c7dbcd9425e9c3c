/*
 * Checks the folder operations on projects and the small helpers around them: file names, angles,
 * folder moves and parameter validation. The manager tests run on a temporary root folder in which
 * a project is simply a sub-folder, and they look at the disc as well as at the result code. The
 * helper tests call free functions with tables of inputs and need no manager.
 */
#include "projects/Project.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/TempDir.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

namespace fs = std::filesystem;
using km7projtest::W;
using namespace k6120;

// Collects the labels in the order the manager hands them over, so a test can compare the whole
// list.
struct Rows : ProjectListSink {
    std::vector<std::wstring> rows;
    void AddRow(const std::wstring& label) override { rows.push_back(label); }
};

class ProjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override { manager.SetRootFolder(W(dir.Path())); }
    km7test::TempDir dir;
    ProjectManagerForDirectories manager;
};

// The steps build on one another: b is created, copied to c, c renamed to A, and A cleared and
// deleted.
TEST_F(ProjectManagerTest, CreateCopyRenameDeleteWorkOnSubFolders)
{
    ASSERT_EQ(manager.Create(L"b"), 0);
    km7test::WriteAllText(dir / "b" / "x", "1");
    EXPECT_EQ(manager.Create(L"b"), FileErrorCode::ItemExists);
    EXPECT_TRUE(manager.HasData(L"b"));

    ASSERT_EQ(manager.Copy(L"b", L"c"), 0);
    EXPECT_TRUE(fs::exists(dir / "c" / "x"));
    // Both names are wrong here, and the existing target is reported ahead of the missing source.
    EXPECT_EQ(manager.Copy(L"missing", L"c"), FileErrorCode::ItemExists);

    ASSERT_EQ(manager.Rename(L"c", L"A"), 0);
    EXPECT_EQ(manager.Rename(L"A", L"b"), FileErrorCode::ItemExists);
    EXPECT_TRUE(fs::exists(dir / "A" / "x"));

    ASSERT_EQ(manager.Clear(L"A"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "A"));
    EXPECT_FALSE(manager.HasData(L"A"));
    EXPECT_FALSE(manager.HasData(L"missing"));

    Rows rows;
    manager.FillList(rows);
    // b was created first, so the list is sorted by name and not by age.
    EXPECT_EQ(rows.rows, (std::vector<std::wstring>{L"A", L"b"}));

    ASSERT_EQ(manager.Delete(L"A"), 0);
    EXPECT_FALSE(fs::exists(dir / "A"));
    EXPECT_FALSE(manager.CopyToDisc({}));
}

TEST_F(ProjectManagerTest, NamesThatLeaveTheRootFolderAreRefused)
{
    fs::create_directories(dir / "inner");
    // The root lies one level down, so that "..", if it were accepted, would reach the file keep,
    // which must survive.
    manager.SetRootFolder(W(dir / "inner"));
    km7test::WriteAllText(dir / "keep", "x");
    for (const wchar_t* name : {L"", L".", L"..", L"../x", L"a/b", L"a\\b", L"a:b", L"a*"}) {
        SCOPED_TRACE(platform::WideToUtf8(name));
        EXPECT_EQ(manager.Create(name), FileErrorCode::InvalidName);
        EXPECT_EQ(manager.Delete(name), FileErrorCode::InvalidName);
        EXPECT_EQ(manager.Clear(name), FileErrorCode::InvalidName);
        // No folder x exists, so InvalidName also shows that the name is checked before the source
        // is looked for.
        EXPECT_EQ(manager.Rename(L"x", name), FileErrorCode::InvalidName);
        EXPECT_EQ(Tools::MoveProjectFolder(W(dir / "inner"), name, L"x"), FileErrorCode::InvalidName);
    }
    EXPECT_TRUE(fs::exists(dir / "keep"));
}

// Each forbidden character becomes one underscore. Dots are replaced only where the whole name is
// "." or "..", so "a.b" stays.
TEST(ProjectHelpersTest, SanitizeFileNameKeepsTheLengthAndYieldsASafeName)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"a/b:c", L"a_b_c"}, {L"plain name", L"plain name"}, {L"\\*?\"<>|", L"_______"},
        {L".", L"_"},         {L"..", L"__"},                {L"a.b", L"a.b"},
    };
    for (const Case& c : cases) {
        std::wstring name = c.in;
        SanitizeFileName(name);
        EXPECT_EQ(name, c.out);
        if (!name.empty()) {
            EXPECT_TRUE(IsSafeEntryName(name));
        }
    }
}

// The result lies from 0 up to but not including 360, except that a huge value such as DBL_MAX
// comes back unchanged.
TEST(ProjectHelpersTest, NormalizeDegreesMapsIntoOneTurn)
{
    EXPECT_EQ(NormalizeDegrees(-90), 270);
    EXPECT_EQ(NormalizeDegrees(720), 0);
    EXPECT_EQ(NormalizeDegrees(359.5), 359.5);
    EXPECT_EQ(NormalizeDegrees(-360), 0);
    EXPECT_EQ(NormalizeDegrees(DBL_MAX), DBL_MAX);
    // Adding 360 to -1e-20 rounds to exactly 360.0 in a double, which is already outside the
    // range.
    const double tiny = NormalizeDegrees(-1e-20);
    EXPECT_GE(tiny, 0.0);
    EXPECT_LT(tiny, 360.0);
}

TEST(ProjectHelpersTest, MoveProjectFolderRefusesAnExistingTarget)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "old");
    fs::create_directories(dir / "new");
    EXPECT_EQ(Tools::MoveProjectFolder(dir.Wide(), L"new", L"old"), FileErrorCode::ItemExists);
    EXPECT_EQ(Tools::MoveProjectFolder(dir.Wide(), L"newer", L"old"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "newer"));
    // The move before took old away, so now the source is missing.
    EXPECT_EQ(Tools::MoveProjectFolder(dir.Wide(), L"again", L"old"), FileErrorCode::Write);
}

}  // namespace

#include "params/ParamGeneralKinds.hpp"

namespace {

// Validation goes on after a refusal: -1 and 0 are refused, 2 between them is accepted, which
// makes two messages. An empty list is valid.
TEST(ProjectHelpersTest, ValidateParamsCollectsTheMessageOfEachRefusedValue)
{
    float good = 2.0f;
    float bad1 = -1.0f;
    float bad2 = 0.0f;
    const k6120::ParamNumberFormat format;
    const std::vector<std::shared_ptr<k6120::Param>> params = {
        std::make_shared<k6120::ParamDstMultiplier>(&bad1, format),
        std::make_shared<k6120::ParamDstMultiplier>(&good, format),
        std::make_shared<k6120::ParamDstMultiplier>(&bad2, format),
    };
    std::vector<std::wstring> messages;
    EXPECT_FALSE(k6120::ValidateParams(params, messages));
    EXPECT_EQ(messages.size(), 2u);
    messages.clear();
    EXPECT_TRUE(k6120::ValidateParams({}, messages));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
