#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/BufferKinds.hpp"
#include "dialogs/GraphPropertiesDlg.hpp"
#include "engine/AcqCore.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "projects/DemoProject.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

// Bounded waits: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t STORY_WAIT_MS = 30'000;

// The machine: a velocity pick-up of 10 mV per mm/s on channel 1, vibrating at 25 Hz with
// 10 mm/s RMS (14.142 mm/s peak, so 141.42 mV peak at the input).
constexpr double FREQUENCY_HZ = 25.0;
constexpr double VELOCITY_RMS = 10.0;
constexpr double VELOCITY_PEAK = VELOCITY_RMS * 1.4142135623730951;
constexpr float SENSITIVITY_MV = 10.0f;

// 12800 lines to 12800 Hz: 1 Hz a line (32768 samples at 32768 Hz), so 25 Hz is line 25.
constexpr std::int32_t LINES = 12800;
constexpr float RANGE_HZ = 12800.0f;

std::set<fs::path> FilesUnder(const fs::path& folder)
{
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(entry.path());
    return files;
}

using gui::test::DifferingPixels;

// The analyser on a project "Plant" whose set "S1" holds a 4-average velocity spectrum and a
// velocity time waveform, measured on the generator source.
class AnalyserStoryTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.askSaveData = true;
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int buttons) {
            headings.push_back(heading);
            if (buttons == BOX_OK)
                return BOX_OK;
            return heading == L"Save data?" ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
        projectFolder = fs::path(platform::WideToUtf8(GetPaths().analyserFolder));
        WriteProject();
        WriteGeneratorFile();

        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();

        // One module on the generator; a velocity pick-up on channel 1; single readings.
        ASSERT_NO_FATAL_FAILURE(UseGeneratorModule(SENSITIVITY_MV));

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

    void WriteProject()
    {
        km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line A");
        const std::int32_t set = plant.Add(line, "S1");
        const std::int32_t spectrum = plant.Add(set, "spectrum");
        const std::int32_t time = plant.Add(set, "time");
        {
            k6120::MeasDefinition record(*plant.Project().GetRecord(spectrum));
            k6120::DataCellTypeParam& settings = record.content.settings.definition;
            settings.dataType = k6120::DATA_TYPE_SPEC;
            settings.LoadKindDefaults();
            settings.block.spectrum.lines = LINES;
            settings.block.spectrum.range = RANGE_HZ;
            settings.block.spectrum.numAvg = 4;
            settings.block.spectrum.channel = 0;
            settings.block.spectrum.unit = k6120::UNIT_MM_S;
            plant.Project().UpdateRecord(record, true);
        }
        {
            k6120::MeasDefinition record(*plant.Project().GetRecord(time));
            k6120::DataCellTypeParam& settings = record.content.settings.definition;
            settings.dataType = k6120::DATA_TYPE_TIME;
            settings.LoadKindDefaults();
            settings.block.time.channel = 0;
            settings.block.time.unit = k6120::UNIT_MM_S;
            plant.Project().UpdateRecord(record, true);
        }
        ASSERT_EQ(plant.Save(projectFolder, "Plant"), 0);
    }
    void WriteGeneratorFile()
    {
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        const double peakMv = VELOCITY_PEAK * SENSITIVITY_MV;
        km7test::WriteAllText(folder / "sine25.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": " + std::to_string(peakMv) +
                                  ", \"freq\": 25.0, \"phase\": 0}}");
    }

    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    // From the home screen into the graphs of a set of a project (S1 of Plant by default).
    void OpenSet(const wchar_t* project = L"Plant", const wchar_t* set = L"S1")
    {
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        MainList()->SelectByText(project);
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        MainList()->SelectByText(set);
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
    }
    k6120::DataBuffer* BufferOfKind(std::int32_t kind)
    {
        const k6120::MeasurementSet* set = Analyser()->GetData().GetActualSet();
        if (set == nullptr)
            return nullptr;
        for (const auto& buffer : set->GetBuffers())
            if (buffer->GetLiveSettings().dataType == kind)
                return buffer.get();
        return nullptr;
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<std::wstring> headings;
    fs::path projectFolder;
};

TEST_F(AnalyserStoryTest, StartMeasuresTheSetEndsByItselfAndEscSavesTheData)
{
    OpenSet();
    ScreenModulAnalyser* screen = Analyser();
    const gui::Rect graphs = screen->GetGraphWnd()->WindowRect();
    const gui::Bitmap before = driver.Snapshot(graphs);
    headings.clear();

    // START (Enter in the graph view): the engine runs; the measuring tick refreshes the graphs
    // while it does.
    Press(gui::VK_RETURN);
    for (const auto& h : headings)
        ADD_FAILURE() << "unexpected box: " << platform::WideToUtf8(h);
    // The generator computes its samples as fast as they are taken: the run may already be over.
    ASSERT_TRUE(screen->IsBusy() || ended.Wait(0)) << "the engine did not start";
    driver.Advance(125);

    // The 4-average run ends by itself.
    ASSERT_TRUE(ended.Wait(STORY_WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    EXPECT_FALSE(screen->IsBusy());
    EXPECT_TRUE(headings.empty());
    ASSERT_TRUE(screen->HasGraphWnd());

    auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(BufferOfKind(k6120::DATA_TYPE_SPEC));
    ASSERT_NE(spectrum, nullptr);
    EXPECT_TRUE(spectrum->IsFilled());
    {
        std::lock_guard lock(spectrum->Mutex());
        EXPECT_EQ(spectrum->GetCurrentHeader().averages, 4);
        const auto& values = spectrum->Arrays().values;
        ASSERT_GE(values.size(), static_cast<std::size_t>(LINES));
        const auto peak = std::max_element(values.begin() + 1, values.begin() + LINES);
        EXPECT_EQ(peak - values.begin(), static_cast<std::ptrdiff_t>(FREQUENCY_HZ));
        EXPECT_NEAR(*peak, VELOCITY_RMS, VELOCITY_RMS * 0.01) << "spectrum line at 25 Hz, mm/s RMS";
    }
    k6120::DataBuffer* time = BufferOfKind(k6120::DATA_TYPE_TIME);
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->IsFilled());
    {
        std::lock_guard lock(time->Mutex());
        const double* samples = time->GetMainArray();
        const std::int32_t count = time->GetMainArrayLength();
        ASSERT_NE(samples, nullptr);
        ASSERT_GT(count, 0);
        const auto [low, high] = std::minmax_element(samples, samples + count);
        EXPECT_NEAR(*high, VELOCITY_PEAK, VELOCITY_PEAK * 0.01);
        EXPECT_NEAR(*low, -VELOCITY_PEAK, VELOCITY_PEAK * 0.01);
    }
    const gui::Bitmap after = driver.Snapshot(graphs);
    EXPECT_GT(DifferingPixels(before, after), 0) << "the graphs do not show the measured data";

    // The status line names the actual values.
    ASSERT_NE(screen->GetMainBar(), nullptr);
    EXPECT_EQ(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT).rfind(L"Actual", 0), 0u)
        << platform::WideToUtf8(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT));
    EXPECT_TRUE(screen->GetData().IsActualSetModified());

    // Esc asks whether to save; Yes writes the measured blocks beside the project.
    const std::set<fs::path> filesBefore = FilesUnder(projectFolder / "Plant");
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(headings, std::vector<std::wstring>{L"Save data?"});
    EXPECT_FALSE(screen->HasGraphWnd());
    std::vector<fs::path> written;
    for (const fs::path& file : FilesUnder(projectFolder / "Plant"))
        if (!filesBefore.contains(file))
            written.push_back(file);
    EXPECT_FALSE(written.empty()) << "no data file written";
}

// The demo source is built into the engine as well: a profile of one 25 Hz tone of 10 mV RMS
// (1 mm/s RMS on the pick-up) is read into the time waveform and the run ends by itself.
TEST_F(AnalyserStoryTest, TheDemoSourceMeasuresTheSetToo)
{
    const fs::path demo(platform::WideToUtf8(GetDemoPath()));
    fs::create_directories(demo);
    km7test::WriteAllText(demo / "tone25.txt", "0 25.0 0.01\n600000 25.0 0.01\n");
    GetInstrument().SetModulesDemoFile(L"tone25.txt");
    OpenSet();
    ScreenModulAnalyser* screen = Analyser();
    headings.clear();

    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsBusy() || ended.Wait(0)) << "the engine did not start";
    ASSERT_TRUE(ended.Wait(STORY_WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    EXPECT_FALSE(screen->IsBusy());

    k6120::DataBuffer* time = BufferOfKind(k6120::DATA_TYPE_TIME);
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(time->IsFilled());
    {
        std::lock_guard lock(time->Mutex());
        const double* samples = time->GetMainArray();
        ASSERT_NE(samples, nullptr);
        const double peak = *std::max_element(samples, samples + time->GetMainArrayLength());
        EXPECT_NEAR(peak, 1.4142135623730951, 0.014);
    }

    // The 32768-sample spectrum of the same run: all four averages, the tone on line 25.
    auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(BufferOfKind(k6120::DATA_TYPE_SPEC));
    ASSERT_NE(spectrum, nullptr);
    ASSERT_TRUE(spectrum->IsFilled());
    std::lock_guard lock(spectrum->Mutex());
    EXPECT_EQ(spectrum->GetCurrentHeader().status, 0u) << std::hex << spectrum->GetCurrentHeader().status;
    EXPECT_EQ(spectrum->GetCurrentHeader().averages, 4);
    const auto& values = spectrum->Arrays().values;
    ASSERT_GE(values.size(), static_cast<std::size_t>(LINES));
    const auto peak = std::max_element(values.begin() + 1, values.begin() + LINES);
    EXPECT_EQ(peak - values.begin(), static_cast<std::ptrdiff_t>(FREQUENCY_HZ));
    EXPECT_NEAR(*peak, 1.0, 0.01) << "spectrum line at 25 Hz, mm/s RMS";
}

// A desktop without projects starts with the demo project; its set measures the demo source.
TEST_F(AnalyserStoryTest, TheDemoProjectMeasuresTheDemoSource)
{
    // Written only into a folder without projects.
    ASSERT_EQ(k6120::EnsureDemoProject(GetPaths().analyserFolder), 0);
    EXPECT_FALSE(fs::exists(projectFolder / "Demo"));
    fs::remove_all(projectFolder / "Plant");
    ASSERT_EQ(k6120::EnsureDemoProject(GetPaths().analyserFolder), 0);
    ASSERT_TRUE(fs::exists(projectFolder / "Demo" / "script"));

    const fs::path demo(platform::WideToUtf8(GetDemoPath()));
    fs::create_directories(demo);
    km7test::WriteAllText(demo / "tone25.txt", "0 25.0 0.01\n600000 25.0 0.01\n");
    GetInstrument().SetModulesDemoFile(L"tone25.txt");
    OpenSet(L"Demo", L"Bearing");
    ScreenModulAnalyser* screen = Analyser();
    headings.clear();

    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsBusy() || ended.Wait(0)) << "the engine did not start";
    ASSERT_TRUE(ended.Wait(STORY_WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    EXPECT_TRUE(headings.empty());

    // The measured graphs, for a person to look at.
    const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
    fs::create_directories(pictures);
    EXPECT_TRUE(driver.Snapshot(screen->GetGraphWnd()->WindowRect()).SavePng((pictures / "demo_project_graphs.png").string()));

    auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(BufferOfKind(k6120::DATA_TYPE_SPEC));
    ASSERT_NE(spectrum, nullptr);
    ASSERT_TRUE(spectrum->IsFilled());
    std::lock_guard lock(spectrum->Mutex());
    EXPECT_EQ(spectrum->GetCurrentHeader().averages, 4);
    const auto& values = spectrum->Arrays().values;
    // The demo spectrum has 1 Hz lines as well, over 0 to 200 Hz.
    ASSERT_GE(values.size(), static_cast<std::size_t>(k6120::DEMO_SPECTRUM_LINES));
    const auto peak = std::max_element(values.begin() + 1, values.begin() + k6120::DEMO_SPECTRUM_LINES);
    EXPECT_EQ(peak - values.begin(), static_cast<std::ptrdiff_t>(FREQUENCY_HZ));
    EXPECT_NEAR(*peak, 1.0, 0.01) << "spectrum line at 25 Hz, mm/s RMS";
}

// Graph Properties of the measured spectrum: Axis Y to dB. The graph is drawn again with a dB
// level axis, and the project keeps the choice: closed and opened again, the spectrum is in dB.
TEST_F(AnalyserStoryTest, GraphPropertiesSwitchTheSpectrumToDecibels)
{
    const utils::HookRegistration properties = RegisterGraphPropertiesDialog();
    OpenSet();
    ScreenModulAnalyser* screen = Analyser();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(ended.Wait(STORY_WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    ASSERT_TRUE(screen->HasGraphWnd());
    k6120::CGraphWnd* window = screen->GetGraphWnd();
    ASSERT_NE(window->GetActiveBuffer(), nullptr);
    ASSERT_EQ(window->GetActiveBuffer()->GetLiveSettings().dataType, k6120::DATA_TYPE_SPEC);
    const gui::Bitmap before = driver.Snapshot(window->WindowRect());

    // F7 "Graph Properties"; in the dialog Axis Y, "dB", then Left saves. Each step runs when
    // the dialog's loop is idle.
    bool chosen = false;
    int step = 0;
    GraphPropertiesDlg* dlg = nullptr;
    const auto key = [this](int vk) {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::KeyDown;
        e.vk = vk;
        driver.ui().InjectInput(e);
        e.kind = gui::InputEvent::Kind::KeyUp;
        driver.ui().InjectInput(e);
    };
    std::function<GraphPropertiesDlg*(gui::Window*)> find = [&](gui::Window* parent) -> GraphPropertiesDlg* {
        for (gui::Window* child : parent->Children()) {
            if (auto* d = dynamic_cast<GraphPropertiesDlg*>(child); d && d->InModalLoop())
                return d;
            if (GraphPropertiesDlg* inner = find(child))
                return inner;
        }
        return nullptr;
    };
    driver.OnIdle([&] {
        switch (step) {
        case 0:
            dlg = find(dialog.get());
            if (dlg == nullptr)
                return false;
            for (int i = 0; i < dlg->GetCellCount(); ++i)
                if (dlg->GetRowId(i) == GraphPropertiesDlg::ROW_AXIS_Y)
                    dlg->Select(i, true);
            if (dlg->GetSelectedId() != GraphPropertiesDlg::ROW_AXIS_Y)
                return false;
            key(gui::VK_RIGHT);
            break;
        case 1: {
            ModalParamSubmenu* list = dlg->GetChoiceList();
            if (list == nullptr)
                return false;
            for (int j = 0; j < list->GetCellCount(); ++j)
                if (list->GetRowValueText(j) == texts::GraphPropertiesDlg.AxisDb)
                    list->Select(j, true);
            key(gui::VK_RETURN);
            break;
        }
        case 2:
            chosen = dlg->GetSettings().axisY == 2;
            key(gui::VK_LEFT);
            break;
        default:
            return false;
        }
        ++step;
        return true;
    });
    Press(gui::VK_F1 + 6);  // F7
    driver.OnIdle({});
    ASSERT_TRUE(chosen) << "Axis Y was not set to dB in the dialog";
    driver.RunUntilIdle();

    const auto decibels = [&](const char* when) {
        SCOPED_TRACE(when);
        k6120::CGraphWnd* w = Analyser()->GetGraphWnd();
        ASSERT_NE(w, nullptr);
        auto* graph = dynamic_cast<k6120::CGraphSpectrum*>(w->GetActiveGraph());
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->GetBuffer()->GetMeasSettings().extended.axisY, 2);
        EXPECT_EQ(graph->amplitudeRenderer.YAxis().ScaleKind(), k6120::AxeMetrics::dB);
        EXPECT_EQ(graph->amplitudeRenderer.YAxis().Title().rfind(L"dB", 0), 0u)
            << platform::WideToUtf8(graph->amplitudeRenderer.YAxis().Title());
    };
    decibels("after the dialog");
    const gui::Bitmap after = driver.Snapshot(window->WindowRect());
    EXPECT_GT(DifferingPixels(before, after), 0) << "the graph was not drawn again";
    const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
    fs::create_directories(pictures);
    EXPECT_TRUE(after.SavePng((pictures / "spectrum_in_db.png").string()));

    // Esc saves the data and leaves the set, Esc again closes the project; the project opened
    // again shows the next measurement of the spectrum in dB.
    Press(gui::VK_ESCAPE);
    ASSERT_FALSE(screen->HasGraphWnd());
    for (int i = 0; i < 4 && screen->GetMainListId() != 2; ++i)
        Press(gui::VK_ESCAPE);
    ASSERT_EQ(screen->GetMainListId(), 2) << "not back on the project list";
    ASSERT_EQ(screen->GetData().GetActualSet(), nullptr);
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"S1");
    Press(gui::VK_RIGHT);
    ASSERT_TRUE(Analyser()->HasGraphWnd());
    ended.Reset();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(ended.Wait(STORY_WAIT_MS)) << "the second run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    decibels("after the project was opened again");
    EXPECT_TRUE(driver.Snapshot(Analyser()->GetGraphWnd()->WindowRect())
                    .SavePng((pictures / "spectrum_in_db_reopened.png").string()));
}

}  // namespace
