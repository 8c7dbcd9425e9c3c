/*
 * Maps requested line counts and block sizes onto the supported steps, and rounds doubles to i32.
 * The three table searches share SpanAt and SamplesAt, so a single index k ties a span to its
 * block size. Conversions from double to integer go through RoundToInt, which stays defined for
 * out-of-range input.
 */
#include "settings/Spans.hpp"

#include <cmath>
#include <cstdint>

namespace k6120 {

namespace {

constexpr std::int32_t SpanAt(int k) { return 25 << k; }
constexpr std::int32_t SamplesAt(int k) { return 64 << k; }

bool WithinTolerance(double distance)
{
    // 1 / 0 is +infinity: with the limit at 0 every distance is within it.
    const double tolerance = 1.0 / static_cast<double>(multiplierSearchLimit);
    return distance <= tolerance;
}

}  // namespace

std::int32_t RoundToInt(double x)
{
    // Half a unit is added away from zero before truncating: 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    // Out of range (and NaN) would be undefined as a conversion: held at the i32 limits, NaN 0.
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded >= 2147483647.0) {
        return INT32_MAX;
    }
    if (rounded <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t RoundProduct(std::uint32_t a, double x) { return RoundToInt(static_cast<double>(a) * x); }

// The modulo keeps the shift defined for e of 32 or more. At 30 and 31 the bit is pushed out and
// the result is 0; 32 gives 4 again.
std::uint32_t FourShiftedBy(std::uint32_t e) { return 4U << (e % 32U); }

std::int32_t SamplesPerRevolution(std::int32_t lines, float orders)
{
    // 400 lines over 10 orders give 40, so the loop stops at 32. Zero orders with positive lines
    // give infinity, hence 4096; 0 / 0 is NaN, fails every comparison and ends at 4.
    const float v = static_cast<float>(lines) / orders;
    for (std::int32_t samples = 4096; samples >= 8; samples /= 2) {
        if (v >= static_cast<float>(samples)) {
            return samples;
        }
    }
    return 4;
}

std::uint32_t ResolutionExponent(std::uint32_t resolution)
{
    if (resolution <= 4) {
        return 0;
    }
    // 100 gives 25, then 12, 6, 3, 1: four halvings, with remainders dropped.
    std::uint32_t ratio = resolution / 4;
    std::uint32_t halvings = 0;
    while (ratio > 1 && halvings < 255) {
        ratio /= 2;
        ++halvings;
    }
    return halvings;
}

std::uint32_t FindIntegerMultiplier(float x)
{
    for (std::uint64_t i = multiplierSearchStart; i <= multiplierSearchLimit; ++i) {
        const double p = static_cast<double>(i) * static_cast<double>(x);
        const std::int32_t c = RoundToInt(p);
        if (c > 3 && std::fabs(p - c) <= 1.0 / static_cast<double>(multiplierSearchLimit)) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return multiplierSearchLimit;
}

std::uint32_t FirstNearIntegerMultiple(float x, std::uint32_t count)
{
    if (count <= 1) {
        return 1;
    }
    for (std::uint32_t i = 1; i < count; ++i) {
        const double p = static_cast<double>(i) * static_cast<double>(x);
        if (WithinTolerance(std::fabs(RoundToInt(p) - p))) {
            return i;
        }
    }
    return 1;
}

std::int32_t SamplesForSpan(std::int32_t n)
{
    for (int k = 0; k < SPAN_TABLE_SIZE; ++k) {
        if (SpanAt(k) >= n) {
            return SamplesAt(k);
        }
    }
    return MAX_SPAN_SAMPLES;
}

bool SpanForFrequency(std::int32_t n, std::int32_t* span, std::int32_t* samples)
{
    int k = 0;
    // 60 passes 25 and 50 and stops at k = 2: span 100, 256 samples.
    while (k < SPAN_TABLE_SIZE && SpanAt(k) < n) {
        ++k;
    }
    const bool found = k < SPAN_TABLE_SIZE;
    // k is one past the table here and must step back before it is used; the outputs are filled
    // even when the result is false.
    if (!found) {
        k = SPAN_TABLE_SIZE - 1;
    }
    if (span != nullptr) {
        *span = SpanAt(k);
    }
    if (samples != nullptr) {
        *samples = SamplesAt(k);
    }
    return found;
}

bool SpanForSamples(std::int32_t n, std::int32_t* span, std::int32_t* samples)
{
    int k = 0;
    // 1000 stops at 1024, k = 4, whose span is 400.
    while (k < SPAN_TABLE_SIZE && SamplesAt(k) < n) {
        ++k;
    }
    const bool found = k < SPAN_TABLE_SIZE;
    if (!found) {
        k = SPAN_TABLE_SIZE - 1;
    }
    if (span != nullptr) {
        *span = SpanAt(k);
    }
    if (samples != nullptr) {
        *samples = SamplesAt(k);
    }
    return found;
}

}  // namespace k6120
