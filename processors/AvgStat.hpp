#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// Statistics of a stream of single values (overall values, DC values, Smax): mean, quadratic
// mean, maximum, minimum or median, either cumulative since the last reset or over a sliding
// window of the last N values.
//
// Caller protocol (the same in every processor that averages values):
//   N > 1: when taken >= N, taken = 0 and Reset; then taken += 1 and Add(value).
//   N <= 1: the value passes unchanged and the statistic is not touched.
//   The reading is complete when taken >= N.
// The cumulative kinds divide by the caller's count; the windowed kinds set taken to the window's
// size themselves, and their Reset keeps the window, so that once it is full every further value
// completes a reading with the statistic of the last N values.
namespace SignalAnalysis {

// The median of a set of values (sorted copy; even count: mean of the two middle ones; none: 0).
double MedianOf(std::vector<double> values);

template <typename T>
class AvgStat {
public:
    virtual ~AvgStat() = default;
    virtual void Reset() = 0;
    // Adds the value and replaces it by the current statistic.
    virtual void Add(T& value) = 0;

    std::uint32_t size = 1;
    std::uint32_t taken = 1;
};

class AvgStatLin : public AvgStat<double> {
public:
    void Reset() override { m_sum = 0.0; }
    void Add(double& value) override;

private:
    double m_sum = 0.0;
};

class AvgStatSqr : public AvgStat<double> {
public:
    void Reset() override { m_sum = 0.0; }
    void Add(double& value) override;

private:
    double m_sum = 0.0;
};

class AvgStatMax : public AvgStat<double> {
public:
    void Reset() override;
    void Add(double& value) override;

private:
    double m_extreme = 0.0;
};

class AvgStatMin : public AvgStat<double> {
public:
    void Reset() override;
    void Add(double& value) override;

private:
    double m_extreme = 0.0;
};

class AvgStatMed : public AvgStat<double> {
public:
    void Reset() override { m_values.clear(); }
    void Add(double& value) override;

private:
    std::vector<double> m_values;
};

// The sliding-window family: at most `size` values, oldest first.
class AvgStatFloat : public AvgStat<double> {
public:
    void Reset() override { taken = static_cast<std::uint32_t>(m_window.size()); }
    void Add(double& value) override;
    virtual double Compute() const = 0;

protected:
    std::deque<double> m_window;
};

class AvgStatFloatLin : public AvgStatFloat {
public:
    double Compute() const override;
};

class AvgStatFloatSqr : public AvgStatFloat {
public:
    double Compute() const override;
};

class AvgStatFloatMax : public AvgStatFloat {
public:
    double Compute() const override;
};

class AvgStatFloatMin : public AvgStatFloat {
public:
    double Compute() const override;
};

class AvgStatFloatMed : public AvgStatFloat {
public:
    double Compute() const override;
};

// averaging: a StatAveragingTypes value (1 maximum, 2 minimum, 3 median, others by the
// detection); detection: a DetectTypes value (0 RMS, 6 scaled 0-P and 7 scaled P-P take the
// quadratic mean, others the arithmetic mean). Size and taken are n; for n > 1 taken starts at 0.
std::unique_ptr<AvgStat<double>> CreateAvgStat(std::uint32_t n, std::int32_t averaging, std::int32_t detection,
                                               bool windowed);
// The same from optional settings: no count gives 1, no averaging 0, no detection 1.
std::unique_ptr<AvgStat<double>> CreateAvgStatFromSettings(const std::uint32_t* count, const std::int32_t* averaging,
                                                           const std::int32_t* detection, bool windowed);

// The configuration's "floating avg" ([globals] of KM7.cfg), set at start-up: the processors
// take the windowed family when it is on.
void SetFloatingAverages(bool on);
bool GetFloatingAverages();

// One step of the caller protocol: averages `value` in place; true when the reading is complete.
bool AddToAvgStat(AvgStat<double>& stat, double& value);
// The restart of a reading: for N > 1, taken = 0 and Reset.
void RestartAvgStat(AvgStat<double>& stat);

}  // namespace SignalAnalysis
