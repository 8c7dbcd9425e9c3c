#pragma once

#include "sources/HwProtocol.hpp"

#include <array>
#include <cstdint>
#include <optional>

// The instrument's calibration memory as the test pages change it: 528 bytes, numbers big-endian.
// The pages change only the AC and DC gain constants, the DC offsets and the battery constant, and
// the check byte; everything else is written back as it was read.
using CalibrationBlock = std::array<std::uint8_t, HW_CALIBRATION_SIZE>;

namespace calibblock {

inline constexpr std::size_t AC_CONSTANTS = 10;
inline constexpr std::size_t DC_CONSTANTS = 50;
inline constexpr std::size_t DC_OFFSETS = 66;
inline constexpr std::size_t BATTERY_CONSTANT = 75;
inline constexpr std::size_t CHECK_BYTE = HW_CALIBRATION_SIZE - 1;
// One step of a stored DC offset, in millivolts.
inline constexpr double OFFSET_STEP_MV = 0.7354736328125;

float GetFloat(const CalibrationBlock& block, std::size_t offset);
void SetFloat(CalibrationBlock& block, std::size_t offset, float value);
float GetAcConstant(const CalibrationBlock& block, int channel);
void SetAcConstant(CalibrationBlock& block, int channel, float value);
float GetDcConstant(const CalibrationBlock& block, int channel);
void SetDcConstant(CalibrationBlock& block, int channel, float value);
// The stored offset of a channel (0-3) in steps, and in millivolts.
std::int16_t GetDcOffsetSteps(const CalibrationBlock& block, int channel);
double GetDcOffsetMv(const CalibrationBlock& block, int channel);
void SetDcOffsetSteps(CalibrationBlock& block, int channel, std::int16_t steps);
float GetBatteryConstant(const CalibrationBlock& block);
void SetBatteryConstant(CalibrationBlock& block, float value);
// Byte 527 becomes the exclusive-or of bytes 0 to 526.
void Seal(CalibrationBlock& block);

// reference / measured as a 32-bit constant; none when it would not be a finite positive number
// (no measured value, a measured 0, or a reference of 0).
std::optional<float> GainConstant(double reference, double measured);
// A measured offset (V) as stored steps (truncated); none when it is not finite or lies beyond
// what 16 bits hold (about ±24.1 V).
std::optional<std::int16_t> OffsetSteps(double volts);

}  // namespace calibblock

// Reads the block from the instrument; "Error while reading flash!" (with the reason) on failure.
bool ReadCalibrationBlock(CalibrationBlock& block);
// Seals a copy, writes it, reads it back and compares: "Writing successful", or "Error while
// reading flash!" / "Error while verification!" (false).
bool WriteCalibrationBlock(const CalibrationBlock& block);
