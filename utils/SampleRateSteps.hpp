#pragma once

#include <vector>

// The 13 sampling-rate steps of the instrument and their maximum frequencies (rate = 2.56 × the
// frequency, except the top step 90000 Hz at 196608/s), and the check that a rate is reached
// from another by decimation in stages of 3 and 2. Pure functions, safe on any thread.

// 0 for 0; 90000 above 25600; else the first step frequency not below the argument; 0 when none.
float RoundMaxFreqToStep(float maxFreq);
// False for a null input or when no step matches; null out pointers are skipped.
bool MaxFreqToSampleRate(const float* maxFreq, float* stepFreq = nullptr, int* stepRate = nullptr);
// False for a null input or a rate above 196608; a rate of 0 or below gives step 0.
bool SampleRateStepValid(const int* rate, float* stepFreq = nullptr, int* stepRate = nullptr);
int MaxFreqToSampleCode(float maxFreq);
// The step's maximum frequency truncated to a whole number (step 0 gives 12); 0 above the top rate.
int SampleRateToMaxFreq(int rate);
int SampleRateDivider(float baseRate, float maxFreq);
float EffectiveSampleRate(float rate, float maxFreq);
bool IsSameSampleRate(float rateA, float maxFreqA, float rateB, float maxFreqB);
bool IsTopSampleRate(int rate);
// True when source = target × 2^i × 3^j.
bool IsDecimationRatioValid(int sourceRate, int targetRate);
// As IsDecimationRatioValid; appends the stage factors, all 3s first, then all 2s.
bool GetDecimationFactors(int sourceRate, int targetRate, std::vector<int>& factors);

inline constexpr int TOP_SAMPLE_RATE = 196608;
inline constexpr float TOP_MAX_FREQ = 90000.0f;
