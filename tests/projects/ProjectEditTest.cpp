#include "projects/ProjectAlarms.hpp"
#include "storage/FileErrorCode.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using km7projtest::Shape;
using namespace k6120;

class ProjectEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        km7projtest::BuildRoute(project);
        fs::create_directories(dir / "p");
        ASSERT_EQ(project.SaveTo(dir.Wide(), L"p"), 0);
    }
    fs::path P(std::string_view name) const { return dir / "p" / name; }
    void Touch(const fs::path& path, std::string_view text = "x")
    {
        fs::create_directories(path.parent_path());
        km7test::WriteAllText(path, text);
    }

    km7test::TempDir dir;
    ProjectAnalyser project;
};

TEST_F(ProjectEditTest, InsertItemChecksParentAndName)
{
    MeasDefinition* node = nullptr;
    EXPECT_EQ(project.InsertItem(4, -1, "x", 0, true, &node), FileErrorCode::ParrentBadLevel);
    EXPECT_EQ(project.InsertItem(99, -1, "x", 0, true, &node), FileErrorCode::ParrentNotFound);
    EXPECT_EQ(project.InsertItem(3, -1, "B", 0, true, &node), FileErrorCode::ItemExists);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(project.Count(), 8u);
    EXPECT_EQ(project.InsertItem(3, -1, "B", 0, false, &node), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->content.itemKind, 3u);
    EXPECT_TRUE(node->content.settings.valid);

    // After A's subtree when A is a child; as the last child when the position node is elsewhere.
    ASSERT_EQ(project.InsertItem(3, 4, "afterA", 0, true, &node), 0);
    ASSERT_EQ(project.InsertItem(3, 8, "last", 0, true, &node), 0);
    std::vector<std::string> names;
    for (const MeasDefinition* r : project.FindChildren(3)) {
        names.emplace_back(r->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "afterA", "B", "C", "B", "last"}));
    EXPECT_EQ(project.FindChildren(7).size(), 1u);
}

TEST_F(ProjectEditTest, DuplicateItemCopiesValidNodesWithNewIdsAndLimits)
{
    MeasDefinition off(*project.GetRecord(5));
    off.content.settings.valid = false;
    ASSERT_EQ(project.UpdateRecord(off, true), 0);
    MeasDefinition measured(*project.GetRecord(4));
    measured.content.settings.flags = 1;
    ASSERT_EQ(project.UpdateRecord(measured, false), 0);
    Json::Value limits;
    limits["alarm_ids"].append(1);
    project.SetLimits(4, limits, DefaultAlarms());

    MeasDefinition* copy = nullptr;
    EXPECT_EQ(project.DuplicateItem(2, 3, "P2", 0, &copy), FileErrorCode::ItemExists);
    ASSERT_EQ(project.DuplicateItem(2, 3, "P1 copy", 0, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->id, 9u);
    const auto shape = Shape(project);
    // Right after the source point's last measurement, before P2.
    EXPECT_EQ(std::vector<std::string>(shape.begin() + 6, shape.begin() + 9),
              (std::vector<std::string>{"9:2:2:P1 copy", "10:9:3:A", "11:9:3:C"}));
    EXPECT_EQ(project.GetRecord(10)->content.settings.flags, 0);
    EXPECT_EQ(project.GetLimits(10), limits);
    EXPECT_TRUE(project.ExtrasChanged());
}

TEST_F(ProjectEditTest, DeleteItemRemovesTheSubtreeFilesAndExtras)
{
    Touch(P("data/Data_00004.bin"));
    Touch(P("records/Records_00008/r"));
    Touch(P("images/Images_00006/i"));
    Touch(P("ref/Ref_00004.bin"));
    Touch(P("notices/Notices_00003.txt"));
    Touch(P("notices/Notices_00001.txt"));
    Json::Value limits;
    limits["alarm_ids"].append(2);
    project.SetLimits(4, limits, DefaultAlarms());
    Json::Value borders;
    borders["4"]["names"].append("b.txt");
    project.SetExtra("borders", borders);

    ASSERT_EQ(project.DeleteItem(1, 2), 0);
    EXPECT_EQ(project.Count(), 1u);
    for (const char* gone : {"data", "records", "images", "ref", "notices/Notices_00003.txt"}) {
        EXPECT_FALSE(fs::exists(P(gone))) << gone;
    }
    EXPECT_TRUE(fs::exists(P("notices/Notices_00001.txt")));
    EXPECT_TRUE(project.GetExtra("borders")["4"].isNull());
    EXPECT_FALSE(project.GetExtra("limits").isMember("4"));
    EXPECT_EQ(project.DeleteItem(1, 2), FileErrorCode::ItemNotFound);
    EXPECT_EQ(project.DeleteItem(3, 1), FileErrorCode::ParrentNotFound);
}

TEST_F(ProjectEditTest, DeleteOrDisableKeepsAMeasurementWithData)
{
    Touch(P("data/Data_00004.bin"));
    ASSERT_EQ(project.DeleteOrDisable(3, 4), 0);
    ASSERT_NE(project.GetRecord(4), nullptr);
    EXPECT_FALSE(project.GetRecord(4)->content.settings.valid);
    ASSERT_EQ(project.Save(), 0);
    EXPECT_EQ(km7projtest::ShapeOnDisc(dir.Wide(), L"p").size(), 8u);
    EXPECT_EQ(project.NextValidSibling(3, 4)->id, 5u);

    ASSERT_EQ(project.DeleteOrDisable(3, 5), 0);
    EXPECT_EQ(project.GetRecord(5), nullptr);
    ASSERT_EQ(project.DeleteInvalidMeasurements(1), 0);
    EXPECT_EQ(project.GetRecord(4), nullptr);
    EXPECT_FALSE(fs::exists(P("data")));
}

TEST_F(ProjectEditTest, UpdateRecordRefusesANewDefinitionOverStoredData)
{
    Touch(P("data/Data_00004.bin"));
    MeasDefinition changed(*project.GetRecord(4));
    changed.content.settings.definition.dataType = DATA_TYPE_SPEC;
    changed.content.settings.definition.LoadKindDefaults();
    EXPECT_EQ(project.UpdateRecord(changed, false), FileErrorCode::BadArg);
    MeasDefinition moved(*project.GetRecord(4));
    moved.parentId = 7;
    EXPECT_EQ(project.UpdateRecord(moved, false), FileErrorCode::ParrentNotFound);
    MeasDefinition level(*project.GetRecord(4));
    level.content.itemKind = 2;
    EXPECT_EQ(project.UpdateRecord(level, false), FileErrorCode::ItemBadLevel);
    changed.id = 5;
    changed.SetName("B", 0);
    EXPECT_EQ(project.UpdateRecord(changed, false), 0);
    EXPECT_EQ(project.RenameItem(3, 5, "A", 0, true), FileErrorCode::ItemExists);
    EXPECT_EQ(project.RenameItem(7, 5, "Z", 0, true), FileErrorCode::ParrentNotFound);
    EXPECT_EQ(project.RenameItem(3, 5, "Z", 0, true), 0);
    EXPECT_EQ(project.GetRecord(5)->Name(), "Z");
}

TEST_F(ProjectEditTest, SwapSiblingsMovesOnlyTwoRecordsOfOneParent)
{
    EXPECT_EQ(project.SwapSiblings(3, 4, 8), FileErrorCode::ParrentNotFound);
    EXPECT_EQ(project.SwapSiblings(3, 4, 99), FileErrorCode::ItemNotFound);
    ASSERT_EQ(project.SwapSiblings(3, 4, 6), 0);
    std::vector<std::uint32_t> ids;
    for (const MeasDefinition* r : project.FindChildren(3)) {
        ids.push_back(r->id);
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{6, 5, 4}));
    EXPECT_EQ(project.PositionOf(6), 3u);
}

TEST_F(ProjectEditTest, ClearAllDataKeepsNotesBordersAndReferences)
{
    for (const char* path : {"notices/n.txt", "borders/b", "ref/Ref_00004.bin", "data/Data_00004.bin",
                             "records/Records_00004/r", "2021_1_2_3_4_5/script", "clearchecks"}) {
        Touch(P(path));
    }
    MeasDefinition measured(*project.GetRecord(4));
    measured.content.settings.flags = 1;
    project.UpdateRecord(measured, false);
    ASSERT_EQ(project.ClearAllData(true, false), 0);
    for (const char* kept : {"notices/n.txt", "borders/b", "ref/Ref_00004.bin", "script"}) {
        EXPECT_TRUE(fs::exists(P(kept))) << kept;
    }
    for (const char* gone : {"data", "records", "2021_1_2_3_4_5", "clearchecks"}) {
        EXPECT_FALSE(fs::exists(P(gone))) << gone;
    }
    EXPECT_EQ(project.GetRecord(4)->content.settings.flags, 0);
}

TEST_F(ProjectEditTest, ClearChecksItemWritesItsLogOrChangesNothing)
{
    MeasDefinition measured(*project.GetRecord(4));
    measured.content.settings.flags = 1;
    project.UpdateRecord(measured, false);

    fs::create_directories(P("clearchecks"));  // cannot be opened as a file
    EXPECT_EQ(project.ClearChecksItem(3, 4), FileErrorCode::Write);
    EXPECT_EQ(project.GetRecord(4)->content.settings.flags, 1);
    fs::remove(P("clearchecks"));

    ASSERT_EQ(project.ClearChecksItem(3, 4), 0);
    ASSERT_EQ(project.ClearChecksItem(3, 4), 0);
    EXPECT_EQ(project.GetRecord(4)->content.settings.flags, 0);
    const auto bytes = km7test::ReadAllBytes(P("clearchecks"));
    const std::string log(bytes.begin(), bytes.end());
    // "YYYY-MM-DD hh:mm:ss;4;ok", a line break, the second entry.
    ASSERT_EQ(log.size(), 2 * 24 + 2);
    EXPECT_EQ(log.substr(19, 5), ";4;ok");
    EXPECT_EQ(log.substr(24, 2), "\r\n");
}

}  // namespace
