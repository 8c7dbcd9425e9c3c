/*
 * Times redraws of a stored trend, alone and on a page with two spectra and a waveform.
 * MakeTrendBuffer writes its readings to a temporary folder through one buffer and opens them
 * through a second, while the other builders fill one block in memory. EnterHistory then sets the
 * shared history state that the trend is drawn against, so it must run before the graphs are
 * refreshed, and each benchmark resets it because both run in one process. Buffers are declared
 * before the graphs that point to them, in an inner scope that ends before gui::Ui::Stop, so
 * graphs go first, then buffers, then the display.
 */
#include "BenchDisplay.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/CGraphStaticWideband.hpp"
#include "graphs/CGraphTime.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

// The overall-value trend graph in history mode over 100,000 stored readings, alone and on a page
// of four graphs (two 25,600-line spectra, a 65,536-sample waveform and the trend) at 1280 × 800,
// each graph refreshed with its buffer's lock held as the screen timer does.
using namespace k6120;

namespace {

constexpr int TREND_POINTS = 100000;
constexpr int LINES = 25600;
constexpr int SAMPLES = 65536;
constexpr std::uint64_t T0 = 133500000000000000ULL;
// Time stamps count units of 100 ns, since 600,000,000 of them make the minute; 100,000 readings
// therefore span 99,999 minutes, about 69 days.
constexpr std::uint64_t READING_STEP = 600000000ULL;  // one minute
constexpr std::uint32_t POINT = 41;

// A folder of its own under the system's temporary folder, removed at the end.
class BenchFolder {
public:
    // The random suffix gives each instance its own folder, so readings left by another run are
    // not picked up as part of this history.
    BenchFolder()
        : m_path(std::filesystem::temp_directory_path() / ("km7_trend_bench_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~BenchFolder()
    {
        // The error_code overload reports failure instead of throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::wstring Wide() const { return platform::Utf8ToWide(m_path.string()); }

private:
    std::filesystem::path m_path;
};

DataCellTypeParam SettingsOf(DataType type)
{
    DataCellTypeParam settings;
    settings.dataType = type;
    settings.baseDataType = type;
    settings.LoadKindDefaults();
    return settings;
}

// 100,000 stored overall values of a slowly rising machine, read back as a history.
std::unique_ptr<DataBuffer> MakeTrendBuffer(const BenchFolder& folder)
{
    // Writer and reader share these settings and the same POINT, so the second buffer opens what
    // the first one stored.
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_WIDEBAND);
    {
        // The inner scope destroys the writer before the reader opens the folder.
        auto writer = MakeDataBuffer(settings, POINT);
        writer->OpenDataFile(folder.Wide(), folder.Wide());
        writer->BeginDataFile(folder.Wide());
        auto& level = dynamic_cast<DataBufferStatic&>(*writer);
        for (int i = 0; i < TREND_POINTS; ++i) {
            // The level climbs from 2.0 to about 3.0 over the run, with a ±0.3 wave repeating
            // about every 628 readings, so values stay between roughly 1.7 and 3.3.
            level.Value() = 2.0 + 1e-5 * i + 0.3 * std::sin(0.01 * i);
            BlockHeader header;
            header.Init();
            header.pointId = POINT;
            header.timeStamp = T0 + static_cast<std::uint64_t>(i) * READING_STEP;
            header.lineCount = 1;
            header.averages = 1;
            writer->SetBlockHeader(header, true, true);
        }
    }
    auto reader = MakeDataBuffer(settings, POINT);
    reader->OpenDataFile(folder.Wide(), folder.Wide());
    reader->GetMeasSettings().extended.statisticsTable = 1;
    return reader;
}

// The shift moves only the phase of the noise floor; the peaks stay on the same lines, so the
// page's two spectra (0.0 and 1.0) differ just in their floor.
std::unique_ptr<DataBuffer> MakeSpectrumBuffer(double shift)
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_SPEC);
    auto buffer = DataBuffer::CreateByType(DATA_TYPE_SPEC, 1, settings);
    buffer->GetLiveSettings() = settings;
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer.get());
    spec->ResizeWith(LINES, 0);
    std::vector<double>& v = spec->Arrays().values;
    for (int i = 0; i < LINES; ++i) {
        v[static_cast<std::size_t>(i)] = 0.01 + 0.004 * std::sin(0.37 * i + shift) + (i % 250 == 25 ? 2.0 / (1 + i / 250) : 0.0);
    }
    BlockHeader header;
    header.lineCount = LINES;
    header.speed = 24.7;
    header.averages = 1;
    buffer->SetBlockHeader(header, false, false);
    return buffer;
}

std::unique_ptr<DataBuffer> MakeTimeBuffer()
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_TIME);
    auto buffer = DataBuffer::CreateByType(DATA_TYPE_TIME, 1, settings);
    buffer->GetLiveSettings() = settings;
    auto* time = dynamic_cast<DataBufferTime*>(buffer.get());
    time->Resize(SAMPLES);
    // Taken after Resize, because resizing a vector can move its storage and leave an earlier
    // reference or pointer to its elements dangling.
    std::vector<double>& v = time->Arrays().arrays[0];
    for (int i = 0; i < SAMPLES; ++i) {
        // About 64 slow cycles with some 1,800 small fast ones on top, so the curve has detail
        // across the whole width.
        v[static_cast<std::size_t>(i)] = 2.0 * std::sin(0.0061 * i) + 0.4 * std::sin(0.173 * i);
    }
    BlockHeader header;
    header.lineCount = SAMPLES;
    header.averages = 1;
    buffer->SetBlockHeader(header, false, false);
    buffer->Recompute();
    return buffer;
}

// History mode over the stored range with the cursor in the middle.
void EnterHistory()
{
    GraphHistoryState& state = GetGraphHistoryState();
    state.historyMode = true;
    state.dataStart = T0;
    // The last reading has index TREND_POINTS - 1, so the range ends exactly on it and not one
    // minute later.
    state.dataEnd = T0 + static_cast<std::uint64_t>(TREND_POINTS - 1) * READING_STEP;
    state.visibleStart = state.dataStart;
    state.visibleEnd = state.dataEnd;
    // A third of a step is 20 seconds, which puts the cursor between readings 50,000 and 50,001
    // instead of on a stored time.
    state.cursorTime = T0 + static_cast<std::uint64_t>(TREND_POINTS / 2) * READING_STEP + READING_STEP / 3;
}

void Redraw(CGraph& graph, DataBuffer& buffer)
{
    // The lock is held until the function returns, so it covers the pixel read as well as the
    // drawing.
    std::lock_guard lock(buffer.Mutex());
    graph.RedrawUnderLock(false, false);
    benchmark::DoNotOptimize(graph.Picture().Pixel(10, 10));
}

// The trend graph alone at 1280 × 200, its whole history in the window.
void BM_OverallTrendHistoryRedraw(benchmark::State& state)
{
    BenchFolder folder;
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        auto buffer = MakeTrendBuffer(folder);
        EnterHistory();
        CGraphStaticWideband graph;
        graph.Create(&main, buffer.get());
        graph.Init();
        graph.ShowAt({0, 0, 1280, 200}, 0);
        graph.SetShown(true, true);
        // Done before the timed loop, so the cost of this first refresh stays out of the result.
        graph.RefreshAtHistoryTime(true);
        for (auto _ : state) {
            Redraw(graph, *buffer);
        }
        state.SetItemsProcessed(state.iterations() * TREND_POINTS);
    }
    // The history state outlives this function; without the reset the next benchmark would start
    // in history mode.
    ResetGraphHistoryState();
    gui::Ui::Stop();
}
BENCHMARK(BM_OverallTrendHistoryRedraw)->Unit(benchmark::kMillisecond);

// The page: four graphs of 1280 × 200 refreshed one after the other.
void BM_TrendPageRedraw(benchmark::State& state)
{
    BenchFolder folder;
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        auto trendBuffer = MakeTrendBuffer(folder);
        auto spectrum1 = MakeSpectrumBuffer(0.0);
        auto spectrum2 = MakeSpectrumBuffer(1.0);
        auto waveform = MakeTimeBuffer();
        EnterHistory();
        CGraphSpectrum first;
        CGraphTime time;
        CGraphStaticWideband trend;
        CGraphSpectrum second;
        // Slots only borrow their pointers; the graphs and buffers above own the objects and
        // outlive the array.
        struct Slot {
            CGraph* graph;
            DataBuffer* buffer;
        } slots[] = {{&first, spectrum1.get()}, {&time, waveform.get()}, {&trend, trendBuffer.get()},
                     {&second, spectrum2.get()}};
        for (int i = 0; i < 4; ++i) {
            Slot& s = slots[i];
            s.graph->Create(&main, s.buffer);
            s.graph->Init();
            // Graphs are stacked in strips 200 pixels high: slot 2, the trend, runs from y = 400
            // to 600.
            s.graph->ShowAt({0, 200 * i, 1280, 200 * (i + 1)}, i);
            // Just the trend, at index 2, gets true for both flags; reordering the slots means
            // changing this index.
            s.graph->SetShown(i == 2, i == 2);
            s.graph->Refresh();
        }
        trend.RefreshAtHistoryTime(true);
        for (auto _ : state) {
            for (Slot& s : slots) {
                Redraw(*s.graph, *s.buffer);
            }
        }
        // One pass counts 2 × 25,600 + 65,536 + 100,000 = 216,736 items.
        state.SetItemsProcessed(state.iterations() * (2 * LINES + SAMPLES + TREND_POINTS));
    }
    ResetGraphHistoryState();
    gui::Ui::Stop();
}
BENCHMARK(BM_TrendPageRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
