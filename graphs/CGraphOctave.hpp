#pragma once

#include "graphs/CGraphDynamic.hpp"
#include "graphs/SignalWindow.hpp"

#include <string>
#include <vector>

// The octave band graph: one bar per band of the shown block, then the overall level "L" and,
// when the measurement weights the full range, the weighted overall level; every bar keeps a
// maximum-hold mark. A band cursor reads one bar at a time and writes its place back to the
// buffer. The graph neither zooms nor scrolls. User-interface thread; the buffer's lock is held
// by the caller of every operation.
namespace k6120 {

class DataBufferOctave;

// Where the bars go in a plot of the window's width: the bar width is width / 35, at least 10.
struct OctaveBarLayout {
    gui::Rect header;
    // The band area the renderer gets (its top below the header line).
    gui::Rect bandArea;
    int barWidth = 0;
    // Left and right edges of the bars; the weighted one all 0 without it.
    int overallLeft = 0;
    int overallRight = 0;
    int weightedLeft = 0;
    int weightedRight = 0;
};
OctaveBarLayout LayOutOctaveBars(int windowWidth, int left, int right, int top, int bottom, int headerHeight,
                                 bool weighted);

// The weighted bar exists for the weightings A to D (codes 1 to 4) over the full range (code 0).
bool OctaveHasWeightedBar(std::int32_t weighting, std::int32_t range);
// The band whose centre is nearest to f; the lower one midway; the first or last outside.
int NearestOctaveBand(const double* centres, int count, double f);
// Bands a cursor step of the key commands moves: step / 5 + 1.
int OctaveCursorStep(int step);

class CGraphOctave : public CGraphDynamic {
public:
    CGraphOctave();
    ~CGraphOctave() override;

    bool IsCompatibleWith(CGraph* other) override;
    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    int GetCursorMax() override;
    SignalWindow* GetCursorRenderer() override;
    double* GetExtraValuePtr() override;
    void CursorLeft(int step) override;
    void CursorRight(int step) override;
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

    // The bands of the definition; with the overall bar (and the weighted one) the cursor's end.
    int BandCount() const { return bandCount; }
    bool HasWeightedBar() const { return weightedBar; }
    const std::vector<std::wstring>& LabelTexts() const { return labelTexts; }
    const std::vector<OctaveLabel>& Labels() const { return labels; }
    const OctaveBarLayout& Layout() const { return layout; }

    SignalWindowProporcional renderer;
    std::wstring yUnitText;
    std::wstring overallName = L"L";
    std::wstring weightedName;
    std::vector<double> bandCentres;
    std::vector<double> holdBands;
    double holdOverall = 0;
    double holdWeighted = 0;

protected:
    void OnTimer(gui::UINT id) override;

private:
    DataBufferOctave* OctaveBuffer() const;
    // The cursor's place into the buffer: the band's frequency, or the bar it stands on.
    void StoreCursor();
    void DrawCursor(const double* bands, int count, double overall, double weighted);

    OctaveBarLayout layout;
    gui::Rect plotArea;
    int fullRight = 0;
    int bandCount = 0;
    int lastCursor = 0;
    bool weightedBar = false;
    bool labelsStale = true;
    std::vector<std::wstring> labelTexts;
    std::vector<OctaveLabel> labels;
    int bandsPerOctave = 3;
    // The buffer whose line window the mouse view holds.
    const DataBuffer* viewBuffer = nullptr;
};

}  // namespace k6120
