#include "balancing/AdvBalancerAlgorithm.hpp"

#include "platform/WideText.hpp"
#include "platform/gui/Window.hpp"
#include "support/GuiDriver.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "units/AngleHelpers.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using k6120::AdvBalancerAlgorithm;
using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;
using k6120::ComplexVector;
using k6120::PointReading;
using k6120::PolarValue;

namespace {

namespace fs = std::filesystem;

// A python that has numpy: the one on the path, else the system's; empty without one.
std::string PythonWithNumpy()
{
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' 2>/dev/null").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

struct Layout {
    std::uint32_t planes;
    std::uint32_t points;
    std::vector<std::uint8_t> remove;
    std::vector<std::uint8_t> keepTemporarily;
};

// Runs 0 .. runs-1 with random readings at 25 Hz and random trial weights.
AdvBalancerModel MakeModel(const Layout& layout, std::uint32_t runs, unsigned seed = 7)
{
    AdvBalancerSettings settings;
    settings.planes = layout.planes;
    settings.points = layout.points;
    settings.channels.clear();
    for (std::uint32_t i = 0; i < layout.points; ++i) {
        settings.channels.push_back(static_cast<std::int32_t>(i));
    }
    settings.removeTrial = layout.remove;
    settings.keepTrialTemporarily = layout.keepTemporarily;
    settings.Normalize();
    AdvBalancerModel model(settings);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> amplitude(0.5, 12.0);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    for (std::uint32_t r = 0; r < runs; ++r) {
        for (std::uint32_t i = 0; i < layout.points; ++i) {
            PointReading reading;
            reading.amplitude = amplitude(rng);
            reading.phase = angle(rng);
            reading.speed = 25.0;
            model.SetReading(r, i, reading);
        }
    }
    for (std::uint32_t p = 1; p <= layout.planes; ++p) {
        model.SetTrialWeight(p, 1.0 + amplitude(rng) / 3.0, angle(rng));
    }
    return model;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every stored result of the run, bit for bit.
void ExpectSameResults(const AdvBalancerModel& a, const AdvBalancerModel& b, std::uint32_t run)
{
    ASSERT_EQ(a.GetSolutionCount(run), b.GetSolutionCount(run));
    ASSERT_GT(a.GetSolutionCount(run), 0u);
    for (std::uint32_t s = 0; s < a.GetSolutionCount(run); ++s) {
        const auto wa = a.GetCorrectionWeights(run, s);
        const auto wb = b.GetCorrectionWeights(run, s);
        ASSERT_EQ(wa.size(), wb.size());
        for (std::size_t j = 0; j < wa.size(); ++j) {
            EXPECT_TRUE(SameBits(wa[j].magnitude, wb[j].magnitude) && SameBits(wa[j].angle, wb[j].angle));
        }
        const auto ta = a.Tolerances()[run][s];
        const auto tb = b.Tolerances()[run][s];
        ASSERT_EQ(ta.entries.size(), tb.entries.size());
        for (std::size_t e = 0; e < ta.entries.size(); ++e) {
            ASSERT_EQ(ta.entries[e].values.size(), tb.entries[e].values.size());
            for (std::size_t i = 0; i < ta.entries[e].values.size(); ++i) {
                EXPECT_TRUE(SameBits(ta.entries[e].values[i], tb.entries[e].values[i]));
            }
        }
    }
    ASSERT_EQ(a.Residuals()[run].size(), b.Residuals()[run].size());
    for (std::size_t s = 0; s < a.Residuals()[run].size(); ++s) {
        for (std::size_t i = 0; i < a.Residuals()[run][s].size(); ++i) {
            EXPECT_TRUE(SameBits(a.Residuals()[run][s][i].magnitude, b.Residuals()[run][s][i].magnitude));
        }
    }
}

// The owner window: records the solver's messages and whether the solver was idle at the end one.
class Owner : public gui::Window {
public:
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == k6120::WM_ADV_BALANCER_CALC_STARTED || msg.id == k6120::WM_ADV_BALANCER_CALC_FINISHED) {
            messages.push_back(msg.id);
            if (msg.id == k6120::WM_ADV_BALANCER_CALC_FINISHED && solver) {
                runningAtEnd = solver->IsRunning();
                ended = true;
            }
            return 0;
        }
        return Window::WindowProc(msg);
    }
    AdvBalancerAlgorithm* solver = nullptr;
    std::vector<gui::UINT> messages;
    bool runningAtEnd = true;
    bool ended = false;
};

struct AdvBalancerAlgorithmGuiTest : ::testing::Test {
    gui::test::Driver driver;
    gui::TopWindow top;
    Owner owner;
    void SetUp() override
    {
        ASSERT_TRUE(top.CreateTop({0, 0, 200, 100}, gui::WS_VISIBLE, L"top"));
        ASSERT_TRUE(owner.Create(&top, {0, 0, 10, 10}, gui::WS_CHILD | gui::WS_VISIBLE));
        // The loop waits for the worker's messages with nothing scheduled: no starvation then.
        driver.ui().SetStarvedHook([](const std::string&) {});
    }
    // Handles messages until the end message arrived, at most 60 s.
    bool PumpUntilEnded()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!owner.ended && std::chrono::steady_clock::now() < deadline) {
            driver.ui().PumpOne(true);
        }
        return owner.ended;
    }
};

const Layout OVER_2X3{2, 3, {1, 1}, {0, 0}};

}  // namespace

// The stored solutions, residuals and tolerance tables of projects written by python, against
// numpy's least squares and a replay of the random directions with a python MT19937; 1 to 18
// planes, so both ways of the decomposition (Jacobi's below 16 columns, divide and conquer above).
TEST(AdvBalancerAlgorithmTest, ResultsMatchNumpyAndReplayedTolerances)
{
    const std::string python = PythonWithNumpy();
    if (python.empty()) {
        GTEST_SKIP() << "no python with numpy";
    }
    km7test::TempDir dir;
    const std::string script = std::string(KM7_TEST_DATA_DIR) + "/solver_check.py";
    const std::string write = python + " '" + script + "' write '" + dir.Path().string() + "'";
    ASSERT_EQ(std::system(write.c_str()), 0) << write;
    std::ifstream cases(dir / "cases.txt");
    std::string name;
    std::uint32_t run = 0;
    int count = 0;
    while (cases >> name >> run) {
        AdvBalancerModel model;
        ASSERT_EQ(model.Load(km7test::WidePath(dir / name)), 0) << name;
        AdvBalancerAlgorithm solver(nullptr);
        solver.SetClock([] { return 0u; });
        solver.LoadModel(model, run);
        solver.Compute();
        AdvBalancerModel solved = solver.GetModel();
        ASSERT_EQ(solved.SaveAs(km7test::WidePath(dir.Path() / "out" / name)), 0) << name;
        ++count;
    }
    ASSERT_EQ(count, 6);
    const std::string check = python + " '" + script + "' check '" + dir.Path().string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

// Which run each plane's coefficients are measured against and which vibration is corrected.
TEST(AdvBalancerAlgorithmTest, InfluenceMatrixAndStateVectorFollowTheTrialHandling)
{
    struct Case {
        const char* name;
        Layout layout;
        std::uint32_t runs;
        std::uint32_t run;
        std::vector<std::uint32_t> baseRun;  // per plane
        std::uint32_t stateRun;
    };
    const Case cases[] = {
        {"all removed", {3, 4, {1, 1, 1}, {0, 0, 0}}, 4, 3, {0, 0, 0}, 0},
        {"all kept", {3, 4, {0, 0, 0}, {0, 0, 0}}, 4, 3, {0, 1, 2}, 3},
        {"temporary, not after the last", {3, 3, {1, 1, 1}, {1, 0, 1}}, 4, 3, {0, 1, 1}, 0},
        {"a run below the trial runs corrects the last", {2, 3, {1, 1}, {0, 0}}, 3, 1, {0, 0}, 0},
        {"a check run", {2, 3, {0, 1}, {0, 0}}, 5, 4, {0, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AdvBalancerModel model = MakeModel(c.layout, c.runs);
        AdvBalancerAlgorithm solver(nullptr);
        solver.LoadModel(model, c.run);
        solver.Compute();
        EXPECT_EQ(solver.GetTargetRun(), std::max(c.run, c.layout.planes));
        const auto& a = solver.GetInfluenceMatrix();
        ASSERT_EQ(a.rows(), c.layout.points);
        ASSERT_EQ(a.cols(), c.layout.planes);
        for (std::uint32_t p = 0; p < c.layout.planes; ++p) {
            const PolarValue w = model.GetTrialWeight(p);
            const std::complex<double> weight = k6120::ComplexFromPolarDeg(w.magnitude, w.angle);
            for (std::uint32_t i = 0; i < c.layout.points; ++i) {
                const PointReading base = model.GetReading(c.baseRun[p], i);
                const PointReading trial = model.GetReading(p + 1, i);
                const std::complex<double> expected = (k6120::ComplexFromPolarDeg(trial.amplitude, trial.phase) -
                                                       k6120::ComplexFromPolarDeg(base.amplitude, base.phase)) /
                                                      weight;
                EXPECT_NEAR(std::abs(a(i, p) - expected), 0.0, 1e-12 * std::abs(expected)) << p << "," << i;
            }
        }
        for (std::uint32_t i = 0; i < c.layout.points; ++i) {
            const PointReading r = model.GetReading(c.stateRun, i);
            EXPECT_EQ(solver.GetStateVector()[i], -k6120::ComplexFromPolarDeg(r.amplitude, r.phase));
        }
        const AdvBalancerModel& solved = solver.GetModel();
        const std::uint32_t target = solver.GetTargetRun();
        const std::uint32_t solutions = c.layout.planes < c.layout.points ? 2 : 1;
        EXPECT_EQ(solved.GetSolutionCount(target), solutions);
        EXPECT_EQ(solved.Residuals()[target].size(), solutions == 2 ? 2u : 0u);
        ASSERT_EQ(solved.Tolerances()[target].size(), solutions);
        ASSERT_EQ(solved.Tolerances()[target][0].entries.size(), 3u);
        EXPECT_EQ(solved.Tolerances()[target][0].entries[2].percent, 20.0f);
        EXPECT_EQ(solved.Tolerances()[target][0].entries[2].values.size(), c.layout.points);
    }
}

TEST(AdvBalancerAlgorithmTest, ZeroTrialWeightFillsItsColumnWithNotANumber)
{
    AdvBalancerModel model = MakeModel(OVER_2X3, 3);
    model.SetTrialWeight(2, 0.0, 30.0);
    AdvBalancerAlgorithm solver(nullptr);
    solver.LoadModel(model, 2);
    EXPECT_THROW(solver.Compute(), std::runtime_error);
    EXPECT_EQ(solver.GetModel().GetSolutionCount(2), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(solver.GetInfluenceMatrix()(i, 0).real()));
        EXPECT_TRUE(std::isnan(solver.GetInfluenceMatrix()(i, 1).real()));
        EXPECT_TRUE(std::isnan(solver.GetInfluenceMatrix()(i, 1).imag()));
    }
    const auto inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(k6120::DivideSmith({1.0, 2.0}, {inf, 0.0}).real()));
    EXPECT_EQ(k6120::DivideSmith({1.0, 2.0}, {0.0, 2.0}), std::complex<double>(1.0, -0.5));
}

// Two computations on one model give the same bits, on the worker and on the caller's thread;
// the end message finds the solver idle and the results stored.
TEST_F(AdvBalancerAlgorithmGuiTest, WorkerPostsBothMessagesAndRepeatsResultsBitForBit)
{
    AdvBalancerModel model = MakeModel(OVER_2X3, 3);
    AdvBalancerAlgorithm solver(&owner);
    owner.solver = &solver;
    // A clock that stands still: the search ends by its step floor, never by the time limit.
    solver.SetClock([] { return 0u; });
    ASSERT_TRUE(solver.Start(model, 2));
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_EQ(owner.messages,
              (std::vector<gui::UINT>{k6120::WM_ADV_BALANCER_CALC_STARTED, k6120::WM_ADV_BALANCER_CALC_FINISHED}));
    EXPECT_FALSE(owner.runningAtEnd);
    EXPECT_FALSE(solver.IsRunning());
    EXPECT_EQ(solver.GetModel().GetSolutionCount(2), 2u);
    EXPECT_EQ(model.GetSolutionCount(2), 0u);  // the caller's model is only checked

    AdvBalancerAlgorithm again(nullptr);
    again.SetClock([] { return 0u; });
    again.LoadModel(model, 2);
    again.Compute();
    ExpectSameResults(solver.GetModel(), again.GetModel(), 2);

    // A second start on the same solver repeats the first.
    const AdvBalancerModel first = solver.GetModel();
    owner.ended = false;
    owner.messages.clear();
    ASSERT_TRUE(solver.Start(model, 2));
    ASSERT_TRUE(PumpUntilEnded());
    ExpectSameResults(first, solver.GetModel(), 2);
    solver.Stop();
}

// A stop asked for while Refine runs: the pass under way is finished, no further pass starts,
// nothing is stored and no end message is posted.
// A zero trial weight passes the checks; the computation fails on the worker, marks the model copy
// and still tells the owner that it has ended.
TEST_F(AdvBalancerAlgorithmGuiTest, FailedComputationFlagsTheCopyAndStillEnds)
{
    AdvBalancerModel model = MakeModel(OVER_2X3, 3);
    model.SetTrialWeight(1, 0.0, 0.0);
    AdvBalancerAlgorithm solver(&owner);
    owner.solver = &solver;
    ASSERT_TRUE(solver.Start(model, 2));
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_EQ(owner.messages.size(), 2u);
    EXPECT_FALSE(owner.runningAtEnd);
    EXPECT_EQ(solver.GetModel().GetErrorFlags(), AdvBalancerAlgorithm::COMPUTE_FAILED);
    EXPECT_EQ(solver.GetModel().GetSolutionCount(2), 0u);
    EXPECT_EQ(model.GetErrorFlags(), 0u);
}

TEST_F(AdvBalancerAlgorithmGuiTest, StopDuringRefineEndsAfterThePassAndStoresNothing)
{
    AdvBalancerModel model = MakeModel({2, 4, {1, 1}, {0, 0}}, 3);
    AdvBalancerAlgorithm solver(&owner);
    owner.solver = &solver;
    std::atomic<int> reads{0};
    std::promise<void> stopped;
    solver.SetClock([&] {
        // Read 1 notes the start; read 2 opens the first pass.
        if (++reads == 2) {
            solver.SignalStop();
            stopped.set_value();
        }
        return 0u;
    });
    ASSERT_TRUE(solver.Start(model, 2));
    ASSERT_EQ(stopped.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    solver.Stop();
    EXPECT_EQ(reads.load(), 2);
    driver.RunUntilIdle();
    EXPECT_EQ(owner.messages, (std::vector<gui::UINT>{k6120::WM_ADV_BALANCER_CALC_STARTED}));
    EXPECT_EQ(solver.GetModel().GetSolutionCount(2), 0u);
    EXPECT_FALSE(solver.IsRunning());
}

TEST(AdvBalancerAlgorithmTest, StartRefusesIncompleteOrFailingRuns)
{
    {
        SCOPED_TRACE("requested run without amplitudes");
        AdvBalancerModel model = MakeModel(OVER_2X3, 3);
        model.SetReading(3, 0, PointReading{0, 2.0, 10.0, 25.0});  // run 3 has one point of three
        model.SetReading(3, 1, PointReading{0, 1.0, k6120::NoValue(), 25.0});
        AdvBalancerAlgorithm solver(nullptr);
        EXPECT_FALSE(solver.Start(model, 3));
        EXPECT_EQ(solver.GetTargetRun(), 3u);
        // Undefined amplitudes set no bit; the undefined phase does.
        EXPECT_EQ(model.GetErrorFlags(), k6120::ADV_BAL_UNDEFINED_PHASE);
    }
    {
        SCOPED_TRACE("a trial run with a zero amplitude");
        AdvBalancerModel model = MakeModel(OVER_2X3, 3);
        model.SetReading(1, 2, PointReading{0, 0.0, 10.0, 25.0});
        AdvBalancerAlgorithm solver(nullptr);
        EXPECT_FALSE(solver.Start(model, 2));
        EXPECT_TRUE(model.GetErrorFlags() & k6120::ADV_BAL_AMPLITUDE_ERROR);
        EXPECT_EQ(solver.GetModel().GetSolutionCount(2), 0u);
    }
}

TEST(AdvBalancerAlgorithmTest, RefineReadsTheInjectedClockOncePerPass)
{
    const AdvBalancerModel model = MakeModel({2, 4, {1, 1}, {0, 0}}, 3);
    AdvBalancerAlgorithm solver(nullptr);
    solver.SetClock([] { return 7u; });
    solver.LoadModel(model, 2);
    solver.Compute();
    const ComplexVector x0 = AdvBalancerAlgorithm::FromPolarList(solver.GetModel().GetCorrectionWeights(2, 0));
    const ComplexVector full = AdvBalancerAlgorithm::FromPolarList(solver.GetModel().GetCorrectionWeights(2, 1));

    // The clock gives the listed times, then the last again and again.
    auto refineWith = [&](std::vector<std::uint32_t> times, int& reads) {
        reads = 0;
        solver.SetClock([&reads, times] {
            const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(reads++), times.size() - 1);
            return times[i];
        });
        return solver.Refine(x0);
    };
    int reads = 0;
    // Started just before the tick wraps, 4999 ms on: still inside the limit.
    const ComplexVector onePass = refineWith({0xFFFFFF00u, 0xFFFFFF00u + 4999u, 0xFFFFFF00u + 5000u}, reads);
    EXPECT_EQ(reads, 3);
    EXPECT_LE(solver.MaxResidual(onePass), solver.MaxResidual(x0));
    EXPECT_EQ(refineWith({100, 5100}, reads), x0);
    EXPECT_EQ(reads, 2);
    // A clock that never moves lets the search end by its step floor, as in the computation.
    // (The stored solutions went through their polar form.)
    EXPECT_LT((refineWith({7}, reads) - full).norm(), 1e-9 * full.norm());
    EXPECT_GT(reads, 3);
    // A stop asked for while the first pass runs ends the search after that pass.
    solver.SetClock([&] {
        if (++reads == 2) {
            solver.SignalStop();
        }
        return 0u;
    });
    reads = 0;
    EXPECT_EQ(solver.Refine(x0), onePass);
    EXPECT_EQ(reads, 2);
}

TEST(AdvBalancerAlgorithmTest, ZeroSolutionIsNotRefined)
{
    AdvBalancerModel model = MakeModel({1, 2, {1}, {0}}, 2);
    AdvBalancerAlgorithm solver(nullptr);
    solver.LoadModel(model, 1);
    solver.Compute();
    const ComplexVector zero = ComplexVector::Zero(1);
    int reads = 0;
    solver.SetClock([&] { return static_cast<std::uint32_t>(reads++); });
    EXPECT_EQ(solver.Refine(zero), zero);
    EXPECT_EQ(reads, 1);  // the start only: the step is below the floor
}

TEST(AdvBalancerAlgorithmTest, PolarListsWeightLimitAndDescription)
{
    ComplexVector v(3);
    v << std::complex<double>(0.0, -2.0), std::complex<double>(-1.0, 0.0), std::complex<double>(0.05, 0.0);
    const auto list = AdvBalancerAlgorithm::ToPolarList(v);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_DOUBLE_EQ(list[0].magnitude, 2.0);
    EXPECT_DOUBLE_EQ(list[0].angle, -90.0);
    EXPECT_DOUBLE_EQ(list[1].angle, 180.0);
    EXPECT_DOUBLE_EQ(list[2].angle, 0.0);
    const ComplexVector back = AdvBalancerAlgorithm::FromPolarList(list);
    EXPECT_LT((back - v).norm(), 1e-15);

    AdvBalancerModel model = MakeModel({1, 1, {1}, {0}}, 2);
    model.GetSettings().massUnit = k6120::Unit{k6120::UNIT_ID_GRAM, k6120::PREFIX_MILLI};
    AdvBalancerAlgorithm solver(nullptr);
    solver.LoadModel(model, 1);
    ComplexVector w(1);
    w << std::complex<double>(99.0, 0.0);  // mg
    EXPECT_FALSE(solver.ExceedsWeightLimit(w));
    w << std::complex<double>(0.0, 101.0);
    EXPECT_TRUE(solver.ExceedsWeightLimit(w));

    EXPECT_EQ(k6120::DirectionGeneratorRandom(2, 10000).GetDescription(), L"Direction Generator Random (10000 iterations)");
}
