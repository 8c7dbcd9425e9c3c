#pragma once

#include "balancing/Project2Wnd.hpp"
#include "settings/MeasSettings.hpp"
#include "widgets/Ftion.hpp"
#include "zdm/AnimationWnd.hpp"
#include "zdm/WavAnimation.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class AnalyzerData;
class CGraph;
class CGraphWnd;
class DataBuffer;
}

// The window of one open project of the waveform-animation app: the time waveforms of its point
// (one per direction of the machine model) in a graph window, or the model animated from them.
// The animation time and the graph cursors follow each other. The project menu offers the
// settings (model, channels, measurement), saving and clearing the data and the stored trend.
// The app data belong to the screen. User-interface thread only.
namespace zdm {

class WavAnimationWnd : public k6120::Project2Wnd {
public:
    // Project menu commands.
    static constexpr int CMD_VIEW_TREND = 27, CMD_VIEW_ACTUAL = 28, CMD_SAVE_DATA = 29, CMD_CLEAR_DATA = 30,
                         CMD_SETTINGS = 51;
    static constexpr int VIEW_ANIMATION = 0, VIEW_GRAPHS = 1;
    // The document of the animation among the project's extras.
    static constexpr const char* EXTRA_KEY = "wav animation";

    WavAnimationWnd(gui::Window* parent, std::wstring projectName, k6120::AnalyzerData* data);
    ~WavAnimationWnd() override;
    std::wstring ClassName() const override { return L"WavAnimationWnd"; }

    // The time-waveform measurement new projects start from.
    static k6120::MeasSettings DefaultGraphSettings();

    // ---- the project window's operations ----
    void OnGlobalsChanged() override;
    void OnScreenNotify() override;
    void OnProjectOpened() override;
    std::wstring GetHeaderText() const override { return GetProjectName(); }
    std::wstring GetPageTitle() const override { return {}; }
    void SetupKeyMap() override;
    void SetupSoftKeys() override;
    std::wstring GetMenuKeyText() const override;
    bool OnMenuSettings() override { return false; }
    std::vector<std::pair<std::wstring, int>> AddMenuItems() const override;
    bool IsMenuCommandEnabled(int id) const;
    void OnMenuCommand(int id) override;
    std::wstring GetSettingsKeyText() const override;
    bool OnMenuSettings2() override;
    std::vector<std::pair<std::wstring, int>> AddSettingsItems() const override { return {}; }
    void OnSettingsCommand(int id) override { (void)id; }
    bool OnKey(int key) override;
    bool OnEdit() override;
    bool OnEditTrial() override;
    bool OnShift() override;
    bool OnF3() override;
    bool HandleBack() override;
    bool CanMeasure() const override;
    bool PrepareMeasurement() override;
    void SetupInstrument() override;
    std::vector<k6120::DataBuffer*> CreateMeasurements() override;
    void OnMeasTimer() override;
    void OnMeasStopped() override;
    void SaveProject() override;
    bool IsBusy() override { return false; }

    // After the screen's own keys: the keys the window keeps over them (the animation's first
    // key and the two menu keys).
    void SetupKeysOverScreen();

    // ---- commands ----
    // Runs the settings dialog and applies its result; false when it was not confirmed.
    bool EditSettings();
    void ViewTrend();
    void ViewActual();
    void SaveData();
    void ClearData();
    void ToggleView();
    void SetViewMode(int mode);

    // ---- time ----
    void OnAnimationTime(double t);
    void OnGraphCursor(k6120::CGraph& graph);

    // Without a model: what is missing and where models come from (drawn over the window).
    std::wstring GetHintText() const;

    // ---- state ----
    int GetViewMode() const { return viewMode; }
    bool IsTrendShown() const { return trendShown; }
    WavAnimation& GetAnimation() { return animation; }
    AnimationWnd* GetAnimationView() const { return animView.get(); }
    k6120::CGraphWnd* GetGraphWindow() const { return graphWnd.get(); }
    const k6120::MeasSettings& GetGraphSettings() const { return graphSettings; }
    // The buffers shown now (the trend's while it is shown).
    std::vector<k6120::DataBuffer*> ShownBuffers() const;
    // The seam of the settings command: runs the dialog; unset, the dialog runs modally.
    std::function<bool(class WavAnimationDialog& dialog)> runDialog;
    // The screen's soft-key page back to 0 (set by the screen).
    std::function<void()> keyPageReset;

protected:
    int OnCreate() override;
    void OnSize(int cx, int cy) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    std::vector<k6120::DataBuffer*> ActualBuffers() const;
    void ShowBuffers(const std::vector<k6120::DataBuffer*>& buffers);
    // Opens the stored readings of the point and shows and plays them (no notice).
    void LoadTrend();
    void AttachCursorListeners();
    void Layout(bool force);
    void StoreAnimation();
    bool PointInProject() const;
    void OpenMenuKey() { Links().openMenu ? Links().openMenu() : void(); }
    void ViewKey() { OnMenuSettings2(); }
    void EnterKey() { Links().startMeasurement ? Links().startMeasurement() : void(); }
    void EscapeKey() { Links().escape ? Links().escape() : void(); }

    widgets::FtionVoid<WavAnimationWnd> menuKey{this, &WavAnimationWnd::OpenMenuKey};
    widgets::FtionVoid<WavAnimationWnd> viewKey{this, &WavAnimationWnd::ViewKey};
    widgets::FtionVoid<WavAnimationWnd> enterKey{this, &WavAnimationWnd::EnterKey};
    widgets::FtionVoid<WavAnimationWnd> escapeKey{this, &WavAnimationWnd::EscapeKey};

    k6120::AnalyzerData* data;
    std::unique_ptr<k6120::CGraphWnd> graphWnd;
    k6120::MeasSettings graphSettings;
    WavAnimation animation;
    std::unique_ptr<AnimationWnd> animView;
    int viewMode = VIEW_GRAPHS;
    bool trendShown = false;
    bool cursorMode = false;
    // While the settings dialog runs.
    bool inSettings = false;
    // Set while the time moves the cursors: their listeners then leave the time alone.
    bool movingCursors = false;
};

}  // namespace zdm
