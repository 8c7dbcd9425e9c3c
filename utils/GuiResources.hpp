#pragma once

#include "platform/gui/Dc.hpp"

#include <array>
#include <string_view>

// What the drawing helpers need of the widget layer: the colour scheme and fonts set up once at
// start, text measurement on a device context, fitting a text to a box with a set of fonts, the
// line through two points and the decimals a value needs. User-interface thread.
struct GuiResources {
    gui::COLORREF axisColour = gui::Rgb(0, 0, 0);
    gui::COLORREF gridColour = gui::Rgb(150, 150, 150);
    gui::COLORREF markerColour = gui::Rgb(255, 0, 0);
    gui::COLORREF labelBackground = gui::Rgb(255, 255, 255);
    gui::COLORREF textColour = gui::Rgb(0, 0, 0);
    gui::COLORREF backgroundColour = gui::Rgb(255, 255, 255);
    gui::Font dialLabelFont = gui::Font::Point(L"Arial", 80);
    // Caption fonts, growing with the index.
    std::array<gui::Font, 6> captionFonts = {gui::Font::Point(L"Arial", 80),  gui::Font::Point(L"Arial", 100),
                                             gui::Font::Point(L"Arial", 120), gui::Font::Point(L"Arial", 140),
                                             gui::Font::Point(L"Arial", 160), gui::Font::Point(L"Arial", 200)};
    gui::Font textFont = gui::Font::Point(L"Arial", 100);
};

// The set of the running program; built at first use.
GuiResources& GetGuiResources();

// Width and height of the text laid out in one line in the context's font (DrawText with
// DT_CALCRECT | DT_NOPREFIX from an empty rectangle).
gui::Size DrawTextMeasure(gui::Dc& dc, std::wstring_view text);
// Character height (text metrics height) of the selected font.
int GetTextHeight(gui::Dc& dc);
gui::Size DrawTextMeasureWithFont(const gui::Font& font, std::wstring_view text);
// Selects the fonts of the set from the highest index down until the text fits the box; the index,
// or -1 with the smallest selected.
int SelectFittingFont(std::span<const gui::Font> fonts, gui::Dc& dc, int width, int height, std::wstring_view text,
                      int highestIndex);
// slope = (y1 - y0) / (x1 - x0), offset = y0 - slope * x0.
void LinearCoefficients(double x0, double x1, double y0, double y1, double& slope, double& offset);
// Digits after the point of the value printed with the most decimals, trailing zeros cut.
int DecimalsNeeded(double value, int mostDecimals);
