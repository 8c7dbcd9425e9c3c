// Processor throughput: a route point of 30 processors over 4 channels at 65536 Hz (the
// "realtime_x" counter is seconds of signal per second of computing; the goal is at least 50),
// and one spectrum of a 65536-sample block against a bare FFTW transform with the window.

#include "analysis/ChannelRouter.hpp"
#include "analysis/IppSpec.hpp"
#include "analysis/WindowVector.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorTime.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "processors/SpectrumKernels.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "platform/WideText.hpp"
#include "utils/ProgramPaths.hpp"
#include "tests/processors/FakeTiming.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double RATE = 65536.0;

// The filtered inputs read the filter coefficient files of the program folder (the shipped
// resources beside the executable); the work root is a temporary folder.
void EnsurePaths()
{
    static const bool done = [] {
        const std::filesystem::path work = std::filesystem::temp_directory_path() / "km7_processors_bench";
        std::filesystem::create_directories(work);
        return InitPaths(platform::Utf8ToWide(work.string()));
    }();
    (void)done;
}
constexpr int CHANNELS = 4;
constexpr std::int32_t BLOCK = 4096;

using BenchTiming = proctest::FakeTiming;

struct Bound {
    std::unique_ptr<k6120::DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
};

k6120::DataCellTypeParam SpectrumSettings(std::uint8_t channel, std::int32_t lines, std::uint32_t averages)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_SPEC;
    s.LoadKindDefaults();
    s.block.spectrum.channel = channel;
    s.block.spectrum.lines = lines;
    s.block.spectrum.numAvg = averages;
    s.block.spectrum.unit = GetInstrument().GetModule(0)->channels.acSensors[channel].unit;
    return s;
}

k6120::DataCellTypeParam OverallSettings(std::uint8_t channel, std::int32_t detector)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_WIDEBAND;
    s.LoadKindDefaults();
    s.block.wideband.channel = channel;
    s.block.wideband.detectType = detector;
    s.block.wideband.numSamples = 0;
    s.block.wideband.unit = GetInstrument().GetModule(0)->channels.acSensors[channel].unit;
    return s;
}

k6120::DataCellTypeParam TimeSettings(std::uint8_t channel)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_TIME;
    s.LoadKindDefaults();
    s.block.time.channel = channel;
    s.block.time.numSamples = 8192;
    s.block.time.unit = GetInstrument().GetModule(0)->channels.acSensors[channel].unit;
    return s;
}

bool BindTo(Bound& b, std::int32_t kind, const k6120::DataCellTypeParam& settings, ChannelRouter& router,
            const BenchTiming& timing)
{
    b.buffer = k6120::DataBuffer::CreateByType(kind, 1, settings);
    if (b.buffer == nullptr) {
        return false;
    }
    b.buffer->GetLiveSettings() = settings;
    int status = 0;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    return b.processor->Bind(*b.buffer, nullptr, status, errors, warnings, nullptr) &&
           b.processor->VisitInputs(&timing, router);
}

std::vector<std::vector<double>> Signals(std::size_t count)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<std::vector<double>> x(CHANNELS, std::vector<double>(count));
    for (int c = 0; c < CHANNELS; ++c) {
        for (std::size_t i = 0; i < count; ++i) {
            x[c][i] = std::sin(2.0 * std::numbers::pi * (50.0 + 10.0 * c) * static_cast<double>(i) / RATE) + noise(random);
        }
    }
    return x;
}

// Per channel: 3 spectra (1600, 3200 and 6400 lines, 4 averages), 1 waveform and 3 overall
// values (RMS, peak, peak-to-peak), plus a fourth channel value (crest factor) on channels 0 and 1:
// 30 processors.
void BM_RoutePoint(benchmark::State& state)
{
    EnsurePaths();
    GetInstrument().InitCnt(1, 1);
    ChannelRouter router;
    router.Setup(RATE, true);
    BenchTiming timing;
    std::vector<Bound> route;
    for (std::uint8_t c = 0; c < CHANNELS; ++c) {
        for (std::int32_t lines : {1600, 3200, 6400}) {
            Bound b;
            b.processor = std::make_unique<DataProcessorSpec>();
            if (!BindTo(b, 4, SpectrumSettings(c, lines, 4), router, timing)) {
                state.SkipWithError("spectrum binding failed");
                return;
            }
            route.push_back(std::move(b));
        }
        Bound t;
        t.processor = std::make_unique<DataProcessorTime>();
        if (!BindTo(t, 2, TimeSettings(c), router, timing)) {
            state.SkipWithError("waveform binding failed");
            return;
        }
        route.push_back(std::move(t));
        std::vector<std::int32_t> detectors{0, 1, 2};
        if (c < 2) {
            detectors.push_back(3);
        }
        for (std::int32_t d : detectors) {
            Bound b;
            b.processor = std::make_unique<DataProcessorWideband>();
            if (!BindTo(b, 1, OverallSettings(c, d), router, timing)) {
                state.SkipWithError("overall binding failed");
                return;
            }
            route.push_back(std::move(b));
        }
    }
    const std::size_t seconds = 1;
    const auto signals = Signals(static_cast<std::size_t>(RATE) * seconds);
    for (auto _ : state) {
        for (std::size_t start = 0; start < signals[0].size(); start += BLOCK) {
            std::array<const double*, ChannelRouter::CHANNELS> channels{};
            for (int c = 0; c < CHANNELS; ++c) {
                channels[c] = signals[c].data() + start;
            }
            router.StartBlock(channels, nullptr, BLOCK, 0.0);
            for (Bound& b : route) {
                b.processor->BeginReading(&timing);
            }
            do {
                for (Bound& b : route) {
                    b.processor->ProcessSample();
                }
            } while (router.Step());
            for (Bound& b : route) {
                b.processor->AfterBlock();
            }
            timing.time += 625'000;
        }
    }
    state.counters["processors"] = static_cast<double>(route.size());
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(seconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoutePoint)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int LARGE = 65536;

// The large spectrum reads the module's samples as they come (no high-pass, the full band), so
// that a block of its ring is a block of the module.
k6120::DataCellTypeParam LargeSpectrumSettings()
{
    k6120::DataCellTypeParam s = SpectrumSettings(0, 25600, 1);
    s.block.spectrum.highpass = 0.0f;
    s.block.spectrum.range = static_cast<float>(RATE / 2.56);
    return s;
}

// Feeds all but the last sample of a full block as the engine does (a completed reading starts
// again at the first step), so that the ring holds the signal when ComputeAndStore is called:
// the block handed to the buffer leaves another array in the ring. False when the ring did not
// take them.
bool FillRing(DataProcessorSpec& spec, ChannelRouter& router, BenchTiming& timing, const double* x)
{
    const std::size_t count = LARGE - 1;
    // The block of the last ComputeAndStore ends, as the engine ends it.
    spec.AfterBlock();
    for (std::size_t start = 0; start < count; start += BLOCK) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(BLOCK, count - start));
        std::array<const double*, ChannelRouter::CHANNELS> channels{x + start, nullptr, nullptr, nullptr};
        router.StartBlock(channels, nullptr, n, 0.0);
        spec.BeginReading(&timing);
        do {
            spec.ProcessSample();
        } while (router.Step());
        spec.AfterBlock();
    }
    return spec.ProgressCount() == count;
}

// One spectrum of a full 65536-sample block: window, FFT, power, averaging, amplitudes, phases
// and the hand-over under the buffer's lock.
void BM_Spectrum65536(benchmark::State& state)
{
    EnsurePaths();
    GetInstrument().InitCnt(1, 1);
    ChannelRouter router;
    router.Setup(RATE, true);
    BenchTiming timing;
    Bound b;
    auto owned = std::make_unique<DataProcessorSpec>();
    DataProcessorSpec* spec = owned.get();
    b.processor = std::move(owned);
    if (!BindTo(b, 4, LargeSpectrumSettings(), router, timing) ||
        spec->GetBlockLength() != static_cast<std::uint32_t>(LARGE)) {
        state.SkipWithError("spectrum binding failed");
        return;
    }
    const auto signals = Signals(LARGE);
    for (auto _ : state) {
        state.PauseTiming();
        const bool filled = FillRing(*spec, router, timing, signals[0].data());
        state.ResumeTiming();
        if (!filled) {
            state.SkipWithError("the ring did not take the block");
            break;
        }
        spec->ComputeAndStore();
    }
}
BENCHMARK(BM_Spectrum65536)->Unit(benchmark::kMicrosecond);

// The bare part: window multiply and FFTW's real transform of the same block.
void BM_BareFftw65536(benchmark::State& state)
{
    SignalAnalysis::WindowVector window;
    window.SetHanning(LARGE);
    SignalAnalysis::FftwBuffer in;
    SignalAnalysis::FftwBuffer out;
    in.Reset(LARGE * sizeof(double));
    out.Reset((LARGE + 2) * sizeof(double));
    const auto signals = Signals(LARGE);
    fftw_plan plan = SignalAnalysis::GetFftwPlan(SignalAnalysis::FftwPlanKind::RealForward, LARGE);
    for (auto _ : state) {
        window.Apply(signals[0].data(), in.Doubles(), LARGE);
        fftw_execute_dft_r2c(plan, in.Doubles(), reinterpret_cast<fftw_complex*>(out.Doubles()));
        benchmark::DoNotOptimize(out.Doubles());
    }
}
BENCHMARK(BM_BareFftw65536)->Unit(benchmark::kMicrosecond);

// Both in one run, alternating, so that a shared machine's load falls on both alike: "ratio" is
// the spectrum's time over the bare transform's, the median of the pairs (the goal is at most 1.1).
void BM_SpectrumRatio65536(benchmark::State& state)
{
    EnsurePaths();
    GetInstrument().InitCnt(1, 1);
    ChannelRouter router;
    router.Setup(RATE, true);
    BenchTiming timing;
    Bound b;
    auto owned = std::make_unique<DataProcessorSpec>();
    DataProcessorSpec* spec = owned.get();
    b.processor = std::move(owned);
    if (!BindTo(b, 4, LargeSpectrumSettings(), router, timing)) {
        state.SkipWithError("spectrum binding failed");
        return;
    }
    const auto signals = Signals(LARGE);
    SignalAnalysis::WindowVector window;
    window.SetHanning(LARGE);
    SignalAnalysis::FftwBuffer in;
    SignalAnalysis::FftwBuffer out;
    in.Reset(LARGE * sizeof(double));
    out.Reset((LARGE + 2) * sizeof(double));
    fftw_plan plan = SignalAnalysis::GetFftwPlan(SignalAnalysis::FftwPlanKind::RealForward, LARGE);
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{};
    Clock::duration full{};
    std::vector<double> ratios;
    for (auto _ : state) {
        if (!FillRing(*spec, router, timing, signals[0].data())) {
            state.SkipWithError("the ring did not take the block");
            break;
        }
        const auto t0 = Clock::now();
        window.Apply(signals[0].data(), in.Doubles(), LARGE);
        fftw_execute_dft_r2c(plan, in.Doubles(), reinterpret_cast<fftw_complex*>(out.Doubles()));
        benchmark::DoNotOptimize(out.Doubles());
        const auto t1 = Clock::now();
        spec->ComputeAndStore();
        const auto t2 = Clock::now();
        bare += t1 - t0;
        full += t2 - t1;
        if (t1 > t0) {
            ratios.push_back(std::chrono::duration<double>(t2 - t1).count() / std::chrono::duration<double>(t1 - t0).count());
        }
    }
    // The median of the pairs: a burst of load on a shared machine falls on a few pairs, and
    // then often on one side of a pair only; the ratio of the sums is kept beside it.
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
    state.counters["ratio_of_sums"] =
        std::chrono::duration<double>(full).count() / std::chrono::duration<double>(bare).count();
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bare).count() / iterations;
    state.counters["full_us"] = std::chrono::duration<double, std::micro>(full).count() / iterations;
}
BENCHMARK(BM_SpectrumRatio65536)->Unit(benchmark::kMicrosecond);

// The line step alone: amplitudes and phases of the lines of a transform (32769: 65536 samples).
void BM_AmplitudeAndPhase(benchmark::State& state)
{
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::mt19937 random(11);
    std::normal_distribution<double> value(0.0, 1e3);
    std::vector<double> spectrum(2 * lines);
    for (double& v : spectrum) {
        v = value(random);
    }
    std::vector<double> amplitude(lines);
    std::vector<double> phase(lines);
    for (auto _ : state) {
        SpectrumKernels::AmplitudeAndPhase(spectrum.data(), amplitude.data(), phase.data(), lines, 1.0 / LARGE);
        benchmark::DoNotOptimize(phase.data());
    }
}
BENCHMARK(BM_AmplitudeAndPhase)->Arg(LARGE / 2 + 1)->Arg(2049)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
