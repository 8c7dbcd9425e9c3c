#include "AnalyserEditFixture.hpp"

#include "apps/AnalyserCommands.hpp"
#include "jobs/MeasurementSet.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasSettings.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class AnalyserEditingStoryTest : public km7apptest::AnalyserEditFixture {};

// From an empty work root: New proposes "Set01", the new project opens on its empty graph view
// and takes two measurements there; Esc saves them into the project.
TEST_F(AnalyserEditingStoryTest, ANewProjectFromAnEmptyWorkRootOpensOnItsGraphsAndTakesMeasurements)
{
    ASSERT_TRUE(fs::is_empty(appFolder));
    ASSERT_NO_FATAL_FAILURE(StartAnalyser());
    ASSERT_EQ(MainList()->RowCount(), 0);

    Run(CMD_NEW_PROJECT, {L"Set01"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initial, L"Set01");
    EXPECT_EQ(asked[0].heading, L"Enter the set name.");
    for (const auto& box : boxes)
        ADD_FAILURE() << "box: " << platform::WideToUtf8(box.heading) << " / " << platform::WideToUtf8(box.message);
    ASSERT_TRUE(fs::is_regular_file(appFolder / "Set01" / "script"));
    EXPECT_EQ(Selected(), L"Set01");
    // Marked for the instrument disc.
    EXPECT_TRUE(fs::exists(discApps / "Set01" / "script.km7"));

    // Enter: a project of one set opens straight on the set's graphs, with nothing in them.
    Press(gui::VK_RETURN);
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_TRUE(screen->IsProjectOpen());
    ASSERT_TRUE(screen->HasGraphWnd());
    const k6120::MeasurementSet* set = screen->GetData().GetActualSet();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->GetBuffers().empty());

    // Two measurements added through the screen's measurement-adding path.
    for (k6120::DataType kind : {k6120::DATA_TYPE_SPEC, k6120::DATA_TYPE_TIME}) {
        k6120::MeasSettings settings = k6120::MeasSettings::Default();
        settings.definition.dataType = kind;
        settings.definition.LoadKindDefaults();
        // The measurement dialog opens on the settings: Left saves it as it is.
        driver.OnIdle([this, done = false]() mutable {
            if (done)
                return false;
            done = true;
            gui::InputEvent e;
            e.kind = gui::InputEvent::Kind::KeyDown;
            e.vk = gui::VK_LEFT;
            driver.ui().InjectInput(e);
            e.kind = gui::InputEvent::Kind::KeyUp;
            driver.ui().InjectInput(e);
            return true;
        });
        ASSERT_NE(screen->AddMeasurementToPoint(settings, false, L"", 0), nullptr);
        driver.OnIdle({});
    }
    set = screen->GetData().GetActualSet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetBuffers().size(), 2u);

    // Back to the list: the project keeps its two measurements.
    Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    if (screen->IsProjectOpen())
        Press(gui::VK_ESCAPE);
    k6120::ProjectAnalyser project;
    ASSERT_EQ(project.Open(km7apptest::W(appFolder), L"Set01"), 0);
    EXPECT_EQ(project.GetRoot()->content.itemKind, k6120::ProjectAnalyser::LEVEL_POINT);
    EXPECT_EQ(project.FindChildren(static_cast<std::int32_t>(project.GetRoot()->id)).size(), 2u);
}

}  // namespace
