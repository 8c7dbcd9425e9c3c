/*
 * Maps frequencies and sampling rates to the rows of one ascending table, and checks whether one
 * rate divides down to another by 3s and 2s. Lookups by frequency go through ResolveFreq, which
 * settles 0 and the top step before the table is scanned; lookups by rate scan it directly. The
 * functions keep no state.
 */
#include "utils/SampleRateSteps.hpp"

#include <array>

namespace {

struct RateStep {
    float maxFreq;
    int rate;
};

// Ascending; every lookup scans from the first row.
constexpr std::array<RateStep, 13> STEPS{{
    {12.5f, 32},
    {25.0f, 64},
    {50.0f, 128},
    {100.0f, 256},
    {200.0f, 512},
    {400.0f, 1024},
    {800.0f, 2048},
    {1600.0f, 4096},
    {3200.0f, 8192},
    {6400.0f, 16384},
    {12800.0f, 32768},
    {25600.0f, 65536},
    {TOP_MAX_FREQ, TOP_SAMPLE_RATE},
}};

// Above the highest ordinary step every frequency goes to the top step.
constexpr float HIGHEST_ORDINARY_FREQ = 25600.0f;

// Rounds up to the next row: 300 Hz gives the 400 Hz step. Negative values land on the first row,
// and NaN matches none because its comparisons are false.
const RateStep* StepOfFreq(float maxFreq)
{
    for (const RateStep& step : STEPS) {
        if (maxFreq <= step.maxFreq) {
            return &step;
        }
    }
    return nullptr;
}

// Rounds up as well: 1000 gives 1024. Zero and negative rates get the first row, rates above the
// last row get null.
const RateStep* StepOfRate(int rate)
{
    for (const RateStep& step : STEPS) {
        if (rate <= step.rate) {
            return &step;
        }
    }
    return nullptr;
}

// The step of a maximum frequency with the special cases of 0 (none set) and the top step;
// a null result for a frequency that matches no row (NaN).
bool ResolveFreq(float maxFreq, float& stepFreq, int& stepRate)
{
    // Must come before the table scan, which would turn 0 into the 12.5 Hz step.
    if (maxFreq == 0.0f) {
        stepFreq = 0.0f;
        stepRate = 0;
        return true;
    }
    // Also catches values above 90000, for which the scan would find no row.
    if (maxFreq > HIGHEST_ORDINARY_FREQ) {
        stepFreq = TOP_MAX_FREQ;
        stepRate = TOP_SAMPLE_RATE;
        return true;
    }
    const RateStep* step = StepOfFreq(maxFreq);
    if (step == nullptr) {
        return false;
    }
    stepFreq = step->maxFreq;
    stepRate = step->rate;
    return true;
}

// Strips the 3s, then the 2s, from the ratio. 196608 to 8192 is 24, giving 3, 2, 2, 2; equal rates
// succeed with no factors. The vector is not cleared, and factors found before a refusal stay in
// it: ratio 10 adds a 2 and then fails on 5.
bool CheckDecimation(int sourceRate, int targetRate, std::vector<int>* factors)
{
    // Negative rates mean nothing here, and INT_MIN % -1 would trap.
    if (targetRate <= 0 || sourceRate < 0 || sourceRate % targetRate != 0) {
        return false;
    }
    int q = sourceRate / targetRate;
    // A source of 0 passes the remainder test, and a quotient of 0 would keep the loop below
    // running for ever.
    if (q == 0) {
        return false;
    }
    while (q % 3 == 0) {
        q /= 3;
        if (factors != nullptr) {
            factors->push_back(3);
        }
    }
    while (q % 2 == 0) {
        q /= 2;
        if (factors != nullptr) {
            factors->push_back(2);
        }
    }
    return q == 1;
}

}  // namespace

float RoundMaxFreqToStep(float maxFreq)
{
    float freq = 0.0f;
    int rate = 0;
    return ResolveFreq(maxFreq, freq, rate) ? freq : 0.0f;
}

bool MaxFreqToSampleRate(const float* maxFreq, float* stepFreq, int* stepRate)
{
    if (maxFreq == nullptr) {
        return false;
    }
    float freq = 0.0f;
    int rate = 0;
    // On failure the caller's outputs are left unchanged.
    if (!ResolveFreq(*maxFreq, freq, rate)) {
        return false;
    }
    if (stepFreq != nullptr) {
        *stepFreq = freq;
    }
    if (stepRate != nullptr) {
        *stepRate = rate;
    }
    return true;
}

bool SampleRateStepValid(const int* rate, float* stepFreq, int* stepRate)
{
    if (rate == nullptr) {
        return false;
    }
    const RateStep* step = StepOfRate(*rate);
    if (step == nullptr) {
        return false;
    }
    if (stepFreq != nullptr) {
        *stepFreq = step->maxFreq;
    }
    if (stepRate != nullptr) {
        *stepRate = step->rate;
    }
    return true;
}

int MaxFreqToSampleCode(float maxFreq)
{
    float freq = 0.0f;
    int rate = 0;
    return ResolveFreq(maxFreq, freq, rate) ? rate : 0;
}

int SampleRateToMaxFreq(int rate)
{
    const RateStep* step = StepOfRate(rate);
    return step != nullptr ? static_cast<int>(step->maxFreq) : 0;
}

int SampleRateDivider(float baseRate, float maxFreq)
{
    if (baseRate == 0.0f || maxFreq == 0.0f) {
        return 1;
    }
    const int stepRate = MaxFreqToSampleCode(maxFreq);
    // Casting a float outside the int range is undefined, so such a base gives 1; NaN fails both
    // comparisons and does too.
    if (stepRate <= 0 || !(baseRate > -2147483648.0f && baseRate < 2147483648.0f)) {
        return 1;
    }
    // Base 65536 with 1000 Hz uses step rate 4096 and gives 16. A base below the step rate gives
    // 0.
    return static_cast<int>(baseRate) / stepRate;
}

float EffectiveSampleRate(float rate, float maxFreq)
{
    // A given rate wins; the frequency counts only when the rate is 0.
    if (rate != 0.0f) {
        return rate;
    }
    return static_cast<float>(MaxFreqToSampleCode(maxFreq));
}

bool IsSameSampleRate(float rateA, float maxFreqA, float rateB, float maxFreqB)
{
    // Rate 1024 equals rate 0 with 400 Hz. The table's rates are exact in float, so == is enough.
    return EffectiveSampleRate(rateA, maxFreqA) == EffectiveSampleRate(rateB, maxFreqB);
}

bool IsTopSampleRate(int rate)
{
    return rate == TOP_SAMPLE_RATE;
}

bool IsDecimationRatioValid(int sourceRate, int targetRate)
{
    return CheckDecimation(sourceRate, targetRate, nullptr);
}

bool GetDecimationFactors(int sourceRate, int targetRate, std::vector<int>& factors)
{
    return CheckDecimation(sourceRate, targetRate, &factors);
}
