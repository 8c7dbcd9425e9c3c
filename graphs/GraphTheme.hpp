#pragma once

#include "platform/gui/Dc.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <array>
#include <string>
#include <vector>

// The fonts, pens, brushes, colours and layout metrics the renderers draw with. The colour-scheme
// setup fills one and hands it to the graphs; the renderers only select what it holds and never
// create drawing objects while drawing a series.
namespace k6120 {

// A colour with its brush and 1-pixel pen, and its contrast colour likewise.
using ColourStyle = widgets::ColorSet;

struct GraphTheme {
    gui::Font graphFont;        // axis labels, header lines with axes
    gui::Font textLineFont;     // header lines without axes, meter labels
    gui::Font noteFont;         // titles
    gui::Font readoutFont;      // cursor values, meter status
    gui::Font cursorLabelFont;

    gui::Pen framePen;
    gui::Pen axisPen;
    gui::Pen majorGridPen;
    gui::Pen minorGridPen;  // dotted
    gui::Pen thickMarkerPen;
    gui::Pen harmonicPen;  // dotted
    gui::Brush harmonicBrush;
    gui::Pen missingValuePen;
    gui::Pen xorPen;
    gui::Brush xorBrush;
    gui::Pen cursorPen;
    gui::Pen needlePen;
    gui::Brush meterBrush;
    gui::COLORREF background = 0;
    gui::COLORREF axisTextColour = 0;

    gui::COLORREF cursorLabelColour = 0;
    gui::COLORREF harmonicColour = 0;
    gui::COLORREF valueTextColour = 0;
    gui::COLORREF meterTextColour = 0;
    gui::COLORREF meterValueColour = 0;  // the reading under a meter's face
    gui::COLORREF statusColour = 0;
    gui::COLORREF liveTraceColour = 0;
    // Cascade gradient, top to bottom.
    std::array<gui::COLORREF, 7> cascadeColours{};
    // The value font set: steps 0..7 (10 to 45 pt), each with the size of VALUE_FONT_SAMPLE in it.
    std::array<gui::Font, 8> valueFonts;
    std::array<gui::Size, 8> valueFontSample{};
    // Series styles; [0] also draws the bar marks.
    std::vector<ColourStyle> seriesStyles;

    // Layout metrics in pixels.
    int gap = 5;
    int rightGap = 5;
    int labelMargin = 0;          // 5 + width of "+888888.88888" in the graph font
    int bottomMargin = 0;         // 5 + the graph font's text height
    int colourBarLabelMargin = 0; // 5 + width of "+8888.8"
    int graphTextHeight = 0;
    // Height of the screen's graph area and of its header: the colour bar is half their difference.
    int graphAreaHeight = 0;
    int headerHeight = 0;

    // The classic interface style: 10 pt graph font, 12 pt bold text lines, 15 pt notes, 10 pt bold
    // readouts and 14 pt cursor labels of the face; dark or light scheme.
    static GraphTheme Classic(const std::wstring& face = L"Arial", bool dark = true);
    // The metrics that depend on the fonts, measured again.
    void MeasureMetrics();
};

inline constexpr wchar_t VALUE_FONT_SAMPLE[] = L"888888.888e+888MMM 888888.888e+888M";

// The classic dark theme, built once (renderers without a theme of their own use it).
const GraphTheme& DefaultGraphTheme();

}  // namespace k6120
