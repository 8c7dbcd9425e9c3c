#pragma once

#include "params/ParamText.hpp"

#include <array>
#include <cstdint>
#include <string_view>

// The 55 measurement kinds, their long and short display names, the effective kind of the
// derived kinds (density and min/max carry a base kind), and the 32-bit enumerations held by
// the kinds' settings (their values and texts belong to the enumeration parameters).
namespace k6120 {

enum DataType : std::int32_t {
    DATA_TYPE_UNDEF = 0,
    DATA_TYPE_WIDEBAND = 1,
    DATA_TYPE_TIME = 2,
    DATA_TYPE_ORBIT = 3,
    DATA_TYPE_SPEC = 4,
    DATA_TYPE_KIND5 = 5,
    DATA_TYPE_SPEED = 6,
    DATA_TYPE_TOLVEK_TIME = 7,
    DATA_TYPE_KIND8 = 8,
    DATA_TYPE_ORDERS = 9,
    DATA_TYPE_APS = 10,
    DATA_TYPE_FRESP = 11,
    DATA_TYPE_DEMOD_WIDEBAND = 12,
    DATA_TYPE_DEMOD_SPEC = 13,
    DATA_TYPE_DEMOD_TIME = 14,
    DATA_TYPE_DC = 15,
    DATA_TYPE_CENTER_LINE = 16,
    DATA_TYPE_SMAX = 17,
    DATA_TYPE_BINARY_INPUT = 18,
    DATA_TYPE_OCTAVE_SPECTRUM = 19,
    DATA_TYPE_SOUND_LEVEL = 20,
    DATA_TYPE_EQ_SOUND_LEVEL = 21,
    DATA_TYPE_CEPSTRUM = 22,
    DATA_TYPE_VERDIX = 23,
    DATA_TYPE_PHASE_SHIFT = 24,
    DATA_TYPE_RECORD = 25,
    DATA_TYPE_IR_TEMPERATURE = 26,
    DATA_TYPE_ULTRASOUND = 27,
    DATA_TYPE_FILTERED_ORBIT = 28,
    DATA_TYPE_ORDER_SPECTRUM = 29,
    DATA_TYPE_IR_CAMERA = 30,
    DATA_TYPE_IMAGE = 31,
    DATA_TYPE_MCSA = 32,
    DATA_TYPE_COMPLEX_SMAX = 33,
    DATA_TYPE_DENSITY = 34,
    DATA_TYPE_MIN_MAX = 35,
    DATA_TYPE_TOLVEK_DEMOD_TIME = 47,
    DATA_TYPE_TOLVEK_SPEC = 48,
    DATA_TYPE_TOLVEK_DEMOD_SPEC = 49,
    DATA_TYPE_TOLVEK_WIDEBAND = 50,
    DATA_TYPE_TOLVEK_DEMOD_WIDEBAND = 51,
    DATA_TYPE_TARVEL_POINT = 52,
    DATA_TYPE_VFD_BEARING = 53,
    DATA_TYPE_VFD_BEARING_SPEC = 54,
};

inline constexpr int DATA_TYPE_COUNT = 55;

// Kinds 34 and 35 are computed from a base kind.
constexpr bool IsDerivedKind(std::int32_t kind) { return kind == DATA_TYPE_DENSITY || kind == DATA_TYPE_MIN_MAX; }

// The base kind for density and min/max, else the kind.
constexpr DataType EffectiveKind(DataType kind, DataType baseKind) { return IsDerivedKind(kind) ? baseKind : kind; }

// Names indexed by the kind, 0 to 54. Long names follow the loaded language (text section
// MeasDlg); short names are fixed texts except "undef", which is the same member as the long one.
extern const std::array<const ParamText*, DATA_TYPE_COUNT> DataTypeNames;
extern const std::array<const ParamText*, DATA_TYPE_COUNT> DataTypeShortNames;

// The names of a kind; a value outside 0 to 54 gives the "undef" text.
std::wstring_view GetDataTypeName(std::int32_t kind);
std::wstring_view GetDataTypeShortName(std::int32_t kind);

// Value source of a measurement; 1000 = entered by hand.
using KM7_Subtype = std::int32_t;
inline constexpr KM7_Subtype SUBTYPE_MANUAL_ENTRY = 1000;

// Enumerations of the kind settings, 32-bit as stored.
using DetectTypes = std::int32_t;
using StatAveragingTypes = std::int32_t;
using SpecAveragingTypes = std::int32_t;    // 0 linear, 1 peak hold, 2 exponential
using SpecAveragingTypesEx = std::int32_t;  // as SpecAveragingTypes, 3 time synchro
using ValueTypes = std::int32_t;
using TolvekDetectType = std::int32_t;
using Component = std::int32_t;
using Sampling = std::int32_t;
using FrespResult = std::int32_t;
using OctResolutions = std::int32_t;
using OctRanges = std::int32_t;
using OctWeightings = std::int32_t;
using PointDirection = std::int32_t;
using DensityInterval = std::uint32_t;

// Value counts of the enumerations whose stored values are bounded.
inline constexpr int OCT_RESOLUTION_COUNT = 4;
inline constexpr int OCT_RANGE_COUNT = 9;
inline constexpr int OCT_WEIGHTING_COUNT = 5;
inline constexpr int SPEC_AVERAGING_COUNT = 3;

}  // namespace k6120
