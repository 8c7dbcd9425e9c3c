#include "AnalyserWorkRoot.hpp"

#include "apps/ScreenModulBumpTest.hpp"
#include "dialogs/BumpTestDialog.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/Instrument.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

// The main window with the bump test app on the generator source. The settings dialog that the
// screen opens is answered by `answer` (Left saves, Escape cancels) and counted.
class BumpTestAppTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        boxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_OK; });
        app = RegisterBumpTestApp();
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false, {}});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        km7test::WriteAllText(folder / "tones.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 500.0, \"freq\": 400.0, \"phase\": 0},"
                              " \"AC2\": {\"type\": \"sine\", \"ampl\": 200.0, \"freq\": 120.0, \"phase\": 0}}");
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tones.json");
        driver.OnIdle([this] {
            BumpTestDialog* settings = OpenSettingsDialog();
            if (settings == nullptr || settings == lastDialog) {
                return false;
            }
            lastDialog = settings;
            ++dialogsShown;
            driver.Press(answer);
            return true;
        });
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxes = {};
        CloseWorkRoot();
    }

    static BumpTestDialog* OpenSettingsDialog()
    {
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
            if (auto* settings = dynamic_cast<BumpTestDialog*>(w); settings != nullptr && settings->IsLive()) {
                return settings;
            }
        }
        return nullptr;
    }
    ScreenModulBumpTest* Open()
    {
        dialog->OpenApp(APP_BUMP_TEST, L"");
        driver.RunUntilIdle();
        return dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen());
    }
    std::wstring HeaderItem(int index)
    {
        auto* screen = dynamic_cast<Screen*>(dialog->AppScreen());
        return screen && screen->GetMainBar() ? screen->GetMainBar()->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT)
                                              : L"";
    }
    // Ticks of the screen until `done` holds or the bounded wait is over.
    template <class F>
    bool TickUntil(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            driver.Advance(25);
        }
        return true;
    }
    void Shoot(const std::string& name) { driver.SavePng((fs::path(KM7_BINARY_DIR) / name).string()); }

    int answer = gui::VK_LEFT;
    int dialogsShown = 0;
    BumpTestDialog* lastDialog = nullptr;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
};

TEST_F(BumpTestAppTest, OpensWithTheSettingsThenShowsTheTriggerView)
{
    using widgets::FnKeyBar;
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.bumpTest.channel = 1;
    instrumentConfig.SaveBumpTest();
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::TRIGGER);
    ASSERT_NE(screen->GetMessageLine(), nullptr);
    ASSERT_NE(screen->GetValuesWindow(), nullptr);
    EXPECT_EQ(screen->GetMessageText(), texts::BumpTest.PressStartForMeasuring);
    EXPECT_EQ(HeaderItem(0), texts::Moduls.BumpTest);
    EXPECT_EQ(HeaderItem(1), L"AC 2");
    // The message line sits on top of the peak window, one text line high.
    const gui::Rect line = screen->GetMessageLine()->WindowRect();
    const gui::Rect values = screen->GetValuesWindow()->WindowRect();
    EXPECT_EQ(line.bottom, values.top);
    EXPECT_EQ(line.bottom - line.top, screen->GetMessageLine()->HeightForLines(1));
    // Keys: New Test and the main menu; the export waits for a result.
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Buttons.NewTest);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(9), texts::MenuGlobals.MENU);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::MenuProject.Export);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(6), nullptr);
    // The peak meter carries the chosen channel.
    EXPECT_EQ(screen->GetValuesWindow()->CellCount(), 1);
    // The confirmed dialog stored the unit system's velocity unit in place of none.
    EXPECT_NE(instrumentConfig.bumpTest.unit, k6120::UNIT_NONE);
    Shoot("bumptest_trigger.png");

    // New Test opens the settings again; a cancel keeps the trigger view.
    answer = gui::VK_ESCAPE;
    ASSERT_NE(FnKeyBar::GetHandlerAt(8), nullptr);
    FnKeyBar::GetHandlerAt(8)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(dialogsShown, 2);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::TRIGGER);

    // Esc leaves the app and writes the settings back.
    instrumentConfig.bumpTest.trigLevelPercent = 60;
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), nullptr);
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.LoadBumpTest(true);
    EXPECT_EQ(instrumentConfig.bumpTest.trigLevelPercent, 60);
    EXPECT_EQ(instrumentConfig.bumpTest.channel, 1);
}

TEST_F(BumpTestAppTest, TriggerPhaseMeasuresThePeakOfTheChosenChannelUntilStop)
{
    using widgets::FnKeyBar;
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.SaveBumpTest();
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring());
    EXPECT_EQ(screen->GetMessageText(), texts::BumpTest.MakeHits);
    // While the phase runs, the settings and the menu wait.
    EXPECT_EQ(FnKeyBar::GetHandlerAt(8), nullptr);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(9), nullptr);
    EXPECT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
    Shoot("bumptest_trigger_running.png");
    // Esc stops the phase (and does not leave); the highest peak stays.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsMeasuring());
    ASSERT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), screen);
    EXPECT_GT(screen->GetPeak().value, 0.0);
    EXPECT_EQ(screen->GetMessageText(), texts::BumpTest.PressStartForMeasuring);
    EXPECT_EQ(dialogsShown, 1);
}

}  // namespace
