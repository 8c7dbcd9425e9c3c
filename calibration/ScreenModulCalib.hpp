#pragma once

#include "calibration/KpEngine.hpp"
#include "calibration/KpSettings.hpp"
#include "calibration/KpThread.hpp"
#include "calibration/KpWnd.hpp"
#include "shell/ScreenModul.hpp"
#include "utils/Hook.hpp"
#include "widgets/Ftion.hpp"

#include <memory>
#include <string>

// The calibration app: connects to the calibration station (F10), runs the calibration engine with
// the station's packet thread, shows the running readings and appends a line to the CSV report at
// the end of each run. Enter without a station measures stand-alone with the app's own settings.
// User-interface thread; the engine and the packet thread are reached only through their locks.
class ScreenModulCalib : public ScreenModul {
public:
    // Timer 1 tries to connect every 2000 ms while connecting; the engine timer polls the readings.
    static constexpr gui::UINT CONNECT_TIMER = 1;
    static constexpr gui::UINT CONNECT_PERIOD_MS = 2000;
    static constexpr gui::UINT POLL_PERIOD_MS = 125;

    enum ConnectState { IDLE = 0, CONNECTING = 1, CONNECTED = 2 };

    ScreenModulCalib();
    ~ScreenModulCalib() override;
    std::wstring ClassName() const override { return L"ScreenModulCalib"; }

    // ---- screen slots ----------------------------------------------------------------------------
    void OnOpened() override;
    void CreateContent() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    bool IsBusy() override { return m_engine != nullptr; }
    bool CanSelectSignalSource() override { return false; }
    bool HasTriggerSettings() override { return false; }
    bool HasGraphProperties() override { return false; }
    bool HasProfiles() override { return false; }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override;
    bool OpenMenu3() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnTabKey() override;
    bool OnF10Key() override;
    void RequestStop() override;

    // ---- operations ------------------------------------------------------------------------------
    void OpenSettings();
    // station: the engine waits for the station's start request instead of starting now.
    void StartMeasuring(bool station);
    void Stopped();
    void WriteReport();
    void IcpOff();
    void UpdateHeaderItems();
    // Whether some AC channel has its sensor supply on (the ICP-off key is offered then).
    static bool AnyIcpOn();

    ConnectState GetConnectState() const { return m_connectState; }
    KpWnd* GetView() const { return m_view.get(); }
    const KpReadings& GetReadings() const { return m_readings; }
    const KpMeasSettings& GetSettings() const { return m_settings; }
    KpMeasSettings& Settings() { return m_settings; }
    const KpConnection& GetConnection() const { return m_connection; }
    void SetConnection(const KpConnection& connection) { m_connection = connection; }

    // Replaces the settings dialog (tests): edits the record, true for OK.
    static utils::Hook<bool(KpMeasSettings&)>& SettingsDialogHook();

protected:
    void OnTimer(gui::UINT id) override;
    void OnSize(int cx, int cy) override;
    void OnDestroy() override;

private:
    void OfferReportReset();
    void MakeView();
    void TryConnect();
    void EngineTick();
    // Takes the engine's settings and readings; true when the settings changed.
    bool PollEngine(bool& readingsNew);
    void DeleteThreadAndLink();
    void StartKey() { StartMeasuring(false); UpdateKeyBar(); }
    void StopKey() { RequestStop(); UpdateKeyBar(); }
    std::wstring ConnectLabel() const;

    KpReadings m_readings;
    KpMeasSettings m_settings;
    KpConnection m_connection;
    std::unique_ptr<KpEngine> m_engine;
    std::unique_ptr<CommDev> m_link;
    std::unique_ptr<KpThread> m_thread;
    std::unique_ptr<KpWnd> m_view;
    ConnectState m_connectState = IDLE;
    bool m_stopping = false;
    widgets::FtionVoid<ScreenModulCalib> m_startHandler{this, &ScreenModulCalib::StartKey};
    widgets::FtionVoid<ScreenModulCalib> m_stopHandler{this, &ScreenModulCalib::StopKey};
};

// The report line of a readings set (numbers "%g" with ";" after each, no line end): view 1 every
// frequency, else the median frequency and every RMS value.
std::string KpReportLine(const KpReadings& readings, std::int32_t view);
// Appends the line and a line end to the file (created when missing); false when it failed.
bool KpAppendReport(const std::wstring& path, const KpReadings& readings, std::int32_t view);

// Registers the calibration app's screen for its app number.
[[nodiscard]] utils::HookRegistration RegisterCalibrationApp();
