// The global menu's tools over the home screen: the calculators and the stethoscope screen, each
// run modally and left with Esc, back to the screen below.
#include "AnalyserWorkRoot.hpp"

#include "apps/GlobalMenuTools.hpp"
#include "apps/ScreenModulStethoscope.hpp"
#include "calculators/CalculatorDialog.hpp"
#include "engine/Speakers.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

class GlobalMenuToolsTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        const char* before = std::getenv("SDL_AUDIODRIVER");
        hadDriver = before != nullptr;
        savedDriver = hadDriver ? before : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        // No sound card: the stethoscope says so and stays usable.
        mixers = SpeakerMixerMaker().Register([](int, int& error) -> std::unique_ptr<platform::SpeakerMixer> {
            error = -19;
            return nullptr;
        });
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        tools = RegisterGlobalMenuTools();
        savedGlobals = globals;
        globals.enableTouchscreen = true;
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false, {}});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        tools.clear();
        boxes = {};
        mixers = {};
        globals = savedGlobals;
        CloseWorkRoot();
        if (hadDriver) {
            setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }
    // Runs the steps one per idle turn while a modal loop runs.
    void Steps(std::vector<std::function<void()>> steps)
    {
        script = std::move(steps);
        step = 0;
        driver.OnIdle([this] {
            if (step >= script.size()) {
                return false;
            }
            script[step++]();
            return true;
        });
    }
    void Press(int vk)
    {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::KeyDown;
        e.vk = vk;
        driver.ui().InjectInput(e);
        e.kind = gui::InputEvent::Kind::KeyUp;
        driver.ui().InjectInput(e);
    }

    bool hadDriver = false;
    std::string savedDriver;
    std::vector<std::wstring> shown;
    utils::HookRegistration mixers;
    utils::HookRegistration boxes;
    std::vector<utils::HookRegistration> tools;
    InstrumentGlobals savedGlobals;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<std::function<void()>> script;
    std::size_t step = 0;
};

TEST_F(GlobalMenuToolsTest, CalculatorOpensTheMenuOfCalculatorPages)
{
    Screen* home = dialog->CurrentScreen();
    ASSERT_NE(home, nullptr);
    std::wstring focused;
    Steps({[] {},
           [&] {
               if (gui::Window* focus = gui::Window::GetFocus()) {
                   focused = focus->ClassName();
               }
               driver.SavePng((fs::path(KM7_BINARY_DIR) / "global_menu_calculator.png").string());
           },
           [&] { Press(gui::VK_ESCAPE); }});
    home->RunMenuCommand(0, 28, {});
    EXPECT_EQ(step, script.size());
    EXPECT_EQ(focused, L"CalculatorMenuDialog");
    EXPECT_EQ(dialog->CurrentScreen(), home);
}

TEST_F(GlobalMenuToolsTest, StethoscopeRunsOverTheScreenAndEscGoesBack)
{
    Screen* home = dialog->CurrentScreen();
    ASSERT_NE(home, nullptr);
    bool overHome = false;
    Steps({[] {}, [] {}, [] {}, [] {},
           [&] {
               auto* top = dynamic_cast<ScreenModulStethoscope*>(GetCurrentScreen());
               // Modal, and drawn over the home screen: the first of the main window's children.
               overHome = top != nullptr && top->IsModal() && !dialog->Children().empty() &&
                          dialog->Children().front() == top;
               driver.SavePng((fs::path(KM7_BINARY_DIR) / "global_menu_stethoscope.png").string());
           },
           [&] { Press(gui::VK_ESCAPE); }, [] {}, [] {},
           [&] {
               // Should Esc not end it, the test ends it rather than wait for ever.
               if (auto* still = dynamic_cast<ScreenModulStethoscope*>(GetCurrentScreen())) {
                   ADD_FAILURE() << "Esc did not leave the stethoscope";
                   still->GoHome();
               }
           }});
    home->RunMenuCommand(0, 30, {});
    EXPECT_TRUE(overHome);
    EXPECT_EQ(GetCurrentScreen(), home);
    EXPECT_EQ(dialog->CurrentScreen(), home);
}

}  // namespace
