/*
 * Paints the frame and separator lines behind a group of keys. OnPaint takes both shapes from
 * Frame and Separators, which depend only on the side, the positions, the client size and the pen
 * width.
 */
#include "widgets/KeyboardPanel.hpp"

#include "utils/DrawHelpers.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/Skin.hpp"

#include <algorithm>

namespace widgets {

namespace {

constexpr int RADIUS = 10;

}  // namespace

// Half the pen width keeps the stroke inside the client. For BOTTOM, a 300 by 60 client and pen 4
// give {2, 2, 298, 70}: the lower edge and its round corners are clipped away.
gui::Rect KeyboardPanel::Frame(gui::Size client, int penWidth) const
{
    const int e = penWidth / 2;
    switch (side) {
    case BOTTOM:
        return {e, e, client.cx - e, client.cy + RADIUS};
    case RIGHT:
        return {e, e, client.cx + RADIUS, client.cy - e};
    default:
        return {-RADIUS, e, client.cx - e, client.cy - e};
    }
}

std::vector<KeyboardPanel::Line> KeyboardPanel::Separators(gui::Size client, int penWidth) const
{
    std::vector<Line> lines;
    const int e = penWidth / 2;
    // Written as i + 1 so that an empty list cannot underflow. Positions 0, 100, 200, 300 with pen
    // 4 give lines at 102 and 202.
    for (std::size_t i = 1; i + 1 < positions.size(); ++i) {
        const int at = e + positions[i];
        switch (side) {
        case BOTTOM:
            lines.push_back({{at, client.cy}, {at, 4 * penWidth}});
            break;
        case RIGHT:
            lines.push_back({{client.cx, at}, {4 * penWidth, at}});
            break;
        default:
            lines.push_back({{0, at}, {client.cx - 4 * penWidth, at}});
            break;
        }
    }
    return lines;
}

bool KeyboardPanel::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    // OnPaint fills the whole client, so erasing first would only add flicker.
    return true;
}

void KeyboardPanel::OnPaint(gui::PaintDc& dc)
{
    const Skin& skin = GetSkin();
    const gui::Rect client = ClientRect();
    const int penWidth = std::max(1, layoutGlobals.keyboardPenWidth);
    dc.FillRect(client, gui::Brush::Solid(skin.keyboardColour));
    const gui::Size size{client.Width(), client.Height()};
    utils::DrawRoundRect(&dc, Frame(size, penWidth), skin.keyboardBorderColour, RADIUS, static_cast<float>(penWidth));
    const gui::Pen old = dc.Select(gui::Pen::Solid(skin.keyboardBorderColour, penWidth));
    for (const Line& line : Separators(size, penWidth)) {
        dc.MoveTo(line.from);
        dc.LineTo(line.to);
    }
    dc.Select(old);
}

}  // namespace widgets
