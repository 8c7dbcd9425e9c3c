#pragma once

#include "balancing/BalancerPanels.hpp"
#include "balancing/BalancerRotorPicture.hpp"
#include "balancing/BalancerRunSet.hpp"
#include "platform/gui/Window.hpp"
#include "widgets/Display3.hpp"
#include "widgets/MyStaticDisplay.hpp"
#include "widgets/RowGroup.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

class BalancerMeasWnd;

// One plane column of the balancer run window. The run view shows the column title (the point),
// the animated rotor picture beside the polar graph, and at the bottom the amplitude, phase and
// speed of the current run, the dynamic factors of a trial run (DFA, DFP), the initial amplitude
// and the effect of a correction run; in sliding-block mode the sliding-block rows at the top. The
// result view shows the plane title, the correction picture, whether the trial weight stays, the
// correction title and up to four value rows. The window creates, places and drives it.
// User-interface thread.
class BalancerPlanePanel {
public:
    BalancerPlanePanel();
    ~BalancerPlanePanel();
    BalancerPlanePanel(const BalancerPlanePanel&) = delete;
    BalancerPlanePanel& operator=(const BalancerPlanePanel&) = delete;

    void Create(BalancerMeasWnd* window, k6120::BalancerRunSet* state, int plane, widgets::RowGroup* runGroup,
                widgets::RowGroup* resultGroup);
    // Places the column's items: x from left to right, the window `height` high; the run title at
    // `runTitleTop`, the result title at `resultTitleTop`; the correction picture at most
    // `maxResultWidth` wide.
    void Place(int left, int right, int height, int rowHeight, int runTitleTop, int resultTitleTop, int maxResultWidth);
    void ShowRunView();
    void ShowResultView();
    void LayoutPictures();
    void ShowActivePicture();
    void HidePictures();
    void Enable(bool on);

    BalancerMeasWnd* owner = nullptr;
    k6120::BalancerRunSet* state = nullptr;
    int plane = 0;
    BalancerRotorPicture initialPicture, correctionPicture;
    std::vector<std::unique_ptr<BalancerRotorPicture>> trialPictures;
    BalancerRotorPicture* activePicture = nullptr;
    BalancerResult result;
    BalancerPolarGraph polar;
    widgets::MyStaticDisplay runTitle;
    widgets::Display3 amplitudeRow, phaseRow, speedRow, dfaRow, dfpRow, initialRunRow, effectRow;
    widgets::MyStaticDisplay resultTitle, trialNote, correctionTitle;
    std::array<widgets::Display3, 4> slidingRows;
    std::array<bool, 4> slidingVisible{};
    std::array<widgets::Display3, 4> resultRows;

    // The names under which the screen's value entry reads the run rows and the result view's
    // single weight (mass, angle, arc).
    widgets::Display3& amplitude = amplitudeRow;
    widgets::Display3& phase = phaseRow;
    widgets::Display3& speed = speedRow;
    widgets::Display3& mass = resultRows[0];
    widgets::Display3& angle = resultRows[1];
    widgets::Display3& arc = resultRows[2];

private:
    void HideRunView();
    void HideResultView();
    void ShowResultRows(const k6120::BalancerCorrection& correction, int rotation);
    bool m_created = false;
    bool m_effectShown = false;
    bool m_factorsShown = false;
};

// The work area of an open balancing project: one column (BalancerPlanePanel) per plane beside
// each other under a common header. The run view's header shows, in a trial run, the trial weight
// to mount (its mass, the recommended mass, and its angle or component); the result view's header
// shows the initial or residual unbalance and balance quality against their permissible values,
// green when within, red when beyond. The screen refreshes it after each change and reads the
// values typed into its rows back through the apply operations. User-interface thread.
class BalancerMeasWnd : public gui::Window {
public:
    using PlaneRows = BalancerPlanePanel;

    explicit BalancerMeasWnd(k6120::BalancerRunSet* state);
    ~BalancerMeasWnd() override;
    std::wstring ClassName() const override { return L"BalancerMeasWnd"; }

    bool Create(gui::Window* parent, const gui::Rect& rect, int viewMode);
    int GetViewMode() const { return m_viewMode; }
    // Sets the view without redrawing; Refresh draws it.
    void SetViewMode(int mode);
    // Fills the rows from the balancing state and shows those of the view.
    void Refresh();
    // During a measurement: the newest reading of every plane measured now into its rows, and
    // the averaging progress or the reading's error in the status line.
    void UpdateLive();
    // The polar scale from the stored runs and the readings; every polar graph is redrawn.
    void Rescale();
    double PolarScale() const { return m_polarScale; }
    // Down: run view → result view when the run has one, else the next run (appended when it is
    // the last); result view → run view of the next run. False when it cannot move.
    bool NextView();
    // Up: result view → run view; run view → the previous run (in its result view when it has one).
    bool PreviousView();
    // With one measuring channel for two planes: which plane it measures (run view only).
    void SelectFirstPlane();
    void SelectSecondPlane();
    void StopPictures();
    void RestartPictures();

    // The trial-weight rows of a trial run and its heading.
    widgets::Display3& MassRow() { return m_massRow; }
    widgets::Display3& RecommendedRow() { return m_recommendedRow; }
    widgets::Display3& PositionRow() { return m_positionRow; }
    // The result view's header rows.
    widgets::Display3& UnbalanceRow() { return m_unbalanceRow; }
    widgets::Display3& UnbalanceMaxRow() { return m_unbalanceMaxRow; }
    widgets::Display3& QualityRow() { return m_qualityRow; }
    widgets::Display3& QualityMaxRow() { return m_qualityMaxRow; }
    std::wstring HeadingText() const { return m_headingText.GetStoredText(); }
    std::wstring StatusText() const { return m_statusText.GetStoredText(); }
    const widgets::MyStaticDisplay& StatusDisplay() const { return m_statusText; }
    PlaneRows& Plane(int plane) { return *m_panels[static_cast<std::size_t>(plane)]; }
    int PlaneCount() const { return static_cast<int>(m_panels.size()); }
    int RowHeight() const { return m_rowHeight; }
    // The colour a value is drawn in: highlighted (flagged) values, good and bad result values.
    static gui::COLORREF HighlightColour();
    static gui::COLORREF GoodColour();
    static gui::COLORREF BadColour();
    // The colour of a result value against its permissible value: `textColour` when either is
    // missing, bad beyond it, good up to it.
    static gui::COLORREF LimitColour(double value, double permissible, gui::COLORREF textColour);

    // Store what was typed into the rows: the trial weight of the current trial run, and the run
    // values of every plane whose three rows hold numbers. False when nothing was stored.
    bool ApplyTrialWeight();
    // The component count of the current trial run's plane; 0 when its position is an angle (or
    // the run is no trial run).
    int TrialComponentCount() const;
    bool ApplyRunValues();
    // What a store of typed values could not take: the planes whose typed values the project
    // refused (a factor that cannot be converted at the project's speed), and the file error of a
    // save that failed (0: none).
    struct ApplyErrors {
        std::vector<int> refusedPlanes;
        int fileError = 0;
    };
    // The typed dynamic factors of the current trial run (DFA and DFP of every point, in the
    // amplitude unit); the run's own values are cleared and later runs dropped. False when the run
    // is no trial run or no factor was taken.
    bool ApplyInfluenceFactors(ApplyErrors* errors = nullptr);
    // The typed sliding-block angles of every plane (as many as the settings' block count in
    // sliding-block mode, none otherwise). False when nothing was stored.
    bool ApplySlidingBlocks(ApplyErrors* errors = nullptr);

protected:
    int OnCreate() override;
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    void Place();
    void RefreshRunView();
    void RefreshResultView();
    void ShowHeader(bool trialRows, bool resultRows);

    k6120::BalancerRunSet* m_state;
    std::vector<std::unique_ptr<BalancerPlanePanel>> m_panels;
    widgets::MyStaticDisplay m_statusText, m_headingText;
    widgets::Display3 m_massRow, m_recommendedRow, m_positionRow;
    widgets::RowGroup m_runGroup, m_runGroup2;
    widgets::Display3 m_unbalanceRow, m_unbalanceMaxRow, m_qualityRow, m_qualityMaxRow;
    widgets::RowGroup m_resultGroup, m_resultGroup2;
    int m_rowHeight = 0;
    gui::Brush m_focusBrush;
    gui::Brush m_normalBrush;
    double m_polarScale = 0.0;
    int m_viewMode = 0;
    bool m_headerTrialRows = false;
    bool m_headerResultRows = false;
};
