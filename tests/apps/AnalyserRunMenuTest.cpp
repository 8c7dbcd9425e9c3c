#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

// The analyser's project list over a tree project "Plant" (L2 "Plant", L1 "Line A", sets "S1" and
// "S2") and a locked one "Hall"; message boxes answer at once.
class AnalyserRunMenuTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        boxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int buttons) {
            return buttons == BOX_OK ? BOX_OK : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
        const fs::path folder = fs::path(platform::WideToUtf8(GetPaths().analyserFolder));
        km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line A");
        plant.AddMeasurements(plant.Add(line, "S1"), {{"m1", 0}});
        plant.AddMeasurements(plant.Add(line, "S2"), {{"m2", 0}});
        ASSERT_EQ(plant.Save(folder, "Plant"), 0);
        km7apptest::ProjectBuilder hall(ProjectAnalyser::LEVEL_MACHINE, "Hall");
        hall.AddMeasurements(hall.Add(1, "H1"), {{"v", 1}});
        ASSERT_EQ(hall.Save(folder, "Hall"), 0);
        km7test::WriteAllText(folder / "Hall" / "lock", "");

        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_PROJECTS);
    }
    // The sets of "Line A" with "S1" selected.
    void OpenSets()
    {
        MainList()->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
        MainList()->SelectByText(L"S1");
        ASSERT_EQ(Selected(), L"S1");
    }
    // "id+" or "id-" per row of the "Set" menu as the screen opens it.
    std::string SetMenu()
    {
        Analyser()->OpenMenu1();
        driver.RunUntilIdle();
        std::string out;
        const widgets::MyListBox* menu = Analyser()->GetMenuList();
        for (int i = 0; menu && i < menu->GetRowCount(); ++i) {
            const widgets::MyListBoxCell* row = menu->GetRow(i);
            out += (out.empty() ? "" : " ") + std::to_string(row->GetRowId()) + (row->IsEnabled() ? "+" : "-");
        }
        Analyser()->CloseMenu(true);
        driver.RunUntilIdle();
        return out;
    }
    void TearDown() override
    {
        dialog.reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    std::wstring Selected() const { return MainList() ? MainList()->GetSelectedTextCopy() : L"(no list)"; }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
};

TEST_F(AnalyserRunMenuTest, ANormalEndShowsTheTreeAgainWithTheNextRowSelected)
{
    OpenSets();
    Analyser()->EndRun(true);
    ASSERT_NE(MainList(), nullptr);
    EXPECT_EQ(Selected(), L"S2");
    Analyser()->EndRun(false);
    EXPECT_EQ(Selected(), L"S2");
}

TEST_F(AnalyserRunMenuTest, TheEndInsideADialogReplacesTheTreeOnlyAfterTheDialogClosed)
{
    OpenSets();
    // A dialog over the screen (a message box or the graph properties) runs its own loop; the
    // engine's end message is handled inside it.
    gui::Window box;
    ASSERT_TRUE(box.Create(Analyser(), {10, 10, 200, 100}, gui::WS_CHILD | gui::WS_VISIBLE, 77));
    widgets::MySelectDlg* listBefore = MainList();
    bool sameListInside = false;
    std::wstring selectedInside;
    std::vector<std::function<void()>> script = {
        [&] { Analyser()->EndRun(true); },
        [&] {
            sameListInside = MainList() == listBefore && listBefore != nullptr && listBefore->IsLive();
            selectedInside = Selected();
        },
        [&] { driver.clock().SetNow(driver.clock().Now() + 300); },
        [&] {
            // The measuring tick inside the dialog still waits.
            EXPECT_EQ(Selected(), L"S1");
            box.EndModalLoop(1);
        },
    };
    std::size_t next = 0;
    driver.OnIdle([&] {
        if (next >= script.size())
            return false;
        script[next++]();
        return true;
    });
    EXPECT_EQ(box.RunModalLoop(), 1);
    driver.OnIdle({});
    EXPECT_TRUE(sameListInside);
    EXPECT_EQ(selectedInside, L"S1");
    // The next tick after the dialog closed ends the run.
    driver.Advance(300);
    EXPECT_EQ(Selected(), L"S2");
    EXPECT_TRUE(driver.StarvedReports().empty());
}

TEST_F(AnalyserRunMenuTest, TheSetMenuOfTheProjectListFollowsItsSelection)
{
    // A locked project: no Rename, Notices, Delete or exports; Unlock in place of Lock.
    MainList()->SelectByText(L"Hall");
    EXPECT_EQ(SetMenu(), "1+ 5+ 6- 7- 8- 10- 11- 15- 50+ 48-");
    MainList()->SelectByText(L"Plant");
    EXPECT_EQ(SetMenu(), "1+ 5+ 6+ 7+ 8- 10+ 11+ 15+ 48+");
}

TEST_F(AnalyserRunMenuTest, TheSetMenuOfTheTreeAndOfTheGraphs)
{
    // The sets of an L1: New, the editing rows, the speed and view rows and the run-up export.
    OpenSets();
    EXPECT_EQ(SetMenu(), "15+ 20+ 21+ 22+ 23- 25+ 33+ 27- 28+ 26+");

    // View Actual opens the selected set's graphs; the menu then has the graph rows.
    Analyser()->RunAnalyserCommand(CMD_VIEW_ACTUAL);
    driver.RunUntilIdle();
    EXPECT_TRUE(Analyser()->HasGraphWnd());
    EXPECT_EQ(SetMenu(), "29- 32+ 30- 33+ 27-");
}

}  // namespace
