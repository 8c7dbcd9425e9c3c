#pragma once

#include "balancing/BalancerMeasWnd.hpp"
#include "balancing/BalancerRunSet.hpp"
#include "balancing/BalancerScreenLogic.hpp"
#include "shell/ScreenModul.hpp"
#include "params/LimitValue.hpp"
#include "utils/Hook.hpp"

#include <memory>

#include <string>
#include <vector>

// The app screen of field balancing in one or two planes. Without an open project it shows the
// list of the balancing projects of the balancer folder with the project commands (new, copy,
// rename, delete, clear data, export to the instrument disc); with a project open the work area
// belongs to the project's runs: the run view of the current run or the result view with the
// correction weights after it. The settings dialogs edit the project's record; a change that
// would discard measured runs asks first. Projects are mirrored in the app folder of the
// instrument disc; the reports go to its report folder. User-interface thread only.

// The conversion of a project file of an older format into the current one (folder, file name
// → 0 converted, OLD_PROJECT_CANCELLED, or a file error code). Unset: the converter runs in a
// progress dialog.
utils::Hook<int(const std::wstring& folder, const std::wstring& name)>& OldBalancerConversion();

// Registers the screen for the balancer app.
[[nodiscard]] utils::HookRegistration RegisterBalancerApp();

class ScreenModulBalancer : public ScreenModul {
public:
    // The control id of the project list.
    static constexpr int PROJECT_LIST_ID = 2;

    ScreenModulBalancer();
    ~ScreenModulBalancer() override;
    std::wstring ClassName() const override { return L"ScreenModulBalancer"; }

    // ---- the screen ------------------------------------------------------------------------------
    void CreateContent() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    bool IsBusy() override { return GetEngine() != nullptr; }
    bool HasTriggerSettings() override { return false; }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override;
    void FillMenu1(widgets::MyListBox& menu) override;
    void FillMenu3(widgets::MyListBox& menu) override;
    void OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    void OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText) override;
    bool OnBack() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnArrowKey(int code) override;
    bool OnF2Key() override;
    void OnTimer(gui::UINT id) override;
    void OnMeasurementEnd() override;
    void PrepareModuleModes() override;
    bool OnF10Key() override;
    bool OnF3Key() override;
    bool OnTabKey() override;
    void OnGlobalsChanged() override;
    void OnSourceChanged() override;

    // ---- the balancing state -----------------------------------------------------------------------
    k6120::BalancerRunSet& State() { return m_state; }
    const k6120::BalancerRunSet& State() const { return m_state; }
    bool IsProjectOpen() const { return m_state.Project().IsOpen(); }
    const std::wstring& Folder() const { return m_folder; }
    // 0 the run view, 1 the result view; -1 while no run window is open.
    int GetViewMode() const { return m_runWindow ? m_runWindow->GetViewMode() : -1; }
    BalancerMeasWnd* GetRunWindow() const { return m_runWindow.get(); }
    bool IsTrialInstructionPending() const { return m_trialInstructionPending; }

    // ---- project list and commands -------------------------------------------------------------
    void ShowProjectList();
    void SelectProject(const std::wstring& name);
    void NewProject();
    void CopyProject();
    void RenameProject();
    void DeleteProjects();
    void ClearProjects();
    void ExportProjects();
    bool OpenProject(const std::wstring& name);
    // Converts an older project file in place (the old one kept beside it); the result as the hook's.
    int ConvertOldProject(const std::wstring& name);
    void EnterProject();
    void OpenRunWindow();
    void CloseOpenProject();
    void ReturnToProjectList();

    // ---- views -----------------------------------------------------------------------------------
    // The instrument's angles counting into the open project, and the run window built anew in the
    // view it showed (its texts and units follow the global settings).
    void ApplyGlobalSettings();
    // The run window placed in the work area again (below the record preview while one plays).
    void RelayoutViews();

    // ---- settings --------------------------------------------------------------------------------
    void OpenBasicSettings();
    void OpenUnitsSettings();
    void OpenRotorSettings();
    // Takes edited settings (and the plane list of the basic dialog); false when the user kept the
    // old ones or nothing is open.
    bool ApplySettings(const k6120::BalancerSettings& settings, const std::vector<k6120::BalancerPlane>* planes);

    // ---- runs ------------------------------------------------------------------------------------
    void CheckRun(bool errorsOnly);
    void ShowTrialWeightInstructions();
    void RefreshRunView();
    // Header item 1: the run name, the result heading or nothing.
    std::wstring GetRunHeading() const;
    // The gate before measuring or editing a run; false when the action must not go on.
    bool PrepareRun(bool forMeasuring);
    // START: measures the current run with the engine; the readings are stored at its end.
    void StartRunMeasurement();
    void EnterTrialWeight();
    void EnterSlidingBlockAngles();
    void EnterDynamicFactors();
    void EditRunValues();
    // The two positions a correction weight of the plane is split to (result view).
    void EnterSplitAngles(int plane);
    void EnterComponentSplit(int plane);

    // ---- value entries ----------------------------------------------------------------------------
    // Asks for the value of a row (heading, the row's name, its text) until it is a number within
    // every limit or the user cancels; the accepted text goes into the row.
    bool EditDoubleValue(widgets::Display3& display, const k6120::ExtremeList& limits, const std::wstring& heading,
                         const std::wstring& description);
    bool EditIntValue(widgets::Display3& display, const k6120::ExtremeList& limits, const std::wstring& heading,
                      const std::wstring& description);

    // ---- reports ---------------------------------------------------------------------------------
    // Writes "<project>.csv" into the report folder; the saved / not saved box follows.
    bool WriteCsvReport(const std::wstring& reportFolder);
    // The RTF report of the open project into the folder, and the message saved or not saved.
    bool WriteRtfReport(const std::wstring& reportFolder);
    // The balancing vectors of every plane, or the total correction mass of every plane, in an
    // image dialog; the dialog's result.
    int ShowVectorPicture(bool totalMass);
    // The picture of that dialog drawn into a context.
    void DrawPicture(gui::Dc& dc, const gui::Rect& rect, bool totalMass);

protected:
    void OnSize(int cx, int cy) override;

private:
    widgets::MySelectDlg* ProjectList() const;
    // The marked rows, else the selected one.
    std::vector<std::wstring> ChosenProjects() const;
    bool OneSelectedNoMarks() const;
    // Asks for a name until it is valid and `make` (→ file error code) succeeds; false on cancel.
    bool EnterName(std::wstring proposal, const std::function<int(const std::wstring&)>& make);
    void CopyToDisc(const std::vector<std::wstring>& names);
    void UpdateTitle();
    // F8-F11: the project menu, the user's shortcut, the settings menu and the main menu.
    void SetMenuKeys();
    // The run window's rotor animations held on their first frame, and played again.
    void StopRunPictures();
    void RestartRunPictures();
    bool OnStartKey();
    // A record plays in the preview strip above the runs.
    bool PreviewHasRecord() const;
    // The entry loop of a value by its name: false on cancel, else the accepted text and number.
    bool EditNumber(const std::wstring& name, std::wstring& text, double& value, const k6120::ExtremeList& limits,
                    const std::wstring& heading, const std::wstring& description, bool integer);
    bool EditValue(widgets::Display3& display, const k6120::ExtremeList& limits, const std::wstring& heading,
                   const std::wstring& description, bool integer);

    k6120::BalancerRunSet m_state;
    std::wstring m_folder;
    std::unique_ptr<BalancerMeasWnd> m_runWindow;
    bool m_trialInstructionPending = false;
    widgets::FtionBool<ScreenModulBalancer> m_startHandler;
};
