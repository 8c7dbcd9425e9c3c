#pragma once

#include "platform/gui/Graphics.hpp"

#include <vector>

// Anti-aliased series drawn with few points: runs on one pixel column or row are merged into
// their entry, extremes and exit (polyline), or each column becomes one vertical line from a base
// row up to its smallest y (columns).
namespace k6120 {

class GdipPolylineAccumulator {
public:
    GdipPolylineAccumulator(gui::Graphics& graphics, const gui::GPen& pen) : m_graphics(graphics), m_pen(pen) {}
    ~GdipPolylineAccumulator() { Flush(); }
    GdipPolylineAccumulator(const GdipPolylineAccumulator&) = delete;
    GdipPolylineAccumulator& operator=(const GdipPolylineAccumulator&) = delete;

    void Add(int x, int y);
    // Draws what is held as one polyline (at least two points) and starts empty.
    void Flush();
    const std::vector<gui::PointF>& Points() const { return m_points; }

private:
    void PushRun();

    gui::Graphics& m_graphics;
    gui::GPen m_pen;
    std::vector<gui::PointF> m_points;
    // The pending run on one column (vertical) or one row.
    bool m_hasRun = false;
    bool m_vertical = true;
    int m_runCount = 0;
    int m_fixed = 0;
    int m_entry = 0, m_low = 0, m_high = 0, m_exit = 0;
    int m_lastOther = 0;  // x of a run's first point, until the run's direction is known
};

class GdipColumnAccumulator {
public:
    GdipColumnAccumulator(gui::Graphics& graphics, const gui::GPen& pen, int baseRow)
        : m_graphics(graphics), m_pen(pen), m_baseRow(baseRow)
    {
    }
    ~GdipColumnAccumulator() { Flush(); }
    GdipColumnAccumulator(const GdipColumnAccumulator&) = delete;
    GdipColumnAccumulator& operator=(const GdipColumnAccumulator&) = delete;

    void Add(int x, int y);
    void Flush();

private:
    gui::Graphics& m_graphics;
    gui::GPen m_pen;
    int m_baseRow;
    bool m_open = false;
    int m_x = 0;
    int m_top = 0;
};

}  // namespace k6120
