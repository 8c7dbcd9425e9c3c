/*
 * Turns numeric setting ids into display texts: a row's caption, the value a measurement holds,
 * and the lowest and highest value the device limits allow. Measurement rows and record rows have
 * separate switches over their ids, and the measurement's effective kind decides several captions
 * and limits. Small helpers map a null field to AbsentValueText, while an id a switch does not
 * list ends in UnknownCodeText. MakeSettingsFieldTexts bundles name, minimum and upper limit as
 * callbacks for the finding messages; record findings are turned into messages here directly.
 * Nothing is cached, so unit labels and precision are fetched whenever a text is built.
 */
#include "units/SettingsFieldTexts.hpp"

#include "params/LimitValue.hpp"
#include "params/MeasLimits.hpp"
#include "platform/Format.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/RecordSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/CodeTexts.hpp"
#include "units/DateText.hpp"
#include "units/KindTexts.hpp"
#include "units/NumberText.hpp"
#include "units/SettingValueTexts.hpp"
#include "units/SettingsErrorTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace k6120 {

namespace {

// For a field or limit that does not exist here; Unknown() is for an id or code that a switch does
// not list. Keep the two apart when adding cases.
std::wstring FieldTextAbsent() { return std::wstring(AbsentValueText); }
std::wstring Unknown() { return std::wstring(UnknownCodeText); }

// The unit label is fetched on each call, so a caption must be rebuilt after the frequency unit
// changes.
std::wstring WithUnit(const std::wstring& caption)
{
    return platform::FormatWide(L"%s [%s]", caption, GetFrequencyUnitText());
}

// The unit is fixed, unlike in WithUnit. Limits shown beside these captions must therefore be in
// milliseconds, which is why FormatUpperLimitText multiplies the block duration by 1000.
std::wstring WithMs(const std::wstring& caption) { return platform::FormatWide(L"%s [ms]", caption); }

// Widening to long long lets one format string serve integer fields of different widths and
// signedness. A null pointer means the record has no such field.
template <class T>
std::wstring IntText(const T* x)
{
    return x == nullptr ? FieldTextAbsent() : platform::FormatWide(L"%lld", static_cast<long long>(*x));
}

std::wstring IntText(long long x) { return platform::FormatWide(L"%lld", x); }

// Switches shown as yes/no or on/off through their byte forms.
std::wstring YesNo(const bool* flag)
{
    if (flag == nullptr) {
        return FieldTextAbsent();
    }
    // The text function takes a pointer to a byte, so the bool becomes exactly 1 or 0 in a local
    // that lives until the call returns.
    const std::uint8_t byte = *flag ? 1 : 0;
    return GetYesNoText(&byte);
}

std::wstring OnOff(const bool* flag)
{
    if (flag == nullptr) {
        return FieldTextAbsent();
    }
    const std::uint8_t byte = *flag ? 1 : 0;
    return GetOnOffText(&byte);
}

// Passing true prints a frequency of 0 as a number, so a limit of 0 Hz does not read as "none".
std::wstring Frequency(double hz) { return FormatBandFrequency(hz, true); }

// Three outcomes: null is a field the record lacks, 0 is a bar count that was not defined, and
// other values print as a number. The limit texts of row 52 pass through here too, so a limit of 0
// also shows the undefined text.
std::wstring RotorBars(const std::uint16_t* bars)
{
    if (bars == nullptr) {
        return FieldTextAbsent();
    }
    return *bars == 0 ? texts::MeasDlg.undef : IntText(static_cast<long long>(*bars));
}

// Both ends are included: InRange(kind, 12, 14) accepts 12, 13 and 14.
bool InRange(int kind, int low, int high) { return kind >= low && kind <= high; }
bool IsOneOf(int kind, std::initializer_list<int> kinds)
{
    for (const int k : kinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

// Captions and limits go by the effective kind. The value texts of rows 1 and 2 read dataType and
// baseDataType directly instead, because they show what the record stores.
int Kind(const DataCellTypeParam& record) { return record.GetEffectiveKind(); }

// The row caption of the duration: seconds are shown when the duration needs them.
std::wstring DurationCaption(const DataCellTypeParam& record)
{
    const std::uint32_t* duration = record.GetDurationSecondsConst();
    // A missing duration counts as 0, which takes the form with seconds whenever minDuration is
    // above 0.
    const std::uint32_t d = duration != nullptr ? *duration : 0;
    // These are the global limits, not the ones handed to MakeSettingsFieldTexts, so the caption
    // does not depend on that argument.
    const MeasLimits& limits = GetMeasLimits();
    const auto& c = texts::Common;
    // With limits of, say, 60 and 3600 seconds, 30 is below the minimum and 90 leaves a remainder
    // of 30, so both show seconds; 120 is a whole number of minutes and does not. From maxDuration
    // upwards the remainder is ignored and the shorter form is used.
    if (d < limits.minDuration || (d % 60 != 0 && d < limits.maxDuration)) {
        // Each shortcut is passed twice to double the letter: h, m and s give "[hh:mm:ss]".
        return platform::FormatWide(L"%s [%s%s:%s%s:%s%s]", texts::MeasDlg.Duration, c.hourShortcut, c.hourShortcut,
                                    c.minuteShortcut, c.minuteShortcut, c.secondShortcut, c.secondShortcut);
    }
    return platform::FormatWide(L"%s [%s%s:%s%s]", texts::MeasDlg.Duration, c.hourShortcut, c.hourShortcut,
                                c.minuteShortcut, c.minuteShortcut);
}

std::wstring BandsPerIntervalCaption(const DataCellTypeParam& record)
{
    const auto& dlg = texts::MeasDlg;
    // An interval of 2 is an octave and 10 a decade. A null interval or another ratio falls
    // through to the general caption.
    const DensityInterval* interval = record.GetDensityIntervalConst();
    if (interval != nullptr && *interval == 2) {
        return dlg.BandsPerOctave;
    }
    if (interval != nullptr && *interval == 10) {
        return dlg.BandsPerDecade;
    }
    return dlg.BandsPerInterval;
}

std::wstring ChannelValue(const std::uint8_t* channel, const DataCellTypeParam& record)
{
    return FormatKindChannelNumber(channel, Kind(record), 1);
}

std::wstring CenterFrequencyValue(const DataCellTypeParam& record)
{
    // The stored centre is tested first even for a zoom record, so a null centre gives
    // AbsentValueText before GetZoomCenter is asked. With a centre present, zoom records show the
    // zoom centre and others the stored one.
    const float* center = record.GetCenterFreqConst();
    if (center == nullptr) {
        return FieldTextAbsent();
    }
    return Frequency(record.IsZoom() ? record.GetZoomCenter() : static_cast<double>(*center));
}

std::wstring HarmonicRange(const DataCellTypeParam& record)
{
    const OrdersParam* orders = record.GetOrdersConst();
    if (orders == nullptr) {
        return FieldTextAbsent();
    }
    // The formatter wants a pointer to int, so maxOrder is copied into a local whose address can
    // be passed.
    const int count = orders->maxOrder;
    return FormatHarmonicRange(&orders->halfOrder, &count);
}

// The minimum of a band frequency row for the record's kind; null when the kind has none.
const float* BandMinimum(int id, int kind, const MeasLimits& limits)
{
    // The result points into limits and is valid only as long as that object. For example, row 11
    // gives minBandFmin for kind 3, minVfdBandFmin for kind 53 and null for kind 9, which
    // BandLimit turns into AbsentValueText. The kind lists match those of BandMaximum; change both
    // together, or a row will show one bound without the other.
    switch (id) {
    case 11:
        if (InRange(kind, 1, 4) || IsOneOf(kind, {17, 22, 33})) {
            return &limits.minBandFmin;
        }
        return kind == 53 || kind == 54 ? &limits.minVfdBandFmin : nullptr;
    case 12: return kind == 7 || kind == 8 ? &limits.minTolvekFmin : nullptr;
    case 13: return InRange(kind, 12, 14) ? &limits.minDemodFmin : nullptr;
    case 14: return InRange(kind, 12, 14) ? &limits.minDemodBandFmin : nullptr;
    case 15: return IsOneOf(kind, {1, 2, 3, 17, 33}) ? &limits.minFmax : nullptr;
    case 16: return InRange(kind, 12, 14) ? &limits.minDemodFmax : nullptr;
    default: return nullptr;  // 17: the ranges are a list with no minimum of its own
    }
}

// The maximum of a band frequency row for the record's kind; null when the kind has none.
const float* BandMaximum(int id, int kind, const MeasLimits& limits)
{
    // Same kinds per row as in BandMinimum, and the same lifetime rule for the returned pointer.
    switch (id) {
    case 11:
        if (InRange(kind, 1, 4) || IsOneOf(kind, {17, 22, 33})) {
            return &limits.maxBandFmin;
        }
        return kind == 53 || kind == 54 ? &limits.maxVfdBandFmin : nullptr;
    // This row has a minimum of its own but shares maxBandFmin with row 11.
    case 12: return kind == 7 || kind == 8 ? &limits.maxBandFmin : nullptr;
    case 13: return InRange(kind, 12, 14) ? &limits.maxDemodFmin : nullptr;
    case 14: return InRange(kind, 12, 14) ? &limits.maxDemodBandFmin : nullptr;
    case 15: return IsOneOf(kind, {1, 2, 3, 17, 33}) ? &limits.maxFmax : nullptr;
    case 16: return InRange(kind, 12, 14) ? &limits.maxDemodFmax : nullptr;
    default: return nullptr;
    }
}

std::wstring BandLimit(const float* value) { return value == nullptr ? FieldTextAbsent() : Frequency(*value); }

// The highest channel the device offers the kind, numbered as the kind numbers its channels.
// Kinds without a channel count show the first channel rather than a wrapped byte.
std::wstring HighestChannel(const DataCellTypeParam& record, const MeasLimits& limits)
{
    const int kind = Kind(record);
    const int count = limits.GetChannelCount(kind);
    // Channels are stored from zero, so a count of 4 gives 3 as the highest. Without the test, a
    // count of 0 would become -1 and, masked to a byte, 255.
    const auto highest = static_cast<std::uint8_t>(count > 0 ? (count - 1) & 0xFF : 0);
    return FormatKindChannelNumber(&highest, kind, 1);
}

std::wstring PrintParamNumber(double x)
{
    // Precision comes from the display settings at the time of the call, so limits printed here
    // follow the user's choice for parameters.
    return FormatNumber(x, ReadDisplaySettings().precisionParams, true, true, true);
}

// The value of a recorded bound whatever its stored type.
bool LimitAsFloat(const LimitValue& limit, float& out)
{
    // Each cast matches exactly one stored type, so a bound recorded with another type returns
    // false and leaves out untouched; a new LimitValueTempl type needs its own branch. Conversion
    // to float can round: integers above 16777216 are no longer all exact.
    if (const auto* f = dynamic_cast<const LimitValueTempl<float>*>(&limit)) {
        out = f->GetValue();
    } else if (const auto* d = dynamic_cast<const LimitValueTempl<double>*>(&limit)) {
        out = static_cast<float>(d->GetValue());
    } else if (const auto* i = dynamic_cast<const LimitValueTempl<int>*>(&limit)) {
        out = static_cast<float>(i->GetValue());
    } else if (const auto* u = dynamic_cast<const LimitValueTempl<unsigned>*>(&limit)) {
        out = static_cast<float>(u->GetValue());
    } else if (const auto* s = dynamic_cast<const LimitValueTempl<unsigned short>*>(&limit)) {
        out = static_cast<float>(s->GetValue());
    } else {
        return false;
    }
    return true;
}

}  // namespace

SettingsFieldTexts MakeSettingsFieldTexts(const DataCellTypeParam& record, const MeasLimits* limits)
{
    // The callbacks do their work when called, not here, so they show the record as it is at that
    // moment.
    SettingsFieldTexts fields;
    fields.name = [&record](int id) { return GetSettingFieldName(id, record); };
    fields.minimum = [&record, limits](int id) { return FormatSettingFieldMinimum(id, limits, record); };
    fields.upperLimit = [&record, limits](int id) {
        // The null test sits here because FormatUpperLimitText takes the limits by reference;
        // FormatSettingFieldMinimum accepts a pointer and tests it itself.
        return limits != nullptr ? FormatUpperLimitText(id, record, *limits) : FieldTextAbsent();
    };
    return fields;
}

std::wstring GetSettingFieldName(int id, const DataCellTypeParam& record)
{
    const auto& dlg = texts::MeasDlg;
    const int kind = Kind(record);
    // Rows that differ only by measurement kind, such as 11 to 13 or 34 and 37, share a caption.
    // An id missing from the list, such as 4 or 10, gives UnknownCodeText.
    switch (id) {
    case 1: return dlg.DataType;
    case 2: return dlg.DataSubtype;
    case 3: return DurationCaption(record);
    case 5: case 6: return dlg.Detect;
    case 7: return GetFirstChannelCaption(record);
    case 8: return GetSecondChannelCaption(record);
    case 9: return GetThirdChannelCaption(record);
    case 11: case 12: case 13: return GetFminLabel(kind);
    case 14: return WithUnit(dlg.Fmin);
    case 15: case 16: return GetFmaxLabel(kind);
    case 17: return WithUnit(dlg.Range);
    case 18: return dlg.ZoomSpec;
    case 19: return WithUnit(dlg.CenterFreq);
    case 20: return WithUnit(dlg.TolvekSampling);
    // The same count is captioned as triggers when the measurement is trigger controlled and as
    // samples otherwise.
    case 21: return record.IsTrigControlled() ? dlg.Triggers : dlg.Samples;
    case 22: return dlg.Lines;
    case 23: case 25: return dlg.AvgType;
    case 26: return dlg.Avg;
    case 27: return dlg.Overlap;
    case 28: return dlg.Unit;
    case 29: case 30: return dlg.Orders;
    case 31: return dlg.Order;
    case 32: case 42: return dlg.Resolution;
    case 33: return dlg.FrespResultType;
    case 34: case 37: return dlg.Win;
    case 35: case 38: return WithMs(dlg.WinShift);
    case 36: case 39: return WithMs(dlg.WinLength);
    case 40: return dlg.TriggerControled;
    case 41: return dlg.ManualEntry;
    case 43: return dlg.OctResolution;
    case 44: return WithUnit(dlg.OctFreqRange);
    case 45: return dlg.OctFrequencyWeighting;
    case 46: return dlg.EqLevelTime + L" [" + texts::RunupGlobalsTimeUnits.seconds + L"]";
    // The unit is added only for kinds 10 and 24, and then only if the record has a frequency.
    case 47: return (kind == 10 || kind == 24) && record.HasFrequency() ? WithUnit(dlg.Frequency) : dlg.Frequency;
    case 48: return dlg.FullSpectrum;
    // The name is left empty on purpose of the message rules: the comparison messages are empty
    // for an empty name, so a finding on this id shows no text instead of an unknown code.
    case 49: return {};
    case 51: return texts::MCADlg.Poles;
    case 52: return texts::MCADlg.RotorBars;
    case 53: return WithUnit(texts::MCADlg.LineFreq);
    case 54: return platform::FormatWide(L"%s [%s]", texts::MCADlg.SpeedFreq, GetSpeedUnitText());
    case 55: return texts::MCADlg._3Phases;
    case 56: return WithUnit(texts::VerdixDlg.Velfmin);
    case 57: return WithUnit(texts::VerdixDlg.Accfmin);
    case 58: return texts::VerdixDlg.VelLimitsMultiplier;
    case 59: return texts::VerdixDlg.AccLimitsMultiplier;
    case 60: return dlg.Interval;
    case 61: return BandsPerIntervalCaption(record);
    case 62: return GetSamplingFreqLabel();
    default: return Unknown();
    }
}

void GetSettingFieldName(std::wstring& out, int id, const DataCellTypeParam& record)
{
    out = GetSettingFieldName(id, record);
}

std::wstring FormatSettingFieldValue(int id, const DataCellTypeParam& record, bool showZero)
{
    // Captures showZero once so that the frequency rows treat a value of 0 alike. The centre
    // frequency, row 19, does not use it and always prints 0 as a number.
    const auto band = [showZero](const float* x) { return FormatBandFrequency(x, showZero); };
    // Fewer ids are listed than in GetSettingFieldName: 3, 23 and 61, for instance, have a caption
    // but give UnknownCodeText as a value.
    switch (id) {
    case 1: return GetMeasurementKindName(record.dataType);
    // The base type is shown only for derived kinds; for others the subtype row has no value.
    case 2: return IsDerivedKind(record.dataType) ? GetMeasurementKindName(record.baseDataType) : FieldTextAbsent();
    case 5: return GetMeasDetectTypeText(record.GetDetectTypeConst());
    case 7: return ChannelValue(record.GetChannelConst(), record);
    case 8: return ChannelValue(record.GetChannel2Const(), record);
    case 9: return ChannelValue(record.GetChannel3Const(), record);
    case 11: return band(record.GetFminConst());
    case 12: return band(record.GetHighpassTolvekConst());
    case 13: return band(record.GetHighpassEnvConst());
    case 14: return band(record.GetFminEnvConst());
    case 15: return band(record.GetFmaxConst());
    case 16: return band(record.GetLowpassEnvConst());
    case 17: return band(record.GetRangeEnvConst());
    case 18: return YesNo(record.GetZoomSpectrumConst());
    case 19: return CenterFrequencyValue(record);
    case 20: return band(record.GetFsTolvekConst());
    case 21: return IntText(record.GetNumSamplesConst());
    case 22: return IntText(record.GetLinesConst());
    case 26: return FormatCountOrOff(record.GetNumAvgConst());
    case 27: return FormatPercent(record.GetOverlapConst());
    case 28: {
        std::wstring text;
        PrintUnitText(text, record.GetUnitConst());
        return text;
    }
    case 29: return HarmonicRange(record);
    case 31: return FormatNumber6(record.GetOrderConst());
    case 32: return IntText(record.GetResolutionConst());
    case 33: return GetFrfResultTypeText(record.GetFrespResultConst());
    case 34: return GetWindowText(record.GetWindowType());
    case 37: return GetWindowText(record.GetWindow2Type());
    case 35: return FormatFloatParam(record.GetWindowShift());
    case 36: return FormatFloatParam(record.GetWindowLength());
    case 38: return FormatFloatParam(record.GetWindow2Shift());
    case 39: return FormatFloatParam(record.GetWindow2Length());
    case 40: return OnOff(record.GetTrigControlConst());
    case 43: return GetOctaveResolutionText(record.GetOctResolutionConst());
    case 44: return FormatOctaveBandRange(record.GetOctRangeConst());
    case 45: return GetOctaveWeightingText(record.GetOctWeightingConst());
    case 46: return IntText(record.GetTimeConst());
    case 47: return FormatFrequencyOrSpeedWord(record.GetFrequencyConst());
    case 48: return YesNo(record.GetFullSpectrumConst());
    case 49: {
        // No record field stands behind this id, so the text function is given a null pointer of
        // the type it expects.
        const int* noKindHasIt = nullptr;
        return GetNoOnlyText(noKindHasIt);
    }
    // The record holds pole pairs while the row is captioned as poles, hence the doubling; the
    // limits of row 51 are doubled to match.
    case 51: return FormatDoubled(record.GetPolePairsConst());
    case 52: return RotorBars(record.GetMotorCount2Const());
    case 53: return FormatLineFrequency(record.GetMotorValue1Const());
    case 54: return FormatSpeedFrequency(record.GetMotorValue2Const());
    case 55: return YesNo(record.GetThreePhaseConst());
    case 56: return band(record.GetVelFminConst());
    case 57: return band(record.GetAccFminConst());
    case 58: return FormatTrimmed3(record.GetVelLimitsMultiplierConst());
    case 59: return FormatTrimmed3(record.GetAccLimitsMultiplierConst());
    case 62: return band(record.GetFsConst());
    default: return Unknown();
    }
}

std::wstring FormatSettingFieldMinimum(int id, const MeasLimits* limits, const DataCellTypeParam& record)
{
    if (limits == nullptr) {
        return FieldTextAbsent();
    }
    const MeasLimits& l = *limits;
    switch (id) {
    // The clamp must come before the cast: a limit of 3000000000 seconds does not fit a 32-bit int
    // and would turn negative, whereas it now stops at 2147483647.
    case 3: return FormatClockTime(static_cast<int>(std::min<std::uint32_t>(l.minDuration, INT32_MAX)));
    case 11: case 12: case 13: case 14: case 15: case 16: case 17:
        // Row 17 is listed so that it yields AbsentValueText through a null minimum; left to the
        // default it would read as an unknown id.
        return BandLimit(BandMinimum(id, Kind(record), l));
    case 19: return Frequency(l.minCenterFrequency);
    case 21: return IntText(static_cast<long long>(l.minTriggers));
    case 31: return FormatNumber6(&l.minOrder);
    case 32: return IntText(static_cast<long long>(l.minResolution));
    case 36: case 39: return FormatFloatParam(&l.minWindowLength);
    case 47: return FormatFrequencyOrSpeedWord(&l.minFrequency);
    // Converts pole pairs to poles, so a limit of 1 shows as 2. The LL suffix makes the product a
    // long long.
    case 51: return IntText(2LL * l.minPoles);
    case 52: return RotorBars(&l.minRotorBars);
    case 56: return Frequency(l.minVelFmin);
    case 57: return Frequency(l.minBandFmin);
    case 61: return IntText(static_cast<long long>(l.minBandsPerInterval));
    default: return Unknown();
    }
}

std::wstring FormatUpperLimitText(int id, const DataCellTypeParam& record, const MeasLimits& limits)
{
    const int kind = Kind(record);
    switch (id) {
    case 3: return FormatClockTime(static_cast<int>(std::min<std::uint32_t>(limits.maxDuration, INT32_MAX)));
    // The limit is numbered by the same formatter as the channel value, so both can be compared on
    // screen.
    case 7: case 8: return HighestChannel(record, limits);
    case 11: case 12: case 13: case 14: case 15: case 16: return BandLimit(BandMaximum(id, kind, limits));
    case 17: return FieldTextAbsent();
    case 19: return Frequency(limits.maxCenterFrequency);
    case 21: return IntText(static_cast<long long>(limits.maxTriggers));
    // Overlap has an upper limit for these kinds only; elsewhere the row shows AbsentValueText.
    case 27: return IsOneOf(kind, {4, 5, 11, 22, 54}) ? FormatPercent(&limits.maxOverlap) : FieldTextAbsent();
    case 31: return FormatNumber6(&limits.maxOrder);
    case 32: return IntText(static_cast<long long>(limits.maxResolution));
    // The longest window shift comes from the record, not from the device limits: it is one block.
    // A block of 0.5 s gives 500, in the milliseconds of the row's caption.
    case 35: case 38: return PrintParamNumber(record.GetBlockDuration() * 1000.0);
    case 36: case 39: return FieldTextAbsent();
    case 47: return FormatFrequencyOrSpeedWord(&limits.maxFrequency);
    case 51: return IntText(2LL * limits.maxPoles);
    case 52: return RotorBars(&limits.maxRotorBars);
    case 53: return FormatLineFrequency(&limits.maxLineFrequency);
    case 54: return FormatSpeedFrequency(&limits.maxSpeedFrequency);
    case 56: return Frequency(limits.maxVelFmin);
    case 57: return Frequency(limits.maxBandFmin);
    case 61: return IntText(static_cast<long long>(limits.maxBandsPerInterval));
    default: return Unknown();
    }
}

void FormatUpperLimitText(std::wstring& out, int id, const DataCellTypeParam& record, const MeasLimits& limits)
{
    out = FormatUpperLimitText(id, record, limits);
}

std::wstring GetRecordFieldName(int id)
{
    switch (id) {
    case 105: return GetSamplingFreqLabel();
    case 107: return texts::MenuSensors.Ac;
    case 108: return texts::MenuSensors.Dc;
    case 109: return texts::Common.Speed;
    case 111: return texts::RecordDlg.RequiredTime;
    case 112: return texts::RecordDlg.RecTrigger;
    case 113: return texts::TrigDlg.TresholdLevel;
    case 114: return texts::TrigDlg.TresholdChannel;
    case 115: return texts::RecordDlg.Pretrig;
    default: return Unknown();
    }
}

std::wstring FormatRecordFieldValue(int id, const RecordSettings& source, const RecordTrigger& trigger)
{
    // The sampling rate comes from source, the remaining rows from trigger. Ids 107 to 109 have
    // names but no value text, so they end in the default.
    switch (id) {
    case 105: return FormatFrequencyCount(&source.sampleRate);
    case 111: return FormatRecordTime(&trigger.recordLength);
    case 112: return GetRecStartText(&trigger.startOfRec);
    case 113: return FormatFloatParam(&trigger.trigLevel);
    case 114: return FormatChannelNumber(&trigger.trigChannel, 1);
    case 115: return FormatFloatParam(&trigger.pretrig);
    default: return Unknown();
    }
}

std::wstring FormatRecordFieldLimit(int id, const LimitValue* limit)
{
    if (id != 115) {
        return Unknown();
    }
    float minutes = 0.0f;
    // The order matters: the null test guards the dereference. A bound of a type LimitAsFloat does
    // not handle is shown like a missing one.
    if (limit == nullptr || !LimitAsFloat(*limit, minutes)) {
        return FieldTextAbsent();
    }
    return FormatRecordTime(&minutes);
}

std::wstring FormatRecordFieldMinimum(int id)
{
    switch (id) {
    case 111: return texts::RecordDlg.RequiredTimeManuallyStopped;
    // The smallest pretrigger is zero, printed with the user's precision for parameters.
    case 115: return PrintParamNumber(0.0);
    default: return Unknown();
    }
}

std::wstring FormatRecordSettingsError(const SettingsError& error)
{
    const std::wstring name = GetRecordFieldName(error.paramId);
    std::wstring out;
    // The kind selects the comparison and where its right side comes from: 2 and 5 use the field's
    // minimum, 3 and 4 the bound recorded in the finding, 6 and 11 the name of a second field, 8
    // and 9 a literal zero. For example, kind 4 on id 115 says the pretrigger must be less than or
    // equal to the recorded bound. A kind not listed, such as 7, leaves the message empty.
    switch (error.kind) {
    case 1: case 10: FormatInvalidValueMessage(out, name); break;
    case 2: FormatMustBeGreater(out, name, FormatRecordFieldMinimum(error.paramId)); break;
    case 3: FormatMustBeLess(out, name, FormatRecordFieldLimit(error.paramId, error.limit.get())); break;
    case 4: FormatMustBeLessOrEq(out, name, FormatRecordFieldLimit(error.paramId, error.limit.get())); break;
    case 5: FormatMustBeGreaterOrEq(out, name, FormatRecordFieldMinimum(error.paramId)); break;
    case 6: FormatMustBeLess(out, name, GetRecordFieldName(error.secondParamId)); break;
    case 8: FormatMustBeGreater(out, name, L"0"); break;
    case 9: FormatMustBeGreaterOrEq(out, name, L"0"); break;
    case 11: FormatMustBeGreaterOrEq(out, name, GetRecordFieldName(error.secondParamId)); break;
    default: break;
    }
    return out;
}

std::wstring FormatRecordSettingsErrorShort(const SettingsError& error)
{
    std::wstring out;
    // Kind 10 also reads as an invalid value in the long form, but gives an empty text here.
    if (error.kind == 1) {
        FormatInvalidValueMessage(out, GetRecordFieldName(error.paramId));
    }
    return out;
}

std::wstring FormatTachoDescription(const TachoSettings& tacho)
{
    const auto& dlg = texts::TachoSensorDlg;
    std::wstring edge;
    // Edge codes other than 0 and 1 show UnknownCodeText, and the rest of the line is still built.
    switch (tacho.trigEdge) {
    case 0: edge = dlg.TrigEdgeRising; break;
    case 1: edge = dlg.TrigEdgeFalling; break;
    default: edge = Unknown(); break;
    }
    // The count is stored as a double; show its whole part, and nothing undefined for a wild value.
    const double ppr = tacho.ppr;
    // Truncation is towards zero, so 2.9 shows as 2. NaN fails both comparisons and shows as 0, as
    // do values beyond the bounds, which lie well inside the range of long long.
    const long long pulses = ppr > -1e15 && ppr < 1e15 ? static_cast<long long>(ppr) : 0;
    return L"th: " + FormatNumber(tacho.trigTh, 3, true) + L", edge: " + edge + L", min speed: " +
           FormatNumber(tacho.minSpeedHz, 3, true) + L", ppr: " + IntText(pulses);
}

std::wstring FormatTriggerDescription(const TriggerParam* trigger, const int* mode)
{
    // Source and mode are filled independently, so a null trigger still leaves the mode readable,
    // and the other way round.
    std::wstring source = FieldTextAbsent();
    if (trigger != nullptr) {
        const int code = static_cast<int>(trigger->trig);
        source = GetTriggerSourceText(&code);
    }
    return platform::FormatWide(L"%s, %s", source, mode != nullptr ? GetTriggerModeText(mode) : FieldTextAbsent());
}

}  // namespace k6120
