#pragma once

#include "instrument/ConfigRecords.hpp"
#include "settings/SensorSettings.hpp"
#include "shell/ScreenModul.hpp"
#include "utils/HookRegistration.hpp"
#include "widgets/Ftion.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace k6120 {
class DataBuffer;
class DataBufferMca;
struct MeasSettings;
}  // namespace k6120
class WndMca;

// The status flags of a motor-current result that end the run with a message: everything but
// the ICP-error flags. The heading of that message (the first condition the flags name), or
// empty when no such flag is set.
std::wstring McaStatusHeading(std::uint32_t status);
inline constexpr std::uint32_t MCA_IGNORED_STATUS = 0x2C;

// The motor-current app: one or three phase currents measured into the motor-current buffer,
// shown as the rotor, eccentricity or power-quality spectrum above the result panel. While the
// app is shown the first four AC channels carry the app's current sensors. User-interface thread.
class ScreenModulMca : public ScreenModul {
public:
    static constexpr int CHANNELS = Tools::MCA_SENSORS;

    ScreenModulMca();
    ~ScreenModulMca() override;
    std::wstring ClassName() const override { return L"ScreenModulMca"; }

    void CreateContent() override;
    void OnOpened() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    bool IsBusy() override { return IsMeasuring(); }
    bool HasTriggerSettings() override { return false; }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override;
    void OnGlobalsChanged() override;
    void UpdateTitle();

    bool OpenMenu3() override;  // classic F7: the app's settings
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnF2Key() override;
    bool OnTabKey() override;
    bool OnF10Key() override;
    // The record preview while a record plays: F3 (the classic Record key) shows or hides it;
    // while shown the arrows move through the record and change its row. F2 "Record" gives the
    // keys to it.
    bool OnF3Key() override;
    bool OnArrowKey(int code) override;
    void OnSourceChanged() override;
    // A clamp edited or a profile loaded: the views are drawn again from the new sensors.
    void OnSensorsChanged() override;

    bool IsMeasuring() const { return GetEngine() != nullptr; }
    // normal start (afterSpeed false) or the start the speed run before it hands over to.
    void StartMeas(bool afterSpeed);
    void StartMeasurement(bool afterDetection) override { StartMeas(afterDetection); }
    void StopMeas();
    void RequestStop() override { StopMeas(); }
    void OnMeasurementEnd() override;
    // The end of a run's message: the status of the result's block without its ICP-error flags
    // heads a message box; false (and no box) when no other flag is set.
    bool ShowResultStatus();

    // The settings dialog; a changed motor record drops the window (and its result).
    void EditSettings();
    void ShowRotorView();
    void ShowEccentricityView();
    void ShowPowerQualityView();
    void ToggleCursor();

    WndMca* GetWindow() const { return m_window.get(); }
    k6120::DataBufferMca* GetBuffer() const;
    // The view word of the header (empty without a window).
    std::wstring GetViewWord() const;
    // The heading of the last end-of-run status message (empty: none was shown).
    const std::wstring& GetLastStatusHeading() const { return m_lastStatusHeading; }
    // The app's sensors for the first four AC channels, as they stand.
    const std::array<k6120::SensorSettings, CHANNELS>& GetChannelSettings() const { return m_channels; }
    // How many times the settings dialog ran.
    int GetSettingsRuns() const { return m_settingsRuns; }

protected:
    void OnTimer(gui::UINT id) override;

private:
    k6120::MeasSettings MakeSettings() const;
    void CreateWindow();
    bool CreateWindowFor(k6120::DataBuffer* buffer);
    // A speed to detect is the running speed of the channel's module. A module without a speed
    // source, a tacho trigger or a given speed never has one, and that measurement would never
    // end: the user enters the speed for this run instead. False when the entry was cancelled.
    bool TakeSpeedWithoutSource();
    // The detected line frequency and speed into the run's settings where those are unset.
    void TakeDetectedValues();
    void DestroyWindowAndPreview();
    void PrepareModules();
    void OnMeasEnd();
    void RestoreChannels();
    void StartKey() { StartMeas(false); }
    void StopKey() { StopMeas(); }
    void EscKey();
    void SettingsKey() { EditSettings(); }
    void CursorLeftKey();
    void CursorRightKey();
    void RecordKey();
    void RecordBackKey();

    std::unique_ptr<k6120::DataBuffer> m_buffer;
    std::unique_ptr<WndMca> m_window;
    std::array<k6120::SensorSettings, CHANNELS> m_channels{};
    std::wstring m_lastStatusHeading;
    int m_settingsRuns = 0;
    widgets::FtionVoid<ScreenModulMca> m_toggleCursor;
    widgets::FtionVoid<ScreenModulMca> m_showRotorView;
    widgets::FtionVoid<ScreenModulMca> m_showEccentricityView;
    widgets::FtionVoid<ScreenModulMca> m_showPowerQualityView;
    widgets::FtionVoid<ScreenModulMca> m_startKey;
    widgets::FtionVoid<ScreenModulMca> m_stopKey;
    widgets::FtionVoid<ScreenModulMca> m_escKey;
    widgets::FtionVoid<ScreenModulMca> m_settingsKey;
    widgets::FtionVoid<ScreenModulMca> m_cursorLeftKey;
    widgets::FtionVoid<ScreenModulMca> m_cursorRightKey;
    widgets::FtionVoid<ScreenModulMca> m_recordKey;
    widgets::FtionVoid<ScreenModulMca> m_recordBackKey;
    bool m_recordKeys = false;  // the F2 "Record" page: the preview has the keys
};

// Registers the screen as the screen of the motor-current app.
[[nodiscard]] utils::HookRegistration RegisterMcaApp();
