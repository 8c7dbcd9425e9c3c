/*
 * Builds the display texts for measuring channels, channel status and sensor settings from the
 * text catalogue, the unit texts and the configured module offset. Channel and module indices come
 * in counted from zero and are shown counted from one, running on across modules. The AC and DC
 * label functions share Label, Tag and Name, which add a module letter once a module count reaches
 * two. Pointer arguments may be null in many of the functions, which then mostly give the
 * absent-value text.
 */
#include "units/ChannelTexts.hpp"

#include "buffers/BlockHeader.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UnitsServices.hpp"
#include "units/ValueTexts.hpp"

namespace k6120 {

// Read through AcModuleCount on every call; while no function is set, one module is assumed and
// the AC texts carry no letter.
utils::Hook<int()> InputModuleCount;

namespace {

constexpr int AC_PER_MODULE = 4;
constexpr int BINARY_PER_MODULE = 8;
// FormatDcGapChannel tests for this before forming a number, since with a zero offset it would
// otherwise print as channel 256.
constexpr std::uint8_t NO_DC_GAP_CHANNEL = 255;

// Several bits share one text here and in STATUS_ICP, so a mask is tested for any common bit, not
// for equality.
constexpr std::uint32_t STATUS_OVERLOAD = 0x01 | 0x02 | 0x10;
constexpr std::uint32_t STATUS_ICP = 0x04 | 0x08 | 0x20;
constexpr std::uint32_t STATUS_LOW_SPEED = 0x80;
constexpr std::uint32_t STATUS_HIGH_SPEED = 0x100;
constexpr std::uint32_t STATUS_UNSTABLE_AMPLITUDE = 0x200;
constexpr std::uint32_t STATUS_UNSTABLE_PHASE = 0x400;
constexpr std::uint32_t STATUS_UNSTABLE_SPEED = 0x800;
constexpr std::uint32_t STATUS_LINE_FREQUENCY = 0x1000;
constexpr std::uint32_t STATUS_UNSTABLE_LINE_FREQUENCY = 0x4000;

std::wstring Absent() { return std::wstring(AbsentValueText); }

int Ask(const utils::Hook<int()>& hook, int fallback)
{
    // The function is fetched once, so the one tested is also the one called.
    const auto function = hook.Get();
    return function ? function() : fallback;
}

// The offset comes from the configuration file; numbers are formed in 64 bits so that a wild
// value gives a wild number rather than an overflow.
long long ModuleOffset() { return globals.modulOffset; }
int AcModuleCount() { return Ask(InputModuleCount, 1); }
// The DC count comes from a different hook than the AC count, so DC texts can show a module letter
// while AC texts do not, and the reverse.
int DcModuleCount() { return Ask(TachoLabelColumnCount, 1); }

// Letters beyond 'Z' (an offset past 25 modules) show as '?'.
wchar_t ModuleLetter(long long module)
{
    // Module 1 with an offset of 2 gives index 3 and so 'D'; a negative index also gives '?'.
    const long long index = module + ModuleOffset();
    return index >= 0 && index < 26 ? static_cast<wchar_t>(L'A' + index) : L'?';
}

long long ChannelNumber(int channel, int module, int perModule)
{
    // With no offset, channel 2 of module 1 at four per module gives 1 * 4 + 2 + 1 = 7.
    // ModuleOffset returns 64 bits, which widens the whole sum.
    return (module + ModuleOffset()) * perModule + channel + 1;
}

// For channel 2 of module 1 without an offset the word is followed by "7" when there is one
// module, and by " B7" when there are more. DC labels come through here too, so they also count
// AC_PER_MODULE channels to a module.
std::wstring Label(const std::wstring& word, int channel, int module, int modules)
{
    const long long number = ChannelNumber(channel, module, AC_PER_MODULE);
    if (modules < 2) {
        return platform::FormatWide(L"%s%lld", word, number);
    }
    return platform::FormatWide(L"%s %c%lld", word, ModuleLetter(module), number);
}

// The same number and letter as Label but without the word: "7" or "B7".
std::wstring Tag(int channel, int module, int modules)
{
    const long long number = ChannelNumber(channel, module, AC_PER_MODULE);
    if (modules < 2) {
        return platform::FormatWide(L"%lld", number);
    }
    return platform::FormatWide(L"%c%lld", ModuleLetter(module), number);
}

std::wstring Name(const std::wstring& word, int channel, int modules)
{
    // Here the channel already runs across modules, so the module is found by division: channel 5
    // without an offset is number 6 in module 5 / 4 = 1, shown as "B6". Unlike Label, the form for
    // one module also has a space after the word.
    const long long number = channel + AC_PER_MODULE * ModuleOffset() + 1;
    if (modules < 2) {
        return platform::FormatWide(L"%s %lld", word, number);
    }
    return platform::FormatWide(L"%s %c%lld", word, ModuleLetter(channel / AC_PER_MODULE), number);
}

// A stored channel byte is the module × per-module count + the channel in the module.
std::wstring Number(const std::uint8_t* channel, int perModule, int width)
{
    if (channel == nullptr) {
        return Absent();
    }
    // The byte already contains the module, so only the offset is added: byte 5 with an offset of
    // 1 and four per module gives 4 + 5 + 1 = 10, and a width of 3 pads it to "010".
    const long long number = ModuleOffset() * perModule + *channel + 1;
    return platform::FormatWide(L"%0*lld", width, number);
}

std::wstring PhaseCaption(int index) { return platform::FormatWide(L"%s %d", texts::MCADlg.Phase, index); }

// The density and min/max kinds describe the kind they evaluate.
int Kind(const DataCellTypeParam& record) { return record.GetEffectiveKind(); }

// Both ends count as valid. A NaN fails the comparisons and is treated as an undefined position.
bool InRange(float degrees) { return degrees >= -360.0f && degrees <= 360.0f; }

// The status texts from the speed bits on, shared by the error and block forms.
std::wstring SpeedIcpOverload(std::uint32_t status)
{
    // The order is the priority, as only the first match is shown: 0x104 has a high speed bit and
    // an ICP bit and gives the high speed text. Without a match the text is empty.
    if ((status & STATUS_HIGH_SPEED) != 0) {
        return texts::Error.HiSpeed;
    }
    if ((status & STATUS_ICP) != 0) {
        return texts::Error.Icp;
    }
    if ((status & STATUS_OVERLOAD) != 0) {
        return texts::Error.Overload;
    }
    return {};
}

// A null unit gives an empty text, not a dash.
std::wstring UnitTextOrNull(const Unit* unit) { return unit == nullptr ? std::wstring() : UnitToText(unit); }

std::wstring SensitivityHeader(const wchar_t* perWhat, const wchar_t* unitText)
{
    // Null and empty unit texts are treated alike and show as "-", so the bracket always has
    // something after the slash.
    const bool none = unitText == nullptr || *unitText == L'\0';
    return platform::FormatWide(L"%s [%s / %s]", texts::SensorDlg.Sensitivity, perWhat,
                                none ? std::wstring(L"-") : std::wstring(unitText));
}

}  // namespace

std::wstring FormatDividedQuantity(const std::uint8_t* shift, bool speed)
{
    if (shift == nullptr) {
        return Absent();
    }
    // The byte comes from a stored record; shifting by more than the int holds is undefined.
    if (*shift > DIVIDED_QUANTITY_MAX_SHIFT) {
        return std::wstring(UnknownCodeText);
    }
    // The byte holds a power of two on top of four: 0 gives 4, 1 gives 8 and 2 gives 16.
    // FormatSpeedRatio takes the opposite sense of the speed flag.
    const int divisor = 4 << *shift;
    return FormatSpeedRatio(!speed, &divisor);
}

std::wstring GetAcChannelLabel(int channel, int module)
{
    return Label(texts::MenuSensors.Ac, channel, module, AcModuleCount());
}

std::wstring GetAcChannelTag(int channel, int module) { return Tag(channel, module, AcModuleCount()); }

std::wstring GetDcChannelLabel(int channel, int module)
{
    return Label(texts::MenuSensors.Dc, channel, module, DcModuleCount());
}

std::wstring GetDcChannelTag(int channel, int module) { return Tag(channel, module, DcModuleCount()); }

std::wstring GetChannelName(int channel) { return Name(texts::MenuSensors.Ac, channel, AcModuleCount()); }

std::wstring GetDcChannelName(int channel) { return Name(texts::MenuSensors.Dc, channel, DcModuleCount()); }

// The letter is given even when there is only one module, unlike in the channel labels.
std::wstring GetBoardLetterText(const std::uint16_t* module)
{
    return module == nullptr ? Absent() : std::wstring(1, ModuleLetter(*module));
}

void GetAcChannelLabel(std::wstring& out, int channel, int module) { out = GetAcChannelLabel(channel, module); }
void GetAcChannelTag(std::wstring& out, int channel, int module) { out = GetAcChannelTag(channel, module); }
void GetDcChannelLabel(std::wstring& out, int channel, int module) { out = GetDcChannelLabel(channel, module); }
void GetDcChannelTag(std::wstring& out, int channel, int module) { out = GetDcChannelTag(channel, module); }
void GetChannelName(std::wstring& out, int channel) { out = GetChannelName(channel); }
void GetDcChannelName(std::wstring& out, int channel) { out = GetDcChannelName(channel); }

std::wstring FormatChannelNumber(const std::uint8_t* channel, int width)
{
    return Number(channel, AC_PER_MODULE, width);
}

std::wstring FormatBinaryChannelNumber(const std::uint8_t* channel, int width)
{
    return Number(channel, BINARY_PER_MODULE, width);
}

std::wstring FormatKindChannelNumber(const std::uint8_t* channel, int measKind, int width)
{
    // The kind decides how many channels an offset module stands for: with an offset of 2, byte 0
    // shows as 17 for a binary input, 3 for speed and 9 in the default case. An infrared
    // temperature has no channel number, so its byte is not looked at.
    switch (measKind) {
    case DATA_TYPE_BINARY_INPUT: return Number(channel, BINARY_PER_MODULE, width);
    case DATA_TYPE_SPEED: return Number(channel, 1, width);
    case DATA_TYPE_IR_TEMPERATURE: return Absent();
    default: return Number(channel, AC_PER_MODULE, width);
    }
}

std::wstring FormatDcGapChannel(const std::uint8_t* channel)
{
    if (channel != nullptr && *channel == NO_DC_GAP_CHANNEL) {
        return texts::SensorDlg.DcGapChannelUndef;
    }
    // A null pointer also ends up here and becomes the absent-value text.
    return FormatChannelNumber(channel, 1);
}

std::wstring FormatChannelOrOff(const int* channel)
{
    if (channel == nullptr) {
        return Absent();
    }
    // Tested before the mask below, since -1 & 0xFF is 255 and would look like a real channel.
    if (*channel < 0) {
        return texts::Common.off;
    }
    // Only the low byte names the channel: 0x0105 is taken as 5 and shows as 6 without an offset.
    const auto lowByte = static_cast<std::uint8_t>(*channel & 0xFF);
    return FormatChannelNumber(&lowByte, 1);
}

std::wstring FormatChannelsText(const DataCellTypeParam& record, int width, std::wstring_view separator)
{
    const std::uint8_t* first = record.GetChannelConst();
    // A record without a first channel gives an empty text, not the absent-value text that a null
    // pointer gives in the number functions.
    if (first == nullptr) {
        return {};
    }
    const int kind = Kind(record);
    std::wstring text = FormatKindChannelNumber(first, kind, width);
    // The second channel is optional. With bytes 0 and 1, no offset, width 1, a default kind and
    // "/" as separator the result is "1/2"; without a second channel it is "1".
    if (const std::uint8_t* second = record.GetChannel2Const(); second != nullptr) {
        text += separator;
        text += FormatKindChannelNumber(second, kind, width);
    }
    return text;
}

std::wstring GetFirstChannelCaption(const DataCellTypeParam& record)
{
    const auto& dlg = texts::MeasDlg;
    switch (Kind(record)) {
    case 3: case 5: case 8: case 16: case 17: case 24: case 28: case 33: return dlg.ChannelA;
    // These kinds need the caption with the letter only when the record holds a full spectrum.
    case 4: case 54: case 29: return record.IsFullSpectrum() ? dlg.ChannelA : dlg.Channel;
    case 11: return dlg.FrespInput;
    case 32: return PhaseCaption(1);
    default: return dlg.Channel;
    }
}

// Pairs with GetFirstChannelCaption: kind 11 names input and output, kind 32 numbers the phases.
// The kind is not checked for having a second channel, so the caller asks only when there is one.
std::wstring GetSecondChannelCaption(const DataCellTypeParam& record)
{
    switch (Kind(record)) {
    case 11: return texts::MeasDlg.FrespOutput;
    case 32: return PhaseCaption(2);
    default: return texts::MeasDlg.ChannelB;
    }
}

void GetThirdChannelCaption(std::wstring& out, const DataCellTypeParam& record)
{
    // For other kinds out keeps what the caller had in it; the returning overload starts from an
    // empty string and so returns that.
    if (Kind(record) == DATA_TYPE_MCSA) {
        out = PhaseCaption(3);
    }
}

std::wstring GetThirdChannelCaption(const DataCellTypeParam& record)
{
    std::wstring out;
    GetThirdChannelCaption(out, record);
    return out;
}

std::wstring GetChannelStatusText(std::uint32_t status)
{
    if (status == 0) {
        return {};
    }
    const auto& e = texts::Error;
    // The table order is the priority, and it differs from SpeedIcpOverload: 0x104 gives the ICP
    // text here but the high speed text there. Moving a row changes which text is shown when
    // several bits are set.
    const std::pair<std::uint32_t, const std::wstring*> order[] = {
        {STATUS_ICP, &e.Icp},
        {STATUS_OVERLOAD, &e.Overload},
        {STATUS_HIGH_SPEED, &e.HiSpeed},
        {STATUS_LOW_SPEED, &e.LoSpeed},
        {STATUS_LINE_FREQUENCY, &e.LineFreqError},
        {STATUS_UNSTABLE_LINE_FREQUENCY, &e.UnstableLineFreq},
        {STATUS_UNSTABLE_AMPLITUDE, &e.UnstableAmplitude},
        {STATUS_UNSTABLE_PHASE, &e.UnstablePhase},
        {STATUS_UNSTABLE_SPEED, &e.UnstableSpeed},
    };
    for (const auto& [bits, text] : order) {
        if ((status & bits) != 0) {
            return *text;
        }
    }
    // Bits are set but no row knows them, as with 0x2000; a zero status has already returned an
    // empty text.
    return Absent();
}

void GetStatusErrorText(std::wstring& out, std::uint32_t status)
{
    // With the low speed bit set out is left as it was, so a text the caller put there survives.
    // In the other cases it is replaced, also by an empty text when no error bit matches.
    if ((status & STATUS_LOW_SPEED) != 0) {
        return;
    }
    out = SpeedIcpOverload(status);
}

std::wstring GetStatusErrorText(std::uint32_t status)
{
    std::wstring out;
    GetStatusErrorText(out, status);
    return out;
}

std::wstring GetBlockStatusText(const BlockHeader* block)
{
    if (block == nullptr) {
        return Absent();
    }
    // Low speed outranks the other bits here, and the block's measured speed then tells a shaft
    // that turns too slowly from one with no speed at all.
    if ((block->status & STATUS_LOW_SPEED) != 0) {
        return block->speed > 0.0 ? texts::Error.LoSpeed : texts::Error.NoSpeed;
    }
    return SpeedIcpOverload(block->status);
}

// A sensor for which IsSorbit holds is described by serial number, axis and sensitivity in g / g,
// others by sensitivity in mV per unit, ICP state and angle. The short form keeps serial number
// and axis, or the sensitivity alone.
std::wstring FormatSensorSummary(const SensorSettings& sensor, const SensorSettings* other, bool shortForm)
{
    if (sensor.IsSorbit()) {
        std::uint32_t serial = sensor.sourceSn;
        // Zero means no serial number. Only the number is borrowed from the other sensor; axis and
        // sensitivity still come from this one.
        if (serial == 0 && other != nullptr) {
            serial = other->sourceSn;
        }
        const std::wstring serialText = serial != 0 ? std::to_wstring(serial) : texts::SensorDlg.undefinedsn;
        std::wstring text = texts::SensorDlg.wireless + L", " + serialText + L", " +
                            GetSensorAxisText(static_cast<int>(sensor.sourceChannel));
        if (!shortForm) {
            text += L", " + FormatNumber5(sensor.sourceSensitivity) + L" g / g";
        }
        return text;
    }
    const Unit unit = sensor.GetUnit();
    std::wstring text = FormatNumber5(sensor.GetSensitivity()) + L" mV / " + UnitToText(&unit);
    if (!shortForm) {
        text += L", " + texts::SensorDlg.Icp + L" " + (sensor.GetIcp() ? texts::Common.on : texts::Common.off);
        // Without this test an undefined angle would add the undefined-position text followed by a
        // degree sign.
        if (InRange(sensor.GetAngle())) {
            text += L", " + FormatSensorPosition(sensor.GetAngle()) + L"\u00B0";
        }
    }
    return text;
}

std::wstring FormatSensitivity(const DcSensorSettings* sensitivity, bool noPosition)
{
    if (sensitivity == nullptr) {
        return Absent();
    }
    std::wstring text = FormatNumber5(sensitivity->sensitivity) + L" mV / " + UnitToText(&sensitivity->unit) + L", " +
                        FormatNumber5(sensitivity->offset) + L" mV";
    // The position is left out when the caller asks for that, and also when the angle is outside
    // -360 to 360.
    if (!noPosition && InRange(sensitivity->angle)) {
        text += L", " + FormatSensorPosition(sensitivity->angle) + L"\u00B0";
    }
    return text;
}

std::wstring FormatSensitivityHeader(const wchar_t* unitText) { return SensitivityHeader(L"mV", unitText); }

std::wstring FormatSensitivityHeader(const Unit* unit)
{
    // The temporary string lives until the end of this full expression, so the pointer stays valid
    // during the call; it must not be kept in a variable first.
    return FormatSensitivityHeader(unit == nullptr ? nullptr : UnitToText(unit).c_str());
}

std::wstring FormatDcSensitivityHeader(const wchar_t* unitText)
{
    // The hook is asked on each call, so the header follows a change of input type. Without a
    // function the unit is mV.
    const auto inMa = IsDcInputInMa.Get();
    return SensitivityHeader(inMa && inMa() ? L"mA" : L"mV", unitText);
}

std::wstring FormatDcSensitivityHeader(const Unit* unit)
{
    return FormatDcSensitivityHeader(unit == nullptr ? nullptr : UnitToText(unit).c_str());
}

std::wstring FormatSensitivityRatioHeader(const wchar_t* numerator, const wchar_t* denominator)
{
    auto orDash = [](const wchar_t* text) {
        return text == nullptr || *text == L'\0' ? std::wstring(L"-") : std::wstring(text);
    };
    return platform::FormatWide(L"%s [%s / %s]", texts::SensorDlg.Sensitivity, orDash(numerator),
                                orDash(denominator));
}

std::wstring FormatSensitivityRatioHeader(const Unit* numerator, const Unit* denominator)
{
    // A missing unit leaves its place empty here, while the overload for texts writes "-".
    return platform::FormatWide(L"%s [%s / %s]", texts::SensorDlg.Sensitivity, UnitTextOrNull(numerator),
                                UnitTextOrNull(denominator));
}

std::wstring FormatSensorPosition(float degrees)
{
    if (!InRange(degrees)) {
        return texts::SensorDlg.PositionUndef;
    }
    return FormatNumber(degrees, ReadDisplaySettings().precisionParams, true, true, true);
}

std::wstring FormatSensorPosition(const float* degrees)
{
    return degrees == nullptr ? Absent() : FormatSensorPosition(*degrees);
}

std::wstring GetPositionLabel() { return texts::SensorDlg.Position; }

std::wstring GetDcGapChannelLabel() { return texts::SensorDlg.DcGapChannel; }

std::wstring GetSensorAxisText(int axis)
{
    // The numbering runs backwards through the axes, from 0 for Z to 2 for X.
    switch (axis) {
    case 0: return L"Z";
    case 1: return L"Y";
    case 2: return L"X";
    default: return std::wstring(UnknownCodeText);
    }
}

std::wstring GetSensorAxisText(const int* axis) { return axis == nullptr ? Absent() : GetSensorAxisText(*axis); }

// The escapes are raised capital letters, AR against the rotation and WR with it;
// GetAngleUnitMarkPlain writes the same pairs in ordinary lower-case letters.
std::wstring GetAngleMark(bool againstRotation) { return againstRotation ? L"\u1D2C\u1D3F" : L"\u1D42\u1D3F"; }

std::wstring GetAngleUnitMark(bool againstRotation) { return L"\u00B0" + GetAngleMark(againstRotation); }

std::wstring GetAngleUnitMarkPlain(bool againstRotation) { return againstRotation ? L"\u00B0ar" : L"\u00B0wr"; }

std::wstring GetAngleCountingText(const std::uint8_t* againstRotation)
{
    if (againstRotation == nullptr) {
        return Absent();
    }
    // Any byte other than zero counts as against the rotation, and the same flag picks both the
    // word and the mark in brackets.
    const bool against = *againstRotation != 0;
    const std::wstring& word = against ? texts::GlobalDlg.againstrotation : texts::GlobalDlg.withrotation;
    return word + L" (" + GetAngleUnitMark(against) + L")";
}

}  // namespace k6120
