/*
 * Converts single values, amplitudes with their type, and amplitude, phase and frequency together.
 * GetConversionEx describes a unit pair by scale, offset and order; a non-zero order means
 * integrating or deriving, which needs a frequency. ConvertValue, ConvertAmplitude and
 * ConvertValueOrThrow therefore refuse such pairs, while RecalculateAmplitudePhase sets the
 * frequency output and goes on through RecalculateCore to IntegrateAmplitudePhase. Failures are
 * reported differently from one function to the next: value kept, input copied, marker written or
 * exception thrown.
 */
#include "units/ValueConversion.hpp"

#include "units/NoValue.hpp"

#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace k6120 {
namespace {

// The ratios are those of a sine: peak is √2 times RMS and peak-to-peak twice the peak, so RMS to
// peak-to-peak is 2√2 and the way back √2/4.
constexpr double SQRT2 = 1.4142135623730951;
constexpr double HALF_SQRT2 = 0.7071067811865475;
constexpr double TWO_SQRT2 = 2.828427124746190291;
constexpr double QUARTER_SQRT2 = 0.35355339059327373;
constexpr double TWO_PI = 6.283185307179586;

double WrapPhase(double p)
{
    // fmod keeps the sign of its first argument, so the remainder lies between −360 and 360 and
    // one turn of correction is enough: 270 becomes −90, and −180 becomes 180.
    if (p <= -180.0 || p > 180.0) {
        p = std::fmod(p, 360.0);
        if (p > 180.0) {
            p -= 360.0;
        } else if (p <= -180.0) {
            p += 360.0;
        }
    }
    return p;
}

void SetAll(double* a, double* p, double* f, double va, double vp, double vf)
{
    if (a != nullptr) {
        *a = va;
    }
    if (p != nullptr) {
        *p = vp;
    }
    if (f != nullptr) {
        *f = vf;
    }
}

// Puts the marker in every output that is not null, including a frequency that was already
// written, so a failed recalculation leaves no partial result.
bool Fail(double* a, double* p, double* f)
{
    SetAll(a, p, f, DBL_MAX, DBL_MAX, DBL_MAX);
    return false;
}

// The steps from the amplitude on, after the frequency output is set.
bool RecalculateCore(double amplitude, double phase, double frequency, double* outAmplitude, double* outPhase,
                     double* outFrequency, const Unit& a, const Unit& b, const Unit& f, int typeFrom, int typeTo,
                     bool phaseLead)
{
    const double typeFactor = AmplitudeTypeFactor(typeFrom, typeTo);
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;
    // Equal units can still arrive here when only the frequency unit or the amplitude type
    // differs; scale 1 and order 0 then stay in force.
    if (a == b) {
        order = 0;
    } else if (!GetConversionEx(a, b, scale, offset, order)) {
        return Fail(outAmplitude, outPhase, outFrequency);
    }
    // Amplitudes take the scale only: an offset (°C to K) is not part of an amplitude.
    double outA = IsNoValue(amplitude) ? DBL_MAX : amplitude * scale * typeFactor;
    // With order 0 the phase is passed on as given, without wrapping.
    double outP = phase;
    if (order != 0) {
        // The negated comparison also catches NaN, which a plain test for zero or below would let
        // through.
        if (IsNoValue(frequency) || !(frequency > 0.0)) {
            return Fail(outAmplitude, outPhase, outFrequency);
        }
        double hz = frequency;
        // The angular frequency needs Hz, so the input frequency is converted from its own unit f,
        // independently of the output unit g.
        if (f != UNIT_HZ) {
            double fs = 1.0;
            double fo = 0.0;
            int fOrder = 0;
            if (!GetConversionEx(f, UNIT_HZ, fs, fo, fOrder) || fOrder != 0) {
                return Fail(outAmplitude, outPhase, outFrequency);
            }
            hz = fs * frequency + fo;
        }
        if (!IntegrateAmplitudePhase(&outA, &outP, TWO_PI * hz, order, phaseLead)) {
            return Fail(outAmplitude, outPhase, outFrequency);
        }
    }
    if (outAmplitude != nullptr) {
        *outAmplitude = outA;
    }
    if (outPhase != nullptr) {
        *outPhase = outP;
    }
    return true;
}

}  // namespace

double AmplitudeTypeFactor(int from, int to)
{
    // Rows are the source type and columns the target, both counted from 1. A peak of 10 becomes
    // 10 · TABLE[0][2] = 7.07 RMS, and 10 RMS become 10 · TABLE[2][1] = 28.28 peak-to-peak.
    static constexpr double TABLE[3][3] = {
        {1.0, 2.0, HALF_SQRT2},
        {0.5, 1.0, QUARTER_SQRT2},
        {SQRT2, TWO_SQRT2, 1.0},
    };
    if (from < 1 || from > 3 || to < 1 || to > 3) {
        return 1.0;
    }
    return TABLE[from - 1][to - 1];
}

// These codes must not be mixed with those of AmplitudeTypeFactor: a pair such as 1 and 3 is not
// listed here and gives 1.
double AmplitudeTypeFactor2(int from, int to)
{
    if (from == 0 && to == 6) return SQRT2;
    if (from == 0 && to == 7) return TWO_SQRT2;
    if (from == 6 && to == 0) return HALF_SQRT2;
    if (from == 6 && to == 7) return 2.0;
    if (from == 7 && to == 0) return QUARTER_SQRT2;
    if (from == 7 && to == 6) return 0.5;
    return 1.0;
}

// n & (n − 1) clears the lowest set bit, so nothing remains when n has at most one: 8 & 7 is 0,
// but 12 & 11 is 8.
bool IsPowerOfTwo(unsigned long long n) { return (n & (n - 1)) == 0; }

bool ConvertValue(double* value, const Unit* a, const Unit* b, const int* typeFrom, const int* typeTo)
{
    if (value == nullptr || a == nullptr || b == nullptr) {
        return false;
    }
    // A no-value succeeds before the units are compared, so true does not prove that they convert.
    if (IsNoValue(*value)) {
        SetNoValue(value);
        return true;
    }
    double converted = *value;
    if (*a != *b) {
        double scale = 1.0;
        double offset = 0.0;
        int order = 0;
        if (!GetConversionEx(*a, *b, scale, offset, order) || order != 0) {
            // Nothing half-converted: the caller keeps the value it passed.
            return false;
        }
        converted = scale * converted + offset;
    }
    // The type factor multiplies the value after scale and offset. It needs both pointers; with
    // one missing, the unit conversion alone counts as success.
    if (typeFrom != nullptr && typeTo != nullptr) {
        converted *= AmplitudeTypeFactor(*typeFrom, *typeTo);
    }
    *value = converted;
    return true;
}

// The two failures differ: a missing unit copies x to the output, while units that do not convert,
// or only by integration, store the marker.
bool ConvertAmplitude(double x, double* out, const Unit* a, const Unit* b, const int* typeFrom, const int* typeTo)
{
    if (out == nullptr) {
        return false;
    }
    if (a == nullptr || b == nullptr) {
        *out = x;
        return false;
    }
    if (IsNoValue(x)) {
        SetNoValue(out);
        return true;
    }
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;
    if (!GetConversionEx(*a, *b, scale, offset, order) || order != 0) {
        SetNoValue(out);
        return false;
    }
    *out = scale * x + offset;
    if (typeFrom != nullptr && typeTo != nullptr) {
        *out *= AmplitudeTypeFactor(*typeFrom, *typeTo);
    }
    return true;
}

double ConvertValueOrThrow(double x, const Unit* a, const Unit* b)
{
    // The pointers are checked before the value, so a null unit throws even for a no-value,
    // whereas units that do not convert throw only for a real value.
    if (a == nullptr || b == nullptr) {
        throw std::runtime_error("Error while recalculating value.");
    }
    if (IsNoValue(x)) {
        return DBL_MAX;
    }
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;
    if (!GetConversionEx(*a, *b, scale, offset, order) || order != 0) {
        throw std::runtime_error("Error while recalculating value.");
    }
    return scale * x + offset;
}

bool ConvertValueTo(double x, double* out, const Unit& target, const Unit& source)
{
    if (out == nullptr) {
        return false;
    }
    if (IsNoValue(x)) {
        SetNoValue(out);
        return true;
    }
    double scale = 1.0;
    double offset = 0.0;
    if (!GetConversion(source, target, scale, offset)) {
        *out = x;
        return false;
    }
    *out = scale * x + offset;
    return true;
}

bool ConvertAmplitudeType(double x, double* out, const int* typeFrom, const int* typeTo)
{
    if (out == nullptr) {
        return false;
    }
    // The marker is tested before the type pointers, so a no-value succeeds even without types.
    if (IsNoValue(x)) {
        SetNoValue(out);
        return true;
    }
    if (typeFrom == nullptr || typeTo == nullptr) {
        *out = x;
        return false;
    }
    *out = AmplitudeTypeFactor(*typeFrom, *typeTo) * x;
    return true;
}

bool ConvertAmplitudeType(double* value, const int* typeFrom, const int* typeTo)
{
    if (value == nullptr) {
        return false;
    }
    if (IsNoValue(*value)) {
        return true;
    }
    if (typeFrom == nullptr || typeTo == nullptr) {
        return false;
    }
    *value *= AmplitudeTypeFactor(*typeFrom, *typeTo);
    return true;
}

// Each integration divides the amplitude by w and each derivation multiplies by it. Amplitude 100
// and phase 0 at w = 10 with order 2 and no phase lead give 100 / 100 = 1 and a phase of −180,
// wrapped to 180.
bool IntegrateAmplitudePhase(double* amplitude, double* phase, double w, int order, bool phaseLead)
{
    // Order 0 returns before w is looked at, so w need not be valid then.
    if (order == 0) {
        return true;
    }
    // The first test rejects zero, negative and NaN; the marker is a huge number that would pass
    // it and needs its own test.
    if (!(w > DBL_MIN) || IsNoValue(w)) {
        SetNoValue(amplitude);
        SetNoValue(phase);
        return false;
    }
    if (phase != nullptr && !IsNoValue(*phase) && order >= -2 && order <= 2) {
        // With phase lead an integration adds 90°; the flag is the caller's, used as given.
        const double shift = (phaseLead ? 90.0 : -90.0) * order;
        *phase = WrapPhase(*phase + shift);
    }
    // Without an amplitude the result depends on the order alone. An order beyond ±2 returns false
    // and leaves amplitude and phase as they were.
    if (amplitude == nullptr || IsNoValue(*amplitude)) {
        return order >= -2 && order <= 2;
    }
    switch (order) {
    case 1: *amplitude /= w; return true;
    case 2: *amplitude /= w * w; return true;
    case -1: *amplitude *= w; return true;
    case -2: *amplitude *= w * w; return true;
    default: return false;
    }
}

bool RecalculateAmplitudePhase(double amplitude, double phase, double frequency, double* outAmplitude,
                               double* outPhase, double* outFrequency, const Unit* a, const Unit* b,
                               const Unit* f, const Unit* g, const int* typeFrom, const int* typeTo,
                               bool phaseLead)
{
    // A missing argument hands the inputs back unconverted with false, unlike a failed conversion,
    // which stores markers.
    if (a == nullptr || b == nullptr || f == nullptr || g == nullptr || typeFrom == nullptr || typeTo == nullptr) {
        SetAll(outAmplitude, outPhase, outFrequency, amplitude, phase, frequency);
        return false;
    }
    if (*a == *b && *f == *g && *typeFrom == *typeTo) {
        SetAll(outAmplitude, outPhase, outFrequency, amplitude, phase, frequency);
        return true;
    }
    double outF = frequency;
    // A missing frequency is no failure yet; it becomes one in RecalculateCore when the units
    // differ by an integration order.
    if (IsNoValue(frequency)) {
        outF = DBL_MAX;
    } else if (*f != *g) {
        double scale = 1.0;
        double offset = 0.0;
        int order = 0;
        if (!GetConversionEx(*f, *g, scale, offset, order) || order != 0) {
            return Fail(outAmplitude, outPhase, outFrequency);
        }
        outF = scale * frequency + offset;
        if (IsNoValue(outF)) {
            outF = DBL_MAX;
        }
    }
    if (outFrequency != nullptr) {
        *outFrequency = outF;
    }
    // The original frequency goes along with its unit f, since the core converts it to Hz itself.
    // A failure there overwrites the frequency output set above.
    return RecalculateCore(amplitude, phase, frequency, outAmplitude, outPhase, outFrequency, *a, *b, *f,
                           *typeFrom, *typeTo, phaseLead);
}

bool RecalculateAmplitudePhase(const AmplitudePhaseRecalculation& r)
{
    return RecalculateAmplitudePhase(r.amplitude, r.phase, r.frequency, r.outAmplitude, r.outPhase, r.outFrequency,
                                     r.a, r.b, r.f, r.g, r.typeFrom, r.typeTo, r.phaseLead);
}

bool RecalculateAmplitudePhase(double amplitude, double phase, double frequency, double* outAmplitude,
                               double* outPhase, double* outFrequency, const Unit* a, const Unit* b,
                               const Unit* f, const Unit* g, bool phaseLead, bool* amplitudeValid,
                               bool* phaseValid, bool* frequencyValid)
{
    // The same type on both sides makes the amplitude type factor 1.
    const int same = AMPLITUDE_RMS;
    double outA = DBL_MAX;
    double outP = DBL_MAX;
    double outF = DBL_MAX;
    RecalculateAmplitudePhase(amplitude, phase, frequency, &outA, &outP, &outF, a, b, f, g, &same, &same,
                              phaseLead);
    SetAll(outAmplitude, outPhase, outFrequency, outA, outP, outF);
    // Success is judged by the outputs, not by the inner call's result: a no-value phase between
    // equal units is passed through there with true, yet this overload returns false.
    const bool va = !IsNoValue(outA);
    const bool vp = !IsNoValue(outP);
    const bool vf = !IsNoValue(outF);
    if (amplitudeValid != nullptr) {
        *amplitudeValid = va;
    }
    if (phaseValid != nullptr) {
        *phaseValid = vp;
    }
    if (frequencyValid != nullptr) {
        *frequencyValid = vf;
    }
    return va && vp && vf;
}

bool RecalculateAmplitudePhaseScaled(double amplitude, double phase, double frequency, double* outAmplitude,
                                     double* outPhase, double* outFrequency, double amplitudeScale,
                                     double frequencyScale, int order, double frequencyToHz, bool phaseLead)
{
    const double outF = IsNoValue(frequency) ? DBL_MAX : frequency * frequencyScale;
    double outA = IsNoValue(amplitude) ? DBL_MAX : amplitude * amplitudeScale;
    double outP = phase;
    // frequencyToHz serves the integration only, while the output frequency uses frequencyScale.
    // At 50 Hz w is 314.16, so an amplitude of 314.16 with order 1 becomes 1. The no-value test
    // stands first, so a missing frequency never reaches the integration.
    if (order != 0) {
        const double hz = frequency * frequencyToHz;
        if (IsNoValue(frequency) || !(hz > 0.0) ||
            !IntegrateAmplitudePhase(&outA, &outP, TWO_PI * hz, order, phaseLead)) {
            return Fail(outAmplitude, outPhase, outFrequency);
        }
    }
    SetAll(outAmplitude, outPhase, outFrequency, outA, outP, outF);
    return true;
}

bool CanRecalculateAmplitudePhase(double amplitude, double phase, double frequency, const Unit* a, const Unit* b,
                                  const Unit* f, const Unit* g, const int* typeFrom, const int* typeTo,
                                  bool phaseLead)
{
    // The full calculation runs into locals that are dropped. A no-value amplitude does not by
    // itself make the answer false.
    double outA = 0.0;
    double outP = 0.0;
    double outF = 0.0;
    return RecalculateAmplitudePhase(amplitude, phase, frequency, &outA, &outP, &outF, a, b, f, g, typeFrom, typeTo,
                                     phaseLead);
}

double RecalculateAmplitude(double amplitude, double frequencyHz, const Unit* a, const Unit* b)
{
    const int rms = AMPLITUDE_RMS;
    double outA = 0.0;
    double outP = 0.0;
    double outF = 0.0;
    // The phase is a dummy, and frequencyHz matters only when the units differ by an order: a
    // frequency of 0 throws then, but not for a plain scale change. A no-value amplitude comes
    // back as the marker.
    if (!RecalculateAmplitudePhase(amplitude, 0.0, frequencyHz, &outA, &outP, &outF, a, b, &UNIT_HZ, &UNIT_HZ, &rms,
                                   &rms, false)) {
        throw std::runtime_error("Error while recalculating amplitude.");
    }
    return outA;
}

double ChoosePrefix(double x, int digits, const std::vector<int>& prefixes, int& prefix)
{
    // Zero has no logarithm, and infinity and NaN have no digits to round, so they skip this step.
    if (x != 0.0 && std::isfinite(x)) {
        // Round to the significant digits first, so 999.96 with four digits becomes 1000.
        const double b = std::pow(10.0, digits - std::floor(std::log10(std::fabs(x))) - 1);
        // For a tiny x the power of ten overflows: 1e-307 with four digits would need 1e310. Such
        // an x stays unrounded.
        if (std::isfinite(b)) {
            x = std::round(b * x) / b;
        }
    }
    // The first prefix is the fallback when x lies below its factor; an empty list means no
    // prefix.
    int index = prefixes.empty() ? PREFIX_NONE : prefixes.front();
    for (const int candidate : prefixes) {
        // The last prefix whose factor x reaches is kept, and stopping at the first larger one is
        // why the list must ascend. With factors 1 and 1000, a rounded 1000 takes the second and
        // returns 1.
        if (x < GetPrefixFactor(candidate)) {
            break;
        }
        index = candidate;
    }
    prefix = index;
    return x / GetPrefixFactor(index);
}

}  // namespace k6120
