#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "params/MeasLimits.hpp"
#include "settings/ChannelGroupSettings.hpp"

#include <string>

struct ModuleSlot;

// The trigger settings of the input modules: trigger mode and source, pretrigger, the amplitude
// trigger and tacho (one module only), negative averaging and the run-up trigger. All modules
// trigger alike: the opener hands in the first module's record and, after a save, puts the
// result into every module slot.
class CMeasSettingsDialog : public ModalParamDlg {
public:
    enum RowId : int {
        ROW_TRIGGER_MODE = 1,
        ROW_RUNUP_MODE,
        ROW_SPEED_CHANGE,
        ROW_TIME_CHANGE,
        ROW_RUNUP_MIN_SPEED,
        ROW_RUNUP_MAX_SPEED,
        ROW_SOURCE,
        ROW_USE_AMPL_TACHO,
        ROW_CHANNEL,
        ROW_LEVEL,
        ROW_HYSTERESIS,
        ROW_NEG_AVERAGING,
        ROW_PRETRIGGER,
    };
    // Trigger sources and run-up modes as stored.
    enum Source : std::uint32_t { FREERUN = 0, EXTERNAL = 1, MANUAL = 2, AMPLITUDE = 3, TACHO = 4, MANUAL_SEQUENTIAL = 5 };
    enum RunupMode : std::uint32_t { ASAP = 0, RUNUP_MANUAL = 1, SPEED = 2, TIME = 3, TIME_OR_SPEED = 4, ASAP_ALL = 5 };
    // No highest run-up speed.
    static constexpr float NO_MAX_SPEED = 3.4028235e38f;

    // The limits and the slot (whose sensors give the level's unit) must outlive the dialog.
    void Setup(const k6120::TriggerParam& trigger, const k6120::MeasLimits& limits, const ModuleSlot* moduleSlot);
    const k6120::TriggerParam& GetTrigger() const { return m_trigger; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    bool IsTextRow(int rowId) override;

private:
    std::wstring LevelLabel(const std::wstring& caption) const;
    // The limits given to Setup (the global ones before).
    const k6120::MeasLimits& Limits() const { return m_limits ? *m_limits : k6120::GetMeasLimits(); }

    k6120::TriggerParam m_trigger;
    const k6120::MeasLimits* m_limits = nullptr;
    const ModuleSlot* m_moduleSlot = nullptr;
};

// The trigger settings command of the global menu: the first module's record in the dialog; after
// a save into every module slot and the configuration file. True when saved.
bool RunTriggerSettingsDialog();
