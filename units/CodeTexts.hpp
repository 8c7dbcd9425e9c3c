#pragma once

#include "utils/Hook.hpp"

#include <string>
#include <string_view>

// Code tables turned into display texts: the interface error codes of file, stream and project
// operations, the measuring apps, the shortcut actions and the choices of the enumerated
// settings. Every helper has a form that returns a new text and one that writes into the
// caller's text; a null code gives AbsentValueText, a code outside its table UnknownCodeText.
namespace k6120 {

std::wstring GetInterfaceErrorText(int code);
void GetInterfaceErrorText(std::wstring& out, int code);
// The English default of the code's entry whatever language is loaded (for logs and errors).
std::wstring GetInterfaceErrorEnglishText(int code);

std::string GetAppInternalName(int app);
std::wstring GetAppInternalNameText(int app);
// The app's translated name; the fixed empty text for numbers without an app.
const std::wstring& GetAppDisplayName(int app);

std::wstring GetShortcutActionText(int action);
std::wstring GetShortcutActionTextOneLine(int action);
// Answers whether the power-off action is shown as "Power Off" rather than "Exit". Unset: the
// global unit system is imperial.
extern utils::Hook<bool()> ShortcutUsesEnglishUnits;

// Choice texts of enumerated settings: code by pointer (null: AbsentValueText).
#define KM7_CHOICE_TEXT(Name, ...)                          \
    std::wstring Name(const int* code __VA_ARGS__);         \
    void Name(std::wstring& out, const int* code __VA_ARGS__)
KM7_CHOICE_TEXT(GetIsoFoundationText);
KM7_CHOICE_TEXT(GetIsoGroupText);
KM7_CHOICE_TEXT(GetAxisScaleText);
KM7_CHOICE_TEXT(GetScaleModeChoiceText);
KM7_CHOICE_TEXT(GetOctaveResolutionText);
KM7_CHOICE_TEXT(GetOctaveWeightingText);
KM7_CHOICE_TEXT(GetPhaseRangeText);
KM7_CHOICE_TEXT(GetPrimaryCursorText, , bool complexDisplay);
KM7_CHOICE_TEXT(GetCursorChannelText, , bool channelPair);
KM7_CHOICE_TEXT(GetCursorTypeText);
KM7_CHOICE_TEXT(GetTimeCursorTypeText);
KM7_CHOICE_TEXT(GetTimeAxisUnitText);
KM7_CHOICE_TEXT(GetRecPlaySpeedText);
KM7_CHOICE_TEXT(GetRecAnalysisStartText);
KM7_CHOICE_TEXT(GetRecStartText);
KM7_CHOICE_TEXT(GetTriggerModeText);
KM7_CHOICE_TEXT(GetAnalyzerTriggerModeText);
KM7_CHOICE_TEXT(GetRunupModeText);
KM7_CHOICE_TEXT(GetTriggerSourceText);
KM7_CHOICE_TEXT(GetRouteStartButtonText);
KM7_CHOICE_TEXT(GetUnitSystemText);
KM7_CHOICE_TEXT(GetSamplingText);
KM7_CHOICE_TEXT(GetSensorLinkText);
KM7_CHOICE_TEXT(GetBearingRaceText);
KM7_CHOICE_TEXT(GetWindowText);
KM7_CHOICE_TEXT(GetSpecAveragingText);
KM7_CHOICE_TEXT(GetAveragingText, , bool offersTimeSynchro);
KM7_CHOICE_TEXT(GetStatAveragingText);
KM7_CHOICE_TEXT(GetApsViewText);
KM7_CHOICE_TEXT(GetOrderViewText);
KM7_CHOICE_TEXT(GetFrespViewText);
KM7_CHOICE_TEXT(GetOrbitViewText, , int measKind);
KM7_CHOICE_TEXT(GetPhaseShiftViewText);
KM7_CHOICE_TEXT(GetSpecViewText);
KM7_CHOICE_TEXT(GetSpecTimeViewText);
KM7_CHOICE_TEXT(GetDisplayKindText);
KM7_CHOICE_TEXT(GetTimeViewText);
KM7_CHOICE_TEXT(GetCorrectionMassText);
#undef KM7_CHOICE_TEXT

std::wstring GetSensorLinkText(int link);
std::wstring GetSubtypeText(int subtype);
void GetSubtypeText(std::wstring& out, int subtype);
// ISO limit class byte: bits 0-5 machine group (5 and above count as 0), bit 6 foundation.
std::wstring FormatIsoClassText(unsigned char isoClass);
// Octave range code as "lower-upper" in the user's frequency unit.
std::wstring FormatOctaveBandRange(const int* code);

// Captions of settings rows.
std::wstring GetIcpCaption();
std::wstring GetIsoFoundationCaption();
std::wstring GetIsoGroupCaption();
std::wstring GetPulsesPerRotationCaption();
std::wstring GetTachoTrigLevelCaption();
std::wstring GetPretrigCaption();
std::wstring GetRunupModeCaption();
std::wstring GetRunupSpeedCaption();
std::wstring GetRunupTimeCaption();
std::wstring GetThresholdChannelCaption();
std::wstring GetAnalyzerTriggerModeCaption();
std::wstring GetTriggerSourceCaption();

}  // namespace k6120
