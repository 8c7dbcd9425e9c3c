/*
 * Draws two pictures into a device context that the caller supplies: polar plots of the balancing
 * runs, and a result table per plane with a diagram above it. Both classes split the area into one
 * column per plane, draw the columns in turn and keep the texts and positions they used in
 * members, so these describe the last drawing. The result panel first measures label and value
 * widths for all planes and then lays out each table with them. Runs or values that are missing or
 * not finite are never turned into coordinates or numbers.
 */
#include "graphs/BalancingPolarDiagram.hpp"

#include "graphs/Axe.hpp"

#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "utils/GuiResources.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>

// The runs plot and the result panel of the balancing pictures.
namespace k6120 {

namespace {

constexpr gui::COLORREF kPanelsBlack = gui::Rgb(0, 0, 0);
constexpr gui::COLORREF kPanelsWhite = gui::Rgb(255, 255, 255);
constexpr gui::COLORREF kPanelsRed = gui::Rgb(255, 0, 0);
constexpr gui::UINT kPanelsCentredLine = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX;
constexpr int kGap = 5;
constexpr int kRunDot = 4;
// Ring steps of the runs plot: four rings of a round step.
constexpr double kRingSteps[] = {1, 2, 2.5, 5, 10};

const gui::Font& PanelsNormalFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG); }
const gui::Font& HeadingFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG_BOLD); }
const gui::Font& ValueFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_LARGE_VALUE); }

// The marker for a missing value, NaN and infinity all give the same placeholder text, so the
// formatter gets finite numbers only.
std::wstring ValueText(double value)
{
    return IsNoValue(value) || !std::isfinite(value) ? std::wstring(InvalidValueText) : FormatNumber(value, 3, true);
}

std::wstring Bracketed(const std::wstring& unit) { return L"[" + unit + L"]"; }

// Both parts must be usable: one bad part would spoil the largest amplitude and the position of
// the point.
bool ValidRun(std::complex<double> v)
{
    return !IsNoValue(v.real()) && !IsNoValue(v.imag()) && std::isfinite(v.real()) && std::isfinite(v.imag());
}

}  // namespace

// ---- runs plot ------------------------------------------------------------------------------------------

BalancingRunsPlot::BalancingRunsPlot(gui::Dc& dc, std::vector<BalancingPlaneData> planes, BalancingSettings settings)
    : m_dc(dc), m_planes(std::move(planes)), m_settings(std::move(settings))
{
    m_context.Attach(dc);
}

// The titles are cleared here and not per plane, so that they add up over the columns. Points,
// labels and lines are cleared for each plane, so after two planes they describe the second one.
void BalancingRunsPlot::DrawAllPlanes(const gui::Rect& area)
{
    m_dc.FillRect(area, gui::Brush::Solid(kPanelsWhite));
    m_titles.clear();
    m_titleRects.clear();
    const int count = static_cast<int>(m_planes.size());
    const std::vector<gui::Rect> columns = BalancingPlaneColumns(area, count);
    for (int i = 0; i < count; ++i) {
        DrawPlanePlot(i, columns[static_cast<std::size_t>(i)], count > 1);
    }
}

void BalancingRunsPlot::DrawPlane(int plane, const gui::Rect& area)
{
    // An index outside the planes draws nothing. Unlike DrawAllPlanes, this neither fills the
    // background nor clears the titles; the caller's area is used as it is.
    if (plane < 0 || plane >= static_cast<int>(m_planes.size())) {
        return;
    }
    DrawPlanePlot(plane, area, false);
}

void BalancingRunsPlot::DrawPlanePlot(int plane, const gui::Rect& area, bool withTitle)
{
    m_points.clear();
    m_labels.clear();
    m_lines.clear();
    m_dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect plot = area;
    if (withTitle) {
        m_dc.Select(HeadingFont());
        m_dc.SetTextColor(kPanelsBlack);
        wchar_t title[128];
        std::swprintf(title, 128, L"%ls %lc", texts::Balancer.Plane.c_str(), static_cast<wint_t>(L'A' + plane));
        const int height = GetTextHeight(m_dc);
        gui::Rect r{area.left, area.top + kGap, area.right, area.top + kGap + height};
        m_dc.DrawText(title, r, kPanelsCentredLine);
        m_titles.push_back(title);
        m_titleRects.push_back({area.left, area.top + kGap, area.right, area.top + kGap + height});
        plot.top = area.top + kGap + height + kGap;
    }

    const std::vector<std::complex<double>>& runs = m_planes[static_cast<std::size_t>(plane)].runs;
    // A zero, negative, NaN or infinite factor falls back to 1, so the amplitudes stay drawable.
    // The same factor scales the search for the largest run and the points below; they must agree
    // or points could leave the dial.
    const double factor = m_settings.amplitudeFactor > 0 && std::isfinite(m_settings.amplitudeFactor)
                              ? m_settings.amplitudeFactor
                              : 1.0;
    double largest = 0;
    for (const std::complex<double>& v : runs) {
        if (ValidRun(v)) {
            largest = std::max(largest, std::abs(v) * factor);
        }
    }
    // The title may have left the heading font selected. The text height and the label margin are
    // taken from the context, so the ring label font has to be selected first.
    m_dc.Select(PanelsNormalFont());
    const int textHeight = GetTextHeight(m_dc);
    PolarPainter dial;
    const int margin = dial.LabelClearance(m_dc) / 2;
    // The scale is four times a round ring step. With a largest amplitude of 7 a ring needs at
    // least 1.75; a step of 2 gives a full scale of 8. Without a valid run, or with runs of zero
    // only, 1.0 keeps the scale above zero.
    const double fullScale = largest > 0 ? 4 * NiceCeil(largest / 4, kRingSteps, 5) : 1.0;
    // The top keeps a line for the amplitude unit above the circle.
    dial.Layout(plot, fullScale, margin, 0, 0, textHeight, textHeight * 3 / 2 + kGap, false);
    const BalancingDialOrientation o = BalancingOrientation(m_settings.direction, m_settings.look);
    dial.SetClockwise(o.clockwise);
    dial.SetRotation(o.zeroDegrees);
    dial.DrawGrid(m_dc);
    dial.DrawRingLabels(m_dc);
    m_dc.SetBkMode(gui::TRANSPARENT);
    if (!m_settings.amplitudeUnit.empty()) {
        dial.DrawCaption(m_dc, Bracketed(m_settings.amplitudeUnit));
    }

    m_dc.Select(gui::Pen::Solid(kPanelsRed, 1));
    m_dc.Select(gui::Brush::Solid(kPanelsRed));
    m_dc.Select(PanelsNormalFont());
    m_dc.SetTextColor(kPanelsRed);
    // With this alignment the given position is the lower right corner of the text, so a label
    // ends at the upper left corner of its dot and does not cover it. The old alignment is put
    // back after the loop.
    const gui::UINT oldAlign = m_dc.SetTextAlign(gui::TA_BOTTOM | gui::TA_RIGHT);
    for (int m = 0; m < static_cast<int>(runs.size()); ++m) {
        const std::complex<double> v = runs[static_cast<std::size_t>(m)];
        // A run without a result keeps its place in the numbering but is not drawn.
        const gui::Point p = ValidRun(v) ? dial.PointOfValue(v.real() * factor, v.imag() * factor) : gui::Point{};
        // An invalid run also gets an entry, a default point, so that the index in m_points and
        // m_labels equals the run number. The line start below is looked up by that number.
        m_points.push_back(p);
        m_labels.push_back(BalancingRunLabel(m, m_settings.trialRuns, m_settings.trialPlanes));
        if (!ValidRun(v)) {
            continue;
        }
        const std::optional<int> from = BalancingRunLineStart(m, m_settings.trialRuns);
        // The start must be a run already handled, because m_points reaches only up to run m. Its
        // validity is tested too, since an invalid run holds a default point and the line would
        // begin there.
        if (from && ValidRun(runs[static_cast<std::size_t>(*from)])) {
            const gui::Point start = m_points[static_cast<std::size_t>(*from)];
            m_dc.MoveTo(start);
            m_dc.LineTo(p);
            m_lines.emplace_back(start, p);
        }
        m_dc.Ellipse({p.x - kRunDot, p.y - kRunDot, p.x + kRunDot, p.y + kRunDot});
        m_dc.TextOut(p.x - kRunDot, p.y - kRunDot, m_labels.back());
    }
    m_dc.SetTextAlign(oldAlign);
}

// ---- result panel ----------------------------------------------------------------------------------------

BalancingResultPanel::BalancingResultPanel(gui::Dc& dc, BalancingSettings settings)
    : m_dc(dc), m_settings(std::move(settings))
{
    m_context.Attach(dc);
}

void BalancingResultPanel::SetSymbols(PolarPainter::PlayPicture weight, PolarPainter::PlayPicture trialWeight)
{
    // The pictures are kept and handed to the diagram of each plane while drawing, so a change
    // shows at the next Draw.
    m_weight = std::move(weight);
    m_trialWeight = std::move(trialWeight);
}

void BalancingResultPanel::Draw(const gui::Rect& area, std::span<const BalancingPlaneResult> result)
{
    m_dc.FillRect(area, gui::Brush::Solid(kPanelsWhite));
    m_titles.clear();
    m_planeAreas.clear();
    m_rows.clear();
    m_spokes.clear();

    m_dc.Select(PanelsNormalFont());
    const texts::BalancerSection& b = texts::Balancer;
    // The widest of these texts sets the label column, including labels the tables below do not
    // use. The eights reserve room for a number behind the label.
    const std::wstring labels[] = {b.Ampl + L" 8888",         b.Phase + L" 8888",
                                   b.Speed + L" 8888",        b.DFA + L" 8888",
                                   b.DFP + L" 8888",          texts::Common.Mass + L" 8",
                                   b.Angle + L" 8",           b.Component + L" 8",
                                   b.Effect,                  b.InitUnbalance,
                                   b.ResUnbalance,            b.InitQuality,
                                   b.ResQuality};
    m_labelWidth = 0;
    for (const std::wstring& label : labels) {
        m_labelWidth = std::max(m_labelWidth, DrawTextMeasure(m_dc, label + L":").cx);
    }
    // The value font must be selected before both measurements: the sample text gives the column
    // width, and the font's height gives the row height for every row, including its smaller label
    // and unit.
    m_dc.Select(ValueFont());
    m_valueWidth = DrawTextMeasure(m_dc, L"+88.8e+88").cx;
    m_rowHeight = GetTextHeight(m_dc);

    // Results after the second are ignored. An empty result leaves the white area and empty lists.
    const int planes = std::min<int>(static_cast<int>(result.size()), 2);
    const std::vector<gui::Rect> halves = BalancingPlaneColumns(area, planes);
    for (int i = 0; i < planes; ++i) {
        DrawPlaneTable(halves[static_cast<std::size_t>(i)], i, result[static_cast<std::size_t>(i)]);
    }
}

void BalancingResultPanel::DrawPlaneTable(const gui::Rect& area, int plane, const BalancingPlaneResult& result)
{
    // Needs the widths and the row height measured by Draw. Each call adds one entry to the areas,
    // titles, rows and spoke counts, so the same index means the same plane in all four lists.
    m_planeAreas.push_back(area);
    m_dc.SetBkMode(gui::TRANSPARENT);
    m_dc.SetTextColor(kPanelsBlack);
    m_dc.Select(HeadingFont());
    wchar_t title[128];
    // Planes are numbered here, index 0 giving 1, while the runs plot gives them letters, index 0
    // giving A.
    std::swprintf(title, 128, L"%ls %d", texts::Balancer.Plane.c_str(), plane + 1);
    const int titleHeight = GetTextHeight(m_dc);
    gui::Rect titleRect{area.left, area.top + kGap, area.right, area.top + kGap + titleHeight};
    m_dc.DrawText(title, titleRect, kPanelsCentredLine);
    m_titles.push_back(title);

    const int mode = BalancingPlaneMode(plane, m_settings.jobMode, m_settings.plane2Mode);
    std::vector<Row> rows;
    const std::wstring massUnit = Bracketed(m_settings.massUnit);
    // Modes up to 2 show one correction as angle and mass; higher modes show it split over two
    // numbered components, each with its own mass.
    if (mode <= 2) {
        rows.push_back({texts::Balancer.Angle + L":", ValueText(result.angle), L"[\u00b0]", {}});
        rows.push_back({texts::Common.Mass + L":", ValueText(result.mass), massUnit, {}});
    } else {
        // Component numbers start at 1, so 0 or less means there is none and shows the
        // placeholder.
        const auto component = [](int n) { return n > 0 ? std::to_wstring(n) : std::wstring(InvalidValueText); };
        rows.push_back({texts::Common.Mass + L" 1:", ValueText(result.mass1), massUnit, {}});
        rows.push_back({texts::Balancer.Component + L" 1:", component(result.component1), L"", {}});
        rows.push_back({texts::Common.Mass + L" 2:", ValueText(result.mass2), massUnit, {}});
        rows.push_back({texts::Balancer.Component + L" 2:", component(result.component2), L"", {}});
    }
    // Rows count from the bottom: the first row shown is row 5 from the bottom.
    const int labelLeft = area.left + kGap;
    const int valueLeft = labelLeft + m_labelWidth;
    const int unitLeft = valueLeft + m_valueWidth + kGap;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int fromBottom = 5 - static_cast<int>(i);
        // With a bottom edge of 300 and rows of 20, row 0 spans 200 to 220 and row 3 spans 260 to
        // 280. Five rows are reserved whatever the mode, so the diagram above ends at 200 in each
        // case.
        const int bottom = area.bottom - (fromBottom - 1) * m_rowHeight;
        Row& row = rows[i];
        row.rect = {labelLeft, bottom - m_rowHeight, area.right, bottom};
        m_dc.Select(PanelsNormalFont());
        gui::Rect r{labelLeft, row.rect.top, valueLeft, bottom};
        m_dc.DrawText(row.label, r, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        m_dc.Select(ValueFont());
        r = {valueLeft, row.rect.top, valueLeft + m_valueWidth, bottom};
        m_dc.DrawText(row.value, r, gui::DT_RIGHT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        m_dc.Select(PanelsNormalFont());
        r = {unitLeft, row.rect.top, area.right, bottom};
        m_dc.DrawText(row.unit, r, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    // Stored after the loop, because the loop fills in the rectangle of each row.
    m_rows.push_back(std::move(rows));

    const gui::Rect diagramArea{area.left, titleRect.bottom, area.right, area.bottom - 5 * m_rowHeight};
    if (diagramArea.IsEmpty()) {
        // Too little height leaves no room for a diagram. The 0 keeps the list of spoke counts in
        // step with the planes.
        m_spokes.push_back(0);
        return;
    }
    BalancingPolarDiagram diagram(m_dc);
    diagram.SetSymbols(m_weight, m_trialWeight);
    if (mode <= 2) {
        diagram.DrawVectorWithArc(diagramArea, result.correction, m_settings.direction, m_settings.look,
                                  result.trialPositionAngle, result.slidingArc);
    } else {
        diagram.DrawComponents(diagramArea, mode, result.component1, result.component2, m_settings.direction,
                               m_settings.look, result.trialPositionAngle);
    }
    m_spokes.push_back(diagram.SpokeCount());
}

}  // namespace k6120
