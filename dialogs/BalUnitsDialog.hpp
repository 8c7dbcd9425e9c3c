#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "settings/BalancingRecords.hpp"

// The display units of a balancing task: amplitude and its detection, speed and weights, and,
// from the balancing screen, the rotor mass, radius and unbalance units. Edited on a copy of the
// record. User-interface thread.
class BalUnitsDialog : public ModalParamDlg {
public:
    static constexpr int ROW_AMPLITUDE = 10, ROW_DETECT = 11, ROW_SPEED = 12, ROW_MASS = 13, ROW_ROTOR_MASS = 14,
                         ROW_RADIUS = 15, ROW_UNBALANCE = 16;

    // False from the advanced balancer: no rotor rows.
    bool showRotorRows = true;

    void SetSettings(const k6120::BalancerSettings& settings) { m_settings = settings; }
    const k6120::BalancerSettings& GetSettings() const { return m_settings; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    void PreselectCurrent(int rowId) override;

private:
    k6120::BalancerSettings m_settings;
};
