#pragma once

#include "apps/ListeningScreen.hpp"
#include "engine/UltrasoundDemodulator.hpp"
#include "settings/SensorSettings.hpp"
#include "utils/HookRegistration.hpp"

#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class CGraphTime;
class CGraphUltrasound;
class DataBuffer;
}

// The ultrasound app: an ultrasound sensor on AC 1 (its own sensor record while the app is open),
// the band made audible through the speakers, the level and shock factor on bars between the
// configured dB limits and the band's waveform below. User-interface thread only.
class ScreenModulUltrasound : public ListeningScreen {
public:
    ScreenModulUltrasound();
    ~ScreenModulUltrasound() override;
    std::wstring ClassName() const override { return L"ScreenModulUltrasound"; }

    void CreateContent() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    void SetupKeys() override;
    void SetupSoftKeys() override;
    void UpdateTitle() override;
    void RelayoutViews() override { Relayout(); }
    void ApplyGlobalSettings() override;
    // The record preview read again; with a hardware module, its AC 1 settings (a loaded
    // profile's or the sensor menu's) become the ultrasound sensor's.
    void RefreshViews() override;
    const k6120::SensorSettings& GetSensor() const { return m_sensor; }

    bool OpenMenu3() override;  // F7: ultrasound settings
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnTabKey() override { return true; }
    bool OnF2Key() override;
    bool OnF10Key() override { return true; }
    bool OnArrowKey(int code) override;

    void OpenUltrasoundSettings();
    // Scales the waveform anew: three times the peak of the samples held.
    void AutoScale();
    // One block of the band (sampled at `rate` Hz; 0 keeps the rate shown): the waveform shows
    // it, its value range becomes its peak, three times that for the first block after a start
    // or an automatic scaling. Returns the range stored.
    double TakeBlock(const std::vector<double>& samples, double rate = 0.0);
    // The dB limits for the level bar; a pair that spans nothing falls back to the defaults.
    static void BarScale(int dbMin, int dbMax, double& low, double& high);

    k6120::CGraphUltrasound* GetLevelDisplay() const { return m_levelDisplay.get(); }
    // The band's time waveform (axes in ms and Pa) on its time buffer, under the level bars.
    k6120::CGraphTime* GetWaveGraph() const { return m_waveGraph.get(); }
    k6120::DataBuffer* GetWaveBuffer() const { return m_waveBuffer.get(); }
    double GetWaveRange() const { return m_waveRange; }
    // The samples of the last block shown.
    const std::vector<double>& GetWaveSamples() const { return m_wave; }

protected:
    void OnListeningTick() override;
    void OnListeningEnded() override;
    void ShowAudioNotice(const std::wstring& text) override;

private:
    void Start() override;
    void Relayout();
    void ClearWave();
    void ApplyScale();
    void EscKey();
    void AutoScaleKey() { AutoScale(); }
    void SettingsKey() { OpenUltrasoundSettings(); }

    UltrasoundResult m_values;
    std::vector<double> m_wave;
    double m_waveRange = 0.0;
    bool m_firstScaleDone = false;
    k6120::SensorSettings m_sensor;
    std::unique_ptr<k6120::CGraphUltrasound> m_levelDisplay;
    std::unique_ptr<k6120::DataBuffer> m_waveBuffer;
    std::unique_ptr<k6120::CGraphTime> m_waveGraph;
    widgets::FtionVoid<ScreenModulUltrasound> m_escKey;
    widgets::FtionVoid<ScreenModulUltrasound> m_autoScaleKey;
    widgets::FtionVoid<ScreenModulUltrasound> m_settingsKey;
};

// Registers the screen as the screen of the ultrasound app.
[[nodiscard]] utils::HookRegistration RegisterUltrasoundApp();
