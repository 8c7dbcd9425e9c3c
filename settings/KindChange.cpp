/*
 * Rebuilds a measurement record for another kind without losing the settings that both kinds know.
 * SetKind copies the record, switches the main or the base kind, loads defaults, and lets
 * CarryForKind and CarryRates write the old values over them through getters that answer null
 * where a kind lacks a setting. Derived kinds sit on a base kind: the old kind becomes the base
 * when it is allowed there, otherwise SetKind calls itself for the base alone. The order of the
 * carries matters, because some getters depend on flags that earlier carries have just set.
 */
#include "settings/DataCellTypeParam.hpp"
#include "utils/SampleRateSteps.hpp"

// Changing the kind of a measurement definition: load the new kind's defaults, then carry every
// setting that both the old and the new kind have, in a fixed order per kind.
namespace k6120 {

namespace {

// Carries one setting when the old and the new record both have it.
#define KM7_CARRY(Name)                                  \
    do {                                                 \
        auto* to = p.Get##Name();                        \
        const auto* from = old.Get##Name##Const();       \
        if (to != nullptr && from != nullptr) {          \
            *to = *from;                                 \
        }                                                \
    } while (false)

// Carries the upper frequency rounded up to the frequency steps.
void CarryFmaxRounded(DataCellTypeParam& p, const DataCellTypeParam& old)
{
    // The local is filled only when the old kind has an upper frequency; if the new kind has none,
    // SetFmaxRounded stores nothing.
    float fmax = 0.0f;
    if (old.CopyFmax(fmax)) {
        p.SetFmaxRounded(&fmax);
    }
}

// The default unit of the kinds whose unit is a displacement and never follows the sensors:
// micrometre, or mil in the imperial system.
void SetDisplacementUnit(DataCellTypeParam& p, std::int32_t unitsType)
{
    // Any unit system other than the imperial one gives micrometre. The callers use this instead
    // of a unit carry, so the old record's unit has no influence on kinds 3, 16, 17 and 33.
    const Unit unit = unitsType == UNIT_SYSTEM_IMPERIAL ? Unit(UNIT_ID_MIL, PREFIX_NONE) : Unit(UNIT_ID_METER, PREFIX_MICRO);
    p.SetUnit(&unit);
}

// Must run after the frequency has been carried, because the order getter looks at the frequency
// in the new record. Between kinds 10 and 24, an old frequency of 0 with order 2 copies the 2;
// with an old frequency of 50 both getters answer null and the default order stays.
void CarryOrderWhileFixedFrequencyZero(DataCellTypeParam& p, const DataCellTypeParam& old)
{
    KM7_CARRY(Order);  // present on both sides only while both fixed frequencies are 0
}

// The carries of one kind, after its defaults are loaded. `toStoredSpectrum`: the record's own
// kind is spectrum (not a base kind change, not the vfd-bearing spectrum).
void CarryForKind(DataCellTypeParam& p, const DataCellTypeParam& old, std::int32_t kind, std::int32_t unitsType)
{
    switch (kind) {
    case 1:
        KM7_CARRY(DetectType); KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Fmin); KM7_CARRY(Fmax);
        p.CopyNumSamplesFrom(old); KM7_CARRY(Unit); KM7_CARRY(TrigControl); KM7_CARRY(StatAvg);
        break;
    case 2:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Fmin); KM7_CARRY(Fmax); p.CopyNumSamplesFrom(old);
        KM7_CARRY(Unit); KM7_CARRY(TrigControl);
        break;
    case 3:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Channel2); KM7_CARRY(Fmax); KM7_CARRY(Fmin);
        p.CopyNumSamplesFrom(old); KM7_CARRY(TrigControl); SetDisplacementUnit(p, unitsType);
        break;
    case 4:
    case 54:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel);
        // Kind 54 takes its limits through the vfd bearing getters, which kind 53 has as well, and
        // copies them unrounded; its line count stays at the default. Kind 4 rounds the upper
        // limit and takes the lines, converted from a sample count if the old kind stored samples.
        if (kind == 54) {
            KM7_CARRY(HighpassVfdBearing); KM7_CARRY(LowpassVfdBearing);
        } else {
            KM7_CARRY(Fmin); CarryFmaxRounded(p, old); p.CopyLinesFrom(old);
        }
        KM7_CARRY(Overlap); KM7_CARRY(Unit); KM7_CARRY(Window); p.CarrySpecAvg(old); KM7_CARRY(ZoomSpectrum);
        KM7_CARRY(CenterFreq);
        if (p.dataType == DATA_TYPE_SPEC) {
            // The flag goes first, because channel 2 and window 2 have getters only once the new
            // record is a full spectrum. With the flag copied last, both would miss their old
            // values if the defaults are not a full spectrum.
            KM7_CARRY(FullSpectrum);
            KM7_CARRY(Channel2);
            KM7_CARRY(Window2);
        }
        break;
    case 5:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Channel2); KM7_CARRY(Fmin); CarryFmaxRounded(p, old);
        p.CopyLinesFrom(old); KM7_CARRY(Overlap); KM7_CARRY(Unit); KM7_CARRY(Window);
        break;
    case 6: KM7_CARRY(NumAvg); KM7_CARRY(StatAvg); break;
    case 7:
        KM7_CARRY(Channel); KM7_CARRY(FsTolvek); KM7_CARRY(HighpassTolvek); p.CopyNumSamplesFrom(old); KM7_CARRY(Unit);
        break;
    case 8:
        KM7_CARRY(Channel); KM7_CARRY(Channel2); KM7_CARRY(FsTolvek); KM7_CARRY(HighpassTolvek);
        p.CopyNumSamplesFrom(old); KM7_CARRY(Unit);
        break;
    case 9:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Unit); KM7_CARRY(Orders); p.CarrySpecAvg(old);
        KM7_CARRY(Resolution);
        break;
    case 10:
        // The plain SpecAvg carry finds a value only in kinds that use the plain numbering. The
        // averaging of a spectrum sits in specAvgEx and is translated only by CarrySpecAvg.
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Unit); KM7_CARRY(SpecAvg); KM7_CARRY(Frequency);
        CarryOrderWhileFixedFrequencyZero(p, old); KM7_CARRY(Resolution);
        break;
    case 11:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Channel2); p.CopyLinesFrom(old); KM7_CARRY(Overlap);
        CarryFmaxRounded(p, old); KM7_CARRY(FrespResult); KM7_CARRY(Window); KM7_CARRY(Window2);
        break;
    case 12:
        KM7_CARRY(HighpassEnv); KM7_CARRY(LowpassEnv); KM7_CARRY(DetectType); KM7_CARRY(Channel);
        p.CopyNumSamplesFrom(old); KM7_CARRY(NumAvg); KM7_CARRY(StatAvg);
        break;
    case 13:
        KM7_CARRY(HighpassEnv); KM7_CARRY(LowpassEnv); KM7_CARRY(FminEnv); KM7_CARRY(RangeEnv); KM7_CARRY(Channel);
        p.CopyLinesFrom(old); KM7_CARRY(Window); KM7_CARRY(NumAvg); p.CarrySpecAvg(old);
        break;
    case 14:
        KM7_CARRY(HighpassEnv); KM7_CARRY(LowpassEnv); KM7_CARRY(Channel); p.CopyNumSamplesFrom(old);
        break;
    case 15: KM7_CARRY(Channel); KM7_CARRY(Unit); KM7_CARRY(NumAvg); KM7_CARRY(StatAvg); break;
    case 16:
        KM7_CARRY(Channel); KM7_CARRY(Channel2); SetDisplacementUnit(p, unitsType); KM7_CARRY(NumAvg);
        break;
    case 17:
    case 33:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Channel2); KM7_CARRY(Fmax); KM7_CARRY(Fmin);
        p.CopyNumSamplesFrom(old); KM7_CARRY(TrigControl); SetDisplacementUnit(p, unitsType);
        // Both kinds share one layout, whose averaging word answers to StatAvg in kind 17 and to
        // SpecAvg in kind 33. Going from 17 to 33 therefore carries no averaging: the old record
        // has no SpecAvg getter, and the default stays.
        if (kind == 17) {
            KM7_CARRY(StatAvg);
        } else {
            KM7_CARRY(SpecAvg);
        }
        break;
    case 19:
        KM7_CARRY(Channel); KM7_CARRY(OctResolution); KM7_CARRY(OctRange); KM7_CARRY(OctWeighting);
        p.CarrySpecAvg(old); KM7_CARRY(NumAvg); KM7_CARRY(Unit);
        break;
    case 20: KM7_CARRY(Channel); KM7_CARRY(OctWeighting); p.CarrySpecAvg(old); KM7_CARRY(NumAvg); break;
    case 21:
        KM7_CARRY(Channel); KM7_CARRY(OctWeighting); p.CarrySpecAvg(old); KM7_CARRY(NumAvg); KM7_CARRY(Time);
        break;
    case 22:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Fmin); CarryFmaxRounded(p, old); p.CopyLinesFrom(old);
        KM7_CARRY(Overlap); KM7_CARRY(Unit); KM7_CARRY(Window);
        break;
    case 23:
        KM7_CARRY(Channel); KM7_CARRY(VelFmin); KM7_CARRY(VelLimitsMultiplier); KM7_CARRY(AccFmin);
        KM7_CARRY(AccLimitsMultiplier);
        break;
    case 24:
        KM7_CARRY(Channel); KM7_CARRY(Channel2); KM7_CARRY(NumAvg); KM7_CARRY(Frequency);
        CarryOrderWhileFixedFrequencyZero(p, old); KM7_CARRY(Resolution);
        break;
    case 28:
        KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Channel2); KM7_CARRY(Unit); KM7_CARRY(Orders);
        KM7_CARRY(SpecAvg);
        break;
    case 29: KM7_CARRY(NumAvg); KM7_CARRY(Channel); KM7_CARRY(Unit); p.CarrySpecAvg(old); break;
    case 32:
        // Only a kind 32 record with threePhase set has a third channel, so coming from any other
        // kind all three channels keep their defaults.
        if (old.GetChannel3Const() != nullptr) {
            KM7_CARRY(Channel); KM7_CARRY(Channel2); KM7_CARRY(Channel3);
        }
        KM7_CARRY(PolePairs); KM7_CARRY(MotorCount2); KM7_CARRY(MotorValue1); KM7_CARRY(MotorValue2);
        break;
    case 47:
        KM7_CARRY(Channel); KM7_CARRY(FsTolvek); p.CopyNumSamplesFrom(old); KM7_CARRY(Unit);
        break;
    case 48:
    case 49:
        KM7_CARRY(Channel); KM7_CARRY(FsTolvek);
        // Kind 49 reaches its highpass through the HighpassEnv getter, so this carry would find no
        // field there.
        if (kind == 48) {
            KM7_CARRY(HighpassTolvek);
        }
        p.CopyLinesFrom(old); KM7_CARRY(Unit); KM7_CARRY(Overlap); KM7_CARRY(Window); KM7_CARRY(SpecAvg);
        KM7_CARRY(NumAvg);
        break;
    case 50:
    case 51:
        KM7_CARRY(Channel); KM7_CARRY(FsTolvek);
        if (kind == 50) {
            KM7_CARRY(HighpassTolvek);
        }
        p.CopyNumSamplesFrom(old); KM7_CARRY(Unit); KM7_CARRY(DetectType); KM7_CARRY(StatAvg); KM7_CARRY(NumAvg);
        break;
    case 52: KM7_CARRY(Channel); break;
    case 53:
        KM7_CARRY(HighpassVfdBearing); KM7_CARRY(LowpassVfdBearing); KM7_CARRY(NumAvg); KM7_CARRY(Channel);
        KM7_CARRY(Unit); KM7_CARRY(StatAvg);
        break;
    default:
        break;
    }
}

// Runs after CarryForKind, because a kind 4 spectrum offers its sampling rate only while it is
// neither zoomed nor full. Once such a flag has been carried over, the getter answers null and the
// default rate stays. Sampling moves only between kinds 10 and 24.
void CarryRates(DataCellTypeParam& p, const DataCellTypeParam& old)
{
    KM7_CARRY(Fs);
    KM7_CARRY(Sampling);
}

// Kinds that may stay underneath a density record. Others, for example 50 and 51, are replaced by
// a wideband base.
bool IsDensityBase(std::int32_t kind)
{
    switch (kind) {
    case 1: case 6: case 12: case 15: case 17: case 20: case 21: case 26: case 53: return true;
    default: return false;
    }
}

bool IsMinMaxBase(std::int32_t kind)
{
    switch (kind) {
    case 4: case 9: case 13: case 29: case 54: return true;
    default: return false;
    }
}

}  // namespace

// `setMainKind` chooses between the record's own kind and the base below a derived kind. Asking
// for the kind that is already there returns before anything is touched, so a repeated call does
// not reset settings.
void DataCellTypeParam::SetKind(DataType newKind, std::int32_t unitsType, bool setMainKind)
{
    if ((setMainKind ? dataType : baseDataType) == newKind) {
        return;
    }
    // A full copy is needed, since the defaults are loaded into the same record that the old
    // settings come from.
    const DataCellTypeParam old = *this;
    DataCellTypeParam& p = *this;

    if (setMainKind && IsDerivedKind(newKind)) {
        const bool density = newKind == DATA_TYPE_DENSITY;
        dataType = newKind;
        // When the old kind may serve as the base, its settings stay in place: going from kind 12
        // to density sets baseDataType to 12 and loads no defaults.
        if (density ? IsDensityBase(old.dataType) : IsMinMaxBase(old.dataType)) {
            baseDataType = old.dataType;
        } else {
            const DataType fallback = density ? DATA_TYPE_WIDEBAND : DATA_TYPE_SPEC;
            // The nested call takes its own copy of the record, so the base kind has to match the
            // stored settings by then. A derived old kind already has its base; a plain one
            // becomes the base here.
            if (!IsDerivedKind(old.dataType)) {
                baseDataType = old.dataType;
            }
            SetKind(fallback, unitsType, false);
        }
        if (density) {
            this->density = DensityParam{};
            if (old.dataType == DATA_TYPE_DENSITY) {
                this->density.bandsPerInterval = old.density.bandsPerInterval;
            }
        } else {
            this->density.first = 0;
            this->density.duration = DensityParam{}.duration;
        }
        // Comes after both resets, which would overwrite it. A switch between two derived kinds
        // keeps a duration of 60 at 60, while a plain old kind leaves the default.
        if (IsDerivedKind(old.dataType)) {
            this->density.duration = old.density.duration;
        }
        CarryRates(p, old);
        return;
    }

    if (setMainKind) {
        dataType = newKind;
    } else {
        baseDataType = newKind;
    }
    // Kinds without a default image (0, 26, 27, 36-46, above 54) keep the previous bytes and
    // carry nothing.
    LoadKindDefaults();
    // The defaults are in place now, so a setting without a counterpart in the old record simply
    // keeps its default.
    CarryForKind(p, old, newKind, unitsType);
    CarryRates(p, old);
}

#undef KM7_CARRY

}  // namespace k6120
