#pragma once

#include "buffers/ProbeAngles.hpp"
#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphStatic.hpp"
#include "graphs/SensorAngleMarker.hpp"
#include "graphs/SignalWindow.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The filtered-orbit graph: the shaft path rebuilt from the amplitudes and phases that two probes
// measured at the orders (two revolutions), or the order bars of both channels. It never shows a
// trend. The buffer is not owned; its lock is held by the caller.
namespace k6120 {

// The views of the graph settings ("View" of the filtered orbit).
enum FOrbitView : std::int32_t {
    FOrbitViewOrbit = 0,
    FOrbitViewBars = 1,
};

inline constexpr int FORBIT_POINTS_PER_REVOLUTION = 512;
inline constexpr int FORBIT_REVOLUTIONS = 2;
inline constexpr int FORBIT_ORDERS = 11;

// What the orbit is rebuilt from: amplitude A, phase A, amplitude B, phase B per order index
// (index 0 is the half order; phases in degrees), whether each order is switched on, the order
// window (orders first <= k < last enter the sum) and the running frequency in revolutions per
// second. `reverse` is the block's phase-direction flag.
struct FilteredOrbitInput {
    std::array<std::array<double, FORBIT_ORDERS>, 4> arrays{};
    std::array<bool, FORBIT_ORDERS> enabled{};
    int first = 1;
    int last = 10;
    double frequency = 0.0;
    bool reverse = false;
};

// The rebuilt orbit: two revolutions of 512 points each, the first point of each revolution
// marked. The points are the no-value marker where the probes are less than 30 degrees apart
// (or one has no angle). False, everything empty, when the frequency is not above 0 or has no
// value: the time step would be infinite.
struct FilteredOrbit {
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<std::uint8_t> marks;
    double step = 0.0;
};
bool BuildFilteredOrbit(const FilteredOrbitInput& input, const ProbeAngles& probes, FilteredOrbit& out);

class CGraphStaticFOrbit : public CGraphStatic {
public:
    CGraphStaticFOrbit();
    ~CGraphStaticFOrbit() override;

    bool HasProperties() override;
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
    void CursorLeft(int step) override;
    void CursorRight(int step) override;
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
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    SignalWindow* GetTrendRenderer() override { return nullptr; }

    // The view of the graph settings: 0 orbit, 1 bars, anything else nothing but the status.
    int GetView() const;
    // Rebuilds the orbit from the shown block (done before drawing while `orbitStale`).
    void RebuildOrbit();
    // Orbit points that have a value (tests and the drawing).
    int ValidPointCount() const;

    // ---- fields ----------------------------------------------------------------------------------
    std::wstring ampUnitText;
    SignalWindowProporcional ampA;
    SignalWindowProporcional ampB;
    SignalWindowProporcional phaseA;
    SignalWindowProporcional phaseB;
    SignalWindowPolar orbitRenderer;
    AxeFeedbackAbscissa pointFeedback;
    AxeFeedbackOrdinate ampAFeedback;
    AxeFeedbackOrdinate ampBFeedback;
    AxeFeedbackOrdinate phaseAFeedback;
    AxeFeedbackOrdinate phaseBFeedback;
    AxeFeedbackOrdinate orbitXFeedback;
    AxeFeedbackOrdinate orbitYFeedback;
    SensorAngleMarker probeMarkerA;
    SensorAngleMarker probeMarkerB;
    ProbeAngles probes;
    std::vector<double> orbitX;
    std::vector<double> orbitY;
    std::vector<std::uint8_t> revolutionMarks;
    double extentMin = 0.0;
    double extentMax = 1.0;
    double cursorX = 0.0;
    double cursorY = 0.0;
    bool orbitStale = true;
    // Whether the last rebuild had no usable running frequency (no orbit, the status message).
    bool noFrequency = false;
    // The readout of each plot of the last drawing (the orbit's, or A, B amplitude and phase).
    std::vector<std::wstring> plotReadouts;

protected:
    bool OrbitShown() const { return trendDrawn && GetView() == FOrbitViewOrbit; }
    bool BarsShown() const { return trendDrawn && GetView() == FOrbitViewBars; }
    void DrawOrbitView();
    void DrawBarView();
    void DrawBars(SignalWindowProporcional& renderer, int array, bool phase, const std::wstring& channel);
    void SetProbesFromSensors();
};

}  // namespace k6120
