/*
 * Turns stored integer codes into texts for display, taking most wording from the text catalogue
 * and some from literals in the code. A typical function lists its texts in code order and hands
 * them to Pick, or to PickRef or PickRefUnknown when the code comes by pointer and may be absent,
 * so a row's position is the meaning of the stored number and rows must not be reordered. The
 * forms with an output parameter call the returning form of the same name and overwrite the
 * caller's text. A few functions choose by comparison instead, and there an unexpected code falls
 * into a default text rather than UnknownCodeText.
 */
#include "units/CodeTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/NumberText.hpp"
#include "units/TranslatedFormat.hpp"
#include "units/UserUnits.hpp"

#include <array>
#include <initializer_list>

namespace k6120 {

// Overrides the unit system test for shortcut action 26 in GetShortcutActionText; while it is
// unset, globals.unitsType == 1 decides.
utils::Hook<bool()> ShortcutUsesEnglishUnits;

namespace {

// GetAppDisplayName returns a reference, so its empty result has to be an object that outlives the
// call.
const std::wstring EMPTY_TEXT;

// The row `code` of a table, UnknownCodeText outside it.
std::wstring Pick(int code, std::initializer_list<std::wstring_view> rows)
{
    // With three rows, codes 0 to 2 pass, while -1 and 3 give UnknownCodeText.
    if (code < 0 || static_cast<std::size_t>(code) >= rows.size()) {
        return std::wstring(UnknownCodeText);
    }
    // The row is copied into a string of its own, because the views may point at temporaries that
    // end with the caller's statement.
    return std::wstring(rows.begin()[code]);
}

// Keeps a missing code apart from a bad one: null gives AbsentValueText, a code outside the rows
// gives UnknownCodeText. The rows are built before the call, so they are evaluated for a null code
// too.
std::wstring PickRef(const int* code, std::initializer_list<std::wstring_view> rows)
{
    return code == nullptr ? std::wstring(AbsentValueText) : Pick(*code, rows);
}

// Tables whose absent code counts as a code outside the table.
std::wstring PickRefUnknown(const int* code, std::initializer_list<std::wstring_view> rows)
{
    return code == nullptr ? std::wstring(UnknownCodeText) : Pick(*code, rows);
}

}  // namespace

// The texts come from the catalogue's entry table, with the code as the index; a code outside the
// table is redirected to the entry UNKNOWN_CODE.
std::wstring GetInterfaceErrorText(int code)
{
    const auto& entries = texts::InterfaceError.Entries();
    // Codes are compared as unsigned: negative codes land above the table too.
    constexpr unsigned UNKNOWN_CODE = 13;
    unsigned index = static_cast<unsigned>(code);
    // A code of -1 becomes 4294967295 with a 32-bit unsigned, fails this test and ends at entry 13
    // like any code past the end.
    if (index >= entries.size()) {
        index = UNKNOWN_CODE;
    }
    // The index is tested again because the fallback 13 is itself valid only if the table has at
    // least 14 entries. The text is read through the target pointer, whereas the English form
    // reads defaultText.
    return index < entries.size() ? *entries[index].target : std::wstring(UnknownCodeText);
}

void GetInterfaceErrorText(std::wstring& out, int code)
{
    out = GetInterfaceErrorText(code);
}

// Gives the entry's default text instead of its current one. Codes outside the table get the
// literal below, not entry 13 as in GetInterfaceErrorText.
std::wstring GetInterfaceErrorEnglishText(int code)
{
    const auto& entries = texts::InterfaceError.Entries();
    // The null test matters because building a std::wstring from a null pointer is undefined
    // behaviour.
    if (code >= 0 && static_cast<std::size_t>(code) < entries.size() && entries[code].defaultText != nullptr) {
        return entries[code].defaultText;
    }
    return L"Unknown error";
}

std::string GetAppInternalName(int app)
{
    // The index is the app code, and GetAppDisplayName lists the same 21 apps in the same order,
    // so an app has to be added or moved in both tables.
    static constexpr std::array<const char*, 21> NAMES{
        "mainscreen", "analyzer", "route",      "runup",  "balancer",       "recorder", "stethoscope",
        "lubri",      "verdix",   "octave",     "calib",  "bumptest",       "zdm",      "tests",
        "ultrasound", "thermal camera", "camera", "galery", "MCSA", "advbalancer", "waveform animation"};
    // Codes outside the table give an empty string here, not UnknownCodeText.
    if (app < 0 || static_cast<std::size_t>(app) >= NAMES.size()) {
        return {};
    }
    return NAMES[app];
}

std::wstring GetAppInternalNameText(int app)
{
    // The name is held in a local because begin and end must belong to the same string; two calls
    // would give iterators into two different temporaries.
    const std::string name = GetAppInternalName(app);
    return std::wstring(name.begin(), name.end());  // the names are ASCII
}

// Returns a reference to the catalogue's own string, so a caller that needs the text to stay
// unchanged must copy it. A code outside the table refers to EMPTY_TEXT.
const std::wstring& GetAppDisplayName(int app)
{
    // The array holds addresses, not strings, so the returned reference stays valid after this
    // local array is gone.
    const std::array<const std::wstring*, 21> names{
        &texts::Menu.MainScreen,    &texts::Moduls.Analyzer,  &texts::Moduls.Route,      &texts::Moduls.Runup,
        &texts::Moduls.Balancer,    &texts::Moduls.Recorder,  &texts::Moduls.Stethoscope, &texts::Moduls.Lubri,
        &texts::Moduls.VERDIX,      &texts::Moduls.Octave,    &texts::Moduls.Calibration, &texts::Moduls.BumpTest,
        &texts::Moduls.Zdm,         &texts::Moduls.Tests,     &texts::Moduls.Ultrasound,  &texts::Moduls.IRCamera,
        &texts::Moduls.Camera,      &texts::Moduls.Gallery,   &texts::Moduls.MCSA,        &texts::Moduls.AdvBalancer,
        &texts::Moduls.WavAnimation};
    if (app < 0 || static_cast<std::size_t>(app) >= names.size()) {
        return EMPTY_TEXT;
    }
    return *names[app];
}

std::wstring GetShortcutActionText(int action)
{
    bool englishUnits = false;
    // Only action 26 has a text that depends on the units, so neither the hook nor the global
    // setting is consulted for other actions.
    if (action == 26) {
        // The hook is fetched once, so the function that is tested is also the one that is called.
        const auto ask = ShortcutUsesEnglishUnits.Get();
        englishUnits = ask ? ask() : globals.unitsType == 1;
    }
    using namespace texts;
    // The row number is the action code, counted from 0: NotUsed is 0, the PowerOff or Exit row is
    // 26 and "Test" is 31. A row inserted before 26 would separate that row from the test above.
    // Temporary strings in the list live until the end of this statement, by which time Pick has
    // made its copy; keeping the list in a variable first would lose that guarantee.
    return Pick(action, {ShortcutsDlg.NotUsed, MenuGlobals.GlobalSettings, MenuGlobals.Display,
                         MenuGlobals.Keyboard, GlobalDlg.Language, MenuGlobals.Brightness, MenuGlobals.Appearance,
                         MenuGlobals.Profiles, NotesDlg.UserNotesList, MenuGlobals.DateTime, MenuGlobals.Shortcuts,
                         SignalSource.SignalSource, MenuGlobals.TriggerSettings, Moduls.Runup,
                         utils::ToSingleLine(Buttons.GraphProperties), L"Speed Check", Menu.Sensors,
                         Moduls.Camera, Moduls.IRCamera, Moduls.Gallery, L"Remote Control", Menu.Update,
                         MenuGlobals.Help, MenuGlobals.Screenshot, MenuGlobals.About, L"EXT USB IF SETUP",
                         englishUnits ? MenuGlobals.PowerOff : Menu.Exit, MenuGlobals.ExportAll,
                         MenuGlobals.Calculator, Buttons.LogOff, Moduls.Stethoscope, L"Test"});
}

std::wstring GetShortcutActionTextOneLine(int action)
{
    // Applied to the finished text, so it covers every row, not just the graph properties one that
    // GetShortcutActionText already converts.
    return utils::ToSingleLine(GetShortcutActionText(action));
}

// The form that writes into the caller's text.
#define KM7_BOTH_FORMS(Name)                        \
    void Name(std::wstring& out, const int* code) \
    {                                             \
        out = Name(code);                         \
    }

std::wstring GetIsoFoundationText(const int* code)
{
    return PickRef(code, {texts::IsoSettingsDlg.FoundationRigid, texts::IsoSettingsDlg.FoundationFlexible});
}
// Defines the overload that fills the caller's text. The call inside it has one argument, so it
// selects the returning form above and does not recurse. A null code passes through and overwrites
// the text with whatever that form gives for null.
KM7_BOTH_FORMS(GetIsoFoundationText)

std::wstring GetIsoGroupText(const int* code)
{
    // Code 0 is the undefined group and codes 1 to 4 show their own digit. FormatIsoClassText does
    // not use this table and shows NotUsed for group 0.
    return PickRef(code, {texts::IsoSettingsDlg.GroupUndef, L"1", L"2", L"3", L"4"});
}
KM7_BOTH_FORMS(GetIsoGroupText)

std::wstring GetAxisScaleText(const int* code)
{
    using namespace texts;
    return PickRef(code, {GraphPropertiesDlg.AxisLinear, GraphPropertiesDlg.AxisLogaritmic, GraphPropertiesDlg.AxisDb});
}
KM7_BOTH_FORMS(GetAxisScaleText)

std::wstring GetScaleModeChoiceText(const int* code)
{
    using namespace texts;
    return PickRef(code, {GraphPropertiesDlg.ScaleMax, GraphPropertiesDlg.ScaleAuto, GraphPropertiesDlg.ScaleFix});
}
KM7_BOTH_FORMS(GetScaleModeChoiceText)

std::wstring GetOctaveResolutionText(const int* code)
{
    // These ratios are literals and stay the same in every language.
    return PickRef(code, {L"1/1", L"1/3", L"1/12", L"1/24"});
}
KM7_BOTH_FORMS(GetOctaveResolutionText)

std::wstring GetOctaveWeightingText(const int* code)
{
    return PickRef(code, {texts::MeasDlg.OctFrequencyWeightingNone, L"A", L"B", L"C", L"D"});
}
KM7_BOTH_FORMS(GetOctaveWeightingText)

std::wstring GetPhaseRangeText(const int* code)
{
    return PickRef(code, {L"-180\u00B0;180\u00B0", L"0\u00B0;360\u00B0"});
}
KM7_BOTH_FORMS(GetPhaseRangeText)

std::wstring GetPrimaryCursorText(const int* code, bool complexDisplay)
{
    // Null has to be handled here, since this function dereferences the code itself instead of
    // going through PickRef.
    if (code == nullptr) {
        return std::wstring(AbsentValueText);
    }
    const auto& dlg = texts::GraphPropertiesDlg;
    // Tested before the display mode because code 2 gives the same text in both modes.
    if (*code == 2) {
        return dlg.PrimaryCursorCoh;
    }
    if (complexDisplay) {
        // Any code other than 1 counts as 0 from here on: a stored 7 shows the real part, or the
        // amplitude in the return below, and not UnknownCodeText.
        return *code == 1 ? dlg.PrimaryCursorImag : dlg.PrimaryCursorReal;
    }
    return *code == 1 ? dlg.PrimaryCursorPhase : dlg.PrimaryCursorAmpl;
}
void GetPrimaryCursorText(std::wstring& out, const int* code, bool complexDisplay)
{
    out = GetPrimaryCursorText(code, complexDisplay);
}

std::wstring GetCursorChannelText(const int* code, bool channelPair)
{
    if (code == nullptr) {
        return std::wstring(AbsentValueText);
    }
    const auto& dlg = texts::GraphPropertiesDlg;
    // The flag picks the pair of names, A/B or X/Y, and the code picks within it. Code 1 is the
    // second name and every other value the first.
    if (channelPair) {
        return *code == 1 ? dlg.PrimaryCursorB : dlg.PrimaryCursorA;
    }
    return *code == 1 ? dlg.PrimaryCursorY : dlg.PrimaryCursorX;
}

void GetCursorChannelText(std::wstring& out, const int* code, bool channelPair)
{
    out = GetCursorChannelText(code, channelPair);
}

std::wstring GetCursorTypeText(const int* code)
{
    const auto& dlg = texts::GraphPropertiesDlg;
    return PickRef(code, {dlg.CursorTypeSingle, dlg.CursorTypeHarm, dlg.CursorTypeSideband, dlg.CursorTypeDelta});
}
KM7_BOTH_FORMS(GetCursorTypeText)

std::wstring GetTimeCursorTypeText(const int* code)
{
    const auto& dlg = texts::GraphPropertiesDlg;
    // The numbering differs from GetCursorTypeText: code 2 is the delta cursor here but the
    // sideband cursor there, and code 3 is outside this table. The two code sets must not be
    // mixed.
    return PickRef(code, {dlg.CursorTypeSingle, dlg.CursorTypePeriodic, dlg.CursorTypeDelta});
}
KM7_BOTH_FORMS(GetTimeCursorTypeText)

std::wstring GetTimeAxisUnitText(const int* code)
{
    // A null code gives UnknownCodeText here, not AbsentValueText as in the PickRef tables.
    return PickRefUnknown(code, {texts::GraphPropertiesDlg.timeunit, texts::GraphPropertiesDlg.degrees});
}
KM7_BOTH_FORMS(GetTimeAxisUnitText)

std::wstring GetRecPlaySpeedText(const int* code)
{
    return PickRef(code, {texts::GlobalDlg.RecPlaySpeedFast, texts::GlobalDlg.RecPlaySpeedRealTime});
}
KM7_BOTH_FORMS(GetRecPlaySpeedText)

std::wstring GetRecAnalysisStartText(const int* code)
{
    const auto& dlg = texts::GlobalDlg;
    return PickRef(code, {dlg.RecAnalysisStartContinue, dlg.RecAnalysisStartBegin, dlg.RecAnalysisStartAgain,
                          dlg.RecAnalysisStartAsk});
}
KM7_BOTH_FORMS(GetRecAnalysisStartText)

std::wstring GetRecStartText(const int* code)
{
    const auto& dlg = texts::RecordDlg;
    return PickRef(code, {dlg.RecTriggerFreerun, dlg.RecTriggerExternal, dlg.RecTriggerAmplitude});
}
KM7_BOTH_FORMS(GetRecStartText)

std::wstring GetTriggerModeText(const int* code)
{
    const auto& dlg = texts::TrigDlg;
    // Shares texts with GetRunupModeText but not its numbering: code 2 is RunupModeAsap here and
    // RunupModeSpeed there, and code 5 is RunupModeManual here and RunupModeAsapAll there. Row 6
    // is a literal and is not translated.
    return PickRef(code, {dlg.TrigmodeSingle, dlg.TrigmodeRetrig, dlg.RunupModeAsap, dlg.RunupModeTime,
                          dlg.RunupModeSpeed, dlg.RunupModeManual, L"synchronized", dlg.RunupModeTimeOrSpeed});
}
KM7_BOTH_FORMS(GetTriggerModeText)

std::wstring GetAnalyzerTriggerModeText(const int* code)
{
    // Matches the first two rows of GetTriggerModeText; codes from 2 on, which are valid there,
    // give UnknownCodeText here.
    return PickRef(code, {texts::TrigDlg.TrigmodeSingle, texts::TrigDlg.TrigmodeRetrig});
}
KM7_BOTH_FORMS(GetAnalyzerTriggerModeText)

std::wstring GetRunupModeText(const int* code)
{
    const auto& dlg = texts::TrigDlg;
    // This order belongs to the runup mode codes alone; passing one to GetTriggerModeText gives a
    // different text for every code except 3, which is RunupModeTime in both.
    return PickRef(code, {dlg.RunupModeAsap, dlg.RunupModeManual, dlg.RunupModeSpeed, dlg.RunupModeTime,
                          dlg.RunupModeTimeOrSpeed, dlg.RunupModeAsapAll});
}
KM7_BOTH_FORMS(GetRunupModeText)

std::wstring GetTriggerSourceText(const int* code)
{
    const auto& dlg = texts::TrigDlg;
    return PickRef(code, {dlg.TriggerFreerun, dlg.TriggerExternal, dlg.TriggerManual, dlg.TriggerAmplitude,
                          dlg.TriggerTacho, dlg.TriggerManualSequential});
}
KM7_BOTH_FORMS(GetTriggerSourceText)

std::wstring GetRouteStartButtonText(const int* code)
{
    return PickRef(code, {texts::GlobalDlg.RouteSTARTButtonStart, texts::GlobalDlg.RouteSTARTButtonStartNext});
}
KM7_BOTH_FORMS(GetRouteStartButtonText)

std::wstring GetUnitSystemText(const int* code)
{
    const auto& dlg = texts::GlobalDlg;
    return PickRef(code, {dlg.UnitsMetric, dlg.UnitsImperial, dlg.UnitsBoth});
}
KM7_BOTH_FORMS(GetUnitSystemText)

std::wstring GetSamplingText(const int* code)
{
    return PickRefUnknown(code, {texts::MeasDlg.SamplingStandard, texts::MeasDlg.SamplingFast});
}
KM7_BOTH_FORMS(GetSamplingText)

std::wstring GetSensorLinkText(const int* code)
{
    return PickRefUnknown(code, {texts::SensorDlg.wired, texts::SensorDlg.wireless});
}
KM7_BOTH_FORMS(GetSensorLinkText)

std::wstring GetSensorLinkText(int link)
{
    // Taking the parameter's address is fine because the result is a string of its own and nothing
    // keeps the pointer. The pointer is never null here, so UnknownCodeText can only mean a link
    // other than 0 or 1.
    return GetSensorLinkText(&link);
}

std::wstring GetBearingRaceText(const int* code)
{
    if (code == nullptr) {
        return std::wstring(AbsentValueText);
    }
    // Only code 1 selects the outer race; every other value, including negative ones, reads as the
    // inner race.
    return *code == 1 ? texts::BearingSettingsDlg.RotationRaceOut : texts::BearingSettingsDlg.RotationRaceIn;
}
KM7_BOTH_FORMS(GetBearingRaceText)

std::wstring GetWindowText(const int* code)
{
    const auto& dlg = texts::MeasDlg;
    return PickRef(code, {dlg.WinHanning, dlg.WinRectangular, dlg.WinTransient, dlg.WinExponential, dlg.WinFlatTop});
}
KM7_BOTH_FORMS(GetWindowText)

std::wstring GetSpecAveragingText(const int* code)
{
    const auto& dlg = texts::MeasDlg;
    return PickRef(code, {dlg.AvgTypeLinear, dlg.AvgTypePeakHold, dlg.AvgTypeExponential});
}
KM7_BOTH_FORMS(GetSpecAveragingText)

std::wstring GetAveragingText(const int* code, bool offersTimeSynchro)
{
    // The null test must come before the comparison with 3, which dereferences the code.
    if (code == nullptr) {
        return std::wstring(AbsentValueText);
    }
    // Code 3 is caught here because the table of GetSpecAveragingText ends at 2 and would give
    // UnknownCodeText for it. Codes 0 to 2 go on to that table, and a 4 still comes back as
    // UnknownCodeText.
    if (*code == 3) {
        // Without time-synchronous averaging on offer a stored 3 reads as linear.
        return offersTimeSynchro ? texts::MeasDlg.AvgTypeTimeSynchro : texts::MeasDlg.AvgTypeLinear;
    }
    return GetSpecAveragingText(code);
}

void GetAveragingText(std::wstring& out, const int* code, bool offersTimeSynchro)
{
    out = GetAveragingText(code, offersTimeSynchro);
}

std::wstring GetStatAveragingText(const int* code)
{
    const auto& dlg = texts::MeasDlg;
    // Codes 1 to 3 mean something else than in GetAveragingText: a 3 is the median here and the
    // time-synchronous average there.
    return PickRef(code, {dlg.AvgTypeLinear, dlg.AvgTypeMaximum, dlg.AvgTypeMinimum, dlg.AvgTypeMedian});
}
KM7_BOTH_FORMS(GetStatAveragingText)

std::wstring GetApsViewText(const int* code)
{
    const auto& dlg = texts::GraphPropertiesDlg;
    return PickRef(code, {dlg.ApsViewSingle, dlg.ApsViewAps_t, dlg.ApsViewAp_s, dlg.ApsViewAd_s, dlg.ApsViewPolar,
                          dlg.ApsView3D});
}
KM7_BOTH_FORMS(GetApsViewText)

std::wstring GetOrderViewText(const int* code)
{
    return PickRef(code, {texts::GraphPropertiesDlg.OrbitViewOrbit, texts::MeasDlg.DataTypeOrders});
}
KM7_BOTH_FORMS(GetOrderViewText)

std::wstring GetFrespViewText(const int* code)
{
    const auto& dlg = texts::GraphPropertiesDlg;
    return PickRef(code, {dlg.FrespViewAmplPhase, dlg.FrespViewRealImag, dlg.FrespViewNyquist, dlg.FrespViewAmpl,
                          dlg.FrespViewPhase, dlg.FrespViewCoh, dlg.FrespViewTime, dlg.FrespViewAmplitudes});
}
KM7_BOTH_FORMS(GetFrespViewText)

std::wstring GetOrbitViewText(const int* code, int measKind)
{
    constexpr int CENTER_LINE_KIND = 16;
    const auto& dlg = texts::GraphPropertiesDlg;
    // The measurement kind changes only the text of row 0; codes 1 and 2 read the same for every
    // kind.
    return PickRef(code, {measKind == CENTER_LINE_KIND ? dlg.CenterLineViewCenterline : dlg.OrbitViewOrbit,
                          dlg.OrbitViewAB, dlg.OrbitViewXY});
}

void GetOrbitViewText(std::wstring& out, const int* code, int measKind)
{
    out = GetOrbitViewText(code, measKind);
}

std::wstring GetPhaseShiftViewText(const int* code)
{
    const auto& dlg = texts::GraphPropertiesDlg;
    return PickRef(code, {dlg.PhaseShiftViewLinear, dlg.PhaseShiftViewPolar});
}
KM7_BOTH_FORMS(GetPhaseShiftViewText)

std::wstring GetSpecViewText(const int* code)
{
    const auto& dlg = texts::GraphPropertiesDlg;
    return PickRef(code, {dlg.SpecViewAmplitude, dlg.SpecViewWaterfall, dlg.SpecViewFlat, dlg.SpecViewPhase});
}
KM7_BOTH_FORMS(GetSpecViewText)

std::wstring GetSpecTimeViewText(const int* code)
{
    const auto& dlg = texts::GraphPropertiesDlg;
    // Not interchangeable with GetSpecViewText: code 1 is the time view here and the waterfall
    // there, and the phase view is code 2 here and code 3 there.
    return PickRef(code, {dlg.SpecViewAmplitude, dlg.SpecViewTime, dlg.SpecViewPhase});
}
KM7_BOTH_FORMS(GetSpecTimeViewText)

std::wstring GetDisplayKindText(const int* code)
{
    return PickRef(code, {texts::GraphPropertiesDlg.DisplayValue, texts::GraphPropertiesDlg.DisplayTrend});
}
KM7_BOTH_FORMS(GetDisplayKindText)

std::wstring GetTimeViewText(const int* code)
{
    return PickRef(code, {texts::GraphPropertiesDlg.TimeViewLinear, texts::GraphPropertiesDlg.TimeViewCircular});
}
KM7_BOTH_FORMS(GetTimeViewText)

std::wstring GetCorrectionMassText(const int* code)
{
    const auto& dlg = texts::BalancerBasicDlg;
    return PickRefUnknown(code, {dlg.add, dlg.remove, dlg.slidingBlocks});
}
KM7_BOTH_FORMS(GetCorrectionMassText)

#undef KM7_BOTH_FORMS

std::wstring GetSubtypeText(int subtype)
{
    const auto& s = texts::Subtypes;
    // The subtype comes by value, so there is no absent case; codes outside 0 to 15 give
    // UnknownCodeText.
    return Pick(subtype, {s.GENERAL, s.SPEED, s.ISO_RMS, s.BEARING_RMS, s.LBEARING_RMS, s.OVERALL_RMS, s.ISO_0P,
                          s.BEARING_0P, s.LBEARING_0P, s.OVERALL_0P, s.ISO_TIME, s.BEARING_TIME, s.LBEARING_TIME,
                          s.OVERALL_TIME, s.ISO_SPEC, s.OVERALL_SPEC});
}

void GetSubtypeText(std::wstring& out, int subtype)
{
    out = GetSubtypeText(subtype);
}

// Unpacks one byte: the low six bits hold the group and bit 0x40 the foundation, while bit 0x80 is
// ignored. For example 0x42 is group 2 with the flexible foundation, and 0x03 is group 3 with the
// rigid one.
std::wstring FormatIsoClassText(unsigned char isoClass)
{
    constexpr unsigned GROUP_MASK = 0x3F;
    constexpr unsigned FOUNDATION_BIT = 0x40;
    int group = static_cast<int>(isoClass & GROUP_MASK);
    // Groups 5 to 63 are treated like 0 and end as NotUsed, whatever the foundation bit says. This
    // also keeps the group to the single digit appended below.
    if (group >= 5) {
        group = 0;
    }
    if (group == 0) {
        return texts::IsoSettingsDlg.NotUsed;
    }
    // Reduced to 0 or 1 because it serves as the row number in GetIsoFoundationText; the masked
    // value itself would be 64 and fall outside that table.
    const int foundation = (isoClass & FOUNDATION_BIT) != 0 ? 1 : 0;
    std::wstring foundationText = GetIsoFoundationText(&foundation);
    utils::ToUpperPrefix(foundationText, 1);
    // The digit follows the caption directly, so any space between them has to be part of the
    // catalogue text.
    std::wstring out = texts::IsoSettingsDlg.Group;
    // Adding to the character '0' gives a correct digit only for 0 to 9; the group is 1 to 4 at
    // this point.
    out += static_cast<wchar_t>(L'0' + group);
    out += L", ";
    out += foundationText;
    return out;
}

std::wstring FormatOctaveBandRange(const int* code)
{
    if (code == nullptr) {
        return std::wstring(AbsentValueText);
    }
    // Lower and upper limits are paired by index: code 0 is 16 to 16000, code 4 is 8 to 8000 and
    // code 8 is 1 to 63. Both arrays need the same length, since the range test looks at LOWER
    // alone.
    static constexpr std::array<double, 9> LOWER{16, 1, 2, 4, 8, 1, 1, 1, 1};
    static constexpr std::array<double, 9> UPPER{16000, 1000, 2000, 4000, 8000, 500, 250, 125, 63};
    if (*code < 0 || static_cast<std::size_t>(*code) >= LOWER.size()) {
        return std::wstring(UnknownCodeText);
    }
    return FormatBandFrequency(LOWER[*code], true) + L"-" + FormatBandFrequency(UPPER[*code], true);
}

// The captions return copies read from the catalogue at each call, so a caller holding one has to
// ask again to see a changed catalogue text.
std::wstring GetIcpCaption() { return texts::SensorDlg.Icp; }
std::wstring GetIsoFoundationCaption() { return texts::IsoSettingsDlg.Foundation; }
std::wstring GetIsoGroupCaption() { return texts::IsoSettingsDlg.Group; }
std::wstring GetPulsesPerRotationCaption() { return texts::TachoSensorDlg.TachoPulsesPerRotation; }
std::wstring GetTachoTrigLevelCaption() { return texts::TachoSensorDlg.TrigLevel; }
std::wstring GetPretrigCaption() { return texts::TrigDlg.Pretrig; }
std::wstring GetRunupModeCaption() { return texts::TrigDlg.RunupTriggerMode; }

// Unlike the plain captions around it, this one is assembled on each call, because the symbol of
// the speed unit is inserted into the text.
std::wstring GetRunupSpeedCaption()
{
    // text section TrigDlg, key RunupSpeed: a format taking the speed unit symbol
    return FormatTranslated(texts::TrigDlg.RunupSpeed, L"Speed Change[%s]", GetSpeedUnitText());
}

std::wstring GetRunupTimeCaption() { return texts::TrigDlg.RunupTime; }
std::wstring GetThresholdChannelCaption() { return texts::TrigDlg.TresholdChannel; }
std::wstring GetAnalyzerTriggerModeCaption() { return texts::TrigDlg.AnalyzerTriggerMode; }
std::wstring GetTriggerSourceCaption() { return texts::TrigDlg.Trigger; }

}  // namespace k6120
