#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphDynamic.hpp"
#include "graphs/SignalWindow.hpp"

#include <string>
#include <vector>

// The cepstrum graph: the amplitude of one channel's cepstrum over quefrency (seconds or
// milliseconds), with a cursor that reads quefrency, the matching frequency and the amplitude,
// periodic marks for families of rahmonics and a delta cursor. The buffer is not owned; its lock
// is held by the caller of every operation.
namespace k6120 {

class DataBuffer;
class DataBufferCeps;

class CGraphCepstrum : public CGraphDynamic {
public:
    CGraphCepstrum();
    ~CGraphCepstrum() override;

    bool CanDecreaseDelta() override;
    bool CanIncreaseDelta() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    SignalWindow* GetCursorRenderer() override;
    double* GetCursorData() override;
    void DecreaseDelta(int step) override;
    void IncreaseDelta(int step) override;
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

    // The cursor type of the graph settings: 0 single, 1 periodic, 2 delta (anything else single).
    int GetCursorType() const;
    // The lines of the period or delta marks last drawn (tests).
    const std::vector<int>& GetMarkLines() const { return markLines; }

    SignalWindowProporcional renderer;
    AxeFeedbackAbscissa abscissaFeedback;
    AxeFeedbackOrdinate ordinateFeedback;

protected:
    DataBufferCeps* CepsBuffer() const;
    const double* Values(int& count) const;
    void DrawCursor(const double* values, int count);
    // "f=…" text of a period of `lines` lines; "-" without a frequency.
    std::wstring FrequencyText(double lines) const;

private:
    std::vector<int> markLines;
    // The buffer whose line window the mouse view holds.
    const DataBuffer* viewBuffer = nullptr;
};

}  // namespace k6120
