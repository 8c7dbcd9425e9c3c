/*
 * Answers questions about one measurement definition by looking its kind number up in short
 * literal lists and, where the number alone does not decide, by reading flags or fields of the
 * definition. Some tests use the stored dataType and others the result of GetEffectiveKind, so
 * swapping one for the other changes the answer wherever the two differ. Optional fields arrive as
 * pointers that may be null, and the queries pick their own result for a missing one. The channel
 * lists build on the AC, DC and speed tests, and the channel group builds on those lists.
 * SetDefaultUnit alone modifies the definition, taking its unit from a shared hook or a
 * displacement fallback.
 */
#include "settings/DataCellTypeParam.hpp"
#include "settings/DefaultUnitHook.hpp"
#include "units/ValueHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Value helpers, classification of a definition by its kind and flags, the offered frequency
// choices and the channel lists.
namespace k6120 {

namespace {

bool In(std::int32_t kind, std::initializer_list<std::int32_t> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

constexpr float FMAX_DEMOD[] = {90000, 25600, 16000};
constexpr float FMAX_TIME[] = {0, 90000, 25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50, 25};
constexpr float FMAX_ZOOM[] = {12800, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
constexpr float FMAX_SPECTRUM[] = {90000, 25600, 12800, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
constexpr float FMAX_OTHER[] = {25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50, 25};
constexpr float FMIN_SELECTED[] = {1, 2, 10};
constexpr float FMIN_TOLVEK[] = {500};
constexpr float FMIN_DEMOD[] = {500, 5000};
constexpr float FMIN_OTHER[] = {0, 1, 2, 10};

// N is deduced from the array, so the count follows when a table gains or loses an entry. The
// caller receives a pointer into static storage: it stays valid and must not be freed.
template <std::size_t N>
void Choose(const float (&table)[N], const float*& list, int& count)
{
    list = table;
    count = static_cast<int>(N);
}

constexpr std::int32_t RECORD_START_BY_TRIGGER = RECORDER_TRIGGER_AMPLITUDE;

}  // namespace

const Unit* DataCellTypeParam::GetDensityUnit() const
{
    return dataType == DATA_TYPE_DENSITY ? GetUnitConst() : nullptr;
}

// A density value is shown in percent, while its stored unit is reached through GetDensityUnit.
// For other kinds the result may be null.
const Unit* DataCellTypeParam::GetDisplayUnit() const
{
    static const Unit percent(UNIT_ID_PERCENT, PREFIX_NONE);
    return dataType == DATA_TYPE_DENSITY ? &percent : GetUnitConst();
}

// A missing component gives 0, which the caller cannot tell from a stored 0.
Component DataCellTypeParam::GetComponentValue() const
{
    const Component* component = GetComponentConst();
    return component != nullptr ? *component : 0;
}

std::uint32_t DataCellTypeParam::GetDurationSecondsValue() const
{
    const std::uint32_t* duration = GetDurationSecondsConst();
    return duration != nullptr ? *duration : 0;
}

std::uint64_t DataCellTypeParam::GetDurationTicks() const
{
    // One second is 10,000,000 ticks of 100 ns. The cast must come before the multiplication,
    // because in 32 bits the product would already wrap at 430 s (4,300,000,000).
    return static_cast<std::uint64_t>(GetDurationSecondsValue()) * 10000000ULL;
}

bool DataCellTypeParam::IsDetectType3Or4() const
{
    const DetectTypes* detect = GetDetectTypeConst();
    return detect != nullptr && (*detect == 3 || *detect == 4);
}

double DataCellTypeParam::GetWindowBandwidthFactor() const
{
    const WindowParam* window = GetWindowConst();
    // The k6120:: prefix is required: inside the class the member of the same name hides the free
    // function. Without a window the factor is a neutral 1.0.
    return window != nullptr ? k6120::GetWindowBandwidthFactor(window->GetType()) : 1.0;
}

void DataCellTypeParam::GetFmaxChoices(const float*& list, int& count) const
{
    const std::int32_t k = GetEffectiveKind();
    if (In(k, {12, 13, 14})) {
        Choose(FMAX_DEMOD, list, count);
    } else if (In(k, {1, 2, 3, 17, 33})) {
        // The leading 0 in this table is a real choice, which HasFmaxNonZero tells apart from a
        // set limit.
        Choose(FMAX_TIME, list, count);
    } else if (In(k, {4, 54}) && IsZoom()) {
        // Must be tested before the general spectrum case, which also lists 4 and 54. A zoomed
        // kind 4 is offered 12800 at most, an unzoomed one 90000.
        Choose(FMAX_ZOOM, list, count);
    } else if (In(k, {4, 54, 11, 22, 29})) {
        Choose(FMAX_SPECTRUM, list, count);
    } else {
        Choose(FMAX_OTHER, list, count);
    }
}

void DataCellTypeParam::GetFminChoices(int selector, const float*& list, int& count) const
{
    const std::int32_t k = GetEffectiveKind();
    // Selector 1 or 2 overrides the kind. Kind 12 gets 1, 2 and 10 with selector 1, but 500 and
    // 5000 with selector 0.
    if (selector == 1 || selector == 2) {
        Choose(FMIN_SELECTED, list, count);
    } else if (In(k, {7, 8, 48, 50})) {
        Choose(FMIN_TOLVEK, list, count);
    } else if (In(k, {12, 13, 14, 47, 49, 51})) {
        Choose(FMIN_DEMOD, list, count);
    } else {
        Choose(FMIN_OTHER, list, count);
    }
}

bool DataCellTypeParam::IsSingleValueSensorKind() const { return In(dataType, {1, 6, 12, 15, 17, 20, 21, 50, 51, 53}); }

bool DataCellTypeParam::IsValueKind() const
{
    return In(dataType, {1, 6, 10, 12, 15, 16, 17, 20, 21, 24, 26, 27, 33, 50, 51, 53});
}

// Returns how many values a definition yields; 0 means the kind is none of the value kinds tested
// here.
int DataCellTypeParam::GetValueCount() const
{
    if (IsSingleValueKind()) {
        return 1;
    }
    if (In(dataType, {10, 16, 27, 33})) {
        return 2;
    }
    return dataType == DATA_TYPE_PHASE_SHIFT ? 3 : 0;
}

bool DataCellTypeParam::IsTwoChannel() const
{
    const std::int32_t k = GetEffectiveKind();
    // Kinds 4 and 29 need a second channel only as a full spectrum; the first group needs it
    // regardless of flags.
    return In(k, {3, 16, 17, 28, 33}) || (In(k, {4, 29}) && IsFullSpectrum());
}

// Defined by exclusion, so a newly introduced kind number counts as AC, and gets AC channels,
// until it is listed here.
bool DataCellTypeParam::IsAcKind() const { return !In(GetEffectiveKind(), {6, 15, 16, 18, 26}); }
bool DataCellTypeParam::IsDcKind() const { return In(GetEffectiveKind(), {15, 16}); }
bool DataCellTypeParam::IsSpeedKind() const { return GetEffectiveKind() == DATA_TYPE_SPEED; }
bool DataCellTypeParam::IsBinaryInputKind() const { return GetEffectiveKind() == DATA_TYPE_BINARY_INPUT; }

bool DataCellTypeParam::AllowsIntegration() const
{
    return In(GetEffectiveKind(), {1, 2, 3, 4, 5, 9, 10, 11, 17, 19, 20, 21, 22, 28, 29, 33, 52});
}

bool DataCellTypeParam::AllowsDerivation() const { return In(GetEffectiveKind(), {9, 10, 28, 29}); }
bool DataCellTypeParam::IsDemodKind() const { return In(GetEffectiveKind(), {12, 13, 14, 47, 49, 51}); }
bool DataCellTypeParam::IsWaveformKind() const { return In(dataType, {2, 3, 28}); }
bool DataCellTypeParam::IsNonSpectralInputKind() const { return In(GetEffectiveKind(), {6, 15, 16, 18, 27}); }
bool DataCellTypeParam::HasSpectrumLines() const { return In(GetEffectiveKind(), {4, 13, 54}); }

bool DataCellTypeParam::IsOctaveBandKind() const
{
    const std::int32_t k = GetEffectiveKind();
    // Kind 19 qualifies only with an octRange of 0; the field is not read for other kinds.
    return k == 20 || k == 21 || (k == 19 && block.octaveSpectrum.octRange == 0);
}

bool DataCellTypeParam::IsNotLineSpectrumKind() const { return !In(GetEffectiveKind(), {4, 5, 11, 22, 29}); }
bool DataCellTypeParam::IsNotDemodOrSpeedKind() const { return !In(GetEffectiveKind(), {6, 12, 13, 14, 47, 49, 51}); }

bool DataCellTypeParam::HasFrequencyAxisLimit() const
{
    return In(GetEffectiveKind(), {1, 2, 3, 4, 7, 8, 12, 13, 14, 17, 22, 33, 47, 48, 49, 50, 51, 53, 54});
}

bool DataCellTypeParam::IsBlockKind() const
{
    const std::int32_t k = GetEffectiveKind();
    // These kinds count as blocks only under trigger control, while those in the list below do so
    // unconditionally.
    if (In(k, {1, 2, 3, 17, 33})) {
        return IsTrigControlled();
    }
    return In(k, {6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 23, 24, 28, 29, 32, 47, 48, 49, 50, 51, 53});
}

bool DataCellTypeParam::UsesWaveformBlocks() const
{
    return In(GetEffectiveKind(), {2, 3}) || IsSpecAvgExSpecial();
}

// Tells whether averaging really takes place, where CanAverage tells whether it is possible. A
// count of 1 is not averaging. With a count of 4, kind 4 is averaged, but a trigger-controlled
// kind 2 is not; both assume no manual entry.
bool DataCellTypeParam::IsAveraged() const
{
    if (dataType == DATA_TYPE_MIN_MAX) {
        return true;
    }
    const std::uint32_t* numAvg = GetNumAvgConst();
    if (numAvg == nullptr || *numAvg < 2 || IsManualEntry()) {
        return false;
    }
    return !In(GetEffectiveKind(), {2, 3}) || !IsTrigControlled();
}

bool DataCellTypeParam::IsSynchronousAveraging() const
{
    return In(GetEffectiveKind(), {2, 3}) || IsSpecAvgExSpecial();
}

bool DataCellTypeParam::NeedsTriggerForAveraging() const { return IsAveraged(); }

bool DataCellTypeParam::RefusesExternalTrigger() const
{
    const std::int32_t k = GetEffectiveKind();
    if (In(k, {6, 9, 28, 29})) {
        return true;
    }
    // These two kinds refuse the trigger only while no frequency is given, that is, when the field
    // is missing or exactly 0.
    if (In(k, {10, 24})) {
        const double* frequency = GetFrequencyConst();
        return frequency == nullptr || *frequency == 0.0;
    }
    return false;
}

bool DataCellTypeParam::UsesGap() const { return In(GetEffectiveKind(), {3, 28}); }

bool DataCellTypeParam::CanAverage() const
{
    if (IsManualEntry()) {
        return false;
    }
    if (In(GetEffectiveKind(), {2, 3})) {
        return !IsTrigControlled();
    }
    // Only the presence of the count matters, not its value, so a definition with a count of 1 can
    // average although IsAveraged denies it.
    return GetNumAvgConst() != nullptr;
}

bool DataCellTypeParam::HasFmaxNonZero() const
{
    const float* fmax = GetFmaxConst();
    return fmax != nullptr && *fmax != 0.0f;
}

// True for every kind other than wideband, even one that carries an upper frequency.
bool DataCellTypeParam::HasNoFmax() const { return dataType != DATA_TYPE_WIDEBAND || !HasFmaxNonZero(); }

// Checks the low limit in the block belonging to the kind. Zero passes, while negative values and
// NaN fail the comparison. A zoomed spectrum passes unchecked, as do the kinds in the default
// list; a kind named nowhere here, such as 12, yields false.
bool DataCellTypeParam::IsFminValid() const
{
    const std::int32_t k = GetEffectiveKind();
    const KindBlock& b = block;
    switch (k) {
    case 1: return b.wideband.highpass >= 0.0f;
    case 2: return b.time.highpass >= 0.0f;
    case 5: return b.kind5.highpass >= 0.0f;
    case 22: return b.cepstrum.highpass >= 0.0f;
    case 4: case 54: return IsZoom() || b.spectrum.highpass >= 0.0f;
    case 23: return b.verdix.velFmin >= 0.0f;
    default: return In(k, {3, 9, 10, 11, 17, 19, 20, 21, 24, 28, 29, 32, 33, 52});
    }
}

bool DataCellTypeParam::IsIntegrationValid() const
{
    // The input chain integrates above the measurement's own low limit; down to 0 Hz the integral
    // of an offset or of slow drift grows without bound.
    const float* fmin = GetFminConst();
    // Stricter than IsFminValid: 0 is refused here, as are NaN and infinity. A definition without
    // a low limit passes.
    return fmin == nullptr || (std::isfinite(*fmin) && *fmin > 0.0f);
}

bool DataCellTypeParam::NeedsSensorPositions() const { return IsTwoChannel(); }

bool DataCellTypeParam::IsStandardVelocityOverall() const
{
    if (dataType != DATA_TYPE_WIDEBAND) {
        return false;
    }
    const WidebandParam& w = block.wideband;
    // Exact float comparison works because 10 and 1000 are represented exactly and are themselves
    // entries in the choice tables.
    return In(w.detectType, {0, 6, 7}) && w.highpass == 10.0f && w.lowpass == 1000.0f && w.unit.IsVelocity();
}

// Only density and min/max definitions wrap another kind. Their lists do not overlap, so a base
// kind accepted by one is refused by the other.
bool DataCellTypeParam::IsAllowedBaseKind(std::int32_t kind) const
{
    if (dataType == DATA_TYPE_DENSITY) {
        return In(kind, {1, 6, 12, 15, 17, 20, 21, 26, 53});
    }
    if (dataType == DATA_TYPE_MIN_MAX) {
        return In(kind, {4, 9, 13, 29, 54});
    }
    return false;
}

// Zero and negative values count as unset, but a definition that has no such field returns false.
bool DataCellTypeParam::IsMotorValue1Unset() const
{
    const float* value = GetMotorValue1Const();
    return value != nullptr && *value <= 0.0f;
}

bool DataCellTypeParam::IsMotorValue2Unset() const
{
    const float* value = GetMotorValue2Const();
    return value != nullptr && *value <= 0.0f;
}

// ---- channel lists ----

namespace {

std::vector<std::uint8_t> ChannelsOf(const DataCellTypeParam& p)
{
    std::vector<std::uint8_t> list;
    for (const std::uint8_t* channel : {p.GetChannelConst(), p.GetChannel2Const(), p.GetChannel3Const()}) {
        if (channel == nullptr) {
            // Stops at the first missing channel, so a third is never reported without a second
            // and the list position identifies the channel.
            break;
        }
        list.push_back(*channel);
    }
    return list;
}

}  // namespace

std::vector<std::uint8_t> DataCellTypeParam::GetAcChannels() const
{
    std::vector<std::uint8_t> list;
    if (dataType == DATA_TYPE_RECORD) {
        const RecordSettings& source = block.record.signalSource;
        // Each group spans four consecutive channel numbers: in group 1, inputs 0 and 2 become
        // channels 4 and 6.
        const auto base = static_cast<std::uint8_t>(source.channelGroup * 4);
        for (std::uint8_t input = 0; input < 4; ++input) {
            if (source.acEnabled[input] != 0) {
                list.push_back(static_cast<std::uint8_t>(base + input));
            }
        }
        // The triggering input is listed even when it is not enabled for recording. If it is also
        // enabled, its number appears twice.
        if (block.record.recordSettings.startOfRec == RECORD_START_BY_TRIGGER) {
            list.push_back(static_cast<std::uint8_t>(base + block.record.recordSettings.trigChannel));
        }
        return list;
    }
    if (dataType == DATA_TYPE_ULTRASOUND) {
        // Yields one element, channel 0, not an empty list; stored channels are not consulted.
        return {0};
    }
    return IsAcKind() ? ChannelsOf(*this) : list;
}

std::vector<std::uint8_t> DataCellTypeParam::GetDcChannels() const
{
    std::vector<std::uint8_t> list;
    if (dataType == DATA_TYPE_RECORD) {
        const RecordSettings& source = block.record.signalSource;
        for (std::uint8_t input = 0; input < 4; ++input) {
            if (source.dcEnabled[input] != 0) {
                list.push_back(static_cast<std::uint8_t>(source.channelGroup * 4 + input));
            }
        }
        return list;
    }
    return IsDcKind() ? ChannelsOf(*this) : list;
}

std::vector<std::uint8_t> DataCellTypeParam::GetSpeedChannels() const
{
    return IsSpeedKind() ? ChannelsOf(*this) : std::vector<std::uint8_t>{};
}

// For a record the positions are inputs 0 to 3 within the group, ascending and without repeats,
// even when the trigger input is also enabled. Other AC kinds deliver the plain numbers from
// GetAcChannels. Previous contents of the list are always discarded.
void DataCellTypeParam::GetAcChannelPositions(std::vector<std::uint8_t>& list) const
{
    list.clear();
    if (dataType == DATA_TYPE_RECORD) {
        const bool byTrigger = block.record.recordSettings.startOfRec == RECORD_START_BY_TRIGGER;
        for (std::uint8_t input = 0; input < 4; ++input) {
            if (block.record.signalSource.acEnabled[input] != 0 ||
                (byTrigger && block.record.recordSettings.trigChannel == input)) {
                list.push_back(input);
            }
        }
        return;
    }
    if (IsAcKind()) {
        list = GetAcChannels();
    }
}

// The first channel alone decides the group, so AC channel 6 gives 6 / 4 = 1. A record returns its
// stored group even with no input enabled. The result is -1 when there is no channel at all.
std::int32_t DataCellTypeParam::GetChannelGroup() const
{
    if (dataType == DATA_TYPE_RECORD) {
        return static_cast<std::int32_t>(block.record.signalSource.channelGroup);
    }
    if (const auto ac = GetAcChannels(); !ac.empty()) {
        return ac.front() / 4;
    }
    if (const auto dc = GetDcChannels(); !dc.empty()) {
        return dc.front() / 4;
    }
    if (const auto speed = GetSpeedChannels(); !speed.empty()) {
        // A speed channel number is returned undivided, so channel 2 gives 2.
        return speed.front();
    }
    return -1;
}

}  // namespace k6120

namespace k6120 {

// The function-local static is built on first use, so a hook can be installed during static
// initialisation of another source file. All callers share this one instance.
utils::Hook<DefaultUnitForKindFunction>& DefaultUnitForKindHook()
{
    static utils::Hook<DefaultUnitForKindFunction> hook;
    return hook;
}

// Fallback for when no hook is installed. Any unit system other than imperial gives micrometres,
// and unit stays untouched when the result is false.
bool DisplacementDefaultUnit(std::int32_t kind, std::int32_t unitsType, Unit& unit)
{
    if (!In(kind, {3, 16, 17, 33})) {
        return false;
    }
    unit = unitsType == UNIT_SYSTEM_IMPERIAL ? Unit(UNIT_ID_MIL, PREFIX_NONE) : Unit(UNIT_ID_METER, PREFIX_MICRO);
    return true;
}

bool DataCellTypeParam::SetDefaultUnit(const std::vector<Unit>& sensorUnits, std::int32_t unitsType)
{
    Unit* unit = GetUnit();
    if (unit == nullptr) {
        return false;
    }
    Unit chosen;
    const auto lookUp = DefaultUnitForKindHook().Get();
    // An installed hook replaces the fallback entirely: if it returns false, the displacement
    // default is not tried. The result goes into a local first, so a failed lookup leaves the
    // stored unit unchanged.
    if (lookUp ? lookUp(GetEffectiveKind(), sensorUnits, unitsType, chosen)
               : DisplacementDefaultUnit(GetEffectiveKind(), unitsType, chosen)) {
        *unit = chosen;
        return true;
    }
    return false;
}

}  // namespace k6120
