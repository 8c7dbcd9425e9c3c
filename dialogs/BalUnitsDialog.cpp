/*
 * Lets the user pick the display units and the amplitude detection of a balancing task. Each list
 * item carries the unit or detection code as its key, and the pick is stored in the working copy.
 * No measured or entered number is converted here; only the unit fields and the code change. The
 * amplitude list is limited to the user's unit system, while the other unit lists offer metric and
 * imperial units side by side.
 */
#include "dialogs/BalUnitsDialog.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"

#include <initializer_list>

namespace {

std::wstring BalUnitsUnitText(const k6120::Unit& unit) { return k6120::UnitToText(&unit); }

const k6120::Unit UNIT_FT{k6120::UNIT_ID_FOOT, k6120::PREFIX_NONE};

std::wstring DetectText(std::uint32_t detect)
{
    const auto& t = texts::MeasDlg;
    // 0 is a project's unset detection, which the balancer measures as RMS.
    return detect == 1 ? t.Detect0P : detect == 2 ? t.DetectPP : detect == 3 || detect == 0 ? t.DetectRMS : L"???";
}

}  // namespace

void BalUnitsDialog::BuildRows()
{
    k6120::BalancerSettings& s = m_settings;
    AddValueRow(texts::Common.Amplitude, BalUnitsUnitText(s.vibrationUnit), ROW_AMPLITUDE, s.vibrationUnit);
    AddValueRow(texts::MeasDlg.Detect, DetectText(s.optionE), ROW_DETECT, s.optionE);
    AddValueRow(texts::Common.Speed, BalUnitsUnitText(s.speedUnit), ROW_SPEED, s.speedUnit);
    AddValueRow(texts::Common.Mass, BalUnitsUnitText(s.trialMassUnit), ROW_MASS, s.trialMassUnit);
    // The flag is read at each build of the rows, so it has to be set before the dialog is shown.
    if (showRotorRows) {
        AddValueRow(texts::BalancerRotorDlg.Mass, BalUnitsUnitText(s.rotorMassUnit), ROW_ROTOR_MASS, s.rotorMassUnit);
        AddValueRow(texts::BalancerRotorDlg.Radius, BalUnitsUnitText(s.lengthUnit), ROW_RADIUS, s.lengthUnit);
        AddValueRow(texts::Balancer.Unbalance, BalUnitsUnitText(s.unbalanceUnit), ROW_UNBALANCE, s.unbalanceUnit);
    }
}

void BalUnitsDialog::FillChoices(int rowId)
{
    auto units = [this](std::initializer_list<k6120::Unit> list) {
        for (const k6120::Unit& unit : list) {
            AddChoiceItem(BalUnitsUnitText(unit), 0, unit);
        }
    };
    switch (rowId) {
    case ROW_AMPLITUDE:
        for (const k6120::Unit& unit : {k6120::UNIT_G, k6120::UNIT_M_S2, k6120::UNIT_MM_S, k6120::UNIT_IPS, k6120::UNIT_UM,
                                        k6120::UNIT_MM, k6120::UNIT_MIL}) {
            // A current amplitude unit of the other system is therefore missing from the list,
            // though its row still shows it.
            if (unit.BelongsToSystem(globals.unitsType)) {
                AddChoiceItem(BalUnitsUnitText(unit), 0, unit);
            }
        }
        break;
    case ROW_DETECT:
        // The keys are written as std::uint32_t, the type DetectText takes, instead of plain int.
        // The unset code 0 has no item, so a pick stores 1, 2 or 3.
        AddChoiceItem(texts::MeasDlg.DetectRMS, 0, std::uint32_t{3});
        AddChoiceItem(texts::MeasDlg.Detect0P, 0, std::uint32_t{1});
        AddChoiceItem(texts::MeasDlg.DetectPP, 0, std::uint32_t{2});
        break;
    case ROW_SPEED: units({k6120::UNIT_RPM, k6120::UNIT_HZ, k6120::UNIT_CPM, k6120::UNIT_CPS}); break;
    case ROW_MASS: units({k6120::UNIT_GRAM, k6120::UNIT_OZ}); break;
    case ROW_ROTOR_MASS: units({k6120::UNIT_GRAM, k6120::UNIT_KG, k6120::UNIT_OZ, k6120::UNIT_LB}); break;
    case ROW_RADIUS: units({k6120::UNIT_MM, k6120::UNIT_M, k6120::UNIT_IN, UNIT_FT}); break;
    case ROW_UNBALANCE: units({k6120::UNIT_GM, k6120::UNIT_OZM}); break;
    default: break;
    }
}

// Rows that hold a unit are matched through PreselectUnit. Detection is a plain code and is left
// to the base class.
void BalUnitsDialog::PreselectCurrent(int rowId)
{
    switch (rowId) {
    case ROW_AMPLITUDE: PreselectUnit(m_settings.vibrationUnit); break;
    case ROW_SPEED: PreselectUnit(m_settings.speedUnit); break;
    case ROW_MASS: PreselectUnit(m_settings.trialMassUnit); break;
    case ROW_ROTOR_MASS: PreselectUnit(m_settings.rotorMassUnit); break;
    case ROW_RADIUS: PreselectUnit(m_settings.lengthUnit); break;
    default: ModalParamDlg::PreselectCurrent(rowId); break;
    }
}
