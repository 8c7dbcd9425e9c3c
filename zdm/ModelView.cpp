/*
 * Keeps the view and selection state of a model and paints it. The model comes from the derived
 * class through Geometry(), and the selection is held as ids that are looked up in it on each use,
 * so an id without a match simply finds nothing. Most setters change a field and call Redraw,
 * which leads through OnPaint to DrawScene; there one view matrix serves the vertices, edges,
 * arrows and axes. The selected direction and the current vertex are separate: NextVertex and
 * PreviousVertex move only the current vertex, and SelectDirectionAtVertex then moves the
 * selection to it.
 */
#include "zdm/ModelView.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/Angles.hpp"
#include "widgets/GuiMetrics.hpp"

#include <cmath>
#include <optional>

namespace zdm {

namespace {

// Length of a direction arrow and of an axis, in pixels.
constexpr double ARROW_LENGTH = 30.0;
// Half the size of the current-vertex circle.
constexpr int MARKER_RADIUS = 8;

// Converting a NaN or an out-of-range double to int is undefined in C++, so every coordinate
// passes through here. The limit of 1e9 fits a 32-bit int and leaves room for the small offsets,
// such as a radius, that callers add afterwards.
int Trunc(double v)
{
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3, where Trunc alone would
// give 2 and -2.
int RoundAway(double v) { return Trunc(std::round(v)); }

bool Finite(const Point3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The angles are in radians. Azimuth 0 with elevation 0 gives the x axis, and an elevation of a
// quarter turn gives the z axis whatever the azimuth.
Point3 UnitOf(const Direction& d)
{
    return {std::cos(d.azim) * std::cos(d.elev), std::sin(d.azim) * std::cos(d.elev), std::sin(d.elev)};
}

gui::COLORREF Colour(SchemeColour c) { return widgets::GetGuiMetrics().scheme.Get(c); }

gui::Pen FlatPen(gui::COLORREF colour, int w) { return gui::Pen{gui::PenStyle::Solid, w, colour, true}; }

// A text with its bottom-left corner at the point, one line, not clipped.
void TextFromBottomLeft(gui::Dc& dc, const std::wstring& text, int x, int y)
{
    const gui::Size extent = dc.TextExtent(text);
    dc.TextOut(x, y - extent.cy, text);
}

}  // namespace

// Slides the box around the point so that it always touches it, without jumps where the branches
// meet. For a text of 40 by 20, 0 degrees gives the offset (-40, -10), 45 gives (-40, 0), 90 gives
// (-20, 0), 180 gives (0, -10) and 270 gives (-20, -20).
gui::Rect LabelBoxAtAngle(gui::Size extent, gui::Point at, float degrees)
{
    // fmod keeps the sign of its argument, so -90 stays -90 and needs the full turn added to
    // become 270.
    double a = std::fmod(static_cast<double>(degrees), 360.0);
    if (a < 0.0) {
        a += 360.0;
    }
    // Brings the last eighth of the turn below zero, so that the first branch covers -45 to 45 in
    // one piece: 350 becomes -10.
    if (a > 315.0) {
        a -= 360.0;
    }
    const double cx = extent.cx;
    const double cy = extent.cy;
    int dx = 0;
    int dy = 0;
    if (a < 45.0) {
        dx = -extent.cx;
        dy = RoundAway(cy * a / 90.0 - cy / 2.0);
    } else if (a < 135.0) {
        dx = RoundAway(cx * a / 90.0 - 1.5 * cx);
    } else if (a < 225.0) {
        dy = RoundAway(-cy * (a - 135.0) / 90.0);
    } else {
        dx = RoundAway(-cx * (a - 225.0) / 90.0);
        dy = -extent.cy;
    }
    return {at.x + dx, at.y + dy, at.x + dx + extent.cx, at.y + dy + extent.cy};
}

ModelView::ModelView(double initialAzimuth, double initialElevation, bool labels)
    : azimuth(initialAzimuth), elevation(initialElevation), showDirLabels(labels)
{
}

ModelView::~ModelView() = default;

// ---- selection and navigation ----------------------------------------------------------------------

void ModelView::SetMeasuredDirections(const std::set<std::int32_t>& ids)
{
    measured = ids;
    Redraw();
}

// The common filter of navigation and drawing: with the arrows switched off nothing can be
// selected, and with measured directions hidden only the unmeasured ones can.
bool ModelView::IsSelectable(std::int32_t id) const
{
    if (!showDirs) {
        return false;
    }
    return !hideMeasured || !IsMeasured(id);
}

// Sets the selection and the current vertex together, so IsVertexChanged() is false afterwards. A
// hidden or unknown id returns false and leaves both as they were.
bool ModelView::SelectDirection(std::int32_t id)
{
    if (!showDirs || (hideMeasured && IsMeasured(id))) {
        return false;
    }
    for (const Direction& d : Geometry().dirs) {
        if (d.id == id) {
            selectedDir = id;
            currentVertex = d.vert_id;
            Redraw();
            return true;
        }
    }
    return false;
}

std::set<std::int32_t> ModelView::SelectableDirectionsAt(const std::string& vertex) const
{
    std::set<std::int32_t> ids;
    for (const Direction& d : Geometry().dirs) {
        if (d.vert_id == vertex && IsSelectable(d.id)) {
            ids.insert(d.id);
        }
    }
    return ids;
}

// Steps through the directions of the selected vertex in ascending id order and wraps at the end:
// with 3, 5 and 9 selectable, 5 leads to 9 and 9 to 3.
bool ModelView::SelectNextDirection()
{
    const std::string vertex = GetSelectedVertex();
    if (vertex.empty()) {
        return false;
    }
    const std::set<std::int32_t> ids = SelectableDirectionsAt(vertex);
    if (ids.empty()) {
        return false;
    }
    // The selected id is missing from the set when it has been measured and measured ones are
    // hidden; the walk then starts at the smallest id.
    auto it = ids.find(selectedDir);
    const std::int32_t next = (it != ids.end() && std::next(it) != ids.end()) ? *std::next(it) : *ids.begin();
    return SelectDirection(next);
}

// The mirror of SelectNextDirection: with 3, 5 and 9 selectable, 3 wraps to 9, and a selected id
// that is not in the set also leads to the largest.
bool ModelView::SelectPreviousDirection()
{
    const std::string vertex = GetSelectedVertex();
    if (vertex.empty()) {
        return false;
    }
    const std::set<std::int32_t> ids = SelectableDirectionsAt(vertex);
    if (ids.empty()) {
        return false;
    }
    auto it = ids.find(selectedDir);
    const std::int32_t previous = (it != ids.end() && it != ids.begin()) ? *std::prev(it) : *ids.rbegin();
    return SelectDirection(previous);
}

// Gathers the vertex itself and those one edge away, then keeps the ones that carry a selectable
// direction. The second pass goes over the directions, so a neighbour without any drops out. The
// set orders ids as text, so "10" comes before "2".
std::set<std::string> ModelView::CandidateVertices(const std::string& vertex) const
{
    std::set<std::string> near{vertex};
    for (const Edge& e : Geometry().edges) {
        if (e.a == vertex) {
            near.insert(e.b);
        } else if (e.b == vertex) {
            near.insert(e.a);
        }
    }
    std::set<std::string> result;
    for (const Direction& d : Geometry().dirs) {
        if (near.count(d.vert_id) != 0 && IsSelectable(d.id)) {
            result.insert(d.vert_id);
        }
    }
    return result;
}

// The candidates are taken around the selected vertex, not the current one, so repeated calls
// cycle through the same set instead of wandering off along the edges. The selection itself stays
// where it is.
bool ModelView::NextVertex()
{
    const std::set<std::string> candidates = CandidateVertices(GetSelectedVertex());
    if (candidates.empty()) {
        return false;
    }
    // A current vertex outside the candidates, for instance one set by SetCurrentVertex, restarts
    // the cycle at the first of them.
    auto it = candidates.find(currentVertex);
    currentVertex = (it != candidates.end() && std::next(it) != candidates.end()) ? *std::next(it) : *candidates.begin();
    Redraw();
    return true;
}

bool ModelView::PreviousVertex()
{
    const std::set<std::string> candidates = CandidateVertices(GetSelectedVertex());
    if (candidates.empty()) {
        return false;
    }
    auto it = candidates.find(currentVertex);
    currentVertex = (it != candidates.end() && it != candidates.begin()) ? *std::prev(it) : *candidates.rbegin();
    Redraw();
    return true;
}

// Completes a vertex walk by selecting the first selectable direction, in model order, at the
// current vertex. Without one it returns false and the selection stays.
bool ModelView::SelectDirectionAtVertex()
{
    for (const Direction& d : Geometry().dirs) {
        if (d.vert_id == currentVertex && IsSelectable(d.id)) {
            return SelectDirection(d.id);
        }
    }
    return false;
}

// Looks for the closest unmeasured direction: first at the selected vertex, then at a candidate
// vertex next to it, then anywhere in the model. If the selected direction is itself unmeasured it
// is kept and the call succeeds; if everything is measured the call returns false.
bool ModelView::SelectNextUnmeasured()
{
    if (!IsMeasured(selectedDir)) {
        return true;
    }
    const std::string vertex = GetSelectedVertex();
    const std::set<std::string> candidates = CandidateVertices(vertex);
    // In these three variables 0 means that nothing has been found yet.
    std::int32_t atVertex = 0;
    std::int32_t neighbour = 0;
    std::int32_t fallback = 0;
    bool anyUnmeasured = false;
    for (const Direction& d : Geometry().dirs) {
        if (IsMeasured(d.id)) {
            continue;
        }
        anyUnmeasured = true;
        if (d.vert_id == vertex) {
            atVertex = d.id;
            // A hit at the selected vertex outranks the other two, so the search can stop; for the
            // others it has to go on, because a better match may come later in the list.
            break;
        }
        if (neighbour == 0 && candidates.count(d.vert_id) != 0) {
            neighbour = d.id;
        } else if (fallback == 0) {
            fallback = d.id;
        }
    }
    if (!anyUnmeasured) {
        return false;
    }
    if (atVertex != 0) {
        return SelectDirection(atVertex);
    }
    // Example: the selected direction is measured, 5 lies far away and 7 at a neighbouring vertex,
    // both unmeasured. 7 is selected even though 5 comes first in the model.
    return SelectDirection(neighbour != 0 ? neighbour : (fallback != 0 ? fallback : selectedDir));
}

// Accepts only a vertex that carries at least one direction, whether selectable or not. Unlike
// NextVertex it does not repaint, so the marker moves with the next paint.
bool ModelView::SetCurrentVertex(const std::string& vertex)
{
    for (const Direction& d : Geometry().dirs) {
        if (d.vert_id == vertex) {
            currentVertex = vertex;
            return true;
        }
    }
    return false;
}

// An empty string means that no direction has the id; SelectNextDirection and
// SelectPreviousDirection rely on this to detect a missing selection.
std::string ModelView::GetDirectionVertex(std::int32_t id) const
{
    for (const Direction& d : Geometry().dirs) {
        if (d.id == id) {
            return d.vert_id;
        }
    }
    return {};
}

// The id is not looked up in the model; one that matches no direction just leaves every label
// without the "R" mark.
void ModelView::SetReferenceDirection(std::int32_t id)
{
    referenceDir = id;
    Redraw();
}

// ---- switches -------------------------------------------------------------------------------------

void ModelView::ShowDirectionLabels(bool on)
{
    showDirLabels = on;
    Redraw();
}

void ModelView::ShowDirections(bool on)
{
    showDirs = on;
    Redraw();
}

void ModelView::ShowVertexNames(bool on)
{
    showVertexNames = on;
    Redraw();
}

void ModelView::SetHideMeasured(bool on)
{
    hideMeasured = on;
    Redraw();
}

void ModelView::SetVertexRadius(int r)
{
    vertexRadius = r;
    Redraw();
}

void ModelView::SetSelectedVertexRadius(int r)
{
    selectedVertexRadius = r;
    Redraw();
}

// ---- the view ----------------------------------------------------------------------------------------

Matrix4 ModelView::GetViewMatrix() const
{
    const Point3 c = GetCentroid();
    // Points are row vectors, so the factors apply from left to right. Moving the centroid to the
    // origin first makes the model turn and scale about its own centre, and the shift comes last
    // so that it stays in window pixels whatever the scale.
    Matrix4 m = Multiply(TranslateMatrix(-c[0], -c[1], -c[2]), ScaleMatrix(scale));
    m = Multiply(m, RotateZ(azimuth));
    m = Multiply(m, RotateX(elevation));
    return Multiply(m, TranslateMatrix(width / 2.0 + shiftX, height / 2.0 + shiftY, 0.0));
}

ViewPoint ModelView::ProjectPoint(const Point3& p) const
{
    const auto q = Transform(GetViewMatrix(), p[0], p[1], p[2]);
    return {q[0], q[1]};
}

ViewPoint ModelView::ProjectDirection(const Matrix4& m, const Point3& v)
{
    double out[3] = {0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < 3; ++j) {
        // Only the upper three rows are used: a direction has no position, so the translation in
        // the fourth row must not enter.
        out[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
    }
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // The negated comparison also catches NaN. The zero result gives an arrow of no length instead
    // of a division by zero.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return {0.0, 0.0};
    }
    // Normalising in 3D before dropping the depth keeps the foreshortening: an arrow in the window
    // plane has full length, one along the line of sight shrinks to a point.
    return {out[0] / length, out[1] / length};
}

Point3 ModelView::GetCentroid() const
{
    Point3 sum{0.0, 0.0, 0.0};
    std::size_t n = 0;
    for (const Vertex& v : Geometry().vertices) {
        const Point3 p{v.x, v.y, v.z};
        // A single NaN or infinite coordinate would spoil the whole sum and, through
        // GetViewMatrix, the place of every vertex.
        if (!Finite(p)) {
            continue;
        }
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        ++n;
    }
    if (n == 0) {
        return sum;
    }
    const double count = static_cast<double>(n);
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

double ModelView::GetModelRadius(const Point3& point) const
{
    double radius = 0.0;
    for (const Vertex& v : Geometry().vertices) {
        const double d = std::sqrt((v.x - point[0]) * (v.x - point[0]) + (v.y - point[1]) * (v.y - point[1]) +
                                   (v.z - point[2]) * (v.z - point[2]));
        // A vertex with a coordinate that is not finite gives a distance that is not finite
        // either, and is left out.
        if (std::isfinite(d)) {
            radius = std::max(radius, d);
        }
    }
    return radius;
}

// The shift is measured from the window centre, so it has to grow with the scale for the centre to
// keep showing the same model point: at factor 2 a shift of 10 becomes 20.
void ModelView::Zoom(double factor)
{
    scale *= factor;
    shiftX *= factor;
    shiftY *= factor;
    Redraw();
}

void ModelView::SetView(double a, double e, double s, double x, double y)
{
    azimuth = a;
    elevation = e;
    scale = s;
    shiftX = x;
    shiftY = y;
    Redraw();
}

// Does nothing until the window is live, so the setters can also be used before that; the stored
// state shows with the first paint.
void ModelView::Redraw()
{
    if (!IsLive()) {
        return;
    }
    Invalidate(true);
    Update();
}

// Corrects the shift by the distance between the wanted centre and where the centroid falls now.
// With a stored width of 400 and a shift of 10 the centroid is at 210; for a client width of 600
// the shift grows by 90 to 100. It does not repaint.
void ModelView::CentreCentroid(int cw, int ch)
{
    const Point3 c = GetCentroid();
    const auto q = Transform(GetViewMatrix(), c[0], c[1], c[2]);
    shiftX += 0.5 * cw - q[0];
    shiftY += 0.5 * ch - q[1];
}

// ---- mouse ---------------------------------------------------------------------------------------------

void ModelView::OnLButtonDown(gui::Point p)
{
    // With the mouse captured, the moves and the button release still arrive when the pointer
    // leaves the window during a drag.
    SetCapture();
    dragging = true;
    mouseX = p.x;
    mouseY = p.y;
}

void ModelView::OnLButtonUp(gui::Point)
{
    dragging = false;
    // The capture may have passed to another window in the meantime, and that one must not lose it
    // here.
    if (gui::Window::GetCapture() == this) {
        gui::Window::ReleaseCapture();
    }
}

void ModelView::OnMouseMove(gui::Point p)
{
    if (!dragging || gui::Window::GetCapture() != this) {
        return;
    }
    // Adds only the step since the last move and then remembers the new point; without that update
    // the earlier steps would be counted again at every move.
    shiftX += p.x - mouseX;
    shiftY += p.y - mouseY;
    mouseX = p.x;
    mouseY = p.y;
    Redraw();
}

bool ModelView::OnMouseWheel(int delta, gui::Point screen)
{
    // Only the sign of the low 16 bits counts, not the size of the turn. The two factors are
    // reciprocal, so one step in and one step out restore the scale up to rounding.
    const double factor = static_cast<std::int16_t>(delta) > 0 ? 1.2 : 1.0 / 1.2;
    const gui::Point p = ScreenToClient(screen);
    const gui::Rect client = ClientRect();
    const double ox = p.x - (client.left + client.right) / 2;
    const double oy = p.y - (client.top + client.bottom) / 2;
    scale *= factor;
    // Keeps the model point under the mouse in place. With no shift, the mouse 100 pixels right of
    // the centre and a factor of 1.2, that point would move out to 120; the new shift of -20
    // brings it back to 100.
    shiftX = (shiftX - ox) * factor + ox;
    shiftY = (shiftY - oy) * factor + oy;
    Redraw();
    return true;
}

// ---- painting --------------------------------------------------------------------------------------------

bool ModelView::OnEraseBkgnd(gui::Dc&) { return true; }

void ModelView::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect client = ClientRect();
    // The size is kept at 1 or more, as the client area can be empty. If the bitmap cannot be
    // created, this paint is skipped and LastVertexPoints() keeps the earlier points.
    gui::Bitmap bitmap = gui::Bitmap::Create(std::max(client.Width(), 1), std::max(client.Height(), 1));
    if (bitmap.IsNull()) {
        return;
    }
    gui::Dc memory(bitmap);
    DrawScene(memory, client);
    dc.BitBlt(client, memory, {0, 0});
}

const gui::Font* ModelView::SceneFont() const { return &widgets::GetGuiMetrics().Font(widgets::GUI_FONT_GRAPH); }

// With arrows of 30 pixels, 50 pixels from each edge leave 20 for the axis names.
gui::Point ModelView::AxesOrigin(gui::Dc&, const gui::Rect& client) const { return {client.right - 50, client.top + 50}; }

// Paints from back to front, so the order of the passes decides what covers what: vertices, edges,
// arrows and axes, then the selected vertex and direction again on top, the current-vertex circle
// and the overlay.
void ModelView::DrawScene(gui::Dc& dc, const gui::Rect& client)
{
    const Model& model = Geometry();
    const Matrix4 m = GetViewMatrix();
    if (const gui::Font* font = SceneFont()) {
        dc.Select(*font);
    }
    dc.FillRect(client, gui::Brush::Solid(Colour(SchemeColour::Background)));
    dc.SetBkMode(gui::TRANSPARENT);

    // An amplitude that is not finite counts as 0: the model is then drawn at rest and
    // DisplacementOf is not called.
    double k = DrawingAmplitudeScale();
    if (!std::isfinite(k)) {
        k = 0.0;
    }
    std::map<std::string, ViewPoint> points;
    std::set<std::string> unplaced;
    const bool playing = IsPlayingNow();
    const gui::COLORREF vertexColour = Colour(SchemeColour::ZdmVertices);
    for (const Vertex& v : model.vertices) {
        Point3 p{v.x, v.y, v.z};
        if (k != 0.0) {
            const Point3 d = DisplacementOf(v);
            for (std::size_t i = 0; i < 3; ++i) {
                p[i] += k * d[i];
            }
        }
        const auto q = Transform(m, p[0], p[1], p[2]);
        if (!Finite(p) || !std::isfinite(q[0]) || !std::isfinite(q[1])) {
            // A vertex at no finite place is not drawn, nor anything that hangs on it.
            if (points.count(v.id) == 0) {
                unplaced.insert(v.id);
            }
            continue;
        }
        const ViewPoint vp{q[0], q[1]};
        // emplace keeps the first entry, so if several vertices share an id, the edges and arrows
        // hang on the first one with a finite place, though each of them is drawn.
        points.emplace(v.id, vp);
        DrawVertex(dc, v, vp, vertexRadius, vertexColour);
    }
    // The point of a vertex id: one that names no vertex stands at the window's top-left corner.
    auto pointOf = [&](const std::string& id) -> std::optional<ViewPoint> {
        if (auto it = points.find(id); it != points.end()) {
            return it->second;
        }
        if (unplaced.count(id) != 0) {
            return std::nullopt;
        }
        return points.emplace(id, ViewPoint{}).first->second;
    };

    // The pen has to be chosen after the vertices, because DrawVertex leaves the null pen selected
    // and the lines would not show.
    dc.Select(gui::Pen::Solid(Colour(SchemeColour::ZdmEdges), 1));
    for (const Edge& e : model.edges) {
        const auto a = pointOf(e.a);
        const auto b = pointOf(e.b);
        if (!a || !b) {
            continue;
        }
        dc.MoveTo({Trunc(a->x), Trunc(a->y)});
        dc.LineTo({Trunc(b->x), Trunc(b->y)});
    }
    for (const Direction& d : model.dirs) {
        if (const auto p = pointOf(d.vert_id)) {
            DrawDirection(dc, m, d, *p);
        }
    }
    DrawAxes(dc, m, client);

    const std::string selectedVertex = GetSelectedVertex();
    if (!playing) {
        const gui::COLORREF selectedColour = Colour(SchemeColour::ZdmSelectedVertices);
        for (const Vertex& v : model.vertices) {
            if (v.id != selectedVertex) {
                continue;
            }
            if (const auto p = pointOf(v.id)) {
                DrawVertex(dc, v, *p, selectedVertexRadius, selectedColour);
            }
        }
    }
    // The selected direction was already drawn in the pass over all directions; drawing it again
    // puts it above arrows that came later.
    for (const Direction& d : model.dirs) {
        if (d.id != selectedDir) {
            continue;
        }
        if (const auto p = pointOf(d.vert_id)) {
            DrawDirection(dc, m, d, *p);
        }
    }
    // The circle shows in the off phase of the blinking, the same phase in which DrawDirection
    // lets blinking unmeasured arrows appear. During playback it is left out.
    if (!blinkOn && !playing) {
        if (const auto p = pointOf(currentVertex)) {
            dc.Select(gui::Pen::Solid(Colour(SchemeColour::ZdmSuggestedVertices), 2));
            dc.Select(gui::Brush::Hollow());
            const int x = Trunc(p->x);
            const int y = Trunc(p->y);
            dc.Ellipse({x - MARKER_RADIUS, y - MARKER_RADIUS, x + MARKER_RADIUS, y + MARKER_RADIUS});
        }
    }
    dc.Select(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_GRAPH_BOLD));
    DrawOverlay(dc, client);
    dc.Select(gui::Pen::Solid(0, 1));
    dc.Select(gui::Brush::Hollow());
    // Must stay last: pointOf reads and extends this map. While DrawOverlay runs,
    // LastVertexPoints() therefore still returns the points of the previous paint.
    lastPoints = std::move(points);
}

void ModelView::DrawVertex(gui::Dc& dc, const Vertex& vertex, ViewPoint p, int radius, gui::COLORREF colour)
{
    const int x = Trunc(p.x);
    const int y = Trunc(p.y);
    dc.Select(gui::Pen::NullPen());
    dc.Select(gui::Brush::Solid(colour));
    dc.Ellipse({x - radius, y - radius, x + radius, y + radius});
    if (showVertexNames) {
        dc.SetTextColor(Colour(SchemeColour::ZdmVertices));
        // The name starts two radii to the right of and above the centre, clear of the dot: 4
        // pixels each way for a radius of 2.
        TextFromBottomLeft(dc, platform::Utf8ToWide(vertex.id), Trunc(p.x + 2 * radius), Trunc(p.y - 2 * radius));
    }
}

void ModelView::DrawDirection(gui::Dc& dc, const Matrix4& m, const Direction& d, ViewPoint p)
{
    // The selected direction is exempt from the measured filter, so it stays visible after it has
    // been measured, but not from the switch that hides all arrows.
    if (!showDirs || (d.id != selectedDir && !IsSelectable(d.id))) {
        return;
    }
    // This comes before any test for the selection, so a selected direction that is still
    // unmeasured blinks as well.
    if (blinkUnmeasured && !IsMeasured(d.id) && blinkOn) {
        return;
    }
    const ViewPoint u = ProjectDirection(m, UnitOf(d));
    const ViewPoint tip{p.x + ARROW_LENGTH * u.x, p.y + ARROW_LENGTH * u.y};
    SchemeColour colour = SchemeColour::ZdmDirs;
    // Selection takes precedence over the measured state, so a measured direction shows its own
    // colour only while it is not selected.
    if (d.id == selectedDir) {
        colour = SchemeColour::ZdmSelectedDirs;
    } else if (IsMeasured(d.id)) {
        colour = SchemeColour::ZdmMeasuredDirs;
    }
    dc.Select(FlatPen(Colour(colour), 2));
    dc.MoveTo({Trunc(p.x), Trunc(p.y)});
    dc.LineTo({Trunc(tip.x), Trunc(tip.y)});
    if (!showDirLabels) {
        return;
    }
    // Direction 7 is labelled "7", or "7R" when it is the reference.
    const std::wstring text =
        d.id == referenceDir ? platform::FormatWide(L"%dR", d.id) : platform::FormatWide(L"%d", d.id);
    const gui::Point from{RoundAway(p.x), RoundAway(p.y)};
    const gui::Point to{RoundAway(tip.x), RoundAway(tip.y)};
    const float angle = utils::AngleDegrees(to, from);
    // LabelBoxAtAngle puts the text left of the point at 0 and right of it at 180, so an arrow
    // pointing right needs 180 here for the label to lie beyond its tip instead of over the shaft.
    gui::Rect box = LabelBoxAtAngle(dc.TextExtent(text), to, angle + 180.0f);
    dc.SetTextColor(Colour(colour));
    dc.DrawText(text, box, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX | gui::DT_NOCLIP);
}

// Takes only the orientation from the matrix; the origin is fixed in the window, so panning and
// zooming leave the indicator unchanged. An axis along the line of sight shrinks to a point with
// its name beside it.
void ModelView::DrawAxes(gui::Dc& dc, const Matrix4& m, const gui::Rect& client)
{
    const gui::Point origin = AxesOrigin(dc, client);
    dc.Select(FlatPen(Colour(SchemeColour::ZdmAxes), 1));
    dc.SetTextColor(Colour(SchemeColour::ZdmAxes));
    const Point3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const wchar_t* names[3] = {L"x", L"y", L"z"};
    for (int i = 0; i < 3; ++i) {
        const ViewPoint u = ProjectDirection(m, axes[i]);
        const double ex = origin.x + ARROW_LENGTH * u.x;
        const double ey = origin.y + ARROW_LENGTH * u.y;
        dc.MoveTo(origin);
        dc.LineTo({Trunc(ex), Trunc(ey)});
        TextFromBottomLeft(dc, names[i], Trunc(ex + 1), Trunc(ey - 1));
    }
}

}  // namespace zdm
