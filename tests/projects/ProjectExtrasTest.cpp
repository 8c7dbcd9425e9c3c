/*
 * Checks the JSON data a project keeps beside its tree: alarm levels, limits per record, free
 * entries and border names. The alarm list is tested on its own; the other tests start from a
 * route that the fixture builds and saves to a temporary folder. Where the disc matters, one
 * project object writes with SaveExtras and a second one opens the folder, so the values compared
 * come from the file and not from memory. Damaged files are written by hand, to see that opening
 * still works and that limits already loaded stay.
 */
#include "projects/ProjectAlarms.hpp"
#include "storage/FileErrorCode.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace k6120;

// The array is set before the loop, so an empty list gives an empty "alarm_ids" and not a missing
// one. The ids go in as unsigned numbers.
Json::Value LimitsWith(std::initializer_list<unsigned> ids)
{
    Json::Value limits(Json::objectValue);
    limits["alarm_ids"] = Json::Value(Json::arrayValue);
    for (unsigned id : ids) {
        limits["alarm_ids"].append(id);
    }
    return limits;
}

TEST(ProjectAlarmsTest, DefaultListAndParamAlarm)
{
    const Json::Value defaults = DefaultAlarms();
    ASSERT_EQ(defaults.size(), 4u);
    EXPECT_EQ(defaults[3]["name"].asString(), "Danger");
    EXPECT_EQ(defaults[3]["color"].asString(), "#0000FF");
    EXPECT_EQ(defaults[1]["severity"].asUInt(), 2u);

    Json::Value shuffled(Json::arrayValue);
    // The defaults go in out of list order, as indexes 2, 0, 3, 1. The ids must still come out
    // ascending, and the default is 1, not whatever entry came first.
    for (int i : {2, 0, 3, 1}) {
        shuffled.append(defaults[i]);
    }
    const Ex::ParamAlarm alarm(shuffled);
    std::vector<unsigned> ids;
    for (const Json::Value& v : alarm.GetValidValues()) {
        ids.push_back(v.asUInt());
    }
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 3, 4}));
    EXPECT_EQ(alarm.GetDefault().asUInt(), 1u);
    EXPECT_EQ(alarm.GetValueText(Json::Value(3u)), L"Alert");
    // An unknown id is no error: it gives the placeholder text here and a null value from GetAlarm
    // below.
    EXPECT_EQ(alarm.GetValueText(Json::Value(9u)), L"???");
    EXPECT_TRUE(alarm.GetAlarm(9).isNull());

    const Ex::ParamAlarm empty{Json::Value(Json::arrayValue)};
    EXPECT_TRUE(empty.GetValidValues().empty());
    EXPECT_EQ(empty.GetDefault().asUInt(), 0u);
    // A value that is not an array counts as an empty list.
    const Ex::ParamAlarm notArray{Json::Value("x")};
    EXPECT_TRUE(notArray.GetValidValues().empty());
}

class ProjectExtrasTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs on a
    // project that was not saved.
    void SetUp() override
    {
        km7projtest::BuildRoute(project);
        fs::create_directories(dir / "p");
        ASSERT_EQ(project.SaveTo(dir.Wide(), L"p"), 0);
    }
    // Declared before the project, so the folder object outlives it.
    km7test::TempDir dir;
    ProjectAnalyser project;
};

TEST_F(ProjectExtrasTest, SetLimitsCollectsReferencedAlarmsOnce)
{
    // The limits name alarms 1 and 3 alone, yet all four entries of the list are expected in the
    // project.
    project.SetLimits(4, LimitsWith({1, 3}), DefaultAlarms());
    EXPECT_EQ(project.GetAlarms(), DefaultAlarms());
    // Saving clears the changed mark. Without this step the next check could not tell whether
    // repeating the same call sets it.
    ASSERT_EQ(project.SaveExtras(), 0);
    EXPECT_FALSE(project.ExtrasChanged());

    project.SetLimits(4, LimitsWith({1, 3}), DefaultAlarms());
    EXPECT_FALSE(project.ExtrasChanged());

    // A later list adds only what the project lacks and never replaces a known level.
    Json::Value later = DefaultAlarms();
    // Entry 0 keeps its id and gets another name; the project must go on showing "Ok".
    later[0]["name"] = "Fine";
    later.append(MakeAlarm(7, 5, "#123456", "Trip"));
    project.SetLimits(5, LimitsWith({1, 7}), later);
    const Json::Value alarms = project.GetAlarms();
    // Four known levels plus the new id 7 make five, with the new one at the end.
    ASSERT_EQ(alarms.size(), 5u);
    EXPECT_EQ(alarms[0]["name"].asString(), "Ok");
    EXPECT_EQ(alarms[4]["id"].asUInt(), 7u);
    EXPECT_TRUE(project.ExtrasChanged());

    // The route has the records 1 to 8, so limits for 99 have no owner and are not stored.
    project.SetLimits(99, LimitsWith({1}), later);
    EXPECT_TRUE(project.GetLimits(99).isNull());
}

TEST_F(ProjectExtrasTest, ExtrasSurviveSaveAndOpen)
{
    project.SetLimits(4, LimitsWith({2}), DefaultAlarms());
    project.SetExtra("free", Json::Value(1.5));
    ASSERT_EQ(project.SaveExtras(), 0);
    const auto bytes = km7test::ReadAllBytes(dir / "p" / "scriptex");
    // Must be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    ProjectAnalyser again;
    ASSERT_EQ(again.Open(dir.Wide(), L"p"), 0);
    EXPECT_EQ(again.GetLimits(4)["alarm_ids"][0].asUInt(), 2u);
    EXPECT_EQ(again.GetExtra("free").asDouble(), 1.5);
    EXPECT_FALSE(again.ExtrasChanged());
}

TEST_F(ProjectExtrasTest, DamagedExtrasAreKeptAsideBeforeTheyCanBeOverwritten)
{
    km7test::WriteAllText(dir / "p" / "scriptex", "{\"limits\": [");
    ProjectAnalyser again;
    // Damaged extras do not fail the open: the tree loads, the alarms are null, and the text is
    // found unchanged in "scriptex.damaged".
    ASSERT_EQ(again.Open(dir.Wide(), L"p"), 0);
    EXPECT_TRUE(again.GetAlarms().isNull());
    const auto kept = km7test::ReadAllBytes(dir / "p" / "scriptex.damaged");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "{\"limits\": [");
}

TEST_F(ProjectExtrasTest, BorderFilesStayInsideTheBordersFolder)
{
    Json::Value borders;
    // Of the five names "a.txt" and "c" remain, in list order; those with a separator or ".." are
    // dropped. No such file is created here, so the result does not depend on what exists on disc.
    for (const char* name : {"a.txt", "../../etc/passwd", "..", "sub/b", "c"}) {
        borders["4"]["names"].append(name);
    }
    project.SetExtra("borders", borders);
    const auto files = project.BorderFiles(4);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], km7projtest::W(dir / "p" / "borders" / "a.txt"));
    EXPECT_EQ(files[1], km7projtest::W(dir / "p" / "borders" / "c"));
    // Record 5 exists without an entry and 99 does not exist; both give an empty list.
    EXPECT_TRUE(project.BorderFiles(5).empty());
    EXPECT_TRUE(project.BorderFiles(99).empty());
}

}  // namespace

namespace {

// Graph command 26 reads the limits file again: a changed file is taken, a damaged one is
// reported with its line and the limits in memory stay.
TEST_F(ProjectExtrasTest, ReloadLimitsTakesAChangedFileAndKeepsTheLimitsOfADamagedOne)
{
    project.SetLimits(4, LimitsWith({1, 3}), DefaultAlarms());
    ASSERT_EQ(project.SaveExtras(), 0);
    ProjectAnalyser opened;
    ASSERT_EQ(opened.Open(dir.Wide(), L"p", true), 0);
    const std::wstring file = opened.LimitsFileName();
    ASSERT_EQ(file, dir.Wide() + L"/p/scriptex");

    project.SetLimits(4, LimitsWith({2, 4}), DefaultAlarms());
    ASSERT_EQ(project.SaveExtras(), 0);
    int line = -1;
    // Makes sure the two differ before the reload, or the comparison after it would prove nothing.
    ASSERT_NE(opened.GetLimits(4).toStyledString(), project.GetLimits(4).toStyledString());
    EXPECT_EQ(opened.ReloadLimits(line), 0);
    // Read numbers are signed, set ones unsigned: compared as text.
    EXPECT_EQ(opened.GetLimits(4).toStyledString(), project.GetLimits(4).toStyledString());

    km7test::WriteAllText(km7test::PathOf(file), "{\n  \"limits\": {\n    \"4\": [1,,2]\n  }\n}\n");
    EXPECT_EQ(opened.ReloadLimits(line), FileErrorCode::CompatibilityError);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(opened.GetLimits(4).toStyledString(), project.GetLimits(4).toStyledString());

    // Nested deeper than the JSON layer reads: damaged, without a line, and the limits stay.
    km7test::WriteAllText(km7test::PathOf(file), "{\"limits\": " + std::string(5000, '[') + std::string(5000, ']') + "}");
    EXPECT_EQ(opened.ReloadLimits(line), FileErrorCode::CompatibilityError);
    // The 3 from the call before must be overwritten, so line is set on this path too.
    EXPECT_EQ(line, 0);
    EXPECT_EQ(opened.GetLimits(4).toStyledString(), project.GetLimits(4).toStyledString());
    opened.Close();
}

}  // namespace
