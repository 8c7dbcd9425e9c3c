/*
 * Fills a theme with fonts, pens, brushes and colours for a face name and a dark or light scheme,
 * then derives the pixel metrics from those fonts. Classic assigns the fonts before it calls
 * MeasureMetrics, which reads them. DefaultGraphTheme hands out one shared theme made with the
 * default arguments.
 */
#include "graphs/GraphTheme.hpp"

namespace k6120 {

using namespace gui;

namespace {

ColourStyle Style(COLORREF colour)
{
    ColourStyle style;
    style.SetColor(colour);
    return style;
}

}  // namespace

GraphTheme GraphTheme::Classic(const std::wstring& face, bool dark)
{
    GraphTheme t;
    t.graphFont = Font::Point(face, 100);
    t.textLineFont = Font::Point(face, 120, true);
    t.noteFont = Font::Point(face, 150);
    t.readoutFont = Font::Point(face, 100, true);
    t.cursorLabelFont = Font::Point(face, 140);

    const COLORREF fore = dark ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    const COLORREF grid = dark ? Rgb(80, 80, 80) : Rgb(192, 192, 192);
    t.background = dark ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
    t.axisTextColour = fore;
    t.framePen = Pen::Solid(fore);
    t.axisPen = Pen::Solid(fore);
    t.majorGridPen = Pen::Solid(grid);
    t.minorGridPen = {PenStyle::Dot, 1, grid, false};
    t.thickMarkerPen = Pen::Solid(Rgb(255, 0, 0), 3);
    t.harmonicColour = Rgb(255, 128, 0);
    t.harmonicPen = {PenStyle::Dot, 1, t.harmonicColour, false};
    t.harmonicBrush = Brush::Solid(t.harmonicColour);
    t.missingValuePen = Pen::Solid(Rgb(255, 0, 0), 2);
    t.xorPen = Pen::Solid(Rgb(255, 255, 255));
    t.xorBrush = Brush::Solid(Rgb(255, 255, 255));
    t.cursorPen = Pen::Solid(Rgb(255, 0, 0));
    t.needlePen = Pen::Solid(Rgb(200, 0, 0), 2);
    t.meterBrush = Brush::Solid(Rgb(255, 255, 255));
    t.cursorLabelColour = Rgb(255, 0, 0);
    t.valueTextColour = fore;
    t.meterTextColour = Rgb(0, 0, 0);
    t.meterValueColour = Rgb(255, 255, 255);
    t.statusColour = Rgb(255, 0, 0);
    t.liveTraceColour = Rgb(255, 255, 0);
    t.cascadeColours = {Rgb(255, 0, 0), Rgb(255, 128, 0), Rgb(255, 255, 0), Rgb(0, 255, 0),
                        Rgb(0, 255, 255), Rgb(0, 0, 255), Rgb(128, 0, 255)};
    t.seriesStyles = {Style(dark ? Rgb(0, 255, 0) : Rgb(0, 128, 0)), Style(Rgb(255, 255, 0)), Style(Rgb(0, 255, 255)),
                      Style(Rgb(255, 0, 255))};
    for (std::size_t i = 0; i < t.valueFonts.size(); ++i) {
        // Sizes are in tenths of a point: step 0 gives 100 (10 pt) and step 7 gives 100 + 50 * 7 =
        // 450 (45 pt).
        t.valueFonts[i] = Font::Point(face, static_cast<int>(100 + 50 * i));
    }
    t.MeasureMetrics();
    return t;
}

// Call again after changing gap, graphFont or a value font, or the margins keep the old sizes.
// graphTextHeight is set first because bottomMargin adds it. graphAreaHeight and headerHeight are
// not touched here.
void GraphTheme::MeasureMetrics()
{
    graphTextHeight = graphFont.Metrics().tmHeight;
    labelMargin = gap + graphFont.Extent(L"+888888.88888").cx;
    bottomMargin = gap + graphTextHeight;
    colourBarLabelMargin = gap + graphFont.Extent(L"+8888.8").cx;
    for (std::size_t i = 0; i < valueFonts.size(); ++i) {
        valueFontSample[i] = valueFonts[i].Extent(VALUE_FONT_SAMPLE);
    }
}

const GraphTheme& DefaultGraphTheme()
{
    // A function-local static is built on the first call, so the reference stays valid for later
    // callers.
    static const GraphTheme theme = GraphTheme::Classic();
    return theme;
}

}  // namespace k6120
