#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Averaging of amplitude or power spectra over the blocks of a reading: linear, exponential,
// peak hold, and the kind that also keeps minimum and maximum spectra. The owning processor
// restarts the averaging when `n` reaches `count` (a complete reading).
namespace SignalAnalysis {

class AvgSpec {
public:
    virtual ~AvgSpec() = default;

    // Stores count; with keepAveraging or count above 1 sizes the average to `lines` values; then
    // restarts.
    void Setup(std::uint32_t count, int lines);
    // n = 0, minimum and maximum emptied, average zeroed.
    void Restart();
    // Averages one spectrum in place: on return it holds the current average (or peak hold).
    void Add(double* spectrum, int length);

    std::uint32_t GetCount() const { return count; }
    std::uint32_t GetN() const { return n; }
    bool GetKeepAveraging() const { return keepAveraging; }
    void SetKeepAveraging(bool keep) { keepAveraging = keep; }
    const std::vector<double>& GetAverage() const { return average; }
    const std::vector<double>& GetMinimum() const { return minimum; }
    const std::vector<double>& GetMaximum() const { return maximum; }

protected:
    // The kind's step, from the second spectrum on; `average` holds what the kind keeps.
    virtual void Accumulate(double* spectrum, int length) = 0;
    // average += x; x = average / n.
    void AddToMean(double* spectrum, int length);

    std::uint32_t count = 0;
    std::uint32_t n = 0;
    std::vector<double> average;
    std::vector<double> minimum;
    std::vector<double> maximum;
    bool keepAveraging = false;
};

// The mean of every spectrum since the restart (it does not stop at count).
class AvgSpecLinear : public AvgSpec {
protected:
    void Accumulate(double* spectrum, int length) override;
};

// Linear up to count spectra, then new = old × (count − 1)/count + x / count.
class AvgSpecExponential : public AvgSpec {
protected:
    void Accumulate(double* spectrum, int length) override;
};

// Running maximum, with the running minimum beside it.
class AvgSpecPeak : public AvgSpec {
protected:
    void Accumulate(double* spectrum, int length) override;
};

// Linear mean with running minimum and maximum.
class AvgSpecMinMaxAvg : public AvgSpec {
protected:
    void Accumulate(double* spectrum, int length) override;
};

// Averaging type setting: 0 "linear", 1 "peak hold", 2 "exponential", 3 "time synchro".
enum SpecAveragingTypes : std::int32_t {
    SPEC_AVERAGING_LINEAR = 0,
    SPEC_AVERAGING_PEAK_HOLD = 1,
    SPEC_AVERAGING_EXPONENTIAL = 2,
    SPEC_AVERAGING_TIME_SYNCHRO = 3,
};

// 1 gives peak hold, 2 exponential, every other value linear.
std::unique_ptr<AvgSpec> CreateAvgSpec(std::int32_t averagingType);

}  // namespace SignalAnalysis
