#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphStatic.hpp"
#include "graphs/SensorAngleMarker.hpp"
#include "graphs/SignalWindow.hpp"

#include <cfloat>
#include <cstdint>
#include <string>

// The gap graph of a centre-line measurement: the gaps of probes A and B and the shaft position
// X, Y. The value view shows the four current values; the trend view shows A and B or X and Y
// over time, or the shaft's path (X against Y) with the probe directions. The buffer is not
// owned; its lock is held by the caller.
namespace k6120 {

// The views of the graph settings ("View" of the centre line).
enum GapsView : std::int32_t {
    GapsViewCenterLine = 0,
    GapsViewAB = 1,
    GapsViewXY = 2,
};

// The block status bits of an overload on input positions 0 and 1: the readings of probe A and
// probe B are invalid.
inline constexpr std::uint32_t GAP_INVALID_A = 0x1;
inline constexpr std::uint32_t GAP_INVALID_B = 0x2;

// "A: …; B: …; X: …; Y: …": each part the value and the unit; an invalid probe A reads
// "- unit;  ", an invalid probe B "- unit", and with either invalid X and Y read "- unit;  ".
std::wstring GapValueText(const double (&values)[4], const std::wstring& unit, bool invalidA, bool invalidB);

class CGraphStaticGaps : public CGraphStatic {
public:
    CGraphStaticGaps();
    ~CGraphStaticGaps() override;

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
    virtual void UpdateValueTexts();

    // The centre-line view setting (0 for anything unknown).
    int GetView() const;

    // ---- fields ----------------------------------------------------------------------------------
    bool centerLineShown = false;
    SignalWindowProporcional rendererA;
    SignalWindowProporcional rendererB;
    SignalWindowProporcional rendererX;
    SignalWindowProporcional rendererY;
    SignalWindowPolar polarRenderer;
    AxeFeedbackOrdinate feedbackA;
    AxeFeedbackOrdinate feedbackB;
    AxeFeedbackOrdinate feedbackX;
    AxeFeedbackOrdinate feedbackY;
    SensorAngleMarker probeMarkerA;
    SensorAngleMarker probeMarkerB;
    CursorValue cursorA{DBL_MAX, DBL_MAX};
    CursorValue cursorB{DBL_MAX, DBL_MAX};
    CursorValue cursorX{DBL_MAX, DBL_MAX};
    CursorValue cursorY{DBL_MAX, DBL_MAX};
    std::wstring valueText;
    // Whether the last drawing drew the window's start and end under the plots (tests).
    bool timeLabelsDrawn = false;

protected:
    bool StackedShown() const { return trendDrawn && !centerLineShown; }
    void DrawValueView();
    void DrawTrend();
};

}  // namespace k6120
