#pragma once

#include "params/ParamText.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <map>
#include <vector>

// The constant tables of the parameter kinds: the settings enumerations and the names of their
// values, the measurement-kind lists by dialog context, the allowed values of the enumerated and
// count kinds, the frequency, rate and count lists, the offered units by unit set and the octave
// band edges. Each table is built once on first use (thread-safe), never changed, and handed out
// by const reference; the name texts it points to are constant-initialised, so no order of static
// initialisation can leave a dangling entry.
namespace k6120 {

// The settings enumerations, 32 bits as the settings records store them. They are the integer
// types the records declare their fields with, so a field binds to its parameter directly.
using DetectTypes = std::int32_t;
using TolvekDetectType = std::int32_t;
using Autocorr = std::int32_t;
using SpecWindows = std::int32_t;
using StatAveragingTypes = std::int32_t;
using SpecAveragingTypes = std::int32_t;
using SpecAveragingTypesEx = std::int32_t;
using FrespResult = std::int32_t;
using OctResolutions = std::int32_t;
using OctWeightings = std::int32_t;
using OctRanges = std::int32_t;
using KM7_RecorderTrigger = std::int32_t;
using Sampling = std::int32_t;
using ValueTypes = std::int32_t;
// The axis scale as the graph settings store it; the enumeration itself, AxeMetrics, is the axis's
// (graphs/Axe.hpp), and a source may see both.
using AxeMetricsField = std::int32_t;
using GraphLines = std::int32_t;
using PointDirection = std::int32_t;
using SeverityType = std::int32_t;
using Component = std::int32_t;
using DensityInterval = std::uint32_t;
using KM7_Subtype = std::int32_t;

// The measurement kind as the kind parameter edits it. The measurement-kind enumeration belongs
// to the settings records; until they are part of this build the kind is its 32-bit number here.
// Integration: make this `DataType` (settings/DataType.hpp); every table below converts with
// static_cast, so nothing else changes.
using ParamDataType = std::int32_t;

using ParamNameList = std::vector<const ParamText*>;
using ParamNameMap = std::map<int, const ParamText*>;

namespace paramTables {

// ----- value names, indexed by the value ("undef" where a value has no name) -----
const ParamNameList& TolvekDetectTypeNames();
const ParamNameList& DetectTypeNames();
const ParamNameList& OctResolutionNames();
const ParamNameList& OctWeightingNames();
const ParamNameList& SamplingNames();
const ParamNameList& AutocorrNames();
const ParamNameList& FrespResultNames();
const ParamNameList& RecorderTriggerNames();
const ParamNameList& SpecAveragingNames();
const ParamNameList& SpecAveragingExNames();
const ParamNameList& WindowNames();
const ParamNameList& StatAveragingNames();
const ParamNameList& AxeMetricsNames();
const ParamNameList& ComponentNames();
const ParamNameList& GraphLinesNames();
const ParamNameList& PointDirectionNames();
const ParamNameList& SeverityTypeNames();
const ParamNameList& ValueTypeNames();

// 55 entries each (kinds 0 to 54); 0, 5, 8 and 36 to 46 are "undef". The short name of the
// overall kind is empty; those of the other overall kinds end in a blank.
const ParamNameList& DataTypeLongNames();
const ParamNameList& DataTypeShortNames();

// Names by key.
const ParamNameMap& ChannelRoleNames();         // 0 "Channel" … 5 "Ampl Trig Channel"
const ParamNameMap& RecordChannelKindNames();   // 0 "AC", 1 "DC", 2 "Speed"
const std::map<DensityInterval, const ParamText*>& DensityIntervalNames();  // 2 "octave", 10 "decade"

// ----- measurement kinds by dialog context (0 to 7) -----
const std::map<int, std::vector<ParamDataType>>& DataTypeOffered();
// The offered kinds joined with the kinds that validation accepts beyond them.
const std::map<int, std::vector<ParamDataType>>& DataTypeAllowed();
// Every context has a default; context 7 takes the overall kind, which its lists hold (a context
// without one would leave a disallowed kind in place when the settings are corrected).
const std::map<int, ParamDataType>& DataTypeDefault();

// ----- allowed values of the enumerated kinds, in display order -----
const std::vector<AxeMetricsField>& AxeXValues();               // 0, 1
const std::vector<AxeMetricsField>& AxeYValues();               // 0, 1, 2
const std::vector<Component>& ComponentValues();                // 0, 1, 2
const std::vector<FrespResult>& FrespResultValues();            // 0 … 3
const std::vector<GraphLines>& GraphLinesValues();              // 0, 1
const std::vector<PointDirection>& PointDirectionValues();      // 0, 1
const std::vector<SeverityType>& SeverityTypeValues();          // 0, 1
const std::vector<SpecAveragingTypes>& SpecAveragingFull();     // 0, 1, 2
const std::vector<SpecAveragingTypes>& SpecAveragingShort();    // 0, 1
const std::vector<SpecAveragingTypesEx>& SpecAveragingExFull(); // 0, 1, 2, 3
const std::vector<SpecAveragingTypesEx>& SpecAveragingExShort();// 0, 1, 3
const std::vector<StatAveragingTypes>& StatAveragingValues();   // 0 … 3
const std::vector<ValueTypes>& ValueTypesFull();                // 0, 3, 1, 2
const std::vector<ValueTypes>& ValueTypesShort();               // 3, 1, 2
const std::vector<SpecWindows>& WindowValues();                 // 0 … 4
const std::vector<DetectTypes>& DetectTypeValues();             // 0, 6, 7, 1, 2, 5, 3, 4
const std::vector<TolvekDetectType>& TolvekDetectTypeValues();  // 0, 1
const std::vector<Autocorr>& AutocorrValues();                  // 0 … 3
const std::vector<OctResolutions>& OctResolutionValues();       // 0 … 3
const std::vector<OctWeightings>& OctWeightingValues();         // 0 … 4
const std::vector<KM7_RecorderTrigger>& RecorderTriggerValues();// 0, 1, 2
const std::vector<Sampling>& SamplingValues();                  // 0, 1
const std::vector<OctRanges>& OctRangeValues();                 // 0, 4, 3, 2, 1, 5, 6, 7, 8
const std::vector<DensityInterval>& DensityIntervalValues();    // 2, 10
const std::vector<bool>& SwitchValues();                        // true, false

// ----- numeric value lists -----
const std::vector<unsigned int>& NumAvgValues();     // 1, 2, 4, 8, 16, 32
const std::vector<float>& OrderValues();             // 0.2 … 5 (the third is the float nearest 0.333333)
const std::vector<float>& NumOrdersValues();         // 5 … 6400
const std::vector<unsigned char>& OverlapValues();   // 0, 25, 50, 75 (percent)
const std::vector<KM7_Subtype>& ManualEntryValues(); // 1000, 0
const std::vector<double>& FixedFrequencyValues();   // 0

// ----- frequency lists of the band limits and ranges (Hz, display order) -----
const std::vector<float>& HighpassFrequencies();
const std::vector<float>& HighpassEnvFrequencies();
const std::vector<float>& HighpassTolvekFrequencies();
const std::vector<float>& HighpassVfdBearingFrequencies();
const std::vector<float>& VelFminFrequencies();
const std::vector<float>& AccFminFrequencies();
const std::vector<float>& LowpassFrequencies();
const std::vector<float>& LowpassEnvFrequencies();
const std::vector<float>& LowpassOrdSpecFrequencies();
const std::vector<float>& LowpassVfdBearingFrequencies();
const std::vector<float>& RangeFrequencies();
const std::vector<float>& RangeEnvFrequencies();

// ----- sampling rates and counts -----
const std::vector<float>& SamplingRates();        // 196608 … 64, then 0
const std::vector<float>& TolvekSamplingRates();  // 8192 … 64
const std::vector<int>& RecordSamplingRates();    // 196608 … 64
const std::vector<int>& OrderSpectrumLines();     // 25 × 2^k, k = 0 … 10
const std::vector<int>& TriggerCounts();          // 1, 2, 4, 8, 16
const std::map<int, std::vector<int>>& LineCounts();    // key 0: 25 … 25600; key 1: 25 … 3276800
const std::map<int, std::vector<int>>& SampleCounts();  // key 0: 64 … 65536; key 1: 64 … 8388608

// ----- offered units by unit set (0 to 12) -----
const std::map<int, std::vector<Unit>>& OfferedUnits();

// ----- octave band edges (Hz) by octave range -----
const std::map<int, int>& OctRangeLower();
const std::map<int, int>& OctRangeUpper();

}  // namespace paramTables

}  // namespace k6120
