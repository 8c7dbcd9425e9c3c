#pragma once

#include "graphs/SignalWindow.hpp"
#include "graphs/View.hpp"

namespace k6120 {

// The mouse on a square x/y plane (orbit, Nyquist): a drag pans it, the wheel zooms both axes
// about the pointer.
class PolarPlaneView : public View {
public:
    explicit PolarPlaneView(SignalWindowPolar& renderer) : m_renderer(renderer) { AddRenderer(&renderer); }

    void ButtonDown(gui::Point point) override
    {
        (void)point;
        m_renderer.BeginPan();
    }
    bool Drag(gui::Point from, gui::Point to) override
    {
        if (from == to) {
            return false;
        }
        m_renderer.PanBy(from.x, from.y, to.x, to.y);
        return true;
    }
    bool Zoom(gui::Point point, double factorX, double factorY) override
    {
        (void)factorY;
        if (!(factorX > 0.0) || factorX == 1.0) {
            return false;
        }
        m_renderer.ZoomAt(point.x, point.y, factorX, true, true);
        return true;
    }

private:
    SignalWindowPolar& m_renderer;
};

}  // namespace k6120
