/*
 * Drives the advanced balancer screen in a real main window: projects are created, copied,
 * renamed, cleared and deleted through the menu, opened and left by keys, measured on a simulated
 * front end and kept open while the solver runs. The fixture gives each test a temporary work root
 * and puts the global state back afterwards. Start opens the window and the app; from then on,
 * whenever the message loop is idle, Answer deals with an open box or text entry, so that no modal
 * dialog blocks a test. Results are read from the screen, the log and the saved projects.
 */
#include "balancing/AdvBalancerDlg.hpp"
#include "balancing/AdvBalancerWnd.hpp"
#include "balancing/ScreenModulAdvBalancer.hpp"

#include "engine/AcqCore.hpp"
#include "engine/KM7Device.hpp"
#include "platform/Event.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;

namespace {

namespace fs = std::filesystem;

const fs::path SCREEN_DATA_DIR = KM7_TEST_DATA_DIR;

std::string U8(const std::wstring& w) { return platform::WideToUtf8(w); }

// The JSON the independent reader prints for a project's "script" file; empty when it failed.
std::string Dump(const fs::path& script)
{
    if (!fs::exists("/usr/bin/python3")) {
        return {};
    }
    // Two levels up from the script is the folder that holds the projects, so the dump stays out
    // of the project it describes, and the next call overwrites it.
    const fs::path out = script.parent_path().parent_path() / "dump.json";
    const std::string command = "/usr/bin/python3 '" + (SCREEN_DATA_DIR / "script_file.py").string() + "' dump '" +
                                script.string() + "' > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The advanced balancer app on the main window of a temporary work root. Boxes are answered as
// they open (questions with `answerYes`), shown errors recorded; text entries take the next of
// `entries` (Esc for nullopt or none left). A new project's settings dialogs are answered by the
// hooks (kept unchanged unless `newSettings` is set).
class AdvBalancerScreenTest : public testing::Test {
protected:
    AdvBalancerScreenTest() : driver({1225, 864}) {}

    void SetUp() override
    {
        // These objects are shared by the whole process. TearDown writes the copies back after the
        // window is destroyed, so a test may change units or layout without affecting the next
        // one.
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        // The link below needs its parent folder, so bin has to exist first.
        fs::create_directories(dir / "bin");
        // The installed program's filter coefficients beside its file.
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "KM7coef", dir / "bin" / "KM7coef");
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        // The log object outlives a single test, so it is reset and opened in this test's folder;
        // Log then reads this test's file.
        ResetAppLogForTest();
        appLog.Open(km7test::WidePath(dir / "app.log"), 1000000, 2);
        app = RegisterAdvBalancerApp();
        // Shown errors go into the same list and the same "heading|message" form as the boxes
        // closed by Answer, so AnyBoxContains searches both.
        errorBox = utils::SetShowMessageBoxHook(
            [this](const std::wstring& h, const std::wstring& m) { boxes.push_back(h + L"|" + m); });
        // The hook refers to the fixture, so its registration is kept in a member and dropped in
        // TearDown. The counter rises even when the settings are kept, which lets a test check how
        // often the dialog was asked for. Returning false leaves the settings as they were.
        basicDialog = k6120::AdvBalancerBasicDialog().Register([this](AdvBalancerSettings& s) {
            ++settingsDialogs;
            if (!newSettings) {
                return false;
            }
            s = *newSettings;
            return true;
        });
        // The units dialog keeps the project's units here.
        unitsDialog = k6120::AdvBalancerUnitsDialog().Register([](k6120::BalancerSettings&) { return false; });
        projects = dir / "data" / "KM7advbalancer";
    }
    void TearDown() override
    {
        if (HasFailure()) {
            // The program's log tells what the screen did.
            std::printf("%s\n", Log().c_str());
        }
        // The idle callback refers to the fixture, so it is taken out before anything it uses goes
        // away; no box is answered from here on.
        driver.OnIdle({});
        if (dialog) {
            // The window goes first, while the hooks, the log and the paths it may use on its way
            // out are still in place.
            dialog->DestroyWindow();
        }
        dialog.reset();
        basicDialog = {};
        unitsDialog = {};
        errorBox = {};
        app = {};
        appLog.CloseFile();
        instrumentConfig.Open(L"");
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    // The argument names a project to open at once; without it the project list is shown. A
    // failing ASSERT leaves only this method, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to end the test too.
    void Start(const std::wstring& argument = {})
    {
        // The main window's note of its first start is answered like any box.
        driver.OnIdle([this] { return Answer(); });
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        // Boxes from the main window's own start are forgotten here, so the tests find only what
        // the app caused.
        boxes.clear();
        dialog->OpenApp(APP_ADVANCED_BALANCER, argument);
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
    }
    // Looked up again on each call instead of being stored, since the screen belongs to the
    // dialog. Null before Start, or when the app on show is of another kind.
    ScreenModulAdvBalancer* Screen() const
    {
        return dialog ? dynamic_cast<ScreenModulAdvBalancer*>(dialog->AppScreen()) : nullptr;
    }
    // Also null while a project window is open, because that takes the place of the list; tests
    // use this to tell the two states apart.
    widgets::MySelectDlg* List() const { return Screen() ? Screen()->GetProjectList() : nullptr; }
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        if (widgets::MySelectDlg* list = List()) {
            for (int i = 0; i < list->RowCount(); ++i) {
                rows.push_back(list->GetRow(i)->Label());
            }
        }
        return rows;
    }
    // Returns only when the loop is idle again, so dialogs opened by the key have already been
    // answered and their effects can be checked at once.
    void Press(int vk)
    {
        driver.Press(vk);
        driver.RunUntilIdle();
    }
    void Select(const std::wstring& row)
    {
        ASSERT_NE(List(), nullptr);
        List()->SelectByText(row);
        // Reading the selection back makes a missing row fail here and not as a puzzling result of
        // a later menu step.
        ASSERT_EQ(List()->GetSelectedTextCopy(), row);
    }
    // Marks the row, as the marking key and the arrows do.
    void Mark(const std::wstring& row)
    {
        ASSERT_NE(List(), nullptr);
        for (int i = 0; i < List()->RowCount(); ++i) {
            if (List()->GetRow(i)->Label() == row) {
                // GetRow hands out a const cell, so setting the mark needs the cast.
                const_cast<widgets::MyListBoxCell*>(List()->GetRow(i))->SetMarked(true);
                return;
            }
        }
        ADD_FAILURE() << "no row " << U8(row);
    }
    // Opens the project menu and runs its row by id, as the keys do: the menu key, the row, Enter.
    // False when the row is disabled or missing.
    bool Menu(int id, std::vector<std::optional<std::wstring>> answers = {})
    {
        // The answers are queued before the row is run, because the text entries open and are
        // answered while Enter is being handled below.
        entries.assign(answers.begin(), answers.end());
        Screen()->Handlers().menu1.Invoke();
        // As after every instrument key: the keys of the open menu.
        Screen()->UpdateKeyBar();
        driver.RunUntilIdle();
        widgets::MyListBox* menu = Screen()->GetMenuList();
        if (menu == nullptr) {
            ADD_FAILURE() << "no menu";
            return false;
        }
        bool found = false;
        for (int i = 0; i < menu->GetCellCount(); ++i) {
            if (menu->GetRowId(i) == id && menu->GetRow(i)->IsEnabled()) {
                found = menu->Select(i, true);
            }
        }
        if (!found) {
            // The menu is closed again, so after a refused action the screen is ready for the next
            // step.
            Screen()->CloseMenu(true);
            driver.RunUntilIdle();
            return false;
        }
        Press(gui::VK_RETURN);
        // Answers left over mean that fewer entries opened than the test expected. An entry too
        // many is not noticed here: it gets Esc, and shows up in `asked`.
        EXPECT_TRUE(entries.empty()) << entries.size() << " entries were not asked";
        return true;
    }
    std::string Log() const
    {
        const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
        return std::string(bytes.begin(), bytes.end());
    }
    // Answers at most one dialog per call, and returns true if it pressed keys for one and false
    // if none was waiting.
    bool Answer()
    {
        // The focus may be on a control inside the dialog, so the search climbs from there through
        // the parents.
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
            if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                // Enter is for boxes without a matching key, such as plain notes. For a question,
                // the key is the one whose flag fits `answerYes`.
                int key = gui::VK_RETURN;
                for (const auto& [vk, flag] : box->KeyTable()) {
                    if (flag == (answerYes ? widgets::MB_YES : widgets::MB_NO)) {
                        key = vk;
                    }
                }
                // The texts are copied before the key is pressed, because the key closes the box.
                boxes.push_back(box->HeadingText() + L"|" + box->MessageText());
                driver.Press(key);
                return true;
            }
            // An entry that is not in its modal loop is passed over, so it cannot use up an answer
            // meant for the next one.
            if (auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w); entry != nullptr && entry->IsInLoop()) {
                // The proposed text is noted before it is typed over, so tests can check the
                // proposals as well as the results.
                asked.push_back(entry->EditField().Text());
                std::optional<std::wstring> answer;
                if (!entries.empty()) {
                    answer = entries.front();
                    entries.pop_front();
                }
                if (answer) {
                    // The typed text replaces the proposed one.
                    for (std::size_t i = 0; i < entry->EditField().Text().size() + 2; ++i) {
                        driver.Press(gui::VK_BACK);
                    }
                    driver.Type(*answer);
                    driver.Press(gui::VK_RETURN);
                } else {
                    driver.Press(gui::VK_ESCAPE);
                }
                return true;
            }
        }
        return false;
    }
    bool AnyBoxContains(const std::wstring& text) const
    {
        for (const std::wstring& box : boxes) {
            if (box.find(text) != std::wstring::npos) {
                return true;
            }
        }
        return false;
    }
    // Writes the project to disk through the model and not through the screen, so a list already
    // on show needs ShowProjectList to pick it up. With runs, it gets run 0 with the same defined
    // reading at each point.
    void MakeProject(const std::wstring& name, const AdvBalancerSettings& settings, bool withRuns)
    {
        AdvBalancerModel model(settings);
        if (withRuns) {
            k6120::PointReading reading;
            reading.amplitude = 3.5;
            reading.phase = 40;
            reading.speed = 25;
            for (std::uint32_t p = 0; p < settings.points; ++p) {
                model.SetReading(0, p, reading);
            }
        }
        ASSERT_EQ(model.SaveAs(km7test::WidePath(projects / U8(name))), 0);
    }

    // Declared first and therefore destroyed last, after the driver and the window that work with
    // files in it.
    km7test::TempDir dir;
    gui::test::Driver driver;
    fs::path projects;
    std::unique_ptr<CKM7Dlg> dialog;
    utils::HookRegistration app;
    utils::HookRegistration errorBox;
    utils::HookRegistration basicDialog;
    utils::HookRegistration unitsDialog;
    std::optional<AdvBalancerSettings> newSettings;
    int settingsDialogs = 0;
    bool answerYes = true;
    std::vector<std::wstring> boxes;
    std::deque<std::optional<std::wstring>> entries;
    std::vector<std::wstring> asked;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;
};

// Normalize fits the vectors to the counts, and would also raise a number of points smaller than
// the number of planes.
AdvBalancerSettings ScreenLayout(std::uint32_t planes, std::uint32_t points)
{
    AdvBalancerSettings s;
    s.planes = planes;
    s.points = points;
    s.Normalize();
    return s;
}

TEST_F(AdvBalancerScreenTest, ProjectsAreCreatedCopiedRenamedClearedAndDeletedThroughTheMenu)
{
    // A new model starts with grams, so kilograms in the created file can only come from the
    // instrument's units.
    globals.balancerUnits.mass = k6120::UNIT_KG;
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Rows().empty());

    // New: "Balancer01" proposed and taken as it is.
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_NEW, {std::wstring(L"Balancer01")}));
    ASSERT_EQ(asked, std::vector<std::wstring>({L"Balancer01"}));
    EXPECT_EQ(Rows(), std::vector<std::wstring>({L"Balancer01"}));
    const std::string created = Dump(projects / "Balancer01" / "script");
    if (!created.empty()) {
        // The new project takes the instrument's balancer units.
        EXPECT_NE(created.find("\"planes\": 1"), std::string::npos) << created;
        EXPECT_NE(created.find("\"massUnit\": {\"codepage\": 0, \"id\": 18, \"prefix\": 3"), std::string::npos)
            << created;
    }
    // The next proposal counts on.
    asked.clear();
    // Esc at the entry cancels, so this round only reads the proposal, and no Balancer02 appears
    // in the rows checked below.
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_NEW, {std::nullopt}));
    EXPECT_EQ(asked, std::vector<std::wstring>({L"Balancer02"}));

    // Copy: settings only, "_copy01".
    MakeProject(L"rotor", ScreenLayout(2, 3), true);
    // The project was written past the screen, so the list has to be built again before its row
    // can be selected.
    Screen()->ShowProjectList();
    driver.RunUntilIdle();
    Select(L"rotor");
    asked.clear();
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_COPY, {std::wstring(L"rotor_copy01")}));
    EXPECT_EQ(asked, std::vector<std::wstring>({L"rotor_copy01"}));
    EXPECT_EQ(Rows(), std::vector<std::wstring>({L"Balancer01", L"rotor", L"rotor_copy01"}));
    AdvBalancerModel copy;
    ASSERT_EQ(copy.Load(km7test::WidePath(projects / "rotor_copy01")), 0);
    EXPECT_EQ(copy.GetPlanes(), 2u);
    EXPECT_EQ(copy.GetPoints(), 3u);
    // The source project has a run, so its absence here shows that the copy took the settings
    // alone.
    EXPECT_FALSE(copy.HasRuns());
    EXPECT_NE(Dump(projects / "rotor_copy01" / "script").find("\"points\": 3"), std::string::npos);

    // Rename onto an existing name: the error, the entry again, then a free name.
    Select(L"rotor_copy01");
    asked.clear();
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_RENAME, {std::wstring(L"rotor"), std::wstring(L"spare")}));
    // The second entry proposes the refused text "rotor" and not the old name, so the user can
    // correct what was typed.
    EXPECT_EQ(asked, std::vector<std::wstring>({L"rotor_copy01", L"rotor"}));
    EXPECT_TRUE(AnyBoxContains(texts::Messages.ErrRenamingProject)) << boxes.size();
    EXPECT_EQ(Rows(), std::vector<std::wstring>({L"Balancer01", L"rotor", L"spare"}));
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"spare");
    // Copy, rename and clear are offered only without marks; clear only with measured runs marked.
    Mark(L"spare");
    // The marked project has no runs, so there is nothing to clear, and the mark itself rules out
    // copying.
    EXPECT_FALSE(Menu(ScreenModulProject2::MENU_CLEAR));
    EXPECT_FALSE(Menu(ScreenModulProject2::MENU_COPY));

    // Clear the measured project: its runs go, its settings stay.
    Screen()->ShowProjectList();
    driver.RunUntilIdle();
    Mark(L"rotor");
    boxes.clear();
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_CLEAR));
    EXPECT_TRUE(AnyBoxContains(texts::Messages.Clear + L" rotor?"));
    AdvBalancerModel cleared;
    ASSERT_EQ(cleared.Load(km7test::WidePath(projects / "rotor")), 0);
    EXPECT_FALSE(cleared.HasRuns());
    EXPECT_EQ(cleared.GetPoints(), 3u);
    EXPECT_NE(Dump(projects / "rotor" / "script").find("\"readings\": []"), std::string::npos);

    // Delete two marked projects, after the question with their count.
    Mark(L"Balancer01");
    Mark(L"spare");
    boxes.clear();
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_DELETE));
    // The count of 2 also shows that "rotor", marked for the clear before, has lost its mark;
    // otherwise it would be deleted too.
    EXPECT_TRUE(AnyBoxContains(L"Delete (2 items)?"));
    EXPECT_EQ(Rows(), std::vector<std::wstring>({L"rotor"}));
    EXPECT_FALSE(fs::exists(projects / "spare"));
}

TEST_F(AdvBalancerScreenTest, TypedNamesThatCannotNameAFolderAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_NEW, {std::wstring(L"a:b"), std::wstring(L"ok.")}));
    // Three entries open for two answers: "a:b" is refused, "ok." is refused for its final dot,
    // and the third finds the queue empty and gets Esc, which ends the attempt.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(AnyBoxContains(texts::Messages.ErrCreatingProject));
}

TEST_F(AdvBalancerScreenTest, AProjectChangedInItsWindowReopensChanged)
{
    MakeProject(L"rotor", ScreenLayout(2, 3), true);
    ASSERT_NO_FATAL_FAILURE(Start());
    Select(L"rotor");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->HasProjectWindow());
    EXPECT_EQ(List(), nullptr);
    auto* window = dynamic_cast<k6120::AdvBalancerWnd*>(Screen()->GetProjectWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Screen()->GetMainBar()->GetItemText(0, widgets::CMyStatusBar::TEXT_LEFT), L"rotor");
    // The model changes without a save of its own (as the measuring tick does).
    k6120::PointReading reading;
    // MakeProject wrote 3.5 at each point, so a 7.25 in the reopened project can only be this
    // change.
    reading.amplitude = 7.25;
    reading.phase = 100;
    reading.speed = 25;
    Screen()->Model().SetReading(0, 1, reading);
    // Back to the list: the project is saved on the way.
    Press(gui::VK_ESCAPE);
    ASSERT_FALSE(Screen()->HasProjectWindow());
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"rotor");
    AdvBalancerModel reopened;
    ASSERT_EQ(reopened.Load(km7test::WidePath(projects / "rotor")), 0);
    EXPECT_DOUBLE_EQ(reopened.GetReading(0, 1).amplitude, 7.25);
}

TEST_F(AdvBalancerScreenTest, AFailingOpenIsLoggedAndTheListShown)
{
    // No such project is created first, so opening the app with this argument is what provokes the
    // error.
    ASSERT_NO_FATAL_FAILURE(Start(L"missing"));
    EXPECT_FALSE(Screen()->HasProjectWindow());
    ASSERT_NE(List(), nullptr);
    EXPECT_NE(Log().find("error while opening project \"missing\""), std::string::npos);
    // The error was shown, wrapped in the command's text.
    EXPECT_TRUE(AnyBoxContains(texts::Messages.ErrOpeningProject));
}

TEST_F(AdvBalancerScreenTest, ACutShortScriptOpensWithAWarningNamingTheKeptCopy)
{
    fs::create_directories(projects / "cut");
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "no python3";
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (SCREEN_DATA_DIR / "script_file.py").string() + "' write cut_in_readings '" +
                           (projects / "cut" / "script").string() + "'")
                              .c_str()),
              0);
    ASSERT_NO_FATAL_FAILURE(Start(L"cut"));
    // Damage of this kind does not stop the open: the window appears and the box only warns,
    // unlike the missing project above, which leads back to the list.
    EXPECT_TRUE(Screen()->HasProjectWindow());
    EXPECT_TRUE(AnyBoxContains(L"script.damaged"));
}

TEST_F(AdvBalancerScreenTest, ANewProjectAsksForItsSettingsWhenOpened)
{
    // With this set, the hook accepts the dialog and hands over 2 planes and 4 points, instead of
    // keeping the new project's own values.
    newSettings = ScreenLayout(2, 4);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Menu(ScreenModulProject2::MENU_NEW, {std::wstring(L"job")}));
    Select(L"job");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->HasProjectWindow());
    // One question covers both steps, creating the project and opening it.
    EXPECT_EQ(settingsDialogs, 1);
    EXPECT_EQ(Screen()->Model().GetPoints(), 4u);
    AdvBalancerModel saved;
    // The file is read while the project window is still open, so the accepted settings were saved
    // straight away and not on leaving.
    ASSERT_EQ(saved.Load(km7test::WidePath(projects / "job")), 0);
    EXPECT_EQ(saved.GetPlanes(), 2u);
    driver.SavePng((dir / "adv_balancer_screen.png").string());
}

// START measures the shown batch on the instrument; Esc stops the run, a second Esc leaves the
// project for the list.
TEST_F(AdvBalancerScreenTest, StartMeasuresAndEscStopsThenLeaves)
{
    AdvBalancerSettings settings = ScreenLayout(1, 1);
    settings.measMode = 0;  // online meter: runs until stopped
    MakeProject(L"rotor", settings, false);
    // The timing is static and outlives the test, so the last line sets it again, with 100 as its
    // second value.
    KM7Device::SetTimingForTest(60'000, 1);
    simfrontend::SimulatedFrontEndBus bus;
    // The connection table is static too, so it is reset before the simulated device is to be
    // found through it.
    SignalSourceHw::ResetConnectionTableForTest();
    instrumentConfig.multiplexer.port = -1;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device = bus.Add("KM7", "SIM00001");
    simfrontend::ChannelSignal signal;
    signal.amplitude = 2.0e6;
    signal.frequency = 25.0;
    signal.noise = 0.0;
    device->SetSignal(0, signal);
    // The module is made a hardware source before Start, so the project opens on an instrument
    // that already reads from the simulated device.
    GetInstrument().InitCnt(1, 1);
    GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
    ASSERT_NO_FATAL_FAILURE(Start(L"rotor"));
    // The engine's end goes to the main window as in the program and also sets `ended`.
    platform::Event ended{true, false};
    // The handler in place is fetched first and called from the new one, because the registration
    // takes its place and the main window must still hear of the end.
    const auto post = AcqCore::EngineEndedHook().Get();
    ASSERT_TRUE(post);
    // Declared after `ended`, so the hook is removed before the event it refers to is destroyed.
    // The message is posted before the event is set, so it is already on its way when the waiting
    // test goes on.
    utils::HookRegistration endedHook = AcqCore::EngineEndedHook().Register([post, &ended] {
        post();
        ended.Set();
    });
    ASSERT_TRUE(Screen()->HasProjectWindow());
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsMeasuring()) << "the engine did not start";
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);
    EXPECT_EQ(Screen()->GetEngine()->GetMeasurements().size(), 1u);
    // START turned into STOP while measuring; the menus are closed to the user.
    EXPECT_FALSE(Screen()->OpenMenu1());

    Press(gui::VK_ESCAPE);
    ASSERT_TRUE(ended.Wait(20'000)) << "the run did not end";
    // The wait above does not run the message loop, so the screen handles the posted end only
    // here. The limit of 100 steps of 125, 12500 in all, lets the test fail instead of looping on
    // if the end is not handled.
    for (int i = 0; i < 100 && Screen()->IsMeasuring(); ++i) {
        driver.Advance(125);
    }
    EXPECT_FALSE(Screen()->IsMeasuring());
    EXPECT_TRUE(Screen()->HasProjectWindow());
    EXPECT_NE(Log().find("Meas stopped"), std::string::npos);

    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(Screen()->HasProjectWindow());
    EXPECT_NE(List(), nullptr);
    KM7Device::SetTimingForTest(60'000, 100);
}

// A window whose solver runs keeps its project open: Back and Esc do nothing until it ends.
TEST_F(AdvBalancerScreenTest, ABusyWindowCannotBeLeft)
{
    // Two planes take three runs: the initial one and one for each trial weight. With the weights
    // of planes 1 and 2 below, the project holds what the solver needs.
    AdvBalancerModel job(ScreenLayout(2, 3));
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            // The values vary with run and point so that the runs differ from each other: run 2,
            // point 1 gets amplitude 2 + 2 + 1 = 5 and phase 40 * 3 + 25 = 145.
            job.SetReading(r, i, k6120::PointReading{0, 2.0 + r + i, 40.0 * (r + 1) + 25.0 * i, 25.0});
        }
    }
    job.SetTrialWeight(1, 10.0, 30.0);
    job.SetTrialWeight(2, 10.0, 100.0);
    ASSERT_EQ(job.SaveAs(km7test::WidePath(projects / "job")), 0);
    // Waiting for the solver's thread, the loop jumps over the main window's timers.
    driver.ui().SetStarvedHook([](const std::string&) {});
    ASSERT_NO_FATAL_FAILURE(Start(L"job"));
    auto* window = dynamic_cast<k6120::AdvBalancerWnd*>(Screen()->GetProjectWindow());
    ASSERT_NE(window, nullptr);
    // Handles one message at a time until the solver's end has been dealt with. After 60 seconds
    // it gives up, so a solver that hangs fails the check that follows and does not block the
    // test.
    const auto settle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window->IsBusyFlag() && std::chrono::steady_clock::now() < deadline) {
            driver.ui().PumpOne(true);
        }
        driver.RunUntilIdle();
    };
    // Opening a project with complete runs may itself set the solver going, so that has to end
    // before one is started on purpose.
    settle();
    window->CalculateRun(2);
    ASSERT_TRUE(window->IsBusyFlag());
    // Straight into the screen's handling, before the solver's end message can be handled.
    EXPECT_TRUE(Screen()->OnBack());
    EXPECT_TRUE(Screen()->OnEscapeKey());
    EXPECT_TRUE(Screen()->HasProjectWindow());
    settle();
    EXPECT_FALSE(window->IsBusyFlag());
    // The same call now leaves the project, which shows that the busy flag alone had held it open.
    Screen()->OnEscapeKey();
    driver.RunUntilIdle();
    EXPECT_FALSE(Screen()->HasProjectWindow());
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"job");
}

// ---- the settings dialog ----------------------------------------------------------------------

TEST(AdvBalancerParseUnsignedTest, Cases)
{
    struct Case {
        const wchar_t* text;
        bool written;
        std::uint32_t value;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // "300abc" gives 300. Text without leading digits, a minus sign or a value above 4294967295 is
    // refused: 4294967296 no longer fits 32 bits, and the last number does not even fit 64.
    const Case cases[] = {
        {L"12", true, 12},        {L"  7", true, 7},     {L"300abc", true, 300}, {L"abc", false, 99},
        {L"", false, 99},         {L"-1", false, 99},    {L"4294967295", true, 4294967295u},
        {L"4294967296", false, 99}, {L"99999999999999999999", false, 99},
    };
    for (const Case& c : cases) {
        // Refused texts expect 99 below, so this start value shows that a refusal leaves the
        // output untouched.
        std::uint32_t value = 99;
        EXPECT_EQ(k6120::ParseUnsigned(&value, c.text), c.written) << platform::WideToUtf8(c.text);
        EXPECT_EQ(value, c.value) << platform::WideToUtf8(c.text);
    }
    // Without a target the call reports failure even for a text that could be read.
    EXPECT_FALSE(k6120::ParseUnsigned(nullptr, L"5"));
}

}  // namespace
