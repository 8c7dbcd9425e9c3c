/*
 * Computes balancing weights from trial runs, on a worker thread. Start checks the model, assigns
 * it to m_model and launches the worker; Compute builds the influence matrix m_a and the target
 * m_b, solves for the weights x that make m_a * x - m_b small, and adds residuals and tolerances.
 * For an overdetermined model Refine adds a second solution whose largest residual is no larger.
 * The results go into m_model in one step at the end, so a stopped run stores none. WorkerBody
 * posts the start and, unless stopped, the end to the owner window, also after a failure.
 */
#include "balancing/AdvBalancerAlgorithm.hpp"

#include "balancing/ComplexSvd.hpp"
#include "platform/Clock.hpp"
#include "platform/gui/Ui.hpp"
#include "platform/gui/Window.hpp"
#include "units/AngleHelpers.hpp"
#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace k6120 {

namespace {

constexpr double TWO_POW_32 = 4294967296.0;
constexpr double TWO_POW_64 = 18446744073709551616.0;
// The heaviest correction weight the balancer expects, in grams.
constexpr double WEIGHT_LIMIT_GRAMS = 0.1;

PolarValue PolarOf(std::complex<double> z) { return PolarValue(std::abs(z), ComplexPhaseDeg(z)); }

}  // namespace

std::complex<double> DivideSmith(std::complex<double> a, std::complex<double> w)
{
    const double c = w.real();
    const double d = w.imag();
    if (!std::isfinite(c) || !std::isfinite(d) || (c == 0.0 && d == 0.0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    if (std::abs(c) >= std::abs(d)) {
        const double r = d / c;
        const double den = c + d * r;
        return {(a.real() + a.imag() * r) / den, (a.imag() - a.real() * r) / den};
    }
    const double r = c / d;
    const double den = c * r + d;
    return {(a.real() * r + a.imag()) / den, (a.imag() * r - a.real()) / den};
}

// ---- random directions ----

double RandomAngle::Next()
{
    for (;;) {
        const double u1 = static_cast<double>(m_engine());
        const double u2 = static_cast<double>(m_engine());
        // Two draws make one double in [0, 1]; the sum rounds to 2^64 now and then.
        const double unit = (u1 + u2 * TWO_POW_32) / TWO_POW_64;
        const double angle = unit * (m_upper - m_lower) + m_lower;
        // Drawing again on the upper bound keeps the range half open. The two bounds must differ,
        // or the loop would not end.
        if (angle != m_upper) {
            return angle;
        }
    }
}

DirectionGeneratorRandom::DirectionGeneratorRandom(Eigen::Index n, std::uint32_t iterationLimit)
    : m_direction(ComplexVector::Zero(n)), m_iterationLimit(iterationLimit)
{
}

bool DirectionGeneratorRandom::Next()
{
    ++m_counter;
    return m_counter <= m_iterationLimit;
}

ComplexVector DirectionGeneratorRandom::Generate()
{
    for (Eigen::Index j = 0; j < m_direction.size(); ++j) {
        // Each entry has length 1, so the caller's factor alone sets how far a weight moves and
        // only the phase is random.
        m_direction[j] = ComplexFromPolarDeg(1.0, m_angle.Next());
    }
    return m_direction;
}

std::wstring DirectionGeneratorRandom::GetDescription() const
{
    return L"Direction Generator Random (" + std::to_wstring(static_cast<int>(m_iterationLimit)) + L" iterations)";
}

// ---- solver ----

AdvBalancerAlgorithm::AdvBalancerAlgorithm(gui::Window* owner)
    : m_owner(owner), m_clock([] { return platform::GetTickCount(); })
{
}

AdvBalancerAlgorithm::~AdvBalancerAlgorithm() { Stop(); }

bool AdvBalancerAlgorithm::Start(AdvBalancerModel& model, std::uint32_t run)
{
    // The old worker has to be gone before m_model and the run numbers it reads are replaced.
    Stop();
    m_requestedRun = run;
    // The coefficients need one trial run per plane, so run 1 with two planes is raised to target
    // run 2, while run 4 stays 4.
    m_targetRun = std::max(run, model.GetPlanes());
    if (!model.AreAmplitudesDefined(m_targetRun) || !model.AreAmplitudesDefined(m_requestedRun)) {
        model.CheckRun(m_requestedRun, true);
        return false;
    }
    model.CheckRuns(m_targetRun);
    if (model.HasErrors()) {
        return false;
    }
    m_model = model;
    m_points = m_model.GetPoints();
    m_planes = m_model.GetPlanes();
    // The handle is taken here, on the owner's thread; the worker only posts to it.
    const gui::Handle owner = m_owner ? m_owner->handle() : 0;
    return m_worker.StartWithSignal([this, owner](const StopSignal& signal) { WorkerBody(owner, signal); });
}

void AdvBalancerAlgorithm::LoadModel(const AdvBalancerModel& model, std::uint32_t run)
{
    // Takes the same inputs as Start but checks nothing and starts no worker; it does not stop a
    // running one either, so it must not be called while one computes.
    m_model = model;
    m_points = m_model.GetPoints();
    m_planes = m_model.GetPlanes();
    m_requestedRun = run;
    m_targetRun = std::max(run, m_planes);
}

void AdvBalancerAlgorithm::Stop()
{
    m_worker.RequestStop();
    // Waits without a limit. The computation looks for a stop between its stages and between
    // passes, so the wait can last as long as one of these.
    m_worker.Stop(INFINITE);
}

void AdvBalancerAlgorithm::SignalStop() { m_worker.RequestStop(); }

bool AdvBalancerAlgorithm::IsRunning() const { return m_worker.KeepRunning(); }

void AdvBalancerAlgorithm::WorkerBody(gui::Handle owner, const StopSignal& signal)
{
    auto post = [owner](gui::UINT message) {
        if (gui::Ui* ui = gui::Ui::Get()) {
            ui->PostMessage(owner, message, 0, 0);
        }
    };
    if (owner != 0 && !StopRequested()) {
        post(WM_ADV_BALANCER_CALC_STARTED);
    }
    // An exception must not leave the thread function, so each one is turned into an error flag
    // that the owner can find after the end message.
    try {
        Compute();
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"AdvBalancerAlgorithm::Compute: %hs", e.what());
        m_model.SetErrorFlags(COMPUTE_FAILED);
    } catch (...) {
        appLog.WriteFormatted(0, L"AdvBalancerAlgorithm::Compute: failed");
        m_model.SetErrorFlags(COMPUTE_FAILED);
    }
    // The window ignores the end message while IsRunning holds: the end is recorded first (the
    // stop event set), so the message that follows always finds the solver idle.
    const bool stopped = !signal.KeepRunning();
    // Comes after stopped was read, because from here on the signal looks the same as one stopped
    // from outside.
    signal.RequestStop();
    if (owner != 0 && !stopped) {
        post(WM_ADV_BALANCER_CALC_FINISHED);
    }
}

std::complex<double> AdvBalancerAlgorithm::RunValueComplex(std::uint32_t run, std::uint32_t point) const
{
    const PointReading reading = m_model.GetReading(run, point);
    return ComplexFromPolarDeg(reading.amplitude, reading.phase);
}

ComplexVector AdvBalancerAlgorithm::RunVector(std::uint32_t run) const
{
    ComplexVector v(static_cast<Eigen::Index>(m_points));
    for (std::uint32_t i = 0; i < m_points; ++i) {
        v[i] = RunValueComplex(run, i);
    }
    return v;
}

ComplexVector AdvBalancerAlgorithm::Residual(const ComplexVector& x) const
{
    ComplexVector r(m_a.rows());
    r.noalias() = m_a * x;
    // m_b is the negated vibration, so m_a * x - m_b is the vibration predicted to remain with the
    // weights x.
    r -= m_b;
    return r;
}

double AdvBalancerAlgorithm::MaxResidualInto(const ComplexVector& x, ComplexVector& scratch) const
{
    scratch.noalias() = m_a * x;
    scratch -= m_b;
    return MaxMagnitude(scratch);
}

double AdvBalancerAlgorithm::MaxMagnitude(const ComplexVector& v)
{
    double best = 0.0;
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        best = std::max(best, std::abs(v[i]));
    }
    return best;
}

bool AdvBalancerAlgorithm::ExceedsWeightLimit(const ComplexVector& x) const
{
    const Unit gram{UNIT_ID_GRAM, PREFIX_NONE};
    // The limit is converted into the model's mass unit before it is compared with x: with
    // milligrams it becomes 100.
    const double limit = ConvertValueOrThrow(WEIGHT_LIMIT_GRAMS, &gram, &m_model.GetSettings().massUnit);
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        if (std::abs(x[j]) > limit) {
            return true;
        }
    }
    return false;
}

std::vector<PolarValue> AdvBalancerAlgorithm::ToPolarList(const ComplexVector& v)
{
    std::vector<PolarValue> out;
    out.reserve(static_cast<std::size_t>(v.size()));
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        out.emplace_back(std::abs(v[i]), NormalizeAngle180(ComplexPhaseDeg(v[i])));
    }
    return out;
}

ComplexVector AdvBalancerAlgorithm::FromPolarList(const std::vector<PolarValue>& list)
{
    ComplexVector v(static_cast<Eigen::Index>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        v[static_cast<Eigen::Index>(i)] = ComplexFromPolarDeg(list[i].magnitude, list[i].angle);
    }
    return v;
}

std::vector<PolarValue> AdvBalancerAlgorithm::ResidualPolar(const std::vector<PolarValue>& weights) const
{
    return ToPolarList(Residual(FromPolarList(weights)));
}

void AdvBalancerAlgorithm::Compute()
{
    const auto m = static_cast<Eigen::Index>(m_points);
    const auto n = static_cast<Eigen::Index>(m_planes);
    ComplexVector f = RunVector(0);
    m_b = -f;
    m_a.resize(m, n);
    for (std::uint32_t p = 0; p < m_planes; ++p) {
        const PolarValue trial = m_model.GetTrialWeight(p);
        const std::complex<double> w =
            ComplexFromPolarDeg(trial.magnitude, IsNoValue(trial.angle) ? 0.0 : trial.angle);
        const ComplexVector trialRun = RunVector(p + 1);
        for (Eigen::Index i = 0; i < m; ++i) {
            // A vibration of 5 that becomes 7 with a trial weight of 2 gives a coefficient of 1;
            // the solution is then -5, or -7 if the trial weight is kept and m_b becomes -7.
            m_a(i, p) = DivideSmith(trialRun[i] - f[i], w);
        }
        if (m_model.IsTrialWeightInLaterRuns(p)) {
            // A weight left on is part of the next run too, so that run is compared with this one
            // and not with run 0.
            f = trialRun;
        }
        if (m_model.IsTrialWeightKept(p)) {
            m_b = -trialRun;
        }
    }
    if (m_targetRun != m_planes) {
        // For a target run beyond the trial runs, its own vibration is the one to cancel and
        // replaces what the loop set.
        m_b = -RunVector(m_targetRun);
    }
    if (StopRequested()) {
        return;
    }

    // A zero or undefined trial weight leaves no-numbers in its column; the decomposition would
    // read memory it never filled, so such a computation fails instead.
    if (!m_a.allFinite() || !m_b.allFinite()) {
        throw std::runtime_error("influence coefficients or vibration without a value");
    }
    // Minimum-norm least squares; below 16 columns the decomposition works through Jacobi.
    ComplexSvd svd(m_a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (svd.info() != Eigen::Success) {
        throw std::runtime_error("singular value decomposition failed");
    }
    std::vector<ComplexVector> solutions;
    solutions.push_back(svd.solve(m_b));
    if (StopRequested()) {
        return;
    }
    if (m_model.IsOverdetermined()) {
        // Least squares goes first and the refined solution second; weights, residuals and
        // tolerances below keep that order.
        solutions.push_back(Refine(solutions.front()));
    }
    if (StopRequested()) {
        return;
    }

    std::vector<std::vector<PolarValue>> weights;
    for (const ComplexVector& x : solutions) {
        std::vector<PolarValue>& row = weights.emplace_back();
        for (Eigen::Index j = 0; j < n; ++j) {
            row.push_back(PolarOf(x[j]));
        }
    }
    if (StopRequested()) {
        return;
    }
    std::vector<std::vector<PolarValue>> residuals;
    if (m_planes < m_points) {
        for (const ComplexVector& x : solutions) {
            const ComplexVector r = Residual(x);
            std::vector<PolarValue>& row = residuals.emplace_back();
            for (Eigen::Index i = 0; i < m; ++i) {
                row.push_back(PolarOf(r[i]));
            }
        }
    }
    if (StopRequested()) {
        return;
    }
    std::vector<SolutionTolerances> tolerances;
    for (const ComplexVector& x : solutions) {
        SolutionTolerances& solution = tolerances.emplace_back();
        for (const float percent : TOLERANCE_PERCENTS) {
            ToleranceEntry entry;
            entry.percent = percent;
            entry.values = Tolerance(x, percent);
            solution.entries.push_back(std::move(entry));
        }
    }
    if (StopRequested()) {
        return;
    }
    m_model.StoreResults(m_targetRun, std::move(weights), std::move(residuals), std::move(tolerances));
}

// Searches at random for a smaller largest residual, which least squares does not aim at: it
// prefers residuals of 3 and 0 (squares 9) to 2.2 and 2.2 (9.68), while this accepts the second
// pair. A candidate replaces x only when it is better, so the result is no worse than x0.
ComplexVector AdvBalancerAlgorithm::Refine(const ComplexVector& x0) const
{
    ComplexVector x = x0;
    ComplexVector scratch(m_a.rows());
    double best = MaxResidualInto(x, scratch);
    double step = 0.5 * MaxMagnitude(x0);
    DirectionGeneratorRandom generator(x0.size(), ITERATION_LIMIT);
    const std::uint32_t start = m_clock();
    if (StopRequested()) {
        return x;
    }
    ComplexVector candidate(x0.size());
    // The time and the stop are looked at between passes, never inside the tries of one.
    while (step >= REFINE_STEP_FLOOR && platform::TickElapsed(m_clock(), start) < REFINE_TIME_LIMIT_MS) {
        // This first Next counts the first try, so a pass makes ITERATION_LIMIT tries at most.
        generator.Reset();
        generator.Next();
        for (;;) {
            candidate = x + step * generator.Generate();
            const double value = MaxResidualInto(candidate, scratch);
            if (value < best) {
                x = candidate;
                best = value;
                break;
            }
            if (!generator.Next()) {
                step /= REFINE_STEP_DIVISOR;
                break;
            }
        }
        if (StopRequested()) {
            break;
        }
    }
    return x;
}

// For each point, the largest residual found when every weight is off by the given percentage in a
// random direction: a weight of 20 at 5 percent is moved by 1. It is the worst case among the
// sampled directions, so the true one can be higher. After a stop the values are incomplete, and
// Compute drops them.
std::vector<double> AdvBalancerAlgorithm::Tolerance(const ComplexVector& x, double percent) const
{
    DirectionGeneratorRandom generator(x.size(), ITERATION_LIMIT);
    Eigen::VectorXd t(x.size());
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        t[j] = std::abs(x[j]) * percent / 100.0;
    }
    std::vector<double> out(m_points, 0.0);
    if (StopRequested()) {
        return out;
    }
    ComplexVector candidate(x.size());
    ComplexVector r(m_a.rows());
    do {
        if (!generator.Next()) {
            break;
        }
        const ComplexVector d = generator.Generate();
        for (Eigen::Index j = 0; j < x.size(); ++j) {
            candidate[j] = x[j] + t[j] * d[j];
        }
        r.noalias() = m_a * candidate;
        r -= m_b;
        for (std::uint32_t i = 0; i < m_points; ++i) {
            out[i] = std::max(out[i], std::abs(r[static_cast<Eigen::Index>(i)]));
        }
    } while (!StopRequested());
    return out;
}

}  // namespace k6120
