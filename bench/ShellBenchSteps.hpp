#pragma once

#include "apps/ScreenModulAnalyser.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Ui.hpp"
#include "shell/CKM7App.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/Screen.hpp"
#include "shell/ShellBoxes.hpp"
#include "widgets/MySelectDlg.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// The desktop program as its benchmarks run it (a work root of its own, the benchmarks as its main
// part) and the steps they take through the running main window: the loop pumped until something
// holds, keys put in, the open list and the analyser's graphs looked at, and the way from the
// home screen to the demo project's graphs.
namespace shellbench {

// Pumps (waiting a little when idle) until the condition holds; false after the time-out.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!gui::Ui::Get()->PumpOne(false)) {
            gui::Ui::Get()->GetBackend().Wait(1);
        }
    }
    return true;
}

// A key pressed and let go, as the window's input gives it to the loop.
inline void InjectKey(int vk)
{
    gui::InputEvent down;
    down.kind = gui::InputEvent::Kind::KeyDown;
    down.vk = vk;
    gui::Ui::Get()->InjectInput(down);
    gui::InputEvent up = down;
    up.kind = gui::InputEvent::Kind::KeyUp;
    gui::Ui::Get()->InjectInput(up);
}

// The identifier of the current screen's shown list; 0 when none is shown.
inline int ListId()
{
    Screen* screen = GetCurrentScreen();
    widgets::MySelectDlg* list = screen ? screen->GetTopSelectList() : nullptr;
    return list && list->IsVisible() ? static_cast<int>(list->Id()) : 0;
}

inline std::wstring ListTitle()
{
    Screen* screen = GetCurrentScreen();
    widgets::MySelectDlg* list = screen ? screen->GetTopSelectList() : nullptr;
    return list ? list->title : std::wstring();
}

// The analyser's graph window when the analyser is the current screen and shows one.
inline k6120::CGraphWnd* Graphs()
{
    auto* analyser = dynamic_cast<ScreenModulAnalyser*>(GetCurrentScreen());
    return analyser ? analyser->GetGraphWnd() : nullptr;
}

inline bool GraphsHaveData()
{
    std::vector<k6120::CGraph*> graphs;
    if (k6120::CGraphWnd* window = Graphs()) {
        window->GetGraphsWithData(graphs);
    }
    return !graphs.empty();
}

// Enter on the home screen (the analyser), on the project list (the demo project), on its
// machine and on its point, each waited for (5 s at the most): true when the graphs are shown
// and no list is left over them.
inline bool OpenDemoGraphs()
{
    const std::chrono::milliseconds wait(5000);
    InjectKey(gui::VK_RETURN);
    if (!PumpUntil([] { return ListId() == 2; }, wait)) {
        return false;
    }
    InjectKey(gui::VK_RETURN);
    if (!PumpUntil([] { return ListId() == 3; }, wait)) {
        return false;
    }
    const std::wstring machines = ListTitle();
    InjectKey(gui::VK_RETURN);
    if (!PumpUntil([&machines] { return ListId() == 3 && ListTitle() != machines; }, wait)) {
        return false;
    }
    InjectKey(gui::VK_RETURN);
    return PumpUntil([] { return Graphs() != nullptr && ListId() == 0; }, wait);
}

// The desktop program on a new work root in the temporary folder (`name` and the process id),
// with `mainPart` as its main part; every box it opens is closed, as nobody answers it. The
// benchmark library is shut down after the program's run; its exit code.
inline int RunDeskProgram(const std::string& name, std::function<int()> mainPart)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "locks");
    const utils::HookRegistration boxes =
        ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_ANSWER_CLOSED; });
    CKM7App app(CKM7App::Program::Desk);
    app.SetInstanceLockFolder(root / "locks");
    app.SetMainPart(std::move(mainPart));
    app.InitInstance({L"/workdir:" + platform::Utf8ToWide((root / "work").string())});
    benchmark::Shutdown();
    fs::remove_all(root);
    return app.ExitInstance();
}

// The registered benchmarks run with the analyser's apps there; the main window they leave
// open is closed after them.
inline void RunWithAnalyserApps(std::unique_ptr<CKM7Dlg>& top)
{
    const std::vector<utils::HookRegistration> analyser = RegisterAnalyserApps();
    benchmark::RunSpecifiedBenchmarks();
    if (top) {
        top->DestroyWindow();
        top.reset();
    }
}

}  // namespace shellbench
