/*
 * Checks the rules that turn the analyser's state into menus, key labels and actions, and the
 * small rules that steer a measuring run. A context struct describes what is on the screen; the
 * builders return menu rows or keys for it, and the resolver maps a chosen id back to an action
 * for the same context. Because ids are reused between lists, one test feeds main menu rows back
 * through the resolver to hold both sides together. The run rules at the end are plain functions
 * tested with tables of inputs.
 */
#include "apps/AnalyserCommands.hpp"

#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// "id+" for an enabled row, "id-" for a disabled one, in menu order.
std::string Describe(const std::vector<AnalyserMenuRow>& rows)
{
    // Order, ids and enabled states all land in one string, so a single comparison catches a
    // missing, extra, moved or wrongly disabled row, and a failure prints both whole menus side by
    // side.
    std::string out;
    for (const auto& r : rows) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(r.id) + (r.enabled ? '+' : '-');
    }
    return out;
}

// Relies on the context's defaults for everything not set: analyser mode, nothing marked or
// locked, rows in ascending order. A changed default shifts the expected rows of every case built
// on this helper.
AnalyserMenuContext ProjectList()
{
    AnalyserMenuContext c;
    c.listId = ANALYSER_PROJECT_LIST;
    c.listHasRows = true;
    return c;
}

// As the cases below use it, node type 0 is the top level, 1 a machine and 2 a point. A project is
// open here, unlike in the project list.
AnalyserMenuContext Tree(int nodeType)
{
    AnalyserMenuContext c;
    c.listId = ANALYSER_TREE_LIST;
    c.listHasRows = true;
    c.projectOpen = true;
    c.nodeType = nodeType;
    return c;
}

// Sets no list id. Cases that need the trend list over the graphs add it as the second list.
AnalyserMenuContext Graphs(bool trend)
{
    AnalyserMenuContext c;
    c.graphWindow = true;
    c.projectOpen = true;
    c.trendView = trend;
    return c;
}

// The context is made by a function so that each case can start from a helper's fresh copy, change
// a few fields inside the table and leave the other cases untouched.
struct MenuCase {
    const char* name;
    std::function<AnalyserMenuContext()> make;
    const char* expected;
};

}  // namespace

TEST(AnalyserMenuTest, MainMenuRowsAndEnabledStatesPerContext)
{
    // A row can be absent or merely disabled, and the cases keep the two apart. Route mode drops
    // 1, 5 and 6 and adds 9, while an empty list keeps its rows and greys them all. Marked tree
    // rows show how close two flags are: 26 appears because the selected row has stored data, yet
    // 23 stays off because the flag for the whole selection is not set.
    const MenuCase cases[] = {
        {"project list, analyser", [] { return ProjectList(); }, "1+ 5+ 6+ 7+ 8- 10+ 11+ 15+ 48+"},
        {"project list, empty", [] { auto c = ProjectList(); c.listHasRows = false; return c; },
         "1+ 5- 6- 7- 8- 10- 11- 15- 48-"},
        {"project list, route: no New, Copy, Rename; Clear Checks",
         [] { auto c = ProjectList(); c.mode = AnalyserMode::Route; c.selectionHasData = true; return c; },
         "7+ 8+ 9+ 10+ 11+ 48+"},
        {"project list, run-up exports to the analyser",
         [] { auto c = ProjectList(); c.mode = AnalyserMode::Runup; return c; }, "1+ 5+ 6+ 7+ 8- 10+ 11+ 14+ 48+"},
        {"project list, octave has no app export",
         [] { auto c = ProjectList(); c.mode = AnalyserMode::Octave; return c; }, "1+ 5+ 6+ 7+ 8- 10+ 11+ 48+"},
        {"project list, marked rows disable and hide nothing",
         [] { auto c = ProjectList(); c.listHasMarks = true; c.lockingOffered = true; c.selectionHasData = true; return c; },
         "1+ 5- 6- 7+ 8+ 10- 11+ 15+ 49- 48-"},
        {"project list, locked among the marked",
         [] { auto c = ProjectList(); c.mode = AnalyserMode::Route; c.listHasMarks = true; c.selectionLocked = true;
              // Locking is offered here too, yet the row is 50 and not 49: a locked project in the
              // selection swaps the lock row for its counterpart. That row is off while rows are
              // marked and on in the next case, where the selected project itself is locked and
              // nothing is marked.
              c.selectionHasData = true; c.lockingOffered = true; return c; },
         "7- 8- 9- 10- 11- 50- 48-"},
        {"project list, selected project locked",
         [] { auto c = ProjectList(); c.selectionLocked = true; c.selectedLocked = true; return c; },
         "1+ 5+ 6- 7- 8- 10- 11- 15- 50+ 48-"},
        {"project list, locking offered and nothing marked",
         [] { auto c = ProjectList(); c.lockingOffered = true; return c; }, "1+ 5+ 6+ 7+ 8- 10+ 11+ 15+ 49+ 48+"},
        {"project list, acqcore with use flash off",
         [] { auto c = ProjectList(); c.acqcoreBuild = true; c.discInUse = false; return c; },
         "1+ 5+ 6+ 7+ 8- 10+ 15+"},
        {"project list, acqcore with use flash on",
         [] { auto c = ProjectList(); c.acqcoreBuild = true; return c; }, "1+ 5+ 6+ 7+ 8- 10+ 11+ 15+"},
        {"project list, unsorted rows", [] { auto c = ProjectList(); c.rowsAscending = false; return c; },
         "1+ 5+ 6+ 7+ 8- 10+ 11+ 15+ 48+ 54+"},
        {"tree, top level", [] { return Tree(0); }, "15+ 20+ 21+ 22+ 23- 25+"},
        {"tree, machine in analyser mode",
         [] { auto c = Tree(1); c.selectedHasStoredData = true; c.selectionHasStoredData = true; return c; },
         "15+ 20+ 21+ 22+ 23+ 25+ 33+ 27+ 28+ 26+"},
        {"tree, machine, marked rows",
         [] { auto c = Tree(1); c.listHasMarks = true; c.selectedHasStoredData = true; return c; },
         "15+ 20- 21- 22+ 23- 25- 33+ 27- 28- 26+"},
        {"tree, point", [] { return Tree(2); }, "16+ 17+ 20+ 18+ 19+ 21+ 22+ 23- 33+ 27- 28+"},
        {"tree, point without rows: only New and the speed rows",
         [] { auto c = Tree(2); c.listHasRows = false; return c; }, "16+ 17+ 20- 18- 19- 21- 22- 23- 33+ 27- 28-"},
        {"tree, point, route: only Info of the editing rows",
         [] { auto c = Tree(2); c.mode = AnalyserMode::Route; return c; }, "18+ 23- 33+ 27- 28+"},
        {"tree, machine, run-up: no export",
         [] { auto c = Tree(1); c.mode = AnalyserMode::Runup; return c; }, "15+ 20+ 21+ 22+ 23- 25+ 33+ 27- 28+"},
        {"tree, point with a linear speed entered",
         [] { auto c = Tree(2); c.mode = AnalyserMode::Route; c.speedEntered = true; return c; },
         "18+ 23- 33+ 34+ 27- 28+"},
        {"graphs, actual view",
         [] { auto c = Graphs(false); c.setUnsaved = true; c.setHasHistory = true; return c; },
         "29+ 32+ 30- 33+ 27+"},
        {"graphs, actual view, one measurement, run-up",
         [] { auto c = Graphs(false); c.oneMeasurementOpen = true; c.mode = AnalyserMode::Runup; return c; },
         "32+ 33+ 27-"},
        {"graphs, trend view", [] { auto c = Graphs(true); c.setHasStoredBlocks = true; return c; },
         "32+ 30+ 31+ 28+"},
        {"graphs, trend view, run-up, one measurement",
         [] { auto c = Graphs(true); c.mode = AnalyserMode::Runup; c.oneMeasurementOpen = true; return c; },
         "32+ 31- 28+ 27+"},
        {"trend list with entries",
         [] { auto c = Graphs(true); c.secondListId = ANALYSER_TREND_LIST; c.listHasRows = true; return c; },
         "38+ 39+"},
        {"trend list over the graphs",
         [] { auto c = Graphs(false); c.secondListId = ANALYSER_TREND_LIST; c.listHasRows = false; return c; },
         "38- 39-"},
        {"nothing shown", [] { return AnalyserMenuContext{}; }, ""},
    };
    // The context is built inside the loop, and the case name goes into any failure message, since
    // the expected strings look much alike.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(Describe(BuildAnalyserMainMenu(tc.make())), tc.expected);
    }
}

TEST(AnalyserMenuTest, SpeedRowsNameLinearSpeedAndItsCancel)
{
    auto c = Tree(2);
    c.linearSpeedUsable = true;
    c.speedEntered = true;
    c.speedIsVelocity = true;
    auto rows = BuildAnalyserMainMenu(c);
    // Captures rows by reference, so the same lambda searches the second menu after rows is
    // assigned again. An absent row yields a text that differs from the catalogue's, so the label
    // comparisons fail readably instead of crashing.
    auto find = [&](int id) {
        for (const auto& r : rows)
            if (r.id == id)
                return r.text;
        return std::wstring(L"(missing)");
    };
    EXPECT_EQ(find(CMD_ENTER_SPEED), texts::MenuAnalyzer.EnterLinearSpeed);
    EXPECT_EQ(find(CMD_CANCEL_SPEED), texts::MenuAnalyzer.CancelLinearSpeed);
    // The two-line key labels read as one line in the menu.
    EXPECT_EQ(find(CMD_VIEW_ACTUAL).find(L'\n'), std::wstring::npos);

    // The entered speed stays set, because the cancel row is offered only then and its second
    // label could not be checked otherwise.
    c.linearSpeedUsable = false;
    c.speedIsVelocity = false;
    rows = BuildAnalyserMainMenu(c);
    EXPECT_EQ(find(CMD_ENTER_SPEED), texts::MenuAnalyzer.EnterSpeed);
    EXPECT_EQ(find(CMD_CANCEL_SPEED), texts::MenuAnalyzer.CancelSpeed);
}

TEST(AnalyserMenuTest, MeasurementMenuRowsPerView)
{
    // These ids are a numbering of their own; 1 and 2 here are not the main menu's rows. Without
    // an active graph 3, 6, 4 and 5 are greyed, whereas route mode, the trend view and a single
    // open measurement leave most of the editing rows out. A record ends its menu with 14 and 15
    // in place of 7 to 10, and these two are greyed when neither the export path nor the format
    // flag is set.
    const MenuCase cases[] = {
        {"no graph window", [] { return AnalyserMenuContext{}; }, ""},
        {"actual view, nothing active", [] { return Graphs(false); }, "2+ 1+ 3- 6- 4- 17- 5- 7- 8- 9- 10-"},
        {"actual view, active spectrum",
         [] { auto c = Graphs(false); c.activeGraph = true; c.activeHasLimits = true; c.activeCanUff = true;
              c.activeCanCsv = true; c.anyCanCsv = true; return c; },
         "2+ 1+ 3+ 6+ 4+ 17+ 5+ 7+ 8- 9+ 10+"},
        {"octave mode has one New",
         [] { auto c = Graphs(false); c.mode = AnalyserMode::Octave; c.activeGraph = true; return c; },
         "1+ 3+ 6+ 4+ 17- 5+ 7- 8- 9- 10-"},
        {"one measurement open", [] { auto c = Graphs(false); c.oneMeasurementOpen = true; c.activeGraph = true; return c; },
         "6+ 4+ 17- 7- 8- 9- 10-"},
        {"one measurement open, route: no Edit",
         [] { auto c = Graphs(false); c.oneMeasurementOpen = true; c.mode = AnalyserMode::Route; return c; },
         "6- 17- 7- 8- 9- 10-"},
        {"route, actual view", [] { auto c = Graphs(false); c.mode = AnalyserMode::Route; c.activeGraph = true; return c; },
         "6+ 17- 7- 8- 9- 10-"},
        {"trend view", [] { auto c = Graphs(true); c.activeGraph = true; c.activeHasLimits = true; return c; },
         "6+ 17+ 7- 8- 9- 10-"},
        {"active record",
         [] { auto c = Graphs(false); c.activeGraph = true; c.activeIsRecord = true; c.recordExportPathOk = true;
              c.activeCanUff = true; return c; },
         "2+ 1+ 3+ 6+ 4+ 17- 5+ 14+ 15+"},
        {"active record, export path not usable",
         [] { auto c = Graphs(false); c.mode = AnalyserMode::Route; c.activeGraph = true; c.activeIsRecord = true; return c; },
         "6+ 17- 14- 15-"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(Describe(BuildAnalyserMeasMenu(tc.make())), tc.expected);
    }
}

TEST(AnalyserMenuTest, DiscExportRowCarriesTheModelName)
{
    auto c = Graphs(false);
    c.activeGraph = true;
    c.activeIsRecord = true;
    // Switched on before the rows are built, because a row carries its finished text and would not
    // change afterwards.
    EnableModelWordReplacement(true);
    const auto rows = BuildAnalyserMeasMenu(c);
    // An ASSERT and not an EXPECT, as back() on an empty vector is undefined behaviour and the
    // test must stop first.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().id, MEAS_EXPORT_DISC);
    EXPECT_NE(rows.back().text.find(L"KM9_DISC"), std::wstring::npos) << std::string(rows.back().text.begin(), rows.back().text.end());
}

TEST(AnalyserMenuTest, CommandsDispatchByTheListShown)
{
    struct Case {
        const char* name;
        AnalyserMenuContext ctx;
        int id;
        AnalyserAction expected;
    };
    // The trend list lies over the actual view here. The graphs alone would take 29 as saving, so
    // the None expected for it below shows that the second list decides first.
    auto trendList = Graphs(false);
    trendList.secondListId = ANALYSER_TREND_LIST;
    auto noProject = Tree(1);
    noProject.projectOpen = false;
    // The same number means different things by list: 15 exports from the project list but adds an
    // item in the tree. The resolver goes by the list and the view, not by whether the row is
    // currently on offer: 14 runs in analyser mode although that menu shows 15, and 54 sorts
    // although the rows are already in order. An id that the shown list does not know gives None.
    const Case cases[] = {
        {"15 in the project list exports to run-up", ProjectList(), 15, AnalyserAction::ExportMarkedToRunup},
        {"15 in the tree list is New", Tree(1), 15, AnalyserAction::AddItem},
        {"14 in the project list", ProjectList(), 14, AnalyserAction::ExportMarkedToAnalyzer},
        {"1 in the project list", ProjectList(), 1, AnalyserAction::NewProject},
        {"48 export to online", ProjectList(), 48, AnalyserAction::WriteMeasuringScript},
        {"54 sorts", ProjectList(), 54, AnalyserAction::SortAlphabetically},
        {"16 new basic", Tree(2), 16, AnalyserAction::ShowBasicMeasurementList},
        {"17 new advanced", Tree(2), 17, AnalyserAction::NewMeasurement},
        {"26 exports sets", Tree(1), 26, AnalyserAction::ExportMarkedSetsToRunup},
        {"28 from the tree opens the point", Tree(1), 28, AnalyserAction::ViewActualFromTree},
        {"28 in the graphs shows them", Graphs(true), 28, AnalyserAction::ShowGraphs},
        {"27 in the graphs", Graphs(false), 27, AnalyserAction::ViewTrend},
        {"29 saves in the actual view", Graphs(false), 29, AnalyserAction::SaveData},
        {"29 is ignored in the trend view", Graphs(true), 29, AnalyserAction::None},
        {"31 in the trend view", Graphs(true), 31, AnalyserAction::ClearLastData},
        {"31 is ignored in the actual view", Graphs(false), 31, AnalyserAction::None},
        {"33 with a project", Tree(2), 33, AnalyserAction::EnterSpeed},
        {"33 without a project", noProject, 33, AnalyserAction::None},
        {"34 cancels", Graphs(false), 34, AnalyserAction::CancelSpeed},
        {"38 in the trend list", trendList, 38, AnalyserAction::DeleteTrendEntries},
        {"39 in the trend list", trendList, 39, AnalyserAction::CopyMarkedListItemsToDisc},
        {"the trend list knows no 29", trendList, 29, AnalyserAction::None},
        {"an unknown id", ProjectList(), 99, AnalyserAction::None},
        {"nothing shown", AnalyserMenuContext{}, 27, AnalyserAction::None},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(ResolveAnalyserCommand(tc.ctx, tc.id), tc.expected);
    }
}

TEST(AnalyserMenuTest, EveryOfferedRowRunsSomething)
{
    // A row offered in a context must dispatch in that context (the measurement menu has its own).
    std::vector<AnalyserMenuContext> contexts = {ProjectList(), Tree(0), Tree(1), Tree(2), Graphs(false), Graphs(true)};
    // The modes add rows of their own, so route and run-up get a context each. Unsorted rows and
    // offered locking bring in 54 and 49, which the plain helpers would leave out.
    auto route = ProjectList();
    route.mode = AnalyserMode::Route;
    contexts.push_back(route);
    auto runup = ProjectList();
    runup.mode = AnalyserMode::Runup;
    runup.rowsAscending = false;
    runup.lockingOffered = true;
    contexts.push_back(runup);
    auto trend = Graphs(false);
    trend.secondListId = ANALYSER_TREND_LIST;
    contexts.push_back(trend);
    for (auto& c : contexts) {
        // Adds the cancel row for the speed to the menus that offer it, so that it is covered as
        // well.
        c.speedEntered = true;
        // Disabled rows are checked too: a greyed row becomes enabled with another state, and its
        // id must already lead somewhere.
        for (const auto& row : BuildAnalyserMainMenu(c)) {
            SCOPED_TRACE(row.id);
            EXPECT_NE(ResolveAnalyserCommand(c, row.id), AnalyserAction::None);
        }
    }
}

TEST(AnalyserKeysTest, SoftKeysWhileMeasuring)
{
    AnalyserMenuContext c;
    c.measuring = true;
    auto keys = BuildAnalyserSoftKeys(c);
    EXPECT_TRUE(keys.clearDisplays);
    EXPECT_FALSE(keys.keys[SOFT_KEY_ENTER].shown);
    EXPECT_EQ(keys.keys[SOFT_KEY_ESC].label, texts::Buttons.Stop);
    EXPECT_EQ(keys.keys[SOFT_KEY_ESC].action, AnalyserKeyAction::Stop);
    // A key that is set but not shown is blanked on purpose, so nothing from before the
    // measurement stays usable. A key that is not set is left to whoever else lays out that
    // position, as key 0 is further down.
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(keys.keys[static_cast<std::size_t>(i)].set);
        EXPECT_FALSE(keys.keys[static_cast<std::size_t>(i)].shown);
    }

    // Two changes at once: the manual trigger brings Enter back with its own label and action, and
    // the graph window takes over the pages, so the displays are no longer cleared.
    c.manualTrigger = true;
    c.graphWindow = true;
    keys = BuildAnalyserSoftKeys(c);
    EXPECT_EQ(keys.keys[SOFT_KEY_ENTER].label, texts::Buttons.Trigger);
    EXPECT_EQ(keys.keys[SOFT_KEY_ENTER].action, AnalyserKeyAction::Trigger);
    EXPECT_TRUE(keys.graphPages);
    EXPECT_FALSE(keys.clearDisplays);
    // The graph window lays out the other positions.
    EXPECT_FALSE(keys.keys[0].set);
}

TEST(AnalyserKeysTest, SoftKeysWhenIdle)
{
    // The labels are pointers into the text catalogue, which leaves null free to mean that no key
    // is shown. The enabled flag for Enter is looked at only when a label is given.
    struct Case {
        const char* name;
        AnalyserMenuContext ctx;
        const std::wstring* enter;  // null: off
        bool enterEnabled;
        const std::wstring* esc;    // null: off or left to the base
        const std::wstring* key9;
        bool measKeyEnabled;
    };
    auto graphs = Graphs(false);
    graphs.showsActualValues = true;
    auto onePoint = Graphs(false);
    onePoint.treeProject = false;
    auto trend = Graphs(true);
    auto list = ProjectList();
    auto nothing = AnalyserMenuContext{};
    // Start is enabled only where actual values are shown. Esc goes one level back, and the level
    // depends on the view: from the trend to the actual view, from a tree project to its tree. A
    // one-point project has no tree, so Esc closes the project there, just as key 9 does. Without
    // graphs key 9 leads to the main screen and key 7 is off.
    const Case cases[] = {
        {"graphs, tree project", graphs, &texts::Buttons.Start, true, &texts::Buttons.Back, &texts::Menu.CloseProject, true},
        {"graphs, one-point project, no active graph", onePoint, &texts::Buttons.Start, false, &texts::Menu.CloseProject,
         &texts::Menu.CloseProject, true},
        {"graphs in the trend view", trend, &texts::Buttons.Start, false, &texts::Buttons.ViewActual,
         &texts::Menu.CloseProject, true},
        {"project list", list, nullptr, false, nullptr, &texts::Menu.MainScreen, false},
        {"nothing shown", nothing, nullptr, false, nullptr, &texts::Menu.MainScreen, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto keys = BuildAnalyserSoftKeys(tc.ctx);
        const auto& enter = keys.keys[SOFT_KEY_ENTER];
        const auto& esc = keys.keys[SOFT_KEY_ESC];
        EXPECT_EQ(enter.shown, tc.enter != nullptr);
        if (tc.enter) {
            EXPECT_EQ(enter.label, *tc.enter);
            EXPECT_EQ(enter.enabled, tc.enterEnabled);
        }
        EXPECT_EQ(esc.shown, tc.esc != nullptr);
        if (tc.esc) {
            EXPECT_EQ(esc.label, *tc.esc);
        }
        EXPECT_EQ(keys.keys[9].label, *tc.key9);
        EXPECT_EQ(keys.keys[7].enabled, tc.measKeyEnabled);
        EXPECT_EQ(keys.keys[6].label, texts::Menu.Sensors);
        EXPECT_EQ(keys.keys[8].label, texts::Menu.Global);
    }
    // A list shows its own key 5 and leaves the rest to the base's menu keys.
    list.listKey5Present = true;
    // The cases above hold copies of the contexts, so changing this one now does not disturb them.
    // The label is a text of its own, which shows that key 5 takes the list's wording and not a
    // catalogue entry.
    list.listKey5Label = L"Sort";
    list.listKey5Enabled = true;
    auto keys = BuildAnalyserSoftKeys(list);
    EXPECT_EQ(keys.keys[5].label, L"Sort");
    EXPECT_EQ(keys.keys[5].action, AnalyserKeyAction::ListKey5);
    EXPECT_TRUE(keys.baseMenuKeys);
    EXPECT_FALSE(keys.keys[SOFT_KEY_ENTER].set);
    // With the menu open the base's list keys replace its menu keys; the two flags must not be on
    // together.
    list.menuOpen = true;
    keys = BuildAnalyserSoftKeys(list);
    EXPECT_TRUE(keys.baseListKeys);
    EXPECT_FALSE(keys.baseMenuKeys);
    EXPECT_EQ(BuildAnalyserSoftKeys(graphs).keys[5].label, texts::Menu.Set);
}

TEST(AnalyserKeysTest, KeyBarOfTheNewInterface)
{
    // Without a graph window: menu keys, F2..F7 cleared, Enter only for the manual trigger.
    AnalyserMenuContext c;
    c.shortcutF9Text = L"Print";
    c.shortcutF9Assigned = true;
    auto bar = BuildAnalyserKeyBar(c);
    EXPECT_EQ(bar.keys[KEYBAR_F8].label, texts::Menu.Set);
    EXPECT_FALSE(bar.keys[KEYBAR_F8].enabled);
    EXPECT_EQ(bar.keys[KEYBAR_F9].label, L"Print");
    EXPECT_TRUE(bar.keys[KEYBAR_F9].enabled);
    EXPECT_FALSE(bar.keys[KEYBAR_F10].enabled);
    EXPECT_EQ(bar.keys[KEYBAR_F11].label, texts::MenuGlobals.MENU);
    EXPECT_TRUE(bar.keys[KEYBAR_F11].enabled);
    // The upper bound is F8 itself and is left out, so the loop covers F2 to F7. It relies on the
    // key constants being consecutive.
    for (int i = KEYBAR_F2; i < KEYBAR_F8; ++i) {
        EXPECT_TRUE(bar.keys[static_cast<std::size_t>(i)].set);
        EXPECT_FALSE(bar.keys[static_cast<std::size_t>(i)].enabled);
    }
    EXPECT_FALSE(bar.keys[KEYBAR_ENTER].enabled);
    EXPECT_TRUE(bar.keys[KEYBAR_ESC].enabled);
    EXPECT_EQ(bar.keys[KEYBAR_ESC].action, AnalyserKeyAction::Back);
    EXPECT_TRUE(bar.clearArrows);

    // Enter depends on the manual trigger, and during a measurement the four menu keys must vanish
    // and not just turn grey. The action here is Enter, where the soft keys report Trigger for the
    // same state.
    c.measuring = true;
    c.manualTrigger = true;
    bar = BuildAnalyserKeyBar(c);
    EXPECT_TRUE(bar.keys[KEYBAR_ENTER].enabled);
    EXPECT_EQ(bar.keys[KEYBAR_ENTER].action, AnalyserKeyAction::Enter);
    for (int i : {KEYBAR_F8, KEYBAR_F9, KEYBAR_F10, KEYBAR_F11}) {
        EXPECT_TRUE(bar.keys[static_cast<std::size_t>(i)].set);
        EXPECT_FALSE(bar.keys[static_cast<std::size_t>(i)].shown);
    }

    // Graph window: menu keys only on the first page, H for the history with stored history.
    auto g = Graphs(false);
    g.setHasHistory = true;
    bar = BuildAnalyserKeyBar(g);
    EXPECT_TRUE(bar.historyKey);
    EXPECT_TRUE(bar.baseGraphKeys);
    EXPECT_TRUE(bar.keys[KEYBAR_F10].enabled);
    // On a later page F10 is not set at all, which leaves the position to the graph keys; a
    // disabled F10 would block it.
    g.firstKeyPage = false;
    bar = BuildAnalyserKeyBar(g);
    EXPECT_FALSE(bar.keys[KEYBAR_F10].set);
    g.trendView = true;
    EXPECT_FALSE(BuildAnalyserKeyBar(g).historyKey);

    // Lists and the menu hand the keys to the base.
    auto list = Tree(2);
    // F8 stays unset so that the base can fill it, while F10 is shown greyed. The menu key F11
    // must work from a list as well.
    bar = BuildAnalyserKeyBar(list);
    EXPECT_TRUE(bar.baseMenuKeys);
    EXPECT_FALSE(bar.keys[KEYBAR_F8].set);
    // Beside the list's keys: the shortcut, "Meas" (off without graphs) and "MENU".
    EXPECT_TRUE(bar.keys[KEYBAR_F11].shown && bar.keys[KEYBAR_F11].enabled);
    EXPECT_TRUE(bar.keys[KEYBAR_F10].shown);
    EXPECT_FALSE(bar.keys[KEYBAR_F10].enabled);
    list.menuOpen = true;
    EXPECT_TRUE(BuildAnalyserKeyBar(list).baseFunctionKeys);
}

TEST(AnalyserRunRulesTest, ManualValuesReadTheLeadingNumberInTheCConventions)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        double value;
    };
    // Parsing skips leading blanks and stops at the first character that does not belong to the
    // number: "-3e2 mm/s" gives -300, and "1,5" gives 1 because a comma is no decimal point. Text
    // without digits is refused, and so are "nan" and 1e999, which lies beyond the range of a
    // double, so that only finite values get through.
    const Case cases[] = {
        {L"12.5", true, 12.5},     {L"  -3e2 mm/s", true, -300.0}, {L"1,5", true, 1.0},
        {L".5", true, 0.5},        {L"", false, 0.0},              {L"abc", false, 0.0},
        {L"1e999", false, 0.0},    {L"nan", false, 0.0},           {L"-", false, 0.0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.text, tc.text + std::wcslen(tc.text)));
        // The -7 is no result of any case, so finding it again proves that a refused text leaves
        // the caller's value as it was.
        double value = -7.0;
        EXPECT_EQ(ParseManualValue(tc.text, value), tc.ok);
        EXPECT_DOUBLE_EQ(value, tc.ok ? tc.value : -7.0);
    }
}

TEST(AnalyserRunRulesTest, MultiRecordClockFromTheRunupGlobals)
{
    struct Case {
        const char* name;
        std::int32_t megabytes, unit, length;
        std::uint64_t bytes;
        std::int64_t period;
    };
    // One minute in ticks of 100 ns: 60 seconds of 10,000,000 ticks each.
    constexpr std::int64_t minute = 600000000LL;
    // The unit codes are 0 for days, 1 for hours and 2 for minutes, and a period of 0 means that
    // time never cuts the recording. Memory is held between 1 and 10000 MB; the upper end is 10000
    // * 1048576 = 10485760000 bytes and needs 64 bits. The last case would be about 1.9e21 ticks,
    // far past the 9.2e18 of a signed 64-bit integer, so the period stops at the maximum instead
    // of wrapping.
    const Case cases[] = {
        {"10 minutes", 100, 2, 10, 100ull << 20, 10 * minute},
        {"2 hours", 1, 1, 2, 1ull << 20, 2 * 60 * minute},
        {"1 day", 1, 0, 1, 1ull << 20, 24 * 60 * minute},
        {"0 MB counts as 1", 0, 2, 1, 1ull << 20, minute},
        {"memory beyond 32 bits", 10000, 2, 1, 10485760000ull, minute},
        {"memory capped at 10000 MB", 50000, 2, 1, 10485760000ull, minute},
        {"negative memory counts as 1", -5, 2, 1, 1ull << 20, minute},
        {"length 0 never cuts", 10, 2, 0, 10ull << 20, 0},
        {"negative length never cuts", 10, 1, -3, 10ull << 20, 0},
        {"unknown unit never cuts", 10, 7, 3, 10ull << 20, 0},
        {"a huge length does not overflow", 10, 0, 2147483647, 10ull << 20, INT64_MAX},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto clock = ComputeMultiRecordClock(tc.megabytes, tc.unit, tc.length);
        EXPECT_EQ(clock.byteLimit, tc.bytes);
        EXPECT_EQ(clock.period, tc.period);
    }
}

TEST(AnalyserRunRulesTest, FolderSwitchNeedsAFiredClockAndAnEngineOutsideTheSpeedStep)
{
    // The first call is the one combination that allows the switch. Each call after it turns a
    // single argument round, which proves that every condition can hold the switch back by itself.
    EXPECT_TRUE(IsFolderSwitchDue(false, true, true, true));
    EXPECT_FALSE(IsFolderSwitchDue(true, true, true, true));
    EXPECT_FALSE(IsFolderSwitchDue(false, false, true, true));
    EXPECT_FALSE(IsFolderSwitchDue(false, true, false, true));
    EXPECT_FALSE(IsFolderSwitchDue(false, true, true, false));
}

TEST(AnalyserRunRulesTest, ReadingErrorsFromTheBlockStatus)
{
    // The expected flags are given by position, in the order stream, overload, no speed, low
    // speed, high speed. Reordering the struct's fields would silently change what each row
    // expects.
    struct Case {
        const char* name;
        std::uint32_t status;
        double speed;
        ReadingErrors expected;
    };
    // Three separate bits all count as overload. Bit 0x80 alone does not settle the error: with a
    // speed of 10 it means too low, with a speed of 0 it means none. The last row sets five other
    // bits together (0x26C) and expects no error, even though its speed is 0, so a missing speed
    // is reported only when the status says so.
    const Case cases[] = {
        {"clean", 0, 10.0, {}},
        {"stream", 0x8000, 10.0, {true, false, false, false, false}},
        {"overload 0x1", 0x1, 10.0, {false, true, false, false, false}},
        {"overload 0x2", 0x2, 10.0, {false, true, false, false, false}},
        {"overload 0x10", 0x10, 10.0, {false, true, false, false, false}},
        {"high speed", 0x100, 10.0, {false, false, false, false, true}},
        {"speed problem with a speed is low", 0x80, 10.0, {false, false, false, true, false}},
        {"speed problem without a speed is none", 0x80, 0.0, {false, false, true, false, false}},
        {"other bits count for nothing", 0x4 | 0x8 | 0x20 | 0x40 | 0x200, 0.0, {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh object for each case, so no flag from an earlier status can count in a later
        // one.
        ReadingErrors e;
        AddReadingErrors(e, tc.status, tc.speed);
        EXPECT_EQ(e.stream, tc.expected.stream);
        EXPECT_EQ(e.overload, tc.expected.overload);
        EXPECT_EQ(e.noSpeed, tc.expected.noSpeed);
        EXPECT_EQ(e.lowSpeed, tc.expected.lowSpeed);
        EXPECT_EQ(e.highSpeed, tc.expected.highSpeed);
    }
}
