// Spectra, complex transforms and integration filters at the instrument's block sizes, with the
// bare FFTW r2c of the same size in the same binary so the ratio comes from one run.
#include "analysis/AvgSpec.hpp"
#include "analysis/FftComplex.hpp"
#include "analysis/IppSpec.hpp"
#include "analysis/WindowVector.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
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

}  // namespace

BENCHMARK_MAIN();
