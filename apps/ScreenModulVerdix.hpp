#pragma once

#include "apps/VerdixSetup.hpp"
#include "shell/ScreenModul.hpp"
#include "utils/HookRegistration.hpp"
#include "widgets/Ftion.hpp"

#include <memory>
#include <string>

class MeasParamsDlg;
class WndVerdix;

// The Verdix app: one machine-fault diagnosis of the configured channel per start (a speed found
// first, then the Verdix measurement), its result window and its settings dialog. The result
// stays until the next start or a change of the settings. User-interface thread only.
class ScreenModulVerdix : public ScreenModul {
public:
    ScreenModulVerdix();
    ~ScreenModulVerdix() override;
    std::wstring ClassName() const override { return L"ScreenModulVerdix"; }

    void CreateContent() override;
    void OnOpened() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    bool IsBusy() override { return IsMeasuring() || IsDetecting(); }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    void UpdateTitle();
    bool OnAfterKey() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnF10Key() override { return false; }
    // The record preview: F3 shows or hides it; while shown Left and Right scroll it, Up and Down
    // change its channel. F2 "Record" (while a record plays) gives the keys to the preview.
    bool OnF3Key() override;
    bool OnArrowKey(int code) override;
    bool OpenMenu3() override;  // soft key 7: the app's settings
    void OnGlobalsChanged() override;
    // A source chosen while the app is open: the preview strip of a played record comes or goes
    // above the window and is read again.
    void OnSourceChanged() override;
    // A sensor edited or a profile loaded: the views are drawn again from the new sensors.
    void OnSensorsChanged() override;
    // The window placed in the work area again (with the strip when a record plays).
    void RelayoutViews();
    // The preview strip read again.
    void RefreshViews();

    // A start: 0 a normal start (a speed is found first), 1 the start after the speed was found.
    void StartMeas(bool restart);
    void StartMeasurement(bool afterDetection) override;
    void RequestStop() override;
    void OnMeasurementEnd() override;
    void PrepareModuleModes() override;
    void OnDetectedValues(bool finished) override;
    bool IsMeasuring() const { return GetEngine() != nullptr && !IsDetecting(); }

    // The settings dialog; a confirmed changed record is saved and drops the result window.
    void EditSettings();
    // The velocity unit of the user's unit system into the setup; the window follows.
    void ApplyGlobalSettings();

    WndVerdix* GetWindow() const { return m_window.get(); }
    const VerdixSetup& GetSetup() const { return m_setup; }
    // The settings dialog while it runs, else null; how many times it ran.
    MeasParamsDlg* GetOpenDialog() const { return m_openDialog; }
    int GetSettingsRuns() const { return m_settingsRuns; }

protected:
    void OnTimer(gui::UINT id) override;

private:
    void CreateVerdixWindow();
    void DestroyWindow();
    void OnMeasEnd();
    void SetMenuKeys();
    void StartKey();
    void EscKey();
    void RecordKey();
    void RecordBackKey();
    void SettingsKey() { EditSettings(); }

    VerdixSetup m_setup;
    std::unique_ptr<WndVerdix> m_window;
    MeasParamsDlg* m_openDialog = nullptr;
    int m_settingsRuns = 0;
    widgets::FtionVoid<ScreenModulVerdix> m_settingsKey;
    widgets::FtionVoid<ScreenModulVerdix> m_escKey;
    widgets::FtionVoid<ScreenModulVerdix> m_startKey;
    widgets::FtionVoid<ScreenModulVerdix> m_recordKey;
    widgets::FtionVoid<ScreenModulVerdix> m_recordBackKey;
    bool m_recordKeys = false;  // the F2 "Record" page: the preview has the keys
};

// Registers the screen as the screen of the Verdix app.
[[nodiscard]] utils::HookRegistration RegisterVerdixApp();
