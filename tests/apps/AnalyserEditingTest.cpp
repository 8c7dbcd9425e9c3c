/*
 * Tests the analyser's naming helpers directly and then its project, tree, graph and trend
 * commands through the running screen. The fixture saves three projects before the window opens,
 * and the tests pick or mark rows, run a command with prepared answers, and compare the recorded
 * boxes and entries with what is on the disk. Results are read from the folders or from a reopened
 * project where possible, not just from the list. Since boxes and entries pile up, a test clears
 * them between steps whose records it compares.
 */
#include "AnalyserEditFixture.hpp"

#include "apps/AnalyserCommands.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "support/Regex.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;
using km7apptest::ProjectBuilder;

std::string Text(const std::wstring& text) { return platform::WideToUtf8(text); }

// Directory iteration has no fixed order, so the names are sorted, by byte value: "PUMP" comes
// before "Plant" because 'U' is less than 'l'. A folder that does not exist gives an empty list,
// the same as an empty folder.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- pure helpers ---------------------------------------------------------------------------------

TEST(AnalyserNamesTest, ProposalsAndChecks)
{
    // The returned predicate keeps its own copy of the names, as the parameter is gone by the time
    // it is called.
    const auto taken = [](std::vector<std::wstring> names) {
        return [names](const std::wstring& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    };
    // The lowest free number wins, not the one after the highest: 01 is taken, 02 is free, so 03
    // does not matter.
    EXPECT_EQ(AnalyserNumberedName(L"Set", taken({L"Set01", L"Set03"})), L"Set02");
    EXPECT_EQ(AnalyserNumberedName(L"Set", taken({})), L"Set01");
    EXPECT_EQ(AnalyserCopyBase(L"Pump_copy03"), L"Pump_copy");
    // The name is cut after its first "_copy", so copying a copy does not make the suffixes pile
    // up.
    EXPECT_EQ(AnalyserCopyBase(L"Pump_copy03_copy01"), L"Pump_copy");
    EXPECT_EQ(AnalyserCopyBase(L"Pump"), L"Pump_copy");

    struct Case {
        const wchar_t* name;
        bool valid;
    };
    // Refused are path separators, a leading dot, a trailing dot or space, blank names, control
    // characters and characters such as ':' and '?'. Inner spaces and accented letters are fine.
    const Case cases[] = {
        {L"Pump", true},        {L"Měření čerpadla", true}, {L"../x", false}, {L"a/b", false},
        {L"a\\b", false},       {L"x.", false},             {L"x ", false},   {L"", false},
        {L"   ", false},        {L".hidden", false},        {L"a:b", false},  {L"a?b", false},
        {L"tab\there", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.name));
        // The check returns 0 for a usable name and something else as the reason for refusal. The
        // limit counts UTF-8 bytes, not letters.
        EXPECT_EQ(CheckAnalyserName(c.name, 49) == 0, c.valid);
    }
    // 25 two-byte letters fill 50 bytes, past the 49 the item field holds.
    EXPECT_NE(CheckAnalyserName(std::wstring(25, L'ě'), 49), 0);
    // 24 of these letters take 48 bytes and still fit.
    EXPECT_EQ(CheckAnalyserName(std::wstring(24, L'ě'), 49), 0);

    EXPECT_TRUE(::SameFatName(L"Pump", L"pUMP"));
    // Case is ignored for accented letters too, not only for ASCII.
    EXPECT_TRUE(::SameFatName(L"Čerpadlo", L"čERPADLO"));
    EXPECT_FALSE(::SameFatName(L"Pump", L"Pump1"));
}

// ---- the project list -------------------------------------------------------------------------------

// Projects "Pump" (one set with two measurements), "Pump_copy03" (a set) and "Plant" (a tree:
// L1 "Line" with the sets "Set01", "Set03", "Pump", "Pump_copy03" and one created in the PC
// database, "Vondra").
class AnalyserEditingTest : public km7apptest::AnalyserEditFixture {
protected:
    // The base SetUp comes first because it creates the folder the projects are saved in, and
    // StartAnalyser last so that the list finds them.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AnalyserEditFixture::SetUp());
        ProjectBuilder pump(ProjectAnalyser::LEVEL_POINT, "Pump");
        // 1 is the id of the project's root, which in this project is the measuring point itself.
        // Both measurements start out as measured; later tests read their flags as 1 and expect 0
        // after clearing.
        pump.AddMeasurements(1, {{"spectrum", 0, true}, {"time", 1, true}});
        ASSERT_EQ(pump.Save(appFolder, "Pump"), 0);
        ProjectBuilder copy(ProjectAnalyser::LEVEL_POINT, "Pump_copy03");
        ASSERT_EQ(copy.Save(appFolder, "Pump_copy03"), 0);
        ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line");
        for (const char* set : {"Set01", "Set03", "Pump", "Pump_copy03", "Vondra"}) {
            const std::int32_t id = plant.Add(line, set);
            // Only this set holds a measurement, and a measured one, which gives the clear command
            // of the tree something to remove.
            if (std::string_view(set) == "Set03")
                plant.AddMeasurements(id, {{"measured", 0, true}});
        }
        k6120::MeasDefinition* vondra = nullptr;
        for (k6120::MeasDefinition* child : plant.Project().FindChildren(line))
            if (child->Name() == "Vondra")
                vondra = child;
        ASSERT_NE(vondra, nullptr);
        // The change is made on a copy and handed back through UpdateRecord, before Save so that
        // it reaches the disk. Apart from the name, the cellId is what sets this node apart from
        // its siblings, and the rename test depends on it.
        k6120::MeasDefinition linked(*vondra);
        linked.cellId = 77;
        plant.Project().UpdateRecord(linked, false);
        ASSERT_EQ(plant.Save(appFolder, "Plant"), 0);
        ASSERT_NO_FATAL_FAILURE(StartAnalyser());
    }
    // The sets of "Line" in "Plant".
    void OpenLine()
    {
        Select(L"Plant");
        Press(gui::VK_RETURN);
        Select(L"Line");
        Press(gui::VK_RETURN);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    }
    // The texts of the list in display order; empty when no list is shown, as well as for a list
    // without rows.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; MainList() && i < MainList()->RowCount(); ++i) {
            std::wstring text;
            MainList()->GetCellText(i, text);
            rows.push_back(Text(text));
        }
        return rows;
    }
    // Sets the row's mark without moving the selection. The tests use marks to run one command on
    // several rows.
    void Mark(const wchar_t* row)
    {
        const int index = MainList()->FindByText(row);
        ASSERT_GE(index, 0);
        MainList()->GetCell(index)->SetMarked(true);
    }
};

// A typed name that cannot name a folder of the disc (or names one already, ignoring case) is
// refused with its reason and asked again with the typed text; nothing is created or moved.
TEST_F(AnalyserEditingTest, NamesThatCannotBeFoldersAreRefusedAndAskedAgain)
{
    // A null `row` leaves the selection alone, since a new project does not start from a chosen
    // one.
    struct Case {
        const char* name;
        int command;
        const wchar_t* row;
        const wchar_t* typed;
        const char* reason;
    };
    const Case cases[] = {
        {"new ../x", CMD_NEW_PROJECT, nullptr, L"../x", "Invalid Name"},
        {"new a/b", CMD_NEW_PROJECT, nullptr, L"a/b", "Invalid Name"},
        {"new x.", CMD_NEW_PROJECT, nullptr, L"x.", "Invalid Name"},
        {"new differs only in case", CMD_NEW_PROJECT, nullptr, L"pump", "Item exists"},
        {"copy ../x", CMD_COPY_PROJECT, L"Pump", L"../x", "Invalid Name"},
        {"copy onto a case twin", CMD_COPY_PROJECT, L"Pump", L"PLANT", "Item exists"},
        {"rename a/b", CMD_RENAME_PROJECT, L"Pump", L"a/b", "Invalid Name"},
        {"rename x.", CMD_RENAME_PROJECT, L"Pump", L"x.", "Invalid Name"},
        {"rename onto a case twin", CMD_RENAME_PROJECT, L"Pump", L"plant", "Item exists"},
    };
    // Compared after every case, so a folder created, moved or renamed by a refused name shows up
    // at once.
    const std::vector<std::string> before = Entries(appFolder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records of the previous case would otherwise count towards the sizes checked below.
        boxes.clear();
        asked.clear();
        if (c.row != nullptr)
            Select(c.row);
        // The rename's entry starts with the old name; the others with a proposal.
        Run(c.command, {std::wstring(c.typed), std::nullopt});
        // One entry for the proposal and one after the refusal. Esc on the second ends the
        // command, so exactly one reason is reported.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].initial, c.typed);
        EXPECT_EQ(Headings(), std::vector<std::wstring>{platform::Utf8ToWide(c.reason)});
        EXPECT_EQ(Entries(appFolder), before);
    }
    // "../x" taken as a path from the analyser folder would land here, outside the folder that
    // `before` covers.
    EXPECT_FALSE(fs::exists(appFolder.parent_path() / "x"));
}

// "Pump_copy03" is reduced to "Pump_copy" and then numbered afresh; 01 is free, so "Pump_copy01"
// is offered. Esc creates nothing, which is why the copy of "Pump" further down gets the same
// proposal.
TEST_F(AnalyserEditingTest, CopyOfACopyIsProposedFromTheFirstCopyName)
{
    Select(L"Pump_copy03");
    Run(CMD_COPY_PROJECT, {std::nullopt});
    EXPECT_EQ(Initials(), std::vector<std::wstring>{L"Pump_copy01"});

    // The copy of "Pump" takes its tree without the measured state.
    asked.clear();
    Select(L"Pump");
    Run(CMD_COPY_PROJECT, {L"Pump_copy01"});
    EXPECT_EQ(Initials(), std::vector<std::wstring>{L"Pump_copy01"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Selected(), L"Pump_copy01");
    // Reopened from the disk, so the check covers what was saved and not what the screen holds.
    ProjectAnalyser copy;
    ASSERT_EQ(copy.Open(km7apptest::W(appFolder), L"Pump_copy01"), 0);
    const auto measurements = copy.FindChildren(static_cast<std::int32_t>(copy.GetRoot()->id));
    ASSERT_EQ(measurements.size(), 2u);
    // The source measurement has flags 1; the copy keeps the definition but starts unmeasured.
    EXPECT_EQ(measurements[0]->content.settings.flags, 0);
    EXPECT_TRUE(fs::exists(discApps / "Pump_copy01" / "script.km7"));
}

TEST_F(AnalyserEditingTest, RenameMovesTheFolderHereAndOnTheDisc)
{
    // The project must already have a folder on the disc, or the rename would have nothing to move
    // there.
    fs::create_directories(discApps / "Pump");
    km7test::WriteAllText(discApps / "Pump" / "script", "on the disc");

    // The same name: nothing happens and nothing is said.
    Select(L"Pump");
    Run(CMD_RENAME_PROJECT, {L"Pump"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::exists(appFolder / "Pump" / "script"));

    // Case only: through a temporary name, here and on the disc.
    Run(CMD_RENAME_PROJECT, {L"PUMP"});
    EXPECT_TRUE(boxes.empty());
    // The listing shows the spelling actually stored, which is the point of a rename that only
    // changes case. All three projects are still there and no temporary name is left behind.
    EXPECT_EQ(Entries(appFolder), (std::vector<std::string>{"PUMP", "Plant", "Pump_copy03"}));
    EXPECT_EQ(Entries(discApps), std::vector<std::string>{"PUMP"});
    EXPECT_EQ(Selected(), L"PUMP");

    Run(CMD_RENAME_PROJECT, {L"Fan"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::exists(appFolder / "Fan" / "script"));
    // This is the file written to the disc folder at the start; it has followed both renames.
    EXPECT_TRUE(fs::exists(discApps / "Fan" / "script"));
    EXPECT_FALSE(fs::exists(appFolder / "PUMP"));
}

// The disc holds a folder of the new name: its refusal undoes the rename here and asks again.
TEST_F(AnalyserEditingTest, ARenameTheDiscRefusesIsUndone)
{
    fs::create_directories(discApps / "Pump");
    fs::create_directories(discApps / "Fan");
    // The disc's messages come in its own box.
    k6120::DiscEnvironment environment;
    // Feeds the disc's questions into the same `boxes`, so Headings() covers them along with the
    // shell's message boxes.
    environment.dialogs.Ask = [this](const k6120::DiscQuestion& question) {
        boxes.push_back({question.heading, question.message});
        return k6120::MSG_OK;
    };
    // Kept as a named object because the registration has to last through the command below.
    const k6120::DiscEnvironmentRegistration discBoxes(environment);
    Select(L"Pump");
    // "Fan" passes the check here, as no such project exists in the analyser folder, and fails
    // only on the disc. The second answer cancels the repeated entry.
    Run(CMD_RENAME_PROJECT, {L"Fan", std::nullopt});
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Writing error"});
    // The entry opens with the old name first and with the refused one the second time.
    EXPECT_EQ(Initials(), (std::vector<std::wstring>{L"Pump", L"Fan"}));
    EXPECT_TRUE(fs::exists(appFolder / "Pump" / "script"));
    EXPECT_FALSE(fs::exists(appFolder / "Fan"));
    EXPECT_TRUE(fs::exists(discApps / "Pump"));
}

// The lock is a file named "lock" in the project's folder. A wrong code must not create it, the
// right one does, and unlocking removes it.
TEST_F(AnalyserEditingTest, LockComparesTheCodeAndASecondLockIsRefused)
{
    Select(L"Pump");
    // A wrong code changes nothing.
    Run(CMD_LOCK, {L"123"});
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"INVALID"});
    EXPECT_FALSE(fs::exists(appFolder / "Pump" / "lock"));
    // The entry never shows the code.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].heading.find(L"638"), std::wstring::npos);
    EXPECT_TRUE(asked[0].initial.empty());

    boxes.clear();
    Run(CMD_LOCK, {L"638"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::exists(appFolder / "Pump" / "lock"));

    Select(L"Pump");
    Run(CMD_LOCK, {L"638"});
    // The code is right this time; the refusal comes from the lock that already exists.
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"The project is locked"});

    // The code is a setting.
    boxes.clear();
    // Changed while the project is locked: unlocking compares with the present setting, so the
    // code the project was locked with is no longer accepted.
    globals.projectLockCode = L"411";
    Select(L"Pump");
    Run(CMD_UNLOCK, {L"638"});
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"INVALID"});
    boxes.clear();
    Run(CMD_UNLOCK, {L"411"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fs::exists(appFolder / "Pump" / "lock"));
}

TEST_F(AnalyserEditingTest, ClearChecksLogsEachClearingAndReportsWhatFailed)
{
    // An empty file is enough, because being there is what locks the project.
    km7test::WriteAllText(appFolder / "Pump_copy03" / "lock", "");
    Mark(L"Pump");
    Mark(L"Pump_copy03");
    Run(CMD_CLEAR_CHECKS);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, L"Cannot clear item");
    // One locked project does not stop the others: "Pump" is cleared, and the box names the one
    // that failed with its reason.
    EXPECT_EQ(boxes[0].message, L"Pump_copy03: The project is locked");
    // Only the cleared project is marked for the disc.
    EXPECT_TRUE(fs::exists(discApps / "Pump" / "script.km7"));
    EXPECT_FALSE(fs::exists(discApps / "Pump_copy03"));

    // Clears the same project a second time, so its log has to grow by a line and not be written
    // anew.
    Select(L"Pump");
    Run(CMD_CLEAR_CHECKS);
    const auto bytes = km7test::ReadAllBytes(appFolder / "Pump" / "clearchecks");
    const std::string log(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    // Splits at CRLF and keeps empty pieces. Two entries of 24 characters with one CRLF between
    // them make 50: the pieces end at 24 and 50, then `at` is 52 and the loop stops. A CRLF at the
    // end would make the size 52 and add an empty third line, so the count of 2 also proves there
    // is none.
    for (std::size_t at = 0; at <= log.size();) {
        const std::size_t end = std::min(log.find("\r\n", at), log.size());
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 2u) << log;
    // A date and time, then "-" and "ok", separated by semicolons.
    const std::string entry = R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2};-;ok$)";
    for (const std::string& line : lines)
        EXPECT_TRUE(km7test::RegexMatch(line, entry)) << line;
    ProjectAnalyser pump;
    ASSERT_EQ(pump.Open(km7apptest::W(appFolder), L"Pump"), 0);
    for (const auto* m : pump.FindChildren(static_cast<std::int32_t>(pump.GetRoot()->id)))
        EXPECT_EQ(m->content.settings.flags, 0);
}

TEST_F(AnalyserEditingTest, ClearAndDeleteAskFirstAndWorkOnTheMarkedProjects)
{
    // Measured data and a check log are laid out so that clearing has something to remove.
    fs::create_directories(appFolder / "Pump" / "data");
    for (const char* file : {"data/Data_00002.bin", "clearchecks"})
        km7test::WriteAllText(appFolder / "Pump" / file, "x");
    fs::create_directories(discApps / "Pump");

    // No: nothing changes.
    answerYes = false;
    Select(L"Pump");
    Run(CMD_CLEAR_PROJECTS);
    // A single project is asked for by name; for several, as in the delete below, the question
    // gives their number.
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Clear Pump?"});
    EXPECT_TRUE(fs::exists(appFolder / "Pump" / "data"));

    answerYes = true;
    boxes.clear();
    Run(CMD_CLEAR_PROJECTS);
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Clear Pump?"});
    EXPECT_FALSE(fs::exists(appFolder / "Pump" / "data"));
    EXPECT_FALSE(fs::exists(appFolder / "Pump" / "clearchecks"));
    // Clearing takes the data and the log but leaves the project's definition.
    EXPECT_TRUE(fs::exists(appFolder / "Pump" / "script"));

    boxes.clear();
    Mark(L"Pump");
    Mark(L"Pump_copy03");
    Run(CMD_DELETE_PROJECTS);
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Delete (2 items)?"});
    EXPECT_EQ(Entries(appFolder), std::vector<std::string>{"Plant"});
    // Deleting also removes the project's folder on the disc.
    EXPECT_FALSE(fs::exists(discApps / "Pump"));
    EXPECT_EQ(Rows(), std::vector<std::string>{"Plant"});
    // With both marked rows gone, the selection must land on a row that still exists.
    EXPECT_EQ(Selected(), L"Plant");
}

// The python reader is written from the file layout, apart from our reader.
TEST_F(AnalyserEditingTest, TheMeasuringScriptHoldsOneGroupPerModuleAndTheSetsMeasurements)
{
    // A nonzero status means the interpreter cannot be run, and the test is skipped, not failed.
    if (std::system("python3 --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 not available";
    GetInstrument().InitCnt(2, 1);
    // "Plant" is a tree with its root above the sets, not a single measuring point, so the export
    // refuses it and must leave no script behind.
    Select(L"Plant");
    Run(CMD_EXPORT_TO_ONLINE);
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Error while reading project"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, L"Wrong Level");
    // The script goes beside the analyser folder, not into the project.
    const fs::path script = appFolder.parent_path() / "script.k20";
    EXPECT_FALSE(fs::exists(script));

    boxes.clear();
    Select(L"Pump");
    Run(CMD_EXPORT_TO_ONLINE);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(fs::exists(script));
    const fs::path out = dir / "script.txt";
    const std::string command =
        std::string("python3 ") + KM7_TEST_DATA_DIR + "/read_script_k20.py " + script.string() + " > " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto bytes = km7test::ReadAllBytes(out);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string name;
    int version = 0;
    int groups = 0;
    int definitions = 0;
    // The reader prints the version, the number of groups, the number of definitions and the
    // project name, followed by the measurement names. Extraction splits at whitespace, which
    // works because none of these names contains any.
    text >> version >> groups >> definitions >> name;
    EXPECT_EQ(version, 1);
    // Compared with the instrument's own count, so the test holds for whatever the InitCnt call
    // above sets up.
    EXPECT_EQ(groups, static_cast<int>(GetInstrument().GetModuleCount()));
    EXPECT_EQ(definitions, 2);
    EXPECT_EQ(name, "Pump");
    std::string first;
    std::string second;
    text >> first >> second;
    EXPECT_EQ(first, "spectrum");
    EXPECT_EQ(second, "time");
}

// ---- the tree list ----------------------------------------------------------------------------------

TEST_F(AnalyserEditingTest, TreeItemsAreProposedAddedCopiedRenamedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(OpenLine());
    // New: the first free number.
    Run(CMD_TREE_NEW, {L"Set02"});
    // "Set01" and "Set03" are taken, so the gap between them is offered.
    EXPECT_EQ(Initials(), std::vector<std::wstring>{L"Set02"});
    EXPECT_EQ(Selected(), L"Set02");

    // Copy of a copy: from the first copy name, never "_copy03_copy01".
    asked.clear();
    Select(L"Pump_copy03");
    Run(CMD_COPY_ITEM, {std::nullopt});
    EXPECT_EQ(Initials(), std::vector<std::wstring>{L"Pump_copy01"});

    // A name a sibling has: "%s exists", asked again.
    asked.clear();
    Select(L"Pump");
    // Three rounds of one command: a sibling's name, a name that cannot be a folder, then Esc.
    // Each refused text comes back as the start of the next entry.
    Run(CMD_COPY_ITEM, {L"Set01", L"../x", std::nullopt});
    EXPECT_EQ(Headings(), (std::vector<std::wstring>{L"Set01 exists", L"Invalid name."}));
    EXPECT_EQ(Initials(), (std::vector<std::wstring>{L"Pump_copy01", L"Set01", L"../x"}));

    // Clear: the measured state of the item's subtree goes.
    boxes.clear();
    Select(L"Set03");
    const k6120::ProjectAnalyser* project = Analyser()->GetData().GetActualProject();
    // Makes sure there is measured state before clearing; without this, the check for zero flags
    // could pass on a set that never had any.
    ASSERT_TRUE(project->SubtreeHasData(MainList()->GetSelectedId(), true) ||
                project->FindChildren(MainList()->GetSelectedId()).front()->content.settings.flags != 0);
    Run(CMD_CLEAR_ITEMS);
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Clear Set03?"});
    for (const k6120::MeasDefinition* m : project->FindChildren(MainList()->GetSelectedId()))
        EXPECT_EQ(m->content.settings.flags, 0);

    // Rename to the same name: nothing; an item of the PC database: refused.
    boxes.clear();
    Select(L"Set01");
    Run(CMD_RENAME_ITEM, {L"Set01"});
    EXPECT_TRUE(boxes.empty());
    Select(L"Vondra");
    // No answer is supplied because the command ends in a refusal, not in a renamed item.
    Run(CMD_RENAME_ITEM);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, L"Cannot rename item");
    EXPECT_EQ(boxes[0].message, L"Items created in Vondra cannot be renamed.");

    // ... but it can be deleted, with its neighbour.
    boxes.clear();
    Mark(L"Vondra");
    Mark(L"Set03");
    Run(CMD_DELETE_ITEMS);
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Delete (2 items)?"});
    // "Set02" stands right after "Set01", although it was added last.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Set01", "Set02", "Pump", "Pump_copy03"}));
}

// A measurement is added and copied through the measurement dialog; its Cancel adds nothing.
TEST_F(AnalyserEditingTest, NewAndCopiedMeasurementsGoThroughTheMeasurementDialog)
{
    bool confirm = false;
    int dialogs = 0;
    // Takes the place of the measurement dialog. It changes the settings in place, and its return
    // value stands for OK or Cancel. The variables it captures are declared before the
    // registration, so they outlive it.
    const auto hook = ItemMeasurementDialog().Register([&](k6120::MeasSettings& settings) {
        ++dialogs;
        settings.definition.dataType = k6120::DATA_TYPE_TIME;
        return confirm;
    });
    ASSERT_NO_FATAL_FAILURE(OpenLine());
    // The measurements of "Set01" listed.
    Select(L"Set01");
    ASSERT_TRUE(Analyser()->EnterNode(MainList()->GetSelectedId()));
    Analyser()->ShowTree();
    driver.RunUntilIdle();
    ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    ASSERT_EQ(Rows(), std::vector<std::string>{});

    Run(CMD_TREE_NEW, {L"Meas01"});
    EXPECT_EQ(Initials(), std::vector<std::wstring>{L"Meas01"});
    EXPECT_EQ(dialogs, 1);
    // The name was accepted and the dialog opened, but its Cancel leaves no half-made item in the
    // list.
    EXPECT_EQ(Rows(), std::vector<std::string>{});

    confirm = true;
    // The same name can be used again, which it could not be if the cancelled attempt had left an
    // item behind.
    Run(CMD_TREE_NEW, {L"Meas01"});
    ASSERT_EQ(Rows().size(), 1u);
    // Searched for within the row, as the row may show more than the name.
    EXPECT_NE(Rows()[0].find("Meas01"), std::string::npos);

    Run(CMD_COPY_ITEM, {L"Meas01_copy01"});
    // The cancelled one, the confirmed one and the copy: copying opens the dialog as well.
    EXPECT_EQ(dialogs, 3);
    ASSERT_EQ(Rows().size(), 2u);
    const k6120::ProjectAnalyser* project = Analyser()->GetData().GetActualProject();
    // The data type set by the hook must have reached the stored records, for the new measurement
    // and for its copy.
    for (const k6120::MeasDefinition* node : Analyser()->GetData().GetChildren())
        EXPECT_EQ(project->GetRecord(static_cast<std::int32_t>(node->id))->content.settings.definition.dataType,
                  k6120::DATA_TYPE_TIME);
}

// Changed notes of a project lead to the question of the export to the disc; No marks it.
TEST_F(AnalyserEditingTest, ChangedProjectNotesAskForTheExportToTheDisc)
{
    std::vector<std::uint32_t> items;
    // Stands in for the notes dialog; returning true reports that the notes were changed, which is
    // what leads to the export question.
    const auto hook = ItemNotesDialog().Register([&](const std::wstring&, std::uint32_t item, const std::wstring&) {
        items.push_back(item);
        return true;
    });
    answerYes = false;
    Select(L"Pump");
    Run(CMD_PROJECT_NOTICES);
    // The notes belong to the project's root, whose id is 1.
    EXPECT_EQ(items, std::vector<std::uint32_t>{1});
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Export Pump to KM9_DISC?"});
    EXPECT_TRUE(fs::exists(discApps / "Pump" / "script.km7"));
    EXPECT_EQ(Selected(), L"Pump");

    // A locked project's notes are not opened.
    km7test::WriteAllText(appFolder / "Pump" / "lock", "");
    Run(CMD_PROJECT_NOTICES);
    // The count stays at one, so the dialog was not opened for the locked project.
    EXPECT_EQ(items.size(), 1u);
}

// Clear Data of the graph view asks with the point's name and clears the result set's
// measurements; No leaves them.
TEST_F(AnalyserEditingTest, ClearDataOfTheGraphViewClearsTheShownPoint)
{
    Select(L"Pump");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->HasGraphWnd());
    const k6120::ProjectAnalyser* project = Analyser()->GetData().GetActualProject();
    // Reads the flags from the open project on each call, so the same lambda serves before and
    // after clearing.
    const auto flags = [&] {
        std::vector<int> out;
        for (const auto* m : project->FindChildren(static_cast<std::int32_t>(project->GetRoot()->id)))
            out.push_back(m->content.settings.flags);
        return out;
    };
    ASSERT_EQ(flags(), (std::vector<int>{1, 1}));

    answerYes = false;
    Run(CMD_CLEAR_DATA);
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Clear Pump?"});
    // The question alone must not touch anything; the flags are still those the fixture saved.
    EXPECT_EQ(flags(), (std::vector<int>{1, 1}));

    answerYes = true;
    Run(CMD_CLEAR_DATA);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0}));
    // Clearing refreshes the data under the view and does not send the user back to the list.
    EXPECT_TRUE(Analyser()->HasGraphWnd());
}

TEST_F(AnalyserEditingTest, DeletedTrendEntriesLeaveTheTrendList)
{
    // Three entries, so that the one between the marked two can be seen to survive. Being in the
    // middle, it is row 1 whether the list runs upwards or downwards.
    for (const char* folder : {"2021_1_2_3_4_5", "2022_1_2_3_4_5", "2023_1_2_3_4_5"})
        fs::create_directories(appFolder / "Pump" / folder);
    Select(L"Pump");
    Press(gui::VK_RETURN);
    // As View Trend of the run-up mode opens it.
    Analyser()->GetData().RefreshDataFolders();
    Analyser()->ShowTrendList();
    driver.RunUntilIdle();
    ASSERT_EQ(Analyser()->GetSecondListId(), ANALYSER_LIST_TRENDS);
    // The trend list lies over the main one, so MainList() and Mark() do not reach it and the
    // cells are marked directly.
    widgets::MySelectDlg* trends = Analyser()->GetOverlayList();
    ASSERT_EQ(trends->RowCount(), 3);
    trends->GetCell(0)->SetMarked(true);
    trends->GetCell(2)->SetMarked(true);

    Run(CMD_DELETE_TREND);
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Delete (2 items)?"});
    EXPECT_FALSE(fs::exists(appFolder / "Pump" / "2021_1_2_3_4_5"));
    EXPECT_TRUE(fs::exists(appFolder / "Pump" / "2022_1_2_3_4_5"));
    EXPECT_FALSE(fs::exists(appFolder / "Pump" / "2023_1_2_3_4_5"));
    ASSERT_EQ(Analyser()->GetSecondListId(), ANALYSER_LIST_TRENDS);
    // The list is fetched again and not read through `trends`, so the check does not depend on the
    // old pointer outliving the deletion.
    EXPECT_EQ(Analyser()->GetOverlayList()->RowCount(), 1);
}

}  // namespace
