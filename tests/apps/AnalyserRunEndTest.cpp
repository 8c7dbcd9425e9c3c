/*
 * Checks how the screen returns to its tree list when a measuring run ends. The fixture saves a
 * small project, opens the main window on it and walks down by key to the sets of one line, with
 * the first set selected. The tests call EndRun directly instead of measuring and then read which
 * row is selected. One calls it with nothing on top, the other from inside a modal loop, where the
 * list may be replaced only after that loop has returned and the test clock has moved on.
 */
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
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

// The analyser on a tree project "Plant" (L2 "Plant", L1 "Line A", sets "S1" and "S2"), shown
// at the sets of "Line A" with "S1" selected; message boxes answer at once.
class AnalyserRunEndTest : public testing::Test {
protected:
    AnalyserRunEndTest() : driver({1225, 864}) {}

    void SetUp() override
    {
        // These globals outlive a single test, so they are copied before anything below can change
        // them, and TearDown writes the copies back.
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        // A fixed start value, not one left by an earlier test, since the first Return below has
        // to open the analyser.
        ScreenLauncher::LastLauncherApp() = 0;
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

        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        // This Return goes from the home screen to the project list. The two after Plant is
        // selected lead to its L1 list and then to the sets of Line A.
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        MainList()->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
        MainList()->SelectByText(L"S1");
        ASSERT_EQ(Selected(), L"S1");
    }
    void TearDown() override
    {
        // The window goes first, while the registrations, paths and globals it was opened with are
        // still in place.
        dialog.reset();
        apps.clear();
        boxes = {};
        instrumentConfig.Open(L"");
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    // Null while another kind of screen is shown, because the cast then fails; MainList and
    // Selected build on that.
    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    std::wstring Selected() const { return MainList() ? MainList()->GetSelectedTextCopy() : L"(no list)"; }
    void Press(int vk)
    {
        driver.Press(vk);
        driver.RunUntilIdle();
    }

    km7test::TempDir dir;
    gui::test::Driver driver;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;
};

TEST_F(AnalyserRunEndTest, ANormalEndShowsTheTreeAgainWithTheNextRowSelected)
{
    Analyser()->EndRun(true);
    ASSERT_NE(MainList(), nullptr);
    EXPECT_EQ(Selected(), L"S2");
    Analyser()->EndRun(false);
    EXPECT_EQ(Selected(), L"S2");
}

TEST_F(AnalyserRunEndTest, TheEndInsideADialogReplacesTheTreeOnlyAfterTheDialogClosed)
{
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
    // Runs one step per idle call, so the modal loop gets control back between ending the run,
    // looking at the list, moving the clock and closing the box.
    driver.OnIdle([&] {
        if (next >= script.size())
            return false;
        script[next++]();
        return true;
    });
    EXPECT_EQ(box.RunModalLoop(), 1);
    // The handler refers to locals of this test, so it is taken out before they go out of scope.
    driver.OnIdle({});
    EXPECT_TRUE(sameListInside);
    EXPECT_EQ(selectedInside, L"S1");
    // The next tick after the dialog closed ends the run.
    driver.Advance(300);
    EXPECT_EQ(Selected(), L"S2");
    EXPECT_TRUE(driver.StarvedReports().empty());
}

}  // namespace
