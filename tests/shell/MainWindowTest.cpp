/*
 * Drives the real main window through a GUI test driver and checks its screens, keys, boxes, saved
 * configuration and ways of ending. The fixture points the paths at a temporary work root,
 * registers small test screens for three app numbers and answers message boxes through a hook;
 * Start opens the window and runs the loop until it is idle. A test then presses keys or posts
 * messages, lets the loop run again, and reads the window, the per-app logs and the configuration
 * file. Much of the state is global to the process, so it is saved before and restored after each
 * test, and a window is destroyed before the next one starts. Signal handling is tested in forked
 * child processes, and a few tests of app numbers and default rectangles need no window.
 */
#include "dialogs/ShortcutsDlg.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/ProcessControl.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Controls.hpp"
#include "shell/AppScreens.hpp"
#include "shell/CKM7App.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "engine/AcqCore.hpp"
#include "shell/ScreenModul.hpp"
#include "shell/ShellBoxes.hpp"
#include "shell/WindowGeometry.hpp"
#include "shell/WindowPosDlg.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/BatteryChecker.hpp"
#include "widgets/BmpCanvas.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include "support/PrivateBus.hpp"
#include "utils/Logger.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "TestPaths.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What the test apps saw, kept beyond their screens' lives.
struct AppLog {
    int created = 0;
    int opened = 0;
    int leftForHome = 0;
    int leftClosing = 0;
    int keyUps = 0;
    std::wstring argument;
    // Enter and Esc in the order in which they reached the screen's own handlers; text typed into
    // the edit does not appear here.
    std::vector<gui::UINT> keys;
};

// An app screen with Enter, Esc and Back on the instrument keys.
class TestApp : public ScreenModul {
public:
    // Keeps a reference, so the log has to outlive the screen; this is what lets a test read the
    // counts after the window has dropped the screen.
    explicit TestApp(AppLog& log, bool withEdit) : m_log(log), m_withEdit(withEdit) { ++m_log.created; }

    std::wstring ClassName() const override { return L"TestApp"; }
    void CreateContent() override {}
    std::wstring GetTitle() override { return L"Test"; }
    widgets::LayerWndRecPreview* GetPreviewLayer() override { return nullptr; }
    bool OnAfterKey() override { return true; }
    void SetupSoftKeys() override {}
    void SetupKeys() override
    {
        using widgets::FnKeyBar;
        // The key bar is shared by the screens, so the previous screen's keys are cleared before
        // this one's are set.
        FnKeyBar::ClearKeys();
        FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &Handlers().enter);
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &Handlers().escape);
        // Back is wired to a handler that this class does not override, so the base class decides
        // what leaving means.
        FnKeyBar::SetKey(FnKeyBar::BACK, nullptr, true, nullptr, &Handlers().back);
    }
    bool OnEnterKey() override
    {
        m_log.keys.push_back(gui::VK_RETURN);
        return true;
    }
    bool OnEscapeKey() override
    {
        m_log.keys.push_back(gui::VK_ESCAPE);
        return true;
    }
    void OnOpened() override
    {
        ++m_log.opened;
        // Copied now, because the screen may be gone when the test compares it.
        m_log.argument = Argument();
        if (m_withEdit) {
            // Focus is taken at once, so that typed letters have an edit to go to while the
            // instrument keys stay set.
            edit.Create(this, {10, 10, 200, 40}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_TABSTOP, 5);
            edit.SetFocus();
        }
        UpdateKeyBar();
    }
    // Reason 0 means back to the home screen; every other value is counted as closing.
    void Leave(int reason) override { ++(reason != 0 ? m_log.leftClosing : m_log.leftForHome); }

    gui::EditControl edit;

protected:
    void OnKeyUp(gui::UINT, gui::UINT, gui::UINT) override { ++m_log.keyUps; }

private:
    AppLog& m_log;
    bool m_withEdit;
};

class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() : driver({1225, 864}) {}

    void SetUp() override
    {
        // The configuration and the window write to these globals, so copies are taken before
        // either is opened.
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        // The second path plays the program file; resources are looked for beside it, which is why
        // the picture test fills "bin/Bmp".
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        configPath = dir / "data" / "KM7.cfg";
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide(configPath.string())));
        // The home screen focuses the app remembered here, so a value from an earlier test would
        // change which button is focused first.
        ScreenLauncher::LastLauncherApp() = 0;
        // With the hook no box waits for a user: the heading is noted and boxAnswer is returned at
        // once. Tests change boxAnswer when they need a Yes.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int) {
            shownBoxes.push_back(heading);
            return boxAnswer;
        });
        // In these tests 1 is the analyser, 2 the route and 9 the octave app. Only 2 gets an edit
        // field, and the number is captured by value because the factory runs long after this
        // loop.
        for (int app : {1, 2, 9}) {
            registrations.push_back(RegisterAppScreen(app, [this, app] {
                return std::make_unique<TestApp>(logs[app], app == 2);
            }));
        }
    }
    void TearDown() override
    {
        // The window goes first: its screens still write to the logs, and its closing may use the
        // paths, the configuration and the globals that the next lines reset.
        dialog.reset();
        registrations.clear();
        instrumentConfig.Open(L"");
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    // Opens the window and lets the start run to its end. A failed ASSERT in here leaves only this
    // function, not the test that called it.
    void Start(platform::TerminationSignals* signals = nullptr, std::optional<std::string> sleepBus = {})
    {
        CKM7Dlg::Options options;
        options.machineSteps = false;
        options.terminationSignals = signals;
        options.sleepBus = std::move(sleepBus);
        // The new window is built before the assignment destroys an old one, so a test that starts
        // twice resets the dialog itself first; otherwise two main windows would exist for a
        // moment.
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
    }

    // Gives the configuration file as plain ASCII for searching, and an empty string if the file
    // is missing. Other characters would come out garbled, so tests look for ASCII keys and do not
    // compare the whole text.
    std::string ConfigText() const
    {
        std::ifstream in(configPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string narrow;
        for (char c : text.str()) {
            if (c != '\0') {
                narrow.push_back(c);  // UTF-16LE of ASCII: every other byte
            }
        }
        return narrow;
    }

    // Declared first and so destroyed last, after the members that may still use files in it.
    km7test::TempDir dir;
    fs::path configPath;
    gui::test::Driver driver;
    // The test screens hold references into this map. Adding entries leaves those valid, but
    // clearing it is allowed only while no screen exists.
    std::map<int, AppLog> logs;
    std::vector<utils::HookRegistration> registrations;
    utils::HookRegistration boxes;
    std::vector<std::wstring> shownBoxes;
    // The default counts as closing the box without a Yes.
    int boxAnswer = 2;
    std::unique_ptr<CKM7Dlg> dialog;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;
};

TEST_F(MainWindowTest, StartsOnTheHomeScreenWithOneButtonPerOfferedApp)
{
    Start();
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    EXPECT_EQ(dialog->AppScreen(), nullptr);
    EXPECT_EQ(dialog->CurrentScreen(), dialog->HomeScreen());
    EXPECT_EQ(dialog->HomeScreen()->Buttons().size(), GetInstrument().GetAvailableApps().size());
    EXPECT_EQ(dialog->CurrentAppTitle(), nullptr);
    EXPECT_EQ(CurrentAppNumber(), 0);
    // The first start of the new interface style says so once.
    ASSERT_EQ(shownBoxes.size(), 1u);
    // A search limited to position 0 makes this a "starts with" check.
    EXPECT_EQ(shownBoxes[0].rfind(L"This version of Vibdesk program initially runs in new user interface", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "first"));
    dialog.reset();
    // The marker file "first" now exists, so the second start shows no further box.
    Start();
    EXPECT_EQ(shownBoxes.size(), 1u);
}

// A KM7.cfg that was replaced at the start is told in a box as soon as the window opens, first
// and once.
TEST_F(MainWindowTest, TheRecoveryOfADamagedConfigurationIsShownInABox)
{
    // The backup is what the recovery should use; its language is checked below to prove that the
    // values came from here.
    km7test::WriteAllText(dir / "data" / "KM7.cfg.backup", "[globals]\nlanguage=CZE\n");
    // The empty file is the damage.
    km7test::WriteAllText(configPath, "");
    ASSERT_TRUE(instrumentConfig.Init(platform::Utf8ToWide(configPath.string()), L""));
    Start();
    // The damage is told first, then the usual box of the first start, as the marker file does not
    // exist yet.
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[0], L"Settings file damaged");
    EXPECT_EQ(shownBoxes[1].rfind(L"This version of Vibdesk", 0), 0u);
    EXPECT_EQ(globals.language, L"CZE");
    dialog.reset();
    Start();
    EXPECT_EQ(shownBoxes.size(), 2u);
    dialog.reset();
    // Puts a fresh object in place, so that nothing of the recovery stays behind for later tests.
    instrumentConfig = InstrumentConfig();
}

// A work root where nothing can be written (a read-only disc; here the probe's name is taken by
// a folder, which a file cannot be made over either) is told when the window opens, not at the
// first save that fails; a writable one says nothing.
TEST_F(MainWindowTest, AWorkRootThatTakesNoFilesIsToldAtTheStart)
{
    Start();
    // Counted rather than compared as a whole list, since the first start also shows its own box.
    EXPECT_EQ(std::count(shownBoxes.begin(), shownBoxes.end(), L"Readings cannot be saved"), 0);
    EXPECT_FALSE(fs::exists(dir / "data" / ".write-probe"));
    dialog.reset();
    // The entry inside keeps the folder from being cleared away by a plain remove, so the probe's
    // name stays taken.
    fs::create_directories(dir / "data" / ".write-probe" / "x");
    shownBoxes.clear();
    Start();
    // The marker file was written by the first start, so this is the single box left.
    EXPECT_EQ(shownBoxes, std::vector<std::wstring>{L"Readings cannot be saved"});
    ASSERT_NE(dialog->HomeScreen(), nullptr);
}

TEST_F(MainWindowTest, EnterOpensTheFocusedAppAndTheExitKeyReturnsHome)
{
    Start();
    // The first button is the analyser's.
    ASSERT_EQ(dialog->HomeScreen()->FocusedAppNumber(), 1);
    driver.Press(gui::VK_RETURN);
    ASSERT_NE(dialog->AppScreen(), nullptr);
    EXPECT_EQ(dialog->HomeScreen(), nullptr);
    EXPECT_EQ(logs[1].opened, 1);
    EXPECT_EQ(CurrentAppNumber(), 1);
    EXPECT_EQ(dialog->CurrentAppTitle(), &texts::Moduls.Analyzer);

    // Goes through the BACK key that the test screen set up, not through a direct call to the
    // window.
    driver.Press(gui::VK_BACK);
    EXPECT_EQ(dialog->AppScreen(), nullptr);
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    EXPECT_GE(logs[1].leftForHome, 1);
    EXPECT_EQ(CurrentAppNumber(), 0);
    // The home screen comes back on the app that was opened.
    EXPECT_EQ(dialog->HomeScreen()->FocusedAppNumber(), 1);
}

TEST_F(MainWindowTest, LeavingTheHomeScreenEndsTheProgramWithTheConfigurationSaved)
{
    Start();
    // App number 0 means "leave the current screen". From the home screen there is nothing to
    // return to, so the program ends.
    dialog->Post(WM_OPEN_APP, 0, 0);
    driver.RunUntilIdle();
    EXPECT_TRUE(dialog->CleanupDone());
    EXPECT_FALSE(dialog->IsLive());
    const std::string text = ConfigText();
    // The keys are looked for without values: what matters is that the end wrote the window's
    // position to the file.
    EXPECT_NE(text.find("screen x="), std::string::npos);
    EXPECT_NE(text.find("screen y="), std::string::npos);
}

TEST_F(MainWindowTest, AppNumberZeroFromAnAppGoesHomeAndClosingLeavesTheAppOnce)
{
    Start();
    dialog->OpenApp(1, L"");
    driver.RunUntilIdle();
    // The same message as the one that ends the program from the home screen, here sent while an
    // app is open.
    dialog->Post(WM_OPEN_APP, 0, 0);
    driver.RunUntilIdle();
    EXPECT_NE(dialog->HomeScreen(), nullptr);
    EXPECT_TRUE(dialog->IsLive());

    dialog->OpenApp(1, L"");
    dialog->Post(gui::WM_CLOSE);
    driver.RunUntilIdle();
    EXPECT_TRUE(dialog->CleanupDone());
    // Exactly one call with a non-zero reason: the close and the clean-up after it must not each
    // leave the app.
    EXPECT_EQ(logs[1].leftClosing, 1);
}

TEST_F(MainWindowTest, TheOpenSettingChoosesTheFirstApp)
{
    struct Case {
        const wchar_t* open;
        int app;
        const wchar_t* argument;
    };
    // The text is split at "/": the first part names the app in either case, the second is its
    // argument and the rest is dropped, so "route/plant/rest" opens app 2 with "plant".
    const Case cases[] = {
        {L"ROUTE/x", 2, L"x"},
        {L"route/plant/rest", 2, L"plant"},
        {L"camera/x", 0, L""},  // a name without an app: home
        {L"", 0, L""},
        {L"octave/ignored", 9, L""},  // the octave app takes no argument
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::WideToUtf8(c.open));
        // Allowed here because no window is alive: on the first round none exists yet, and later
        // rounds end with a reset.
        logs.clear();
        globals.open = c.open;
        instrumentConfig.SaveGlobals();  // the start reads the configuration again
        Start();
        EXPECT_EQ(CurrentAppNumber(), c.app);
        if (c.app == 0) {
            EXPECT_NE(dialog->HomeScreen(), nullptr);
        } else {
            ASSERT_NE(dialog->AppScreen(), nullptr);
            EXPECT_EQ(logs[c.app].argument, c.argument);
        }
        // The old window is gone before the next round writes a new setting, so its closing cannot
        // put the old one back.
        dialog.reset();
    }
}

TEST_F(MainWindowTest, AppsWithoutAScreenShowTheHomeScreen)
{
    Start();
    // 16 is the camera's number, which has a name but no screen, 5 has no screen registered in
    // this fixture, and 99 and -1 stand for no app.
    for (int app : {16, 5, 99, -1}) {
        SCOPED_TRACE(app);
        // An app is opened first, so the failed request has a screen to replace and cannot pass by
        // leaving the home screen in place.
        dialog->OpenApp(1, L"");
        dialog->OpenApp(app, L"arg");
        EXPECT_EQ(dialog->AppScreen(), nullptr);
        EXPECT_NE(dialog->HomeScreen(), nullptr);
        EXPECT_EQ(dialog->CurrentAppTitle(), nullptr);
    }
}

TEST_F(MainWindowTest, LettersReachAFocusedEditWhileEnterAndEscReachTheScreen)
{
    Start();
    dialog->OpenApp(2, L"");
    driver.RunUntilIdle();
    auto* app = dynamic_cast<TestApp*>(dialog->AppScreen());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->edit.HasFocus());
    driver.Type(L"ab");
    EXPECT_EQ(app->edit.Text(), L"ab");
    // Shows that the letters went to the edit alone; the two keys pressed next take the other way,
    // past the focused edit to the screen.
    EXPECT_TRUE(logs[2].keys.empty());
    driver.Press(gui::VK_RETURN);
    driver.Press(gui::VK_ESCAPE);
    EXPECT_EQ(logs[2].keys, (std::vector<gui::UINT>{gui::VK_RETURN, gui::VK_ESCAPE}));
    // No key-up reaches a window.
    EXPECT_EQ(logs[2].keyUps, 0);
}

TEST_F(MainWindowTest, TheKeyManagersUsbKeysShowAndHideThePcPicture)
{
    Start();
    // F13 + 8 is F21 and F13 + 7 is F20. The window acts on the key-up, so no key-down is needed.
    driver.KeyUp(gui::VK_F13 + 8);  // disconnected, with no key-down before
    EXPECT_FALSE(dialog->UsbPictureShown());
    driver.KeyUp(gui::VK_F13 + 7);  // connected
    EXPECT_TRUE(dialog->UsbPictureShown());
    driver.KeyUp(gui::VK_F13 + 8);
    EXPECT_FALSE(dialog->UsbPictureShown());
}

// "computer.bmp" left of the battery window while the instrument's USB link is up: a hardware
// source connected to the simulated front-end; the window shows the picture's pixels there.
TEST_F(MainWindowTest, ThePcPictureShowsWhileTheInstrumentsLinkIsUp)
{
    // The picture has to lie beside the program path given to InitPaths before the window starts
    // and looks for it.
    fs::create_directories(dir / "bin" / "Bmp");
    fs::copy_file(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp" / "computer.bmp", dir / "bin" / "Bmp" / "computer.bmp");
    widgets::BmpCanvas picture;
    ASSERT_TRUE(picture.LoadBmp(platform::Utf8ToWide((dir / "bin" / "Bmp" / "computer.bmp").string())));
    // The table is shared by the process, and a connection left by an earlier test would show the
    // picture too soon.
    SignalSourceHw::ResetConnectionTableForTest();
    simfrontend::SimulatedFrontEndBus bus;
    bus.Add("KM7", "SIM00001");
    Start();
    widgets::BmpWnd* window = dialog->UsbPicture();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsVisible());
    // The place is known while the window is still hidden, so the same rectangle can be compared
    // before, during and after the link.
    const gui::Rect place = window->WindowRect();
    ASSERT_EQ(place.Width(), picture.Size().cx);
    ASSERT_EQ(place.Height(), picture.Size().cy);
    // The picture's own pixels (not the colour left out) at its place in the window.
    const auto shownPixels = [&] {
        // Gives the share of the picture's pixels that the screen shows at that place, from 0 to
        // 1. Pixels in the transparent colour are left out, as the background shows through them.
        const gui::Bitmap shot = driver.Snapshot(place);
        int same = 0;
        int drawn = 0;
        for (int y = 0; y < place.Height(); ++y) {
            for (int x = 0; x < place.Width(); ++x) {
                const gui::COLORREF colour = picture.GetPixel(x, y);
                if (colour == widgets::BMP_WND_TRANSPARENT) {
                    continue;
                }
                ++drawn;
                same += shot.Pixel(x, y) == colour ? 1 : 0;
            }
        }
        // A picture with nothing but transparent pixels counts as not shown, which also avoids a
        // division by zero.
        return drawn == 0 ? 0.0 : double(same) / drawn;
    };
    const double before = shownPixels();
    // Not compared with zero, since some background pixels may have the picture's colour by
    // chance.
    EXPECT_LT(before, 0.5);

    ModuleSlot slot;
    slot.column = 0;
    slot.acCount = 4;
    SignalSourceHw source;
    source.Configure(&slot);
    ASSERT_TRUE(source.Connect());
    // The window learns of the link through its message loop, so the loop has to run before the
    // picture is checked, and again after the disconnect.
    driver.RunUntilIdle();
    EXPECT_TRUE(dialog->UsbPictureShown());
    EXPECT_TRUE(window->IsVisible());
    EXPECT_GT(shownPixels(), 0.95);
    ASSERT_TRUE(source.Disconnect());
    driver.RunUntilIdle();
    EXPECT_FALSE(dialog->UsbPictureShown());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_LT(shownPixels(), 0.5);
}

// The home screen's shortcut keys: an assigned one carries its command's name, an unassigned one
// "." and opens the shortcuts dialog with that key chosen (F3 is shortcut key 1).
TEST_F(MainWindowTest, AnUnassignedShortcutKeyOfTheHomeScreenOpensTheShortcutsDialog)
{
    // Entry 0 holds a command and entry 1 is empty, so that only the second key should lead to the
    // dialog.
    globals.shortcuts[0] = MENU_COMMAND_POWER_OFF;
    globals.shortcuts[1] = 0;
    Start();
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(1), L".");
    EXPECT_TRUE(widgets::FnKeyBar::IsKeyEnabledAt(1));
    // A start value that is no key index, so an unset result cannot pass for key 1.
    int chosenKey = -2;
    bool seen = false;
    // The dialog runs its own loop inside the key press, so it can be inspected and closed only
    // from this idle handler. It is looked for from the focused window upwards, then among the
    // main window's children.
    driver.OnIdle([&] {
        ShortcutsDlg* shortcuts = nullptr;
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr && shortcuts == nullptr; w = w->Parent()) {
            shortcuts = dynamic_cast<ShortcutsDlg*>(w);
        }
        for (gui::Window* child : dialog->Children()) {
            if (shortcuts == nullptr) {
                shortcuts = dynamic_cast<ShortcutsDlg*>(child);
            }
        }
        if (shortcuts == nullptr) {
            return false;
        }
        seen = true;
        // Read before the loop is ended, as the dialog may not exist afterwards.
        chosenKey = shortcuts->onlyIndex;
        // Ended with 0, so no command is chosen and the shortcut checked below stays empty.
        shortcuts->EndModalLoop(0);
        return true;
    });
    driver.Press(gui::VK_F1 + 2);  // F3
    driver.RunUntilIdle();
    // The handler refers to locals of this test and has to be removed before they go.
    driver.OnIdle({});
    EXPECT_TRUE(seen) << "no shortcuts dialog";
    EXPECT_EQ(chosenKey, 1);
    EXPECT_EQ(globals.shortcuts[1], 0);
    EXPECT_NE(dialog->HomeScreen(), nullptr);
}

// Log Off (global command 29) is offered where logind names the program's login session, never
// elsewhere; chosen and confirmed, it asks for the log-off the program's end sends to logind.
TEST_F(MainWindowTest, LogOffIsOfferedOnlyInALoginSession)
{
    globals.virtualUseWindow = false;
    const char* had = std::getenv("XDG_SESSION_ID");
    // Copied, because the pointer from getenv may become invalid when the variable is changed
    // below.
    const std::string saved = had != nullptr ? had : "";
    struct Case {
        const char* name;
        const char* session;  // null: none
        bool offered;
    };
    for (const Case& c : {Case{"a login session", "c12", true}, Case{"no session", nullptr, false},
                          Case{"not a session id", "../x", false}}) {
        SCOPED_TRACE(c.name);
        if (c.session != nullptr) {
            setenv("XDG_SESSION_ID", c.session, 1);
        } else {
            unsetenv("XDG_SESSION_ID");
        }
        LogOffEnabled() = !c.offered;  // what the start finds decides
        Start();
        ScreenLauncher* home = dialog->HomeScreen();
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->IsMenuItemEnabled(MENU_COMMAND_LOG_OFF, false), c.offered);
        if (c.offered) {
            GetAppRequests().logOff = false;
            // The question goes through the box hook, which now answers Yes; with the default
            // answer no log-off would be asked for.
            boxAnswer = BOX_ANSWER_YES;
            shownBoxes.clear();
            home->RunMenuCommand(0, MENU_COMMAND_LOG_OFF, {});
            EXPECT_EQ(shownBoxes, std::vector<std::wstring>{texts::Messages.LogOffQuestion});
            EXPECT_TRUE(GetAppRequests().logOff);
            GetAppRequests().logOff = false;
        }
        dialog.reset();
    }
    // Restores the difference between an empty variable and an unset one, which the saved string
    // alone cannot tell.
    if (had != nullptr) {
        setenv("XDG_SESSION_ID", saved.c_str(), 1);
    } else {
        unsetenv("XDG_SESSION_ID");
    }
    LogOffEnabled() = false;
}

TEST_F(MainWindowTest, TheConfigurationCopyOnTheDiscIsReplacedAfterAYes)
{
    Start();
    const fs::path copy = dir / "KM9_DISC" / "KM7.cfg.cpy";
    fs::create_directories(copy.parent_path());
    km7test::WriteAllText(copy, "old copy");
    shownBoxes.clear();
    dialog->HomeScreen()->CopyConfigToDisc();  // the closed box is no Yes
    EXPECT_EQ(shownBoxes, (std::vector<std::wstring>{L"Export config file?"}));
    // Eight bytes is the length of "old copy": without a Yes the file was not touched.
    EXPECT_EQ(km7test::ReadAllBytes(copy).size(), 8u);

    boxAnswer = BOX_ANSWER_YES;
    shownBoxes.clear();
    dialog->HomeScreen()->CopyConfigToDisc();
    EXPECT_EQ(km7test::ReadAllBytes(copy), km7test::ReadAllBytes(configPath));
    // The report of success goes through the same hook, so it is listed after the question.
    EXPECT_EQ(shownBoxes, (std::vector<std::wstring>{L"Export config file?", L"Export OK"}));
}

TEST(AppNumbers, NamesAreComparedExactly)
{
    struct Case {
        const char* name;
        int app;
    };
    // "Analyzer" with a capital is not found, and 0 is the answer for unknown and empty names
    // alike. A name can have a number without having a screen, as the camera's 16 shows in the
    // next test.
    const Case cases[] = {{"analyzer", 1}, {"Analyzer", 0}, {"route", 2},     {"wav animation", 20},
                          {"camera", 16},  {"", 0},         {"advanced balancer", 19}, {"unknown", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FindAppNumber(c.name), c.app) << c.name;
    }
}

TEST(AppNumbers, OnlyAppsWithAScreenHaveAnEntry)
{
    for (int app : {0, 15, 16, 17, 21, -3}) {
        EXPECT_EQ(FindAppEntry(app), nullptr) << app;
    }
    // Stops the test before the entry is used; the octave app is the one without an argument, as
    // in the test of the open setting.
    ASSERT_NE(FindAppEntry(9), nullptr);
    EXPECT_FALSE(FindAppEntry(9)->takesArgument);
    EXPECT_TRUE(FindAppEntry(19)->takesArgument);
    ASSERT_NE(FindAppEntry(20)->title, nullptr);
    EXPECT_EQ(*FindAppEntry(20)->title, L"Wav Animation");
}

TEST(AppNumbers, TheNewestRegistrationBuildsTheScreenAndDroppingItRestoresTheOlder)
{
    // Set by whichever factory runs, so it tells the two registrations apart although both build
    // the same class.
    int built = 0;
    AppLog log;
    auto first = RegisterAppScreen(13, [&] { built = 1; return std::make_unique<TestApp>(log, false); });
    {
        auto second = RegisterAppScreen(13, [&] { built = 2; return std::make_unique<TestApp>(log, false); });
        EXPECT_NE(CreateAppScreen(13), nullptr);
        EXPECT_EQ(built, 2);
    }
    // The inner registration ended with its block, so the older factory is used again.
    EXPECT_NE(CreateAppScreen(13), nullptr);
    EXPECT_EQ(built, 1);
    first.Reset();
    // With the last registration dropped there is no factory left, and the result is null rather
    // than an error.
    EXPECT_EQ(CreateAppScreen(13), nullptr);
}

}  // namespace

namespace {

// Runs the window-position dialog over the started main window with keys pressed while it is open.
class WindowPosDlgTest : public MainWindowTest {
protected:
    // Sends one key on each idle turn of the dialog's own loop, so each key is handled before the
    // next is sent. The list has to end with a key that closes the dialog, such as Enter or Esc,
    // because DoModal does not return before that.
    void RunWith(std::vector<int> keys)
    {
        std::size_t next = 0;
        driver.OnIdle([&] {
            if (next >= keys.size()) {
                return false;
            }
            const int vk = keys[next++];
            driver.KeyDown(vk);
            driver.KeyUp(vk);
            return true;
        });
        result = dialog.DoModal();
        // The handler refers to this function's locals, so it is removed before returning.
        driver.OnIdle({});
    }

    // Hides the main window's pointer of the same name in the base class. Start still fills that
    // one, so the tests here reach the main window through MainWindow().
    WindowPosDlg dialog;
    int result = 0;
};

TEST_F(WindowPosDlgTest, ShiftedArrowsResizeAndPlainArrowsMoveTheMainWindow)
{
    Start();
    const gui::Rect start = MainWindow()->NormalRect();
    // F2 switches the shift on and off. With it on, Left takes one from the right edge and Up one
    // from the bottom; with it off, Down adds one to top and bottom, so the bottom ends where it
    // began.
    RunWith({gui::VK_F1 + 1, gui::VK_LEFT, gui::VK_UP, gui::VK_F1 + 1, gui::VK_DOWN, gui::VK_RETURN});
    EXPECT_EQ(result, 1);
    // Shift on: the right and bottom edge came in by one; shift off: the window went down one.
    const gui::Rect expected{start.left, start.top + 1, start.right - 1, start.bottom};
    EXPECT_EQ(dialog.EditedRect(), expected);
    EXPECT_EQ(MainWindow()->NormalRect(), expected);
    // The new size has to reach three places: the running layout, the configuration object and the
    // file.
    EXPECT_EQ(layoutGlobals.windowWidth, start.Width() - 1);
    EXPECT_EQ(instrumentConfig.layout.screenWidth, std::to_wstring(start.Width() - 1));
    EXPECT_EQ(instrumentConfig.layout.screenY, std::to_wstring(start.top + 1));
    const std::string text = ConfigText();
    EXPECT_NE(text.find("screen width=" + std::to_string(start.Width() - 1)), std::string::npos);
}

TEST_F(WindowPosDlgTest, TheFactoryKeyTakesTheStylesDefaultAndEscEndsWithCancel)
{
    Start();
    RunWith({gui::VK_F1 + 6, gui::VK_ESCAPE});
    // Esc gives the cancel result 2, yet the factory position stays and is stored: cancelling does
    // not undo a change already made.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(dialog.EditedRect(), GetDefaultWindowRect(2));
    EXPECT_EQ(instrumentConfig.layout.screenX, L"66");
    // The width of the default rectangle for style 2: 1191 - 66 = 1125.
    EXPECT_EQ(instrumentConfig.layout.screenWidth, L"1125");
    EXPECT_NE(dialog.Description().find(L"x = 66 (66)\ny = 0 (0)\nw = 1125 (1125)\nh = 800 (800)\nshift = 0"),
              std::wstring::npos);
}

TEST(WindowGeometry, DefaultRectanglesByStyle)
{
    EXPECT_EQ(GetDefaultWindowRect(1), (gui::Rect{85, 0, 1225, 800}));
    EXPECT_EQ(GetDefaultWindowRect(2), (gui::Rect{66, 0, 1191, 800}));
    // A style without a rectangle of its own, here 0 and 7, falls back to 800 by 600 at the
    // origin.
    EXPECT_EQ(GetDefaultWindowRect(0), (gui::Rect{0, 0, 800, 600}));
    EXPECT_EQ(GetDefaultWindowRect(7), (gui::Rect{0, 0, 800, 600}));
}

// A termination request to the process while an app is open ends it the way the system's session
// end does: the app leaves as for closing, the configuration and the window position are saved,
// the window's loop ends and the process exits normally. Each case runs in a child process that
// holds the signals back before it opens the window.
TEST_F(MainWindowTest, ATerminationSignalEndsTheSessionWithTheConfigurationSaved)
{
    struct Case {
        int sig;
        bool duringStart;  // sent while the window starts: held until the start is done
    };
    for (const auto [sig, duringStart] : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(testing::Message() << sig << (duringStart ? " during the start" : ""));
        std::error_code ec;
        // Removed so that the text found at the end must have been written by this round's child.
        // The error code swallows the case of a file that does not exist.
        fs::remove(configPath, ec);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // The child gets its own copy of the fixture and leaves through _exit in each branch, so
        // it runs no destructors; those would delete the temporary folder that the parent still
        // needs.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // Made before the window, so that the signals are already held back when the start
            // runs.
            platform::TerminationSignals signals;
            if (!signals.Ok()) {
                _exit(10);
            }
            if (duringStart) {
                // Sent to itself while the signal is held, so it stays pending and is served only
                // after the start.
                kill(getpid(), sig);
            }
            Start(&signals);
            if (!duringStart) {
                dialog->OpenApp(1, L"");
                driver.RunUntilIdle();
            }
            // Tells the parent that the app is open, so its signal cannot arrive before there is
            // an app to leave.
            [[maybe_unused]] const ssize_t n = write(ready[1], "r", 1);
            // The fake clock's loop would stop as starved: the request comes from another thread.
            for (int i = 0; i < 500 && dialog->IsLive(); ++i) {
                // Ten milliseconds for up to 500 rounds gives the request about five seconds to
                // arrive.
                usleep(10000);
                driver.RunUntilIdle();
            }
            int code = 0;
            // Each failed check sets its own bit, so an exit code of 5, for example, means that
            // the clean-up is missing and the window is still alive.
            code |= dialog->CleanupDone() ? 0 : 1;
            // Checked in the child because its logs are a separate copy that the parent cannot
            // see. A signal during the start finds no app open, so the count is not asked for
            // then.
            code |= duringStart || logs[1].leftClosing == 1 ? 0 : 2;
            code |= dialog->IsLive() ? 4 : 0;
            _exit(code);
        }
        // With the parent's write end closed, a child that dies early leaves an end of file: poll
        // returns at once and the read of one byte fails the test instead of waiting.
        close(ready[1]);
        pollfd waitReady{ready[0], POLLIN, 0};
        ASSERT_EQ(poll(&waitReady, 1, 10000), 1);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        if (!duringStart) {
            ASSERT_EQ(kill(child, sig), 0);
        }
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 1000 && done == 0; ++i) {
            // Asked without blocking, up to 1000 times ten milliseconds, which is longer than the
            // child's own limit of about five seconds.
            done = waitpid(child, &status, WNOHANG);
            if (done == 0) {
                usleep(10000);
            }
        }
        if (done == 0) {
            // A child that hangs is killed and then waited for, so that it is not left behind as a
            // process.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the window did not end";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // The file lies in the folder shared by both processes, so the parent can read what the
        // child saved.
        const std::string text = ConfigText();
        EXPECT_NE(text.find("screen x="), std::string::npos);
        EXPECT_NE(text.find("screen y="), std::string::npos);
    }
}

TEST_F(MainWindowTest, TheStartScreenShowsOnlyInItsEditionAndOnlyFromAReadablePicture)
{
    struct Case {
        bool useWindow;
        bool newStyle;
        const char* brand;
        bool wanted;
    };
    // All three conditions have to hold; each of the other rows breaks one of them.
    const Case cases[] = {
        {false, true, CKM7Dlg::SPLASH_BRAND_NAME, true},
        {true, true, CKM7Dlg::SPLASH_BRAND_NAME, false},  // a framed desktop window
        {false, false, CKM7Dlg::SPLASH_BRAND_NAME, false},
        {false, true, "None", false},
        {false, true, "Brand1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKM7Dlg::WantsSplash(c.useWindow, c.newStyle, c.brand), c.wanted)
            << c.useWindow << c.newStyle << c.brand;
    }

    // A folder name outside ASCII checks the path conversion along with the loading.
    const fs::path folder = dir / "Obrázky";
    fs::create_directories(folder);
    const std::wstring wideFolder = platform::Utf8ToWide(folder.string());
    widgets::Picture picture;
    EXPECT_FALSE(CKM7Dlg::LoadSplash(picture, wideFolder));  // missing
    std::ofstream(folder / "StartScreenTorvane.png") << "not a picture";
    EXPECT_FALSE(CKM7Dlg::LoadSplash(picture, wideFolder));  // damaged
    // A failed load must leave no half-read picture behind.
    EXPECT_TRUE(picture.IsEmpty());
    ASSERT_TRUE(gui::Bitmap::Create(40, 30).SavePng((folder / "StartScreenTorvane.png").string()));
    EXPECT_TRUE(CKM7Dlg::LoadSplash(picture, wideFolder));
    EXPECT_EQ(picture.Width(), 40);

    // The start frees it again: nothing of it is left on the running window.
    Start();
    EXPECT_FALSE(dialog->SplashShown());

    // The program's own pictures hold the start picture of the edition.
    const std::wstring shipped = platform::Utf8ToWide((fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp").string());
    ASSERT_TRUE(CKM7Dlg::LoadSplash(picture, shipped));
    EXPECT_EQ(picture.Width(), 640);
    EXPECT_EQ(picture.Height(), 400);
}

// logind's PrepareForSleep signal takes the place of the system's power broadcast: true before
// the machine sleeps, false after it woke, each with its log line.
TEST_F(MainWindowTest, SuspendAndResumeFromLogindAreLogged)
{
    km7test::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "no private bus";
    // The shared log is pointed at a file of this test, long enough not to turn over, so that both
    // lines stay in the current file.
    ResetAppLogForTest();
    appLog.Open(km7test::WidePath(dir / "sleep.log"), 100000, 2);
    // The private bus takes the place of the system's, so the test can send the signals itself.
    Start(nullptr, bus.Address());
    ASSERT_TRUE(bus.SendPrepareForSleep(true));
    ASSERT_TRUE(bus.SendPrepareForSleep(false));
    auto logText = [&] {
        const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
        return std::string(bytes.begin(), bytes.end());
    };
    // The signals come on the watcher's thread and are posted to the window: handled in a few
    // turns of the loop, looked for until a bounded deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    do {
        driver.RunUntilIdle();
        // Read afresh on each round. The loop waits for the waking line, the later of the two, so
        // the other should be there as well.
        text = logText();
    } while (text.find("waking from stand by...") == std::string::npos && std::chrono::steady_clock::now() < deadline);
    const std::size_t suspend = text.find("going to stand by...");
    const std::size_t resume = text.find("waking from stand by...");
    ASSERT_NE(suspend, std::string::npos) << text;
    ASSERT_NE(resume, std::string::npos) << text;
    EXPECT_LT(suspend, resume);
    // The window goes while the private bus still exists, since its watcher listens on that bus.
    dialog.reset();
    ResetAppLogForTest();
}

}  // namespace

namespace {

// The print-screen setting chooses what a double click on the battery indicator saves: 2 the
// whole main window, named in the image saver's dialog; 0 nothing at all.
TEST_F(MainWindowTest, ADoubleClickOnTheBatteryIndicatorSavesByThePrintScreenSetting)
{
    // The setting that saves comes first, so the folder it makes has to be removed before the
    // round that expects none.
    for (const int setting : {2, 0}) {
        SCOPED_TRACE(setting);
        globals.screenshotOnBattery = setting;
        Start();
        widgets::BatteryChecker* battery = nullptr;
        for (gui::Window* child : dialog->Children()) {
            if (auto* b = dynamic_cast<widgets::BatteryChecker*>(child)) {
                battery = b;
            }
        }
        ASSERT_NE(battery, nullptr);
        battery->Show(true);  // shown on battery power only
        driver.RunUntilIdle();
        const gui::Rect client = dialog->ClientRect();
        // Taken before the double click, so the comparison below also shows that the name dialog
        // is not part of the saved picture.
        const gui::Bitmap before = driver.Snapshot(client);
        std::wstring proposed;
        // The name dialog waits in a loop of its own, so the handler finds it from the focus
        // upwards, notes the proposed name and accepts it with Enter. It acts once, while no name
        // has been noted.
        driver.OnIdle([&] {
            for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
                if (auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w); entry && proposed.empty()) {
                    proposed = entry->EditField().Text();
                    driver.KeyDown(gui::VK_RETURN);
                    driver.KeyUp(gui::VK_RETURN);
                    return true;
                }
            }
            return false;
        });
        // The battery's rectangle is in screen coordinates and the driver clicks in those of the
        // main window, so the client origin is subtracted.
        const gui::Point origin = dialog->ClientToScreen(gui::Point{0, 0});
        const gui::Rect r = battery->WindowRect();
        driver.DoubleClick({(r.left + r.right) / 2 - origin.x, (r.top + r.bottom) / 2 - origin.y});
        driver.RunUntilIdle();
        // Removed in every round, because the handler refers to a local that ends with it.
        driver.OnIdle({});
        const fs::path images = dir / "KM9_DISC" / "images";
        if (setting == 0) {
            EXPECT_TRUE(proposed.empty());
            EXPECT_FALSE(fs::exists(images));
        } else {
            ASSERT_FALSE(proposed.empty());
            EXPECT_EQ(proposed.rfind(L"IMG_", 0), 0u);
            const gui::Bitmap shot = gui::Bitmap::LoadPicture((images / (platform::WideToUtf8(proposed) + ".png")).string());
            ASSERT_FALSE(shot.IsNull());
            EXPECT_EQ(shot.GetSize(), (gui::Size{client.Width(), client.Height()}));
            // Allows one pixel in a thousand to differ; a client area of 1125 by 800 would allow
            // 900.
            EXPECT_LE(gui::test::DifferingPixels(before, shot), client.Width() * client.Height() / 1000);
            fs::remove_all(images);
        }
        dialog.reset();
    }
}

}  // namespace
