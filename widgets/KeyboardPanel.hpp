#pragma once

#include "platform/gui/Window.hpp"

#include <vector>

// The framed panel behind a row or column of instrument-key buttons (new interface style): a
// rounded frame open towards the window edge it sits on, with separator lines between the keys.
namespace widgets {

class KeyboardPanel : public gui::Window {
public:
    enum Side { LEFT = 0, BOTTOM = 1, RIGHT = 2 };

    KeyboardPanel() = default;

    // Key offsets along the panel (pixels); separators go at every position but the first and last.
    std::vector<int> positions;
    int side = LEFT;

    // The separator lines of the panel for a client size and pen width: pairs of end points.
    struct Line {
        gui::Point from;
        gui::Point to;
    };
    std::vector<Line> Separators(gui::Size client, int penWidth) const;
    // The frame rectangle; the open side lies beyond the client area.
    gui::Rect Frame(gui::Size client, int penWidth) const;

protected:
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
};

}  // namespace widgets
