// The multi-plane balancer's solver on the largest project, 8 planes and 8 points: the least
// squares with the three tolerance tables (the goal is 100 ms), and the random refinement of an
// overdetermined 4 x 8 project (typically within 0.5 s), each on the caller's thread.
#include "balancing/AdvBalancerAlgorithm.hpp"
#include "balancing/AdvBalancerWnd.hpp"
#include "bench/BenchDisplay.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using k6120::AdvBalancerAlgorithm;
using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;
using k6120::ComplexVector;

AdvBalancerModel MakeModel(std::uint32_t planes, std::uint32_t points)
{
    AdvBalancerSettings settings;
    settings.planes = planes;
    settings.points = points;
    settings.channels.assign(points, 0);
    settings.removeTrial.assign(planes, 1);
    settings.keepTrialTemporarily.assign(planes, 0);
    settings.Normalize();
    AdvBalancerModel model(settings);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> amplitude(0.5, 12.0);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    for (std::uint32_t r = 0; r <= planes; ++r) {
        for (std::uint32_t i = 0; i < points; ++i) {
            k6120::PointReading reading;
            reading.amplitude = amplitude(rng);
            reading.phase = angle(rng);
            reading.speed = 25.0;
            model.SetReading(r, i, reading);
        }
    }
    for (std::uint32_t p = 1; p <= planes; ++p) {
        model.SetTrialWeight(p, 2.0, angle(rng));
    }
    return model;
}

// Least squares and the tolerance tables of its one solution (8 planes = 8 points: no refinement).
void BM_Solve8x8WithTolerances(benchmark::State& state)
{
    const AdvBalancerModel model = MakeModel(8, 8);
    AdvBalancerAlgorithm solver(nullptr);
    for (auto _ : state) {
        solver.LoadModel(model, 8);
        solver.Compute();
        benchmark::DoNotOptimize(solver.GetModel().Tolerances().data());
    }
}
BENCHMARK(BM_Solve8x8WithTolerances)->Unit(benchmark::kMillisecond);

// The refinement alone, from the least-squares solution of 4 planes and 8 points.
void BM_Refine4x8(benchmark::State& state)
{
    const AdvBalancerModel model = MakeModel(4, 8);
    AdvBalancerAlgorithm solver(nullptr);
    solver.LoadModel(model, 4);
    solver.Compute();
    const ComplexVector x0 = AdvBalancerAlgorithm::FromPolarList(solver.GetModel().GetCorrectionWeights(4, 0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(solver.Refine(x0).data());
    }
}
BENCHMARK(BM_Refine4x8)->Unit(benchmark::kMillisecond);

}  // namespace

// The run page of the largest layout (8 planes, 24 points) built anew with its common font, as
// after every page change. Goal: at most 50 ms per build.
void BM_AdvBalancerBuildPage8x24(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    if (!widgets::GetGdiResourceSet().guiFontSet.IsCreated()) {
        widgets::GetGdiResourceSet().guiFontSet.Create(L"Arial", 400);
    }
    k6120::AdvBalancerSettings settings;
    settings.planes = 8;
    settings.points = 24;
    settings.channels.clear();
    for (std::int32_t i = 0; i < 24; ++i) {
        settings.channels.push_back(i % 8);
    }
    settings.Normalize();
    k6120::AdvBalancerModel model(settings);
    for (std::uint32_t i = 0; i < 24; ++i) {
        model.SetReading(0, i, k6120::PointReading{0, 1.5 + i * 0.25, -170.0 + 14.5 * i, 24.75});
    }
    {
        k6120::AdvBalancerWnd wnd(&main, L"bench", &model);
        wnd.Move(widgets::GetGuiMetrics().contentArea);
        for (auto _ : state) {
            wnd.BuildPage();
            benchmark::DoNotOptimize(wnd.ControlCount());
        }
        wnd.DestroyWindow();
    }
    main.DestroyWindow();
    gui::Ui::Stop();
}
BENCHMARK(BM_AdvBalancerBuildPage8x24)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
