/*
 * Edits a rotor's data on a working copy and works out the permissible residual unbalance from it.
 * Setup copies the project's record and builds three conversions from its stored units. Row texts,
 * the initial edit text and typed numbers go through these conversions, so setup has to succeed
 * first; without them no rows are built. Picks from a list are stored by key, without conversion.
 * The project is held by pointer and read again for the balancing speed, so it must stay alive
 * while the dialog is in use.
 */
#include "dialogs/BalRotorDialog.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "projects/ProjectBalancer.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// One decimal is enough for each of these, which is what GradeText prints: 2.5 gives "G 2.5" and
// 4000 gives "G 4000". A grade with two decimals would be shown rounded.
constexpr double GRADES[] = {0.4, 1.0, 2.5, 6.3, 16.0, 40.0, 100.0, 250.0, 630.0, 1600.0, 4000.0};

// The limit is the smallest positive normal double, not the most negative number, so 0 and
// negative values count as unset, as does whatever HasValue rejects.
bool IsSet(double value) { return value >= std::numeric_limits<double>::min() && k6120::HasValue(value); }

std::wstring Significant3(double value)
{
    std::wstring text;
    k6120::PrintNumber(text, value, 3);
    return text;
}

// The plane is printed as given, so callers pass 1 or 2 and not an index from 0.
std::wstring PlaneSuffix(const std::wstring& label, int plane)
{
    return platform::FormatWide(L"%s (%s %d)", label, texts::Balancer.Plane, plane);
}

}  // namespace

// The source units are those the record stores in; the targets come from the working copy, so this
// must run again whenever its units change. A throw leaves the conversions not yet reached as they
// were.
void BalRotorDialog::MakeConversions()
{
    // Strict: a unit of another quantity is an error, not an identity.
    m_mass = std::make_unique<k6120::UnitConversion>(k6120::UNIT_KG, m_settings.rotorMassUnit, false);
    m_length = std::make_unique<k6120::UnitConversion>(k6120::UNIT_MM, m_settings.lengthUnit, false);
    m_speed = std::make_unique<k6120::UnitConversion>(k6120::UNIT_HZ, m_settings.speedUnit, false);
}

void BalRotorDialog::SetSettings(const k6120::ProjectBalancer& project)
{
    m_project = &project;
    m_settings = project.GetSettings();
    // Cleared before the new ones are made: if one throws, a null pointer remains instead of a
    // conversion for the previous record's units, and the null checks in the row and text methods
    // catch it.
    m_mass.reset();
    m_length.reset();
    m_speed.reset();
    MakeConversions();
}

// Returns false only when the user declines; the conversions are then incomplete and the dialog
// has no rows to show. Exceptions of other types pass through to the caller.
bool BalRotorDialog::SetSettingsOrOfferReset(const k6120::ProjectBalancer& project)
{
    try {
        SetSettings(project);
        return true;
    } catch (const utils::UtilsError& error) {
        const std::wstring message = error.GetText(L"\n");
        appLog.WriteFormatted(0, L"BalRotorDialog::SetSettingsOrOfferReset: %s", message);
        const bool imperial = globals.unitsType == 1;
        // A scratch record that only supplies the unit names for the question. The working copy
        // keeps its units until the user agrees.
        k6120::BalancerSettings defaults;
        defaults.SetUnitSystem(imperial);
        const std::wstring offer =
            platform::FormatWide(L"%s\nReset the units to %s, %s, %s?", message, k6120::UnitToText(&defaults.rotorMassUnit),
                                 k6120::UnitToText(&defaults.lengthUnit), k6120::UnitToText(&defaults.unbalanceUnit));
        if (widgets::AskYesNo(texts::Messages.Error, offer) != widgets::MB_YES) {
            return false;
        }
        m_project = &project;
        m_settings = project.GetSettings();
        // Read before SetUnitSystem, so the test below judges the record's own unit.
        const k6120::Unit speed = m_settings.speedUnit;
        m_settings.SetUnitSystem(imperial);
        // The speed unit is none of the unit system's: a unit that is no frequency becomes RPM.
        double scale = 1.0;
        // Only the yes or no of CanConvert matters here; the scale it fills in is not used.
        m_settings.speedUnit = k6120::CanConvert(k6120::UNIT_HZ, speed, scale) ? speed : k6120::UNIT_RPM;
        // The failed attempt may have left a conversion to an old unit behind, so all three are
        // made again for the reset units.
        MakeConversions();
        return true;
    }
}

std::wstring BalRotorDialog::GradeText(double grade)
{
    // 0 is the key of the "-" choice, so the row and the list show an unset grade alike.
    if (!IsSet(grade)) {
        return L"-";
    }
    return L"G " + appdlg::TrimmedNumber(grade, L"%.1f");
}

// Computed from the stored units, then converted to the unbalance unit. For G 6.3, 10 kg and 50
// Hz: ω is about 314.16 1/s, e = 6.3 / 314.16 = 0.02005 mm, and times 10 kg that gives about
// 0.2005 g·m.
std::optional<double> BalRotorDialog::PermissibleUnbalance() const
{
    const double grade = m_settings.qualityGrade;
    const double kg = m_settings.rotorMass;
    double hz = m_settings.operatingSpeed;
    // An unset operating speed means "same as balancing speed", so the project's own speed steps
    // in.
    if (!IsSet(hz) && m_project != nullptr) {
        hz = m_project->GetBalancingSpeed(0, 0);
    }
    // The speed is tested again because the fallback may have none either; this also keeps the
    // division below away from zero.
    if (!IsSet(grade) || !IsSet(kg) || !IsSet(hz)) {
        return std::nullopt;
    }
    // ISO 1940: e = G / ω (G in mm/s, ω in 1/s) in mm; × M in kg gives kg·mm = g·m.
    const double gramMetre = grade / (2.0 * std::numbers::pi * hz) * kg;
    double out = gramMetre;
    if (!k6120::ConvertValueTo(gramMetre, &out, m_settings.unbalanceUnit, k6120::UNIT_GM) || !k6120::HasValue(out)) {
        return std::nullopt;
    }
    return out;
}

// The unit text comes from the conversion that also produces the number, so caption and value
// agree.
std::wstring BalRotorDialog::Label(const std::wstring& caption, const k6120::UnitConversion& conversion) const
{
    return platform::FormatWide(L"%s [%s]", caption, conversion.GetTargetUnitText());
}

// Exactly 0 is the key of the "as plane 1" choice. With radii 120 and 0 the result is 120.
double BalRotorDialog::EffectiveRadius2() const
{
    return m_settings.correctionRadius2 != 0.0 ? m_settings.correctionRadius2 : m_settings.correctionRadius1;
}

void BalRotorDialog::BuildRows()
{
    if (!m_mass || !m_length || !m_speed) {
        return;  // not set up: nothing to show
    }
    const auto& t = texts::BalancerRotorDlg;
    k6120::BalancerSettings& s = m_settings;
    auto shown = [](double value, const k6120::UnitConversion& c, const std::wstring& none) {
        return IsSet(value) ? Significant3(c.Convert(value)) : none;
    };
    AddValueRow(Label(t.OperatingSpeed, *m_speed), shown(s.operatingSpeed, *m_speed, t.sameasbalancingspeed),
                ROW_OPERATING_SPEED, s.operatingSpeed);
    AddValueRow(Label(t.Mass, *m_mass), shown(s.rotorMass, *m_mass, L"-"), ROW_MASS, s.rotorMass);
    const std::wstring radius = Label(t.Radius, *m_length);
    if (s.PlaneCount() == 2) {
        AddValueRow(PlaneSuffix(radius, 1), shown(s.correctionRadius1, *m_length, L"-"), ROW_RADIUS_1, s.correctionRadius1);
        // The text shows the radius in effect, while the row's value is the field itself, which
        // may be 0.
        AddValueRow(PlaneSuffix(radius, 2), shown(EffectiveRadius2(), *m_length, L"-"), ROW_RADIUS_2, s.correctionRadius2);
    } else {
        // One plane uses the id of radius 1 as well, so the choices and the text input need no
        // case of their own for it.
        AddValueRow(radius, shown(s.correctionRadius1, *m_length, L"-"), ROW_RADIUS_1, s.correctionRadius1);
    }
    // Stays empty when grade, mass or speed is missing or the conversion fails; the grade row is
    // then shown without the addition.
    std::wstring permissible;
    if (const std::optional<double> value = PermissibleUnbalance()) {
        permissible = platform::FormatWide(L"%s: %s %s", texts::Balancer.PermUnbalance, appdlg::LimitText(*value),
                                           k6120::UnitToText(&s.unbalanceUnit));
    }
    AddValueRow(t.QualityGrade, GradeText(s.qualityGrade), ROW_GRADE, s.qualityGrade, true, permissible);
}

void BalRotorDialog::FillChoices(int rowId)
{
    const auto& t = texts::BalancerRotorDlg;
    switch (rowId) {
    case ROW_OPERATING_SPEED:
        AddChoiceItem(t.sameasbalancingspeed, 0, 0.0);
        AddChoiceItemWithoutValue(t.EnterValue, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_MASS:
    case ROW_RADIUS_1:
        AddChoiceItem(L"-", 0, 0.0);
        AddChoiceItemWithoutValue(t.EnterValue, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_RADIUS_2:
        AddChoiceItem(texts::BalancerBasicDlg.ComponentsAsPlane1, 0, 0.0);
        AddChoiceItemWithoutValue(t.EnterValue, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_GRADE:
        AddChoiceItem(L"-", 0, 0.0);
        // Grades come from this list alone: there is no item for entering a value, and ApplyText
        // ignores the row.
        for (const double grade : GRADES) {
            AddChoiceItem(GradeText(grade), 0, grade);
        }
        break;
    default:
        break;
    }
}

void BalRotorDialog::ApplyText(const std::wstring& text, int rowId)
{
    if (!m_mass || !m_length || !m_speed) {
        return;
    }
    // The sign is dropped, so "-3000" in RPM is taken as 3000 and stored as 50 Hz. A typed 0 is
    // stored as 0, the same as choosing the unset item.
    const double typed = std::fabs(appdlg::LeadingNumber(text));
    switch (rowId) {
    case ROW_OPERATING_SPEED: m_settings.operatingSpeed = m_speed->ConvertBack(typed); break;
    case ROW_MASS: m_settings.rotorMass = m_mass->ConvertBack(typed); break;
    case ROW_RADIUS_1: m_settings.correctionRadius1 = m_length->ConvertBack(typed); break;
    case ROW_RADIUS_2: m_settings.correctionRadius2 = m_length->ConvertBack(typed); break;
    default: break;
    }
}

std::wstring BalRotorDialog::GetInitialEditText()
{
    if (!m_mass || !m_length || !m_speed) {
        return ModalParamDlg::GetInitialEditText();
    }
    auto text = [](double value, const k6120::UnitConversion& c) {
        // A field without a value starts the edit at 0 instead of showing a converted marker.
        return k6120::FormatNumber(c.Convert(k6120::HasValue(value) ? value : 0.0), 3);
    };
    switch (GetRowId(GetEditedRowIndex())) {
    case ROW_OPERATING_SPEED: return text(m_settings.operatingSpeed, *m_speed);
    case ROW_MASS: return text(m_settings.rotorMass, *m_mass);
    case ROW_RADIUS_1: return text(m_settings.correctionRadius1, *m_length);
    // Starts from the radius in effect. Accepting the text stores it as plane 2's own radius,
    // which then no longer follows plane 1.
    case ROW_RADIUS_2: return text(EffectiveRadius2(), *m_length);
    default: return ModalParamDlg::GetInitialEditText();
    }
}
