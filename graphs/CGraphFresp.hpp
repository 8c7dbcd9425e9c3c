#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphDynamic.hpp"
#include "graphs/SignalWindow.hpp"
#include "expr/AlarmDefinition.hpp"
#include "expr/LimitsChecker.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <array>
#include <cstdint>
#include <string>

// The frequency-response graph: the transfer function between an input channel (the excitation)
// and an output channel (the response) in one of eight views: amplitude and phase, real and
// imaginary parts, the Nyquist plot, amplitude, phase or coherence alone, the two time signals
// (the graph's band, with its own time window) and the two amplitude spectra. The buffer's arrays
// are borrowed while a frame is drawn and a command runs (the buffer's lock is held), never kept.
namespace k6120 {

class DataBufferFresp;

// The views of the graph settings.
enum FrespView : std::int32_t {
    FrespViewAmplPhase = 0,
    FrespViewRealImag = 1,
    FrespViewNyquist = 2,
    FrespViewAmpl = 3,
    FrespViewPhase = 4,
    FrespViewCoh = 5,
    FrespViewTime = 6,
    FrespViewAmplitudes = 7,
};

// The nine arrays of the shown block.
enum FrespArray : int {
    FrespAmplitude = 0,
    FrespPhase,
    FrespCoherence,
    FrespReal,
    FrespImag,
    FrespInputTime,
    FrespOutputTime,
    FrespInputAmplitude,
    FrespOutputAmplitude,
    FrespArrayCount,
};

// The view of the settings: anything outside 0 to 7 (a damaged project) is the amplitude view.
int FrespViewOf(std::int32_t setting);

// The smallest and largest value of the array, no-value markers left out; [-1, 1] when every
// value is 0 or none has a value, so that an axis never spans nothing.
void FrespValueRange(const double* values, int count, double& low, double& high);
// The half range m of the common symmetric range [-m, m] of one or two arrays: the largest
// magnitude of their value ranges; 1 when both are all zero.
double FrespSymmetricHalfRange(const double* a, int countA, const double* b, int countB);

class CGraphFresp : public CGraphDynamic {
public:
    CGraphFresp();
    ~CGraphFresp() override;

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
    double* GetCursorData() override;
    SignalWindow* GetCursorRenderer() override;
    std::int32_t* GetBandCursorPtr() override;
    int GetBandMax() override;
    int GetBandMin() override;
    std::wstring GetBandLabel() override;
    SignalWindow* GetBandRenderer() override;
    void FollowBandCursor() override;
    LineWindow* GetBandWindow() override;
    void GetBandWindowInfo(int& first, int& last, int& pixels) override;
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
    void ApplyXWindow() override;
    bool HasBand() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;

    // The view of the graph settings (0 to 7).
    int GetView() const;
    // One array of the shown block and its count; none when the block has no such array (the
    // output spectrum of the Pas form, or no data). Valid only while the buffer's lock is held.
    const double* Array(FrespArray which, int& count) const;
    // The time window of the time view; none for a buffer of another kind.
    LineWindow* TimeWindow() const;

    // One renderer per pane of each view.
    SignalWindowProporcional amplPhaseAmplitude;   // view 0, upper
    SignalWindowProporcional amplPhasePhase;       // view 0, lower
    SignalWindowProporcional realImagReal;         // view 1, upper
    SignalWindowProporcional realImagImag;         // view 1, lower
    SignalWindowPolar nyquistRenderer;             // view 2
    SignalWindowProporcional amplitudeRenderer;    // view 3
    SignalWindowProporcional phaseRenderer;        // view 4
    SignalWindowProporcional coherenceRenderer;    // view 5
    SignalWindowProporcional inputTimeRenderer;    // view 6, upper
    SignalWindowProporcional outputTimeRenderer;   // view 6, lower
    SignalWindowProporcional inputAmplitudeRenderer;   // view 7, upper
    SignalWindowProporcional outputAmplitudeRenderer;  // view 7, lower
    // The coherence over the amplitude, real and imaginary panes: laid over the pane it is drawn on.
    SignalWindowProporcional coherenceScale;

    AxeFeedbackAbscissa frequencyFeedback;
    AxeFeedbackAbscissa timeFeedback;
    std::array<AxeFeedbackOrdinate, 9> ordinateFeedbacks;

    // The readout of each pane of the last frame (upper, lower); the Nyquist and single-pane
    // views fill the first only.
    std::array<std::wstring, 2> paneReadouts;
    // The curve colours of the input and the output channel (the response itself is drawn in the
    // graph's first curve colour).
    const widgets::ColorSet* inputColour = nullptr;
    const widgets::ColorSet* outputColour = nullptr;
    std::wstring timeUnitText;
    std::wstring amplitudeLabel;
    std::wstring inputLabel;
    std::wstring outputLabel;

protected:
    DataBufferFresp* FrespBuffer() const;
    bool IsTimeView() const { return GetView() == FrespViewTime; }
    bool IsNyquistView() const { return GetView() == FrespViewNyquist; }
    // The frequency panes, in a fixed order.
    std::array<SignalWindowProporcional*, 9> FrequencyPanes();
    // The pane whose y axis the y tests ask about in the current view; none in the phase and
    // coherence views.
    SignalWindowDynamic* YTestPane();
    // The value of an array at the frequency cursor; the no-value marker outside it.
    double ValueAtCursor(FrespArray which) const;
    void ApplyTimeWindow();
    void TimeCursorStep(bool right, int repeatCount);
    void SetRanges();

    // Drawing (CGraphFresp_Draw.cpp).
    void DrawAxesAndGrid(SignalWindowDynamic& renderer);
    void DrawLabels(SignalWindowDynamic& renderer, const std::wstring& yLabel);
    void DrawCoherence(SignalWindowProporcional& pane, const double* coherence, int count);
    void DrawAmplitudeCurve(SignalWindowProporcional& pane, const double* values, int count, const gui::Pen& pen);
    void DrawFrequencyCursor(SignalWindowProporcional& pane, const double* values, int count);
    // One frequency pane: axes, curves, cursor, labels and readout.
    void DrawFrequencyPane(SignalWindowProporcional& pane, FrespArray curve, bool withCoherence,
                           const std::wstring& name, const std::wstring& yLabel, int readoutSlot);
    void DrawNyquist();
    void DrawTimePane(SignalWindowProporcional& pane, FrespArray signal, const widgets::ColorSet& colour, const std::wstring& name,
                      const std::wstring& yLabel, int readoutSlot);

private:
    // The buffer and view the mouse view was made for.
    const DataBuffer* viewBuffer = nullptr;
    int viewKind = -1;
    void MakeMouseView();

    // The point's alarm limits, drawn as borders over the response's amplitude; rebuilt on every
    // read, so that graph command 26 shows a reloaded limits file.
    void ReadLimits();
    void DrawLimits(SignalWindowProporcional& pane, const double* values, int count);
    std::unique_ptr<LimitsChecker> limitsChecker;
    AlarmDefinitionCache alarmDefinitions;
};

}  // namespace k6120
