#pragma once

#include "platform/gui/Graphics.hpp"

#include <climits>
#include <span>
#include <vector>

// Thinning of long data series before the anti-aliased path strokes them. The renderers convert
// each sample to whole pixels and feed the points in order; runs of points on one pixel column or
// one pixel row shrink to their entry, their two extreme corners and their last point (polyline),
// or to one vertical line per column (bars). A renderer flushes at a missing value and at the end
// of the series. The target Graphics keeps the status of the last drawing call.
namespace widgets {

class PolylineReducer {
public:
    // "None" for the last and entry points.
    static constexpr int NONE = INT_MAX;

    PolylineReducer(gui::Graphics& target, const gui::GPen& pen);
    virtual ~PolylineReducer() = default;
    PolylineReducer(const PolylineReducer&) = delete;
    PolylineReducer& operator=(const PolylineReducer&) = delete;

    void Add(int x, int y)
    {
        if (x == m_lastX && m_minX == m_maxX) {
            // A vertical run grows; a repeat of the last point adds nothing.
            if (y != m_lastY) {
                m_minY = y < m_minY ? y : m_minY;
                m_maxY = y > m_maxY ? y : m_maxY;
                m_lastY = y;
            }
            return;
        }
        if (y == m_lastY && m_minY == m_maxY) {
            m_minX = x < m_minX ? x : m_minX;
            m_maxX = x > m_maxX ? x : m_maxX;
            m_lastX = x;
            return;
        }
        StartRun(x, y);
    }
    // Emits the current run, draws the waiting points as one line (two or more) and starts empty.
    void Flush();
    // Appends a point unless it equals the one appended just before.
    void AddPoint(int x, int y)
    {
        if (!m_points.empty() && m_points.back().x == x && m_points.back().y == y) {
            return;
        }
        m_points.push_back({x, y});
    }

protected:
    // Strokes one unbroken stretch (at least two points).
    virtual void DrawLines(std::span<const gui::Point> points);

private:
    void StartRun(int x, int y);
    void EmitRun();

    gui::Graphics& m_target;
    gui::GPen m_pen;
    std::vector<gui::Point> m_points;
    std::vector<gui::PointF> m_stroke;
    int m_lastX = NONE;
    int m_lastY = NONE;
    int m_entryX = NONE;
    int m_entryY = NONE;
    int m_minX = 0;
    int m_maxX = 0;
    int m_minY = 0;
    int m_maxY = 0;
    bool m_started = false;
};

class BarReducer {
public:
    static constexpr int NONE = INT_MAX;

    BarReducer(gui::Graphics& target, const gui::GPen& pen, int baseY);
    virtual ~BarReducer() = default;
    BarReducer(const BarReducer&) = delete;
    BarReducer& operator=(const BarReducer&) = delete;

    // Within one column only the highest point (smallest y) counts.
    void Add(int x, int y)
    {
        if (x == m_column) {
            m_top = y < m_top ? y : m_top;
            return;
        }
        DrawPending();
        m_column = x;
        m_top = y;
    }
    void Flush()
    {
        DrawPending();
        m_column = NONE;
        m_top = NONE;
    }

protected:
    // One bar: the vertical line at x from the base line up to top.
    virtual void DrawBar(int x, int baseY, int top);

private:
    void DrawPending()
    {
        if (m_column != NONE) {
            DrawBar(m_column, m_baseY, m_top);
        }
    }

    gui::Graphics& m_target;
    gui::GPen m_pen;
    int m_baseY = 0;
    int m_column = NONE;
    int m_top = NONE;
};

// The names the graph renderers use.
using GdipPolylineAccumulator = PolylineReducer;
using GdipColumnAccumulator = BarReducer;

}  // namespace widgets
