/*
 * Measures graph drawing from the smallest step up to whole windows: single axis conversions and
 * ticks, then traces, colour maps and cascades drawn into memory pictures, then complete graph
 * objects on the headless display. The graph benchmarks first build a buffer with synthetic data,
 * create and show a graph on it, and then redraw it under the buffer's lock. The stack benchmarks
 * also write their spectra to a temporary data file and read them back through the shared history
 * state, which they reset at the end.
 */
#include "BenchDisplay.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/Axe.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/CGraphSpectrumViews.hpp"
#include "graphs/CGraphTime.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "graphs/SignalWindow.hpp"
#include "platform/gui/Dc.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace k6120;

// A decibel axis of a power spectrum: gain → square → unit factor → dB → pixel, per data point.
static void BM_DecibelChainPerPoint(benchmark::State& state)
{
    Axe axis;
    axis.SetGain(9.81);
    axis.SetSquared(true);
    axis.SetUnitFactor(0.5);
    axis.SetScaleKind(AxeMetrics::dB);
    // The extent runs from 600 down to 0 because screen rows count downwards, so larger values
    // land higher up.
    axis.SetPixelExtent(600, 0);
    std::vector<double> values(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Starts at 0.001 rather than 0, since zero has no logarithm; with 65,536 points the
        // values reach 65.536.
        values[i] = 1e-3 * static_cast<double>(i + 1);
    }
    for (auto _ : state) {
        int sum = 0;
        for (const double v : values) {
            // The transform is fetched from the axis for every point, so that cost is part of the
            // measured chain. Summing the pixels keeps each conversion alive.
            sum += axis.ValueToPixelTransform()->ForwardRounded(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecibelChainPerPoint)->Arg(65536);

// Linear ticks of a wide horizontal axis, every label measured.
static void BM_LinearTicks(benchmark::State& state)
{
    // Stands in for a real font with 7 pixels per character and a height of 13, so that no drawing
    // context is needed: "-1000" measures 35 by 13.
    const TextMeasure measure = [](std::wstring_view text) {
        return gui::Size{static_cast<int>(text.size()) * 7, 13};
    };
    AxeTicks ticks;
    for (auto _ : state) {
        ticks.MakeLinear(measure, 0, 1600, -1234.5, 98765.4, TicksPlain);
        benchmark::DoNotOptimize(ticks.Ticks().data());
    }
}
BENCHMARK(BM_LinearTicks);

// A page of four spectrum graphs (25,600 lines each) on a 1024 × 600 screen area: background,
// axes, grids and the series as per-column min/max envelopes, into one memory picture.
static void BM_SpectrumPageRedraw(benchmark::State& state)
{
    constexpr int LINES = 25600;
    const int graphs = static_cast<int>(state.range(0));
    std::vector<std::vector<double>> spectra(static_cast<std::size_t>(graphs));
    for (std::size_t g = 0; g < spectra.size(); ++g) {
        spectra[g].resize(LINES + 1);
        for (std::size_t i = 0; i < spectra[g].size(); ++i) {
            spectra[g][i] = 0.01 + 0.005 * std::sin(0.37 * static_cast<double>(i) + static_cast<double>(g)) +
                            (i % 1280 == 100 ? 1.0 : 0.0);
        }
    }
    gui::MemoryDc dc(gui::Bitmap::Create(1024, 600));
    const GraphTheme& theme = DefaultGraphTheme();
    std::vector<std::unique_ptr<SignalWindowProporcional>> windows;
    // The graphs share the height equally as stacked strips: four graphs get 150 rows each, the
    // last one covering rows 450 to 600.
    const int height = 600 / graphs;
    for (int g = 0; g < graphs; ++g) {
        auto w = std::make_unique<SignalWindowProporcional>();
        w->SetArea({0, g * height, 1024, (g + 1) * height}, 0, true);
        w->XAxis().SetRange(0, LINES);
        w->YAxis().SetDataRange(0, 1.0);
        windows.push_back(std::move(w));
    }
    for (auto _ : state) {
        // Every frame starts by painting over the whole previous one, so the fill is part of the
        // redraw cost.
        dc.FillSolid({0, 0, 1024, 600}, theme.background);
        for (int g = 0; g < graphs; ++g) {
            SignalWindowProporcional& w = *windows[static_cast<std::size_t>(g)];
            const gui::Rect plot = w.PlotRect();
            w.DrawXAxis(dc, plot);
            w.DrawYAxis(dc, plot);
            w.DrawXGrid(dc, plot, true);
            w.DrawYGrid(dc, plot, true);
            // The clip is set only after the axes, whose labels lie outside the plot, and is
            // cleared again below so that it cannot cut off the next graph's axes.
            w.ClipToPlot(dc);
            w.DrawSeries(dc, theme.seriesStyles[0].pen, spectra[static_cast<std::size_t>(g)].data(), 0, LINES);
            w.ClearClip(dc);
        }
        benchmark::DoNotOptimize(dc.Target().Pixel(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * graphs * (LINES + 1));
}
BENCHMARK(BM_SpectrumPageRedraw)->Arg(4)->Unit(benchmark::kMillisecond);

// The series alone: the decimation walk over 25,600 lines without a context.
static void BM_SpectrumTraceOnly(benchmark::State& state)
{
    std::vector<double> v(25601);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = std::sin(0.37 * static_cast<double>(i));
    }
    Axe x, y;
    x.SetRange(0, 25600);
    // The extent spans 1019 - 80 = 939 pixels, the same number that TraceSeries gets as its last
    // argument; change both together. About 27 points fall on each pixel column.
    x.SetPixelExtent(80, 1019);
    y.SetRange(-1, 1);
    y.SetPixelExtent(140, 0);
    // Counts the path calls instead of drawing them. The count runs on over all iterations and is
    // read after the loop, so the compiler cannot discard the walk.
    class CountingSink final : public PathSink {
    public:
        void MoveTo(gui::Point) override { ++n; }
        void LineTo(gui::Point) override { ++n; }
        long n = 0;
    } sink;
    for (auto _ : state) {
        TraceSeries(sink, {x.ValueToPixelTransform(), y.ValueToPixelTransform()}, v.data(), 0, 25600, 939);
    }
    benchmark::DoNotOptimize(sink.n);
    state.SetItemsProcessed(state.iterations() * 25601);
}
BENCHMARK(BM_SpectrumTraceOnly);

// A colour map of 500 traces over a 1000 × 500 plot: one cell per pixel, written straight into
// the picture.
static void BM_ColourMap(benchmark::State& state)
{
    constexpr int LINES = 1000;
    constexpr int TRACES = 500;
    // All rows get their full size here because the trace entries below keep raw pointers into
    // them. Resizing a row or freeing the table would leave those pointers dangling.
    std::vector<std::vector<double>> rows(TRACES, std::vector<double>(LINES + 1));
    std::vector<TraceRef> traces;
    for (int k = 0; k < TRACES; ++k) {
        for (int i = 0; i <= LINES; ++i) {
            rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = 1e-3 * (1 + (i * 7 + k * 3) % 1000);
        }
        traces.push_back({static_cast<double>(k), rows[static_cast<std::size_t>(k)].data()});
    }
    gui::MemoryDc dc(gui::Bitmap::Create(1200, 560));
    SignalWindowFlat w;
    w.SetArea({0, 0, 1200, 560}, 0, false);
    w.XAxis().SetRange(0, LINES);
    w.YAxis().SetRange(0, TRACES);
    for (auto _ : state) {
        // One call paints all 500 traces, so an iteration is one whole map of 500,000 cells.
        w.DrawColorMap(dc, traces, 1.0, 60.0, 0, LINES);
        benchmark::DoNotOptimize(dc.Target().Pixel(600, 300));
    }
    state.SetItemsProcessed(state.iterations() * TRACES * LINES);
}
BENCHMARK(BM_ColourMap)->Unit(benchmark::kMillisecond);

// A cascade of 100 traces of 25,600 lines on a 900 × 300 plot.
static void BM_Cascade(benchmark::State& state)
{
    constexpr int LINES = 25600;
    std::vector<double> v(LINES + 1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The values stay between 0.05 and 0.15, inside the fixed range of 0 to 0.2 set below. All
        // 100 traces are drawn from this one array.
        v[i] = 0.1 + 0.05 * std::sin(0.01 * static_cast<double>(i));
    }
    gui::MemoryDc dc(gui::Bitmap::Create(1000, 360));
    SignalWindow3DProporcional w;
    w.SetArea({0, 0, 1000, 360}, 0, true);
    w.XAxis().SetRange(0, LINES);
    w.YAxis().SetRangeMode(RangeFixed);
    w.YAxis().SetRange(0, 0.2);
    w.DepthAxis().SetRange(0, 100);
    for (auto _ : state) {
        // The picture is not erased between frames, so the time covers the traces and the clip
        // handling but no background or axes.
        w.ClipToPlot(dc);
        for (int k = 99; k >= 0; --k) {
            w.DrawCascadeTrace(dc, 0, v.data(), 0, LINES, k);
        }
        w.ClearClipAndDepth(dc);
        benchmark::DoNotOptimize(dc.Target().Pixel(500, 200));
    }
}
BENCHMARK(BM_Cascade)->Unit(benchmark::kMillisecond);


// ---- the spectrum graph ------------------------------------------------------------------------

namespace {

constexpr int LINES = 25600;

// A spectrum buffer with one block of a machine spectrum over a noise floor.
std::unique_ptr<DataBuffer> MakeSpectrumBuffer()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.baseDataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    auto buffer = DataBuffer::CreateByType(DATA_TYPE_SPEC, 1, settings);
    buffer->GetLiveSettings() = settings;
    // Relies on CreateByType making a DataBufferSpec for this data type; with another class the
    // cast would give null.
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer.get());
    spec->ResizeWith(LINES, 0);
    std::vector<double>& v = spec->Arrays().values;
    for (int i = 0; i < LINES; ++i) {
        v[static_cast<std::size_t>(i)] = 0.01 + 0.004 * std::sin(0.37 * i) + (i % 250 == 25 ? 2.0 / (1 + i / 250) : 0.0);
    }
    BlockHeader header;
    header.lineCount = LINES;
    header.speed = 24.7;
    header.averages = 1;
    // Comes after the values are written, so the block is complete when its header is set. Both
    // flags are false here, unlike in the stack writer further down.
    buffer->SetBlockHeader(header, false, false);
    GraphSettings& graph = buffer->GetMeasSettings().extended;
    // Switches on the two tables and the harmonic cursor, so that a refresh includes their work
    // and not just the trace.
    graph.peakList = 1;
    graph.synchTable = 1;
    graph.spectrumCursor = SPECTRUM_CURSOR_HARMONIC;
    return buffer;
}

// One refresh of a shown spectrum graph at 1280 × 800 with both tables and a harmonic cursor, the
// buffer's lock held as the screen timer holds it. `newBlock` marks a new block before each
// refresh, so the per-block values are computed again; without it only the drawing runs.
void RunRefresh(benchmark::State& state, bool newBlock)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        // The graph holds a plain pointer to this buffer and is declared after it, so it is
        // destroyed first. The enclosing scope ends both before the display is stopped.
        auto buffer = MakeSpectrumBuffer();
        CGraphSpectrum graph;
        graph.Create(&main, buffer.get());
        graph.Init();
        graph.ShowAt({0, 0, 1280, 800}, 0);
        graph.SetShown(true, true);
        // A first refresh outside the timed loop keeps one-time work out of the result, so the
        // loop starts from a graph that has already been drawn.
        graph.Refresh();
        for (auto _ : state) {
            // RedrawUnderLock leaves the locking to its caller. The lock is taken and released
            // once per iteration, so its small cost is measured too.
            std::lock_guard lock(buffer->Mutex());
            if (newBlock) {
                buffer->MarkNewBlock();
                buffer->SetChanged(true);
            }
            graph.RedrawUnderLock(false, false);
            benchmark::DoNotOptimize(graph.Picture().Pixel(640, 400));
        }
        // Counts spectrum lines, not frames: one refresh adds 25,600 items.
        state.SetItemsProcessed(state.iterations() * LINES);
    }
    gui::Ui::Stop();
}

void BM_SpectrumGraphRedraw(benchmark::State& state) { RunRefresh(state, false); }
BENCHMARK(BM_SpectrumGraphRedraw)->Unit(benchmark::kMillisecond);

void BM_SpectrumGraphNewBlock(benchmark::State& state) { RunRefresh(state, true); }
BENCHMARK(BM_SpectrumGraphNewBlock)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- the time waveform graph ----------------------------------------------------------------------

namespace {

constexpr int SAMPLES = 65536;

// A time buffer with one block of a machine waveform (DC offset, pulse marks every 1000 samples).
std::unique_ptr<DataBuffer> MakeTimeBuffer()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_TIME;
    settings.baseDataType = DATA_TYPE_TIME;
    settings.LoadKindDefaults();
    auto buffer = DataBuffer::CreateByType(DATA_TYPE_TIME, 1, settings);
    buffer->GetLiveSettings() = settings;
    auto* time = dynamic_cast<DataBufferTime*>(buffer.get());
    // The arrays are sized before they are filled; both the samples and the flags below are then
    // written by index up to SAMPLES.
    time->Resize(SAMPLES);
    std::vector<double>& v = time->Arrays().arrays[0];
    for (int i = 0; i < SAMPLES; ++i) {
        v[static_cast<std::size_t>(i)] = 2.0 * std::sin(0.0061 * i) + 0.4 * std::sin(0.173 * i) + 0.05 * std::sin(1.9 * i);
        // Marks samples 7, 1007, 2007 and so on up to 65007, which gives 66 pulses in the block.
        time->Arrays().flags[static_cast<std::size_t>(i)] = i % 1000 == 7 ? 1 : 0;
    }
    BlockHeader header;
    header.lineCount = SAMPLES;
    header.averages = 1;
    header.dcValue1 = 0.5f;
    buffer->SetBlockHeader(header, false, false);
    // Runs after the samples, the flags and the header with its DC value are in place, so that
    // what it derives rests on the finished block.
    buffer->Recompute();
    buffer->GetMeasSettings().extended.timeCursor = 1;
    return buffer;
}

// One refresh of a shown time graph at 1280 × 800 (linear or circular view, periodic cursor),
// the buffer's lock held as the screen timer holds it; `newBlock` recomputes the totals and
// angles before each drawing.
void RunTimeRefresh(benchmark::State& state, int view, bool newBlock)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        auto buffer = MakeTimeBuffer();
        // The view is chosen before the graph is created, so that the first refresh already draws
        // it: 0 is the linear view and 1 the circular one.
        buffer->GetMeasSettings().extended.timeView = view;
        CGraphTime graph;
        graph.Create(&main, buffer.get());
        graph.Init();
        graph.ShowAt({0, 0, 1280, 800}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
        for (auto _ : state) {
            std::lock_guard lock(buffer->Mutex());
            if (newBlock) {
                // Marking the block as new and changed makes the following redraw compute the
                // derived values again. Without these two calls only the drawing is timed.
                buffer->MarkNewBlock();
                buffer->SetChanged(true);
            }
            graph.RedrawUnderLock(false, false);
            benchmark::DoNotOptimize(graph.Picture().Pixel(640, 400));
        }
        state.SetItemsProcessed(state.iterations() * SAMPLES);
    }
    gui::Ui::Stop();
}

void BM_TimeGraphRedraw(benchmark::State& state) { RunTimeRefresh(state, 0, false); }
BENCHMARK(BM_TimeGraphRedraw)->Unit(benchmark::kMillisecond);

void BM_TimeGraphNewBlock(benchmark::State& state) { RunTimeRefresh(state, 0, true); }
BENCHMARK(BM_TimeGraphNewBlock)->Unit(benchmark::kMillisecond);

void BM_TimeGraphCircularNewBlock(benchmark::State& state) { RunTimeRefresh(state, 1, true); }
BENCHMARK(BM_TimeGraphCircularNewBlock)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- the cascade and spectrograph views ------------------------------------------------------------

namespace {

constexpr int STACK_BLOCKS = 100;
constexpr std::uint32_t STACK_POINT = 43;
// Start time of the stack. With a step of 20,000,000 units for 2 s, a unit is 100 ns, and the 100
// blocks span 99 * 2 = 198 s.
constexpr std::uint64_t STACK_T0 = 133500000000000000ULL;
constexpr std::uint64_t STACK_STEP = 20000000ULL;  // 2 s

// A folder of its own under the system's temporary folder, removed at the end.
class StackFolder {
public:
    // The random number in the name makes it unlikely that two runs share a folder or that one
    // reads files left behind by another.
    StackFolder()
        : m_path(std::filesystem::temp_directory_path() / ("km7_stack_bench_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~StackFolder()
    {
        // The overload taking an error code reports a failed removal instead of throwing; an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::wstring Wide() const { return platform::Utf8ToWide(m_path.string()); }

private:
    std::filesystem::path m_path;
};

// 100 stored spectra of 25,600 lines of a run-up (orders moving up), read back as a history whose
// range becomes the graph window's time range.
std::unique_ptr<DataBuffer> MakeStackBuffer(const StackFolder& folder)
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.baseDataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    {
        // The writer lives only in this inner scope, so it is gone before the reader opens the
        // same folder.
        auto writer = MakeDataBuffer(settings, STACK_POINT);
        writer->OpenDataFile(folder.Wide(), folder.Wide());
        writer->BeginDataFile(folder.Wide());
        auto& spec = dynamic_cast<DataBufferSpec&>(*writer);
        spec.ResizeWith(LINES, 0);
        for (int k = 0; k < STACK_BLOCKS; ++k) {
            std::vector<double>& v = spec.Arrays().values;
            for (int i = 0; i < LINES; ++i) {
                v[static_cast<std::size_t>(i)] = 0.01 + 0.004 * std::sin(0.37 * i + k) + (i % (100 + k) == 25 ? 1.0 : 0.0);
            }
            BlockHeader header;
            header.Init();
            header.pointId = STACK_POINT;
            header.timeStamp = STACK_T0 + static_cast<std::uint64_t>(k) * STACK_STEP;
            header.lineCount = LINES;
            header.averages = 1;
            header.speed = 10.0 + 0.5 * k;
            writer->SetBlockHeader(header, true, true);
        }
    }
    auto reader = MakeDataBuffer(settings, STACK_POINT);
    reader->OpenDataFile(folder.Wide(), folder.Wide());
    // This state is shared by the whole program, not held by the buffer, so each caller has to
    // reset it when done or the next benchmark would start in history mode.
    GraphHistoryState& state = GetGraphHistoryState();
    state.historyMode = true;
    state.dataStart = STACK_T0;
    // Uses STACK_BLOCKS - 1 because the first block sits at the start time itself; the range thus
    // ends exactly on the last block's stamp.
    state.dataEnd = STACK_T0 + static_cast<std::uint64_t>(STACK_BLOCKS - 1) * STACK_STEP;
    state.cursorTime = state.dataEnd;
    return reader;
}

// A stack of 100 stored spectra of 25,600 lines rebuilt from the data file: every block read,
// converted and searched for its maximum.
void BM_SpectrumStackRebuild(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        // Declared before the buffer and the graph, so the folder is removed only after both have
        // been destroyed.
        StackFolder folder;
        auto buffer = MakeStackBuffer(folder);
        // The number of stacked spectra is a global setting; it is kept here and put back after
        // the loop, so that other benchmarks in this process are not affected.
        const int saved = globals.cascadeSpectra;
        globals.cascadeSpectra = STACK_BLOCKS;
        CGraphSpectrumViews graph;
        graph.Create(&main, buffer.get());
        for (auto _ : state) {
            std::lock_guard lock(buffer->Mutex());
            // Clearing the flag forces a full rebuild; otherwise UpdateStack could keep the stack
            // from the previous iteration and almost nothing would be timed.
            graph.stackValid = false;
            graph.UpdateStack();
            benchmark::DoNotOptimize(graph.stackMaximum);
        }
        // Guards the result: a stack with too few or too short spectra would look fast, so the run
        // is reported as an error instead.
        if (graph.stack.size() != STACK_BLOCKS || graph.stack.front().lineCount != LINES) {
            state.SkipWithError("the stack does not hold the stored spectra");
        }
        state.SetItemsProcessed(state.iterations() * STACK_BLOCKS);
        // Counts 8 bytes per value, the size of a double, which makes 20,480,000 bytes for each
        // rebuild.
        state.SetBytesProcessed(state.iterations() * STACK_BLOCKS * LINES * 8);
        globals.cascadeSpectra = saved;
    }
    ResetGraphHistoryState();
    gui::Ui::Stop();
}
BENCHMARK(BM_SpectrumStackRebuild)->Unit(benchmark::kMillisecond);

// One spectrograph frame of that stack at 1280 × 800 with a shown block: the stack is kept, the
// colour map, axes, colour bar and cursor are drawn.
void BM_SpectrographFrame(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        StackFolder folder;
        auto buffer = MakeStackBuffer(folder);
        const int saved = globals.cascadeSpectra;
        globals.cascadeSpectra = STACK_BLOCKS;
        // Matches the stamp of block 50 exactly, 100 s after the start, so the cursor has a stored
        // block in the middle of the stack.
        buffer->SelectTime(STACK_T0 + 50 * STACK_STEP);
        buffer->GetMeasSettings().extended.spectrumView = SpecViewFlat;
        CGraphSpectrumViews graph;
        graph.Create(&main, buffer.get());
        graph.Init();
        graph.ShowAt({0, 0, 1280, 800}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
        // Taken after the first refresh has filled the stack. If the count is still the same after
        // the loop, the timed frames read no block from the file.
        const int reads = graph.stackBlockReads;
        for (auto _ : state) {
            std::lock_guard lock(buffer->Mutex());
            graph.RedrawUnderLock(false, false);
            benchmark::DoNotOptimize(graph.Picture().Pixel(640, 400));
        }
        if (graph.stack.size() != STACK_BLOCKS || graph.stackBlockReads != reads) {
            state.SkipWithError("the frame did not draw the kept stack");
        }
        state.SetItemsProcessed(state.iterations() * STACK_BLOCKS * LINES);
        globals.cascadeSpectra = saved;
    }
    ResetGraphHistoryState();
    gui::Ui::Stop();
}
BENCHMARK(BM_SpectrographFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
