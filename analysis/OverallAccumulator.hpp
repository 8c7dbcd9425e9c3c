#pragma once

#include <cstdint>

// The running sums of a block of samples from which the overall detectors are computed:
// extremes, Σx², Σx⁴, Σ|x|, Σx and the count. The block length B is the count at which the
// owning processor computes its value; the decimation factor relates the count to the module's
// samples for the progress display (at least 1).
struct OverallAccumulator {
    double minimum = 0.0;
    double maximum = 0.0;
    double sumSquares = 0.0;
    double sumFourth = 0.0;
    double sumAbs = 0.0;
    double sum = 0.0;
    std::uint32_t n = 0;
    std::uint32_t blockLength = 4096;
    std::uint32_t decimation = 1;

    void Setup(std::uint32_t length, std::uint32_t factor)
    {
        blockLength = length == 0 ? 1 : length;
        decimation = factor == 0 ? 1 : factor;
        Reset();
    }
    void Reset();
    void Add(double x)
    {
        if (n == 0) {
            minimum = x;
            maximum = x;
        } else {
            minimum = x < minimum ? x : minimum;
            maximum = x > maximum ? x : maximum;
        }
        const double x2 = x * x;
        sumSquares += x2;
        sumFourth += x2 * x2;
        sumAbs += x < 0.0 ? -x : x;
        sum += x;
        ++n;
    }
    void AddBlock(const double* values, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            Add(values[i]);
        }
    }
    bool IsFull() const { return n >= blockLength; }
    std::uint32_t ProgressCount() const { return n / decimation; }
};
