/*
 * Edits the settings of a measuring point in a list of rows: the sensor, the bearing and the ISO
 * machine class, together or one part alone. A Set method copies the settings in and calls
 * Prepare; BuildRows shows the copies, FillChoices offers values for a row, and ApplyChoiceItem or
 * ApplyText puts the result back into the copies. Named sensors live in a list that is loaded in
 * Prepare and written at each change. The known serial numbers are loaded when wireless rows are
 * first built and written only when the dialog is destroyed.
 */
#include "dialogs/AcPointDialog.hpp"

#include "graphs/SensorAngleMarker.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/FileUtils.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/DlgFind.hpp"
#include "widgets/HelperWindow.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/WindowHelpers.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <exception>
#include <stdexcept>

namespace {

std::wstring Fmt(const wchar_t* format, auto&&... args) { return platform::FormatWide(format, args...); }

std::wstring Number(double value, int digits)
{
    std::wstring text;
    k6120::PrintNumber(text, value, digits, true);
    return text;
}

std::wstring UnitText(const k6120::Unit& unit)
{
    std::wstring text;
    k6120::PrintUnitText(text, &unit);
    return text;
}

std::wstring ReplaceFirst(std::wstring pattern, const std::wstring& value)
{
    // Inserts the value as plain text instead of using it in a format call, so a percent sign in a
    // sensor name does no harm: "%s exists" with "A%d" gives "A%d exists". A pattern without the
    // placeholder comes back unchanged.
    const std::size_t at = pattern.find(L"%s");
    if (at != std::wstring::npos) {
        pattern.replace(at, 2, value);
    }
    return pattern;
}

// The leading number of a typed text; 0 when it has none.
double TypedNumber(const std::wstring& text)
{
    try {
        return ModalParamDlg::ParseNumberText(text);
    } catch (const std::exception&) {
        return 0.0;
    }
}

long long TypedInteger(const std::wstring& text)
{
    const double x = TypedNumber(text);
    // Converting a double that does not fit into long long is undefined, and the type ends near
    // 9.22e18, so larger values, infinities and NaN become 0. The cast drops the fraction: 7.9
    // gives 7.
    if (!std::isfinite(x) || std::fabs(x) >= 9.0e18) {
        return 0;
    }
    return static_cast<long long>(x);
}

bool HasLowerCaseOnly(const std::wstring& text)
{
    // Also true for an empty text and for scripts without capitals, since only an upper case
    // letter makes it false.
    return std::none_of(text.begin(), text.end(), [](wchar_t c) { return std::iswupper(c) != 0; });
}

std::wstring LowerCase(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

bool ContainsTriax(const std::wstring& name)
{
    return LowerCase(name).find(L"triax") != std::wstring::npos;
}

// A name that may stand for a file of the sensors folder: no folder separator, no "..".
bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::wstring PositionText(float angle)
{
    // NaN fails both comparisons and so reads as undefined, like any angle beyond a full turn.
    if (angle >= -360.0f && angle <= 360.0f) {
        return Number(angle, globals.precisionParams);
    }
    return texts::SensorDlg.PositionUndef;
}

void SetNameFromText(k6120::SensorName& name, const std::wstring& text)
{
    // The limit counts UTF-8 bytes, not characters, and keeps the last byte for the terminating
    // zero. A letter with an accent takes two of them.
    name.Set(platform::WideToUtf8(text), k6120::SENSOR_NAME_SIZE - 1);
}

}  // namespace

// ---- named sensors ---------------------------------------------------------------------------------

k6120::SensorDescription MakeNamedSensorEntry(const k6120::SensorSettings& sensor)
{
    k6120::SensorDescription entry;
    entry.icp = sensor.icp;
    entry.sensitivity = sensor.sensitivity;
    // The settings give no offset, so an entry made here has 0. Position, DC gap channel and
    // output are not carried over either; they stay with the point and not with the named sensor.
    entry.offset = 0.0f;
    entry.unit = sensor.unit;
    entry.name = sensor.name;
    entry.sourceType = sensor.sourceType;
    entry.sourceSn = sensor.sourceSn;
    entry.sourceChannel = sensor.sourceChannel;
    entry.sourceSensitivity = sensor.sourceSensitivity;
    return entry;
}

bool LoadSensorListQuietly(k6120::SensorList& list)
{
    try {
        utils::ReadSensorsList(list);
        return true;
    } catch (const utils::UtilsError&) {
        // Logged where it arose; the dialog works with an empty list.
    } catch (const std::exception&) {
    }
    // A read that failed halfway may have left some entries, so callers get either the whole list
    // or an empty one.
    list.Clear();
    return false;
}

void SaveSensorListQuietly(const k6120::SensorList& list)
{
    try {
        utils::WriteSensorsList(list);
    } catch (const utils::UtilsError&) {
        // Logged where it arose; the list stays in memory.
    } catch (const std::exception&) {
    }
}

bool ConfirmNamedSensorLoad(const std::string& name, bool ask, bool differs, FieldStates* marks)
{
    // Asks only when the caller wants a question and the load would change something; otherwise
    // the answer is yes without a dialog.
    if (ask && differs) {
        const std::wstring heading = ReplaceFirst(texts::SensorDlg.SensorAlreadyDefined, platform::Utf8ToWide(name));
        if (widgets::AskYesNo(heading, texts::SensorDlg.LoadParametersQuestion) != widgets::MB_YES) {
            return false;
        }
    }
    if (marks) {
        // A load replaces many fields at once, so every mark is set and not just the one of the
        // name. This comes after the question, so a no leaves the marks alone.
        marks->MarkAllChanged();
    }
    return true;
}

void LoadNamedSensor(k6120::SensorSettings& sensor, const k6120::SensorList& list, bool ask, FieldStates* marks)
{
    const std::string name(sensor.name.Get());
    const auto found = list.Entries().find(name);
    // An unknown name is no error: the sensor keeps its name and its other settings.
    if (found == list.Entries().end()) {
        return;
    }
    // The entry is first loaded into a copy, because only comparing the result with the present
    // settings tells whether the load would change anything.
    k6120::SensorSettings loaded = sensor;
    loaded.AssignFrom(found->second);
    if (!ConfirmNamedSensorLoad(name, ask, !loaded.Equals(sensor), marks)) {
        return;
    }
    sensor.AssignFrom(found->second);
}

void StoreNamedSensorEntry(const k6120::SensorDescription& entry, k6120::SensorList& list)
{
    const std::string name(entry.name.Get());
    if (name.empty()) {
        return;
    }
    const auto found = list.Entries().find(name);
    if (found != list.Entries().end()) {
        // An identical entry needs neither a question nor a write. One with other values is
        // replaced only after a yes.
        if (found->second.Equals(entry)) {
            return;
        }
        const std::wstring heading = ReplaceFirst(texts::SensorDlg.SensorAlreadyDefined, platform::Utf8ToWide(name));
        if (widgets::AskYesNo(heading, texts::SensorDlg.RewriteParametersQuestion) != widgets::MB_YES) {
            return;
        }
    }
    // Get creates the entry when the name is new, so this line serves both adding and replacing.
    // The list is written to its file at once.
    list.Get(name) = entry;
    SaveSensorListQuietly(list);
}

void SaveNamedSensor(const k6120::SensorSettings& sensor, k6120::SensorList& list)
{
    StoreNamedSensorEntry(MakeNamedSensorEntry(sensor), list);
}

void DeleteNamedSensor(const k6120::SensorName& name, k6120::SensorList& list)
{
    const std::string key(name.Get());
    if (key.empty() || list.Entries().find(key) == list.Entries().end()) {
        return;
    }
    // Builds a list of all other entries and moves it over the old one, so references into the old
    // entries must not be used afterwards. The sensor being edited keeps its name; only the stored
    // entry goes.
    k6120::SensorList kept;
    for (const auto& [other, entry] : list.Entries()) {
        if (other != key) {
            kept.Get(other) = entry;
        }
    }
    list = std::move(kept);
    SaveSensorListQuietly(list);
}

void FillNameChoices(ModalParamDlg& dialog, const k6120::SensorDescription& current, const k6120::SensorList& list)
{
    // A single zero byte is enough as a key here, since it ends the name at its first byte.
    // ApplyChoiceItem then clears the bytes behind it.
    dialog.AddChoiceItem(texts::MeasDlg.undef, 0, std::uint8_t{0});
    for (const auto& [name, entry] : list.Entries()) {
        (void)entry;
        // The key is the whole name field: the name's bytes, then zeros.
        k6120::SensorName key;
        key.Set(name, k6120::SENSOR_NAME_SIZE - 1);
        dialog.AddChoiceItem(platform::Utf8ToWide(name), 0, key.bytes);
    }
    dialog.AddChoiceItemWithoutValue(texts::MeasDlg.user, ModalParamDlg::TYPE_VALUE_ITEM_ID);
    const std::string name(current.name.Get());
    if (name.empty()) {
        return;
    }
    // Save and Delete stand in one list with the word for a user value, so they follow its case:
    // when that has no capitals, they are put in lower case too.
    const bool lower = HasLowerCaseOnly(texts::MeasDlg.user);
    const auto found = list.Entries().find(name);
    // Save appears when storing would change the list, Delete when there is something to remove. A
    // name not in the list gets only Save, a stored one with equal values only Delete, and a
    // stored one with other values both.
    if (found == list.Entries().end() || !found->second.Equals(current)) {
        dialog.AddChoiceItemWithoutValue(lower ? LowerCase(texts::Buttons.Save) : texts::Buttons.Save, NAME_ITEM_SAVE);
    }
    if (found != list.Entries().end()) {
        dialog.AddChoiceItemWithoutValue(lower ? LowerCase(texts::Messages.Delete) : texts::Messages.Delete,
                                         NAME_ITEM_DELETE);
    }
}

std::wstring SensorNameText(const k6120::SensorName& name, std::uint32_t channelMark)
{
    std::wstring text = platform::Utf8ToWide(name.Get());
    // Without a name the output mark is left out too, so the row shows just the undefined text.
    if (text.empty()) {
        return texts::MeasDlg.undef;
    }
    switch (channelMark) {
    case k6120::SENSOR_OUTPUT_A:
        text += L" A";
        break;
    case k6120::SENSOR_OUTPUT_B:
        text += L" B";
        break;
    case k6120::SENSOR_OUTPUT_X:
    case k6120::SENSOR_OUTPUT_Y:
    case k6120::SENSOR_OUTPUT_Z: {
        // Adds the word only when the name lacks it, in whatever case: "Pump" with output X gives
        // "Pump triax X", and "Pump TRIAX" gives "Pump TRIAX X".
        text += ContainsTriax(text) ? L" " : L" triax ";
        text += channelMark == k6120::SENSOR_OUTPUT_X ? L"X" : channelMark == k6120::SENSOR_OUTPUT_Y ? L"Y" : L"Z";
        break;
    }
    default:
        break;
    }
    return text;
}

// ---- the dialog --------------------------------------------------------------------------------------

AcPointDialog::AcPointDialog() { m_sensor.sourceSensitivity = 1.0f; }

AcPointDialog::~AcPointDialog()
{
    m_positionHelp.reset();
    m_isoGroupHelp.reset();
    // Runs however the dialog was closed, so serial numbers typed or deleted are kept even when
    // the other edits are not accepted.
    SaveKnownSerials();
}

void AcPointDialog::SetSensor(const k6120::SensorSettings& settings)
{
    m_sensor = settings;
    // Leaves out the position and DC gap channel rows, which BuildSensorRows adds only when the
    // whole point is edited.
    m_singlePart = true;
    m_showSensor = true;
    m_showBearing = false;
    m_showIso = false;
    Prepare();
}

void AcPointDialog::SetPoint(const k6120::SensorSettings& settings, const k6120::BearingSelection& bearingSelection,
                             const k6120::MachineClass& machineClass)
{
    m_sensor = settings;
    m_bearing = bearingSelection;
    m_isoClass = machineClass;
    m_singlePart = false;
    m_showSensor = true;
    m_showBearing = true;
    m_showIso = true;
    Prepare();
}

void AcPointDialog::SetBearing(const k6120::BearingSelection& bearingSelection)
{
    m_bearing = bearingSelection;
    m_singlePart = true;
    m_showSensor = false;
    m_showBearing = true;
    m_showIso = false;
    Prepare();
}

void AcPointDialog::SetIsoClass(const k6120::MachineClass& machineClass)
{
    m_isoClass = machineClass;
    m_singlePart = true;
    m_showSensor = false;
    m_showBearing = false;
    m_showIso = true;
    Prepare();
}

void AcPointDialog::Prepare()
{
    gui::Window* main = widgets::GetModalParent();
    // The help objects are made in any case, but their windows only when there is a parent. Code
    // that uses them therefore asks IsLive as well as testing the pointer.
    m_positionHelp = std::make_unique<k6120::SensorHelperWindow>();
    if (main) {
        m_positionHelp->Create(main);
    }
    m_isoGroupHelp = std::make_unique<widgets::HelperWindow>();
    if (main) {
        m_isoGroupHelp->Build();
    }

    // Bearing lengths are stored in millimetres. With unitsType 1 the factor is the inch to
    // millimetre scale of 25.4: a typed 0.5 is stored as 12.7, and 12.7 is shown as 0.5 again.
    // Otherwise both factors stay 1.
    m_lengthFactor = 1.0;
    double scale = 1.0, offset = 0.0;
    int order = 0;
    if (globals.unitsType == 1 && k6120::GetConversionEx(k6120::UNIT_IN, k6120::UNIT_MM, scale, offset, order) &&
        scale > 0.0) {
        m_lengthFactor = scale;
    }
    // The test for a scale above zero keeps this division valid.
    m_lengthToDisplay = 1.0 / m_lengthFactor;

    LoadSensorListQuietly(m_sensorList);
}

void AcPointDialog::LoadKnownSerials()
{
    if (m_knownSerialsLoaded) {
        return;
    }
    // Set before reading, so a failed read is not tried again each time the rows are built.
    m_knownSerialsLoaded = true;
    k6120::SorbitCommonParams params;
    try {
        utils::ReadSorbitCommonParams(params);
        m_knownSerials = params.serials;
    } catch (const std::exception&) {
        m_knownSerialsReadFailed = true;
    } catch (const utils::UtilsError&) {
        // Logged where it arose. The file is left alone: writing the empty list over it would
        // lose the serial numbers it still holds.
        m_knownSerialsReadFailed = true;
    }
}

void AcPointDialog::SaveKnownSerials()
{
    // Writes only after a successful read and a real change. A dialog that never showed wireless
    // rows has not loaded the list and must not replace the file with an empty one.
    if (!m_knownSerialsLoaded || m_knownSerialsReadFailed || !m_knownSerialsChanged) {
        return;
    }
    k6120::SorbitCommonParams params;
    params.serials = m_knownSerials;
    try {
        utils::WriteSorbitCommonParams(params);
        // Cleared only once the write has succeeded; an exception skips this line.
        m_knownSerialsChanged = false;
    } catch (const utils::UtilsError&) {
        // Logged where it arose.
    } catch (const std::exception&) {
    }
}

int AcPointDialog::SelectedRowId() const { return GetRowId(GetEditedRowIndex()); }

// ---- rows ------------------------------------------------------------------------------------------

void AcPointDialog::BuildRows()
{
    if (m_showSensor) {
        BuildSensorRows();
    }
    if (m_showIso) {
        BuildIsoRows();
    }
    if (m_showBearing) {
        BuildBearingRows();
    }
}

void AcPointDialog::BuildSensorRows()
{
    const FieldStates* marks = GetChangeMarks();
    const std::int32_t type = m_sensor.sourceType;
    const std::wstring typeText = type == k6120::SENSOR_SOURCE_WIRED    ? texts::SensorDlg.wired
                                  : type == k6120::SENSOR_SOURCE_SORBIT ? texts::SensorDlg.wireless
                                                                        : std::wstring(k6120::UnknownCodeText);
    AddValueRow(texts::SensorDlg.Type, MarkedValueText(ROW_TYPE, typeText), ROW_TYPE, m_sensor.sourceType);

    // The rows below differ between wired and wireless sensors. When there are marks and they do
    // not report the type as common, no one set of rows would fit, so both sets are left out.
    if (!marks || marks->IsCommon(ROW_TYPE)) {
        if (type == k6120::SENSOR_SOURCE_WIRED) {
            AddValueRow(texts::SensorDlg.Icp,
                        MarkedValueText(ROW_ICP, m_sensor.icp ? texts::Common.on : texts::Common.off), ROW_ICP,
                        m_sensor.icp);
            const std::wstring unitText = UnitText(m_sensor.unit);
            // With mixed units no single unit can stand in the heading, so the sensitivity row
            // reads "[mV / -]".
            const bool unitMixed = marks && marks->IsMixed(ROW_UNIT);
            AddValueRow(Fmt(L"%s [mV / %s]", texts::SensorDlg.Sensitivity, unitMixed ? std::wstring(L"-") : unitText),
                        MarkedValueText(ROW_SENSITIVITY, Number(m_sensor.sensitivity, 5)), ROW_SENSITIVITY,
                        m_sensor.sensitivity);
            AddValueRow(texts::SensorDlg.Unit, MarkedValueText(ROW_UNIT, unitText), ROW_UNIT, m_sensor.unit, true,
                        m_sensor.unit.IsUser() ? texts::MeasDlg.user : std::wstring());
        } else if (type == k6120::SENSOR_SOURCE_SORBIT) {
            // Must come before the choices of the serial row are filled, because FillChoices takes
            // them from this list without loading it.
            LoadKnownSerials();
            const std::wstring serial =
                m_sensor.sourceSn == 0 ? texts::MeasDlg.undef : Fmt(L"%u", m_sensor.sourceSn);
            AddValueRow(texts::SensorDlg.SerialNumber, MarkedValueText(ROW_SERIAL, serial), ROW_SERIAL,
                        m_sensor.sourceSn);
            AddValueRow(texts::SensorDlg.Axis, MarkedValueText(ROW_AXIS, k6120::SorbitAxisLetter(m_sensor.sourceChannel)),
                        ROW_AXIS, m_sensor.sourceChannel);
            std::wstring unitText = UnitText(m_sensor.GetUnit());
            if (unitText.empty()) {
                unitText = L"-";
            }
            AddValueRow(Fmt(L"%s [%s / %s]", texts::SensorDlg.Sensitivity, unitText, unitText),
                        MarkedValueText(ROW_SCALE, Number(m_sensor.sourceSensitivity, 5)), ROW_SCALE,
                        m_sensor.sourceSensitivity);
        }
    }

    // The name: bound to its 128 bytes, without a value key (the choices compare with the name).
    const std::string_view name = m_sensor.name.Get();
    std::wstring linearized;
    // A name with a slash, a backslash or ".." is not looked up as a path at all. A plain one that
    // exists as a file gets the linearized remark.
    if (IsPlainFileName(name) && k6120::PathExists(Tools::PathFromUtf8(std::string(name)))) {
        linearized = texts::SensorDlg.linearized;
    }
    // The row holds the address of the name bytes inside m_sensor, so a chosen key lands directly
    // in the sensor being edited.
    AddRow(texts::SensorDlg.Name, MarkedValueText(ROW_NAME, SensorNameText(m_sensor.name, m_sensor.output)), ROW_NAME,
           reinterpret_cast<std::intptr_t>(m_sensor.name.bytes.data()), {},
           static_cast<int>(m_sensor.name.bytes.size()), {}, linearized, ROW_VALUE, true);

    // A wireless sensor gets neither of these rows. The gap channel further depends on the unit,
    // as only a length or a voltage has a DC gap to go with it here.
    if (!m_singlePart && type != k6120::SENSOR_SOURCE_SORBIT) {
        AddValueRow(texts::SensorDlg.Position, MarkedValueText(ROW_POSITION, PositionText(m_sensor.angle)),
                    ROW_POSITION, m_sensor.angle);
        if (m_sensor.unit.IsLengthOrVoltage()) {
            AddValueRow(texts::SensorDlg.DcGapChannel,
                        MarkedValueText(ROW_GAP_CHANNEL, k6120::FormatDcGapChannel(&m_sensor.dcChannel)),
                        ROW_GAP_CHANNEL, m_sensor.dcChannel);
        }
    }
}

void AcPointDialog::BuildIsoRows()
{
    const std::uint8_t group = m_isoClass.machineGroup;
    const std::wstring groupText = group == 0                ? texts::IsoSettingsDlg.GroupUndef
                                   : group >= 1 && group <= 4 ? Fmt(L"%d", static_cast<int>(group))
                                                              : std::wstring(k6120::UnknownCodeText);
    AddValueRow(texts::IsoSettingsDlg.IsoMachineGroup, MarkedValueText(ROW_ISO_GROUP, groupText), ROW_ISO_GROUP,
                m_isoClass.machineGroup);
    // The foundation only matters together with a group. With group 0 or a code above 4 the row is
    // left out, though the stored foundation keeps its value.
    if (group >= 1 && group <= 4) {
        const std::uint8_t foundation = m_isoClass.foundation;
        const std::wstring text = foundation == 0   ? texts::IsoSettingsDlg.FoundationRigid
                                  : foundation == 1 ? texts::IsoSettingsDlg.FoundationFlexible
                                                    : std::wstring(k6120::UnknownCodeText);
        AddValueRow(texts::IsoSettingsDlg.IsoMachineFoundation, MarkedValueText(ROW_ISO_FOUNDATION, text),
                    ROW_ISO_FOUNDATION, m_isoClass.foundation);
    }
}

void AcPointDialog::BuildBearingRows()
{
    // The kind goes into a member so that the row has a lasting value to refer to. Kind 2 means no
    // bearing, 1 a geometry typed by the user, and the rest a bearing known by its name.
    m_bearingKind = m_bearing.GetKind();
    const std::wstring bearingText = m_bearingKind == 2   ? texts::MeasDlg.undef
                                     : m_bearingKind == 1 ? texts::MeasDlg.user
                                                          : platform::Utf16ToWide(m_bearing.bearing.name);
    AddValueRow(texts::BearingSettingsDlg.Bearing, MarkedValueText(ROW_BEARING, bearingText), ROW_BEARING,
                m_bearingKind);
    if (m_bearingKind == 2) {
        return;
    }
    AddValueRow(texts::BearingSettingsDlg.BearingRotationRace,
                MarkedValueText(ROW_ROTATING_RACE, m_bearing.option == 1 ? texts::BearingSettingsDlg.RotationRaceOut
                                                                        : texts::BearingSettingsDlg.RotationRaceIn),
                ROW_ROTATING_RACE, m_bearing.option);
    // Only a user geometry shows its figures for editing; a named bearing ends with the row for
    // the rotating race.
    if (m_bearingKind != 1) {
        return;
    }
    auto& values = m_bearing.bearing.coefficients;
    AddValueRow(texts::BearingSettingsDlg.NB, Number(values[0], 4), ROW_BALLS, values[0]);
    // The text is in display units while the row refers to the stored millimetres, so the two
    // numbers differ when inches are in use.
    AddValueRow(texts::BearingSettingsDlg.BD, Number(values[1] * m_lengthToDisplay, 4), ROW_BALL_DIAMETER, values[1]);
    AddValueRow(texts::BearingSettingsDlg.PD, Number(values[2] * m_lengthToDisplay, 4), ROW_PITCH_DIAMETER, values[2]);
    const double angle = values[3];
    // Either of these maximum values stands for an angle that was not set. ApplyText can store
    // DBL_MAX here, since it keeps what NormalizeAngle returns.
    const std::wstring angleText = angle == DBL_MAX || angle == static_cast<double>(FLT_MAX)
                                       ? std::wstring(L"-")
                                       : Fmt(L"%+.1f", globals.PhaseToRange(angle));
    AddValueRow(Fmt(L"%s [\u00b0]", texts::BearingSettingsDlg.FI), angleText, ROW_CONTACT_ANGLE, values[3]);
}

// ---- choices --------------------------------------------------------------------------------------

void AcPointDialog::FillChoices(int rowId)
{
    const std::wstring& user = texts::MeasDlg.user;
    switch (rowId) {
    case ROW_TYPE:
        // The key must have exactly the type of the field behind the row, because it is handed on
        // as raw bytes. That is why the constants here and below are given explicit widths.
        AddChoiceItem(texts::SensorDlg.wired, 0, std::int32_t{k6120::SENSOR_SOURCE_WIRED});
        AddChoiceItem(texts::SensorDlg.wireless, 0, std::int32_t{k6120::SENSOR_SOURCE_SORBIT});
        break;
    case ROW_SERIAL:
        // With no known serial number the list stays empty, without even the user item; the row
        // takes typed text in any case, see IsTextRow.
        if (!m_knownSerials.empty()) {
            for (const std::uint32_t serial : m_knownSerials) {
                AddChoiceItem(serial == 0 ? texts::MeasDlg.undef : Fmt(L"%u", serial), 0, serial);
            }
            AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        }
        break;
    case ROW_AXIS:
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            AddChoiceItem(k6120::SorbitAxisLetter(axis), 0, axis);
        }
        break;
    case ROW_SCALE:
        AddChoiceItem(L"1", 0, 1.0f);
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_ICP:
        AddChoiceItem(texts::Common.on, 0, true);
        AddChoiceItem(texts::Common.off, 0, false);
        break;
    case ROW_SENSITIVITY:
        for (const float value : {1.0f, 10.0f, 100.0f}) {
            AddChoiceItem(Number(value, 5), 0, value);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_UNIT:
        // Choosing one of these may also change the sensitivity, see ApplyChoiceItem.
        for (const k6120::Unit& unit :
             {k6120::UNIT_G, k6120::UNIT_M_S2, k6120::UNIT_MM_S, k6120::UNIT_M_S, k6120::UNIT_IPS, k6120::UNIT_UM,
              k6120::UNIT_MM, k6120::UNIT_MIL, k6120::UNIT_N, k6120::UNIT_PA, k6120::UNIT_MA, k6120::UNIT_A,
              k6120::UNIT_MV, k6120::UNIT_V}) {
            AddChoiceItem(UnitText(unit), 0, unit);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_POSITION:
        AddChoiceItem(texts::SensorDlg.PositionUndef, 0, k6120::SENSOR_NO_ANGLE);
        for (const float angle : {0.0f, 45.0f, 90.0f, 180.0f, -90.0f, -45.0f}) {
            AddChoiceItem(PositionText(angle), 0, angle);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_GAP_CHANNEL: {
        AddChoiceItem(texts::SensorDlg.DcGapChannelUndef, 0, k6120::SENSOR_NO_DC_CHANNEL);
        const std::uint32_t count = GetInstrument().GetDcPerModule();
        // The channel is stored in one byte and 255 is not offered: with 300 channels per module
        // the choices end at index 254.
        for (std::uint32_t n = 0; n < count && n < 255; ++n) {
            const auto channel = static_cast<std::uint8_t>(n);
            AddChoiceItem(k6120::FormatDcGapChannel(&channel), 0, channel);
        }
        break;
    }
    case ROW_ISO_GROUP:
        AddChoiceItem(texts::IsoSettingsDlg.GroupUndef, 0, std::uint8_t{0});
        for (std::uint8_t group = 1; group <= 4; ++group) {
            AddChoiceItem(Fmt(L"%d", static_cast<int>(group)), 0, group);
        }
        break;
    case ROW_ISO_FOUNDATION:
        AddChoiceItem(texts::IsoSettingsDlg.FoundationRigid, 0, std::uint8_t{0});
        AddChoiceItem(texts::IsoSettingsDlg.FoundationFlexible, 0, std::uint8_t{1});
        break;
    case ROW_BEARING: {
        AddChoiceItem(texts::BearingSettingsDlg.BearingTypeDatabase, 0, BEARING_DATABASE);
        AddChoiceItem(user, 0, BEARING_GEOMETRY);
        AddChoiceItem(texts::MeasDlg.undef, 0, BEARING_NONE);
        const std::vector<k6120::BearingRecord>& recent = GetInstrument().GetRecentBearings();
        // Runs from the end of the list to its start, while each key carries the position in the
        // list and not the place on the screen. Three bearings get BEARING_RECENT plus 2, 1 and 0,
        // in that order. An empty list adds nothing.
        for (std::size_t i = recent.size(); i-- > 0;) {
            AddChoiceItem(platform::Utf16ToWide(recent[i].name), 0, static_cast<std::int32_t>(BEARING_RECENT + i));
        }
        break;
    }
    case ROW_ROTATING_RACE:
        AddChoiceItem(texts::BearingSettingsDlg.RotationRaceIn, 0, std::uint8_t{0});
        AddChoiceItem(texts::BearingSettingsDlg.RotationRaceOut, 0, std::uint8_t{1});
        break;
    case ROW_NAME:
        FillNameChoices(*this, MakeNamedSensorEntry(m_sensor), m_sensorList);
        break;
    default:
        break;
    }
}

void AcPointDialog::PreselectCurrent(int rowId)
{
    if (rowId == ROW_UNIT) {
        PreselectUnit(m_sensor.unit);
    } else {
        ModalParamDlg::PreselectCurrent(rowId);
    }
}

bool AcPointDialog::IsTextRow(int rowId)
{
    switch (rowId) {
    case ROW_SERIAL:
    case ROW_NAME:
        return true;
    case ROW_BALLS:
    case ROW_BALL_DIAMETER:
    case ROW_PITCH_DIAMETER:
    case ROW_CONTACT_ANGLE:
        // The geometry takes typed values only for a user bearing, the one kind for which
        // BuildBearingRows shows these rows.
        return m_bearing.GetKind() == 1;
    default:
        return false;
    }
}

int AcPointDialog::GetKeypadKind()
{
    const int rowId = SelectedRowId();
    // Units and names are words, while the other typed rows are read as numbers in ApplyText, so
    // they get a different keypad.
    return rowId == ROW_UNIT || rowId == ROW_NAME ? 0 : 1;
}

int AcPointDialog::GetMaxTextLength(int rowId)
{
    (void)rowId;
    return 0;
}

std::wstring AcPointDialog::GetInitialEditText()
{
    if (SelectedRowId() == ROW_UNIT) {
        // Only a unit the user typed is offered for editing; with a predefined one the entry
        // starts empty.
        return m_sensor.unit.IsUser() ? m_sensor.unit.ToText() : std::wstring();
    }
    return ModalParamDlg::GetInitialEditText();
}

void AcPointDialog::ApplyChoiceItem()
{
    const int rowId = SelectedRowId();
    ModalParamSubmenu* list = GetChoiceList();
    if (!list) {
        return;
    }
    // The key of this row is an order to ApplyBearingChoice, such as searching the database or
    // taking a recent bearing, and not a value to store. It must not go through TakeChoiceKey,
    // which would put it into the kind.
    if (rowId == ROW_BEARING) {
        const std::vector<std::uint8_t>* key = list->GetSelectedRowKey();
        if (key && key->size() >= sizeof(std::int32_t)) {
            std::int32_t value = 0;
            std::memcpy(&value, key->data(), sizeof(value));
            ApplyBearingChoice(value);
        }
        return;
    }
    if (rowId == ROW_NAME) {
        const int id = list->GetSelectedId();
        if (id == NAME_ITEM_SAVE) {
            SaveNamedSensor(m_sensor, m_sensorList);
            // Saving and deleting change the list of named sensors but not the sensor on show, so
            // the row must not be marked as changed.
            SetSuppressChangeMark(true);
        } else if (id == NAME_ITEM_DELETE) {
            DeleteNamedSensor(m_sensor.name, m_sensorList);
            SetSuppressChangeMark(true);
        } else {
            TakeChoiceKey();
            // Clears what an older, longer name left behind the terminator.
            const std::string name(m_sensor.name.Get());
            m_sensor.name.Set(name, k6120::SENSOR_NAME_SIZE - 1);
            // Loads without a question, since picking a name from the list already says that its
            // values are wanted. It must follow the line that takes the name over, as the entry is
            // looked up by that name.
            LoadNamedSensor(m_sensor, m_sensorList, false, GetChangeMarks());
        }
        return;
    }
    TakeChoiceKey();
    if (rowId == ROW_UNIT) {
        double scale = 1.0, offset = 0.0;
        int order = 0;
        // For a unit that converts to millivolts the sensitivity follows from the unit itself: V
        // gives 1000 and mV gives 1. A unit such as g has no such conversion and keeps the present
        // sensitivity.
        if (k6120::GetConversionEx(m_sensor.unit, k6120::UNIT_MV, scale, offset, order)) {
            m_sensor.sensitivity = static_cast<float>(scale);
        }
    }
}

void AcPointDialog::ApplyBearingChoice(std::int32_t key)
{
    if (key == BEARING_DATABASE) {
        widgets::DlgFindBear search(m_bearing);
        if (search.DoModal() == 1) {
            search.GetBearing(m_bearing);
            // A name the catalogue does not know gives no bearing: nothing to remember.
            if (m_bearing.bearing.StoredNameUnits() > 0) {
                GetInstrument().AddRecentBearing(m_bearing.bearing);
            }
        } else {
            // A cancelled search leaves the bearing as it was, so the row does not count as
            // changed.
            SetSuppressChangeMark(true);
        }
    } else if (key == BEARING_GEOMETRY) {
        m_bearing.kind = 1;
        // The whole record is emptied with the kind, so no name or figure of the former bearing
        // stays behind the new geometry.
        m_bearing.bearing = k6120::BearingRecord{};
    } else if (key == BEARING_NONE) {
        m_bearing.kind = 2;
        m_bearing.bearing = k6120::BearingRecord{};
    } else if (key >= BEARING_RECENT) {
        const std::vector<k6120::BearingRecord>& recent = GetInstrument().GetRecentBearings();
        const auto index = static_cast<std::size_t>(key - BEARING_RECENT);
        // The key was made when the choices were filled; an index beyond the present list changes
        // nothing.
        if (index >= recent.size()) {
            return;
        }
        // A copy and not a reference, because AddRecentBearing below changes the very list this
        // record comes from.
        const k6120::BearingRecord record = recent[index];
        if (record.StoredNameUnits() > 0) {
            m_bearing.kind = 0;
            m_bearing.bearing = record;
        } else {
            m_bearing.kind = 2;
            m_bearing.bearing = k6120::BearingRecord{};
        }
        GetInstrument().AddRecentBearing(record);
    }
}

void AcPointDialog::ApplyText(const std::wstring& text, int rowId)
{
    // Both readings are made for every row, even for names and units. Text without a number gives
    // 0 instead of an exception, so those rows are not disturbed.
    const double x = TypedNumber(text);
    const long long n = TypedInteger(text);
    auto& values = m_bearing.bearing.coefficients;
    switch (rowId) {
    case ROW_SENSITIVITY:
    case ROW_SCALE:
        // Text that is not a number also arrives as 0, so one test refuses both. The former value
        // stays in place.
        if (x == 0.0) {
            widgets::ShowInvalidValueMessage(texts::SensorDlg.Sensitivity, text);
        } else if (rowId == ROW_SENSITIVITY) {
            m_sensor.sensitivity = static_cast<float>(x);
        } else {
            m_sensor.sourceSensitivity = static_cast<float>(x);
        }
        break;
    case ROW_POSITION: {
        const double angle = widgets::NormalizeAngle(x);
        // A result of DBL_MAX means no usable angle. It would not fit into a float, so it is
        // replaced by the marker for an undefined position before the cast.
        m_sensor.angle = angle >= DBL_MAX ? k6120::SENSOR_NO_ANGLE : static_cast<float>(angle);
        break;
    }
    case ROW_UNIT:
        m_sensor.unit.SetUser(text);
        break;
    case ROW_BALLS:
        // The sign and the fraction are dropped: -8 gives 8 and 7.9 gives 7. TypedInteger keeps
        // its result below 9.0e18, so the negation cannot overflow.
        values[0] = static_cast<double>(n < 0 ? -n : n);
        break;
    case ROW_BALL_DIAMETER:
        // A length is stored without its sign and in millimetres, whatever unit it was typed in.
        values[1] = std::fabs(x) * m_lengthFactor;
        break;
    case ROW_PITCH_DIAMETER:
        values[2] = std::fabs(x) * m_lengthFactor;
        break;
    case ROW_CONTACT_ANGLE:
        values[3] = widgets::NormalizeAngle(x);
        break;
    case ROW_NAME:
        SetNameFromText(m_sensor.name, text);
        // Asks before loading, unlike a pick from the list, because a typed name may match a
        // stored one by chance. After a no the sensor has the new name but keeps its own values.
        LoadNamedSensor(m_sensor, m_sensorList, true, GetChangeMarks());
        break;
    case ROW_SERIAL:
        if (m_sensor.sourceType == k6120::SENSOR_SOURCE_SORBIT) {
            const auto serial = static_cast<std::uint32_t>(n);
            m_sensor.sourceSn = serial;
            if (serial != 0) {
                // Removing the number first keeps each serial once, and sorting keeps the choices
                // in rising order: typing 7 with 5 and 9 known gives 5, 7, 9.
                std::erase(m_knownSerials, serial);
                m_knownSerials.push_back(serial);
                std::sort(m_knownSerials.begin(), m_knownSerials.end());
                m_knownSerialsChanged = true;
            }
        }
        break;
    default:
        break;
    }
}

bool AcPointDialog::CanClose()
{
    if (!m_showSensor) {
        return true;
    }
    std::wstring question;
    // Two settings need a yes before closing: ICP supply on a wired sensor whose unit is not an
    // acceleration, and a wireless sensor without a serial number. Everything else closes without
    // a question.
    if (m_sensor.sourceType == k6120::SENSOR_SOURCE_WIRED && m_sensor.icp &&
        m_sensor.unit.GetQuantity() != k6120::QUANTITY_ACCELERATION) {
        question = texts::Messages.IcpOnWarning + L"\n" + texts::Messages.ConfirmQuestion;
    } else if (m_sensor.sourceType == k6120::SENSOR_SOURCE_SORBIT && m_sensor.sourceSn == 0) {
        question = texts::BufferError.E11 + L".\n" + texts::Messages.ConfirmQuestion;
    } else {
        return true;
    }
    if (widgets::AskYesNo(texts::Messages.Warning, question) == widgets::MB_YES) {
        return true;
    }
    // The dialog stays open: its keys work again at once.
    if (IsLive()) {
        SetFocus();
    }
    return false;
}

// ---- help windows and the delete key ------------------------------------------------------------------

int AcPointDialog::GetChoiceListBottom(int rowId)
{
    if (rowId == ROW_POSITION && m_positionHelp && m_positionHelp->IsLive()) {
        // Ends the choice list 20 above the help window so that both can be seen: with the
        // window's top at 400 the list may reach down to 380.
        return m_positionHelp->NormalRect().top - 20;
    }
    if (SelectedRowId() == ROW_ISO_GROUP && m_isoGroupHelp && m_isoGroupHelp->IsLive()) {
        return m_isoGroupHelp->GetTop() - 20;
    }
    return ModalParamDlg::GetChoiceListBottom(rowId);
}

void AcPointDialog::OnChoicesShown()
{
    gui::Window* help = nullptr;
    const int rowId = SelectedRowId();
    if (rowId == ROW_POSITION && m_positionHelp && m_positionHelp->IsLive()) {
        help = m_positionHelp.get();
    } else if (rowId == ROW_ISO_GROUP && m_isoGroupHelp && m_isoGroupHelp->IsLive()) {
        help = m_isoGroupHelp.get();
    }
    if (help) {
        // Just behind the choice list: above the dialog, which it may overlap.
        help->BringToTop();
        help->Show(true);
        if (ModalParamSubmenu* list = GetChoiceList()) {
            list->BringToTop();
        }
    }
}

void AcPointDialog::OnChoicesClosed()
{
    // Hides both windows without asking for the row, so neither can stay on the screen after the
    // list has closed.
    if (m_positionHelp && m_positionHelp->IsLive()) {
        m_positionHelp->Show(false);
    }
    if (m_isoGroupHelp && m_isoGroupHelp->IsLive()) {
        m_isoGroupHelp->Show(false);
    }
    ShowDeleteKey(0);
}

void AcPointDialog::OnChoiceSelChanged()
{
    if (SelectedRowId() != ROW_SERIAL) {
        return;
    }
    const ModalParamSubmenu* list = GetChoiceList();
    // FillChoices gives the serial numbers the id 0, so the key is offered for them and not for
    // the item that leads to typing a number.
    ShowDeleteKey(list && list->GetSelectedId() == 0 ? 1 : 0);
}

void AcPointDialog::OnChoiceDelete()
{
    if (SelectedRowId() != ROW_SERIAL) {
        return;
    }
    const ModalParamSubmenu* list = GetChoiceList();
    // Tests the same conditions as OnChoiceSelChanged, so a delete request for the user item does
    // nothing.
    if (!list || list->GetSelectedId() != 0) {
        return;
    }
    const std::vector<std::uint8_t>* key = list->GetSelectedRowKey();
    if (!key || key->size() < sizeof(std::uint32_t)) {
        return;
    }
    std::uint32_t serial = 0;
    std::memcpy(&serial, key->data(), sizeof(serial));
    // Only the list of known numbers loses the entry; a sensor that uses this serial keeps it. The
    // file follows when the dialog is destroyed.
    std::erase(m_knownSerials, serial);
    m_knownSerialsChanged = true;
    // Fills the list again from the shortened numbers, so the deleted one disappears at once.
    ReopenChoices();
}
