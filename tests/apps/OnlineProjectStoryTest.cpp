// The online script's set offered at the start of the program: a Yes makes the analyser's project
// "Online_<set>", which the analyser then lists; a No at the next start leaves it as it was.
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserWorkRoot.hpp"
#include "settings/TarvelScript.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fixture for whole starts of the main dialog on a temporary work root. SetUp saves one script,
// StartProgram opens the dialog, and the box hook replies to the download questions with whatever
// answer holds at that moment and keeps their headings.
class OnlineProjectStoryTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // The lambda declares no return type, so both returns must be int, hence the cast of
        // MB_NO. Other boxes are not recorded: a plain OK box gets OK and the rest get No.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int buttons) {
            if (buttons == BOX_YES_NO && heading.rfind(L"Download and overwrite ", 0) == 0) {
                headings.push_back(heading);
                return answer;
            }
            return buttons == BOX_OK ? BOX_OK : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
        analyserFolder = km7test::PathOf(GetPaths().analyserFolder);

        // The set "Pump" with two measurements.
        k6120::TarvelScript script;
        script.name = u"Pump";
        script.Resize(0, 2);
        for (std::uint32_t id : {7u, 8u}) {
            k6120::TarvelMeasDefinition definition;
            k6120::MeasDefinition::MakeMeasurement(definition);
            // Ids 7 and 8 go into slots 0 and 1, hence id - 7 below; the names become M7 and M8.
            definition.id = id;
            definition.SetName("M" + std::to_string(id), 65001);
            script.SetDefinition(id - 7, definition);
        }
        ASSERT_EQ(script.Save(platform::Utf8ToWide((km7test::PathOf(GetPaths().dataFolder) / "script.k20").string())),
                  0);
    }
    void TearDown() override
    {
        // The dialog goes first, while the app registrations and the box hook still stand; the
        // work root closes last.
        dialog.reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    void StartProgram()
    {
        // make_unique builds the new dialog before the assignment destroys an old one, so the test
        // resets dialog itself between two starts.
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
    }

    // The rows of the analyser's project list.
    std::vector<std::wstring> AnalyserProjects()
    {
        // Needs an open dialog. A screen of another type, or one without a list, gives no rows, so
        // the caller's check fails instead of a null pointer being followed.
        Press(gui::VK_RETURN);
        auto* screen = dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen());
        std::vector<std::wstring> rows;
        if (screen == nullptr || screen->GetMainList() == nullptr) {
            return rows;
        }
        widgets::MySelectDlg* list = screen->GetMainList();
        for (int i = 0; i < list->RowCount(); ++i) {
            std::wstring text;
            list->GetCellText(i, text);
            rows.push_back(text);
        }
        return rows;
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    // The questions of the online sets.
    std::vector<std::wstring> headings;
    int answer = BOX_ANSWER_YES;
    fs::path analyserFolder;
};

bool Holds(const std::vector<std::wstring>& rows, const std::wstring& name)
{
    // A substring match, so a row may carry more text than the project's name.
    return std::any_of(rows.begin(), rows.end(), [&](const std::wstring& row) { return row.find(name) != std::wstring::npos; });
}

TEST_F(OnlineProjectStoryTest, YesMakesTheOnlineProjectAndNoAtTheNextStartKeepsIt)
{
    StartProgram();
    EXPECT_EQ(headings, (std::vector<std::wstring>{L"Download and overwrite Online_Pump in analyzer?",
                                                    L"Download and overwrite Online_Pump in runup?"}));
    const std::vector<std::wstring> rows = AnalyserProjects();
    EXPECT_TRUE(Holds(rows, L"Online_Pump")) << rows.size();
    dialog.reset();

    const fs::path script = analyserFolder / "Online_Pump" / "script";
    ASSERT_TRUE(fs::exists(script));
    // Equal bytes alone would not reveal a rewrite with the same content, so the write time is
    // compared too.
    const auto before = km7test::ReadAllBytes(script);
    const auto written = fs::last_write_time(script);
    answer = static_cast<int>(widgets::MB_NO);
    // Without this the count below would be 4, two questions from each start.
    headings.clear();
    StartProgram();
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(km7test::ReadAllBytes(script), before);
    EXPECT_EQ(fs::last_write_time(script), written);
    EXPECT_TRUE(Holds(AnalyserProjects(), L"Online_Pump"));
}

}  // namespace
