/*
 * Tests single measurement settings against fixed lists and the limits held in MeasLimits,
 * choosing what applies by the numeric measurement kind. A check answers true when the setting
 * passes, when its kind is not subject to the test, or when it was repaired; otherwise it answers
 * false. SettingsCheck carries the mode: with correct set, a bad value is overwritten where a
 * replacement exists, else a SettingsError is appended to findings if that list is given. Plain
 * numeric checks funnel through CheckNumber and RepairOrReport, while checks that tie several
 * settings together write their repairs themselves. The channel checks depend on the counts stored
 * by SetChannelCounts, so those must be set first.
 */
#include "params/MeasLimits.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace k6120 {

namespace {

// The lists in this block are matched by exact equality, which works for the floats because each
// listed value, 6.25 and 12.5 included, has an exact binary form.
constexpr std::array<float, 12> SAMPLING_FREQUENCIES = {196608, 65536, 32768, 16384, 8192, 4096,
                                                        2048,   1024,  512,   256,   128,  64};
// The same rates with a closing 0, which stands for the automatic rate; CheckSamplingFrequency
// tests against this list, so 0 is a legal setting there.
constexpr std::array<float, 13> SAMPLING_FREQUENCIES_AUTO = {196608, 65536, 32768, 16384, 8192, 4096, 2048,
                                                             1024,   512,   256,   128,   64,   0};
// The fmax lists differ only at the top: A starts at 25600, B and C add 90000, and D stops at
// 12800.
constexpr std::array<float, 11> FMAX_LIST_A = {25600, 12800, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
constexpr std::array<float, 12> FMAX_LIST_B = {90000, 25600, 12800, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
constexpr std::array<float, 12> FMAX_LIST_C = FMAX_LIST_B;
constexpr std::array<float, 10> FMAX_LIST_D = {12800, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
constexpr std::array<float, 11> ORDERS = {6.25f, 12.5f, 25, 50, 100, 200, 400, 800, 1600, 3200, 6400};
constexpr std::array<float, 8> TOLVEK_SAMPLINGS = {8192, 4096, 2048, 1024, 512, 256, 128, 64};
constexpr std::array<float, 9> RANGES = {6400, 3200, 1600, 800, 400, 200, 100, 50, 25};
// CheckFmin and CheckAccFmin accept these three values even where they lie outside the minimum and
// maximum.
constexpr std::array<float, 3> SPECIAL_FMIN_VALUES = {10, 1, 0};
constexpr std::array<std::int32_t, 2> DEMOD_UNIT_QUANTITIES = {QUANTITY_ACCELERATION, QUANTITY_VOLTAGE};
constexpr std::array<std::int32_t, 1> SOUND_UNIT_QUANTITIES = {QUANTITY_PRESSURE};

// first × 2^k for k = 0 … N-1.
template <std::size_t N>
constexpr std::array<std::int32_t, N> Doubling(std::int32_t first)
{
    std::array<std::int32_t, N> values{};
    for (std::size_t k = 0; k < N; ++k) {
        // The shift must stay within 31 bits: the largest use below, 64 << 17, is 8388608 and fits
        // easily, but a longer list or a larger first value could overflow.
        values[k] = first << k;
    }
    return values;
}

// Runs from 64 to 8388608.
constexpr auto SAMPLE_COUNTS = Doubling<18>(64);
// Runs from 25 to 3276800.
constexpr auto LINE_COUNTS = Doubling<18>(25);
// Runs from 25 to 25600, so it is the first eleven entries of LINE_COUNTS.
constexpr auto ORDER_SPECTRUM_LINE_COUNTS = Doubling<11>(25);

bool IsOneOf(std::int32_t kind, std::initializer_list<std::int32_t> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool InRange(std::int32_t kind, std::int32_t first, std::int32_t last) { return kind >= first && kind <= last; }

// A finding, or the default written in correcting mode (when there is one to write).
template <class T>
bool RepairOrReport(T* value, const T* defaultValue, SettingsCheck& check, SettingsError error)
{
    // A repair leaves no finding, so a caller cannot tell a repaired value from one that was
    // right. The default is written without being tested, hence it has to be valid already. Value
    // must not be null here; the callers test that first.
    if (check.correct && defaultValue != nullptr) {
        *value = *defaultValue;
        return true;
    }
    // Without a findings list the caller still learns of the failure through the result.
    if (check.findings != nullptr) {
        check.findings->push_back(std::move(error));
    }
    return false;
}

// The unit test against the sensors (every sensor reaches the unit, or mV or mA does).
bool FitsSensors(std::int32_t kind, bool currentInput, const std::vector<const Unit*>& sensorUnits, const Unit& unit)
{
    // These flags depend only on the kind and on currentInput, so they hold for the whole loop.
    // Kinds 6, 18 and 26 get no help from mV, and mA counts only for kinds 15 and 16 with a
    // current input.
    const bool integrate = IsSensorUnitKind(kind);
    const bool derive = IsOrderKind(kind);
    const bool voltage = !IsOneOf(kind, {6, 18, 26});
    const bool current = currentInput && IsOneOf(kind, {15, 16});
    // One sensor that fails its own test and both fallbacks rejects the unit. Null entries are
    // passed over, so an empty list, or one of nulls only, fits any unit.
    for (const Unit* sensor : sensorUnits) {
        if (sensor == nullptr) {
            continue;
        }
        if (AreConvertible(sensor, &unit, integrate, derive)) {
            continue;
        }
        // This test does not look at the sensor: once mV converts to the unit, no sensor can
        // reject it.
        if (voltage && AreConvertible(&UNIT_MV, &unit, integrate, derive)) {
            continue;
        }
        if (current && AreConvertible(&UNIT_MA, &unit, integrate, derive)) {
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

// The common test for a number. With neither bound given, the value must be in the allowed list,
// and an empty list allows anything. With a bound given, the list only adds exceptions: a listed
// value passes even outside the bounds, and an unlisted one passes when it lies within them. Both
// bounds are inclusive and either may be null. A null value means the setting is absent and
// passes.
template <class T>
bool CheckNumber(T* value, SettingsCheck& check, const T* defaultValue, std::int32_t paramId, std::int32_t valueKind,
                 const T* minimum, const T* maximum, std::span<const T> allowed)
{
    if (value == nullptr) {
        return true;
    }
    const T v = *value;
    if constexpr (std::is_floating_point_v<T>) {
        // A damaged record may hold NaN, which no comparison would catch.
        if (std::isnan(v)) {
            return RepairOrReport(value, defaultValue, check, SettingsError{SETTINGS_ERROR_NOT_ALLOWED, paramId, 0, nullptr});
        }
    }
    const bool listed = std::find(allowed.begin(), allowed.end(), v) != allowed.end();
    if (minimum == nullptr && maximum == nullptr) {
        if (allowed.empty() || listed) {
            return true;
        }
        return RepairOrReport(value, defaultValue, check, SettingsError{SETTINGS_ERROR_NOT_ALLOWED, paramId, 0, nullptr});
    }
    // This has to come before the bounds: with a minimum of 2 and a list of 10, 1 and 0, the value
    // 0 passes here, while 0.5 goes on and fails.
    if (listed) {
        return true;
    }
    // The finding carries the broken bound and its value kind, so that the message can name and
    // format it.
    if (minimum != nullptr && v < *minimum) {
        return RepairOrReport(value, defaultValue, check,
                              SettingsError{SETTINGS_ERROR_BELOW_MINIMUM, paramId, 0,
                                            std::make_shared<LimitValueTempl<T>>(valueKind, *minimum)});
    }
    if (maximum != nullptr && v > *maximum) {
        return RepairOrReport(value, defaultValue, check,
                              SettingsError{SETTINGS_ERROR_ABOVE_MAXIMUM, paramId, 0,
                                            std::make_shared<LimitValueTempl<T>>(valueKind, *maximum)});
    }
    return true;
}

// The template body is visible only in this source file, so other sources can link only against
// the types instantiated here. A further type needs its own line, and LimitValueTempl has to suit
// it as well.
template bool CheckNumber<std::uint16_t>(std::uint16_t*, SettingsCheck&, const std::uint16_t*, std::int32_t,
                                         std::int32_t, const std::uint16_t*, const std::uint16_t*,
                                         std::span<const std::uint16_t>);
template bool CheckNumber<std::int32_t>(std::int32_t*, SettingsCheck&, const std::int32_t*, std::int32_t,
                                        std::int32_t, const std::int32_t*, const std::int32_t*,
                                        std::span<const std::int32_t>);
template bool CheckNumber<std::uint32_t>(std::uint32_t*, SettingsCheck&, const std::uint32_t*, std::int32_t,
                                         std::int32_t, const std::uint32_t*, const std::uint32_t*,
                                         std::span<const std::uint32_t>);
template bool CheckNumber<float>(float*, SettingsCheck&, const float*, std::int32_t, std::int32_t, const float*,
                                 const float*, std::span<const float>);
template bool CheckNumber<double>(double*, SettingsCheck&, const double*, std::int32_t, std::int32_t, const double*,
                                  const double*, std::span<const double>);

// ---------------------------------------------------------------------------------------------
// Kind classifications.

bool IsAcKind(std::int32_t kind) { return !IsOneOf(kind, {6, 15, 16, 18, 26}); }
bool IsDcKind(std::int32_t kind) { return kind == 15 || kind == 16; }
bool IsSpeedKind(std::int32_t kind) { return kind == 6; }
bool IsBinaryInputKind(std::int32_t kind) { return kind == 18; }
bool IsIrTemperatureKind(std::int32_t kind) { return kind == 26; }
// Membership is by explicit list, so a new kind counts as not single-valued until it is added
// here.
bool IsSingleValueKind(std::int32_t kind) { return IsOneOf(kind, {1, 6, 12, 15, 17, 20, 21, 26, 53}); }
// Besides classifying, this sets the derive flag that FitsSensors hands to AreConvertible, so
// adding a kind here also changes which units it accepts.
bool IsOrderKind(std::int32_t kind) { return IsOneOf(kind, {9, 10, 28, 29}); }
bool IsSpectrumKind(std::int32_t kind) { return IsOneOf(kind, {4, 9, 13, 29, 54}); }
// Not simply the union of the two tests above: kinds 13 and 54 are spectrum kinds but are missing
// here.
bool IsSpectrumOrOrderKind(std::int32_t kind) { return IsOneOf(kind, {4, 9, 10, 28, 29}); }

// Has two users: it sets the integrate flag in FitsSensors, and it decides whether
// LimitFminForIntegration acts at all. A change to the ranges therefore moves both the accepted
// units and the clamping of fmin.
bool IsSensorUnitKind(std::int32_t kind)
{
    return InRange(kind, 1, 5) || InRange(kind, 9, 11) || kind == 17 || InRange(kind, 19, 22) ||
           IsOneOf(kind, {28, 29, 33, 52});
}

// Defined by exclusion, so an unknown kind number answers true.
bool IsNotOverallKind(std::int32_t kind) { return kind != 1; }

// Picks the unit for a kind in steps: first a fixed unit, or a default by unit system, where only
// the value 1 means imperial. Kinds 6, 12 to 14, 20, 21 and 53 return their fixed unit at once,
// without asking the sensors. For kind 3 with unitSystem 1 the candidate is UNIT_MIL, and it
// stands if the sensors reach it or if there are none.
Unit DefaultUnit(std::int32_t kind, const std::vector<const Unit*>& sensorUnits, std::uint32_t unitSystem)
{
    const bool imperial = unitSystem == 1;
    Unit unit;
    if (IsOneOf(kind, {3, 16, 17, 33})) {
        unit = imperial ? UNIT_MIL : UNIT_UM;
    } else if (kind == 6) {
        return UNIT_RPM;
    } else if (InRange(kind, 12, 14) || kind == 53) {
        return UNIT_G;
    } else if (kind == 20 || kind == 21) {
        return UNIT_PA;
    } else {
        unit = imperial ? UNIT_IPS : UNIT_MM_S;
    }
    // The system-dependent defaults give way to what the sensors deliver.
    if (FitsSensors(kind, false, sensorUnits, unit)) {
        return unit;
    }
    // Only the first sensor's own unit is tried, and it too must be reachable from the other
    // sensors. Testing for an empty list and a null entry first keeps the dereference valid.
    if (!sensorUnits.empty() && sensorUnits.front() != nullptr &&
        FitsSensors(kind, false, sensorUnits, *sensorUnits.front())) {
        return *sensorUnits.front();
    }
    if (FitsSensors(kind, false, sensorUnits, UNIT_MV)) {
        return UNIT_MV;
    }
    // Nothing fitted, so the system's default is returned after all; a result from here does not
    // prove that the sensors reach the unit.
    return unit;
}

// ---------------------------------------------------------------------------------------------

MeasLimits::MeasLimits()
    : samplingFrequencies(SAMPLING_FREQUENCIES),
      samplingFrequenciesWithAuto(SAMPLING_FREQUENCIES_AUTO),
      fmaxListA(FMAX_LIST_A),
      fmaxListB(FMAX_LIST_B),
      fmaxListC(FMAX_LIST_C),
      fmaxListD(FMAX_LIST_D),
      sampleCounts(SAMPLE_COUNTS),
      lineCounts(LINE_COUNTS),
      orderSpectrumLineCounts(ORDER_SPECTRUM_LINE_COUNTS),
      orders(ORDERS),
      tolvekSamplings(TOLVEK_SAMPLINGS),
      ranges(RANGES),
      specialFminValues(SPECIAL_FMIN_VALUES),
      demodUnitQuantities(DEMOD_UNIT_QUANTITIES),
      soundUnitQuantities(SOUND_UNIT_QUANTITIES)
{
}

// Stores the channel counts that GetChannelCount hands to the channel checks.
void MeasLimits::SetChannelCounts(int acTotal, int dcTotal, int moduleCount)
{
    // The counts are kept in bytes, so they are clamped first: 300 becomes 255 and -1 becomes 0. A
    // bare cast would turn 256 into 0, and a count of 0 switches the channel checks off.
    const auto toByte = [](int n) { return static_cast<std::uint8_t>(std::clamp(n, 0, 255)); };
    // Each store is atomic on its own, but the three are not one transaction: a reader on another
    // thread may see the new AC count beside the old DC count.
    acChannels.store(toByte(acTotal), std::memory_order_relaxed);
    dcChannels.store(toByte(dcTotal), std::memory_order_relaxed);
    modules.store(toByte(moduleCount), std::memory_order_relaxed);
}

// Only records; the caller has to return false itself. Nothing is stored when the check has no
// findings list.
void MeasLimits::Report(SettingsCheck& check, std::int32_t kind, std::int32_t paramId, std::int32_t secondId,
                        std::shared_ptr<const LimitValue> limit)
{
    if (check.findings != nullptr) {
        check.findings->push_back(SettingsError{kind, paramId, secondId, std::move(limit)});
    }
}

// Gives the number of channels a kind can choose from. The AC kinds are listed one by one here,
// unlike in IsAcKind, which works by exclusion: kind 20 is AC there but gets 0 here. For the
// channel checks 0 means that there is nothing to test.
int MeasLimits::GetChannelCount(std::int32_t kind) const
{
    if (InRange(kind, 1, 5) || InRange(kind, 7, 14) || kind == 17 || InRange(kind, 22, 24) ||
        IsOneOf(kind, {28, 29, 32, 33, 53, 54})) {
        return acChannels.load(std::memory_order_relaxed);
    }
    if (kind == 15 || kind == 16) {
        return dcChannels.load(std::memory_order_relaxed);
    }
    if (kind == 18) {
        return binaryInputs;
    }
    return 0;
}

// Checks one channel or a pair; a null pointer stands for a channel the setting does not have.
// Channel numbers start at 0, so a count of 4 admits 0 to 3, and the two channels of a pair must
// differ.
bool MeasLimits::CheckChannels(std::int32_t kind, std::uint8_t* first, std::uint8_t* second, SettingsCheck& check,
                               const std::uint8_t* firstDefault, const std::uint8_t* secondDefault) const
{
    const int count = GetChannelCount(kind);
    if (count == 0) {
        return true;
    }
    const bool badFirst = first != nullptr && *first >= count;
    const bool badSecond = second != nullptr && *second >= count;
    const bool equal = first != nullptr && second != nullptr && *first == *second;
    if (!badFirst && !badSecond && !equal) {
        return true;
    }
    // A repair needs a default for each channel present; if one is missing, nothing is changed and
    // the findings are reported even in correcting mode.
    const bool canRepair = (first == nullptr || firstDefault != nullptr) && (second == nullptr || secondDefault != nullptr);
    if (check.correct && canRepair) {
        // Both channels are replaced even when only one is bad. Replacing just the first by a
        // default of 0 could collide with a second that is already 0. The defaults are not tested
        // again, so they must be in range and different.
        if (first != nullptr) {
            *first = *firstDefault;
        }
        if (second != nullptr) {
            *second = *secondDefault;
        }
        return true;
    }
    // The three findings are independent: with a count of 2, channels 5 and 5 yield one for each
    // channel and one for the equality.
    if (badFirst) {
        Report(check, SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_CHANNEL1);
    }
    if (badSecond) {
        Report(check, SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_CHANNEL2);
    }
    if (equal) {
        Report(check, SETTINGS_ERROR_EQUAL, SETTINGS_ID_CHANNEL1, SETTINGS_ID_CHANNEL2);
    }
    return false;
}

// The counterpart of CheckChannels for up to three channels. It takes no defaults, because a
// repair numbers the channels by position.
bool MeasLimits::CheckThreeChannels(std::int32_t kind, std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                    SettingsCheck& check) const
{
    const int count = GetChannelCount(kind);
    if (count == 0) {
        return true;
    }
    std::uint8_t* const channels[3] = {first, second, third};
    constexpr std::int32_t IDS[3] = {SETTINGS_ID_CHANNEL1, SETTINGS_ID_CHANNEL2, SETTINGS_ID_CHANNEL3};
    bool bad[3] = {};
    bool anyBad = false;
    for (int i = 0; i < 3; ++i) {
        bad[i] = channels[i] != nullptr && *channels[i] >= count;
        anyBad = anyBad || bad[i];
    }
    // Index pairs into the channels; their order is also the order in which equal channels are
    // reported.
    constexpr int PAIRS[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    bool equal[3] = {};
    for (int p = 0; p < 3; ++p) {
        const auto* a = channels[PAIRS[p][0]];
        const auto* b = channels[PAIRS[p][1]];
        // A missing channel cannot equal another, so a pair with a null side is skipped.
        equal[p] = a != nullptr && b != nullptr && *a == *b;
        anyBad = anyBad || equal[p];
    }
    if (!anyBad) {
        return true;
    }
    if (check.correct) {
        // The channels present are renumbered together, which keeps them distinct: 5, 5, 1 becomes
        // 0, 1, 2. A missing channel leaves its number unused, so with the second one null the
        // others become 0 and 2.
        for (int i = 0; i < 3; ++i) {
            if (channels[i] != nullptr) {
                *channels[i] = static_cast<std::uint8_t>(i);
            }
        }
        return true;
    }
    // Range findings come first, then equal pairs, so the user sees the problems together instead
    // of one per attempt.
    for (int i = 0; i < 3; ++i) {
        if (bad[i]) {
            Report(check, SETTINGS_ERROR_NOT_ALLOWED, IDS[i]);
        }
    }
    for (int p = 0; p < 3; ++p) {
        if (equal[p]) {
            Report(check, SETTINGS_ERROR_EQUAL, IDS[PAIRS[p][0]], IDS[PAIRS[p][1]]);
        }
    }
    return false;
}

// Two groups of kinds have their own bounds, and only the first also admits the special values 10,
// 1 and 0. Any other kind passes with its value unread.
bool MeasLimits::CheckFmin(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const
{
    if (InRange(kind, 1, 4) || IsOneOf(kind, {17, 22, 33})) {
        return CheckNumber(value, check, defaultValue, SETTINGS_ID_FMIN, LIMIT_VALUE_FREQUENCY, &minBandFmin,
                           &maxBandFmin, specialFminValues);
    }
    if (kind == 53 || kind == 54) {
        return CheckNumber(value, check, defaultValue, SETTINGS_ID_FMIN, LIMIT_VALUE_FREQUENCY, &minVfdBandFmin,
                           &maxVfdBandFmin, std::span<const float>());
    }
    return true;
}

// The upper bound is maxBandFmin, which CheckFmin and CheckAccFmin also use, so changing that
// limit moves all three checks.
bool MeasLimits::CheckTolvekFmin(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const
{
    if (kind != 7 && kind != 8) {
        return true;
    }
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_TOLVEK_FMIN, LIMIT_VALUE_FREQUENCY, &minTolvekFmin,
                       &maxBandFmin, std::span<const float>());
}

// Kinds 12 to 14 have two lower frequencies, each with its own parameter id and bounds; this one
// and CheckDemodBandFmin are not interchangeable.
bool MeasLimits::CheckDemodFmin(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const
{
    if (!InRange(kind, 12, 14)) {
        return true;
    }
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_DEMOD_FMIN, LIMIT_VALUE_FREQUENCY, &minDemodFmin,
                       &maxDemodFmin, std::span<const float>());
}

bool MeasLimits::CheckDemodBandFmin(std::int32_t kind, float* value, SettingsCheck& check,
                                    const float* defaultValue) const
{
    if (!InRange(kind, 12, 14)) {
        return true;
    }
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_DEMOD_BAND_FMIN, LIMIT_VALUE_FREQUENCY,
                       &minDemodBandFmin, &maxDemodBandFmin, std::span<const float>());
}

// Tests an upper frequency by kind, with two shortcuts ahead of the lists. Kinds outside the
// groups below pass untested.
bool MeasLimits::CheckFrequency(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue,
                                bool extendedRange, const float* partner) const
{
    if (value == nullptr) {
        return true;
    }
    const bool overallLike = IsOneOf(kind, {1, 2, 3, 17, 33});
    // For these kinds 0 is a legal value as long as the partner setting is not 0 too. With value
    // and partner both 0 the shortcut is closed and the value goes on to the ordinary test.
    if (overallLike && *value == 0.0f && (partner == nullptr || *partner != 0.0f)) {
        return true;
    }
    // The extended range applies to any kind and includes both ends, so it has to be tried before
    // the lists, which would refuse most values in it.
    if (extendedRange && *value >= 76800.0f && *value <= maxFmax) {
        return true;
    }
    if (overallLike) {
        // Bounds and list are both given, so any value from minFmax to maxFmax passes, listed or
        // not.
        return CheckNumber(value, check, defaultValue, SETTINGS_ID_FMAX, LIMIT_VALUE_FREQUENCY, &minFmax, &maxFmax,
                           fmaxListC);
    }
    // From here on only listed values pass. Without the extended range, 90000 is accepted for
    // kinds 4, 11, 22 and 29, but not for kinds 5 and 53, whose list ends at 25600.
    if (IsOneOf(kind, {4, 11, 22})) {
        return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_FMAX, LIMIT_VALUE_FREQUENCY, nullptr,
                                  nullptr, fmaxListC);
    }
    if (kind == 5 || kind == 53) {
        return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_FMAX, LIMIT_VALUE_FREQUENCY, nullptr,
                                  nullptr, fmaxListA);
    }
    if (kind == 29) {
        return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_FMAX, LIMIT_VALUE_FREQUENCY, nullptr,
                                  nullptr, fmaxListB);
    }
    return true;
}

// Takes no kind, so the caller decides when it applies. The list ends at 12800, so 25600, which
// CheckFrequency accepts, is refused here.
bool MeasLimits::CheckZoomFmax(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_FMAX, LIMIT_VALUE_FREQUENCY, nullptr, nullptr,
                              fmaxListD);
}

bool MeasLimits::CheckDemodFmax(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const
{
    if (!InRange(kind, 12, 14)) {
        return true;
    }
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_DEMOD_FMAX, LIMIT_VALUE_FREQUENCY, &minDemodFmax,
                       &maxDemodFmax, std::span<const float>());
}

// Only kind 13 has this setting, and its value must be one of the listed ranges: 800 passes, 1000
// does not.
bool MeasLimits::CheckRange(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const
{
    if (kind != 13) {
        return true;
    }
    return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_RANGE, LIMIT_VALUE_FREQUENCY, nullptr, nullptr,
                              ranges);
}

bool MeasLimits::CheckCenterFrequency(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_CENTER_FREQ, LIMIT_VALUE_FREQUENCY,
                       &minCenterFrequency, &maxCenterFrequency, std::span<const float>());
}

bool MeasLimits::CheckTolvekSampling(std::int32_t kind, float* value, SettingsCheck& check,
                                     const float* defaultValue) const
{
    if (kind != 7 && kind != 8) {
        return true;
    }
    return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_TOLVEK_SAMPLING, LIMIT_VALUE_FREQUENCY, nullptr,
                              nullptr, tolvekSamplings);
}

// The result is a view of the list, not a copy. An empty one means that the kind has no fixed
// list, which CheckNumSamples takes as any positive count.
std::span<const std::int32_t> MeasLimits::GetNumSamplesList(std::int32_t kind) const
{
    if (IsOneOf(kind, {2, 3, 7, 8, 14, 17, 33})) {
        return sampleCounts;
    }
    return {};
}

// The same field holds either a sample count or, when trigger controlled, a number of triggers.
// The flag is looked at first because a trigger count must not be measured against the sample
// list.
bool MeasLimits::CheckNumSamples(std::int32_t kind, std::int32_t* value, SettingsCheck& check,
                                 const std::int32_t* defaultValue, bool triggerControlled) const
{
    if (value == nullptr) {
        return true;
    }
    if (triggerControlled) {
        // The repair is the device's trigger default, whatever the caller's sample default is.
        return CheckNumber(value, check, &defaultTriggers, SETTINGS_ID_SAMPLES, LIMIT_VALUE_COUNT, &minTriggers,
                           &maxTriggers, std::span<const std::int32_t>());
    }
    const auto list = GetNumSamplesList(kind);
    // For kind 2 only listed counts pass, so 1024 does and 1000 does not; kind 4 has no list here
    // and 1000 is fine.
    const bool passes = list.empty() ? *value > 0 : std::find(list.begin(), list.end(), *value) != list.end();
    if (passes) {
        return true;
    }
    return RepairOrReport(value, defaultValue, check, SettingsError{SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_SAMPLES, 0, nullptr});
}

// Line counts must be listed for the kind: 800 passes for kinds 4 and 29 alike, while 51200 passes
// only for kind 4, since the list for kind 29 ends at 25600. Other kinds are not tested.
bool MeasLimits::CheckLines(std::int32_t kind, std::int32_t* value, SettingsCheck& check,
                            const std::int32_t* defaultValue) const
{
    std::span<const std::int32_t> list;
    if (IsOneOf(kind, {4, 5, 11, 13, 22, 54})) {
        list = lineCounts;
    } else if (kind == 29) {
        list = orderSpectrumLineCounts;
    } else {
        return true;
    }
    return CheckNumber<std::int32_t>(value, check, defaultValue, SETTINGS_ID_LINES, LIMIT_VALUE_COUNT, nullptr,
                                     nullptr, list);
}

bool MeasLimits::CheckOverlap(std::int32_t kind, std::uint8_t* value, SettingsCheck& check,
                              const std::uint8_t* defaultValue) const
{
    // The value is unsigned, so only the upper end needs a test, and maxOverlap itself passes.
    if (value == nullptr || !IsOneOf(kind, {4, 5, 11, 22, 54}) || *value <= maxOverlap) {
        return true;
    }
    // CheckNumber is not instantiated for bytes, so the finding is built here and its bound is
    // recorded as an int, one of the types LimitValueTempl is meant for.
    return RepairOrReport(value, defaultValue, check,
                          SettingsError{SETTINGS_ERROR_ABOVE_MAXIMUM, SETTINGS_ID_OVERLAP, 0,
                                        std::make_shared<LimitValueTempl<int>>(LIMIT_VALUE_COUNT, maxOverlap)});
}

// Applies two filters in turn: first the physical quantity, for kinds 12 to 14, 20 and 21, then
// whether the sensors reach the unit. The quantity filter holds even without sensors, whereas the
// second one then accepts anything.
bool MeasLimits::IsUnitAllowed(std::int32_t kind, bool currentInput, const std::vector<const Unit*>& sensorUnits,
                               const Unit& unit) const
{
    const auto quantityIn = [&unit](std::span<const std::int32_t> quantities) {
        return std::find(quantities.begin(), quantities.end(), unit.GetQuantity()) != quantities.end();
    };
    if (InRange(kind, 12, 14) && !quantityIn(demodUnitQuantities)) {
        return false;
    }
    if ((kind == 20 || kind == 21) && !quantityIn(soundUnitQuantities)) {
        return false;
    }
    return FitsSensors(kind, currentInput, sensorUnits, unit);
}

bool MeasLimits::CheckUnit(std::int32_t kind, Unit* unit, SettingsCheck& check) const
{
    if (unit == nullptr || IsUnitAllowed(kind, check.currentInput, check.sensorUnits, *unit)) {
        return true;
    }
    // A replacement is always at hand, so correcting mode always ends in true. The copy lives
    // until the call below returns, which is all the pointer needs. DefaultUnit does not consider
    // currentInput, so the mA route never influences a repair.
    const Unit repaired = DefaultUnit(kind, check.sensorUnits, check.unitSystem);
    return RepairOrReport(unit, &repaired, check, SettingsError{SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_UNIT, 0, nullptr});
}

bool MeasLimits::CheckOrders(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_ORDERS, LIMIT_VALUE_NUMBER, nullptr, nullptr,
                              orders);
}

// A repaired order is not reported: in correcting mode the check passes silently like the others.
bool MeasLimits::CheckOrder(float* value, SettingsCheck& check, const float* defaultValue) const
{
    if (value == nullptr) {
        return true;
    }
    // The lower bound is exclusive, unlike the inclusive minimum of CheckNumber. Written as a
    // negated comparison, the test also catches NaN, which would slip through *value <= minOrder.
    if (!(*value > minOrder)) {
        return RepairOrReport(value, defaultValue, check,
                              SettingsError{SETTINGS_ERROR_MUST_BE_GREATER, SETTINGS_ID_ORDER, 0,
                                            std::make_shared<LimitValueTempl<float>>(LIMIT_VALUE_NUMBER, minOrder)});
    }
    // The upper bound is inclusive, so maxOrder itself passes.
    if (*value > maxOrder) {
        return RepairOrReport(value, defaultValue, check,
                              SettingsError{SETTINGS_ERROR_ABOVE_MAXIMUM, SETTINGS_ID_ORDER, 0,
                                            std::make_shared<LimitValueTempl<float>>(LIMIT_VALUE_NUMBER, maxOrder)});
    }
    return true;
}

bool MeasLimits::CheckResolution(std::uint32_t* value, SettingsCheck& check, const std::uint32_t* defaultValue) const
{
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_RESOLUTION, LIMIT_VALUE_COUNT, &minResolution,
                       &maxResolution, std::span<const std::uint32_t>());
}

// The length a window of kind 2 or 3 needs. A missing length is repaired to half the block's
// duration, computed in double: the block's rate may be 0 ("by fmax"), and then nothing is
// known to repair from, so the test fails and the caller resets the window kind.
bool MeasLimits::CheckWindowLength(float* shift, float* length, double samples, double rate, SettingsCheck& check,
                                   std::int32_t lengthId) const
{
    // A null length means there is nothing to check. NaN is not greater than the minimum, so it
    // counts as a missing length.
    if (length == nullptr || *length > minWindowLength) {
        return true;
    }
    if (check.correct) {
        if (samples > 0.0 && rate > 0.0 && std::isfinite(samples) && std::isfinite(rate)) {
            // Half the block's duration in milliseconds: 1024 samples at a rate of 2048 last 500
            // ms, so the length becomes 250 and the shift half of that, 125.
            const double repaired = samples / rate * 1000.0 * 0.5;
            // A very short block can give a length that still fails the minimum; it is refused
            // before anything is written, so length and shift change together or not at all.
            if (std::isfinite(repaired) && static_cast<float>(repaired) > minWindowLength) {
                *length = static_cast<float>(repaired);
                if (shift != nullptr) {
                    *shift = static_cast<float>(repaired - repaired * 0.5);
                }
                return true;
            }
        }
        // No finding is added here, because in correcting mode CheckWindowKind answers this by
        // setting the window kind to 0.
        return false;
    }
    Report(check, SETTINGS_ERROR_MUST_BE_GREATER, lengthId, 0,
           std::make_shared<LimitValueTempl<float>>(LIMIT_VALUE_NUMBER, minWindowLength));
    return false;
}

// Checks the kind of the first or second window together with the length that kinds 2 and 3 need.
// The kind pointer is read at once and must not be null; shift and length may be. In correcting
// mode the result is always true, since kind 0, which needs no length, is the last resort.
bool MeasLimits::CheckWindowKind(std::int32_t* kind, float* shift, float* length, double samples, double rate,
                                 SettingsCheck& check, bool second) const
{
    const bool needsLength = *kind == 2 || *kind == 3;
    if (!second) {
        // For the first window only kinds 2 and 3 are examined here; other numbers pass as they
        // are, whereas the second window is also held to 0 to 4.
        if (!needsLength) {
            return true;
        }
        // With 0 samples the length is not even looked at, and the window is treated as unusable.
        if (samples != 0.0 && CheckWindowLength(shift, length, samples, rate, check, SETTINGS_ID_WINDOW_LENGTH)) {
            return true;
        }
        if (check.correct) {
            *kind = 0;
            return true;
        }
        // The first window adds this finding to any that the length test has already made.
        Report(check, SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_WINDOW);
        return false;
    }
    if (*kind < 0 || *kind > 4) {
        if (check.correct) {
            *kind = 0;
            return true;
        }
        Report(check, SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_WINDOW2);
        return false;
    }
    if (!needsLength) {
        return true;
    }
    if (CheckWindowLength(shift, length, samples, rate, check, SETTINGS_ID_WINDOW2_LENGTH)) {
        return true;
    }
    if (check.correct) {
        // No length could be computed: a plain window needs none.
        *kind = 0;
        return true;
    }
    // Unlike the first window, the second adds no finding of its own: CheckWindowLength has just
    // reported the length.
    return false;
}

bool MeasLimits::CheckFrequencyValue(double* value, SettingsCheck& check, const double* defaultValue) const
{
    // Zero passes before the bounds are applied, so minFrequency may lie above it.
    if (value == nullptr || *value == 0.0) {
        return true;
    }
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_FREQUENCY, LIMIT_VALUE_FREQUENCY, &minFrequency,
                       &maxFrequency, std::span<const double>());
}

bool MeasLimits::CheckPoles(std::uint16_t* value, SettingsCheck& check, const std::uint16_t* defaultValue) const
{
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_POLES, LIMIT_VALUE_COUNT, &minPoles, &maxPoles,
                       std::span<const std::uint16_t>());
}

bool MeasLimits::CheckRotorBars(std::uint16_t* value, SettingsCheck& check, const std::uint16_t* defaultValue) const
{
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_ROTOR_BARS, LIMIT_VALUE_COUNT, &minRotorBars,
                       &maxRotorBars, std::span<const std::uint16_t>());
}

// Only an upper bound is given, so 0 passes. CheckSpeedFrequency works the same way with its own
// limit.
bool MeasLimits::CheckLineFrequency(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_LINE_FREQUENCY, LIMIT_VALUE_FREQUENCY, nullptr,
                              &maxLineFrequency, std::span<const float>());
}

bool MeasLimits::CheckSpeedFrequency(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckNumber<float>(value, check, defaultValue, SETTINGS_ID_SPEED_FREQUENCY, LIMIT_VALUE_FREQUENCY,
                              nullptr, &maxSpeedFrequency, std::span<const float>());
}

// No special values are passed along, so 0 has to satisfy minVelFmin like any other number.
bool MeasLimits::CheckVelFmin(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_VEL_FMIN, LIMIT_VALUE_FREQUENCY, &minVelFmin,
                       &maxVelFmin, std::span<const float>());
}

// Shares its bounds and the special values with the first group in CheckFmin; changing either
// affects both settings.
bool MeasLimits::CheckAccFmin(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_ACC_FMIN, LIMIT_VALUE_FREQUENCY, &minBandFmin,
                       &maxBandFmin, specialFminValues);
}

// Common to the velocity and acceleration multipliers, which differ only in the parameter id they
// report.
bool MeasLimits::CheckMultiplier(float* value, SettingsCheck& check, const float* defaultValue,
                                 std::int32_t paramId) const
{
    // Zero, negative numbers and NaN all fail this comparison and go on to the repair.
    if (value == nullptr || *value > 0.0f) {
        return true;
    }
    // A default that is not positive cannot repair: the finding stands even in correcting mode.
    if (check.correct && defaultValue != nullptr && *defaultValue > 0.0f) {
        *value = *defaultValue;
        return true;
    }
    Report(check, SETTINGS_ERROR_NOT_POSITIVE, paramId);
    return false;
}

bool MeasLimits::CheckVelLimitsMultiplier(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckMultiplier(value, check, defaultValue, SETTINGS_ID_VEL_LIMITS_MULTIPLIER);
}

bool MeasLimits::CheckAccLimitsMultiplier(float* value, SettingsCheck& check, const float* defaultValue) const
{
    return CheckMultiplier(value, check, defaultValue, SETTINGS_ID_ACC_LIMITS_MULTIPLIER);
}

bool MeasLimits::CheckBandsPerInterval(std::uint32_t* value, SettingsCheck& check,
                                       const std::uint32_t* defaultValue) const
{
    return CheckNumber(value, check, defaultValue, SETTINGS_ID_BANDS_PER_INTERVAL, LIMIT_VALUE_COUNT,
                       &minBandsPerInterval, &maxBandsPerInterval, std::span<const std::uint32_t>());
}

// Checks the rate on its own and, for kind 1, against fmax: only one of the two may be set.
bool MeasLimits::CheckSamplingFrequency(std::int32_t kind, float* fs, const float* fmax, SettingsCheck& check,
                                        const float* defaultValue) const
{
    if (fs == nullptr) {
        return true;
    }
    // With a rate of 2048 and an fmax of 1000, the rate is the one to give way and becomes 0,
    // automatic. The caller's default plays no part, because a default other than 0 would leave
    // the conflict in place.
    if (kind == 1 && *fs != 0.0f && fmax != nullptr && *fmax != 0.0f) {
        const float automatic = 0.0f;
        return RepairOrReport(fs, &automatic, check,
                              SettingsError{SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_SAMPLING_FREQ, 0, nullptr});
    }
    // Here 2048 is a listed rate and passes, as does 0. Neither needs fmax any more.
    return CheckNumber<float>(fs, check, defaultValue, SETTINGS_ID_SAMPLING_FREQ, LIMIT_VALUE_FREQUENCY, nullptr,
                              nullptr, samplingFrequenciesWithAuto);
}

// The caller names the parameter, so the same bounds can serve several durations and a finding
// still points to the right one.
bool MeasLimits::CheckDuration(std::uint32_t* value, SettingsCheck& check, const std::uint32_t* defaultValue,
                               std::int32_t paramId) const
{
    return CheckNumber(value, check, defaultValue, paramId, LIMIT_VALUE_COUNT, &minDuration, &maxDuration,
                       std::span<const std::uint32_t>());
}

// The upper value must lie strictly above the lower one, unless it is 0, which is exempt: 10 to 20
// and 10 to 0 pass, 10 to 10 does not.
bool MeasLimits::CheckRangeOrder(float* lower, float* upper, SettingsCheck& check, const float* lowerDefault,
                                 const float* upperDefault, std::int32_t lowerId, std::int32_t upperId) const
{
    if (lower == nullptr || upper == nullptr || *upper == 0.0f || *upper > *lower) {
        return true;
    }
    // Both ends are replaced together, since one default next to a kept value could be out of
    // order again. If either default is missing, the finding is reported instead.
    if (check.correct && lowerDefault != nullptr && upperDefault != nullptr) {
        *lower = *lowerDefault;
        *upper = *upperDefault;
        return true;
    }
    Report(check, SETTINGS_ERROR_NOT_ABOVE_LOWER, lowerId, upperId);
    return false;
}

// For kind 29 the count must be at least four times the value: 100 with 400 passes, 100 with 200
// does not. Equality passes.
bool MeasLimits::CheckAtLeastFourTimes(std::int32_t kind, float* value, std::int32_t* count, SettingsCheck& check,
                                       const float* valueDefault, const std::int32_t* countDefault,
                                       std::int32_t valueId, std::int32_t countId) const
{
    if (kind != 29 || value == nullptr || count == nullptr) {
        return true;
    }
    // In double the product does not overflow and a 32-bit count is represented exactly, so the
    // limiting case of exactly four times is not lost to rounding of the count.
    if (!(static_cast<double>(*value) * 4.0 > static_cast<double>(*count))) {
        return true;
    }
    if (check.correct && valueDefault != nullptr && countDefault != nullptr) {
        *value = *valueDefault;
        *count = *countDefault;
        return true;
    }
    Report(check, SETTINGS_ERROR_LESS_THAN_FOUR_TIMES, valueId, countId);
    return false;
}

// Adjusts fmin when the sensors' signal must be integrated to reach the unit. Unlike the checks it
// takes no SettingsCheck: it changes the value silently and reports nothing.
void MeasLimits::LimitFminForIntegration(std::int32_t kind, float* fmin, const Unit* unit,
                                         const std::vector<const Unit*>& sensorUnits) const
{
    if (fmin == nullptr || unit == nullptr || sensorUnits.empty() || !IsSensorUnitKind(kind)) {
        return;
    }
    int order = 0;
    bool any = false;
    for (const Unit* sensor : sensorUnits) {
        if (sensor == nullptr) {
            continue;
        }
        const int o = GetIntegrationOrder(sensor, unit);
        // The first sensor sets the order and later ones can only raise it, so orders 1 and 2
        // together give 2 and the sensor with the most integrations decides.
        order = any ? std::max(order, o) : o;
        any = true;
    }
    float minimum = 0.0f;
    if (order == 1) {
        minimum = minFminOneIntegration;
    } else if (order == 2) {
        minimum = minFminTwoIntegrations;
    } else {
        // Only orders 1 and 2 have a minimum. For any other result, including a list of null
        // sensors, which leaves the order at 0, fmin stays as it was, even above
        // maxFminIntegration.
        return;
    }
    // Clamps fmin into the range from the chosen minimum to maxFminIntegration; a value already
    // inside is left alone.
    if (*fmin < minimum) {
        *fmin = minimum;
    } else if (*fmin > maxFminIntegration) {
        *fmin = maxFminIntegration;
    }
}

// The one shared set of limits, built on the first call; the language makes that initialization
// thread-safe. The reference is not const, so a call to SetChannelCounts through it affects later
// checks throughout the program.
MeasLimits& GetMeasLimits()
{
    static MeasLimits limits;
    return limits;
}

}  // namespace k6120
