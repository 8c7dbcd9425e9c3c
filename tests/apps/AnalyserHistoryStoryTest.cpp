#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/Instrument.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/WideText.hpp"
#include "projects/DemoProject.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/MySelectDlg.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <mutex>
#include "TestPaths.hpp"
#include "support/GuiDriver.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t HISTORY_WAIT_MS = 30'000;
// The demo project's spectrum has 1 Hz lines, so the 25 Hz tone is line 25.
constexpr std::ptrdiff_t TONE_LINE = 25;

using gui::test::DifferingPixels;

// A reading of the demo project is saved, the project closed and opened again: the stored
// reading comes back in the trend/history view.
class AnalyserHistoryStoryTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.askSaveData = true;
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int buttons) {
            headings.push_back(heading);
            if (buttons == BOX_OK)
                return BOX_OK;
            if (heading == L"Save data?" && endRequest) {
                // The program is told to end while the box is open: the box closes as declined,
                // as a real one does then, and the end follows.
                std::exchange(endRequest, {})();
                return static_cast<int>(widgets::MB_CANCEL);
            }
            return heading == L"Save data?" ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
        ASSERT_EQ(k6120::EnsureDemoProject(GetPaths().analyserFolder), 0);
        const fs::path demo(platform::WideToUtf8(GetDemoPath()));
        fs::create_directories(demo);
        km7test::WriteAllText(demo / "tone25.txt", "0 25.0 0.01\n600000 25.0 0.01\n");

        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        ASSERT_NO_FATAL_FAILURE(UseDemoModule(L"tone25.txt"));
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    // From the project list (or the home screen) into the graphs of the demo's set "Bearing".
    void OpenBearing()
    {
        if (Analyser() == nullptr)
            Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        ASSERT_NE(MainList(), nullptr);
        MainList()->SelectByText(L"Demo");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        ASSERT_NE(MainList(), nullptr);
        MainList()->SelectByText(L"Bearing");
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
    }
    // START, and the run ends by itself.
    void Measure()
    {
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Analyser()->IsBusy() || ended.Wait(0)) << "the engine did not start";
        ASSERT_TRUE(ended.Wait(HISTORY_WAIT_MS)) << "the run did not end";
        ended.Reset();
        driver.RunUntilIdle();
        driver.Advance(300);
        ASSERT_FALSE(Analyser()->IsBusy());
    }
    // The graph of the spectrum in the graph window and its peak line and value.
    k6120::CGraph* SpectrumGraph() const { return km7apptest::GraphOfKind(Analyser()->GetGraphWnd(), k6120::DATA_TYPE_SPEC); }
    std::wstring StatusItem1() const
    {
        return Analyser()->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT);
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<std::wstring> headings;
    std::function<void()> endRequest;  // run once when "Save data?" is asked
};

TEST_F(AnalyserHistoryStoryTest, ASavedReadingIsShownInTheHistoryAfterTheSetIsOpenedAgain)
{
    OpenBearing();
    ScreenModulAnalyser* screen = Analyser();
    const gui::Rect area = screen->GetGraphWnd()->WindowRect();
    const gui::Bitmap empty = driver.Snapshot(area);
    ASSERT_NO_FATAL_FAILURE(Measure());
    std::uint64_t measuredAt = 0;
    std::vector<double> measured;
    {
        k6120::CGraph* graph = SpectrumGraph();
        ASSERT_NE(graph, nullptr);
        std::lock_guard lock(graph->buffer->Mutex());
        ASSERT_TRUE(graph->buffer->IsFilled());
        measuredAt = graph->buffer->GetCurrentHeader().timeStamp;
        auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(graph->buffer);
        ASSERT_NE(spectrum, nullptr);
        measured = spectrum->Arrays().values;
    }
    ASSERT_GT(measured.size(), static_cast<std::size_t>(TONE_LINE) + 1);
    ASSERT_EQ(std::max_element(measured.begin() + 1, measured.end()) - measured.begin(), TONE_LINE);

    // Esc asks "Save data?" (Yes); Esc again closes the project.
    headings.clear();
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(headings, std::vector<std::wstring>{L"Save data?"});
    // Up through the tree and out of the project.
    for (int i = 0; i < 4 && screen->GetMainListId() != 2; ++i)
        Press(gui::VK_ESCAPE);
    ASSERT_EQ(screen->GetMainListId(), 2) << "not back on the project list";
    ASSERT_EQ(screen->GetData().GetActualSet(), nullptr);

    // Opened again: the actual view holds no reading; H shows the stored one.
    headings.clear();
    OpenBearing();
    screen = Analyser();
    EXPECT_FALSE(screen->IsTrendView());
    Press('H');
    EXPECT_TRUE(headings.empty()) << platform::WideToUtf8(headings.front());
    ASSERT_TRUE(screen->HasGraphWnd());
    ASSERT_TRUE(screen->IsTrendView());
    ASSERT_NE(screen->GetData().GetHistorySet(), nullptr);

    k6120::CGraph* graph = SpectrumGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->shown) << "the spectrum is not on the page";
    {
        std::lock_guard lock(graph->buffer->Mutex());
        ASSERT_TRUE(graph->buffer->IsFilled()) << "the graph shows no stored block";
        EXPECT_FALSE(graph->buffer->ShowsLiveBlock());
        EXPECT_EQ(graph->buffer->GetCurrentHeader().timeStamp, measuredAt);
        EXPECT_EQ(graph->buffer->GetCurrentHeader().averages, 4);
        auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(graph->buffer);
        ASSERT_NE(spectrum, nullptr);
        const auto& values = spectrum->Arrays().values;
        ASSERT_GT(values.size(), static_cast<std::size_t>(TONE_LINE) + 1);
        // The stored spectrum is the measured one, line by line.
        ASSERT_EQ(values.size(), measured.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR(values[i], measured[i], 1e-6 * std::max(1.0, std::abs(measured[i]))) << "line " << i;
        EXPECT_EQ(std::max_element(values.begin() + 1, values.end()) - values.begin(), TONE_LINE);
    }
    // The status line names the view and the reading's time; the picture is not the empty one.
    const std::wstring status = StatusItem1();
    EXPECT_EQ(status, texts::Analyzer.TrendHistory + L" - " + k6120::FormatFileTime(platform::FileTime{measuredAt}))
        << platform::WideToUtf8(status);
    const gui::Bitmap shown = driver.Snapshot(area);
    EXPECT_GT(DifferingPixels(empty, shown), area.Width() * 4) << "the graphs still show no data";
    const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
    fs::create_directories(pictures);
    EXPECT_TRUE(shown.SavePng((pictures / "history_after_reopen.png").string()));

    // Esc leaves the history for the actual view; the history set is closed.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsTrendView());
    EXPECT_EQ(screen->GetData().GetHistorySet(), nullptr);
    EXPECT_TRUE(screen->HasGraphWnd());
}

// The window's close button or a termination signal while "Save data?" is open: nobody chose
// to discard the reading, so it is saved as Yes would save it and is there after a new start.
class AnalyserEndDuringSaveDataTest : public AnalyserHistoryStoryTest, public testing::WithParamInterface<bool> {};

TEST_P(AnalyserEndDuringSaveDataTest, TheReadingIsSavedAndShownAfterANewStart)
{
    const bool close = GetParam();
    appLog.ResetForTest();
    appLog.SetLevel(9);
    appLog.Open(km7test::WidePath(dir.Path() / "log" / "app.log"), 1000000, 2);
    OpenBearing();
    ASSERT_NO_FATAL_FAILURE(Measure());
    endRequest = [this, close] {
        if (close) {
            gui::InputEvent request;
            request.kind = gui::InputEvent::Kind::Close;
            driver.ui().InjectInput(request);
        } else
            driver.ui().PostMessage(dialog->handle(), gui::WM_ENDSESSION, 1, 0);
    };
    headings.clear();
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(headings, std::vector<std::wstring>{L"Save data?"});
    driver.RunUntilIdle();
    driver.Advance(2000);
    driver.RunUntilIdle();
    ASSERT_FALSE(dialog->IsLive()) << "the program did not end";
    dialog.reset();
    const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
    appLog.ResetForTest();
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("the program ends, the unsaved readings of Bearing are saved"), std::string::npos) << log;

    // A new start: the history of "Bearing" holds the reading.
    CKM7Dlg::Options options;
    options.machineSteps = false;
    dialog = std::make_unique<CKM7Dlg>(options);
    ASSERT_TRUE(dialog->Open());
    driver.RunUntilIdle();
    OpenBearing();
    Press('H');
    ASSERT_TRUE(Analyser()->IsTrendView()) << "no stored reading";
    k6120::CGraph* graph = SpectrumGraph();
    ASSERT_NE(graph, nullptr);
    std::lock_guard lock(graph->buffer->Mutex());
    EXPECT_EQ(graph->buffer->GetHistory().Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Requests, AnalyserEndDuringSaveDataTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "CloseButton" : "TerminationSignal"; });

// View Trend from the tree of the machine opens the selected set in the history view, and a
// second View Trend over a shown history takes the new history without a stale graph.
TEST_F(AnalyserHistoryStoryTest, ViewTrendFromTheTreeAndAgainInTheHistoryShowsTheStoredReadings)
{
    OpenBearing();
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_NO_FATAL_FAILURE(Measure());
    Press(gui::VK_ESCAPE);  // "Save data?" Yes, and the tree of the machine
    ASSERT_EQ(screen->GetMainListId(), 3);
    // The graphs' "Actual" left the header with them.
    EXPECT_EQ(StatusItem1().find(texts::Analyzer.Actual), std::wstring::npos) << platform::WideToUtf8(StatusItem1());
    MainList()->SelectByText(L"Bearing");
    screen->ViewTrend();
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsTrendView());
    ASSERT_NE(screen->GetData().GetHistorySet(), nullptr);
    ASSERT_EQ(screen->GetMainList(), nullptr) << "the tree is still shown under the graphs";
    ASSERT_GT(screen->GetGraphWnd()->GraphCount(), 0);
    k6120::CGraph* graph = SpectrumGraph();
    ASSERT_NE(graph, nullptr);
    {
        std::lock_guard lock(graph->buffer->Mutex());
        EXPECT_TRUE(graph->buffer->IsFilled());
        EXPECT_EQ(graph->buffer->GetHistory().Count(), 1u);
    }
    screen->ViewTrend();
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsTrendView());
    graph = SpectrumGraph();
    ASSERT_NE(graph, nullptr);
    std::lock_guard lock(graph->buffer->Mutex());
    EXPECT_TRUE(graph->buffer->IsFilled());
    EXPECT_EQ(graph->buffer->GetHistory().Count(), 1u);
}

// Two saved readings: the history opens on the newer one and Left steps back to the older one.
TEST_F(AnalyserHistoryStoryTest, TheHistoryStepsBackFromTheNewestToTheOlderReading)
{
    OpenBearing();
    ScreenModulAnalyser* screen = Analyser();
    std::uint64_t times[2] = {};
    for (std::uint64_t& time : times) {
        // The second START asks "Save data?" for the first reading (Yes).
        ASSERT_NO_FATAL_FAILURE(Measure());
        k6120::CGraph* graph = SpectrumGraph();
        ASSERT_NE(graph, nullptr);
        std::lock_guard lock(graph->buffer->Mutex());
        time = graph->buffer->GetCurrentHeader().timeStamp;
    }
    ASSERT_LT(times[0], times[1]);
    for (int i = 0; i < 4 && screen->GetMainListId() != 2; ++i)
        Press(gui::VK_ESCAPE);
    ASSERT_EQ(screen->GetMainListId(), 2);
    ASSERT_EQ(std::count(headings.begin(), headings.end(), L"Save data?"), 2);

    OpenBearing();
    Press('H');
    ASSERT_TRUE(screen->IsTrendView());
    const auto shownTime = [this] {
        k6120::CGraph* graph = SpectrumGraph();
        if (graph == nullptr)
            return std::uint64_t{0};
        std::lock_guard lock(graph->buffer->Mutex());
        return graph->buffer->IsFilled() ? graph->buffer->GetCurrentHeader().timeStamp : 0;
    };
    EXPECT_EQ(shownTime(), times[1]);
    EXPECT_EQ(k6120::GetGraphHistoryState().cursorTime, times[1]);
    // In the history the side keys step through the stored readings (Up and Down choose the graph).
    Press(gui::VK_LEFT);
    EXPECT_EQ(shownTime(), times[0]);
    EXPECT_EQ(screen->GetGraphWnd()->TrendText(), k6120::FormatFileTime(platform::FileTime{times[0]}) + L" (1/2)");
    Press(gui::VK_RIGHT);
    EXPECT_EQ(shownTime(), times[1]);
}

// View Trend where no set can be opened (the tree's top level lists a machine, not a point):
// "Meas not loaded." and no graphs.
TEST_F(AnalyserHistoryStoryTest, ViewTrendWithoutASetSaysTheMeasIsNotLoaded)
{
    Press(gui::VK_RETURN);
    ASSERT_NE(Analyser(), nullptr);
    MainList()->SelectByText(L"Demo");
    Press(gui::VK_RETURN);
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_EQ(screen->GetMainListId(), 3);
    headings.clear();
    screen->ViewTrend();
    driver.RunUntilIdle();
    EXPECT_EQ(headings, std::vector<std::wstring>{L"Meas not loaded."});
    EXPECT_FALSE(screen->HasGraphWnd());
    EXPECT_EQ(screen->GetData().GetHistorySet(), nullptr);
}

}  // namespace
