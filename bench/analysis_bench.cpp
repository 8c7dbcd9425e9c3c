// Spectra, complex transforms and integration filters at the instrument's block sizes, with the
// bare FFTW r2c of the same size in the same binary so the ratio comes from one run.
#include "analysis/AvgSpec.hpp"
#include "analysis/ChannelRouter.hpp"
#include "analysis/FftComplex.hpp"
#include "analysis/IppSpec.hpp"
#include "analysis/MedianFilter.hpp"
#include "analysis/WindowVector.hpp"
#include "platform/Process.hpp"
#include "platform/WideText.hpp"
#include "utils/ProgramPaths.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::vector<double> TestSignal(int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[i] = std::sin(0.01 * i) + 0.25 * std::cos(0.37 * i);
    }
    return x;
}

// The baseline: a plan made once with the same planner flags as the cache, executed on arrays of
// FFTW's own allocation.
void BM_BareFftwR2c(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double* in = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = nullptr;
    {
        std::lock_guard lock(SignalAnalysis::FftwPlannerLock());
        plan = fftw_plan_dft_r2c_1d(n, in, out, n <= 65536 ? FFTW_MEASURE : FFTW_ESTIMATE);
    }
    const std::vector<double> x = TestSignal(n);
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    {
        std::lock_guard lock(SignalAnalysis::FftwPlannerLock());
        fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_BareFftwR2c)->Arg(65536);

// The spectrum of one block: packed complex output divided by N (phase-sign check included).
void BM_FftAnySizeSpectrum(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = TestSignal(n);
    std::vector<double> out(static_cast<std::size_t>(n) + 2);
    SignalAnalysis::FftAnySize fft;
    fft.SetSize(n);
    for (auto _ : state) {
        fft.Forward(x.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FftAnySizeSpectrum)->Arg(65536)->Arg(1000)->Arg(8192);

// Window, transform, amplitude per line and a linear average: what a spectrum processor does per block.
void BM_WindowedAveragedSpectrum(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = TestSignal(n);
    std::vector<double> windowed(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n) + 2);
    std::vector<double> amplitude(static_cast<std::size_t>(n / 2 + 1));
    SignalAnalysis::WindowVector window;
    window.SetHanning(n);
    SignalAnalysis::FftAnySize fft;
    auto average = SignalAnalysis::CreateAvgSpec(SignalAnalysis::SPEC_AVERAGING_LINEAR);
    average->Setup(1000000, n / 2 + 1);
    for (auto _ : state) {
        window.Apply(x.data(), windowed.data(), n);
        fft.Forward(windowed.data(), out.data(), n);
        for (int k = 0; k <= n / 2; ++k) {
            amplitude[k] = 2.0 * std::hypot(out[2 * k], out[2 * k + 1]);
        }
        average->Add(amplitude.data(), n / 2 + 1);
        benchmark::DoNotOptimize(amplitude.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WindowedAveragedSpectrum)->Arg(65536);

void BM_FftComplexForward(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> re = TestSignal(n);
    std::vector<double> im(static_cast<std::size_t>(n), 0.0), outRe(re.size()), outIm(re.size());
    SignalAnalysis::FftComplex fft;
    for (auto _ : state) {
        fft.Forward(re.data(), im.data(), outRe.data(), outIm.data(), n);
        benchmark::DoNotOptimize(outRe.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FftComplexForward)->Arg(65536);

// Five biquads over one block of 65536 samples.
void BM_IirFiveSections(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> taps;
    for (int s = 0; s < 5; ++s) {
        taps.insert(taps.end(), {0.99, -1.98, 0.99, 1.0, -1.97, 0.971});
    }
    SignalAnalysis::IirState iir;
    iir.SetBiquads(taps, 5);
    std::vector<double> x = TestSignal(n), y(x.size());
    for (auto _ : state) {
        iir.Filter(x.data(), y.data(), n);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IirFiveSections)->Arg(65536);

// The VFD bearing value's running median over a spectrum (a 101-line mask over 6400 lines), and
// the plain nth_element loop it replaced as the baseline.
void BM_MedianFilterSpectrum(benchmark::State& state)
{
    std::vector<double> in(6400), out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = 1.0 + std::sin(0.37 * static_cast<double>(i)) * std::sin(0.011 * static_cast<double>(i));
    }
    SignalAnalysis::MedianFilter filter(50);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            filter.Apply(in.data(), out.data(), static_cast<int>(in.size()));
        } else {
            SignalAnalysis::MedianFilterReference(in.data(), out.data(), static_cast<int>(in.size()), 50);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_MedianFilterSpectrum)->ArgName("reference")->Arg(0)->Arg(1);

// ---- a route point's block on the channel router ------------------------------------------------

// A typical route point on each of the four channels of a 65536 Hz module, block 16384 (250 ms):
// acceleration spectrum at the input rate, velocity 10 Hz – 1 kHz at 2048, displacement at 1024,
// envelope of the 500 Hz high-passed signal at 1024. The budget is half the block span, 125 ms.
// Needs the KM7coef folder beside the binary (target km7_resources).
struct RoutePoint {
    static constexpr int RATE = 65536;
    static constexpr int BLOCK = 16384;
    std::array<std::vector<double>, 4> channels;
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(BLOCK, 0);
    std::vector<std::uint8_t> tacho = std::vector<std::uint8_t>(BLOCK, 0);
    SignalAnalysis::ModuleInput input;
    ChannelRouter router;
    std::vector<InputConnection*> spectra;
    // One transform per processor, as each spectrum processor owns its own.
    std::vector<std::unique_ptr<SignalAnalysis::FftAnySize>> ffts;
    SignalAnalysis::WindowVector window;
    std::vector<double> windowed = std::vector<double>(BLOCK), out = std::vector<double>(BLOCK + 2);

    bool Build()
    {
        const auto program = platform::ProgramFilePath();
        if (!std::filesystem::exists(program.parent_path() / "KM7coef" / "IHP.txt"))
            return false;
        const auto work = std::filesystem::temp_directory_path() / "km7_bench_work";
        InitPaths(platform::Utf8ToWide(work.string()), program);
        input.blockLength = BLOCK;
        input.inputRate = RATE;
        input.markers = marks.data();
        input.tacho = tacho.data();
        for (std::size_t c = 0; c < 4; ++c) {
            channels[c] = TestSignal(BLOCK);
            input.channels[c] = channels[c].data();
        }
        router.Setup(&input, 0, nullptr, 0);
        using SignalAnalysis::SignalRequest;
        for (std::uint8_t c = 0; c < 4; ++c) {
            const SignalRequest requests[] = {
                {.channel = c, .rate = RATE, .lowPass = 0},
                {.channel = c, .rate = 2048, .highPass = 10.0f, .integration = 1, .lowPass = 0},
                {.channel = c, .rate = 1024, .highPass = 5.0f, .integration = 2, .lowPass = 0},
                {.channel = c, .rate = RATE, .highPass = 500.0f, .lowPass = 0, .envelope = true,
                 .envelopeRate = 1024, .envelopeLowPass = 0},
            };
            for (const auto& q : requests) {
                InputConnection* connection = nullptr;
                if (!router.CreateInput(&q, nullptr, connection))
                    return false;
                spectra.push_back(connection);
                ffts.push_back(std::make_unique<SignalAnalysis::FftAnySize>());
            }
        }
        window.SetHanning(BLOCK);
        // Plans are made at preparation, never in the block loop.
        Block();
        return true;
    }

    // The router's shared nodes, then one windowed spectrum per connection of its stage's block.
    void Block()
    {
        router.Process();
        for (std::size_t i = 0; i < spectra.size(); ++i) {
            const InputConnection* c = spectra[i];
            const int n = c->first->outputCount;
            if (n == BLOCK) {
                window.Apply(c->first->output, windowed.data(), n);
                ffts[i]->Forward(windowed.data(), out.data(), n);
            } else {
                ffts[i]->Forward(c->first->output, out.data(), n);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
};

void BM_RouterRoutePointBlock(benchmark::State& state)
{
    auto point = std::make_unique<RoutePoint>();
    if (!point->Build()) {
        state.SkipWithError("no KM7coef beside the benchmark (build km7_resources)");
        return;
    }
    const bool withSpectra = state.range(0) != 0;
    for (auto _ : state) {
        if (withSpectra)
            point->Block();
        else
            point->router.Process();
    }
    state.SetItemsProcessed(state.iterations() * RoutePoint::BLOCK * 4);
    state.counters["budget_ms"] = 125.0;
}
BENCHMARK(BM_RouterRoutePointBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
