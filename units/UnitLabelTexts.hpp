#pragma once

#include "units/Unit.hpp"
#include "utils/Hook.hpp"

#include <string>
#include <string_view>

// Texts that name a unit, a quantity or a signal's unit with its detection, and the captions
// that carry a unit in brackets. Absent values show AbsentValueText, codes outside a table
// UnknownCodeText; the words come from the text sections.
namespace k6120 {

class SignalUnit;

// What these texts need from the global settings and the instrument. Unset: RMS (3) as the
// user's default detection, DC inputs in mV, one module column for the tacho labels.
extern utils::Hook<int()> UserDefaultAmplitudeType;
extern utils::Hook<bool()> IsDcInputInMa;
// The module count when DC and tacho are multiplexed, else the instrument's module columns.
extern utils::Hook<int()> TachoLabelColumnCount;

std::wstring UnitToText(const Unit* unit);
void PrintUnitText(std::wstring& out, const Unit* unit);
std::wstring GetUnitSymbolText(const int* unitId);
std::wstring GetUnitLongName(const Unit* unit);
std::wstring GetUnitChoiceText(const Unit* unit);
// The unit's name, and its symbol in brackets when different.
std::wstring UnitToListText(const Unit* unit);
std::wstring GetDetectTypeText(const int* amplitudeType);
std::wstring SignalUnitToText(const SignalUnit& signalUnit);
std::wstring FormatUnitLabel(const Unit* unit, const int* amplitudeType, const int* scaleKind, bool hide, bool db,
                             bool showReference, const wchar_t* unitText = nullptr);
std::wstring FormatUnitAndDbReference(const Unit* unit);
// The caption (or the unit text), then the measurement detection when one is given.
std::wstring FormatUnitWithDetect(const Unit* unit, const int* measDetect, const wchar_t* caption = nullptr);

std::wstring FormatLabelWithUnit(std::wstring_view caption, const Unit* unit);
std::wstring FormatTriggerLevelLabel(const Unit* unit);
std::wstring FormatTriggerLevelLabel(const wchar_t* unitText);
std::wstring FormatOffsetLabel();
std::wstring FormatPowerFrequencyLabel();
std::wstring FormatPowerFrequencyLabel(std::wstring_view unitText);
std::wstring GetUnitCaption();
std::wstring FormatWithParenthesis(std::wstring_view text, std::wstring_view second);
std::wstring FormatSpeedRatio(bool frequencyWord, std::wstring_view text);
std::wstring FormatSpeedRatio(bool frequencyWord, const int* divisor);

std::wstring GetQuantityText(int quantity);

std::wstring FormatSensorName(const char* utf8Name, int axisKind);
std::wstring FormatSensorNameOrUndef(const char* utf8Name, int axisKind);
std::wstring FormatTachoInputLabel(int index);
std::wstring FormatTachoChannelNumber(const int* index, int width);

}  // namespace k6120
