#pragma once

#include <cstdint>

// Free functions behind the derived timing values of a measurement definition: the zoom band of
// a spectrum, the octave tables by octave range, the equivalent sound level's time and the 1/N
// octave divisor. Pure functions.
namespace k6120 {

struct DataCellTypeParam;

// Why a stored definition cannot give its derived values, or null when it can: a sampling
// frequency that is not a finite number from 0 to 2^31 (it is truncated to an integer rate),
// a line count outside 0 to the largest span (it is doubled for full spectra and sizes the
// result), a negative number of samples. Reading a definition refuses such a record.
const char* TimingSettingsFault(const DataCellTypeParam& p);

// 0 when zoom is off. Otherwise, with df = range / lines and half = ((lines + 1) / 2) × df, the
// center rounded to df and kept so that the band stays within 0 to 90000 Hz.
double ZoomCenter(bool zoom, float range, float center, std::int32_t lines);
// -range when full; 0 when zoom is off; else the zoom band's lower edge.
double ZoomLowerEdge(bool full, bool zoom, float range, float center, std::int32_t lines);
// range when full or zoom is off; else range + the lower edge.
double ZoomEffectiveFmax(bool full, bool zoom, float range, float center, std::int32_t lines);

// By octave range 0 to 8 (others as 0): rate 65536, 4096, … 256; block exponent 11 … 7;
// block size 2^(exponent + 2); block duration = size / rate.
std::int32_t OctaveSampleRate(std::int32_t octRange);
std::int32_t OctaveBlockExponent(std::int32_t octRange);
std::int32_t OctaveBlockSize(std::int32_t octRange);
double OctaveBlockDuration(std::int32_t octRange);

// The sound level kinds run at 65536/s with blocks of exponent 11; constants of their processors.
inline constexpr std::int32_t SOUND_LEVEL_SAMPLE_RATE = 65536;
inline constexpr std::int32_t SOUND_LEVEL_BLOCK_EXPONENT = 11;
inline constexpr std::int32_t SOUND_LEVEL_CONSTANT_64 = 64;
inline constexpr std::int32_t OCTAVE_CONSTANT_8 = 8;

// The equivalent sound level's time in seconds, × 64 and × 65536.
double EqSoundLevelTimeSeconds(std::int32_t time);
std::int64_t EqSoundLevelTimeSamples64(std::int32_t time);
std::int64_t EqSoundLevelTimeSamples(std::int32_t time);

// N of the 1/N-octave resolution: 1 gives 3, 2 gives 12, 3 gives 24, anything else 1.
std::int32_t GetResolutionDivisor(std::int32_t octResolution);

}  // namespace k6120
