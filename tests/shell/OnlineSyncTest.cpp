/*
 * Exercises the sync that turns an online script into a project in the analyser folder and in the
 * run-up folder, working on real files under a temporary root. Most tests write a script, queue
 * answers for the message boxes, run the sync, then compare the box texts and the records read
 * back from disk. The last two tests cover interrupted replacement: one is a loop meant to run in
 * a child process, the other spawns this same binary for that loop, kills it at varying moments
 * and checks what the next sync finds. Parent and child share only the work root, an environment
 * variable and a pipe.
 */
#include "instrument/Instrument.hpp"
#include "online/OnlineScript.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/TarvelScript.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It has to stand outside the unnamed namespace, or
// it would name a different variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using km7test::WidePath;
using k6120::TarvelScript;

constexpr const char* LOOP_ROOT_VARIABLE = "KM7_ONLINE_SYNC_LOOP_ROOT";
// Parent and child both rely on this number: the parent puts the pipe's write end there at spawn,
// and the child writes to it without being told.
constexpr int LOOP_FD = 3;

k6120::TarvelMeasDefinition Measurement(std::uint32_t id)
{
    k6120::TarvelMeasDefinition definition;
    k6120::MeasDefinition::MakeMeasurement(definition);
    definition.id = id;
    definition.SetName("M" + std::to_string(id), 65001);
    return definition;
}

// A script of the set "name" with measurements of the ids; beside them a disabled measurement
// (id 90), a measuring place (id 91) and a measurement without id, none of which is taken.
void WriteScript(const fs::path& dataFolder, const std::u16string& name, const std::vector<std::uint32_t>& ids)
{
    TarvelScript script;
    script.name = name;
    std::vector<k6120::TarvelMeasDefinition> definitions;
    for (std::uint32_t id : ids) {
        definitions.push_back(Measurement(id));
    }
    definitions.push_back(Measurement(90));
    definitions.back().content.settings.valid = false;
    definitions.push_back(Measurement(91));
    k6120::MeasDefinition::MakeMeasuringPlace(definitions.back());
    definitions.push_back(Measurement(0));
    // The size counts the extra entries too: ids {7, 8} give 5 definitions. SetDefinition then
    // fills the indexes 0 to 4.
    script.Resize(0, static_cast<std::uint32_t>(definitions.size()));
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        script.SetDefinition(i, definitions[i]);
    }
    fs::create_directories(dataFolder);
    // A fatal assertion needs a function returning void, and it leaves only this helper; the
    // calling test runs on after a failure here.
    ASSERT_EQ(script.Save(WidePath(dataFolder / "script.k20")), 0);
}

// "name id, name id, ..." of a project's records; "open failed (code)" when it cannot be opened.
std::string ProjectRecords(const fs::path& folder, const std::string& name)
{
    k6120::ProjectAnalyser project;
    const int opened = project.Open(WidePath(folder), platform::Utf8ToWide(name), true);
    if (opened != 0) {
        // Returned as text, so a failed open shows up in the caller's comparison together with its
        // code.
        return "open failed (" + std::to_string(opened) + ")";
    }
    std::string text;
    for (const auto& record : project.GetRecords()) {
        // A project of the set "Pump" with measurement 7 gives "Pump 0, M7 7": the set's own
        // record comes first, with id 0.
        text += (text.empty() ? "" : ", ") + std::string(record->Name()) + " " + std::to_string(record->id);
    }
    project.Close();
    return text;
}

// Entries whose names begin with "." in the folder (what a sync builds beside the app folders).
std::vector<std::string> HiddenEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    // Looks at one level only. The iterator leaves out "." and "..", which would otherwise count
    // as hidden.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().front() == '.') {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// A work root with the online script in its data folder; each box takes the next answer.
class OnlineSyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        data = km7test::PathOf(GetPaths().dataFolder);
        analyser = km7test::PathOf(GetPaths().analyserFolder);
        runup = km7test::PathOf(GetPaths().runupFolder);
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            // Heading and message are joined with "|", so a box with an empty message is recorded
            // with a trailing "|".
            shown.push_back(heading + L"|" + message);
            // An empty queue stands for a box closed without an answer, so a test need not queue
            // one for each box. Error boxes take an answer from the queue as well.
            if (answers.empty()) {
                return BOX_ANSWER_CLOSED;
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override { ResetPathsForTest(); }

    km7test::TempDir dir;
    fs::path data;
    fs::path analyser;
    fs::path runup;
    std::deque<int> answers;
    std::vector<std::wstring> shown;
    // Declared last and therefore destroyed first, while the answers and shown texts that the
    // registered lambda reaches through this still exist.
    utils::HookRegistration boxes;
};

constexpr int YES = BOX_ANSWER_YES;
constexpr int NO = 0x04;

TEST_F(OnlineSyncTest, YesBuildsTheSetsMeasurementsUnderTheRootInBothFolders)
{
    WriteScript(data, u"Pump 3", {7, 8});
    // The first answer goes to the analyser question and the second to the run-up question, the
    // order the shown texts confirm.
    answers = {YES, YES};
    CKM7Dlg::SyncOnlineProjects();
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Download and overwrite Online_Pump 3 in analyzer?|",
                                                L"Download and overwrite Online_Pump 3 in runup?|"}));
    EXPECT_EQ(ProjectRecords(analyser, "Online_Pump 3"), "Pump 3 0, M7 7, M8 8");
    EXPECT_EQ(ProjectRecords(runup, "Online_Pump 3"), "Pump 3 0, M7 7, M8 8");
    EXPECT_TRUE(HiddenEntries(analyser.parent_path()).empty());
    EXPECT_TRUE(HiddenEntries(analyser).empty());
}

TEST_F(OnlineSyncTest, OnlyYesReplacesAnExistingProject)
{
    WriteScript(data, u"Pump", {7});
    answers = {YES, YES};
    CKM7Dlg::SyncOnlineProjects();
    // Changes the script only; both projects still hold measurement 7, so a replaced project can
    // be told from a kept one by M8 and M9.
    WriteScript(data, u"Pump", {7, 8, 9});
    struct Case {
        const char* name;
        std::deque<int> answers;
        std::string analyserRecords;
        std::string runupRecords;
    };
    // The cases share the folders and run in order. The one that replaces a project comes last,
    // because its result would stay in place for any case after it.
    const Case cases[] = {
        {"No to both", {NO, NO}, "Pump 0, M7 7", "Pump 0, M7 7"},
        {"boxes closed without an answer", {}, "Pump 0, M7 7", "Pump 0, M7 7"},
        {"Yes to the run-up folder only", {NO, YES}, "Pump 0, M7 7", "Pump 0, M7 7, M8 8, M9 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        CKM7Dlg::SyncOnlineProjects();
        EXPECT_EQ(ProjectRecords(analyser, "Online_Pump"), c.analyserRecords);
        EXPECT_EQ(ProjectRecords(runup, "Online_Pump"), c.runupRecords);
    }
}

TEST_F(OnlineSyncTest, ADamagedScriptIsShownAndChangesNoProject)
{
    WriteScript(data, u"Pump", {7});
    answers = {YES, YES};
    CKM7Dlg::SyncOnlineProjects();
    km7test::WriteAllText(data / "script.k20", "not a script at all");
    // Drops the two questions of the first sync, so that the count below covers the second one
    // alone.
    shown.clear();
    answers = {YES, YES};
    CKM7Dlg::SyncOnlineProjects();
    // One box means that neither folder's question was asked.
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 matches at the start only, so this is a prefix test. The size check
    // after it demands some message text behind the heading.
    EXPECT_EQ(shown[0].rfind(L"Cannot load script script.k20|", 0), 0u) << platform::WideToUtf8(shown[0]);
    EXPECT_GT(shown[0].size(), std::wstring(L"Cannot load script script.k20|").size());
    EXPECT_EQ(ProjectRecords(analyser, "Online_Pump"), "Pump 0, M7 7");
}

TEST_F(OnlineSyncTest, ASetNameThatIsNoFolderNameIsRefusedWithAMessage)
{
    WriteScript(data, u"../x", {7});
    answers = {YES, NO};
    CKM7Dlg::SyncOnlineProjects();
    // The analyser question takes YES, the error box takes NO, and the third box finds the queue
    // empty and counts as closed.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].rfind(L"Error (Online_../x)|", 0), 0u) << platform::WideToUtf8(shown[1]);
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_TRUE(HiddenEntries(analyser.parent_path()).empty());
}

TEST_F(OnlineSyncTest, AProjectLeftAsideByAnInterruptedSwapComesBack)
{
    WriteScript(data, u"Pump", {7});
    answers = {YES, NO};
    CKM7Dlg::SyncOnlineProjects();
    // The fallback swap's first rename done, the second not.
    fs::rename(analyser / "Online_Pump", analyser.parent_path() / ("." + analyser.filename().string() + ".Online_Pump.old"));
    fs::create_directories(analyser.parent_path() / ("." + analyser.filename().string() + ".Online_Pump.new") / "half");
    // With No to both, the project can only come back through the sync's own recovery, not through
    // a new build.
    answers = {NO, NO};
    CKM7Dlg::SyncOnlineProjects();
    EXPECT_EQ(ProjectRecords(analyser, "Online_Pump"), "Pump 0, M7 7");
    EXPECT_TRUE(HiddenEntries(analyser.parent_path()).empty());
}

// Run as a child by the test below: replaces the project again and again from two scripts,
// writing one byte to LOOP_FD after each complete replacement, until it is killed.
TEST(OnlineSyncSwapLoop, Child)
{
    // The variable is set only for the spawned child; in an ordinary run of the test binary this
    // test skips itself.
    const char* root = std::getenv(LOOP_ROOT_VARIABLE);
    if (root == nullptr) {
        GTEST_SKIP() << "run by OnlineSyncTest.AKillDuringTheSwapNeverLeavesAHalfProject";
    }
    ASSERT_TRUE(InitPaths(platform::Utf8ToWide(root), fs::path(root) / "bin" / "vibdesk"));
    auto boxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return YES; });
    k6120::OnlineScript small(platform::Utf8ToWide((fs::path(root) / "small").string()), GetInstrument());
    k6120::OnlineScript large(platform::Utf8ToWide((fs::path(root) / "large").string()), GetInstrument());
    ASSERT_TRUE(small.Load(nullptr, false));
    ASSERT_TRUE(large.Load(nullptr, false));
    for (int i = 0; i < 100000; ++i) {
        bool changed = false;
        // Even rounds install the large set and odd ones the small set, so each pass replaces a
        // project with different contents.
        CKM7Dlg::SyncOnlineSet(i % 2 == 0 ? large : small, GetPaths().analyserFolder, L"KM7analyser", true, changed);
        // A pass that changed nothing ends the loop. The child then exits, its end of the pipe
        // closes, and the parent sees too few bytes and fails.
        if (!changed || ::write(LOOP_FD, "s", 1) != 1) {
            break;
        }
    }
    ResetPathsForTest();
}

TEST_F(OnlineSyncTest, AKillDuringTheSwapNeverLeavesAHalfProject)
{
    // Both scripts carry the set name "Pump" and so compete for the same project folder. With 2
    // records against 7, a mixture would match neither expected text.
    WriteScript(dir / "small", u"Pump", {7});
    WriteScript(dir / "large", u"Pump", {7, 8, 9, 10, 11, 12});
    const std::string smallRecords = "Pump 0, M7 7";
    const std::string largeRecords = "Pump 0, M7 7, M8 8, M9 9, M10 10, M11 11, M12 12";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    environment.push_back(std::string(LOOP_ROOT_VARIABLE) + "=" + dir.Path().string());
    // Filled only after the last push_back on environment: growing that vector can move the
    // strings and leave these pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // Limits the child to the loop test, so it does not start this test again and spawn children
    // of its own.
    std::string filter = "--gtest_filter=OnlineSyncSwapLoop.Child";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        // Close-on-exec keeps both original descriptors out of the child; the copy that dup2 makes
        // at LOOP_FD does not inherit the flag. Once the parent closes its own write end, a read
        // returns 0 when the child is gone.
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], LOOP_FD);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        // Killed after a growing number of complete replacements, so that the kill falls at
        // different steps of the next one.
        int done = 0;
        // Runs from 1 in round 0 to 34 in round 11.
        const int wanted = 1 + round * 3;
        while (done < wanted) {
            pollfd fd{pipeFds[0], POLLIN, 0};
            // A timeout of 30 seconds or an error leaves the loop early; the child is still killed
            // and reaped before the count is checked.
            if (::poll(&fd, 1, 30000) <= 0) {
                break;
            }
            char bytes[64];
            const ssize_t n = ::read(pipeFds[0], bytes, sizeof bytes);
            if (n <= 0) {
                break;
            }
            // One read can bring up to 64 bytes, one for each replacement, so the count may pass
            // the wanted number.
            done += static_cast<int>(n);
        }
        ::kill(pid, SIGKILL);
        // Waiting for the child's end guarantees that it no longer touches the folder when the
        // checks below begin.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(pipeFds[0]);
        ASSERT_GE(done, wanted) << "the child stopped replacing";

        // Whatever the kill interrupted, the project is one of the two, whole.
        answers = {NO};
        bool changed = false;
        k6120::OnlineScript small(WidePath(dir / "small"), GetInstrument());
        ASSERT_TRUE(small.Load(nullptr, false));
        // Answered with No, this call must not install the small set, yet it still has to clear up
        // after the kill: changed stays false, and no hidden entries may remain.
        CKM7Dlg::SyncOnlineSet(small, GetPaths().analyserFolder, L"KM7analyser", true, changed);
        EXPECT_FALSE(changed);
        const std::string records = ProjectRecords(analyser, "Online_Pump");
        EXPECT_TRUE(records == smallRecords || records == largeRecords) << records;
        EXPECT_TRUE(HiddenEntries(analyser.parent_path()).empty());
    }
}

}  // namespace
