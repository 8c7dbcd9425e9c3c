#pragma once

#include "dialogs/CGraphDialog.hpp"
#include "zdm/ZdmProject.hpp"

// The settings dialog of a ZDM project: the measurement dialog offering only the three kinds a
// project can hold, followed by the project's own rows: reference direction and animation
// frequency (frequency response only) and the vibration scale, each typed in as text.
namespace zdm {

class ZdmDialog : public CGraphDialog {
public:
    static constexpr int ROW_REFERENCE = 197;
    static constexpr int ROW_FREQUENCY = 198;
    static constexpr int ROW_VIBRATION_SCALE = 199;

    // editAnyway: the measurement rows are editable without refreshing the instrument state
    // (the app screen passes true).
    void Setup(const k6120::MeasSettings& measSettings, const ZdmSettings& zdmSettings, bool editAnyway);

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    bool IsTextRow(int rowId) override;
    int GetKeypadKind() override;

    // The edited project settings, read by the owner after the dialog.
    const ZdmSettings& GetZdmSettings() const { return zdmSettings; }

private:
    ZdmSettings zdmSettings;
};

}  // namespace zdm
