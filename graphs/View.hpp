#pragma once

#include "platform/gui/GuiTypes.hpp"

#include <vector>

// The mouse behaviour of a graph's plot: where a drag started, what a drag or a wheel step does to
// the renderers' axes, and which line a point stands for. A graph owns one view (made by its
// kind); the renderers it lists are the graph's and are not owned. The base view changes nothing.
namespace k6120 {

class SignalWindow;

class View {
public:
    virtual ~View() = default;

    void AddRenderer(SignalWindow* renderer) { m_renderers.push_back(renderer); }
    const std::vector<SignalWindow*>& Renderers() const { return m_renderers; }

    // The left button went down at the point; (-1, -1) when the graph has no data.
    virtual void ButtonDown(gui::Point point) { (void)point; }
    // A drag from the press point to the current point; true when the view changed.
    virtual bool Drag(gui::Point from, gui::Point to)
    {
        (void)from, (void)to;
        return false;
    }
    // One wheel step about the point, each axis by its factor (below 1 zooms in); true when the
    // view changed.
    virtual bool Zoom(gui::Point point, double factorX, double factorY)
    {
        (void)point, (void)factorX, (void)factorY;
        return false;
    }
    // The line the point stands for; false when it stands for none.
    virtual bool PointToCursor(gui::Point point, int& line) const
    {
        (void)point, (void)line;
        return false;
    }

protected:
    std::vector<SignalWindow*> m_renderers;
};

}  // namespace k6120
