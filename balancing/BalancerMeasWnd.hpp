#pragma once

#include "balancing/BalancerPanels.hpp"
#include "balancing/BalancerRotorPicture.hpp"
#include "balancing/BalancerRunSet.hpp"
#include "platform/gui/Window.hpp"
#include "widgets/Display3.hpp"
#include "widgets/RowGroup.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The work area of an open balancing project: one column per plane beside each other. The run view
// shows the current run: in a trial run the trial weight to mount (its mass, the recommended mass
// and its angle), and per plane the measured (or typed) amplitude, phase and speed. The result view
// shows per plane the correction weight computed after the run. The screen refreshes it after each
// change and reads the values typed into its rows back through the apply operations.
// User-interface thread.
class BalancerMeasWnd : public gui::Window {
public:
    // The rows of one plane column.
    struct PlaneRows {
        widgets::Display3 amplitude, phase, speed;
        widgets::Display3 mass, angle, arc;
        std::wstring title;
        // The run view's rotor pictures (the trial pictures by the plane of the trial weight) with
        // the one playing, and its polar graph; the result view's correction picture.
        BalancerRotorPicture initialPicture, correctionPicture;
        std::vector<std::unique_ptr<BalancerRotorPicture>> trialPictures;
        BalancerRotorPicture* activePicture = nullptr;
        BalancerPolarGraph polar;
        BalancerResult result;
    };

    explicit BalancerMeasWnd(k6120::BalancerRunSet* state);
    ~BalancerMeasWnd() override;
    std::wstring ClassName() const override { return L"BalancerMeasWnd"; }

    bool Create(gui::Window* parent, const gui::Rect& rect, int viewMode);
    int GetViewMode() const { return m_viewMode; }
    void SetViewMode(int mode);
    // Fills the rows from the balancing state and shows those of the view.
    void Refresh();
    // During a measurement: the newest reading of every plane measured now into its rows, and
    // the averaging progress or the reading's error in the heading line.
    void UpdateLive();
    // The polar scale from the stored runs and the readings; every polar graph is redrawn.
    void Rescale();
    double PolarScale() const { return m_polarScale; }
    // Down: run view → result view when the run has one, else the next run (appended when it is
    // the last); result view → run view of the next run. False when it cannot move.
    bool NextView();
    // Up: result view → run view; run view → the previous run (in its result view when it has one).
    bool PreviousView();

    // The trial-weight rows of a trial run and its heading.
    widgets::Display3& MassRow() { return m_massRow; }
    widgets::Display3& RecommendedRow() { return m_recommendedRow; }
    widgets::Display3& PositionRow() { return m_positionRow; }
    const std::wstring& HeadingText() const { return m_heading; }
    PlaneRows& Plane(int plane) { return *m_planes[static_cast<std::size_t>(plane)]; }
    int PlaneCount() const { return static_cast<int>(m_planes.size()); }

    // Store what was typed into the rows: the trial weight of the current trial run, and the run
    // values of every plane whose three rows hold numbers. False when nothing was stored.
    bool ApplyTrialWeight();
    // The component count of the current trial run's plane; 0 when its position is an angle (or
    // the run is no trial run).
    int TrialComponentCount() const;
    bool ApplyRunValues();

protected:
    int OnCreate() override;
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    void Place();
    void ShowRows();
    bool ShowsTrialRows() const;
    void LayoutPictures(int plane, const gui::Rect& area);
    void HidePictures(PlaneRows& rows);
    void ShowActivePicture(int plane);
    void ShowResultPicture(int plane, const k6120::BalancerCorrection* correction, int direction);

    k6120::BalancerRunSet* m_state;
    int m_viewMode = 0;
    std::wstring m_heading;
    std::wstring m_status;
    widgets::RowGroup m_trialGroup;
    widgets::Display3 m_massRow, m_recommendedRow, m_positionRow;
    std::vector<std::unique_ptr<widgets::RowGroup>> m_groups;
    std::vector<std::unique_ptr<PlaneRows>> m_planes;
    gui::Brush m_focusBrush;
    gui::Brush m_normalBrush;
    int m_rowHeight = 0;
    int m_planeTop = 0;
    double m_polarScale = 0.0;
};
