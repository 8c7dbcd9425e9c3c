// One regulator decision on a 6,400-line amplitude spectrum: reduction to bands with peak marks,
// comparison with the saved reading, the snapshot's queued record (wanted: at most 0.5 ms, so
// that 200 such cells at one reading per second stay under 10 % of a core).
#include "buffers/DataBuffer.hpp"
#include "online/OnlineData.hpp"
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "online/OnlineRegulator.hpp"
#include "platform/WideText.hpp"
#include "settings/MeasDefinition.hpp"
#include "units/UnitLabelTexts.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Measures what one reading costs from the amplitude array to the regulator's decision. A Cell
// holds the chain: a spectrum buffer, the OnlineData reading from it, the regulator working on
// that data, and the queue the regulator is given. Each Reading changes a single line, stamps a
// new header, updates the data and then calls the regulator, in that order. The two benchmarks
// differ only in whether that line keeps its value or alternates, and the changing one also
// empties the queue now and then.
constexpr std::uint64_t T0 = 134100000000000000ULL;
constexpr std::uint64_t SECOND = 10000000ULL;

fs::path ScratchFolder()
{
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() / ("km7_regulator_bench_" + std::to_string(stamp));
    fs::create_directories(folder);
    return folder;
}

struct Cell {
    Cell()
    {
        // The settings object is shared and returned by reference, so it is filled in before the
        // queue and the regulator are built.
        OnlineQueueCfg& cfg = GetOnlineQueueCfg();
        cfg.optimalPacket = 4000000;
        cfg.memoryPackets = 4;
        cfg.filePackets = 0;
        k6120::MeasDefinition definition;
        k6120::MeasDefinition::MakeMeasurement(definition);
        definition.id = 9;
        k6120::DataCellTypeParam& settings = definition.content.settings.definition;
        settings.dataType = settings.baseDataType = k6120::DATA_TYPE_SPEC;
        // The kind must be set before its defaults are loaded. Lines and fmax follow, so that the
        // defaults cannot replace them.
        settings.LoadKindDefaults();
        const std::int32_t wanted = 6400;
        const float fmax = 6400.0f;
        settings.SetLines(&wanted);
        settings.SetFmax(&fmax);
        buffer = k6120::DataBuffer::Create(&definition, nullptr);
        buffer->GetThresholdValues().assign(1, k6120::ThresholdValue{});
        const std::wstring unit = k6120::UnitToText(buffer->GetUnit());
        // The thresholds carry the buffer's own unit text, so they are in the unit of the data;
        // the relative one has none.
        cfg.defaults.abs = unit + L",0.5";
        cfg.defaults.min = unit + L",1";
        cfg.defaults.rel = L"0.25";
        // The settings decide the line count. The array size and the loops follow it, not the 6400
        // asked for.
        lines = k6120::SettingsLineCount(buffer->GetLiveSettings());
        buffer->Resize(lines);
        folder = ScratchFolder();
        queue = std::make_unique<OnlineQueue>(false, platform::Utf8ToWide(folder.string()));
        data = std::make_unique<OnlineData>(buffer.get());
        regulator = std::make_unique<OnlineRegulator>(*data, nullptr, nullptr, *queue);
        // A noise floor below the minimum and a few peaks above it.
        double* a = buffer->GetExportedArrays()[0].data;
        for (std::int32_t i = 0; i < lines; ++i) {
            a[i] = 0.05 + 0.01 * static_cast<double>(i % 7);
        }
        // Peaks stand at 25, 275, 525 and so on, 26 of them in 6400 lines, above a floor of 0.05
        // to 0.11.
        for (std::int32_t i = 25; i < lines; i += 250) {
            a[i] = 3.0;
        }
    }
    ~Cell()
    {
        // Users go before what they refer to. The explicit resets also destroy the queue before
        // its folder is removed, since members would otherwise live until after this body.
        regulator.reset();
        data.reset();
        queue.reset();
        buffer.reset();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    void Reading(double peak)
    {
        buffer->GetExportedArrays()[0].data[1000] = peak;
        k6120::BlockHeader header = buffer->GetLiveHeader();
        // The increment comes first: the first reading is stamped T0 + SECOND, and no two readings
        // of a cell share a time.
        header.timeStamp = header.startTime = T0 + ++second * SECOND;
        header.status = 0;
        header.averages = 1;
        header.lineCount = lines;
        buffer->SetBlockHeader(header, false, false);
        data->Update();
        regulator->OnNewReading();
    }

    void Drain()
    {
        std::vector<std::uint8_t> packet;
        bool noCurrent = false;
        bool lost = false;
        for (;;) {
            // An empty packet ends the loop; a packet with data is returned before the next is
            // popped.
            queue->PopFront(packet, noCurrent, lost);
            if (packet.empty()) {
                break;
            }
            queue->Return();
        }
    }

    fs::path folder;
    std::unique_ptr<k6120::DataBuffer> buffer;
    std::unique_ptr<OnlineQueue> queue;
    std::unique_ptr<OnlineData> data;
    std::unique_ptr<OnlineRegulator> regulator;
    std::int32_t lines = 0;
    std::uint64_t second = 0;
};

// A steady spectrum: every reading is reduced, compared and kept as the snapshot, none is saved.
void BM_DecisionSteadySpectrum(benchmark::State& state)
{
    Cell cell;
    // Untimed, so that the loop has an earlier reading to compare with.
    cell.Reading(3.0);
    for (auto _ : state) {
        cell.Reading(3.0);
    }
    state.counters["lines"] = cell.lines;
    state.counters["saved"] = cell.regulator->GetCounters().saved;
}
BENCHMARK(BM_DecisionSteadySpectrum)->Unit(benchmark::kMicrosecond);

// A peak that doubles and halves: every reading is a spectrum change saved into the queue.
void BM_DecisionChangingSpectrum(benchmark::State& state)
{
    Cell cell;
    cell.Reading(3.0);
    std::int64_t n = 0;
    for (auto _ : state) {
        // The untimed reading was 3.0, so n = 0 gives 6.0 and n = 1 gives 3.0: a step of 3.0 each
        // time.
        cell.Reading((n & 1) != 0 ? 3.0 : 6.0);
        // There are four memory packets and no file packets, so the queue is emptied every 64
        // readings, with the clock stopped.
        if (++n % 64 == 0) {
            state.PauseTiming();
            cell.Drain();
            state.ResumeTiming();
        }
    }
    state.counters["saved"] = cell.regulator->GetCounters().saved;
    state.counters["checked"] = cell.regulator->GetCounters().checked;
}
BENCHMARK(BM_DecisionChangingSpectrum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
