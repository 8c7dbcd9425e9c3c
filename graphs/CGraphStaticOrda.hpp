#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphStatic.hpp"
#include "graphs/TextGrid.hpp"

#include <cfloat>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The order and amplitude-phase graph (orders, amp+phase, complex Smax): complex values with
// amplitude A, phase P, their parts X and Y and the running speed S. The value view shows the
// newest amplitude, or for orders the A and P bars over the order number with the order cursor
// and an orders table; the trend view one of five layouts: A, P and S over time (aps_t), A and P
// over speed (ap_s, the Bode plot), A and the distance D over speed (ad_s), the polar plot and the
// 3-D polar trend over time. The buffer is not owned; its lock is held by the caller.
namespace k6120 {

class ValueTrend;

// The trend layouts of the graph settings ("View"); 0 is the value view.
enum OrdaView : std::int32_t {
    OrdaViewValue = 0,
    OrdaViewAps_t = 1,
    OrdaViewAp_s = 2,
    OrdaViewAd_s = 3,
    OrdaViewPolar = 4,
    OrdaView3D = 5,
};

// The text of an order index: "1/2" for index 0 (the half order), else the number.
std::wstring OrderIndexText(int index);
// Where an order index stands on the order axis: 0.5 for index 0, else the index.
double OrderIndexPlace(int index);

// The distance of every point (x, y) from the point at index `cursor`: hypot(x[i] - x[c], y[i] - y[c]).
// A point or cursor point without a value (the no-value marker in x or y) has the no-value marker
// as its distance; every distance is 0 when the cursor is not an index of the points. The smallest
// and largest distance leave the no-value entries out (both 0 when there is none).
void ComplexDistances(const double* xs, const double* ys, int count, int cursor, std::vector<double>& distances,
                      double& minimum, double& maximum);

class CGraphStaticOrda : public CGraphStatic {
public:
    CGraphStaticOrda();
    ~CGraphStaticOrda() override;

    bool HasProperties() override;
    bool HasZAxis() override;
    bool CanCursorRight() override;
    bool CanCursorLeft() override;
    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    bool CanZoomInZ() override;
    bool CanZoomOutZ() override;
    bool CanMoveDownZ() override;
    bool CanMoveUpZ() override;
    void CursorLeft(int repeatCount) override;
    void CursorRight(int repeatCount) override;
    void ZoomOutX() override;
    void ZoomInX() override;
    void MoveLeftX(int step) override;
    void MoveRightX(int step) override;
    void ZoomInY() override;
    void ZoomOutY() override;
    void MoveUpY(int step) override;
    void MoveDownY(int step) override;
    void ZoomInZ() override;
    void ZoomOutZ() override;
    void MoveDownZ() override;
    void MoveUpZ() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    SignalWindow* GetTrendRenderer() override;

    // The group of trend rows the graph shows: the selected order, or 0.
    int SelectedGroup() const;
    // The largest amplitude of the orders (the store's scale); 1 without an orders buffer.
    double LargestOrderAmplitude() const;

    // ---- fields ----------------------------------------------------------------------------------
    bool ordersMode = false;
    bool ordersShown = false;
    std::int32_t view = OrdaViewAps_t;
    std::wstring ampUnitText;
    SignalWindowProporcional valueA;
    SignalWindowProporcional valueP;
    SignalWindowProporcional timeA;
    SignalWindowProporcional timeP;
    SignalWindowProporcional timeS;
    SignalWindowProporcional speedA;
    SignalWindowProporcional speedP;
    SignalWindowProporcional speedD;
    SignalWindowPolar polarRenderer;
    SignalWindow3DPolar polar3DRenderer;
    AxeFeedbackOrdinate amplitudeFeedback;
    AxeFeedbackOrdinate phaseFeedback;
    AxeFeedbackOrdinate speedFeedback;
    AxeFeedbackOrdinate distanceFeedback;
    AxeFeedbackOrdinate polarXFeedback;
    AxeFeedbackOrdinate polarYFeedback;
    CursorValue cursorA{DBL_MAX, DBL_MAX};
    CursorValue cursorP{DBL_MAX, DBL_MAX};
    CursorValue cursorS{DBL_MAX, DBL_MAX};
    CursorValue cursorD{DBL_MAX, DBL_MAX};
    CursorValue cursorX{DBL_MAX, DBL_MAX};
    CursorValue cursorY{DBL_MAX, DBL_MAX};
    std::wstring xLabelText = L"Re";
    std::wstring yLabelText = L"Im";
    std::vector<double> distances;
    int distanceCount = 0;
    double distanceMin = 0.0;
    double distanceMax = 0.0;
    TextGrid ordersTable;
    bool ordersTableStale = true;
    // The readout of each plot of the last drawing (upper plot first); the polar layouts and the
    // value view fill the first only.
    std::vector<std::wstring> plotReadouts;

protected:
    // The plots of the trend layouts that take the x and y commands.
    bool IsTrendLayout(int layout) const { return trendDrawn && view == layout; }
    void SetUpOrderWindow();
    void PlaceValueRenderers();
    void DrawValueView();
    void DrawOrderBars(SignalWindowProporcional& renderer, bool phase);
    void DrawOrdersTable();
    void BuildOrdersTable();
    void DrawTrendLayouts(const ValueTrend& record);
    void Draw3DTrend(const ValueTrend& record, const double* xs, const double* ys, const double* seconds);
    void SetPolarReadout(const SignalWindowDynamic& renderer);
    void KeepReadout();

private:
    gui::Rect valueArea;
};

}  // namespace k6120
