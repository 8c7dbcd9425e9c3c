#pragma once

#include "engine/AcqCoreValue.hpp"
#include "engine/ChannelReading.hpp"
#include "instrument/ConfigRecords.hpp"
#include "shell/ScreenModul.hpp"
#include "utils/HookRegistration.hpp"
#include "widgets/Ftion.hpp"

#include <memory>
#include <string>

namespace k6120 {
class CGraphDisplay;
class CGraphValues;
}  // namespace k6120

// The bump test app: a trigger-setting view (the peak of one channel under a one-line message)
// that leads to the averaged spectrum of several hits. The screen opens with its settings
// dialog; a confirmed dialog starts a new test in the trigger-setting view. User-interface thread.
class ScreenModulBumpTest : public ScreenModul {
public:
    enum class View { NONE, TRIGGER, RESULT };

    ScreenModulBumpTest();
    ~ScreenModulBumpTest() override;
    std::wstring ClassName() const override { return L"ScreenModulBumpTest"; }

    void CreateContent() override;
    void OnOpened() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    void SetupKeys() override;
    void SetupSoftKeys() override;
    void UpdateTitle();
    bool OnAfterKey() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool IsBusy() override { return IsMeasuring(); }
    void RequestStop() override;

    bool IsMeasuring() const { return m_valueDevice != nullptr; }
    // The trigger-setting phase: the peak of the channel while the user makes test hits.
    void StartTriggerPhase();
    // The end of a phase; a trigger phase without a clean hit stays in the trigger view.
    void EndPhase();
    // The highest peak of the last trigger phase and its status flags.
    const ChannelReading& GetPeak() const { return m_peak; }

    // The settings dialog and what follows a confirmed one.
    void OpenSettings();
    void ApplySettings(const Tools::BumpTestSettings& settings);

    View GetView() const { return m_view; }
    k6120::CGraphDisplay* GetMessageLine() const { return m_messageLine.get(); }
    k6120::CGraphValues* GetValuesWindow() const { return m_valuesWindow.get(); }
    std::wstring GetMessageText() const { return m_message; }

private:
    void ShowTriggerView();
    void DeleteViews();
    void Relayout();
    void SetMessage(const std::wstring& text);
    void SettingsKey() { OpenSettings(); }
    void EscKey();
    void StartKey();
    void OnTimer(gui::UINT id) override;
    void ShowPeak(const ChannelReading& reading);

    View m_view = View::NONE;
    std::wstring m_message;
    std::unique_ptr<AcqCoreValue> m_valueDevice;
    ChannelReading m_peak;
    std::unique_ptr<k6120::CGraphDisplay> m_messageLine;
    std::unique_ptr<k6120::CGraphValues> m_valuesWindow;
    widgets::FtionVoid<ScreenModulBumpTest> m_settingsKey;
    widgets::FtionVoid<ScreenModulBumpTest> m_escKey;
    widgets::FtionVoid<ScreenModulBumpTest> m_startKey;
};

// Registers the screen as the screen of the bump test app.
[[nodiscard]] utils::HookRegistration RegisterBumpTestApp();
