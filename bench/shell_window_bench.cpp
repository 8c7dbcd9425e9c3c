// The desktop program in its real window on the X server of DISPLAY (Xvfb is enough): keys go in
// through the server (XTest) as a keyboard's do, and a key counts as shown when the frame that
// shows its effect has been taken by the server (the window backend's present returns after the
// server copied the pixels; nothing later stands between it and the screen). Per key: the time
// from the key's press at the server to that frame, as median and 90th percentile over the keys
// (goal for the spectrum cursor: one frame, 16 ms), the frames the window sent for it and their
// pixels. START on the demo set to its first picture, for the first START of the process and for
// later ones: the set's 200 lines at 1 Hz need one second of signal, which the demo source gives
// in real time; what the program adds is the rest (goal 0.1 s). It runs only with KM7_BENCH_WINDOW
// set and DISPLAY naming an X server with XTest, e.g.
//   Xvfb :72 -screen 0 1280x1024x24 & DISPLAY=:72 KM7_BENCH_WINDOW=1 build/bin/bench_shell_window
#include "apps/ScreenModulAnalyser.hpp"
#include "bench/ShellBenchSteps.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Ui.hpp"
#include "platform/gui/X11Probe.hpp"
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
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using shellbench::Graphs;
using shellbench::GraphsHaveData;
using shellbench::PumpUntil;

// The demo set's spectrum: 200 lines over 200 Hz, one second of signal.
constexpr double SIGNAL_SECONDS = 1.0;
// After a key's first frame the loop runs on this long to catch the frames that follow it.
constexpr std::chrono::milliseconds SETTLE(150);

gui::SdlBackend* window = nullptr;
std::unique_ptr<CKM7Dlg> top;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The loop as the program runs it (sleeping until input, a post or a timer) until a frame went
// out; the time it went, or nothing after the time-out.
bool PumpToNextFrame(Clock::time_point& sent, std::chrono::milliseconds timeout)
{
    const int presents = window->Presents();
    const Clock::time_point deadline = Clock::now() + timeout;
    while (window->Presents() == presents) {
        if (Clock::now() > deadline) {
            return false;
        }
        gui::Ui::Get()->PumpOne(true);
    }
    sent = Clock::now();
    return true;
}

void RunFor(std::chrono::milliseconds time)
{
    const Clock::time_point end = Clock::now() + time;
    PumpUntil([end] { return Clock::now() >= end; }, time + std::chrono::milliseconds(100));
}

void PressKey(const char* name)
{
    gui::x11::SendKey(name, true);
    gui::x11::SendKey(name, false);
}

bool Busy()
{
    Screen* screen = GetCurrentScreen();
    return screen != nullptr && screen->IsBusy();
}

// Whether the server shows in the rectangle (surface pixels) what the program drew there.
bool ServerShows(const gui::Rect& rect)
{
    const gui::Bitmap shown = gui::x11::ReadWindow(window->NativeWindowId(), rect);
    const gui::Bitmap& drawn = gui::Ui::Get()->Screen();
    if (shown.IsNull()) {
        return false;
    }
    for (int y = 0; y < rect.Height(); ++y) {
        for (int x = 0; x < rect.Width(); ++x) {
            if (shown.Pixel(x, y) != drawn.Pixel(rect.left + x, rect.top + y)) {
                return false;
            }
        }
    }
    return true;
}

bool OpenMain()
{
    if (top) {
        return true;
    }
    CKM7Dlg::Options options;
    options.machineSteps = false;
    top = std::make_unique<CKM7Dlg>(options);
    if (!top->Open()) {
        top.reset();
        return false;
    }
    Clock::time_point sent;
    PumpToNextFrame(sent, std::chrono::milliseconds(5000));
    // The start's notice (answered by nobody) and its redraws are over before the keys come.
    RunFor(std::chrono::milliseconds(1000));
    return gui::x11::FocusWindow(window->NativeWindowId());
}

// The demo project's graphs, and a moment for their first drawing.
bool OpenDemoGraphs()
{
    if (!shellbench::OpenDemoGraphs()) {
        return false;
    }
    RunFor(std::chrono::milliseconds(300));
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[(values.size() - 1) / 2];
}

// Keys by turns, each timed to its first frame, then the loop left to run SETTLE for the frames
// that follow. `area` (surface pixels) is read back from the server after each key.
void KeysToScreen(benchmark::State& state, const char* first, const char* second, const gui::Rect& area)
{
    std::vector<double> times;
    int missed = 0;
    int wrong = 0;
    const int presents = window->Presents();
    const long long pixels = window->PresentedPixels();
    bool odd = true;
    for (auto _ : state) {
        const Clock::time_point pressed = Clock::now();
        PressKey(odd ? first : second);
        odd = !odd;
        Clock::time_point sent;
        if (!PumpToNextFrame(sent, std::chrono::milliseconds(1000))) {
            ++missed;
            state.SetIterationTime(1.0);
            continue;
        }
        times.push_back(Ms(sent - pressed));
        state.SetIterationTime(Ms(sent - pressed) / 1000.0);
        RunFor(SETTLE);
        wrong += ServerShows(area) ? 0 : 1;
    }
    const auto keys = static_cast<double>(state.iterations());
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = Median(times);
        state.counters["p90_ms"] = times[std::min(times.size() - 1, static_cast<std::size_t>(0.9 * static_cast<double>(times.size())))];
    }
    state.counters["frames/key"] = (window->Presents() - presents) / keys;
    state.counters["pixels/key"] = static_cast<double>(window->PresentedPixels() - pixels) / keys;
    state.counters["no_frame"] = missed;
    state.counters["screen_differs"] = wrong;
}

gui::Rect ActiveGraphArea()
{
    k6120::CGraphWnd* graphs = Graphs();
    k6120::CGraph* graph = graphs ? graphs->GetActiveGraph() : nullptr;
    return graph ? graph->SurfaceRect() : gui::Rect{};
}

void BM_WindowHomeGridKeyToScreen(benchmark::State& state)
{
    if (!window || !OpenMain()) {
        state.SkipWithError("no window on an X display with XTest");
        return;
    }
    KeysToScreen(state, "Right", "Left", {0, 0, gui::Ui::Get()->Screen().Width(), gui::Ui::Get()->Screen().Height()});
    RunFor(std::chrono::milliseconds(300));
}

// START (Enter on the graph screen) to the first frame with measured data (the graphs lose an
// earlier run's data at the START), then STOP; the time beyond the signal goes to `beyond` (ms).
bool StartToPicture(benchmark::State& state, std::vector<double>& beyond)
{
    const Clock::time_point pressed = Clock::now();
    PressKey("Return");
    if (!PumpUntil(Busy, std::chrono::milliseconds(5000)) || !PumpUntil(GraphsHaveData, std::chrono::milliseconds(10000))) {
        state.SkipWithError("no picture within 10 s of START");
        return false;
    }
    Clock::time_point sent;
    PumpToNextFrame(sent, std::chrono::milliseconds(1000));
    const double seconds = std::chrono::duration<double>(sent - pressed).count();
    state.SetIterationTime(seconds);
    beyond.push_back((seconds - SIGNAL_SECONDS) * 1000.0);
    // STOP, and the run's end handled.
    RunFor(std::chrono::milliseconds(200));
    PressKey("Escape");
    PumpUntil([] { return !Busy(); }, std::chrono::milliseconds(5000));
    RunFor(std::chrono::milliseconds(300));
    return true;
}

void BM_WindowFirstStartToPicture(benchmark::State& state)
{
    if (!window || !OpenMain() || !OpenDemoGraphs()) {
        state.SkipWithError("no window, or the demo project's graphs did not open");
        return;
    }
    std::vector<double> beyond;
    for (auto _ : state) {
        if (!StartToPicture(state, beyond)) {
            return;
        }
    }
    state.counters["beyond_signal_ms"] = Median(beyond);
}

// Later STARTs of the session; "Save data?" is not asked (the question waits for a person).
void BM_WindowNextStartToPicture(benchmark::State& state)
{
    if (!window || !GraphsHaveData()) {
        state.SkipWithError("no measured graphs (the first START did not run)");
        return;
    }
    const bool ask = globals.askSaveData;
    globals.askSaveData = false;
    std::vector<double> beyond;
    for (auto _ : state) {
        if (!StartToPicture(state, beyond)) {
            break;
        }
    }
    globals.askSaveData = ask;
    state.counters["beyond_signal_ms"] = Median(beyond);
}

// Right and Left by turns on the measured spectrum (the cursor moves a line and its readout
// follows), each to the frame that shows it.
void BM_WindowSpectrumCursorKeyToScreen(benchmark::State& state)
{
    if (!window || !GraphsHaveData()) {
        state.SkipWithError("no measured graphs (the START benchmarks did not run)");
        return;
    }
    KeysToScreen(state, "Right", "Left", ActiveGraphArea());
}

// In the order they build on each other: the START benchmarks leave the measured graphs that
// the cursor benchmark moves over.
void RegisterWindowBenchmarks()
{
    benchmark::RegisterBenchmark("BM_WindowHomeGridKeyToScreen", BM_WindowHomeGridKeyToScreen)
        ->Iterations(60)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_WindowFirstStartToPicture", BM_WindowFirstStartToPicture)
        ->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_WindowNextStartToPicture", BM_WindowNextStartToPicture)
        ->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_WindowSpectrumCursorKeyToScreen", BM_WindowSpectrumCursorKeyToScreen)
        ->Iterations(60)->Unit(benchmark::kMillisecond)->UseManualTime();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The benchmarks type real keys into the X server: only on a display chosen for it (Xvfb).
    const char* wanted = std::getenv("KM7_BENCH_WINDOW");
    if (wanted == nullptr || *wanted == 0 || !gui::x11::Available()) {
        std::printf("bench_shell_window: set KM7_BENCH_WINDOW=1 and DISPLAY to an X server with XTest (Xvfb) to run\n");
        benchmark::Shutdown();
        return 0;
    }
    RegisterWindowBenchmarks();
    // Nobody answers: the first start's notice is closed.
    return shellbench::RunDeskProgram("km7_shell_window_bench", [] {
        StoreLayoutKeys(instrumentConfig.layout);
        auto sdl = std::make_unique<gui::SdlBackend>();
        if (sdl->Ok()) {
            window = sdl.get();
        }
        gui::Ui::Start(std::move(sdl), std::make_unique<gui::RealClock>());
        shellbench::RunWithAnalyserApps(top);
        gui::Ui::Stop();
        window = nullptr;
        return 0;
    });
}
