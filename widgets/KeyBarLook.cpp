#include "widgets/KeyBarLook.hpp"

#include "utils/LayoutGlobals.hpp"
#include "widgets/Skin.hpp"

#include <algorithm>
#include <array>

namespace widgets::keylook {

namespace {

struct KeyFonts {
    int style = -100;
    gui::Font key;
    gui::Font small;
    gui::Font large;
};

KeyFonts& Fonts()
{
    static KeyFonts fonts;
    const int style = layoutGlobals.interfaceStyle;
    if (fonts.style != style) {
        fonts.style = style;
        if (style >= 2) {
            fonts.key = gui::Font::Point(L"Roboto Condensed", 140);
            fonts.small = gui::Font::Point(L"Roboto Condensed", 100);
            fonts.large = gui::Font::Point(L"Roboto Condensed", 200);
        } else {
            fonts.key = gui::Font::Point(L"Arial", 120, true);
            fonts.small = gui::Font::Point(L"Arial", 100, true);
            fonts.large = gui::Font::Point(L"Arial", 200, true);
        }
    }
    return fonts;
}

constexpr std::array<int, 5> OLD_TOPS[2] = {{4, 125, 246, 367, 488}, {32, 186, 340, 494, 648}};
constexpr std::array<int, 5> OLD_LEFTS[2] = {{90, 222, 354, 486, 618}, {93, 305, 517, 731, 943}};

}  // namespace

bool IsNewStyle() { return layoutGlobals.IsNewStyle(); }

const gui::Font& KeyFont() { return Fonts().key; }
const gui::Font& SmallKeyFont() { return Fonts().small; }
const gui::Font& LargeKeyFont() { return Fonts().large; }

gui::Brush PanelBrush() { return gui::Brush::Solid(GetSkin().mainScreenColour); }
gui::COLORREF LabelColour() { return GetSkin().mainScreenTextColour; }
gui::Brush KeyBackgroundBrush() { return gui::Brush::Solid(GetSkin().keyboardColour); }
gui::COLORREF KeyTextColour() { return GetSkin().keyboardTextColour; }

int SeparatorWidth() { return std::max(1, layoutGlobals.keyboardPenWidth); }

gui::Rect OldKeyRect(int column, int index)
{
    if (IsNewStyle() || index < 0 || index > 4) {
        return {-1, -1, -1, -1};
    }
    const LayoutGlobals& g = layoutGlobals;
    const int style = g.interfaceStyle == 1 ? 1 : 0;
    const int width = g.windowWidth > 0 ? g.windowWidth : g.referenceWidth;
    const int height = g.windowHeight > 0 ? g.windowHeight : g.referenceHeight;
    const int top = OLD_TOPS[style][static_cast<std::size_t>(index)];
    const int left = OLD_LEFTS[style][static_cast<std::size_t>(index)];
    switch (column) {
    case 0: return {0, top, g.leftButtonsWidth, top + g.sideButtonsHeight};
    case 1: return {width - g.rightButtonsWidth, top, width, top + g.sideButtonsHeight};
    default: return {left, height - g.bottomButtonsHeight, left + g.bottomButtonsWidth, height};
    }
}

gui::Rect ContentArea(const gui::Rect& client)
{
    const LayoutGlobals& g = layoutGlobals;
    if (IsNewStyle()) {
        return {client.left + g.leftButtonsWidth, client.top + g.headerHeight, client.right - g.rightButtonsWidth,
                client.bottom - g.bottomButtonsHeight};
    }
    return {OldKeyRect(0, 0).right + 4, client.top, OldKeyRect(1, 0).left - 4, OldKeyRect(2, 0).top - 1};
}

int IconMargin() { return 20; }

}  // namespace widgets::keylook
