// The desktop program in its real window on an X server, worked as a person works it: real keys
// through XTest, the window's pixels read back from the server after every step. The program
// runs as in vibdesk (the application object, the main window's modal loop on this thread); the
// walk runs on a second thread and asks the user-interface thread for the state through tasks.
#include "ProgramRunner.hpp"
#include "apps/ScreenModulAnalyser.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Ui.hpp"
#include "platform/gui/X11Probe.hpp"
#include "shell/CKM7App.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/WindowGeometry.hpp"
#include "shell/Screen.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the walk reads of the program, on its thread.
struct KeyState {
    bool enabled = false;
    gui::Rect rect;  // in the window
    std::wstring label;
};
struct UiState {
    std::wstring screen;  // class of the current screen
    int menuId = 0;
    gui::Rect menuRect;
    std::vector<gui::Rect> menuRows;
    std::vector<int> menuRowIds;
    std::vector<bool> menuRowEnabled;
    int selectedMenuRow = -1;
    int listId = 0;
    std::wstring listTitle;
    gui::Rect listRect;
    bool graphs = false;
    int activeGraph = -1;
    bool busy = false;
    int modalWindows = 0;
    gui::Rect content;
    std::vector<KeyState> keys;
};

gui::Rect InWindow(const gui::Window& window, const gui::Window& top)
{
    const gui::Rect r = window.WindowRect();
    const gui::Point origin = top.ClientToScreen(gui::Point{0, 0});
    return r.Offset(-origin.x, -origin.y);
}

UiState ReadState(gui::Window& top)
{
    UiState s;
    s.modalWindows = static_cast<int>(gui::Ui::Get()->OpenModalWindows().size());
    s.content = widgets::GetGuiMetrics().contentArea;
    for (int i = 0; i < widgets::FnKeyBar::KEY_COUNT; ++i) {
        KeyState key;
        key.enabled = widgets::FnKeyBar::IsKeyEnabledAt(i) && widgets::FnKeyBar::GetHandlerAt(i) != nullptr;
        key.label = widgets::FnKeyBar::GetKeyLabel(i);
        if (const widgets::CMyButton* button = widgets::FnKeyBar::Button(i); button && button->IsLive() && button->IsVisible()) {
            key.rect = InWindow(*button, top);
        }
        s.keys.push_back(key);
    }
    Screen* screen = GetCurrentScreen();
    if (!screen) {
        return s;
    }
    s.screen = screen->ClassName();
    s.busy = screen->IsBusy();
    if (widgets::MyListBox* menu = screen->GetMenuList()) {
        s.menuId = static_cast<int>(menu->Id());
        s.menuRect = InWindow(*menu, top);
        const gui::Point origin = menu->ClientToScreen(gui::Point{0, 0});
        const gui::Point topOrigin = top.ClientToScreen(gui::Point{0, 0});
        for (int i = 0; i < menu->GetRowCount(); ++i) {
            s.menuRows.push_back(menu->GetCellRect(i).Offset(origin.x - topOrigin.x, origin.y - topOrigin.y));
            s.menuRowIds.push_back(menu->GetRowId(i));
            s.menuRowEnabled.push_back(menu->IsCellEnabled(i));
        }
        s.selectedMenuRow = menu->GetSelectedIndex();
    }
    if (widgets::MySelectDlg* list = screen->GetTopSelectList(); list && list->IsVisible()) {
        s.listId = static_cast<int>(list->Id());
        s.listTitle = list->title;
        s.listRect = InWindow(*list, top);
    }
    if (auto* analyser = dynamic_cast<ScreenModulAnalyser*>(screen); analyser && analyser->GetGraphWnd()) {
        s.graphs = true;
        s.activeGraph = analyser->GetGraphWnd()->GetActiveIndex();
    }
    return s;
}

// A pixel that text or a symbol put on a plain background: far from the background colour.
int Distance(gui::COLORREF a, gui::COLORREF b)
{
    const auto channel = [](gui::COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    return std::abs(channel(a, 0) - channel(b, 0)) + std::abs(channel(a, 8) - channel(b, 8)) +
           std::abs(channel(a, 16) - channel(b, 16));
}

// The pixels of the rectangle that stand out from its most common colour.
int MarkedPixels(const gui::Bitmap& frame, const gui::Rect& r)
{
    std::map<gui::COLORREF, int> counts;
    for (int y = std::max(0, r.top); y < std::min(frame.Height(), r.bottom); ++y) {
        for (int x = std::max(0, r.left); x < std::min(frame.Width(), r.right); ++x) {
            ++counts[frame.Pixel(x, y)];
        }
    }
    if (counts.empty()) {
        return 0;
    }
    gui::COLORREF background = counts.begin()->first;
    int most = 0;
    for (const auto& [colour, n] : counts) {
        if (n > most) {
            most = n;
            background = colour;
        }
    }
    int marked = 0;
    for (const auto& [colour, n] : counts) {
        if (Distance(colour, background) > 90) {
            marked += n;
        }
    }
    return marked;
}

// A key shows a label or a symbol: bright or coloured pixels on the dark key face.
int BrightPixels(const gui::Bitmap& frame, const gui::Rect& r)
{
    int bright = 0;
    for (int y = std::max(0, r.top); y < std::min(frame.Height(), r.bottom); ++y) {
        for (int x = std::max(0, r.left); x < std::min(frame.Width(), r.right); ++x) {
            const gui::COLORREF c = frame.Pixel(x, y);
            const int high = std::max({static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                       static_cast<int>((c >> 16) & 0xFF)});
            bright += high > 120 ? 1 : 0;
        }
    }
    return bright;
}

// The count of pixels that differ between two frames inside the rectangle.
int ChangedPixels(const gui::Bitmap& a, const gui::Bitmap& b, const gui::Rect& r)
{
    int changed = 0;
    for (int y = std::max(0, r.top); y < std::min({a.Height(), b.Height(), r.bottom}); ++y) {
        for (int x = std::max(0, r.left); x < std::min({a.Width(), b.Width(), r.right}); ++x) {
            changed += a.Pixel(x, y) != b.Pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

class Walk {
public:
    Walk(gui::Ui& ui, gui::Window& top, unsigned long window) : m_ui(ui), m_top(top), m_window(window) {}

    UiState State()
    {
        std::promise<UiState> promise;
        std::future<UiState> future = promise.get_future();
        m_ui.PostTask([&] { promise.set_value(ReadState(m_top)); });
        if (future.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the user-interface thread does not answer";
            std::abort();
        }
        return future.get();
    }

    // Presses the key and waits until the state is as expected and the picture has settled.
    UiState Press(const char* key, const std::function<bool(const UiState&)>& expected, const char* what)
    {
        gui::x11::FocusWindow(m_window);
        gui::x11::SendKey(key, true);
        gui::x11::SendKey(key, false);
        return WaitFor(expected, what);
    }

    void PressOnly(const char* key)
    {
        gui::x11::FocusWindow(m_window);
        gui::x11::SendKey(key, true);
        gui::x11::SendKey(key, false);
    }

    UiState WaitFor(const std::function<bool(const UiState&)>& expected, const char* what,
                    std::chrono::seconds timeout = 15s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        UiState s = State();
        while (!expected(s)) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the program did not reach: " << what << " (screen "
                              << std::string(s.screen.begin(), s.screen.end()) << ", list " << s.listId << " \"" << std::string(s.listTitle.begin(), s.listTitle.end()) << "\", menu "
                              << s.menuId << ", modal windows " << s.modalWindows << ", graphs " << s.graphs
                              << ", busy " << s.busy << ")";
                if (const char* folder = std::getenv("KM7_WALK_SHOTS")) {
                    Frame().SavePng(std::string(folder) + "/failed.png");
                }
                throw std::runtime_error(what);
            }
            std::this_thread::sleep_for(20ms);
            s = State();
        }
        Settle();
        return State();
    }

    // The window's picture once two reads in a row agree (bounded).
    gui::Bitmap Settle()
    {
        gui::Bitmap last = Frame();
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(60ms);
            gui::Bitmap next = Frame();
            if (!next.IsNull() && !last.IsNull() && ChangedPixels(last, next, {0, 0, next.Width(), next.Height()}) == 0) {
                return next;
            }
            last = std::move(next);
        }
        return last;
    }

    gui::Bitmap Frame()
    {
        const gui::Rect client = m_size;
        return gui::x11::ReadWindow(m_window, client);
    }

    void SetSize(const gui::Rect& client) { m_size = client; }

    // Every enabled key with a button shows a label or a symbol.
    void CheckKeys(const UiState& s, const gui::Bitmap& frame, const char* where)
    {
        for (int i = 0; i < static_cast<int>(s.keys.size()); ++i) {
            const KeyState& key = s.keys[static_cast<std::size_t>(i)];
            if (!key.enabled || key.rect.IsEmpty()) {
                continue;
            }
            // An unassigned shortcut key reads "." (pressed, it offers the shortcuts dialog): a
            // label of a few pixels.
            EXPECT_GT(BrightPixels(frame, key.rect), key.label == L"." ? 1 : 12)
                << where << ": the enabled key " << i << " (" << widgets::KeyNames[i] << ") shows nothing";
        }
    }

    // Every row of the open menu shows its text.
    void CheckMenuRows(const UiState& s, const gui::Bitmap& frame, const char* where)
    {
        ASSERT_FALSE(s.menuRows.empty()) << where << ": the menu has no rows";
        EXPECT_GT(s.menuRect.Width(), 40) << where;
        for (std::size_t i = 0; i < s.menuRows.size(); ++i) {
            EXPECT_GT(MarkedPixels(frame, s.menuRows[i]), 25) << where << ": row " << i << " shows no text";
        }
    }

private:
    gui::Ui& m_ui;
    gui::Window& m_top;
    unsigned long m_window;
    gui::Rect m_size;
};

// The parts of the window below the header (the clock and the status in the header change by
// themselves).
gui::Rect BelowHeader(const UiState& s, const gui::Bitmap& frame) { return {0, s.content.top, frame.Width(), frame.Height()}; }

void RunWalk(Walk& walk, std::atomic<bool>& done)
{
    const auto home = [](const UiState& s) { return s.screen == L"ScreenLauncher" && s.modalWindows == 1; };
    const auto list = [](int id) { return [id](const UiState& s) { return s.listId == id && s.menuId == 0 && s.modalWindows == 1; }; };
    const auto menu = [](int id) { return [id](const UiState& s) { return s.menuId == id; }; };
    const auto grid = [](const UiState& s) { return s.modalWindows == 2; };

    UiState s = walk.WaitFor(home, "the home screen");
    const gui::Bitmap homeFrame = walk.Settle();
    walk.CheckKeys(s, homeFrame, "home");

    // The main menu grid over the home screen, and nothing of it after Esc.
    s = walk.Press("F11", grid, "the main menu");
    gui::Bitmap frame = walk.Settle();
    walk.CheckKeys(s, frame, "main menu");
    {
        // Its commands are rows of text: many text lines in the screen area.
        int rowsWithText = 0;
        for (int y = s.content.top; y + 30 <= s.content.bottom; y += 37) {
            rowsWithText += MarkedPixels(frame, {s.content.left, y, s.content.right, y + 37}) > 40 ? 1 : 0;
        }
        EXPECT_GE(rowsWithText, 3) << "the main menu shows no rows of text";
    }
    s = walk.Press("Escape", home, "the home screen after the main menu");
    EXPECT_EQ(ChangedPixels(homeFrame, walk.Settle(), BelowHeader(s, homeFrame)), 0) << "the main menu left a remnant";

    // The analyser's project list; its menu; the same list again without a remnant.
    s = walk.Press("Return", list(2), "the project list");
    const gui::Bitmap projects = walk.Settle();
    walk.CheckKeys(s, projects, "project list");
    EXPECT_GT(ChangedPixels(homeFrame, projects, BelowHeader(s, projects)), 1000);
    s = walk.Press("F8", menu(1), "the project menu");
    frame = walk.Settle();
    walk.CheckMenuRows(s, frame, "project menu");
    walk.CheckKeys(s, frame, "project menu");
    s = walk.Press("Escape", list(2), "the project list after its menu");
    EXPECT_EQ(ChangedPixels(projects, walk.Settle(), BelowHeader(s, projects)), 0) << "the project menu left a remnant";
    s = walk.Press("F11", grid, "the main menu over the list");
    s = walk.Press("Escape", list(2), "the project list after the main menu");
    EXPECT_EQ(ChangedPixels(projects, walk.Settle(), BelowHeader(s, projects)), 0) << "the main menu left a remnant";

    // The tree of the demo project.
    s = walk.Press("Return", list(3), "the tree list");
    const gui::Bitmap tree = walk.Settle();
    walk.CheckKeys(s, tree, "tree list");
    s = walk.Press("F8", menu(1), "the tree menu");
    frame = walk.Settle();
    walk.CheckMenuRows(s, frame, "tree menu");
    s = walk.Press("Escape", list(3), "the tree list after its menu");
    EXPECT_EQ(ChangedPixels(tree, walk.Settle(), BelowHeader(s, tree)), 0) << "the tree menu left a remnant";

    // The point of the machine, then its graphs: keys labelled, Down and Up move the active graph.
    const std::wstring machines = s.listTitle;
    s = walk.Press("Return", [machines](const UiState& u) { return u.listId == 3 && u.listTitle != machines; },
                   "the machine's points");
    s = walk.Press("Return", [](const UiState& u) { return u.graphs && u.listId == 0; }, "the graphs");
    frame = walk.Settle();
    walk.CheckKeys(s, frame, "graphs");
    EXPECT_EQ(s.activeGraph, 0);
    s = walk.Press("Down", [](const UiState& u) { return u.activeGraph == 1; }, "the second graph active");
    s = walk.Press("Up", [](const UiState& u) { return u.activeGraph == 0; }, "the first graph active");
    s = walk.Press("F10", menu(3), "the measurement menu");
    frame = walk.Settle();
    walk.CheckMenuRows(s, frame, "measurement menu");
    s = walk.Press("Escape", [](const UiState& u) { return u.graphs && u.menuId == 0; }, "the graphs after the menu");

    // START, then STOP while it measures.
    s = walk.Press("Return", [](const UiState& u) { return u.busy; }, "measuring");
    walk.CheckKeys(s, walk.Settle(), "measuring");
    s = walk.Press("Escape", [](const UiState& u) { return !u.busy && u.graphs; }, "stopped");
    frame = walk.Settle();
    walk.CheckKeys(s, frame, "stopped");

    // Save: the "Set" menu's Save Data row.
    s = walk.Press("F8", menu(1), "the graph menu");
    walk.CheckMenuRows(s, walk.Settle(), "graph menu");
    int saveRow = -1;
    for (std::size_t i = 0; i < s.menuRowIds.size(); ++i) {
        saveRow = s.menuRowIds[i] == 29 ? static_cast<int>(i) : saveRow;
    }
    ASSERT_GE(saveRow, 0) << "no Save Data row";
    if (s.menuRowEnabled[static_cast<std::size_t>(saveRow)]) {
        for (int step = 0; step < 20 && s.selectedMenuRow != saveRow; ++step) {
            const int from = s.selectedMenuRow;
            s = walk.Press("Down", [from](const UiState& u) { return u.selectedMenuRow != from; }, "the next row");
        }
        s = walk.Press("Return", [](const UiState& u) { return u.menuId == 0 && u.modalWindows == 1; }, "saved");
        s = walk.Press("F8", menu(1), "the graph menu after saving");
        for (std::size_t i = 0; i < s.menuRowIds.size(); ++i) {
            if (s.menuRowIds[i] == 29) {
                EXPECT_FALSE(s.menuRowEnabled[i]) << "the data is still unsaved";
            }
        }
    }
    s = walk.Press("Escape", [](const UiState& u) { return u.graphs && u.menuId == 0; }, "the graphs after saving");

    // Back out: the points, the tree list as before, the project list, the home screen.
    s = walk.Press("Escape", [](const UiState& u) { return u.listId == 3 && !u.graphs; }, "the point's list");
    frame = walk.Settle();
    // Beside the list nothing of the graphs stays: one plain colour.
    EXPECT_EQ(MarkedPixels(frame, {s.listRect.right, s.listRect.top, s.content.right, s.content.bottom}), 0)
        << "the graphs left a remnant beside the list";
    for (int step = 0; step < 4 && s.listId != 2; ++step) {
        const std::wstring title = s.listTitle;
        const int id = s.listId;
        s = walk.Press("Escape", [title, id](const UiState& u) { return u.listId != id || u.listTitle != title; },
                       "the level above");
    }
    s = walk.WaitFor(list(2), "the project list again");
    frame = walk.Settle();
    walk.CheckKeys(s, frame, "project list again");
    {
        // The saved project's row shows a new date; the rest is as before.
        const gui::Rect rest{s.listRect.right, s.content.top, s.content.right, s.content.bottom};
        EXPECT_EQ(ChangedPixels(projects, frame, rest), 0) << "the tree left a remnant beside the project list";
        const gui::Rect header{s.content.left, s.content.top, s.content.right, s.listRect.top};
        EXPECT_EQ(ChangedPixels(projects, frame, header), 0) << "the header kept the tree's title";
        if (const char* folder = std::getenv("KM7_WALK_SHOTS")) {
            projects.SavePng(std::string(folder) + "/projects-before.png");
            frame.SavePng(std::string(folder) + "/projects-after.png");
        }
    }
    s = walk.Press("Escape", home, "the home screen again");
    EXPECT_EQ(ChangedPixels(homeFrame, walk.Settle(), BelowHeader(s, homeFrame)), 0) << "the analyser left a remnant";

    // Exit (F2 on the home screen): the main window closes; the program's loop ends.
    walk.PressOnly("F2");
    done = true;
}

}  // namespace

TEST(MainWindowX11Test, WalkThroughTheAnalyserAndOutByExit)
{
    if (!std::getenv("KM7_GUI_X11")) {
        GTEST_SKIP() << "runs as the ctest entry shell.GuiX11 (label gui-x11)";
    }
    if (!gui::x11::Available()) {
        GTEST_SKIP() << "no X server with XTest (run under xvfb-run)";
    }
    km7test::TempDir dir;
    km7test::TempDir locks;
    const LayoutGlobals savedLayout = layoutGlobals;
    const InstrumentGlobals savedGlobals = globals;
    const widgets::Skin savedSkin = widgets::GetSkin();
    ScreenLauncher::LastLauncherApp() = 0;
    // The questions of saving and leaving are answered Yes.
    const utils::HookRegistration boxes =
        ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_ANSWER_YES; });

    std::atomic<bool> exitPressed{false};
    bool walked = false;
    int loopResult = -1;
    CKM7App app(CKM7App::Program::Desk);
    app.SetInstanceLockFolder(locks.Path());
    app.SetMainPart([&] {
        StoreLayoutKeys(instrumentConfig.layout);
        auto backend = std::make_unique<gui::SdlBackend>();
        if (!backend->Ok()) {
            ADD_FAILURE() << backend->Error();
            return 1;
        }
        gui::SdlBackend* sdl = backend.get();
        gui::Ui& ui = gui::Ui::Start(std::move(backend), std::make_unique<gui::RealClock>());
        {
            const std::vector<utils::HookRegistration> analyser = RegisterAnalyserApps();
            CKM7Dlg top(CKM7Dlg::Options{false});
            if (!top.Open()) {
                ADD_FAILURE() << "the main window did not open";
                gui::Ui::Stop();
                return 1;
            }
            Walk walk(ui, top, sdl->NativeWindowId());
            walk.SetSize(top.ClientRect());
            std::thread walker([&] {
                try {
                    RunWalk(walk, exitPressed);
                    walked = true;
                } catch (const std::runtime_error&) {
                    // Reported where the walk stopped.
                }
                if (!exitPressed) {
                    // The walk failed on its way: the window is closed for it.
                    ui.PostTask([&top] { top.EndModalLoop(2); });
                }
            });
            loopResult = static_cast<int>(top.RunModalLoop());
            // A walk that failed before Exit: the window closes so that the thread can end.
            walker.join();
            top.DestroyWindow();
        }
        gui::Ui::Stop();
        return 0;
    });
    app.InitInstance({L"/workdir:" + dir.Wide()});
    EXPECT_TRUE(walked);
    EXPECT_TRUE(exitPressed);
    EXPECT_EQ(app.ExitInstance(), 0);
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_NE(log.find("User Exit (logoff = 0)"), std::string::npos);

    instrumentConfig.Open(L"");
    widgets::GetSkin() = savedSkin;
    globals = savedGlobals;
    layoutGlobals = savedLayout;
}
