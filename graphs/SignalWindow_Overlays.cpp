#include "graphs/SignalWindow.hpp"

#include "platform/gui/Graphics.hpp"
#include "units/NumberText.hpp"
#include "units/ValueTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace k6120 {

using namespace gui;

bool SignalWindowDynamic::InsideXExtent(int pixel) const
{
    const int a = m_xAxis.LowEndPixel() + m_xAxis.PixelShift(), b = m_xAxis.HighEndPixel() + m_xAxis.PixelShift();
    return pixel >= std::min(a, b) && pixel <= std::max(a, b);
}

void SignalWindowDynamic::DrawVerticalLine(Dc& dc, double x) const
{
    int p = 0;
    if (!PixelMapping::ToPixel(m_xAxis.ValueToPixelTransform(), x, p) || !InsideXExtent(p)) {
        return;
    }
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.MoveTo({p, m_plot.bottom});
    dc.LineTo({p, m_plot.top});
    dc.SetBkMode(oldMode);
}

void SignalWindowDynamic::DrawVerticalLineWithPen(Dc& dc, const Pen& pen, double x) const
{
    const Pen old = dc.Select(pen);
    DrawVerticalLine(dc, x);
    dc.Select(old);
}

void SignalWindowDynamic::DrawVerticalLines(Dc& dc, const Pen& pen, std::span<const double> xs) const
{
    std::vector<LineSegment> lines;
    lines.reserve(xs.size());
    for (const double x : xs) {
        int p = 0;
        if (PixelMapping::ToPixel(m_xAxis.ValueToPixelTransform(), x, p) && InsideXExtent(p)) {
            lines.push_back({{p, m_plot.bottom}, {p, m_plot.top}});
        }
    }
    if (lines.empty()) {
        return;
    }
    const Pen old = dc.Select(pen);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.StrokeLines(lines);
    dc.SetBkMode(oldMode);
    dc.Select(old);
}

void SignalWindowDynamic::DrawHorizontalLine(Dc& dc, double y) const
{
    int p = 0;
    if (!PixelMapping::ToPixel(m_yAxis.ValueToPixelTransform(), y, p)) {
        return;
    }
    dc.MoveTo({m_plot.left, p});
    dc.LineTo({m_plot.right, p});
}

void SignalWindowDynamic::DrawHorizontalLineWithPen(Dc& dc, const Pen& pen, double y) const
{
    const Pen old = dc.Select(pen);
    DrawHorizontalLine(dc, y);
    dc.Select(old);
}

void SignalWindowDynamic::DrawCrossLines(Dc& dc, double x, double y1, double y2) const
{
    const Pen old = dc.Select(Theme().framePen);
    const int px = XPixel(x);
    dc.MoveTo({px, m_plot.bottom});
    dc.LineTo({px, m_plot.top});
    DrawHorizontalLine(dc, y1);
    DrawHorizontalLine(dc, y2);
    dc.Select(old);
}

void SignalWindowDynamic::DrawLevelTick(Dc& dc, const Pen& pen, double y) const
{
    const Pen old = dc.Select(pen);
    const int p = YPixel(y);
    dc.MoveTo({m_plot.left - 5, p});
    dc.LineTo({m_plot.left + 10, p});
    dc.Select(old);
}

void SignalWindowDynamic::DrawTopTick(Dc& dc, int index) const
{
    const Pen old = dc.Select(Theme().thickMarkerPen);
    const int p = XPixel(index);
    dc.MoveTo({p, m_plot.top + 1});
    dc.LineTo({p, m_plot.top + 24});
    dc.Select(old);
}

void SignalWindowDynamic::DrawTriggerMark(Dc& dc, const Pen& pen, int line) const
{
    const Pen old = dc.Select(pen);
    const int p = XPixel(line);
    dc.MoveTo({p, m_plot.top + 1});
    dc.LineTo({p, m_plot.top + 24});
    dc.Select(old);
}

void SignalWindowDynamic::DrawLevelMark(Dc& dc, double x, int xEnd, double y) const
{
    const int py = YPixel(y), px = XPixel(x);
    dc.MoveTo({m_xAxis.LowEndPixel() + m_xAxis.PixelShift(), py});
    dc.LineTo({xEnd, py});
    dc.MoveTo({px, m_yAxis.LowEndPixel() + m_yAxis.PixelShift() + 1});
    dc.LineTo({px, m_yAxis.HighEndPixel() + m_yAxis.PixelShift()});
}

void SignalWindowDynamic::DrawTopRightText(Dc& dc, std::wstring_view text) const
{
    const UINT old = dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(m_plot.right, m_plot.top, text);
    dc.SetTextAlign(old);
}

void SignalWindowDynamic::DrawSidebands(Dc& dc, const Pen& pen, double centre, double spacing, int count) const
{
    const Pen old = dc.Select(pen);
    for (int k = 1; k <= count; ++k) {
        DrawVerticalLine(dc, centre + k * spacing);
        DrawVerticalLine(dc, centre - k * spacing);
    }
    dc.Select(old);
}

void SignalWindowDynamic::DrawHarmonicMarker(Dc& dc, double x) const
{
    // Half width 5 / 2 + 1 = 3 from the 5-pixel gap; the base 2 × 3 + 1 pixels below the bottom.
    const int p = XPixel(static_cast<int>(x + 0.5));
    const int half = Theme().gap / 2 + 1;
    const Point triangle[] = {{p, m_plot.bottom + 2}, {p - half, m_plot.bottom + 2 * half + 1},
                              {p + half, m_plot.bottom + 2 * half + 1}};
    dc.Polygon(triangle);
}

void SignalWindowDynamic::DrawHarmonicLabel(Dc& dc, double x, std::wstring_view text, bool showValue, bool lowered) const
{
    const GraphTheme& theme = Theme();
    const COLORREF oldColour = dc.SetTextColor(theme.harmonicColour);
    const Font oldFont = dc.Select(theme.graphFont);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc.SetTextAlign(TA_CENTER | TA_TOP);
    const Pen oldPen = dc.GetPen();
    const int px = XPixel(x);
    int top = m_plot.top + (lowered ? m_lineHeight : 0);
    dc.TextOut(px, top, text);
    top += dc.TextExtent(text).cy;
    if (showValue) {
        const double v = m_xAxis.ScaleTransform() ? m_xAxis.ScaleTransform()->Forward(x) : x;
        wchar_t buffer[64];
        std::swprintf(buffer, 64, L"%.1f", v);
        dc.Select(theme.readoutFont);
        dc.TextOut(px, top, buffer);
        top += dc.TextExtent(buffer).cy;
    }
    {
        Graphics graphics(dc);
        GPen pen;
        pen.colour = ToArgb(theme.harmonicColour, 150);
        pen.width = 1;
        pen.dash = {4, 4};
        graphics.DrawLine(pen, {static_cast<float>(px), static_cast<float>(top)},
                          {static_cast<float>(px), static_cast<float>(m_plot.bottom)});
    }
    dc.SetTextColor(oldColour);
    dc.Select(oldPen);
    dc.Select(oldFont);
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
}

void SignalWindowDynamic::DrawCursorCross(Dc& dc, const Pen& pen, double x, double y, bool showX, bool showY) const
{
    const Pen old = dc.Select(pen);
    DrawVerticalLine(dc, x);
    const int py = YPixel(y);
    dc.MoveTo({m_plot.left, py});
    dc.LineTo({m_plot.right, py});
    dc.Select(old);
    DrawCursorLabels(dc, x, y, showX, showY);
}

void SignalWindowDynamic::DrawCursorLabels(Dc& dc, double x, double y, bool showX, bool showY) const
{
    if (!showX && !showY) {
        return;
    }
    const GraphTheme& theme = Theme();
    const int oldMode = dc.SetBkMode(OPAQUE);
    const COLORREF oldColour = dc.SetTextColor(theme.cursorLabelColour);
    const Font oldFont = dc.Select(theme.cursorLabelFont);
    const UINT oldAlign = dc.GetTextAlign();
    const int px = XPixel(x), py = YPixel(y);
    std::wstring xText, yText;
    if (showX) {
        FormatFourDecimals(xText, m_xAxis.ScaleTransform() ? m_xAxis.ScaleTransform()->Forward(x) : x);
    }
    if (showY) {
        yText = FormatValue(m_yAxis.ScaleTransform() ? m_yAxis.ScaleTransform()->Forward(y) : y);
    }
    const Size s1 = showX ? dc.TextExtent(xText) : Size{};
    const Size s2 = showY ? dc.TextExtent(yText) : Size{};
    const bool left = m_plot.right >= px + s1.cx && m_plot.right >= px + s2.cx;
    const int tx = left ? px + 1 : px;
    dc.SetTextAlign((left ? TA_LEFT : TA_RIGHT) | TA_TOP);
    int top = 0;
    if (showX) {
        top = py - s1.cy;
        if (showY && py + s2.cy > m_plot.bottom) {
            top = py - s2.cy - s1.cy;
        }
    } else {
        top = py - s2.cy;
    }
    top = std::max(top, m_plot.top);
    if (showX) {
        dc.TextOut(tx, top, xText);
    }
    if (showY) {
        dc.TextOut(tx, top + s1.cy, yText);
    }
    dc.SetTextAlign(oldAlign);
    dc.Select(oldFont);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

void SignalWindowDynamic::DrawXorLevelLine(Dc& dc, double level, COLORREF colour) const
{
    int p = 0;
    if (!PixelMapping::ToPixel(m_yAxis.PixelTransform(), level, p)) {
        return;
    }
    const int oldRop = dc.SetROP2(R2_XORPEN);
    const Pen old = dc.Select(Pen::Solid((colour ^ Theme().background) & 0xFFFFFFu));
    dc.MoveTo({m_plot.left, p});
    dc.LineTo({m_plot.right, p});
    dc.Select(old);
    dc.SetROP2(oldRop);
}

void SignalWindowDynamic::DrawFlagMarks(Dc& dc, const Pen& pen, const std::uint8_t* flags, int first, int last) const
{
    if (!flags) {
        return;
    }
    const int bottom = m_plot.top + 1 + Theme().graphTextHeight * 3 / 2;
    std::vector<LineSegment> lines;
    for (int i = first; i <= last; ++i) {
        if (flags[i] != 1) {
            continue;
        }
        const int p = XPixel(i);
        if (!lines.empty() && p == lines.back().from.x) {
            continue;
        }
        lines.push_back({{p, m_plot.top + 1}, {p, bottom}});
    }
    const Pen old = dc.Select(pen);
    dc.StrokeLines(lines);
    dc.Select(old);
}

void SignalWindowDynamic::DrawBandCursor(Dc& dc, int band, double level, int xEnd) const
{
    const int l = XPixel(band), r = XPixel(band + 1);
    const int py = YPixel(level);
    const int yBottom = m_yAxis.LowEndPixel() + m_yAxis.PixelShift();
    const int yTop = m_yAxis.HighEndPixel() + m_yAxis.PixelShift();
    if (l < r - 1) {
        dc.Rectangle({l, py, r - 1, yBottom + 1});
    } else {
        dc.MoveTo({l, py});
        dc.LineTo({l, yBottom + 1});
    }
    const Pen old = dc.Select(Theme().framePen);
    dc.MoveTo({m_xAxis.LowEndPixel() + m_xAxis.PixelShift(), py});
    dc.LineTo({xEnd, py});
    dc.Select(old);
    const int unit = XPixel(1) - XPixel(0) - 1;
    const int cx = l + unit / 2;
    dc.MoveTo({cx, yBottom + 1});
    dc.LineTo({cx, yTop});
}

}  // namespace k6120
