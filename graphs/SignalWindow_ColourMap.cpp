#include "graphs/GraphPalette.hpp"
#include "graphs/SignalWindow.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

using namespace gui;

int ColourMapIndex(double value, double reference, double range)
{
    if (!(value > 0) || !IsDrawable(value) || !(reference > 0) || !(range > 0)) {
        return 0;
    }
    const double level = 20.0 * std::log10(value / reference);
    const double index = level * (256.0 / range) + 256.0;
    // Far below the scale: clamped here already so the conversion stays defined.
    return static_cast<int>(std::clamp(index, -1.0e6, 1.0e6));
}

SignalWindowFlat::SignalWindowFlat()
{
    m_yAxis.SetRangeMode(RangeFixed);
    m_colourAxis.SetRangeMode(RangeFixed);
}

int SignalWindowFlat::LabelMarginWidth() const
{
    m_colourBarWidth = (m_area.right - m_area.left) / 15;
    return m_colourBarWidth + Theme().colourBarLabelMargin + Theme().labelMargin;
}

void SignalWindowFlat::SetArea(const Rect& rect, int lines, bool axes)
{
    SignalWindow::SetArea(rect, lines, axes);
    m_xAxis.SetPixelExtent(m_plot.left, m_plot.right);
    m_yAxis.SetPixelExtent(m_plot.bottom, m_plot.top);
}

void SignalWindowFlat::DrawColorCell(Dc& dc, int x0, int x1, int y0, int y1, int index) const
{
    const GraphPalette& palette = BuildGraphPalette();
    const auto i = static_cast<std::size_t>(std::clamp(index, 0, 255));
    if (x0 == x1 && y0 == y1) {
        dc.SetPixel({x0, y0}, palette.colours[i]);
        return;
    }
    if (x0 == x1 || y0 == y1) {
        const Pen old = dc.Select(palette.pens[i]);
        dc.MoveTo({x0, y0});
        dc.LineTo(x0 == x1 ? Point{x0, y1 + 1} : Point{x1 + 1, y0});
        dc.Select(old);
        return;
    }
    dc.FillRect({x0, y0, x1 + 1, y1 + 1}, palette.brushes[i]);
}

void SignalWindowFlat::DrawColorMap(Dc& dc, const std::vector<TraceRef>& traces, double reference, double range,
                                    int first, int last)
{
    const GraphPalette& palette = BuildGraphPalette();
    std::array<std::uint32_t, 256> packed{};
    for (std::size_t i = 0; i < 256; ++i) {
        packed[i] = PixelWriter::Pack(palette.colours[i]);
    }
    const Pen oldPen = dc.GetPen();
    const Brush oldBrush = dc.GetBrush();
    const int start = std::max(first, 1);
    // Cells go straight into the picture: one GDI-like call per cell would cost far too much for a
    // map of a thousand columns by hundreds of rows. Clipped to the plot (edges included) and to the
    // context's clip, in device pixels.
    const Point origin = dc.Origin();
    const Rect clip = Intersect(PlotRegion().Box(), dc.GetClipBox()).Offset(origin.x, origin.y);
    if (last >= start) {
        m_columns.resize(static_cast<std::size_t>(last - start + 1));
        for (int i = start; i <= last; ++i) {
            m_columns[static_cast<std::size_t>(i - start)] = XPixel(i);
        }
    }
    // Palette steps as values: index k from t[k] = reference · 10^((k - 256) · range / 5120) on,
    // so a cell's index is a search instead of a logarithm.
    std::array<double, 256> steps{};
    for (int k = 0; k < 256; ++k) {
        steps[static_cast<std::size_t>(k)] = reference * std::pow(10.0, (k - 256) * range / 5120.0);
    }
    const bool exactScale = reference > 0 && range > 0;
    const auto indexOf = [&](double v) {
        if (!exactScale || !(v > 0) || !IsDrawable(v)) {
            return 0;
        }
        const auto it = std::upper_bound(steps.begin(), steps.end(), v);
        return it == steps.begin() ? 0 : static_cast<int>(it - steps.begin()) - 1;
    };
    {
        PixelWriter writer(dc.Target());
        // A row's cells are written into its first pixel row, which is then copied to the others.
        const Rect area = Intersect(clip, Rect{0, 0, writer.Width(), writer.Height()});
        std::uint32_t* row = nullptr;
        const auto cell = [&](int x0, int x1, int index) {
            const int a = std::max(x0 + origin.x, area.left), b = std::min(x1 + 1 + origin.x, area.right);
            if (row && a < b) {
                std::fill(row + a, row + b, packed[static_cast<std::size_t>(index)]);
            }
        };
        const auto columnOf = [&](int i) { return m_columns[static_cast<std::size_t>(i - start)]; };
        const bool sameKeys = !traces.empty() && traces.front().key == traces.back().key;
        int previousTop = m_plot.bottom + 1;
        for (std::size_t k = 0; k < traces.size(); ++k) {
            const TraceRef& trace = traces[k];
            int top = 0;
            if (sameKeys) {
                if (k > 0) {
                    break;
                }
                top = m_plot.top;
            } else {
                top = YPixel(trace.key);
            }
            if (top >= previousTop) {
                continue;
            }
            const int bottom = previousTop - 1;
            previousTop = top;
            const int y0 = std::max({top, m_plot.top, area.top - origin.y});
            const int y1 = std::min({bottom, m_plot.bottom, area.bottom - 1 - origin.y});
            if (y0 > y1 || !trace.values || last < start || area.IsEmpty()) {
                continue;
            }
            row = writer.Row(y0 + origin.y);
            int cellLeft = m_plot.left;
            if (last - start > m_plot.right - m_plot.left) {
                // One cell per pixel column with the column's largest value.
                int column = columnOf(start);
                double peak = trace.values[start];
                for (int i = start + 1; i <= last + 1; ++i) {
                    const int x = i <= last ? columnOf(i) : column + 1;
                    if (i <= last && x == column) {
                        peak = std::max(peak, trace.values[i]);
                        continue;
                    }
                    if (column >= cellLeft) {
                        cell(cellLeft, column, indexOf(peak));
                        cellLeft = column + 1;
                    }
                    if (i <= last) {
                        column = x;
                        peak = trace.values[i];
                    }
                }
            } else {
                for (int i = start; i <= last; ++i) {
                    const int x = columnOf(i);
                    if (x >= cellLeft) {
                        cell(cellLeft, x, indexOf(trace.values[i]));
                        cellLeft = x + 1;
                    }
                }
            }
            const int copyLeft = std::max(m_plot.left + origin.x, area.left);
            const int copyRight = std::min(cellLeft + origin.x, area.right);
            for (int y = y0 + 1; y <= y1 && copyLeft < copyRight; ++y) {
                std::copy(row + copyLeft, row + copyRight, writer.Row(y + origin.y) + copyLeft);
            }
        }
    }
    ClearClip(dc);
    DrawColourBar(dc, range);
    dc.Select(oldPen);
    dc.Select(oldBrush);
}

void SignalWindowFlat::DrawColourBar(Dc& dc, double range)
{
    const GraphTheme& theme = Theme();
    const GraphPalette& palette = BuildGraphPalette();
    int n = m_plot.Height() - 10;
    const int screenHalf = (theme.graphAreaHeight - theme.headerHeight) / 2;
    if (screenHalf > 0) {
        n = std::min(n, screenHalf);
    }
    if (n <= 0) {
        m_colourBar = {};
        return;
    }
    const int top = m_plot.top + (m_plot.Height() - n) / 2;
    const int left = theme.colourBarLabelMargin;
    m_colourBar = {left, top, left + m_colourBarWidth, top + n};
    {
        const Point origin = dc.Origin();
        const Rect clip = dc.GetClipBox().Offset(origin.x, origin.y);
        PixelWriter writer(dc.Target());
        for (int j = 0; j < n; ++j) {
            const int index = std::clamp(static_cast<int>(256.0 - 256.0 * j / n), 0, 255);
            writer.FillRect(Rect{left, top + j, left + m_colourBarWidth, top + j + 1}.Offset(origin.x, origin.y),
                            PixelWriter::Pack(palette.colours[static_cast<std::size_t>(index)]), clip);
        }
    }
    m_colourAxis.SetPixelExtent(top + n - 1, top);
    m_colourAxis.SetRange(-range, 0);
    m_colourAxis.SetTickStyle(TicksTens);
    const Font oldFont = dc.Select(theme.graphFont);
    m_colourAxis.BuildTicks(MeasureWith(dc));
    DrawYAxisLine(dc, m_colourAxis, left - 1);
    const UINT oldAlign = dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.TextOut(left + m_colourBarWidth / 2, top + n + 1, L"[dB]");
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.Select(oldFont);
    const Pen oldPen = dc.Select(theme.axisPen);
    const Brush oldBrush = dc.Select(Brush::Hollow());
    dc.Rectangle(m_colourBar);
    dc.Select(oldPen);
    dc.Select(oldBrush);
}

void SignalWindowFlat::DrawCursorColumn(Dc& dc, int index) const
{
    const int x = XPixel(index);
    const int a = m_xAxis.LowEndPixel() + m_xAxis.PixelShift(), b = m_xAxis.HighEndPixel() + m_xAxis.PixelShift();
    if (x < std::min(a, b) || x > std::max(a, b)) {
        return;
    }
    const Pen old = dc.Select(Theme().cursorPen);
    dc.MoveTo({x, m_plot.top});
    dc.LineTo({x, m_plot.bottom});
    dc.Select(old);
}

void SignalWindowFlat::DrawCursorRow(Dc& dc, double key) const
{
    const int y = YPixel(key);
    const int a = m_yAxis.LowEndPixel() + m_yAxis.PixelShift(), b = m_yAxis.HighEndPixel() + m_yAxis.PixelShift();
    if (y < std::min(a, b) || y > std::max(a, b)) {
        return;
    }
    const Pen old = dc.Select(Theme().cursorPen);
    dc.MoveTo({m_plot.left, y});
    dc.LineTo({m_plot.right, y});
    dc.Select(old);
}

void SignalWindowFlat::SetFlatCursor(std::vector<TraceRef> traces, int first, int last)
{
    SetTraceMapper(std::make_unique<Pt2Cursor2Flat>(*this, std::move(traces), first, last));
}

}  // namespace k6120
