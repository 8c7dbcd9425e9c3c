#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphDynamicTimeOrbit.hpp"
#include "graphs/SignalWindow.hpp"

#include <cfloat>
#include <cstdint>
#include <vector>

// The time waveform graph: the samples of the current block of a time measurement over time (or
// over the shaft angle), with the pulse marks, the cursor readouts and the block's overall RMS and
// 0-peak; or the same block wrapped around a ring, one turn per revolution. The totals and the
// ring angles are computed once per block. The buffer is not owned; its lock is held by the
// caller of every operation.
namespace k6120 {

class AxeValuesCreatorDegrees;
class DataBuffer;
class DataBufferTime;

// The overall values of a block shown with a DC offset: RMS and 0-peak over lines first … last of
// (sample + dc), each less dc, so that they read as the ordinate (which adds dc) shows them.
struct TimeTotals {
    double rms = 0.0;
    double peak = 0.0;
};
TimeTotals ComputeTimeTotals(const double* samples, int count, int first, int last, double dc);

// The angle (radians, counter-clockwise from the right) of every sample on the ring. The first
// sample stands at the top (π/2) and the angle decreases per sample by 2π × speed × step with a
// speed above 0, else by 2π / n; from two marks on, each stretch between consecutive marks is one
// whole turn (before the second mark with the first stretch's step, after the last mark with the
// last step).
void BuildCircularAngles(std::vector<double>& angles, const std::uint8_t* marks, int n, double speed, double step);

// The fixed range of the user scale: [0, m] for a block without negative samples, else [-m, m].
void TimeUserRange(double blockMinimum, double m, double& low, double& high);

class CGraphTime : public CGraphDynamicTimeOrbit {
public:
    CGraphTime();
    ~CGraphTime() override;

    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    SignalWindow* GetCursorRenderer() override;
    double* GetCursorData() override;
    void ZoomInY() override;
    void ZoomOutY() override;
    void MoveUpY(int step) override;
    void MoveDownY(int step) override;
    void ApplyXWindow() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    bool UsesDelta() override;
    // Empties the automatic range of the linear ordinate.
    void ResetOrdinateScale();

    bool IsCircularView() const;
    // The totals of the current block (computed on first use).
    TimeTotals GetTotals();
    // The ring angles of the current block (rebuilt when stale).
    const std::vector<double>& GetAngles();
    // How often the totals were computed (a redraw without a new block computes none).
    int totalsComputed = 0;

    SignalWindowProporcional linearRenderer;
    SignalWindowCircular circularRenderer;
    std::vector<double> angles;
    AxeFeedbackAbscissa abscissaFeedback;
    AxeFeedbackOrdinate ordinateFeedback;
    double totalRms = -DBL_MAX;
    double totalPeak = -DBL_MAX;
    double dcOffset = 0.0;
    AxeValuesCreatorDegrees* degreeMaker = nullptr;
    const DataBuffer* degreeMakerBuffer = nullptr;
    const DataBuffer* viewBuffer = nullptr;
    bool anglesStale = true;

protected:
    DataBufferTime* TimeBuffer() const;
    const double* Samples(int& count) const;
    const std::uint8_t* Marks() const;
    bool SpeedControlled() const;
    void DrawLinearView();
    void DrawCircularView();
};

}  // namespace k6120
