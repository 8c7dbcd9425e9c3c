#pragma once

#include <cstdint>
#include <memory>

namespace k6120 {
class MeasWindow;
}

// The spectral windows of a measurement (kinds: 0 hanning, 1 rectangular, 2 transient,
// 3 exponential, 4 flat top). Hanning and flat top are amplitude-corrected (mean about 1), so a
// sine's peak in a windowed spectrum keeps its amplitude without a separate factor.
namespace SignalAnalysis {

enum SpecWindows : std::int32_t {
    SPEC_WINDOW_HANNING = 0,
    SPEC_WINDOW_RECTANGULAR = 1,
    SPEC_WINDOW_TRANSIENT = 2,
    SPEC_WINDOW_EXPONENTIAL = 3,
    SPEC_WINDOW_FLAT_TOP = 4,
};

// Shapes written into `out` (n values). Start and length are in samples.
void FillHanning(double* out, int n);
void FillFlatTop(double* out, int n);
// 1 for start ≤ i ≤ start + length, else 0.
void FillTransient(double* out, int n, std::int64_t start, std::int64_t length);
// 0 before start, 1 at start, then × factor per sample; a product that is not above 0 repeats
// the value before it. A negative start gives w[0] = factor^start (so start −2 with factor 0.5
// weights the first values 4, 2, 1) and the same recursion from index 1.
void FillExponential(double* out, int n, std::int64_t start, double factor);

// A window of `count` values (0: none, i.e. rectangular); the array only grows.
class WindowVector {
public:
    void SetRectangular() { m_count = 0; }
    void SetHanning(int n);
    void SetFlatTop(int n);
    void SetTransient(int n, std::int64_t start, std::int64_t length);
    void SetExponential(int n, std::int64_t start, double factor);

    // count 0: dst = src; count = n: dst = src × w; any other n leaves dst untouched.
    void Apply(const double* src, double* dst, int n) const;
    // Multiplies only when count is not 0 and equals n.
    void ApplyInPlace(double* p, int n) const;

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    const double* GetValues() const { return m_values.get(); }

private:
    // Grows the array for n values; false (count 0) when n is below 1 or memory is short.
    bool Reserve(int n);

    int m_count = 0;
    int m_capacity = 0;
    std::unique_ptr<double[]> m_values;
};

// The products loop of Apply as built for each vector extension set; Apply takes the best set the
// processor has. Products only, so every set gives the bits of the plain loop. Call a set only
// where the processor supports it.
enum class WindowLoopSet { Avx512f, Avx2, Baseline };
bool SupportsWindowLoop(WindowLoopSet set);
// dst[i] = src[i] × weights[i] for separate arrays, by the loop of `set`.
void MultiplyWindow(WindowLoopSet set, const double* src, const double* weights, double* dst, int n);

// The window of a measurement's window settings, n values into `out`: rectangular fills 1;
// transient and exponential take start = startIndex + start ms and length = length ms in samples
// (truncated); exponential falls to 5 % after its length; unknown kinds give hanning.
void FillWindow(const k6120::MeasWindow& settings, double* out, int n, double samplePeriod, std::int64_t startIndex);

}  // namespace SignalAnalysis
