#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "settings/BalancingRecords.hpp"
#include "units/UnitConversionModel.hpp"

#include <memory>
#include <optional>

namespace k6120 {
class ProjectBalancer;
}

// The rotor of a balancing task: operating speed, rotor mass, correction radii and the ISO 1940
// balance quality grade, with the permissible residual unbalance beside the grade. The record
// keeps the speed in hertz, the mass in kilograms and the radii in millimetres; the rows show
// them in the record's units through three conversions made at setup, which fail for a unit of
// the wrong quantity. User-interface thread.
class BalRotorDialog : public ModalParamDlg {
public:
    static constexpr int ROW_OPERATING_SPEED = 10, ROW_MASS = 11, ROW_RADIUS_1 = 12, ROW_RADIUS_2 = 13,
                         ROW_GRADE = 14;

    // Keeps the project, copies its record and makes the conversions; throws utils::UtilsError
    // when a unit of the record does not belong to its quantity.
    void SetSettings(const k6120::ProjectBalancer& project);
    // The opener's step: SetSettings, and when a unit of the record is of the wrong quantity, the
    // error is shown with the offer to reset the record's units to those of the unit system. True
    // when the dialog may run (with the reset units in its working copy when the user agreed).
    bool SetSettingsOrOfferReset(const k6120::ProjectBalancer& project);
    const k6120::BalancerSettings& GetSettings() const { return m_settings; }

    // "G 6.3", "G 4000"; "-" for no grade.
    static std::wstring GradeText(double grade);
    // The permissible residual unbalance of the working copy in its unbalance unit; none without
    // grade, mass or speed.
    std::optional<double> PermissibleUnbalance() const;

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    std::wstring GetInitialEditText() override;

private:
    void MakeConversions();
    std::wstring Label(const std::wstring& caption, const k6120::UnitConversion& conversion) const;
    double EffectiveRadius2() const;

    const k6120::ProjectBalancer* m_project = nullptr;
    k6120::BalancerSettings m_settings;
    std::unique_ptr<k6120::UnitConversion> m_mass;    // kg → rotor mass unit
    std::unique_ptr<k6120::UnitConversion> m_length;  // mm → radius unit
    std::unique_ptr<k6120::UnitConversion> m_speed;   // Hz → speed unit
};
