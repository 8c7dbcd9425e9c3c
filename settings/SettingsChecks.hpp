#pragma once

#include "params/MeasLimits.hpp"

#include <cstdint>

// Checks of settings records in the manner of the device-limit checks: report a finding, or repair.
namespace k6120 {

// Finding kind of a value that lies below another value.
inline constexpr std::int32_t SETTINGS_ERROR_VALUE_BELOW_OTHER = 11;

// Passes when either value is missing or `value` is not below `other`. Otherwise a correcting
// check resets both to their defaults and passes; a reporting check appends a finding of kind 11
// naming both settings and fails.
template <class T>
bool CheckNotBelow(std::int32_t paramId, T* value, const T* defaultValue, std::int32_t otherParamId, T* other,
                   const T* otherDefault, SettingsCheck& check)
{
    if (value == nullptr || other == nullptr || !(*value < *other)) {
        return true;
    }
    if (check.correct) {
        if (defaultValue != nullptr) {
            *value = *defaultValue;
        }
        if (otherDefault != nullptr) {
            *other = *otherDefault;
        }
        return true;
    }
    if (check.findings != nullptr) {
        SettingsError finding;
        finding.kind = SETTINGS_ERROR_VALUE_BELOW_OTHER;
        finding.paramId = paramId;
        finding.secondParamId = otherParamId;
        check.findings->push_back(finding);
    }
    return false;
}

}  // namespace k6120
