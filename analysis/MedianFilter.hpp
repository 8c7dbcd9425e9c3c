#pragma once

#include <vector>

// Running median over 2n + 1 neighbouring lines of a spectrum; the mask is centred on each line
// and lines beyond the ends repeat the end values, so the result is not shifted.
namespace SignalAnalysis {

class MedianFilter {
public:
    // The second argument is kept for the callers' form; it does not change the filter.
    MedianFilter(int halfWidth, int unused = 0);
    // The destination may be the source. A sorted window slides along the lines (one value out,
    // one in, each found by bisection): the same values as MedianFilterReference.
    void Apply(const double* source, double* destination, int length);
    int GetMaskLength() const { return m_maskLength; }

private:
    std::vector<double> m_window;
    std::vector<double> m_input;
    int m_halfWidth;
    int m_maskLength;
};

// The plain loop: the median of each line's mask, picked by nth_element.
void MedianFilterReference(const double* source, double* destination, int length, int halfWidth);

}  // namespace SignalAnalysis
