#pragma once

#include "params/LimitValue.hpp"
#include "units/Unit.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

// What the instrument allows for a measurement (MeasLimits, one global record) and the check of
// each setting against it. A check either appends a finding (SettingsError) or, in correcting
// mode, writes the default into the setting. Also the classifications of measurement kinds that
// the checks, the settings records and the dialogs share. Kinds are the 32-bit DataType values.
namespace k6120 {

// What is wrong with a setting (the further kinds 0, 3, 9, 10 and 11 come from the records' own
// checks).
enum SettingsErrorKind : std::int32_t {
    SETTINGS_ERROR_NO_LIMITS = 0,
    SETTINGS_ERROR_NOT_ALLOWED = 1,
    SETTINGS_ERROR_MUST_BE_GREATER = 2,
    SETTINGS_ERROR_ABOVE_MAXIMUM = 4,
    SETTINGS_ERROR_BELOW_MINIMUM = 5,
    SETTINGS_ERROR_NOT_ABOVE_LOWER = 6,
    SETTINGS_ERROR_EQUAL = 7,
    SETTINGS_ERROR_NOT_POSITIVE = 8,
    SETTINGS_ERROR_LESS_THAN_FOUR_TIMES = 12,
};

// Settings parameter ids the checks name.
enum SettingsParamId : std::int32_t {
    SETTINGS_ID_DURATION = 3,
    SETTINGS_ID_DETECT_TYPE = 5,
    SETTINGS_ID_CHANNEL1 = 7,
    SETTINGS_ID_CHANNEL2 = 8,
    SETTINGS_ID_CHANNEL3 = 9,
    SETTINGS_ID_FMIN = 11,
    SETTINGS_ID_TOLVEK_FMIN = 12,
    SETTINGS_ID_DEMOD_FMIN = 13,
    SETTINGS_ID_DEMOD_BAND_FMIN = 14,
    SETTINGS_ID_FMAX = 15,
    SETTINGS_ID_DEMOD_FMAX = 16,
    SETTINGS_ID_RANGE = 17,
    SETTINGS_ID_CENTER_FREQ = 19,
    SETTINGS_ID_TOLVEK_SAMPLING = 20,
    SETTINGS_ID_SAMPLES = 21,
    SETTINGS_ID_LINES = 22,
    SETTINGS_ID_OVERLAP = 27,
    SETTINGS_ID_UNIT = 28,
    SETTINGS_ID_ORDERS = 30,
    SETTINGS_ID_ORDER = 31,
    SETTINGS_ID_RESOLUTION = 32,
    SETTINGS_ID_RESULT_TYPE = 33,
    SETTINGS_ID_WINDOW = 34,
    SETTINGS_ID_WINDOW_SHIFT = 35,
    SETTINGS_ID_WINDOW_LENGTH = 36,
    SETTINGS_ID_WINDOW2 = 37,
    SETTINGS_ID_WINDOW2_SHIFT = 38,
    SETTINGS_ID_WINDOW2_LENGTH = 39,
    SETTINGS_ID_FREQUENCY = 47,
    SETTINGS_ID_POLES = 51,
    SETTINGS_ID_ROTOR_BARS = 52,
    SETTINGS_ID_LINE_FREQUENCY = 53,
    SETTINGS_ID_SPEED_FREQUENCY = 54,
    SETTINGS_ID_VEL_FMIN = 56,
    SETTINGS_ID_ACC_FMIN = 57,
    SETTINGS_ID_VEL_LIMITS_MULTIPLIER = 58,
    SETTINGS_ID_ACC_LIMITS_MULTIPLIER = 59,
    SETTINGS_ID_BANDS_PER_INTERVAL = 61,
    SETTINGS_ID_SAMPLING_FREQ = 62,
};

// One finding of a settings check.
struct SettingsError {
    std::int32_t kind = 0;
    std::int32_t paramId = 0;
    // The other setting for kinds 6, 7 and 12; 0 otherwise.
    std::int32_t secondParamId = 0;
    // The violated bound for kinds 2, 4 and 5.
    std::shared_ptr<const LimitValue> limit;
};

// The context of a check.
struct SettingsCheck {
    // Where findings go; null drops them (the check only answers false).
    std::vector<SettingsError>* findings = nullptr;
    // Repair instead of report.
    bool correct = false;
    // 1 imperial, anything else metric: chooses the units repairs write.
    std::uint32_t unitSystem = 0;
    // The units of the sensors that feed the measurement.
    std::vector<const Unit*> sensorUnits;
    // The DC input measures current: milliampere units are fine for DC kinds.
    bool currentInput = false;
};

// ---------------------------------------------------------------------------------------------
// Kind classifications.

bool IsAcKind(std::int32_t kind);
bool IsDcKind(std::int32_t kind);
bool IsSpeedKind(std::int32_t kind);
bool IsBinaryInputKind(std::int32_t kind);
bool IsIrTemperatureKind(std::int32_t kind);
bool IsSingleValueKind(std::int32_t kind);
bool IsOrderKind(std::int32_t kind);
bool IsSpectrumKind(std::int32_t kind);
bool IsSpectrumOrOrderKind(std::int32_t kind);
bool IsSensorUnitKind(std::int32_t kind);
bool IsNotOverallKind(std::int32_t kind);
inline bool IsNonNegative(double value) { return value >= 0.0; }

// The unit a unit check repairs to (see MeasLimits::CheckUnit).
Unit DefaultUnit(std::int32_t kind, const std::vector<const Unit*>& sensorUnits, std::uint32_t unitSystem);

// ---------------------------------------------------------------------------------------------

class MeasLimits {
public:
    MeasLimits();
    MeasLimits(const MeasLimits&) = delete;
    MeasLimits& operator=(const MeasLimits&) = delete;

    // The instrument publishes these whenever its module configuration changes; checks may run
    // on other threads meanwhile, so they are atomic (each count on its own).
    std::atomic<std::uint8_t> acChannels{4};
    std::atomic<std::uint8_t> dcChannels{4};
    std::atomic<std::uint8_t> modules{1};
    // Counts outside 0..255 are kept to that range.
    void SetChannelCounts(int acTotal, int dcTotal, int moduleCount);

    std::uint8_t binaryInputs = 8;
    std::uint8_t maxOverlap = 100;
    std::uint8_t reservedCount = 10;  // read by no check
    std::int32_t minTriggers = 1;
    std::int32_t maxTriggers = 16;
    std::int32_t defaultTriggers = 4;
    float minBandFmin = 1.0f;
    float maxBandFmin = 12800.0f;
    float minVelFmin = 1.0f;
    float maxVelFmin = 10.0f;
    float minVfdBandFmin = 500.0f;  // kinds 53, 54
    float maxVfdBandFmin = 25600.0f;
    float minFmax = 25.0f;
    float maxFmax = 90000.0f;
    float minTolvekFmin = 0.0f;
    float minDemodFmin = 5.0f;
    float maxDemodFmin = 12800.0f;
    float minDemodFmax = 25.0f;
    float maxDemodFmax = 90000.0f;
    float minDemodBandFmin = 0.0f;
    float maxDemodBandFmin = 0.0f;
    double minFrequency = 0.1;
    double maxFrequency = 2000.0;
    float minFminOneIntegration = 1.0f;
    float minFminTwoIntegrations = 1.0f;
    float maxFminIntegration = 12800.0f;
    float minCenterFrequency = 0.0f;
    float maxCenterFrequency = 90000.0f;
    // The highest trigger level of the tacho input (V).
    float tachoUpperBound = 10.0f;
    // The pretrigger range (percent) and the smallest run-up speed (Hz) and time (s) changes of
    // the trigger settings.
    std::int32_t minPretrigger = -100;
    std::int32_t maxPretrigger = 100;
    float minRunupSpeedChange = 0.01f;
    float minRunupTimeChange = 0.1f;
    double reservedDouble = 0.5;
    float minWindowLength = 0.0f;
    std::uint16_t minPoles = 1;
    std::uint16_t maxPoles = 100;
    std::uint16_t minRotorBars = 0;
    std::uint16_t maxRotorBars = 500;
    float maxLineFrequency = 1000.0f;
    float maxSpeedFrequency = 1000.0f;
    float minOrder = 0.0f;
    float maxOrder = 6400.0f;
    std::uint32_t minResolution = 4;
    std::uint32_t maxResolution = 100000;
    std::uint32_t minBandsPerInterval = 1;
    std::uint32_t maxBandsPerInterval = 10000;
    std::uint32_t minDuration = 1;
    std::uint32_t maxDuration = 3600000;

    std::span<const float> samplingFrequencies;
    std::span<const float> samplingFrequenciesWithAuto;
    std::span<const float> fmaxListA;  // kinds 5 and 53
    std::span<const float> fmaxListB;  // kind 29
    std::span<const float> fmaxListC;  // kinds 1-4, 11, 17, 22, 33
    std::span<const float> fmaxListD;  // zoomed spectrum
    std::span<const std::int32_t> sampleCounts;
    std::span<const std::int32_t> lineCounts;
    std::span<const std::int32_t> orderSpectrumLineCounts;
    std::span<const float> orders;
    std::span<const float> tolvekSamplings;
    std::span<const float> ranges;
    std::span<const float> specialFminValues;
    std::span<const std::int32_t> demodUnitQuantities;
    std::span<const std::int32_t> soundUnitQuantities;

    // ---- checks: true when the value passes or was repaired; a null value passes.
    bool CheckChannels(std::int32_t kind, std::uint8_t* first, std::uint8_t* second, SettingsCheck& check,
                       const std::uint8_t* firstDefault, const std::uint8_t* secondDefault) const;
    bool CheckThreeChannels(std::int32_t kind, std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                            SettingsCheck& check) const;
    template <class E>
    bool CheckDetectType(E* value, SettingsCheck& check, const E* defaultValue) const
    {
        return CheckEnumUpTo(value, 7, SETTINGS_ID_DETECT_TYPE, check, defaultValue);
    }
    template <class E>
    bool CheckResultType(E* value, SettingsCheck& check, const E* defaultValue) const
    {
        return CheckEnumUpTo(value, 3, SETTINGS_ID_RESULT_TYPE, check, defaultValue);
    }
    bool CheckFmin(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckTolvekFmin(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckDemodFmin(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckDemodBandFmin(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const;
    // The upper frequency; `partner` (may be null) is the setting that defines the band when the
    // upper frequency is 0 (such as the sampling frequency).
    bool CheckFrequency(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue,
                        bool extendedRange, const float* partner) const;
    bool CheckZoomFmax(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckDemodFmax(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckRange(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckCenterFrequency(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckTolvekSampling(std::int32_t kind, float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckNumSamples(std::int32_t kind, std::int32_t* value, SettingsCheck& check, const std::int32_t* defaultValue,
                         bool triggerControlled) const;
    bool CheckLines(std::int32_t kind, std::int32_t* value, SettingsCheck& check, const std::int32_t* defaultValue) const;
    bool CheckOverlap(std::int32_t kind, std::uint8_t* value, SettingsCheck& check, const std::uint8_t* defaultValue) const;
    bool CheckUnit(std::int32_t kind, Unit* unit, SettingsCheck& check) const;
    bool CheckOrders(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckOrder(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckResolution(std::uint32_t* value, SettingsCheck& check, const std::uint32_t* defaultValue) const;
    // Window kind, shift and length (ms); `samples` and `rate` are the block's sample count and
    // sampling frequency, from which a missing length is repaired.
    template <class E>
    bool CheckWindow(E* kind, float* shift, float* length, double samples, double rate, SettingsCheck& check) const
    {
        static_assert(sizeof(E) == 4);
        if (kind == nullptr) {
            return true;
        }
        std::int32_t raw = static_cast<std::int32_t>(*kind);
        const bool passed = CheckWindowKind(&raw, shift, length, samples, rate, check, false);
        *kind = static_cast<E>(raw);
        return passed;
    }
    template <class E>
    bool CheckWindow2(E* kind, float* shift, float* length, double samples, double rate, SettingsCheck& check) const
    {
        static_assert(sizeof(E) == 4);
        if (kind == nullptr) {
            return true;
        }
        std::int32_t raw = static_cast<std::int32_t>(*kind);
        const bool passed = CheckWindowKind(&raw, shift, length, samples, rate, check, true);
        *kind = static_cast<E>(raw);
        return passed;
    }
    bool CheckFrequencyValue(double* value, SettingsCheck& check, const double* defaultValue) const;
    bool CheckPoles(std::uint16_t* value, SettingsCheck& check, const std::uint16_t* defaultValue) const;
    bool CheckRotorBars(std::uint16_t* value, SettingsCheck& check, const std::uint16_t* defaultValue) const;
    bool CheckLineFrequency(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckSpeedFrequency(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckVelFmin(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckAccFmin(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckVelLimitsMultiplier(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckAccLimitsMultiplier(float* value, SettingsCheck& check, const float* defaultValue) const;
    bool CheckBandsPerInterval(std::uint32_t* value, SettingsCheck& check, const std::uint32_t* defaultValue) const;
    bool CheckSamplingFrequency(std::int32_t kind, float* fs, const float* fmax, SettingsCheck& check,
                                const float* defaultValue) const;
    bool CheckDuration(std::uint32_t* value, SettingsCheck& check, const std::uint32_t* defaultValue,
                       std::int32_t paramId = SETTINGS_ID_DURATION) const;
    bool Accept() const { return true; }
    // An upper value of 0 passes; otherwise upper ≤ lower is kind 6 (lower id, upper id).
    bool CheckRangeOrder(float* lower, float* upper, SettingsCheck& check, const float* lowerDefault,
                         const float* upperDefault, std::int32_t lowerId, std::int32_t upperId) const;
    // Order spectrum (29): value × 4 above count is kind 12 (value id, count id).
    bool CheckAtLeastFourTimes(std::int32_t kind, float* value, std::int32_t* count, SettingsCheck& check,
                               const float* valueDefault, const std::int32_t* countDefault, std::int32_t valueId,
                               std::int32_t countId) const;

    // ---- helpers
    bool IsUnitAllowed(std::int32_t kind, bool currentInput, const std::vector<const Unit*>& sensorUnits,
                       const Unit& unit) const;
    // The sample counts list for kinds 2, 3, 7, 8, 14, 17, 33; empty otherwise.
    std::span<const std::int32_t> GetNumSamplesList(std::int32_t kind) const;
    // Clamps a lower band frequency into what integrating the sensor signal allows.
    void LimitFminForIntegration(std::int32_t kind, float* fmin, const Unit* unit,
                                 const std::vector<const Unit*>& sensorUnits) const;
    // The channel count that limits the kind's channel numbers; 0 when the kind has no check.
    int GetChannelCount(std::int32_t kind) const;

private:
    template <class E>
    bool CheckEnumUpTo(E* value, std::int32_t maximum, std::int32_t paramId, SettingsCheck& check,
                       const E* defaultValue) const
    {
        static_assert(sizeof(E) == 4);
        if (value == nullptr) {
            return true;
        }
        const auto raw = static_cast<std::int32_t>(*value);
        if (raw >= 0 && raw <= maximum) {
            return true;
        }
        if (check.correct && defaultValue != nullptr) {
            *value = *defaultValue;
            return true;
        }
        Report(check, SETTINGS_ERROR_NOT_ALLOWED, paramId);
        return false;
    }
    bool CheckWindowKind(std::int32_t* kind, float* shift, float* length, double samples, double rate,
                         SettingsCheck& check, bool second) const;
    bool CheckWindowLength(float* shift, float* length, double samples, double rate, SettingsCheck& check,
                           std::int32_t lengthId) const;
    bool CheckMultiplier(float* value, SettingsCheck& check, const float* defaultValue, std::int32_t paramId) const;

    static void Report(SettingsCheck& check, std::int32_t kind, std::int32_t paramId, std::int32_t secondId = 0,
                       std::shared_ptr<const LimitValue> limit = nullptr);
};

// The program's device limits; the instrument writes its channel counts into it.
MeasLimits& GetMeasLimits();

// The common procedure of the numeric checks: optional minimum and maximum and a list of values
// that are always allowed (a list without bounds is the only allowed set). Findings carry a
// LimitValueTempl<T> of `valueKind`. NaN is never allowed (kind 1). Exposed for the records' own
// checks.
template <class T>
bool CheckNumber(T* value, SettingsCheck& check, const T* defaultValue, std::int32_t paramId, std::int32_t valueKind,
                 const T* minimum, const T* maximum, std::span<const T> allowed);

extern template bool CheckNumber<std::uint16_t>(std::uint16_t*, SettingsCheck&, const std::uint16_t*, std::int32_t,
                                                std::int32_t, const std::uint16_t*, const std::uint16_t*,
                                                std::span<const std::uint16_t>);
extern template bool CheckNumber<std::int32_t>(std::int32_t*, SettingsCheck&, const std::int32_t*, std::int32_t,
                                               std::int32_t, const std::int32_t*, const std::int32_t*,
                                               std::span<const std::int32_t>);
extern template bool CheckNumber<std::uint32_t>(std::uint32_t*, SettingsCheck&, const std::uint32_t*, std::int32_t,
                                                std::int32_t, const std::uint32_t*, const std::uint32_t*,
                                                std::span<const std::uint32_t>);
extern template bool CheckNumber<float>(float*, SettingsCheck&, const float*, std::int32_t, std::int32_t,
                                        const float*, const float*, std::span<const float>);
extern template bool CheckNumber<double>(double*, SettingsCheck&, const double*, std::int32_t, std::int32_t,
                                         const double*, const double*, std::span<const double>);

}  // namespace k6120
