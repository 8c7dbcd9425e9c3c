#pragma once

#include "units/Unit.hpp"

#include <cstdint>
#include <string>

// Value texts of the enumerated and switch settings of the measurement, graph, balancing,
// bearing, global, tacho and camera settings rows. A null value gives AbsentValueText, a code
// outside its table UnknownCodeText.
namespace k6120 {

std::wstring GetYesNoText(const std::uint8_t* x);
std::wstring GetNoOnlyText(const int* x);
std::wstring GetUseTachoText(const std::uint8_t* x);
std::wstring FormatCountOrOff(const std::uint8_t* x);
std::wstring FormatCountOrOff(const unsigned* x);
std::wstring FormatLengthOrUndef(const int* x);
std::wstring FormatDisplayTurnoff(int minutes);
std::wstring GetNumberOneTwoText(int x);
std::wstring GetLogBaseText(const int* x);

std::wstring GetTimeUnitText(const int* x);
std::wstring GetTrendTimeAxisText(const int* x);
std::wstring GetAxisZText(const int* x);
std::wstring GetOrderZText(const int* x);
std::wstring GetGraphLinesText(const int* x);
std::wstring GetGraphLinesText3(const int* x);
std::wstring GetSpectrumKindText(const int* x);
std::wstring GetFrfResultTypeText(const int* x);
std::wstring GetFrfFormatText(const int* x);
std::wstring GetMeasDetectTypeText(const int* x);
std::wstring GetRmsPeakText(const int* x);
std::wstring GetAmplitudeFrequencyText(const int* x);
std::wstring GetNormText(int x);
std::wstring GetNormTextAscii(int x);
std::wstring GetTrigEdgeText(const int* x);
std::wstring GetTrigEdgeLabel();
std::wstring GetInterfaceStyleText(const int* x);
std::wstring GetColorSchemeText(const int* x, const std::wstring& ownScheme);
std::wstring GetButtonTextColorText(std::uint32_t colour);
std::wstring GetGlobalCursorTypeText(const int* x);
std::wstring GetIrColorText(const int* x);
std::wstring GetBufferErrorText(const int* x);
std::wstring GetNoticeMark(bool hasNotices);
std::wstring GetUnitOrSameAsMeasText(const Unit& unit);
// A named subtype: its own UTF-8 name when it has one (not null, not empty), else the name of
// its subtype code 0 to 15.
std::wstring GetSubtypeOrNameText(const char* utf8Name, int subtype);
void GetSubtypeOrNameText(std::wstring& out, const char* utf8Name, int subtype);

// With imperial units ([globals] "units type" 1) the imperial unit, else the metric one.
std::wstring GetSystemUnitText(const Unit& metric, const Unit& imperial);
// x converted to the imperial unit with imperial units; unchanged otherwise and when the two
// units cannot be converted into each other.
double ToSystemValue(double x, const Unit& metric, const Unit& imperial);

std::wstring GetLookDirectionText(const int* x);
std::wstring GetRotationText(const int* x);
std::wstring GetMeasModeText(const int* x);
std::wstring GetRotorImageText(const int* x);
std::wstring GetComponentsText(const std::uint8_t* x);
std::wstring GetParamCountText(const std::uint8_t* x);
std::wstring GetBalancingRunText(int run, int trialRuns);
std::wstring GetCorrectionWeightText(int index, int offset);
std::wstring GetBearingTypeText(const std::uint8_t* x);
// Bearing source 0 shows the database name of the record (narrow UTF-8 text).
std::wstring GetBearingNameText(int source, const char* databaseName);

}  // namespace k6120
