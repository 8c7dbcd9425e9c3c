/*
 * Types the demo measurement story into a real window through an X server and checks that a saved
 * reading is drawn again after the project is reopened. Keys go out as X events, and PumpUntil
 * runs the user interface loop until the dialog's list, tree depth or graph shows the expected
 * state, so each step waits for the one before. The spectrum's time stamp and values are copied
 * after the measurement and compared with the buffer in the history view. Two window pictures then
 * show that data was drawn. Process-wide settings are saved at the start and put back at the end.
 */
#include "apps/ScreenModulAnalyser.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Ui.hpp"
#include "platform/gui/X11Probe.hpp"
#include "projects/DemoProject.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include "TestPaths.hpp"
#include "support/GuiDriver.hpp"

namespace {

namespace fs = std::filesystem;

// Bounded: a measuring run on a loaded machine takes a few seconds; a key a few milliseconds.
bool PumpUntil(gui::Ui& ui, const std::function<bool()>& done, int seconds = 10)
{
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the deadline, so one that already holds succeeds without pumping.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Wait(20) runs only when PumpOne found nothing to do, so pending work is handled without
        // pauses and an idle loop does not spin.
        ui.PumpOne(false) || (ui.GetBackend().Wait(20), true);
    }
    return true;
}

bool TypeKey(const char* name)
{
    // A key is a press followed by a release; if the press cannot be sent, the release is not
    // tried.
    return gui::x11::SendKey(name, true) && gui::x11::SendKey(name, false);
}

using gui::test::DifferingPixels;

// Gives the first graph whose buffer holds spectrum data, or null when there is no window or no
// such graph. Callers look it up anew for each use instead of keeping the pointer across a project
// change.
const k6120::CGraph* SpectrumGraph(ScreenModulAnalyser& screen)
{
    const k6120::CGraphWnd* window = screen.GetGraphWnd();
    for (int i = 0; window != nullptr && i < window->GraphCount(); ++i) {
        const k6120::CGraph* graph = window->GraphAt(i);
        if (graph != nullptr && graph->buffer != nullptr &&
            graph->buffer->GetLiveSettings().dataType == k6120::DATA_TYPE_SPEC)
            return graph;
    }
    return nullptr;
}

// The demo story typed on a real X server: measure the demo's set, save it with Esc and Yes, close
// the project, open it again and press H: the stored spectrum is drawn in the history view.
TEST(MainWindowX11Test, ASavedReadingIsDrawnInTheHistoryAfterReopening)
{
    // The variable only has to exist, whatever its value, because getenv is tested for null.
    if (!std::getenv("KM7_GUI_X11")) {
        GTEST_SKIP() << "runs as the ctest entry shell.GuiX11 (label gui-x11)";
    }
    if (!gui::x11::Available()) {
        GTEST_SKIP() << "no X server with XTest (run under xvfb-run)";
    }
    km7test::TempDir dir;
    fs::create_directories(dir / "bin");
    // The coefficients are linked from the source tree into bin, the folder of the program path
    // that InitPaths receives next.
    fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "KM7coef", dir / "bin" / "KM7coef");
    ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
    ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
    // These copies are written back after the dialog is gone, because the test changes
    // process-wide objects.
    const LayoutGlobals savedLayout = layoutGlobals;
    const InstrumentGlobals savedGlobals = globals;
    const widgets::Skin savedSkin = widgets::GetSkin();
    ScreenLauncher::LastLauncherApp() = 0;
    globals.askSaveData = true;
    std::vector<std::wstring> headings;
    // Answers message boxes without a user: OK where that is the only button, Yes to "Save data?",
    // No to everything else. Each heading is recorded for the checks below. The list is declared
    // before the registration, so it is destroyed after it; the callback holds a reference to it.
    const utils::HookRegistration boxes = ShellMessageBoxHook().Register(
        [&headings](const std::wstring& heading, const std::wstring&, int buttons) {
            headings.push_back(heading);
            if (buttons == BOX_OK)
                return BOX_OK;
            return heading == L"Save data?" ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
    const std::vector<utils::HookRegistration> apps = RegisterAnalyserApps();
    ASSERT_EQ(k6120::EnsureDemoProject(GetPaths().analyserFolder), 0);
    const fs::path demo(platform::WideToUtf8(GetDemoPath()));
    fs::create_directories(demo);
    // Both rows carry the same 25.0, which is the line where the spectrum's peak is expected
    // later.
    km7test::WriteAllText(demo / "tone25.txt", "0 25.0 0.01\n600000 25.0 0.01\n");

    auto backend = std::make_unique<gui::SdlBackend>();
    ASSERT_TRUE(backend->Ok()) << backend->Error();
    // The plain pointer has to be taken before ownership moves into Ui::Start; it is needed later
    // for the window id.
    gui::SdlBackend* sdl = backend.get();
    gui::Ui& ui = gui::Ui::Start(std::move(backend), std::make_unique<gui::RealClock>());
    {
        // The inner scope destroys the dialog before Ui::Stop() runs.
        CKM7Dlg dialog(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog.Open());
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, 1);
        instrument.SetModulesDemoFile(L"tone25.txt");
        // Free running: each reading starts at once.
        ModuleSlot* slot = instrument.GetModule(0);
        ASSERT_NE(slot, nullptr);
        slot->channels.trigger.trigMode = 0;
        // Evaluated afresh at each call, so it follows the screen the dialog shows now and gives
        // null while that is not an analyser.
        const auto analyser = [&dialog] { return dynamic_cast<ScreenModulAnalyser*>(dialog.AppScreen()); };
        const auto listId = [&] { return analyser() != nullptr ? analyser()->GetMainListId() : -1; };
        // Position in the project tree: 0 after Demo is opened, 1 inside the machine, 2 at the
        // measurements of Bearing, and -1 without a node.
        const auto depth = [&] {
            const k6120::MeasDefinition* node = analyser() ? analyser()->GetData().GetActualNode() : nullptr;
            return node != nullptr ? static_cast<int>(node->content.itemKind) : -1;
        };
        const unsigned long id = sdl->NativeWindowId();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(PumpUntil(ui, [&] { return dialog.HomeScreen() != nullptr; }));
        // X delivers key events to the focused window, so the focus must be set before the first
        // key.
        ASSERT_TRUE(gui::x11::FocusWindow(id));

        // Home screen → project list → Demo's machine → Fan's points → the graphs of Bearing.
        const auto openBearing = [&] {
            // The first call starts from the home screen. After the project was closed the
            // analyser still shows the project list (id 2), so the second call skips this step.
            if (analyser() == nullptr) {
                ASSERT_TRUE(TypeKey("Return"));
                ASSERT_TRUE(PumpUntil(ui, [&] { return listId() == 2; })) << "no project list";
            }
            ASSERT_TRUE(TypeKey("Return"));
            ASSERT_TRUE(PumpUntil(ui, [&] { return listId() == 3 && depth() == 0; })) << "Demo not opened";
            ASSERT_TRUE(TypeKey("Return"));
            ASSERT_TRUE(PumpUntil(ui, [&] { return listId() == 3 && depth() == 1; })) << "machine not entered";
            ASSERT_TRUE(TypeKey("Right"));
            ASSERT_TRUE(PumpUntil(ui, [&] { return analyser()->HasGraphWnd(); })) << "no graphs of Bearing";
        };
        // An ASSERT inside the lambda leaves only the lambda; this wrapper makes the test itself
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(openBearing());

        // START; the 4-average run ends by itself.
        ASSERT_TRUE(TypeKey("Return"));
        const auto measured = [&] {
            const k6120::CGraph* graph = SpectrumGraph(*analyser());
            if (analyser()->IsBusy() || graph == nullptr)
                return false;
            std::lock_guard lock(graph->buffer->Mutex());
            return graph->buffer->IsFilled();
        };
        // The limit is 60 seconds instead of the default 10, since a whole measuring run has to
        // finish.
        ASSERT_TRUE(PumpUntil(ui, measured, 60)) << "the run did not end with a spectrum";
        std::uint64_t measuredAt = 0;
        std::vector<double> measuredValues;
        {
            // Time stamp and values are copied under the buffer's lock, so they can be compared
            // after the project has been closed.
            const k6120::CGraph* graph = SpectrumGraph(*analyser());
            ASSERT_NE(graph, nullptr);
            std::lock_guard lock(graph->buffer->Mutex());
            measuredAt = graph->buffer->GetCurrentHeader().timeStamp;
            auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(graph->buffer);
            ASSERT_NE(spectrum, nullptr);
            measuredValues = spectrum->Arrays().values;
        }
        // The demo's 25 Hz tone on its line.
        ASSERT_GT(measuredValues.size(), 26u);
        ASSERT_EQ(std::max_element(measuredValues.begin() + 1, measuredValues.end()) - measuredValues.begin(), 25);

        // Esc: "Save data?" Yes and the measurements of Bearing; Esc up the tree and out of the
        // project.
        headings.clear();
        ASSERT_TRUE(TypeKey("Escape"));
        ASSERT_TRUE(PumpUntil(ui, [&] { return listId() == 3 && depth() == 2; }));
        // Comparing the whole list also fails when a second box appeared.
        ASSERT_EQ(headings, std::vector<std::wstring>{L"Save data?"});
        ASSERT_TRUE(TypeKey("Escape"));
        ASSERT_TRUE(PumpUntil(ui, [&] { return depth() == 1; }));
        ASSERT_TRUE(TypeKey("Escape"));
        ASSERT_TRUE(PumpUntil(ui, [&] { return depth() == 0; }));
        ASSERT_TRUE(TypeKey("Escape"));
        ASSERT_TRUE(PumpUntil(ui, [&] { return listId() == 2; })) << "the project was not closed";

        // Opened again: the actual view is empty; H shows the stored reading.
        ASSERT_NO_FATAL_FAILURE(openBearing());
        ScreenModulAnalyser& screen = *analyser();
        const gui::Rect area = screen.GetGraphWnd()->SurfaceRect();
        // The condition itself pumps and holds once nothing is left to handle, so pending drawing
        // is done before the picture is taken.
        ASSERT_TRUE(PumpUntil(ui, [&] { return !ui.PumpOne(false); }));
        const gui::Bitmap empty = gui::x11::ReadWindow(id, area);
        ASSERT_GT(empty.Width(), 0);
        ASSERT_TRUE(TypeKey("h"));
        ASSERT_TRUE(PumpUntil(ui, [&] { return screen.IsTrendView(); })) << "H did not open the history";
        ASSERT_TRUE(PumpUntil(ui, [&] { return !ui.PumpOne(false); }));
        const k6120::CGraph* graph = SpectrumGraph(screen);
        ASSERT_NE(graph, nullptr);
        {
            std::lock_guard lock(graph->buffer->Mutex());
            ASSERT_TRUE(graph->buffer->IsFilled()) << "no stored block in the history view";
            // An equal time stamp shows that this is the saved reading and not a new measurement.
            EXPECT_EQ(graph->buffer->GetCurrentHeader().timeStamp, measuredAt);
            auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(graph->buffer);
            ASSERT_NE(spectrum, nullptr);
            const auto& values = spectrum->Arrays().values;
            // Equal sizes are required before the loop indexes both arrays.
            ASSERT_EQ(values.size(), measuredValues.size());
            // The tolerance is relative above 1 and absolute below: a value of 50 may differ by
            // 0.00005, a value of 0.01 by 0.000001.
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_NEAR(values[i], measuredValues[i], 1e-6 * std::max(1.0, std::abs(measuredValues[i])))
                    << "line " << i;
        }
        // What the X server shows: the graphs are no longer the empty ones.
        const gui::Bitmap shown = gui::x11::ReadWindow(id, area);
        // More pixels than four full rows must differ, so a small change in the area does not pass
        // as a drawn graph.
        EXPECT_GT(DifferingPixels(empty, shown), area.Width() * 4) << "the window still shows no data";
        const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "shell" / "pictures";
        fs::create_directories(pictures);
        shown.SavePng((pictures / "x11_history_after_reopen.png").string());
        // No further box may have opened since "Save data?". The earlier check left one heading in
        // the list, so back() has an element to read.
        EXPECT_TRUE(headings.size() == 1) << "unexpected box: " << platform::WideToUtf8(headings.back());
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
