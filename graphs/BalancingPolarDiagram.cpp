/*
 * Lays out and draws the polar dials used in balancing, along with the small rules for run labels,
 * line starts, tick steps and plane columns. A drawing starts with Begin, which clears the
 * previous results and computes the radii that the other drawing methods read. The frame and
 * legend follow, then ticks with their labels, and vectors or component symbols last. The legend
 * goes before the labels because the rectangles it reserves are handed to the label drawing. The
 * constructor saves the context's drawing state, which is put back when the diagram is destroyed.
 */
#include "graphs/BalancingPolarDiagram.hpp"

#include "graphs/GraphHelpers.hpp"

#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "utils/DrawHelpers.hpp"
#include "utils/GuiResources.hpp"
#include "utils/ProgramPaths.hpp"
#include "platform/WideText.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace k6120 {

namespace {

constexpr gui::COLORREF kBlack = gui::Rgb(0, 0, 0);
constexpr gui::COLORREF kWhite = gui::Rgb(255, 255, 255);
constexpr gui::COLORREF kRed = gui::Rgb(255, 0, 0);
// Vertical centring in DrawText works only together with the single-line flag; the no-prefix flag
// keeps an ampersand in a text from turning into an underline.
constexpr gui::UINT kCentredLine = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX;
// The magnitude that reaches the full vector radius; larger ones are cut to it.
constexpr double kDialScale = 100.0;
// A sliding-block arc label is moved at most this often, by this many degrees each time.
constexpr int kArcLabelTries = 10;
constexpr double kArcLabelStep = 5.0;

const gui::Font& NormalFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG); }
const gui::Font& SmallFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_SMALL); }

bool Overlap(const gui::Rect& a, const gui::Rect& b) { return !gui::Intersect(a, b).IsEmpty(); }

// The result lies between -180 and 180, so a vector pointing along the negative imaginary axis
// gives -90, not 270.
double Degrees(std::complex<double> v) { return std::arg(v) * 180.0 / 3.14159265358979323846; }

}  // namespace

// ---- geometry and texts -----------------------------------------------------------------------------

BalancingDialOrientation BalancingOrientation(int direction, bool look)
{
    if (direction == 2) {
        return {false, 90};
    }
    const bool clockwise = (look && direction == 1) || (!look && direction == 0);
    return {clockwise, clockwise ? -90.0 : 90.0};
}

// Run numbers count through all three kinds in one sequence. With two trial runs on planes 0 and
// 1, run 2 is "TR2" and run 3 is "CR1".
std::wstring BalancingRunLabel(int run, int trialRuns, std::span<const int> trialPlanes)
{
    if (run <= 0) {
        return L"IR";
    }
    if (run <= trialRuns) {
        if (trialRuns == 1) {
            return L"TR";
        }
        const std::size_t i = static_cast<std::size_t>(run - 1);
        const int plane = i < trialPlanes.size() ? trialPlanes[i] : 0;
        return L"TR" + std::to_wstring(plane + 1);
    }
    return L"CR" + std::to_wstring(run - trialRuns);
}

std::optional<int> BalancingRunLineStart(int run, int trialRuns)
{
    if (run <= 0) {
        return std::nullopt;
    }
    // Trial runs and the first correction run are measured against the initial run; later
    // corrections continue from the run before.
    return run <= trialRuns + 1 ? 0 : run - 1;
}

bool BalancingShowsSpokes(int componentCount) { return componentCount <= 60; }

// Keeps the number of ticks near 20 at most: 19 components give step 1, 20 give step 2 and 45 give
// step 3.
int BalancingComponentTickStep(int componentCount) { return std::max(componentCount, 0) / 20 + 1; }

int BalancingPlaneMode(int plane, int jobMode, int plane2Mode)
{
    if (plane == 0 || plane2Mode == 0) {
        return jobMode;
    }
    return plane2Mode == 1 ? 0 : plane2Mode;
}

std::vector<gui::Rect> BalancingPlaneColumns(const gui::Rect& area, int planeCount)
{
    std::vector<gui::Rect> columns;
    for (int i = 0; i < planeCount; ++i) {
        // Multiplying before dividing spreads the rounding remainder and makes each column end
        // exactly where the next begins: a width of 100 in three columns has edges at 0, 33, 66
        // and 100.
        const int left = area.left + area.Width() * i / planeCount;
        const int right = area.left + area.Width() * (i + 1) / planeCount;
        columns.push_back({left, area.top, right, area.bottom});
    }
    return columns;
}

double BalancingArcLabelAngle(double arcAngle, const gui::Rect& symbol,
                              const std::function<gui::Rect(double degrees)>& labelRectAt)
{
    // The symbol sits at the far end of the arc, so the label moves from the middle back towards
    // zero and, if need be, past it. For an arc of 20 the angles tried are 10, 5, 0, -5 and so on;
    // after the last move the angle is used even if the overlap remains.
    const double step = arcAngle >= 0 ? -kArcLabelStep : kArcLabelStep;
    double angle = arcAngle / 2;
    for (int i = 0; i < kArcLabelTries && Overlap(labelRectAt(angle), symbol); ++i) {
        angle += step;
    }
    return angle;
}

// ---- context ------------------------------------------------------------------------------------------

void BalancingDrawContext::Attach(gui::Dc& dc)
{
    Restore();
    m_dc = &dc;
    m_pen = dc.GetPen();
    m_brush = dc.GetBrush();
    m_font = dc.GetFont();
    m_bkMode = dc.SetBkMode(gui::TRANSPARENT);
}

void BalancingDrawContext::Restore()
{
    if (m_dc == nullptr) {
        return;
    }
    m_dc->Select(m_pen);
    m_dc->Select(m_brush);
    m_dc->Select(m_font);
    m_dc->SetBkMode(m_bkMode);
    // A null target marks the state as given back, which makes a second call, such as the one from
    // the destructor, do nothing.
    m_dc = nullptr;
}

// ---- polar diagram --------------------------------------------------------------------------------------

BalancingPolarDiagram::BalancingPolarDiagram(gui::Dc& dc) : m_dc(dc) { m_context.Attach(dc); }

// Symbols set before the first Begin take precedence, because loading from the picture folder
// fills only the hooks that are still empty.
void BalancingPolarDiagram::SetSymbols(PlayPicture weight, PlayPicture trialWeight)
{
    m_weight = std::move(weight);
    m_trialWeight = std::move(trialWeight);
}

// Prepares a new drawing in the area. The font has to be selected before the measuring below,
// since the label width and text height come from the context's current font, and the layout in
// turn depends on both.
void BalancingPolarDiagram::Begin(const gui::Rect& area, int direction, bool look)
{
    m_area = area;
    m_direction = direction;
    m_look = look;
    m_reserved.clear();
    m_spokes = 0;
    m_tickStep = 0;
    m_symbolRect = {};
    m_arcLabelRect = {};
    m_dc.FillRect(area, gui::Brush::Solid(kWhite));
    m_dc.Select(NormalFont());
    m_dc.Select(gui::Pen::Solid(kBlack, 1));
    m_dc.Select(gui::Brush::Solid(kWhite));
    m_dc.SetTextColor(kBlack);
    m_dc.SetBkColor(kWhite);
    m_dc.SetBkMode(gui::OPAQUE);

    m_labelWidth = m_dial.LabelClearance(m_dc);
    m_textHeight = GetTextHeight(m_dc);
    // Half the height of a small digit serves as the half length of a tick, so ticks grow with the
    // font.
    m_tickHalf = DrawTextMeasureWithFont(SmallFont(), L"8").cy / 2;

    // The labels sit outside the circle, so the top needs the label room as well as the two text
    // lines there; otherwise "0°" would run into a title above the diagram.
    const int top = std::max(2 * m_textHeight, m_labelWidth);
    m_dial.Layout(area, kDialScale, 0, m_labelWidth, m_labelWidth, top, m_labelWidth + m_textHeight, false);
    // Rotation and sense have to be set before anything is placed by angle, as the dial turns
    // degrees into points with them.
    const BalancingDialOrientation o = BalancingOrientation(direction, look);
    m_dial.SetClockwise(o.clockwise);
    m_dial.SetRotation(o.zeroDegrees);

    const int radius = m_dial.Radius();
    m_symbolOffset = m_textHeight / 2;
    // Ticks straddle the circle; the labels are centred half a label's diagonal beyond the ticks.
    m_tickRadius = radius;
    m_outerRadius = radius;
    m_innerRadius = radius / 10;
    m_labelRadius = radius + m_tickHalf + m_labelWidth / 2;
    // The symbol is a square centred on the vector's tip, so its corners reach half a diagonal
    // beyond it. With a text height of 16 that is 12 after rounding up, plus 2 pixels for the
    // circle's line: a radius of 200 leaves 186. Very small areas stop at 0.
    m_vectorRadius = std::max(0, radius - static_cast<int>(std::ceil(std::sqrt(2.0) * m_textHeight / 2)) - 2);
    LoadSymbols();
}

void BalancingPolarDiagram::LoadSymbols()
{
    if (m_symbolsLoaded) {
        return;
    }
    // Set before the attempt, so a missing folder or picture is not looked for again at each
    // Begin.
    m_symbolsLoaded = true;
    const std::wstring& pictures = GetPaths().programPicturesFolder;
    if (pictures.empty()) {
        return;
    }
    const std::wstring folder = JoinFolder(pictures, L"balancer");
    // Only pictures the widget layer reads load; a symbol that does not load is left out.
    const auto load = [&](const wchar_t* name, PlayPicture& target) {
        if (target) {
            return;
        }
        auto picture = std::make_shared<EnhMetafile>();
        if (picture->Load(JoinFolder(folder, name))) {
            // The hook shares ownership of the metafile, which keeps it alive as long as any copy
            // of the hook exists.
            target = [picture](gui::Dc& dc, const gui::Rect& r) { return picture->Play(dc, r) != 0; };
            return;
        }
        // The shipped symbols are PNG pictures beside the metafiles' names.
        std::wstring png = name;
        // Swaps the last four characters, so the names passed in must end in a dot and three
        // letters.
        png.replace(png.size() - 4, 4, L".png");
        const gui::Bitmap bitmap = gui::Bitmap::LoadPicture(platform::WideToUtf8(JoinFolder(folder, png)));
        if (!bitmap.IsNull()) {
            target = [bitmap](gui::Dc& dc, const gui::Rect& r) {
                dc.AlphaBlend(r, bitmap, {0, 0, bitmap.Width(), bitmap.Height()}, 255);
                return true;
            };
        }
    };
    load(L"mass.emf", m_weight);
    load(L"mass-t.emf", m_trialWeight);
}

void BalancingPolarDiagram::DrawFrame()
{
    const gui::Pen old = m_dc.Select(gui::Pen::Solid(m_dc.GetTextColor(), 2));
    // A hollow brush leaves the inside of the circles unpainted; the white brush selected in Begin
    // would fill them.
    const gui::Brush oldBrush = m_dc.Select(gui::Brush::Hollow());
    m_dial.DrawCircleGdi(m_dc, m_outerRadius);
    m_dial.DrawCircleGdi(m_dc, m_innerRadius);
    m_dc.Select(oldBrush);
    m_dc.Select(old);
}

// Marks the trial position with an arrow just outside the circle and explains it with a triangle
// and text at the bottom of the area. Both rectangles are reserved for the labels drawn later.
void BalancingPolarDiagram::DrawLegend(double trialPositionAngle)
{
    const gui::Brush oldBrush = m_dc.Select(gui::Brush::Solid(kBlack));
    gui::Rect marker;
    m_dial.DrawRadialArrow(m_dc, m_outerRadius + 2, m_textHeight, trialPositionAngle, marker);
    m_reserved.push_back(marker);

    const std::wstring text = L": " + texts::Balancer.TrialPosition;
    const gui::Size s = DrawTextMeasure(m_dc, text);
    const int side = std::max(4, m_textHeight * 2 / 3);
    const int width = side + s.cx;
    // Centres triangle and text as one block. The triangle points down, with its middle at half
    // the text height.
    const int left = (m_area.left + m_area.right - width) / 2;
    const int bottom = m_area.bottom;
    const gui::Point triangle[] = {{left, bottom - s.cy / 2 - side / 2}, {left + side, bottom - s.cy / 2 - side / 2},
                                   {left + side / 2, bottom - s.cy / 2 + side / 2}};
    m_dc.Polygon(triangle);
    gui::Rect r{left + side, bottom - s.cy, left + width, bottom};
    m_dc.DrawText(text, r, gui::DT_LEFT | gui::DT_BOTTOM | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    m_reserved.push_back({left, bottom - s.cy, left + width, bottom});
    m_dc.Select(oldBrush);
}

void BalancingPolarDiagram::DrawTicks(int stepDegrees)
{
    // A step of zero or less would keep the loop below from ever ending.
    if (stepDegrees <= 0) {
        return;
    }
    m_tickStep = stepDegrees;
    for (int a = 0; a < 360; a += stepDegrees) {
        m_dial.DrawRadialTick(m_dc, m_tickRadius, m_tickHalf, a);
    }
    m_dial.DrawDegreeLabels(m_dc, m_labelRadius, stepDegrees, m_reserved);
}

gui::Rect BalancingPolarDiagram::SymbolAt(int radius, double degrees, bool trial)
{
    const gui::Point p = m_dial.PointAtDegrees(radius, degrees);
    const int s = m_symbolOffset;
    const gui::Rect square{p.x - s, p.y - s, p.x + s, p.y + s};
    // A missing picture leaves the tip bare.
    const PlayPicture& picture = trial ? m_trialWeight : m_weight;
    if (picture) {
        picture(m_dc, square);
    }
    // Recorded even without a picture, because the arc label is placed clear of this rectangle.
    // With several symbols, the last one drawn counts.
    m_symbolRect = square;
    return square;
}

void BalancingPolarDiagram::DrawVector(std::complex<double> vector, bool trial)
{
    const double magnitude = std::abs(vector);
    // A vector without a usable value draws neither line nor symbol, and leaves the symbol
    // rectangle as it was.
    if (!std::isfinite(magnitude) || IsNoValue(vector.real()) || IsNoValue(vector.imag())) {
        return;
    }
    // With a vector radius of 186, a magnitude of 50 gives a line of 93 pixels, and 100 or more
    // gives 186.
    const int length = static_cast<int>(std::lround(m_vectorRadius * std::min(magnitude, kDialScale) / kDialScale));
    const double degrees = Degrees(vector);
    const gui::Point centre{m_dial.CenterX(), m_dial.CenterY()};
    utils::DrawLine(m_dc, kBlack, 255, 2, centre, m_dial.PointAtDegrees(length, degrees));
    SymbolAt(length, degrees, trial);
}

void BalancingPolarDiagram::DrawVectors(const gui::Rect& area, std::span<const std::complex<double>> vectors,
                                        int direction, bool look)
{
    Begin(area, direction, look);
    DrawFrame();
    DrawTicks(30);
    for (const std::complex<double>& v : vectors) {
        DrawVector(v, false);
    }
}

void BalancingPolarDiagram::DrawTwoVectors(const gui::Rect& area, std::complex<double> a, std::complex<double> b,
                                           int direction, bool look, double trialPositionAngle)
{
    Begin(area, direction, look);
    DrawFrame();
    DrawLegend(trialPositionAngle);
    DrawTicks(30);
    DrawVector(a, false);
    DrawVector(b, false);
}

void BalancingPolarDiagram::DrawComponentFrame(int count)
{
    const gui::Pen old = m_dc.Select(gui::Pen::Solid(kBlack, 2));
    const gui::Brush oldBrush = m_dc.Select(gui::Brush::Hollow());
    // The position count comes first because PositionAngle depends on it; at least 1 is passed
    // even when there are no components.
    m_dial.SetPositionCount(std::max(count, 1));
    m_spokes = 0;
    if (BalancingShowsSpokes(count)) {
        const gui::Point centre{m_dial.CenterX(), m_dial.CenterY()};
        for (int i = 0; i < count; ++i) {
            // LineTo moves the current position to the rim, so each spoke has to return to the
            // centre first.
            m_dc.MoveTo(centre);
            m_dc.LineTo(m_dial.PointAtDegrees(m_outerRadius, i * m_dial.PositionAngle()));
            ++m_spokes;
        }
        m_dial.DrawCircleGdi(m_dc, m_innerRadius);
    }
    m_dc.Select(oldBrush);
    m_dc.Select(old);
}

// Draws the dial divided into components and puts a weight symbol at positions a and b. These
// count from 1, with position 1 at angle 0; a value outside 1 to count, such as 0 for none, is
// skipped.
void BalancingPolarDiagram::DrawComponents(const gui::Rect& area, int count, int a, int b, int direction, bool look,
                                           double trialPositionAngle)
{
    Begin(area, direction, look);
    DrawFrame();
    DrawLegend(trialPositionAngle);
    DrawComponentFrame(count);
    if (count < 1) {
        return;
    }
    m_tickStep = BalancingComponentTickStep(count);
    // With 45 components the step is 3, which gives 15 ticks, at components 1, 4, 7 and on to 43.
    for (int i = 0; i < count; i += m_tickStep) {
        m_dial.DrawRadialTick(m_dc, m_tickRadius, m_tickHalf, i * m_dial.PositionAngle());
    }
    m_dial.DrawPositionNumbers(m_dc, m_labelRadius, m_tickStep, m_reserved);
    for (const int position : {a, b}) {
        if (position >= 1 && position <= count) {
            SymbolAt(m_vectorRadius, (position - 1) * m_dial.PositionAngle(), false);
        }
    }
}

// Draws one vector and, if asked, a red arc along the circle from zero to the vector's angle. The
// vector has to come first, because its symbol rectangle decides where the arc's label can go.
void BalancingPolarDiagram::DrawVectorWithArc(const gui::Rect& area, std::complex<double> vector, int direction,
                                              bool look, double trialPositionAngle, bool withArc)
{
    Begin(area, direction, look);
    DrawFrame();
    DrawLegend(trialPositionAngle);
    DrawTicks(30);
    DrawVector(vector, false);
    if (!withArc || IsNoValue(vector.real()) || IsNoValue(vector.imag())) {
        return;
    }
    const double angle = Degrees(vector);
    const gui::Pen old = m_dc.Select(gui::Pen::Solid(kRed, 2));
    const gui::Brush oldBrush = m_dc.Select(gui::Brush::Hollow());
    m_dial.DrawArc(m_dc, m_outerRadius, 0, angle);
    m_dial.DrawRadialTick(m_dc, m_outerRadius, m_tickHalf, 0);
    m_dial.DrawRadialTick(m_dc, m_outerRadius, m_tickHalf, angle);

    const std::wstring& text = texts::Balancer.ArcShortcut;
    // The same function serves the overlap test and the final placement, so the label is drawn
    // exactly where it was tested.
    const auto rectAt = [&](double degrees) { return m_dial.LabelRectInside(m_dc, m_outerRadius, degrees, text); };
    m_arcLabelAngle = BalancingArcLabelAngle(angle, m_symbolRect, rectAt);
    m_arcLabelRect = rectAt(m_arcLabelAngle);
    const gui::COLORREF oldText = m_dc.SetTextColor(kRed);
    // Begin left the background opaque, which would paint a white box behind the label's text.
    const int oldMode = m_dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect r = m_arcLabelRect;
    m_dc.DrawText(text, r, kCentredLine);
    m_dc.SetBkMode(oldMode);
    m_dc.SetTextColor(oldText);
    m_dc.Select(oldBrush);
    m_dc.Select(old);
}

}  // namespace k6120
