#pragma once

#include "apps/ListeningScreen.hpp"
#include "engine/ChannelReading.hpp"
#include "instrument/ConfigRecords.hpp"
#include "utils/HookRegistration.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class CGraphValues;
}

// The stethoscope app: listens to one AC channel, or to two (left and right) with the stereo
// setting, through the speakers and shows the levels of all AC channels. The channel keys give
// the current side another channel; the side key switches the side. User-interface thread only.
class ScreenModulStethoscope : public ListeningScreen {
public:
    ScreenModulStethoscope();
    ~ScreenModulStethoscope() override;
    std::wstring ClassName() const override { return L"ScreenModulStethoscope"; }

    void CreateContent() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override { return texts_Title(); }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    void UpdateTitle() override;
    void RelayoutViews() override { PlaceValues(); }
    void ApplyGlobalSettings() override;

    bool OpenMenu1() override;  // F5: next side
    bool OpenMenu3() override;  // F7: playback settings
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnTabKey() override;
    bool OnF2Key() override;
    bool OnF10Key() override;
    bool OnArrowKey(int code) override;

    // Channel k (0..3) to the current side; a channel the instrument lacks is ignored.
    void AssignChannel(int channel);
    void NextSide();
    // The playback settings dialog, and what follows a confirmed one.
    void OpenPlaybackSettings();
    void ApplySettings(const Tools::StethoscopeSettings& settings);

    const std::vector<std::uint8_t>& GetSides() const { return m_sides; }
    int GetCurrentSide() const { return m_currentSide; }
    k6120::CGraphValues* GetValuesWindow() const { return m_valuesWindow.get(); }
    // The levels the last tick took from the device, AC 1 to AC 4.
    const std::array<ChannelReading, AcqCoreStethoscope::CHANNELS>& GetReadings() const { return m_readings; }
    // The side label in the corner of the values window.
    std::wstring SideLabel() const;
    // The title's second item: "AC 1" or "L: AC 1, R: AC 2".
    std::wstring ChannelTitle() const;
    static int AcChannelCount();

protected:
    void OnListeningTick() override;
    void OnListeningEnded() override;
    void ShowAudioNotice(const std::wstring& text) override;

private:
    static std::wstring texts_Title();
    void Start() override;
    void BuildSides();
    void UpdateSideLabel();
    void PlaceValues();
    void Assign1() { AssignChannel(0); }
    void Assign2() { AssignChannel(1); }
    void Assign3() { AssignChannel(2); }
    void Assign4() { AssignChannel(3); }
    void KeyPageVolume();
    void KeyPageMain();
    void SideKey() { NextSide(); }
    void SettingsKey() { OpenPlaybackSettings(); }
    void EscKey();

    std::vector<std::uint8_t> m_sides;
    int m_currentSide = 0;
    bool m_volumePage = false;
    std::array<ChannelReading, AcqCoreStethoscope::CHANNELS> m_readings;
    std::unique_ptr<k6120::CGraphValues> m_valuesWindow;
    std::array<widgets::FtionVoid<ScreenModulStethoscope>, 4> m_assign;
    widgets::FtionVoid<ScreenModulStethoscope> m_volumePageKey;
    widgets::FtionVoid<ScreenModulStethoscope> m_mainPageKey;
    widgets::FtionVoid<ScreenModulStethoscope> m_sideKey;
    widgets::FtionVoid<ScreenModulStethoscope> m_settingsKey;
    widgets::FtionVoid<ScreenModulStethoscope> m_escKey;
};

// Registers the screen as the screen of the stethoscope app.
[[nodiscard]] utils::HookRegistration RegisterStethoscopeApp();
