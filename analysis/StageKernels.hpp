#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The numeric kernels under the signal stages, the octave bank and the half-band chain: a FIR
// decimator that computes only the kept outputs, a FIR interpolator by polyphase branches, and a
// biquad cascade. Each keeps its delay line between calls, so blocks are filtered as one stream.
// Buffers grow only when a longer block than any before comes; set them up with the block length.
namespace SignalAnalysis {

// Σ h[j] × x[j] over n taps as four partial sums (by j mod 4, then the tail into the first),
// added as (0 + 1) + (2 + 3). The vector form the decimator uses gives the same bits as the
// plain reference loop.
double DecimatorDotProduct(const double* h, const double* x, std::size_t n);
double DecimatorDotProductReference(const double* h, const double* x, std::size_t n);
// The dot products of four windows x, x + stride, x + 2·stride, x + 3·stride into out[0 … 3],
// each with the bits of DecimatorDotProduct.
void DecimatorDotProducts4(const double* h, const double* x, std::size_t stride, std::size_t n, double* out);
// The AVX forms the two above take where the processor has AVX (DecimatorHasAvx); call them only
// there.
bool DecimatorHasAvx();
double DecimatorDotProductAvx(const double* h, const double* x, std::size_t n);
void DecimatorDotProducts4Avx(const double* h, const double* x, std::size_t stride, std::size_t n, double* out);

class PolyphaseDecimator {
public:
    // Zeroes the delay line; the next kept sample is the first of the next block (phase 0).
    void Setup(std::span<const double> taps, int factor, int blockLength);
    void Reset();
    // Filters n input samples and writes every factor-th filter output, counting across calls;
    // returns how many were written (at most MaxOutput(n)).
    int Process(const double* input, int n, double* output);
    int MaxOutput(int n) const { return m_factor > 0 ? (n + m_factor - 1) / m_factor : 0; }
    int Factor() const { return m_factor; }
    // The index in the next block of the first sample whose filter output is kept.
    int NextKept() const { return m_next; }

private:
    std::vector<double> m_reversed;  // taps in reverse order: out[i] = sum reversed[j] * line[i + j]
    std::vector<double> m_line;      // taps - 1 samples of history, then the current block
    int m_factor = 0;
    int m_next = 0;  // index in the next block of the next kept output
};

class PolyphaseInterpolator {
public:
    void Setup(std::span<const double> taps, int factor, int blockLength);
    void Reset();
    // Output = FIR over the input with factor - 1 zeros inserted after every sample, times the
    // factor: n × factor samples.
    void Process(const double* input, int n, double* output);
    int Factor() const { return m_factor; }

private:
    std::vector<std::vector<double>> m_branches;  // branch p: factor × taps[p + factor × q]
    std::vector<double> m_line;                   // m_history samples, then the current block
    int m_history = 0;
    int m_factor = 0;
};

// Cascade of second-order sections given as 6 values each (b0, b1, b2, a0, a1, a2),
// y = (b0 x + b1 x' + b2 x'' - a1 y' - a2 y'') / a0; transposed direct form II.
class BiquadCascade {
public:
    void Setup(std::span<const double> sections);
    void Reset();
    void Process(const double* input, double* output, int n);
    double ProcessOne(double x);
    bool IsEmpty() const { return m_coefs.empty(); }

private:
    struct Section {
        double b0, b1, b2, a1, a2;
    };
    std::vector<Section> m_coefs;
    std::vector<double> m_state;  // two per section
};

}  // namespace SignalAnalysis
