#pragma once

#include "platform/gui/Dc.hpp"
#include "utils/PolarPainter.hpp"

#include <complex>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The pictures of balancing: polar diagrams of unbalance and correction vectors, the polar plot of
// the measured runs of each plane and the per-plane result table. They draw into any device context
// and take plain data of their own that the balancing screens fill; the symbol pictures are
// borrowed through hooks. User-interface thread, or a report writer's thread on its own context.
namespace k6120 {

// ---- data the balancing screens hand over ---------------------------------------------------------

struct BalancingPlaneData {
    // Run 0 is the initial run, then the trial runs, then the correction runs.
    std::vector<std::complex<double>> runs;
};

struct BalancingPlaneResult {
    double angle = 1.7976931348623157e308;
    double mass = 1.7976931348623157e308;
    // Split correction: the two masses and component numbers (0 = none).
    double mass1 = 1.7976931348623157e308;
    double mass2 = 1.7976931348623157e308;
    int component1 = 0;
    int component2 = 0;
    // The correction vector shown in the plane's diagram.
    std::complex<double> correction;
    // Whether the plane asks for the sliding-block arc.
    bool slidingArc = false;
    double trialPositionAngle = 0;
};

struct BalancingSettings {
    int trialRuns = 1;
    // The plane (0-based) of each trial run; a missing entry counts as plane 0.
    std::vector<int> trialPlanes;
    // The job's correction mode; plane 2's own setting: 0 = the job's, 1 = mode 0, other = that mode.
    int jobMode = 0;
    int plane2Mode = 0;
    std::wstring amplitudeUnit;
    std::wstring massUnit;
    double amplitudeFactor = 1.0;
    int direction = 0;
    bool look = false;
};

// ---- geometry and texts, free of any context -------------------------------------------------------

// How the dial runs for the job's angle settings.
struct BalancingDialOrientation {
    bool clockwise = false;
    double zeroDegrees = 90;
};
BalancingDialOrientation BalancingOrientation(int direction, bool look);

// "IR", "TR", "TR%d" (trial run's plane + 1, with more than one trial run), "CR%d".
std::wstring BalancingRunLabel(int run, int trialRuns, std::span<const int> trialPlanes);
// The run whose point a run's line starts from; none for the initial run.
std::optional<int> BalancingRunLineStart(int run, int trialRuns);
// Spokes are drawn for at most 60 components; ticks every count / 20 + 1 components.
bool BalancingShowsSpokes(int componentCount);
int BalancingComponentTickStep(int componentCount);
// The correction mode of a plane (0 or 1).
int BalancingPlaneMode(int plane, int jobMode, int plane2Mode);
// Equal columns of the area, one per plane (none for a count below 1).
std::vector<gui::Rect> BalancingPlaneColumns(const gui::Rect& area, int planeCount);
// Moves the label's angle in 5° steps away from the symbol while the label's rectangle at the
// angle overlaps it, at most 10 times; answers the angle to draw at.
double BalancingArcLabelAngle(double arcAngle, const gui::Rect& symbol,
                              const std::function<gui::Rect(double degrees)>& labelRectAt);

// ---- drawers ----------------------------------------------------------------------------------------

// Remembers what was selected in the target context and puts it back.
class BalancingDrawContext {
public:
    BalancingDrawContext() = default;
    ~BalancingDrawContext() { Restore(); }
    BalancingDrawContext(const BalancingDrawContext&) = delete;
    BalancingDrawContext& operator=(const BalancingDrawContext&) = delete;

    void Attach(gui::Dc& dc);
    void Restore();
    gui::Dc* Target() const { return m_dc; }

private:
    gui::Dc* m_dc = nullptr;
    gui::Pen m_pen;
    gui::Brush m_brush;
    gui::Font m_font;
    int m_bkMode = 0;
};

class BalancingPolarDiagram {
public:
    using PlayPicture = PolarPainter::PlayPicture;

    explicit BalancingPolarDiagram(gui::Dc& dc);
    // The weight and trial weight symbols; unset: nothing is drawn at a vector's tip.
    void SetSymbols(PlayPicture weight, PlayPicture trialWeight);

    void Begin(const gui::Rect& area, int direction, bool look);
    void DrawFrame();
    void DrawLegend(double trialPositionAngle);
    void DrawTicks(int stepDegrees);
    // Magnitudes are on the dial's scale of 0 to 100 (larger ones end at the vector radius).
    void DrawVector(std::complex<double> vector, bool trial);
    void DrawVectors(const gui::Rect& area, std::span<const std::complex<double>> vectors, int direction, bool look);
    void DrawTwoVectors(const gui::Rect& area, std::complex<double> a, std::complex<double> b, int direction, bool look,
                        double trialPositionAngle);
    void DrawComponents(const gui::Rect& area, int count, int a, int b, int direction, bool look,
                        double trialPositionAngle);
    void DrawComponentFrame(int count);
    void DrawVectorWithArc(const gui::Rect& area, std::complex<double> vector, int direction, bool look,
                           double trialPositionAngle, bool withArc);

    // ---- what the last drawing laid out --------------------------------------------------------------
    const PolarPainter& Dial() const { return m_dial; }
    int VectorRadius() const { return m_vectorRadius; }
    int InnerRadius() const { return m_innerRadius; }
    int TickRadius() const { return m_tickRadius; }
    int LabelRadius() const { return m_labelRadius; }
    int SpokeCount() const { return m_spokes; }
    int TickStep() const { return m_tickStep; }
    const gui::Rect& SymbolRect() const { return m_symbolRect; }
    const gui::Rect& ArcLabelRect() const { return m_arcLabelRect; }
    double ArcLabelAngle() const { return m_arcLabelAngle; }
    const std::vector<gui::Rect>& Reserved() const { return m_reserved; }

private:
    gui::Rect SymbolAt(int radius, double degrees, bool trial);
    // "mass.emf" and "mass-t.emf" of the pictures' "balancer" folder, for symbols not set by hooks.
    void LoadSymbols();

    BalancingDrawContext m_context;
    gui::Dc& m_dc;
    PolarPainter m_dial;
    PlayPicture m_weight;
    PlayPicture m_trialWeight;
    bool m_symbolsLoaded = false;
    gui::Rect m_area;
    int m_direction = 0;
    bool m_look = false;
    int m_labelWidth = 0;
    int m_textHeight = 0;
    int m_tickHalf = 0;
    int m_symbolOffset = 0;
    int m_tickRadius = 0;
    int m_outerRadius = 0;
    int m_innerRadius = 0;
    int m_labelRadius = 0;
    int m_vectorRadius = 0;
    int m_spokes = 0;
    int m_tickStep = 0;
    gui::Rect m_symbolRect;
    gui::Rect m_arcLabelRect;
    double m_arcLabelAngle = 0;
    std::vector<gui::Rect> m_reserved;
};

class BalancingRunsPlot {
public:
    BalancingRunsPlot(gui::Dc& dc, std::vector<BalancingPlaneData> planes, BalancingSettings settings);
    void DrawAllPlanes(const gui::Rect& area);
    void DrawPlane(int plane, const gui::Rect& area);

    // Where the last plane's runs landed, and their labels.
    const std::vector<gui::Point>& RunPoints() const { return m_points; }
    const std::vector<std::wstring>& RunLabels() const { return m_labels; }
    // The line segments drawn between runs (from, to).
    const std::vector<std::pair<gui::Point, gui::Point>>& RunLines() const { return m_lines; }
    const std::vector<std::wstring>& Titles() const { return m_titles; }
    const std::vector<gui::Rect>& TitleRects() const { return m_titleRects; }

private:
    void DrawPlanePlot(int plane, const gui::Rect& area, bool withTitle);

    BalancingDrawContext m_context;
    gui::Dc& m_dc;
    std::vector<BalancingPlaneData> m_planes;
    BalancingSettings m_settings;
    std::vector<gui::Point> m_points;
    std::vector<std::wstring> m_labels;
    std::vector<std::pair<gui::Point, gui::Point>> m_lines;
    std::vector<std::wstring> m_titles;
    std::vector<gui::Rect> m_titleRects;
};

class BalancingResultPanel {
public:
    BalancingResultPanel(gui::Dc& dc, BalancingSettings settings);
    void SetSymbols(PolarPainter::PlayPicture weight, PolarPainter::PlayPicture trialWeight);
    // One or two plane tables (more planes than two are not shown).
    void Draw(const gui::Rect& area, std::span<const BalancingPlaneResult> result);

    struct Row {
        std::wstring label;
        std::wstring value;
        std::wstring unit;
        gui::Rect rect;
    };
    // What the last drawing showed, per plane.
    const std::vector<std::wstring>& Titles() const { return m_titles; }
    const std::vector<gui::Rect>& PlaneAreas() const { return m_planeAreas; }
    const std::vector<std::vector<Row>>& Rows() const { return m_rows; }
    const std::vector<int>& SpokeCounts() const { return m_spokes; }

private:
    void DrawPlaneTable(const gui::Rect& area, int plane, const BalancingPlaneResult& result);

    BalancingDrawContext m_context;
    gui::Dc& m_dc;
    BalancingSettings m_settings;
    PolarPainter::PlayPicture m_weight;
    PolarPainter::PlayPicture m_trialWeight;
    int m_labelWidth = 0;
    int m_valueWidth = 0;
    int m_rowHeight = 0;
    std::vector<std::wstring> m_titles;
    std::vector<gui::Rect> m_planeAreas;
    std::vector<std::vector<Row>> m_rows;
    std::vector<int> m_spokes;
};

}  // namespace k6120
