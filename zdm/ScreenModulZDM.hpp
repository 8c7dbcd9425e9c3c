#pragma once

#include "widgets/CWndDoubleBuffer.hpp"
#include "widgets/Ftion.hpp"
#include "zdm/Manager.hpp"
#include "zdm/Record.hpp"
#include "zdm/ScreenModulProject.hpp"
#include "zdm/ZdmProject.hpp"
#include "zdm/ZdmWindow.hpp"

#include <memory>
#include <string>

namespace k6120 {
class CGraphWnd;
}

// The app screen of the machine-model app: after the project list the open project shows its
// model in a framed panel and the measurement of the selected direction in a graph window. The
// user walks through points and directions, measures direction after direction with the project's
// measurement definition, saves each result as that direction's record and animates the measured
// operating shapes. User-interface thread only; the engine runs its own threads.
class ScreenModulZDM : public ScreenModulProject {
public:
    // The app number of the main window.
    static constexpr int APP_ZDM = 12;
    // Frame width of the model panel.
    static constexpr int PANEL_FRAME = 3;
    // The timer of the running measurement.
    static constexpr gui::UINT MEAS_TIMER = 2;
    static constexpr gui::UINT MEAS_TIMER_MS = 25;

    ScreenModulZDM();
    ~ScreenModulZDM() override;
    std::wstring ClassName() const override { return L"ScreenModulZDM"; }

    // ---- the project app -------------------------------------------------------------------------
    bool HasChangedData() override { return project.IsDataChanged(); }
    bool LoadProject(const std::wstring& name) override;
    void ShowProject() override;
    void UnloadProject(bool quiet) override;
    void SetupProjectKeys() override;
    void SetupProjectSoftKeys() override;
    void SetupKeys() override;
    void SetupSoftKeys() override;

    // ---- the screen --------------------------------------------------------------------------------
    bool IsBusy() override { return GetEngine() != nullptr; }
    bool OnAfterKey() override;
    bool OpenMenu1() override;
    bool OpenMenu3() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnTabKey() override;
    bool OnF2Key() override;
    bool OnF3Key() override;
    bool OnF10Key() override;
    bool OnArrowKey(int code) override;
    void RequestStop() override;
    void OnMeasurementEnd() override;
    void OnGlobalsChanged() override;
    void OnSensorsChanged() override;

    // ---- views -------------------------------------------------------------------------------------
    void SetView(int v);
    int GetView() const { return view; }
    int GetArrowMode() const { return arrowMode; }
    bool IsModelViewActive() const;
    bool IsGraphActive() const;
    void CreateModelPanel();
    void CreateGraphWindow();
    void CreateBinder();
    void CloseMeasurementViews();
    void CloseViews();
    void EditSettings();
    void SaveViewState();
    void SaveSignalCharacteristics();
    void SelectAndRemember(std::int32_t direction);
    void UpdateMeasuredDirections();
    void UpdateReferenceDirection();
    void ApplyDisplaySwitches();
    // Shows the error of the exception being handled (call only from a catch block).
    void ReportError();
    // The header's result line of the selected direction; empty without a shape.
    std::wstring ResultLine();
    // The header's hint line.
    std::wstring HintLine();

    // ---- measuring ---------------------------------------------------------------------------------
    void ShowDirectionRecord(std::int32_t d = -1);
    void PrepareMeasurement();
    void StartZdmMeasurement();
    void OnStopped();
    void SaveResult();
    bool Toggle180();
    void StartShapeAnimation();
    bool HasUnsavedResult() const;
    // The reference direction of the project (frequency response), else -1.
    std::int32_t ReferenceDirection() const;
    bool IsPhaseShift180() const { return phaseShift180; }

    // The pan step in pixels after n counted repeats of the held key.
    static int PanStep(int n) { return (n / 5) * 20 + 10; }

    zdm::ZdmProject& GetProject() { return project; }
    zdm::ZdmWindow* GetModelView() const { return modelView.get(); }
    k6120::CWndFramed* GetPanel() const { return panel.get(); }
    k6120::CGraphWnd* GetGraphWindow() const { return graphWindow.get(); }
    zdm::Binder* GetBinder() const { return binder.get(); }
    zdm::Manager& GetZdmManager() { return manager; }

    // Beside an empty project list: how a project comes about (from a model file on the disc).
    std::wstring GetHintText() const;
    // Where it is drawn, in the screen's client area; empty while it is not shown.
    gui::Rect GetHintRect() const;

protected:
    void OnTimer(gui::UINT id) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    void UpdateHeaderItems();
    // New style: F9 the shortcut, F10 the settings, F11 the global menu, and F8 the view key.
    void SetScreenKeys(bool withView);
    // The stored records' sensors against the instrument's: false when the user is told why the
    // measurement does not start.
    bool SensorsStillFit();
    void StopAnimationForDialog();
    void RestartAnimation();
    void SelectNextDirectionAction();
    void SelectPreviousDirectionAction();
    void PreviousVertexAction();
    void NextVertexAction();
    void ZoomInAction();
    void ZoomOutAction();
    void PanUpAction();
    void PanDownAction();
    void PanRightAction();
    void PanLeftAction();
    void TiltUpAction();
    void TiltDownAction();
    void TurnLeftAction();
    void TurnRightAction();
    void BlinkAction();
    void HideAction();
    void SaveAction() { SaveResult(); }
    void Toggle180Action() { Toggle180(); }
    void EnterAction() { OnEnterKey(); UpdateKeyBar(); }
    void EscAction() { OnEscapeKey(); UpdateKeyBar(); }
    void ViewAction() { OpenMenu1(); UpdateKeyBar(); }
    void SettingsAction() { OpenMenu3(); UpdateKeyBar(); }
    void FitAction() { OnF10Key(); }
    void AnimationAction() { OnF2Key(); UpdateKeyBar(); }
    void DirectionAction() { OnF3Key(); UpdateKeyBar(); }
    void ZoomLevelAction();
    void BackLevelAction();
    // The pan step of the new key bar's held key.
    int CurrentPanStep() const;

    zdm::Manager manager;
    int view = 0;
    int arrowMode = 0;
    int keyLevel = 0;
    std::unique_ptr<k6120::CWndFramed> panel;
    std::unique_ptr<zdm::ZdmWindow> modelView;
    bool animationWasOn = false;
    bool measurementPrepared = false;
    bool phaseShift180 = false;
    zdm::ZdmProject project;
    std::unique_ptr<zdm::Binder> binder;
    std::unique_ptr<k6120::CGraphWnd> graphWindow;

    using Action = widgets::FtionVoid<ScreenModulZDM>;
    Action actSave, act180, actPrevVertex, actNextVertex, actNextDir, actPrevDir, actZoomIn, actZoomOut, actPanUp,
        actPanDown, actPanRight, actPanLeft, actTiltUp, actTiltDown, actTurnLeft, actTurnRight, actBlink, actHide;
    Action actEnter, actEsc, actView, actSettings, actFit, actAnimation, actDirection, actZoomLevel, actBackLevel;
};

// Registers the screen for the app number of the ZDM app.
[[nodiscard]] utils::HookRegistration RegisterZdmApp();
