/*
 * Computes and draws the labelled circles that mark sensor angles on the edge of a plot, the pair
 * of arrows between two of them, and a child window with an explanatory picture. Place turns
 * angle, label and plot circle into pixel positions that the drawing methods only read, so Set and
 * SetAngle store their values first and then go through it. The picture window loads its file on
 * construction and paints an empty frame if that failed.
 */
#include "graphs/SensorAngleMarker.hpp"

#include "utils/Angles.hpp"
#include "utils/DrawHelpers.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/Picture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace k6120 {

namespace {

const gui::Font& NormalFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG); }

}  // namespace

void SensorAngleMarker::Set(float angle, const std::wstring& label, gui::COLORREF colour, const gui::Pen* pen)
{
    m_angle = angle;
    m_label = label;
    m_colour = colour;
    m_pen = pen;
    // The new label changes the size of the circle, so the geometry is computed again even for an
    // unchanged angle.
    Place(m_radius, m_centreX, m_centreY);
}

void SensorAngleMarker::Place(int radius, int centreX, int centreY)
{
    m_radius = radius;
    m_centreX = centreX;
    m_centreY = centreY;
    ++m_placeCount;
    const gui::Size text = NormalFont().Extent(m_label);
    // A square box makes the ellipse a circle. A label of 20 × 14 pixels gives s = 22.
    const int s = std::max(text.cx, text.cy) + 2;
    const double a = static_cast<double>(m_angle) * std::numbers::pi / 180.0;
    // The label centre sits far enough in for the circle to stay within the radius: 200 with s =
    // 22 gives 188, and the box reaches 199.
    const double h = radius - (s / 2 + 1);
    const auto at = [&](double distance) {
        return gui::Point{static_cast<int>(centreX + distance * std::sin(a)),
                          static_cast<int>(centreY - distance * std::cos(a))};
    };
    m_labelPoint = at(h);
    m_innerPoint = at(h - 10.0);
    m_arrowPoint = at(h - 15.0);
    m_labelBox = {m_labelPoint.x - s / 2, m_labelPoint.y - s / 2, m_labelPoint.x - s / 2 + s,
                  m_labelPoint.y - s / 2 + s};
}

void SensorAngleMarker::SetAngle(float angle)
{
    if (angle != m_angle) {
        m_angle = angle;
        Place(m_radius, m_centreX, m_centreY);
    }
}

void SensorAngleMarker::DrawLabel(gui::Dc& dc) const
{
    const gui::COLORREF oldColour = dc.SetTextColor(m_colour);
    const gui::Font oldFont = dc.Select(NormalFont());
    const gui::Pen oldPen = dc.Select(m_pen != nullptr ? *m_pen : gui::Pen::Solid(m_colour));
    // Hollow, or the ellipse would fill over the text drawn before it.
    const gui::Brush oldBrush = dc.Select(gui::Brush::Hollow());
    gui::Rect box = m_labelBox;
    dc.DrawText(m_label, box, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.Ellipse(m_labelBox);
    dc.Select(oldBrush);
    dc.Select(oldPen);
    dc.Select(oldFont);
    dc.SetTextColor(oldColour);
}

SensorAngleMarker::Arrows SensorAngleMarker::ArrowsBetween(float angle, float otherAngle)
{
    const float d = otherAngle - angle;
    const int sign = utils::NormalizeAngles(angle, otherAngle);
    Arrows arrows;
    // Five degrees shorter than the gap and at most 30: sensors 20 degrees apart get 15, 90 apart
    // get 30.
    arrows.sweep = static_cast<float>(sign) * std::min(std::fabs(d) - 5.0f, 30.0f);
    const float middle = angle + d / 2.0f;
    // Half a sweep before the middle; the 90 moves the zero from the top to the positive x
    // direction. A middle of 45 and a sweep of 30 give -60 here and 120 opposite.
    arrows.firstStart = middle - arrows.sweep / 2.0f - 90.0f;
    arrows.secondStart = middle + 180.0f - arrows.sweep / 2.0f - 90.0f;
    return arrows;
}

void SensorAngleMarker::DrawArrows(gui::Dc& dc, const SensorAngleMarker& other, gui::COLORREF colour) const
{
    const int r = m_radius - m_labelBox.Width() / 2;
    const gui::Rect arc{m_centreX - r, m_centreY - r, m_centreX + r, m_centreY + r};
    const Arrows arrows = ArrowsBetween(m_angle, other.m_angle);
    utils::DrawArrowArc(dc, colour, 2.0f, arc, arrows.firstStart, arrows.sweep, 6.0f, 0.0f);
    utils::DrawArrowArc(dc, colour, 2.0f, arc, arrows.secondStart, arrows.sweep, 6.0f, 0.0f);
}

// ---- the sensor picture --------------------------------------------------------------------------

SensorHelperWindow::SensorHelperWindow()
{
    const std::wstring& folder = GetPaths().programPicturesFolder;
    if (folder.empty()) {
        return;
    }
    // Found by its base name: a drawing (".emf") has no reader here, so a picture file of the
    // same name stands in for it.
    widgets::PictureFile file;
    if (file.Find(folder, L"SensorAngles") && m_picture.Load(file.path)) {
        return;
    }
    // Reached when nothing was found or the found file did not load; the second attempt is skipped
    // if that file was this very png.
    if (file.kind != widgets::PictureFile::NONE && file.path != JoinFolder(folder, L"SensorAngles.png")) {
        m_picture.Load(JoinFolder(folder, L"SensorAngles.png"));
    }
}

SensorHelperWindow::~SensorHelperWindow()
{
    // The window goes first, because OnPaint reads the picture.
    DestroyWindow();
    m_picture.Delete();
}

bool SensorHelperWindow::Create(gui::Window* mainWindow)
{
    if (mainWindow == nullptr || !mainWindow->IsLive()) {
        return false;
    }
    const gui::Rect client = mainWindow->ClientRect();
    const gui::Rect rect{client.right - 400, client.bottom - 247, client.right, client.bottom};
    if (!gui::Window::Create(mainWindow, rect, gui::WS_CHILD | gui::WS_CLIPSIBLINGS, 1)) {
        return false;
    }
    Enable(false);
    SetPos(gui::ZPos::Top, rect, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    return true;
}

void SensorHelperWindow::OnPaint(gui::PaintDc& dc)
{
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const gui::Rect client = ClientRect();
    const gui::Pen oldPen = dc.Select(gui::Pen::Solid(0x000000));
    const gui::Brush oldBrush = dc.Select(metrics.colours.whiteBrush);
    dc.Rectangle(client);
    dc.Select(oldBrush);
    dc.Select(oldPen);
    if (m_picture.IsLoaded()) {
        m_picture.Play(dc, {client.left + 1, client.top + 1, client.right - 2, client.bottom - 2});
    }
}

}  // namespace k6120
