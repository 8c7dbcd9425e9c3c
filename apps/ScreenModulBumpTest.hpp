#pragma once

#include "engine/AcqCoreValue.hpp"
#include "engine/ChannelReading.hpp"
#include "graphs/GraphToolState.hpp"
#include "instrument/ConfigRecords.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "shell/ScreenModul.hpp"
#include "utils/HookRegistration.hpp"
#include "widgets/Ftion.hpp"

#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class CGraphDisplay;
class CGraphSpectrum;
class CGraphValues;
class DataBuffer;
class MeasDefinition;
}  // namespace k6120

// The bump test app: a trigger-setting view (the peak of one channel under a one-line message)
// that leads to the averaged spectrum of several hits, each hit triggering one spectrum at a
// percentage of the highest test peak. The screen opens with its settings dialog; a confirmed
// dialog starts a new test in the trigger-setting view. User-interface thread.
class ScreenModulBumpTest : public ScreenModul {
public:
    enum class View { NONE, TRIGGER, RESULT };
    // Menu 1 (the export menu).
    static constexpr int CMD_EXPORT_TO_DISC = 11;
    static constexpr int CMD_EXPORT_TO_ANALYZER = 14;

    ScreenModulBumpTest();
    ~ScreenModulBumpTest() override;
    std::wstring ClassName() const override { return L"ScreenModulBumpTest"; }

    // The measurement of the bump spectrum: the program's default spectrum record on the channel,
    // 10 Hz up to the range at 0.5 Hz per line, in the unit, averaging the hits.
    static k6120::MeasDefinition MakeDefinition(const Tools::BumpTestSettings& settings);
    // The trigger level in percent of the reference peak, held to 10..90.
    static int ClampTriggerLevel(int percent);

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
    bool OnTabKey() override;
    bool OnF2Key() override { return true; }
    bool OnF3Key() override;
    bool OnF10Key() override;
    bool OnArrowKey(int code) override;
    bool OpenMenu1() override;
    bool OpenMenu3() override { return true; }
    void FillMenu1(widgets::MyListBox& menu) override;
    void OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    bool IsBusy() override { return IsMeasuring(); }
    void RequestStop() override;
    void OnMeasurementEnd() override;
    void PrepareModuleModes() override;
    void OnGlobalsChanged() override;
    void OnSourceChanged() override;
    // A sensor edited or a profile loaded: the current view is made again (the peak and the
    // result stay).
    void OnSensorsChanged() override;

    bool IsMeasuring() const { return m_valueDevice != nullptr || GetEngine() != nullptr; }
    // Start of the current view's phase (Enter).
    void Start();
    // The trigger-setting phase: the peak of the channel while the user makes test hits.
    void StartTriggerPhase();
    // The averaged spectrum of the hits on the engine.
    void StartBumpMeasurement();
    // The end of a phase. A clean trigger phase with a peak goes on to the bump measurement; one
    // without a hit or with a channel fault stays in the trigger view and says so.
    void OnMeasEnd();
    // The highest peak of the last trigger phase and its status flags.
    const ChannelReading& GetPeak() const { return m_peak; }

    // The settings dialog and what follows a confirmed one.
    void OpenSettings();
    void ApplySettings(const Tools::BumpTestSettings& settings);

    View GetView() const { return m_view; }
    k6120::CGraphDisplay* GetMessageLine() const { return m_messageLine.get(); }
    k6120::CGraphValues* GetValuesWindow() const { return m_valuesWindow.get(); }
    k6120::CGraphSpectrum* GetSpectrumGraph() const { return m_spectrumGraph.get(); }
    k6120::DataBuffer* GetResultBuffer() const { return m_resultBuffer.get(); }
    const k6120::GraphToolState& GetArrowMode() const { return m_arrowMode; }
    std::wstring GetMessageText() const { return m_message; }
    bool HasResult() const;
    // Averaged hits in the result buffer.
    int GetHitsDone() const;

protected:
    void OnTimer(gui::UINT id) override;
    gui::LRESULT OnMenuNotify(int code, int listId) override;

private:
    void RebuildResultBuffer();
    void ShowTriggerView();
    void ShowResultView();
    void RefreshView();
    void DeleteViews();
    void CreateMessageLine(gui::COLORREF background);
    void Relayout();
    void SetMessage(const std::wstring& text);
    void RestoreTriggers();
    void StopDevice();
    void SettingsKey() { OpenSettings(); }
    void EscKey();
    void StartKey();
    void ShowPeak(const ChannelReading& reading);
    void RefreshSpectrum();
    bool HasReferencePeak() const;

    View m_view = View::NONE;
    std::wstring m_message;
    // Why the last trigger phase did not go on (shown with the start hint).
    std::wstring m_notice;
    std::unique_ptr<AcqCoreValue> m_valueDevice;
    ChannelReading m_peak;
    std::unique_ptr<k6120::DataBuffer> m_resultBuffer;
    std::unique_ptr<k6120::CGraphDisplay> m_messageLine;
    std::unique_ptr<k6120::CGraphValues> m_valuesWindow;
    bool m_waitingForData = false;
    k6120::GraphToolState m_arrowMode;
    std::unique_ptr<k6120::CGraphSpectrum> m_spectrumGraph;
    // The modules' own trigger records while the bump measurement triggers on amplitude.
    std::vector<k6120::TriggerParam> m_savedTriggers;
    widgets::FtionVoid<ScreenModulBumpTest> m_settingsKey;
    widgets::FtionVoid<ScreenModulBumpTest> m_escKey;
    widgets::FtionVoid<ScreenModulBumpTest> m_startKey;
};

// Registers the screen as the screen of the bump test app.
[[nodiscard]] utils::HookRegistration RegisterBumpTestApp();
