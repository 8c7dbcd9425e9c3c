#include "projects/RoutePreviewData.hpp"

#include "buffers/Reference.hpp"
#include "storage/Stream.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace k6120;

TEST(RoutePreviewDataTest, EntriesOfAPointAreItsSingleValueMeasurements)
{
    km7test::TempDir dir;
    ProjectAnalyser project;
    km7projtest::BuildRoute(project);
    MeasDefinition spectrum(*project.GetRecord(5));
    spectrum.content.settings.definition.dataType = DATA_TYPE_SPEC;
    spectrum.content.settings.definition.LoadKindDefaults();
    ASSERT_EQ(project.UpdateRecord(spectrum, true), 0);
    MeasDefinition measured(*project.GetRecord(4));
    measured.content.settings.currentValues.values[0] = 1.25;
    ASSERT_EQ(project.UpdateRecord(measured, false), 0);
    fs::create_directories(dir / "p");
    ASSERT_EQ(project.SaveTo(dir.Wide(), L"p"), 0);

    // A value reference for A only.
    fs::create_directories(dir / "p" / "ref");
    ReferenceValue reference;
    reference.GetSettings() = project.GetRecord(4)->content.settings.definition;
    reference.SetValue(2.5);
    StreamFile file;
    ASSERT_TRUE(file.OpenWrite(km7projtest::W(dir / "p" / "ref" / "Ref_00004.bin")));
    ASSERT_TRUE(reference.Write(file));
    file.Close();

    RoutePreviewData preview(project);
    const auto entries = preview.GetEntries(3);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "A");
    EXPECT_EQ(entries[0].id, 4);
    EXPECT_EQ(entries[0].referenceValue, 2.5);
    EXPECT_EQ(entries[0].lastValue.values[0], 1.25);
    EXPECT_EQ(entries[1].name, "C");
    EXPECT_FALSE(HasValue(entries[1].referenceValue));
    EXPECT_EQ(preview.GetEntry(5).valid, 0);
    EXPECT_TRUE(preview.GetEntries(99).empty());

    // Later requests come from the cache, even after the project changed.
    ASSERT_EQ(project.RenameItem(3, 4, "renamed", 0, true), 0);
    EXPECT_EQ(preview.GetEntry(4).name, "A");
    EXPECT_EQ(preview.GetEntries(4).size(), 1u);
}

}  // namespace
