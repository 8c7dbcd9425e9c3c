#pragma once

#include "platform/gui/GuiTypes.hpp"

#include <vector>

// What a touch on a graph hits: each series drawing leaves a mapper behind that knows the drawn
// arrays (not owned: the graph replaces the mapper before its data changes) and finds the sample
// nearest to a pixel. Distances are squared, in whole pixels; the strictly nearer candidate wins, so
// on a tie the earliest in scan order stays. Point mappers give an index, trace mappers an index
// and the key (time) of the hit trace.
namespace k6120 {

class Axe;
class SignalWindow2D;
class SignalWindow3D;

class Pt2Cursor {
public:
    virtual ~Pt2Cursor() = default;
    // The index is written only on success.
    virtual bool Map(gui::Point point, int& index) const = 0;
    virtual const double* DepthValues() const { return nullptr; }
};

// A band between two series: the sample under the x pixel.
class Pt2CursorProporcional final : public Pt2Cursor {
public:
    explicit Pt2CursorProporcional(const Axe& xAxis) : m_xAxis(xAxis) {}
    bool Map(gui::Point point, int& index) const override;

private:
    const Axe& m_xAxis;
};

// Octave bands: band i covers x values i..i + 1.
class Pt2CursorOctBars final : public Pt2Cursor {
public:
    explicit Pt2CursorOctBars(const Axe& xAxis) : m_xAxis(xAxis) {}
    bool Map(gui::Point point, int& index) const override;

private:
    const Axe& m_xAxis;
};

// An index series: outside the plot's height by x alone, inside the nearest sample.
class Pt2Cursor1D final : public Pt2Cursor {
public:
    Pt2Cursor1D(const SignalWindow2D& window, const double* values, int first, int last)
        : m_window(window), m_values(values), m_first(first), m_last(last)
    {
    }
    bool Map(gui::Point point, int& index) const override;

private:
    const SignalWindow2D& m_window;
    const double* m_values;
    int m_first;
    int m_last;
};

// An x-y series through the renderer's own (possibly circular) mapping.
class Pt2Cursor2D final : public Pt2Cursor {
public:
    Pt2Cursor2D(const SignalWindow2D& window, const double* xs, const double* ys, int first, int last)
        : m_window(window), m_xs(xs), m_ys(ys), m_first(first), m_last(last)
    {
    }
    bool Map(gui::Point point, int& index) const override;

private:
    const SignalWindow2D& m_window;
    const double* m_xs;
    const double* m_ys;
    int m_first;
    int m_last;
};

// A trajectory in depth: each point projected at the depth of its key.
class Pt2Cursor3D final : public Pt2Cursor {
public:
    Pt2Cursor3D(SignalWindow3D& window, const double* xs, const double* ys, const double* keys, int first, int last)
        : m_window(window), m_xs(xs), m_ys(ys), m_keys(keys), m_first(first), m_last(last)
    {
    }
    bool Map(gui::Point point, int& index) const override;
    const double* DepthValues() const override { return m_keys; }

private:
    SignalWindow3D& m_window;
    const double* m_xs;
    const double* m_ys;
    const double* m_keys;
    int m_first;
    int m_last;
};

// One stored trace of a cascade or colour map: its key (seconds) and its values.
struct TraceRef {
    double key = 0.0;
    const double* values = nullptr;
};

class Pt2Cursor2 {
public:
    virtual ~Pt2Cursor2() = default;
    // The key starts at -1.0 (no stored moment); the index is written only on success.
    virtual bool Map(gui::Point point, int& index, double& key) const = 0;
};

// A colour map: rows of cells at (index, trace key).
class Pt2Cursor2Flat final : public Pt2Cursor2 {
public:
    Pt2Cursor2Flat(const SignalWindow2D& window, std::vector<TraceRef> traces, int first, int last)
        : m_window(window), m_traces(std::move(traces)), m_first(first), m_last(last)
    {
    }
    bool Map(gui::Point point, int& index, double& key) const override;

private:
    const SignalWindow2D& m_window;
    std::vector<TraceRef> m_traces;
    int m_first;
    int m_last;
};

// A cascade: every trace at its depth, then the live trace (values may be none) at the current key.
// A hit on the live trace keeps the key at -1.0: it has no stored moment.
class Pt2Cursor2Cascade final : public Pt2Cursor2 {
public:
    Pt2Cursor2Cascade(SignalWindow3D& window, std::vector<TraceRef> traces, const double* current, double currentKey,
                      int first, int last)
        : m_window(window), m_traces(std::move(traces)), m_current(current), m_currentKey(currentKey), m_first(first),
          m_last(last)
    {
    }
    bool Map(gui::Point point, int& index, double& key) const override;

private:
    SignalWindow3D& m_window;
    std::vector<TraceRef> m_traces;
    const double* m_current;
    double m_currentKey;
    int m_first;
    int m_last;
};

// Squared distance in whole pixels.
inline long long PixelDistance2(gui::Point a, gui::Point b)
{
    const long long dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace k6120
