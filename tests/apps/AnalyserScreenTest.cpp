/*
 * Drives the analyser screen through the main window and checks what its lists, titles, graphs and
 * message boxes show. A fixture test writes its projects to disk, calls Start, opens the app by
 * key or with OpenApp, and reads the list rows back as plain copies. Message boxes are logged and
 * answered from a queue, so a test can both steer a question and check that it came up. A derived
 * fixture repeats the disc exchange for two program variants. The last tests call the list helpers
 * directly, without a main window.
 */
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/Skin.hpp"

#include "widgets/GuiLongProcessDlg.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <deque>
#include <filesystem>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using km7apptest::Measurement;
using km7apptest::ProjectBuilder;
using k6120::ProjectAnalyser;

// One message box as the hook saw it; buttons is the set of buttons offered, not the answer given.
struct ScreenBox {
    std::wstring heading;
    std::wstring message;
    int buttons;
};

// One row of a list as the user sees it.
struct Row {
    // The plain name, which FindRow compares. The display text can carry more, such as the "(N)"
    // of a project with a notice.
    std::wstring label;
    std::wstring display;
    std::wstring right;
    std::wstring mark;
    std::wstring date;
};

// Copies the texts out of the cells, so the result stays usable after the screen has replaced its
// list. A null list gives no rows.
std::vector<Row> Rows(const widgets::MySelectDlg* list)
{
    std::vector<Row> rows;
    for (int i = 0; list && i < list->RowCount(); ++i) {
        const widgets::MyListBoxCell* cell = list->GetRow(i);
        rows.push_back({cell->Label(), cell->DisplayLabel(), cell->ValueText(), cell->Mark(), cell->Note()});
    }
    return rows;
}

// The result points into the given vector, which therefore has to be a named one that outlives it.
// An unknown label gives null, so a test that uses the row at once relies on the label being
// there.
const Row* FindRow(const std::vector<Row>& rows, const std::wstring& label)
{
    for (const Row& row : rows) {
        if (row.label == label) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<std::wstring> Labels(const widgets::MySelectDlg* list)
{
    std::vector<std::wstring> labels;
    for (const Row& row : Rows(list)) {
        labels.push_back(row.label);
    }
    return labels;
}

// The main window on a work root of fixture projects with the analyser apps registered; the
// message boxes are answered from a queue (No, or OK, when it is empty).
class AnalyserScreenTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside the helper would end only the helper; the macro makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // Two modules of four AC channels.
        GetInstrument().InitCnt(1, 2);
        // Each box is logged before its answer is chosen, so WasAsked finds it whatever the answer
        // was. Queued answers are used up in order without regard to the heading: with one Yes in
        // the queue, the first box gets Yes and the next one the default.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message,
                                                      int buttons) {
            shown.push_back({heading, message, buttons});
            if (answers.empty()) {
                return buttons == BOX_OK ? BOX_OK : static_cast<int>(widgets::MB_NO);
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
        apps = RegisterAnalyserApps();
        analyserFolder = fs::path(platform::WideToUtf8(GetPaths().analyserFolder));
        routeFolder = fs::path(platform::WideToUtf8(GetPaths().routeFolder));
        discFolder = fs::path(platform::WideToUtf8(GetPaths().discFolder));
    }
    void TearDown() override
    {
        // The window is destroyed while the apps and the box hook are still registered. The hook
        // captures this fixture, so its registration is dropped here too, before the members it
        // writes to are gone.
        dialog.reset();
        apps.clear();
        boxes = {};
        ResetInstrumentForTest();
        CloseWorkRoot();
    }

    // Call this after the projects are written and the globals are set, since the window opens on
    // what it finds then. Boxes that came up during opening are dropped from the log, so WasAsked
    // speaks only of what the test itself caused.
    void Start()
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        shown.clear();
    }
    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    // Asked anew at each use, because the screen swaps its list while moving between levels and
    // has none while graphs are shown.
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    // Invalidates the window and lets it paint before the picture is taken. The check is only that
    // the file could be written; the picture's content is not compared.
    void SavePicture(const std::string& name)
    {
        const fs::path folder = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
        fs::create_directories(folder);
        dialog->Invalidate(true);
        driver.RunUntilIdle();
        EXPECT_TRUE(driver.SavePng((folder / name).string()));
    }
    bool WasAsked(const std::wstring& heading) const
    {
        for (const ScreenBox& box : shown) {
            if (box.heading == heading) {
                return true;
            }
        }
        return false;
    }

    // The analyser fixture: a tree project with two levels above its sets, one with one level
    // (locked), a one-set project with a notice, and a folder of the old format.
    void MakeAnalyserProjects()
    {
        ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line A");
        const std::int32_t s1 = plant.Add(line, "S1");
        // The number is the channel, counted from zero. m1 and m2 share channel 0 and m3 uses
        // channel 2, so these three measurements make two distinct channels and the set's row
        // reads "2ch".
        plant.AddMeasurements(s1, {{"m1", 0}, {"m2", 0}, {"m3", 2}});
        plant.Add(line, "S2");
        ASSERT_EQ(plant.Save(analyserFolder, "Plant"), 0);
        // Kept so that a test can check that the graphs belong to this very set and not to another
        // one of the same name, such as the S1 in Hall.
        s1Id = s1;

        ProjectBuilder hall(ProjectAnalyser::LEVEL_MACHINE, "Hall");
        hall.AddMeasurements(hall.Add(1, "S1"), {{"v", 1}});
        ASSERT_EQ(hall.Save(analyserFolder, "Hall"), 0);
        // The file's presence is what counts; it can be empty.
        km7test::WriteAllText(analyserFolder / "Hall" / "lock", "");

        ProjectBuilder single(ProjectAnalyser::LEVEL_POINT, "Single");
        // Node 1 is the top node of a project. Here that is the set itself, so the measurement
        // goes straight under it, with no Add call for a level between.
        single.AddMeasurements(1, {{"a", 0}});
        ASSERT_EQ(single.Save(analyserFolder, "Single"), 0);
        fs::create_directories(analyserFolder / "Single" / "notices");
        km7test::WriteAllText(analyserFolder / "Single" / "notices" / "Notices_00001.txt", "{\"notes\":[]}");

        km7apptest::WriteOldProject(analyserFolder, "Old");
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<ScreenBox> shown;
    std::deque<int> answers;
    fs::path analyserFolder;
    fs::path routeFolder;
    fs::path discFolder;
    std::int32_t s1Id = -1;
};

// One long walk, in which each step starts from the screen state the step before left behind. It
// goes down from the project list to the graphs, back up level by level, and then tries the two
// projects that do not open. A step put in between has to leave the same list and selection for
// the next one.
TEST_F(AnalyserScreenTest, TheAnalyserStoryFromTheHomeScreenThroughATreeAndBack)
{
    MakeAnalyserProjects();
    Start();
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    // Return acts on the focused app, and all that follows needs this to be the analyser.
    ASSERT_EQ(dialog->HomeScreen()->FocusedAppNumber(), 1);
    Press(gui::VK_RETURN);
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetAppFolderName(), L"KM7analyser");
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_PROJECTS);

    // The folders in byte order, each with its level word, lock word and notice mark.
    const std::vector<Row> projects = Rows(MainList());
    EXPECT_EQ(Labels(MainList()), (std::vector<std::wstring>{L"Hall", L"Old", L"Plant", L"Single"}));
    ASSERT_NE(FindRow(projects, L"Hall"), nullptr);
    EXPECT_EQ(FindRow(projects, L"Hall")->right, L"L1, locked");
    EXPECT_EQ(FindRow(projects, L"Plant")->right, L"L2");
    EXPECT_EQ(FindRow(projects, L"Single")->right, L"");
    EXPECT_NE(FindRow(projects, L"Single")->display.find(L"(N)"), std::wstring::npos);
    EXPECT_EQ(FindRow(projects, L"Plant")->display.find(L"(N)"), std::wstring::npos);
    for (const Row& row : projects) {
        EXPECT_FALSE(row.date.empty()) << platform::WideToUtf8(row.label);
        EXPECT_TRUE(row.mark.empty());
    }
    SavePicture("analyser_project_list.png");

    // Enter opens the tree project on its top level: the L1 items under the L2.
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsProjectOpen());
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_TREE);
    EXPECT_EQ(Labels(MainList()), (std::vector<std::wstring>{L"Line A"}));
    EXPECT_EQ(MainList()->title, texts::Analyzer.Level1List);
    EXPECT_EQ(MainList()->escLabel, texts::Menu.CloseProject);

    // L1: its sets with the count of distinct channels their measurements use.
    Press(gui::VK_RETURN);
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_TREE);
    const std::vector<Row> sets = Rows(MainList());
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].label, L"S1");
    EXPECT_EQ(sets[0].right, L"2ch");
    // A set without measurements shows no count at all rather than "0ch".
    EXPECT_EQ(sets[1].right, L"");
    EXPECT_EQ(MainList()->title, texts::Analyzer.SetList);
    EXPECT_EQ(MainList()->escLabel, texts::Buttons.Back);
    SavePicture("analyser_tree.png");

    // Right on a set shows its graphs in place of the list.
    MainList()->SelectByText(L"S1");
    Press(gui::VK_RIGHT);
    EXPECT_TRUE(screen->HasGraphWnd());
    // Zero stands for no main list, as the graphs have taken its place.
    EXPECT_EQ(screen->GetMainListId(), 0);
    ASSERT_NE(screen->GetData().GetActualNode(), nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(screen->GetData().GetActualNode()->id), s1Id);

    // Esc leaves the graphs for the set's measurements, labelled with their channel numbers.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->HasGraphWnd());
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_TREE);
    // The labels count channels from one, so m3 on channel 2 becomes "3.m3".
    EXPECT_EQ(Labels(MainList()), (std::vector<std::wstring>{L"1.m1", L"1.m2", L"3.m3"}));

    // Back walks up: the sets with S1 selected, the L1 list, then the project list with the
    // project selected.
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_TREE);
    EXPECT_EQ(MainList()->GetSelectedTextCopy(), L"S1");
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_TREE);
    EXPECT_EQ(MainList()->GetSelectedTextCopy(), L"Line A");
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsProjectOpen());
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_PROJECTS);
    EXPECT_EQ(MainList()->GetSelectedTextCopy(), L"Plant");

    // A project of the old format asks to convert it and stays on the list.
    MainList()->SelectByText(L"Old");
    Press(gui::VK_RETURN);
    // The answer queue is empty here, so the question gets No and the project stays closed.
    EXPECT_TRUE(WasAsked(L"Old format. Convert?"));
    EXPECT_FALSE(screen->IsProjectOpen());
    EXPECT_EQ(screen->GetMainListId(), ANALYSER_LIST_PROJECTS);
    EXPECT_EQ(MainList()->GetSelectedTextCopy(), L"Old");
    // A locked project is not opened; the list stays.
    MainList()->SelectByText(L"Hall");
    EXPECT_TRUE(screen->IsSelectionLocked());
    Press(gui::VK_RETURN);
    EXPECT_FALSE(screen->IsProjectOpen());
    EXPECT_TRUE(WasAsked(L"Cannot open (Hall)"));
}

TEST_F(AnalyserScreenTest, AnOldProjectIsConvertedOnYesAndOpens)
{
    MakeAnalyserProjects();
    km7apptest::WriteOldTreeProject(analyserFolder, "Works");
    Start();
    // One Yes, meant for the conversion question; a box after it would get the default answer.
    answers = {BOX_ANSWER_YES};
    // The conversion runs on the progress dialog's worker: the idle loop gives it real time
    // (bounded) until its end is posted, instead of racing the test clock ahead.
    driver.OnIdle([this] {
        // The focus may be on a child of the progress dialog, so its parents are searched as well.
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* progress = dynamic_cast<widgets::GuiLongProcessDlg*>(w); progress && progress->IsJobRunning()) {
                // The limit is real time, not the driver's test clock, because the worker is a
                // real thread. A job that hangs holds up one idle call for at most 20 seconds.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (progress->IsJobRunning() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::yield();
                }
                return true;
            }
        }
        return false;
    });
    dialog->OpenApp(ANALYSER_APP, L"Works");
    driver.RunUntilIdle();
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(WasAsked(L"Old format. Convert?"));
    ASSERT_TRUE(screen->IsProjectOpen());
    EXPECT_EQ(screen->GetTitle(), L"Works");
    // The old project is kept beside it.
    EXPECT_TRUE(fs::exists(analyserFolder / "Works_back01" / "script"));
    EXPECT_FALSE(WasAsked(L"Cannot open (Works)"));
}

// A one-set project has no tree above its graphs, so Esc closes the project at once. In a tree
// project the same key leads from the graphs to the set's measurement list.
TEST_F(AnalyserScreenTest, AnArgumentOfAOneSetProjectShowsItsGraphsAndEscClosesToTheList)
{
    MakeAnalyserProjects();
    Start();
    dialog->OpenApp(ANALYSER_APP, L"Single");
    driver.RunUntilIdle();
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->IsProjectOpen());
    EXPECT_TRUE(screen->HasGraphWnd());
    EXPECT_EQ(screen->GetTitle(), L"Single");
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsProjectOpen());
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_PROJECTS);
    EXPECT_EQ(MainList()->GetSelectedTextCopy(), L"Single");
}

TEST_F(AnalyserScreenTest, RouteListsMarkTheMeasuredStateOfProjectsAndMachines)
{
    ProjectBuilder route(ProjectAnalyser::LEVEL_ROOT, "Route");
    const std::int32_t all = route.Add(1, "All");
    // The third value says that the measurement is measured, and a fourth one marks it. Both are
    // measured here, so the machine counts as fully measured.
    route.AddMeasurements(route.Add(all, "P"), {{"a", 0, true}, {"b", 1, true}});
    const std::int32_t some = route.Add(1, "Some");
    // Two of three are measured, which gives the mark for a partly measured machine.
    route.AddMeasurements(route.Add(some, "P"), {{"a", 0, true}, {"b", 1, true}, {"c", 2, false}});
    const std::int32_t marked = route.Add(1, "Marked");
    // Here b is not measured but marked, and the mark outweighs the partly measured state, so the
    // machine asks for attention.
    route.AddMeasurements(route.Add(marked, "P"), {{"a", 0, true}, {"b", 1, false, true}});
    route.Add(1, "Empty");
    ASSERT_EQ(route.Save(routeFolder, "Route"), 0);
    ProjectBuilder done(ProjectAnalyser::LEVEL_ROOT, "Done");
    done.AddMeasurements(done.Add(done.Add(1, "M"), "P"), {{"a", 0, true}});
    ASSERT_EQ(done.Save(routeFolder, "Done"), 0);
    km7test::WriteAllText(routeFolder / "Done" / "lock", "");
    // On the instrument (no desktop window) the list marks projects the disc lacks.
    globals.virtualUseWindow = false;
    // Only Done gets a folder on the disc, so Route is the one project to show the disc mark.
    fs::create_directories(discFolder / "KM7route" / "Done");

    Start();
    dialog->OpenApp(ROUTE_APP, L"");
    driver.RunUntilIdle();
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_PROJECTS);
    EXPECT_EQ(MainList()->title, texts::Analyzer.RouteList);
    const std::vector<Row> projects = Rows(MainList());
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(FindRow(projects, L"Done")->mark, ANALYSER_MARK_ALL_MEASURED);
    // The lock word alone: route projects carry no level word, and this one is on the disc.
    EXPECT_EQ(FindRow(projects, L"Done")->right, texts::MenuAnalyzer.locked);
    // The state passes up the tree: one marked measurement under the machine Marked is enough to
    // give the whole project the attention mark, ahead of the measured states of All and Some.
    EXPECT_EQ(FindRow(projects, L"Route")->mark, ANALYSER_MARK_ATTENTION);
    EXPECT_EQ(FindRow(projects, L"Route")->right, ANALYSER_MARK_DISC);

    MainList()->SelectByText(L"Route");
    Press(gui::VK_RETURN);
    ASSERT_EQ(screen->GetMainListId(), ANALYSER_LIST_TREE);
    EXPECT_EQ(MainList()->title, texts::Analyzer.MachineList);
    const std::vector<Row> machines = Rows(MainList());
    ASSERT_EQ(machines.size(), 4u);
    EXPECT_EQ(FindRow(machines, L"All")->mark, ANALYSER_MARK_ALL_MEASURED);
    EXPECT_EQ(FindRow(machines, L"Some")->mark, ANALYSER_MARK_SOME_MEASURED);
    EXPECT_EQ(FindRow(machines, L"Marked")->mark, ANALYSER_MARK_ATTENTION);
    // With no measurements there is nothing to be measured, so the row stays without a mark and
    // does not count as complete.
    EXPECT_EQ(FindRow(machines, L"Empty")->mark, L"");
    // A machine's points are listed with the START key in route mode.
    MainList()->SelectByText(L"All");
    Press(gui::VK_RETURN);
    EXPECT_EQ(MainList()->enterLabel, texts::Buttons.Start);
    EXPECT_EQ(MainList()->title, texts::Analyzer.PointList);
}

// The disc: a project waiting on it to be imported, and a changed project marked for it on close.
class AnalyserDiscTest : public AnalyserScreenTest,
                         public testing::WithParamInterface<bool> {};

// The parameter true means an acqcore build with useFlash off, where the disc must be left alone.
// With false the build flag is off and useFlash is on, and both directions must work: the import
// when the app opens and the write when the project closes.
TEST_P(AnalyserDiscTest, TheDiscIsUsedByVibdeskAndByAcqcoreOnlyWithUseFlash)
{
    const bool acqcoreWithoutFlash = GetParam();
    ProjectBuilder waiting(ProjectAnalyser::LEVEL_POINT, "FromDisc");
    waiting.AddMeasurements(1, {{"a", 0}});
    ASSERT_EQ(waiting.Save(discFolder / "KM7analyser", "FromDisc"), 0);
    km7test::WriteAllText(discFolder / "KM7analyser" / "FromDisc" / "script.vondra", "");
    MakeAnalyserProjects();
    GetInstrument().SetAcqcoreBuild(acqcoreWithoutFlash);
    globals.useFlash = !acqcoreWithoutFlash;
    // With the question turned off, closing the project goes ahead without asking, which the last
    // check confirms.
    globals.exportQuestion = false;

    Start();
    dialog->OpenApp(ANALYSER_APP, L"Plant");
    driver.RunUntilIdle();
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->IsProjectOpen());
    // The import shows as the project's script turning up in the analyser folder.
    EXPECT_EQ(fs::exists(analyserFolder / "FromDisc" / "script"), !acqcoreWithoutFlash);
    // Sets the change mark directly, in place of a real edit, so that closing has something to
    // write to the disc.
    screen->GetData().MarkDiscChanged();
    ASSERT_TRUE(screen->CloseAndList());
    EXPECT_EQ(fs::exists(discFolder / "KM7analyser" / "Plant" / "script.km7"), !acqcoreWithoutFlash);
    EXPECT_FALSE(WasAsked(texts::Messages.LoadToVondraQuestion));
}

// Turns the parameter into a test name: false gives Vibdesk and true gives AcqcoreUseFlashOff.
// googletest accepts only letters and digits safely here, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Programs, AnalyserDiscTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AcqcoreUseFlashOff" : "Vibdesk";
                         });

// Bit 1 means all measured, bit 2 marked and bit 4 some measured. The marked bit shows only
// together with one of the others: 2 alone gives nothing, while 3 (1 + 2) and 6 (4 + 2) give "!".
// In 5 (1 + 4) the bit for all wins over the one for some, so the check mark appears.
TEST(AnalyserLists, StateMarksFollowTheRouteStateBits)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        const wchar_t* mark;
    } cases[] = {
        {"none", 0, L""},         {"marked only", 2, L""},     {"all", 1, L"\u2713"}, {"all as saved", 5, L"\u2713"},
        {"all marked", 3, L"!"}, {"some", 4, L"\u2022"},      {"some marked", 6, L"!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnalyserStateMark(c.state), c.mark);
    }
}

// An empty text on either side drops the separator too, so a row never starts or ends with a
// comma.
TEST(AnalyserLists, RightTextsJoinWithACommaOnlyBetweenTwoTexts)
{
    EXPECT_EQ(AnalyserJoinRightText(L"L1", L"locked"), L"L1, locked");
    EXPECT_EQ(AnalyserJoinRightText(L"", L"locked"), L"locked");
    EXPECT_EQ(AnalyserJoinRightText(L"\u2717", L""), L"\u2717");
}

TEST(AnalyserLists, ProjectOrderIsByteOrderThenTheSavedOrderFirst)
{
    const std::vector<std::wstring> folders{L"b", L"\u010cerpadla", L"B", L"a", L"Zed"};
    // Byte order puts capitals before small letters and the name starting with U+010C after all
    // the ASCII ones.
    EXPECT_EQ(AnalyserProjectOrder(folders, {}, false),
              (std::vector<std::wstring>{L"B", L"Zed", L"a", L"b", L"\u010cerpadla"}));
    // Saved names come first, in their saved order. "gone" has no folder and is left out, and the
    // second "b" adds nothing. The folders the saved order does not name follow in byte order: B,
    // a, and the accented one.
    EXPECT_EQ(AnalyserProjectOrder(folders, {L"b", L"gone", L"Zed", L"b"}, true),
              (std::vector<std::wstring>{L"b", L"Zed", L"B", L"a", L"\u010cerpadla"}));
}

TEST(AnalyserLists, ChannelCountsDistinctChannelsBelowTheInstrumentsCount)
{
    EXPECT_EQ(AnalyserDistinctChannels({0, 0, 2}, 8), 2);
    EXPECT_EQ(AnalyserDistinctChannels({}, 8), 0);
    // With 8 channels the valid numbers are 0 to 7, so 8 and 9 are not counted and only channel 3
    // remains.
    EXPECT_EQ(AnalyserDistinctChannels({3, 8, 9}, 8), 1);
}

TEST(AnalyserLists, LevelInfoAnswersForTheFourNodeTypesOnly)
{
    // The screen is only constructed here, not opened; the lookup needs no window or project.
    ScreenModulAnalyser screen(ANALYSER_APP);
    k6120::MeasDefinition* templ = nullptr;
    const std::wstring* word = nullptr;
    const std::wstring* prompt = nullptr;
    // Types 4 and -1 lie just outside the range 0 to 3. The three pointers start as null and must
    // still be null after the refusal, so a caller can tell that nothing was handed out.
    EXPECT_FALSE(screen.GetLevelInfo(4, templ, word, prompt));
    EXPECT_EQ(templ, nullptr);
    EXPECT_EQ(word, nullptr);
    EXPECT_EQ(prompt, nullptr);
    EXPECT_FALSE(screen.GetLevelInfo(-1, templ, word, prompt));
    ASSERT_TRUE(screen.GetLevelInfo(1, templ, word, prompt));
    // Compares addresses, not wording: the function has to hand out the catalogue's own text
    // object, not a copy or another entry that happens to read the same.
    EXPECT_EQ(word, &texts::Menu.Level1);
    EXPECT_EQ(prompt, &texts::Messages.EnterL1Name);
    ASSERT_TRUE(screen.GetLevelInfo(3, templ, word, prompt));
    EXPECT_EQ(word, &texts::Menu.Meas);
}

}  // namespace
