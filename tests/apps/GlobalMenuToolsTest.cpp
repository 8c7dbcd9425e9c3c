// The global menu's tools over the home screen: the calculators and the stethoscope screen, each
// run modally and left with Esc, back to the screen below.
#include "AnalyserWorkRoot.hpp"
#include "ScreenPictures.hpp"

#include "apps/GlobalMenuTools.hpp"
#include "apps/ScreenModulStethoscope.hpp"
#include "calculators/CalculatorDialog.hpp"
#include "engine/Speakers.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "graphs/CGraphValues.hpp"
#include "graphs/GraphTheme.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/MainMenuDialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

// The main window without the machine's own steps (keep-awake, disc, hardware probe, power poll).
CKM7Dlg::Options WindowOptions()
{
    CKM7Dlg::Options options;
    options.machineSteps = false;
    return options;
}

namespace fs = std::filesystem;

class GlobalMenuToolsTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        // The old value is copied into a string before setenv, since the pointer from getenv may
        // not outlive the change.
        const char* before = std::getenv("SDL_AUDIODRIVER");
        hadDriver = before != nullptr;
        savedDriver = hadDriver ? before : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // Needs the work root to be open, as the link to the source tree's pictures is made inside
        // its bin folder.
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        // No sound card: the stethoscope says so and stays usable.
        mixers = SpeakerMixerMaker().Register([](int, int& error) -> std::unique_ptr<platform::SpeakerMixer> {
            error = -19;
            return nullptr;
        });
        // Each box is answered with OK at once, so no step has to close it; heading and message
        // are kept as one string joined by "|".
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        tools = RegisterGlobalMenuTools();
        // Taken before the touchscreen flag is changed, so that TearDown puts back the state from
        // before the test.
        savedGlobals = globals;
        globals.enableTouchscreen = true;
        // Created last, when the hooks, the tools and the changed globals are already in place.
        dialog = std::make_unique<CKM7Dlg>(WindowOptions());
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        // Steps hold references to local variables of the test body, which are gone by now, so no
        // step left over may run while the window is torn down.
        driver.OnIdle({});
        // The window goes while the tools, hooks, globals and work root it was opened with still
        // stand.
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
        // The script lives in the fixture because the idle callback reads it through this. A new
        // call replaces the list and starts again at its first step, so it must not come from
        // inside a running step.
        script = std::move(steps);
        step = 0;
        driver.OnIdle([this] {
            if (step >= script.size()) {
                return false;
            }
            // The index moves on before the step is called, so a step that itself runs the message
            // loop cannot be started a second time from within.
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

    // Tells a variable that was not set from one that was set but empty; TearDown removes the
    // first and restores the second.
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
    // The empty first step lets one idle turn pass before the focus is read and the picture saved.
    Steps({[] {},
           [&] {
               if (gui::Window* focus = gui::Window::GetFocus()) {
                   focused = focus->ClassName();
               }
               driver.SavePng((fs::path(KM7_BINARY_DIR) / "global_menu_calculator.png").string());
           },
           [&] { Press(gui::VK_ESCAPE); }});
    // Returns only after the Esc step has ended the dialog, so the checks below see what the steps
    // recorded.
    home->RunMenuCommand(0, 28, {});
    // Shows that the whole script ran inside the modal call, and that the dialog did not close
    // before its Esc.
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

using km7apptest::CountColour;

// The way a user goes: MENU, down to "Stethoscope", Enter; START, the meters print their levels
// and say that there is no sound; Esc stops, the box names the audio failure, the keys are the
// idle ones again (START, MENU); Esc leaves to the home screen, drawn as it was.
TEST_F(GlobalMenuToolsTest, StethoscopeFromTheMenuListensStopsAndLeavesToTheHomeScreen)
{
    using widgets::FnKeyBar;
    const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
    fs::create_directories(folder);
    km7test::WriteAllText(folder / "tone.json", "{\"AC1\": {\"type\": \"sine\", \"ampl\": 500.0, \"freq\": 120.0}}");
    GetInstrument().SetModulesGeneratorFile(L"tone.json");
    Screen* home = dialog->CurrentScreen();
    ASSERT_NE(home, nullptr);
    // In screen coordinates, and used again at the end so that both snapshots cover the same area.
    const gui::Rect area = home->ClientToScreen(home->ClientRect());
    const gui::Bitmap homeBefore = driver.Snapshot(area);

    // Set by a step while the screen is open. After the modal loop it is only compared with null,
    // as the screen may no longer exist.
    ScreenModulStethoscope* stethoscope = nullptr;
    std::wstring startLabel, stopLabel, idleLabel, menuLabel, valueText, notice;
    // With -1 in all three counts the comparisons at the end fail if the steps never filled them:
    // -1 is not above -1 + 30, nor above 50.
    int whiteListening = -1;
    int whiteIdle = -1;
    int noticePixels = -1;
    const gui::COLORREF white = k6120::DefaultGraphTheme().meterValueColour;
    const gui::COLORREF error = widgets::GetGuiMetrics().Colour(SchemeColour::TextError);
    // Moves the driver on in steps of 25 until the condition holds, but for at most 30 seconds of
    // real time, because the device's thread does not follow the driver. A timeout does not fail
    // the test here; the checks at the end do.
    auto waitFor = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until) {
            driver.Advance(25);
        }
        return done();
    };
    Steps({[] {},
           [&] {
               // The menu grid: down to the stethoscope's cell.
               for (int i = 0; i < 20; ++i) {
                   // The focus is read anew on each pass, since a key press may change it. The
                   // loop ends at id 30, when the menu has lost the focus, or after 20 presses.
                   auto* menu = dynamic_cast<widgets::MainMenuDialog*>(gui::Window::GetFocus());
                   if (menu == nullptr || menu->GetSelectedId() == 30) {
                       break;
                   }
                   Press(gui::VK_DOWN);
                   driver.RunUntilIdle();
               }
               Press(gui::VK_RETURN);
           },
           [] {},
           [&] {
               stethoscope = dynamic_cast<ScreenModulStethoscope*>(GetCurrentScreen());
               // Leaves the later steps to run out; the null check after the loop then reports the
               // failure.
               if (stethoscope == nullptr) {
                   return;
               }
               startLabel = FnKeyBar::GetKeyLabel(0);
               // Key labels count from F2: label 0 belongs to F2 and label 9 to F11, so the label
               // index is the key's number less two.
               Press(gui::VK_F1 + 1);  // F2: START
               driver.RunUntilIdle();
               stopLabel = FnKeyBar::GetKeyLabel(0);
               waitFor([&] {
                   // Both texts are awaited, as the checks below need the level and the audio
                   // notice from the same run.
                   return !stethoscope->GetValuesWindow()->Cell(0).ValueText().empty() &&
                          !stethoscope->GetAudioNotice().empty();
               });
               driver.Advance(100);
               valueText = stethoscope->GetValuesWindow()->Cell(0).ValueText();
               notice = stethoscope->GetAudioNotice();
               const gui::Bitmap& picture = stethoscope->GetValuesWindow()->Picture();
               // Counted before Esc is pressed, because the same picture is counted again after
               // the stop for comparison.
               whiteListening = CountColour(picture, white);
               noticePixels = CountColour(picture, error);
               driver.SavePng((fs::path(KM7_BINARY_DIR) / "global_menu_stethoscope_listening.png").string());
               // Esc stops; the end comes from the device's thread.
               Press(gui::VK_ESCAPE);
               waitFor([&] { return !stethoscope->IsMeasuring(); });
               idleLabel = FnKeyBar::GetKeyLabel(0);
               menuLabel = FnKeyBar::GetKeyLabel(9);
               whiteIdle = CountColour(stethoscope->GetValuesWindow()->Picture(), white);
               driver.SavePng((fs::path(KM7_BINARY_DIR) / "global_menu_stethoscope_stopped.png").string());
           },
           [&] { Press(gui::VK_ESCAPE); }, [] {}, [] {},
           [&] {
               if (auto* still = dynamic_cast<ScreenModulStethoscope*>(GetCurrentScreen())) {
                   ADD_FAILURE() << "Esc did not leave the stethoscope";
                   still->GoHome();
               }
           }});
    // The steps queued above run inside this key press and the idle run after it, through the menu
    // and the stethoscope's own loop.
    Press(gui::VK_F1 + 10);  // F11: MENU
    driver.RunUntilIdle();
    // The steps are dropped before the home screen is drawn and compared.
    driver.OnIdle({});
    ASSERT_NE(stethoscope, nullptr) << "the menu did not open the stethoscope";
    EXPECT_EQ(startLabel, texts::Buttons.Start);
    EXPECT_EQ(stopLabel, texts::Buttons.Stop);
    EXPECT_NE(valueText.find(L" "), std::wstring::npos) << platform::WideToUtf8(valueText);
    EXPECT_EQ(notice, L"Audio Error: Cannot connect audio device");
    EXPECT_GT(noticePixels, 50);
    // The number under the first meter, gone with the run.
    EXPECT_GT(whiteListening, whiteIdle + 30);
    EXPECT_EQ(idleLabel, texts::Buttons.Start);
    EXPECT_EQ(menuLabel, texts::MenuGlobals.MENU);
    ASSERT_FALSE(shown.empty());
    // Nothing stands before the "|" because the box has an empty heading. The box breaks the line
    // after the colon, where the notice on the screen has a space.
    EXPECT_EQ(shown.back(), L"|Audio Error:\nCannot connect audio device");
    EXPECT_EQ(dialog->CurrentScreen(), home);
    driver.RunUntilIdle();
    const gui::Bitmap homeAfter = driver.Snapshot(area);
    driver.SavePng((fs::path(KM7_BINARY_DIR) / "global_menu_stethoscope_left.png").string());
    // Allows for small differences of less than one pixel in fifty: an area of 400 by 300 has
    // 120000 pixels, so fewer than 2400 may differ.
    EXPECT_LT(gui::test::DifferingPixels(homeBefore, homeAfter), homeBefore.Width() * homeBefore.Height() / 50);
}

}  // namespace
