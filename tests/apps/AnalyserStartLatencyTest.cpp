// What START waits for besides the signal: the transforms of the set are planned while its graphs
// are shown, and a module's new reading is drawn when it comes, not at the next measuring tick.
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "analysis/IppSpec.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/Spans.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

constexpr std::uint32_t WAIT_MS = 30'000;
// A line count whose transform (16384 samples) the other tests of the folder do not plan.
constexpr std::int32_t LINES = 6400;

// The analyser on a project "Plant" whose set "S1" holds one velocity spectrum averaged without
// end (the run goes on until STOP), measured on a 25 Hz generator tone.
class AnalyserStartLatencyTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.askSaveData = false;
        boxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_ANSWER_CLOSED; });
        apps = RegisterAnalyserApps();
        const fs::path projects(platform::WideToUtf8(GetPaths().analyserFolder));
        km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t set = plant.Add(plant.Add(1, "Line A"), "S1");
        k6120::MeasDefinition record(*plant.Project().GetRecord(plant.Add(set, "spectrum")));
        k6120::DataCellTypeParam& settings = record.content.settings.definition;
        settings.dataType = k6120::DATA_TYPE_SPEC;
        settings.LoadKindDefaults();
        settings.block.spectrum.lines = LINES;
        settings.block.spectrum.numAvg = 60000;
        settings.block.spectrum.unit = k6120::UNIT_MM_S;
        plant.Project().UpdateRecord(record, true);
        ASSERT_EQ(plant.Save(projects, "Plant"), 0);
        const fs::path generators(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(generators);
        km7test::WriteAllText(generators / "sine25.json", R"({"AC1": {"type": "sine", "ampl": 141.42, "freq": 25.0, "phase": 0}})");

        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        ASSERT_NO_FATAL_FAILURE(UseGeneratorModule(10.0f));
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }
    void TearDown() override
    {
        if (Analyser() != nullptr && Analyser()->IsBusy()) {
            Press(gui::VK_ESCAPE);
            ended.Wait(WAIT_MS);
            driver.RunUntilIdle();
        }
        driver.OnIdle({});
        dialog.reset();
        readingHook.Reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    // From the home screen into the graphs of S1.
    void OpenSet()
    {
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        Analyser()->GetMainList()->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        Analyser()->GetMainList()->SelectByText(L"S1");
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
    }
    // The program's handling of a module's new reading, which also sets `reading`.
    void WatchNewReadings()
    {
        auto post = AcqCore::NewReadingHook().Get();
        ASSERT_TRUE(post) << "the main window lets no reading through";
        readingHook = AcqCore::NewReadingHook().Register([post, this] {
            post();
            reading.Set();
        });
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    utils::HookRegistration readingHook;
    platform::Event reading{true, false};
};

TEST_F(AnalyserStartLatencyTest, TheShownSetsSpectrumIsPlannedBeforeStart)
{
    const int samples = k6120::SamplesForSpan(LINES);
    if (SignalAnalysis::HasFftwPlan(SignalAnalysis::FftwPlanKind::RealForward, samples)) {
        GTEST_SKIP() << "an earlier test of this process made the plan";
    }
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    ASSERT_TRUE(Analyser()->WaitTransformsPlanned(WAIT_MS));
    EXPECT_TRUE(SignalAnalysis::HasFftwPlan(SignalAnalysis::FftwPlanKind::RealForward, samples));
    EXPECT_FALSE(Analyser()->IsBusy()) << "planned without a START";
}

// The fake clock stands still after START: the measuring tick (every 125 ms) never comes, so
// only the reading's own message can draw it.
TEST_F(AnalyserStartLatencyTest, AReadingIsDrawnWhenItComesWithoutWaitingForTheTick)
{
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    ASSERT_NO_FATAL_FAILURE(WatchNewReadings());
    ScreenModulAnalyser* screen = Analyser();
    const gui::Rect graphs = screen->GetGraphWnd()->WindowRect();
    const gui::Bitmap empty = driver.Snapshot(graphs);
    const std::uint32_t started = driver.clock().Now();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsBusy()) << "START did not start the run";

    ASSERT_TRUE(reading.Wait(WAIT_MS)) << "no reading within the time-out";
    driver.RunUntilIdle();
    ASSERT_EQ(driver.clock().Now(), started) << "the clock moved: a tick may have drawn";
    EXPECT_GT(gui::test::DifferingPixels(empty, driver.Snapshot(graphs)), 1000) << "the reading is not drawn";
    const k6120::DataBuffer* spectrum = screen->GetData().GetActualSet()->GetBuffers().front().get();
    std::lock_guard lock(spectrum->Mutex());
    EXPECT_TRUE(spectrum->IsFilled());
}

}  // namespace
