#pragma once

#include "units/Unit.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Texts of channels and of the quantities shown per channel: channel labels and numbers across
// the input modules (4 AC and 4 DC channels, 8 binary inputs and one speed input per module,
// lettered when there are several modules), the channel captions of a measurement's settings
// rows, the short texts of channel status words, and the one-line sensor descriptions.
namespace k6120 {

struct BlockHeader;
struct DataCellTypeParam;
struct DcSensorSettings;
struct SensorSettings;

// The instrument's number of input modules; AC labels carry module letters from 2 on. Unset: 1.
// (The DC labels use TachoLabelColumnCount of units/UnitLabelTexts.hpp: the module count when DC
// and tacho are multiplexed, else the module columns.)
extern utils::Hook<int()> InputModuleCount;

// Largest stored shift of a divided quantity: 4 << 28 is the largest power of two an int holds.
inline constexpr int DIVIDED_QUANTITY_MAX_SHIFT = 28;

// "speed / N" (flag set) or "frequency / N" with N = 4 shifted left by the stored byte; a byte
// above DIVIDED_QUANTITY_MAX_SHIFT (a damaged record) gives UnknownCodeText.
std::wstring FormatDividedQuantity(const std::uint8_t* shift, bool speed);

// ---- labels: "AC3" with one module, "AC B6" with several (number = (module + offset) × 4 +
// channel + 1, letter = 'A' + module + offset, offset = [globals] "modul offset").
std::wstring GetAcChannelLabel(int channel, int module);
std::wstring GetAcChannelTag(int channel, int module);
std::wstring GetDcChannelLabel(int channel, int module);
std::wstring GetDcChannelTag(int channel, int module);
// From a global channel index: "AC 3", or "AC B6" with several modules.
std::wstring GetChannelName(int channel);
std::wstring GetDcChannelName(int channel);
std::wstring GetBoardLetterText(const std::uint16_t* module);
// Print forms of the labels: the same texts written into the caller's text.
void GetAcChannelLabel(std::wstring& out, int channel, int module);
void GetAcChannelTag(std::wstring& out, int channel, int module);
void GetDcChannelLabel(std::wstring& out, int channel, int module);
void GetDcChannelTag(std::wstring& out, int channel, int module);
void GetChannelName(std::wstring& out, int channel);
void GetDcChannelName(std::wstring& out, int channel);

// ---- numbers ("%0*d" with the caller's width; null: AbsentValueText).
std::wstring FormatChannelNumber(const std::uint8_t* channel, int width);
std::wstring FormatBinaryChannelNumber(const std::uint8_t* channel, int width);
// Binary inputs (18) 8 per module, speed (6) 1 per module, IR temperature (26) no number,
// every other kind 4 per module.
std::wstring FormatKindChannelNumber(const std::uint8_t* channel, int measKind, int width);
std::wstring FormatDcGapChannel(const std::uint8_t* channel);
std::wstring FormatChannelOrOff(const int* channel);
// The first channel's number, then `separator` and the second one's when the kind has one;
// empty without a first channel.
std::wstring FormatChannelsText(const DataCellTypeParam& record, int width, std::wstring_view separator);

// ---- captions of the channel rows of a measurement's settings (by its effective kind).
std::wstring GetFirstChannelCaption(const DataCellTypeParam& record);
std::wstring GetSecondChannelCaption(const DataCellTypeParam& record);
// "Phase 3" for motor current; other kinds have no third channel row and give an empty text
// (the Print form leaves the caller's text as it is).
std::wstring GetThirdChannelCaption(const DataCellTypeParam& record);
void GetThirdChannelCaption(std::wstring& out, const DataCellTypeParam& record);

// ---- status words: bits 0x01/0x02/0x10 overload, 0x04/0x08/0x20 ICP error, 0x80 speed low
// or missing, 0x100 speed too high, 0x200/0x400/0x800 unstable amplitude/phase/speed,
// 0x1000 line frequency error, 0x4000 unstable line frequency.
std::wstring GetChannelStatusText(std::uint32_t status);
// Nothing for a low speed: the Format form gives an empty text, the Print form leaves `out`.
std::wstring GetStatusErrorText(std::uint32_t status);
void GetStatusErrorText(std::wstring& out, std::uint32_t status);
// The status of a stored block, with "Low speed" or "No speed" by its running speed.
std::wstring GetBlockStatusText(const BlockHeader* block);

// ---- sensors
// "<sensitivity> mV / <unit>, ICP on, <position>°" or, for a wireless sensor, "wireless, <sn>,
// <axis>, <factor> g / g"; `other` supplies the serial number when the sensor has none.
std::wstring FormatSensorSummary(const SensorSettings& sensor, const SensorSettings* other, bool shortForm);
// "<sensitivity> mV / <unit>, <offset> mV" and, unless `noPosition`, ", <position>°".
std::wstring FormatSensitivity(const DcSensorSettings* sensitivity, bool noPosition);
std::wstring FormatSensitivityHeader(const wchar_t* unitText);
std::wstring FormatSensitivityHeader(const Unit* unit);
std::wstring FormatDcSensitivityHeader(const wchar_t* unitText);
std::wstring FormatDcSensitivityHeader(const Unit* unit);
std::wstring FormatSensitivityRatioHeader(const wchar_t* numerator, const wchar_t* denominator);
std::wstring FormatSensitivityRatioHeader(const Unit* numerator, const Unit* denominator);
// Positions outside -360..360 (such as the no-angle marker) show "undef".
std::wstring FormatSensorPosition(float degrees);
std::wstring FormatSensorPosition(const float* degrees);
std::wstring GetPositionLabel();
std::wstring GetDcGapChannelLabel();
std::wstring GetSensorAxisText(int axis);
std::wstring GetSensorAxisText(const int* axis);
// Angles counted against (flag set) or with the rotation.
std::wstring GetAngleMark(bool againstRotation);
std::wstring GetAngleUnitMark(bool againstRotation);
std::wstring GetAngleUnitMarkPlain(bool againstRotation);
std::wstring GetAngleCountingText(const std::uint8_t* againstRotation);

}  // namespace k6120
