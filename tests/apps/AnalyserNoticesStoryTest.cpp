#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "apps/AnalyserCommands.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/Instrument.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "projects/DemoProject.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The analyser's commands Notices of the tree (25) and of the graph view (32), and Clear Last
// Data (31) of the trend view, chosen in the "Set" menu of the main window over the demo project.
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t WAIT_MS = 30'000;

class AnalyserNoticesStoryTest : public km7apptest::AnalyserWorkRootTest {
protected:
    struct Notes {
        std::wstring folder;
        std::uint32_t item = 0;
        std::wstring title;
    };

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.askSaveData = true;
        boxHook = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int buttons) {
            headings.push_back(heading);
            if (buttons == BOX_OK)
                return BOX_OK;
            if (heading == L"Save data?")
                return BOX_ANSWER_YES;
            return answerYes ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        // The notes dialog writes the item's notes file as the real one does when a note is kept.
        notesHook = ItemNotesDialog().Register([this](const std::wstring& folder, std::uint32_t item,
                                                      const std::wstring& title) {
            notes.push_back({folder, item, title});
            const fs::path file = fs::path(platform::WideToUtf8(folder)) / "notices" /
                                  platform::WideToUtf8(platform::FormatWide(L"Notices_%05u.txt", item));
            fs::create_directories(file.parent_path());
            km7test::WriteAllText(file, "note");
            return true;
        });
        apps = RegisterAnalyserApps();
        ASSERT_EQ(k6120::EnsureDemoProject(GetPaths().analyserFolder), 0);
        const fs::path demo(platform::WideToUtf8(GetDemoPath()));
        fs::create_directories(demo);
        km7test::WriteAllText(demo / "tone25.txt", "0 25.0 0.01\n600000 25.0 0.01\n");

        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        ASSERT_NO_FATAL_FAILURE(UseDemoModule(L"tone25.txt"));
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxHook = {};
        notesHook = {};
        CloseWorkRoot();
    }

    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    // The machine of the demo project: the tree list of its sets.
    void OpenMachine()
    {
        ASSERT_NE(MainList(), nullptr);
        MainList()->SelectByText(L"Demo");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    }
    void OpenBearing()
    {
        ASSERT_NO_FATAL_FAILURE(OpenMachine());
        MainList()->SelectByText(L"Bearing");
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
    }
    void Measure()
    {
        Press(gui::VK_RETURN);
        ASSERT_TRUE(ended.Wait(WAIT_MS)) << "the run did not end";
        ended.Reset();
        driver.RunUntilIdle();
        driver.Advance(300);
        ASSERT_FALSE(Analyser()->IsBusy());
    }
    // Up through the tree and out of the project.
    void CloseProject()
    {
        for (int i = 0; i < 4 && Analyser()->GetMainListId() != ANALYSER_LIST_PROJECTS; ++i)
            Press(gui::VK_ESCAPE);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_PROJECTS);
    }
    // The row of the "Set" menu as the screen opens it, chosen with Enter; false when the menu has
    // no such row or it is disabled.
    bool ChooseInSetMenu(const std::wstring& row)
    {
        Analyser()->OpenMenu1();
        driver.RunUntilIdle();
        widgets::MyListBox* menu = Analyser()->GetMenuList();
        if (menu == nullptr)
            return false;
        for (int i = 0; i < menu->GetRowCount(); ++i) {
            const widgets::MyListBoxCell* cell = menu->GetRow(i);
            std::wstring text;
            menu->GetCellText(i, text);
            if (text == row && cell->IsEnabled()) {
                menu->Select(i, true);
                Press(gui::VK_RETURN);
                return true;
            }
        }
        Analyser()->CloseMenu(true);
        driver.RunUntilIdle();
        return false;
    }
    k6120::CGraph* SpectrumGraph() const { return km7apptest::GraphOfKind(Analyser()->GetGraphWnd(), k6120::DATA_TYPE_SPEC); }
    std::uint64_t ShownTime() const
    {
        k6120::CGraph* graph = SpectrumGraph();
        if (graph == nullptr)
            return 0;
        std::lock_guard lock(graph->buffer->Mutex());
        return graph->buffer->IsFilled() ? graph->buffer->GetCurrentHeader().timeStamp : 0;
    }
    std::size_t StoredReadings() const
    {
        k6120::CGraph* graph = SpectrumGraph();
        if (graph == nullptr)
            return 0;
        std::lock_guard lock(graph->buffer->Mutex());
        return graph->buffer->GetHistory().Count();
    }
    fs::path ProjectFolder() const { return fs::path(platform::WideToUtf8(Analyser()->GetData().GetActualProjectPath())); }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxHook;
    utils::HookRegistration notesHook;
    std::vector<std::wstring> headings;
    std::vector<Notes> notes;
    bool answerYes = true;
};

TEST_F(AnalyserNoticesStoryTest, TreeNoticesEditTheSelectedItemsNotesAndMarkItsRow)
{
    ASSERT_NO_FATAL_FAILURE(OpenMachine());
    ScreenModulAnalyser* screen = Analyser();
    MainList()->SelectByText(L"Bearing");
    const std::int32_t id = MainList()->GetSelectedId();
    // The row's label as drawn: the notice mark "(N)" follows the name once the item has notes.
    const auto label = [this] {
        const widgets::MyListBoxCell* row = MainList()->GetRow(MainList()->GetSelectedIndex());
        return row == nullptr ? std::wstring(L"(no row)") : row->DisplayLabel();
    };
    const std::wstring plain = label();
    EXPECT_EQ(plain.find(L"(N)"), std::wstring::npos) << platform::WideToUtf8(plain);
    ASSERT_TRUE(ChooseInSetMenu(L"Notices"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].item, static_cast<std::uint32_t>(id));
    EXPECT_EQ(notes[0].folder, screen->GetData().GetActualProjectPath());
    // The actual node's path, "/" and the item's name.
    const std::wstring path = screen->GetData().GetNodePathText(screen->GetData().GetActualNode());
    EXPECT_EQ(notes[0].title, (path.empty() ? L"" : path + L"/") + L"Bearing");
    // The tree is shown again with the same row, now marked; the project goes to the disc.
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_TREE);
    EXPECT_EQ(MainList()->GetSelectedId(), id);
    EXPECT_NE(label().find(L"(N)"), std::wstring::npos) << platform::WideToUtf8(label());
    EXPECT_TRUE(screen->GetData().IsDiscChanged());

    // With a marked row the command is offered disabled and runs nothing.
    MainList()->GetCell(MainList()->GetSelectedIndex())->SetMarked(true);
    EXPECT_FALSE(ChooseInSetMenu(L"Notices"));
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(AnalyserNoticesStoryTest, GraphNoticesEditThePointsNotesOrSayNoSetIsLoaded)
{
    ASSERT_NO_FATAL_FAILURE(OpenBearing());
    ScreenModulAnalyser* screen = Analyser();
    const k6120::MeasDefinition* point = screen->GetData().GetActualSetPoint();
    ASSERT_NE(point, nullptr);
    ASSERT_TRUE(ChooseInSetMenu(L"Notices"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].item, point->id);
    EXPECT_EQ(notes[0].title, screen->GetData().GetNodePathText(point));
    EXPECT_TRUE(screen->GetData().IsDiscChanged());
    EXPECT_TRUE(fs::exists(ProjectFolder() / "notices" / platform::WideToUtf8(platform::FormatWide(L"Notices_%05u.txt", point->id))));

    // The graph window shown without a loaded set (its graphs gone with the set's buffers): the
    // message, no notes.
    headings.clear();
    screen->GetGraphWnd()->ClearGraphs();
    screen->GetData().CloseActualSet();
    screen->RunAnalyserCommand(CMD_GRAPH_NOTICES);
    driver.RunUntilIdle();
    EXPECT_EQ(headings, std::vector<std::wstring>{L"No set loaded"});
    EXPECT_EQ(notes.size(), 1u);
}

// Two saved readings; in the trend view Clear Last Data asks, then the newer reading is gone:
// from the graphs, from the data file and from the set as opened again.
TEST_F(AnalyserNoticesStoryTest, ClearLastDataRemovesTheNewestStoredReading)
{
    ASSERT_NO_FATAL_FAILURE(OpenBearing());
    ScreenModulAnalyser* screen = Analyser();
    std::uint64_t times[2] = {};
    for (std::uint64_t& time : times) {
        ASSERT_NO_FATAL_FAILURE(Measure());
        time = ShownTime();
    }
    ASSERT_LT(times[0], times[1]);
    // The second reading is saved when the set is left; the project is closed and opened again.
    ASSERT_NO_FATAL_FAILURE(CloseProject());
    ASSERT_NO_FATAL_FAILURE(OpenBearing());
    Press('H');
    ASSERT_TRUE(screen->IsTrendView());
    ASSERT_EQ(StoredReadings(), 2u);
    ASSERT_EQ(ShownTime(), times[1]);
    const fs::path data = ProjectFolder() / "data";
    std::map<fs::path, std::uintmax_t> sizes;
    for (const auto& entry : fs::directory_iterator(data))
        sizes[entry.path()] = entry.file_size();
    ASSERT_FALSE(sizes.empty());

    // No keeps everything.
    answerYes = false;
    headings.clear();
    ASSERT_TRUE(ChooseInSetMenu(L"Clear Last Data"));
    EXPECT_EQ(headings, std::vector<std::wstring>{L"Clear Last Data?"});
    EXPECT_EQ(StoredReadings(), 2u);

    answerYes = true;
    headings.clear();
    ASSERT_TRUE(ChooseInSetMenu(L"Clear Last Data"));
    EXPECT_EQ(headings, std::vector<std::wstring>{L"Clear Last Data?"});
    ASSERT_TRUE(screen->IsTrendView());
    EXPECT_EQ(StoredReadings(), 1u);
    EXPECT_EQ(ShownTime(), times[0]);
    EXPECT_EQ(k6120::GetGraphHistoryState().cursorTime, times[0]);
    // Every measurement's data file is cut at the removed block: each is shorter.
    for (const auto& [path, size] : sizes)
        EXPECT_LT(fs::file_size(path), size) << path;

    // The set opened again (and its history) has the older reading only.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsTrendView());
    ASSERT_NO_FATAL_FAILURE(CloseProject());
    ASSERT_NO_FATAL_FAILURE(OpenBearing());
    Press('H');
    ASSERT_TRUE(screen->IsTrendView());
    EXPECT_EQ(StoredReadings(), 1u);
    EXPECT_EQ(ShownTime(), times[0]);
}

}  // namespace
