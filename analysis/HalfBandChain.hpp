#pragma once

#include "analysis/StageKernels.hpp"

#include <vector>

// Changes a block's rate by a power of two through cascaded 87-tap low-pass stages, one delay
// line per stage kept from block to block so a stream converts block by block.
namespace SignalAnalysis {

class HalfBandChain {
public:
    // Drops the old stages and makes n with zeroed delay lines.
    void SetStages(int n);
    // Halves the rate once per stage; false for an odd length on the way, a missing buffer or a
    // final length other than expectedLength. output must hold n values.
    bool Decimate(const double* input, int n, double* output, int expectedLength);
    // Doubles the rate once per stage; false when a doubled length exceeds capacity or the final
    // length is not capacity. output must hold capacity values.
    bool Interpolate(const double* input, int n, double* output, int capacity);
    void Free();
    int GetStages() const { return m_stages; }

private:
    int m_stages = 0;
    std::vector<double> m_work;
    std::vector<PolyphaseDecimator> m_down;
    std::vector<PolyphaseInterpolator> m_up;
};

// n halved once per stage; false for stages < 0, n < 1 or an odd length to be halved.
bool DecimatedLength(int n, int stages, int& lengthOut);
// n × 2^stages; false for stages < 0 or n < 1.
bool InterpolatedLength(int n, int stages, int& lengthOut);

}  // namespace SignalAnalysis
