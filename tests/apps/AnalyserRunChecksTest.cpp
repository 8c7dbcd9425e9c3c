#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/IntervalClock.hpp"
#include "buffers/MeasuringFlags.hpp"
#include "buffers/RunupChecker.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/KM7Device.hpp"
#include "graphs/CGraphStatic.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/RecordFileList.hpp"
#include "jobs/MeasurementSet.hpp"
#include "jobs/RecordProcessor.hpp"
#include "projects/AnalyzerData.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenModul.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceGenerator.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/DlgSelect.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/ProgresBar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

// Bounded waits: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t RUN_CHECKS_WAIT_MS = 30'000;

// Steps the user interface until the condition holds or the bounded wait is over.
bool RunChecksStepUntil(gui::test::Driver& driver, const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RUN_CHECKS_WAIT_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        driver.Advance(125);
    }
    return true;
}

// A stored record of module 1 with the module's channels; what it plays comes from the source
// the test registers for records.
class FakeRecord : public ModuleRecordFile {
public:
    explicit FakeRecord(std::wstring name) : m_name(std::move(name)) {}
    std::uint64_t GetBlockCount() const override { return 10; }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return m_folder; }
    const std::wstring& GetName() const override { return m_name; }
    std::wstring GetFileName() const override { return m_name; }
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return &m_ac[c % 4]; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t c) override { return &m_dc[c % 4]; }
    k6120::TachoSettings* GetTacho() override { return &m_tacho; }
    bool IsAcChannelOn(std::uint32_t) const override { return true; }
    bool IsAtStart() const override { return true; }
    bool HasFlag() const override { return false; }

private:
    std::wstring m_folder = L"records";
    std::wstring m_name;
    std::array<k6120::SensorSettings, 4> m_ac{};
    std::array<k6120::DcSensorSettings, 4> m_dc{};
    k6120::TachoSettings m_tacho{};
};

std::uintmax_t BytesUnder(const fs::path& folder)
{
    std::uintmax_t bytes = 0;
    if (!fs::exists(folder))
        return 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

// A project "Plant" (L2 "Plant", L1 "Line A", set "S1" with a spectrum on channel 1) in
// the app's folder, measured on the generator (a 25 Hz sine). The battery is what `battery` says;
// the screen's own message boxes are noted and answered with `boxAnswer`, the shell's with OK.
class AnalyserRunChecksTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.askSaveData = false;
        // The generator's blocks as fast as it makes them: minutes of block time in seconds.
        globals.recPlaySpeed = 0;
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L": " + message);
            return BOX_OK;
        });
        apps = RegisterAnalyserApps();
        battery.present = true;
        battery.percent = 80;
        battery.charging = false;
        battery.onMains = false;
        ASSERT_NO_FATAL_FAILURE(WriteGeneratorFile());
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        ActiveRecordFileList().reset();
        k6120::runupChecker.ResetForTest();
        k6120::GetIntervalClock().Start(false, 0, 0, false);
        CloseWorkRoot();
    }

    // The main window, then the project list of the app.
    void OpenApp(int app, const std::wstring& folder)
    {
        projectFolder = fs::path(platform::WideToUtf8(folder));
        ASSERT_NO_FATAL_FAILURE(WriteProject());
        CKM7Dlg::Options options{false};
        options.powerReader = [this] { return PowerReading{battery, 0}; };
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        ASSERT_NO_FATAL_FAILURE(UseGeneratorModule(10.0f));
        GetInstrument().GetModule(0)->channels.trigger.trig = 0;
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
        dialog->OpenApp(app, L"");
        driver.RunUntilIdle();
        ASSERT_NE(Analyser(), nullptr);
        driver.OnIdle([this] {
            widgets::CMsgDlg* box = FindIn<widgets::CMsgDlg>(dialog.get());
            if (box == nullptr || box == lastBox)
                return false;
            lastBox = box;
            shown.push_back(box->HeadingText() + L": " + box->MessageText());
            box->EndModalLoop(static_cast<int>(boxAnswer));
            return true;
        });
    }
    // From the project list into the graphs of "S1".
    void OpenSet()
    {
        widgets::MySelectDlg* list = Analyser()->GetMainList();
        ASSERT_NE(list, nullptr);
        list->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser()->GetMainList(), nullptr);
        Analyser()->GetMainList()->SelectByText(L"S1");
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
        shown.clear();
    }
    void WriteProject()
    {
        km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line A");
        const std::int32_t set = plant.Add(line, "S1");
        const std::int32_t spectrum = plant.Add(set, "spectrum");
        {
            k6120::MeasDefinition machine(*plant.Project().GetRecord(line));
            machine.content.machineFlag = machineSpeedMode;
            plant.Project().UpdateRecord(machine, true);
            k6120::MeasDefinition point(*plant.Project().GetRecord(set));
            point.content.channels.diameter.value = pointDiameter.GetValue();
            point.content.channels.diameter.unit = pointDiameter.GetUnit();
            point.content.channels.routeTrigMode = pointRouteTrigMode;
            plant.Project().UpdateRecord(point, true);
        }
        if (withRecord) {
            k6120::MeasDefinition record(*plant.Project().GetRecord(plant.Add(set, "record")));
            k6120::DataCellTypeParam& settings = record.content.settings.definition;
            settings.dataType = k6120::DATA_TYPE_RECORD;
            settings.baseDataType = k6120::DATA_TYPE_RECORD;
            settings.LoadKindDefaults();
            settings.block.record.signalSource.acEnabled = {1, 0, 0, 0};
            plant.Project().UpdateRecord(record, true);
        }
        k6120::MeasDefinition record(*plant.Project().GetRecord(spectrum));
        k6120::DataCellTypeParam& settings = record.content.settings.definition;
        settings.dataType = k6120::DATA_TYPE_SPEC;
        settings.LoadKindDefaults();
        settings.block.spectrum.lines = 12800;
        settings.block.spectrum.range = 12800.0f;
        settings.block.spectrum.numAvg = 4;
        settings.block.spectrum.channel = 0;
        settings.block.spectrum.unit = k6120::UNIT_MM_S;
        plant.Project().UpdateRecord(record, true);
        ASSERT_EQ(plant.Save(projectFolder, "Plant"), 0);
    }
    void WriteGeneratorFile()
    {
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        km7test::WriteAllText(folder / "sine25.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 100.0, \"freq\": 25.0, \"phase\": 0}}");
    }

    template <class T>
    static T* FindIn(gui::Window* root)
    {
        if (root == nullptr)
            return nullptr;
        for (gui::Window* child = root->FirstChild(); child != nullptr; child = child->NextSibling()) {
            if (auto* found = dynamic_cast<T*>(child))
                return found;
            if (T* deeper = FindIn<T>(child))
                return deeper;
        }
        return nullptr;
    }
    std::string Shown() const
    {
        std::string text;
        for (const auto& s : shown)
            text += "\n  box: " + platform::WideToUtf8(s);
        return text;
    }
    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    k6120::DataBuffer* Spectrum()
    {
        const k6120::MeasurementSet* set = Analyser()->GetData().GetActualSet();
        return set != nullptr && !set->GetBuffers().empty() ? set->GetBuffers().front().get() : nullptr;
    }
    // START, then the run's end by itself.
    void MeasureToTheEnd()
    {
        ended.Reset();
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Analyser()->IsBusy() || ended.Wait(0)) << "the engine did not start" << Shown();
        ASSERT_TRUE(ended.Wait(RUN_CHECKS_WAIT_MS)) << "the run did not end";
        driver.RunUntilIdle();
        driver.Advance(300);
        ASSERT_FALSE(Analyser()->IsBusy());
    }
    void ExpectNoRun()
    {
        driver.Advance(300);
        EXPECT_FALSE(Analyser()->IsBusy());
        EXPECT_EQ(Analyser()->GetEngine(), nullptr);
        EXPECT_FALSE(ended.Wait(0)) << "an engine ran";
        ASSERT_NE(Spectrum(), nullptr);
        EXPECT_FALSE(Spectrum()->IsFilled());
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<std::wstring> shown;
    widgets::CMsgDlg* lastBox = nullptr;
    unsigned boxAnswer = widgets::MB_OK;
    platform::BatteryStatus battery;
    fs::path projectFolder;
    // What the project written by OpenApp holds beside the spectrum: the speed mode of "Line A",
    // the diameter of "S1" (none: no unit) and a record measurement in "S1".
    std::uint8_t machineSpeedMode = 0;
    k6120::ValueWithUnit pointDiameter;
    bool withRecord = false;
    // The route trigger mode of "S1": 1 measures the point as a multi-record in the route app.
    std::uint8_t pointRouteTrigMode = 0;
};

// A battery at the low mark asks before the run: Stop Meas keeps the engine from being built,
// Continue measures. A charged battery asks nothing.
TEST_F(AnalyserRunChecksTest, ALowBatteryAsksBeforeTheRun)
{
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());

    battery.percent = 3;
    boxAnswer = widgets::MB_STOP_MEAS;
    Press(gui::VK_RETURN);
    ASSERT_EQ(shown, std::vector<std::wstring>{L"Battery Low: "});
    ExpectNoRun();

    shown.clear();
    boxAnswer = widgets::MB_CONTINUE;
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Battery Low: "});
    EXPECT_TRUE(Spectrum()->IsFilled());

    shown.clear();
    battery.percent = 60;
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    EXPECT_TRUE(shown.empty());
}

// Something else measuring on the instrument refuses the run with its reason; nothing is read.
TEST_F(AnalyserRunChecksTest, ABusyInstrumentRefusesTheRunWithItsReason)
{
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    {
        auto busy = InstrumentBusyReason().Register([] { return std::wstring(L"The online monitoring measures."); });
        Press(gui::VK_RETURN);
        EXPECT_EQ(shown, std::vector<std::wstring>{L"Error: The online monitoring measures."});
        ExpectNoRun();
    }
    shown.clear();
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Spectrum()->IsFilled());
}

// With the "txt export" switch off the files of an earlier export stay; with it on the folder is
// made afresh at the start. A folder that cannot be made keeps the run from starting.
TEST_F(AnalyserRunChecksTest, TheTextExportFolderIsMadeAfreshOnlyWithItsSwitch)
{
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    const fs::path txt(platform::WideToUtf8(TextExportFolder()));
    EXPECT_EQ(txt, fs::path(platform::WideToUtf8(GetPaths().dataFolder)) / "txt");

    fs::create_directories(txt);
    km7test::WriteAllText(txt / "old run.txt", "1 2 3\n");
    globals.txtExport = false;
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    EXPECT_TRUE(fs::exists(txt / "old run.txt")) << "an earlier export was deleted with the export off";

    km7test::WriteAllText(txt.parent_path() / "unrelated.txt", "kept\n");
    fs::create_directories(txt);
    km7test::WriteAllText(txt / "old run.txt", "1 2 3\n");
    globals.txtExport = true;
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    ASSERT_TRUE(fs::is_directory(txt));
    EXPECT_TRUE(fs::is_empty(txt)) << "the earlier run's export was kept";
    EXPECT_TRUE(fs::exists(txt.parent_path() / "unrelated.txt"));
    EXPECT_TRUE(shown.empty());

    // A file where the folder belongs: the folder cannot be made, the run does not start.
    fs::remove_all(txt);
    km7test::WriteAllText(txt, "in the way\n");
    Spectrum()->Clear();
    shown.clear();
    ended.Reset();
    Press(gui::VK_RETURN);
    EXPECT_FALSE(shown.empty()) << "the failure was not shown";
    ExpectNoRun();
}

// The trend folders under a project folder with their split times (the last 23 characters of
// the name: year to milliseconds), oldest first.
std::vector<std::pair<fs::path, std::uint64_t>> TrendFolders(const fs::path& project)
{
    std::vector<std::pair<fs::path, std::uint64_t>> folders;
    if (!fs::exists(project))
        return folders;
    for (const auto& entry : fs::directory_iterator(project)) {
        const std::string name = entry.path().filename().string();
        platform::SystemTime t{};
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
        if (!entry.is_directory() || name.size() < 23 ||
            std::sscanf(name.c_str() + name.size() - 23, "%4d_%2d_%2d_%2d_%2d_%2d_%3d", &year, &month, &day, &hour,
                        &minute, &second, &ms) != 7)
            continue;
        t.wYear = static_cast<std::uint16_t>(year);
        t.wMonth = static_cast<std::uint16_t>(month);
        t.wDay = static_cast<std::uint16_t>(day);
        t.wHour = static_cast<std::uint16_t>(hour);
        t.wMinute = static_cast<std::uint16_t>(minute);
        t.wSecond = static_cast<std::uint16_t>(second);
        t.wMilliseconds = static_cast<std::uint16_t>(ms);
        platform::FileTime ticks;
        if (platform::SystemTimeToFileTime(t, ticks))
            folders.emplace_back(entry.path(), ticks.ticks);
    }
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return folders;
}

// A run-up run saves continuously on the module's own block times: the first block opens a trend
// folder, each minute of blocks the next, while the engine's modules measure on; the count-down
// bar counts the run. The generator's blocks are no time of day, so each folder's name carries
// the time it was made before the block time that cut it. The end closes the last folder and
// switches the saving off.
TEST_F(AnalyserRunChecksTest, ARunupRunSavesIntoOneTrendFolderPerMinuteOfBlocks)
{
    globals.minimalMeasCountDownGlobal = 0;
    globals.minimalMeasCountDownGraph = 0;
    instrumentConfig.runupGlobals.maxMemorySize = 10000;
    instrumentConfig.runupGlobals.timeUnit = 2;
    instrumentConfig.runupGlobals.length = 1;
    ASSERT_NO_FATAL_FAILURE(OpenApp(RUNUP_APP, GetPaths().runupFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    k6120::IntervalClock& clock = k6120::GetIntervalClock();
    const fs::path plant = projectFolder / "Plant";

    ended.Reset();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->IsBusy()) << "the run-up run did not start" << Shown();
    EXPECT_TRUE(clock.IsEnabled());
    EXPECT_TRUE(k6120::runupChecker.IsEnabled());
    EXPECT_NE(dynamic_cast<widgets::MeasCountDownWnd*>(Analyser()->GetProgressBar()), nullptr)
        << "no count-down bar";

    // Three folders with blocks: the first two are closed.
    const auto foldersWithData = [&] {
        const auto folders = TrendFolders(plant);
        return std::count_if(folders.begin(), folders.end(),
                             [](const auto& f) { return BytesUnder(f.first / "data") > 0; });
    };
    ASSERT_TRUE(RunChecksStepUntil(driver, [&] { return foldersWithData() >= 3; }))
        << "trend folders with blocks: " << foldersWithData() << Shown();
    const auto closed = TrendFolders(plant);
    const std::uintmax_t firstBytes = BytesUnder(closed.front().first / "data");
    driver.Advance(500);
    EXPECT_EQ(BytesUnder(closed.front().first / "data"), firstBytes) << "a closed folder still grows";

    Press(gui::VK_ESCAPE);
    ASSERT_TRUE(ended.Wait(RUN_CHECKS_WAIT_MS)) << "the run did not stop";
    driver.RunUntilIdle();
    driver.Advance(300);
    EXPECT_FALSE(Analyser()->IsBusy());
    EXPECT_FALSE(clock.IsEnabled());
    EXPECT_FALSE(k6120::runupChecker.IsEnabled());
    EXPECT_FALSE(k6120::runupChecker.HasError());
    EXPECT_EQ(Analyser()->GetProgressBar(), nullptr);
    EXPECT_FALSE(fs::exists(plant / "data")) << "blocks went to the project's own data folder";

    const auto folders = TrendFolders(plant);
    ASSERT_GE(folders.size(), 3u);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto& [folder, split] = folders[i];
        SCOPED_TRACE(folder.filename().string());
        EXPECT_EQ(folder.filename().string().size(), 47u) << "not named with two time stamps";
        EXPECT_TRUE(fs::exists(folder / "script"));
        EXPECT_GT(BytesUnder(folder / "data"), 0u) << "a folder without blocks was kept";
        // Cuts fall on whole minutes of block time after the first block (a mark passed while a
        // cut waited for the screen is skipped, not queued).
        if (i > 0) {
            const std::uint64_t step = split - folders[i - 1].second;
            EXPECT_GT(step, 0u);
            EXPECT_EQ(step % static_cast<std::uint64_t>(k6120::IntervalClock::TICKS_PER_MINUTE), 0u);
        }
    }
    // The stopped saving writes nothing more.
    const std::uintmax_t total = BytesUnder(plant);
    driver.Advance(500);
    EXPECT_EQ(BytesUnder(plant), total);
}

// A continuous run stops by itself once the disc has no room left for its readings.
TEST_F(AnalyserRunChecksTest, AFullDiscStopsAContinuousRun)
{
    ASSERT_NO_FATAL_FAILURE(OpenApp(RUNUP_APP, GetPaths().runupFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    bool full = false;
    auto space = GetAcqCoreGuiHooks().FreeDiscSpace.Register(
        [&full] { return std::optional<std::uint64_t>(full ? 100ull << 20 : 100ull << 30); });

    ended.Reset();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->IsBusy()) << "the run-up run did not start" << Shown();
    driver.Advance(500);
    EXPECT_TRUE(Analyser()->IsBusy()) << "a continuous run ended with room on the disc";
    // The end says "Not enough space" in a box; the engine's end message reaches the screen while
    // the box is open.
    driver.OnIdle([this] {
        widgets::CMsgDlg* box = FindIn<widgets::CMsgDlg>(dialog.get());
        if (box == nullptr || box == lastBox)
            return false;
        lastBox = box;
        shown.push_back(box->HeadingText() + L": " + box->MessageText());
        Analyser()->OnMeasurementEnd();
        box->EndModalLoop(static_cast<int>(widgets::MB_OK));
        return true;
    });
    full = true;
    ASSERT_TRUE(RunChecksStepUntil(driver, [this] { return !Analyser()->IsBusy(); })) << "the run went on with a full disc";
    EXPECT_TRUE(ended.Wait(0));
    EXPECT_FALSE(k6120::runupChecker.IsEnabled());
    EXPECT_EQ(shown, std::vector<std::wstring>{L": Not enough space"});
}

// Continuous saving that cannot go on (the next trend folder cannot be made: a file stands where
// the project folder was) stops the run by itself, and its end tells the user what and where; the
// next run starts clean.
TEST_F(AnalyserRunChecksTest, AContinuousSavingThatFailsStopsTheRunAndIsTold)
{
    instrumentConfig.runupGlobals.maxMemorySize = 10000;
    instrumentConfig.runupGlobals.timeUnit = 2;
    instrumentConfig.runupGlobals.length = 1;
    ASSERT_NO_FATAL_FAILURE(OpenApp(RUNUP_APP, GetPaths().runupFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    const fs::path plant = projectFolder / "Plant";
    ended.Reset();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->IsBusy()) << "the run-up run did not start" << Shown();
    ASSERT_TRUE(RunChecksStepUntil(driver, [&] { return !TrendFolders(plant).empty(); })) << "no trend folder" << Shown();
    // The open data files go on in the moved folder; the next cut finds a file in its place.
    fs::rename(plant, projectFolder / "Plant.moved");
    km7test::WriteAllText(plant, "not a folder");
    ASSERT_TRUE(RunChecksStepUntil(driver, [this] { return !Analyser()->IsBusy(); })) << "the run went on" << Shown();
    ASSERT_TRUE(ended.Wait(RUN_CHECKS_WAIT_MS));
    driver.Advance(300);
    ASSERT_EQ(shown.size(), 1u) << Shown();
    const std::wstring& box = shown[0];
    EXPECT_EQ(box.rfind(L"Error: ", 0), 0u) << platform::WideToUtf8(box);
    EXPECT_NE(box.find(L"Directory not created"), std::wstring::npos) << platform::WideToUtf8(box);
    EXPECT_NE(box.find(platform::Utf8ToWide(plant.string())), std::wstring::npos) << platform::WideToUtf8(box);
    EXPECT_FALSE(k6120::runupChecker.HasError());
    EXPECT_FALSE(k6120::IsStopMeasuringRequested());
    EXPECT_TRUE(k6120::ContinuousSavingFailure().empty());
}

// The end message of an engine that is gone (the tick found it ended and the screen started the
// next run before the message came) does not end the run that measures now.
TEST_F(AnalyserRunChecksTest, ALateEndMessageDoesNotEndTheNextRun)
{
    ASSERT_NO_FATAL_FAILURE(OpenApp(RUNUP_APP, GetPaths().runupFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    ended.Reset();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->IsBusy()) << "the run-up run did not start" << Shown();
    dialog->Post(WM_MEASUREMENT_END);
    driver.RunUntilIdle();
    driver.Advance(300);
    EXPECT_TRUE(Analyser()->IsBusy()) << "a late end message ended the run";
    EXPECT_FALSE(ended.Wait(0));

    Press(gui::VK_ESCAPE);
    ASSERT_TRUE(ended.Wait(RUN_CHECKS_WAIT_MS)) << "the run did not stop";
    ASSERT_TRUE(RunChecksStepUntil(driver, [this] { return !Analyser()->IsBusy(); }));
}

// A run over stored records measures the set once per record that opens, saves after each and
// says "Multirecord done" at the end; a record that no longer opens is skipped, not replaced by
// the live inputs.
TEST_F(AnalyserRunChecksTest, ARecordListMeasuresTheSetOncePerRecord)
{
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    std::vector<std::wstring> opened;
    InstrumentHooks hooks = GetInstrument().GetHooks();
    hooks.OpenRecordFile = [&opened](const std::wstring&, const std::wstring& name,
                                     bool) -> std::unique_ptr<ModuleRecordFile> {
        opened.push_back(name);
        return name == L"b" ? nullptr : std::make_unique<FakeRecord>(name);
    };
    auto instrumentHooks = GetInstrument().SetHooks(hooks);
    // The records play the generator's sine.
    auto records = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Record),
                                                 [](ModuleSlot&) { return std::make_unique<SignalSourceGenerator>(); });
    int ends = 0;
    auto post = AcqCore::EngineEndedHook().Get();
    auto counting = AcqCore::EngineEndedHook().Register([post, &ends] {
        ++ends;
        post();
    });
    const fs::path dataFile = projectFolder / "Plant" / "data";

    Analyser()->StartRecordFileRun(std::make_unique<RecordFileList>(GetInstrument(), L"records",
                                                                    std::vector<std::wstring>{L"c", L"b", L"a"}));
    ASSERT_TRUE(RunChecksStepUntil(driver, [this] { return !shown.empty(); })) << "the run over the records did not end";
    driver.Advance(300);
    EXPECT_EQ(shown, std::vector<std::wstring>{L": Multirecord done"});
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(Analyser()->IsBusy());
    EXPECT_EQ(ActiveRecordFileList(), nullptr);
    EXPECT_GT(BytesUnder(dataFile), 0u) << "the readings were not saved";
    EXPECT_FALSE(Analyser()->GetData().IsActualSetModified());

    // A start the user declines does not go on with the other records.
    shown.clear();
    opened.clear();
    battery.percent = 3;
    boxAnswer = widgets::MB_STOP_MEAS;
    Analyser()->StartRecordFileRun(std::make_unique<RecordFileList>(GetInstrument(), L"records",
                                                                    std::vector<std::wstring>{L"a", L"c"}));
    driver.Advance(300);
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Battery Low: "});
    EXPECT_EQ(opened, std::vector<std::wstring>{L"a"});
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(ActiveRecordFileList(), nullptr);
}

// A route point whose route trigger mode is 1 is measured as a multi-record: its modules start a
// reading whenever one is done, the run goes on until the user stops it, every reading is saved
// as it comes into the route's own data folder, and its graphs offer trends. The point keeps its
// mode after the run. A point without it is read once and offers no trends.
TEST_F(AnalyserRunChecksTest, ARouteMultiRecordPointMeasuresUntilStoppedAndShowsTrends)
{
    struct Case {
        const char* name;
        std::uint8_t routeTrigMode;
        bool multiRecord;
    };
    const Case cases[] = {{"route trigger mode 1", 1, true}, {"route trigger mode 0", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointRouteTrigMode = c.routeTrigMode;
        globals.routeSave = true;
        globals.routeGraphVisibility = true;
        globals.routeForward = false;
        ASSERT_NO_FATAL_FAILURE(OpenApp(ROUTE_APP, GetPaths().routeFolder));
        k6120::IntervalClock& clock = k6120::GetIntervalClock();
        const fs::path data = projectFolder / "Plant" / "data";
        const auto showsTrends = [this] {
            const auto ask = k6120::GraphWindowShowsTrends().Get();
            return ask != nullptr && ask(Analyser()->GetGraphWnd());
        };
        // The route, its machine, and Enter on the point: its graphs open and its reading starts.
        widgets::MySelectDlg* list = Analyser()->GetMainList();
        ASSERT_NE(list, nullptr);
        list->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser()->GetMainList(), nullptr);
        Analyser()->GetMainList()->SelectByText(L"S1");
        ended.Reset();
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Analyser()->IsBusy() || ended.Wait(0)) << "the engine did not start" << Shown();
        ASSERT_TRUE(Analyser()->HasGraphWnd());
        EXPECT_EQ(Analyser()->GetData().ShowsTrends(), c.multiRecord);
        EXPECT_EQ(showsTrends(), c.multiRecord);
        EXPECT_EQ(GetInstrument().GetModule(0)->startMode, c.multiRecord ? 1 : 0);
        if (c.multiRecord) {
            EXPECT_TRUE(clock.IsEnabled());
            EXPECT_TRUE(k6120::runupChecker.IsEnabled());
            // Readings follow one another and reach the disc while the run goes on.
            ASSERT_TRUE(RunChecksStepUntil(driver, [&] { return BytesUnder(data) > 0; })) << "nothing saved" << Shown();
            ASSERT_TRUE(Analyser()->IsBusy()) << "the multi-record run ended by itself";
            // The status line counts the readings of the continual saving.
            ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
            EXPECT_EQ(AcqCoreGuiUtils::Get()->GetStatusLine().rfind(L"Continual Saving;", 0), 0u)
                << platform::WideToUtf8(AcqCoreGuiUtils::Get()->GetStatusLine());
            const std::uintmax_t during = BytesUnder(data);
            ASSERT_TRUE(RunChecksStepUntil(driver, [&] { return BytesUnder(data) > during; })) << "the saving stopped";
            Press(gui::VK_ESCAPE);
            ASSERT_TRUE(ended.Wait(RUN_CHECKS_WAIT_MS)) << "the run did not stop";
            driver.RunUntilIdle();
            driver.Advance(300);
        } else {
            EXPECT_FALSE(clock.IsEnabled());
            EXPECT_FALSE(k6120::runupChecker.IsEnabled());
            ASSERT_TRUE(ended.Wait(RUN_CHECKS_WAIT_MS)) << "a single reading did not end by itself";
            driver.RunUntilIdle();
            driver.Advance(300);
        }
        EXPECT_FALSE(Analyser()->IsBusy());
        EXPECT_FALSE(clock.IsEnabled());
        EXPECT_FALSE(k6120::runupChecker.IsEnabled());
        EXPECT_FALSE(k6120::runupChecker.HasError());
        EXPECT_GT(BytesUnder(data), 0u) << "the reading was not saved";
        EXPECT_TRUE(TrendFolders(projectFolder / "Plant").empty()) << "a route point saves into its own folder";
        const k6120::MeasDefinition* point = Analyser()->GetData().GetActualSetPoint();
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->content.channels.routeTrigMode, c.routeTrigMode) << "the run changed the point's mode";
        EXPECT_EQ(Analyser()->GetData().ShowsTrends(), c.multiRecord);

        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        driver.RunUntilIdle();
        fs::remove_all(projectFolder / "Plant");
        shown.clear();
        lastBox = nullptr;
    }
}

// The switch itself does nothing until the clock is due, and leaves it acknowledged after.
TEST_F(AnalyserRunChecksTest, TheFolderSwitchWaitsForTheClock)
{
    ASSERT_NO_FATAL_FAILURE(OpenApp(RUNUP_APP, GetPaths().runupFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"S1", nullptr));
    k6120::IntervalClock clock;
    k6120::AnalyzerData& data = Analyser()->GetData();
    k6120::runupChecker.Enable(true);

    EXPECT_FALSE(SwitchContinuousSavingFolder(engine, data, clock, true)) << "stopped clock";
    clock.Start(true, 1u << 20, k6120::IntervalClock::TICKS_PER_MINUTE, false);
    EXPECT_FALSE(SwitchContinuousSavingFolder(engine, data, clock, true)) << "no block yet";
    const std::uintmax_t before = BytesUnder(projectFolder / "Plant");

    const platform::FileTime t = platform::GetSystemTimeAsFileTime();
    clock.Update(t.ticks);
    ASSERT_TRUE(SwitchContinuousSavingFolder(engine, data, clock, true));
    EXPECT_FALSE(clock.IsFired());
    const fs::path folder = projectFolder / "Plant" /
                            platform::WideToUtf8(k6120::AnalyzerData::MakeTrendFolderName(t, false, platform::GetLocalTime()));
    EXPECT_TRUE(fs::is_directory(folder / "data"));
    EXPECT_FALSE(SwitchContinuousSavingFolder(engine, data, clock, true)) << "switched twice for one cut";
    data.StopContinuousSaving();
    // A folder that got no block is not left behind.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(BytesUnder(projectFolder / "Plant"), before);
}

// A start hands the point's diameter to every module, and its speed in Hz: a linear speed turns
// into rotations through that diameter. The run then leaves the instrument's set-up in the point.
TEST_F(AnalyserRunChecksTest, AStartHandsThePointsDiameterAndSpeedToTheModules)
{
    pointDiameter = k6120::ValueWithUnit(200.0, k6120::UNIT_MM);
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    const ModuleSlot* slot = GetInstrument().GetModule(0);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->channels.diameter.value, 0.0);
    const k6120::MeasDefinition* point = Analyser()->GetData().GetActualSetPoint();
    ASSERT_NE(point, nullptr);
    ASSERT_NE(point->content.channels.acSensors[0].sensitivity, 10.0f) << "the point already held the set-up";

    struct Case {
        const char* name;
        k6120::ValueWithUnit speed;
        double hz;
    };
    const Case cases[] = {
        {"linear speed", k6120::ValueWithUnit(2.0, k6120::UNIT_M_S), 2.0 / (std::numbers::pi * 0.2)},
        {"rotational speed", k6120::ValueWithUnit(1500.0, k6120::UNIT_RPM), 25.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analyser()->GetData().GetSpeedInfo().SetSpeed(c.speed, 0);
        ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
        EXPECT_TRUE(shown.empty()) << Shown();
        EXPECT_TRUE(Spectrum()->IsFilled());
        for (std::uint32_t m = 0; m < GetInstrument().GetModuleCount(); ++m) {
            const ModuleSlot* module = GetInstrument().GetModule(m);
            ASSERT_NE(module, nullptr);
            EXPECT_DOUBLE_EQ(module->channels.diameter.value, 200.0);
            EXPECT_EQ(module->channels.diameter.unit, k6120::UNIT_MM);
            EXPECT_NEAR(module->speed.value, c.hz, c.hz * 1e-9);
        }
    }
    point = Analyser()->GetData().GetActualSetPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->content.channels.acSensors[0].sensitivity, 10.0f) << "the set-up was not stored";
    EXPECT_EQ(point->content.channels.acSensors[0].unit, k6120::UNIT_MM_S);
    EXPECT_DOUBLE_EQ(point->content.channels.diameter.value, 200.0);
}

// Each start names the recording of a record measurement after the measured node and its start
// time, so that the point's second recording does not collide with its first.
TEST_F(AnalyserRunChecksTest, ARecordMeasurementIsNamedAfterTheMeasuredNode)
{
    withRecord = true;
    const auto writer = k6120::RegisterRecordWriter();
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    EXPECT_TRUE(shown.empty()) << Shown();

    std::vector<std::string> names;
    const fs::path records = projectFolder / "Plant" / "records";
    ASSERT_TRUE(fs::is_directory(records)) << "nothing was recorded";
    for (const auto& measurement : fs::directory_iterator(records))
        for (const auto& recording : fs::directory_iterator(measurement.path()))
            names.push_back(recording.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    const std::string prefix = "Plant_Line A_S1_";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind(prefix, 0), 0u);
        // The start time: "%04d_%02d_%02d_%02d_%02d_%02d_%03d".
        EXPECT_EQ(name.size(), prefix.size() + 23);
    }
    EXPECT_NE(names[0], names[1]);
}

// A recording of the set that cannot be made (a file stands where the project's "records" folder
// goes): the end of the run tells the user what and why, in one box.
TEST_F(AnalyserRunChecksTest, ARecordingThatFailsIsToldAtTheEndOfTheRun)
{
    withRecord = true;
    const auto writer = k6120::RegisterRecordWriter();
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    km7test::WriteAllText(projectFolder / "Plant" / "records", "not a folder");
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    ASSERT_EQ(shown.size(), 1u) << Shown();
    EXPECT_EQ(shown[0].rfind(L"Record Error: ", 0), 0u) << platform::WideToUtf8(shown[0]);
    EXPECT_NE(shown[0].find(L"not created"), std::wstring::npos) << platform::WideToUtf8(shown[0]);
    EXPECT_NE(shown[0].find(L"Directory not created"), std::wstring::npos) << platform::WideToUtf8(shown[0]);

    // The next run that records well tells nothing.
    fs::remove(projectFolder / "Plant" / "records");
    shown.clear();
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    EXPECT_TRUE(shown.empty()) << Shown();
}

// A machine that asks for a speed, at a point that holds none: the start reads the speed first
// (the user picks the spectrum's peak), keeps it in the point and then measures by itself with
// that speed; the input mode is settled once, for the measuring engine.
TEST_F(AnalyserRunChecksTest, AMissingSpeedIsReadFirstAndTheRunStartsAfterIt)
{
    machineSpeedMode = 1;
    ASSERT_NO_FATAL_FAILURE(OpenApp(ANALYSER_APP, GetPaths().analyserFolder));
    ASSERT_NO_FATAL_FAILURE(OpenSet());
    std::vector<bool> modeRestarts;
    auto mode = InstrumentModeHook().Register([&modeRestarts](AcqCore&, bool restart) { modeRestarts.push_back(restart); });
    int picks = 0;
    driver.OnIdle([this, &picks] {
        gui::Window* focus = driver.Focus();
        for (gui::Window* w = focus; w != nullptr; w = w->Parent()) {
            if (auto* choice = dynamic_cast<widgets::DlgSelectSpeed*>(w)) {
                ++picks;
                choice->List().Select(0, true);
                driver.Press(gui::VK_RETURN);
                return true;
            }
            if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                shown.push_back(box->HeadingText() + L": " + box->MessageText());
                box->EndModalLoop(static_cast<int>(widgets::MB_OK));
                return true;
            }
        }
        return false;
    });

    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->IsDetecting() || picks > 0) << "no speed step" << Shown();
    EXPECT_FALSE(Spectrum()->IsFilled());
    ASSERT_TRUE(RunChecksStepUntil(driver, [this] { return Spectrum()->IsFilled() && !Analyser()->IsBusy(); }))
        << "the run after the speed step did not end" << Shown();
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(shown.empty()) << Shown();
    EXPECT_NEAR(Analyser()->GetData().GetSpeedInfo().GetSpeedHz().first, 25.0, 0.1)
        << "the read speed was not kept in the point";
    EXPECT_NEAR(GetInstrument().GetModule(0)->speed.value, 25.0, 0.1);
    EXPECT_EQ(modeRestarts, std::vector<bool>{true});

    // With the speed known the next start measures at once.
    modeRestarts.clear();
    ASSERT_NO_FATAL_FAILURE(MeasureToTheEnd());
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(modeRestarts, std::vector<bool>{false});
    driver.OnIdle({});
}

}  // namespace
