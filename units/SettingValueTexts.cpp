/*
 * Turns the codes, counts and switches of settings into display texts. Most functions hand a
 * pointer and a list of texts to PickRef, which uses the code as the position in the list, so the
 * order of the rows is the mapping itself and must follow the stored codes. The others treat
 * special values by hand, such as a zero that means "undefined" or a run number that is split into
 * phases. Unit texts and values also depend on the unit settings in globals, read at each call.
 */
#include "units/SettingValueTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "units/NumberText.hpp"
#include "units/TextEncodings.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"

#include <initializer_list>

namespace k6120 {

namespace {

// The code is a zero-based position: with three rows, 2 picks the last and 3 gives
// UnknownCodeText. The row is copied into the result, so the views need to live only for the call.
std::wstring ValueTextPick(int code, std::initializer_list<std::wstring_view> rows)
{
    if (code < 0 || static_cast<std::size_t>(code) >= rows.size()) {
        return std::wstring(UnknownCodeText);
    }
    return std::wstring(rows.begin()[code]);
}

// A template because codes are stored both as int and as a single byte. The pointer is tested
// before it is read.
template <class T>
std::wstring PickRef(const T* code, std::initializer_list<std::wstring_view> rows)
{
    return code == nullptr ? std::wstring(AbsentValueText) : ValueTextPick(static_cast<int>(*code), rows);
}

std::wstring ValueTextAbsent() { return std::wstring(AbsentValueText); }

// Every value other than 1 counts as metric.
bool ImperialUnits() { return globals.unitsType == 1; }

}  // namespace

std::wstring GetYesNoText(const std::uint8_t* x)
{
    return x == nullptr ? ValueTextAbsent() : (*x != 0 ? texts::Common.yes : texts::Common.no);
}

// Only 0 has a text here; a 1 gives UnknownCodeText, not "yes".
std::wstring GetNoOnlyText(const int* x)
{
    return x == nullptr ? ValueTextAbsent() : (*x == 0 ? texts::Common.no : std::wstring(UnknownCodeText));
}

std::wstring GetUseTachoText(const std::uint8_t* x)
{
    return x == nullptr ? ValueTextAbsent() : (*x != 0 ? texts::VerdixDlg.UseTachoYes : texts::VerdixDlg.UseTachoNo);
}

// Counts 0 and 1 both show as off, so the first number to appear is 2.
std::wstring FormatCountOrOff(const std::uint8_t* x)
{
    return x == nullptr ? ValueTextAbsent() : (*x > 1 ? std::to_wstring(*x) : texts::Common.off);
}

std::wstring FormatCountOrOff(const unsigned* x)
{
    return x == nullptr ? ValueTextAbsent() : (*x > 1 ? std::to_wstring(*x) : texts::Common.off);
}

// Only 0 means undefined; any other value, negative ones included, is printed as it is.
std::wstring FormatLengthOrUndef(const int* x)
{
    return x == nullptr ? ValueTextAbsent() : (*x == 0 ? texts::RunupGlobals.LengthUndef : std::to_wstring(*x));
}

std::wstring FormatDisplayTurnoff(int minutes)
{
    return minutes == 0 ? texts::GlobalDlg.DisplayTurnoffNever : std::to_wstring(minutes);
}

std::wstring GetNumberOneTwoText(int x)
{
    return x == 1 || x == 2 ? std::to_wstring(x) : std::wstring(UnknownCodeText);
}

// Bases 2 and 10 are shown by name, any other base by its number: 16 gives "16".
std::wstring GetLogBaseText(const int* x)
{
    if (x == nullptr) {
        return ValueTextAbsent();
    }
    return *x == 2 ? texts::MeasDlg.octave : *x == 10 ? texts::MeasDlg.decade : std::to_wstring(*x);
}

std::wstring GetTimeUnitText(const int* x)
{
    const auto& s = texts::RunupGlobalsTimeUnits;
    return PickRef(x, {s.days, s.hours, s.minutes});
}

std::wstring GetTrendTimeAxisText(const int* x)
{
    return PickRef(x, {texts::RunupGlobals.TrendTimeAxisRelative, texts::RunupGlobals.TrendTimeAxisRealTime});
}

std::wstring GetAxisZText(const int* x)
{
    const auto& s = texts::GraphPropertiesDlg;
    return PickRef(x, {s.AxisZTime, s.AxisZSpeed, s.AxisZRegular});
}

std::wstring GetOrderZText(const int* x)
{
    const auto& s = texts::GraphPropertiesDlg;
    return PickRef(x, {s.OrderZFirstInFront, s.OrderZLastInFront});
}

std::wstring GetGraphLinesText(const int* x)
{
    const auto& s = texts::GraphPropertiesDlg;
    return PickRef(x, {s.GraphLinesContinuous, s.GraphLinesDiscrete});
}

// Shares the first two codes with GetGraphLinesText but also knows code 2, which is unknown there.
std::wstring GetGraphLinesText3(const int* x)
{
    const auto& s = texts::GraphPropertiesDlg;
    return PickRef(x, {s.GraphLinesContinuous, s.GraphLinesDiscrete, s.GraphLinesBoth});
}

std::wstring GetSpectrumKindText(const int* x)
{
    const auto& s = texts::GraphPropertiesDlg;
    return PickRef(x, {s.AmplitudeSpectrum, s.PowerSpectrum, s.AmplitudeSpectralDensity, s.PowerSpectralDensity,
                       s.EnergySpectralDensity});
}

std::wstring GetFrfResultTypeText(const int* x)
{
    const auto& s = texts::MeasDlg;
    return PickRef(x, {s.FrespResultTypeH1, s.FrespResultTypeH2, s.FrespResultTypeH3, s.FrespResultTypePAS});
}

// Appends the units of the quotient to the name of the format. Code 1 gives acceleration per
// force, code 5 force per velocity; code 0 is the default and gets no units.
std::wstring GetFrfFormatText(const int* x)
{
    const auto& s = texts::GraphPropertiesDlg;
    std::wstring text = PickRef(x, {s.Default, s.accelerance, s.mobility, s.compliance, s.dynamicmass,
                                    s.mechanicalimpedance, s.dynamicstiffness});
    // Null and unknown codes already have their text from PickRef. Past this point the code is 1
    // to 6, which keeps the index into the motion units within 0 to 2.
    if (x == nullptr || *x < 1 || *x > 6) {
        return text;
    }
    const Unit force = globals.GetForceUnit();
    // The order matters: it serves codes 1 to 3 and again codes 4 to 6, so both groups of rows
    // above must keep the sequence acceleration, velocity, displacement.
    const Unit motion[] = {globals.GetAccelerationUnit(), globals.GetVelocityUnit(), globals.GetDisplacementUnit()};
    const int i = *x - 1;
    // Formats 1-3 divide a motion by the force, 4-6 the force by a motion.
    const Unit& numerator = i < 3 ? motion[i] : force;
    const Unit& denominator = i < 3 ? force : motion[i - 3];
    // Without a unit to divide by, the name stands alone with no brackets.
    if (!denominator.IsNone()) {
        text += platform::FormatWide(L" [%s / %s]", UnitToText(&numerator), UnitToText(&denominator));
    }
    return text;
}

std::wstring GetMeasDetectTypeText(const int* x)
{
    const auto& s = texts::MeasDlg;
    return PickRef(x, {s.DetectRMS, s.DetectTrue0P, s.DetectTruePP, s.DetectCrest, s.DetectKurtosis, s.DetectAvg,
                       s.DetectScaled0P, s.DetectScaledPP});
}

// These two words are written here and do not come from the text catalogue.
std::wstring GetRmsPeakText(const int* x)
{
    return PickRef(x, {L"RMS", L"PEAK"});
}

std::wstring GetAmplitudeFrequencyText(const int* x)
{
    return PickRef(x, {L"amplitude", L"frequency"});
}

// An unknown code gives "L?" here, not UnknownCodeText.
std::wstring GetNormText(int x)
{
    return x == 0 ? L"L2" : x == 1 ? L"L\u221E" : L"L?";
}

// The same codes as GetNormText, with the infinity sign spelled out so that the result holds only
// ASCII characters.
std::wstring GetNormTextAscii(int x)
{
    return x == 0 ? L"L2" : x == 1 ? L"Linf" : L"L?";
}

std::wstring GetTrigEdgeText(const int* x)
{
    return PickRef(x, {texts::TachoSensorDlg.TrigEdgeRising, texts::TachoSensorDlg.TrigEdgeFalling});
}

std::wstring GetTrigEdgeLabel()
{
    return texts::TachoSensorDlg.TrigEdge;
}

// Codes 0 and 1 share the word for the old style and differ only in the brackets.
std::wstring GetInterfaceStyleText(const int* x)
{
    if (x == nullptr) {
        return ValueTextAbsent();
    }
    switch (*x) {
    case 0: return platform::FormatWide(L"%s (KM7 I)", texts::GlobalDlg.InterfaceStyleOld);
    case 1: return platform::FormatWide(L"%s (KM7 II)", texts::GlobalDlg.InterfaceStyleOld);
    case 2: return platform::FormatWide(L"%s (KM9)", texts::GlobalDlg.InterfaceStyleNew);
    default: return std::wstring(UnknownCodeText);
    }
}

// The third row is the caller's own text, so code 2 returns ownScheme unchanged.
std::wstring GetColorSchemeText(const int* x, const std::wstring& ownScheme)
{
    return PickRef(x, {texts::GlobalDlg.ColorSchemeBlack, texts::GlobalDlg.ColorSchemeWhite, ownScheme});
}

// The whole 32-bit value is compared, so black or white with a bit set in the top byte, such as
// 0xFF000000, is unknown.
std::wstring GetButtonTextColorText(std::uint32_t colour)
{
    if (colour == 0) {
        return texts::GlobalDlg.ButtonTextColorBlack;
    }
    return colour == 0xFFFFFF ? texts::GlobalDlg.ButtonTextColorWhite : std::wstring(UnknownCodeText);
}

std::wstring GetGlobalCursorTypeText(const int* x)
{
    return PickRef(x, {texts::GlobalDlg.CursorTypeLinear, texts::GlobalDlg.CursorTypeMaxs});
}

std::wstring GetIrColorText(const int* x)
{
    return PickRef(x, {texts::IRCamera.ColorSpectrumColored, texts::IRCamera.ColorSpectrumBaW});
}

// Codes count from 0 but the catalogue members from 1: code 0 gives E1 and code 11 gives E12.
std::wstring GetBufferErrorText(const int* x)
{
    if (x == nullptr) {
        return ValueTextAbsent();
    }
    const auto& e = texts::BufferError;
    const std::wstring text = ValueTextPick(*x, {e.E1, e.E2, e.E3, e.E4, e.E5, e.E6, e.E7, e.E8, e.E9, e.E10, e.E11, e.E12});
    // A code outside the table gets the catalogue's own text for unknown errors in place of
    // UnknownCodeText.
    return *x >= 0 && *x < 12 ? text : e.Eunknown;
}

// Shortens the catalogue word to its first character in brackets: "Notices" gives "(N)". An empty
// word has no first character, so it is caught before front() is called.
std::wstring GetNoticeMark(bool hasNotices)
{
    const std::wstring& word = texts::MenuProject.Notices;
    if (!hasNotices || word.empty()) {
        return {};
    }
    return platform::FormatWide(L"(%c)", word.front());
}

std::wstring GetUnitOrSameAsMeasText(const Unit& unit)
{
    return unit.IsNone() ? texts::GraphPropertiesDlg.sameAsMeas : UnitToText(&unit);
}

std::wstring GetSubtypeOrNameText(const char* utf8Name, int subtype)
{
    if (utf8Name != nullptr && *utf8Name != '\0') {
        return Utf8ToCString(utf8Name);
    }
    return GetSubtypeText(subtype);
}

void GetSubtypeOrNameText(std::wstring& out, const char* utf8Name, int subtype)
{
    out = GetSubtypeOrNameText(utf8Name, subtype);
}

std::wstring GetSystemUnitText(const Unit& metric, const Unit& imperial)
{
    return UnitToText(ImperialUnits() ? &imperial : &metric);
}

double ToSystemValue(double x, const Unit& metric, const Unit& imperial)
{
    // The conversion writes to a local copy, which is used only when ConvertAmplitude reports
    // success; x itself stays intact as the fallback.
    double converted = x;
    if (ImperialUnits() && ConvertAmplitude(x, &converted, &metric, &imperial)) {
        return converted;
    }
    return x;
}

std::wstring GetLookDirectionText(const int* x)
{
    return PickRef(x, {texts::BalancerBasicDlg.LookRight, texts::BalancerBasicDlg.LookLeft});
}

// Code 2 is a regular "undefined" row, distinct from the UnknownCodeText given for 3 and above.
std::wstring GetRotationText(const int* x)
{
    const auto& s = texts::BalancerBasicDlg;
    return PickRef(x, {s.RotationCW, s.RotationCCW, s.RotationUndef});
}

std::wstring GetMeasModeText(const int* x)
{
    return PickRef(x, {texts::BalancerBasicDlg.MeasmodeOnlineMeter, texts::BalancerBasicDlg.MeasmodeSingle});
}

// Several codes share a text: 0 and 2, 1 and 6, and 4 and 5. The repeated rows must stay, since
// removing one would shift every later code.
std::wstring GetRotorImageText(const int* x)
{
    const auto& s = texts::BalancerBasicDlg;
    return PickRef(x, {s.ImageIntermediateRotor, s.ImageOverhungRotor, s.ImageIntermediateRotor, s.ImageOutsideRotors,
                       s.ImageUndef, s.ImageUndef, s.ImageOverhungRotor});
}

// 0 means "as plane 1", 1 and 2 both show as none, and numbers appear from 3 on.
std::wstring GetComponentsText(const std::uint8_t* x)
{
    if (x == nullptr) {
        return ValueTextAbsent();
    }
    if (*x == 0) {
        return texts::BalancerBasicDlg.ComponentsAsPlane1;
    }
    return *x <= 2 ? texts::BalancerBasicDlg.ComponentsNone : std::to_wstring(*x);
}

// Unlike in GetComponentsText, 0 has no meaning of its own and shows as none, together with 1 and
// 2.
std::wstring GetParamCountText(const std::uint8_t* x)
{
    if (x == nullptr) {
        return ValueTextAbsent();
    }
    return *x <= 2 ? texts::BalancerBasicDlg.ComponentsNone : std::to_wstring(*x);
}

// Run 0 is the initial run, then come the trial runs, then the corrections, which count from 1
// again. With two trial runs, run 2 is trial run 2 and run 3 is correction 1. With none, run 1 is
// already correction 1.
std::wstring GetBalancingRunText(int run, int trialRuns)
{
    if (run == 0) {
        return texts::Balancer.InitialRunx;
    }
    if (run <= trialRuns) {
        // A single trial run needs no number to tell it apart.
        return trialRuns == 1 ? texts::Balancer.TrialRunx
                              : platform::FormatWide(L"%s %d", texts::Balancer.TrialRunx, run);
    }
    return platform::FormatWide(L"%s %d", texts::Balancer.CorrectionRunx, run - trialRuns);
}

// Weights count from 1 starting at the offset: with offset 2, index 2 gives number 1, and index 1
// lies before the first weight.
std::wstring GetCorrectionWeightText(int index, int offset)
{
    if (index < offset) {
        return L"???";
    }
    return platform::FormatWide(L"%s %d", texts::Balancer.CorrectionWeightx, index - offset + 1);
}

std::wstring GetBearingTypeText(const std::uint8_t* x)
{
    return PickRef(x, {texts::BearingSettingsDlg.BearingTypeDatabase, texts::MeasDlg.user, texts::MeasDlg.undef});
}

// Uses the source codes of GetBearingTypeText. The database name is read only for source 0, so it
// may be null for the others.
std::wstring GetBearingNameText(int source, const char* databaseName)
{
    switch (source) {
    case 2: return texts::MeasDlg.undef;
    case 1: return texts::MeasDlg.user;
    case 0: return databaseName == nullptr ? ValueTextAbsent() : Utf8ToCString(databaseName);
    default: return std::wstring(UnknownCodeText);
    }
}

}  // namespace k6120
