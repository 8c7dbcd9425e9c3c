#pragma once

#include <array>

// Constant filter tables of the signal stages and the octave filter bank, designed for the
// instrument's base rate of 65536 samples/s by tools/gen_stage_filters.py (StageFilterTables.cpp).
namespace SignalAnalysis {

// Linear-phase decimation low-passes, symmetric, unity gain at 0 Hz.
// Factor 2: flat to 1/5.12 of the input rate, >= 100 dB down from 0.28 × the input rate.
extern const std::array<double, 87> kDecimationTaps2;
// Factor 3: flat to 1/7.68 of the input rate, >= 100 dB down from 0.2 × the input rate.
extern const std::array<double, 130> kDecimationTaps3;

inline constexpr int DECIMATION_DELAY_2 = 43;  // group delay of kDecimationTaps2, input samples
inline constexpr int DECIMATION_DELAY_3 = 65;  // of kDecimationTaps3 (rounded up from 64.5)

// Octave band-pass sets at 65536 samples/s: per position inside the top octave (lowest first)
// 5 second-order sections of 6 values (b0, b1, b2, a0, a1, a2), each of the form
// (b0, 0, -b0, 1, a1, a2); the cascade has gain 1 at the band centre.
inline constexpr int OCTAVE_SECTIONS = 5;
inline constexpr int OCTAVE_SECTION_VALUES = 6;
extern const std::array<double, 1 * 30> kOctaveBandPass1;
extern const std::array<double, 3 * 30> kOctaveBandPass3;
extern const std::array<double, 12 * 30> kOctaveBandPass12;
extern const std::array<double, 24 * 30> kOctaveBandPass24;

}  // namespace SignalAnalysis
