#pragma once

#include "balancing/AdvBalancerModel.hpp"
#include "dialogs/ModalParamDlg.hpp"

#include <cstdint>
#include <string>

// The settings dialog of an advanced balancer project: its rows edit a copy of the project's
// settings (planes, points, measuring mode, averages, revolutions, the channel of every point,
// the trial-weight removal of every plane, sampling). The opener takes the copy back
// (GetSettings) when the dialog was saved. User-interface thread.
namespace k6120 {

// Reads an unsigned number from the start of the text (digits followed by other characters give
// the digits' value) into the target; no digits, an overflow or no target leave it unchanged.
// False when nothing was written.
bool ParseUnsigned(std::uint32_t* target, const std::wstring& text);

class AdvBalancerDlg : public ModalParamDlg {
public:
    static constexpr int ROW_PLANES = 116, ROW_POINTS = 117, ROW_MEAS_MODE = 128, ROW_AVERAGES = 136,
                         ROW_REVOLUTIONS = 32, ROW_SAMPLING = 127, ROW_CHANNEL = 1000, ROW_REMOVE_TRIAL = 2000;
    // The most planes and points an installation measures; typed counts outside 1 .. this are
    // refused, as the choice lists offer nothing else.
    static constexpr std::uint32_t MAX_COUNT = 8;

    explicit AdvBalancerDlg(AdvBalancerSettings settings);
    ~AdvBalancerDlg() override;

    const AdvBalancerSettings& GetSettings() const { return m_settings; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;

    // The value text of a row, as BuildRows shows it (for the choice lists and the tests).
    std::wstring AveragesText(std::uint32_t averages) const;
    std::wstring RevolutionsText(std::uint32_t revolutions) const;

private:
    // Points never below planes after a change of the one or the other.
    void KeepPointsAbovePlanes(int editedRow);

    AdvBalancerSettings m_settings;
};

}  // namespace k6120
