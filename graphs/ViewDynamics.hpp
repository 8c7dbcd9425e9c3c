#pragma once

#include "graphs/View.hpp"

// The mouse behaviour of a graph over a buffer's line window: a point maps to the line under it
// through the first renderer's x axis, a drag scrolls the window, a wheel step zooms it about the
// point. The window and the renderers belong to the graph and its buffer.
namespace k6120 {

struct LineWindow;
class SignalWindowDynamic;

class ViewDynamics : public View {
public:
    ViewDynamics(LineWindow& window, SignalWindowDynamic& renderer);

    void ButtonDown(gui::Point point) override;
    bool Drag(gui::Point from, gui::Point to) override;
    bool Zoom(gui::Point point, double factorX, double factorY) override;
    bool PointToCursor(gui::Point point, int& line) const override;

    LineWindow& Window() { return m_window; }
    // Sets the cursor line, clamped to the valid lines; the window follows it.
    void SetCursor(int line);
    // A new trigger line (one that differs from the last one seen) moves the cursor onto it,
    // clamped to [low, high]; answers true when it moved. The first trigger line seen is 0.
    bool FollowTrigger(int triggerLine, int low, int high);
    int LastTrigger() const { return m_lastTrigger; }

private:
    // The fractional line at an x pixel; false without a usable axis.
    bool LineAt(int x, double& line) const;

    LineWindow& m_window;
    SignalWindowDynamic& m_renderer;
    int m_pressFirst = 0;
    int m_pressLast = 0;
    int m_lastTrigger = 0;
};

}  // namespace k6120
