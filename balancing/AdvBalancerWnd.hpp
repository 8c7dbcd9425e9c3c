#pragma once

#include "balancing/AdvBalancerModel.hpp"
#include "balancing/CrossCheck.hpp"
#include "balancing/Project2Wnd.hpp"
#include "utils/Hook.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/PercentGrid.hpp"
#include "widgets/ValueEntry.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The window of an open multi-plane balancing project: one page at a time, the run page of a run
// (trial weight, speed, channel, amplitude and phase per measuring point) or the result page of a
// run from the last trial run on (correction weights per solution, residuals and tolerances). It
// takes typed values into the model, starts the solver on its thread, shows its results and
// messages, saves the project after every change and writes the balancing protocol.
// User-interface thread; the solver only posts its two messages to this window.
namespace k6120 {

// The random test values (key R) overwrite readings and trial weights: they are offered only
// while the configuration's test switch is on (off by default).
void SetAdvBalancerTestMode(bool on);
bool GetAdvBalancerTestMode();

class AdvBalancerAlgorithm;
class BalancerSettings;
class MeasDefinition;

// The settings dialogs the window opens; each gets a copy to edit and answers true when it was
// confirmed (the copy then holds the new settings).
// - the basic settings: unset, the window's own AdvBalancerDlg runs;
// - the units (the balancer's units dialog without the rotor rows, over the balancer record that
//   PutGlobalSettings fills): the settings dialogs register it; unset, the units cannot be edited
//   here (logged, nothing changes).
utils::Hook<bool(AdvBalancerSettings& settings)>& AdvBalancerBasicDialog();
utils::Hook<bool(BalancerSettings& units)>& AdvBalancerUnitsDialog();

class AdvBalancerWnd : public Project2Wnd {
public:
    // Key code of the random test values.
    static constexpr int KEY_RANDOM_VALUES = 82;
    static constexpr std::uint32_t MAX_PAGE_PLANES = 8;
    static constexpr std::uint32_t MAX_PAGE_POINTS = 24;

    // The model stays the caller's; the window is created as a visible child with an empty rectangle.
    AdvBalancerWnd(gui::Window* parent, std::wstring projectName, AdvBalancerModel* model);
    ~AdvBalancerWnd() override;

    // ---- Project2Wnd ----
    void OnGlobalsChanged() override;
    void OnScreenNotify() override {}
    void OnProjectOpened() override;
    std::wstring GetHeaderText() const override { return GetProjectName(); }
    std::wstring GetPageTitle() const override;
    void SetupKeyMap() override;
    void SetupSoftKeys() override;
    std::wstring GetMenuKeyText() const override;
    bool OnMenuSettings() override { return false; }
    std::vector<std::pair<std::wstring, int>> AddMenuItems() const override;
    void OnMenuCommand(int id) override;
    std::wstring GetSettingsKeyText() const override;
    bool OnMenuSettings2() override { return false; }
    std::vector<std::pair<std::wstring, int>> AddSettingsItems() const override;
    void OnSettingsCommand(int id) override;
    bool OnKey(int key) override;
    bool OnEdit() override;
    bool OnEditTrial() override;
    bool OnShift() override;
    bool OnF3() override { return false; }
    bool HandleBack() override { return false; }
    bool CanMeasure() const override { return !m_resultPage; }
    bool PrepareMeasurement() override;
    void SetupInstrument() override;
    std::vector<DataBuffer*> CreateMeasurements() override;
    void OnMeasTimer() override;
    void OnMeasStopped() override;
    void EditBasicSettings();
    void EditUnitsSettings();
    // False when refused (busy, or a question answered No); see the source for the order.
    bool ApplySettings(const AdvBalancerSettings& settings);
    void SaveProject() override;
    bool IsBusy() override;
    bool OnOtherKey(int vk) override;

    // ---- pages ----
    void BuildPage();
    bool CanGoNext() const;
    void NextPage();
    void PrevPage();
    void ShowPage(std::uint32_t run, bool resultPage);
    void FillRunValues();
    void FillPointLabels();
    void FillTrialRemoved();
    void FillResultValues();

    // ---- value input ----
    bool ConfirmDeleteNextRuns();
    void EditNextEntry(std::size_t position);
    void ApplyEnteredValues();
    void ApplyTrialWeight();
    void OnTrialRemovedChanged();
    void OnChannelChanged(std::uint32_t point);

    // ---- commands ----
    void CalculateRun(std::uint32_t run);
    void AutoCompleteResults();
    void OnSolverFinished();
    void ShowModelMessage();
    void CheckTrialRemoval();
    void ExportReport();
    // The protocol's lines, as ExportReport writes them.
    std::vector<std::wstring> ReportLines() const;
    // Refused (false) outside the test mode and for a project that holds measured runs.
    bool FillRandomValues();

    // ---- state, for the screen and the tests ----
    std::uint32_t GetRun() const { return m_run; }
    bool IsResultPage() const { return m_resultPage; }
    bool IsBusyFlag() const { return m_busy; }
    std::uint32_t BatchFirst() const { return m_batchFirst; }
    std::uint32_t BatchEnd() const { return m_batchEnd; }
    widgets::CNotifyWnd* WaitNotice() const { return m_waitNotice.get(); }
    AdvBalancerAlgorithm& Solver() { return *m_solver; }
    smart::NumEntry<double>* SpeedEntry() const { return m_speedEntry; }
    smart::NumEntry<double>* TrialMassEntry() const { return m_trialMassEntry; }
    smart::NumEntry<double>* TrialAngleEntry() const { return m_trialAngleEntry; }
    const std::vector<smart::NumEntry<double>*>& AmplitudeEntries() const { return m_amplitudeEntries; }
    const std::vector<smart::NumEntry<double>*>& PhaseEntries() const { return m_phaseEntries; }
    const std::vector<smart::SelectEntry<int>*>& ChannelEntries() const { return m_channelEntries; }
    const std::vector<smart::Display*>& PointLabels() const { return m_pointLabels; }
    const std::vector<std::vector<smart::NumEntry<double>*>>& MassResultEntries() const { return m_massEntries; }
    const std::vector<std::vector<smart::NumEntry<double>*>>& AngleResultEntries() const { return m_angleEntries; }
    const std::vector<std::vector<smart::NumEntry<double>*>>& ResidualEntries() const { return m_residualEntries; }
    std::size_t ControlCount() const { return m_controls.size(); }
    const std::vector<std::unique_ptr<DataBuffer>>& MeasurementBuffers() const { return m_measBuffers; }
    const smart::Display& ProgressLabel() const { return m_progressLabel; }
    // The messages shown last (heading and text), for the tests.
    std::function<void(const std::wstring&, const std::wstring&)> messageShown;

protected:
    gui::LRESULT WindowProc(const gui::Msg& msg) override;
    int OnCreate() override;
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;
    void OnDestroy() override;

private:
    class Listener;

    void ClearPage();
    void BuildRunPage(widgets::PercentGrid& grid);
    void BuildResultPage();
    smart::Display* AddLabel(const widgets::PercentRect& rect, const std::wstring& text, bool header = false);
    smart::NumEntry<double>* AddNumber(const widgets::PercentRect& rect, bool editable);
    void Place(gui::Window* control, const widgets::PercentRect& rect);
    void AfterValueChange();
    void TakeBatchOfFirstPoint();
    bool StepToNextBatch();
    std::wstring RunName(std::uint32_t run) const;
    void Message(const std::wstring& heading, const std::wstring& text);
    bool Ask(const std::wstring& heading);
    void RepaintPage();
    int AmplitudeType() const;

    AdvBalancerModel* m_model;
    std::uint32_t m_run = 0;
    bool m_resultPage = false;
    std::unique_ptr<AdvBalancerAlgorithm> m_solver;
    bool m_busy = false;
    std::unique_ptr<widgets::CNotifyWnd> m_waitNotice;
    std::uint32_t m_batchFirst = 0;
    std::uint32_t m_batchEnd = 0;
    std::unique_ptr<CrossCheck> m_crossCheck;
    bool m_trialCheck = false;
    bool m_building = false;
    smart::NumEntry<double>* m_trialMassEntry = nullptr;
    smart::NumEntry<double>* m_trialAngleEntry = nullptr;
    smart::NumEntry<double>* m_speedEntry = nullptr;
    smart::SelectEntry<bool>* m_trialRemovedEntry = nullptr;
    std::vector<smart::SelectEntry<int>*> m_channelEntries;
    std::vector<smart::NumEntry<double>*> m_amplitudeEntries;
    std::vector<smart::NumEntry<double>*> m_phaseEntries;
    std::vector<smart::Entry*> m_entrySequence;
    std::vector<smart::Display*> m_pointLabels;
    std::vector<std::vector<smart::NumEntry<double>*>> m_residualEntries;
    std::vector<std::vector<smart::NumEntry<double>*>> m_massEntries;
    std::vector<std::vector<smart::NumEntry<double>*>> m_angleEntries;
    std::vector<std::vector<std::vector<smart::NumEntry<double>*>>> m_toleranceEntries;
    std::vector<std::unique_ptr<gui::Window>> m_controls;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    smart::Display m_progressLabel;
    std::vector<int> m_channelChoices;
    std::wstring m_progressFormat;
    std::vector<std::unique_ptr<MeasDefinition>> m_measDefinitions;
    std::vector<std::unique_ptr<DataBuffer>> m_measBuffers;
    std::map<std::size_t, std::uint32_t> m_bufferPoints;
    void DestroyMeasurements();
    // Runs a settings dialog with the screen's title naming it; the second header bar goes again.
    template <class Dialog>
    bool RunTitled(const std::wstring& title, Dialog&& dialog);
    static constexpr bool TRIAL_CHOICES[2] = {true, false};
    void KeyEditTrial() { OnEditTrial(); }
    void KeyEdit() { OnEdit(); }
    void KeyShift() { OnShift(); }
    void KeyRandom() { FillRandomValues(); }
    void KeyMenu();
    void KeyAppSettings();
    void KeyEnter();
    void KeyEscape();
    widgets::FtionVoid<AdvBalancerWnd> m_prevKey{this, &AdvBalancerWnd::PrevPage, true};
    widgets::FtionVoid<AdvBalancerWnd> m_nextKey{this, &AdvBalancerWnd::NextPage, true};
    widgets::FtionVoid<AdvBalancerWnd> m_editTrialKey{this, &AdvBalancerWnd::KeyEditTrial};
    widgets::FtionVoid<AdvBalancerWnd> m_editKey{this, &AdvBalancerWnd::KeyEdit};
    widgets::FtionVoid<AdvBalancerWnd> m_shiftKey{this, &AdvBalancerWnd::KeyShift};
    widgets::FtionVoid<AdvBalancerWnd> m_randomKey{this, &AdvBalancerWnd::KeyRandom};
    widgets::FtionVoid<AdvBalancerWnd> m_menuKey{this, &AdvBalancerWnd::KeyMenu};
    widgets::FtionVoid<AdvBalancerWnd> m_appSettingsKey{this, &AdvBalancerWnd::KeyAppSettings};
    widgets::FtionVoid<AdvBalancerWnd> m_enterKey{this, &AdvBalancerWnd::KeyEnter};
    widgets::FtionVoid<AdvBalancerWnd> m_escapeKey{this, &AdvBalancerWnd::KeyEscape};
};

}  // namespace k6120
