/*
 * Runs the project screen inside the real main dialog, with its files in a work root made for the
 * test. TestProjectScreen replaces loading and showing with counters, while the list, the menu and
 * the store do their real work on disk. Nothing may wait for a person: message boxes are answered
 * by a hook, text entries by an idle callback, and transfer jobs run to their end at once. A test
 * makes its projects first, then calls Start, and from there steers by Select and Choose and
 * compares the list, the recorded boxes and the folders.
 */
#include "zdm/Manager.hpp"
#include "storage/FsTaskCopy.hpp"
#include "zdm/ScreenModulProject.hpp"

#include "../apps/AnalyserWorkRoot.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "units/CodeTexts.hpp"
#include "shell/AppScreens.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>
#include "TestPaths.hpp"

// The project app screen driven headless: the project list, its menu rows by the store's
// answers, copy, rename, clear and delete through the menu, and the export question on closing.

namespace {

namespace fs = std::filesystem;

// A project app whose projects open when their folder exists.
class TestProjectScreen : public ScreenModulProject {
public:
    // The root folder is put together the same way as in the fixture's SetUp. The two have to
    // agree, because the tests make and check the project folders directly.
    TestProjectScreen()
    {
        store.SetRootFolder(platform::Utf8ToWide((fs::path(platform::WideToUtf8(GetPaths().dataFolder)) / "KM7zdm").string()));
        store.SetDiscFolder(std::wstring(zdm::APP_FOLDER_NAME));
        SetManager(&store, texts::MenuProject.ProjectList, texts::Menu.Project);
        // The transfer jobs run to their end here (the job dialog has its own tests).
        store.SetJobRunner([](const std::wstring&, fstask::Copy& job) {
            // With no pause at the end and the wait below, the files are in place when the runner
            // returns, so the tests can look at the disk right away.
            job.SetEndPause(0);
            job.Start();
            job.WaitForEnd();
        });
    }
    std::wstring ClassName() const override { return L"TestProjectScreen"; }
    bool HasChangedData() override { return changed; }
    // A project counts as loadable when its folder exists; its contents are not read, so a test
    // can open one with minimal files.
    bool LoadProject(const std::wstring& name) override
    {
        return k6120::IsDir(k6120::JoinPath(store.GetRootFolder(), name));
    }
    void ShowProject() override { ++shown; }
    // Keeps the quiet flag of each unload, by which a test tells closing at program end from
    // closing by hand.
    void UnloadProject(bool quiet) override { unloads.push_back(quiet); }

    zdm::Manager store;
    bool changed = false;
    int shown = 0;
    std::vector<bool> unloads;
};

class ProjectScreenTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the helper would end just the helper; this wrapper ends SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        root = fs::path(platform::WideToUtf8(GetPaths().dataFolder)) / "KM7zdm";
        disc = fs::path(platform::WideToUtf8(k6120::GetDiscFallbackFolder())) / "KM7zdm";
        // Records heading and message joined by " | ", so that tests can compare a box as one
        // text. A box with just OK gets OK; others are answered from answerYes, which a test may
        // change before the box comes up.
        boxHook = ShellMessageBoxHook().Register([this](const std::wstring& h, const std::wstring& m, int buttons) {
            boxes.push_back(h + (m.empty() ? L"" : L" | " + m));
            if (buttons == BOX_OK) {
                return BOX_OK;
            }
            return answerYes ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        // The number 12 has to be the one that Start opens. The registration lasts as long as its
        // holder, so TearDown clears the holder.
        app = RegisterAppScreen(12, [] { return std::make_unique<TestProjectScreen>(); });
        savedExportQuestion = globals.exportQuestion;
    }
    void TearDown() override
    {
        globals.exportQuestion = savedExportQuestion;
        // The idle callback uses this fixture, so it goes first. The dialog is destroyed while the
        // app and the box hook are still registered, since closing may need both, and the work
        // root closes last.
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxHook = {};
        CloseWorkRoot();
    }

    void MakeProject(const std::string& name, bool withData)
    {
        // A manager of its own makes the project before any screen exists. An empty record file is
        // enough for the project to count as having data, which turns on the menu rows for
        // clearing and exporting.
        zdm::Manager m;
        m.SetRootFolder(platform::Utf8ToWide(root.string()));
        ASSERT_EQ(m.Create(platform::Utf8ToWide(name)), 0);
        std::ofstream(root / name / "mesh") << "{}";
        if (withData) {
            fs::create_directories(root / name / "data");
            std::ofstream(root / name / "data" / "Data_00002.bin") << "";
        }
    }
    void Start(const std::wstring& argument = {})
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        // Set before the app opens, since an entry dialog runs its own loop and can be answered
        // only from inside it.
        driver.OnIdle([this] { return AnswerEntry(); });
        dialog->OpenApp(12, argument);
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
        // Boxes shown while starting are dropped, so a test counts those of its own actions.
        boxes.clear();
    }
    TestProjectScreen* Screen() const
    {
        // Gives null before the dialog exists and also when another screen is open.
        return dialog ? dynamic_cast<TestProjectScreen*>(dialog->AppScreen()) : nullptr;
    }
    widgets::MySelectDlg* List() const { return Screen() ? Screen()->GetProjectList() : nullptr; }
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        // While a project is open there is no list; the rows are then empty and a comparison fails
        // without reading through null.
        if (const widgets::MySelectDlg* list = List()) {
            for (int i = 0; i < list->RowCount(); ++i) {
                std::wstring text;
                list->GetCellText(i, text);
                rows.push_back(text);
            }
        }
        return rows;
    }
    // The project menu's rows as "id" or "id(off)".
    std::vector<std::string> MenuRows()
    {
        std::vector<std::string> rows;
        EXPECT_TRUE(Screen()->OpenMenu1());
        driver.RunUntilIdle();
        widgets::MyListBox* menu = Screen()->GetMenuList();
        // The function returns a value, so a fatal assertion cannot be used here; the check below
        // keeps a null menu from being read.
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) {
            for (int i = 0; i < menu->GetCellCount(); ++i) {
                rows.push_back(std::to_string(menu->GetRowId(i)) + (menu->IsCellEnabled(i) ? "" : "(off)"));
            }
        }
        Screen()->CloseMenu(true);
        driver.RunUntilIdle();
        return rows;
    }
    // Chooses a row of the project menu with the keys; the entries asked meanwhile are answered
    // by `answers` (typed text and Enter, Esc for nullopt).
    void Choose(int row, std::vector<std::optional<std::wstring>> answers = {})
    {
        // The answers have to be queued before Enter is pressed, because the entry dialogs open
        // and are answered while that key is being handled.
        entries.assign(answers.begin(), answers.end());
        ASSERT_TRUE(Screen()->OpenMenu1());
        driver.RunUntilIdle();
        widgets::MyListBox* menu = Screen()->GetMenuList();
        ASSERT_NE(menu, nullptr);
        menu->SelectById(row);
        // Confirmed before Enter, which would otherwise carry out whichever row is selected.
        ASSERT_EQ(menu->GetSelectedId(), row);
        driver.Press(gui::VK_RETURN);
        driver.RunUntilIdle();
        // Leftover answers mean fewer questions than expected. A question too many is closed with
        // Esc by AnswerEntry, as its queue is then empty.
        EXPECT_TRUE(entries.empty()) << entries.size() << " entries were not asked";
    }
    void Select(const wchar_t* name)
    {
        ASSERT_NE(List(), nullptr);
        List()->SelectByText(name);
        ASSERT_EQ(List()->GetSelectedTextCopy(), name);
    }

    fs::path root;
    fs::path disc;
    std::unique_ptr<CKM7Dlg> dialog;
    utils::HookRegistration app;
    utils::HookRegistration boxHook;
    std::vector<std::wstring> boxes;
    bool answerYes = true;
    bool savedExportQuestion = false;
    std::deque<std::optional<std::wstring>> entries;
    std::vector<std::wstring> initials;

private:
    // Runs when the driver is idle and returns whether it did anything. It walks from the focused
    // window up through its parents and keeps the last entry dialog found in its loop, so with
    // nested ones the outermost is answered.
    bool AnswerEntry()
    {
        widgets::CTextEditDlg* entry = nullptr;
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
            if (auto* e = dynamic_cast<widgets::CTextEditDlg*>(w); e != nullptr && e->IsInLoop()) {
                entry = e;
            }
        }
        if (entry == nullptr) {
            return false;
        }
        // Read before typing, so this is the text the dialog proposed.
        initials.push_back(entry->EditField().Text());
        std::optional<std::wstring> answer;
        if (!entries.empty()) {
            answer = entries.front();
            entries.pop_front();
        }
        // An empty text types nothing and accepts the proposal with Enter. Other text replaces the
        // proposal: after "fan" the next entry starts with "fan" alone.
        if (answer) {
            driver.Type(*answer);
            driver.Press(gui::VK_RETURN);
        } else {
            driver.Press(gui::VK_ESCAPE);
        }
        return true;
    }
};

TEST_F(ProjectScreenTest, CopyRenameClearAndDeleteThroughTheMenu)
{
    MakeProject("pump", true);
    MakeProject("fan", false);
    Start();
    // The list is sorted by name: fan was made second and stands first.
    ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"fan", L"pump"}));
    ASSERT_TRUE(fs::exists(root / "pump" / "data"));

    // Copy: the proposal is the first free numbered copy name; the copy has no records.
    Select(L"pump");
    EXPECT_EQ(MenuRows(), (std::vector<std::string>{"5", "6", "7", "8", "12", "13"}));
    Choose(ScreenModulProject::MENU_COPY, {L""});
    ASSERT_EQ(initials.size(), 1u);
    EXPECT_EQ(initials[0], L"pump_copy01");
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"fan", L"pump", L"pump_copy01"}));
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"pump_copy01");
    EXPECT_TRUE(fs::exists(root / "pump_copy01" / "mesh"));
    EXPECT_FALSE(fs::exists(root / "pump_copy01" / "data"));
    // The copy gets its script on the disc as well, not just a folder under the root.
    EXPECT_TRUE(fs::exists(disc / "pump_copy01" / "script.km7"));
    // Nothing to clear or export in the copy.
    EXPECT_EQ(MenuRows(), (std::vector<std::string>{"5", "6", "7", "8(off)", "12(off)", "13"}));

    // Copying onto an existing name says so and asks again with the typed name.
    initials.clear();
    Select(L"pump");
    Choose(ScreenModulProject::MENU_COPY, {L"fan", std::nullopt});
    // The name is taken, so one box appears and the entry opens a second time; the Esc queued
    // second ends the copy there.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], k6120::GetInterfaceErrorText(9));
    ASSERT_EQ(initials.size(), 2u);
    EXPECT_EQ(initials[1], L"fan");
    boxes.clear();

    // Rename.
    Select(L"pump_copy01");
    Choose(ScreenModulProject::MENU_RENAME, {L"motor"});
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"fan", L"motor", L"pump"}));
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"motor");
    EXPECT_TRUE(fs::exists(root / "motor" / "mesh"));

    // Clear: the records go, the project stays.
    Select(L"pump");
    Choose(ScreenModulProject::MENU_CLEAR);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], texts::Messages.Clear + L" pump?");
    EXPECT_FALSE(fs::exists(root / "pump" / "data"));
    EXPECT_TRUE(fs::exists(root / "pump" / "mesh"));
    boxes.clear();

    // Delete of two marked rows: Copy and Rename are off while rows are marked.
    Select(L"fan");
    List()->GetCell(List()->FindByText(L"fan"))->SetMarked(true);
    List()->GetCell(List()->FindByText(L"motor"))->SetMarked(true);
    ASSERT_TRUE(List()->HasMarked());
    // Neither fan nor motor has records, motor being a renamed copy, so clearing and exporting are
    // off as well.
    EXPECT_EQ(MenuRows(), (std::vector<std::string>{"5(off)", "6(off)", "7", "8(off)", "12(off)", "13"}));
    Choose(ScreenModulProject::MENU_DELETE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], platform::FormatWide(texts::Messages.DeleteItems, 2));
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"pump"}));
    EXPECT_FALSE(fs::exists(root / "fan"));
    // Deleting removes the folder on the disc together with the one under the root.
    EXPECT_FALSE(fs::exists(disc / "motor"));
}

TEST_F(ProjectScreenTest, ExportQuestionDecidesWhetherClosingAChangedProjectAsks)
{
    struct Case {
        const char* name;
        bool exportQuestion;
        bool changed;
        bool yes;
        bool asked;
        bool exported;
        bool discFolder;
    };
    // The question comes up when the setting is on and the project has changed. A changed project
    // gets its disc folder whatever the answer, while the export file needs a yes; an unchanged
    // one leaves nothing on the disc.
    for (const Case& c : {Case{"question off", false, true, true, false, false, true},
                          Case{"asked, yes", true, true, true, true, true, true},
                          Case{"asked, no", true, true, false, true, false, true},
                          Case{"unchanged", true, false, true, false, false, false}}) {
        SCOPED_TRACE(c.name);
        // Files of the previous case would otherwise make the existence checks below pass or fail
        // wrongly.
        fs::remove_all(root);
        fs::remove_all(disc);
        MakeProject("pump", true);
        answerYes = c.yes;
        Start(L"pump");
        // The main window read the settings when it opened.
        globals.exportQuestion = c.exportQuestion;
        ASSERT_EQ(Screen()->GetProjectName(), L"pump");
        EXPECT_EQ(Screen()->shown, 1);
        Screen()->changed = c.changed;
        Screen()->ReturnToProjectList();
        driver.RunUntilIdle();
        EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"pump"}));
        EXPECT_TRUE(Screen()->GetProjectName().empty());
        // Counts this one question instead of the size of the list, so other boxes would not
        // disturb the result.
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), L"Export pump to KM9_DISC?"), c.asked ? 1 : 0);
        EXPECT_EQ(fs::exists(disc / "pump.dsd"), c.exported);
        EXPECT_EQ(fs::exists(disc / "pump" / "script.km7"), c.discFolder);
        // The screen is destroyed before the next case removes the folders and opens a new dialog.
        dialog.reset();
        driver.RunUntilIdle();
    }
}

TEST_F(ProjectScreenTest, ProgramEndClosesTheProjectWithoutAQuestion)
{
    MakeProject("pump", true);
    Start(L"pump");
    globals.exportQuestion = true;
    Screen()->changed = true;
    // Kept so that the recorded unloads can be read after Leave without asking the dialog for its
    // screen again.
    TestProjectScreen* screen = Screen();
    screen->Leave(1);
    // Even with the question turned on and changes present no box appears, yet the script still
    // reaches the disc.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(screen->unloads, (std::vector<bool>{true}));
    EXPECT_TRUE(fs::exists(disc / "pump" / "script.km7"));
}

TEST_F(ProjectScreenTest, UnknownStartProjectShowsTheList)
{
    MakeProject("pump", false);
    Start(L"nothing");
    EXPECT_TRUE(Screen()->GetProjectName().empty());
    // Loading failed because there is no such folder, so the project was never shown.
    EXPECT_EQ(Screen()->shown, 0);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"pump"}));
    EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / "zdm_project_list.png").string()));
    // F5, the list's "Project" key, opens the project menu (also for a person to look at).
    driver.Press(gui::VK_F1 + 4);
    driver.RunUntilIdle();
    ASSERT_NE(Screen()->GetMenuList(), nullptr);
    EXPECT_EQ(Screen()->GetMenuList()->GetCellCount(), 6);
    EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / "zdm_project_menu.png").string()));
}

TEST_F(ProjectScreenTest, EnterOpensTheSelectedProjectAndBackListsThemAgain)
{
    MakeProject("fan", false);
    MakeProject("pump", false);
    Start();
    Select(L"pump");
    driver.Press(gui::VK_RETURN);
    driver.RunUntilIdle();
    EXPECT_EQ(Screen()->GetProjectName(), L"pump");
    EXPECT_EQ(Screen()->shown, 1);
    // The list is gone while a project is open; that is why the helpers check for null.
    EXPECT_EQ(List(), nullptr);
    EXPECT_TRUE(Screen()->OnBack());
    driver.RunUntilIdle();
    EXPECT_TRUE(Screen()->GetProjectName().empty());
    ASSERT_NE(List(), nullptr);
    // Going back selects the project that was just closed, not the first row.
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"pump");
}

TEST_F(ProjectScreenTest, ClearStopsAtTheFirstProjectThatFailsAndSaysWhy)
{
    MakeProject("a", true);
    MakeProject("b", true);
    MakeProject("c", true);
    // b's definitions cannot be read: clearing it would write defaults over them.
    std::ofstream(root / "b" / "script", std::ios::trunc) << "bad";
    Start();
    // Three marked rows make a single clear job with one question for the lot.
    for (const wchar_t* name : {L"a", L"b", L"c"}) {
        List()->GetCell(List()->FindByText(name))->SetMarked(true);
    }
    Choose(ScreenModulProject::MENU_CLEAR);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], platform::FormatWide(texts::Messages.ClearItems, 3));
    // A search that may match only at position 0 tests for a beginning: the heading is fixed,
    // while the reason after " | " is left open.
    EXPECT_EQ(boxes[1].rfind(texts::Messages.CannotClearItem + L" | ", 0), 0u);
    // The projects are taken in list order: a is already cleared when b fails, b keeps its
    // records, and c is not reached.
    EXPECT_FALSE(fs::exists(root / "a" / "data"));
    EXPECT_TRUE(fs::exists(root / "b" / "data"));
    EXPECT_TRUE(fs::exists(root / "c" / "data"));
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

}  // namespace
