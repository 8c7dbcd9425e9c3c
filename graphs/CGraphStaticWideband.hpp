#pragma once

#include "expr/LimitsChecker.hpp"
#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphStatic.hpp"
#include "graphs/TextGrid.hpp"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

// The overall-value graph (overall, speed, envelope overall, dc, Smax, sound levels, temperature):
// the newest value as a large number with its alarm range, its distance from the point's limit and
// reference and the reading's min/max; or the values over time with the alarm-limit lines, the
// reference line, the history cursor and a statistics table. The buffer and its reference are not
// owned; the limits checker and the alarm definitions it points into are.
namespace k6120 {

class Reference;

// ---- numbers and texts ---------------------------------------------------------------------------------

// (v - x) × 100 / x; the no-value marker when x is 0 or either is the no-value marker.
double PercentFrom(double v, double x);
// " [L…%, R…%]" from the shown value and the shown limit and reference: a part only for a limit
// (reference) that holds a value other than 0; empty, without brackets, when there is no part.
std::wstring BuildPercentText(double v, double limitShown, double referenceShown);

// The value axis's unit text: "dB" on a decibel scale; a sound level adds its detection
// (amplitude type) to the unit; else the unit.
std::wstring OverallUnitText(const std::wstring& unit, bool soundLevel, int unitsType, AxeMetrics scale);

// A decibel level made linear: 10^(dB / 20) × scale.
double LinearFromDecibels(double decibels, double scale);

// The statistics of the valid values of a trend (no-value entries are left out): their count, mean,
// mean absolute deviation (sum of |x - mean| / n), maximum and minimum.
struct TrendStatistics {
    int n = 0;
    double mean = 0.0;
    double meanAbsoluteDeviation = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
};
TrendStatistics ComputeTrendStatistics(std::span<const double> values);
// x / |mean| × 100 as "…%", or "-" when the mean is 0 (no ratio to show).
std::wstring StatisticsPercentText(double x, double mean);
// The 6 × 3 table: labels "n", "EX", σ, "Xmax", "Xmin", "Xmax-Xmin"; the values through `shown`
// (the value axis's transform); the percentages of the raw values.
void FillStatisticsTable(TextGrid& grid, const TrendStatistics& s, const gui::Font* font,
                         const std::function<double(double)>& shown);

// Colours the trend's points by alarm range and gives the limit lines, from a limits checker.
class LimitsTrendClassifier : public SignalWindow2D::TrendClassifier {
public:
    // The checker is not owned; none: no lines and the curve's own brush.
    void SetChecker(const LimitsChecker* checker, const ColourStyle* fallback);
    std::vector<std::pair<double, const ColourStyle*>> Limits() const override;
    const gui::Brush& StateBrush(double y, double extra) const override;

private:
    const ColourStyle& StyleOf(const AlarmDefinition* definition) const;

    const LimitsChecker* m_checker = nullptr;
    const ColourStyle* m_fallback = nullptr;
    mutable std::map<std::uint32_t, ColourStyle> m_styles;
};

class CGraphStaticWideband : public CGraphStatic {
public:
    CGraphStaticWideband();
    ~CGraphStaticWideband() override;

    bool HasProperties() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    bool SupportsLimits() override;
    bool HasExtraProperty() override;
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
    // The value text and `percentText` of the current value.
    virtual void UpdateValueTexts();

    // The current value of the buffer and the reading's minimum and maximum (no value without).
    double CurrentValue() const;
    double ReadingMinimum() const;
    double ReadingMaximum() const;
    // Whether the current block's status marks an invalid reading (bits 0x1, 0x2, 0x10).
    bool CurrentBlockInvalid() const;

    // ---- fields ------------------------------------------------------------------------------------
    bool hasUnitAxis = false;
    bool isSoundLevel = false;
    // Set by the route app's screens: the legend of limit and reference is always shown there.
    bool routeApp = false;
    std::wstring valueText;
    std::wstring percentText;
    SignalWindowProporcional renderer;
    AxeFeedbackOrdinate ordinateFeedback;
    double exactCursorValue = DBL_MAX;
    double shownCursorValue = DBL_MAX;
    TextGrid statisticsTable;
    const Reference* reference = nullptr;
    double referenceValue = DBL_MAX;
    double referenceShown = DBL_MAX;
    double limitShown = DBL_MAX;
    // The point's measurement number in the limits document.
    int limitNumber = 0;
    // The alarm definitions the checker's ranges point into: declared before the checker so that
    // the checker goes first.
    AlarmDefinitionCache alarmDefinitions;
    std::unique_ptr<LimitsChecker> limitsChecker;
    AlarmRange alarmRange;
    LimitsTrendClassifier alarmClassifier;

protected:
    void DrawValueView();
    void DrawTrendCurves();
    // The legend rows of limit and reference.
    void BuildLegend();
    void ConfigureValueAxis();
};

}  // namespace k6120
