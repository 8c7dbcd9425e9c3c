#pragma once

#include "units/Unit.hpp"

#include <vector>

// Conversion of values between units: a single value, an amplitude with its amplitude type
// (1 peak, 2 peak-to-peak, 3 RMS), and an amplitude with phase and frequency, integrated or
// derived by order between acceleration, velocity and displacement. The no-value marker is
// passed through and never computed with.
namespace k6120 {

inline constexpr int AMPLITUDE_PEAK = 1;
inline constexpr int AMPLITUDE_PEAK_TO_PEAK = 2;
inline constexpr int AMPLITUDE_RMS = 3;

// Factor from amplitude type `from` to `to`; any other pair 1.
double AmplitudeTypeFactor(int from, int to);
// The same for the detect types 0 (RMS), 6 (scaled 0-P) and 7 (scaled P-P).
double AmplitudeTypeFactor2(int from, int to);
bool IsPowerOfTwo(unsigned long long n);

// In place. A failed unit conversion leaves the value unchanged (no amplitude factor either)
// and returns false.
bool ConvertValue(double* value, const Unit* a, const Unit* b, const int* typeFrom = nullptr,
                  const int* typeTo = nullptr);
bool ConvertAmplitude(double x, double* out, const Unit* a, const Unit* b, const int* typeFrom = nullptr,
                      const int* typeTo = nullptr);
// Throws std::runtime_error "Error while recalculating value." when the units do not convert.
double ConvertValueOrThrow(double x, const Unit* a, const Unit* b);
// Note the argument order: target first. Not convertible: out = x, false.
bool ConvertValueTo(double x, double* out, const Unit& target, const Unit& source);
bool ConvertAmplitudeType(double x, double* out, const int* typeFrom, const int* typeTo);
bool ConvertAmplitudeType(double* value, const int* typeFrom, const int* typeTo);

// Integrates (order > 0) or derives (order < 0) an amplitude and phase at angular frequency w.
// The phase moves 90° per step: +90° per integration with phaseLead set, −90° without; it is
// kept in (−180, 180].
bool IntegrateAmplitudePhase(double* amplitude, double* phase, double w, int order, bool phaseLead);

bool RecalculateAmplitudePhase(double amplitude, double phase, double frequency, double* outAmplitude,
                               double* outPhase, double* outFrequency, const Unit* a, const Unit* b,
                               const Unit* f, const Unit* g, const int* typeFrom, const int* typeTo,
                               bool phaseLead);
// All arguments of RecalculateAmplitudePhase in one record.
struct AmplitudePhaseRecalculation {
    double amplitude = 0.0;
    double phase = 0.0;
    double frequency = 0.0;
    double* outAmplitude = nullptr;
    double* outPhase = nullptr;
    double* outFrequency = nullptr;
    const Unit* a = nullptr;
    const Unit* b = nullptr;
    const Unit* f = nullptr;
    const Unit* g = nullptr;
    const int* typeFrom = nullptr;
    const int* typeTo = nullptr;
    bool phaseLead = false;
};
bool RecalculateAmplitudePhase(const AmplitudePhaseRecalculation& args);
// Without amplitude types; each flag tells whether its output holds a value (not the marker).
bool RecalculateAmplitudePhase(double amplitude, double phase, double frequency, double* outAmplitude,
                               double* outPhase, double* outFrequency, const Unit* a, const Unit* b,
                               const Unit* f, const Unit* g, bool phaseLead, bool* amplitudeValid,
                               bool* phaseValid, bool* frequencyValid);
// With a precomputed amplitude scale, frequency scale, integration order and factor to Hz.
bool RecalculateAmplitudePhaseScaled(double amplitude, double phase, double frequency, double* outAmplitude,
                                     double* outPhase, double* outFrequency, double amplitudeScale,
                                     double frequencyScale, int order, double frequencyToHz, bool phaseLead);
// Only whether the recalculation would succeed.
bool CanRecalculateAmplitudePhase(double amplitude, double phase, double frequency, const Unit* a, const Unit* b,
                                  const Unit* f, const Unit* g, const int* typeFrom, const int* typeTo,
                                  bool phaseLead);
// RMS to RMS at a frequency in Hz; throws std::runtime_error "Error while recalculating amplitude.".
double RecalculateAmplitude(double amplitude, double frequencyHz, const Unit* a, const Unit* b);

// The value and prefix index that show x best with `digits` significant digits, from the
// allowed prefixes (in increasing order of factor).
double ChoosePrefix(double x, int digits, const std::vector<int>& prefixes, int& prefix);

}  // namespace k6120
