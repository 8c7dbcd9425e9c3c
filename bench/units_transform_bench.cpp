/*
 * Times chains of signal transforms next to the bare decibel kernel and two plain loops. A root
 * set is filled by hand, a view transform is built on it and a display transform on the view's
 * output. Set-up requests the end of the chain once; each iteration then marks the root as changed
 * and requests the last output, so the time covers the work from root to display. Each set or
 * transform is declared before whatever is built on it, so it is also destroyed after it.
 */
#include "units/SignalSet.hpp"
#include "units/SignalTransform.hpp"
#include "units/SignalVector.hpp"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// The transforms run on every graph refresh; a refresh after new data recomputes the whole chain
// of a set. Sizes: 3.2 million lines, the largest result a graph shows. Baselines in the same
// binary: a bare copy and a bare 20 × log10 loop over the same lines.
namespace {

constexpr std::size_t LINES = 3'200'000;

std::vector<double> Spectrum()
{
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> exponent(-6.0, 2.0);
    std::vector<double> values(LINES);
    for (double& v : values) {
        v = std::pow(10.0, exponent(random));
    }
    // One exact zero makes the decibel code meet an input that has no logarithm. The other values
    // lie between 1e-6 and 100.
    values[7] = 0.0;
    return values;
}

std::vector<double> Phases()
{
    // The seed differs from the one in Spectrum() on purpose: with equal seeds, line k would get
    // the same random draw in both, and the phase would rise and fall with the magnitude.
    std::mt19937_64 random(4);
    // The range stays inside -π to π, so each phase is already a principal value and an arctangent
    // gives it back without a wrap.
    std::uniform_real_distribution<double> phase(-3.0, 3.0);
    std::vector<double> values(LINES);
    for (double& v : values) {
        v = phase(random);
    }
    return values;
}

// An amplitude spectrum in m/s² shown in g, as peak values in dB re 1e-6 g.
void SpectrumViewAndDecibelDisplay(benchmark::State& state)
{
    k6120::SignalSet root(L"Ain", std::make_shared<k6120::SignalCharacteristicsAmpl>());
    root.SetUnit(k6120::MakeSignalUnitAmpl(k6120::UNIT_M_S2));
    root.SetAxis(k6120::MakeAxis(0.0, 0.125, L"f", k6120::UNIT_HZ));
    // SetSignal returns the signal's vector by reference and the temporary is moved into it.
    // Spectrum() also has LINES values, so the length still matches the one given to SetSignal.
    root.SetSignal(LINES, 0) = Spectrum();
    k6120::TransformAmplViewUnit view(root);
    view.SetOutputUnit(k6120::MakeSignalUnitAmpl(k6120::UNIT_G));
    k6120::TransformAmplDisplayUnit display(*view.GetOutput());
    display.SetOutputUnit(k6120::MakeSignalUnitAmpl(k6120::UNIT_G, 1, k6120::SIGNAL_SCALE_DB, 1e-6));
    display.GetOutput()->Request(0);  // the first pass allocates the outputs: not a refresh
    for (auto _ : state) {
        root.GetWritableSignal(0);  // new data: the chain recomputes
        benchmark::DoNotOptimize(display.GetOutput()->RequestSignal(0).data());
        // The maximum is asked for inside the timed loop, so its cost counts here. The two
        // frequency-response benchmarks leave it out, which matters when their times are compared
        // with this one.
        benchmark::DoNotOptimize(display.GetOutput()->GetCharacteristics(0)->GetMaxAbs());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LINES));
}
BENCHMARK(SpectrumViewAndDecibelDisplay)->Unit(benchmark::kMillisecond);

// A frequency response in (m/s²)/N shown as (mm/s)/N (one integration by 2πf), in dB.
void FrfIntegratedDecibelDisplay(benchmark::State& state)
{
    k6120::SignalSet root(L"A", std::make_shared<k6120::SignalCharacteristicsAmpl>());
    root.SetUnit(k6120::MakeSignalUnitFrf(k6120::UNIT_N, k6120::UNIT_M_S2));
    root.SetAxis(k6120::MakeAxis(0.0, 0.125, L"f", k6120::UNIT_HZ));
    root.SetSignal(LINES, 0) = Spectrum();
    k6120::TransformFrfViewUnit view(root);
    view.SetOutputUnit(k6120::MakeSignalUnitFrf(k6120::UNIT_N, k6120::UNIT_MM_S));
    k6120::TransformAmplDisplayUnit display(*view.GetOutput());
    display.SetOutputUnit(k6120::MakeSignalUnitFrf(k6120::UNIT_N, k6120::UNIT_MM_S, k6120::SIGNAL_SCALE_DB));
    display.GetOutput()->Request(0);
    for (auto _ : state) {
        // The returned signal is not used and no value changes; asking for write access is what
        // marks the data as new. Without it, later passes could be answered from the result
        // already computed.
        root.GetWritableSignal(0);
        benchmark::DoNotOptimize(display.GetOutput()->RequestSignal(0).data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LINES));
}
BENCHMARK(FrfIntegratedDecibelDisplay)->Unit(benchmark::kMillisecond);

// The whole frequency-response graph: real and imaginary parts to amplitude and phase, the
// integrating view, its phase view and the dB display.
void FrfFullGraph(benchmark::State& state)
{
    k6120::SignalSet re(L"Re", std::make_shared<k6120::SignalCharacteristicsCommon>());
    k6120::SignalSet im(L"Im", std::make_shared<k6120::SignalCharacteristicsCommon>());
    re.SetUnit(k6120::MakeSignalUnitFrf(k6120::UNIT_N, k6120::UNIT_M_S2));
    re.SetAxis(k6120::MakeAxis(0.0, 0.125, L"f", k6120::UNIT_HZ));
    // im shares the unit and axis of re instead of getting its own, so both parts describe the
    // same lines. re is declared first and therefore outlives the link.
    im.LinkUnit(&re);
    im.LinkAxis(&re);
    const std::vector<double> magnitude = Spectrum();
    const std::vector<double> phase = Phases();
    std::vector<double>& r = re.SetSignal(LINES, 0);
    std::vector<double>& i = im.SetSignal(LINES, 0);
    for (std::size_t k = 0; k < LINES; ++k) {
        // Builds the parts from a known magnitude and phase, which the polar transform below has
        // to recover: magnitude 2 at phase 0 gives a real part of 2 and an imaginary part of 0.
        r[k] = magnitude[k] * std::cos(phase[k]);
        i[k] = magnitude[k] * std::sin(phase[k]);
    }
    k6120::TransformAmplPhase polar(re, im);
    k6120::TransformFrfViewUnit view(*polar.GetOutput());
    view.SetOutputUnit(k6120::MakeSignalUnitFrf(k6120::UNIT_N, k6120::UNIT_MM_S));
    // The phase view is given the amplitude view as well as the phase set, so the amplitude view
    // has to be constructed before it.
    k6120::TransformPhaseViewUnit phaseView(*polar.GetSecondOutput(), view);
    phaseView.SetPhaseLead(true);
    k6120::TransformAmplDisplayUnit display(*view.GetOutput());
    display.SetOutputUnit(k6120::MakeSignalUnitFrf(k6120::UNIT_N, k6120::UNIT_MM_S, k6120::SIGNAL_SCALE_DB));
    display.GetOutput()->Request(0);
    // The chain has two ends here. Requesting only the display would leave the first pass of the
    // phase view to the timed loop.
    phaseView.GetOutput()->Request(0);
    for (auto _ : state) {
        re.GetWritableSignal(0);
        im.GetWritableSignal(0);
        benchmark::DoNotOptimize(display.GetOutput()->RequestSignal(0).data());
        benchmark::DoNotOptimize(phaseView.GetOutput()->RequestSignal(0).data());
    }
    // A line counts once although both an amplitude and a phase are produced for it.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LINES));
}
BENCHMARK(FrfFullGraph)->Unit(benchmark::kMillisecond);

void DecibelsKernel(benchmark::State& state)
{
    const std::vector<double> in = Spectrum();
    // Allocated and zero-filled before the loop, so neither the allocation nor the first touch of
    // the memory is timed.
    std::vector<double> out(LINES);
    for (auto _ : state) {
        k6120::ScaleToDecibels(in, 1.0e6, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LINES));
}
BENCHMARK(DecibelsKernel)->Unit(benchmark::kMillisecond);

void BaselineLog10Loop(benchmark::State& state)
{
    const std::vector<double> in = Spectrum();
    std::vector<double> out(LINES);
    for (auto _ : state) {
        for (std::size_t k = 0; k < LINES; ++k) {
            const double x = in[k] * 1.0e6;
            // With the factor 1e6, an input of 1e-6 gives x = 1 and 0 dB, and 1e-3 gives 1000 and
            // 60 dB. The test comes before the logarithm, so the zero line becomes DBL_MAX and not
            // minus infinity.
            out[k] = x < 1e-18 ? DBL_MAX : 20.0 * std::log10(x);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LINES));
}
BENCHMARK(BaselineLog10Loop)->Unit(benchmark::kMillisecond);

void BaselineCopy(benchmark::State& state)
{
    const std::vector<double> in = Spectrum();
    std::vector<double> out(LINES);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), LINES * sizeof(double));
        benchmark::DoNotOptimize(out.data());
    }
    // Reports bytes, not lines: 3.2 million doubles are 25.6 million bytes per pass, counted once
    // and not as a read plus a write.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LINES * sizeof(double)));
}
BENCHMARK(BaselineCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
