#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphStatic.hpp"
#include "graphs/SignalWindow.hpp"

#include <cfloat>
#include <string>
#include <vector>

// The ultrasound graph: the level (dB) and the shock factor of a reading, with the level's
// reference in the legend and as a line in the trend. The buffer is not owned; its lock is held by
// the caller.
namespace k6120 {

class Reference;

// "Level: 42 dB, Shock Factor: 3.4": the level without decimals, the shock factor with one below
// 9.95 and none from there on; a value without a reading reads "-".
std::wstring UltrasoundValueText(const std::wstring& levelName, double level, const std::wstring& shockName,
                                 double shockFactor);

class CGraphStaticUltrasound : public CGraphStatic {
public:
    CGraphStaticUltrasound();
    ~CGraphStaticUltrasound() override;

    bool HasProperties() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    void ZoomInY() override;
    void ZoomOutY() override;
    void MoveUpY(int step) override;
    void MoveDownY(int step) override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    SignalWindow* GetTrendRenderer() override;
    virtual void UpdateValueTexts();

    // ---- fields ----------------------------------------------------------------------------------
    SignalWindowProporcional levelRenderer;
    SignalWindowProporcional shockRenderer;
    SignalWindowProporcional valueRenderer;
    AxeFeedbackOrdinate levelFeedback;
    AxeFeedbackOrdinate shockFeedback;
    CursorValue cursorLevel{DBL_MAX, DBL_MAX};
    CursorValue cursorShock{DBL_MAX, DBL_MAX};
    const Reference* reference = nullptr;
    double referenceValue = DBL_MAX;
    std::wstring valueText;
    bool timeLabelsDrawn = false;
    std::vector<std::wstring> plotReadouts;

protected:
    void DrawValueView();
    void DrawTrend();
};

}  // namespace k6120
