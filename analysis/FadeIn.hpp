#pragma once

#include <string_view>

// Raised-cosine fade-in over the first n samples of a signal, across calls; and the marker label
// table of the motor-current analysis.
namespace SignalAnalysis {

class FadeIn {
public:
    void Start(int n);
    // Multiplies the samples still inside the first n of the whole signal by
    // (1 - cos(2π k / (2n - 1))) / 2, k counting from 0; later samples stay unchanged.
    void Apply(double* samples, int count);

private:
    int m_length = 0;
    int m_counter = 0;
    int m_period = 0;
};

// Index 0 is empty; 1 "fL" is the one the harmonic markers use ("1*fL" to "15*fL").
inline constexpr int MCA_MARKER_LABEL_COUNT = 9;
extern const std::wstring_view McaMarkerLabels[MCA_MARKER_LABEL_COUNT];

}  // namespace SignalAnalysis
