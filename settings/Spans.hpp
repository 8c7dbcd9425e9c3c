#pragma once

#include <cstdint>

// Spans (line counts 25 × 2^k) and the block sizes they are computed from (64 × 2^k), k = 0 to
// 17, with the small numeric helpers around them. Pure functions.
namespace k6120 {

inline constexpr int SPAN_TABLE_SIZE = 18;
inline constexpr std::int32_t MAX_SPAN = 3276800;
inline constexpr std::int32_t MAX_SPAN_SAMPLES = 8388608;

// The multiplier search settings: nothing assigns them, so both stay 0 for the run.
inline constexpr std::uint32_t multiplierSearchStart = 0;
inline constexpr std::uint32_t multiplierSearchLimit = 0;

// Halves round away from zero.
std::int32_t RoundToInt(double x);
// RoundToInt(a × x), formed in double precision.
std::int32_t RoundProduct(std::uint32_t a, double x);
// 4 << (e mod 32).
std::uint32_t FourShiftedBy(std::uint32_t e);
// The first of 4096, 2048, …, 8 that lines / orders (single precision) is not below; else 4.
std::int32_t SamplesPerRevolution(std::int32_t lines, float orders);
// 0 up to 4; else the halvings that take resolution / 4 down to 1 (at most 255).
std::uint32_t ResolutionExponent(std::uint32_t resolution);
std::uint32_t FindIntegerMultiplier(float x);
std::uint32_t FirstNearIntegerMultiple(float x, std::uint32_t count);

// Block size of the first span not below n; MAX_SPAN_SAMPLES beyond the table.
std::int32_t SamplesForSpan(std::int32_t n);
// First span not below n: span and block size, true; beyond the table the largest pair, false.
bool SpanForFrequency(std::int32_t n, std::int32_t* span, std::int32_t* samples);
// First block size not below n: block size and span, true; beyond the table the largest, false.
bool SpanForSamples(std::int32_t n, std::int32_t* span, std::int32_t* samples);

}  // namespace k6120
