/*
 * Tests MeasurementSet, the ordered list of buffers that belongs to the measurements of a project.
 * Each test first calls MakeProject, which builds and saves a project on disk and loads the set
 * from it, so ids and order are known: 1, 2, 3 and so on. The tests then change the set and look
 * at its order, its reading and unsaved states, or the files it writes.
 */
#include "jobs/MeasurementSet.hpp"

#include "JobBuffers.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace k6120;
namespace fs = std::filesystem;

namespace {

class MeasurementSetTest : public ::testing::Test {
protected:
    // A saved one-point project with spectrum measurements of these names (ids 1, 2, ...).
    void MakeProject(const std::vector<std::string>& names)
    {
        // The order matters: the point must exist before measurements are added, and the project
        // is saved before the set loads from it.
        ASSERT_EQ(project.ResetWithPoint(nullptr), 0);
        std::uint32_t id = 1;
        for (const std::string& name : names) {
            MeasDefinition m;
            MeasDefinition::MakeMeasurement(m);
            m.id = id++;
            m.SetName(name, 65001);
            m.content.settings.definition.dataType = DATA_TYPE_SPEC;
            m.content.settings.definition.baseDataType = DATA_TYPE_SPEC;
            m.content.settings.definition.LoadKindDefaults();
            m.content.settings.valid = true;
            project.AddRecord(&m, 0);
        }
        ASSERT_EQ(project.SaveAs(tmp.Wide(), L"proj"), 0);
        ASSERT_TRUE(set.LoadAll(&project, 0, false));
    }
    // Lists the buffer ids in set order, so one comparison checks both content and position.
    std::vector<std::uint32_t> Order() const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& b : set.GetBuffers()) {
            ids.push_back(b->GetPointId());
        }
        return ids;
    }

    // Members are destroyed in reverse order: the set goes before the project it was loaded from,
    // and the temporary folder goes last.
    km7test::TempDir tmp;
    ProjectAnalyser project;
    MeasurementSet set;
};

TEST_F(MeasurementSetTest, UniqueNamesCountOnFromTheTakenOnes)
{
    MakeProject({"Spectrum01", "Spectrum02"});
    EXPECT_EQ(set.UniqueMeasurementName("Spectrum"), "Spectrum03");
    EXPECT_EQ(set.UniqueMeasurementName("Time"), "Time01");
}

TEST_F(MeasurementSetTest, InsertAfterPlacesABufferAndIndexOfFindsIt)
{
    MakeProject({"Spectrum01", "Spectrum02", "Spectrum03"});
    ASSERT_EQ(Order(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(set.IndexOf(2), 1u);
    // An unknown id gives the number of buffers, here 3, not an error.
    EXPECT_EQ(set.IndexOf(99), 3u);
    set.InsertAfter(3, jobtest::MakeBuffer(DATA_TYPE_SPEC, 10));  // after the last: appended
    set.InsertAfter(1, jobtest::MakeBuffer(DATA_TYPE_SPEC, 11));
    set.InsertAfter(99, jobtest::MakeBuffer(DATA_TYPE_SPEC, 12));  // unknown: appended
    EXPECT_EQ(Order(), (std::vector<std::uint32_t>{1, 11, 2, 3, 10, 12}));
    EXPECT_EQ(set.IndexOf(12), 5u);
}

TEST_F(MeasurementSetTest, SaveWithoutReadingsStoresNoBlockButAChangedScript)
{
    MakeProject({"Spectrum01"});
    EXPECT_FALSE(set.HasReading());
    EXPECT_FALSE(set.HasUnsaved());
    EXPECT_FALSE(set.IsComplete());
    ASSERT_NE(set.AddMeasurement(set.GetBuffers().front()->GetMeasSettings(), 1, "Spectrum02", 65001), nullptr);
    EXPECT_TRUE(project.IsTreeChanged());
    ASSERT_TRUE(set.Save());
    EXPECT_TRUE(set.IsSaved());
    // Saving leaves the data folder in place but without any file, as no buffer holds a reading.
    EXPECT_TRUE(fs::is_directory(tmp / "proj" / "data"));
    EXPECT_TRUE(fs::is_empty(tmp / "proj" / "data"));
    // Opened afresh from disk, so the two children prove that the added measurement was written
    // and not just held in memory.
    ProjectAnalyser reopened;
    ASSERT_EQ(reopened.Open(tmp.Wide(), L"proj", true), 0);
    EXPECT_EQ(reopened.FindChildren(0).size(), 2u);
}

TEST_F(MeasurementSetTest, ReadingsMarksAndClearing)
{
    MakeProject({"Spectrum01", "Spectrum02"});
    DataBuffer& first = *set.GetBuffers().front();
    jobtest::SetBlock(first, {1, 2, 3}, jobtest::Stamp(2024, 3, 7, 14, 5, 9));
    EXPECT_TRUE(set.HasReading());
    // The reading stays while its unsaved mark is removed, so the two states are checked apart.
    first.SetUnsaved(false);
    EXPECT_FALSE(set.HasUnsaved());
    set.MarkAllUnsaved();
    EXPECT_TRUE(set.HasUnsaved());
    set.ClearAll();
    EXPECT_FALSE(set.HasReading());
    EXPECT_FALSE(set.HasUnsaved());
}

TEST_F(MeasurementSetTest, CopyStateTakesTheReadingOfTheSameMeasurement)
{
    MakeProject({"Spectrum01", "Spectrum02"});
    // Loaded from the same project, so both sets hold ids 1 and 2. Only the second buffer gets a
    // reading, and the first one must stay empty after the copy.
    MeasurementSet other;
    ASSERT_TRUE(other.LoadAll(&project, 0, false));
    jobtest::SetBlock(*other.GetBuffers()[1], {4, 5, 6}, jobtest::Stamp(2024, 3, 7, 14, 5, 9));
    set.CopyStateFrom(other);
    EXPECT_FALSE(set.GetBuffers()[0]->IsFilled());
    const DataBuffer& taken = *set.GetBuffers()[1];
    ASSERT_TRUE(taken.IsFilled());
    EXPECT_EQ(taken.GetCurrentHeader().lineCount, 3);
    EXPECT_EQ(const_cast<DataBuffer&>(taken).GetMainArray()[2], 6.0);
    // An empty set is left alone.
    MeasurementSet empty;
    set.CopyStateFrom(empty);
    EXPECT_TRUE(set.GetBuffers()[1]->IsFilled());
}

}  // namespace
