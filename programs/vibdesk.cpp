// vibdesk: the desktop program.
#include "apps/GlobalMenuTools.hpp"
#include "apps/ScreenModulAnalyser.hpp"
#include "apps/ScreenModulBumpTest.hpp"
#include "apps/ScreenModulLubri.hpp"
#include "apps/ScreenModulMca.hpp"
#include "apps/ScreenModulRecorder.hpp"
#include "apps/ScreenModulStethoscope.hpp"
#include "apps/ScreenModulTests.hpp"
#include "apps/ScreenModulUltrasound.hpp"
#include "apps/ScreenModulVerdix.hpp"
#include "balancing/ScreenModulAdvBalancer.hpp"
#include "balancing/ScreenModulBalancer.hpp"
#include "calibration/KeyboardTest.hpp"
#include "calibration/ScreenModulCalib.hpp"
#include "dialogs/GraphPropertiesDlg.hpp"
#include "engine/EngineRunner.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/AnalyzerJobs.hpp"
#include "jobs/RecordProcessor.hpp"
#include "online/OnlineInterface.hpp"
#include "platform/SysfsBacklight.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/FontSystem.hpp"
#include "platform/gui/HeadlessBackend.hpp"
#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Window.hpp"
#include "projects/AnalyzerBatchProject.hpp"
#include "projects/RecordReader.hpp"
#include "shell/CKM7App.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "shell/StartFailureWindow.hpp"
#include "shell/WindowGeometry.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "utils/SystemPowerManagement.hpp"
#include "zdm/ScreenModulZDM.hpp"
#include "zdm/ScreenModulWavAnimation.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

bool HasEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// One step of "--keys": a key (virtual-key code and the text it types) or a pause.
struct ShotStep {
    int vk = 0;
    std::wstring text;
    int waitMs = 0;
    bool snap = false;
};

// The virtual-key code of an X key name as xdotool spells them ("Return", "F10", "Down", "a");
// 0 for a name it does not know.
int KeyCodeOf(const std::string& name)
{
    static const std::pair<const char*, int> NAMES[] = {
        {"Return", 0x0D}, {"Enter", 0x0D}, {"Escape", 0x1B}, {"Esc", 0x1B}, {"Tab", 0x09}, {"BackSpace", 0x08},
        {"Back", 0x08}, {"Home", 0x24}, {"End", 0x23}, {"space", 0x20}, {"Delete", 0x2E}, {"Prior", 0x21},
        {"Page_Up", 0x21}, {"Next", 0x22}, {"Page_Down", 0x22}, {"Left", 0x25}, {"Up", 0x26}, {"Right", 0x27},
        {"Down", 0x28}};
    for (const auto& [key, code] : NAMES) {
        if (name == key) {
            return code;
        }
    }
    if (name.size() >= 2 && name[0] == 'F' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
        const int n = std::atoi(name.c_str() + 1);
        return n >= 1 && n <= 24 ? 0x70 + n - 1 : 0;
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        return std::toupper(static_cast<unsigned char>(name[0]));
    }
    return 0;
}

// "--keys" holds blank-separated steps: a key name, a key name with "*N" for N presses, or
// "wait:MS" for a pause of MS milliseconds while the program runs on (a measurement draws), or
// "snap" for a picture of the screen at that moment (FILE-1.png, FILE-2.png, ... beside the shot).
// False with the step it does not understand.
bool ParseShotKeys(const std::string& keys, std::vector<ShotStep>& steps, std::string& bad)
{
    std::size_t pos = 0;
    while (pos < keys.size()) {
        const std::size_t start = keys.find_first_not_of(' ', pos);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = std::min(keys.find(' ', start), keys.size());
        const std::string word = keys.substr(start, end - start);
        pos = end;
        if (word.rfind("wait:", 0) == 0) {
            const int ms = std::atoi(word.c_str() + 5);
            if (ms <= 0 || ms > 600000) {
                bad = word;
                return false;
            }
            steps.push_back({0, {}, ms});
            continue;
        }
        if (word == "snap") {
            steps.push_back({0, {}, 0, true});
            continue;
        }
        std::string name = word;
        int count = 1;
        if (const std::size_t star = word.find('*'); star != std::string::npos) {
            name = word.substr(0, star);
            count = std::atoi(word.c_str() + star + 1);
        }
        const int vk = KeyCodeOf(name);
        if (vk == 0 || count < 1 || count > 100) {
            bad = word;
            return false;
        }
        std::wstring text;
        if (name.size() == 1) {
            text.assign(1, static_cast<wchar_t>(name[0]));
        }
        for (int i = 0; i < count; ++i) {
            steps.push_back({vk, text, 0});
        }
    }
    return true;
}

// The shot as JPEG when its name ends in ".jpg" or ".jpeg", else as PNG.
bool SaveShot(const gui::Bitmap& screen, const std::string& path)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);  // npos + 1: the whole path
    const std::size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".jpg" || extension == ".jpeg" ? screen.SaveJpeg(path) : screen.SavePng(path);
}

// Opens the desktop window and runs it. With a shot path the screen is saved at the first
// idle moment and the program ends; without a display that works headless. Without a display
// (or under the tests) and without a shot, there is nothing to show.
// With keys the shot is always taken headless: the keys go into the headless input queue one at
// a time, each when the program is idle again.
int RunDesktop(const std::string& shotPath, const std::vector<ShotStep>* shotKeys,
               platform::TerminationSignals* terminationSignals, bool& shotWritten)
{
    const bool display = !shotKeys && (HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY"));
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
        const std::vector<utils::HookRegistration> recorderApp = RegisterRecorderApp();
        const utils::HookRegistration advBalancerApp = RegisterAdvBalancerApp();
        const utils::HookRegistration balancerApp = RegisterBalancerApp();
        const utils::HookRegistration calibrationApp = RegisterCalibrationApp();
        const utils::HookRegistration keyboardTest = RegisterKeyboardTest();
        const utils::HookRegistration testsApp = RegisterTestsApp();
        const utils::HookRegistration stethoscopeApp = RegisterStethoscopeApp();
        const utils::HookRegistration lubriApp = RegisterLubriApp();
        const utils::HookRegistration verdixApp = RegisterVerdixApp();
        const utils::HookRegistration bumpTestApp = RegisterBumpTestApp();
        const utils::HookRegistration ultrasoundApp = RegisterUltrasoundApp();
        const utils::HookRegistration mcaApp = RegisterMcaApp();
        const utils::HookRegistration zdmApp = RegisterZdmApp();
        const utils::HookRegistration wavAnimationApp = RegisterWavAnimationApp();
        const std::vector<utils::HookRegistration> globalMenuTools = RegisterGlobalMenuTools();
        CKM7Dlg top(options);
        if (!top.Open()) {
            gui::Ui::Stop();
            return 1;
        }
        bool shotTaken = false;
        std::vector<std::thread> wakers;
        std::size_t nextStep = 0;
        int snaps = 0;
        std::chrono::steady_clock::time_point waitUntil{};
        if (!shotPath.empty()) {
            ui.SetIdleHook([&] {
                if (shotTaken) {
                    return false;
                }
                if (std::chrono::steady_clock::now() < waitUntil) {
                    return false;
                }
                if (shotKeys && nextStep < shotKeys->size()) {
                    const ShotStep& step = (*shotKeys)[nextStep++];
                    if (step.snap) {
                        std::string snapPath = shotPath;
                        const std::size_t dot = snapPath.rfind('.');
                        const std::size_t slash = snapPath.rfind('/');
                        const std::size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : snapPath.size();
                        snapPath.insert(at, "-" + std::to_string(++snaps));
                        if (!ui.Screen().SavePng(snapPath)) {
                            appLog.WriteFormatted(0, L"vibdesk: the screen could not be saved to %s", platform::Utf8ToWide(snapPath));
                            result = 1;
                        }
                        return true;
                    }
                    if (step.waitMs > 0) {
                        waitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.waitMs);
                        // Something must wake the loop when the pause is over.
                        wakers.emplace_back([&ui, ms = step.waitMs] {
                            std::this_thread::sleep_for(std::chrono::milliseconds(ms + 10));
                            ui.PostTask([] {});
                        });
                        return true;
                    }
                    gui::InputEvent down;
                    down.kind = gui::InputEvent::Kind::KeyDown;
                    down.vk = step.vk;
                    down.text = step.text;
                    ui.InjectInput(down);
                    gui::InputEvent up = down;
                    up.kind = gui::InputEvent::Kind::KeyUp;
                    up.text.clear();
                    ui.InjectInput(up);
                    return true;
                }
                shotTaken = true;
                if (!SaveShot(ui.Screen(), shotPath)) {
                    appLog.WriteFormatted(0, L"vibdesk: the screen could not be saved to %s", platform::Utf8ToWide(shotPath));
                    result = 1;
                } else {
                    shotWritten = true;
                }
                // Dialogs the keys opened end as cancelled; then the program ends.
                for (const gui::Handle window : ui.OpenModalWindows()) {
                    ui.EndModalLoop(window, 2);
                }
                top.EndModalLoop(0);
                return true;
            });
        }
        top.RunModalLoop();
        for (std::thread& waker : wakers) {
            waker.join();
        }
        if (!shotPath.empty() && !shotTaken) {
            // The keys ended the program (Exit) before there was anything to shoot: it ended as
            // asked, without a picture.
            std::fprintf(stderr, "vibdesk: the program ended before the shot was taken\n");
        }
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
    // "--keys STEPS" (with a shot) presses keys before the shot is taken.
    std::string shotPath;
    std::optional<std::vector<ShotStep>> shotKeys;
    std::vector<char*> arguments{argv[0]};
    // "/simfrontend": a simulated front-end ("KM7", paced at its real rate) plugged in place of the
    // instrument's USB link, for demonstrations without an instrument; a configured hardware
    // source ([SIGNAL SOURCE 0] type=0) measures it. Plugged before the program starts.
    std::unique_ptr<simfrontend::SimulatedFrontEndBus> simulated;
    for (int i = 1; i < argc; ++i) {
        if ((argv[i][0] == '/' || argv[i][0] == '-') && std::strcmp(argv[i] + 1, "simfrontend") == 0) {
            simulated = std::make_unique<simfrontend::SimulatedFrontEndBus>();
            simulated->Add("KM7", "SIM00001")->SetPace(1.0);
            continue;
        }
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shotPath = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            std::string bad;
            shotKeys.emplace();
            if (!ParseShotKeys(argv[++i], *shotKeys, bad)) {
                std::fprintf(stderr, "vibdesk: unknown key \"%s\" in --keys\n", bad.c_str());
                return 2;
            }
            continue;
        }
        arguments.push_back(argv[i]);
    }
    if (shotKeys && shotPath.empty()) {
        std::fprintf(stderr, "vibdesk: --keys needs --shot FILE\n");
        return 2;
    }
    CKM7App app(CKM7App::Program::Desk);
    // The engine makes its online interface through these when "online.cfg" asks for one.
    RegisterOnlineHooks();
    // Record measurements write their recordings through the recorder project.
    const std::vector<utils::HookRegistration> recordWriter = k6120::RegisterRecordWriter();
    // Record slots show their record's overview; the generator reads "from record" signals.
    const std::vector<utils::HookRegistration> recordReader = k6120::RegisterRecordReaderHooks();
    // The screens save a reading as a project of its own through the buffer export job.
    const utils::HookRegistration exportBuffer = k6120::RegisterExportBufferJob();
    // The display's brightness through the machine's backlight, when it has one.
    if (auto backlight = std::make_shared<platform::SysfsBacklight>(); backlight->Available()) {
        utils::GetSystemPowerManagement().SetBrightnessBackend(
            {[backlight] { return backlight->ReadPercent(); }, [backlight](int percent) { backlight->WritePercent(percent); }});
    }
    // A graph's properties command opens the graph properties dialog.
    const utils::HookRegistration graphProperties = RegisterGraphPropertiesDialog();
    bool shotWritten = false;
    app.SetMainPart([&shotPath, &shotKeys, &app, &shotWritten] {
        return RunDesktop(shotPath, shotKeys ? &*shotKeys : nullptr, app.TerminationRequests(), shotWritten);
    });
    // A shot or a run of typed keys is unattended: nobody would answer the box.
    app.SetStartFailureBox([&shotPath, &shotKeys, &app](const std::wstring& heading, const std::wstring& message) {
        return shotPath.empty() && !shotKeys && ShowStartFailure(heading, message, app.TerminationRequests());
    });
    app.SetBatchRunner(&RunEngineBatch);
    // "proj:" measures a set of an analyser project.
    const utils::HookRegistration batchProject = RegisterAnalyzerBatchProject();
    const int result = app.Run(static_cast<int>(arguments.size()), arguments.data());
    // A shot that wrote no picture (a refused start, keys that ended the program first, a failed
    // write) is a failed run, whatever ended it.
    if (!shotPath.empty() && !shotWritten) {
        std::fprintf(stderr, "vibdesk: no picture was written to %s\n", shotPath.c_str());
        return result != 0 ? result : 1;
    }
    return result;
}
