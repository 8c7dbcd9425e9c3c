#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/ConfigRecords.hpp"

// The playback settings of the stethoscope app: the playback speed (only while a record is
// played) and the stereo output, edited on a copy of the app's record. Without the speed row the
// Stereo list opens at once. User-interface thread.
class StethoscopeDialog : public ModalParamDlg {
public:
    static constexpr int ROW_PLAYBACK_SPEED = 10, ROW_STEREO = 11;
    static constexpr double MAX_PLAYBACK_SPEED = 10.0;

    void SetSettings(const Tools::StethoscopeSettings& settings, bool showPlaybackSpeed);
    const Tools::StethoscopeSettings& GetSettings() const { return m_settings; }

    // "0.25x", "1x": the speed with three decimals, trailing zeros and point removed.
    static std::wstring SpeedText(double speed);

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }

private:
    Tools::StethoscopeSettings m_settings;
    bool m_showPlaybackSpeed = false;
};
