/*
 * Builds the texts that show units to the user: symbols, long names, axis and field labels, and
 * sensor and tacho names. Most labels start from UnitToText, then add a detection type, a dB
 * reference or a translated caption. Settings owned elsewhere are reached through three hooks,
 * which Ask reads with a fallback, so the labels work before the hooks are set. Null pointers are
 * accepted throughout, but the result differs by function: the absent-value text, an empty text or
 * "[-]".
 */
#include "units/UnitLabelTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/SettingValueTexts.hpp"
#include "units/SignalUnit.hpp"
#include "units/TextEncodings.hpp"
#include "units/UserUnits.hpp"

#include <cwctype>

namespace k6120 {

// Gives the amplitude type, 1 to 3, that stands in when a label has no definite one; unset, type 3
// is used.
utils::Hook<int()> UserDefaultAmplitudeType;
// Chooses mA or mV in the offset label; unset, mV is used.
utils::Hook<bool()> IsDcInputInMa;
// From 2 upwards, tacho inputs are labelled with letters instead of numbers; unset, it counts as
// 1.
utils::Hook<int()> TachoLabelColumnCount;

namespace {

template <class R>
R Ask(const utils::Hook<R()>& hook, R fallback)
{
    // The function is fetched once, so the test and the call use the same one.
    const auto function = hook.Get();
    return function ? function() : fallback;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return text;
}

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    // The search resumes behind the inserted text, so a replacement is not searched again. The
    // searched text must not be empty, since that would match at every position.
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::wstring Reference3(double x)
{
    return FormatNumber(x, 3, true, true, true);
}

// These are the codes that GetDetectTypeText has words for; 0 is excluded because it stands for
// the user's default.
bool ValidAmplitudeType(int type) { return type >= 1 && type <= 3; }

}  // namespace

std::wstring UnitToText(const Unit* unit)
{
    if (unit == nullptr) {
        return std::wstring(AbsentValueText);
    }
    std::wstring text = unit->ToText();
    // A unit without any text shows as "-", so a label built from it never has an empty unit.
    if (text.empty()) {
        return L"-";
    }
    if (text.front() >= L'0' && text.front() <= L'9') {
        text.insert(text.begin(), L' ');  // keeps "1/s" apart from the number before it
    }
    return text;
}

void PrintUnitText(std::wstring& out, const Unit* unit)
{
    out = UnitToText(unit);
}

std::wstring GetUnitSymbolText(const int* unitId)
{
    // Works from a bare id, so there is no prefix and no "-" for an empty symbol.
    return unitId == nullptr ? std::wstring(AbsentValueText) : std::wstring(GetUnitInfo(*unitId).symbol);
}

std::wstring GetUnitLongName(const Unit* unit)
{
    if (unit == nullptr) {
        return std::wstring(AbsentValueText);
    }
    if (unit->IsNone()) {
        return {};
    }
    if (unit->IsUser()) {
        return UnitToText(unit);
    }
    const int id = unit->GetId();
    const int prefix = unit->GetPrefix();
    std::wstring name;
    if (prefix != PREFIX_NONE) {
        // The prefix and the name are checked separately against their text tables, so a bad
        // prefix still leaves the unit's name readable.
        name = prefix >= 0 && prefix < texts::PREFIX_NAME_COUNT ? texts::PrefixNames[prefix]
                                                                 : std::wstring(AbsentValueText);
    }
    name += id >= 0 && id < texts::UNIT_LONG_NAME_COUNT ? texts::UnitLongNames[id] : std::wstring(AbsentValueText);
    // Done after joining, on the translated text, so "^2" and "^3" in any language's names become
    // superscripts.
    ReplaceAll(name, L"^2", L"\u00B2");
    ReplaceAll(name, L"^3", L"\u00B3");
    return name;
}

std::wstring GetUnitChoiceText(const Unit* unit)
{
    const std::wstring name = GetUnitLongName(unit);
    const std::wstring symbol = UnitToText(unit);
    // A user unit has the same long name and symbol, and is shown once instead of as "text
    // [text]".
    return name == symbol ? name : platform::FormatWide(L"%s [%s]", name, symbol);
}

std::wstring UnitToListText(const Unit* unit) { return GetUnitChoiceText(unit); }

std::wstring GetDetectTypeText(const int* amplitudeType)
{
    if (amplitudeType == nullptr) {
        return std::wstring(AbsentValueText);
    }
    // Type 0 is resolved through the hook. A hook that itself returns 0 or another unknown code
    // ends in the default case.
    const int type = *amplitudeType == 0 ? Ask(UserDefaultAmplitudeType, 3) : *amplitudeType;
    switch (type) {
    case 1: return texts::MeasDlg.Detect0P;
    case 2: return texts::MeasDlg.DetectPP;
    case 3: return texts::MeasDlg.DetectRMS;
    default: return std::wstring(UnknownCodeText);
    }
}

std::wstring SignalUnitToText(const SignalUnit& signalUnit)
{
    const Unit& output = signalUnit.GetOutputUnit();
    // With an output unit the text is a ratio, such as "mV / g" for an output in mV and an input
    // in g; without one it is the signal's own unit.
    const bool plain = output.IsNone();
    std::wstring text = plain ? UnitToText(&signalUnit.GetUnit())
                              : platform::FormatWide(L"%s / %s", UnitToText(&output),
                                                     UnitToText(&signalUnit.GetInputUnit()));
    const int amplitudeType = signalUnit.GetAmplitudeType();
    // Type 0 adds nothing here, although GetDetectTypeText would turn it into the user's default.
    if (amplitudeType != 0) {
        text += L" " + GetDetectTypeText(&amplitudeType);
    }
    constexpr int SCALE_DB = 2;
    if (signalUnit.GetScaleKind() == SCALE_DB) {
        // The dB step comes last because it wraps all the text so far. Only a plain unit shows its
        // reference; a ratio gives just "dB (mV / g)".
        if (plain) {
            text += L" / " + Reference3(signalUnit.GetReference());
        }
        text = platform::FormatWide(L"dB (%s)", text);
    }
    return text;
}

std::wstring FormatUnitLabel(const Unit* unit, const int* amplitudeType, const int* scaleKind, bool hide, bool db,
                             bool showReference, const wchar_t* unitText)
{
    if (hide) {
        return {};
    }
    // A given text replaces the unit's own text, but the unit is still needed: without one, a
    // linear label is empty.
    std::wstring text = unitText != nullptr ? std::wstring(unitText) : std::wstring();
    if (unitText == nullptr && unit != nullptr) {
        text = UnitToText(unit);
    }
    constexpr int SCALE_DB = 2;
    // Either the flag or scale kind 2 selects dB. This is decided before the amplitude type, so dB
    // labels never show a detection word.
    if (db || (scaleKind != nullptr && *scaleKind == SCALE_DB)) {
        if (unit != nullptr && showReference) {
            return platform::FormatWide(L"dB (%s / %s)", text, Reference3(GetDbReference(*unit)));
        }
        return L"dB";
    }
    if (unit == nullptr) {
        return {};
    }
    if (amplitudeType == nullptr) {
        return text;
    }
    int type = *amplitudeType;
    // Unlike SignalUnitToText, this label always names a detection type: 0 or an unknown code
    // becomes the user's default, and an invalid default becomes 3. GetDetectTypeText therefore
    // never has to ask the hook again.
    if (!ValidAmplitudeType(type)) {
        type = Ask(UserDefaultAmplitudeType, 3);
        if (!ValidAmplitudeType(type)) {
            type = 3;
        }
    }
    return platform::FormatWide(L"%s %s", text, GetDetectTypeText(&type));
}

std::wstring FormatUnitAndDbReference(const Unit* unit)
{
    if (unit == nullptr) {
        return {};
    }
    return platform::FormatWide(L"%s / %s", UnitToText(unit), Reference3(GetDbReference(*unit)));
}

std::wstring FormatUnitWithDetect(const Unit* unit, const int* measDetect, const wchar_t* caption)
{
    if (unit == nullptr) {
        return {};
    }
    // The caption replaces the unit text, but a null unit gives an empty result even when there is
    // a caption.
    const std::wstring text = caption != nullptr ? std::wstring(caption) : UnitToText(unit);
    return measDetect == nullptr ? text : platform::FormatWide(L"%s %s", text, GetMeasDetectTypeText(measDetect));
}

std::wstring FormatLabelWithUnit(std::wstring_view caption, const Unit* unit)
{
    // Null is handled here because UnitToText would put the absent-value text between the
    // brackets.
    return unit == nullptr ? platform::FormatWide(L"%s [-]", caption)
                           : platform::FormatWide(L"%s [%s]", caption, UnitToText(unit));
}

std::wstring FormatTriggerLevelLabel(const Unit* unit)
{
    return FormatLabelWithUnit(texts::TrigDlg.TresholdLevel, unit);
}

std::wstring FormatTriggerLevelLabel(const wchar_t* unitText)
{
    const std::wstring& caption = texts::TrigDlg.TresholdLevel;
    return unitText == nullptr ? platform::FormatWide(L"%s [-]", caption)
                               : platform::FormatWide(L"%s [%s]", caption, std::wstring(unitText));
}

std::wstring FormatOffsetLabel()
{
    return platform::FormatWide(Ask(IsDcInputInMa, false) ? L"%s [mA]" : L"%s [mV]", texts::SensorDlg.Offset);
}

std::wstring FormatPowerFrequencyLabel(std::wstring_view unitText)
{
    // This label has no blank before the bracket, unlike the other unit labels here.
    return platform::FormatWide(L"%s[%s]", texts::GlobalDlg.PowerFrequency, unitText);
}

std::wstring FormatPowerFrequencyLabel()
{
    return FormatPowerFrequencyLabel(GetFrequencyUnitText());
}

std::wstring GetUnitCaption()
{
    return texts::SensorDlg.Unit;
}

std::wstring FormatWithParenthesis(std::wstring_view text, std::wstring_view second)
{
    return std::wstring(text) + L" (" + std::wstring(second) + L")";
}

std::wstring FormatSpeedRatio(bool frequencyWord, std::wstring_view text)
{
    // The caption word is lowered as a whole, so "Speed" becomes "speed / " followed by the text.
    return platform::FormatWide(L"%s / %s", Lower(frequencyWord ? texts::MeasDlg.Frequency : texts::Common.Speed),
                                text);
}

std::wstring FormatSpeedRatio(bool frequencyWord, const int* divisor)
{
    if (divisor == nullptr) {
        return std::wstring(AbsentValueText);
    }
    return platform::FormatWide(L"%s / %d", Lower(frequencyWord ? texts::MeasDlg.Frequency : texts::Common.Speed),
                                *divisor);
}

std::wstring GetQuantityText(int quantity)
{
    const auto& c = texts::Common;
    // The case numbers are the values of UnitQuantity. Codes without a case, such as 21, give the
    // unknown-code text.
    switch (quantity) {
    case 0:
    case 1: return L"-";
    case 2: return c.DisplacementLength;
    case 3: return c.Velocity;
    case 4: return c.Acceleration;
    case 5: return c.Temperature;
    case 6: return c.Voltage;
    case 7: return c.Speed;
    case 8: return c.Mass;
    case 9: return c.Time;
    case 10: return c.Pressure;
    case 11: return c.Force;
    case 12: return c.Power;
    case 13: return c.Current;
    case 14: return c.Angle;
    case 15: return L"%";  // the percent quantity has no registered word
    case 16: return c.Area;
    case 17: return c.Volume;
    case 18: return c.VolumetricFlow;
    case 19: return c.Torque;
    case 20: return c.Energy;
    case 22: return texts::Balancer.Unbalance;
    default: return std::wstring(UnknownCodeText);
    }
}

std::wstring FormatSensorName(const char* utf8Name, int axisKind)
{
    std::wstring name = utf8Name == nullptr ? std::wstring() : Utf8ToCString(utf8Name);
    // Kinds outside 1 to 5 add no axis, and an empty name stays empty, which
    // FormatSensorNameOrUndef relies on.
    if (name.empty() || axisKind < 1 || axisKind > 5) {
        return name;
    }
    static constexpr wchar_t LETTERS[] = L"ABXYZ";
    name += L' ';
    // Kinds 3 to 5 are the axes X, Y and Z. The name "S1" with kind 4 becomes "S1 triax Y", while
    // "Triax S1" becomes "Triax S1 Y" because the word is already there in some spelling of upper
    // and lower case.
    if (axisKind >= 3 && Lower(name).find(L"triax") == std::wstring::npos) {
        name += L"triax ";
    }
    name += LETTERS[axisKind - 1];
    return name;
}

std::wstring FormatSensorNameOrUndef(const char* utf8Name, int axisKind)
{
    std::wstring name = FormatSensorName(utf8Name, axisKind);
    return name.empty() ? texts::MeasDlg.undef : name;
}

std::wstring FormatTachoInputLabel(int index)
{
    const int offset = globals.modulOffset;
    const std::wstring& caption = texts::MenuSensors.TachoExternal;
    // With offset 0 and index 1 the label ends in 2 in the numbered form and in B in the lettered
    // one.
    if (Ask(TachoLabelColumnCount, 1) < 2) {
        return platform::FormatWide(L"%s %d", caption, offset + index + 1);
    }
    return caption + L" " + static_cast<wchar_t>(L'A' + offset + index);
}

std::wstring FormatTachoChannelNumber(const int* index, int width)
{
    if (index == nullptr) {
        return std::wstring(AbsentValueText);
    }
    // The number is padded with zeros to the width: offset 0, index 4 and width 2 give "05".
    return platform::FormatWide(L"%0*d", width, globals.modulOffset + *index + 1);
}

}  // namespace k6120
