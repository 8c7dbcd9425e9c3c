/*
 * Builds the messages for rejected settings, unavailable units, balancing problems and failed
 * device starts. For a settings error, its kind selects the sentence, while lookup functions
 * supply names and limits by parameter id; the overloads that take a record build these functions
 * and pass them on to the general ones. A name or limit that cannot be found leaves the message
 * empty, so that no half sentence is shown. Balancing texts come from a set of flags or one at a
 * time, with a plane number or point letter in front on request.
 */
#include "units/SettingsErrorTexts.hpp"

#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/KindTexts.hpp"
#include "units/NumberText.hpp"
#include "units/TranslatedFormat.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UnitsServices.hpp"

namespace k6120 {

namespace {

// Gives "name: relation limit". The text is cleared when a part is missing, because the caller's
// string may still hold an earlier message.
void Compare(std::wstring& out, std::wstring_view name, const std::wstring& relation, std::wstring_view limit)
{
    if (name.empty() || limit.empty()) {
        out.clear();
        return;
    }
    out = platform::FormatWide(L"%s: %s %s", name, relation, limit);
}

// Calling an empty std::function would throw; here it counts as "no text", which then leads to an
// empty message.
std::wstring Ask(const std::function<std::wstring(int)>& function, int id)
{
    return function ? function(id) : std::wstring();
}

// A name function installed in the services takes precedence over the built-in names.
std::wstring ErrorKindName(int kind)
{
    const auto services = GetUnitsServices();
    return services->measurementKindName ? services->measurementKindName(kind) : GetMeasurementKindName(kind);
}

}  // namespace

void FormatInvalidValueMessage(std::wstring& out, std::wstring_view name)
{
    if (name.empty()) {
        out.clear();
        return;
    }
    out = platform::FormatWide(L"%s: %s", name, texts::Messages.InvalidValue);
}

void FormatMustBeGreater(std::wstring& out, std::wstring_view name, std::wstring_view limit)
{
    Compare(out, name, texts::Messages.MustBeGreater, limit);
}

void FormatMustBeGreaterOrEq(std::wstring& out, std::wstring_view name, std::wstring_view limit)
{
    Compare(out, name, texts::Messages.MustBeGreaterOrEq, limit);
}

void FormatMustBeLess(std::wstring& out, std::wstring_view name, std::wstring_view limit)
{
    Compare(out, name, texts::Messages.MustBeLess, limit);
}

void FormatMustBeLessOrEq(std::wstring& out, std::wstring_view name, std::wstring_view limit)
{
    Compare(out, name, texts::Messages.MustBeLessOrEq, limit);
}

// Kinds 2 to 5 compare with the setting's own limits, 8 and 9 with zero, and 6, 7, 11 and 12 with
// a second setting. An unlisted kind leaves the text empty.
void FormatSettingsError(std::wstring& out, const SettingsError& error, const SettingsFieldTexts& fields)
{
    const std::wstring name = Ask(fields.name, error.paramId);
    out.clear();
    switch (error.kind) {
    case 0:   // a value the check could not accept
    case 1:
    case 10:  // kinds 0 and 10 are counted as errors, so they must not stay silent
        FormatInvalidValueMessage(out, name);
        break;
    case 2: FormatMustBeGreater(out, name, Ask(fields.minimum, error.paramId)); break;
    case 3: FormatMustBeLess(out, name, Ask(fields.upperLimit, error.paramId)); break;
    case 4: FormatMustBeLessOrEq(out, name, Ask(fields.upperLimit, error.paramId)); break;
    case 5: FormatMustBeGreaterOrEq(out, name, Ask(fields.minimum, error.paramId)); break;
    case 6: {
        // Joins two names without the colon that Compare would insert, so the check for missing
        // names is repeated here.
        const std::wstring name2 = Ask(fields.name, error.secondParamId);
        if (!name.empty() && !name2.empty()) {
            out = platform::FormatWide(L"%s %s %s", name, texts::Messages.MustBeLess, name2);
        }
        break;
    }
    case 7:  // two settings that must differ (the same channel twice)
        Compare(out, name, texts::Messages.MustBeNotEq, Ask(fields.name, error.secondParamId));
        break;
    case 8: FormatMustBeGreater(out, name, L"0"); break;
    case 9: FormatMustBeGreaterOrEq(out, name, L"0"); break;
    // The name of the second setting takes the place of the limit.
    case 11: FormatMustBeGreaterOrEq(out, name, Ask(fields.name, error.secondParamId)); break;
    case 12: {
        // The second setting is the subject here, so the names swap places: it must be at least
        // four times the first, for example 400 when the first is 100.
        const std::wstring name2 = Ask(fields.name, error.secondParamId);
        if (!name.empty() && !name2.empty()) {
            out = platform::FormatWide(L"%s %s 4 * %s", name2, texts::Messages.MustBeGreaterOrEq, name);
        }
        break;
    }
    default: break;
    }
}

std::wstring FormatSettingsError(const SettingsError& error, const SettingsFieldTexts& fields)
{
    std::wstring out;
    FormatSettingsError(out, error, fields);
    return out;
}

// Appends to the list without clearing it. Each error adds one entry, even an empty one, so the
// new entries match the errors by position. The result counts the errors passed in, not the whole
// list.
int FormatSettingsErrors(std::vector<std::wstring>& messages, const std::vector<SettingsError>& errors,
                         const SettingsFieldTexts& fields)
{
    for (const SettingsError& error : errors) {
        messages.push_back(FormatSettingsError(error, fields));
    }
    return static_cast<int>(errors.size());
}

void FormatSettingsError(std::wstring& out, const SettingsError& error, const DataCellTypeParam& record,
                         const MeasLimits* limits)
{
    FormatSettingsError(out, error, MakeSettingsFieldTexts(record, limits));
}

std::wstring FormatSettingsError(const SettingsError& error, const DataCellTypeParam& record, const MeasLimits* limits)
{
    return FormatSettingsError(error, MakeSettingsFieldTexts(record, limits));
}

// The lookup functions are built once and serve all errors of the list.
int FormatSettingsErrors(std::vector<std::wstring>& messages, const std::vector<SettingsError>& errors,
                         const DataCellTypeParam& record, const MeasLimits* limits)
{
    return FormatSettingsErrors(messages, errors, MakeSettingsFieldTexts(record, limits));
}

std::wstring FormatSensorPositionsError(float a, float b)
{
    // Truncation of out-of-range floats would be undefined; such positions show as 0.
    auto whole = [](float x) { return x > -2.0e9f && x < 2.0e9f ? static_cast<int>(x) : 0; };
    // The fraction is cut off, not rounded: 89.9 shows as 89. NaN fails both comparisons in the
    // helper and shows as 0 too.
    return FormatTranslated(texts::Messages.SensorPositionsError,
                            L"Positions of sensors A = %d\u00B0 and B = %d\u00B0 do not enable orbit graph.", whole(a),
                            whole(b));
}

// A null kind still gives a full sentence, with AbsentValueText in place of the kind's name.
std::wstring FormatUnitNotAvailable(const int* measKind, const Unit& unit)
{
    const std::wstring kind = measKind == nullptr ? std::wstring(AbsentValueText) : ErrorKindName(*measKind);
    return FormatTranslated(texts::Messages.InAdmissibleUnit, L"%s in %s is not available", kind, UnitToText(&unit));
}

std::wstring FormatUnrelatedUnits(int measKind, const Unit& unit, const Unit& sensorUnit, int channel)
{
    // Channels count from 0 inside and from 1 in the text: channel 0 shows as "ch1".
    return FormatTranslated(texts::Messages.UnrelatedUnits, L"%s in %s is not available for sensor unit (%s-ch%d)",
                            ErrorKindName(measKind), UnitToText(&unit), UnitToText(&sensorUnit), channel + 1);
}

std::vector<std::wstring> GetBalancerErrorTexts(std::uint32_t flags)
{
    const auto& e = texts::BalancerError;
    // The order of the rows is the order of the messages and differs from the order of the bits:
    // flags 0x18 give SpeedError (0x10) before TrialLowEffect (0x08).
    const std::pair<std::uint32_t, const std::wstring*> order[] = {
        {0x01, &e.UndefVals},          {0x02, &e.Speed},         {0x10, &e.SpeedError},
        {0x04, &e.TrialNotDefined},    {0x20, &e.DynamicFactorError}, {0x40, &e.UnstableOrUndefPhase},
        {0x80, &e.AmplitudeError},     {0x08, &e.TrialLowEffect}};
    std::vector<std::wstring> list;
    for (const auto& [flag, text] : order) {
        if ((flags & flag) != 0) {
            list.push_back(*text);
        }
    }
    // The top bit adds the general text after the specific ones. Bits that are neither here nor in
    // the table add nothing.
    if ((flags & 0x80000000u) != 0) {
        list.push_back(texts::Error.Unknown);
    }
    return list;
}

// Planes count from 0 inside and from 1 in the text. Without the plane, the message is returned
// unchanged.
std::wstring FormatPlaneError(std::wstring_view message, int plane, bool withPlane)
{
    return withPlane ? platform::FormatWide(L"%s %d: %s", texts::Balancer.Plane, plane + 1, message)
                     : std::wstring(message);
}

// Points are shown as letters counted from "A": point 0 is A, point 1 is B. The letters run out
// after point 25.
std::wstring FormatPointError(std::wstring_view message, int point, bool withPoint)
{
    return withPoint ? platform::FormatWide(L"%s %c: %s", texts::Balancer.Point, static_cast<wchar_t>(L'A' + point),
                                            message)
                     : std::wstring(message);
}

// Uses the same text as flag 0x08 of GetBalancerErrorTexts, here tied to one plane.
std::wstring FormatPlaneTrialLowEffect(int plane, bool withPlane)
{
    return FormatPlaneError(texts::BalancerError.TrialLowEffect, plane, withPlane);
}

std::wstring FormatPlaneTrialNotDefined(int plane, bool withPlane)
{
    return FormatPlaneError(texts::BalancerError.TrialNotDefined, plane, withPlane);
}

std::wstring FormatPointAmplitudeError(int point, bool withPoint)
{
    return FormatPointError(texts::BalancerError.AmplitudeError, point, withPoint);
}

std::wstring FormatPointDynamicFactorError(int point, bool withPoint)
{
    return FormatPointError(texts::BalancerError.DynamicFactorError, point, withPoint);
}

// Shows the text of flag 0x02, whereas FormatPointSpeedError shows that of flag 0x10; the two are
// separate messages.
std::wstring FormatPointSpeedChange(int point, bool withPoint)
{
    return FormatPointError(texts::BalancerError.Speed, point, withPoint);
}

std::wstring FormatPointSpeedError(int point, bool withPoint)
{
    return FormatPointError(texts::BalancerError.SpeedError, point, withPoint);
}

std::wstring FormatPointUndefVals(int point, bool withPoint)
{
    return FormatPointError(texts::BalancerError.UndefVals, point, withPoint);
}

std::wstring FormatPointUnstablePhase(int point, bool withPoint)
{
    return FormatPointError(texts::BalancerError.UnstableOrUndefPhase, point, withPoint);
}

// Codes 17 and those below it share one text and are told apart by the number in brackets: 17
// gives "(1)", 16 gives "(2)". Code 4 must be tested before the range, which would otherwise take
// it in.
std::wstring GetDeviceInitErrorText(int code)
{
    if (code == 4) {
        return texts::Error.SetupError;
    }
    if (code == 17) {
        return platform::FormatWide(L"%s (1)", texts::DeviceMsg.Init);
    }
    if (code == 19) {
        return texts::Error.Memory;
    }
    if (code < 17) {
        return platform::FormatWide(L"%s (2)", texts::DeviceMsg.Init);
    }
    return texts::Error.Unknown;  // 18 has no text of its own either
}

}  // namespace k6120
