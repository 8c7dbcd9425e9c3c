#pragma once

#include "graphs/View.hpp"

#include <cstdint>
#include <functional>

// The click view of the cascade and spectrograph: a click on a drawn trace of a registered
// renderer picks the line under it and, when the trace has a stored moment, makes that moment the
// cursor time of every graph (the graph window takes the pending time and refreshes its graphs).
// The graph, the line window and the renderers are not owned.
namespace k6120 {

class CGraph;
struct LineWindow;

class ViewCombined : public View {
public:
    // `keySeconds` gives the seconds after `baseMoment` (a file time) of a hit trace's key, or a
    // negative number when the trace has no stored moment.
    ViewCombined(CGraph* graph, LineWindow& window, std::function<double(double)> keySeconds,
                 std::uint64_t baseMoment);

    // The line under the point: the window's cursor follows it; with a moment, the moment becomes
    // the pending cursor time and the graph window is told.
    void ButtonDown(gui::Point point) override;
    bool PointToCursor(gui::Point point, int& line) const override;
    // The first renderer's hit: a line and the key of its trace (-1 for the live trace).
    bool Hit(gui::Point point, int& line, double& key) const;

private:
    CGraph* m_graph = nullptr;
    LineWindow& m_window;
    std::function<double(double)> m_keySeconds;
    std::uint64_t m_baseMoment = 0;
};

}  // namespace k6120
