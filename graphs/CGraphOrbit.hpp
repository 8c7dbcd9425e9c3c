#pragma once

#include "buffers/ProbeAngles.hpp"
#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphDynamicTimeOrbit.hpp"
#include "graphs/SensorAngleMarker.hpp"
#include "graphs/SignalWindow.hpp"

#include <cfloat>
#include <cstdint>
#include <string>

// The orbit graph: the motion of a shaft seen by two displacement sensors, either as the path of
// the shaft centre in the plane (with the sensor directions, the start point and the direction
// of travel) or as two time traces, A and B as measured or X and Y resolved onto orthogonal axes.
// The buffer is not owned; its lock is held by the caller of every operation.
namespace k6120 {

class AxeValuesCreatorDegrees;
class DataBuffer;
class DataBufferOrbit;

// The views of the graph settings.
enum OrbitView : std::int32_t {
    OrbitViewOrbit = 0,
    OrbitViewAB = 1,
    OrbitViewXY = 2,
};

// The length of the direction arrow, pixels.
inline constexpr int ORBIT_ARROW_LENGTH = 30;
// The radius of the start point marker, pixels.
inline constexpr int ORBIT_START_MARKER_SIZE = 3;

// The two sensor angles with their sines and cosines and the determinant sin(a - b) of the
// A/B-to-X/Y conversion.
using SensorAxes = ProbeAngles;

// The DC offsets of X and Y from those of A and B: X = (B cos a - A cos b) / det,
// Y = (A sin b - B sin a) / det; both no value when either DC value is none or the sensors are
// not usable (|det| < 0.5).
void OrbitDcOffsets(const SensorAxes& axes, double dcA, double dcB, double& dcX, double& dcY);

// The trace range of a block: its minimum and maximum, each widened by a tenth of its size and
// rounded outwards to a nice number; [0, 1] when both are 0. The orbit's square range is [-h, h]
// with h the larger of high and -low.
void OrbitTraceRange(double minimum, double maximum, double& low, double& high);
double OrbitHalfRange(double low, double high);

class CGraphOrbit : public CGraphDynamicTimeOrbit {
public:
    CGraphOrbit();
    ~CGraphOrbit() override;

    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    double* GetCursorData() override;
    SignalWindow* GetCursorRenderer() override;
    void ZoomOutX() override;
    void ZoomInX() override;
    void MoveLeftX(int step) override;
    void MoveRightX(int step) override;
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

    // The view of the graph settings (the orbit for anything unknown).
    int GetView() const;
    bool IsOrbitView() const { return GetView() == OrbitViewOrbit; }

    SignalWindowProporcional upperRenderer;
    SignalWindowProporcional lowerRenderer;
    SignalWindowPolar orbitRenderer;
    SensorAngleMarker markerA;
    SensorAngleMarker markerB;
    SensorAxes sensorAxes;
    AxeValuesCreatorDegrees* upperDegrees = nullptr;
    AxeValuesCreatorDegrees* lowerDegrees = nullptr;
    AxeFeedbackAbscissa abscissaFeedback;
    AxeFeedbackOrdinate ordinateFeedback1;
    AxeFeedbackOrdinate ordinateFeedback2;
    double dcA = 0.0;
    double dcB = 0.0;
    double dcX = 0.0;
    double dcY = 0.0;
    // Total RMS and 0-peak of A, B, X and Y; -DBL_MAX until computed for the block.
    double rmsA = -DBL_MAX, rmsB = -DBL_MAX, rmsX = -DBL_MAX, rmsY = -DBL_MAX;
    double peakA = -DBL_MAX, peakB = -DBL_MAX, peakX = -DBL_MAX, peakY = -DBL_MAX;
    // The orbit's half range h of the last block (its axes show [-h, h]).
    double orbitHalfRange = 1.0;
    // Whether the last drawing drew the direction arrow (tests).
    bool arrowDrawn = false;

protected:
    DataBufferOrbit* OrbitBuffer() const;
    // Array 0 A, 1 B, 2 X, 3 Y of the shown block, and its valid count.
    const double* Array(int index, int& count) const;
    const std::uint8_t* Marks() const;
    bool SpeedControlled() const;
    // The arrays of the upper and lower trace in the current view (A/B or X/Y).
    int UpperArray() const;
    int LowerArray() const;
    void ComputeTotals();
    void DrawTraceView();
    void DrawTrace(SignalWindowProporcional& renderer, int array, const gui::Pen& pen, double rms, double peak,
                   const std::wstring& name);
    void DrawOrbitView();

private:
    // The buffer the mouse view and the degree makers were made for.
    const DataBuffer* viewBuffer = nullptr;
    const DataBuffer* degreeBuffer = nullptr;
    int viewKind = -1;
};

}  // namespace k6120
