/*
 * Checks the project store on real folders: import from the disc, export to it, and creating,
 * copying and clearing projects. A test lays out files, calls the manager and reads the result
 * back from disk. Import and Export hand their work to the fixture's job runner, which waits for
 * the job, so the files are in place when the call returns. The runner records titles, which tell
 * whether a job ran, and questions in asked; replies are taken from answers, which a test must
 * fill before the call.
 */
#include "zdm/Manager.hpp"
#include "zdm/ModelTransfer.hpp"
#include "zdm/ZdmProject.hpp"

#include "../storage/DiscTestSupport.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/Processor.hpp"
#include "support/Python.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>

// The ZDM project store: model files imported from the instrument disc, measured records
// exported to it, and the project operations that keep a project whole.

namespace {

using namespace disctest;

// Reads in binary so that no byte is changed. A missing file gives an empty string, so a
// comparison with expected content also fails when the file is not there.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Question {
    std::wstring text;
    // The buttons offered, as a bit mask.
    unsigned buttons = 0;
};

// A folder-based disc (the fallback folder of the work root) and the ZDM root in the data folder;
// the manager's jobs run on their worker with scripted answers.
class ZdmManagerTest : public ::testing::Test {
protected:
    ZdmManagerTest()
    {
        manager.SetRootFolder(Wide(Root()));
        manager.SetDiscFolder(std::wstring(zdm::APP_FOLDER_NAME));
        fs::create_directories(Root());
        manager.SetJobRunner([this](const std::wstring& title, fstask::Copy& job) {
            titles.push_back(title);
            job.SetEndPause(0);
            // The answer function has to be in place before Start, because the job may ask as soon
            // as it runs.
            job.SetAskUser([this, &job](const std::wstring& text, unsigned buttons, const std::wstring&) {
                asked.push_back({text, buttons});
                (void)job;
                if (answers.empty()) {
                    // A question without a prepared reply gets 0, which is no button. The job is
                    // not held up, and the test can still find the question in asked.
                    return 0u;
                }
                const unsigned a = answers.front();
                answers.pop_front();
                return a;
            });
            job.Start();
            // Waiting keeps the job and the captured references valid while the worker uses them,
            // and lets the test read the recorded questions afterwards without a lock.
            job.WaitForEnd();
        });
    }

    fs::path Root() const { return world.Data() / "KM7zdm"; }
    fs::path Disc() const { return world.Fallback(); }

    // A project made through the store, with a model and, when asked, measured data.
    void MakeProject(const std::string& name, const std::string& mesh, int dataFiles)
    {
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_EQ(manager.Create(Wide(name)), 0);
        if (!mesh.empty()) {
            WriteFile(Root() / name / "mesh", mesh);
        }
        // The files differ in text, letter and length (1000, 2000, 3000 letters), so an export
        // that mixes them up is noticed. The index must stay below 10 to keep the five digits of
        // the name.
        for (int i = 0; i < dataFiles; ++i) {
            WriteFile(Root() / name / "data" / ("Data_0000" + std::to_string(i) + ".bin"),
                      "record bytes " + std::to_string(i) + std::string(1000 * (i + 1), static_cast<char>('a' + i)));
        }
    }

    DiscWorld world;
    zdm::Manager manager;
    std::vector<std::wstring> titles;
    std::vector<Question> asked;
    std::deque<unsigned> answers;
};

TEST_F(ZdmManagerTest, ImportMovesModelFilesAndAsksBeforeRewritingAGeometry)
{
    struct Case {
        const char* name;
        unsigned answer;
        const char* meshOfA;
        bool aLeftOnDisc;
    };
    for (const Case& c : {Case{"rewrite", k6120::MSG_REWRITE, "new a", false},
                          Case{"skip", k6120::MSG_SKIP, "old a", true}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so the projects and the disc of the previous case are
        // cleared away first.
        fs::remove_all(Root());
        fs::remove_all(Disc());
        titles.clear();
        asked.clear();
        MakeProject("a", "old a", 0);
        // Model files are looked for in the top folder of the disc and in its KM7zdm folder, and
        // the extension may be in capitals, as in a.ZDM.
        WriteFile(Disc() / "pump.zdm", "pump model");
        WriteFile(Disc() / "KM7zdm" / "a.ZDM", "new a");
        WriteFile(Disc() / "KM7zdm" / "notes.txt", "n");
        // Stems that name no project folder stay where they are.
        WriteFile(Disc() / "..zdm", "dots");
        WriteFile(Disc() / ".zdm", "empty stem");
        // A folder of the user's that looks like a model file is neither taken nor deleted.
        WriteFile(Disc() / "KM7zdm" / "old.zdm" / "keep", "k");
        // One reply is enough: pump is new and is imported without a question.
        answers = {c.answer};

        manager.Import();

        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0], L"Importing from KM9_DISC...");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, L"Project \"a\" exists.\nRewrite the geometry?");
        EXPECT_EQ(asked[0].buttons, k6120::MSG_REWRITE | k6120::MSG_SKIP | k6120::MSG_CANCEL);
        EXPECT_EQ(Read(Root() / "pump" / "mesh"), "pump model");
        // Import moves: a file that was taken is gone from the disc, while a skipped one stays
        // there.
        EXPECT_FALSE(fs::exists(Disc() / "pump.zdm"));
        EXPECT_EQ(Read(Root() / "a" / "mesh"), c.meshOfA);
        EXPECT_EQ(fs::exists(Disc() / "KM7zdm" / "a.ZDM"), c.aLeftOnDisc);
        EXPECT_EQ(Read(Disc() / "..zdm"), "dots");
        EXPECT_EQ(Read(Disc() / ".zdm"), "empty stem");
        EXPECT_EQ(Read(Disc() / "KM7zdm" / "old.zdm" / "keep"), "k");
        EXPECT_TRUE(fs::exists(Disc() / "KM7zdm" / "notes.txt"));
        // Nothing landed in or above the project root.
        EXPECT_FALSE(fs::exists(Root() / "mesh"));
        EXPECT_FALSE(fs::exists(Root().parent_path() / "mesh"));
        EXPECT_FALSE(fs::exists(Root() / "old"));
    }
}

TEST_F(ZdmManagerTest, ImportWithoutModelFilesRunsNoJob)
{
    WriteFile(Disc() / "readme.txt", "r");
    manager.Import();
    // No title means that the runner was never called, although the disc does hold a file.
    EXPECT_TRUE(titles.empty());
}

TEST_F(ZdmManagerTest, ExportCopiesEveryDataFileByteForByteInListingOrder)
{
    MakeProject("line1", "m", 3);
    MakeProject("quiet", "m", 0);
    manager.Export({L"line1", L"quiet"});
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], L"Exporting to KM9_DISC...");
    const fs::path out = Disc() / "KM7zdm";
    // The copies are compared by hash in a separate Python process, independent of the store's own
    // file code. Arguments 1 to 3 are the sources and 4 to 6 the exports, in the same order, so a
    // swapped pair also gives "differ".
    const std::string script = "import hashlib,sys\n"
                               "a=[hashlib.sha256(open(p,'rb').read()).hexdigest() for p in sys.argv[1:4]]\n"
                               "b=[hashlib.sha256(open(p,'rb').read()).hexdigest() for p in sys.argv[4:7]]\n"
                               "print('same' if a==b else 'differ')\n";
    // The script stands in double quotes for the shell and the paths in single quotes, so the
    // script itself may use only single quotes.
    std::string command = km7test::Python3() + " -c \"" + script + "\"";
    for (const char* n : {"Data_00000.bin", "Data_00001.bin", "Data_00002.bin"}) {
        command += " '" + (Root() / "line1" / "data" / n).string() + "'";
    }
    // The first record takes the plain project name, and the following ones get _1 and _2.
    for (const char* n : {"line1.dsd", "line1_1.dsd", "line1_2.dsd"}) {
        command += " '" + (out / n).string() + "'";
    }
    std::string answer;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
            answer += buffer;
        }
        ::pclose(p);
    }
    // If the command cannot be started, the answer stays empty and this check fails.
    EXPECT_EQ(answer, "same\n");
    // A project without data is passed over and does not stop the export of the others.
    EXPECT_FALSE(fs::exists(out / "quiet.dsd"));
    EXPECT_FALSE(fs::exists(out / "line1_3.dsd"));

    // A second export replaces the earlier files without a question.
    WriteFile(Root() / "line1" / "data" / "Data_00000.bin", "changed");
    manager.Export({L"line1"});
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Read(out / "line1.dsd"), "changed");
}

TEST_F(ZdmManagerTest, ExportOfProjectsWithoutDataMakesTheFolderButRunsNoJob)
{
    MakeProject("empty", "m", 0);
    manager.Export({L"empty"});
    EXPECT_TRUE(fs::is_directory(Disc() / "KM7zdm"));
    EXPECT_TRUE(titles.empty());
}

TEST_F(ZdmManagerTest, CreateRefusesAnExistingNameAndLeavesItAlone)
{
    // The folder exists but is no project. Create must still refuse the name and must not add its
    // own files beside the user's.
    WriteFile(Root() / "pump" / "mine", "x");
    EXPECT_EQ(manager.Create(L"pump"), k6120::FileErrorCode::ItemExists);
    EXPECT_FALSE(fs::exists(Root() / "pump" / "zdm"));
    // Taken as a folder name, ".." would lead out of the project root.
    EXPECT_EQ(manager.Create(L".."), k6120::FileErrorCode::InvalidName);
    EXPECT_EQ(manager.Create(L"fan"), 0);
    EXPECT_TRUE(fs::exists(Root() / "fan" / "zdm"));
    EXPECT_TRUE(fs::exists(Root() / "fan" / "script"));
    EXPECT_FALSE(manager.HasData(L"fan"));
}

TEST_F(ZdmManagerTest, CopyTakesModelAndSetupButNoRecords)
{
    // The project object lives in a block of its own, so it is gone before Copy reads the folder.
    MakeProject("pump", "pump model", 0);
    {
        zdm::ZdmProject p;
        p.Open(Wide(Root() / "pump"));
        // The settings are changed in a local copy and handed back whole, so the other fields keep
        // their values.
        zdm::ZdmSettings s = p.GetSettings();
        s.vibrationScale = 0.8;
        s.referenceDirection = 4;
        p.SetSettings(s);
    }
    WriteFile(Root() / "pump" / "data" / "Data_00000.bin", "records");
    ASSERT_TRUE(manager.HasData(L"pump"));
    EXPECT_TRUE(manager.CanExport(L"pump"));
    EXPECT_EQ(manager.Copy(L"pump", L"pump_copy01"), 0);
    EXPECT_EQ(Read(Root() / "pump_copy01" / "mesh"), "pump model");
    EXPECT_FALSE(fs::exists(Root() / "pump_copy01" / "data"));
    EXPECT_FALSE(manager.HasData(L"pump_copy01"));
    EXPECT_FALSE(manager.CanExport(L"pump_copy01"));
    // Opening the copy afresh reads the settings from its own files.
    zdm::ZdmProject copy;
    copy.Open(Wide(Root() / "pump_copy01"));
    EXPECT_EQ(copy.GetSettings().vibrationScale, 0.8);
    EXPECT_EQ(copy.GetSettings().referenceDirection, 4u);

    // The target exists by now, so a second copy is refused and does not overwrite it.
    EXPECT_EQ(manager.Copy(L"pump", L"pump_copy01"), k6120::FileErrorCode::ItemExists);
    // A project that never got a model copies without one.
    MakeProject("bare", "", 0);
    EXPECT_EQ(manager.Copy(L"bare", L"bare2"), 0);
    EXPECT_TRUE(fs::exists(Root() / "bare2" / "zdm"));
}

TEST_F(ZdmManagerTest, ClearDeletesRecordsAndKeepsTheProjectsOwnSettings)
{
    MakeProject("pump", "pump model", 0);
    {
        zdm::ZdmProject p;
        p.Open(Wide(Root() / "pump"));
        zdm::ZdmSettings s = p.GetSettings();
        s.vibrationScale = 0.25;
        s.animationFrequency = 12.5;
        p.SetSettings(s);
    }
    WriteFile(Root() / "pump" / "data" / "Data_00000.bin", "records");
    ASSERT_TRUE(manager.HasData(L"pump"));
    EXPECT_EQ(manager.Clear(L"pump"), 0);
    // The whole data folder goes, not just the records in it.
    EXPECT_FALSE(fs::exists(Root() / "pump" / "data"));
    EXPECT_EQ(Read(Root() / "pump" / "mesh"), "pump model");
    zdm::ZdmProject p;
    p.Open(Wide(Root() / "pump"));
    EXPECT_EQ(p.GetSettings().vibrationScale, 0.25);
    EXPECT_EQ(p.GetSettings().animationFrequency, 12.5);

    // A project never measured is left as it was.
    MakeProject("fan", "m", 0);
    // Both files are read before and after, as Clear must not rewrite them when there is nothing
    // to delete.
    const std::string before = Read(Root() / "fan" / "zdm") + Read(Root() / "fan" / "script");
    EXPECT_EQ(manager.Clear(L"fan"), 0);
    EXPECT_EQ(Read(Root() / "fan" / "zdm") + Read(Root() / "fan" / "script"), before);
}

TEST_F(ZdmManagerTest, ClearOfAProjectWithAnUnreadableScriptFailsAndKeepsEverything)
{
    MakeProject("pump", "m", 1);
    // A script that cannot be read must make Clear fail before it deletes anything: the records
    // stay, and the script is not replaced by a new one.
    WriteFile(Root() / "pump" / "script", "bad");
    EXPECT_NE(manager.Clear(L"pump"), 0);
    EXPECT_TRUE(fs::exists(Root() / "pump" / "data"));
    EXPECT_EQ(Read(Root() / "pump" / "script"), "bad");
}

}  // namespace
