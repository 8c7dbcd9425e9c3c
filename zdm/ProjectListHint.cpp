/*
 * Places and paints the hint next to a project list: HintBesideList works out a rectangle in the
 * screen's own client coordinates, the kind of area DrawListHint wraps its text into.
 */
#include "zdm/ProjectListHint.hpp"

#include "widgets/GuiMetrics.hpp"

namespace zdm {

gui::Rect HintBesideList(const gui::Window& screen, const gui::Window& list)
{
    const gui::Rect placed = screen.NormalRect();
    const gui::Rect listRect = list.NormalRect();
    const int margin = widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG).Metrics().tmHeight;
    const gui::Rect client = screen.ClientRect();
    // Subtracting the screen's origin turns parent coordinates into client ones: list right 300,
    // screen left 10 and margin 20 start the hint at 310.
    return {listRect.right - placed.left + margin, listRect.top - placed.top + margin, client.right - margin,
            client.bottom - margin};
}

void DrawListHint(gui::PaintDc& dc, const gui::Rect& area, const std::wstring& text)
{
    if (area.Width() <= 0 || area.Height() <= 0) {
        return;
    }
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    dc.Select(metrics.Font(widgets::GUI_FONT_DIALOG));
    dc.SetTextColor(metrics.colours.white);
    dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect rect = area;
    dc.DrawText(text, rect, gui::DT_LEFT | gui::DT_TOP | gui::DT_WORDBREAK | gui::DT_NOPREFIX);
}

}  // namespace zdm
