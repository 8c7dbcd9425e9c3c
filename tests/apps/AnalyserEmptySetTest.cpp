/*
 * Runs one test body against three apps. Each time it saves a one-point project named "New"
 * without measurements into that app's folder, opens the main dialog, switches to the app and
 * chooses the project with Return. The graph window must then hold no graph and must name the menu
 * row that adds one, and a pixel count confirms that words are really drawn. SetUp and TearDown
 * frame this with the work root, a message box hook and the app registrations.
 */
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "graphs/CGraphWnd.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct EmptySetCase {
    const char* name;
    int app;
    const wchar_t* row;  // the Meas menu's row that adds a measurement
};

// gtest finds this by argument-dependent lookup and prints the case name in its messages instead
// of the struct's raw bytes.
void PrintTo(const EmptySetCase& c, std::ostream* os) { *os << c.name; }

// A new set of the run-up and octave apps (and a point of the analyser) holds no measurement:
// its page says it is empty and names the row of the Meas menu that adds one.
class AnalyserEmptySetTest : public km7apptest::AnalyserWorkRootTest, public testing::WithParamInterface<EmptySetCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        boxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_OK; });
        apps = RegisterAnalyserApps();
    }
    void TearDown() override
    {
        // The dialog goes first, while the app registrations and the box hook still exist; the
        // work root closes last.
        dialog.reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
};

TEST_P(AnalyserEmptySetTest, TheEmptySetsPageSaysHowToAddAMeasurement)
{
    const EmptySetCase& c = GetParam();
    // The project must lie in the folder of the app under test; an app that is neither run-up nor
    // octave takes the analyser folder.
    const std::wstring folder = c.app == RUNUP_APP   ? GetPaths().runupFolder
                                : c.app == OCTAVE_APP ? GetPaths().octaveFolder
                                                      : GetPaths().analyserFolder;
    km7apptest::ProjectBuilder project(k6120::ProjectAnalyser::LEVEL_POINT, "New");
    ASSERT_EQ(project.Save(fs::path(platform::WideToUtf8(folder)), "New"), 0);
    CKM7Dlg::Options options;
    options.machineSteps = false;
    dialog = std::make_unique<CKM7Dlg>(options);
    ASSERT_TRUE(dialog->Open());
    driver.RunUntilIdle();
    dialog->OpenApp(c.app, L"");
    driver.RunUntilIdle();
    auto* screen = dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetMainList(), nullptr);
    screen->GetMainList()->SelectByText(L"New");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->HasGraphWnd());
    k6120::CGraphWnd* window = screen->GetGraphWnd();
    ASSERT_EQ(window->GraphCount(), 0);
    EXPECT_EQ(window->EmptyText(), texts::Common.Empty + L"\n\n" + texts::Menu.Meas + L" > " + c.row);
    // The words are on the page: the middle of the window is not only its face.
    const gui::Rect area = window->WindowRect();
    // A full-width band from one third to half of the height: in a window 300 high it covers the
    // rows from 100 up to 150.
    const gui::Rect middle{area.left, area.top + area.Height() / 3, area.right, area.top + area.Height() / 2};
    const gui::Bitmap picture = driver.Snapshot(middle);
    // The pixel near the corner serves as the background colour, so each pixel that differs from
    // it counts as text.
    const gui::COLORREF face = picture.Pixel(1, 1);
    int text = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            text += picture.Pixel(x, y) != face ? 1 : 0;
    EXPECT_GT(text, 100) << "no text drawn on the empty page";
}

// The last argument turns the case name into the test's suffix, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Apps, AnalyserEmptySetTest,
                         testing::Values(EmptySetCase{"Runup", RUNUP_APP, L"New Basic"},
                                         EmptySetCase{"Octave", OCTAVE_APP, L"New"},
                                         EmptySetCase{"Analyser", ANALYSER_APP, L"New Basic"}),
                         [](const testing::TestParamInfo<EmptySetCase>& info) { return std::string(info.param.name); });

}  // namespace
