// vibdesk: the desktop program.
#include "apps/ScreenModulAnalyser.hpp"
#include "engine/EngineRunner.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/RecordProcessor.hpp"
#include "online/OnlineInterface.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/FontSystem.hpp"
#include "platform/gui/HeadlessBackend.hpp"
#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Window.hpp"
#include "projects/AnalyzerBatchProject.hpp"
#include "shell/CKM7App.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "shell/StartFailureWindow.hpp"
#include "shell/WindowGeometry.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool HasEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Opens the desktop window and runs it. With a shot path the screen is saved as PNG at the first
// idle moment and the program ends; without a display that works headless. Without a display
// (or under the tests) and without a shot, there is nothing to show.
int RunDesktop(const std::string& shotPath, platform::TerminationSignals* terminationSignals)
{
    const bool display = HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
    if (shotPath.empty() && (!display || HasEnv("KM7_TEST"))) {
        return 0;
    }
    // The window's size comes from the configured layout; the headless screen of a shot has it.
    StoreLayoutKeys(instrumentConfig.layout);
    std::unique_ptr<gui::Backend> backend;
    if (display) {
        auto sdl = std::make_unique<gui::SdlBackend>();
        if (sdl->Ok()) {
            backend = std::move(sdl);
        }
    }
    if (!backend) {
        if (shotPath.empty()) {
            return 0;
        }
        const int width = layoutGlobals.windowWidth > 0 ? layoutGlobals.windowWidth : layoutGlobals.referenceWidth;
        const int height = layoutGlobals.windowHeight > 0 ? layoutGlobals.windowHeight : layoutGlobals.referenceHeight;
        backend = std::make_unique<gui::HeadlessBackend>(gui::Size{width, height});
    }
    gui::GuiLogHook() = [](const std::string& line) { appLog.WriteFormatted(0, platform::Utf8ToWide(line)); };
    gui::Ui& ui = gui::Ui::Start(std::move(backend), std::make_unique<gui::RealClock>());
    int result = 0;
    {
        // A shot runs unattended: it needs no disc, no keep-awake lock and no wait after boot, and
        // its message boxes are only logged.
        utils::HookRegistration unattendedBoxes;
        if (!shotPath.empty()) {
            unattendedBoxes = ShellMessageBoxHook().Register([](const std::wstring& heading, const std::wstring& message, int) {
                appLog.WriteFormatted(0, L"Message: %s %s", heading, message);
                return BOX_ANSWER_CLOSED;
            });
        }
        CKM7Dlg::Options options;
        options.machineSteps = shotPath.empty();
        options.terminationSignals = terminationSignals;
        const std::vector<utils::HookRegistration> analyserApps = RegisterAnalyserApps();
        CKM7Dlg top(options);
        if (!top.Open()) {
            gui::Ui::Stop();
            return 1;
        }
        bool shotTaken = false;
        if (!shotPath.empty()) {
            ui.SetIdleHook([&] {
                if (shotTaken) {
                    return false;
                }
                shotTaken = true;
                if (!ui.Screen().SavePng(shotPath)) {
                    appLog.WriteFormatted(0, L"vibdesk: the screen could not be saved to %s", platform::Utf8ToWide(shotPath));
                    result = 1;
                }
                top.EndModalLoop(0);
                return true;
            });
        }
        top.RunModalLoop();
        top.DestroyWindow();
    }
    gui::Ui::Stop();
    return result;
}

// A start that cannot go on shows its reason in the program's own box, in a window of its own.
// Without a display (or under the tests) there is nobody to see it.
bool ShowStartFailure(const std::wstring& heading, const std::wstring& message,
                      platform::TerminationSignals* terminationSignals)
{
    if (!(HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY")) || HasEnv("KM7_TEST")) {
        return false;
    }
    auto sdl = std::make_unique<gui::SdlBackend>();
    if (!sdl->Ok()) {
        return false;
    }
    gui::GuiLogHook() = [](const std::string& line) { appLog.WriteFormatted(0, platform::Utf8ToWide(line)); };
    gui::Ui::Start(std::move(sdl), std::make_unique<gui::RealClock>());
    const bool shown = ShowStartFailureWindow(heading, message, terminationSignals);
    gui::Ui::Stop();
    return shown;
}

}  // namespace

int main(int argc, char** argv)
{
    // "--shot FILE" belongs to the desktop window; the rest goes to the application.
    std::string shotPath;
    std::vector<char*> arguments{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shotPath = argv[++i];
            continue;
        }
        arguments.push_back(argv[i]);
    }
    CKM7App app(CKM7App::Program::Desk);
    // The engine makes its online interface through these when "online.cfg" asks for one.
    RegisterOnlineHooks();
    // Record measurements write their recordings through the recorder project.
    const std::vector<utils::HookRegistration> recordWriter = k6120::RegisterRecordWriter();
    app.SetMainPart([&shotPath, &app] { return RunDesktop(shotPath, app.TerminationRequests()); });
    // A shot runs unattended: nobody would answer the box.
    app.SetStartFailureBox([&shotPath, &app](const std::wstring& heading, const std::wstring& message) {
        return shotPath.empty() && ShowStartFailure(heading, message, app.TerminationRequests());
    });
    app.SetBatchRunner(&RunEngineBatch);
    // "proj:" measures a set of an analyser project.
    const utils::HookRegistration batchProject = RegisterAnalyzerBatchProject();
    return app.Run(static_cast<int>(arguments.size()), arguments.data());
}
