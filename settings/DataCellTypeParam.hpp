#pragma once

#include "settings/AdaptiveTolerance.hpp"
#include "settings/DataType.hpp"
#include "settings/NestedRecords.hpp"
#include "settings/RecordSettings.hpp"
#include "storage/Stream.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The definition of one measurement: its kind, its value source and the settings of its
// effective kind, as one plain fixed-size record that is copied by value everywhere. Each kind
// block has one reader and one writer of its nested block; the stored field order, widths,
// legacy copies and compared fields of every block come from one field table per block
// (DataCellTypeParam.cpp), which also gives the stored sizes.
namespace k6120 {

class MeasLimits;
class Param;
// The context of the recorder-settings parameters (settings/RecordParamsContext.hpp).
struct RecordParamsContext;
struct SettingsCheck;

// Members of every kind block: the block length and its block reader, writer and equality.
#define KM7_KIND_BLOCK(Type, storedSize)                \
    static constexpr std::uint32_t STORED_SIZE = storedSize; \
    bool Read(Stream& stream);                           \
    bool Write(Stream& stream);                          \
    bool Equals(const Type& other) const

// Kind 1, overall value.
struct WidebandParam {
    std::uint32_t size = sizeof(WidebandParam);
    DetectTypes detectType = 0;
    float highpass = 10.0f;
    float lowpassLegacy = 0.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_MM_S;
    bool trigControl = false;
    std::uint32_t reserved = 0;
    StatAveragingTypes statAvg = 0;
    std::uint32_t numAvg = 1;
    float fs = 0.0f;
    float lowpass = 1000.0f;
    KM7_KIND_BLOCK(WidebandParam, 79);
};

// Kind 2, time waveform.
struct TimeParam {
    std::uint32_t size = sizeof(TimeParam);
    float highpass = 10.0f;
    float lowpassLegacy = 0.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_MM_S;
    bool trigControl = false;
    std::uint32_t numAvg = 1;
    float fs = 0.0f;
    float lowpass = 1000.0f;
    KM7_KIND_BLOCK(TimeParam, 67);
};

// Kind 3, orbit.
struct OrbitParam {
    std::uint32_t size = sizeof(OrbitParam);
    float lowpassLegacy = 0.0f;
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::int32_t numSamples = 4096;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_UM;
    bool trigControl = false;
    float highpass = 0.0f;
    std::uint32_t numAvg = 1;
    float fs = 0.0f;
    float lowpass = 1000.0f;
    KM7_KIND_BLOCK(OrbitParam, 68);
};

// Kinds 4 and 54, spectrum; also the two spectra of a Tarvel point.
struct SpectrumSpec {
    std::uint32_t size = sizeof(SpectrumSpec);
    float highpass = 10.0f;
    float range = 1600.0f;
    std::uint8_t channel = 0;
    std::int32_t lines = 1600;
    std::uint8_t numAvgLegacy = 1;
    std::uint8_t overlap = 0;
    WindowParam window{};
    Unit unit = UNIT_MM_S;
    SpecAveragingTypesEx specAvgEx = 0;
    bool zoomSpectrum = false;
    float centerFreq = 6400.0f;
    bool fullSpectrum = false;
    std::uint8_t channel2 = 1;
    WindowParam window2{};
    std::uint32_t numAvg = 1;
    float fs = 0.0f;
    KM7_KIND_BLOCK(SpectrumSpec, 114);

    // JSON form (settings/TarvelPointSettings.cpp). ReadJson reads over the current values and
    // answers whether "fs" was read.
    bool ReadJson(const Json::Value& object);
    void WriteJson(Json::Value& object) const;
};

struct Kind5Param {
    std::uint32_t size = sizeof(Kind5Param);
    float highpass = 10.0f;
    float range = 6400.0f;
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::int32_t lines = 1600;
    std::uint8_t numAvgLegacy = 1;
    std::uint8_t overlap = 0;
    WindowParam window{};
    Unit unit = UNIT_G;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(Kind5Param, 80);
};

// Kind 6, speed.
struct SpeedParam {
    std::uint32_t size = sizeof(SpeedParam);
    std::uint8_t channel = 0;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_RPM;
    std::uint32_t reserved = 0;
    StatAveragingTypes statAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(SpeedParam, 54);
};

// Kind 7.
struct TolvekTimeParam {
    std::uint32_t size = sizeof(TolvekTimeParam);
    float highpass = 500.0f;
    float fs = 1024.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    Unit unit = UNIT_G;
    TolvekDetectType detectTypeTolvek = 0;
    KM7_KIND_BLOCK(TolvekTimeParam, 57);
};

struct Kind8Param {
    std::uint32_t size = sizeof(Kind8Param);
    float highpass = 500.0f;
    float fs = 1024.0f;
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::int32_t numSamples = 4096;
    Unit unit = UNIT_G;
    KM7_KIND_BLOCK(Kind8Param, 54);
};

// Kind 9, orders.
struct OrdersKindParam {
    std::uint32_t size = sizeof(OrdersKindParam);
    ValueTypes valueType = 3;
    std::uint8_t channel = 0;
    std::uint8_t numAvgLegacy = 1;
    OrdersParam orders{};
    Unit unit = UNIT_G;
    SpecAveragingTypes specAvg = 0;
    std::uint32_t numAvg = 1;
    std::uint32_t resolution = 4;
    KM7_KIND_BLOCK(OrdersKindParam, 64);
};

// Kind 10, amplitude and phase.
struct ApsParam {
    std::uint32_t size = sizeof(ApsParam);
    ValueTypes valueType = 3;
    std::uint8_t channel = 0;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_G;
    std::uint8_t resolutionLegacy = 255;
    SpecAveragingTypes specAvg = 0;
    std::uint32_t numAvg = 1;
    float order = 1.0f;
    std::uint32_t resolution = 4;
    double frequency = 0.0;
    Sampling sampling = 0;
    std::uint8_t spare = 0;  // never stored; compared
    KM7_KIND_BLOCK(ApsParam, 75);
};

// Kind 11, frequency response.
struct FrespParam {
    std::uint32_t size = sizeof(FrespParam);
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    float range = 800.0f;
    std::int32_t lines = 800;
    std::uint8_t numAvgLegacy = 4;
    std::uint8_t overlap = 0;
    FrespResult frespResult = 0;
    WindowParam window{};
    WindowParam window2{};
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(FrespParam, 64);
};

// Kind 12.
struct DemodWidebandParam {
    std::uint32_t size = sizeof(DemodWidebandParam);
    DetectTypes detectType = 0;
    float highpass = 500.0f;
    float lowpass = 25600.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    Unit unit = UNIT_G;
    std::uint8_t numAvgLegacy = 1;
    std::uint32_t reserved = 0;
    StatAveragingTypes statAvg = 0;
    std::uint32_t numAvg = 1;
    Component component = 0;
    KM7_KIND_BLOCK(DemodWidebandParam, 74);
};

// Kind 13.
struct DemodSpecParam {
    std::uint32_t size = sizeof(DemodSpecParam);
    float highpass = 500.0f;
    float lowpass = 25600.0f;
    float fminEnv = 0.0f;
    float range = 1600.0f;
    std::uint8_t channel = 0;
    std::int32_t lines = 1600;
    WindowParam window{};
    Unit unit = UNIT_G;
    std::uint8_t numAvgLegacy = 1;
    std::uint8_t overlap = 0;
    SpecAveragingTypes specAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(DemodSpecParam, 91);
};

// Kind 14.
struct DemodTimeParam {
    std::uint32_t size = sizeof(DemodTimeParam);
    float highpass = 500.0f;
    float lowpass = 25600.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    Unit unit = UNIT_G;
    KM7_KIND_BLOCK(DemodTimeParam, 53);
};

// Kind 15.
struct DcParam {
    std::uint32_t size = sizeof(DcParam);
    std::uint8_t channel = 0;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_MV;
    std::uint32_t reserved = 0;
    StatAveragingTypes statAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(DcParam, 54);
};

// Kind 16.
struct CenterLineParam {
    std::uint32_t size = sizeof(CenterLineParam);
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_UM;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(CenterLineParam, 47);
};

// Kinds 17 and 33.
struct SmaxParam {
    std::uint32_t size = sizeof(SmaxParam);
    float lowpassLegacy = 0.0f;
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::int32_t numSamples = 4096;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_UM;
    bool trigControl = false;
    std::uint32_t reserved = 0;
    StatAveragingTypes statAvg = 0;
    float highpass = 0.0f;
    std::uint32_t numAvg = 1;
    float fs = 0.0f;
    float lowpass = 1000.0f;
    KM7_KIND_BLOCK(SmaxParam, 76);
};

// Kind 18.
struct BinaryInputParam {
    std::uint32_t size = sizeof(BinaryInputParam);
    std::uint8_t channel = 0;
    KM7_KIND_BLOCK(BinaryInputParam, 5);
};

// Kind 19.
struct OctaveSpectrumParam {
    std::uint32_t size = sizeof(OctaveSpectrumParam);
    std::uint8_t channel = 0;
    OctResolutions octResolution = 0;
    OctRanges octRange = 0;
    OctWeightings octWeighting = 0;
    SpecAveragingTypes specAvg = 0;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_PA;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(OctaveSpectrumParam, 62);
};

// Kind 20.
struct SoundLevelParam {
    std::uint32_t size = sizeof(SoundLevelParam);
    std::uint8_t channel = 0;
    OctResolutions octResolution = 0;
    OctRanges octRange = 0;
    OctWeightings octWeighting = 0;
    SpecAveragingTypes specAvg = 0;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_PA;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(SoundLevelParam, 62);
};

// Kind 21.
struct EqSoundLevelParam {
    std::uint32_t size = sizeof(EqSoundLevelParam);
    std::uint8_t channel = 0;
    OctResolutions octResolution = 0;
    OctWeightings octWeighting = 0;
    SpecAveragingTypes specAvg = 0;
    std::uint8_t numAvgLegacy = 1;
    std::int32_t time = 1;
    Unit unit = UNIT_PA;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(EqSoundLevelParam, 62);
};

// Kind 22.
struct CepstrumParam {
    std::uint32_t size = sizeof(CepstrumParam);
    float highpass = 10.0f;
    float range = 1600.0f;
    std::uint8_t channel = 0;
    std::int32_t lines = 1600;
    std::uint8_t numAvgLegacy = 1;
    std::uint8_t overlap = 0;
    WindowParam window{};
    Unit unit = UNIT_MM_S;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(CepstrumParam, 79);
};

// Kind 23.
struct VerdixParam {
    std::uint32_t size = sizeof(VerdixParam);
    std::uint8_t channel = 0;
    std::uint32_t verdixOption = 5;
    float velFmin = 10.0f;
    float velLimitsMultiplier = 1.0f;
    float accFmin = 500.0f;
    float accLimitsMultiplier = 1.0f;
    KM7_KIND_BLOCK(VerdixParam, 25);
};

// Kind 24.
struct PhaseShiftParam {
    std::uint32_t size = sizeof(PhaseShiftParam);
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::uint8_t numAvgLegacy = 0;
    std::uint8_t resolutionLegacy = 0;
    double frequency = 0.0;
    std::uint32_t numAvg = 1;
    float order = 1.0f;
    std::uint32_t resolution = 4;
    Sampling sampling = 0;
    KM7_KIND_BLOCK(PhaseShiftParam, 32);
};

// Kind 25, recording.
struct RecordKindParam {
    std::uint32_t size = 0;
    SignalSourceSettings signalSource{};
    RecordTrigger recordSettings{};
    KM7_KIND_BLOCK(RecordKindParam, 67);

    // The recorder's parameter rows bound to this block, in dialog order; the block must
    // outlive them (settings/RecordKindParam_Params.cpp).
    std::vector<std::shared_ptr<Param>> CreateParams(const RecordParamsContext& context);
};

// Kind 28.
struct FilteredOrbitParam {
    std::uint32_t size = sizeof(FilteredOrbitParam);
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::uint8_t numAvgLegacy = 1;
    OrdersParam orders{};
    Unit unit = UNIT_G;
    SpecAveragingTypes specAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(FilteredOrbitParam, 57);
};

// Kind 29.
struct OrderSpectrumParam {
    std::uint32_t size = sizeof(OrderSpectrumParam);
    std::uint8_t channel = 0;
    std::uint8_t numAvgLegacy = 1;
    Unit unit = UNIT_G;
    SpecAveragingTypes specAvg = 0;
    std::int32_t lines = 400;
    float numOrders = 25.0f;
    float lowpass = 3200.0f;
    bool fullSpectrum = false;
    std::uint8_t channel2 = 1;
    std::uint32_t numAvg = 1;
    WindowParam window{};
    KM7_KIND_BLOCK(OrderSpectrumParam, 84);
};

// Kinds 30 and 31: no settings.
struct IRCameraParam {
    std::uint32_t size = 0;
    KM7_KIND_BLOCK(IRCameraParam, 4);
};

struct ImageParam {
    std::uint32_t size = 0;
    KM7_KIND_BLOCK(ImageParam, 4);
};

// Kind 32, motor current.
struct McsaParam {
    std::uint32_t size = sizeof(McsaParam);
    bool threePhase = true;
    std::uint8_t channel = 0;
    std::uint8_t channel2 = 1;
    std::uint8_t channel3 = 2;
    std::uint16_t polePairs = 1;
    std::uint16_t motorCount2 = 0;
    float motorValue1 = -1.0f;
    float motorValue2 = -1.0f;
    KM7_KIND_BLOCK(McsaParam, 20);
};

// Kind 47.
struct TolvekDemodTimeParam {
    std::uint32_t size = sizeof(TolvekDemodTimeParam);
    float highpass = 500.0f;
    float fs = 1024.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    Unit unit = UNIT_G;
    TolvekDetectType detectTypeTolvek = 0;  // neither stored nor compared
    KM7_KIND_BLOCK(TolvekDemodTimeParam, 53);
};

// Kind 48.
struct TolvekSpecParam {
    std::uint32_t size = sizeof(TolvekSpecParam);
    float highpass = 500.0f;
    float fs = 1024.0f;
    std::uint8_t channel = 0;
    Unit unit = UNIT_G;
    std::int32_t lines = 1600;
    std::uint8_t overlap = 0;
    WindowParam window{};
    SpecAveragingTypes specAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(TolvekSpecParam, 82);
};

// Kind 49.
struct TolvekDemodSpecParam {
    std::uint32_t size = sizeof(TolvekDemodSpecParam);
    float highpass = 500.0f;
    float fs = 1024.0f;
    std::uint8_t channel = 0;
    Unit unit = UNIT_G;
    std::int32_t lines = 1600;
    std::uint8_t overlap = 0;
    WindowParam window{};
    SpecAveragingTypes specAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(TolvekDemodSpecParam, 82);
};

// Kind 50.
struct TolvekWidebandParam {
    std::uint32_t size = sizeof(TolvekWidebandParam);
    float highpass = 500.0f;
    float fs = 1024.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    Unit unit = UNIT_G;
    DetectTypes detectType = 0;
    StatAveragingTypes statAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(TolvekWidebandParam, 65);
};

// Kind 51.
struct TolvekDemodWidebandParam {
    std::uint32_t size = sizeof(TolvekDemodWidebandParam);
    float highpass = 500.0f;
    float fs = 1024.0f;
    std::uint8_t channel = 0;
    std::int32_t numSamples = 4096;
    Unit unit = UNIT_G;
    DetectTypes detectType = 0;
    StatAveragingTypes statAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(TolvekDemodWidebandParam, 65);
};

// The acceleration spectrum of a Tarvel point: 500 Hz to 25600 Hz, 6400 lines, g.
constexpr SpectrumSpec TarvelAccSpecDefaults()
{
    SpectrumSpec spec;
    spec.highpass = 500.0f;
    spec.range = 25600.0f;
    spec.lines = 6400;
    spec.unit = UNIT_G;
    return spec;
}

// Kind 52, Tarvel point.
struct TarvelPointSettings {
    std::uint32_t size = 0;
    std::uint32_t machineId = 0;
    std::uint32_t machinePartId = 0;
    std::uint8_t channel = 0;
    PointDirection direction = 0;
    std::uint32_t bearingType = 0;
    std::uint32_t machineType = 0;
    AdaptiveTolerance machineSeverity{};
    AdaptiveTolerance bearingSeverity{};
    SpectrumSpec velSpec{};
    SpectrumSpec accSpec = TarvelAccSpecDefaults();
    std::uint32_t diagnosticType = 0;
    float velTh = 0.0f;  // mm/s
    float accTh = 0.0f;  // g
    KM7_KIND_BLOCK(TarvelPointSettings, 345);

    // Refreshes both severities from a frequency band (AdaptiveTolerance::Update).
    void UpdateSeverityLimits(double lowerFrequency, double upperFrequency);

    // JSON form of a Tarvel point (settings/TarvelPointSettings.cpp). ReadJson starts from the
    // default image, identifiers included.
    void ReadJson(const Json::Value& object);
    void WriteJson(Json::Value& object) const;
};

// Kind 53.
struct VfdBearingParam {
    std::uint32_t size = sizeof(VfdBearingParam);
    float highpass = 500.0f;
    float lowpass = 25600.0f;
    std::uint8_t channel = 0;
    Unit unit = UNIT_G;
    StatAveragingTypes statAvg = 0;
    std::uint32_t numAvg = 1;
    KM7_KIND_BLOCK(VfdBearingParam, 57);
};

#undef KM7_KIND_BLOCK

// Extra settings of density (34) and min/max (35); min/max uses only `duration`.
struct DensityParam {
    std::uint32_t first = 0;  // never stored or compared
    std::uint32_t duration = 3600;
    DensityInterval densityInterval = 2;
    std::uint32_t bandsPerInterval = 5;
};

// The settings of the effective kind. Only the member of that kind carries meaning; the bytes
// beyond it keep what an earlier kind left there.
union KindBlock {
    KindBlock() : wideband() {}

    WidebandParam wideband;
    TimeParam time;
    OrbitParam orbit;
    SpectrumSpec spectrum;
    Kind5Param kind5;
    SpeedParam speed;
    TolvekTimeParam tolvekTime;
    Kind8Param kind8;
    OrdersKindParam orders;
    ApsParam aps;
    FrespParam fresp;
    DemodWidebandParam demodWideband;
    DemodSpecParam demodSpec;
    DemodTimeParam demodTime;
    DcParam dc;
    CenterLineParam centerLine;
    SmaxParam smax;
    BinaryInputParam binaryInput;
    OctaveSpectrumParam octaveSpectrum;
    SoundLevelParam soundLevel;
    EqSoundLevelParam eqSoundLevel;
    CepstrumParam cepstrum;
    VerdixParam verdix;
    PhaseShiftParam phaseShift;
    RecordKindParam record;
    FilteredOrbitParam filteredOrbit;
    OrderSpectrumParam orderSpectrum;
    IRCameraParam irCamera;
    ImageParam image;
    McsaParam mcsa;
    TolvekDemodTimeParam tolvekDemodTime;
    TolvekSpecParam tolvekSpec;
    TolvekDemodSpecParam tolvekDemodSpec;
    TolvekWidebandParam tolvekWideband;
    TolvekDemodWidebandParam tolvekDemodWideband;
    TarvelPointSettings tarvelPoint;
    VfdBearingParam vfdBearing;
};

struct DataCellTypeParam {
    std::uint32_t size = sizeof(DataCellTypeParam);  // never stored or tested
    DataType dataType = DATA_TYPE_WIDEBAND;
    KM7_Subtype subtype = 0;
    KindBlock block;
    DataType baseDataType = DATA_TYPE_WIDEBAND;
    DensityParam density{0, 0, 0, 0};

    // The static default record (kind 1 with the overall defaults).
    static const DataCellTypeParam& Default();

    DataType GetEffectiveKind() const { return EffectiveKind(dataType, baseDataType); }
    // Puts the default image of the effective kind's block in place (kinds without a block:
    // nothing). `dataType` and `baseDataType` are not changed.
    void LoadKindDefaults();
    // True when the effective kind has a stored kind block (26 and 27 have none and are valid).
    static bool HasKindBlock(std::int32_t effectiveKind);
    // True when the effective kind can be stored: a kind block, or 26 and 27.
    static bool IsStorableKind(std::int32_t effectiveKind);

    // Settings block. Outer block:
    //   offset 0 u32 length, 4 i32 dataType, 8 i32 subtype,
    //          [12 i32 baseDataType: kinds 34 and 35 only],
    //          then the kind block of the effective kind (none for 26 and 27),
    //          then for 34 the density block (u32 16, duration, densityInterval, bandsPerInterval)
    //          or for 35 the min/max block (u32 8, duration).
    // Read replaces the whole record; fields past a shorter block keep their defaults. A kind
    // that cannot be stored fails with stream error 7 on both sides. Write refreshes the legacy
    // copies and reserved words of the record before writing them.
    bool Read(Stream& stream);
    bool Write(Stream& stream);
    // Bytes of the settings block, from the kind alone.
    std::uint32_t GetStoredSize() const;

    // Same kind, value source, base kind, density part and kind settings (per-kind field lists).
    bool IsSameDefinition(const DataCellTypeParam& other) const;
    // The kind blocks of the effective kind are equal (kinds without settings: true).
    bool EqualKindBlocks(const DataCellTypeParam& other) const;

    // Compares every setting of the effective kind with the device limits and reports each
    // problem to the check's findings or, in correcting mode, repairs it in place
    // (settings/DataCellTypeParam_Check.cpp). A value entered by hand passes unchecked; a missing
    // context or missing limits fail.
    bool CheckSettings(SettingsCheck* check, const MeasLimits* limits);

    // Field access, setters, kind change, derived values and equivalence.
#include "settings/MeasDefinitionAccess.inc"

    // The parameter set of the measurement settings dialog (settings/MeasParamSet.hpp): the
    // context of the dialog, the ordered rows of the record's kind (own kind set) or of the base
    // kind of a density or min/max record (own kind clear), and the listeners that rebuild it.
    // The rows point into this record, which must outlive them.
    struct ParamsConditions;
    std::vector<std::shared_ptr<Param>> CreateParams(const std::shared_ptr<ParamsConditions>& conditions,
                                                     bool ownKind = true);
    bool OnKindChanged(std::int32_t newKind, std::int32_t oldKind,
                       const std::shared_ptr<ParamsConditions>& conditions, bool ownKind);
    bool OnManualEntryChanged(KM7_Subtype newSubtype, KM7_Subtype oldSubtype,
                              const std::shared_ptr<ParamsConditions>& conditions);

    // Validates every row of the parameter set (own kind): each invalid row adds its message to
    // `messages` (when given; without a list the first invalid row ends the walk). The OfCopy form
    // builds the rows over a copy, so this record is never touched.
    bool ValidateParams(const std::shared_ptr<ParamsConditions>& conditions, std::vector<std::wstring>* messages);
    bool ValidateParamsOfCopy(const std::shared_ptr<ParamsConditions>& conditions,
                              std::vector<std::wstring>* messages) const;

    // Whether every AC channel, DC channel and speed input the measurement uses exists in the
    // instrument's channel list; each missing one appends a finding (channels shown from 1).
    bool CheckAgainstChannels(const ParamsConditions& channels, std::vector<std::wstring>& findings) const;
};

static_assert(std::is_trivially_copyable_v<DataCellTypeParam>);

// Stored length of the kind block of an effective kind; 0 for kinds without a block.
std::uint32_t GetKindBlockStoredSize(std::int32_t effectiveKind);

}  // namespace k6120
