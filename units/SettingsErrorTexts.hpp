#pragma once

#include "params/MeasLimits.hpp"
#include "units/SettingsFieldTexts.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The messages the user reads for settings findings, unavailable units, sensor positions,
// balancing errors and device initialisation errors.
namespace k6120 {

// Comparison messages; an empty name or limit gives an empty message.
void FormatInvalidValueMessage(std::wstring& out, std::wstring_view name);
void FormatMustBeGreater(std::wstring& out, std::wstring_view name, std::wstring_view limit);
void FormatMustBeGreaterOrEq(std::wstring& out, std::wstring_view name, std::wstring_view limit);
void FormatMustBeLess(std::wstring& out, std::wstring_view name, std::wstring_view limit);
void FormatMustBeLessOrEq(std::wstring& out, std::wstring_view name, std::wstring_view limit);

std::wstring FormatSettingsError(const SettingsError& error, const SettingsFieldTexts& fields);
void FormatSettingsError(std::wstring& out, const SettingsError& error, const SettingsFieldTexts& fields);
// Appends the message of every finding in order; returns the number of findings.
int FormatSettingsErrors(std::vector<std::wstring>& messages, const std::vector<SettingsError>& errors,
                         const SettingsFieldTexts& fields);
// The same with the row texts of the measurement's settings and the device limits (null: the
// limit texts show AbsentValueText).
std::wstring FormatSettingsError(const SettingsError& error, const DataCellTypeParam& record, const MeasLimits* limits);
void FormatSettingsError(std::wstring& out, const SettingsError& error, const DataCellTypeParam& record,
                         const MeasLimits* limits);
int FormatSettingsErrors(std::vector<std::wstring>& messages, const std::vector<SettingsError>& errors,
                         const DataCellTypeParam& record, const MeasLimits* limits);

std::wstring FormatSensorPositionsError(float a, float b);
std::wstring FormatUnitNotAvailable(const int* measKind, const Unit& unit);
std::wstring FormatUnrelatedUnits(int measKind, const Unit& unit, const Unit& sensorUnit, int channel);
std::vector<std::wstring> GetBalancerErrorTexts(std::uint32_t flags);
std::wstring FormatPlaneError(std::wstring_view message, int plane, bool withPlane);
std::wstring FormatPointError(std::wstring_view message, int point, bool withPoint);
std::wstring FormatPlaneTrialLowEffect(int plane, bool withPlane);
std::wstring FormatPlaneTrialNotDefined(int plane, bool withPlane);
std::wstring FormatPointAmplitudeError(int point, bool withPoint);
std::wstring FormatPointDynamicFactorError(int point, bool withPoint);
std::wstring FormatPointSpeedChange(int point, bool withPoint);
std::wstring FormatPointSpeedError(int point, bool withPoint);
std::wstring FormatPointUndefVals(int point, bool withPoint);
std::wstring FormatPointUnstablePhase(int point, bool withPoint);
std::wstring GetDeviceInitErrorText(int code);

}  // namespace k6120
