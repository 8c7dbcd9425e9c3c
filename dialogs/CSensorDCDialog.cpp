/*
 * Runs two parameter dialogs, one for the sensor of a DC input and one for a tacho input, each
 * working on its own copy of a settings record. The opener hands the record in first, BuildRows
 * shows the copy, and picks and typed texts change only that copy, so nothing reaches the opener
 * until it reads the copy back. The DC dialog also shares its copy with the named-sensor
 * functions, which look up, store and load entries of a list that SetChannel fills. A helper
 * window accompanies the choice list of the position row and may be absent, so its uses check for
 * it first.
 */
#include "dialogs/CSensorDCDialog.hpp"

#include "dialogs/AcPointDialog.hpp"
#include "graphs/SensorAngleMarker.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "params/MeasLimits.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/WindowHelpers.hpp"

#include <cfloat>
#include <cmath>
#include <exception>

namespace {

std::wstring SensorDCFmt(const wchar_t* format, auto&&... args) { return platform::FormatWide(format, args...); }

std::wstring SensorDCNumber(double value, int digits)
{
    std::wstring text;
    k6120::PrintNumber(text, value, digits, true);
    return text;
}

std::wstring SensorDCUnitText(const k6120::Unit& unit)
{
    std::wstring text;
    k6120::PrintUnitText(text, &unit);
    return text;
}

// The leading number of a typed text in the C conventions; 0 when it has none.
double SensorDCTypedNumber(const std::wstring& text)
{
    try {
        return ModalParamDlg::ParseNumberText(text);
    } catch (const std::exception&) {
        // Unreadable text counts as 0 and each row then decides what that means: sensitivity,
        // trigger level, pulses and minimum speed refuse it, while the offset simply becomes 0.
        return 0.0;
    }
}

std::wstring SensorDCPositionText(float angle)
{
    // Anything outside -360 to 360 reads as undefined, and so does NaN because it fails both
    // comparisons. 45 is printed as a number, 400 is not.
    if (angle >= -360.0f && angle <= 360.0f) {
        return SensorDCNumber(angle, globals.precisionParams);
    }
    return texts::SensorDlg.PositionUndef;
}

// Read from the configuration on each call. The captions and the target unit in ApplyChoiceItem
// both depend on it, so they have to use the same answer.
bool DcInputInMa() { return instrumentConfig.instrument.dcInputInMa; }

}  // namespace

// ---- named DC sensors ------------------------------------------------------------------------------

k6120::SensorDescription MakeNamedSensorEntry(const k6120::DcSensorSettings& sensor)
{
    k6120::SensorDescription entry;
    entry.AssignFrom(sensor);
    return entry;
}

// Looks the sensor's own name up in the list, so the name must be set before the call. An unknown
// name or a refused confirmation leaves the sensor untouched.
void LoadNamedSensor(k6120::DcSensorSettings& sensor, const k6120::SensorList& list, bool ask, FieldStates* marks)
{
    const std::string name(sensor.name.Get());
    const auto found = list.Entries().find(name);
    if (found == list.Entries().end()) {
        return;
    }
    // A trial load into a copy shows whether the entry would change anything. The copy starts from
    // the current sensor, so fields that AssignFrom leaves alone compare equal and do not count as
    // a change.
    k6120::DcSensorSettings loaded = sensor;
    loaded.AssignFrom(found->second);
    if (!ConfirmNamedSensorLoad(name, ask, !loaded.Equals(sensor), marks)) {
        return;
    }
    sensor.AssignFrom(found->second);
}

void SaveNamedSensor(const k6120::DcSensorSettings& sensor, k6120::SensorList& list)
{
    StoreNamedSensorEntry(MakeNamedSensorEntry(sensor), list);
}

// ---- the DC sensor dialog ----------------------------------------------------------------------------

CSensorDCDialog::CSensorDCDialog() = default;

// Defined here because the header only forward-declares the helper window, and unique_ptr needs
// the complete type to delete it. The reset removes the window before the other members and the
// base class are destroyed.
CSensorDCDialog::~CSensorDCDialog() { m_positionHelp.reset(); }

// Call this before the rows are built. It replaces the record, drops a helper window left from an
// earlier call and loads the sensor list again.
void CSensorDCDialog::SetChannel(const k6120::DcSensorSettings& settings, std::int32_t hidePosition, bool view)
{
    SetViewMode(view);
    m_dc = settings;
    m_hidePosition = hidePosition;
    m_positionHelp.reset();
    // A read-only view gets no helper. Without a modal parent the object exists but Create is not
    // called, which is why OnChoicesShown and OnChoicesClosed test both the pointer and IsLive.
    if (!view) {
        m_positionHelp = std::make_unique<k6120::SensorHelperWindow>();
        if (gui::Window* main = widgets::GetModalParent()) {
            m_positionHelp->Create(main);
        }
    }
    LoadSensorListQuietly(m_sensorList);
}

void CSensorDCDialog::BuildRows()
{
    const FieldStates* marks = GetChangeMarks();
    const bool ma = DcInputInMa();
    const std::wstring unitText = SensorDCUnitText(m_dc.unit);
    const bool unitMixed = marks && marks->IsMixed(ROW_UNIT);
    // The sensitivity is per unit, so its caption depends on the unit row: a mV input with the
    // unit text "g" ends in "[mV / g]". When the channels have different units a dash stands in
    // for the unit.
    AddValueRow(SensorDCFmt(ma ? L"%s [mA / %s]" : L"%s [mV / %s]", texts::SensorDlg.Sensitivity,
                    unitMixed ? std::wstring(L"-") : unitText),
                MarkedValueText(ROW_SENSITIVITY, SensorDCNumber(m_dc.sensitivity, 5)), ROW_SENSITIVITY, m_dc.sensitivity);
    AddValueRow(SensorDCFmt(ma ? L"%s [mA]" : L"%s [mV]", texts::SensorDlg.Offset),
                MarkedValueText(ROW_OFFSET, SensorDCNumber(m_dc.offset, 5)), ROW_OFFSET, m_dc.offset);
    AddValueRow(texts::SensorDlg.Unit, MarkedValueText(ROW_UNIT, unitText), ROW_UNIT, m_dc.unit, true,
                m_dc.unit.IsUser() ? texts::MeasDlg.user : std::wstring());
    // This row is given the address and size of the name buffer inside m_dc instead of a value, so
    // the rows depend on this dialog object staying alive.
    AddRow(texts::SensorDlg.Name, MarkedValueText(ROW_NAME, SensorNameText(m_dc.name, m_dc.output)), ROW_NAME,
           reinterpret_cast<std::intptr_t>(m_dc.name.bytes.data()), {}, static_cast<int>(m_dc.name.bytes.size()), {},
           {}, ROW_VALUE, true);
    if (m_hidePosition == 0) {
        AddValueRow(texts::SensorDlg.Position, SensorDCPositionText(m_dc.angle), ROW_POSITION, m_dc.angle);
    }
}

void CSensorDCDialog::FillChoices(int rowId)
{
    const std::wstring& user = texts::MeasDlg.user;
    switch (rowId) {
    case ROW_SENSITIVITY:
        for (const float value : {1.0f, 10.0f, 100.0f}) {
            AddChoiceItem(SensorDCNumber(value, 5), 0, value);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_OFFSET:
        AddChoiceItem(L"0", 0, 0.0f);
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_UNIT:
        for (const k6120::Unit& unit :
             {k6120::UNIT_G, k6120::UNIT_M_S2, k6120::UNIT_MM_S, k6120::UNIT_M_S, k6120::UNIT_IPS, k6120::UNIT_UM,
              k6120::UNIT_MM, k6120::UNIT_MIL, k6120::UNIT_DEG_C, k6120::UNIT_DEG_F, k6120::UNIT_K, k6120::UNIT_N,
              k6120::UNIT_PA, k6120::UNIT_W, k6120::Unit{k6120::UNIT_ID_TESLA, k6120::PREFIX_NONE},
              k6120::UNIT_PERCENT, k6120::UNIT_MA, k6120::UNIT_A, k6120::UNIT_RPM, k6120::UNIT_HZ, k6120::UNIT_CPM,
              k6120::UNIT_CPS, k6120::UNIT_MV, k6120::UNIT_V}) {
            AddChoiceItem(SensorDCUnitText(unit), 0, unit);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_POSITION:
        // The undefined position carries SENSOR_NO_ANGLE, the same marker ApplyText stores for a
        // typed angle that cannot be used.
        AddChoiceItem(texts::SensorDlg.PositionUndef, 0, k6120::SENSOR_NO_ANGLE);
        for (const float angle : {0.0f, 45.0f, 90.0f, 180.0f, -90.0f, -45.0f}) {
            AddChoiceItem(SensorDCPositionText(angle), 0, angle);
        }
        AddChoiceItemWithoutValue(user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_NAME:
        FillNameChoices(*this, MakeNamedSensorEntry(m_dc), m_sensorList);
        break;
    default:
        break;
    }
}

// Save and delete work on the sensor list and leave the edited record as it is, so they suppress
// the change mark. For every other item TakeChoiceKey has to run first, because the code after it
// reads the new name or unit from m_dc.
void CSensorDCDialog::ApplyChoiceItem()
{
    const int rowId = SelectedRowId();
    const ModalParamSubmenu* list = GetChoiceList();
    if (!list) {
        return;
    }
    if (rowId == ROW_NAME) {
        const int id = list->GetSelectedId();
        if (id == NAME_ITEM_SAVE) {
            SaveNamedSensor(m_dc, m_sensorList);
            SetSuppressChangeMark(true);
        } else if (id == NAME_ITEM_DELETE) {
            DeleteNamedSensor(m_dc.name, m_sensorList);
            SetSuppressChangeMark(true);
        } else {
            TakeChoiceKey();
            // The copy keeps the source text apart from the buffer that Set writes to.
            const std::string name(m_dc.name.Get());
            m_dc.name.Set(name, k6120::SENSOR_NAME_SIZE - 1);
            // A name picked from the list passes false for ask, while a typed name in ApplyText
            // passes true.
            LoadNamedSensor(m_dc, m_sensorList, false, GetChangeMarks());
        }
        return;
    }
    TakeChoiceKey();
    if (rowId == ROW_UNIT) {
        // A unit that converts directly to the input's mV or mA fixes the sensitivity, so it is
        // filled in: V on a mV input gives 1000 with offset 0. Without a conversion both values
        // stay as they were.
        double scale = 1.0, offset = 0.0;
        int order = 0;
        const k6120::Unit input = DcInputInMa() ? k6120::UNIT_MA : k6120::UNIT_MV;
        if (k6120::GetConversionEx(m_dc.unit, input, scale, offset, order)) {
            m_dc.sensitivity = static_cast<float>(scale);
            m_dc.offset = static_cast<float>(offset);
        }
    }
}

void CSensorDCDialog::ApplyText(const std::wstring& text, int rowId)
{
    const double x = SensorDCTypedNumber(text);
    switch (rowId) {
    case ROW_SENSITIVITY:
        // A sensitivity of 0 is refused and the old value kept. Negative values are accepted.
        if (x == 0.0) {
            widgets::ShowInvalidValueMessage(texts::SensorDlg.Sensitivity, text);
        } else {
            m_dc.sensitivity = static_cast<float>(x);
        }
        break;
    case ROW_OFFSET:
        m_dc.offset = static_cast<float>(x);
        break;
    case ROW_POSITION: {
        const double angle = widgets::NormalizeAngle(x);
        // NormalizeAngle reports an unusable angle as DBL_MAX, which does not fit a float and
        // therefore has to be caught before the cast.
        m_dc.angle = angle >= DBL_MAX ? k6120::SENSOR_NO_ANGLE : static_cast<float>(angle);
        break;
    }
    case ROW_UNIT:
        // A typed unit leaves sensitivity and offset alone; only a unit picked from the list can
        // derive them.
        m_dc.unit.SetUser(text);
        break;
    case ROW_NAME:
        // The name is stored before the load because LoadNamedSensor searches for the name held in
        // m_dc.
        m_dc.name.Set(platform::WideToUtf8(text), k6120::SENSOR_NAME_SIZE - 1);
        LoadNamedSensor(m_dc, m_sensorList, true, GetChangeMarks());
        break;
    default:
        break;
    }
}

std::wstring CSensorDCDialog::GetInitialEditText()
{
    if (SelectedRowId() == ROW_UNIT) {
        // Only a user-defined unit offers its text for editing; with a built-in unit the entry
        // starts empty.
        return m_dc.unit.IsUser() ? m_dc.unit.ToText() : std::wstring();
    }
    return ModalParamDlg::GetInitialEditText();
}

int CSensorDCDialog::GetKeypadKind()
{
    const int rowId = SelectedRowId();
    return rowId == ROW_UNIT || rowId == ROW_NAME ? 0 : 1;
}

int CSensorDCDialog::GetMaxTextLength(int rowId) { return rowId == ROW_UNIT ? 19 : 0; }

bool CSensorDCDialog::IsTextRow(int rowId) { return rowId == ROW_NAME; }

void CSensorDCDialog::OnChoicesShown()
{
    if (SelectedRowId() == ROW_POSITION && m_positionHelp && m_positionHelp->IsLive()) {
        // The order matters: the helper is raised first and the list after it, otherwise the
        // helper could cover the choices.
        m_positionHelp->BringToTop();
        m_positionHelp->Show(true);
        if (ModalParamSubmenu* list = GetChoiceList()) {
            list->BringToTop();
        }
    }
}

void CSensorDCDialog::OnChoicesClosed()
{
    // Hides the helper whichever row's list was closed, so it cannot stay behind.
    if (m_positionHelp && m_positionHelp->IsLive()) {
        m_positionHelp->Show(false);
    }
}

void CSensorDCDialog::PreselectCurrent(int rowId)
{
    if (rowId == ROW_UNIT) {
        PreselectUnit(m_dc.unit);
    } else {
        ModalParamDlg::PreselectCurrent(rowId);
    }
}

// ---- the tacho dialog ------------------------------------------------------------------------------

std::wstring CSensorTachoDlg::MinSpeedLabel() const
{
    // Shared by the row and the error message in ApplyText, so both name the same speed unit.
    return SensorDCFmt(L"%s [%s]", texts::TachoSensorDlg.MinSpeed, k6120::GetSpeedUnitText());
}

void CSensorTachoDlg::BuildRows()
{
    const int digits = globals.precisionParams;
    AddValueRow(texts::TachoSensorDlg.TrigLevel, MarkedValueText(ROW_TRIG_LEVEL, SensorDCNumber(m_tacho.trigTh, digits)),
                ROW_TRIG_LEVEL, m_tacho.trigTh);
    const std::wstring edge = m_tacho.trigEdge == 0   ? texts::TachoSensorDlg.TrigEdgeRising
                              : m_tacho.trigEdge == 1 ? texts::TachoSensorDlg.TrigEdgeFalling
                                                      : std::wstring(k6120::UnknownCodeText);
    AddValueRow(texts::TachoSensorDlg.TrigEdge, MarkedValueText(ROW_TRIG_EDGE, edge), ROW_TRIG_EDGE, m_tacho.trigEdge);
    AddValueRow(texts::TachoSensorDlg.TachoPulsesPerRotation, MarkedValueText(ROW_PULSES, SensorDCNumber(m_tacho.ppr, 5)),
                ROW_PULSES, m_tacho.ppr);
    // The text is in the user's speed unit but the row's value stays in hertz, to match the
    // choice's 0.5. With a factor of 60, 0.5 Hz is shown as 30.
    AddValueRow(MinSpeedLabel(),
                MarkedValueText(ROW_MIN_SPEED, SensorDCNumber(m_tacho.minSpeedHz * k6120::GetSpeedUnitFactor(), digits)),
                ROW_MIN_SPEED, m_tacho.minSpeedHz);
}

void CSensorTachoDlg::FillChoices(int rowId)
{
    switch (rowId) {
    case ROW_TRIG_EDGE:
        AddChoiceItem(texts::TachoSensorDlg.TrigEdgeRising, 0, std::int32_t{0});
        AddChoiceItem(texts::TachoSensorDlg.TrigEdgeFalling, 0, std::int32_t{1});
        break;
    case ROW_PULSES:
        AddChoiceItem(L"1", 0, 1.0);
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_MIN_SPEED:
        AddChoiceItem(SensorDCNumber(0.5 * k6120::GetSpeedUnitFactor(), globals.precisionParams), 0, 0.5);
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    default:
        break;
    }
}

void CSensorTachoDlg::ApplyText(const std::wstring& text, int rowId)
{
    const double x = SensorDCTypedNumber(text);
    switch (rowId) {
    case ROW_TRIG_LEVEL: {
        const float level = static_cast<float>(x);
        const float bound = k6120::GetMeasLimits().tachoUpperBound;
        // The negated comparison also refuses NaN. A level that is too low changes nothing,
        // whereas one above the bound is reported and then replaced by the bound.
        if (!(level > 0.0f)) {
            widgets::ShowMustBeGreaterMessage(texts::TachoSensorDlg.TrigLevel, text, L"0");
        } else if (level > bound) {
            widgets::ShowMustBeLessOrEqMessage(texts::TachoSensorDlg.TrigLevel, text,
                                               SensorDCNumber(bound, globals.precisionParams));
            m_tacho.trigTh = bound;
        } else {
            m_tacho.trigTh = level;
        }
        break;
    }
    case ROW_PULSES: {
        // Sign and fraction are dropped before the check: -2.7 becomes 2, while 0.4 becomes 0 and
        // is refused. Infinity is refused as well.
        const double pulses = std::trunc(std::fabs(x));
        if (!(pulses >= 1.0) || !std::isfinite(pulses)) {
            widgets::ShowMustBeGreaterMessage(texts::TachoSensorDlg.TachoPulsesPerRotation, text, L"0");
        } else {
            m_tacho.ppr = pulses;
        }
        break;
    }
    case ROW_MIN_SPEED: {
        const double factor = k6120::GetSpeedUnitFactor();
        // Converts the typed speed back to hertz, guarding against a zero factor. With a factor of
        // 60, 30 gives 0.5 Hz; 0.3 gives 0.005 Hz and is refused with 0.6 named as the lowest
        // value.
        const double hz = factor > 0.0 ? x / factor : x;
        if (!(hz >= 0.01)) {
            widgets::ShowMustBeGreaterOrEqMessage(MinSpeedLabel(), text, SensorDCNumber(0.01 * factor, globals.precisionParams));
        } else {
            m_tacho.minSpeedHz = hz;
        }
        break;
    }
    default:
        break;
    }
}
