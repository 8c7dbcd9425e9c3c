#pragma once

#include "balancing/AdvBalancerModel.hpp"
#include "platform/gui/GuiTypes.hpp"
#include "platform/gui/Ui.hpp"
#include "utils/Thread.hpp"

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace gui {
class Window;
}

// The multi-plane balancer's solver: influence coefficients from the initial and trial runs, the
// least-squares correction, a random-direction refinement that lowers the largest residual when
// there are more points than planes, and the residual left when every weight is a few percent off.
// One computation at a time runs on the solver's own worker; the owner window is told by two
// posted messages and then reads the results from the solver's copy of the model.
namespace k6120 {

// Posted to the owner with wParam 0 and lParam 0.
inline constexpr gui::UINT WM_ADV_BALANCER_CALC_STARTED = gui::WM_APP + 0x26;
inline constexpr gui::UINT WM_ADV_BALANCER_CALC_FINISHED = gui::WM_APP + 0x27;

using ComplexVector = Eigen::VectorXcd;
using ComplexMatrix = Eigen::MatrixXcd;

// Angles in [0, 360) from a 32-bit Mersenne Twister with its default seed: every source starts
// alike, so a computation on the same model always gives the same results.
class RandomAngle {
public:
    RandomAngle() = default;
    double Next();

private:
    double m_lower = 0.0;
    double m_upper = 360.0;
    std::mt19937 m_engine;  // seed 5489
};

// A source of search directions.
class DirectionGenerator {
public:
    virtual ~DirectionGenerator() = default;
    // Counts one iteration; true while the count has not passed the limit.
    virtual bool Next() = 0;
    // Fills the direction vector anew and returns a copy of it.
    virtual ComplexVector Generate() = 0;
    virtual void Reset() = 0;
    virtual std::wstring GetDescription() const = 0;
};

// Unit phasors of random phase, one per weight.
class DirectionGeneratorRandom : public DirectionGenerator {
public:
    DirectionGeneratorRandom(Eigen::Index n, std::uint32_t iterationLimit);
    bool Next() override;
    ComplexVector Generate() override;
    void Reset() override { m_counter = 0; }
    std::wstring GetDescription() const override;
    std::uint32_t GetCounter() const { return m_counter; }

private:
    ComplexVector m_direction;
    std::uint32_t m_iterationLimit;
    std::uint32_t m_counter = 0;
    RandomAngle m_angle;
};

class AdvBalancerAlgorithm {
public:
    // Milliseconds of a steady clock; Refine's time limit reads it.
    using TickSource = std::function<std::uint32_t()>;

    static constexpr std::uint32_t ITERATION_LIMIT = 10000;
    static constexpr std::uint32_t REFINE_TIME_LIMIT_MS = 5000;
    static constexpr double REFINE_STEP_FLOOR = 0.001;
    static constexpr double REFINE_STEP_DIVISOR = 5.0;
    static constexpr float TOLERANCE_PERCENTS[3] = {5.0f, 10.0f, 20.0f};
    // What the model copy's error flags become when a computation fails.
    static constexpr std::uint32_t COMPUTE_FAILED = 0x80000000u;

    // The owner receives the two messages; it may be null.
    explicit AdvBalancerAlgorithm(gui::Window* owner);
    // Ends a running computation (unlimited wait).
    ~AdvBalancerAlgorithm();
    AdvBalancerAlgorithm(const AdvBalancerAlgorithm&) = delete;
    AdvBalancerAlgorithm& operator=(const AdvBalancerAlgorithm&) = delete;

    // Ends a running computation, checks the caller's model (flags are set there) and starts the
    // computation for max(run, planes) on a copy of it; false when nothing was started.
    bool Start(AdvBalancerModel& model, std::uint32_t run);
    // Signals the stop and waits without limit until the worker has ended.
    void Stop();
    // Signals the stop without waiting (the worker ends after its current step).
    void SignalStop();
    // True while the stop event is not set: false once a computation has ended by itself (before
    // its end message is posted) or a stop was requested.
    bool IsRunning() const;
    const AdvBalancerModel& GetModel() const { return m_model; }
    std::uint32_t GetTargetRun() const { return m_targetRun; }

    ComplexVector RunVector(std::uint32_t run) const;
    // A·x − b: the vibration left when the weights x are added.
    ComplexVector Residual(const ComplexVector& x) const;
    static double MaxMagnitude(const ComplexVector& v);
    double MaxResidual(const ComplexVector& x) const { return MaxMagnitude(Residual(x)); }
    std::complex<double> RunValueComplex(std::uint32_t run, std::uint32_t point) const;
    // Some weight is heavier than 0.1 g in the model's mass unit (throws when it does not convert).
    bool ExceedsWeightLimit(const ComplexVector& x) const;
    static std::vector<PolarValue> ToPolarList(const ComplexVector& v);
    static ComplexVector FromPolarList(const std::vector<PolarValue>& list);
    std::vector<PolarValue> ResidualPolar(const std::vector<PolarValue>& weights) const;

    // The steps of a computation, on the current model copy, matrix and state vector.
    // Compute fills A and b and stores the results unless a stop came first.
    void Compute();
    ComplexVector Refine(const ComplexVector& x0) const;
    std::vector<double> Tolerance(const ComplexVector& x, double percent) const;

    // The solver's matrix and state vector (for the tests and the benchmark).
    const ComplexMatrix& GetInfluenceMatrix() const { return m_a; }
    const ComplexVector& GetStateVector() const { return m_b; }
    // Takes a model for Compute without starting the worker.
    void LoadModel(const AdvBalancerModel& model, std::uint32_t run);
    void SetClock(TickSource clock) { m_clock = std::move(clock); }

private:
    void WorkerBody(gui::Handle owner, const StopSignal& signal);
    bool StopRequested() const { return !m_worker.KeepRunning(); }
    // max |A·x − b| through a scratch vector (no allocation).
    double MaxResidualInto(const ComplexVector& x, ComplexVector& scratch) const;

    AdvBalancerModel m_model;
    std::uint32_t m_points = 0;
    std::uint32_t m_planes = 0;
    std::uint32_t m_requestedRun = 0;
    std::uint32_t m_targetRun = 0;
    gui::Window* m_owner = nullptr;
    ComplexMatrix m_a;
    ComplexVector m_b;
    TickSource m_clock;
    ThreadControl m_worker;
};

// Complex division by Smith's method; a zero or non-finite divisor gives not-a-number in both parts.
std::complex<double> DivideSmith(std::complex<double> a, std::complex<double> w);

}  // namespace k6120
