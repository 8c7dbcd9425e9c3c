#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

// Bounded waits: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t MEASURING_WAIT_MS = 20'000;

// The analyser on a project whose set "S1" holds one spectrum (400 lines to 1600 Hz, velocity)
// on channel 1 of a simulated front-end that gives a 1024 Hz sine.
class AnalyserMeasuringTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int buttons) {
            headings.push_back(heading);
            return buttons == BOX_OK ? BOX_OK : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
        projectFolder = fs::path(platform::WideToUtf8(GetPaths().analyserFolder));

        km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line A");
        const std::int32_t s1 = plant.Add(line, "S1");
        const std::int32_t spectrum = plant.Add(s1, "spectrum");
        k6120::MeasDefinition record(*plant.Project().GetRecord(spectrum));
        k6120::DataCellTypeParam& settings = record.content.settings.definition;
        settings.dataType = k6120::DATA_TYPE_SPEC;
        settings.LoadKindDefaults();
        settings.block.spectrum.lines = 400;
        settings.block.spectrum.range = 1600.0f;
        settings.block.spectrum.numAvg = 1;
        settings.block.spectrum.channel = 0;
        settings.block.spectrum.unit = k6120::UNIT_MM_S;
        plant.Project().UpdateRecord(record, true);
        // An overall value beside it: a kind whose graphs keep a trend of the live values.
        const std::int32_t overall = plant.Add(s1, "overall");
        k6120::MeasDefinition overallRecord(*plant.Project().GetRecord(overall));
        k6120::DataCellTypeParam& overallSettings = overallRecord.content.settings.definition;
        overallSettings.dataType = k6120::DATA_TYPE_WIDEBAND;
        overallSettings.LoadKindDefaults();
        plant.Project().UpdateRecord(overallRecord, true);
        ASSERT_EQ(plant.Save(projectFolder, "Plant"), 0);

        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();

        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        simfrontend::ChannelSignal signal;
        signal.amplitude = 2.0e6;
        signal.frequency = 1024.0;
        signal.noise = 0.0;
        device->SetSignal(0, signal);
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;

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

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<std::wstring> headings;
    fs::path projectFolder;
};

TEST_F(AnalyserMeasuringTest, StartRunsTheEngineAndStopEndsTheRun)
{
    Press(gui::VK_RETURN);
    ASSERT_NE(Analyser(), nullptr);
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"S1");
    Press(gui::VK_RIGHT);
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_TRUE(screen->HasGraphWnd());

    screen->StartMeasurement(false);
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsBusy()) << "the engine did not start";
    // Every graph whose kind keeps a trend of its live values has a fresh value record; the
    // analyser app offers no trends of them.
    int withRecord = 0;
    for (k6120::CGraph* graph : screen->GetGraphWnd()->ShownGraphs()) {
        k6120::DataBuffer* buffer = graph->GetBuffer();
        ASSERT_NE(buffer, nullptr);
        if (buffer->HasValueRecord() > 0) {
            EXPECT_NE(buffer->GetLiveValueRecord(), nullptr);
            ++withRecord;
        }
    }
    EXPECT_EQ(withRecord, 1);
    EXPECT_FALSE(screen->GetData().ShowsTrends());
    // A second start while measuring does nothing.
    screen->StartMeasurement(false);
    EXPECT_TRUE(screen->IsBusy());

    // The user's stop: the engine's end comes through the main window and ends the run.
    screen->RequestStop();
    ASSERT_TRUE(ended.Wait(MEASURING_WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    EXPECT_FALSE(screen->IsBusy());
    EXPECT_TRUE(screen->HasGraphWnd());
}

// Steps the user interface until the condition holds or the bounded wait is over.
bool StepUntil(gui::test::Driver& driver, const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(MEASURING_WAIT_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        driver.Advance(125);
    }
    return true;
}

// Trigger kind 2: the module waits for the user. Its progress window says so, the front-end's
// blocks come and nothing is measured; Enter triggers it and the spectrum takes one reading.
TEST_F(AnalyserMeasuringTest, ManualTriggerWaitsForEnterThenTakesOneReading)
{
    GetInstrument().GetModule(0)->channels.trigger.trig = 2;
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"S1");
    Press(gui::VK_RIGHT);
    ScreenModulAnalyser* screen = Analyser();
    ASSERT_TRUE(screen->HasGraphWnd());
    screen->StartMeasurement(false);
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsBusy()) << "the engine did not start";
    AcqCore* engine = screen->GetEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->HasManualTrigger());
    ASSERT_FALSE(engine->GetMeasurements().empty());
    k6120::DataBuffer* spectrum = engine->GetMeasurements().front();

    const auto waitingShown = [] {
        const AcqCoreGuiUtils* display = AcqCoreGuiUtils::Get();
        if (display == nullptr)
            return false;
        return std::any_of(display->GetWindows().begin(), display->GetWindows().end(), [](const ModuleWindowText& w) {
            return w.shown && w.title == L"Waiting for manual trigger" && w.text == L"Press enter for trigger";
        });
    };
    ASSERT_TRUE(StepUntil(driver, waitingShown)) << "no window waits for the manual trigger";
    ASSERT_TRUE(StepUntil(driver, [this] { return device->GetBlocksSent() >= 64; }));
    driver.RunUntilIdle();
    EXPECT_EQ(spectrum->GetBlockCounter(), 0) << "measured without a trigger";

    Press(gui::VK_RETURN);
    ASSERT_TRUE(StepUntil(driver, [spectrum] { return spectrum->GetBlockCounter() >= 1; })) << "the trigger took no reading";
    const std::uint64_t sent = device->GetBlocksSent();
    ASSERT_TRUE(StepUntil(driver, [this, sent] { return device->GetBlocksSent() >= sent + 64; }));
    driver.RunUntilIdle();
    EXPECT_EQ(spectrum->GetBlockCounter(), 1) << "one trigger, one reading";
    // The run goes on: the next reading waits for the next trigger, and the window says so again.
    EXPECT_TRUE(StepUntil(driver, waitingShown)) << "the wait for the next trigger is not shown";
    EXPECT_EQ(spectrum->GetBlockCounter(), 1);

    screen->RequestStop();
    ASSERT_TRUE(ended.Wait(MEASURING_WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
}

TEST_F(AnalyserMeasuringTest, ClosingTheProgramWhileMeasuringEndsTheEngine)
{
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"S1");
    Press(gui::VK_RIGHT);
    Analyser()->StartMeasurement(false);
    driver.RunUntilIdle();
    ASSERT_TRUE(Analyser()->IsBusy());
    // The screen goes with the main window; its engine's threads end with it.
    dialog.reset();
    driver.RunUntilIdle();
}

}  // namespace
