// The analyser screen: the project list of 500 projects built (folder listing, each project's
// summary, root, lock and notes, the rows), the largest spectrum value over 1,000 stored blocks
// of 3,200 lines read through a clone of the buffer, the measuring tick without graphs to draw
// (goal: 5 ms), and the continuous-saving folder switch of a set of 8 measurements with the
// engine's modules held (goal: 20 ms). The recorder's list of 1,000 records (goal: within 1 s),
// beside the bare scan of the recorder folder that it starts with.
#include "BenchDisplay.hpp"

#include "apps/RecorderCommands.hpp"
#include "apps/ScreenModulAnalyser.hpp"
#include "apps/ScreenModulRecorder.hpp"
#include "buffers/BlockHeader.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/IntervalClock.hpp"
#include "buffers/RunupChecker.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/MeasCountDown.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "projects/AnalyzerData.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "projects/ProjectRecorder.hpp"
#include "settings/DataType.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/MySelectDlg.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path MakeBenchFolder(const char* name)
{
    const fs::path folder = fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void BM_ProjectListOf500(benchmark::State& state)
{
    const fs::path root = MakeBenchFolder("km7_apps_bench_list");
    InitPaths(platform::Utf8ToWide(root.string()), root / "bin" / "vibdesk");
    const fs::path apps = fs::path(platform::WideToUtf8(GetPaths().analyserFolder));
    for (int i = 0; i < 500; ++i) {
        k6120::ProjectAnalyser project;
        k6120::MeasDefinition top;
        top.id = 1;
        top.parentId = 1;
        top.content.itemKind = static_cast<std::uint32_t>(i % 3);
        top.SetName("Top", 0);
        project.AppendRecord(std::make_unique<k6120::MeasDefinition>(top));
        char name[32];
        std::snprintf(name, sizeof name, "Project %03d", i);
        fs::create_directories(apps / name);
        project.SaveTo(GetPaths().analyserFolder, platform::Utf8ToWide(name));
    }
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        ScreenModulAnalyser screen(ANALYSER_APP);
        screen.Create(&main);
        for (auto _ : state) {
            screen.ShowProjectList();
            benchmark::DoNotOptimize(screen.GetMainList());
        }
        state.SetItemsProcessed(state.iterations() * 500);
    }
    main.DestroyWindow();
    gui::Ui::Stop();
    fs::remove_all(root);
}
BENCHMARK(BM_ProjectListOf500)->Unit(benchmark::kMillisecond);

// 1,000 records in the recorder folder as the instrument keeps them: each a folder with its
// header, most with recorded data, every tenth with notices (the row's mark).
fs::path MakeRecorderFolder(const char* name)
{
    const fs::path root = MakeBenchFolder(name);
    InitPaths(platform::Utf8ToWide(root.string()), root / "bin" / "vibdesk");
    const std::wstring folder = GetPaths().recorderFolder;
    fs::create_directories(fs::path(platform::WideToUtf8(folder)));
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 2 == 0 ? "Record %04d" : "record %04d", i);
        k6120::CreateRecorderProject(folder, platform::Utf8ToWide(name));
        const fs::path record = fs::path(platform::WideToUtf8(folder)) / name;
        if (i % 4 != 0) {
            std::ofstream(record / "data", std::ios::binary) << std::string(4096, '\0');
        }
        if (i % 10 == 0) {
            std::ofstream(record / "notices.txt") << "checked";
        }
    }
    return root;
}

// The record list of the recorder (goal: 1,000 records within 1 s): the folder scanned, the
// names sorted ignoring case, each row with its time and notice mark, the list window filled.
void BM_RecordListOf1000(benchmark::State& state)
{
    const fs::path root = MakeRecorderFolder("km7_apps_bench_records");
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        ScreenModulRecorder screen;
        screen.Create(&main);
        for (auto _ : state) {
            screen.ShowRecordList();
            benchmark::DoNotOptimize(screen.GetBaseList());
        }
        state.SetItemsProcessed(state.iterations() * 1000);
    }
    main.DestroyWindow();
    gui::Ui::Stop();
    fs::remove_all(root);
}
BENCHMARK(BM_RecordListOf1000)->Unit(benchmark::kMillisecond);

// Baseline: only the scan of the same folder (names, times, notices), without the list window.
void BM_RecordFolderScanOf1000(benchmark::State& state)
{
    const fs::path root = MakeRecorderFolder("km7_apps_bench_scan");
    for (auto _ : state) {
        benchmark::DoNotOptimize(recorder::ListRecords(GetPaths().recorderFolder));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    fs::remove_all(root);
}
BENCHMARK(BM_RecordFolderScanOf1000)->Unit(benchmark::kMillisecond);

void BM_MaxSpectrumValueOver1000Blocks(benchmark::State& state)
{
    constexpr std::int32_t LINES = 3200;
    constexpr int BLOCKS = 1000;
    const fs::path folder = MakeBenchFolder("km7_apps_bench_spectrum");
    const std::wstring wide = platform::Utf8ToWide(folder.string());
    k6120::MeasDefinition definition = k6120::MeasDefinition::Default();
    definition.id = 7;
    definition.content.itemKind = k6120::ItemContent::MEASUREMENT;
    definition.content.settings.definition.dataType = k6120::DATA_TYPE_TIME;
    definition.content.settings.definition.LoadKindDefaults();
    definition.content.settings.definition.block.time.numSamples = LINES;
    std::FILE* empty = std::fopen((folder / "Data_00007.bin").string().c_str(), "wb");
    if (empty != nullptr) {
        std::fclose(empty);
    }
    std::unique_ptr<k6120::DataBuffer> buffer = k6120::DataBuffer::Create(&definition, nullptr);
    buffer->OpenDataFile(wide, wide);
    buffer->Resize(LINES);
    for (int block = 0; block < BLOCKS; ++block) {
        double* values = buffer->GetMainArray();
        for (int i = 0; i < LINES; ++i) {
            values[i] = static_cast<double>((i * 31 + block * 7) % 1000);
        }
        k6120::BlockHeader header;
        header.Init();
        header.pointId = 7;
        header.timeStamp = 133500000000000000ULL + 10'000'000ULL * static_cast<std::uint64_t>(block);
        header.startTime = header.timeStamp;
        header.lineCount = LINES;
        buffer->SetBlockHeader(header, true, true);
    }
    buffer->OpenDataFile(wide, wide);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MaxSpectrumValueOf(*buffer));
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS);
    state.SetBytesProcessed(state.iterations() * BLOCKS * LINES * 8);
    buffer.reset();
    fs::remove_all(folder);
}
BENCHMARK(BM_MaxSpectrumValueOver1000Blocks)->Unit(benchmark::kMillisecond);

// One tick of a running measurement with nothing to draw: four modules' progress read and
// composed, the count-down bar stepped, the continuous-saving clock asked.
void BM_MeasuringTickWithoutDrawing(benchmark::State& state)
{
    const fs::path root = MakeBenchFolder("km7_apps_bench_tick");
    InitPaths(platform::Utf8ToWide(root.string()), root / "bin" / "vibdesk");
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        ScreenModulAnalyser screen(RUNUP_APP);
        screen.Create(&main);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (int i = 0; i < 4; ++i) {
            states.push_back(MakeStatusProgressSource(std::make_shared<InstrumentStatus>()));
        }
        AcqCoreGuiUtils::Open(std::move(states), true, true);
        globals.minimalMeasCountDownGlobal = 0;
        MeasCountDown::SetForTest(600.0, 0);
        screen.ShowMeasCountDown();
        k6120::GetIntervalClock().Start(true, 1ull << 30, k6120::IntervalClock::TICKS_PER_MINUTE, false);
        std::int32_t elapsed = 0;
        for (auto _ : state) {
            MeasCountDown::SetForTest(600.0, ++elapsed % 600);
            screen.OnMeasuringTick();
        }
        k6120::GetIntervalClock().Start(false, 0, 0, false);
        AcqCoreGuiUtils::Close();
    }
    main.DestroyWindow();
    gui::Ui::Stop();
    fs::remove_all(root);
}
BENCHMARK(BM_MeasuringTickWithoutDrawing)->Unit(benchmark::kMicrosecond);

// A run-up project "Runup" with one point of 8 spectra in the app's folder, opened with its
// point's set, and an engine to hold: the scene of a cut of continuous saving.
struct FolderSwitchScene {
    fs::path root;
    k6120::AnalyzerData data;
    AcqCore engine;
    bool ready = false;

    FolderSwitchScene()
    {
        root = MakeBenchFolder("km7_apps_bench_switch");
        InitPaths(platform::Utf8ToWide(root.string()), root / "bin" / "vibdesk");
        const std::wstring folder = GetPaths().runupFolder;
        fs::create_directories(fs::path(platform::WideToUtf8(folder)) / "Runup");
        std::int32_t point = -1;
        {
            k6120::ProjectAnalyser project;
            k6120::MeasDefinition top;
            k6120::MeasDefinition::MakeMeasuringPlace(top);
            top.id = 1;
            top.parentId = 1;
            top.content.itemKind = k6120::ProjectAnalyser::LEVEL_POINT;
            top.SetName("Fan", 0);
            project.AppendRecord(std::make_unique<k6120::MeasDefinition>(top));
            point = 1;
            for (int i = 0; i < 8; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "m%d", i);
                k6120::MeasDefinition* created = nullptr;
                project.InsertItem(point, -1, name, 0, true, &created);
                if (created == nullptr) {
                    continue;
                }
                k6120::MeasDefinition record(*created);
                record.content.settings.definition.dataType = k6120::DATA_TYPE_SPEC;
                record.content.settings.definition.LoadKindDefaults();
                project.UpdateRecord(record, true);
            }
            project.SaveTo(folder, L"Runup");
        }
        int code = 0;
        std::vector<std::wstring> errors;
        AcqCore::ErrorList engineErrors;
        ready = data.OpenActualProject(folder, L"Runup", code, errors) && data.OpenPointSet(point) &&
                engine.Init(engineErrors, L"Fan", nullptr);
        k6120::runupChecker.Enable(true);
    }
    ~FolderSwitchScene()
    {
        data.StopContinuousSaving();
        k6120::runupChecker.Enable(false);
        data.CloseActualProject();
        fs::remove_all(root);
    }
};

// A whole cut of continuous saving: the next trend folder with its project made, the set's 8 data
// files moved into it while the engine's modules are held, the finished folder's project saved.
void BM_FolderSwitch(benchmark::State& state)
{
    FolderSwitchScene scene;
    if (!scene.ready) {
        state.SkipWithError("the run-up project did not open");
        return;
    }
    k6120::IntervalClock clock;
    const std::uint64_t period = static_cast<std::uint64_t>(k6120::IntervalClock::TICKS_PER_MINUTE);
    std::uint64_t time = 133500000000000000ULL;
    clock.Start(true, 1ull << 30, static_cast<std::int64_t>(period), false);
    clock.Update(time);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SwitchContinuousSavingFolder(scene.engine, scene.data, clock, true));
        time += period;
        clock.Advance(time);
    }
}
BENCHMARK(BM_FolderSwitch)->Unit(benchmark::kMillisecond);

// The part of a cut that holds the engine's modules (goal: at most 20 ms): the 8 data files
// closed and opened in the prepared folder. Making the folder and saving the projects, before
// and after the hold, are not timed.
void BM_FolderSwitchUnderLockAll(benchmark::State& state)
{
    FolderSwitchScene scene;
    if (!scene.ready) {
        state.SkipWithError("the run-up project did not open");
        return;
    }
    std::uint64_t time = 133500000000000000ULL;
    for (auto _ : state) {
        state.PauseTiming();
        k6120::runupChecker.SetSplitTime(platform::FileTime{time});
        time += static_cast<std::uint64_t>(k6120::IntervalClock::TICKS_PER_MINUTE);
        scene.data.PrepareContinuousSavingCut(true);
        state.ResumeTiming();
        scene.engine.LockAll();
        scene.data.CutContinuousSaving();
        scene.engine.UnlockAll();
        state.PauseTiming();
        scene.data.FinishContinuousSavingCut();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FolderSwitchUnderLockAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
