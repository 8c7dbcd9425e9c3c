#pragma once

#include "analysis/SpectralIntegration.hpp"

#include <cstdint>
#include <vector>

// A converted copy of one curve for the views: the amplitude cache keeps a spectrum integrated or
// derived for the graph's unit, the phase cache the phases shifted to match. The conversion runs
// only when the source or the conversion changed, so a redraw without new data costs nothing.
// The source data is not owned and must outlive the cache's result.
namespace k6120 {

// The curve a cache converts: its data, its count and three further words the owner compares
// (for example the block counter of the buffer, so that a new block with the same array converts
// again).
struct CurveSource {
    const double* data = nullptr;
    std::int32_t count = 0;
    std::int32_t word1 = 0;
    std::int32_t word2 = 0;
    std::int32_t word3 = 0;
    bool operator==(const CurveSource&) const = default;
};

template <class Conversion>
class CurveCache {
public:
    // False when source and conversion equal the cached ones; otherwise stores them, converts and
    // returns true.
    bool Update(const CurveSource& source, const Conversion& conversion);
    // Empties the cache: the next Update converts.
    void Clear();
    // The curve to draw: the converted copy, or the source data when nothing is converted.
    const double* Result() const { return m_result; }
    std::int32_t Count() const { return m_source.count; }

private:
    bool m_valid = false;
    CurveSource m_source;
    Conversion m_conversion{};
    std::vector<double> m_buffer;
    const double* m_result = nullptr;
};

using AmplitudeCurveCache = CurveCache<SignalAnalysis::Integration::AmplitudeRequest>;
using PhaseCurveCache = CurveCache<SignalAnalysis::Integration::PhaseRequest>;

}  // namespace k6120
