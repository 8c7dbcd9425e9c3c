#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphStatic.hpp"
#include "graphs/SignalWindow.hpp"

#include <cfloat>
#include <cstdint>
#include <string>

// The phase-shift graph: the amplitude ratio B/A, the phase difference ΦB-ΦA and the coherence of
// two channels, with the real and imaginary parts of the ratio. The value view shows the current
// reading; the trend view the three results over time (linear) or the ratio's path in the complex
// plane (polar). The buffer is not owned; its lock is held by the caller.
namespace k6120 {

enum PhaseShiftView : std::int32_t {
    PhaseShiftViewLinear = 0,
    PhaseShiftViewPolar = 1,
};

// The fixed visible range of the coherence plot.
inline constexpr double COHERENCE_TOP = 1.2;

class CGraphStaticPhaseShift : public CGraphStatic {
public:
    CGraphStaticPhaseShift();
    ~CGraphStaticPhaseShift() override;

    bool HasProperties() override;
    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    void ZoomOutX() override;
    void ZoomInX() override;
    void MoveLeftX(int step) override;
    void MoveRightX(int step) override;
    void ZoomInY() override;
    void ZoomOutY() override;
    void MoveUpY(int step) override;
    void MoveDownY(int step) override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void BuildCurves() override;
    void DrawCurves() override;
    SignalWindow* GetTrendRenderer() override;

    // The phase-shift view setting (0 for anything unknown).
    int GetView() const;

    // ---- fields ----------------------------------------------------------------------------------
    SignalWindowProporcional ratioRenderer;
    SignalWindowProporcional phaseRenderer;
    SignalWindowProporcional coherenceRenderer;
    SignalWindowPolar polarRenderer;
    AxeFeedbackOrdinate ratioFeedback;
    AxeFeedbackOrdinate phaseFeedback;
    AxeFeedbackOrdinate coherenceFeedback;
    AxeFeedbackOrdinate polarXFeedback;
    AxeFeedbackOrdinate polarYFeedback;
    CursorValue cursorRatio{DBL_MAX, DBL_MAX};
    CursorValue cursorPhase{DBL_MAX, DBL_MAX};
    CursorValue cursorCoherence{DBL_MAX, DBL_MAX};
    CursorValue cursorReal{DBL_MAX, DBL_MAX};
    CursorValue cursorImaginary{DBL_MAX, DBL_MAX};
    bool polarShown = false;
    bool timeLabelsDrawn = false;
    // The readout of each plot of the last drawing (upper plot first).
    std::vector<std::wstring> plotReadouts;

protected:
    void DrawValueView();
    void DrawTrend();
};

}  // namespace k6120
