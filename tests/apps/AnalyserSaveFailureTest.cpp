#include "apps/AnalyserCommands.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/DataBufferHistory.hpp"
#include "buffers/DataFile.hpp"
#include "instrument/Instrument.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

constexpr std::uint32_t SAVE_FAILURE_WAIT_MS = 30'000;

struct SaveFailureBox {
    std::wstring heading;
    std::wstring message;
};

// A project "Plant" whose set "S1" holds one time waveform, measured on the generator source; its
// data folder is where the readings go.
class AnalyserSaveFailureTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.askSaveData = true;
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back({heading, message});
            return heading == L"Save data?" ? BOX_ANSWER_YES : BOX_OK;
        });
        apps = RegisterAnalyserApps();
        projectFolder = fs::path(platform::WideToUtf8(GetPaths().analyserFolder)) / "Plant";
        {
            km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
            const std::int32_t set = plant.Add(plant.Add(1, "Line A"), "S1");
            timeId = plant.Add(set, "time");
            k6120::MeasDefinition record(*plant.Project().GetRecord(timeId));
            k6120::DataCellTypeParam& settings = record.content.settings.definition;
            settings.dataType = k6120::DATA_TYPE_TIME;
            settings.LoadKindDefaults();
            settings.block.time.channel = 0;
            settings.block.time.unit = k6120::UNIT_MM_S;
            plant.Project().UpdateRecord(record, true);
            definition = settings;
            ASSERT_EQ(plant.Save(projectFolder.parent_path(), "Plant"), 0);
        }
        const fs::path generator(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(generator);
        km7test::WriteAllText(generator / "sine25.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 100.0, \"freq\": 25.0, \"phase\": 0}}");
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }
    void OpenWindow()
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        ASSERT_NO_FATAL_FAILURE(UseGeneratorModule(10.0f));
    }
    void TearDown() override
    {
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    // Home → analyser → Plant → Line A.
    void OpenLine()
    {
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        Analyser()->GetMainList()->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
    }
    // From the list of Line A (or from S1's own list, one level below it): the graphs of S1 and
    // one reading.
    void MeasureOnce()
    {
        ended.Reset();
        ASSERT_NE(Analyser()->GetMainList(), nullptr);
        Analyser()->GetMainList()->SelectByText(L"S1");
        if (Analyser()->GetMainList()->GetSelectedTextCopy() != L"S1") {
            Press(gui::VK_ESCAPE);
            Analyser()->GetMainList()->SelectByText(L"S1");
        }
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
        Press(gui::VK_RETURN);
        ASSERT_TRUE(ended.Wait(SAVE_FAILURE_WAIT_MS)) << "the run did not end";
        driver.RunUntilIdle();
        driver.Advance(300);
        ASSERT_FALSE(Analyser()->IsBusy());
        ASSERT_TRUE(Analyser()->GetData().IsActualSetModified());
    }
    // The blocks the measurement's data file holds.
    std::size_t StoredBlocks() { return StoredTimes().size(); }
    // The times of the blocks the measurement's data file holds, in the file's order.
    std::vector<std::uint64_t> StoredTimes()
    {
        k6120::DataFile file;
        k6120::DataBufferHistory history;
        k6120::ChannelSetup channels;
        EXPECT_TRUE(file.Open(platform::Utf8ToWide((projectFolder / "data").string()), static_cast<std::uint32_t>(timeId),
                              definition, channels, history));
        std::vector<std::uint64_t> times;
        for (std::size_t i = 0; i < history.Count(); ++i) {
            times.push_back(history.At(i).header.timeStamp);
        }
        return times;
    }
    // Saves the reading as the case says: "Save data?" on leaving the graphs, else Save Data.
    void Save(bool onLeaving)
    {
        if (onLeaving) {
            Press(gui::VK_ESCAPE);
        } else {
            Analyser()->RunAnalyserCommand(CMD_SAVE_DATA);
            driver.RunUntilIdle();
            Press(gui::VK_ESCAPE);
        }
        ASSERT_FALSE(Analyser()->HasGraphWnd());
        ASSERT_FALSE(Analyser()->GetData().IsActualSetModified());
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<SaveFailureBox> shown;
    fs::path projectFolder;
    std::int32_t timeId = -1;
    k6120::DataCellTypeParam definition;
};

// A save that cannot write says so, naming what could not be written and why, and keeps the
// reading: once the obstacle is gone, saving again writes it. Both ways a user saves ("Save data?"
// on leaving the graphs, the Save Data command), with a plain file where the project's data folder
// belongs and with a folder where the measurement's data file belongs.
TEST_F(AnalyserSaveFailureTest, AFailedSaveNamesThePathAndReasonAndTheReadingIsSavedLater)
{
    struct Case {
        const char* name;
        bool onLeaving;
        bool folderBlocked;  // else the data file is
        const char* reason;
    };
    const Case cases[] = {
        {"Save data? on leaving, a file for the data folder", true, true, "Not a directory"},
        {"Save Data command, a file for the data folder", false, true, "Not a directory"},
        {"Save data? on leaving, a folder for the data file", true, false, "Is a directory"},
        {"Save Data command, a folder for the data file", false, false, "Is a directory"},
    };
    ASSERT_NO_FATAL_FAILURE(OpenLine());
    const fs::path data = projectFolder / "data";
    const fs::path file = data / platform::WideToUtf8(k6120::DataFile::FileName(static_cast<std::uint32_t>(timeId)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(MeasureOnce());
        fs::remove_all(data);
        if (c.folderBlocked) {
            km7test::WriteAllText(data, "in the way");
        } else {
            fs::create_directories(file);
        }
        const fs::path blocked = c.folderBlocked ? data : file;
        shown.clear();

        if (c.onLeaving) {
            Press(gui::VK_ESCAPE);
        } else {
            Analyser()->RunAnalyserCommand(CMD_SAVE_DATA);
            driver.RunUntilIdle();
        }
        const SaveFailureBox* error = nullptr;
        for (const SaveFailureBox& box : shown) {
            if (box.heading == L"Error") {
                error = &box;
            }
        }
        ASSERT_NE(error, nullptr) << "no error box";
        const std::string message = platform::WideToUtf8(error->message);
        EXPECT_NE(message.find(blocked.string() + "\n" + c.reason), std::string::npos) << message;
        // The reading is still there, unsaved, and the graphs still show it.
        EXPECT_TRUE(Analyser()->HasGraphWnd());
        EXPECT_TRUE(Analyser()->GetData().IsActualSetModified());

        fs::remove_all(blocked);
        shown.clear();
        if (c.onLeaving) {
            Press(gui::VK_ESCAPE);
            EXPECT_FALSE(Analyser()->HasGraphWnd());
        } else {
            Analyser()->RunAnalyserCommand(CMD_SAVE_DATA);
            driver.RunUntilIdle();
            EXPECT_FALSE(Analyser()->GetData().IsActualSetModified());
            Press(gui::VK_ESCAPE);
        }
        for (const SaveFailureBox& box : shown) {
            EXPECT_NE(box.heading, L"Error") << platform::WideToUtf8(box.message);
        }
        EXPECT_EQ(StoredBlocks(), 1u) << "the reading is not in the data file";
    }
}

// A kill during an earlier save left the data file ending in a torn block. Saving the next reading
// moves the torn bytes aside, stores the reading right after the last whole block and tells the
// user in one box which file was damaged and where its damaged bytes went.
TEST_F(AnalyserSaveFailureTest, ASaveIntoATornDataFileShowsItOnceAndTheReadingFollowsTheWholeBlock)
{
    ASSERT_NO_FATAL_FAILURE(OpenLine());
    const fs::path data = projectFolder / "data";
    const fs::path file = data / platform::WideToUtf8(k6120::DataFile::FileName(static_cast<std::uint32_t>(timeId)));
    for (const bool onLeaving : {true, false}) {
        SCOPED_TRACE(onLeaving ? "Save data? on leaving" : "Save Data command");
        fs::remove_all(data);
        for (int reading = 0; reading < 2; ++reading) {
            ASSERT_NO_FATAL_FAILURE(MeasureOnce());
            ASSERT_NO_FATAL_FAILURE(Save(false));
        }
        ASSERT_EQ(StoredBlocks(), 2u);
        const std::uint64_t firstTime = StoredTimes().front();

        // The file is torn while the graphs show the new reading.
        ASSERT_NO_FATAL_FAILURE(MeasureOnce());
        fs::resize_file(file, fs::file_size(file) - 10);  // the second block's data part is cut short
        shown.clear();
        ASSERT_NO_FATAL_FAILURE(Save(onLeaving));
        std::vector<std::string> damaged;
        for (const SaveFailureBox& box : shown) {
            if (box.heading != L"Save data?") {
                damaged.push_back(platform::WideToUtf8(box.heading + L": " + box.message));
            }
        }
        std::string all;
        for (const std::string& box : damaged) {
            all += box + "\n";
        }
        ASSERT_EQ(damaged.size(), 1u) << all;
        EXPECT_NE(damaged[0].find(file.string()), std::string::npos) << damaged[0];
        EXPECT_NE(damaged[0].find(file.filename().string() + ".damaged"), std::string::npos) << damaged[0];
        ASSERT_TRUE(fs::exists(file.string() + ".damaged"));

        const std::vector<std::uint64_t> times = StoredTimes();
        ASSERT_EQ(times.size(), 2u) << "the reading is not after the last whole block";
        EXPECT_EQ(times[0], firstTime);
        EXPECT_GT(times[1], firstTime);
    }
}

}  // namespace
