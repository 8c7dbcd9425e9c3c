/*
 * Drives the main window on a real X server and checks that arrow keys sent through it move the
 * home screen's focus. The test pumps the event loop itself and polls the focused app number until
 * it equals a button's id. Layout, globals and skin outlive the test, so they are copied before
 * the UI starts and put back after it stops.
 */
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Ui.hpp"
#include "platform/gui/X11Probe.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

// Pumps events until done() holds, giving up after five seconds. The condition is tested before
// the clock, so one already met returns true without pumping.
bool PumpUntil(gui::Ui& ui, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Wait runs only when PumpOne returns false, which keeps an idle loop from spinning; the
        // comma's true just gives || a bool operand.
        ui.PumpOne(false) || (ui.GetBackend().Wait(20), true);
    }
    return true;
}

// The main window on a real X server: arrow keys typed through the server move the focus
// between the home screen's buttons.
TEST(MainWindowX11Test, RealArrowKeysMoveTheFocusBetweenTheButtons)
{
    if (!std::getenv("KM7_GUI_X11")) {
        GTEST_SKIP() << "runs as the ctest entry shell.GuiX11 (label gui-x11)";
    }
    if (!gui::x11::Available()) {
        GTEST_SKIP() << "no X server with XTest (run under xvfb-run)";
    }
    km7test::TempDir dir;
    ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
    ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
    const LayoutGlobals savedLayout = layoutGlobals;
    const InstrumentGlobals savedGlobals = globals;
    const widgets::Skin savedSkin = widgets::GetSkin();
    ScreenLauncher::LastLauncherApp() = 0;
    // Message boxes get an immediate answer, as nobody is there to close them.
    const utils::HookRegistration boxes =
        ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_ANSWER_CLOSED; });

    auto backend = std::make_unique<gui::SdlBackend>();
    ASSERT_TRUE(backend->Ok()) << backend->Error();
    // Taken before the move empties backend; the native window id is read through it later.
    gui::SdlBackend* sdl = backend.get();
    gui::Ui& ui = gui::Ui::Start(std::move(backend), std::make_unique<gui::RealClock>());
    {
        // The inner scope destroys the dialog before Ui::Stop runs.
        CKM7Dlg dialog(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog.Open());
        ASSERT_NE(dialog.HomeScreen(), nullptr);
        ScreenLauncher& home = *dialog.HomeScreen();
        ASSERT_GE(home.Buttons().size(), 3u);
        const int first = static_cast<int>(home.Buttons()[0]->Id());
        const int second = static_cast<int>(home.Buttons()[1]->Id());
        // Arrow keys move relative to the current focus, so the starting button must be settled
        // before the first key.
        ASSERT_TRUE(PumpUntil(ui, [&] { return home.FocusedAppNumber() == first; }));

        const unsigned long id = sdl->NativeWindowId();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(gui::x11::FocusWindow(id));
        ASSERT_TRUE(gui::x11::SendKey("Right", true));
        ASSERT_TRUE(gui::x11::SendKey("Right", false));
        EXPECT_TRUE(PumpUntil(ui, [&] { return home.FocusedAppNumber() == second; }));
        ASSERT_TRUE(gui::x11::SendKey("Left", true));
        ASSERT_TRUE(gui::x11::SendKey("Left", false));
        EXPECT_TRUE(PumpUntil(ui, [&] { return home.FocusedAppNumber() == first; }));
        dialog.DestroyWindow();
    }
    gui::Ui::Stop();
    instrumentConfig.Open(L"");
    ResetPathsForTest();
    widgets::GetSkin() = savedSkin;
    globals = savedGlobals;
    layoutGlobals = savedLayout;
}

}  // namespace
