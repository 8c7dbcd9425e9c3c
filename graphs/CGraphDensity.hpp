#pragma once

#include "graphs/AxeTicks.hpp"
#include "graphs/CGraphDynamic.hpp"
#include "graphs/SignalWindow.hpp"
#include "graphs/View.hpp"
#include "units/DensityHistogram.hpp"

#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The amplitude density graph: the share of the counted samples in each logarithmic amplitude
// class, in percent. Positive and negative amplitudes are drawn in two halves, the negative half
// on the left and mirrored so that magnitudes grow towards the left edge; one cursor runs across
// both halves. The buffer is not owned; its lock is held by the caller.
namespace k6120 {

class DataBufferDensity;
struct GraphSettings;

namespace AxeValuesCreatorForDensityHelper {
// Two neighbouring labels print the same: the maker tries again with one more digit.
class PrecisionException : public std::exception {
public:
    const char* what() const noexcept override { return "density labels need more digits"; }
};
}  // namespace AxeValuesCreatorForDensityHelper

// The labels of a density half's abscissa: the amplitude at the class boundaries next to the
// classes that hold counts, printed with the fewest significant digits (2 to 5) that tell
// neighbours apart, and none closer than three blanks to the label before it.
class AxeValuesCreatorForDensity : public AxeValuesCreator {
public:
    AxeValuesCreatorForDensity(double classWidth, const DensityBinCounts* counts, bool positive);

    std::vector<Tick>& Create(std::vector<Tick>& result, const TextMeasure& measure, const Axe& axis) override;
    double Forward(double x) override { return x; }
    double Inverse(double y) override { return y; }
    // The significant digits of the labels last made.
    int Digits() const { return m_digits; }
    // The amplitude at boundary b: 10 ^ (b × width), negated for the negative half.
    double BoundaryValue(int boundary) const;

private:
    void MakeLabels(std::vector<Tick>& ticks, const TextMeasure& measure, const Axe& axis) const;

    double m_width;
    const DensityBinCounts* m_counts;
    bool m_positive;
    int m_digits = 2;
};

// The abscissa end modes of the graph settings.
enum DensityEndMode : std::int32_t { DensityEndMax = 0, DensityEndAuto = 1, DensityEndUser = 2 };

// One half of the density plot: the classes of one sign, their percentages and the shown range.
class WindowForDensity : public SignalWindowProporcional {
public:
    struct Ends {
        std::int32_t lowerMode = DensityEndMax;
        double lowerValue = 0.0;
        std::int32_t upperMode = DensityEndMax;
        double upperValue = 0.0;
    };

    explicit WindowForDensity(bool isPositive) : positive(isPositive) {}

    // The percentages of the class counts (of `total` samples; 0 samples give 0 %), the class
    // extremes seen, the shown classes by the end modes, the abscissa's range and its labels.
    // `maxPercent` is raised to the largest percentage.
    void Build(const DensityHistogram& histogram, const DensityBinCounts& classCounts, const Ends& ends,
               std::int64_t totalCount, double& maxPercent, const WindowForDensity& other);
    // The abscissa over the shown classes again (ascending, or descending for the negative half).
    void ApplyClassRange();
    bool IsEmpty() const { return !(first < last); }
    bool HasSeen() const { return lowestSeen <= highestSeen; }
    void ResetExtremes();
    double PercentOf(int c) const;
    std::int32_t CountOf(int c) const;
    // The amplitudes bounding class c: (10^(c w), 10^((c+1) w)), or their negatives, low first.
    std::pair<double, double> Bounds(int c) const;
    const AxeValuesCreatorForDensity* Labels() const;

    bool positive = true;
    double width = 0.0;
    int first = 0;
    int last = 0;
    int lowestSeen = INT_MAX;
    int highestSeen = INT_MIN;
    std::int64_t total = 0;
    std::map<int, double> percent;
    const DensityBinCounts* counts = nullptr;
};

// The density plot's mouse and cursor: which half the cursor is in and on which class.
class ViewForDensity : public View {
public:
    ViewForDensity(WindowForDensity& positiveHalf, WindowForDensity& negativeHalf)
        : positive(positiveHalf), negative(negativeHalf), current(&negativeHalf)
    {
    }

    // A press on a class of a shown half selects it.
    void ButtonDown(gui::Point point) override;
    // Into a shown half and within its classes; from below a half's first class into the other half.
    void NormaliseCursor();
    // Steps away from zero amplitude (negative half) or towards it (positive half) and back.
    void StepLeft(int classes);
    void StepRight(int classes);
    bool CanStepLeft() const;
    bool CanStepRight() const;
    // The windows the mouse asks: the shown halves, the negative one first.
    void SetWindows();
    bool InPositive() const { return current == &positive; }

    WindowForDensity& positive;
    WindowForDensity& negative;
    int cursor = 0;
    WindowForDensity* current;
    // Run after a press moved the cursor (the graph redraws).
    std::function<void()> onChange;
};

class CGraphDensity : public CGraphDynamic {
public:
    CGraphDensity();
    ~CGraphDensity() override;

    bool IsCompatibleWith(CGraph* other) override;
    bool CanCursorRight() override;
    bool CanCursorLeft() override;
    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    int GetCursorMax() override;
    int GetCursorMin() override;
    SignalWindow* GetCursorRenderer() override;
    void CursorLeft(int repeatCount) override;
    void CursorRight(int repeatCount) override;
    void ZoomInY() override;
    void ZoomOutY() override;
    void MoveUpY(int step) override;
    void MoveDownY(int step) override;
    void ApplyXWindow() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void BuildCurves() override;
    void DrawCurves() override;

    // The ends of the abscissa from the graph settings.
    static WindowForDensity::Ends EndsOf(const GraphSettings& settings);

    bool rebuild = true;
    WindowForDensity positiveHalf{true};
    WindowForDensity negativeHalf{false};
    ViewForDensity* densityView = nullptr;
    gui::Rect plotArea;
    gui::Rect readoutLine;
    // Whether a damaged histogram was logged (once).
    bool damageLogged = false;

protected:
    DataBufferDensity* DensityBuffer() const;
    void Rebuild();
    void DrawHalf(WindowForDensity& half);
    void DrawCursorReadout();
};

}  // namespace k6120
