// The desktop program as a person meets it, headless and on the real clock: the main window
// opened to the home screen's first drawn frame (goal: 0.5 s from the start), a key on the home
// grid to the next presented frame and a cursor key on the spectrum graph to the next frame
// (goal: one frame, 16 ms), and the first START of a session on the demo source to its first
// picture (goal: 0.1 s beyond the signal the picture needs: the demo's 1 Hz lines need one
// second of it, which a source that is not live delivers in real time, as a live one would).
// The program runs as in vibdesk: the application object starts, its main part opens the
// window; the benchmarks pump the window's loop themselves. The key benchmarks count the pixels
// the loop presents per frame (the window sends only the changed ones of them: see
// shell_window_bench.cpp, which times keys and START in a real window). With KM7_BENCH_WINDOW
// set and a display the same runs go to a real window.
#include "apps/ScreenModulAnalyser.hpp"
#include "bench/ShellBenchSteps.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/HeadlessBackend.hpp"
#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Ui.hpp"
#include "shell/CKM7App.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/Screen.hpp"
#include "shell/ShellBoxes.hpp"
#include "shell/WindowGeometry.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/MySelectDlg.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using shellbench::Graphs;
using shellbench::GraphsHaveData;
using shellbench::InjectKey;
using shellbench::PumpUntil;

// The headless screen; null when the benchmarks run in a real window (KM7_BENCH_WINDOW set, on
// a display), where the presented area is not counted.
gui::HeadlessBackend* backend = nullptr;

int Presents() { return gui::Ui::Get()->PresentCount(); }
long long PresentedPixels() { return backend ? backend->PresentedPixels() : 0; }

// Handles everything waiting; never waits.
void PumpIdle()
{
    while (gui::Ui::Get()->PumpOne(false)) {
    }
}

// A key pressed and the loop run until it is handled and the next frame is presented (or 1 s
// passed without one: a key that changes nothing on the screen).
bool KeyToFrame(int vk)
{
    const int presents = Presents();
    InjectKey(vk);
    PumpIdle();
    return PumpUntil([presents] { return Presents() != presents; }, std::chrono::milliseconds(1000));
}

std::unique_ptr<CKM7Dlg> OpenMain()
{
    CKM7Dlg::Options options;
    options.machineSteps = false;
    auto top = std::make_unique<CKM7Dlg>(options);
    if (!top->Open()) {
        return nullptr;
    }
    return top;
}

// The main window opened to its first presented frame and the loop idle (the home screen drawn).
// The first run of a process is the one a user waits for (fonts, pictures, skin loaded cold).
void HomeScreenFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const int presents = Presents();
        std::unique_ptr<CKM7Dlg> top = OpenMain();
        if (!top) {
            state.SkipWithError("the main window did not open");
            return;
        }
        PumpIdle();
        PumpUntil([presents] { return Presents() != presents; }, std::chrono::milliseconds(5000));
        state.PauseTiming();
        top->DestroyWindow();
        top.reset();
        PumpIdle();
        state.ResumeTiming();
    }
}
void BM_HomeScreenFirstFrameCold(benchmark::State& state) { HomeScreenFirstFrame(state); }
BENCHMARK(BM_HomeScreenFirstFrameCold)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_HomeScreenFirstFrameWarm(benchmark::State& state) { HomeScreenFirstFrame(state); }
BENCHMARK(BM_HomeScreenFirstFrameWarm)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Right and Left by turns on the home screen's grid of apps, each to the next presented frame.
void BM_HomeGridKeyToFrame(benchmark::State& state)
{
    std::unique_ptr<CKM7Dlg> top = OpenMain();
    if (!top) {
        state.SkipWithError("the main window did not open");
        return;
    }
    PumpIdle();
    int frames = 0;
    bool right = true;
    const long long pixels = PresentedPixels();
    for (auto _ : state) {
        frames += KeyToFrame(right ? gui::VK_RIGHT : gui::VK_LEFT) ? 1 : 0;
        right = !right;
    }
    state.counters["frames"] = frames;
    state.counters["pixels/frame"] = static_cast<double>(PresentedPixels() - pixels) / std::max(frames, 1);
    if (!right) {
        KeyToFrame(gui::VK_LEFT);  // the analyser selected again, as at the start
    }
    top->DestroyWindow();
    top.reset();
    PumpIdle();
}
BENCHMARK(BM_HomeGridKeyToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The analyser's graph screen of the demo project, the loop idle after it.
bool OpenDemoGraphs()
{
    if (!shellbench::OpenDemoGraphs()) {
        return false;
    }
    PumpIdle();
    return true;
}

std::unique_ptr<CKM7Dlg> graphsTop;

// The first START of the session (Enter on the graph screen) to the first presented frame that
// shows measured data. Once per process: the later starts find everything warm. The work root
// is new, so the transforms are measured as on a machine's very first START: the graph screen
// has them planned while it is shown, and START comes as a person's would, a moment (0.3 s)
// after the graphs appeared.
void BM_FirstStartToPicture(benchmark::State& state)
{
    graphsTop = OpenMain();
    PumpIdle();
    if (!graphsTop || !OpenDemoGraphs()) {
        state.SkipWithError("the demo project's graphs did not open");
        return;
    }
    const Clock::time_point shown = Clock::now();
    PumpUntil([shown] { return Clock::now() - shown >= std::chrono::milliseconds(300); }, std::chrono::milliseconds(1000));
    for (auto _ : state) {
        InjectKey(gui::VK_RETURN);
        if (!PumpUntil(GraphsHaveData, std::chrono::milliseconds(10000))) {
            state.SkipWithError("no picture within 10 s");
            return;
        }
        const int presents = Presents();
        PumpUntil([presents] { return Presents() != presents; }, std::chrono::milliseconds(1000));
    }
    // STOP: the cursor benchmark works on the stopped picture.
    InjectKey(gui::VK_ESCAPE);
    PumpUntil([] { Screen* s = GetCurrentScreen(); return s && !s->IsBusy(); }, std::chrono::milliseconds(5000));
    PumpIdle();
}
BENCHMARK(BM_FirstStartToPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Right and Left by turns on the spectrum graph after the first measurement: the cursor moves a
// line and its readout follows, to the next presented frame.
void BM_SpectrumCursorKeyToFrame(benchmark::State& state)
{
    if (!graphsTop || !GraphsHaveData()) {
        state.SkipWithError("no measured graphs (the START benchmark did not run)");
        return;
    }
    int frames = 0;
    bool right = true;
    const long long pixels = PresentedPixels();
    for (auto _ : state) {
        frames += KeyToFrame(right ? gui::VK_RIGHT : gui::VK_LEFT) ? 1 : 0;
        right = !right;
    }
    state.counters["frames"] = frames;
    state.counters["pixels/frame"] = static_cast<double>(PresentedPixels() - pixels) / std::max(frames, 1);
}
BENCHMARK(BM_SpectrumCursorKeyToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole program from exec to its home screen saved as a picture: vibdesk with "--shot"
// and no display takes the shot at its first idle moment after the first frame. The time is
// the spawn to the picture file's last write (the encoding of the picture included, the
// program's end not). A first run makes the work root (demo project, configuration), untimed.
void BM_ProgramExecToHomeScreenShot(benchmark::State& state)
{
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "vibdesk";
    if (!fs::exists(program)) {
        state.SkipWithError("vibdesk is not built beside the benchmark");
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("km7_shell_bench_exec_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "locks");
    const fs::path shot = root / "home.png";
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("KM7_SHARED_SUFFIX=", 0) != 0) {
            environment.push_back(entry);
        }
    }
    environment.push_back("XDG_RUNTIME_DIR=" + (root / "locks").string());
    environment.push_back("KM7_SHARED_SUFFIX=_shellbench" + std::to_string(::getpid()));
    const std::vector<std::string> arguments{program.string(), "/workdir:" + (root / "work").string(), "--shot", shot.string()};
    auto run = [&](std::chrono::system_clock::time_point& started) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        fs::remove(shot);
        started = std::chrono::system_clock::now();
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
            return false;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(shot);
    };
    std::chrono::system_clock::time_point started;
    if (!run(started)) {
        state.SkipWithError("vibdesk --shot failed");
        fs::remove_all(root);
        return;
    }
    for (auto _ : state) {
        if (!run(started)) {
            state.SkipWithError("vibdesk --shot failed");
            break;
        }
        struct stat info {};
        ::stat(shot.c_str(), &info);
        const auto written = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        state.SetIterationTime(std::chrono::duration<double>(written - started).count());
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ProgramExecToHomeScreenShot)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Nobody answers: the first start's notice and the questions of leaving are closed.
    return shellbench::RunDeskProgram("km7_shell_bench", [] {
        StoreLayoutKeys(instrumentConfig.layout);
        const int width = layoutGlobals.windowWidth > 0 ? layoutGlobals.windowWidth : layoutGlobals.referenceWidth;
        const int height = layoutGlobals.windowHeight > 0 ? layoutGlobals.windowHeight : layoutGlobals.referenceHeight;
        std::unique_ptr<gui::Backend> chosen;
        if (const char* window = std::getenv("KM7_BENCH_WINDOW"); window && *window) {
            auto sdl = std::make_unique<gui::SdlBackend>();
            if (sdl->Ok()) {
                chosen = std::move(sdl);
            }
        }
        if (!chosen) {
            auto headless = std::make_unique<gui::HeadlessBackend>(gui::Size{width, height});
            backend = headless.get();
            chosen = std::move(headless);
        }
        gui::Ui::Start(std::move(chosen), std::make_unique<gui::RealClock>());
        shellbench::RunWithAnalyserApps(graphsTop);
        gui::Ui::Stop();
        return 0;
    });
}
