/*
 * Edits one measurement definition through rows that depend on the measurement kind. BuildRows
 * copies settings into scratch and binds most rows to fields of scratch; FillChoices lists the
 * values for the row being edited; ApplyChoiceItem and ApplyText change scratch, bring dependent
 * fields along and call Commit. Commit checks scratch and copies it into settings when nothing was
 * found, so settings holds the last accepted state and scratch the attempt. Typed record values
 * have their own check. The setting numbers, such as 15 or 62, are also the row ids and tie
 * labels, value texts, choices and editing together.
 */
#include "dialogs/CGraphDialog.hpp"

#include "instrument/ConfigRecords.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "params/MeasLimits.hpp"
#include "platform/Format.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "settings/Spans.hpp"
#include "settings/StepList.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/KindTexts.hpp"
#include "units/NumberText.hpp"
#include "units/SettingValueTexts.hpp"
#include "units/SettingsErrorTexts.hpp"
#include "units/SettingsFieldTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "utils/DurationMs.hpp"
#include "widgets/CMsgDlg.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>

using k6120::DataCellTypeParam;
using k6120::MeasLimits;
using k6120::MeasSettings;

namespace {

// Takes the width from the field's own type, so the row table cannot state a wrong size. A null
// field passes through with the width still set, so callers have to test the pointer and not the
// width.
template <class T>
void* Bind(T* field, int& width)
{
    width = static_cast<int>(sizeof(T));
    return field;
}

bool In(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

std::wstring GraphDialogFmt(const wchar_t* format, auto&&... args) { return platform::FormatWide(format, args...); }

// Puts the user's frequency unit behind the caption; the value beside it has to come from
// Frequency, which converts to the same unit.
std::wstring WithFrequencyUnit(const std::wstring& caption)
{
    return GraphDialogFmt(L"%s [%s]", caption, k6120::GetFrequencyUnitText());
}

// Definitions hold hertz. The factor turns them into the user's unit for display: 25 Hz with a
// factor of 60 is shown as 1500. ApplyText divides by the same factor on the way back.
std::wstring Frequency(double hz) { return k6120::FormatBandFrequency(hz * k6120::GetFrequencyUnitFactor(), true); }

std::wstring Seconds(double s) { return k6120::FormatNumber(s, 4, true); }

// The row label of the measurement dialog (the caption of the setting's row).
std::wstring MeasParamLabel(int id, const DataCellTypeParam& d)
{
    const auto& dlg = texts::MeasDlg;
    // The same setting can carry another caption for another kind, so the kind is looked up first.
    // An id without a case of its own falls through to the general field name.
    const int kind = d.GetEffectiveKind();
    switch (id) {
    case 13:
        return In(kind, {12, 13, 14}) ? WithFrequencyUnit(dlg.DemodFmin) : WithFrequencyUnit(dlg.Fmin);
    case 15:
        return In(kind, {4, 11, 22, 54}) ? WithFrequencyUnit(dlg.Range) : WithFrequencyUnit(dlg.Fmax);
    case 16: return WithFrequencyUnit(dlg.DemodFmax);
    case 11: case 12: return WithFrequencyUnit(dlg.Fmin);
    case 24: return dlg.AvgType;
    case 30: return dlg.Orders;
    case 47: {
        // Zero means that the frequency follows the speed and is shown as a word, so the unit is
        // added to the caption only for a positive frequency.
        const double* f = d.GetFrequencyConst();
        return f != nullptr && *f > 0 ? WithFrequencyUnit(dlg.Frequency) : dlg.Frequency;
    }
    case 62: return WithFrequencyUnit(dlg.SamplingFreq);
    case 63: return dlg.Sampling;
    default: return k6120::GetSettingFieldName(id, d);
    }
}

std::wstring AveragingText(int id, std::int32_t value)
{
    const auto& dlg = texts::MeasDlg;
    // The same code reads differently by setting: 2 is the minimum for setting 25 and exponential
    // for 23 and 24, while 3 is the median for 25, time-synchronous for 24 and unknown for 23.
    if (id == 25) {
        switch (value) {
        case 0: return dlg.AvgTypeLinear;
        case 1: return dlg.AvgTypeMaximum;
        case 2: return dlg.AvgTypeMinimum;
        case 3: return dlg.AvgTypeMedian;
        default: return std::wstring(k6120::UnknownCodeText);
        }
    }
    switch (value) {
    case 0: return dlg.AvgTypeLinear;
    case 1: return dlg.AvgTypePeakHold;
    case 2: return dlg.AvgTypeExponential;
    case 3: return id == 24 ? dlg.AvgTypeTimeSynchro : std::wstring(k6120::UnknownCodeText);
    default: return std::wstring(k6120::UnknownCodeText);
    }
}

std::wstring WindowTypeText(std::int32_t type)
{
    const auto& dlg = texts::MeasDlg;
    switch (type) {
    case 0: return dlg.WinHanning;
    case 1: return dlg.WinRectangular;
    case 2: return dlg.WinTransient;
    case 3: return dlg.WinExponential;
    case 4: return dlg.WinFlatTop;
    default: return std::wstring(k6120::UnknownCodeText);
    }
}

std::wstring YesNo(bool on) { return on ? texts::Common.yes : texts::Common.no; }
std::wstring OnOff(bool on) { return on ? texts::Common.on : texts::Common.off; }

std::wstring OrdersSettingText(bool half, int highest)
{
    return half ? GraphDialogFmt(L"1/2, 1-%d", highest) : GraphDialogFmt(L"1-%d", highest);
}

// The value text of a setting's row in the measurement dialog.
std::wstring MeasParamValueText(int id, const DataCellTypeParam& d)
{
    const auto& dlg = texts::MeasDlg;
    switch (id) {
    // The seconds are multiplied in 64 bits and capped before the cut to 32, since the formatter
    // takes milliseconds. 5000000 seconds would be 5000000000 ms and is shown as the cap of
    // 4294967295 instead of a small wrapped time.
    case 3: return utils::FormatDuration(static_cast<std::uint32_t>(std::min<std::uint64_t>(d.GetDurationSecondsValue() * 1000ull, 0xFFFFFFFFull)));
    case 6: {
        const auto* v = d.GetDetectTypeTolvekTimeConst();
        return v == nullptr ? std::wstring() : (*v == 0 ? L"RMS" : L"PEAK");
    }
    case 11: case 12: case 13: case 15: case 16: case 17: case 20: case 56: case 57: {
        // These settings differ only in the getter. A null pointer means that the kind has no such
        // field and gives an empty text.
        const float* f = nullptr;
        switch (id) {
        case 11: f = d.GetFminConst(); break;
        case 12: f = d.GetHighpassTolvekConst(); break;
        case 13: f = d.GetHighpassEnvConst(); break;
        case 15: f = d.GetFmaxConst(); break;
        case 16: f = d.GetLowpassEnvConst(); break;
        case 17: f = d.GetRangeEnvConst(); break;
        case 20: f = d.GetFsTolvekConst(); break;
        case 56: f = d.GetVelFminConst(); break;
        default: f = d.GetAccFminConst(); break;
        }
        return f == nullptr ? std::wstring() : Frequency(*f);
    }
    // A missing averaging field reads as code 0, so the linear text appears and not an empty one.
    case 23: return AveragingText(23, d.GetSpecAvgConst() ? static_cast<std::int32_t>(*d.GetSpecAvgConst()) : 0);
    case 24: return AveragingText(24, d.GetSpecAvgExConst() ? static_cast<std::int32_t>(*d.GetSpecAvgExConst()) : 0);
    case 25: return AveragingText(25, d.GetStatAvgConst() ? static_cast<std::int32_t>(*d.GetStatAvgConst()) : 0);
    case 26: {
        const std::uint32_t* n = d.GetNumAvgConst();
        return n == nullptr ? std::wstring() : GraphDialogFmt(L"%u", *n);
    }
    case 27: {
        const std::uint8_t* o = d.GetOverlapConst();
        return GraphDialogFmt(L"%d%%", o == nullptr ? 0 : static_cast<int>(*o));
    }
    case 29: {
        const k6120::OrdersParam* o = d.GetOrdersConst();
        return o == nullptr ? std::wstring() : OrdersSettingText(o->halfOrder != 0, o->maxOrder);
    }
    case 30: {
        const float* n = d.GetNumOrdersConst();
        return n == nullptr ? std::wstring() : k6120::FormatNumber(*n, 4, true);
    }
    case 34: return d.GetWindowType() ? WindowTypeText(*d.GetWindowType()) : std::wstring();
    case 37: return d.GetWindow2Type() ? WindowTypeText(*d.GetWindow2Type()) : std::wstring();
    // The manual-entry flag belongs to the dialog and not to the definition, so BuildRows supplies
    // its text.
    case 41: return {};
    case 46: {
        const std::int32_t* t = d.GetTimeConst();
        return t == nullptr ? std::wstring() : GraphDialogFmt(L"%d", *t);
    }
    case 60: {
        const auto* i = d.GetDensityIntervalConst();
        if (i == nullptr) {
            return {};
        }
        // The stored number is the ratio of the interval, so 2 is an octave and 10 a decade;
        // another ratio is shown as the plain number.
        return *i == 2 ? dlg.octave : *i == 10 ? dlg.decade : GraphDialogFmt(L"%u", static_cast<unsigned>(*i));
    }
    case 61: {
        const std::uint32_t* b = d.GetBandsPerIntervalConst();
        return b == nullptr ? std::wstring() : GraphDialogFmt(L"%u", *b);
    }
    case 63: {
        const auto* s = d.GetSamplingConst();
        return s != nullptr && *s == 1 ? dlg.SamplingFast : dlg.SamplingStandard;
    }
    default: return k6120::FormatSettingFieldValue(id, d, true);
    }
}

std::wstring BoardChannelName(const std::wstring& prefix, int channel)
{
    // Four channels share a letter and are numbered from 1: channel 5 is 5 / 4 = 1, "B", and 5 % 4
    // + 1 = 2, so "B2". The channel must not be negative.
    return GraphDialogFmt(L"%s %c%d", prefix, static_cast<wchar_t>(L'A' + channel / 4), channel % 4 + 1);
}

// Overlap is refused by an unzoomed spectrum with time-synchronous averaging and by sources
// other than the acquiring ones (hardware, record, demo).
bool OverlapAllowed(const DataCellTypeParam& d)
{
    const int kind = d.GetEffectiveKind();
    if (In(kind, {4, 54}) && !d.IsZoom()) {
        const auto* avg = d.GetSpecAvgExConst();
        if (avg != nullptr && *avg == 3) {
            return false;
        }
    }
    // A definition without a module is allowed to overlap. The cast compares the order of the
    // enumeration, so a source kind inserted among the first three would change the outcome.
    const ModuleSlot* slot = GetInstrument().GetModuleFor(d);
    return slot == nullptr || static_cast<int>(slot->kind) <= 2;
}

}  // namespace

// ---- the row table ----

const std::vector<CGraphDialog::RowSpec>& CGraphDialog::GeneralRows()
{
    using D = DataCellTypeParam;
    // The order of the entries is the order on screen. Each one has an id, a rule for being
    // editable and a function that returns the field, or null when the row does not apply. Entry
    // 41 has no function and entry 7 only marks a place, so BuildRows has to catch both before
    // BuildGeneralRow. BuildRows also takes the unit entry by its position, 3, so nothing may be
    // inserted before it without changing that index.
    static const std::vector<RowSpec> rows = {
        {41, Enable::Flag, nullptr},
        {55, Enable::Flag, [](D& d, int& w) { return Bind(d.GetThreePhase(), w); }},
        // The channel rows and the windows of both channels go here (see BuildChannelRows).
        {7, Enable::UnlessAllChannels, [](D& d, int& w) { return Bind(d.GetChannel(), w); }},
        {28, Enable::Flag, [](D& d, int& w) { return Bind(d.GetUnit(), w); }},
        {5, Enable::Flag, [](D& d, int& w) { return Bind(d.GetDetectType(), w); }},
        {6, Enable::Flag, [](D& d, int& w) { return Bind(d.GetDetectTypeTolvekTime(), w); }},
        {33, Enable::Flag, [](D& d, int& w) { return Bind(d.GetFrespResult(), w); }},
        {43, Enable::Flag, [](D& d, int& w) { return Bind(d.GetOctResolution(), w); }},
        {46, Enable::Flag, [](D& d, int& w) { return Bind(d.GetTime(), w); }},
        {44, Enable::Flag, [](D& d, int& w) { return Bind(d.GetOctRange(), w); }},
        {45, Enable::Flag, [](D& d, int& w) { return Bind(d.GetOctWeighting(), w); }},
        {18, Enable::Flag, [](D& d, int& w) { return d.IsFullSpectrum() ? nullptr : Bind(d.GetZoomSpectrum(), w); }},
        {19, Enable::Flag, [](D& d, int& w) { return d.IsZoom() ? Bind(d.GetCenterFreq(), w) : nullptr; }},
        {12, Enable::Flag, [](D& d, int& w) { return Bind(d.GetHighpassTolvek(), w); }},
        {13, Enable::Flag, [](D& d, int& w) { return Bind(d.GetHighpassEnv(), w); }},
        {11, Enable::Flag, [](D& d, int& w) { return Bind(d.GetFmin(), w); }},
        {16, Enable::Flag, [](D& d, int& w) { return Bind(d.GetLowpassEnv(), w); }},
        {15, Enable::Flag, [](D& d, int& w) { return Bind(d.GetFmax(), w); }},
        {63, Enable::Flag, [](D& d, int& w) { return Bind(d.GetSampling(), w); }},
        {62, Enable::Flag, [](D& d, int& w) { return d.IsZoom() ? nullptr : Bind(d.GetFs(), w); }},
        {17, Enable::Flag, [](D& d, int& w) { return Bind(d.GetRangeEnv(), w); }},
        {20, Enable::Flag, [](D& d, int& w) { return Bind(d.GetFsTolvek(), w); }},
        {40, Enable::Flag, [](D& d, int& w) { return Bind(d.GetTrigControl(), w); }},
        {21, Enable::Flag, [](D& d, int& w) { return Bind(d.GetNumSamples(), w); }},
        {22, Enable::Flag, [](D& d, int& w) { return Bind(d.GetLines(), w); }},
        {30, Enable::Flag, [](D& d, int& w) { return Bind(d.GetNumOrders(), w); }},
        {29, Enable::Flag, [](D& d, int& w) { return Bind(d.GetOrders(), w); }},
        {23, Enable::Flag, [](D& d, int& w) { return Bind(d.GetSpecAvg(), w); }},
        {24, Enable::Flag, [](D& d, int& w) { return Bind(d.GetSpecAvgEx(), w); }},
        {25, Enable::Flag, [](D& d, int& w) { return Bind(d.GetStatAvg(), w); }},
        {26, Enable::Flag, [](D& d, int& w) { return Bind(d.GetNumAvg(), w); }},
        {27, Enable::Flag, [](D& d, int& w) { return Bind(d.GetOverlap(), w); }},
        {47, Enable::Flag, [](D& d, int& w) { return Bind(d.GetFrequency(), w); }},
        {31, Enable::Flag,
         [](D& d, int& w) {
             // The order has a row only while the frequency is exactly 0, that is, while the
             // measurement follows the speed. With a fixed frequency the row disappears.
             const double* f = d.GetFrequencyConst();
             return f != nullptr && *f == 0.0 ? Bind(d.GetOrder(), w) : nullptr;
         }},
        {32, Enable::Flag, [](D& d, int& w) { return Bind(d.GetResolution(), w); }},
        {48, Enable::Always, [](D& d, int& w) { return Bind(d.GetFullSpectrum(), w); }},
        {51, Enable::Always, [](D& d, int& w) { return Bind(d.GetPolePairs(), w); }},
        {52, Enable::Always, [](D& d, int& w) { return Bind(d.GetMotorCount2(), w); }},
        {53, Enable::Always, [](D& d, int& w) { return Bind(d.GetMotorValue1(), w); }},
        {54, Enable::Always, [](D& d, int& w) { return Bind(d.GetMotorValue2(), w); }},
        {56, Enable::Flag, [](D& d, int& w) { return Bind(d.GetVelFmin(), w); }},
        {58, Enable::Always, [](D& d, int& w) { return Bind(d.GetVelLimitsMultiplier(), w); }},
        {57, Enable::Flag, [](D& d, int& w) { return Bind(d.GetAccFmin(), w); }},
        {59, Enable::Always, [](D& d, int& w) { return Bind(d.GetAccLimitsMultiplier(), w); }},
    };
    return rows;
}

// ---- set-up and result ----

CGraphDialog::CGraphDialog()
{
    settings.definition = DataCellTypeParam::Default();
    scratch.Assign(settings);
}

void CGraphDialog::Setup(const MeasSettings& source, const MeasLimits* deviceLimits, bool editAnywayFlag,
                         bool offerAll, bool soundLevel, bool keepRunState)
{
    editAnyway = editAnywayFlag;
    settings.Assign(source);
    // Only the pointer is kept, so the limits have to outlive the dialog's use of them. Null is
    // allowed: the checks then use the general limits, while the lists taken from the limits stay
    // empty.
    limits = deviceLimits;
    offerAllChannels = offerAll;
    soundLevelMode = soundLevel;
    // The flag mirrors the definition's subtype, so that the row has a byte to bind to;
    // ApplyChoiceItem writes it back into the subtype.
    manualEntry = settings.definition.subtype == static_cast<k6120::KM7_Subtype>(MANUAL_ENTRY_SUBTYPE);
    // These three start afresh for each use. An opener that wants rows hidden has to set the flags
    // after Setup.
    allChannels = false;
    hideTypeRow = false;
    hideChannelRows = false;
    // An opener that must not disturb running modules passes keepRunState.
    if (!keepRunState) {
        GetInstrument().ResetModulesRunState();
    }
}

void CGraphDialog::GetSettings(MeasSettings& out, bool* allChannelsOut) const
{
    // Hands out the last accepted state, so an attempt that Commit refused is not part of it. The
    // all-channels answer counts only when the choice was offered.
    out.Assign(settings);
    if (allChannelsOut != nullptr) {
        *allChannelsOut = offerAllChannels && allChannels;
    }
}

std::vector<std::int32_t> CGraphDialog::OfferedKinds(bool soundLevel, bool acqcore)
{
    // The order is the order of the list. Sound-level mode wins over the build. Of the two longer
    // lists, the first has 20 and 21, which the second lacks, and the second ends with 34 and 35,
    // which the first lacks.
    if (soundLevel) {
        return {19, 20, 21};
    }
    if (acqcore) {
        return {23, 1, 4, 2, 13, 14, 12, 10, 3, 28, 6, 7, 9, 29, 24, 15, 11, 19, 20, 21, 16, 17, 33, 22, 27, 25};
    }
    return {23, 1, 4, 2, 13, 14, 12, 10, 3, 28, 6, 7, 9, 29, 24, 15, 11, 19, 16, 17, 33, 22, 27, 25, 34, 35};
}

std::wstring CGraphDialog::SourceDescription(const DataCellTypeParam& definition)
{
    const Instrument& instrument = GetInstrument();
    // The module is looked up in two steps because the definition may belong to none; the
    // description is then empty. The hook, the record and the wave file can be unset as well, and
    // each has the same empty answer.
    const std::optional<std::uint32_t> index = instrument.GetModuleIndexFor(definition);
    const ModuleSlot* slot = index ? instrument.GetModule(*index) : nullptr;
    if (slot == nullptr) {
        return {};
    }
    switch (slot->kind) {
    case SourceKind::Hardware: {
        const auto& hook = instrument.GetHooks().GetHardwareSourceName;
        return hook ? hook() : std::wstring();
    }
    case SourceKind::Record: return slot->record ? slot->record->GetFileName() : std::wstring();
    case SourceKind::Demo:
    case SourceKind::Generator: return slot->fileName;
    case SourceKind::Wav: return slot->wav ? slot->wav->GetFileName() : std::wstring();
    case SourceKind::SoundCard: return L"Sound Card";
    case SourceKind::Math: return L"Math";
    }
    return {};
}

double CGraphDialog::LowestSpeed(const DataCellTypeParam& definition, double revolutions)
{
    const ModuleSlot* slot = GetInstrument().GetModule(0);
    const std::int32_t samples = definition.GetPointCount();
    // Without a module, without samples or with less than one revolution there is no speed to
    // state, and the zero count would also divide by zero.
    if (slot == nullptr || samples <= 0 || revolutions < 1) {
        return 0.0;
    }
    // The rate the source delivers: the standard acquisition rate of a module; a sound card
    // delivers 48000 samples a second.
    const double rate = slot->kind == SourceKind::SoundCard ? 48000.0 : 65536.0;
    // The speed, in revolutions a second, at which the wanted revolutions just fit into the block.
    // With 16 revolutions and 4096 samples a module gives 16 * 65536 / (4096 * 8) = 32; a sound
    // card gives 23.4375.
    return revolutions * rate / (static_cast<double>(samples) * 8.0);
}

std::uint32_t CGraphDialog::UnitSystem() const { return static_cast<std::uint32_t>(globals.unitsType); }

// ---- rows ----

void CGraphDialog::AddBound(const std::wstring& label, const std::wstring& value, int id, void* field, int width,
                            bool enabled, const std::wstring& unit)
{
    // The field goes along twice: as an address, and as a copy of its present bytes with their
    // width. The width must be the field's true size, since that many bytes are read here, and the
    // field has to stay in place while the rows are in use. That holds for scratch and the
    // dialog's own flags.
    AddRow(label, MarkedValueText(id, value), id, reinterpret_cast<std::intptr_t>(field),
           std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(field), static_cast<std::size_t>(width)),
           width, {}, unit, ROW_VALUE, enabled);
}

void CGraphDialog::BuildRows()
{
    DataCellTypeParam& def = settings.definition;
    if (!soundLevelMode) {
        // Code 2, exponential, is offered only in sound-level mode. Elsewhere it is turned into 0,
        // linear, so that the row shows a value its list contains. This changes settings itself,
        // before the copy to scratch.
        if (auto* avg = def.GetSpecAvg(); avg != nullptr && *avg == 2) {
            *avg = 0;
        }
        if (auto* avg = def.GetSpecAvgEx(); avg != nullptr && *avg == 2) {
            *avg = 0;
        }
    }
    if (limits != nullptr) {
        std::vector<const k6120::SensorSettings*> sensors = GetInstrument().GetAcChannels(def.GetAcChannels());
        std::vector<const k6120::Unit*> units;
        std::vector<k6120::Unit> unitStore;
        // The units are stored first and their addresses taken in a second loop, when the vector
        // no longer grows. Pointers taken during the filling could dangle after a reallocation.
        unitStore.reserve(sensors.size());
        for (const k6120::SensorSettings* s : sensors) {
            unitStore.push_back(s->GetUnit());
        }
        for (const k6120::Unit& u : unitStore) {
            units.push_back(&u);
        }
        // Works on settings with the units of the sensors in use, so the lower limit is already
        // adjusted when scratch is copied from it.
        limits->LimitFminForIntegration(def.GetEffectiveKind(), def.GetFmin(), def.GetUnitConst(), units);
    }
    // Drops whatever a refused change left in scratch, so the rows show the last accepted values
    // again. The rows below are bound to scratch, which is why the copy comes before them.
    scratch.Assign(settings);
    DataCellTypeParam& d = scratch.definition;
    // Definitions with another subtype are shown but locked, unless the opener asked to edit
    // anyway.
    const bool enabled = d.subtype == 0 || d.subtype == static_cast<k6120::KM7_Subtype>(MANUAL_ENTRY_SUBTYPE) ||
                         editAnyway;

    if (!hideTypeRow) {
        AddBound(texts::MeasDlg.DataType, k6120::GetMeasurementKindName(d.dataType), 1, &d.dataType,
                 sizeof(d.dataType), enabled, SourceDescription(d));
    }
    // A record definition shares only the type row with the other kinds, so the general table is
    // skipped.
    if (d.dataType == k6120::DATA_TYPE_RECORD) {
        BuildRecordRows();
        return;
    }
    // These kinds wrap another measurement: the duration and the density's own rows come first,
    // then the kind of the inner measurement, and the general table below adds its settings.
    if (d.dataType == k6120::DATA_TYPE_DENSITY || d.dataType == k6120::DATA_TYPE_MIN_MAX) {
        AddBound(MeasParamLabel(3, d), MeasParamValueText(3, d), 3, &d.density.duration, 4, enabled);
        if (d.dataType == k6120::DATA_TYPE_DENSITY) {
            AddBound(MeasParamLabel(60, d), MeasParamValueText(60, d), 60, &d.density.densityInterval, 4, enabled);
            AddBound(MeasParamLabel(61, d), MeasParamValueText(61, d), 61, &d.density.bandsPerInterval, 4, enabled);
        }
        AddBound(texts::MeasDlg.DataSubtype, k6120::GetMeasurementKindName(d.baseDataType), 2, &d.baseDataType,
                 sizeof(d.baseDataType), enabled);
    }
    // Read once, before the loop, from the definition and not from the manualEntry flag.
    const bool manual = d.IsManualEntry();
    for (const RowSpec& row : GeneralRows()) {
        if (row.id == 41) {
            // The row is offered for direct-voltage measurements, which can switch to manual
            // entry, and for a definition already in manual entry, so that the user can switch
            // back.
            if (manual || d.GetEffectiveKind() == k6120::DATA_TYPE_DC) {
                AddBound(texts::MeasDlg.ManualEntry, YesNo(manualEntry), 41, &manualEntry, 1, enabled);
            }
            if (manual) {
                if (k6120::Unit* unit = d.GetUnit()) {
                    // A manually entered value has no acquisition settings, so the unit is the
                    // only further row and the loop ends here. Index 3 is the unit entry of the
                    // table.
                    BuildGeneralRow({28, Enable::Flag, GeneralRows()[3].field}, enabled);
                    (void)unit;
                }
                return;
            }
            continue;
        }
        if (row.id == 7) {
            BuildChannelRows(enabled);
            continue;
        }
        BuildGeneralRow(row, enabled);
    }
}

// Asks the table entry for its field in scratch, adds no row when there is none, and otherwise
// adds a remark derived from the other settings, such as the duration or the resolution that
// results.
void CGraphDialog::BuildGeneralRow(const RowSpec& row, bool enabled)
{
    DataCellTypeParam& d = scratch.definition;
    const int kind = d.GetEffectiveKind();
    const int id = row.id;
    // The averaging rows depend on the whole definition and not only on whether a field exists, so
    // they are sorted out before the getter is asked.
    if (In(id, {23, 24, 25, 26, 27}) && (d.dataType == k6120::DATA_TYPE_MIN_MAX || !d.CanAverage())) {
        return;
    }
    // The three-phase choice needs kind 32 and at least three AC channels in the instrument.
    if (id == 55 && !(kind == 32 && GetInstrument().GetAcTotal() > 2)) {
        return;
    }
    int width = 0;
    void* field = row.field(d, width);
    if (field == nullptr) {
        return;
    }
    // Rows marked Always stay editable even when the definition is locked, and the channel rule
    // looks only at allChannels. Just the Flag rule follows the caller's argument.
    bool on = row.enable == Enable::Always ? true : row.enable == Enable::UnlessAllChannels ? !allChannels : enabled;
    std::wstring value = MeasParamValueText(id, d);
    std::wstring extra;
    const auto& dlg = texts::MeasDlg;
    const std::wstring fUnit = k6120::GetFrequencyUnitText();
    switch (id) {
    case 28: {
        const k6120::Unit* unit = d.GetUnitConst();
        // For a unit typed by the user the value column shows the word of the list item, and the
        // unit's own text moves to the remark.
        if (unit != nullptr && unit->IsUser()) {
            value = dlg.user;
            k6120::PrintUnitText(extra, unit);
        }
        break;
    }
    case 16:
        extra = GraphDialogFmt(L"fs = %s %s", Frequency(d.GetSampleRate()), fUnit);
        break;
    case 15:
        // A definition with its own sampling-frequency field shows the rate in row 62, so the
        // remark here is only for the others.
        if (d.GetFsConst() == nullptr) {
            const double fs = d.GetSampleRate();
            double revs = 0.0;
            if (kind == k6120::DATA_TYPE_ORDER_SPECTRUM) {
                const float* orders = d.GetNumOrdersConst();
                const std::int32_t* lines = d.GetLinesConst();
                // The revolutions in a block are the lines divided by the orders: 400 lines over
                // 10 orders need 40. The test on the orders keeps the division from zero, and the
                // result 0 leaves the remark empty.
                revs = orders != nullptr && lines != nullptr && *orders > 0 ? *lines / *orders : 0.0;
            }
            if (fs >= 1.0 && kind != k6120::DATA_TYPE_ORDER_SPECTRUM) {
                // For an order spectrum the sampling follows the shaft, so a lowest usable speed
                // is shown there in place of a rate.
                extra = GraphDialogFmt(L"fs = %s %s", Frequency(fs), fUnit);
            } else if (revs >= 1.0) {
                extra = GraphDialogFmt(L"%s = %s %s", texts::Error.LoSpeed, k6120::FormatSpeed(LowestSpeed(d, revs), 2, false),
                             k6120::GetSpeedUnitText());
            }
        }
        break;
    case 62: {
        const float fs = *static_cast<float*>(field);
        const float* fmax = d.GetFmaxConst();
        if (fs != 0.0f) {
            value = Frequency(fs);
            // The remark tells how many times the stored rate exceeds the rate from GetSampleRate,
            // cut to a whole number: 65536 over 16384 gives "4x". A ratio below 2 gives no remark.
            const double needed = fmax != nullptr && *fmax > 0 ? d.GetSampleRate() : 0.0;
            const int factor = needed > 0 ? static_cast<int>(fs / needed) : 0;
            if (factor >= 2) {
                extra = GraphDialogFmt(L"%s: %dx", dlg.oversampling, factor);
            }
        } else {
            // A stored 0 means that the upper frequency decides the rate. The row then shows the
            // resulting rate, not the zero, and says where it comes from.
            value = Frequency(d.GetSampleRate());
            extra = dlg.byfmax;
        }
        // For a wideband value with an upper frequency set, the row is shown but locked.
        if (kind == k6120::DATA_TYPE_WIDEBAND && fmax != nullptr && *fmax != 0.0f) {
            on = false;
        }
        break;
    }
    case 21:
        // Under trigger control the block has no duration to show here, and FillChoices offers
        // another list of counts for the same row.
        if (!d.IsTrigControlled()) {
            extra = GraphDialogFmt(L"t = %s s", Seconds(d.GetBlockDuration()));
        }
        break;
    case 22: {
        const double t = d.GetBlockDuration();
        // The line spacing is the inverse of the block duration: 0.5 s gives 2 Hz, then converted
        // to the user's unit. The test on the duration keeps the division from zero.
        if (t > 0) {
            extra = GraphDialogFmt(L"t = %s s,df = %s %s", Seconds(t),
                         k6120::FormatNumber(1.0 / t * k6120::GetFrequencyUnitFactor(), 4, true), fUnit);
        }
        break;
    }
    case 30: {
        const float* orders = d.GetNumOrdersConst();
        const std::int32_t* lines = d.GetLinesConst();
        if (orders != nullptr && lines != nullptr && *orders > 0) {
            extra = GraphDialogFmt(L"t = %d %s", static_cast<int>(*lines / *orders), texts::Common.revs);
        }
        break;
    }
    case 26: {
        // The total depends on the kind of averaging as well as on the count, so the type goes
        // into the calculation.
        const std::int32_t avgType = d.GetSpecAvgValue();
        const double total = d.GetTotalDurationForType(avgType);
        if (total > 0) {
            extra = GraphDialogFmt(L"total t = %s s", Seconds(total));
        }
        break;
    }
    case 27:
        // The row is shown as a locked "0%" with no field bound to it. The stored overlap is left
        // as it is and comes back when the averaging or the source allows it again.
        if (!OverlapAllowed(d)) {
            AddRow(MeasParamLabel(27, d), L"0%", 27, 0, {}, 0, {}, {}, ROW_VALUE, false);
            return;
        }
        break;
    case 47:
        if (*static_cast<double*>(field) == 0.0) {
            value = texts::Common.Speed;
        }
        break;
    case 31: {
        const float* order = d.GetOrderConst();
        const double nearest = d.GetOrderRounded();
        // Not every order can be met exactly, so the nearest possible one is shown when it
        // differs. The tolerance of a millionth keeps float rounding from raising the remark.
        if (order != nullptr && std::fabs(nearest - *order) > 1e-6) {
            extra = GraphDialogFmt(L"%s = %s", dlg.nearestpossible, k6120::FormatNumber(nearest, 6, true));
        }
        break;
    }
    case 32: {
        const std::uint32_t* r = d.GetResolutionConst();
        if (r != nullptr) {
            extra = GraphDialogFmt(L"t = %d %s", static_cast<int>(*r), texts::Common.revs);
        }
        break;
    }
    case 53: {
        const float* line = d.GetMotorValue1Const();
        // A value of zero or below stands for a line frequency that is detected, so the remark
        // names the channel it is taken from.
        if (line != nullptr && *line <= 0) {
            const std::uint8_t* ch = d.GetChannelConst();
            extra = ch != nullptr ? GraphDialogFmt(L"%s %s", texts::MCADlg.from, MeasParamValueText(7, d)) : std::wstring();
        }
        break;
    }
    default: break;
    }
    AddBound(MeasParamLabel(id, d), value, id, field, width, on, extra);
}

void CGraphDialog::BuildWindowRows(bool second, bool enabled)
{
    DataCellTypeParam& d = scratch.definition;
    std::int32_t* type = second ? d.GetWindow2Type() : d.GetWindowType();
    if (type == nullptr) {
        return;
    }
    // Type, shift and length take three ids in a row: 34 to 36 for the first window and 37 to 39
    // for the second. IsTextRow and ApplyText name the shift and length ids outright, so the bases
    // cannot be changed here alone.
    const int base = second ? 37 : 34;
    AddBound(texts::MeasDlg.Win, WindowTypeText(*type), base, type, 4, enabled);
    float* shift = second ? d.GetWindow2Shift() : d.GetWindowShift();
    float* length = second ? d.GetWindow2Length() : d.GetWindowLength();
    // Shift and length are tested apart from the type, as a window need not have both. They are
    // indented to show that they belong to the row above.
    if (shift != nullptr) {
        AddBound(L"  " + GraphDialogFmt(L"%s [ms]", texts::MeasDlg.WinShift), k6120::FormatNumber(*shift, 4, true), base + 1,
                 shift, 4, enabled);
    }
    if (length != nullptr) {
        AddBound(L"  " + GraphDialogFmt(L"%s [ms]", texts::MeasDlg.WinLength), k6120::FormatNumber(*length, 4, true),
                 base + 2, length, 4, enabled);
    }
}

void CGraphDialog::BuildChannelRows(bool enabled)
{
    DataCellTypeParam& d = scratch.definition;
    const int kind = d.GetEffectiveKind();
    const Instrument& instrument = GetInstrument();
    const auto& dlg = texts::MeasDlg;
    // Some kinds always have two channels, others only when the definition has a second one. It
    // matters only for the caption of the first, which is "A" in a pair and neutral otherwise.
    const bool twoChannel = In(kind, {3, 16, 17, 24, 28, 33}) || (In(kind, {4, 54, 29}) && d.GetChannel2Const());
    auto mcsaExtra = [&](const std::uint8_t* channel) -> std::wstring {
        // Only this kind needs a remark about the sensor. The range test comes before the lookups,
        // so a stored channel beyond those present is reported as invalid; one that exists but
        // does not measure current gets the wrong-sensor text.
        if (kind != k6120::DATA_TYPE_MCSA || channel == nullptr) {
            return {};
        }
        if (static_cast<int>(*channel) >= instrument.GetAcTotal() || instrument.GetAcChannel(*channel) == nullptr) {
            return texts::Common.Invalid;
        }
        return instrument.IsCurrentChannel(*channel) ? std::wstring() : texts::SpeedDetection.ImproperSensor;
    };
    auto label = [&](int which) -> std::wstring {
        if (kind == k6120::DATA_TYPE_MCSA) {
            return GraphDialogFmt(L"%s %d", texts::MCADlg.Phase, which);
        }
        if (which == 1) {
            return kind == k6120::DATA_TYPE_FRESP ? dlg.FrespInput : twoChannel ? dlg.ChannelA : dlg.Channel;
        }
        return kind == k6120::DATA_TYPE_FRESP ? dlg.FrespOutput : dlg.ChannelB;
    };
    const bool showChannels = !hideChannelRows;
    bool firstRows = showChannels;
    // With a single module a speed measurement on channel 0 leaves no real choice, so its row is
    // dropped, along with the all-channels row. A stored channel other than 0 keeps the row, so
    // that it can still be changed.
    if (showChannels && instrument.GetModuleCount() == 1 && kind == k6120::DATA_TYPE_SPEED) {
        const std::uint8_t* ch = d.GetChannelConst();
        if (ch != nullptr && *ch == 0) {
            firstRows = false;
        }
    }
    if (showChannels) {
        // Measuring on all channels is offered for definitions of one or two channels.
        if (offerAllChannels && d.GetChannelCount() <= 2) {
            if (firstRows) {
                AddBound(dlg.AllChannels, allChannels ? dlg.AllChannelsYes : dlg.AllChannelsNo, 10, &allChannels, 1,
                         true);
            }
        } else {
            // Clears an earlier yes when the kind no longer offers it. Otherwise the channel rows
            // would stay locked with no row to unlock them, and GetSettings would still report it.
            allChannels = false;
        }
    }
    // The channel rows follow this flag and not the argument, so they stay editable in a
    // definition that is otherwise locked.
    const bool channelOn = !allChannels;
    if (firstRows) {
        if (std::uint8_t* ch = d.GetChannel()) {
            AddBound(label(1), MeasParamValueText(7, d), 7, ch, 1, channelOn, mcsaExtra(ch));
        }
    }
    // Each window comes right after the channel it belongs to. The windows are added even when the
    // channel rows are hidden, since they follow neither that flag nor allChannels.
    BuildWindowRows(false, enabled);
    if (showChannels) {
        if (std::uint8_t* ch = d.GetChannel2()) {
            AddBound(label(2), MeasParamValueText(8, d), 8, ch, 1, channelOn, mcsaExtra(ch));
        }
    }
    BuildWindowRows(true, enabled);
    if (showChannels) {
        if (std::uint8_t* ch = d.GetChannel3()) {
            AddBound(label(3), MeasParamValueText(9, d), 9, ch, 1, channelOn, mcsaExtra(ch));
        }
    }
}

void CGraphDialog::BuildRecordRows()
{
    DataCellTypeParam& d = scratch.definition;
    k6120::RecordSettings& source = d.block.record.signalSource;
    k6120::RecordTrigger& trigger = d.block.record.recordSettings;
    const Instrument& instrument = GetInstrument();
    const std::wstring fUnit = k6120::GetFrequencyUnitText();
    // The usable range is the sampling rate divided by 2.56 samples per hertz: 65536 gives 25600
    // Hz.
    const double range = source.sampleRate / 2.56;
    AddBound(GraphDialogFmt(L"%s [%s]", texts::MeasDlg.SamplingFreq, fUnit), Frequency(source.sampleRate), 105,
             &source.sampleRate, 4, true, GraphDialogFmt(L"%s=%s%s", texts::RecordDlg.FrequencyRange, Frequency(range), fUnit));
    // With one module the group is shown only when the stored one is not 0, so that a definition
    // made for a larger instrument can be brought back to the first group.
    if (instrument.GetModuleCount() > 1 || source.channelGroup != 0) {
        AddBound(texts::RecordDlg.Group, std::wstring(1, static_cast<wchar_t>(L'A' + source.channelGroup)), 106,
                 &source.channelGroup, 4, true);
    }
    const int group = static_cast<int>(source.channelGroup);
    // Bounded by the module's channels and by the array, whichever is smaller. All these rows
    // share id 107 and are told apart by the address bound to them. In group 1, index 2 is channel
    // 6 and is named "B3".
    for (std::uint32_t i = 0; i < instrument.GetAcPerModule() && i < source.acEnabled.size(); ++i) {
        AddBound(BoardChannelName(texts::MenuSensors.Ac, group * 4 + static_cast<int>(i)), OnOff(source.acEnabled[i] != 0),
                 107, &source.acEnabled[i], 1, true);
    }
    for (std::uint32_t i = 0; i < instrument.GetDcPerModule() && i < source.dcEnabled.size(); ++i) {
        AddBound(BoardChannelName(texts::MenuSensors.Dc, group * 4 + static_cast<int>(i)), OnOff(source.dcEnabled[i] != 0),
                 108, &source.dcEnabled[i], 1, true);
    }
    AddBound(texts::Common.Speed, OnOff(source.speedEnabled != 0), 109, &source.speedEnabled, 1, true);
    AddBound(texts::RecordDlg.RequiredTime,
             trigger.recordLength == 0.0f ? texts::RecordDlg.RequiredTimeManuallyStopped
                                          : k6120::FormatNumber(trigger.recordLength, 4, true),
             111, &trigger.recordLength, 4, true);
    const auto& rd = texts::RecordDlg;
    const std::wstring start = trigger.startOfRec == 0   ? rd.RecTriggerFreerun
                               : trigger.startOfRec == 1 ? rd.RecTriggerExternal
                               : trigger.startOfRec == 2 ? rd.RecTriggerAmplitude
                                                         : std::wstring(k6120::UnknownCodeText);
    AddBound(rd.RecTrigger, start, 112, &trigger.startOfRec, 4, true);
    if (trigger.startOfRec == k6120::RECORDER_TRIGGER_AMPLITUDE) {
        // The trigger channel is stored relative to its group, so the group's first channel is
        // added before the name or the sensor is looked up.
        const int channel = group * 4 + trigger.trigChannel;
        AddBound(texts::TrigDlg.TresholdChannel, BoardChannelName(texts::MenuSensors.Ac, channel), 114,
                 &trigger.trigChannel, 1, true);
        std::wstring unitText;
        // A channel may have no sensor; the brackets in the label then stay empty.
        if (const k6120::SensorSettings* sensor = instrument.GetAcChannel(static_cast<std::uint32_t>(channel))) {
            const k6120::Unit unit = sensor->GetUnit();
            k6120::PrintUnitText(unitText, &unit);
        }
        AddBound(GraphDialogFmt(L"%s [%s]", texts::TrigDlg.TresholdLevel, unitText), k6120::FormatNumber(trigger.trigLevel, 4, true),
                 113, &trigger.trigLevel, 4, true);
    }
    // A free-running record has no trigger to look back from, so the pretrigger has no row there.
    if (trigger.startOfRec != 0) {
        AddBound(rd.Pretrig, k6120::FormatNumber(trigger.pretrig, 4, true), 115, &trigger.pretrig, 4, true);
    }
}

// ---- editing ----

int CGraphDialog::GetKeypadKind()
{
    const int id = GetRowId(GetEditedRowIndex());
    // The kinds match how ApplyText reads the text: row 3 as a duration, row 28 as a unit name,
    // the others as a number.
    return id == 3 ? 2 : id == 28 ? 0 : 1;
}

bool CGraphDialog::IsTextRow(int rowId)
{
    const DataCellTypeParam& d = scratch.definition;
    if (d.GetEffectiveKind() == k6120::DATA_TYPE_RECORD) {
        return rowId == 113;
    }
    // These rows are typed at once, with no list. Others, such as the frequencies, reach ApplyText
    // through the type-a-value item of their list, so ApplyText handles more ids than stand here.
    return In(rowId, {19, 35, 36, 38, 39, 46, 58, 59, 61});
}

void CGraphDialog::PreselectCurrent(int rowId)
{
    const DataCellTypeParam& d = scratch.definition;
    // A unit is matched by its own function and not through the general preselection that the
    // other rows use.
    if (rowId == 28 && d.GetEffectiveKind() != k6120::DATA_TYPE_RECORD && d.GetUnitConst() != nullptr) {
        PreselectUnit(*d.GetUnitConst());
        return;
    }
    ModalParamDlg::PreselectCurrent(rowId);
}

void CGraphDialog::AddChoice(std::uint32_t key, const std::wstring& text, bool enabled)
{
    // The item's value is always four bytes wide, so this helper suits rows bound to four-byte
    // fields. Rows with byte, 16-bit or 64-bit fields call AddChoiceItem with a value of their own
    // type.
    AddChoiceItem(text, 0, key, enabled);
}

void CGraphDialog::FillChoices(int rowId)
{
    DataCellTypeParam& d = scratch.definition;
    const Instrument& instrument = GetInstrument();
    const auto& dlg = texts::MeasDlg;
    const std::wstring& user = dlg.user;
    // A record definition has its own ids, except for the two kind rows, which work the same
    // everywhere.
    if (d.GetEffectiveKind() == k6120::DATA_TYPE_RECORD && rowId != 1 && rowId != 2) {
        FillRecordChoices(rowId);
        return;
    }
    // The items keep the hertz value from the list as float, the type of the field, while the text
    // is converted to the user's unit. The value stored therefore does not depend on the unit
    // shown.
    auto frequencies = [&](const float* list, int count, bool withUser) {
        for (int i = 0; i < count; ++i) {
            AddChoiceItem(Frequency(list[i]), 0, list[i]);
        }
        if (withUser) {
            AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        }
    };
    switch (rowId) {
    case 1:
    case 2:
        for (const std::int32_t kind : OfferedKinds(soundLevelMode, instrument.IsAcqcoreBuild())) {
            // A wrapping kind accepts only some kinds inside it; the row of the main kind is not
            // filtered.
            if (rowId == 2 && !d.IsAllowedBaseKind(kind)) {
                continue;
            }
            AddChoice(static_cast<std::uint32_t>(kind), k6120::GetMeasurementKindName(kind));
        }
        break;
    case 3:
        // One, three and six hours. The value is in seconds as the definition holds it, while the
        // formatter takes milliseconds.
        for (const std::uint32_t s : {3600u, 10800u, 21600u}) {
            AddChoice(s, utils::FormatDuration(s * 1000u));
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case 60:
        AddChoice(2, dlg.octave);
        AddChoice(10, dlg.decade);
        break;
    case 48: case 18: case 41: case 55:
        AddChoiceItem(texts::Common.yes, 0, std::uint8_t{1});
        AddChoiceItem(texts::Common.no, 0, std::uint8_t{0});
        break;
    case 10:
        AddChoiceItem(dlg.AllChannelsYes, 0, std::uint8_t{1});
        AddChoiceItem(dlg.AllChannelsNo, 0, std::uint8_t{0});
        break;
    case 5: {
        const bool demod = d.GetEffectiveKind() == k6120::DATA_TYPE_DEMOD_WIDEBAND;
        // The demodulated wideband value lacks the detectors 5, 3 and 4. The order is that of the
        // list and not of the codes.
        const std::vector<std::int32_t> values =
            demod ? std::vector<std::int32_t>{0, 6, 7, 1, 2} : std::vector<std::int32_t>{0, 6, 7, 1, 2, 5, 3, 4};
        for (const std::int32_t v : values) {
            AddChoice(static_cast<std::uint32_t>(v), k6120::GetMeasDetectTypeText(&v));
        }
        break;
    }
    case 6:
        AddChoice(0, L"RMS");
        AddChoice(1, L"PEAK");
        break;
    case 33:
        AddChoice(0, dlg.FrespResultTypeH1);
        AddChoice(1, dlg.FrespResultTypeH2);
        AddChoice(2, dlg.FrespResultTypeH3);
        AddChoice(3, dlg.FrespResultTypePAS);
        break;
    case 7: case 8: case 9: {
        const int n = instrument.GetChannelCountForKind(d);
        // A channel is stored in one byte, so the list stops at 256 whatever the instrument
        // reports.
        for (int i = 0; i < n && i < 256; ++i) {
            const auto ch = static_cast<std::uint8_t>(i);
            AddChoiceItem(k6120::FormatKindChannelNumber(&ch, d.GetEffectiveKind(), 1), 0, ch);
        }
        break;
    }
    case 11: case 12: case 13: {
        const float* list = nullptr;
        int count = 0;
        d.GetFminChoices(rowId, list, count);
        frequencies(list, count, true);
        break;
    }
    case 15: case 16: {
        const float* list = nullptr;
        int count = 0;
        d.GetFmaxChoices(list, count);
        frequencies(list, count, true);
        break;
    }
    case 17:
        for (const float f : {6400.f, 3200.f, 1600.f, 800.f, 400.f, 200.f, 100.f, 50.f, 25.f}) {
            AddChoiceItem(Frequency(f), 0, f);
        }
        break;
    case 20:
        for (const float f : {8192.f, 4096.f, 2048.f, 1024.f, 512.f, 256.f, 128.f, 64.f}) {
            AddChoiceItem(Frequency(f), 0, f);
        }
        break;
    case 62: {
        for (const float f : {196608.f, 65536.f, 32768.f, 16384.f, 8192.f, 4096.f, 2048.f, 1024.f, 512.f, 256.f,
                              128.f, 64.f}) {
            AddChoiceItem(Frequency(f), 0, f);
        }
        const float* fmax = d.GetFmaxConst();
        // The value 0 lets the upper frequency decide the rate. Without such a frequency nothing
        // would define the rate, so the item is shown but cannot be chosen.
        AddChoiceItem(dlg.byfmax, 0, 0.0f, fmax != nullptr && *fmax != 0.0f);
        break;
    }
    case 63:
        AddChoice(0, dlg.SamplingStandard);
        AddChoice(1, dlg.SamplingFast);
        break;
    case 21:
        // Under trigger control the same field takes small counts. Otherwise the counts of the
        // device are listed from the last to the first.
        if (d.IsTrigControlled()) {
            for (const std::int32_t n : {1, 2, 4, 8, 16}) {
                AddChoiceItem(GraphDialogFmt(L"%d", n), 0, n);
            }
        } else if (limits != nullptr) {
            const auto list = limits->sampleCounts;
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                AddChoiceItem(GraphDialogFmt(L"%d", *it), 0, *it);
            }
            // Typing a count is offered only where the limits hold a list of sample counts for
            // this kind.
            if (!limits->GetNumSamplesList(d.GetEffectiveKind()).empty()) {
                AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
            }
        }
        break;
    case 22:
        if (limits != nullptr) {
            const auto list = d.GetEffectiveKind() == k6120::DATA_TYPE_ORDER_SPECTRUM ? limits->orderSpectrumLineCounts
                                                                                      : limits->lineCounts;
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                AddChoiceItem(GraphDialogFmt(L"%d", *it), 0, *it);
            }
        }
        break;
    case 30:
        if (limits != nullptr) {
            for (const float o : limits->orders) {
                AddChoiceItem(k6120::FormatNumber(o, 4, true), 0, o);
            }
        }
        break;
    case 29:
        for (const auto& [half, highest] : {std::pair{1, 5}, std::pair{0, 5}, std::pair{1, 10}, std::pair{0, 10}}) {
            // The value is put together byte by byte: the word 8, the half-order flag, the highest
            // order and zeros. All eight bytes are defined this way, so the item can be compared
            // and copied as a block. The first pair, {1, 5}, reads "1/2, 1-5".
            k6120::OrdersParam value{};
            static_assert(sizeof(k6120::OrdersParam) == 8);
            const std::uint32_t word = 8;
            std::uint8_t bytes[8] = {};
            std::memcpy(bytes, &word, 4);
            bytes[4] = static_cast<std::uint8_t>(half);
            bytes[5] = static_cast<std::uint8_t>(highest);
            std::memcpy(&value, bytes, 8);
            AddChoiceItem(OrdersSettingText(half != 0, highest), 0, value);
        }
        break;
    case 31:
        for (const float o : {0.2f, 0.25f, 0.333333f, 0.5f, 1.f, 2.f, 3.f, 4.f, 5.f}) {
            AddChoiceItem(k6120::FormatNumber(o, 6, true), 0, o);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case 32: {
        const float* order = d.GetOrderConst();
        // The steps are built from the order in use, so this list changes with row 31. Without
        // limits the resolution is capped at 100000.
        const std::uint32_t limit = limits != nullptr ? limits->maxResolution : 100000u;
        for (const std::uint32_t r : k6120::BuildStepList(order != nullptr ? *order : 1.0f, limit)) {
            AddChoice(r, GraphDialogFmt(L"%u", r));
        }
        AddChoiceItemWithoutValue(GraphDialogFmt(L"%s [%s]", user, texts::Common.revs), TYPE_VALUE_ITEM_ID);
        break;
    }
    case 23: case 24: {
        AddChoice(0, AveragingText(rowId, 0));
        AddChoice(1, AveragingText(rowId, 1));
        // The counterpart of the reset in BuildRows: exponential averaging is offered only in
        // sound-level mode, and both places have to agree.
        if (soundLevelMode) {
            AddChoice(2, AveragingText(rowId, 2));
        }
        // Time-synchronous averaging exists for setting 24 only and is left out for a zoomed
        // spectrum with a single channel.
        if (rowId == 24 && !(d.IsZoom() && d.GetChannel2Const() == nullptr)) {
            AddChoice(3, AveragingText(24, 3));
        }
        break;
    }
    case 25:
        for (std::uint32_t v = 0; v < 4; ++v) {
            AddChoice(v, AveragingText(25, static_cast<std::int32_t>(v)));
        }
        break;
    case 26:
        for (const std::uint32_t n : {1u, 2u, 4u, 8u, 16u, 32u}) {
            AddChoice(n, GraphDialogFmt(L"%u", n));
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case 27:
        for (const int p : {0, 25, 50, 75}) {
            AddChoiceItem(GraphDialogFmt(L"%d%%", p), 0, static_cast<std::uint8_t>(p));
        }
        break;
    case 34: case 37: {
        // An order spectrum is offered only the first two windows, Hanning and rectangular.
        const int last = d.GetEffectiveKind() == k6120::DATA_TYPE_ORDER_SPECTRUM ? 1 : 4;
        for (int t = 0; t <= last; ++t) {
            AddChoice(static_cast<std::uint32_t>(t), WindowTypeText(t));
        }
        break;
    }
    case 40:
        AddChoiceItem(texts::Common.on, 0, std::uint8_t{1});
        AddChoiceItem(texts::Common.off, 0, std::uint8_t{0});
        break;
    case 43: case 45: {
        const int last = rowId == 43 ? 3 : 4;
        for (int v = 0; v <= last; ++v) {
            // The text function takes a whole definition, so each candidate is put into a copy and
            // printed from there. Scratch keeps its value while the list is filled.
            DataCellTypeParam probe = d;
            if (rowId == 43 && probe.GetOctResolution()) {
                *probe.GetOctResolution() = v;
            } else if (rowId == 45 && probe.GetOctWeighting()) {
                *probe.GetOctWeighting() = v;
            }
            AddChoice(static_cast<std::uint32_t>(v), MeasParamValueText(rowId, probe));
        }
        break;
    }
    case 44:
        // The list order differs from the stored codes: after 0 come 4 down to 1, then 5 to 8. The
        // value stored is the code, not the position.
        for (const int v : {0, 4, 3, 2, 1, 5, 6, 7, 8}) {
            DataCellTypeParam probe = d;
            if (probe.GetOctRange()) {
                *probe.GetOctRange() = v;
            }
            AddChoice(static_cast<std::uint32_t>(v), MeasParamValueText(44, probe));
        }
        break;
    case 28: {
        std::vector<const k6120::Unit*> sensorUnits;
        std::vector<k6120::Unit> store;
        for (const k6120::SensorSettings* s : instrument.GetAcChannels(d.GetAcChannels())) {
            store.push_back(s->GetUnit());
        }
        // The addresses are taken once the store is complete, since growing it would move the
        // units the pointers refer to.
        for (const k6120::Unit& u : store) {
            sensorUnits.push_back(&u);
        }
        const int system = static_cast<int>(UnitSystem());
        std::vector<k6120::Unit> offered;
        for (const int id : k6120::GetUnitListOrder()) {
            if (!k6120::UnitIdBelongsToSystem(id, system)) {
                continue;
            }
            // A unit without prefixes is offered once, plain. Otherwise each letter of the string
            // gives one item, so a unit with three letters is offered three times, and the plain
            // form appears only if a letter stands for it.
            const char* prefixes = k6120::GetUnitInfo(id).prefixes;
            if (prefixes == nullptr || *prefixes == '\0') {
                offered.emplace_back(id, k6120::PREFIX_NONE);
                continue;
            }
            for (const char* letter = prefixes; *letter != '\0'; ++letter) {
                offered.emplace_back(id, k6120::GetPrefixIndex(*letter));
            }
        }
        for (const k6120::Unit& unit : offered) {
            // A manually entered value is not derived from a sensor, so neither the limits nor the
            // sensors restrict its unit.
            if (!manualEntry && limits != nullptr &&
                !limits->IsUnitAllowed(d.GetEffectiveKind(), instrumentConfig.instrument.dcInputInMa, sensorUnits, unit)) {
                continue;
            }
            std::wstring text;
            k6120::PrintUnitText(text, &unit);
            AddChoiceItem(text, 0, unit);
        }
        // Manual entry may type a free unit. A measured value can only take over a user-defined
        // unit from its first sensor, which the loop above does not offer as such.
        if (manualEntry) {
            AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        } else if (!store.empty() && store.front().IsUser()) {
            std::wstring text;
            k6120::PrintUnitText(text, &store.front());
            AddChoiceItem(text, 0, store.front());
        }
        break;
    }
    case 47: {
        // The 0.0 item makes the measurement follow the speed. The values behind it are those kept
        // by RememberFrequency, listed from the last entry back, in hertz as double to match the
        // field.
        AddChoiceItem(texts::Common.Speed, 0, 0.0);
        const std::vector<double>& recent = instrument.GetRecentValues();
        for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
            AddChoiceItem(Frequency(*it), 0, *it);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    }
    case 51:
        for (std::uint16_t p = 1; p <= 10; ++p) {
            AddChoiceItem(GraphDialogFmt(L"%u", static_cast<unsigned>(p)), 0, p);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case 52:
        AddChoiceItem(texts::MeasDlg.undef, 0, std::uint16_t{0});
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case 53: case 54: {
        // A stored -1 asks for detection. BuildGeneralRow treats a line frequency of zero or below
        // in the same way and names the channel it comes from.
        const float detect = -1.0f;
        AddChoiceItem(rowId == 53 ? k6120::FormatLineFrequency(&detect) : k6120::FormatSpeedFrequency(&detect), 0,
                      detect);
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    }
    case 56:
        for (const float f : {1.f, 2.f, 10.f}) {
            AddChoiceItem(Frequency(f), 0, f);
        }
        break;
    case 57:
        for (const float f : {500.f, 5000.f}) {
            AddChoiceItem(Frequency(f), 0, f);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    default: break;
    }
}

void CGraphDialog::FillRecordChoices(int rowId)
{
    const Instrument& instrument = GetInstrument();
    const std::wstring& user = texts::MeasDlg.user;
    switch (rowId) {
    case 105:
        for (const std::int32_t r : {196608, 65536, 32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64}) {
            // The text shows the frequency range while the value is the sampling rate: the 65536
            // item reads as 25600 Hz in the user's unit.
            AddChoiceItem(Frequency(r / 2.56), 0, r);
        }
        break;
    case 106:
        for (std::uint32_t g = 0; g < instrument.GetModuleCount(); ++g) {
            AddChoice(g, std::wstring(1, static_cast<wchar_t>(L'A' + g)));
        }
        break;
    case 107: case 108: case 109:
        AddChoiceItem(texts::Common.on, 0, std::uint8_t{1});
        AddChoiceItem(texts::Common.off, 0, std::uint8_t{0});
        break;
    case 111:
        AddChoiceItem(texts::RecordDlg.RequiredTimeManuallyStopped, 0, 0.0f);
        AddChoiceItem(L"10", 0, 10.0f);
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case 112:
        AddChoice(0, texts::RecordDlg.RecTriggerFreerun);
        AddChoice(1, texts::RecordDlg.RecTriggerExternal);
        AddChoice(2, texts::RecordDlg.RecTriggerAmplitude);
        break;
    case 114: {
        // The item holds the index within the group, as the definition does, while its name counts
        // through all groups. In group 1 the item "B3" stores 2.
        const int group = static_cast<int>(scratch.definition.block.record.signalSource.channelGroup);
        for (std::uint32_t i = 0; i < instrument.GetAcPerModule() && i < 4; ++i) {
            AddChoiceItem(BoardChannelName(texts::MenuSensors.Ac, group * 4 + static_cast<int>(i)), 0,
                          static_cast<std::uint8_t>(i));
        }
        break;
    }
    case 115:
        AddChoiceItem(L"0", 0, 0.0f);
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    default: break;
    }
}

// Runs the check that Validate uses, but with the correct flag set and no list for findings, so
// the definition is adapted without a message. Without channels, the sensor units and the current
// input stay out of the check.
void CGraphDialog::AdaptToLimits(bool withChannels)
{
    DataCellTypeParam& d = scratch.definition;
    std::vector<k6120::Unit> store;
    if (withChannels) {
        for (const k6120::SensorSettings* s : GetInstrument().GetAcChannels(d.GetAcChannels())) {
            store.push_back(s->GetUnit());
        }
    }
    k6120::SettingsCheck check;
    check.correct = true;
    check.unitSystem = UnitSystem();
    check.currentInput = withChannels && instrumentConfig.instrument.dcInputInMa;
    for (const k6120::Unit& u : store) {
        check.sensorUnits.push_back(&u);
    }
    d.CheckSettings(&check, limits != nullptr ? limits : &k6120::GetMeasLimits());
}

void CGraphDialog::ApplyChoiceItem()
{
    const int rowId = GetRowId(GetEditedRowIndex());
    DataCellTypeParam& d = scratch.definition;
    if (rowId == 1 || rowId == 2) {
        // The kind is not written through TakeChoiceKey, because a new kind needs other fields as
        // well; SetKind changes the definition as a whole. With no selection, or a value that is
        // not four bytes long, nothing is changed or checked.
        const auto* key = GetChoiceList() ? GetChoiceList()->GetSelectedRowKey() : nullptr;
        if (key == nullptr || key->size() != 4) {
            return;
        }
        std::int32_t kind = 0;
        std::memcpy(&kind, key->data(), 4);
        d.SetKind(static_cast<k6120::DataType>(kind), static_cast<std::int32_t>(UnitSystem()), rowId == 1);
        // The new kind may bring values that the device or the sensors do not support, so they are
        // adapted before Commit checks them.
        AdaptToLimits(true);
    } else if (d.GetEffectiveKind() == k6120::DATA_TYPE_RECORD) {
        TakeChoiceKey();
    } else {
        const float* fsField = d.GetFsConst();
        const float oldFs = fsField != nullptr ? *fsField : 0.0f;
        TakeChoiceKey();
        // Runs before the rest because a chosen channel may now also stand in another channel
        // field.
        if (In(rowId, {7, 8, 9})) {
            AfterChannelChoice(rowId);
        }
        float* orders = d.GetNumOrders();
        std::int32_t* lines = d.GetLines();
        // Keeps at least four lines per order; the setting just chosen wins and the other gives
        // way. With 200 orders and 400 lines, choosing the orders raises the lines to 800, while
        // choosing the lines lowers the orders to 100.
        if (orders != nullptr && lines != nullptr && *orders * 4 > static_cast<float>(*lines)) {
            if (rowId == 30) {
                *lines = static_cast<std::int32_t>(*orders * 4);
            } else {
                *orders = static_cast<float>(*lines) * 0.25f;
            }
        }
        // Trigger control changes which counts suit the samples field, so the old count may no
        // longer fit. The sensors do not matter for that.
        if (rowId == 40) {
            AdaptToLimits(false);
        }
        float* fs = d.GetFs();
        float* fmax = d.GetFmax();
        if (rowId == 62 && fs != nullptr && fmax != nullptr && *fs != 0.0f && *fmax != 0.0f) {
            // The largest range the new sampling frequency carries (2.56 samples per hertz).
            const float largest = *fs / 2.56f;
            // Lowers the range to the highest listed value that still fits: 8192 samples a second
            // carry 3200 Hz, so 5000 gives way to the best entry up to 3200. When no entry fits,
            // the limit itself is used.
            if (*fmax > largest) {
                float lowered = 0.0f;
                const float* list = nullptr;
                int count = 0;
                d.GetFmaxChoices(list, count);
                for (int i = 0; i < count; ++i) {
                    if (list[i] > 0 && list[i] <= largest) {
                        lowered = std::max(lowered, list[i]);
                    }
                }
                *fmax = lowered > 0 ? lowered : largest;
            }
        }
        // The opposite direction: a new range is kept and a fixed rate gives way. A range of 5000
        // Hz needs 12800 samples a second, so a stored 8192 is replaced by the rate from
        // GetSampleRate.
        if (rowId == 15 && fs != nullptr && fmax != nullptr) {
            if (*fs == 0.0f && *fmax == 0.0f) {
                *fs = oldFs;
            } else if (*fs != 0.0f && *fmax * 2.56f > *fs) {
                *fs = static_cast<float>(d.GetSampleRate());
            }
        }
        AfterValueChange(rowId);
    }
    // Manual entry is possible only for kinds with a single value, so the flag is dropped after a
    // change to another kind. The subtype then follows the flag; a subtype with another meaning is
    // left alone.
    if (!d.IsSingleValueKind()) {
        manualEntry = false;
    }
    if (d.IsSingleValueKind() && manualEntry) {
        d.subtype = static_cast<k6120::KM7_Subtype>(MANUAL_ENTRY_SUBTYPE);
    } else if (d.subtype == static_cast<k6120::KM7_Subtype>(MANUAL_ENTRY_SUBTYPE)) {
        d.subtype = 0;
    }
    // Comes after all dependent fields are settled, so the check sees the definition as it would
    // be stored.
    Commit();
}

// Keeps the channels of one definition distinct after a choice. The chosen one stays and the
// others move: with channels 0, 1, 2, choosing 1 for the first gives 1, 0, 2.
void CGraphDialog::AfterChannelChoice(int rowId)
{
    DataCellTypeParam& d = scratch.definition;
    std::uint8_t* ch[3] = {d.GetChannel(), d.GetChannel2(), d.GetChannel3()};
    // Rows 7, 8 and 9 map to the places 0, 1 and 2. Taking the next places modulo 3 makes the
    // chosen channel "a" whichever row it was. A place is null where the kind has fewer channels.
    const int first = rowId - 7;
    std::uint8_t* a = ch[first];
    std::uint8_t* b = ch[(first + 1) % 3];
    std::uint8_t* c = ch[(first + 2) % 3];
    if (a == nullptr) {
        return;
    }
    if (b != nullptr && *b == *a) {
        *b = *a == 0 ? 1 : 0;
    }
    // The third channel takes the lowest number the other two leave free. At most two numbers are
    // taken, so the loop ends at 2 at the latest.
    if (c != nullptr && (*c == *a || (b != nullptr && *c == *b))) {
        std::uint8_t v = 0;
        while (v == *a || (b != nullptr && v == *b)) {
            ++v;
        }
        *c = v;
    }
}

void CGraphDialog::AfterValueChange(int rowId)
{
    DataCellTypeParam& d = scratch.definition;
    // Only definitions with a resolution have something to follow; for the others the call does
    // nothing.
    std::uint32_t* resolution = d.GetResolution();
    if (resolution == nullptr) {
        return;
    }
    // The resolution counts revolutions and has to suit the orders, so a change of orders, order
    // or frequency sets it anew: 8 with half orders and 4 without. A change of the resolution
    // itself, row 32, is not touched here.
    if (rowId == 29) {
        const k6120::OrdersParam* orders = d.GetOrdersConst();
        if (orders != nullptr) {
            *resolution = orders->halfOrder != 0 ? 8 : 4;
        }
    } else if (rowId == 31 || rowId == 47) {
        const float* order = d.GetOrderConst();
        if (order != nullptr) {
            *resolution = k6120::FindIntegerMultiplier(*order);
        }
    }
}

// Collects the findings of two checks as texts and changes no setting of the dialog; an empty list
// means that scratch can be accepted. The units are gathered in a store first, so their addresses
// hold while the check runs.
std::vector<std::wstring> CGraphDialog::Validate()
{
    DataCellTypeParam& d = scratch.definition;
    std::vector<k6120::SettingsError> errors;
    k6120::SettingsCheck check;
    check.findings = &errors;
    check.unitSystem = UnitSystem();
    check.currentInput = instrumentConfig.instrument.dcInputInMa;
    std::vector<k6120::Unit> store;
    for (const k6120::SensorSettings* s : GetInstrument().GetAcChannels(d.GetAcChannels())) {
        store.push_back(s->GetUnit());
    }
    for (const k6120::Unit& u : store) {
        check.sensorUnits.push_back(&u);
    }
    const MeasLimits* used = limits != nullptr ? limits : &k6120::GetMeasLimits();
    std::vector<std::wstring> findings;
    if (!d.CheckSettings(&check, used)) {
        // The findings are turned into text with the same limits they were checked against, so the
        // bounds named in a message are those that applied.
        k6120::FormatSettingsErrors(findings, errors, d, used);
    }
    // The first check looks at the definition and its sensors, this one at the channels the
    // instrument can build. Its findings join the others, so the user sees them in one message.
    // Without a channel list it is skipped.
    const auto channels = GetInstrument().MakeChannelList(soundLevelMode ? 3 : 4);
    if (channels) {
        d.CheckAgainstChannels(*channels, findings);
    }
    return findings;
}

// Accepts scratch as a whole or not at all. After a refusal settings is unchanged, while scratch
// keeps the refused values until BuildRows or ApplyText copies settings over it.
bool CGraphDialog::Commit()
{
    std::vector<std::wstring> findings = Validate();
    if (findings.empty()) {
        settings.Assign(scratch);
        return true;
    }
    std::wstring message;
    for (const std::wstring& line : findings) {
        if (!message.empty()) {
            message += L"\n";
        }
        message += line;
    }
    widgets::ShowMessageBox(texts::Messages.Error, message);
    return false;
}

void CGraphDialog::RememberFrequency(double hz)
{
    // Zero stands for following the speed and has its own item in the list, so it is not
    // remembered as a frequency.
    if (hz > 0) {
        GetInstrument().AddRecentValue(hz);
    }
}

void CGraphDialog::ApplyRecordText(const std::wstring& text, int rowId)
{
    // Works on a copy of the trigger settings, so a refused value reaches neither scratch nor
    // settings.
    k6120::RecordTrigger trigger = scratch.definition.block.record.recordSettings;
    double value = 0.0;
    try {
        value = ParseNumberText(text);
    } catch (const std::invalid_argument&) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    // NaN marks both unreadable text and a number too large. The bound of 1e30 lies well inside
    // the range of float, so the conversion cannot overflow.
    const float v = std::isfinite(value) && std::fabs(value) < 1e30 ? static_cast<float>(value)
                                                                     : std::numeric_limits<float>::quiet_NaN();
    if (rowId == 113) {
        trigger.trigLevel = v;
    } else if (rowId == 111) {
        trigger.recordLength = v;
    } else if (rowId == 115) {
        trigger.pretrig = v;
    } else {
        return;
    }
    std::vector<k6120::SettingsError> errors;
    k6120::SettingsCheck check;
    check.findings = &errors;
    // The NaN test comes first, so the check is not asked about a value that is no number. The
    // error list then stays empty.
    const bool valid = !std::isnan(v) && trigger.Check(check, k6120::RecordTrigger{});
    if (valid) {
        scratch.definition.block.record.recordSettings = trigger;
        // Accepted on the trigger's own check; the whole definition is not validated again as in
        // Commit.
        settings.Assign(scratch);
        return;
    }
    std::vector<std::wstring> lines;
    for (const k6120::SettingsError& e : errors) {
        lines.push_back(k6120::FormatRecordSettingsError(e));
    }
    // Unreadable text leaves no findings, so the name of the field is shown in their place and the
    // message is not empty.
    if (lines.empty()) {
        lines.push_back(k6120::GetRecordFieldName(rowId));
    }
    widgets::ShowMessageLines(texts::Messages.RecordError, lines);
}

void CGraphDialog::ApplyText(const std::wstring& text, int rowId)
{
    // Starts from the accepted state, so a value refused earlier does not slip in with the one
    // typed now.
    scratch.Assign(settings);
    DataCellTypeParam& d = scratch.definition;
    if (d.GetEffectiveKind() == k6120::DATA_TYPE_RECORD) {
        ApplyRecordText(text, rowId);
        return;
    }
    // Rows that keep their value for a text that is no number.
    const bool strict = In(rowId, {31, 51, 52, 53, 54, 58, 59});
    double number = 0.0;
    bool isNumber = true;
    try {
        number = ParseNumberText(text);
    } catch (const std::invalid_argument&) {
        isNumber = false;
    }
    // The other rows go on with 0 for unreadable text, and their own bounds or the check then deal
    // with it. Rows 3 and 28 read the text themselves and do not use the number.
    if (!isNumber && strict) {
        return;
    }
    // An infinite or undefined number is taken as 0 before any row uses it.
    if (!std::isfinite(number)) {
        number = 0.0;
    }
    // Counts are clamped while still doubles, so no conversion overflows.
    auto clampTo = [](double x, double lo, double hi) { return std::isnan(x) ? lo : std::clamp(x, lo, hi); };
    const double fFactor = k6120::GetFrequencyUnitFactor();
    // Divides the typed number back to hertz: 1500 with a factor of 60 gives 25. The bounds stay
    // below the largest float, about 3.4e38, and a factor that is not positive counts as 1.
    auto hz = [&] { return static_cast<float>(clampTo(number / (fFactor > 0 ? fFactor : 1.0), -3.0e38, 3.0e38)); };
    switch (rowId) {
    case 11: { const float v = hz(); d.SetFmin(&v); break; }
    case 12: { const float v = hz(); d.SetHighpassTolvek(&v); break; }
    case 13: { const float v = hz(); d.SetHighpassEnv(&v); break; }
    case 15: { const float v = hz(); d.SetFmax(&v); break; }
    case 16: { const float v = hz(); d.SetLowpassEnv(&v); break; }
    case 17: { const float v = hz(); d.SetRangeEnv(&v); break; }
    case 19: { const float v = hz(); d.SetCenterFreq(&v); break; }
    case 56: { const float v = hz(); d.SetVelFmin(&v); break; }
    case 57: { const float v = hz(); d.SetAccFmin(&v); break; }
    case 53: { const float v = hz(); d.SetMotorValue1(&v); break; }
    case 54: {
        // This row is typed in the speed unit, which has its own factor, unlike the frequencies
        // above.
        const double s = k6120::GetSpeedUnitFactor();
        const float v = static_cast<float>(clampTo(number / (s > 0 ? s : 1.0), -3.0e38, 3.0e38));
        d.SetMotorValue2(&v);
        break;
    }
    case 3: {
        // The text is parsed as a duration in milliseconds and stored in whole seconds, so a
        // fraction is dropped: 5400900 ms becomes 5400.
        const std::uint32_t ms = utils::ParseDurationText(text);
        if (std::uint32_t* duration = d.GetDurationSeconds()) {
            *duration = ms / 1000u;
        }
        break;
    }
    case 21: {
        // Truncated first and then held within 0 and the largest std::int32_t, so "1024.9" gives
        // 1024 and a negative number gives 0.
        const auto v = static_cast<std::int32_t>(clampTo(std::trunc(number), 0.0, 2147483647.0));
        d.SetNumSamples(&v);
        break;
    }
    case 26: {
        // At least one average is kept, so a typed 0 or unreadable text gives 1.
        const auto v = static_cast<std::uint32_t>(clampTo(std::trunc(number), 1.0, 4294967295.0));
        d.SetNumAvg(&v);
        break;
    }
    case 35: case 36: case 38: case 39: {
        // The four rows differ only in the field they write. The pointer is null when the kind has
        // no such window value, and the text is then ignored.
        float* field = rowId == 35 ? d.GetWindowShift() : rowId == 36 ? d.GetWindowLength()
                     : rowId == 38 ? d.GetWindow2Shift() : d.GetWindow2Length();
        if (field != nullptr) {
            *field = static_cast<float>(clampTo(number, -3.0e38, 3.0e38));
        }
        break;
    }
    case 46: {
        double v = clampTo(std::trunc(number), 1.0, 1.0e12);
        // The first clamp keeps the number manageable; this one applies the real limit and tells
        // the user. A typed 250000 is stored as 100000 with a message showing the original text,
        // while 0 silently becomes 1.
        if (v > 100000.0) {
            v = 100000.0;
            widgets::ShowMustBeLessOrEqMessage(k6120::GetSettingFieldName(46, d), text, L"100000");
        }
        const auto seconds = static_cast<std::int32_t>(v);
        d.SetTime(&seconds);
        break;
    }
    case 47: {
        // This frequency is stored as double, so it has wider bounds than the float fields and is
        // not rounded to float.
        const double v = clampTo(number / (fFactor > 0 ? fFactor : 1.0), -1.0e300, 1.0e300);
        d.SetFrequency(&v);
        break;
    }
    case 51: case 52: {
        // Both rows hold 16-bit counts, so the number is held within 65535 before the conversion.
        const auto v = static_cast<std::uint16_t>(clampTo(std::trunc(number), 0.0, 65535.0));
        rowId == 51 ? d.SetPolePairs(&v) : d.SetMotorCount2(&v);
        break;
    }
    case 31: { const auto v = static_cast<float>(clampTo(number, -3.0e38, 3.0e38)); d.SetOrder(&v); break; }
    case 58: { const auto v = static_cast<float>(clampTo(number, -3.0e38, 3.0e38)); d.SetVelLimitsMultiplier(&v); break; }
    case 59: { const auto v = static_cast<float>(clampTo(number, -3.0e38, 3.0e38)); d.SetAccLimitsMultiplier(&v); break; }
    case 32: {
        const auto v = static_cast<std::uint32_t>(clampTo(std::trunc(number), 0.0, 4294967295.0));
        d.SetResolution(&v);
        break;
    }
    case 61: {
        const auto v = static_cast<std::uint32_t>(clampTo(std::trunc(number), 0.0, 4294967295.0));
        if (std::uint32_t* bands = d.GetBandsPerInterval()) {
            *bands = v;
        }
        break;
    }
    case 28:
        // The text is taken as the name of a user-defined unit, without being read as a number.
        if (k6120::Unit* unit = d.GetUnit()) {
            unit->SetUser(text);
        }
        break;
    default: break;
    }
    // The resolution is brought in line before Commit, so the check sees the new order or
    // frequency together with the resolution that goes with it.
    AfterValueChange(rowId);
    Commit();
    // The frequency is read back from the definition, so it is in hertz. It joins the recent
    // values that FillChoices offers for this row.
    if (rowId == 47) {
        const double* f = d.GetFrequencyConst();
        if (f != nullptr) {
            RememberFrequency(*f);
        }
    }
}
