#pragma once

#include "shell/ScreenModul.hpp"
#include "utils/HookRegistration.hpp"
#include "widgets/Ftion.hpp"

#include <memory>
#include <string>

class LubriDialog;
class LubriPair;
class WndLubri;

// The lubrication app: the oiler window with the spectrum for the configured channel, measured
// continuously on the engine; the settings dialog opens with the app. User-interface thread only.
class ScreenModulLubri : public ScreenModul {
public:
    ScreenModulLubri();
    ~ScreenModulLubri() override;
    std::wstring ClassName() const override { return L"ScreenModulLubri"; }

    void CreateContent() override;
    void OnOpened() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    void SetupKeys() override;
    void SetupSoftKeys() override;
    void UpdateTitle();
    bool OnAfterKey() override;

    bool OpenMenu3() override;  // soft key 7: settings
    bool OnEscapeKey() override;
    bool OnF10Key() override;
    bool OnEnterKey() override;
    bool OnF3Key() override;
    bool OnArrowKey(int code) override;
    void PrepareModuleModes() override;
    void OnMeasurementEnd() override;
    void OnGlobalsChanged() override;
    void OnSourceChanged() override;
    // A sensor edited or a profile loaded: the views are drawn again from the new sensors.
    void OnSensorsChanged() override;

    // Starts measuring the channel (nothing while measuring or without the window).
    void StartLubrication();
    void RequestStop() override;
    bool IsMeasuring() const { return GetEngine() != nullptr; }
    bool IsBusy() override { return IsMeasuring(); }
    LubriPair* GetMeas() const { return m_meas.get(); }

    // The settings dialog; a confirmed changed channel rebuilds the window.
    void EditSettings();
    // How many times the settings dialog was run (the last one is open while it runs).
    int GetSettingsRuns() const { return m_settingsRuns; }
    // The settings dialog while it runs, else null.
    LubriDialog* GetOpenDialog() const { return m_openDialog; }
    WndLubri* GetWindow() const { return m_window.get(); }

protected:
    void OnTimer(gui::UINT id) override;
    gui::LRESULT OnMenuNotify(int code, int listId) override;

private:
    void OnMeasEnd();
    void StartKey() { StartLubrication(); }
    void StopKey() { RequestStop(); }
    void CreateViews();
    void DestroyViews();
    void PlaceViews();
    void SettingsKey() { EditSettings(); }
    void EscKey();
    void RecordKey();
    void RecordBackKey();

    std::unique_ptr<LubriPair> m_meas;
    std::unique_ptr<WndLubri> m_window;
    int m_settingsRuns = 0;
    LubriDialog* m_openDialog = nullptr;
    widgets::FtionVoid<ScreenModulLubri> m_settingsKey;
    widgets::FtionVoid<ScreenModulLubri> m_escKey;
    widgets::FtionVoid<ScreenModulLubri> m_startKey;
    widgets::FtionVoid<ScreenModulLubri> m_stopKey;
    widgets::FtionVoid<ScreenModulLubri> m_recordKey;
    widgets::FtionVoid<ScreenModulLubri> m_recordBackKey;
    // The new-style keys belong to the record preview (set by its F2 key, left by Esc).
    bool m_recordKeys = false;
};

// Registers the screen as the screen of the lubrication app.
[[nodiscard]] utils::HookRegistration RegisterLubriApp();
