/*
 * Exercises how ProjectAnalyser reads and writes a project's script file, and how it answers
 * questions about the tree of records. Several tests build script bytes from hand-made records,
 * put them into the sub-folder p of a temporary folder, open that as a project and compare the
 * result code, where 0 is success. Trees are compared as id:parent:level:name strings, in the
 * order the project holds them. Other tests fill the project in memory, by the shared route
 * fixture or record by record, and query it directly.
 */
#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;
using km7projtest::Shape;
using km7projtest::W;
using namespace k6120;

// Builds one record. The Make calls take the whole record, so kind, ids and name are set after
// them and have the last word. A root is given its own id as parent, as in Node(1, 1, 0, "R").
MeasDefinition Node(std::uint32_t id, std::uint32_t parent, std::uint32_t level, const char* name)
{
    MeasDefinition r;
    if (level == ProjectAnalyser::LEVEL_MEASUREMENT) {
        MeasDefinition::MakeMeasurement(r);
    } else if (level == ProjectAnalyser::LEVEL_POINT) {
        MeasDefinition::MakeMeasuringPlace(r);
    }
    r.content.itemKind = level;
    r.id = id;
    r.parentId = parent;
    r.SetName(name, 0);
    return r;
}

// A script file: version, reserved 0, the records' blocks in the given order.
std::vector<unsigned char> ScriptBytes(std::int32_t version, std::vector<MeasDefinition> records)
{
    std::vector<std::uint8_t> bytes;
    StreamMem memory;
    memory.AttachVector(&bytes);
    const std::int32_t header[2] = {version, 0};
    memory.Write(header, sizeof header);
    // Records go out unchecked, which lets a test write children before parents, two roots or a
    // cycle.
    for (MeasDefinition& r : records) {
        r.Write(memory);
    }
    // The stream lets go of the vector before its bytes are copied out.
    memory.Detach();
    return {bytes.begin(), bytes.end()};
}

class ProjectScriptTest : public ::testing::Test {
protected:
    // A project is a folder and its script a file in it, so the bytes must be in p/script before
    // Open is called.
    void Write(const std::vector<unsigned char>& bytes)
    {
        fs::create_directories(dir / "p");
        km7test::WriteAllBytes(dir / "p" / "script", bytes);
    }
    int Open() { return project.Open(dir.Wide(), L"p", false); }

    km7test::TempDir dir;
    ProjectAnalyser project;
};

TEST_F(ProjectScriptTest, SavedScriptHasTheHeaderAndBlocksBackToBack)
{
    km7projtest::BuildRoute(project);
    fs::create_directories(dir / "p");
    ASSERT_EQ(project.SaveTo(dir.Wide(), L"p"), 0);
    const auto bytes = km7test::ReadAllBytes(dir / "p" / "script");
    ASSERT_GE(bytes.size(), 8u);
    std::int32_t header[2];
    std::memcpy(header, bytes.data(), 8);
    EXPECT_EQ(header[0], 5);
    EXPECT_EQ(header[1], 0);
    std::size_t at = 8;
    int blocks = 0;
    // Each block begins with its own length, and that length counts its four bytes: a block of
    // length n at offset 8 is followed by the next one at 8 + n.
    while (at + 4 <= bytes.size()) {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        // A length of 0 would keep the walk on the same spot for ever.
        ASSERT_GE(length, 4u);
        at += length;
        ++blocks;
    }
    // One to three stray bytes would also end the loop, but leave the offset short of the file
    // size.
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(blocks, 8);

    const auto expected = Shape(project);
    EXPECT_EQ(km7projtest::ShapeOnDisc(dir.Wide(), L"p"), expected);
}

// Versions 5 and 6 open, 4 is reported as convertible and 7 as unknown. The order of records in
// the file does not matter as long as they form one tree with one root.
TEST_F(ProjectScriptTest, VersionsAndOrderOnReading)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int result;
        std::vector<std::string> shape;
    };
    const std::vector<MeasDefinition> tree = {Node(1, 1, 0, "R"), Node(2, 1, 1, "M"), Node(3, 2, 2, "P")};
    const std::vector<std::string> treeShape = {"1:1:0:R", "2:1:1:M", "3:2:2:P"};
    // In "children first" the file order 3, 5, 2, 1 is read as 1, 5, 2, 3: parents move ahead of
    // their children, while the siblings 5 and 2 keep their file order. In "two roots" the parents
    // 90 and 91 are absent, so both records would be roots. In "cycle" each record names the other
    // as parent, so neither can be one.
    const std::vector<Case> cases = {
        {"header only", ScriptBytes(5, {}), 0, {}},
        {"version 6", ScriptBytes(6, tree), 0, treeShape},
        {"version 4", ScriptBytes(4, tree), FileErrorCode::BadVersionConvertable, {}},
        {"version 7", ScriptBytes(7, tree), FileErrorCode::BadVersion, {}},
        {"children first",
         ScriptBytes(5, {Node(3, 2, 2, "P"), Node(5, 1, 1, "M2"), Node(2, 1, 1, "M"), Node(1, 1, 0, "R")}), 0,
         {"1:1:0:R", "5:1:1:M2", "2:1:1:M", "3:2:2:P"}},
        {"two roots", ScriptBytes(5, {Node(1, 90, 0, "R"), Node(2, 91, 1, "M")}), FileErrorCode::ItemExists, {}},
        {"cycle", ScriptBytes(5, {Node(1, 2, 1, "A"), Node(2, 1, 1, "B")}), FileErrorCode::ParrentNotFound, {}},
    };
    // Cases must not share a folder, as the version 4 case also checks that no damaged copy lies
    // beside the script.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectAnalyser fresh;
        km7test::TempDir own;
        fs::create_directories(own / "p");
        km7test::WriteAllBytes(own / "p" / "script", c.bytes);
        EXPECT_EQ(fresh.Open(own.Wide(), L"p"), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Shape(fresh), c.shape);
        }
        if (c.result == FileErrorCode::BadVersionConvertable) {
            // Left for the converter exactly as it was.
            EXPECT_EQ(km7test::ReadAllBytes(own / "p" / "script"), c.bytes);
            EXPECT_FALSE(fs::exists(own / "p" / "script.damaged"));
            EXPECT_EQ(fresh.GetName(), L"p");
        }
    }
}

TEST_F(ProjectScriptTest, VersionSixIsSavedAsFive)
{
    Write(ScriptBytes(6, {Node(1, 1, 0, "R")}));
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(project.Save(), 0);
    const auto bytes = km7test::ReadAllBytes(dir / "p" / "script");
    // The version is the first integer of the file, stored with its low byte first.
    EXPECT_EQ(bytes[0], 5);
}

// A script cut inside a block must not open as a smaller tree: the next save would make the loss
// permanent. Without a backup the file stays as it is, and a copy is kept beside it.
TEST_F(ProjectScriptTest, TruncatedScriptIsAnErrorAndNothingIsLost)
{
    auto bytes = ScriptBytes(5, {Node(1, 1, 0, "R"), Node(2, 1, 1, "M"), Node(3, 2, 2, "P")});
    // The cut falls in the block of record 3; records 1 and 2 are still whole, yet must not be
    // opened on their own.
    bytes.resize(bytes.size() - 10);
    Write(bytes);
    EXPECT_EQ(Open(), FileErrorCode::StructSizeError);
    EXPECT_FALSE(project.IsOpen());
    EXPECT_EQ(project.Count(), 0u);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "p" / "script"), bytes);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "p" / "script.damaged"), bytes);
    // After the failed open there is no file to save to, so Save cannot replace the script with an
    // empty tree.
    EXPECT_EQ(project.Save(), FileErrorCode::FileNotSpecified);
}

// A measurement marked invalid is kept only if something was stored for it: a data file with at
// least one byte, or a picture folder, even an empty one. Both are found by the record's id,
// written with five digits.
TEST_F(ProjectScriptTest, InvalidMeasurementWithoutDataIsDroppedOnReading)
{
    struct Case {
        const char* name;
        const char* dataFile;   // bytes of data/Data_00003.bin, or none
        bool imagesFolder;
        bool stays;
    };
    const Case cases[] = {
        {"no data", nullptr, false, false},
        {"empty data file", "", false, false},
        {"picture folder", nullptr, true, true},
        {"data file", "x", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir own;
        MeasDefinition off = Node(3, 2, 3, "off");
        off.content.settings.valid = false;
        fs::create_directories(own / "p");
        km7test::WriteAllBytes(own / "p" / "script",
                               ScriptBytes(5, {Node(1, 1, 0, "R"), Node(2, 1, 2, "P"), off}));
        if (c.dataFile != nullptr) {
            fs::create_directories(own / "p" / "data");
            km7test::WriteAllText(own / "p" / "data" / "Data_00003.bin", c.dataFile);
        }
        if (c.imagesFolder) {
            fs::create_directories(own / "p" / "images" / "Images_00003");
        }
        ProjectAnalyser fresh;
        ASSERT_EQ(fresh.Open(own.Wide(), L"p"), 0);
        EXPECT_EQ(fresh.GetRecord(3) != nullptr, c.stays);
        // Saving and opening again shows that the decision holds on disc too, not just in the
        // project that made it.
        ASSERT_EQ(fresh.Save(), 0);
        ProjectAnalyser again;
        ASSERT_EQ(again.Open(own.Wide(), L"p"), 0);
        EXPECT_EQ(again.GetRecord(3) != nullptr, c.stays);
    }
}

// Relies on the route fixture's ids: 1 is the root, 2 the machine, 3 a node below it with the
// children 4, 5 and 6, and 8 the largest id in use.
TEST_F(ProjectScriptTest, QueriesFollowTheTree)
{
    km7projtest::BuildRoute(project);
    EXPECT_EQ(project.NewId(), 9u);
    EXPECT_EQ(project.GetParent(1), nullptr);
    EXPECT_EQ(project.GetParent(4)->id, 3u);
    EXPECT_EQ(project.GetMachine(8)->id, 2u);
    EXPECT_EQ(project.GetMachine(1), nullptr);
    EXPECT_EQ(project.GetChild(3, 4)->id, 4u);
    EXPECT_EQ(project.GetChild(7, 4), nullptr);

    std::vector<std::uint32_t> children;
    for (const MeasDefinition* r : project.FindChildren(3)) {
        children.push_back(r->id);
    }
    EXPECT_EQ(children, (std::vector<std::uint32_t>{4, 5, 6}));
    // The start node counts as part of its subtree: 2 to 8 make seven. An unknown id gives an
    // empty result.
    EXPECT_EQ(project.CollectSubtree(2).size(), 7u);
    EXPECT_EQ(project.CollectSubtree(99).size(), 0u);
    EXPECT_TRUE(project.ChildNameExists(3, "B"));
    EXPECT_FALSE(project.ChildNameExists(3, "b"));
    EXPECT_EQ(project.NextValidSibling(3, 4)->id, 5u);
    EXPECT_EQ(project.NextValidSibling(3, 6), nullptr);
    EXPECT_EQ(project.RootLevel(), 0);
    EXPECT_TRUE(project.IsRouteOrMachine());

    // Machine status: all measured, one in alarm → 1 + 2.
    for (std::uint32_t id : {4u, 5u, 6u, 8u}) {
        MeasDefinition copy(*project.GetRecord(static_cast<std::int32_t>(id)));
        // Bit 1 stands for measured and bit 2 for alarm, so record 5 gets 1 + 2 = 3.
        copy.content.settings.flags = id == 5 ? 3 : 1;
        ASSERT_EQ(project.UpdateRecord(copy, false), 0);
    }
    EXPECT_EQ(project.SubtreeStatus(2), 3);
    MeasDefinition unmeasured(*project.GetRecord(8));
    unmeasured.content.settings.flags = 0;
    project.UpdateRecord(unmeasured, false);
    // With one record unmeasured, 4 takes the place of 1, while the alarm bit of record 5 still
    // comes through.
    EXPECT_EQ(project.SubtreeStatus(2), 4 | 2);
    EXPECT_EQ(project.SubtreeStatus(7), 0);
}

// Ids 1, 5, 3 give 6; counting the records or looking at the last one would give 4, and the id
// after that would clash with 5. An empty project starts at 1.
TEST_F(ProjectScriptTest, NewIdIsTheLargestPlusOne)
{
    for (std::uint32_t id : {1u, 5u, 3u}) {
        project.AppendRecord(std::make_unique<MeasDefinition>(Node(id, 1, id == 1 ? 0 : 1, "n")));
    }
    EXPECT_EQ(project.NewId(), 6u);
    EXPECT_EQ(ProjectAnalyser().NewId(), 1u);
    EXPECT_EQ(ProjectAnalyser().RootLevel(), 3);
}

// The point becomes the root with id 0, and the measurements kept hang below it. "other" has
// parent 3 instead of 7 and is left out; the new ids 1 and 3 leave a gap where it stood.
TEST_F(ProjectScriptTest, NewFromPointRecordsKeepsThePointsMeasurements)
{
    const MeasDefinition point = Node(7, 2, 2, "P");
    const MeasDefinition a = Node(8, 7, 3, "a");
    const MeasDefinition other = Node(9, 3, 3, "other");
    const MeasDefinition b = Node(10, 7, 3, "b");
    ASSERT_EQ(project.NewFromPointRecords({&point, &a, &other, &b}), 0);
    EXPECT_EQ(Shape(project), (std::vector<std::string>{"0:0:2:P", "1:0:3:a", "3:0:3:b"}));
    EXPECT_TRUE(project.IsOpen());
    EXPECT_EQ(project.NewFromPointRecords({}), FileErrorCode::EmptyProject);
}

}  // namespace
