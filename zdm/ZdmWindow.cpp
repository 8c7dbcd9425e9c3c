/*
 * Shows a machine model in a child window and makes its vertices swing according to a table of
 * measured shapes. SetModelData and SetShapes supply the two inputs, which meet through the
 * direction id: a vertex leads to its directions, and each direction to its shape components. One
 * timer advances the model time and the other toggles the blink flag, both ending in a redraw. The
 * base class obtains displacement and amplitude scale through the overridden hooks. A model time
 * of exactly 0 stands for the rest position.
 */
#include "zdm/ZdmWindow.hpp"

#include <cmath>
#include <numbers>

namespace zdm {

namespace {

// Angles are in radians, with elevation measured from the xy plane: both at 0 give +x, and an
// elevation of pi/2 gives +z.
Point3 UnitVector(const Direction& d)
{
    return {std::cos(d.azim) * std::cos(d.elev), std::sin(d.azim) * std::cos(d.elev), std::sin(d.elev)};
}

}  // namespace

ZdmWindow::ZdmWindow(gui::Window* parent, const gui::Rect& rect) : ModelView(2.0, 2.1, false)
{
    // With the size stored here, an OnSize that reports the same size returns early and leaves the
    // shift alone.
    width = rect.Width();
    height = rect.Height();
    Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE, 0);
    blinkTimer = SetTimer(BLINK_TIMER, BLINK_PERIOD_MS);
}

ZdmWindow::~ZdmWindow()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

void ZdmWindow::SetModel(const std::wstring& path) { SetModelData(LoadModel(path)); }

void ZdmWindow::SetModelData(const Model& loaded)
{
    model.vertices = loaded.vertices;
    model.edges = loaded.edges;
    model.dirs = loaded.dirs;
    dirsByVertex.clear();
    for (std::size_t i = 0; i < model.dirs.size(); ++i) {
        // The map holds indices into model.dirs, not copies, so it must be rebuilt whenever that
        // list changes.
        dirsByVertex[model.dirs[i].vert_id].push_back(i);
    }
    if (model.dirs.empty()) {
        selectedDir = 0;
        currentVertex.clear();
    } else {
        selectedDir = model.dirs.front().id;
        currentVertex = model.dirs.front().vert_id;
    }
    // A model without a camera leaves the current view as it was.
    if (loaded.hasCamera) {
        azimuth = -loaded.azimuth;
        elevation = loaded.elevation;
        scale = loaded.scale;
        shiftX = loaded.shift_x;
        shiftY = loaded.shift_y;
    }
    Redraw();
}

void ZdmWindow::FitToWindow()
{
    if (model.vertices.empty()) {
        return;
    }
    const Point3 c = GetCentroid();
    const double r = GetModelRadius(c);
    if (r > 0.0) {
        const gui::Rect client = ClientRect();
        const double cw = client.Width();
        const double ch = client.Height();
        // The margin leaves room for the swing. The cap matters because vibrationScale starts at
        // 0.5, above the 0.2 that the setter can reach. A radius of 100 in an 800 by 600 client
        // with margin 0.2 gives 0.8 * 600 / 200 = 2.4.
        const double margin = std::min(vibrationScale, 0.2);
        scale = (1.0 - margin) * std::min(cw, ch) / (2.0 * r);
        CentreCentroid(client.Width(), client.Height());
    }
    Redraw();
}

void ZdmWindow::Rotate(double dA, double dE)
{
    azimuth += dA;
    elevation += dE;
    Redraw();
}

void ZdmWindow::Pan(double dx, double dy)
{
    shiftX += dx;
    shiftY += dy;
    Redraw();
}

void ZdmWindow::SetVibrationScale(double x)
{
    // NaN is caught first because std::clamp would pass it through. The stored value is a fifth of
    // the input, so 0.5 is kept, and returned by the getter, as 0.1.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    vibrationScale = 0.2 * x;
}

void ZdmWindow::SetShapes(const ZdmProject::ShapeTable& table)
{
    // Going back to time 0 shows the new shapes from the rest position.
    time = 0.0;
    shapes = table;
    Redraw();
}

void ZdmWindow::StartAnimation()
{
    if (animTimer != 0) {
        KillTimer(animTimer);
    }
    animTimer = SetTimer(ANIMATION_TIMER, ANIMATION_PERIOD_MS);
}

void ZdmWindow::StopAnimation()
{
    StopTimer();
    time = 0.0;
    Redraw();
}

// Leaves the model time alone, so the shape stays at its current pose and StartAnimation continues
// from there; StopAnimation also returns it to rest.
void ZdmWindow::StopTimer()
{
    if (animTimer != 0) {
        KillTimer(animTimer);
    }
    animTimer = 0;
}

double ZdmWindow::MeanFrequency() const
{
    double sum = 0.0;
    int count = 0;
    for (const Direction& d : model.dirs) {
        auto it = shapes.find(static_cast<std::uint32_t>(d.id));
        if (it == shapes.end()) {
            continue;
        }
        for (const ShapeComponent& c : it->second) {
            // A frequency of 0 or less (or none at all) has no logarithm: it takes no part.
            if (c.frequency > 0.0 && std::isfinite(c.frequency)) {
                sum += std::log(c.frequency);
                ++count;
            }
        }
    }
    // Averaging logarithms gives the geometric mean without a product that could overflow: 10 and
    // 40 give 20.
    return count > 0 ? std::exp(sum / count) : 0.0;
}

double ZdmWindow::GetAnimationPeriod() const
{
    const double fg = MeanFrequency();
    return fg > 0.0 ? 1.0 / (2.5 * fg) : 1.0;
}

void ZdmWindow::AnimationStep()
{
    const double fg = MeanFrequency();
    // A step is a twentieth of GetAnimationPeriod. At a mean of 10 Hz the period is 0.04 s and the
    // step 0.002 s, so a 10 Hz swing takes 50 steps.
    const double dt = fg > 0.0 ? (1.0 / (2.5 * fg)) / 20.0 : 1.0 / 20.0;
    time += dt;
    Redraw();
}

double ZdmWindow::GetAmplitudeScale() const
{
    double largest = 0.0;
    for (const Direction& d : model.dirs) {
        auto it = shapes.find(static_cast<std::uint32_t>(d.id));
        if (it == shapes.end()) {
            continue;
        }
        for (const ShapeComponent& c : it->second) {
            if (std::isfinite(c.amplitude) && c.amplitude > largest) {
                largest = c.amplitude;
            }
        }
    }
    // Without a positive finite amplitude there is nothing to scale, and the division below would
    // be by zero.
    if (largest == 0.0) {
        return 0.0;
    }
    return vibrationScale * GetModelRadius(GetCentroid()) / largest;
}

Point3 ZdmWindow::GetDisplacement(const Vertex& vertex) const
{
    Point3 sum{0.0, 0.0, 0.0};
    // Needed because a component with a non-zero phase would already be displaced at time 0.
    if (time == 0.0) {
        return sum;
    }
    auto at = dirsByVertex.find(vertex.id);
    if (at == dirsByVertex.end()) {
        return sum;
    }
    for (const std::size_t index : at->second) {
        const Direction& d = model.dirs[index];
        double value = 0.0;
        if (auto it = shapes.find(static_cast<std::uint32_t>(d.id)); it != shapes.end()) {
            for (const ShapeComponent& c : it->second) {
                value += c.amplitude * std::sin(2.0 * std::numbers::pi * c.frequency * time + c.phase);
            }
        }
        const Point3 u = UnitVector(d);
        for (std::size_t i = 0; i < 3; ++i) {
            // The result is in the units of the amplitudes; GetAmplitudeScale supplies the drawing
            // factor separately.
            sum[i] += u[i] * value;
        }
    }
    return sum;
}

void ZdmWindow::OnTimer(gui::UINT id)
{
    // An id of 0 means no timer, so a late tick arriving after StopTimer does not advance the
    // model time.
    if (animTimer != 0 && id == animTimer) {
        AnimationStep();
    } else if (blinkTimer != 0 && id == blinkTimer) {
        blinkOn = !blinkOn;
        Redraw();
    }
}

void ZdmWindow::OnSize(int cx, int cy)
{
    // Every change of the size is followed, also one of a single dimension.
    if (cx == 0 || cy == 0 || (cx == width && cy == height)) {
        return;
    }
    // The selected vertex keeps its relative place in the window; the model origin stands in when
    // no vertex matches.
    Point3 anchor{0.0, 0.0, 0.0};
    const std::string vertex = GetSelectedVertex();
    for (const Vertex& v : model.vertices) {
        if (v.id == vertex) {
            anchor = {v.x, v.y, v.z};
            break;
        }
    }
    // The anchor must be projected before width and height change, then again after. An anchor at
    // x = 100 of 400 has ratio 0.25, so at width 800 it belongs at 200, and the shift grows by 200
    // minus its new projected x.
    const auto q = Transform(GetViewMatrix(), anchor[0], anchor[1], anchor[2]);
    const double rx = width != 0 ? q[0] / width : 0.5;
    const double ry = height != 0 ? q[1] / height : 0.5;
    width = cx;
    height = cy;
    const auto moved = Transform(GetViewMatrix(), anchor[0], anchor[1], anchor[2]);
    if (std::isfinite(rx) && std::isfinite(ry) && std::isfinite(moved[0]) && std::isfinite(moved[1])) {
        shiftX += cx * rx - moved[0];
        shiftY += cy * ry - moved[1];
    }
}

}  // namespace zdm
